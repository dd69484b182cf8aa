#pragma once
// Making a block of a log build exact when the uniform stretch alone cannot: one droppable
// song is swapped for one song, or two, of a length that lets the stretch reach the block's
// length; or, around a song that may not stretch, the block's songs are chosen anew so that
// they add up to it exactly. The songs offered come from the hour's goal categories (any
// category when no goal has songs): songs not heard lately, and songs of categories that have
// none of those left (heard longest ago first), but none heard within the hour.
//
// A build finds the songs a swap takes by a search by length in the lists of its pool's songs
// (uPoolSongs), so a swap costs what the block needs, not what the pool holds. A build that
// walks its pool (plWalk) gathers them by a pass over every song of the pool for every swap:
// the reference the search is checked against. Both take the same songs.

#include "uBuildEntries.h"
#include "uScheduleBuildState.h"

#include <memory>

namespace tarvo {

// The songs the fits of one round of fitting a block may take, for the hour being planned.
// Gathered when first needed; the history and the hour must not change while it is in use
// (a fit that fails changes neither).
class TSwapSource {
public:
  TSwapSource(TScheduleBuildState &ABuild, const TClockHourState &AHour);
  ~TSwapSource();
  TSwapSource(const TSwapSource &) = delete;
  TSwapSource &operator=(const TSwapSource &) = delete;

  struct TData;

private:
  friend bool TryFitBySwap(TBuildEntryArray &, int, TScheduleBuildState &, TClockHourState &, TSwapSource &, int);
  friend bool TryFitExactlyAround(TBuildEntryArray &, int, TScheduleBuildState &, TClockHourState &, TSwapSource &,
                                  int);
  std::unique_ptr<TData> FData;
};

// A block that stays inexact gives up one droppable song (or none, while it is short) and
// takes one song, or two when one is not enough, so that the uniform stretch reaches the
// target: songs not heard lately first, then those heard longest ago; from the given-up
// song's category when it can. The entry AKeep and a cart that its clock item names are never
// given up. True when the block is exact.
bool TryFitBySwap(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                  TClockHourState &AHour, TSwapSource &ASource, int AKeep = -1);

// A song not heard lately whose limits allow no stretch at all (so the block must add up to
// its target exactly) keeps its place (AKeep): the block's other droppable songs (but for carts
// that their clock items name, which stay) and the songs a swap may take are chosen anew so
// that, unstretched, they add up to exactly the seconds
// left. What the block then holds has as few songs heard lately as can be (a song not heard
// lately of the right length takes the place of one heard lately, the block's own included),
// then as many of the block's own songs as can stay, then as many songs not heard lately as
// can be. The songs offered are, for each length that fits, the first few not heard lately (in
// pool order) and the few heard longest ago. True when the block is exact.
bool TryFitExactlyAround(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                         TClockHourState &AHour, TSwapSource &ASource, int AKeep);

} // namespace tarvo
