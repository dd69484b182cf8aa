#include "uscheduleengine.h"

#include "uCartPool.h"
#include "uCartStore.h"
#include "uClockStore.h"
#include "uLogger.h"
#include "uScheduleRandom.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace tarvo {

namespace {

// Rounds of taking faulty rows out of an hour and fitting its blocks again; after these the
// faulty rows still left are taken out without refitting.
constexpr int SETTLE_REFIT_ROUNDS = 12;
// Swaps tried in turn (best first) when a block is to be fitted by swapping a song.
constexpr int SWAP_TRIES = 6;
// Songs of the pool offered when a block is filled to an exact length around a song that may
// not be stretched.
constexpr int EXACT_FILL_CANDIDATES = 400;
// Empty hours and notes named one by one in a summary's text; the rest are counted.
constexpr int SUMMARY_LISTED = 10;

const QString LOG_AREA = QStringLiteral("schedule");
// A build that would write no row leaves the range's rows as they were, and says so.
const QString NO_ROWS_PLACED = QStringLiteral("Nothing was built: no hour found anything to place.");
const QString OLD_LOG_KEPT = QStringLiteral(" The old log was kept.");

bool IsFlexibleItemType(const QString &AItemType)
{
  for (const QString *type : {&ITEM_TYPE_CATEGORY, &ITEM_TYPE_SONG, &ITEM_TYPE_LINK, &ITEM_TYPE_JINGLE,
                              &ITEM_TYPE_NEWS, &ITEM_TYPE_ADVERT, &ITEM_TYPE_MEDIA})
    if (SameTextAscii(AItemType, *type))
      return true;
  return false;
}

bool IsPaddingEntry(const TBuildEntry &AEntry)
{
  return SameTextAscii(AEntry.ItemType, ITEM_TYPE_ADVERT_BREAK) && AEntry.CartID < 1;
}

bool IsAutoLinkEntry(const TBuildEntry &AEntry) { return IsLinkEntry(AEntry) && AEntry.Notes == AUTO_LINK_NOTE; }

// The rows the builder slips in by itself.
bool IsAutomaticEntry(const TBuildEntry &AEntry)
{
  return IsAutoLinkEntry(AEntry) || (IsAdvertEntry(AEntry) && AEntry.Notes == AUTO_ADVERT_NOTE);
}

QString HourText(const TDateTime &AHourStart) { return AHourStart.ToISOText().left(16); }

QString EntryText(const TBuildEntry &AEntry)
{
  const QString title = TrimText(AEntry.Title);
  return title.isEmpty() ? AEntry.ItemType : QStringLiteral("\"%1\" (%2)").arg(title, AEntry.ItemType);
}

QString ItemText(const TClockItemDef &AItem)
{
  const QString title = TrimText(AItem.Title);
  const QString type = NormalizeItemType(AItem.ItemType);
  return title.isEmpty() ? type : QStringLiteral("\"%1\" (%2)").arg(title, type);
}

void Note(TScheduleBuildState &ABuild, const TClockHourState &AHour, const QString &AWhat, const QString &AWhy)
{
  const QString note = QStringLiteral("%1: %2 left out, %3.").arg(HourText(AHour.HourStart), AWhat, AWhy);
  ABuild.Notes.append(note);
  LogWarn(LOG_AREA, note);
}

// Appends the cart's entry and books it: its category's seconds in the hour, and the song
// history when it is a song.
void PlaceCart(TBuildEntryArray &AEntries, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
               int ATargetTimeSec, TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  AddCartEntry(AEntries, ACart, ASourceClockItemID, ACanDrop, ATargetTimeSec);
  AEntries.last().HeardLately = IsSongEntry(AEntries.last()) && IsRecentCart(ABuild.History, ACart.ID);
  AddMapValue(AHour.CategoryTotals, ACart.Category, AEntries.last().DurationSec);
  PushMusicHistory(ABuild.History, ACart);
}

// Drops a droppable entry from a block that runs long: the last song that was heard lately
// when it was placed, else the last droppable entry; false when nothing may be dropped.
bool DropForOverrun(TBuildEntryArray &AEntries, TClockHourState &AHour)
{
  int drop = -1;
  for (int i = int(AEntries.size()) - 1; i >= 0 && drop < 0; --i)
    if (AEntries.at(i).CanDrop && AEntries.at(i).HeardLately)
      drop = i;
  for (int i = int(AEntries.size()) - 1; i >= 0 && drop < 0; --i)
    if (AEntries.at(i).CanDrop)
      drop = i;
  if (drop < 0)
    return false;
  AddMapValue(AHour.CategoryTotals, AEntries.at(drop).Category, -AEntries.at(drop).DurationSec);
  AEntries.removeAt(drop);
  return true;
}

// A goal song of at most MAX_DESIRED_FILL_SEC towards AShortSec: its pool index, -1 for none.
int PickGoalSong(int AShortSec, bool ARequireFit, const TScheduleBuildState &ABuild, const TClockHourState &AHour)
{
  const TCartPoolView carts = ABuild.Pool();
  const QString category = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts);
  const int desired = std::min(AShortSec, MAX_DESIRED_FILL_SEC);
  return PickCartIndex(carts, category, desired, AShortSec, ABuild.History, ARequireFit);
}

// Appends a goal song (PickGoalSong); false when none.
bool AddGoalSong(TBuildEntryArray &AEntries, int AShortSec, bool ARequireFit, TScheduleBuildState &ABuild,
                 TClockHourState &AHour)
{
  const int index = PickGoalSong(AShortSec, ARequireFit, ABuild, AHour);
  if (index < 0)
    return false;
  PlaceCart(AEntries, ABuild.Carts.at(index), 0, true, -1, ABuild, AHour);
  return true;
}

// A song heard (or tried for the block being fitted) within the hour before AHour or in it.
bool HeardWithinHour(const TScheduleBuildState &ABuild, const TClockHourState &AHour, int ACartID)
{
  return LastHeardOrder(ABuild.History, ACartID) > AHour.LastHourPushes;
}

// ---------------------------------------------------------------------------------------------
// Fitting a block

// The last droppable song whose own stretch limits keep the block from the common factor that
// would make it ATargetDuration long, while some other song's limits allow that factor (so
// songs of ordinary limits could reach it); -1 when there is none.
int CappingSongIndex(const TBuildEntryArray &AEntries, int ATargetDuration)
{
  TStretchTotals all;
  for (const TBuildEntry &entry : AEntries)
    all.Add(entry);
  if (all.Eligible <= 0 || ATargetDuration <= all.Fixed)
    return -1;
  const double factor = double(ATargetDuration - all.Fixed) / double(all.Eligible);
  const auto allows = [factor](const TBuildEntry &ASong) {
    TStretchTotals own;
    own.Add(ASong);
    return factor >= own.LowestFactor - 0.00001 && factor <= own.HighestFactor + 0.00001;
  };
  int capping = -1;
  bool someAllow = false;
  for (int i = 0; i < AEntries.size(); ++i) {
    const TBuildEntry &song = AEntries.at(i);
    if (!IsStretchEligibleEntry(song))
      continue;
    if (allows(song))
      someAllow = true;
    else if (song.CanDrop)
      capping = i;
  }
  return someAllow ? capping : -1;
}

struct TSwap {
  int Replace = -1; // the entry given up, -1 when songs are only added
  int Cart = -1;    // pool index of the song taken
  int Second = -1;  // pool index of a second song taken, -1 for none
  std::int64_t Heard = -1; // the latest push of the songs taken (-1: none heard lately)
  bool GivesUpFresh = false; // the song given up was not heard lately
  bool WantedCategory = false;
  double Misfit = 0; // how far the common factor lies from 1
};

bool BetterSwap(const TSwap &A, const TSwap &B)
{
  if ((A.Second < 0) != (B.Second < 0))
    return A.Second < 0;
  if (A.GivesUpFresh != B.GivesUpFresh)
    return !A.GivesUpFresh;
  if (A.Heard != B.Heard)
    return A.Heard < B.Heard;
  if (A.WantedCategory != B.WantedCategory)
    return A.WantedCategory;
  if (A.Misfit != B.Misfit)
    return A.Misfit < B.Misfit;
  if (A.Cart != B.Cart)
    return A.Cart < B.Cart;
  if (A.Second != B.Second)
    return A.Second < B.Second;
  return A.Replace > B.Replace;
}

// Every song of the pool as a planned row, made once per build.
const QList<TPoolSongEntry> &SongEntriesOf(TScheduleBuildState &ABuild)
{
  if (ABuild.SongEntries.isEmpty()) {
    for (int i = 0; i < ABuild.Carts.size(); ++i) {
      const TCartRow &cart = ABuild.Carts.at(i);
      if (!CartHasType(cart, ITEM_TYPE_SONG) || cart.DurationSec <= 0)
        continue;
      TPoolSongEntry song;
      song.PoolIndex = i;
      song.CategoryKey = AsciiLower(TrimText(cart.Category));
      InitEntryFromCart(song.Entry, cart, 0, true, -1);
      ABuild.SongCategoryKeys.insert(song.CategoryKey);
      ABuild.SongEntries.append(song);
    }
  }
  return ABuild.SongEntries;
}

