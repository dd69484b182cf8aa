#pragma once
// The requested grid of an advert: 168 cells separated by ",", one per hour of the week
// (cell 0 = Monday 00:00, cell 167 = Sunday 23:00), each empty or a play count 1 to 99.
// Every grid the program stores or hands on is in this normal form; the advert dialog and
// the scheduler read it through these functions only.

#include "uDateTime.h"

#include <QString>
#include <QStringList>

namespace tarvo {

QString NormalizeAdvertGridCell(const QString &AValue);
// A cell that marks its hour as allowed without a count, one play: "X", "Y", "YES", "TRUE",
// "ON", "ALLOWED" or a band letter "A" to "F", in any case, spaces around it aside.
bool IsAdvertGridAllowMark(const QString &AValue);
// Clears ACells and fills it with exactly 168 normalised cells; "," and ";" both separate.
void SplitAdvertRequestedGrid(const QString &AGrid, QStringList *ACells);
// 168 cells joined by ","; cells beyond the list's end are empty; no list gives the empty grid.
QString JoinAdvertRequestedGrid(const QStringList *ACells);
QString NormalizeAdvertRequestedGridText(const QString &AGrid);
// (day - 1) x 24 + hour with the day clamped to 1..7 and the hour to 0..23.
int AdvertCellIndex(int ADayOfWeek, int AHour);
QString AdvertRequestedCellForHour(const QString &AGrid, const TDateTime &AHourStart);
int AdvertRequestedCountForHour(const QString &AGrid, const TDateTime &AHourStart);
bool AdvertGridHasRequests(const QString &AGrid);

} // namespace tarvo
