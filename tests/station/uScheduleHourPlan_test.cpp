// labels: unit asan
// The clock-hour builder's planning, without a database. With a fixed random seed and a
// library of 600 songs at the default stretch limits, every planned hour of a simple clock,
// or of advanced clocks whose flexible blocks are 25 minutes or longer, fills exactly
// [0, 3600): each flexible block ends on its anchor or on the hour and each anchored item
// starts on its anchor, over many seeds and a day of consecutive hours. Shorter blocks and a
// pool that cannot fill an hour show what happens when the rows cannot be made exact.

#include "ScheduleEngineTestSupport.h"
#include "uScheduleHourRefill.h"
#include "uScheduleReflow.h"
#include "uScheduleSwap.h"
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

// A block the songs cannot make exact is never left short of the row due after it: with
// songs of 420 s that may not stretch and nothing shorter, eight fill the hour but for 240 s,
// and a ninth is cut to end on the hour, fading out there.
TEST(HourPlan, ABlockThatCannotBeExactEndsWithASongCutToItsEnd)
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
  const TBuildEntryArray &entries = blocks.at(0).Entries;
  EXPECT_EQ(TotalBuildDuration(entries), SECONDS_PER_HOUR);
  ASSERT_EQ(entries.size(), 9);
  EXPECT_EQ(entries.last().DurationSec, 240);
  EXPECT_EQ(entries.last().SourceDurationSec, 420);
  EXPECT_EQ(entries.last().Notes, FADE_FOR_NEXT_ROW_NOTE);
  QSet<int> songs;
  for (const TBuildEntry &entry : entries)
    songs.insert(entry.CartID);
  EXPECT_EQ(songs.size(), 9); // the cut song is not one the hour already plays
  // Too long for its room: it starts at the block start and runs past the end.
  EXPECT_EQ(BacktimedStartSec(100, 500, entries), 100);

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

namespace {

// Every row of the planned hour, in order of play, with its start within the hour.
struct TPlannedRow {
  int Start;
  TBuildEntry Entry;
};

QList<TPlannedRow> PlannedRows(const THourBlockArray &ABlocks)
{
  QList<TPlannedRow> rows;
  for (const THourBlock &block : ABlocks) {
    int second = block.Anchored ? block.StartSec : BacktimedStartSec(block.StartSec, block.EndSec, block.Entries);
    for (const TBuildEntry &entry : block.Entries) {
      rows.append({second, entry});
      second += std::max(entry.DurationSec, 0);
    }
  }
  return rows;
}

// No row starts before the one before it ends, and every row ends within the hour.
void ExpectRowsInsideTheHour(const THourBlockArray &ABlocks, const std::string &AWhat)
{
  int end = 0;
  for (const TPlannedRow &row : PlannedRows(ABlocks)) {
    EXPECT_GE(row.Start, end) << AWhat << ": cart " << row.Entry.CartID << " (" << row.Entry.ItemType.toStdString()
                              << ") overlaps the row before it";
    end = row.Start + std::max(row.Entry.DurationSec, 0);
    EXPECT_LE(end, SECONDS_PER_HOUR) << AWhat << ": cart " << row.Entry.CartID << " runs past the hour";
  }
}

} // namespace