// The songs a swap may take, from the hour's goal categories (any category when no goal has
// songs): songs not heard lately, and songs of categories that have none of those left (heard
// longest ago first), but none heard within the hour.
struct TSwapSongs {
  struct TSong {
    const TPoolSongEntry *Song;
    std::int64_t Heard; // push number of its latest play, -1 when not heard lately
    int Index() const { return Song->PoolIndex; }
    const QString &Category() const { return Song->CategoryKey; }
    const TBuildEntry &Entry() const { return Song->Entry; }
  };
  QList<TSong> Songs;
  // The stretchable ones by length, for finding a second song of a wanted length.
  std::vector<std::pair<int, int>> ByLength; // (length, index into Songs)

  TSwapSongs(TScheduleBuildState &ABuild, const TClockHourState &AHour)
  {
    // Goals whose category has no song count as none, as in the choice of a goal category.
    const QList<TPoolSongEntry> &entries = SongEntriesOf(ABuild);
    QSet<QString> goals;
    for (const TClockGoal &goal : AHour.Goals) {
      const QString key = AsciiLower(TrimText(goal.Category));
      if (ABuild.SongCategoryKeys.contains(key))
        goals.insert(key);
    }
    QList<TSong> heard;
    QSet<QString> freshCategories;
    for (const TPoolSongEntry &entry : entries) {
      if (!goals.isEmpty() && !goals.contains(entry.CategoryKey))
        continue;
      const TSong song{&entry, LastHeardOrder(ABuild.History, entry.Entry.CartID)};
      if (song.Heard > AHour.LastHourPushes)
        continue; // heard within the hour: never taken back so soon
      if (song.Heard < 0)
        freshCategories.insert(entry.CategoryKey);
      (song.Heard < 0 ? Songs : heard).append(song);
    }
    for (const TSong &song : heard)
      if (!freshCategories.contains(song.Category()))
        Songs.append(song);
    for (int i = 0; i < Songs.size(); ++i)
      if (IsStretchEligibleEntry(Songs.at(i).Entry()))
        ByLength.push_back({Songs.at(i).Entry().SourceDurationSec, i});
    std::sort(ByLength.begin(), ByLength.end());
  }
};

// A block that stays inexact gives up one droppable song (or none, while it is short) and
// takes one song, or two when one is not enough, so that the uniform stretch reaches the
// target: songs not heard lately first, then those heard longest ago; from the given-up
// song's category when it can. The entry AKeep is never given up. True when the block is
// exact.
bool TryFitBySwap(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                  TClockHourState &AHour, const TSwapSongs &ASongs, int AKeep = -1)
{
  if (ATargetDuration <= 0)
    return false;
  const TSwapSongs &songs = ASongs;
  if (songs.Songs.isEmpty())
    return false;
  const QString goal = AsciiLower(ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, ABuild.Pool()));

  QList<int> bases;
  if (TotalBuildDuration(AEntries) < ATargetDuration)
    bases.append(-1);
  for (int i = int(AEntries.size()) - 1; i >= 0; --i)
    if (i != AKeep && AEntries.at(i).CanDrop && IsSongEntry(AEntries.at(i)))
      bases.append(i);

  std::vector<TSwap> swaps;
  for (const bool two : {false, true}) {
    for (const int base : bases) {
      TStretchTotals totals;
      for (int i = 0; i < AEntries.size(); ++i)
        if (i != base)
          totals.Add(AEntries.at(i));
      const QString wanted = base >= 0 ? AsciiLower(TrimText(AEntries.at(base).Category)) : goal;
      // A song not heard lately is never given up for songs that were.
      const bool fresh = base >= 0 && !AEntries.at(base).HeardLately;
      for (const TSwapSongs::TSong &song : songs.Songs) {
        if (fresh && song.Heard >= 0)
          continue;
        // Two songs are looked for in the wanted category only: enough, and a bounded search.
        if (two && !wanted.isEmpty() && song.Category() != wanted)
          continue;
        TStretchTotals with = totals;
        with.Add(song.Entry());
        TSwap swap{base, song.Index(), -1, song.Heard, fresh,
                   !wanted.isEmpty() && song.Category() == wanted, 0};
        if (!two) {
          const double factor = with.Eligible > 0 ? with.FactorFor(ATargetDuration) : -1.0;
          if (with.Eligible > 0 ? factor < 0 : with.Fixed != ATargetDuration)
            continue;
          swap.Misfit = with.Eligible > 0 ? std::fabs(factor - 1.0) : 0.0;
          swaps.push_back(swap);
          continue;
        }
        // A second stretchable song whose own limits leave the block's factor range as it is:
        // the one nearest the length that needs no stretch at all.
        const std::int64_t ideal = ATargetDuration - with.Fixed - with.Eligible;
        if (ideal <= 0)
          continue;
        auto it = std::lower_bound(songs.ByLength.cbegin(), songs.ByLength.cend(), std::make_pair(int(ideal), -1));
        for (int step = 0; step < 8; ++step) {
          // Alternate outwards from the ideal length: above, below, above, ...
          const std::ptrdiff_t offset = (step % 2 == 0) ? step / 2 : -(step / 2 + 1);
          const std::ptrdiff_t at = (it - songs.ByLength.cbegin()) + offset;
          if (at < 0 || at >= std::ptrdiff_t(songs.ByLength.size()))
            continue;
          const TSwapSongs::TSong &second = songs.Songs.at(songs.ByLength.at(size_t(at)).second);
          if (second.Index() == song.Index() || (fresh && second.Heard >= 0))
            continue;
          TStretchTotals both = with;
          both.Add(second.Entry());
          const double factor = both.FactorFor(ATargetDuration);
          if (factor < 0)
            continue;
          swap.Second = second.Index();
          swap.Heard = std::max(song.Heard, second.Heard);
          swap.Misfit = std::fabs(factor - 1.0);
          swaps.push_back(swap);
          break;
        }
      }
    }
    if (!swaps.empty())
      break;
  }
  std::sort(swaps.begin(), swaps.end(), BetterSwap);

  for (size_t n = 0; n < swaps.size() && n < size_t(SWAP_TRIES); ++n) {
    const TSwap &swap = swaps.at(n);
    TBuildEntryArray trial = AEntries;
    TBuildEntryArray taken;
    for (const int index : {swap.Cart, swap.Second}) {
      if (index < 0)
        continue;
      TBuildEntry entry;
      InitEntryFromCart(entry, ABuild.Carts.at(index), 0, true, -1);
      entry.HeardLately = IsRecentCart(ABuild.History, entry.CartID);
      taken.append(entry);
    }
    if (swap.Replace >= 0) {
      const TBuildEntry &given = AEntries.at(swap.Replace);
      taken[0].SourceClockItemID = given.SourceClockItemID;
      taken[0].CanDrop = given.CanDrop;
      taken[0].TargetTimeSec = given.TargetTimeSec;
      trial.removeAt(swap.Replace);
      for (int i = 0; i < taken.size(); ++i)
        trial.insert(swap.Replace + i, taken.at(i));
    } else {
      trial.append(taken);
    }
    if (!TryApplyUniformTimingAdjustment(trial, ATargetDuration))
      continue;
    if (swap.Replace >= 0) {
      const TBuildEntry &given = AEntries.at(swap.Replace);
      AddMapValue(AHour.CategoryTotals, given.Category, -given.SourceDurationSec);
    }
    for (const int index : {swap.Cart, swap.Second}) {
      if (index < 0)
        continue;
      const TCartRow &cart = ABuild.Carts.at(index);
      AddMapValue(AHour.CategoryTotals, cart.Category, cart.DurationSec);
      PushMusicHistory(ABuild.History, cart);
    }
    AEntries = trial;
    return true;
  }
  return false;
}

