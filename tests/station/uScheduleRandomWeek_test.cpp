// labels: db mariadb
// Weeks of log built on stations made at random from a seed (RandomStationSupport.h): a few
// stations of 300 to 1,500 songs whose clocks anchor breaks at :15, :30, :45 and :55 and carry
// links, markers, a promo, advert items and a cart that must play. The week is built in two
// goes (the weekdays, then the weekend on top of the weekdays' history, as a user builds
// it), and every hour is checked against its clock: it tiles to the next hour, its anchors
// and fixed carts keep their places, every clock item has its row in order or was left out
// by the rule with a note, rates stay within limits, and no song repeats while a song of its
// category that could have played in its row had not aired.

#include "RandomStationSupport.h"
#include "ScheduleEngineTestSupport.h"
#include "StationDbFixture.h"
#include "uscheduleengine.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Monday 6 May 2024.
const TDateTime WEEK = TDateTime::FromParts(2024, 5, 6);

class ScheduleRandomWeek : public TStationDbTest {};

} // namespace

TEST_P(ScheduleRandomWeek, EveryHourOfABuiltWeekTilesAndKeepsItsClock)
{
  struct TCase {
    std::uint32_t Seed;
    int Songs;
  };
  const TCase cases[] = {{3, 300}, {11, 800}, {24, 1500}};
  for (const TCase &one : cases) {
    // A fresh database for each station, of the engine under test.
    TScopedTestDatabase fresh(Engine());
    EnsureDefaultClockData();
    TDbConnection db = Open();
    const TRandomStation station = MakeRandomStation(db, one.Seed, one.Songs);
    db.Commit();

    TFixedSeedScheduleRandom random(one.Seed);
    TScopedScheduleRandom scope(&random);
    QStringList notes = AutoGenerateSchedule(WEEK, WEEK.AddDays(5)).Notes;
    notes += AutoGenerateSchedule(WEEK.AddDays(5), WEEK.AddDays(7)).Notes;

    TDbConnection check = Open();
    const TRandomWeekFindings findings = CheckRandomWeek(check, WEEK, WEEK.AddDays(7), notes);
    check.Commit();
    EXPECT_EQ(findings.Hours, 168);
    EXPECT_EQ(findings.Total(), 0) << station.Text().toStdString() << ": " << findings.Summary().toStdString()
                                   << "\n"
                                   << findings.Examples.join(QStringLiteral("\n")).toStdString();
  }
}

TARVO_DB_TEST_SUITE(ScheduleRandomWeek);