// Stored anchors and lengths that the clock dialog no longer accepts, and items that must play
// where an anchor leaves no room: the hour's rows still never overlap and never leave it. An
// item anchored past the hour ends the hour; a must-play item squeezed between two anchors
// plays after the second; one that finds no room in the rest of the hour is left out, with a
// note.
TEST(HourPlan, StoredAnchorsAndLengthsNeverLeaveTheHour)
{
  struct TCase {
    const char *Name;
    TClockItemArray Items;
    int AdvertsAfterSec; // the must-play advert starts at or after this second; -1: not checked
    int Notes;
  };
  const QList<TCase> cases{
      {"a jingle anchored past the hour",
       {Item(1, ITEM_TYPE_NEWS, 0, QString(), 0, 0, false), Item(2, ITEM_TYPE_CATEGORY),
        Item(3, ITEM_TYPE_JINGLE, 4000, QString(), 0, 0, false)},
       -1, 0},
      {"lengths and anchors near the integer limit",
       {Item(1, ITEM_TYPE_ADVERT_BREAK, -1, QString(), 0, 100000), Item(2, ITEM_TYPE_CATEGORY),
        Item(3, ITEM_TYPE_BREAK, 2147483647, QString(), 0, 2147483647, false)},
       -1, 2}, // the advert break and the song, for which the hour is too long
      {"a must-play advert squeezed between anchors",
       {Item(1, ITEM_TYPE_NEWS, 0, QString(), 0, 0, false), Item(2, ITEM_TYPE_ADVERT, -1, QString(), 0, 0, false),
        Item(3, ITEM_TYPE_CART, 320, QString(), FIXED_CART, 0, false), Item(4, ITEM_TYPE_CATEGORY)},
       520, 0},
      {"a must-play advert with no room left in the hour",
       {Item(1, ITEM_TYPE_BREAK, 0, QString(), 0, 3580, false), Item(2, ITEM_TYPE_ADVERT, -1, QString(), 0, 0, false),
        Item(3, ITEM_TYPE_JINGLE, 3590, QString(), 0, 0, false)},
       -1, 1},
  };
  for (const TCase &c : cases) {
    TFixedSeedScheduleRandom random(3);
    TScopedScheduleRandom scope(&random);
    TScheduleBuildState build;
    build.Carts = Library();
    build.AutoAdvertsEnabled = false;
    for (int h = 0; h < 3; ++h) {
      TClockHourState hour = Hour(DAY.AddSecs(h * SECONDS_PER_HOUR));
      const THourBlockArray blocks = PlanAdvancedClockHour(build, hour, c.Items);
      const std::string what = QStringLiteral("%1, hour %2").arg(QLatin1String(c.Name)).arg(h).toStdString();
      ExpectRowsInsideTheHour(blocks, what);
      if (c.AdvertsAfterSec >= 0) {
        int adverts = 0;
        for (const TPlannedRow &row : PlannedRows(blocks))
          if (row.Entry.ItemType == ITEM_TYPE_ADVERT) {
            ++adverts;
            EXPECT_GE(row.Start, c.AdvertsAfterSec) << what;
          }
        EXPECT_EQ(adverts, 1) << what;
      }
    }
    EXPECT_EQ(build.Notes.size(), 3 * c.Notes) << c.Name << ": " << build.Notes.join('|').toStdString();
  }
}

// Two advert breaks anchored back to back air as one run of adverts: no advert twice in it,
// nothing of one group or tag twice, a "first" advert only at its head. Only the first row of
// an anchored break stores the anchor.
TEST(HourPlan, AdjacentBreaksAreOneRunOfAdverts)
{
  TScheduleBuildState build;
  build.AutoAdvertsEnabled = false;
  build.Carts = Library(60);
  TCartRow first = PoolAdvert(7101, 30, 2);
  first.AdvertPositionInBreak = ADVERT_POSITION_FIRST;
  TCartRow grouped = PoolAdvert(7102, 30, 2);
  grouped.AdvertVariationGroup = QStringLiteral("Cars");
  TCartRow alsoGrouped = PoolAdvert(7103, 30, 2);
  alsoGrouped.AdvertVariationGroup = QStringLiteral("cars ");
  build.Carts << first << grouped << alsoGrouped << PoolAdvert(7104, 30, 2);
  TClockHourState hour = Hour(DAY, false);
  const TClockItemArray items{Item(1, ITEM_TYPE_ADVERT_BREAK, 0, QString(), 0, 120),
                              Item(2, ITEM_TYPE_ADVERT_BREAK, 120, QString(), 0, 120), Item(3, ITEM_TYPE_CATEGORY)};
  const THourBlockArray blocks = PlanAdvancedClockHour(build, hour, items);
  ExpectRowsInsideTheHour(blocks, "adjacent breaks");

  QList<const TCartRow *> run;
  for (const TPlannedRow &row : PlannedRows(blocks)) {
    if (row.Entry.InAdvertBreak) {
      EXPECT_EQ(row.Entry.TargetTimeSec, row.Start == 0 || row.Start == 120 ? row.Start : -1) << row.Start;
    }
    if (row.Entry.ItemType != ITEM_TYPE_ADVERT)
      continue;
    const TCartRow &cart = build.Carts.at(FindCartIndexByID(build.Carts, row.Entry.CartID));
    for (const TCartRow *other : run)
      EXPECT_FALSE(AdvertsClash(cart, *other)) << cart.ID << " after " << other->ID;
    if (cart.AdvertPositionInBreak == ADVERT_POSITION_FIRST) {
      EXPECT_TRUE(run.isEmpty()) << "a first advert after " << run.size() << " others";
    }
    run.append(&cart);
  }
  EXPECT_GE(run.size(), 3);
}

