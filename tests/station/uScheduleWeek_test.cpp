// labels: db mariadb
// A week of log built with a fixed seed from a station made in the test (1,200 songs in
// five categories with cue points, end markers and tight or switched-off stretch limits;
// jingles; news; forty adverts with grids, delays, groups, tags, positions and a tail; five
// clocks, one naming a song by its cart, and a weekly grid), checked row by row as it will
// air: every hour is filled from hh:00:00 to the next hour without overlap, nothing lies
// outside the built range, every planned length is what the player plays at a rate within its
// cart's limits, a clock item that names a cart airs that cart, every advert airs where its
// rule allows it, automatic links sit right between two songs, and no song airs again while a
// song of its category has not aired yet. The same seed and database build the same rows
// again.

#include "ScheduleEngineTestSupport.h"
#include "ScheduleWeekSupport.h"
#include "StationDbFixture.h"
#include "uCartPool.h"
#include "uClockStore.h"
#include "uScheduleReflow.h"
#include "uShowSlots.h"
#include "uStationSchema.h"
#include "uscheduleengine.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Monday 6 May 2024.
const TDateTime WEEK = TDateTime::FromParts(2024, 5, 6);

// Every stored field of every row in the range but its key.
QStringList RowsAsText(TDbConnection &ADb, const TDateTime &AFrom, const TDateTime &ATo)
{
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(ADb, AFrom, ATo, rows);
  QStringList lines;
  for (TScheduleItemDef row : rows) {
    row.ID = 0;
    lines.append(QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12|%13")
                     .arg(row.StartTime.ToISOText())
                     .arg(row.DurationSec)
                     .arg(row.ItemType, row.MarkerType)
                     .arg(row.CartID)
                     .arg(row.Title, row.Category)
                     .arg(row.ShowID)
                     .arg(row.ClockID)
                     .arg(row.SourceClockItemID)
                     .arg(row.TargetTimeSec)
                     .arg(row.PlaybackRate, 0, 'f', 6)
                     .arg(row.SourceDurationSec)
                     .arg(row.Notes));
  }
  return lines;
}

class ScheduleWeek : public TStationDbTest {};

} // namespace

TEST_P(ScheduleWeek, AWeekAirsAsItIsPlannedAndTheSameSeedBuildsItAgain)
{
  TWeekStationOptions options;
  options.Songs = 1200;
  SetUpWeekStation(options);
  TFixedSeedScheduleRandom random(7);
  TScopedScheduleRandom scope(&random);
  const TScheduleBuildSummary summary = AutoGenerateSchedule(WEEK, WEEK.AddDays(7));
  EXPECT_EQ(summary.HoursBuilt, 168) << summary.Text().toStdString();

  TDbConnection db = Open();
  const TWeekCheck check = CheckBuiltRange(db, WEEK, WEEK.AddDays(7));
  const std::string what = (check.Summary() + QStringLiteral("\n") + check.Faults.join(QStringLiteral("\n"))).toStdString();
  // The week exercised what it checks.
  EXPECT_GT(check.SongRows, 2000) << what;
  EXPECT_GT(check.AdvertRows, 1000) << what;
  EXPECT_GT(check.LinkRows, 100) << what;
  EXPECT_GT(check.FixedCartRows, 30) << what;
  EXPECT_GT(check.SongRepeats, 0) << what; // 1,200 songs do not last a week

  EXPECT_EQ(check.GapSec, 0) << what;
  EXPECT_EQ(check.LateHours, 0) << what;
  EXPECT_EQ(check.Overlaps, 0) << what;
  EXPECT_EQ(check.OutsideRows, 0) << what;
  EXPECT_EQ(check.LengthMismatches, 0) << what;
  EXPECT_EQ(check.RatesPastLimit, 0) << what;
  EXPECT_EQ(check.FixedCartsMoved, 0) << what;
  EXPECT_EQ(check.AdvertFaults(), 0) << what;
  EXPECT_EQ(check.LinksMisplaced, 0) << what;
  EXPECT_EQ(check.SongRepeatsWhileUnplayed, 0) << what;
  EXPECT_EQ(check.SongRepeatsWithinHour, 0) << what;

  const QStringList first = RowsAsText(db, WEEK, WEEK.AddDays(7));
  db.Commit(); // an SQLite reader would hold off the build's commit
  AutoGenerateSchedule(WEEK, WEEK.AddDays(7));
  EXPECT_EQ(RowsAsText(db, WEEK, WEEK.AddDays(7)), first);
}

