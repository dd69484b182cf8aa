// labels: unit asan
// Advert placement without a database: requested plays per hour, run dates, repeat delay,
// conflicts within a break, the filling of an advert break and automatic adverts.

#include "ScheduleEngineTestSupport.h"
#include "uAdvertGrid.h"
#include "uAdvertPlacement.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// 2024-05-07 is a Tuesday.
const TDateTime TUESDAY_14 = TDateTime::FromParts(2024, 5, 7, 14);
const TDateTime HOUR_10 = TDateTime::FromParts(2024, 5, 7, 10);

QString GridWith(const QList<QPair<int, QString>> &ACells)
{
  QStringList cells;
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    cells.append(QString());
  for (const auto &cell : ACells)
    cells[cell.first] = cell.second;
  return cells.join(QLatin1Char(','));
}

TClockItemDef BreakItem(int ASec)
{
  TClockItemDef item;
  item.ID = 55;
  item.ItemType = ITEM_TYPE_ADVERT_BREAK;
  item.Title = QStringLiteral("Break");
  item.DurationSec = ASec;
  item.CanDrop = false;
  return item;
}

// "S" song, "A" automatic advert, "a" other advert, "J" jingle, "P" break padding.
QString Shape(const TBuildEntryArray &AEntries)
{
  QString shape;
  for (const TBuildEntry &entry : AEntries) {
    if (entry.ItemType == ITEM_TYPE_SONG)
      shape += QLatin1Char('S');
    else if (entry.ItemType == ITEM_TYPE_ADVERT)
      shape += entry.Notes == AUTO_ADVERT_NOTE ? QLatin1Char('A') : QLatin1Char('a');
    else if (entry.ItemType == ITEM_TYPE_JINGLE)
      shape += QLatin1Char('J');
    else
      shape += QLatin1Char('P');
  }
  return shape;
}

TBuildEntryArray Songs(int ACount, int ASec)
{
  TBuildEntryArray entries;
  for (int i = 0; i < ACount; ++i)
    AddCartEntry(entries, PoolSong(100 + i, ASec), 0, true, -1);
  return entries;
}

} // namespace

TEST(AdvertPlacement, RequestedPlaysPerHourCountEarlierPlays)
{
  TCartRow advert = PoolAdvert(7, 30, 0);
  // Tuesday 14:00 asks for 2 plays, 15:00 for a band letter (one play), 16:00 for none.
  advert.AdvertRequestedGrid = GridWith({{AdvertCellIndex(2, 14), QStringLiteral("2")},
                                         {AdvertCellIndex(2, 15), QStringLiteral("B")}});
  TAdvertDeliveryState state;
  EXPECT_TRUE(AdvertRequestedForHourIsAvailable(advert, TUESDAY_14, state));
  RegisterAdvertPlay(state, advert, TUESDAY_14.AddSecs(600));
  EXPECT_TRUE(AdvertRequestedForHourIsAvailable(advert, TUESDAY_14, state));
  RegisterAdvertPlay(state, advert, TUESDAY_14);
  EXPECT_FALSE(AdvertRequestedForHourIsAvailable(advert, TUESDAY_14, state));
  EXPECT_EQ(AdvertPlayCount(state, 7, AdvertDayKey(TUESDAY_14), 14), 2);
  EXPECT_EQ(state.Counts.size(), 1);
  EXPECT_EQ(AdvertLastPlayTime(state, 7, TDateTime()), TUESDAY_14.AddSecs(600));
  EXPECT_EQ(AdvertLastPlayTime(state, 7, TUESDAY_14.AddSecs(599)), TDateTime());

  const TDateTime at15 = TUESDAY_14.AddSecs(3600);
  EXPECT_TRUE(AdvertRequestedForHourIsAvailable(advert, at15, state));
  RegisterAdvertPlay(state, advert, at15);
  EXPECT_FALSE(AdvertRequestedForHourIsAvailable(advert, at15, state));
  EXPECT_FALSE(AdvertRequestedForHourIsAvailable(advert, at15.AddSecs(3600), state));
  // The same hour a week later is a new hour.
  EXPECT_TRUE(AdvertRequestedForHourIsAvailable(advert, TUESDAY_14.AddDays(7), state));
  EXPECT_EQ(AdvertWeekStartDayKey(TUESDAY_14), AdvertDayKey(TDateTime::FromParts(2024, 5, 6)));
  EXPECT_EQ(AdvertWeekStartDayKey(TDateTime::FromParts(2024, 5, 12, 23)), AdvertWeekStartDayKey(TUESDAY_14));
}

