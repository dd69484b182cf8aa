#pragma once
// Automatic links: jingles that a clock asks to be slipped in between songs, either a set
// number spread over the hour ("per_hour") or one after every so many songs ("per_songs").
// The builder passes each finished block through ApplyAutoLinksToEntries. An inserted link is
// stored as a jingle row with the note "Auto link"; that pair is how the day log recognises
// an automatic link later.

#include "uBuildEntries.h"
#include "uClockTypes.h"
#include "uDateTime.h"
#include "uScheduleRotation.h"

namespace tarvo {

// Links of one hour so far; both start at 0 with every hour.
struct TAutoLinkHourState {
  int InsertedCount = 0;      // links placed or found in the hour
  int SongsSinceLastLink = 0;
};

// Links are switched on and the mode has something to do (a song interval for "per_songs",
// a count for any other mode).
bool ClockAutoLinksActive(const TClockDef &AClock);

// Where an automatic link airs between the rows ABefore and AAfter (null: none) holds it in a
// gap between two songs: right after a song, or after the automatic advert slipped in behind
// one (ATwoBefore is the row before that advert), and right before a song that no voice track
// leads into. Every step of a build keeps its links so.
bool InSongGap(const TBuildEntry *ATwoBefore, const TBuildEntry *ABefore, const TBuildEntry *AAfter);

// Rewrites AEntries with the links that are due, ABlockStartSec being the block's first
// second within the hour that starts at AHourStart. Jingles already in the block and the
// links placed are registered in ALinkState at the time they will play; the hour state and
// the category totals follow. Nothing changes unless ClockAutoLinksActive holds.
void ApplyAutoLinksToEntries(TBuildEntryArray &AEntries, const TCartPoolView &ACarts, const TClockDef &AClock,
                             TLinkRotationState &ALinkState, TAutoLinkHourState &AAutoLinkState,
                             const TDateTime &AHourStart, int ABlockStartSec, TCategoryTotals &ACategoryTotals);

} // namespace tarvo
