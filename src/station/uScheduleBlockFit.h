#pragma once
// Fitting a flexible block of a log build to its exact length: goal songs are added while it
// is short and droppable rows dropped while it is long, every eligible song is stretched by
// one common factor, and when that cannot reach the length, songs are swapped for songs of a
// length that lets it, or chosen anew around a song that may not stretch.

#include "uBuildEntries.h"
#include "uScheduleBuildState.h"

namespace tarvo {

// Makes AEntries exactly ATargetDuration long when it can: adds goal songs while short, drops
// droppable entries while long, and stretches every eligible song by one common factor; when
// that leaves it inexact, swaps one droppable song (or adds one) for a song not heard lately
// whose length lets the stretch reach the target. A block that still cannot be made exact
// stays short, or long when only rows that must play remain.
void FinalizeFlexibleBlock(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                           TClockHourState &AHour);

// Appends the cart's entry and books it: its category's seconds in the hour, and the song
// history when it is a song. AFixedCart: the clock item named the cart (TBuildEntry::FixedCart),
// so it is not a song heard lately that the build gives up first.
void PlaceCart(TBuildEntryArray &AEntries, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
               int ATargetTimeSec, TScheduleBuildState &ABuild, TClockHourState &AHour, bool AFixedCart = false);
// Appends a goal song of at most MAX_DESIRED_FILL_SEC towards AShortSec; false when none.
bool AddGoalSong(TBuildEntryArray &AEntries, int AShortSec, bool ARequireFit, TScheduleBuildState &ABuild,
                 TClockHourState &AHour);

} // namespace tarvo