// A song not heard lately whose limits allow no stretch at all (so the block must add up to
// its target exactly) keeps its place: the block's other droppable songs and the songs a swap
// may take are chosen anew so that, unstretched, they add up to exactly the seconds left. The
// block's own songs are kept first (those not heard lately before the others), then songs not
// heard lately are taken, then songs heard longest ago. True when the block is exact.
bool TryFitExactlyAround(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                         TClockHourState &AHour, const TSwapSongs &ASongs, int AKeep)
{
  struct TItem {
    TBuildEntry Entry;
    int Value;
    bool Taken; // from the pool rather than the block
  };
  QList<TItem> items;
  TBuildEntryArray fixed;
  for (int i = 0; i < AEntries.size(); ++i) {
    const TBuildEntry &entry = AEntries.at(i);
    if (i != AKeep && entry.CanDrop && IsSongEntry(entry))
      items.append({entry, entry.HeardLately ? 600 : 1000, false});
    else
      fixed.append(entry);
  }
  const std::int64_t room = ATargetDuration - TotalBuildDuration(fixed);
  if (room < 0 || room > SECONDS_PER_HOUR)
    return false;
  int taken = 0;
  for (const TSwapSongs::TSong &song : ASongs.Songs) {
    if (taken++ >= EXACT_FILL_CANDIDATES)
      break;
    TBuildEntry entry = song.Entry();
    entry.HeardLately = song.Heard >= 0;
    items.append({entry, song.Heard < 0 ? 100 : 1, true});
  }

  // Knapsack over whole seconds: the best value for each exact total.
  const int width = int(room) + 1;
  std::vector<int> best(size_t(width), -1);
  best[0] = 0;
  std::vector<std::vector<bool>> take(size_t(items.size()), std::vector<bool>(size_t(width), false));
  for (int n = 0; n < items.size(); ++n) {
    const int length = items.at(n).Entry.SourceDurationSec;
    if (length <= 0 || length >= width)
      continue;
    for (int sum = width - 1; sum >= length; --sum) {
      if (best[size_t(sum - length)] < 0)
        continue;
      const int value = best[size_t(sum - length)] + items.at(n).Value;
      if (value > best[size_t(sum)]) {
        best[size_t(sum)] = value;
        take[size_t(n)][size_t(sum)] = true;
      }
    }
  }
  if (best[size_t(room)] < 0)
    return false;

  QList<bool> chosen(items.size(), false);
  for (int n = int(items.size()) - 1, sum = int(room); n >= 0 && sum > 0; --n)
    if (take[size_t(n)][size_t(sum)]) {
      chosen[n] = true;
      sum -= items.at(n).Entry.SourceDurationSec;
    }
  // The block's rows in their order with the songs kept; the songs taken go at the end.
  TBuildEntryArray result;
  TBuildEntryArray givenUp;
  int item = 0;
  for (int i = 0; i < AEntries.size(); ++i) {
    const TBuildEntry &entry = AEntries.at(i);
    if (i != AKeep && entry.CanDrop && IsSongEntry(entry))
      (chosen.at(item++) ? result : givenUp).append(entry);
    else
      result.append(entry);
  }
  const qsizetype firstTaken = result.size();
  for (int n = item; n < items.size(); ++n)
    if (chosen.at(n))
      result.append(items.at(n).Entry);
  // The hour's totals and the history change only once the block is exact.
  if (!TryApplyUniformTimingAdjustment(result, ATargetDuration))
    return false;
  for (const TBuildEntry &entry : givenUp)
    AddMapValue(AHour.CategoryTotals, entry.Category, -entry.SourceDurationSec);
  for (qsizetype n = firstTaken; n < result.size(); ++n) {
    const TBuildEntry &entry = result.at(n);
    AddMapValue(AHour.CategoryTotals, entry.Category, entry.SourceDurationSec);
    PushHistory(ABuild.History, entry.CartID, entry.Artist);
  }
  AEntries = result;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Blocks

// Takes rows off the end of a block that is longer than its room once only rows that must
// play are left in it: automatic rows go, and a clock item's rows (all of that item's rows at
// the end) move to AOverflow, in order of play. The block is fitted again after each.
void TakeOverflow(TBuildEntryArray &AEntries, int ARoom, TScheduleBuildState &ABuild, TClockHourState &AHour,
                  TBuildEntryArray &AOverflow)
{
  while (!AEntries.isEmpty() && TotalBuildDuration(AEntries) > ARoom) {
    TBuildEntryArray unit{AEntries.takeLast()};
    const int item = unit.first().SourceClockItemID;
    if (item > 0 && !IsAutomaticEntry(unit.first())) {
      while (!AEntries.isEmpty() && AEntries.last().SourceClockItemID == item)
        unit.prepend(AEntries.takeLast());
      AOverflow = unit + AOverflow;
    }
    FinalizeFlexibleBlock(AEntries, ARoom, ABuild, AHour);
  }
}

// The finishing passes every flexible block goes through once its items are placed. Rows
// that must play but do not fit go to AOverflow.
void FinishBlock(TBuildEntryArray &AEntries, int ABlockStartSec, int ABlockDuration, TScheduleBuildState &ABuild,
                 TClockHourState &AHour, TBuildEntryArray &AOverflow)
{
  FinalizeFlexibleBlock(AEntries, ABlockDuration, ABuild, AHour);
  ApplyAutoLinksToEntries(AEntries, ABuild.Pool(), AHour.Clock, ABuild.LinkRotation, AHour.AutoLinkState,
                          AHour.HourStart, ABlockStartSec, AHour.CategoryTotals);
  ApplyAutoAdvertsToEntries(AEntries, ABuild.Pool(), ABuild.AdvertState, AHour.HourStart, ABlockStartSec,
                            AHour.CategoryTotals, ABuild.AutoAdvertsEnabled);
  FinalizeFlexibleBlock(AEntries, ABlockDuration, ABuild, AHour);
  TakeOverflow(AEntries, ABlockDuration, ABuild, AHour, AOverflow);
}

int CartIndexForItem(const TCartPoolView &ACarts, const TClockItemDef &AItem)
{
  return AItem.CartID > 0 ? ACarts.FindByID(AItem.CartID) : -1;
}

// What the hours of one build read from station data that the build itself never writes: the
// default clock, the Automation show, clock names and whole clocks, each read once for the
// whole range in place of once per hour; and the show slot of each hour, through one
// statement prepared once.
class TBuildStationData {
public:
  explicit TBuildStationData(TDbConnection &AConn) : FConn(AConn) {}

  // The slot lookup: the show slots of the day that cover the hour, the latest start, then the
  // highest id, first; columns show_id, clock_id, the show's name and default_clock_id.
  TDbQuery &SlotsCovering(const TDateTime &AHourStart)
  {
    if (!FSlots)
      FSlots = std::make_unique<TDbQuery>(
          FConn, QStringLiteral("SELECT s.show_id, s.clock_id, sh.name, sh.default_clock_id FROM show_slots s "
                                "LEFT JOIN shows sh ON sh.id = s.show_id WHERE s.day_of_week = :day "
                                "AND s.start_hour <= :hour AND s.start_hour + s.duration_hours > :hour_again "
                                "ORDER BY s.start_hour DESC, s.id DESC"));
    const int hour = AHourStart.Hour();
    FSlots->Bind(QStringLiteral(":day"), AHourStart.DayOfTheWeek())
        .Bind(QStringLiteral(":hour"), hour)
        .Bind(QStringLiteral(":hour_again"), hour)
        .Exec();
    return *FSlots;
  }

  struct TClock {
    TClockDef Def;
    TClockGoalArray Goals;
    TClockItemArray Items;
  };

  int DefaultClockID()
  {
    if (!FDefaultClockID)
      FDefaultClockID = GetDefaultClockID(FConn);
    return *FDefaultClockID;
  }
  int AutomationShowID()
  {
    if (!FAutomationShowID)
      FAutomationShowID = GetAutomationShowID(FConn);
    return *FAutomationShowID;
  }
  QString AutomationShowName()
  {
    if (!FAutomationShowName) {
      const int show = AutomationShowID();
      FAutomationShowName = show > 0 ? GetShowNameByID(FConn, show) : AUTOMATION_SHOW_NAME;
    }
    return *FAutomationShowName;
  }
  QString ClockName(int AClockID)
  {
    auto it = FClockNames.constFind(AClockID);
    if (it == FClockNames.cend())
      it = FClockNames.insert(AClockID, GetClockNameByID(FConn, AClockID));
    return it.value();
  }
  const TClock &Clock(int AClockID)
  {
    auto it = FClocks.constFind(AClockID);
    if (it == FClocks.cend()) {
      TClock clock;
      LoadClockDefByID(FConn, AClockID, clock.Def);
      LoadClockGoalsByID(FConn, AClockID, clock.Goals);
      LoadClockItemsByID(FConn, AClockID, clock.Items);
      it = FClocks.insert(AClockID, clock);
    }
    return it.value();
  }

private:
  TDbConnection &FConn;
  std::unique_ptr<TDbQuery> FSlots;
  std::optional<int> FDefaultClockID;
  std::optional<int> FAutomationShowID;
  std::optional<QString> FAutomationShowName;
  QHash<int, QString> FClockNames;
  QHash<int, TClock> FClocks;
};

bool ResolveHourContextFrom(TBuildStationData &AData, const TDateTime &AHourStart, THourContext &AContext)
{
  AContext = THourContext();
  const int fallbackClock = AData.DefaultClockID();
  TDbQuery &slot = AData.SlotsCovering(AHourStart);
  if (slot.Next()) {
    AContext.ShowID = slot.AsInt(0, 0);
    AContext.ShowName = slot.AsString(2);
    const int slotClock = slot.AsInt(1, 0);
    const int showClock = slot.AsInt(3, 0);
    AContext.ClockID = slotClock > 0 ? slotClock : showClock > 0 ? showClock : fallbackClock;
    slot.Finish();
    AContext.ClockName = AContext.ClockID > 0 ? AData.ClockName(AContext.ClockID) : QString();
    return true;
  }
  slot.Finish();
  AContext.ShowID = AData.AutomationShowID();
  AContext.ShowName = AData.AutomationShowName();
  AContext.ClockID = fallbackClock;
  AContext.ClockName = fallbackClock > 0 ? AData.ClockName(fallbackClock) : QString();
  return fallbackClock > 0;
}

int WriteBlocks(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, const THourBlockArray &ABlocks,
                const THourContext &AContext)
{
  int rows = 0;
  for (const THourBlock &block : ABlocks) {
    InsertBacktimedBlock(AWriter, AHourStart, block.StartSec, block.EndSec, block.Entries, AContext);
    rows += int(block.Entries.size());
  }
  return rows;
}

// ---------------------------------------------------------------------------------------------
// Settling an hour: every automatic link and advert judged where it will air

// The rotation memories as they stood before an hour was planned.
struct THourMemories {
  THistoryState History;
  TLinkRotationState LinkRotation;
  TAdvertDeliveryState AdvertState;
};

// The memories before the hour, taken as its planning begins.
THourMemories BeginHour(TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  AHour.LastHourPushes = ABuild.PushesAtHourStart;
  ABuild.PushesAtHourStart = ABuild.History.Pushes;
  return {ABuild.History, ABuild.LinkRotation, ABuild.AdvertState};
}

struct THourRow {
  int Block;
  int Entry;
  int Second; // start within the hour
};

// The hour's rows in order of play, each with its start.
QList<THourRow> HourRows(const THourBlockArray &ABlocks)
{
  QList<THourRow> rows;
  for (int b = 0; b < ABlocks.size(); ++b) {
    const THourBlock &block = ABlocks.at(b);
    int second = block.Anchored ? block.StartSec : BacktimedStartSec(block.StartSec, block.EndSec, block.Entries);
    for (int e = 0; e < block.Entries.size(); ++e) {
      rows.append({b, e, second});
      second += std::max(block.Entries.at(e).DurationSec, 0);
    }
  }
  return rows;
}

struct THourAudit {
  QList<THourRow> Rows;
  QSet<int> Faulty;                 // indexes into Rows
  TAdvertDeliveryState AdvertState; // the plays before the hour and the hour's sound ones
};

// Judges the hour's automatic links and its adverts at the times they will air.
void AuditHour(const TScheduleBuildState &ABuild, const TClockHourState &AHour, const THourBlockArray &ABlocks,
               const TAdvertDeliveryState &ABefore, THourAudit &AAudit)
{
  const TCartPoolView carts = ABuild.Pool();
  AAudit.Rows = HourRows(ABlocks);
  AAudit.Faulty.clear();
  AAudit.AdvertState = ABefore;
  const auto entryAt = [&](int ARow) -> const TBuildEntry & {
    const THourRow &row = AAudit.Rows.at(ARow);
    return ABlocks.at(row.Block).Entries.at(row.Entry);
  };

  // The adverts of the run the current row continues.
  struct TRunAdvert {
    int Row; // -1: an advert of the hour before
    const TCartRow *Cart;
    bool Automatic;
    bool Tail;
  };
  QList<TRunAdvert> run;
  if (ABuild.TrailingRunEnd == AHour.HourStart)
    for (const int index : ABuild.TrailingAdvertRun)
      run.append({-1, &carts.at(index), false, false});

  const bool perSongs = NormalizeAutoLinkMode(AHour.Clock.AutoLinkMode) == AUTO_LINK_MODE_PER_SONGS;
  const int songInterval = std::max(AHour.Clock.AutoLinkSongInterval, 1);
  const int linkCount = std::max(AHour.Clock.AutoLinkCount, 0);
  int songsSinceLink = 0;
  int links = 0;

  for (int i = 0; i < AAudit.Rows.size(); ++i) {
    const TBuildEntry &entry = entryAt(i);
    const int cartIndex = entry.CartID > 0 ? carts.FindByID(entry.CartID) : -1;
    const bool advert = IsAdvertEntry(entry) && cartIndex >= 0;
    if (!advert && !IsPaddingEntry(entry))
      run.clear();
    if (advert) {
      const TCartRow &cart = carts.at(cartIndex);
      const TDateTime when = AHour.HourStart.AddSecs(AAudit.Rows.at(i).Second);
      const bool automatic = IsAutomaticEntry(entry);
      bool sound = true;
      if (entry.AdvertTail) {
        // A tail airs only behind the advert that brings it.
        sound = std::any_of(run.cbegin(), run.cend(), [&](const TRunAdvert &AOther) {
          return !AOther.Tail && AOther.Cart->AdvertTailCartID == cart.ID;
        });
      } else {
        sound = AdvertIsActiveForHour(cart, when) && AdvertOwedPlays(AAudit.AdvertState, cart, when) > 0 &&
                AdvertRepeatDelayAllows(AAudit.AdvertState, cart, when);
        for (int r = 0; sound && r < run.size();) {
          const TRunAdvert &other = run.at(r);
          const bool clash = !other.Tail && (AdvertsClash(cart, *other.Cart) ||
                                             cart.AdvertPositionInBreak == ADVERT_POSITION_FIRST ||
                                             other.Cart->AdvertPositionInBreak == ADVERT_POSITION_LAST);
          if (!clash) {
            ++r;
          } else if (!automatic && other.Automatic) {
            // The automatic advert gives way to the clock's.
            AAudit.Faulty.insert(other.Row);
            run.removeAt(r);
          } else {
            sound = false;
          }
        }
      }
      if (sound) {
        if (!entry.AdvertTail)
          RegisterAdvertPlay(AAudit.AdvertState, cart, when);
        run.append({i, &cart, automatic, entry.AdvertTail});
      } else {
        AAudit.Faulty.insert(i);
      }
    }

    if (IsLinkEntry(entry) && entry.CartID > 0) {
      if (IsAutoLinkEntry(entry)) {
        const TBuildEntry *before = i > 0 ? &entryAt(i - 1) : nullptr;
        const TBuildEntry *after = i + 1 < AAudit.Rows.size() ? &entryAt(i + 1) : nullptr;
        const bool placed = before && (IsSongEntry(*before) || IsAdvertEntry(*before)) && after &&
                            IsSongEntry(*after) && after->VoiceTrackCartID < 1;
        const bool due = perSongs ? songsSinceLink >= songInterval : links < linkCount;
        if (!placed || !due) {
          AAudit.Faulty.insert(i);
          continue;
        }
        ++links;
      }
      songsSinceLink = 0;
    } else if (IsSongEntry(entry)) {
      ++songsSinceLink;
    }
  }

  // The last hour of the range that ends in a run of adverts runs on into the log's run right
  // after the range; those rows stay, so the hour's adverts give way.
  if (AAudit.Rows.isEmpty() || ABuild.KeptAdvertRunAfter.isEmpty() ||
      ABuild.KeptRunStart != AHour.HourStart.AddSecs(SECONDS_PER_HOUR))
    return;
  const THourRow &last = AAudit.Rows.last();
  if (last.Second + std::max(entryAt(int(AAudit.Rows.size()) - 1).DurationSec, 0) != SECONDS_PER_HOUR)
    return;
  for (const TRunAdvert &advert : run) {
    if (advert.Row < 0 || advert.Tail)
      continue;
    for (const int index : ABuild.KeptAdvertRunAfter) {
      const TCartRow &kept = carts.at(index);
      if (AdvertsClash(*advert.Cart, kept) || advert.Cart->AdvertPositionInBreak == ADVERT_POSITION_LAST ||
          kept.AdvertPositionInBreak == ADVERT_POSITION_FIRST) {
        AAudit.Faulty.insert(advert.Row);
        break;
      }
    }
  }
}

const TClockItemDef *FindClockItem(const TClockItemArray *AItems, int AItemID)
{
  if (!AItems)
    return nullptr;
  for (const TClockItemDef &item : *AItems)
    if (item.ID == AItemID)
      return &item;
  return nullptr;
}

// Takes an advert out of its break: its seconds join the padding at the break's end, so the
// break keeps its length.
void PadOutBreakAdvert(TBuildEntryArray &AEntries, int AIndex, const TClockItemArray *AItems)
{
  const TBuildEntry advert = AEntries.takeAt(AIndex);
  int last = AIndex - 1;
  for (int i = AIndex; i < AEntries.size() && AEntries.at(i).SourceClockItemID == advert.SourceClockItemID; ++i)
    last = i;
  if (last >= 0 && IsPaddingEntry(AEntries.at(last)) && AEntries.at(last).SourceClockItemID == advert.SourceClockItemID) {
    AEntries[last].DurationSec += advert.DurationSec;
    AEntries[last].SourceDurationSec = AEntries.at(last).DurationSec;
    return;
  }
  TClockItemDef item;
  if (const TClockItemDef *found = FindClockItem(AItems, advert.SourceClockItemID))
    item = *found;
  item.ID = advert.SourceClockItemID;
  item.CanDrop = advert.CanDrop;
  TBuildEntryArray padding;
  AddAdvertBreakPadding(padding, item, advert.DurationSec);
  AEntries.insert(last + 1, padding.first());
}

// Takes the faulty rows out of the hour: automatic rows and single advert items go, an
// advert of a break leaves its seconds as padding. With ARefit, every flexible block that
// lost time is fitted again (and a shortened anchored block gives its time to the flexible
// block after it).
void TakeOutFaultyRows(THourBlockArray &ABlocks, const THourAudit &AAudit, const TClockItemArray *AItems,
                       bool ARefit, TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  QList<int> faulty = AAudit.Faulty.values();
  std::sort(faulty.begin(), faulty.end(), std::greater<int>());
  QList<int> refit; // flexible blocks that lost time, in order
  for (const int index : faulty) {
    const THourRow &row = AAudit.Rows.at(index);
    THourBlock &block = ABlocks[row.Block];
    const TBuildEntry &entry = block.Entries.at(row.Entry);
    if (entry.InAdvertBreak && !IsAutomaticEntry(entry)) {
      PadOutBreakAdvert(block.Entries, row.Entry, AItems);
      continue;
    }
    const int seconds = std::max(entry.DurationSec, 0);
    block.Entries.removeAt(row.Entry);
    if (!block.Anchored) {
      refit.append(row.Block);
      continue;
    }
    block.EndSec -= seconds;
    if (row.Block + 1 < ABlocks.size() && !ABlocks.at(row.Block + 1).Anchored &&
        ABlocks.at(row.Block + 1).StartSec == block.EndSec + seconds) {
      ABlocks[row.Block + 1].StartSec = block.EndSec;
      refit.append(row.Block + 1);
    }
  }
  if (!ARefit)
    return;
  std::sort(refit.begin(), refit.end());
  refit.erase(std::unique(refit.begin(), refit.end()), refit.end());
  for (const int b : refit) {
    THourBlock &block = ABlocks[b];
    FinalizeFlexibleBlock(block.Entries, block.EndSec - block.StartSec, ABuild, AHour);
  }
}

// Only the first row of an anchored block stores the anchor: the second it starts on.
void MarkAnchors(THourBlockArray &ABlocks)
{
  for (THourBlock &block : ABlocks) {
    if (!block.Anchored)
      continue;
    for (int i = 0; i < block.Entries.size(); ++i)
      block.Entries[i].TargetTimeSec = i == 0 ? block.StartSec : -1;
  }
}

// The build's memories take the hour as it will air.
void CommitHour(TScheduleBuildState &ABuild, const TClockHourState &AHour, const THourBlockArray &ABlocks,
                THourMemories &&ABefore, THourAudit &&AAudit)
{
  ABuild.History = std::move(ABefore.History);
  ABuild.LinkRotation = std::move(ABefore.LinkRotation);
  ABuild.AdvertState = std::move(AAudit.AdvertState);
  ABuild.TrailingAdvertRun.clear();
  ABuild.TrailingRunEnd = TDateTime();
  int end = 0;
  for (const THourRow &row : AAudit.Rows) {
    const TBuildEntry &entry = ABlocks.at(row.Block).Entries.at(row.Entry);
    if (IsSongEntry(entry))
      PushHistory(ABuild.History, entry.CartID, entry.Artist);
    else if (IsLinkEntry(entry))
      RegisterLinkPlay(ABuild.LinkRotation, entry.CartID, AHour.HourStart.AddSecs(row.Second));
    end = row.Second + std::max(entry.DurationSec, 0);
    const int cartIndex = entry.CartID > 0 ? ABuild.Pool().FindByID(entry.CartID) : -1;
    if (IsAdvertEntry(entry) && cartIndex >= 0) {
      if (!entry.AdvertTail)
        ABuild.TrailingAdvertRun.append(cartIndex);
    } else if (!IsPaddingEntry(entry)) {
      ABuild.TrailingAdvertRun.clear();
    }
  }
  if (end == SECONDS_PER_HOUR && !ABuild.TrailingAdvertRun.isEmpty())
    ABuild.TrailingRunEnd = AHour.HourStart.AddSecs(SECONDS_PER_HOUR);
  else
    ABuild.TrailingAdvertRun.clear();
}

// Within each block, a song not heard lately plays before the songs of its category that were
// heard lately: a category's last fresh songs air before any of it repeats. Each slot keeps
// its clock item, drop flag and anchor; only the songs change places.
void PutSongInSlot(TBuildEntry &ASlot, TBuildEntry ASong)
{
  ASong.SourceClockItemID = ASlot.SourceClockItemID;
  ASong.CanDrop = ASlot.CanDrop;
  ASong.TargetTimeSec = ASlot.TargetTimeSec;
  ASlot = ASong;
}

void FreshSongsFirst(THourBlockArray &ABlocks)
{
  for (THourBlock &block : ABlocks) {
    QHash<QString, QList<int>> slots; // category key -> song entries in order
    for (int i = 0; i < block.Entries.size(); ++i)
      if (IsSongEntry(block.Entries.at(i)))
        slots[AsciiLower(TrimText(block.Entries.at(i).Category))].append(i);
    for (const QList<int> &indexes : std::as_const(slots)) {
      TBuildEntryArray songs;
      for (const int i : indexes)
        songs.append(block.Entries.at(i));
      std::stable_sort(songs.begin(), songs.end(), [](const TBuildEntry &A, const TBuildEntry &B) {
        return !A.HeardLately && B.HeardLately;
      });
      for (int n = 0; n < indexes.size(); ++n)
        PutSongInSlot(block.Entries[indexes.at(n)], songs.at(n));
    }
  }
}

void SettleHour(TScheduleBuildState &ABuild, TClockHourState &AHour, THourBlockArray &ABlocks,
                THourMemories &&ABefore, const TClockItemArray *AItems)
{
  THourAudit audit;
  for (int round = 0;; ++round) {
    FreshSongsFirst(ABlocks);
    AuditHour(ABuild, AHour, ABlocks, ABefore.AdvertState, audit);
    if (audit.Faulty.isEmpty())
      break;
    TakeOutFaultyRows(ABlocks, audit, AItems, round < SETTLE_REFIT_ROUNDS, ABuild, AHour);
  }
  MarkAnchors(ABlocks);
  CommitHour(ABuild, AHour, ABlocks, std::move(ABefore), std::move(audit));
}

// Songs tried while fitting stay heard until the block is fitted (so that the same song is
// not tried again and again); those that end up out of the block count as unheard again.
class TTriedSongs {
public:
  TTriedSongs(TBuildEntryArray &AEntries, THistoryState &AHistory) : FEntries(AEntries), FHistory(AHistory)
  {
    Start();
  }
  ~TTriedSongs() { ForgetDropped(); }
  // The songs tried since the start that are not in the block count as unheard again now;
  // true when there were any.
  bool ForgetDropped()
  {
    for (qsizetype i = FHistory.CartIDs.size() - 1; i >= 0 && FHistory.PushNumbers.at(i) > FPushes; --i)
      FSongs.insert(FHistory.CartIDs.at(i));
    for (const TBuildEntry &entry : FEntries)
      FSongs.remove(entry.CartID);
    QList<int> gone = FSongs.values();
    std::sort(gone.begin(), gone.end());
    for (const int cartID : gone)
      ForgetLatestPush(FHistory, cartID);
    Start();
    return !gone.isEmpty();
  }
  // The songs tried since the start that are out of the block and had not been heard before.
  QList<int> DroppedFresh() const
  {
    QList<int> fresh;
    for (qsizetype i = FHistory.CartIDs.size() - 1; i >= 0 && FHistory.PushNumbers.at(i) > FPushes; --i) {
      const int cartID = FHistory.CartIDs.at(i);
      const bool inBlock = std::any_of(FEntries.cbegin(), FEntries.cend(),
                                       [&](const TBuildEntry &AEntry) { return AEntry.CartID == cartID; });
      if (inBlock || fresh.contains(cartID))
        continue;
      if (FHistory.PushNumbers.at(FHistory.CartIDs.indexOf(cartID)) > FPushes)
        fresh.append(cartID);
    }
    std::sort(fresh.begin(), fresh.end());
    return fresh;
  }
  TTriedSongs(const TTriedSongs &) = delete;
  TTriedSongs &operator=(const TTriedSongs &) = delete;

private:
  void Start()
  {
    FPushes = FHistory.Pushes;
    FSongs.clear();
    for (const TBuildEntry &entry : FEntries)
      if (IsSongEntry(entry))
        FSongs.insert(entry.CartID);
  }

  TBuildEntryArray &FEntries;
  THistoryState &FHistory;
  std::int64_t FPushes = 0;
  QSet<int> FSongs;
};

// A block that ends with a song heard lately while a song of the same category not heard
// lately was tried and left out gives that song its place, when the block still fits exactly.
void PreferFreshTriedSongs(TBuildEntryArray &AEntries, int ATargetDuration, const TTriedSongs &ATried,
                           TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  if (TotalBuildDuration(AEntries) != ATargetDuration)
    return;
  for (const int cartID : ATried.DroppedFresh()) {
    const int index = ABuild.Pool().FindByID(cartID);
    if (index < 0)
      continue;
    const TCartRow &cart = ABuild.Carts.at(index);
    for (int i = 0; i < AEntries.size(); ++i) {
      const TBuildEntry &heard = AEntries.at(i);
      if (!heard.HeardLately || !heard.CanDrop || !IsSongEntry(heard) ||
          AsciiLower(TrimText(heard.Category)) != AsciiLower(TrimText(cart.Category)))
        continue;
      TBuildEntryArray trial = AEntries;
      InitEntryFromCart(trial[i], cart, heard.SourceClockItemID, heard.CanDrop, heard.TargetTimeSec);
      if (!TryApplyUniformTimingAdjustment(trial, ATargetDuration))
        continue;
      AddMapValue(AHour.CategoryTotals, heard.Category, -heard.SourceDurationSec);
      AddMapValue(AHour.CategoryTotals, cart.Category, cart.DurationSec);
      AEntries = trial;
      break;
    }
  }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Finalising and the two kinds of hour

TClockItemDef ClampedClockItem(const TClockItemDef &AItem)
{
  TClockItemDef item = AItem;
  item.TargetTimeSec = item.TargetTimeSec < 0 ? -1 : std::min(item.TargetTimeSec, LAST_ANCHOR_SEC);
  item.DurationSec = std::clamp(item.DurationSec, 0, MAX_CLOCK_ITEM_SEC);
  return item;
}

namespace {

void FitFlexibleBlock(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                      TClockHourState &AHour, TTriedSongs &tried)
{
  for (int round = 0; round < FINALIZE_MAX_ROUNDS; ++round) {
    if (TotalBuildDuration(AEntries) == ATargetDuration)
      return;
    if (TryApplyUniformTimingAdjustment(AEntries, ATargetDuration))
      return;
    // The failed stretch has put every song back to its own length.
    const std::int64_t total = TotalBuildDuration(AEntries);
    const int capping = CappingSongIndex(AEntries, ATargetDuration);
    // A song whose tight limits hold the block back keeps its place when other songs can be
    // swapped to make the block exact without any stretch beyond its limits.
    if (capping >= 0) {
      // The songs tried so far are candidates again for the swap.
      tried.ForgetDropped();
      // A swap that fails changes neither the history nor the hour, so both fits take the
      // same songs.
      const TSwapSongs songs(ABuild, AHour);
      if (TryFitBySwap(AEntries, ATargetDuration, ABuild, AHour, songs, capping))
        return;
      if (!AEntries.at(capping).HeardLately &&
          TryFitExactlyAround(AEntries, ATargetDuration, ABuild, AHour, songs, capping))
        return;
    }
    if (capping >= 0) {
      AddMapValue(AHour.CategoryTotals, AEntries.at(capping).Category, -AEntries.at(capping).DurationSec);
      AEntries.removeAt(capping);
    } else if (total < ATargetDuration) {
      // The songs tried so far count as heard more lately than any play, so a pick among songs
      // all heard lately can fall on a song that airs within the hour while a tried one has
      // not: then the tried songs count as they did before, and the pick is made again.
      int index = PickGoalSong(int(ATargetDuration - total), false, ABuild, AHour);
      if (index >= 0 && HeardWithinHour(ABuild, AHour, ABuild.Carts.at(index).ID) && tried.ForgetDropped())
        index = PickGoalSong(int(ATargetDuration - total), false, ABuild, AHour);
      if (index < 0)
        break;
      PlaceCart(AEntries, ABuild.Carts.at(index), 0, true, -1, ABuild, AHour);
    } else if (total > ATargetDuration) {
      if (!DropForOverrun(AEntries, AHour))
        break;
    }
  }
  while (TotalBuildDuration(AEntries) > ATargetDuration && DropForOverrun(AEntries, AHour)) {
  }
  if (TotalBuildDuration(AEntries) == ATargetDuration || TryApplyUniformTimingAdjustment(AEntries, ATargetDuration))
    return;
  tried.ForgetDropped();
  TryFitBySwap(AEntries, ATargetDuration, ABuild, AHour, TSwapSongs(ABuild, AHour));
}

} // namespace

void FinalizeFlexibleBlock(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                           TClockHourState &AHour)
{
  TTriedSongs tried(AEntries, ABuild.History);
  FitFlexibleBlock(AEntries, ATargetDuration, ABuild, AHour, tried);
  PreferFreshTriedSongs(AEntries, ATargetDuration, tried, ABuild, AHour);
}

void BuildSimpleClockEntries(TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries)
{
  AEntries.clear();
  const int shortest = GetShortestCartDuration(ABuild.Pool());
  if (shortest == 0)
    return;
  for (std::int64_t total = 0; total < SECONDS_PER_HOUR; total = TotalBuildDuration(AEntries)) {
    const int remaining = int(SECONDS_PER_HOUR - total);
    if (total >= SIMPLE_HOUR_NEARLY_FULL_SEC && remaining < shortest)
      break;
    if (!AddGoalSong(AEntries, remaining, true, ABuild, AHour))
      break;
    if (AEntries.size() > SIMPLE_HOUR_MAX_ENTRIES)
      break;
  }
  TBuildEntryArray overflow; // only automatic rows can be left over, and they go
  FinishBlock(AEntries, 0, SECONDS_PER_HOUR, ABuild, AHour, overflow);
}

THourBlockArray PlanSimpleClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  THourMemories before = BeginHour(ABuild, AHour);
  THourBlock block;
  block.StartSec = 0;
  block.EndSec = SECONDS_PER_HOUR;
  BuildSimpleClockEntries(ABuild, AHour, block.Entries);
  THourBlockArray blocks;
  if (!block.Entries.isEmpty())
    blocks.append(block);
  SettleHour(ABuild, AHour, blocks, std::move(before), nullptr);
  return blocks;
}

void BuildAdvancedBlock(const TClockItemArray &ABlockItems, int ABlockStartSec, int ABlockDuration,
                        TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries,
                        TBuildEntryArray *ACarried)
{
  AEntries.clear();
  if (ACarried) {
    AEntries = *ACarried;
    ACarried->clear();
  }
  const TCartPoolView carts = ABuild.Pool();
  // Where the next row is planned to start: the block is meant to fill its room from its start.
  const auto nextStart = [&] { return AHour.HourStart.AddSecs(ABlockStartSec + TotalBuildDuration(AEntries)); };
  // The flexible items still to come share the time left equally.
  int flexibleLeft = int(std::count_if(ABlockItems.cbegin(), ABlockItems.cend(),
                                       [](const TClockItemDef &AItem) { return IsFlexibleItemType(AItem.ItemType); }));
  for (const TClockItemDef &stored : ABlockItems) {
    const TClockItemDef item = ClampedClockItem(stored);
    const int remaining = int(std::max<std::int64_t>(ABlockDuration - TotalBuildDuration(AEntries), 0));
    const QString type = NormalizeItemType(item.ItemType);
    if (type == ITEM_TYPE_CART) {
      const int index = CartIndexForItem(carts, item);
      if (index >= 0)
        PlaceCart(AEntries, carts.at(index), item.ID, item.CanDrop, -1, ABuild, AHour);
    } else if (type == ITEM_TYPE_BREAK) {
      AddMarkerEntry(AEntries, ITEM_TYPE_BREAK, QString(), item.Title, QString(), QString(), item.DurationSec,
                     item.ID, -1, item.CanDrop);
    } else if (type == ITEM_TYPE_ADVERT_BREAK) {
      TBuildEntryArray breakEntries;
      BuildAdvertBreakEntries(item, carts, ABuild.AdvertState, nextStart(), breakEntries);
      AddEntries(AEntries, breakEntries);
    } else if (type == ITEM_TYPE_MARKER) {
      AddMarkerEntry(AEntries, ITEM_TYPE_MARKER, NormalizeMarkerType(item.MarkerType), item.Title, QString(),
                     QString(), 0, item.ID, -1, item.CanDrop);
    } else if (IsFlexibleItemType(type)) {
      flexibleLeft = std::max(flexibleLeft, 1);
      QString category = TrimText(item.Category);
      if (type == ITEM_TYPE_CATEGORY && category.isEmpty())
        category = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts);
      int desired = remaining / flexibleLeft;
      if (desired < 1)
        desired = remaining;
      const bool advert = type == ITEM_TYPE_ADVERT;
      const auto pick = [&](bool ARequireFit) {
        if (advert)
          return TryPickAdvertCartIndex(carts, category, desired, remaining, nextStart(), AEntries,
                                        ABuild.AdvertState, ADVERT_POSITION_ANY, ARequireFit);
        return PickCartIndexForItemType(carts, type, category, desired, remaining, ABuild.History, ARequireFit);
      };
      int index = -1;
      if (item.CartID > 0) {
        index = CartIndexForItem(carts, item);
      } else {
        index = pick(true);
        // An item that must play is placed even when it runs past the block.
        if (index < 0 && !item.CanDrop)
          index = pick(false);
      }
      if (index >= 0) {
        const TDateTime start = nextStart();
        PlaceCart(AEntries, carts.at(index), item.ID, item.CanDrop, -1, ABuild, AHour);
        if (advert)
          RegisterAdvertPlay(ABuild.AdvertState, carts.at(index), start);
      }
      --flexibleLeft;
    }
  }
  TBuildEntryArray overflow;
  FinishBlock(AEntries, ABlockStartSec, ABlockDuration, ABuild, AHour, overflow);
  if (ACarried)
    *ACarried = overflow;
}

