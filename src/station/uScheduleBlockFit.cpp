#include "uScheduleBlockFit.h"

#include "uScheduleRotation.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

namespace {

// Swaps tried in turn (best first) when a block is to be fitted by swapping a song.
constexpr int SWAP_TRIES = 6;
// Songs of each length offered when a block is filled to an exact length around a song that
// may not be stretched: so many not heard lately, and so many heard lately.
constexpr int EXACT_FILL_PER_LENGTH = 3;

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

// The category keys of the songs placed in the hour being planned that were not heard before
// it (their one push in the history is the hour's).
QSet<QString> CategoriesNewInHour(const TScheduleBuildState &ABuild)
{
  QSet<QString> categories;
  const THistoryState &history = ABuild.History;
  for (qsizetype i = history.CartIDs.size() - 1; i >= 0 && history.PushNumbers.at(i) > ABuild.PushesAtHourStart;
       --i) {
    const int cartID = history.CartIDs.at(i);
    const int index = history.CartCounts.value(cartID) == 1 ? ABuild.Pool().FindByID(cartID) : -1;
    if (index >= 0)
      categories.insert(AsciiLower(TrimText(ABuild.Carts.at(index).Category)));
  }
  return categories;
}

// The songs a swap may take, from the hour's goal categories (any category when no goal has
// songs): songs not heard lately, and songs of categories that have none of those left (heard
// longest ago first), but none heard within the hour. A category whose songs not heard before
// are planned in the hour has some left: they air in it, and a song of it heard lately might
// air before them.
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
    for (const QString &category : CategoriesNewInHour(ABuild))
      freshCategories.insert(category);
    for (const TSong &song : heard)
      if (!freshCategories.contains(song.Category()))
        Songs.append(song);
    for (int i = 0; i < Songs.size(); ++i)
      if (IsStretchEligibleEntry(Songs.at(i).Entry()))
        ByLength.push_back({Songs.at(i).Entry().SourceDurationSec, i});
    std::sort(ByLength.begin(), ByLength.end());
  }
};

// The songs of ASongs an exact fill offers: for each length from 1 to ALongestSec, the first
// EXACT_FILL_PER_LENGTH songs not heard lately (in pool order), then for each length the
// EXACT_FILL_PER_LENGTH songs heard longest ago, those heard longest ago first.
QList<const TSwapSongs::TSong *> ExactFillSongs(const TSwapSongs &ASongs, int ALongestSec)
{
  QList<const TSwapSongs::TSong *> fresh;
  QList<const TSwapSongs::TSong *> heard;
  for (const TSwapSongs::TSong &song : ASongs.Songs)
    (song.Heard < 0 ? fresh : heard).append(&song);
  std::stable_sort(heard.begin(), heard.end(),
                   [](const TSwapSongs::TSong *A, const TSwapSongs::TSong *B) { return A->Heard < B->Heard; });
  QList<const TSwapSongs::TSong *> offered;
  for (const QList<const TSwapSongs::TSong *> *songs : {&fresh, &heard}) {
    QHash<int, int> perLength;
    for (const TSwapSongs::TSong *song : *songs) {
      const int length = song->Entry().SourceDurationSec;
      if (length >= 1 && length <= ALongestSec && ++perLength[length] <= EXACT_FILL_PER_LENGTH)
        offered.append(song);
    }
  }
  return offered;
}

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
// may take are chosen anew so that, unstretched, they add up to exactly the seconds left. What
// the block then holds has as few songs heard lately as can be (a song not heard lately of the
// right length takes the place of one heard lately, the block's own included), then as many
// of the block's own songs as can stay, then as many songs not heard lately as can be. The
// songs offered are, for each length that fits, the first few not heard lately (in pool order)
// and the few heard longest ago. True when the block is exact.
bool TryFitExactlyAround(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                         TClockHourState &AHour, const TSwapSongs &ASongs, int AKeep)
{
  // The value of each song in the block, as weights of one sum: a song heard lately costs more
  // than any number of the block's songs are worth, and a song of the block is worth more than
  // any number of songs not heard lately (a block holds at most SECONDS_PER_HOUR songs).
  constexpr std::int64_t HEARD_COST = std::int64_t(1) << 40;
  constexpr std::int64_t KEPT_VALUE = std::int64_t(1) << 20;
  constexpr std::int64_t FRESH_VALUE = 1;
  const auto value = [&](bool AHeard, bool AKept) {
    return (AHeard ? -HEARD_COST : FRESH_VALUE) + (AKept ? KEPT_VALUE : 0);
  };
  struct TItem {
    TBuildEntry Entry;
    std::int64_t Value;
  };
  QList<TItem> items;
  TBuildEntryArray fixed;
  for (int i = 0; i < AEntries.size(); ++i) {
    const TBuildEntry &entry = AEntries.at(i);
    if (i != AKeep && entry.CanDrop && IsSongEntry(entry))
      items.append({entry, value(entry.HeardLately, true)});
    else
      fixed.append(entry);
  }
  const std::int64_t room = ATargetDuration - TotalBuildDuration(fixed);
  if (room < 0 || room > SECONDS_PER_HOUR)
    return false;
  const int width = int(room) + 1;
  for (const TSwapSongs::TSong *song : ExactFillSongs(ASongs, width - 1)) {
    TBuildEntry entry = song->Entry();
    entry.HeardLately = song->Heard >= 0;
    items.append({entry, value(entry.HeardLately, false)});
  }

  // Knapsack over whole seconds: the best value for each exact total.
  constexpr std::int64_t NONE = std::numeric_limits<std::int64_t>::min();
  std::vector<std::int64_t> best(size_t(width), NONE);
  best[0] = 0;
  std::vector<std::vector<bool>> take(size_t(items.size()), std::vector<bool>(size_t(width), false));
  for (int n = 0; n < items.size(); ++n) {
    const int length = items.at(n).Entry.SourceDurationSec;
    if (length <= 0 || length >= width)
      continue;
    for (int sum = width - 1; sum >= length; --sum) {
      if (best[size_t(sum - length)] == NONE)
        continue;
      const std::int64_t total = best[size_t(sum - length)] + items.at(n).Value;
      if (best[size_t(sum)] == NONE || total > best[size_t(sum)]) {
        best[size_t(sum)] = total;
        take[size_t(n)][size_t(sum)] = true;
      }
    }
  }
  if (best[size_t(room)] == NONE)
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

void PlaceCart(TBuildEntryArray &AEntries, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
               int ATargetTimeSec, TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  AddCartEntry(AEntries, ACart, ASourceClockItemID, ACanDrop, ATargetTimeSec);
  AEntries.last().HeardLately = IsSongEntry(AEntries.last()) && IsRecentCart(ABuild.History, ACart.ID);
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
  TTriedSongs tried(AEntries, ABuild.History);
  FitFlexibleBlock(AEntries, ATargetDuration, ABuild, AHour, tried);
  PreferFreshTriedSongs(AEntries, ATargetDuration, tried, ABuild, AHour);
}

} // namespace tarvo
