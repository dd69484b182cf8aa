// labels: unit asan
// The clock-hour builder's planning, without a database. With a fixed random seed and a
// library of 600 songs at the default stretch limits, every planned hour of a simple clock,
// or of advanced clocks whose flexible blocks are 25 minutes or longer, fills exactly
// [0, 3600): each flexible block ends on its anchor or on the hour and each anchored item
// starts on its anchor, over many seeds and a day of consecutive hours. Shorter blocks and a
// pool that cannot fill an hour show what happens when the rows cannot be made exact.

#include "ScheduleEngineTestSupport.h"
#include "uscheduleengine.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const TDateTime DAY = TDateTime::FromParts(2024, 5, 7);
constexpr int NEWS_CART = 5000;
constexpr int FIXED_CART = 6000;

// ASongs songs of 60 to 330 s in three categories by forty artists, four jingles, a news
// cart, a fixed cart and an advert that asks for one play in every hour.
TCartArray Library(int ASongs = 600)
{
  TCartArray pool;
  const QString categories[] = {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Dance")};
  for (int id = 1; id <= ASongs; ++id)
    pool.append(PoolSong(id, 60 + (id * 7919) % 271, categories[id % 3], QStringLiteral("Artist %1").arg(id % 40)));
  for (int id = 1001; id <= 1004; ++id)
    pool.append(PoolJingle(id, 8 + id % 4, QStringLiteral("IDs")));
  pool.append(PoolCart(NEWS_CART, ITEM_TYPE_NEWS, 300, QStringLiteral("News")));
  pool.append(PoolCart(FIXED_CART, ITEM_TYPE_MEDIA, 200));
  pool.append(PoolAdvert(7000, 30, 1));
  return pool;
}

TClockItemDef Item(int AID, const QString &AType, int AAnchor = -1, const QString &ACategory = QString(),
                   int ACartID = 0, int ADurationSec = 0, bool ACanDrop = true)
{
  TClockItemDef item;
  item.ID = AID;
  item.Position = AID;
  item.ItemType = AType;
  item.TargetTimeSec = AAnchor;
  item.Category = ACategory;
  item.CartID = ACartID;
  item.DurationSec = ADurationSec;
  item.CanDrop = ACanDrop;
  return item;
}

TClockHourState Hour(const TDateTime &AStart, bool ALinks = true)
{
  TClockHourState hour;
  hour.HourStart = AStart;
  hour.Goals = {{0, 0, QStringLiteral("Pop"), 2}, {0, 0, QStringLiteral("Rock"), 1}, {0, 0, QStringLiteral("Dance"), 1}};
  hour.Clock.AutoLinksEnabled = ALinks;
  hour.Clock.AutoLinkMode = AUTO_LINK_MODE_PER_HOUR;
  hour.Clock.AutoLinkCount = 2;
  hour.Clock.AutoLinkRepeatMinutes = 20;
  return hour;
}

// Checks that the blocks, written back-timed in order, fill [0, 3600) without gap or overlap.
// Returns the number of rows noted AWantedNote.
int ExpectHourTiled(const THourBlockArray &ABlocks, const QString &AWhat, const QString &AWantedNote)
{
  int cursor = 0;
  int noted = 0;
  for (const THourBlock &block : ABlocks) {
    const std::string where = AWhat.toStdString() + QStringLiteral(", block %1..%2").arg(block.StartSec).arg(block.EndSec).toStdString();
    const int start = BacktimedStartSec(block.StartSec, block.EndSec, block.Entries);
    EXPECT_EQ(start, cursor) << where;
    EXPECT_EQ(TotalBuildDuration(block.Entries), block.EndSec - block.StartSec) << where;
    cursor = start + TotalBuildDuration(block.Entries);
    for (const TBuildEntry &entry : block.Entries)
      noted += entry.Notes == AWantedNote ? 1 : 0;
  }
  EXPECT_EQ(cursor, SECONDS_PER_HOUR) << AWhat.toStdString();
  return noted;
}

struct TClockCase {
  const char *Name;
  TClockItemArray Items; // empty: a simple clock
};

QList<TClockCase> Clocks()
{
  return {
      {"simple", {}},
      {"news, fill, fixed cart, break and marker",
       {Item(1, ITEM_TYPE_NEWS, 0, QStringLiteral("News"), 0, 0, false), Item(2, ITEM_TYPE_CATEGORY),
        Item(3, ITEM_TYPE_CATEGORY, -1, QStringLiteral("Rock")), Item(4, ITEM_TYPE_ADVERT_BREAK, -1, QString(), 0, 120),
        Item(5, ITEM_TYPE_MARKER), Item(6, ITEM_TYPE_CART, 1800, QString(), FIXED_CART),
        Item(7, ITEM_TYPE_SONG, -1, QStringLiteral("Dance")), Item(8, ITEM_TYPE_CATEGORY)}},
      {"anchors only", {Item(1, ITEM_TYPE_NEWS, 0), Item(2, ITEM_TYPE_CART, 1800, QString(), FIXED_CART)}},
  };
}

} // namespace