bool BuildAnchoredEntries(const TClockItemDef &AItem, int AAnchorSec, TScheduleBuildState &ABuild,
                          TClockHourState &AHour, TBuildEntryArray &AEntries)
{
  AEntries.clear();
  const TCartPoolView carts = ABuild.Pool();
  const QString type = NormalizeItemType(AItem.ItemType);
  const QString category = TrimText(AItem.Category);
  const TDateTime start = AHour.HourStart.AddSecs(AAnchorSec);
  if (type == ITEM_TYPE_ADVERT_BREAK) {
    BuildAdvertBreakEntries(AItem, carts, ABuild.AdvertState, start, AEntries);
    if (AEntries.isEmpty())
      return false;
    AEntries.first().TargetTimeSec = AAnchorSec; // the break starts there, not each of its rows
    return true;
  }
  if (type == ITEM_TYPE_BREAK) {
    AddMarkerEntry(AEntries, ITEM_TYPE_BREAK, QString(), AItem.Title, QString(), QString(),
                   AItem.DurationSec < 1 ? DEFAULT_ANCHORED_BREAK_SEC : AItem.DurationSec, AItem.ID, AAnchorSec,
                   AItem.CanDrop);
    return true;
  }
  if (type == ITEM_TYPE_MARKER) {
    AddMarkerEntry(AEntries, ITEM_TYPE_MARKER, NormalizeMarkerType(AItem.MarkerType), AItem.Title, QString(),
                   QString(), 0, AItem.ID, AAnchorSec, AItem.CanDrop);
    return true;
  }

  int index = -1;
  if (type == ITEM_TYPE_CART) {
    index = CartIndexForItem(carts, AItem);
  } else if (type == ITEM_TYPE_CATEGORY) {
    const QString goal =
        category.isEmpty() ? ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts) : category;
    index = PickCartIndex(carts, goal, ANCHORED_DESIRED_SEC, 0, ABuild.History, false);
  } else if (type == ITEM_TYPE_ADVERT) {
    index = AItem.CartID > 0 ? CartIndexForItem(carts, AItem)
                             : TryPickAdvertCartIndex(carts, category, ANCHORED_DESIRED_SEC, 0, start, AEntries,
                                                      ABuild.AdvertState, ADVERT_POSITION_ANY, false);
  } else if (IsFlexibleItemType(type)) {
    index = AItem.CartID > 0 ? CartIndexForItem(carts, AItem)
                             : PickCartIndexForItemType(carts, type, category, ANCHORED_DESIRED_SEC, 0,
                                                        ABuild.History, false);
  } else {
    return false;
  }
  if (index < 0)
    return false;

  const TCartRow &cart = carts.at(index);
  PlaceCart(AEntries, cart, AItem.ID, AItem.CanDrop, AAnchorSec, ABuild, AHour);
  if (type == ITEM_TYPE_ADVERT)
    RegisterAdvertPlay(ABuild.AdvertState, cart, start);
  if (IsLinkEntry(AEntries.last()))
    RegisterLinkPlay(ABuild.LinkRotation, cart.ID, start);
  return true;
}

