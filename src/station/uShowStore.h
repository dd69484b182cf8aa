#pragma once
// The shows of the station and the weekly grid of show slots.
//
// Every public operation first runs EnsureDefaultClockData, then works in a transaction of
// its own, commits when it writes and lets the connection go before it returns. The grid
// keeps these invariants after every call:
// - the show "Automation" exists and cannot be deleted (a renamed one is recreated by the
//   next call);
// - the slots of a day do not overlap after a save, and every hour of the week is covered;
//   an hour nothing else covers holds a one-hour Automation slot with the default clock
//   (the clock with the lowest key).
// A slot covers the hours StartHour .. StartHour + DurationHours - 1 of its day and never
// crosses midnight. Day-log rows that name a deleted show lose that reference in the same
// transaction (their stored show name stays).

#include "uClockTypes.h"
#include "uStationSchema.h"

#include <QString>

namespace tarvo {

inline const TRecordNameRule SHOW_NAME_RULE{QStringLiteral("shows"), QStringLiteral("name"),
                                            QStringLiteral("A show name"), QStringLiteral("Show name cannot be blank."),
                                            QStringLiteral("A show named \"%1\" already exists.")};
// A show's name typed for AShowID (0 for a new show): the name rule, and the fallback show's
// name is its own.
void CheckShowName(const QString &AName, int AShowID);

inline const QString AUTOMATION_NAME_RESERVED_MESSAGE =
    QStringLiteral("The name \"Automation\" is reserved for the fallback show.");

// Every show with the name of its default clock: "Automation" first, then by name, then id.
void GetShows(TShowArray &AShows);
// Validates (name trimmed, not blank, unique; default clock, when set, must exist) and
// inserts (new key into ID) or updates. Renaming is allowed, also for "Automation".
void SaveShow(TShowDef &AShow);
// Deletes a show other than "Automation" (in any letter case) and refills the hours it held
// with Automation slots. Raises when it is the last show.
void DeleteShow(int AShowID);
// "Available shows:" and one line "id = name" per show, CR LF between lines.
QString ListShowChoices();

// Every slot whose show exists, ordered by day, start hour, then id. ClockName is the slot's
// clock, else the show's default clock, else empty.
void GetShowSlots(TShowSlotArray &ASlots);
// Validates, cuts the slots of the day that the new hours overlap (trims, splits or removes
// them), inserts the slot as a new row and refills uncovered hours with Automation. An edit
// (ID above 0) replaces its old row, so the slot gets a new key; the hours it left, on its
// old day too, are refilled. Writes back ID, ShowName and ClockName (the clock the slot will
// use: its own, else the show's default clock, else the default clock).
// A slot shorter than an hour or running past midnight is refused with a sentence.
void SaveShowSlot(TShowSlot &ASlot);
inline const QString SHOW_SLOT_TOO_SHORT_MESSAGE = QStringLiteral("A slot must last at least one hour.");
// "A slot starting at 05:00 can last at most 19 hours: slots end at midnight."
QString ShowSlotPastMidnightMessage(int AStartHour);
// Deletes one slot and refills its day.
void DeleteShowSlot(int ASlotID);

} // namespace tarvo
