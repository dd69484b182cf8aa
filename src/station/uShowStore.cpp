#include "uShowStore.h"

#include "uClockStore.h"
#include "uDatabaseConfig.h"
#include "uErrors.h"
#include "uShowSlots.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

namespace {

void RequireShowExists(TDbConnection &AConn, int AShowID)
{
  if (QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM shows WHERE id = :id"),
                     {{QStringLiteral(":id"), AShowID}}) == 0)
    throw ETarvoError(QStringLiteral("Show %1 does not exist.").arg(AShowID));
}

void RequireShowName(TDbConnection &AConn, const QString &AName, int AOwnID)
{
  // The fallback show's name, in any letter case, belongs to it alone: a second show of that
  // name could never be deleted.
  if (SameTextAscii(AName, AUTOMATION_SHOW_NAME) && AOwnID != GetAutomationShowID(AConn))
    throw ETarvoError(AUTOMATION_NAME_RESERVED_MESSAGE);
  RequireRecordName(AConn, SHOW_NAME_RULE, AName, AOwnID);
}

// Slots in one day overlap when their half-open hour ranges meet: a slot ending at 10 does
// not overlap one starting at 10.
bool SlotOverlaps(const TSlotSeed &ASlot, int AStart, int AEnd)
{
  return !(ASlot.StartHour + ASlot.DurationHours <= AStart || ASlot.StartHour >= AEnd);
}

// Removes the day's slots that meet [AStart, AEnd) and gives back the parts of them that lie
// outside: a slot inside the hours disappears, one that spans them is split in two.
void CutOverlappedSlots(TDbConnection &AConn, int ADayOfWeek, int AStart, int AEnd)
{
  TSlotSeedArray slots;
  LoadSlotsForDay(AConn, ADayOfWeek, slots);
  for (const TSlotSeed &slot : slots) {
    if (!SlotOverlaps(slot, AStart, AEnd))
      continue;
    const int slotEnd = slot.StartHour + slot.DurationHours;
    DeleteSlotByID(AConn, slot.ID);
    if (slot.StartHour < AStart)
      InsertShowSlotRaw(AConn, slot.ShowID, slot.ClockID, ADayOfWeek, slot.StartHour, AStart - slot.StartHour);
    if (slotEnd > AEnd)
      InsertShowSlotRaw(AConn, slot.ShowID, slot.ClockID, ADayOfWeek, AEnd, slotEnd - AEnd);
  }
}