THourBlockArray PlanAdvancedClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour,
                                      const TClockItemArray &AItems)
{
  THourMemories memories = BeginHour(ABuild, AHour);
  THourBlockArray blocks;
  TClockItemArray pending;
  TBuildEntryArray carried; // rows that must play and wait for room after the next anchor
  int blockStart = 0;
  const auto flexibleBlock = [&](int AEndSec) {
    THourBlock block;
    block.StartSec = blockStart;
    block.EndSec = AEndSec;
    BuildAdvancedBlock(pending, blockStart, AEndSec - blockStart, ABuild, AHour, block.Entries, &carried);
    blocks.append(block);
    pending.clear();
  };

  for (const TClockItemDef &stored : AItems) {
    const TClockItemDef item = ClampedClockItem(stored);
    if (item.TargetTimeSec < 0) {
      pending.append(item);
      continue;
    }
    if (blockStart >= SECONDS_PER_HOUR) {
      Note(ABuild, AHour, ItemText(item), QStringLiteral("the hour is full before its anchor"));
      continue;
    }
    // An anchor inside the previous anchored item's rows waits until they end.
    int anchor = std::max(item.TargetTimeSec, blockStart);
    flexibleBlock(anchor);
    THourBlock anchored;
    anchored.Anchored = true;
    if (!BuildAnchoredEntries(item, anchor, ABuild, AHour, anchored.Entries)) {
      blockStart = anchor;
      continue;
    }
    // The item's rows end within the hour: rows that would run past it start earlier, as
    // far back as the flexible block before them allows, and what still does not fit goes.
    THourBlock &before = blocks.last();
    if (anchor + TotalBuildDuration(anchored.Entries) > SECONDS_PER_HOUR) {
      TrimEntriesToDuration(anchored.Entries, SECONDS_PER_HOUR - before.StartSec);
      const std::int64_t length = TotalBuildDuration(anchored.Entries);
      if (anchored.Entries.isEmpty() || length > SECONDS_PER_HOUR - before.StartSec) {
        Note(ABuild, AHour, ItemText(item), QStringLiteral("it does not fit before the end of the hour"));
        blockStart = anchor;
        continue;
      }
      anchor = std::min(anchor, int(SECONDS_PER_HOUR - length));
      if (anchor < before.EndSec) {
        before.EndSec = anchor;
        TBuildEntryArray overflow;
        FinalizeFlexibleBlock(before.Entries, before.EndSec - before.StartSec, ABuild, AHour);
        TakeOverflow(before.Entries, before.EndSec - before.StartSec, ABuild, AHour, overflow);
        carried = overflow + carried;
      }
    }
    anchored.StartSec = anchor;
    anchored.EndSec = int(anchor + TotalBuildDuration(anchored.Entries));
    blocks.append(anchored);
    blockStart = anchored.EndSec;
  }
  if (blockStart < SECONDS_PER_HOUR) {
    flexibleBlock(SECONDS_PER_HOUR);
  } else {
    for (const TClockItemDef &item : pending)
      Note(ABuild, AHour, ItemText(item), QStringLiteral("the hour is full"));
  }
  for (const TBuildEntry &entry : carried)
    Note(ABuild, AHour, EntryText(entry), QStringLiteral("no room was left for it in the hour"));
  SettleHour(ABuild, AHour, blocks, std::move(memories), &AItems);
  return blocks;
}

