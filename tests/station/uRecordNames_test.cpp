// labels: db mariadb
// The names of the station's records are unique in any letter case, on SQLite as on MySQL: a
// second clock, goal of one clock, advertiser, cart range, preset or show whose name differs
// from another only in letter case is refused with a sentence and nothing is stored, while one
// that differs in its accents is another name on both engines (MySQL's keys compare names
// exactly). A record may still change the case of its own name. Every typed text longer than
// its column is refused in words on both engines, counted in characters.

#include "StationDbFixture.h"
#include "uAdvertStore.h"
#include "uCartRanges.h"
#include "uClockStore.h"
#include "uErrors.h"
#include "uScheduleItems.h"
#include "uShowStore.h"
#include "uStationSchema.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class RecordNames : public TStationDbTest {
protected:
  struct TCase {
    const char *What;
    std::function<void()> Save;
    QString Refusal;
  };

  // Each save is refused with its sentence and leaves the database as it was.
  void ExpectEachRefused(const QList<TCase> &ACases)
  {
    for (const TCase &test : ACases) {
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
  }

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
       QStringLiteral("A clock named \"Auto Music\" already exists.")},
      {"goal of one clock",
       [clockID] {
         TClockGoal goal;
         goal.ClockID = clockID;
         goal.Category = QStringLiteral("MUSIC");
         goal.Weight = 2;
         SaveClockGoal(goal);
       },
       QStringLiteral("This clock already has a goal for the category \"Music\".")},
      {"advertiser", [&] { advertiser(QStringLiteral("ACME")); },
       QStringLiteral("An advertiser named \"Acme\" already exists.")},
      {"advertiser, a letter beyond ASCII", [&] { advertiser(QStringLiteral("\u00E9MILE")); },
       QStringLiteral("An advertiser named \"\u00C9mile\" already exists.")},
      {"cart range",
       [] {
         TCartRangeDef range = Range(QStringLiteral("music"), 900001);
         SaveCartRange(range);
       },
       QStringLiteral("A cart range named \"Music\" already exists.")},
      {"show",
       [] {
         TShowDef show;
         show.Name = QStringLiteral("MORNING");
         SaveShow(show);
       },
       QStringLiteral("A show named \"Morning\" already exists.")},
  };
  ExpectEachRefused(cases);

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

TEST_P(RecordNames, ANameThatDiffersOnlyInItsAccentsIsANewRecordOnBothEngines)
{
  // MariaDB's default collation took "Ete" for "Été" and refused it with a vague
  // sentence; a database made with it is upgraded by the schema pass.
  TDbConnection db = Open();
  if (db.IsMySQL()) {
    db.Exec(QStringLiteral("ALTER TABLE advert_presets MODIFY name VARCHAR(255) CHARACTER SET utf8mb4 "
                           "COLLATE utf8mb4_general_ci NOT NULL"));
    db.Exec(QStringLiteral("ALTER TABLE advertisers MODIFY name VARCHAR(255) CHARACTER SET utf8mb4 "
                           "COLLATE utf8mb4_general_ci NOT NULL"));
    db.Exec(QStringLiteral("ALTER TABLE advert_rules MODIFY advertiser VARCHAR(255) CHARACTER SET utf8mb4 "
                           "COLLATE utf8mb4_general_ci NOT NULL DEFAULT ''"));
  }
  db.Close();
  const QString ete = QStringLiteral("\u00C9t\u00E9");
  TAdvertPresetDef summer{0, ete};
  SaveAdvertPreset(summer);
  TAdvertPresetDef plain{0, QStringLiteral("Ete")};
  SaveAdvertPreset(plain);
  TAdvertiserDef accented{0, ete, QString()};
  SaveAdvertiser(accented);
  TAdvertiserDef unaccented{0, QStringLiteral("Ete"), QString()};
  SaveAdvertiser(unaccented);
  TAdvertPresetArray presets;
  GetAdvertPresets(presets);
  EXPECT_EQ(presets.size(), 2);
  TAdvertiserArray advertisers;
  GetAdvertisers(advertisers);
  EXPECT_EQ(advertisers.size(), 2);
  // Another preset or advertiser in another letter case is still refused by the store in
  // words, which name the record as it is stored, not as it was typed.
  const QString upper = QStringLiteral("\u00C9T\u00C9");
  ExpectEachRefused({
      {"preset",
       [&] {
         TAdvertPresetDef preset{0, upper};
         SaveAdvertPreset(preset);
       },
       QStringLiteral("A preset named \"\u00C9t\u00E9\" already exists.")},
      {"advertiser",
       [&] {
         TAdvertiserDef advertiser{0, upper, QString()};
         SaveAdvertiser(advertiser);
       },
       QStringLiteral("An advertiser named \"\u00C9t\u00E9\" already exists.")},
  });
}

TEST_P(RecordNames, TextLongerThanItsColumnIsRefusedInWordsOnBothEngines)
{
  int clockID = 0;
  {
    TClockArray clocks;
    GetClocks(clocks);
    clockID = clocks.first().ID;
  }
  const QString title5000(5000, QLatin1Char('t'));
  const QString over255(256, QLatin1Char('x'));
  const QString over1000(1001, QLatin1Char('x'));
  const auto dayLogRow = [](const QString &ATitle, const QString &ANotes) {
    TScheduleItemDef item;
    item.StartTime = TDateTime::FromParts(2030, 1, 7, 10);
    item.ItemType = QStringLiteral("break");
    item.DurationSec = 60;
    item.Title = ATitle;
    item.Notes = ANotes;
    SaveScheduleItem(item);
  };
  const QList<TCase> cases = {
      {"day-log title", [&] { dayLogRow(title5000, {}); }, "The title can be at most 255 characters long."},
      {"day-log notes", [&] { dayLogRow({}, over1000); }, "The notes can be at most 1000 characters long."},
      {"preset name",
       [&] {
         TAdvertPresetDef preset{0, over255};
         SaveAdvertPreset(preset);
       },
       "A preset name can be at most 255 characters long."},
      {"advertiser notes",
       [&] {
         TAdvertiserDef advertiser{0, QStringLiteral("Acme"), over1000};
         SaveAdvertiser(advertiser);
       },
       "The notes can be at most 1000 characters long."},
      {"clock item title",
       [&] {
         TClockItemDef item;
         item.ClockID = clockID;
         item.Position = 1;
         item.ItemType = QStringLiteral("break");
         item.DurationSec = 60;
         item.Title = over255;
         SaveClockItem(item);
       },
       "An item's title can be at most 255 characters long."},
      {"show host",
       [&] {
         TShowDef show;
         show.Name = QStringLiteral("Drive");
         show.Host = over255;
         SaveShow(show);
       },
       "A host can be at most 255 characters long."},
  };
  ExpectEachRefused(cases);

  // Characters, not UTF-16 units: 255 letters beyond the Basic Multilingual Plane fit.
  QString wide;
  for (int i = 0; i < 255; ++i)
    wide += QString::fromUcs4(U"\U0001D11E", 1);
  ASSERT_EQ(wide.size(), 510);
  dayLogRow(wide, {});
  TDbConnection db = Open();
  TDbQuery query(db);
  query.Exec(QStringLiteral("SELECT title FROM schedule_items"));
  ASSERT_TRUE(query.Next());
  EXPECT_EQ(query.AsString(0), wide);
}

TARVO_DB_TEST_SUITE(RecordNames);
// MySQL's keys compare names exactly, so such a pair can be stored on both engines.
TARVO_DB_TEST_SUITE(OlderRecordNames);