// An advert counts as played only when it stays in the hour: one that the block's finalising
// drops leaves its hour still owing the play.
TEST(HourPlan, AnAdvertCountsOnlyWhenItStays)
{
  TScheduleBuildState build;
  build.AutoAdvertsEnabled = false;
  build.Carts = Library();
  TCartRow fill = PoolSong(6100, 300);
  fill.AllowTimeStretch = false;
  build.Carts.append(fill);
  TClockHourState hour = Hour(DAY, false);
  // The block before 300 s holds the fixed 300 s song; the 30 s advert after it does not fit.
  const TClockItemArray items{Item(1, ITEM_TYPE_CART, -1, QString(), 6100, 0, false), Item(2, ITEM_TYPE_ADVERT),
                              Item(3, ITEM_TYPE_CART, 300, QString(), FIXED_CART, 0, false),
                              Item(4, ITEM_TYPE_CATEGORY)};
  const THourBlockArray blocks = PlanAdvancedClockHour(build, hour, items);
  int aired = 0;
  for (const TPlannedRow &row : PlannedRows(blocks))
    aired += row.Entry.CartID == 7000 ? 1 : 0;
  EXPECT_EQ(aired, 0);
  EXPECT_EQ(AdvertPlayCount(build.AdvertState, 7000, AdvertDayKey(DAY), 0), aired);
}

// Automatic links are judged where they air, after the block's last finalising: never in
// front of anything but a song, and never before their interval of songs.
TEST(HourPlan, LinksAreJudgedWhereTheyAir)
{
  TScheduleBuildState build;
  build.AutoAdvertsEnabled = false;
  for (int id = 1; id <= 40; ++id) {
    build.Carts.append(PoolSong(id, 400));
    build.Carts.last().AllowTimeStretch = false;
  }
  build.Carts << PoolJingle(1001, 10) << PoolJingle(1002, 10) << PoolJingle(1003, 10)
              << PoolCart(NEWS_CART, ITEM_TYPE_NEWS, 300) << PoolCart(FIXED_CART, ITEM_TYPE_MEDIA, 200);
  for (int seed = 1; seed <= 5; ++seed) {
    TFixedSeedScheduleRandom random{std::uint64_t(seed)};
    TScopedScheduleRandom scope(&random);
    TClockHourState hour = Hour(DAY.AddSecs(seed * SECONDS_PER_HOUR));
    hour.Clock.AutoLinkMode = AUTO_LINK_MODE_PER_SONGS;
    hour.Clock.AutoLinkSongInterval = 1;
    hour.Clock.AutoLinkRepeatMinutes = 0;
    // 1200 s between the news and the fixed cart hold three songs exactly; the links after
    // them make the block too long, so the last song goes.
    const TClockItemArray items{Item(1, ITEM_TYPE_NEWS, 0), Item(2, ITEM_TYPE_CATEGORY),
                                Item(3, ITEM_TYPE_CART, 1500, QString(), FIXED_CART), Item(4, ITEM_TYPE_CATEGORY)};
    const QList<TPlannedRow> rows = PlannedRows(PlanAdvancedClockHour(build, hour, items));
    int links = 0;
    for (int i = 0; i < rows.size(); ++i) {
      if (rows.at(i).Entry.Notes != AUTO_LINK_NOTE)
        continue;
      ++links;
      ASSERT_TRUE(i > 0 && i + 1 < rows.size()) << "seed " << seed;
      EXPECT_EQ(rows.at(i - 1).Entry.ItemType, ITEM_TYPE_SONG) << "seed " << seed << ", link at " << rows.at(i).Start;
      EXPECT_EQ(rows.at(i + 1).Entry.ItemType, ITEM_TYPE_SONG) << "seed " << seed << ", link at " << rows.at(i).Start;
    }
    EXPECT_GT(links, 0) << "seed " << seed;
  }
}