// ---------------------------------------------------------------------------------------------
// Writing

int BacktimedStartSec(int ABlockStartSec, int ABlockEndSec, const TBuildEntryArray &AEntries)
{
  return int(std::max<std::int64_t>(ABlockEndSec - TotalBuildDuration(AEntries), ABlockStartSec));
}

void InsertScheduleEntry(TScheduleRowWriter &AWriter, const TDateTime &AStartTime, const TBuildEntry &AEntry,
                         const THourContext &AContext)
{
  TScheduleItemDef row;
  row.StartTime = AStartTime;
  row.DurationSec = AEntry.DurationSec;
  row.ItemType = AEntry.ItemType;
  row.MarkerType = AEntry.MarkerType;
  row.CartID = AEntry.CartID;
  row.Title = AEntry.Title;
  row.Artist = AEntry.Artist;
  row.Category = AEntry.Category;
  row.ShowID = AContext.ShowID;
  row.ShowName = AContext.ShowName;
  row.ClockID = AContext.ClockID;
  row.ClockName = AContext.ClockName;
  row.SourceClockItemID = AEntry.SourceClockItemID;
  row.TargetTimeSec = AEntry.TargetTimeSec;
  row.PlaybackRate = AEntry.PlaybackRate;
  row.SourceDurationSec = StoredSourceDurationSec(AEntry);
  row.Notes = AEntry.Notes;
  AWriter.Append(row);
}

