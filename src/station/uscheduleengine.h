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
#include <QSet>
#include <QString>
#include <QStringList>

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

// A song of the pool as a planned row, with its category key (trimmed, in lower case).
struct TPoolSongEntry {
  int PoolIndex = -1;
  QString CategoryKey;
  TBuildEntry Entry;
};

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
  // Every song of the pool as a planned row, made once when a block is first fitted by
  // choosing songs anew (empty until then).
  QList<TPoolSongEntry> SongEntries;
  QSet<QString> SongCategoryKeys; // the categories those songs have

  // The pool as every lookup of the build takes it: with its index when that was made from it.
  TCartPoolView Pool() const { return {Carts, PoolIndex}; }
};

// What a build did: shown to the person who asked for it and written to the log.
struct TScheduleBuildSummary {
  int HoursRequested = 0;
  int HoursBuilt = 0; // hours that got rows
  int RowsWritten = 0;
  QString NothingBuilt; // why nothing at all was built (the old rows stay); empty when rows were written
  QStringList EmptyHours; // "2024-05-07 10:00 (no clock)"
  QStringList Notes;
  // The summary in sentences.
  QString Text() const;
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

// How a build finds carts in its pool: through the pool's index, or by walking the whole pool
// for every lookup. Both give the same log; the walk is the reference the index is checked
// against.
enum TPoolLookup { plIndexed, plWalk };

// Public: rebuilds the day log of every whole hour touched by [AFrom, ATo): the hours' rows
// are deleted and built again, and no row is written outside them. Nothing happens for an
// empty or reversed range or an empty cart pool. Seeds the schedule random generator from the
// clock once per call. The summary says what was built and what was left empty, and why; it
// is written to the log as well.
TScheduleBuildSummary AutoGenerateSchedule(const TDateTime &AFrom, const TDateTime &ATo);
// The same build, finding carts in the pool as ALookup says.
TScheduleBuildSummary AutoGenerateScheduleWith(const TDateTime &AFrom, const TDateTime &ATo, TPoolLookup ALookup);

// --- On the caller's connection and transaction ----------------------------------------------

// The show and clock of the hour: the covering show slot (the latest start, then the highest
// id), its clock or its show's default clock or the default clock. Without a slot, the
// Automation show and the default clock; false only then, when there is no clock at all.
bool ResolveHourContext(TDbConnection &AConn, const TDateTime &AHourStart, THourContext &AContext);
// Plans and writes one hour; returns the number of rows written.
int GenerateSimpleClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                            const THourContext &AContext);
int GenerateAdvancedClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                              const TClockItemArray &AItems, const THourContext &AContext);
// Writes a block back-timed to end on ABlockEndSec (see THourBlock); nothing for no entries.
void InsertBacktimedBlock(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, int ABlockStartSec,
                          int ABlockEndSec, const TBuildEntryArray &AEntries, const THourContext &AContext);
// Writes one row as the entry plans it, with the hour's show and clock.
void InsertScheduleEntry(TScheduleRowWriter &AWriter, const TDateTime &AStartTime, const TBuildEntry &AEntry,
                         const THourContext &AContext);

// --- Planning in memory ----------------------------------------------------------------------

// The planning of an hour ends by settling it: every automatic link and every advert is
// judged again where it will really air (links between two songs and after their interval;
// adverts within their requested hours and counts, outside their repeat delay, clear of
// clashes and in their place within the run of adverts they air in). One that fails is taken
// out (an advert of a break leaves its time as padding at the break's end) and its block is
// fitted again, until the hour holds no such fault. The build's rotation memories then take
// the hour's final rows.

// A simple hour: one block of [0, 3600); no blocks when the pool has no song.
THourBlockArray PlanSimpleClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour);
void BuildSimpleClockEntries(TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries);
// An advanced hour: the flexible blocks between the anchors and the anchored items' blocks,
// in the order of the clock's items (AItems ordered by position). Stored anchors and lengths
// are clamped (anchors to 0..59:59, lengths to 0..3600 s). An anchored item whose rows would
// run past the hour starts early enough to end on it; an item that must play but finds no
// room before the next anchor plays after it; what finds no room in the hour at all is left
// out with a note.
THourBlockArray PlanAdvancedClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour,
                                      const TClockItemArray &AItems);
// One flexible block of ABlockDuration seconds starting at ABlockStartSec, from the floating
// items that lead up to it (AEntries is emptied first). ACarried, when given, holds on entry
// the rows that must play first (carried over from an earlier block) and on return the rows
// that must play but did not fit this block.
void BuildAdvancedBlock(const TClockItemArray &ABlockItems, int ABlockStartSec, int ABlockDuration,
                        TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries,
                        TBuildEntryArray *ACarried = nullptr);
// The rows of one anchored item placed at AAnchorSec (AEntries is emptied first); false when
// it yields none.
bool BuildAnchoredEntries(const TClockItemDef &AItem, int AAnchorSec, TScheduleBuildState &ABuild,
                          TClockHourState &AHour, TBuildEntryArray &AEntries);
// Makes AEntries exactly ATargetDuration long when it can: adds goal songs while short, drops
// droppable entries while long, and stretches every eligible song by one common factor; when
// that leaves it inexact, swaps one droppable song (or adds one) for a song not heard lately
// whose length lets the stretch reach the target. A block that still cannot be made exact
// stays short, or long when only rows that must play remain.
void FinalizeFlexibleBlock(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                           TClockHourState &AHour);
// The second of the hour where a block's first row starts.
int BacktimedStartSec(int ABlockStartSec, int ABlockEndSec, const TBuildEntryArray &AEntries);
// A clock item as the builder uses it: its anchor within 0..59:59 (or floating) and its
// length within 0..3600 s.
TClockItemDef ClampedClockItem(const TClockItemDef &AItem);

} // namespace tarvo