// A song whose limits allow no stretch, in a block that the others could stretch to its
// target: the block is made exact by choosing songs around it, not written short.
TEST(HourPlan, ASongThatMayNotStretchDoesNotLeaveTheBlockShort)
{
  TWatchingRandom first;
  TScopedScheduleRandom scope(&first);
  TScheduleBuildState build;
  build.Carts = {PoolTightSong(1, 200), PoolSong(2, 190), PoolSong(3, 180), PoolSong(4, 200), PoolSong(5, 210)};
  TClockHourState hour = Hour(DAY, false);
  TBuildEntryArray entries;
  for (int id = 1; id <= 3; ++id) {
    AddCartEntry(entries, build.Carts.at(id - 1), 0, true, -1);
    PushMusicHistory(build.History, build.Carts.at(id - 1));
  }
  // 570 s towards 580 s: the others could stretch by 1.8 %, the first song not at all.
  FinalizeFlexibleBlock(entries, 580, build, hour);
  EXPECT_EQ(TotalBuildDuration(entries), 580);
  for (const TBuildEntry &entry : entries) {
    if (entry.CartID == 1) {
      EXPECT_EQ(entry.DurationSec, 200) << "played at its own length";
    }
  }
}

// A block filled to its exact length around a song that may not stretch takes songs not heard
// lately in place of songs heard lately, its own included, whenever lengths allow; wherever
// they stand in the pool. Block: the tight song (200 s) and three songs heard lately (80, 100,
// 110 s) towards 495 s; no one song swapped in or out makes 495 s, so the songs are chosen anew.
TEST(HourPlan, AnExactFillTakesSongsNotHeardLatelyWhenTheirLengthsFit)
{
  struct TCase {
    const char *Name;
    int LongSongsFirst; // songs of 1000 s ahead of the others in the pool
    QList<int> Fresh;   // lengths of the songs not heard lately
    QList<int> Expected; // lengths in the block once fitted
  };
  const QList<TCase> cases = {
      {"a song not heard lately takes the place of one heard lately", 0, {107, 108, 187}, {200, 108, 187}},
      {"wherever it stands in the pool", 400, {107, 108, 187}, {200, 108, 187}},
      {"a song heard lately stays when nothing else fits", 0, {107, 108}, {200, 80, 107, 108}},
  };
  for (const TCase &c : cases) {
    TWatchingRandom random;
    TScopedScheduleRandom scope(&random);
    TScheduleBuildState build;
    build.Carts = {PoolTightSong(1, 200, QStringLiteral("Main")), PoolSong(2, 80, QStringLiteral("Main")), PoolSong(3, 100, QStringLiteral("Main")),
                   PoolSong(4, 110, QStringLiteral("Main"))};
    int id = 100;
    for (int i = 0; i < c.LongSongsFirst; ++i)
      build.Carts.append(PoolSong(++id, 1000, QStringLiteral("Other")));
    for (const int length : c.Fresh)
      build.Carts.append(PoolSong(++id, length, QStringLiteral("Other")));
    TClockHourState hour = Hour(DAY, false);
    hour.Goals = {{0, 0, QStringLiteral("Main"), 10}, {0, 0, QStringLiteral("Other"), 1}};
    TBuildEntryArray entries;
    for (int i = 0; i < 4; ++i) {
      AddCartEntry(entries, build.Carts.at(i), 0, true, -1);
      entries.last().HeardLately = i > 0;
      PushMusicHistory(build.History, build.Carts.at(i));
    }

    FinalizeFlexibleBlock(entries, 495, build, hour);
    QList<int> lengths;
    for (const TBuildEntry &entry : entries)
      lengths.append(entry.SourceDurationSec);
    EXPECT_EQ(lengths, c.Expected) << c.Name;
    EXPECT_EQ(TotalBuildDuration(entries), 495) << c.Name;
    EXPECT_EQ(entries.first().DurationSec, 200) << c.Name << ": the tight song plays at its own length";
  }
}

