// labels: db mariadb
// The names of the station's records are unique in any letter case, on SQLite as on MySQL
// (whose unique keys fold case): a second clock, goal of one clock, advertiser, cart range or
// show whose name differs from another only in letter case is refused with a sentence and
// nothing is stored. A record may still change the case of its own name.

#include "StationDbFixture.h"
#include "uAdvertStore.h"
#include "uCartRanges.h"
#include "uClockStore.h"
#include "uErrors.h"
#include "uShowStore.h"
#include "uStationSchema.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class RecordNames : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped())
      return;
    EnsureDefaultClockData(); // the clock "Auto Music" with its goal "Music", the range "Music"
  }
};

TCartRangeDef Range(const QString &AName, int AStart)
{
  TCartRangeDef range;
  range.Name = AName;
  range.StartID = AStart;
  range.EndID = AStart + 9;
  return range;
}

} // namespace

TEST_P(RecordNames, ANameThatDiffersOnlyInLetterCaseIsRefused)
{
  int clockID = 0;
  {
    TClockArray clocks;
    GetClocks(clocks);
    ASSERT_FALSE(clocks.isEmpty());
    clockID = clocks.first().ID;
  }
  TAdvertiserDef acme{0, QStringLiteral("Acme"), QString()};
  SaveAdvertiser(acme);
  TAdvertiserDef emile{0, QStringLiteral("\u00C9mile"), QString()};
  SaveAdvertiser(emile);
  TShowDef morning;
  morning.Name = QStringLiteral("Morning");
  SaveShow(morning);

  struct TCase {
    const char *What;
    std::function<void()> Save;
    QString Refusal;
  };
  const auto advertiser = [](const QString &AName) {
    TAdvertiserDef other{0, AName, QString()};
    SaveAdvertiser(other);
  };
  const QList<TCase> cases = {
      {"clock",
       [] {
         TClockDef clock;
         clock.Name = QStringLiteral("auto MUSIC");
         SaveClock(clock);
       },
       QStringLiteral("A clock named \"auto MUSIC\" already exists.")},
      {"goal of one clock",
       [clockID] {
         TClockGoal goal;
         goal.ClockID = clockID;
         goal.Category = QStringLiteral("MUSIC");
         goal.Weight = 2;
         SaveClockGoal(goal);
       },
       QStringLiteral("This clock already has a goal for the category \"MUSIC\".")},
      {"advertiser", [&] { advertiser(QStringLiteral("ACME")); },
       QStringLiteral("An advertiser named \"ACME\" already exists.")},
      {"advertiser, a letter beyond ASCII", [&] { advertiser(QStringLiteral("\u00E9MILE")); },
       QStringLiteral("An advertiser named \"\u00E9MILE\" already exists.")},
      {"cart range",
       [] {
         TCartRangeDef range = Range(QStringLiteral("music"), 900001);
         SaveCartRange(range);
       },
       QStringLiteral("A cart range named \"music\" already exists.")},
      {"show",
       [] {
         TShowDef show;
         show.Name = QStringLiteral("MORNING");
         SaveShow(show);
       },
       QStringLiteral("A show named \"MORNING\" already exists.")},
  };
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.What);
    TDbConnection db = Open();
    const QStringList before = DumpDatabase(db);
    db.Close();
    try {
      test.Save();
      ADD_FAILURE() << "saved";
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), test.Refusal);
    }
    TDbConnection after = Open();
    EXPECT_EQ(DumpDatabase(after), before);
  }

  // Its own name in another case is no clash.
  acme.Name = QStringLiteral("ACME");
  SaveAdvertiser(acme);
  TAdvertiserArray advertisers;
  GetAdvertisers(advertisers);
  EXPECT_EQ(advertisers.first().Name, QStringLiteral("ACME"));
}

// An older SQLite file may already hold two such names (MySQL's unique keys never let such a
// pair be stored); each record stays savable under its own name, and only a change of name is
// refused.
class OlderRecordNames : public RecordNames {};

TEST_P(OlderRecordNames, TwoNamesAnOlderFileHoldsInAnyCaseStaySavableUnderTheirOwnNames)
{
  TAdvertiserDef acme{0, QStringLiteral("Acme"), QString()};
  SaveAdvertiser(acme);
  TShowDef morning;
  morning.Name = QStringLiteral("Morning");
  SaveShow(morning);
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO advertisers (name) VALUES ('ACME')"));
    db.Exec(QStringLiteral("INSERT INTO shows (name, show_type) VALUES ('MORNING', 'standard')"));
    db.Commit();
  }
  acme.Notes = QStringLiteral("kept");
  SaveAdvertiser(acme);
  morning.Host = QStringLiteral("Kept");
  SaveShow(morning);
  TAdvertiserArray advertisers;
  GetAdvertisers(advertisers);
  ASSERT_EQ(advertisers.size(), 2);
  EXPECT_EQ(advertisers.first().Notes + advertisers.last().Notes, QStringLiteral("kept"));

  acme.Name = QStringLiteral("aCME");
  EXPECT_THROW(SaveAdvertiser(acme), ETarvoError);
  morning.Name = QStringLiteral("morning");
  EXPECT_THROW(SaveShow(morning), ETarvoError);
}

TARVO_DB_TEST_SUITE(RecordNames);
INSTANTIATE_TEST_SUITE_P(Db, OlderRecordNames, ::testing::Values(::tarvo::deSQLite), DbEngineTestName);
