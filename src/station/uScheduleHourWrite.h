#pragma once
// Writing the planned rows of an hour of a log build: each block back-timed to end on its end
// second (an anchored block from its anchor), every row with the hour's show and clock.

#include "uBuildEntries.h"
#include "uClockTypes.h"
#include "uDateTime.h"
#include "uScheduleBuildState.h"
#include "uScheduleItems.h"

namespace tarvo {

// Writes the planned blocks of the hour AHourStart (uScheduleHourPlan); returns the number of
// rows written.
int WriteHourBlocks(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, const THourBlockArray &ABlocks,
                    const THourContext &AContext);
// Writes a block back-timed to end on ABlockEndSec (see THourBlock); nothing for no entries.
void InsertBacktimedBlock(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, int ABlockStartSec,
                          int ABlockEndSec, const TBuildEntryArray &AEntries, const THourContext &AContext);
// Writes one row as the entry plans it, with the hour's show and clock, in the hour
// AHourStart of the log (zero: the hour of AStartTime). A row the build or a fill picked
// (AEntry.CanDrop) may be taken out by a later re-timing, unless it is anchored or an advert.
void InsertScheduleEntry(TScheduleRowWriter &AWriter, const TDateTime &AStartTime, const TBuildEntry &AEntry,
                         const THourContext &AContext, const TDateTime &AHourStart = TDateTime());
// The second of the hour where a block's first row starts.
int BacktimedStartSec(int ABlockStartSec, int ABlockEndSec, const TBuildEntryArray &AEntries);

} // namespace tarvo