// A category whose last songs not heard before are planned in the hour is not out of them: a
// block fitted around a song that may not stretch takes no song of it heard lately (which
// could air before them), but songs of another category. Block: the tight song (200 s) and an
// Oldies song heard lately (250 s) towards 455 s; a Pop song heard days ago is 255 s long.
TEST(HourPlan, AFitTakesNoSongHeardLatelyOfACategoryWhoseNewSongsPlayInTheHour)
{
  TWatchingRandom random;
  TScopedScheduleRandom scope(&random);
  TScheduleBuildState build;
  const TCartRow tight = PoolTightSong(1, 200, QStringLiteral("Rock"));
  const TCartRow oldies = PoolSong(2, 250, QStringLiteral("Oldies"));
  const TCartRow popNew = PoolSong(3, 160, QStringLiteral("Pop"));   // planned in another block of the hour
  const TCartRow popHeard = PoolSong(4, 255, QStringLiteral("Pop")); // heard days ago
  build.Carts = {tight, oldies, popNew, popHeard, PoolSong(5, 120, QStringLiteral("Rock")),
                 PoolSong(6, 135, QStringLiteral("Rock"))};
  PushMusicHistory(build.History, popHeard);
  PushMusicHistory(build.History, oldies);
  TClockHourState hour = Hour(DAY, false);
  hour.Goals = {{0, 0, QStringLiteral("Pop"), 3}, {0, 0, QStringLiteral("Rock"), 1}, {0, 0, QStringLiteral("Oldies"), 1}};
  hour.LastHourPushes = build.History.Pushes;
  build.PushesAtHourStart = build.History.Pushes;
  TBuildEntryArray elsewhere;
  PlaceCart(elsewhere, popNew, 0, true, -1, build, hour);
  TBuildEntryArray entries;
  PlaceCart(entries, tight, 0, true, -1, build, hour);
  PlaceCart(entries, oldies, 0, true, -1, build, hour);
  ASSERT_TRUE(entries.last().HeardLately);

  FinalizeFlexibleBlock(entries, 455, build, hour);
  QList<int> carts;
  for (const TBuildEntry &entry : entries)
    carts.append(entry.CartID);
  EXPECT_EQ(carts, QList<int>({1, 5, 6}));
  EXPECT_EQ(TotalBuildDuration(entries), 455);
}

// The song history of the build holds the songs that stay in the log, in order of play, and
// no song that was tried while the hours were fitted and then left out.
TEST(HourPlan, TheHistoryHoldsOnlyTheSongsThatStay)
{
  for (int seed = 1; seed <= 5; ++seed) {
    TFixedSeedScheduleRandom random{std::uint64_t(seed)};
    TScopedScheduleRandom scope(&random);
    TScheduleBuildState build;
    build.Carts = Library();
    QList<int> aired;
    for (int h = 0; h < 6; ++h) {
      TClockHourState hour = Hour(DAY.AddSecs(h * SECONDS_PER_HOUR));
      const THourBlockArray blocks =
          h % 2 ? PlanSimpleClockHour(build, hour) : PlanAdvancedClockHour(build, hour, Clocks().at(1).Items);
      for (const TPlannedRow &row : PlannedRows(blocks))
        if (row.Entry.ItemType == ITEM_TYPE_SONG)
          aired.append(row.Entry.CartID);
    }
    EXPECT_EQ(build.History.CartIDs, aired) << "seed " << seed;
  }
}

namespace {

// A planned row of ACart as the build places it: picked for clock item AItem, or named by it.
TBuildEntry Planned(const TCartRow &ACart, int AItem, bool AHeardLately, bool AFixedCart = false)
{
  TBuildEntry entry;
  InitEntryFromCart(entry, ACart, AItem, !AFixedCart, -1);
  entry.HeardLately = AHeardLately;
  entry.FixedCart = AFixedCart;
  return entry;
}

// One flexible block holding exactly AEntries, from the start of the hour.
THourBlockArray OneBlock(const TBuildEntryArray &AEntries)
{
  THourBlock block;
  block.EndSec = int(TotalBuildDuration(AEntries));
  block.Entries = AEntries;
  return {block};
}

} // namespace

