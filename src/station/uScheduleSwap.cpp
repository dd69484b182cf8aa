#include "uScheduleSwap.h"

#include "uPoolSongs.h"
#include "uScheduleRotation.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

namespace tarvo {

namespace {

// Swaps tried in turn (best first) when a block is to be fitted by swapping a song.
constexpr int SWAP_TRIES = 6;
// Songs of each length offered when a block is filled to an exact length around a song that
// may not be stretched: so many not heard lately, and so many heard lately.
constexpr int EXACT_FILL_PER_LENGTH = 3;
// Positions of the songs by length looked at for a second song: around the length that needs
// no stretch, above, below, above, ...
constexpr int SECOND_SONG_PROBES = 8;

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

// The SWAP_TRIES best swaps offered, best first.
class TBestSwaps {
public:
  void Offer(const TSwap &ASwap)
  {
    if (FSwaps.size() >= size_t(SWAP_TRIES) && !BetterSwap(ASwap, FSwaps.back()))
      return;
    FSwaps.insert(std::upper_bound(FSwaps.begin(), FSwaps.end(), ASwap, BetterSwap), ASwap);
    if (FSwaps.size() > size_t(SWAP_TRIES))
      FSwaps.pop_back();
  }
  const std::vector<TSwap> &Swaps() const { return FSwaps; }
  bool Empty() const { return FSwaps.empty(); }

private:
  std::vector<TSwap> FSwaps;
};

// A song a fit may take: its number in the pool's songs and its latest push (-1: not heard
// lately).
struct TSwapSong {
  int Song;
  std::int64_t Heard;
};

// Every song a fit may take, as a pass over the pool gathers it: the songs not heard lately in
// pool order, then those heard lately, also in pool order.
struct TSwapSongs {
  QList<TSwapSong> Songs;
  // The stretchable ones by length, for finding a second song of a wanted length.
  std::vector<std::pair<int, int>> ByLength; // (length, index into Songs)
  // Beside Songs: songs of one kind of stretch limits and one length share a number.
  std::vector<int> Kind;
  int Kinds = 0;
};

} // namespace

struct TSwapSource::TData {
  TScheduleBuildState &Build;
  const TClockHourState &Hour;
  const TPoolSongs &Pool;
  // Heard by pool position (the history is tied to the pool) rather than by cart number.
  bool ByPosition = false;
  std::vector<char> Allowed;   // by category: the hour's goal categories with songs, or every one
  std::vector<char> NewInHour; // by category: new songs of it are planned in the hour
  std::optional<TSwapSongs> All;
  // For the search: which categories have songs not heard lately left, and the songs heard
  // lately of the others, heard longest ago first.
  std::optional<std::vector<char>> HasFresh;
  std::vector<TSwapSong> HeardInOrder;

  TData(TScheduleBuildState &ABuild, const TClockHourState &AHour, const TPoolSongs &APool)
      : Build(ABuild), Hour(AHour), Pool(APool)
  {
  }

  const TPoolSong &Song(int ASong) const { return Pool.Songs().at(size_t(ASong)); }
  std::int64_t Heard(int ASong) const
  {
    const TPoolSong &song = Song(ASong);
    return ByPosition ? Build.History.LastHeardAt.at(song.Position)
                      : LastHeardOrder(Build.History, song.Entry.CartID);
  }
  bool Walks() const { return Build.Lookup == plWalk; }
  // The interned key of a category: -1 for a blank one, -2 for one no song has.
  int CategoryKey(const QString &ACategory) const
  {
    const QString key = AsciiLower(TrimText(ACategory));
    if (key.isEmpty())
      return -1;
    const int category = Pool.CategoryOf(key);
    return category >= 0 ? category : -2;
  }

