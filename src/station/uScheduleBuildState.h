#pragma once
// What a log build works on while it fills an hour: the state it carries from hour to hour
// (the cart pool, the rotation memories), the hour being filled, and the planned blocks of
// rows. The steps of the build share these: planning an hour (uScheduleHourPlan), fitting a
// block to its length (uScheduleBlockFit), settling an hour (uScheduleHourSettle) and writing
// its rows (uScheduleHourWrite).
//
// Seconds within an hour run from 0 (the hour start) to 3600 (the next hour).

#include "uAdvertPlacement.h"
#include "uAutoLinks.h"
#include "uBuildEntries.h"
#include "uCartPoolIndex.h"
#include "uClockTypes.h"
#include "uDateTime.h"
#include "uScheduleRotation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>

namespace tarvo {

inline constexpr int SECONDS_PER_HOUR = 3600;
// A simple hour stops adding songs once it has passed this many entries.
inline constexpr int SIMPLE_HOUR_MAX_ENTRIES = 30;
// Once a simple hour is this full, a remainder shorter than the shortest song ends the fill.
inline constexpr int SIMPLE_HOUR_NEARLY_FULL_SEC = 3300;
// The longest a song is asked to be when a block fills up, in seconds.
inline constexpr int MAX_DESIRED_FILL_SEC = 300;
// The length asked of a song or cart picked for an anchored item, in seconds.
inline constexpr int ANCHORED_DESIRED_SEC = 240;
// Rounds of adding or dropping songs before a block is written as it stands.
inline constexpr int FINALIZE_MAX_ROUNDS = 24;
// An anchored break without a length lasts this long, in seconds.
inline constexpr int DEFAULT_ANCHORED_BREAK_SEC = 180;

// The latest second of an hour at which a clock item may be anchored (59:59).
inline constexpr int LAST_ANCHOR_SEC = SECONDS_PER_HOUR - 1;
// The longest a clock item may ask to last, in seconds.
inline constexpr int MAX_CLOCK_ITEM_SEC = SECONDS_PER_HOUR;

// How a build finds carts in its pool: through the pool's index (and the songs a fit may take
// by a search by length), or by walking the whole pool for every lookup. Both give the same
// log; the walk is the reference the index is checked against.
enum TPoolLookup { plIndexed, plWalk };

class TPoolSongs;

// What a build carries from hour to hour. The rotation memories (history, link rotation,
// advert delivery) hold only what stays in the log: an hour is planned against them, and
// once its rows are final they take that hour's songs, jingles and adverts at the times they
// will air.
struct TScheduleBuildState {
  TCartArray Carts;
  TCartPoolIndex PoolIndex; // made from Carts once they are loaded; without it, lookups walk the pool
  THistoryState History;
  TLinkRotationState LinkRotation;
  TAdvertDeliveryState AdvertState;
  bool AutoAdvertsEnabled = true;
  // The adverts that end the hour built last, when its last row is an advert or the padding
  // of a break: the next hour's first adverts continue their run.
  QList<int> TrailingAdvertRun; // pool indexes
  TDateTime TrailingRunEnd;
  // The adverts of the log's run of adverts that starts right at the end of the built range
  // (tails left out): the last hour's final adverts run into them, and those rows stay.
  QList<int> KeptAdvertRunAfter; // pool indexes
  TDateTime KeptRunStart;
  // Items that a clock asked for but the build left out, in words.
  QStringList Notes;
  // The history's push count when the hour built last began: songs pushed after it were
  // heard within about the last hour.
  std::int64_t PushesAtHourStart = 0;
  // The pool's songs as the fitting of blocks takes them, made when a block is first fitted by
  // choosing songs anew (none until then).
  std::shared_ptr<const TPoolSongs> Songs;
  TPoolLookup Lookup = plIndexed;

  // The pool as every lookup of the build takes it: with its index when that was made from it.
  TCartPoolView Pool() const { return {Carts, PoolIndex}; }
};

// The hour being filled: its start, its clock, and what it has placed so far.
struct TClockHourState {
  TDateTime HourStart;
  TClockDef Clock;
  TClockGoalArray Goals;
  TCategoryTotals CategoryTotals;
  TAutoLinkHourState AutoLinkState;
  // Songs whose latest push is above this were heard within about the last hour.
  std::int64_t LastHourPushes = 0;
  // Clock items whose pick found no cart, and those the build's notes already name.
  QSet<int> NothingFound;
  QSet<int> NotedItems;
};

// The show and clock that own an hour; their names are copied into every row.
struct THourContext {
  int ShowID = 0;
  QString ShowName;
  int ClockID = 0;
  QString ClockName;
};

// Planned rows and the seconds of the hour they are meant to fill. A flexible block's rows
// are written back-timed: the first starts at EndSec minus their total (a block that could not
// be filled starts late, never early). An anchored item's rows form a block that starts on
// StartSec and ends on EndSec. Every block lies within [0, 3600) and no two overlap.
struct THourBlock {
  int StartSec = 0;
  int EndSec = 0;
  TBuildEntryArray Entries;
  bool Anchored = false;
};
using THourBlockArray = QList<THourBlock>;

} // namespace tarvo