// Settling puts a category's songs not heard lately before those heard lately, slot by slot;
// a cart that its clock item names stays in that item's row whether it was heard lately or
// not, and the songs around it keep their slots' clock items.
TEST(HourSettle, AFixedCartKeepsItsRowWhileTheSongsOfItsCategoryTradePlaces)
{
  const TCartRow heardA = PoolSong(1, 200, QStringLiteral("Rock"));
  const TCartRow theme = PoolSong(42, 278, QStringLiteral("Rock"));
  const TCartRow freshB = PoolSong(2, 210, QStringLiteral("Rock"));
  const TCartRow heardC = PoolSong(3, 220, QStringLiteral("Rock"));
  const TCartRow freshD = PoolSong(4, 230, QStringLiteral("Rock"));
  for (const bool themeHeard : {true, false}) {
    TScheduleBuildState build;
    build.Carts = {heardA, theme, freshB, heardC, freshD};
    TClockHourState hour = Hour(DAY, false);
    THourBlockArray blocks = OneBlock({Planned(heardA, 11, true), Planned(theme, 12, themeHeard, true),
                                       Planned(freshB, 13, false), Planned(heardC, 0, true),
                                       Planned(freshD, 0, false)});
    SettleHour(build, hour, blocks, BeginHour(build, hour), nullptr);

    QList<int> carts;
    QList<int> items;
    for (const TBuildEntry &entry : blocks.at(0).Entries) {
      carts.append(entry.CartID);
      items.append(entry.SourceClockItemID);
    }
    EXPECT_EQ(carts, QList<int>({2, 42, 4, 1, 3})) << "theme heard lately: " << themeHeard;
    EXPECT_EQ(items, QList<int>({11, 12, 13, 0, 0})) << "theme heard lately: " << themeHeard;
  }
}

// The fits that choose a block's songs anew never give up a cart that its clock item names,
// even one heard lately that may be dropped: a swap gives up a song the build picked, and a
// fill to an exact length around a song that may not stretch keeps it.
TEST(HourPlan, AFitNeverGivesUpACartItsClockItemNames)
{
  const auto rock = [](int AID, int ASec) { return PoolSong(AID, ASec, QStringLiteral("Rock")); };
  // The theme, heard lately as every hour plays it, named by clock item 7, which may drop it.
  TBuildEntry theme = Planned(rock(42, 200), 7, true, true);
  theme.CanDrop = true;
  const TCartRow tight = PoolTightSong(1, 220, QStringLiteral("Rock"));
  struct TCase {
    const char *Name;
    TBuildEntryArray Block;
    TCartArray Fresh; // songs of the pool not heard lately
    int Target;
    int Keep; // -1: a swap; else a fill to the exact length around that song, which may not stretch
    QList<int> Expected;
  };
  const QList<TCase> cases{
      // Giving up the song not heard lately for the 230 s one would be the swap's last choice.
      {"swap", {theme, Planned(rock(1, 200), 0, false)}, {rock(2, 230)}, 420, -1, {42, 2}},
      // Songs 3 and 4 would fill the 310 s after the tight song without the theme or song 2,
      // which was heard lately.
      {"exact fill", {Planned(tight, 0, false), theme, Planned(rock(2, 110), 0, true)}, {rock(3, 100), rock(4, 210)},
       530, 0, {1, 42, 2}},
  };
  for (const TCase &c : cases) {
    TWatchingRandom random;
    TScopedScheduleRandom scope(&random);
    TScheduleBuildState build;
    TClockHourState hour = Hour(DAY, false);
    hour.Goals = {{0, 0, QStringLiteral("Rock"), 1}};
    for (const TBuildEntry &entry : c.Block) {
      build.Carts.append(rock(entry.CartID, entry.SourceDurationSec));
      PushMusicHistory(build.History, build.Carts.last());
    }
    build.Carts.append(c.Fresh);
    hour.LastHourPushes = build.History.Pushes;
    build.PushesAtHourStart = build.History.Pushes;

    TBuildEntryArray entries = c.Block;
    TSwapSource songs(build, hour);
    ASSERT_TRUE(c.Keep < 0 ? TryFitBySwap(entries, c.Target, build, hour, songs)
                           : TryFitExactlyAround(entries, c.Target, build, hour, songs, c.Keep))
        << c.Name;
    QList<int> carts;
    for (const TBuildEntry &entry : entries) {
      carts.append(entry.CartID);
      EXPECT_EQ(entry.SourceClockItemID == 7, entry.CartID == 42) << c.Name << ": the theme keeps its item's row";
    }
    EXPECT_EQ(carts, c.Expected) << c.Name;
  }
}