void InsertBacktimedBlock(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, int ABlockStartSec,
                          int ABlockEndSec, const TBuildEntryArray &AEntries, const THourContext &AContext)
{
  std::int64_t second = BacktimedStartSec(ABlockStartSec, ABlockEndSec, AEntries);
  for (const TBuildEntry &entry : AEntries) {
    InsertScheduleEntry(AWriter, AHourStart.AddSecs(second), entry, AContext);
    if (entry.DurationSec > 0)
      second += entry.DurationSec;
  }
}

int GenerateSimpleClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                            const THourContext &AContext)
{
  return WriteBlocks(AWriter, AHour.HourStart, PlanSimpleClockHour(ABuild, AHour), AContext);
}

int GenerateAdvancedClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                              const TClockItemArray &AItems, const THourContext &AContext)
{
  return WriteBlocks(AWriter, AHour.HourStart, PlanAdvancedClockHour(ABuild, AHour, AItems), AContext);
}

// ---------------------------------------------------------------------------------------------
// The hour's context and the whole build

bool ResolveHourContext(TDbConnection &AConn, const TDateTime &AHourStart, THourContext &AContext)
{
  TBuildStationData data(AConn);
  return ResolveHourContextFrom(data, AHourStart, AContext);
}

QString TScheduleBuildSummary::Text() const
{
  QString text = NothingBuilt.isEmpty() ? QStringLiteral("Built %1 of %2 hours (%3 rows).")
                                              .arg(HoursBuilt)
                                              .arg(HoursRequested)
                                              .arg(RowsWritten)
                                        : NothingBuilt;
  const auto list = [&](const QString &AHeading, const QStringList &AItems) {
    if (AItems.isEmpty())
      return;
    text += QStringLiteral("\n") + AHeading;
    for (int i = 0; i < AItems.size() && i < SUMMARY_LISTED; ++i)
      text += QStringLiteral("\n  ") + AItems.at(i);
    if (AItems.size() > SUMMARY_LISTED)
      text += QStringLiteral("\n  and %1 more.").arg(AItems.size() - SUMMARY_LISTED);
  };
  list(QStringLiteral("Left empty:"), EmptyHours);
  list(QStringLiteral("Left out:"), Notes);
  return text;
}

