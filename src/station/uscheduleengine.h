#pragma once
// The clock-hour builder: builds the day log for a range of whole hours. Each hour takes the
// clock of the show slot that covers it. A simple clock is a goal-led music fill of the whole
// hour; an advanced clock is a list of items, some anchored to a second of the hour, with
// flexible blocks between the anchors that are back-timed to end exactly on the next anchor
// or on the hour. Songs come from the rotation, adverts from the advert placement, links from
// the automatic links, and every flexible block is brought to its exact length by adding or
// dropping songs and by the uniform time stretch.
//
// AutoGenerateSchedule is the public operation: one connection and one transaction for the
// whole range, committed once; any error leaves the day log as it was. The planning steps
// below it are pure (they work on the build's state in memory), so an hour can be planned
// and checked without a database; only the loaders and the writers touch the connection.
//
// Seconds within an hour run from 0 (the hour start) to 3600 (the next hour).

#include "uAdvertPlacement.h"
#include "uAutoLinks.h"
#include "uBuildEntries.h"
#include "uClockTypes.h"
#include "uDatabaseConfig.h"
#include "uDateTime.h"
#include "uScheduleItems.h"
#include "uScheduleRotation.h"

#include <QList>
#include <QString>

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

// What a build carries from hour to hour.
struct TScheduleBuildState {
  TCartArray Carts;
  TCartPoolIndex PoolIndex; // made from Carts once they are loaded; without it, lookups walk the pool
  THistoryState History;
  TLinkRotationState LinkRotation;
  TAdvertDeliveryState AdvertState;
  bool AutoAdvertsEnabled = true;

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
};

// The show and clock that own an hour; their names are copied into every row.
struct THourContext {
  int ShowID = 0;
  QString ShowName;
  int ClockID = 0;
  QString ClockName;
};

// Planned rows and the seconds of the hour they are meant to fill. The rows are written
// back-timed: the first starts at EndSec minus their total, but never before StartSec, so a
// block too long for its room runs past EndSec. An anchored item's rows form a block that
// starts on the anchor.
struct THourBlock {
  int StartSec = 0;
  int EndSec = 0;
  TBuildEntryArray Entries;
};
using THourBlockArray = QList<THourBlock>;

// How a build finds carts in its pool: through the pool's index, or by walking the whole pool
// for every lookup. Both give the same log; the walk is the reference the index is checked
// against.
enum TPoolLookup { plIndexed, plWalk };

// Public: rebuilds the day log of every whole hour touched by [AFrom, ATo): the hours' rows
// are deleted and built again. Nothing happens for an empty or reversed range or an empty
// cart pool. Seeds the schedule random generator from the clock once per call.
void AutoGenerateSchedule(const TDateTime &AFrom, const TDateTime &ATo);
// The same build, finding carts in the pool as ALookup says.
void AutoGenerateScheduleWith(const TDateTime &AFrom, const TDateTime &ATo, TPoolLookup ALookup);

// --- On the caller's connection and transaction ----------------------------------------------

// The show and clock of the hour: the covering show slot (the latest start, then the highest
// id), its clock or its show's default clock or the default clock. Without a slot, the
// Automation show and the default clock; false only then, when there is no clock at all.
bool ResolveHourContext(TDbConnection &AConn, const TDateTime &AHourStart, THourContext &AContext);
// Plans and writes one hour.
void GenerateSimpleClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                             const THourContext &AContext);
void GenerateAdvancedClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                               const TClockItemArray &AItems, const THourContext &AContext);
// Writes a block back-timed to end on ABlockEndSec (see THourBlock); nothing for no entries.
void InsertBacktimedBlock(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, int ABlockStartSec,
                          int ABlockEndSec, const TBuildEntryArray &AEntries, const THourContext &AContext);
// Writes one row as the entry plans it, with the hour's show and clock.
void InsertScheduleEntry(TScheduleRowWriter &AWriter, const TDateTime &AStartTime, const TBuildEntry &AEntry,
                         const THourContext &AContext);

// --- Planning in memory ----------------------------------------------------------------------

// A simple hour: one block of [0, 3600); no blocks when the pool has no song.
THourBlockArray PlanSimpleClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour);
void BuildSimpleClockEntries(TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries);
// An advanced hour: the flexible blocks between the anchors and the anchored items' blocks,
// in the order of the clock's items (AItems ordered by position).
THourBlockArray PlanAdvancedClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour,
                                      const TClockItemArray &AItems);
// One flexible block of ABlockDuration seconds starting at ABlockStartSec, from the floating
// items that lead up to it (AEntries is emptied first).
void BuildAdvancedBlock(const TClockItemArray &ABlockItems, int ABlockStartSec, int ABlockDuration,
                        TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries);
// The rows of one anchored item placed at AAnchorSec (AEntries is emptied first); false when
// it yields none.
bool BuildAnchoredEntries(const TClockItemDef &AItem, int AAnchorSec, TScheduleBuildState &ABuild,
                          TClockHourState &AHour, TBuildEntryArray &AEntries);
// Makes AEntries exactly ATargetDuration long when it can: adds goal songs while short, drops
// droppable entries while long, and stretches every eligible song by one common factor. A
// block that cannot be made exact stays short or long.
void FinalizeFlexibleBlock(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                           TClockHourState &AHour);
// The second of the hour where a block's first row starts.
int BacktimedStartSec(int ABlockStartSec, int ABlockEndSec, const TBuildEntryArray &AEntries);

} // namespace tarvo