// A station whose songs run thin: 800 songs do not last the week's 2,000-odd song rows, so
// the rotation picks among songs heard lately and long songs come first in its relaxed steps.
// Every hour still tiles to the next hour, keeps its clock's items where they belong, and airs
// every row at a rate within its limits (a song cut to end on the row due after it plays until
// its cut).
TEST_P(ScheduleWeek, AWeekOfASmallLibraryAirsEveryHourWhole)
{
  TWeekStationOptions options;
  options.Songs = 800;
  SetUpWeekStation(options);
  TFixedSeedScheduleRandom random(11);
  TScopedScheduleRandom scope(&random);
  const TScheduleBuildSummary summary = AutoGenerateSchedule(WEEK, WEEK.AddDays(7));
  EXPECT_EQ(summary.HoursBuilt, 168) << summary.Text().toStdString();

  TDbConnection db = Open();
  const auto playing = [](const TScheduleItemDef &ARow, const TCartRow &ACart) {
    return ARow.Notes == FADE_FOR_NEXT_ROW_NOTE ? ARow.DurationSec : PlayedSec(ARow, ACart);
  };
  const TWeekCheck check = CheckBuiltRange(db, WEEK, WEEK.AddDays(7), playing);
  const std::string what = (check.Summary() + QStringLiteral("\n") + check.Faults.join(QStringLiteral("\n"))).toStdString();
  EXPECT_GT(check.SongRepeats, 500) << what;
  EXPECT_EQ(check.GapSec, 0) << what;
  EXPECT_EQ(check.LateHours, 0) << what;
  EXPECT_EQ(check.Overlaps, 0) << what;
  EXPECT_EQ(check.OutsideRows, 0) << what;
  EXPECT_EQ(check.LengthMismatches, 0) << what;
  EXPECT_EQ(check.RatesPastLimit, 0) << what;
  EXPECT_EQ(check.FixedCartsMoved, 0) << what;
  EXPECT_EQ(check.AdvertFaults(), 0) << what;
  EXPECT_EQ(check.LinksMisplaced, 0) << what;
  EXPECT_EQ(check.SongRepeatsWhileUnplayed, 0) << what;

  // Every item of the daytime clock keeps its row in every hour, unless the build's notes say
  // that the hour was too long for it (the marker never: it takes no time).
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(db, WEEK, WEEK.AddDays(7), rows);
  const int daytime = QuerySingleInt(db, QStringLiteral("SELECT id FROM clocks WHERE name = 'Daytime'"));
  TClockItemArray items;
  LoadClockItemsByID(db, daytime, items);
  QHash<qint64, QSet<int>> placed; // hour -> clock items with rows
  for (const TScheduleItemDef &row : rows)
    if (row.ClockID == daytime)
      placed[row.HourStart.MSecs()].insert(row.SourceClockItemID);
  EXPECT_EQ(placed.size(), 40); // eight hours on each weekday
  int missing = 0;
  for (auto it = placed.cbegin(); it != placed.cend(); ++it)
    for (const TClockItemDef &item : items) {
      if (it.value().contains(item.ID))
        continue;
      const QString hour = HourText(TDateTime::FromMSecs(it.key()));
      const bool tooLong = item.ItemType != ITEM_TYPE_MARKER && item.CanDrop &&
                           std::any_of(summary.Notes.cbegin(), summary.Notes.cend(), [&](const QString &ANote) {
                             return ANote.startsWith(hour) && ANote.contains(QStringLiteral("\"%1\"").arg(item.Title)) &&
                                    ANote.endsWith(QStringLiteral("the hour is too long for it."));
                           });
      if (tooLong)
        continue;
      ++missing;
      ADD_FAILURE() << hour.toStdString() << ": clock item " << item.ID << " (" << item.ItemType.toStdString()
                    << ") has no row";
    }
  EXPECT_EQ(missing, 0);
}

