#include "uScheduleHourRefill.h"

#include "uCartPool.h"
#include "uClockStore.h"
#include "uScheduleItems.h"
#include "uScheduleReflow.h"
#include "uScheduleRotation.h"
#include "uscheduleengine.h"

namespace tarvo {

int FillBlockFromClock(TDbConnection &AConn, const TDateTime &AHourStart, int AClockID, const TDateTime &ABlockStart,
                       TBuildEntryArray &AEntries, int ATargetSec, bool AMustReach)
{
  if (ATargetSec <= 0)
    return 0;
  TScheduleBuildState build;
  LoadCartLibrary(AConn, build.Carts);
  build.PoolIndex = TCartPoolIndex(build.Carts);
  if (GetShortestCartDuration(build.Pool()) <= 0)
    return 0;

  // The songs around the block count as heard, and so do the block's own.
  const TDateTime blockEnd = ABlockStart.AddSecs(ATargetSec);
  const THistoryEdges edges = LoadRecentHistory(AConn, ABlockStart, build.History, blockEnd);
  build.PushesAtHourStart = edges.PushesBeforeLastHour;
  TClockHourState hour;
  hour.HourStart = AHourStart;
  if (AClockID > 0) {
    LoadClockDefByID(AConn, AClockID, hour.Clock);
    LoadClockGoalsByID(AConn, AClockID, hour.Goals);
  }
  hour.LastHourPushes = edges.PushesBeforeLastHour;
  // The goals weigh what the hour has placed before the block and in it.
  TScheduleItemArray before;
  LoadScheduleItemsInRangeInternal(AConn, AHourStart, ABlockStart, before);
  for (const TScheduleItemDef &row : before)
    AddMapValue(hour.CategoryTotals, row.Category, std::max(row.DurationSec, 0));
  for (TBuildEntry &entry : AEntries) {
    entry.CanDrop = false; // the log's own rows stay
    AddMapValue(hour.CategoryTotals, entry.Category, std::max(entry.DurationSec, 0));
    const int index = entry.CartID > 0 ? build.Pool().FindByID(entry.CartID) : -1;
    if (index >= 0)
      PushMusicHistory(build.History, build.Carts.at(index));
  }

  const qsizetype kept = AEntries.size();
  FinalizeFlexibleBlock(AEntries, ATargetSec, build, hour);
  const std::int64_t total = TotalBuildDuration(AEntries);
  if (AMustReach && ATargetSec - total > ANCHOR_TOLERANCE_SEC) {
    // Still short: one more song, which leaves the block long when no common speed reaches
    // the end (the next row then starts late rather than the air going quiet).
    const TCartPoolView pool = build.Pool();
    const int shortSec = int(ATargetSec - total);
    const QString category = ChooseGoalCategory(hour.Goals, hour.CategoryTotals, pool);
    const int index =
        PickCartIndex(pool, category, std::min(shortSec, MAX_DESIRED_FILL_SEC), shortSec, build.History, false);
    if (index >= 0) {
      AddCartEntry(AEntries, build.Carts.at(index), 0, true, -1);
      TryApplyUniformTimingAdjustment(AEntries, ATargetSec);
    }
  }
  return int(AEntries.size() - kept);
}

} // namespace tarvo