TEST(HourPlan, EveryHourEndsExactlyOnTheHourAndItsAnchors)
{
  for (const TClockCase &clock : Clocks()) {
    for (int seed = 1; seed <= 25; ++seed) {
      TFixedSeedScheduleRandom random{std::uint64_t(seed)};
      TScopedScheduleRandom scope(&random);
      TScheduleBuildState build;
      build.Carts = Library();
      for (int h = 0; h < 24; ++h) {
        TClockHourState hour = Hour(DAY.AddSecs(h * SECONDS_PER_HOUR));
        const QString what = QStringLiteral("%1, seed %2, hour %3").arg(QLatin1String(clock.Name)).arg(seed).arg(h);
        const THourBlockArray blocks = clock.Items.isEmpty() ? PlanSimpleClockHour(build, hour)
                                                             : PlanAdvancedClockHour(build, hour, clock.Items);
        const int links = ExpectHourTiled(blocks, what, AUTO_LINK_NOTE);
        if (clock.Items.isEmpty()) {
          EXPECT_EQ(links, 2) << what.toStdString(); // the finalising step never drops a link
        }
        if (HasFailure())
          return;
      }
    }
  }
}

// Short blocks between close anchors may not reach their exact length: with the default
// limits (3 % longer, 5 % shorter) a small block can keep adding and dropping the same song
// until its rounds run out, and is then written short. It still ends on its anchor (a short
// block starts late), so every anchored item starts on time.
TEST(HourPlan, ShortBlocksStillEndOnTheirAnchors)
{
  const TClockItemArray items{Item(1, ITEM_TYPE_JINGLE, 900), Item(2, ITEM_TYPE_ADVERT, -1),
                              Item(3, ITEM_TYPE_BREAK, 2700), Item(4, ITEM_TYPE_CATEGORY, -1, QStringLiteral("Pop"))};
  for (int seed = 1; seed <= 25; ++seed) {
    TFixedSeedScheduleRandom random{std::uint64_t(seed)};
    TScopedScheduleRandom scope(&random);
    TScheduleBuildState build;
    build.Carts = Library();
    for (int h = 0; h < 24; ++h) {
      TClockHourState hour = Hour(DAY.AddSecs(h * SECONDS_PER_HOUR));
      int cursor = 0;
      for (const THourBlock &block : PlanAdvancedClockHour(build, hour, items)) {
        const int start = BacktimedStartSec(block.StartSec, block.EndSec, block.Entries);
        const int total = TotalBuildDuration(block.Entries);
        EXPECT_GE(start, cursor) << "seed " << seed << ", hour " << h << ", block " << block.StartSec;
        EXPECT_LE(total, block.EndSec - block.StartSec) << "seed " << seed << ", hour " << h;
        EXPECT_EQ(start + total, block.EndSec) << "seed " << seed << ", hour " << h << ", block " << block.StartSec;
        cursor = start + total;
      }
      EXPECT_EQ(cursor, SECONDS_PER_HOUR);
      if (HasFailure())
        return;
    }
  }
}

