/*
 * Turns the text of an advert's hour-of-week grid into its normal form and reads cells from it.
 * Every reader first splits the text into 168 normalised cells, so stray marks and missing or
 * extra cells still give well-formed counts.
 */
#include "uAdvertGrid.h"

#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QRegularExpression>

namespace tarvo {

bool IsAdvertGridAllowMark(const QString &AValue)
{
  // Trimmed and upper-cased first, so " yes " matches.
  const QString value = AsciiUpper(TrimText(AValue));
  for (const char *word : {"X", "Y", "YES", "TRUE", "ON", "ALLOWED"})
    if (value == QLatin1String(word))
      return true;
  return value.size() == 1 && value.at(0) >= QLatin1Char('A') && value.at(0) <= QLatin1Char('F');
}

// Examples: " x " gives "1", "250" gives "99", "0" and "-3" give empty, and twenty 9s give "99".
QString NormalizeAdvertGridCell(const QString &AValue)
{
  const QString value = AsciiUpper(TrimText(AValue));
  if (value.isEmpty())
    return QString();
  if (IsAdvertGridAllowMark(value))
    return QStringLiteral("1");
  std::int64_t number = 0;
  // Only plain digits count as a number: "+5" or "-3" are not play counts.
  if (value.at(0).isDigit() && TryStrToInt64Strict(value, number)) {
    if (number < 1)
      return QString();
    return QString::number(std::min<std::int64_t>(number, 99));
  }
  // A run of digits too long for 64 bits is still "a whole number above 99".
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  if (digits.match(value).hasMatch() && value.contains(QRegularExpression(QStringLiteral("[1-9]"))))
    return QStringLiteral("99");
  return QString();
}

void SplitAdvertRequestedGrid(const QString &AGrid, QStringList *ACells)
{
  if (ACells == nullptr)
    return;
  ACells->clear();
  static const QRegularExpression separators(QStringLiteral("[,;]"));
  // Cells past the 168th are dropped and missing ones are empty; an empty grid text gives 168
  // empty cells.
  const QStringList raw = AGrid.split(separators);
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    ACells->append(i < raw.size() ? NormalizeAdvertGridCell(raw.at(i)) : QString());
}

QString JoinAdvertRequestedGrid(const QStringList *ACells)
{
  if (ACells == nullptr)
    return EmptyAdvertRequestedGrid();
  QStringList cells;
  cells.reserve(ADVERT_GRID_CELL_COUNT);
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    cells.append(i < ACells->size() ? NormalizeAdvertGridCell(ACells->at(i)) : QString());
  return cells.join(QLatin1Char(','));
}

QString NormalizeAdvertRequestedGridText(const QString &AGrid)
{
  QStringList cells;
  SplitAdvertRequestedGrid(AGrid, &cells);
  return JoinAdvertRequestedGrid(&cells);
}

// Example: day 3, hour 14 gives 2 x 24 + 14 = 62.
int AdvertCellIndex(int ADayOfWeek, int AHour)
{
  const int day = std::clamp(ADayOfWeek, 1, 7);
  const int hour = std::clamp(AHour, 0, 23);
  return (day - 1) * 24 + hour;
}

QString AdvertRequestedCellForHour(const QString &AGrid, const TDateTime &AHourStart)
{
  QStringList cells;
  SplitAdvertRequestedGrid(AGrid, &cells);
  // The split always yields 168 cells and the index is clamped to 0..167, so at() stays in range.
  return cells.at(AdvertCellIndex(AHourStart.DayOfTheWeek(), AHourStart.Hour()));
}

int AdvertRequestedCountForHour(const QString &AGrid, const TDateTime &AHourStart)
{
  // An empty cell counts as 0 plays.
  return StrToIntDef(AdvertRequestedCellForHour(AGrid, AHourStart), 0);
}

bool AdvertGridHasRequests(const QString &AGrid)
{
  QStringList cells;
  SplitAdvertRequestedGrid(AGrid, &cells);
  for (const QString &cell : cells)
    if (!cell.isEmpty())
      return true;
  return false;
}

} // namespace tarvo