// An automatic link stays only in a gap between two songs: right after a song, or after the
// advert slipped in behind it, and before a song. A link whose rows around it no longer make
// such a gap is taken out, and its block is fitted again.
TEST(HourSettle, AnAutomaticLinkStaysOnlyBetweenTwoSongs)
{
  TScheduleBuildState build;
  build.Carts = Library();
  const TCartRow &song = build.Carts.at(0);
  const TCartRow &other = build.Carts.at(1);
  const TCartRow &jingle = build.Carts.at(FindCartIndexByID(build.Carts, 1001));
  const TCartRow &advert = build.Carts.at(FindCartIndexByID(build.Carts, 7000));
  const auto automatic = [](const TCartRow &ACart, const QString &ANote) {
    TBuildEntry entry = Planned(ACart, 0, false);
    entry.CanDrop = false;
    entry.Notes = ANote;
    return entry;
  };
  TBuildEntry marker;
  marker.ItemType = ITEM_TYPE_MARKER;
  TBuildEntry clockAdvert = Planned(advert, 5, false);
  TBuildEntry voiceTracked = Planned(other, 0, false);
  voiceTracked.VoiceTrackCartID = 9000;
  struct TCase {
    const char *Name;
    TBuildEntryArray Before; // the rows before the link
    TBuildEntry After;
    bool Stays;
  };
  const QList<TCase> cases{
      {"after a song", {Planned(song, 0, false)}, Planned(other, 0, false), true},
      {"after an advert slipped in behind a song", {Planned(song, 0, false), automatic(advert, AUTO_ADVERT_NOTE)},
       Planned(other, 0, false), true},
      {"after a marker", {Planned(song, 0, false), marker}, Planned(other, 0, false), false},
      {"after a clock's advert", {Planned(song, 0, false), clockAdvert}, Planned(other, 0, false), false},
      {"after an advert slipped in behind a marker", {marker, automatic(advert, AUTO_ADVERT_NOTE)},
       Planned(other, 0, false), false},
      {"into a voice-tracked song", {Planned(song, 0, false)}, voiceTracked, false},
  };
  for (const TCase &c : cases) {
    TClockHourState hour = Hour(DAY);
    TBuildEntryArray entries = c.Before;
    entries << automatic(jingle, AUTO_LINK_NOTE) << c.After;
    THourBlockArray blocks = OneBlock(entries);
    const int length = blocks.at(0).EndSec;
    SettleHour(build, hour, blocks, BeginHour(build, hour), nullptr);
    int links = 0;
    for (const TBuildEntry &entry : blocks.at(0).Entries)
      links += entry.Notes == AUTO_LINK_NOTE ? 1 : 0;
    EXPECT_EQ(links, c.Stays ? 1 : 0) << c.Name;
    EXPECT_EQ(TotalBuildDuration(blocks.at(0).Entries), length) << c.Name << ": the block is fitted again";
  }
}

// A block that runs long gives up what the fit added before a clock item's row, and a clock
// item's song only for a shorter song in its row, unless no song makes the block fit: then the
// song goes, but a marker or a link, which take no time, always keep their rows.
TEST(HourPlan, ABlockThatRunsLongKeepsItsClockItemsRows)
{
  const auto song = [](int AID, int ASec) { return PoolSong(AID, ASec, QStringLiteral("Pop")); };
  const auto lengthless = [](const QString &AType, int AItem) {
    TBuildEntryArray entries;
    AddMarkerEntry(entries, AType, QString(), QStringLiteral("Item %1").arg(AItem), QString(), QString(), 0, AItem,
                   -1, true);
    return entries.first();
  };
  struct TCase {
    const char *Name;
    int Target;
    QList<int> Items; // the clock items that keep rows, in order
  };
  const QList<TCase> cases{
      {"a shorter song takes the second song's row", 400, {1, 2, 3, 4}},
      {"the second song goes; the marker and the link stay", 300, {1, 2, 4}},
  };
  for (const TCase &c : cases) {
    TWatchingRandom random;
    TScopedScheduleRandom scope(&random);
    TScheduleBuildState build;
    build.Carts = {song(1, 300), song(2, 300), song(3, 100)};
    build.Carts.first().AllowTimeStretch = false;
    build.Carts[1].AllowTimeStretch = false;
    TClockHourState hour = Hour(DAY, false);
    hour.Goals = {{0, 0, QStringLiteral("Pop"), 1}};
    TBuildEntryArray entries{Planned(build.Carts.at(0), 1, false), lengthless(ITEM_TYPE_MARKER, 2),
                             Planned(build.Carts.at(1), 3, false), lengthless(ITEM_TYPE_BREAK, 4)};
    FinalizeFlexibleBlock(entries, c.Target, build, hour);
    EXPECT_EQ(TotalBuildDuration(entries), c.Target) << c.Name;
    QList<int> items;
    for (const TBuildEntry &entry : entries)
      if (entry.SourceClockItemID > 0)
        items.append(entry.SourceClockItemID);
    EXPECT_EQ(items, c.Items) << c.Name;
  }
}

