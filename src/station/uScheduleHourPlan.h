#pragma once
// Planning an hour of a log build from its clock: a simple clock is a goal-led music fill of
// the whole hour; an advanced clock is a list of items, some anchored to a second of the
// hour, with flexible blocks between the anchors. Every flexible block is fitted to its length
// (uScheduleBlockFit) and the planned hour is settled (uScheduleHourSettle) before its rows
// are written.

#include "uBuildEntries.h"
#include "uClockTypes.h"
#include "uDateTime.h"
#include "uScheduleBuildState.h"

#include <QString>

namespace tarvo {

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
// A clock item as the builder uses it: its anchor within 0..59:59 (or floating) and its
// length within 0..3600 s.
TClockItemDef ClampedClockItem(const TClockItemDef &AItem);

// The hour as a summary or a note names it: "2024-05-07 10:00".
QString HourText(const TDateTime &AHourStart);

} // namespace tarvo