namespace {

// Takes the log's row ARow into the advert run ARun (pool indexes of its adverts; a tail that
// an earlier advert of the run brings is left out, as the build leaves its tails out); false
// when the row is neither an advert nor the padding of a break, and so ends the run.
bool ContinueKeptAdvertRun(const TCartPoolView &APool, const TScheduleItemDef &ARow, QList<int> &ARun, QSet<int> &ATails)
{
  if (SameTextAscii(ARow.ItemType, ITEM_TYPE_ADVERT_BREAK) && ARow.CartID < 1)
    return true;
  const int index = ARow.CartID > 0 ? APool.FindByID(ARow.CartID) : -1;
  if (!SameTextAscii(ARow.ItemType, ITEM_TYPE_ADVERT) || index < 0)
    return false;
  if (!ATails.contains(ARow.CartID)) {
    ARun.append(index);
    if (APool.at(index).AdvertTailCartID > 0)
      ATails.insert(APool.at(index).AdvertTailCartID);
  }
  return true;
}

// The runs of adverts of the log that touch the range [AFrom, ATo) from outside: the one that
// ends right at AFrom continues into the first hour, the one that starts right at ATo follows
// the last.
void LoadKeptAdvertRuns(TDbConnection &AConn, TScheduleBuildState &ABuild, const TDateTime &AFrom, const TDateTime &ATo)
{
  const TCartPoolView pool = ABuild.Pool();
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(AConn, AFrom.AddSecs(-SECONDS_PER_HOUR), AFrom, rows);
  QList<int> run;
  QSet<int> tails;
  TDateTime end;
  for (const TScheduleItemDef &row : rows) {
    if (!ContinueKeptAdvertRun(pool, row, run, tails)) {
      run.clear();
      tails.clear();
    }
    end = std::max(end, row.StartTime.AddSecs(std::max(row.DurationSec, 0)));
  }
  if (!run.isEmpty() && end == AFrom) {
    ABuild.TrailingAdvertRun = run;
    ABuild.TrailingRunEnd = AFrom;
  }

  LoadScheduleItemsInRangeInternal(AConn, ATo, ATo.AddSecs(SECONDS_PER_HOUR), rows);
  run.clear();
  tails.clear();
  if (rows.isEmpty() || rows.first().StartTime != ATo)
    return;
  for (const TScheduleItemDef &row : rows)
    if (!ContinueKeptAdvertRun(pool, row, run, tails))
      break;
  ABuild.KeptAdvertRunAfter = run;
  ABuild.KeptRunStart = ATo;
}

} // namespace

TScheduleBuildSummary AutoGenerateSchedule(const TDateTime &AFrom, const TDateTime &ATo)
{
  return AutoGenerateScheduleWith(AFrom, ATo, plIndexed);
}

TScheduleBuildSummary AutoGenerateScheduleWith(const TDateTime &AFrom, const TDateTime &ATo, TPoolLookup ALookup)
{
  TScheduleBuildSummary summary;
  if (!(AFrom < ATo)) {
    summary.NothingBuilt = QStringLiteral("Nothing was built: the range is empty.");
    return summary;
  }
  RandomizeScheduleRandom();
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();

  const TDateTime firstHour = FloorToHour(AFrom);
  TDateTime end = FloorToHour(ATo);
  if (end < ATo)
    end = end.AddSecs(SECONDS_PER_HOUR);
  if (!(firstHour < end))
    end = firstHour.AddSecs(SECONDS_PER_HOUR);
  summary.HoursRequested = int(firstHour.SecsTo(end) / SECONDS_PER_HOUR);

  TScheduleBuildState build;
  LoadCartLibrary(conn, build.Carts);
  if (build.Carts.isEmpty()) {
    summary.NothingBuilt = QStringLiteral("Nothing was built: no cart may be scheduled.") + OLD_LOG_KEPT;
    LogWarn(LOG_AREA, summary.NothingBuilt);
    return summary;
  }
  if (ALookup == plIndexed)
    build.PoolIndex = TCartPoolIndex(build.Carts);
  // The rows being rebuilt are not heard; the songs already planned after them are. The first
  // hour treats the songs of the real hour before it as heard within the hour.
  const THistoryEdges edges = LoadRecentHistory(conn, firstHour, build.History, end);
  build.PushesAtHourStart = edges.PushesBeforeLastHour;
  LoadRecentLinkHistory(conn, firstHour, build.LinkRotation);
  build.AutoAdvertsEnabled = GetAutoAdvertPlacementEnabled(conn);

  conn.Exec(QStringLiteral("DELETE FROM schedule_items WHERE start_time >= :from_dt AND start_time < :to_dt"),
            {{QStringLiteral(":from_dt"), DateTimeToISO(firstHour)}, {QStringLiteral(":to_dt"), DateTimeToISO(end)}});
  LoadExistingAdvertDeliveryState(conn, build.Carts, firstHour, end, build.AdvertState);
  LoadKeptAdvertRuns(conn, build, firstHour, end);

  TScheduleRowWriter writer(conn);
  TBuildStationData stationData(conn);

  for (TDateTime hourStart = firstHour; hourStart < end; hourStart = hourStart.AddSecs(SECONDS_PER_HOUR)) {
    THourContext context;
    if (!ResolveHourContextFrom(stationData, hourStart, context)) {
      summary.EmptyHours.append(QStringLiteral("%1 (no clock)").arg(HourText(hourStart)));
      continue;
    }
    const TBuildStationData::TClock &clock = stationData.Clock(context.ClockID);
    TClockHourState hour;
    hour.HourStart = hourStart;
    hour.Clock = clock.Def;
    hour.Goals = clock.Goals;
    const TClockItemArray &items = clock.Items;
    // The last hour airs within the hour of the songs that play just after the range: they
    // become the latest heard.
    if (hourStart.AddSecs(SECONDS_PER_HOUR) == end)
      for (const int cartID : edges.FirstHourAfter)
        PushHistory(build.History, cartID, QString());
    // An advanced clock without items is filled as a simple one.
    const int rows = hour.Clock.Mode == CLOCK_MODE_ADVANCED && !items.isEmpty()
                         ? GenerateAdvancedClockHour(writer, build, hour, items, context)
                         : GenerateSimpleClockHour(writer, build, hour, context);
    summary.RowsWritten += rows;
    if (rows > 0)
      ++summary.HoursBuilt;
    else
      summary.EmptyHours.append(
          QStringLiteral("%1 (clock \"%2\" found nothing to place)").arg(HourText(hourStart), context.ClockName));
  }
  writer.Flush();
  summary.Notes = build.Notes;
  if (summary.RowsWritten == 0) {
    // Emptying the range would leave the station with no log for it: keep the old one.
    conn.Rollback();
    summary.NothingBuilt = NO_ROWS_PLACED + OLD_LOG_KEPT;
  } else {
    // The older table, where a database still has it, mirrors the rebuilt range.
    SyncLegacyScheduleRange(conn, firstHour, end);
    conn.Commit();
  }
  LogInfo(LOG_AREA, QString(summary.Text()).replace(QLatin1Char('\n'), QStringLiteral(" | ")));
  return summary;
}

} // namespace tarvo