// A song heard before the hour gives its row to a song of its category heard neither before
// the hour nor in it that can play the row's time within its own limits (the nearest in
// length); the row keeps its time and clock item. A song that cannot reach that time does not
// take it, and a song the hour already plays is not taken twice.
TEST(HourSettle, ASongHeardLatelyGivesItsRowToAnUnheardSongThatFitsIt)
{
  const auto rock = [](int AID, int ASec) { return PoolSong(AID, ASec, QStringLiteral("Rock")); };
  const TCartRow heard = rock(1, 200);
  const TCartRow other = rock(2, 240);
  struct TCase {
    const char *Name;
    TCartArray Unheard;
    int Expected; // the cart in the heard song's row
  };
  const QList<TCase> cases{
      {"one 4 s shorter, one 30 s longer", {rock(3, 230), rock(4, 196)}, 4},
      {"none within its limits", {rock(3, 230), rock(4, 150)}, 1},
      {"only a song the hour plays", {}, 1},
      {"another category", {PoolSong(3, 200, QStringLiteral("Pop"))}, 1},
  };
  for (const TCase &c : cases) {
    TScheduleBuildState build;
    build.Carts = {heard, other};
    build.Carts.append(c.Unheard);
    PushMusicHistory(build.History, heard);
    TClockHourState hour = Hour(DAY, false);
    THourBlockArray blocks = OneBlock({Planned(other, 11, false), Planned(heard, 12, true)});
    SettleHour(build, hour, blocks, BeginHour(build, hour), nullptr);
    const TBuildEntry &row = blocks.at(0).Entries.at(1);
    EXPECT_EQ(row.CartID, c.Expected) << c.Name;
    EXPECT_EQ(row.DurationSec, 200) << c.Name;
    EXPECT_EQ(row.SourceClockItemID, 12) << c.Name;
    EXPECT_EQ(blocks.at(0).Entries.at(0).CartID, 2) << c.Name;
  }
}

// A block a few seconds short that no short item closes is not ended with a few seconds of a
// song: its last song gives its row (and its clock item) to a song cut to end on the block's
// end, and the marker after it stays last.
TEST(HourPlan, ABlockAFewSecondsShortEndsWithAWholeSongCut)
{
  TScheduleBuildState build;
  build.Carts = {PoolTightSong(1, 300, QStringLiteral("Pop")), PoolTightSong(2, 320, QStringLiteral("Pop")),
                 PoolTightSong(3, 400, QStringLiteral("Pop"))};
  TClockHourState hour = Hour(DAY, false);
  hour.Goals = {{0, 0, QStringLiteral("Pop"), 1}};
  TBuildEntryArray entries{Planned(build.Carts.at(0), 7, false)};
  AddMarkerEntry(entries, ITEM_TYPE_MARKER, QString(), QStringLiteral("Traffic"), QString(), QString(), 0, 8, -1,
                 true);
  ASSERT_TRUE(CloseBlockBeforeFixedRow(entries, 310, build, hour));
  ASSERT_EQ(entries.size(), 2);
  EXPECT_EQ(entries.at(0).CartID, 2);
  EXPECT_EQ(entries.at(0).DurationSec, 310);
  EXPECT_EQ(entries.at(0).Notes, FADE_FOR_NEXT_ROW_NOTE);
  EXPECT_EQ(entries.at(0).SourceClockItemID, 7);
  EXPECT_EQ(entries.at(1).SourceClockItemID, 8);
}