  const TSwapSongs &Gathered();
  void FindFreshAndHeard();
};

namespace {

// The pool's songs of the build, made once.
const TPoolSongs &PoolSongsOf(TScheduleBuildState &ABuild)
{
  if (!ABuild.Songs || !ABuild.Songs->Holds(ABuild.Carts))
    ABuild.Songs = std::make_shared<const TPoolSongs>(ABuild.Carts);
  return *ABuild.Songs;
}

} // namespace

TSwapSource::TSwapSource(TScheduleBuildState &ABuild, const TClockHourState &AHour)
{
  const TPoolSongs &pool = PoolSongsOf(ABuild);
  FData = std::make_unique<TData>(ABuild, AHour, pool);
  TData &data = *FData;
  if (!data.Walks()) {
    if (!HistoryTiedTo(ABuild.History, ABuild.Carts))
      TieHistoryToPool(ABuild.History, ABuild.Carts, pool.PositionsByID());
    data.ByPosition = HistoryTiedTo(ABuild.History, ABuild.Carts);
  }
  // Goals whose category has no song count as none, as in the choice of a goal category.
  data.Allowed.assign(size_t(pool.CategoryCount()), 0);
  bool anyGoal = false;
  for (const TClockGoal &goal : AHour.Goals) {
    const int category = pool.CategoryOf(AsciiLower(TrimText(goal.Category)));
    if (category >= 0) {
      data.Allowed[size_t(category)] = 1;
      anyGoal = true;
    }
  }
  if (!anyGoal)
    std::fill(data.Allowed.begin(), data.Allowed.end(), 1);
  // A category whose songs not heard before are planned in the hour has some left: they air in
  // it, and a song of it heard lately might air before them. Their one push is the hour's.
  data.NewInHour.assign(size_t(pool.CategoryCount()), 0);
  const THistoryState &history = ABuild.History;
  for (qsizetype i = history.CartIDs.size() - 1; i >= 0 && history.PushNumbers.at(i) > ABuild.PushesAtHourStart;
       --i) {
    const int cartID = history.CartIDs.at(i);
    if (history.CartCounts.value(cartID) != 1)
      continue;
    const int position = pool.PositionsByID().value(cartID, -1);
    const int category = position >= 0 ? data.CategoryKey(ABuild.Carts.at(position).Category) : -1;
    if (category >= 0)
      data.NewInHour[size_t(category)] = 1;
  }
  if (data.Walks())
    data.Gathered();
}

TSwapSource::~TSwapSource() = default;

const TSwapSongs &TSwapSource::TData::Gathered()
{
  if (All)
    return *All;
  All.emplace();
  TSwapSongs &all = *All;
  std::vector<char> fresh = NewInHour;
  QList<TSwapSong> heard;
  for (int n = 0; n < int(Pool.Songs().size()); ++n) {
    const TPoolSong &song = Song(n);
    if (!Allowed.at(size_t(song.Category)))
      continue;
    const TSwapSong swapSong{n, Heard(n)};
    if (swapSong.Heard > Hour.LastHourPushes)
      continue; // heard within the hour: never taken back so soon
    if (swapSong.Heard < 0)
      fresh[size_t(song.Category)] = 1;
    (swapSong.Heard < 0 ? all.Songs : heard).append(swapSong);
  }
  for (const TSwapSong &song : heard)
    if (!fresh.at(size_t(Song(song.Song).Category)))
      all.Songs.append(song);
  // By length, then place in Songs: counted out by length, as lengths are few.
  int longest = 0;
  for (const TSwapSong &song : all.Songs)
    longest = std::max(longest, Song(song.Song).Entry.SourceDurationSec);
  std::vector<int> from(size_t(longest) + 2, 0);
  for (int i = 0; i < all.Songs.size(); ++i) {
    const TPoolSong &song = Song(all.Songs.at(i).Song);
    all.Kind.push_back(song.Kind);
    if (song.Part.Eligible)
      ++from[size_t(song.Entry.SourceDurationSec) + 1];
  }
  for (size_t length = 1; length < from.size(); ++length)
    from[length] += from[length - 1];
  all.ByLength.resize(size_t(from.back()));
  for (int i = 0; i < all.Songs.size(); ++i) {
    const TPoolSong &song = Song(all.Songs.at(i).Song);
    if (song.Part.Eligible)
      all.ByLength[size_t(from[size_t(song.Entry.SourceDurationSec)]++)] = {song.Entry.SourceDurationSec, i};
  }
  all.Kinds = Pool.KindCount();
  return all;
}

void TSwapSource::TData::FindFreshAndHeard()
{
  if (HasFresh)
    return;
  HasFresh.emplace(NewInHour);
  std::vector<char> &hasFresh = *HasFresh;
  for (int category = 0; category < Pool.CategoryCount(); ++category) {
    if (!Allowed.at(size_t(category)))
      continue;
    const std::vector<int> &songs = Pool.InCategory(category);
    if (!hasFresh.at(size_t(category)))
      hasFresh[size_t(category)] =
          std::any_of(songs.cbegin(), songs.cend(), [&](int ASong) { return Heard(ASong) < 0; });
    if (hasFresh.at(size_t(category)))
      continue;
    for (const int song : songs) {
      const std::int64_t heard = Heard(song);
      if (heard >= 0 && heard <= Hour.LastHourPushes)
        HeardInOrder.push_back({song, heard});
    }
  }
  // Push numbers are unique: the order is complete.
  std::sort(HeardInOrder.begin(), HeardInOrder.end(),
            [](const TSwapSong &A, const TSwapSong &B) { return A.Heard < B.Heard; });
}

namespace {

// A song of the block that a fit may give up for others: one the build picked and may drop,
// never a cart that its clock item names.
bool MayGiveUp(const TBuildEntry &AEntry) { return AEntry.CanDrop && !AEntry.FixedCart && IsSongEntry(AEntry); }

// What each swap of a block starts from: the entry given up (or none) and what stays.
struct TSwapBase {
  int Replace;
  TStretchTotals Totals; // every entry but the one given up
  int Wanted;            // category key taken from first (CategoryKey), -1 for none
  bool GivesUpFresh;     // a song not heard lately is never given up for songs that were
};

QList<TSwapBase> SwapBases(const TBuildEntryArray &AEntries, int ATargetDuration, const TSwapSource::TData &AData,
                           int AKeep)
{
  const int goal = AData.CategoryKey(ChooseGoalCategory(AData.Hour.Goals, AData.Hour.CategoryTotals, AData.Build.Pool()));
  QList<int> replaced;
  if (TotalBuildDuration(AEntries) < ATargetDuration)
    replaced.append(-1);
  for (int i = int(AEntries.size()) - 1; i >= 0; --i)
    if (i != AKeep && MayGiveUp(AEntries.at(i)))
      replaced.append(i);
  QList<TSwapBase> bases;
  for (const int replace : replaced) {
    TSwapBase base{replace, {}, goal, false};
    for (int i = 0; i < AEntries.size(); ++i)
      if (i != replace)
        base.Totals.Add(AEntries.at(i));
    if (replace >= 0) {
      base.Wanted = AData.CategoryKey(AEntries.at(replace).Category);
      base.GivesUpFresh = !AEntries.at(replace).HeardLately;
    }
    bases.append(base);
  }
  return bases;
}

// The reference: every song gathered is tried with every entry that may be given up, and two
// songs only when no one song fits.
void WalkSwaps(const QList<TSwapBase> &ABases, int ATargetDuration, TSwapSource::TData &AData, TBestSwaps &ABest)
{
  const TSwapSongs &songs = AData.Gathered();
  for (const bool two : {false, true}) {
    for (const TSwapBase &base : ABases) {
      const bool fresh = base.GivesUpFresh;
      for (const TSwapSong &song : songs.Songs) {
        const TPoolSong &pool = AData.Song(song.Song);
        if (fresh && song.Heard >= 0)
          continue;
        // Two songs are looked for in the wanted category only: enough, and a bounded search.
        if (two && base.Wanted != -1 && pool.Category != base.Wanted)
          continue;
        TStretchTotals with = base.Totals;
        with.Add(pool.Entry);
        TSwap swap{base.Replace, pool.Position, -1, song.Heard, fresh,
                   base.Wanted >= 0 && pool.Category == base.Wanted, 0};
        if (!two) {
          const double factor = with.Eligible > 0 ? with.FactorFor(ATargetDuration) : -1.0;
          if (with.Eligible > 0 ? factor < 0 : with.Fixed != ATargetDuration)
            continue;
          swap.Misfit = with.Eligible > 0 ? std::fabs(factor - 1.0) : 0.0;
          ABest.Offer(swap);
          continue;
        }
        // A second stretchable song whose own limits leave the block's factor range as it is:
        // the one nearest the length that needs no stretch at all.
        const std::int64_t ideal = ATargetDuration - with.Fixed - with.Eligible;
        if (ideal <= 0)
          continue;
        auto it = std::lower_bound(songs.ByLength.cbegin(), songs.ByLength.cend(), std::make_pair(int(ideal), -1));
        for (int step = 0; step < SECOND_SONG_PROBES; ++step) {
          // Alternate outwards from the ideal length: above, below, above, ...
          const std::ptrdiff_t offset = (step % 2 == 0) ? step / 2 : -(step / 2 + 1);
          const std::ptrdiff_t at = (it - songs.ByLength.cbegin()) + offset;
          if (at < 0 || at >= std::ptrdiff_t(songs.ByLength.size()))
            continue;
          const TSwapSong &second = songs.Songs.at(songs.ByLength.at(size_t(at)).second);
          if (second.Song == song.Song || (fresh && second.Heard >= 0))
            continue;
          TStretchTotals both = with;
          both.Add(AData.Song(second.Song).Entry);
          const double factor = both.FactorFor(ATargetDuration);
          if (factor < 0)
            continue;
          swap.Second = AData.Song(second.Song).Position;
          swap.Heard = std::max(song.Heard, second.Heard);
          swap.Misfit = std::fabs(factor - 1.0);
          ABest.Offer(swap);
          break;
        }
      }
    }
    if (!ABest.Empty())
      break;
  }
}

// One song for each entry that may be given up, found by length: songs not heard lately of the
// wanted category, then of the others, nearest the length that needs no stretch first; then,
// for a song heard lately given up, the songs of categories with none of those left, heard
// longest ago first. The SWAP_TRIES best of each base are all that can be among the best.
void SearchOneSongSwaps(const QList<TSwapBase> &ABases, int ATargetDuration, TSwapSource::TData &AData,
                        TBestSwaps &ABest)
{
  AData.FindFreshAndHeard();
  const std::vector<char> &allowed = AData.Allowed;
  const std::vector<char> &hasFresh = *AData.HasFresh;
  const auto fresh = [&](const TPoolSong &ASong) {
    return AData.Build.History.LastHeardAt.at(ASong.Position) < 0;
  };
  std::vector<TNearestFit> found;
  for (const TSwapBase &base : ABases) {
    int offered = 0;
    const auto offer = [&](int ASong, std::int64_t AHeard, double AMisfit) {
      const TPoolSong &song = AData.Song(ASong);
      ABest.Offer({base.Replace, song.Position, -1, AHeard, base.GivesUpFresh,
                   base.Wanted >= 0 && song.Category == base.Wanted, AMisfit});
      ++offered;
    };
    for (const bool wanted : {true, false}) {
      if (offered >= SWAP_TRIES || (wanted && (base.Wanted < 0 || !allowed.at(size_t(base.Wanted)))))
        continue;
      AData.Pool.NearestFits(
          [&](int ACategory) {
            return allowed.at(size_t(ACategory)) && hasFresh.at(size_t(ACategory)) &&
                   (ACategory == base.Wanted) == wanted;
          },
          base.Totals, ATargetDuration, SWAP_TRIES - offered, fresh, found);
      for (const TNearestFit &fit : found)
        offer(fit.Song, -1, fit.Misfit);
    }
    if (base.GivesUpFresh)
      continue;
    for (size_t i = 0; i < AData.HeardInOrder.size() && offered < SWAP_TRIES; ++i) {
      const TSwapSong &song = AData.HeardInOrder.at(i);
      double misfit = 0;
      if (FitsWith(base.Totals, AData.Song(song.Song).Part, ATargetDuration, misfit))
        offer(song.Song, song.Heard, misfit);
    }
  }
}

// Two songs, when no one song fits: for each entry that may be given up, each song gathered
// (of the wanted category when there is one) with the second song nearest the length that then
// needs no stretch, as the reference looks for it. Songs of one kind of limits and one length
// find the same second song (unless it is the song itself), so it is looked for once for them.
void SearchTwoSongSwaps(const QList<TSwapBase> &ABases, int ATargetDuration, TSwapSource::TData &AData,
                        TBestSwaps &ABest)
{
  const TSwapSongs &songs = AData.Gathered();
  struct TSecond {
    int At = -1; // index into songs.Songs
    double Misfit = 0;
  };
  struct TKindResult {
    bool Known = false;
    TSecond First; // the first second song that fits
    TSecond Next;  // the one after it, for the song that is itself the first
  };
  std::vector<TKindResult> kinds;
  for (const TSwapBase &base : ABases) {
    kinds.assign(size_t(songs.Kinds), TKindResult());
    const bool fresh = base.GivesUpFresh;
    for (int i = 0; i < songs.Songs.size(); ++i) {
      const TSwapSong &song = songs.Songs.at(i);
      const TPoolSong &pool = AData.Song(song.Song);
      if ((fresh && song.Heard >= 0) || (base.Wanted != -1 && pool.Category != base.Wanted))
        continue;
      TKindResult &kind = kinds[size_t(songs.Kind.at(size_t(i)))];
      if (!kind.Known) {
        kind.Known = true;
        TStretchTotals with = base.Totals;
        with.Add(pool.Part);
        const std::int64_t ideal = ATargetDuration - with.Fixed - with.Eligible;
        if (ideal > 0) {
          const auto it =
              std::lower_bound(songs.ByLength.cbegin(), songs.ByLength.cend(), std::make_pair(int(ideal), -1));
          for (int step = 0; step < SECOND_SONG_PROBES && kind.Next.At < 0; ++step) {
            const std::ptrdiff_t offset = (step % 2 == 0) ? step / 2 : -(step / 2 + 1);
            const std::ptrdiff_t at = (it - songs.ByLength.cbegin()) + offset;
            if (at < 0 || at >= std::ptrdiff_t(songs.ByLength.size()))
              continue;
            const int second = songs.ByLength.at(size_t(at)).second;
            if (fresh && songs.Songs.at(second).Heard >= 0)
              continue;
            TStretchTotals both = with;
            both.Add(AData.Song(songs.Songs.at(second).Song).Part);
            const double factor = both.FactorFor(ATargetDuration);
            if (factor < 0)
              continue;
            (kind.First.At < 0 ? kind.First : kind.Next) = {second, std::fabs(factor - 1.0)};
          }
        }
      }
      const TSecond &second = kind.First.At >= 0 && songs.Songs.at(kind.First.At).Song == song.Song ? kind.Next
                                                                                                   : kind.First;
      if (second.At < 0)
        continue;
      const TSwapSong &other = songs.Songs.at(second.At);
      ABest.Offer({base.Replace, pool.Position, AData.Song(other.Song).Position, std::max(song.Heard, other.Heard),
                   fresh, base.Wanted >= 0, second.Misfit});
    }
  }
}

// Takes the first of ASwaps (best first) with which the stretch makes the block exact.
bool TakeSwap(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild, TClockHourState &AHour,
              const std::vector<TSwap> &ASwaps)
{
  for (const TSwap &swap : ASwaps) {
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

// The songs of ASongs an exact fill offers: for each length from 1 to ALongestSec, the first
// EXACT_FILL_PER_LENGTH songs not heard lately (in pool order), then for each length the
// EXACT_FILL_PER_LENGTH songs heard longest ago, those heard longest ago first.
QList<TSwapSong> ExactFillSongs(const TSwapSongs &ASongs, const TSwapSource::TData &AData, int ALongestSec)
{
  QList<TSwapSong> fresh;
  QList<TSwapSong> heard;
  for (const TSwapSong &song : ASongs.Songs)
    (song.Heard < 0 ? fresh : heard).append(song);
  std::stable_sort(heard.begin(), heard.end(), [](const TSwapSong &A, const TSwapSong &B) { return A.Heard < B.Heard; });
  QList<TSwapSong> offered;
  for (const QList<TSwapSong> *songs : {&fresh, &heard}) {
    QHash<int, int> perLength;
    for (const TSwapSong &song : *songs) {
      const int length = AData.Song(song.Song).Entry.SourceDurationSec;
      if (length >= 1 && length <= ALongestSec && ++perLength[length] <= EXACT_FILL_PER_LENGTH)
        offered.append(song);
    }
  }
  return offered;
}

} // namespace

bool TryFitBySwap(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                  TClockHourState &AHour, TSwapSource &ASource, int AKeep)
{
  if (ATargetDuration <= 0)
    return false;
  TSwapSource::TData &data = *ASource.FData;
  const QList<TSwapBase> bases = SwapBases(AEntries, ATargetDuration, data, AKeep);
  TBestSwaps best;
  if (data.Walks() || !data.ByPosition) {
    WalkSwaps(bases, ATargetDuration, data, best);
  } else {
    SearchOneSongSwaps(bases, ATargetDuration, data, best);
    if (best.Empty())
      SearchTwoSongSwaps(bases, ATargetDuration, data, best);
  }
  return TakeSwap(AEntries, ATargetDuration, ABuild, AHour, best.Swaps());
}

bool TryFitExactlyAround(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                         TClockHourState &AHour, TSwapSource &ASource, int AKeep)
{
  TSwapSource::TData &data = *ASource.FData;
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
    if (i != AKeep && MayGiveUp(entry))
      items.append({entry, value(entry.HeardLately, true)});
    else
      fixed.append(entry);
  }
  const std::int64_t room = ATargetDuration - TotalBuildDuration(fixed);
  if (room < 0 || room > SECONDS_PER_HOUR)
    return false;
  const int width = int(room) + 1;
  for (const TSwapSong &song : ExactFillSongs(data.Gathered(), data, width - 1)) {
    TBuildEntry entry = data.Song(song.Song).Entry;
    entry.HeardLately = song.Heard >= 0;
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
    if (i != AKeep && MayGiveUp(entry))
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

} // namespace tarvo
