#pragma once
// The day view of the day log: one calendar day as the rows of a three-column grid (Time,
// Item, Length) with the row id kept beside each row, so that the console's grid only shows
// it and reads the id back to find the row.

#include "uDateTime.h"

#include <QList>
#include <QString>

namespace tarvo {

// The grid's header cells, in column order.
inline const QString DAY_VIEW_TIME_HEADER = QStringLiteral("Time");
inline const QString DAY_VIEW_ITEM_HEADER = QStringLiteral("Item");
inline const QString DAY_VIEW_LENGTH_HEADER = QStringLiteral("Length");
// The Item text of each hour of a day without rows.
inline const QString DAY_VIEW_EMPTY_HOUR_TEXT = QStringLiteral("---");

struct TScheduleDayRow {
  QString Time;   // "hh:nn:ss"
  QString Item;   // BuildScheduleDisplayText, with "  [VT n]" for a voice-tracked row
  QString Length; // "mm:ss", empty for no length
  int ItemID = 0; // the row's key; 0 for the placeholder hours of an empty day
  TDateTime StartTime{}; // the row's start (a placeholder's hour), on the day shown

  bool operator==(const TScheduleDayRow &) const = default;
};
using TScheduleDayRows = QList<TScheduleDayRow>;

// The Item text of a row that has nothing else to show: it stands in for a name and is none.
inline const QString SCHEDULE_ITEM_NO_TEXT = QStringLiteral("(scheduled item)");
// What names a row in a question: its Item text, trimmed, or empty when that is only the
// stand-in above.
QString ScheduleRowName(const QString &AItemText);

// The Item text of one row from its stored texts (types compared without regard to case).
QString BuildScheduleDisplayText(const QString &AItemType, const QString &AMarkerType, const QString &ATitle,
                                 const QString &AArtist, const QString &ACategory, const QString &ANotes,
                                 int ACartID);

// The rows that start on the calendar day of ADate, by start time, then id. A day without
// rows gives its placeholder rows.
TScheduleDayRows LoadScheduleForDate(const TDateTime &ADate);
// The 24 rows of a day without rows: "00:00:00" to "23:00:00" reading "---", no id.
TScheduleDayRows PlaceholderDayRows(const TDateTime &ADate);

} // namespace tarvo