TEST(HourPlan, AnchoredItemsStartOnTheirAnchors)
{
  TWatchingRandom first; // the first of the near-best, every time
  TScopedScheduleRandom scope(&first);
  TScheduleBuildState build;
  build.Carts = Library();
  TClockHourState hour = Hour(DAY.AddSecs(10 * SECONDS_PER_HOUR), false);
  // News at 0 (300 s); a cart asked for 100 s waits until the news ends; a break anchored
  // without a length lasts 180 s; an item anchored past the hour ends the hour (its first row
  // carries the second it starts on), so nothing runs into the next hour.
  const TClockItemArray items{Item(1, ITEM_TYPE_NEWS, 0), Item(2, ITEM_TYPE_CART, 100, QString(), FIXED_CART),
                              Item(3, ITEM_TYPE_BREAK, 2000), Item(4, ITEM_TYPE_BREAK), Item(5, ITEM_TYPE_JINGLE, 4000)};
  const THourBlockArray blocks = PlanAdvancedClockHour(build, hour, items);
  struct TExpected {
    int Start;
    int End;
    int FirstCart; // -1: a flexible block
    int Target;
    int ClockItem;
  };
  const QList<TExpected> expected{
      {0, 0, -1, -1, 0},        {0, 300, NEWS_CART, 0, 1},   {300, 300, -1, -1, 0},     {300, 500, FIXED_CART, 300, 2},
      {500, 2000, -1, -1, 0},   {2000, 2180, 0, 2000, 3},    {2180, 3591, -1, -1, 0},   {3591, 3600, 1001, 3591, 5}};
  ASSERT_EQ(blocks.size(), expected.size());
  for (int i = 0; i < blocks.size(); ++i) {
    const THourBlock &block = blocks.at(i);
    const TExpected &want = expected.at(i);
    EXPECT_EQ(block.StartSec, want.Start) << "block " << i;
    EXPECT_EQ(block.EndSec, want.End) << "block " << i;
    EXPECT_EQ(TotalBuildDuration(block.Entries), want.End - want.Start) << "block " << i;
    if (want.FirstCart < 0)
      continue;
    ASSERT_EQ(block.Entries.size(), 1) << "block " << i;
    EXPECT_EQ(block.Entries.at(0).CartID, want.FirstCart) << "block " << i;
    EXPECT_EQ(block.Entries.at(0).TargetTimeSec, want.Target) << "block " << i;
    EXPECT_EQ(block.Entries.at(0).SourceClockItemID, want.ClockItem) << "block " << i;
  }
  // The floating break without a length takes none and heads the last flexible block.
  EXPECT_EQ(blocks.at(6).Entries.at(0).ItemType, ITEM_TYPE_BREAK);
  EXPECT_EQ(blocks.at(6).Entries.at(0).DurationSec, 0);
  // The anchored jingle plays in the rotation where it starts.
  EXPECT_EQ(LastLinkPlayTime(build.LinkRotation, 1001), hour.HourStart.AddSecs(3591));
}

TEST(HourPlan, ABlockThatCannotBeExactIsBacktimedShort)
{
  TFixedSeedScheduleRandom random(1);
  TScopedScheduleRandom scope(&random);
  TScheduleBuildState build;
  for (int id = 1; id <= 20; ++id) {
    build.Carts.append(PoolSong(id, 420));
    build.Carts.last().AllowTimeStretch = false;
  }
  TClockHourState hour = Hour(DAY, false);
  const THourBlockArray blocks = PlanSimpleClockHour(build, hour);
  ASSERT_EQ(blocks.size(), 1);
  EXPECT_EQ(TotalBuildDuration(blocks.at(0).Entries), 8 * 420);
  EXPECT_EQ(BacktimedStartSec(0, SECONDS_PER_HOUR, blocks.at(0).Entries), SECONDS_PER_HOUR - 8 * 420);
  // Too long for its room: it starts at the block start and runs past the end.
  EXPECT_EQ(BacktimedStartSec(100, 500, blocks.at(0).Entries), 100);

  // A pool without songs leaves a simple hour empty.
  TScheduleBuildState noSongs;
  noSongs.Carts = {PoolJingle(1, 10)};
  EXPECT_TRUE(PlanSimpleClockHour(noSongs, hour).isEmpty());
}

TEST(HourPlan, AnItemThatMustPlayIsPlacedWithoutTheFit)
{
  TScheduleBuildState build;
  build.Carts = {PoolAdvert(700, 120, 1), PoolSong(1, 100)};
  build.Carts.last().AllowTimeStretch = false;
  TClockHourState hour = Hour(DAY, false);
  const auto plan = [&](bool ACanDrop, TBuildEntryArray &ACarried) {
    TBuildEntryArray entries;
    BuildAdvancedBlock({Item(1, ITEM_TYPE_ADVERT, -1, QString(), 0, 0, ACanDrop)}, 0, 100, build, hour, entries,
                       &ACarried);
    return entries;
  };
  TBuildEntryArray carried;
  const TBuildEntryArray droppable = plan(true, carried);
  ASSERT_EQ(droppable.size(), 1);
  EXPECT_EQ(droppable.at(0).CartID, 1); // no advert fits 100 s: a song fills the block
  EXPECT_TRUE(carried.isEmpty());
  // The advert that must play is picked without the fit, but does not run 20 s past its
  // block: it waits for the next one, and a song fills this block.
  const TBuildEntryArray mustPlay = plan(false, carried);
  ASSERT_EQ(mustPlay.size(), 1);
  EXPECT_EQ(mustPlay.at(0).CartID, 1);
  ASSERT_EQ(carried.size(), 1);
  EXPECT_EQ(carried.at(0).CartID, 700);
}
