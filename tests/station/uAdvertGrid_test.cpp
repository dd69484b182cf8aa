// labels: unit
#include "uAdvertGrid.h"

#include <gtest/gtest.h>

using namespace tarvo;

// Each pair is an input and the cell it must normalise to. Numbers keep their value with leading
// zeros dropped and clamp at 99; this holds even for the 30-digit case, which is far too long for
// an int. Blank, zero, signed, decimal and unknown text all give an empty cell.
TEST(AdvertGrid, CellRules)
{
  const std::pair<const char *, const char *> cases[] = {
      {"", ""},     {"  ", ""},   {"x", "1"},    {"Yes", "1"},  {"allowed", "1"}, {" b ", "1"}, {"F", "1"},
      {"G", ""},    {"3", "3"},   {"07", "7"},   {"99", "99"},  {"150", "99"},    {"0", ""},    {"00", ""},
      {"-2", ""},   {"+5", ""},   {"abc", ""},   {"1.5", ""},   {"123456789012345678901234567890", "99"},
  };
  for (const auto &[input, expected] : cases)
    EXPECT_EQ(NormalizeAdvertGridCell(QString::fromLatin1(input)), QString::fromLatin1(expected)) << input;
}

TEST(AdvertGrid, SplitJoinAndNormalForm)
{
  // Commas and semicolons both separate cells, and blanks around cells are ignored. Cells are 1,
  // 1, 3, 99, empty and empty, and every grid is padded to 168 cells joined by 167 commas.
  const QString normal = NormalizeAdvertRequestedGridText(QStringLiteral("x, B ;3,150;0,abc"));
  QStringList cells;
  SplitAdvertRequestedGrid(normal, &cells);
  ASSERT_EQ(cells.size(), 168);
  EXPECT_EQ(cells.mid(0, 6), (QStringList{"1", "1", "3", "99", "", ""}));
  EXPECT_EQ(normal.count(QLatin1Char(',')), 167);
  EXPECT_EQ(normal, QStringLiteral("1,1,3,99") + QString(164, QLatin1Char(',')));

  // Empty text still yields the full form: 168 empty cells.
  EXPECT_EQ(NormalizeAdvertRequestedGridText(QString()), QString(167, QLatin1Char(',')));
  QStringList many;
  for (int i = 0; i < 200; ++i)
    many.append(QString::number(i % 5 + 1));
  // Cells past 168 are dropped. The last kept cell is index 167, so it holds 167 % 5 + 1 = 3.
  SplitAdvertRequestedGrid(many.join(','), &cells);
  EXPECT_EQ(cells.size(), 168);
  EXPECT_EQ(cells.last(), QString::number(167 % 5 + 1));
  // A null list is joined as if all 168 cells were empty. A short list is trimmed and padded.
  EXPECT_EQ(JoinAdvertRequestedGrid(nullptr), QString(167, QLatin1Char(',')));
  const QStringList few{QStringLiteral(" 2 ")};
  EXPECT_EQ(JoinAdvertRequestedGrid(&few), QStringLiteral("2") + QString(167, QLatin1Char(',')));
  SplitAdvertRequestedGrid(QStringLiteral("1"), nullptr); // no list: nothing happens
}

TEST(AdvertGrid, HoursOfTheWeek)
{
  // Index is (day - 1) * 24 + hour, with day 1 to 7 and out-of-range values clamped. For example,
  // (2, 0) gives 24, (7, 23) gives 167, and (9, 30) clamps to 167.
  EXPECT_EQ(AdvertCellIndex(1, 0), 0);
  EXPECT_EQ(AdvertCellIndex(7, 23), 167);
  EXPECT_EQ(AdvertCellIndex(2, 0), 24);
  EXPECT_EQ(AdvertCellIndex(9, 30), 167);
  EXPECT_EQ(AdvertCellIndex(-1, -5), 0);

  QStringList cells;
  SplitAdvertRequestedGrid(QString(), &cells);
  cells[AdvertCellIndex(3, 14)] = QStringLiteral("4"); // Wednesday 14:00
  const QString grid = JoinAdvertRequestedGrid(&cells);
  // Lookup takes the weekday and hour of the time. The next hour, 15:00, is an empty cell, and
  // Thursday 14:00 counts zero.
  const TDateTime wednesday = TDateTime::FromParts(2024, 5, 15, 14, 0, 0); // a Wednesday
  EXPECT_EQ(AdvertRequestedCountForHour(grid, wednesday), 4);
  EXPECT_EQ(AdvertRequestedCellForHour(grid, wednesday.AddSecs(3600)), QString());
  EXPECT_EQ(AdvertRequestedCountForHour(grid, wednesday.AddDays(1)), 0);
  EXPECT_TRUE(AdvertGridHasRequests(grid));
  // None of these cells normalises to a play count, so the grid has no requests.
  EXPECT_FALSE(AdvertGridHasRequests(QStringLiteral("0,abc,;;")));
}
