#include "uScheduleBlockFit.h"

#include "uScheduleHourSettle.h"
#include "uScheduleRotation.h"
#include "uScheduleSwap.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QSet>
#include <algorithm>

namespace tarvo {

namespace {

// The droppable entry a block that runs long gives up first: a song the fit added before a clock
// item's row, and among those the last that was heard lately when it was placed, else the
// last; -1 when nothing may be dropped. A row without a length (a marker, a link) never
// makes a block long and is never dropped for it.
int OverrunDropIndex(const TBuildEntryArray &AEntries)
{
  int drop = -1;
  int dropRank = 0;
  for (int i = int(AEntries.size()) - 1; i >= 0; --i) {
    const TBuildEntry &entry = AEntries.at(i);
    if (!entry.CanDrop || entry.DurationSec <= 0)
      continue;
    const int rank = (entry.SourceClockItemID > 0 ? 2 : 0) + (entry.HeardLately ? 0 : 1);
    if (drop < 0 || rank < dropRank) {
      drop = i;
      dropRank = rank;
    }
  }
  return drop;
}

bool DropForOverrun(TBuildEntryArray &AEntries, TClockHourState &AHour)
{
  const int drop = OverrunDropIndex(AEntries);
  if (drop < 0)
    return false;
  AddMapValue(AHour.CategoryTotals, AEntries.at(drop).Category, -AEntries.at(drop).DurationSec);
  AEntries.removeAt(drop);
  return true;
}

// A clock item's song that the fit gave up (for a song of other limits or length) hands its
// row to a song the fit took in its place: that song takes the item, its drop flag and its
// place in the block, so the clock's items keep their rows in the clock's order. A song of the
// item's category is taken first. An item whose song the fit gave up without taking another
// (the block was too long) stays out.
void KeepClockItemRows(const TBuildEntryArray &ABefore, TBuildEntryArray &AEntries)
{
  QSet<int> items;
  for (const TBuildEntry &entry : AEntries)
    if (entry.SourceClockItemID > 0)
      items.insert(entry.SourceClockItemID);
  for (int b = 0; b < ABefore.size(); ++b) {
    const TBuildEntry &lost = ABefore.at(b);
    if (lost.SourceClockItemID <= 0 || items.contains(lost.SourceClockItemID) || !IsSongEntry(lost) ||
        lost.FixedCart)
      continue;
    int spare = -1;
    for (int i = 0; i < AEntries.size(); ++i) {
      const TBuildEntry &song = AEntries.at(i);
      if (song.SourceClockItemID > 0 || !IsSongEntry(song) || IsAutomaticEntry(song) || song.FixedCart ||
          song.TargetTimeSec >= 0 || (!song.CanTimeStretch && song.DurationSec < song.SourceDurationSec))
        continue;
      if (spare < 0 || (SameTextAscii(TrimText(song.Category), TrimText(lost.Category)) &&
                        !SameTextAscii(TrimText(AEntries.at(spare).Category), TrimText(lost.Category))))
        spare = i;
    }
    if (spare < 0)
      return;
    TBuildEntry song = AEntries.takeAt(spare);
    song.SourceClockItemID = lost.SourceClockItemID;
    song.CanDrop = lost.CanDrop;
    // Its place: before the first row of an item that came after the lost row.
    QSet<int> later;
    for (int a = b + 1; a < ABefore.size(); ++a)
      if (ABefore.at(a).SourceClockItemID > 0)
        later.insert(ABefore.at(a).SourceClockItemID);
    int at = int(AEntries.size());
    for (int i = 0; i < AEntries.size(); ++i)
      if (later.contains(AEntries.at(i).SourceClockItemID)) {
        at = i;
        break;
      }
    AEntries.insert(at, song);
    items.insert(song.SourceClockItemID);
  }
}

// A goal song of at most MAX_DESIRED_FILL_SEC towards AShortSec: its pool index, -1 for none.
int PickGoalSong(int AShortSec, bool ARequireFit, const TScheduleBuildState &ABuild, const TClockHourState &AHour)
{
  const TCartPoolView carts = ABuild.Pool();
  const QString category = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts);
  const int desired = std::min(AShortSec, MAX_DESIRED_FILL_SEC);
  return PickCartIndex(carts, category, desired, AShortSec, ABuild.History, ARequireFit);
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
      if (!heard.HeardLately || !heard.CanDrop || heard.FixedCart || !IsSongEntry(heard) ||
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
      TSwapSource songs(ABuild, AHour);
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
      // A clock item's row goes only when no swap for shorter songs makes the block fit.
      const int drop = OverrunDropIndex(AEntries);
      if (drop >= 0 && AEntries.at(drop).SourceClockItemID > 0) {
        tried.ForgetDropped();
        TSwapSource songs(ABuild, AHour);
        if (TryFitBySwap(AEntries, ATargetDuration, ABuild, AHour, songs))
          return;
      }
      if (!DropForOverrun(AEntries, AHour))
        break;
    }
  }
  while (TotalBuildDuration(AEntries) > ATargetDuration && DropForOverrun(AEntries, AHour)) {
  }
  if (TotalBuildDuration(AEntries) == ATargetDuration || TryApplyUniformTimingAdjustment(AEntries, ATargetDuration))
    return;
  tried.ForgetDropped();
  TSwapSource songs(ABuild, AHour);
  TryFitBySwap(AEntries, ATargetDuration, ABuild, AHour, songs);
}

} // namespace

void PlaceCart(TBuildEntryArray &AEntries, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
               int ATargetTimeSec, TScheduleBuildState &ABuild, TClockHourState &AHour, bool AFixedCart)
{
  AddCartEntry(AEntries, ACart, ASourceClockItemID, ACanDrop, ATargetTimeSec);
  AEntries.last().FixedCart = AFixedCart;
  AEntries.last().HeardLately =
      !AFixedCart && IsSongEntry(AEntries.last()) && IsRecentCart(ABuild.History, ACart.ID);
  AddMapValue(AHour.CategoryTotals, ACart.Category, AEntries.last().DurationSec);
  PushMusicHistory(ABuild.History, ACart);
}

bool AddGoalSong(TBuildEntryArray &AEntries, int AShortSec, bool ARequireFit, TScheduleBuildState &ABuild,
                 TClockHourState &AHour)
{
  const int index = PickGoalSong(AShortSec, ARequireFit, ABuild, AHour);
  if (index < 0)
    return false;
  PlaceCart(AEntries, ABuild.Carts.at(index), 0, true, -1, ABuild, AHour);
  return true;
}

void FinalizeFlexibleBlock(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                           TClockHourState &AHour)
{
  const TBuildEntryArray before = AEntries;
  {
    TTriedSongs tried(AEntries, ABuild.History);
    FitFlexibleBlock(AEntries, ATargetDuration, ABuild, AHour, tried);
    PreferFreshTriedSongs(AEntries, ATargetDuration, tried, ABuild, AHour);
  }
  KeepClockItemRows(before, AEntries);
}

} // namespace tarvo
