/*
 * Writes, deletes and reads rows of show_slots, and fills the gaps in the weekly grid. Coverage
 * marks each hour that some slot spans in a 24-entry array of flags, then inserts a one-hour
 * Automation slot with the default clock for each hour left unmarked. The per-day path loads that
 * day's slots through LoadSlotsForDay. The whole-week path reads every slot in one query into
 * flags indexed by day 1..7, so it does not query once per day.
 */
#include "uShowSlots.h"

#include "uStationSchema.h"

#include <array>

namespace tarvo {

void InsertShowSlotRaw(TDbConnection &AConn, int AShowID, int AClockID, int ADayOfWeek, int AStartHour,
                       int ADurationHours)
{
  if (AShowID < 1 || ADayOfWeek < 1 || ADayOfWeek > 7 || AStartHour < 0 || AStartHour > 23 || ADurationHours < 1)
    return;
  // Example: start 22 with duration 5 gives min(5, 24 - 22) = 2, so the slot ends at midnight.
  const int duration = std::min(ADurationHours, 24 - AStartHour);
  AConn.Exec(QStringLiteral("INSERT INTO show_slots (show_id, clock_id, day_of_week, start_hour, duration_hours) "
                            "VALUES (:show_id, :clock_id, :dow, :start_hour, :dur)"),
             {{QStringLiteral(":show_id"), AShowID},
              {QStringLiteral(":clock_id"), KeyOrNull(AClockID)},
              {QStringLiteral(":dow"), ADayOfWeek},
              {QStringLiteral(":start_hour"), AStartHour},
              {QStringLiteral(":dur"), duration}});
}

void DeleteSlotByID(TDbConnection &AConn, int ASlotID)
{
  if (ASlotID < 1)
    return;
  AConn.Exec(QStringLiteral("DELETE FROM show_slots WHERE id = :id"), {{QStringLiteral(":id"), ASlotID}});
}

void LoadSlotsForDay(TDbConnection &AConn, int ADayOfWeek, TSlotSeedArray &ASlots)
{
  ASlots.clear();
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT id, show_id, COALESCE(clock_id, 0) AS clock_id, day_of_week, start_hour, "
                            "duration_hours FROM show_slots WHERE day_of_week = :dow ORDER BY start_hour, id"),
             {{QStringLiteral(":dow"), ADayOfWeek}});
  while (query.Next()) {
    TSlotSeed slot;
    slot.ID = query.AsInt(QStringLiteral("id"));
    slot.ShowID = query.AsInt(QStringLiteral("show_id"));
    slot.ClockID = query.AsInt(QStringLiteral("clock_id"));
    slot.DayOfWeek = query.AsInt(QStringLiteral("day_of_week"));
    slot.StartHour = query.AsInt(QStringLiteral("start_hour"));
    slot.DurationHours = query.AsInt(QStringLiteral("duration_hours"));
    ASlots.append(slot);
  }
}

namespace {

using THourCover = std::array<bool, 24>;

void MarkCovered(THourCover &ACover, int AStartHour, int ADurationHours)
{
  // The loop clamps to hours 0..23, so stored values outside the day never index past the array.
  // Example: start 20 with duration 6 marks hours 20 to 23 only.
  for (int hour = std::max(AStartHour, 0); hour < std::min(AStartHour + ADurationHours, 24); ++hour)
    ACover[size_t(hour)] = true;
}

// One slot per uncovered hour, so each can later be replaced on its own.
void FillUncovered(TDbConnection &AConn, const THourCover &ACover, int ADayOfWeek, int AShowID, int AClockID)
{
  for (int hour = 0; hour < 24; ++hour)
    if (!ACover[size_t(hour)])
      InsertShowSlotRaw(AConn, AShowID, AClockID, ADayOfWeek, hour, 1);
}

} // namespace

void EnsureDayHasAutomationCoverage(TDbConnection &AConn, int ADayOfWeek)
{
  const int showID = GetAutomationShowID(AConn);
  const int clockID = GetDefaultClockID(AConn);
  // Without an Automation show or a default clock there is nothing to fill with, so the day's gaps
  // stay as they are.
  if (showID < 1 || clockID < 1)
    return;
  TSlotSeedArray slots;
  LoadSlotsForDay(AConn, ADayOfWeek, slots);
  // Value-initialized, so every hour starts uncovered.
  THourCover cover{};
  for (const TSlotSeed &slot : slots)
    MarkCovered(cover, slot.StartHour, slot.DurationHours);
  FillUncovered(AConn, cover, ADayOfWeek, showID, clockID);
}

void EnsureAllDaysHaveAutomationCoverage(TDbConnection &AConn)
{
  // Every public operation runs this, so the week is read in one query, not one per day.
  const int showID = GetAutomationShowID(AConn);
  const int clockID = GetDefaultClockID(AConn);
  if (showID < 1 || clockID < 1)
    return;
  std::array<THourCover, 8> week{}; // index 1..7
  {
    // The enclosing block ends the query's lifetime before FillUncovered runs its inserts on the
    // same connection.
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT day_of_week, start_hour, duration_hours FROM show_slots"));
    while (query.Next()) {
      // Columns are read by position in SELECT order; a row whose day lies outside 1..7 covers
      // nothing.
      const int day = query.AsInt(0);
      if (day >= 1 && day <= 7)
        MarkCovered(week[size_t(day)], query.AsInt(1), query.AsInt(2));
    }
  }
  for (int day = 1; day <= 7; ++day)
    FillUncovered(AConn, week[size_t(day)], day, showID, clockID);
}

} // namespace tarvo
