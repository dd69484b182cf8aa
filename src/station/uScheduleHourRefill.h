#pragma once
// Filling the open time of an hour that is already in the day log: the time a block of rows
// leaves before the anchored row that follows it (the news at :00) or before the end of its
// hour, once rows were taken out of it. The block's own rows stay as they are and where they
// are; songs chosen by the hour's clock the way the log build chooses them (its goals, the
// rotation, the songs heard lately) follow them until the block reaches its end, and every
// eligible song of the block takes one common speed so that it ends there exactly when it can.
// A block before a row that must not start early (anchored by its clock) that cannot be made
// exact is left a little long rather than short: that row then starts a little late, never
// early, and the air is never left open.

#include "uBuildEntries.h"
#include "uDatabaseConfig.h"
#include "uDateTime.h"

namespace tarvo {

// The block of AEntries (the rows of the log as planned entries, in order of play) starts at
// ABlockStart and is to last ATargetSec seconds; its hour starts at AHourStart and is filled
// from the clock AClockID (its goals; no goals: any song). Entries are added after the given
// ones, which keep their order; when the songs can reach the target, every eligible song of
// the block is stretched to it. With AMustReach a block still short by more than
// ANCHOR_TOLERANCE_SEC gets one more song and ends long. Returns the number of entries added
// (0 when the pool has no song that may be scheduled). On the caller's connection and
// transaction; reads only.
int FillBlockFromClock(TDbConnection &AConn, const TDateTime &AHourStart, int AClockID, const TDateTime &ABlockStart,
                       TBuildEntryArray &AEntries, int ATargetSec, bool AMustReach);

} // namespace tarvo