// A row without a length that a clock puts last in the hour starts on the next hour's first
// second but belongs to its own hour: a build of the next hour leaves it, and a rebuild of its
// own hour replaces it.
TEST_P(ScheduleWeek, ALinkThatEndsAnHourStaysWithItsHour)
{
  TWeekStationOptions options;
  options.Songs = 300;
  options.Adverts = 0;
  SetUpWeekStation(options);
  {
    TDbConnection db = Open();
    TClockWriter clocks(db);
    const int clock = clocks.Clock(QStringLiteral("Linked"), QStringLiteral("advanced"), 0,
                                   QStringLiteral("per_hour"), 0);
    // The hour ends with a song of 240 s that its clock item names, after a break that ends at
    // 56:00, and then the link.
    db.Exec(QStringLiteral("INSERT INTO carts (id, title, category, item_type, duration_sec, end_mode, "
                           "allow_scheduling) VALUES (9999, 'Closer', 'Pop', 'song', 240, 'play_full', 1)"));
    clocks.Items(clock, {{"news", 0, "News", 0, 0},
                         {"category"},
                         {"break", 3300, "", 60, 0},
                         {"cart", -1, "", 0, 0, 9999},
                         {"break"}});
    db.Exec(QStringLiteral("DELETE FROM show_slots"));
    InsertShowSlotRaw(db, GetAutomationShowID(db), clock, 1, 0, 24);
    db.Commit();
  }
  const TDateTime ten = WEEK.AddSecs(10 * SECONDS_PER_HOUR);
  const TDateTime eleven = ten.AddSecs(SECONDS_PER_HOUR);
  const auto linksAtEleven = [&] {
    TDbConnection db = Open();
    TScheduleItemArray rows;
    LoadScheduleItemsInRangeInternal(db, eleven, eleven.AddSecs(1), rows);
    db.Commit();
    int links = 0;
    for (const TScheduleItemDef &row : rows)
      if (row.ItemType == ITEM_TYPE_BREAK) {
        ++links;
        EXPECT_EQ(row.HourStart, ten);
        EXPECT_EQ(row.DurationSec, 0);
      }
    return links;
  };
  TFixedSeedScheduleRandom random(5);
  TScopedScheduleRandom scope(&random);
  AutoGenerateSchedule(ten, eleven);
  EXPECT_EQ(linksAtEleven(), 1);
  AutoGenerateSchedule(eleven, eleven.AddSecs(SECONDS_PER_HOUR));
  EXPECT_EQ(linksAtEleven(), 1);
  AutoGenerateSchedule(ten, eleven);
  EXPECT_EQ(linksAtEleven(), 1);
}

// Rebuilt hours among hours already built, from a library too small for a day without repeats:
// a rebuilt hour takes no song that airs within the hour (3600 s) of another play of it just
// before or just after the range while its category has a song that does not.
TEST_P(ScheduleWeek, ARebuiltRangeKeepsSongsAnHourFromThePlaysAroundIt)
{
  TWeekStationOptions options;
  options.Songs = 80;
  options.Adverts = 0;
  SetUpWeekStation(options);
  const TDateTime tuesday = WEEK.AddDays(1);
  const auto at = [&](int AHour) { return tuesday.AddSecs(AHour * SECONDS_PER_HOUR); };
  for (int seed = 1; seed <= 3; ++seed) {
    TFixedSeedScheduleRandom random(seed);
    TScopedScheduleRandom scope(&random);
    AutoGenerateSchedule(at(6), at(18));
    for (const auto &[from, to] : {std::pair{7, 8}, {10, 12}, {13, 14}, {15, 17}})
      AutoGenerateSchedule(at(from), at(to));

    TDbConnection db = Open();
    const TWeekCheck check = CheckBuiltRange(db, at(6), at(18));
    db.Commit(); // an SQLite reader would hold off the next build's commit
    const std::string what = "seed " + std::to_string(seed) + ": " +
                             (check.Summary() + QStringLiteral("\n") + check.Faults.join(QStringLiteral("\n"))).toStdString();
    EXPECT_GT(check.SongRepeats, 20) << what;
    EXPECT_EQ(check.SongRepeatsWithinHour, 0) << what;
  }
}

TARVO_DB_TEST_SUITE(ScheduleWeek);