// One state reads adverts whose grids come and go: a grid read once is remembered by where its
// text is stored, so a later grid stored at the same place (the first one freed) must not be
// taken for it. A copy of the state reads the same.
TEST(AdvertPlacement, RequestedPlaysFollowEachGridAsItIsNow)
{
  TAdvertDeliveryState state;
  for (int round = 0; round < 8; ++round) {
    const QString plays = round % 2 ? QStringLiteral("1") : QString();
    TCartRow advert = PoolAdvert(7, 30, 0);
    advert.AdvertRequestedGrid = GridWith({{AdvertCellIndex(2, 14), plays}});
    EXPECT_EQ(AdvertRequestedForHourIsAvailable(advert, TUESDAY_14, state), round % 2 == 1) << "round " << round;
    const TAdvertDeliveryState copy = state;
    EXPECT_EQ(AdvertRequestedForHourIsAvailable(advert, TUESDAY_14, copy), round % 2 == 1) << "round " << round;
  }
}

TEST(AdvertPlacement, ActiveByTypeRemovalAndRunDates)
{
  TCartRow advert = PoolAdvert(7, 30);
  advert.AdvertRunStart = TDateTime::FromParts(2024, 5, 1, 6);
  advert.AdvertRunEnd = TDateTime::FromParts(2024, 5, 31); // stored as a bare date
  struct {
    TDateTime at;
    bool active;
  } const cases[] = {
      {TDateTime::FromParts(2024, 5, 1, 5), false},        {TDateTime::FromParts(2024, 5, 1, 6), true},
      {TDateTime::FromParts(2024, 5, 30, 23), true},       {TDateTime::FromParts(2024, 5, 31), true},
      {TDateTime::FromParts(2024, 5, 31, 0, 0, 1), false}, {TDateTime::FromParts(2024, 5, 31, 9), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(AdvertIsActiveForHour(advert, c.at), c.active) << c.at.ToISOText().toStdString();
  TCartRow removed = PoolAdvert(8, 30);
  removed.AdvertRemoved = true;
  EXPECT_FALSE(AdvertIsActiveForHour(removed, TUESDAY_14));
  EXPECT_FALSE(AdvertIsActiveForHour(PoolSong(9, 30), TUESDAY_14));
  EXPECT_TRUE(AdvertIsActiveForHour(PoolAdvert(10, 30), TUESDAY_14));
}

TEST(AdvertPlacement, RepeatDelayCountsFromTheLastCountedPlay)
{
  TCartRow advert = PoolAdvert(7, 30, 5);
  advert.AdvertRepeatDelayMinutes = 15;
  const TCartArray pool{advert};
  TAdvertDeliveryState state;
  RegisterAdvertPlay(state, advert, HOUR_10);
  EXPECT_FALSE(AdvertRepeatDelayAllows(state, advert, HOUR_10.AddSecs(899)));
  EXPECT_TRUE(AdvertRepeatDelayAllows(state, advert, HOUR_10.AddSecs(900)));
  EXPECT_FALSE(AnyTargetedAdvertNeedsPlay(pool, state, HOUR_10.AddSecs(899)));
  EXPECT_TRUE(AnyTargetedAdvertNeedsPlay(pool, state, HOUR_10.AddSecs(900)));
  EXPECT_EQ(TryPickAdvertCartIndex(pool, QString(), 60, 0, HOUR_10.AddSecs(899), {}, state, ADVERT_POSITION_ANY, false),
            -1);
  // A play counted later than the time asked about is not "before" it.
  EXPECT_TRUE(AdvertRepeatDelayAllows(state, advert, HOUR_10.AddSecs(-60)));
  advert.AdvertRepeatDelayMinutes = 0;
  EXPECT_TRUE(AdvertRepeatDelayAllows(state, advert, HOUR_10));
}

TEST(AdvertPlacement, ConflictsWithinTheBreakBeingBuilt)
{
  struct {
    const char *left;
    const char *right;
    bool overlap;
  } const tags[] = {{"food;drink", "DRINK", true}, {" cars | vans", "bikes,Vans ", true}, {"a b", "a", false},
                    {"", "", false},                {" ; ,", ";", false},                   {"x", "", false}};
  for (const auto &c : tags)
    EXPECT_EQ(TextListOverlap(QLatin1String(c.left), QLatin1String(c.right)), c.overlap) << c.left << " / " << c.right;

  TCartRow placed = PoolAdvert(1, 30);
  placed.AdvertVariationGroup = QStringLiteral(" Cars ");
  placed.CollisionTags = QStringLiteral("food;drink");
  placed.Advertiser = QStringLiteral("Acme");
  TCartRow sameGroup = PoolAdvert(2, 30);
  sameGroup.AdvertVariationGroup = QStringLiteral("cars");
  TCartRow sharedTag = PoolAdvert(3, 30);
  sharedTag.CollisionTags = QStringLiteral("Drink");
  TCartRow sameAdvertiser = PoolAdvert(4, 30);
  sameAdvertiser.Advertiser = QStringLiteral("Acme");
  const TCartArray pool{placed, sameGroup, sharedTag, sameAdvertiser};

  TBuildEntryArray breakSoFar = Songs(1, 200);
  AddCartEntry(breakSoFar, placed, 0, false, -1);
  EXPECT_TRUE(AdvertConflictsInBreak(placed, pool, breakSoFar));
  EXPECT_TRUE(AdvertConflictsInBreak(sameGroup, pool, breakSoFar));
  EXPECT_TRUE(AdvertConflictsInBreak(sharedTag, pool, breakSoFar));
  EXPECT_FALSE(AdvertConflictsInBreak(sameAdvertiser, pool, breakSoFar));
  TAdvertDeliveryState state;
  EXPECT_EQ(TryPickAdvertCartIndex(pool, QString(), 30, 0, TUESDAY_14, breakSoFar, state, ADVERT_POSITION_ANY, false),
            3);
  // A song ends the break: the advert before it is in another break.
  breakSoFar.append(Songs(1, 200));
  EXPECT_FALSE(AdvertConflictsInBreak(placed, pool, breakSoFar));
}

TEST(AdvertPlacement, PickPrefersOwedPlaysThenLengthAndKeepsPositions)
{
  TCartRow first = PoolAdvert(1, 30);
  first.AdvertPositionInBreak = ADVERT_POSITION_FIRST;
  TCartRow owesOne = PoolAdvert(2, 30, 1);
  TCartRow owesTwo = PoolAdvert(3, 60, 2);
  TCartRow otherCategory = PoolAdvert(4, 30, 9);
  otherCategory.Category = QStringLiteral("Promos");
  const TCartArray pool{first, owesOne, owesTwo, otherCategory};
  TAdvertDeliveryState state;
  const auto pick = [&](const char *ACategory, int ADesired, int ARemaining, const QString &APosition, bool AFit) {
    return TryPickAdvertCartIndex(pool, QLatin1String(ACategory), ADesired, ARemaining, TUESDAY_14, {}, state,
                                  APosition, AFit);
  };
  EXPECT_EQ(pick("", 30, 0, ADVERT_POSITION_ANY, false), 3);             // 9 plays owed beat a better length
  EXPECT_EQ(pick(" promos ", 30, 0, ADVERT_POSITION_ANY, false), 3);
  EXPECT_EQ(pick("", 30, 0, QStringLiteral("First in break"), false), 0); // only the "first" advert
  EXPECT_EQ(pick("", 30, 0, ADVERT_POSITION_LAST, false), -1);
  EXPECT_EQ(pick("", 30, 40, ADVERT_POSITION_ANY, true), 3);
  TCartArray noPromos = pool.mid(0, 3);
  EXPECT_EQ(TryPickAdvertCartIndex(noPromos, QString(), 30, 40, TUESDAY_14, {}, state, ADVERT_POSITION_ANY, true),
            1); // the 60 s advert does not fit 40 s
  EXPECT_EQ(TryPickAdvertCartIndex(noPromos, QString(), 30, 40, TUESDAY_14, {}, state, ADVERT_POSITION_ANY, false),
            2); // without the fit it owes more: 30 + 20 x 6 - 20000 beats 0 - 10000
}

TEST(AdvertBreak, FillsThenPadsToItsLength)
{
  const TCartArray pool{PoolAdvert(1, 30), PoolAdvert(2, 30), PoolAdvert(3, 30)};
  TAdvertDeliveryState state;
  TBuildEntryArray entries;
  BuildAdvertBreakEntries(BreakItem(120), pool, state, TUESDAY_14, entries);
  ASSERT_EQ(Shape(entries), QStringLiteral("aaaP"));
  const TBuildEntry &padding = entries.last();
  EXPECT_EQ(padding.ItemType, ITEM_TYPE_ADVERT_BREAK);
  EXPECT_EQ(padding.DurationSec, 30);
  EXPECT_EQ(padding.Notes, ADVERT_BREAK_PADDING_NOTE);
  EXPECT_EQ(padding.Category, QStringLiteral("Adverts"));
  EXPECT_EQ(padding.Title, QStringLiteral("Break"));
  EXPECT_EQ(padding.CartID, 0);
  for (const TBuildEntry &entry : entries) {
    EXPECT_EQ(entry.SourceClockItemID, 55);
    EXPECT_FALSE(entry.CanDrop);
    EXPECT_EQ(entry.TargetTimeSec, -1);
  }
  for (int id = 1; id <= 3; ++id)
    EXPECT_EQ(AdvertPlayCount(state, id, AdvertDayKey(TUESDAY_14), 14), 1);

  // Nothing owes a play: the whole break is padding, 180 s when the item has no length.
  TAdvertDeliveryState fresh;
  BuildAdvertBreakEntries(BreakItem(0), TCartArray{PoolAdvert(1, 30, 0)}, fresh, TUESDAY_14, entries);
  ASSERT_EQ(Shape(entries), QStringLiteral("P"));
  EXPECT_EQ(entries.at(0).DurationSec, 180);
}

TEST(AdvertBreak, FirstAdvertsTailEndsTheBreakUncounted)
{
  TCartRow first = PoolAdvert(1, 40);
  first.AdvertPositionInBreak = ADVERT_POSITION_FIRST;
  first.AdvertTailCartID = 2;
  const TCartRow tail = PoolAdvert(2, 10, 0); // owes nothing: never a middle advert
  TCartRow last = PoolAdvert(5, 10);
  last.AdvertPositionInBreak = ADVERT_POSITION_LAST;
  const TCartArray pool{first, tail, PoolAdvert(3, 50), PoolAdvert(4, 60), last};
  TAdvertDeliveryState state;
  TBuildEntryArray entries;
  BuildAdvertBreakEntries(BreakItem(120), pool, state, TUESDAY_14, entries);
  // 40 s first, then the middle fits the 70 s left beside the tail: 60 s; the 10 s left take
  // no middle advert; the tail follows and no "last" advert is sought; 10 s of padding.
  QList<int> carts;
  for (const TBuildEntry &entry : entries)
    carts.append(entry.CartID);
  EXPECT_EQ(carts, (QList<int>{1, 4, 2, 0}));
  EXPECT_EQ(entries.last().DurationSec, 10);
  const int day = AdvertDayKey(TUESDAY_14);
  EXPECT_EQ(AdvertPlayCount(state, 1, day, 14), 1);
  EXPECT_EQ(AdvertPlayCount(state, 2, day, 14), 0);
  EXPECT_EQ(AdvertPlayCount(state, 5, day, 14), 0);
}

TEST(AutoAdverts, SlippedBetweenSongsWhileAPlayIsOwed)
{
  TCartRow advert = PoolAdvert(9, 30, 2);
  advert.AdvertRepeatDelayMinutes = 15;
  advert.Category = QStringLiteral("Spots");
  const TCartArray pool{advert};
  TAdvertDeliveryState state;
  TCategoryTotals totals;
  TBuildEntryArray entries = Songs(6, 240);
  ApplyAutoAdvertsToEntries(entries, pool, state, HOUR_10, 0, totals, true);
  // At 240 s the advert is owed; the repeat delay then holds it until a song ends 15
  // minutes after 10:04 (at 1230 s: 240 + 30 + 4 x 240).
  ASSERT_EQ(Shape(entries), QStringLiteral("SASSSSAS"));
  EXPECT_EQ(entries.at(1).Notes, AUTO_ADVERT_NOTE);
  EXPECT_FALSE(entries.at(1).CanDrop);
  EXPECT_EQ(AdvertLastPlayTime(state, 9, TDateTime()), HOUR_10.AddSecs(1230));
  EXPECT_EQ(GetMapValue(totals, QStringLiteral("spots")), 60);

  // Nothing owed: nothing slipped in, however many songs pass; switched off: nothing.
  TBuildEntryArray plain = Songs(8, 200);
  ApplyAutoAdvertsToEntries(plain, TCartArray{PoolAdvert(9, 30, 0)}, state, HOUR_10, 0, totals, true);
  EXPECT_EQ(Shape(plain), QStringLiteral("SSSSSSSS"));
  TAdvertDeliveryState untouched;
  ApplyAutoAdvertsToEntries(plain, TCartArray{PoolAdvert(9, 30, 5)}, untouched, HOUR_10, 0, totals, false);
  EXPECT_EQ(Shape(plain), QStringLiteral("SSSSSSSS"));
}

TEST(AutoAdverts, BeforeAJingleButNeverIntoAVoiceTrackOrAfterTheLastEntry)
{
  TBuildEntryArray entries = Songs(3, 200);
  AddCartEntry(entries, PoolJingle(5, 10), 0, false, -1);
  entries.move(3, 1);                 // S J S S
  entries[3].VoiceTrackCartID = 77;   // the last song is voice-tracked
  TAdvertDeliveryState state;
  TCategoryTotals totals;
  ApplyAutoAdvertsToEntries(entries, TCartArray{PoolAdvert(9, 30, 5)}, state, HOUR_10, 0, totals, true);
  EXPECT_EQ(Shape(entries), QStringLiteral("SAJSS"));
}
