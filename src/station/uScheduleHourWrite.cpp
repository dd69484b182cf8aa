/*
 * Turns the planned blocks of an hour into schedule rows handed to a row writer. WriteHourBlocks
 * passes each block to InsertBacktimedBlock, which starts the block at the second
 * BacktimedStartSec finds and lays its entries end to end, one row per entry through
 * InsertScheduleEntry with the hour context's show and clock. Rows may stay queued in the writer
 * until it is flushed.
 */
#include "uScheduleHourWrite.h"

#include "uStationVocabulary.h"

#include <algorithm>

namespace tarvo {

int WriteHourBlocks(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, const THourBlockArray &ABlocks,
                    const THourContext &AContext)
{
  int rows = 0;
  for (const THourBlock &block : ABlocks) {
    InsertBacktimedBlock(AWriter, AHourStart, block.StartSec, block.EndSec, block.Entries, AContext);
    // Counts one row per entry, because InsertBacktimedBlock writes every entry, even one with no
    // length.
    rows += int(block.Entries.size());
  }
  return rows;
}

int BacktimedStartSec(int ABlockStartSec, int ABlockEndSec, const TBuildEntryArray &AEntries)
{
  // Example: a block from 0 to 600 holding 500 seconds starts at 100; one holding 900 starts at 0
  // and runs past its end.
  return int(std::max<std::int64_t>(ABlockEndSec - TotalBuildDuration(AEntries), ABlockStartSec));
}

void InsertScheduleEntry(TScheduleRowWriter &AWriter, const TDateTime &AStartTime, const TBuildEntry &AEntry,
                         const THourContext &AContext, const TDateTime &AHourStart)
{
  TScheduleItemDef row;
  row.StartTime = AStartTime;
  row.DurationSec = AEntry.DurationSec;
  row.ItemType = AEntry.ItemType;
  row.MarkerType = AEntry.MarkerType;
  row.CartID = AEntry.CartID;
  row.Title = AEntry.Title;
  row.Artist = AEntry.Artist;
  row.Category = AEntry.Category;
  row.ShowID = AContext.ShowID;
  row.ShowName = AContext.ShowName;
  row.ClockID = AContext.ClockID;
  row.ClockName = AContext.ClockName;
  row.SourceClockItemID = AEntry.SourceClockItemID;
  row.TargetTimeSec = AEntry.TargetTimeSec;
  row.PlaybackRate = AEntry.PlaybackRate;
  row.SourceDurationSec = StoredSourceDurationSec(AEntry);
  row.Notes = AEntry.Notes;
  // Only a cart row that has no anchor and is not an advert is stored as droppable.
  row.CanDrop = AEntry.CanDrop && AEntry.CartID > 0 && AEntry.TargetTimeSec < 0 && AEntry.ItemType != ITEM_TYPE_ADVERT;
  row.HourStart = AHourStart;
  AWriter.Append(row);
}

void InsertBacktimedBlock(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, int ABlockStartSec,
                          int ABlockEndSec, const TBuildEntryArray &AEntries, const THourContext &AContext)
{
  std::int64_t second = BacktimedStartSec(ABlockStartSec, ABlockEndSec, AEntries);
  for (const TBuildEntry &entry : AEntries) {
    // Every row keeps the hour it was built for, also one without a length that ends the hour
    // on the next hour's first second.
    InsertScheduleEntry(AWriter, AHourStart.AddSecs(second), entry, AContext, AHourStart);
    // A row with no length does not advance the clock, so the next row shares its start.
    if (entry.DurationSec > 0)
      second += entry.DurationSec;
  }
}

} // namespace tarvo
