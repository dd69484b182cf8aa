#pragma once
// The weekly grid's internal slot operations. They work on the caller's connection and never
// commit. Invariant they keep: every hour of the week is covered by some slot; an uncovered
// hour receives a one-hour slot of the Automation show with the default clock.

#include "uClockTypes.h"
#include "uDatabaseConfig.h"

namespace tarvo {

// Inserts one slot without further checks. Does nothing when AShowID is below 1, the day is
// outside 1..7, the hour outside 0..23 or the duration below 1; a duration past midnight is
// cut to 24 - AStartHour; AClockID below 1 is stored as NULL.
void InsertShowSlotRaw(TDbConnection &AConn, int AShowID, int AClockID, int ADayOfWeek, int AStartHour,
                       int ADurationHours);
// Deletes one slot; nothing for an id below 1.
void DeleteSlotByID(TDbConnection &AConn, int ASlotID);
// The day's slots ordered by start hour, then id; ClockID 0 for NULL.
void LoadSlotsForDay(TDbConnection &AConn, int ADayOfWeek, TSlotSeedArray &ASlots);
// Gives each uncovered hour of the day a one-hour Automation slot with the default clock
// (nothing when the Automation show or every clock is missing).
void EnsureDayHasAutomationCoverage(TDbConnection &AConn, int ADayOfWeek);
// The same for days 1 to 7 in order.
void EnsureAllDaysHaveAutomationCoverage(TDbConnection &AConn);

} // namespace tarvo