// The clock a slot is built with: its own, else its show's default clock, else the default
// clock.
QString EffectiveClockName(TDbConnection &AConn, int AShowID, int AClockID)
{
  int clockID = AClockID;
  if (clockID < 1)
    clockID = QuerySingleInt(AConn, QStringLiteral("SELECT COALESCE(default_clock_id, 0) FROM shows WHERE id = :id"),
                             {{QStringLiteral(":id"), AShowID}});
  if (clockID < 1)
    clockID = GetDefaultClockID(AConn);
  return GetClockNameByID(AConn, clockID);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Shows

void GetShows(TShowArray &AShows)
{
  AShows.clear();
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  // The reserved show first, whatever the letter case of its name.
  const int automationID = GetAutomationShowID(conn);
  TDbQuery query(conn);
  query.Exec(QStringLiteral("SELECT s.id, s.name, s.host, s.music_type, s.show_type, s.default_clock_id, "
                            "c.name AS default_clock_name FROM shows s "
                            "LEFT JOIN clocks c ON c.id = s.default_clock_id "
                            "ORDER BY CASE WHEN s.id = :automation THEN 0 ELSE 1 END, s.name, s.id"),
             {{QStringLiteral(":automation"), automationID}});
  while (query.Next()) {
    TShowDef show;
    show.ID = query.AsInt(QStringLiteral("id"));
    show.Name = query.AsString(QStringLiteral("name"));
    show.Host = query.AsString(QStringLiteral("host"));
    show.MusicType = query.AsString(QStringLiteral("music_type"));
    show.ShowType = NormalizeShowType(query.AsString(QStringLiteral("show_type")));
    show.DefaultClockID = query.AsInt(QStringLiteral("default_clock_id"), 0);
    show.DefaultClockName = query.AsString(QStringLiteral("default_clock_name"));
    AShows.append(show);
  }
}

void CheckShowName(const QString &AName, int AShowID)
{
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  RequireShowName(conn, AName, AShowID);
}

void SaveShow(TShowDef &AShow)
{
  AShow.Name = TrimText(AShow.Name);
  if (AShow.Name.isEmpty())
    throw ETarvoError(SHOW_NAME_RULE.Blank);
  AShow.ShowType = NormalizeShowType(AShow.ShowType);
  RequireFitsColumn(QStringLiteral("shows"), QStringLiteral("host"), TrimText(AShow.Host), QStringLiteral("A host"));
  RequireFitsColumn(QStringLiteral("shows"), QStringLiteral("music_type"), TrimText(AShow.MusicType),
                    QStringLiteral("A music note"));

  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  RequireShowName(conn, AShow.Name, AShow.ID);
  if (AShow.DefaultClockID > 0)
    RequireClockExists(conn, AShow.DefaultClockID);
  TSqlParams params = {{QStringLiteral(":name"), AShow.Name},
                       {QStringLiteral(":host"), TrimText(AShow.Host)},
                       {QStringLiteral(":music_type"), TrimText(AShow.MusicType)},
                       {QStringLiteral(":show_type"), AShow.ShowType},
                       {QStringLiteral(":default_clock_id"), KeyOrNull(AShow.DefaultClockID)}};
  int id = AShow.ID;
  if (id < 1) {
    conn.Exec(QStringLiteral("INSERT INTO shows (name, host, music_type, show_type, default_clock_id) "
                             "VALUES (:name, :host, :music_type, :show_type, :default_clock_id)"),
              params);
    id = GetInsertID(conn);
  } else {
    params.append({QStringLiteral(":id"), id});
    conn.Exec(QStringLiteral("UPDATE shows SET name = :name, host = :host, music_type = :music_type, "
                             "show_type = :show_type, default_clock_id = :default_clock_id WHERE id = :id"),
              params);
  }
  conn.Commit();
  AShow.ID = id;
}

void DeleteShow(int AShowID)
{
  if (AShowID < 1)
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TDbQuery nameQuery(conn);
  nameQuery.Exec(QStringLiteral("SELECT name FROM shows WHERE id = :id"), {{QStringLiteral(":id"), AShowID}});
  if (!nameQuery.Next())
    return;
  const QString name = nameQuery.AsString(0);
  nameQuery.Finish();
  if (QuerySingleInt(conn, QStringLiteral("SELECT COUNT(*) FROM shows")) <= 1)
    throw ETarvoError(QStringLiteral("At least one show must remain."));
  // The reserved show is the one the fallback finds; a show of an older station that only shares
  // its name in other letters is not, and may go.
  if (AShowID == GetAutomationShowID(conn))
    throw ETarvoError(QStringLiteral("The Automation show is reserved as the fallback schedule."));
  // The day log keeps the show's name as text; only the key that would block the deletion goes.
  conn.Exec(QStringLiteral("UPDATE schedule_items SET show_id = NULL WHERE show_id = :id"),
            {{QStringLiteral(":id"), AShowID}});
  // The show's slots go with it through the cascade; their hours fall to Automation.
  conn.Exec(QStringLiteral("DELETE FROM shows WHERE id = :id"), {{QStringLiteral(":id"), AShowID}});
  EnsureAllDaysHaveAutomationCoverage(conn);
  conn.Commit();
}

QString ListShowChoices()
{
  TShowArray shows;
  GetShows(shows);
  if (shows.isEmpty())
    return QStringLiteral("No shows are defined yet.");
  QStringList lines{QStringLiteral("Available shows:")};
  for (const TShowDef &show : shows)
    lines.append(QStringLiteral("%1 = %2").arg(show.ID).arg(show.Name));
  return lines.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Slots

void GetShowSlots(TShowSlotArray &ASlots)
{
  ASlots.clear();
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TDbQuery query(conn);
  query.Exec(QStringLiteral("SELECT ss.id, ss.show_id, ss.clock_id, ss.day_of_week, ss.start_hour, "
                            "ss.duration_hours, s.name AS show_name, s.host AS host, "
                            "COALESCE(c.name, dc.name, '') AS clock_name FROM show_slots ss "
                            "JOIN shows s ON s.id = ss.show_id "
                            "LEFT JOIN clocks c ON c.id = ss.clock_id "
                            "LEFT JOIN clocks dc ON dc.id = s.default_clock_id "
                            "ORDER BY ss.day_of_week, ss.start_hour, ss.id"));
  while (query.Next()) {
    TShowSlot slot;
    slot.ID = query.AsInt(QStringLiteral("id"));
    slot.ShowID = query.AsInt(QStringLiteral("show_id"));
    slot.ClockID = query.AsInt(QStringLiteral("clock_id"), 0);
    slot.DayOfWeek = query.AsInt(QStringLiteral("day_of_week"));
    slot.StartHour = query.AsInt(QStringLiteral("start_hour"));
    slot.DurationHours = query.AsInt(QStringLiteral("duration_hours"));
    slot.ShowName = query.AsString(QStringLiteral("show_name"));
    slot.Host = query.AsString(QStringLiteral("host"));
    slot.ClockName = query.AsString(QStringLiteral("clock_name"));
    ASlots.append(slot);
  }
}

QString ShowSlotPastMidnightMessage(int AStartHour)
{
  return QStringLiteral("A slot starting at %1:00 can last at most %2 hour(s): slots end at midnight.")
      .arg(AStartHour, 2, 10, QLatin1Char('0'))
      .arg(24 - AStartHour);
}

void SaveShowSlot(TShowSlot &ASlot)
{
  if (ASlot.ShowID < 1)
    throw ETarvoError(QStringLiteral("Pick a show for this slot."));
  if (ASlot.DayOfWeek < 1 || ASlot.DayOfWeek > 7)
    throw ETarvoError(QStringLiteral("Day must be between Monday and Sunday."));
  if (ASlot.StartHour < 0 || ASlot.StartHour > 23)
    throw ETarvoError(QStringLiteral("Start hour must be between 00 and 23."));
  // A slot lies within its day; a length it cannot have is refused, not cut.
  if (ASlot.DurationHours < 1)
    throw ETarvoError(SHOW_SLOT_TOO_SHORT_MESSAGE);
  if (ASlot.DurationHours > 24 - ASlot.StartHour)
    throw ETarvoError(ShowSlotPastMidnightMessage(ASlot.StartHour));

  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  RequireShowExists(conn, ASlot.ShowID);
  if (ASlot.ClockID > 0)
    RequireClockExists(conn, ASlot.ClockID);

  // An edit is saved as a new row; the hours its old row leaves, possibly on another day, are
  // refilled below.
  int oldDay = 0;
  if (ASlot.ID > 0) {
    oldDay = QuerySingleInt(conn, QStringLiteral("SELECT day_of_week FROM show_slots WHERE id = :id"),
                            {{QStringLiteral(":id"), ASlot.ID}});
    DeleteSlotByID(conn, ASlot.ID);
  }
  const int start = ASlot.StartHour;
  const int end = ASlot.StartHour + ASlot.DurationHours;
  CutOverlappedSlots(conn, ASlot.DayOfWeek, start, end);
  InsertShowSlotRaw(conn, ASlot.ShowID, ASlot.ClockID, ASlot.DayOfWeek, ASlot.StartHour, ASlot.DurationHours);
  const int id = GetInsertID(conn);
  EnsureDayHasAutomationCoverage(conn, ASlot.DayOfWeek);
  if (oldDay >= 1 && oldDay <= 7 && oldDay != ASlot.DayOfWeek)
    EnsureDayHasAutomationCoverage(conn, oldDay);
  const QString showName = GetShowNameByID(conn, ASlot.ShowID);
  const QString clockName = EffectiveClockName(conn, ASlot.ShowID, ASlot.ClockID);
  conn.Commit();
  ASlot.ID = id;
  ASlot.ShowName = showName;
  ASlot.ClockName = clockName;
}

void DeleteShowSlot(int ASlotID)
{
  if (ASlotID < 1)
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  const int day = QuerySingleInt(conn, QStringLiteral("SELECT day_of_week FROM show_slots WHERE id = :id"),
                                 {{QStringLiteral(":id"), ASlotID}});
  if (day < 1)
    return;
  DeleteSlotByID(conn, ASlotID);
  EnsureDayHasAutomationCoverage(conn, day);
  conn.Commit();
}

} // namespace tarvo
