// labels: unit
// The day-log grid without a window: days come from the test, the clock stands still, and the
// grid is 9 rows high (800 pixels: 800 div 80 - 1).
#include "uScheduleGrid.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TDateTime At(const char *AText)
{
  TDateTime result;
  EXPECT_TRUE(TDateTime::TryParseISO(QString::fromLatin1(AText), result)) << AText;
  return result;
}

class ScheduleGridTest : public ::testing::Test, public IScheduleGridView {
protected:
  ScheduleGridTest()
  {
    Grid.SetView(this);
    Grid.SetClientHeight(800);
    Grid.UpdateNowNextFromDB = [this] { ++LiveRuns; };
  }

  // Rows of a day at the given times ("hh:nn:ss"), ids from AFirstID on.
  void SetDay(const char *ADate, const QStringList &ATimes, int AFirstID)
  {
    TScheduleDayRows rows;
    for (const QString &time : ATimes)
      rows.append({time, QStringLiteral("Item at ") + time, QStringLiteral("03:00"), AFirstID++,
                   At(qPrintable(QString::fromLatin1(ADate).left(10) + QLatin1Char(' ') + time))});
    Days[At(ADate)] = rows;
  }
  // One row every AStepMin minutes from midnight.
  static QStringList Every(int AStepMin)
  {
    QStringList times;
    for (int minute = 0; minute < 24 * 60; minute += AStepMin)
      times << QString::asprintf("%02d:%02d:00", minute / 60, minute % 60);
    return times;
  }

  void ScheduleRowsChanged() override { ++Loads; }
  void ScheduleViewMoved() override {}
  void ScheduleCaptionChanged() override {}
  void ScheduleLiveRowChanged() override {}

  TFixedClock Clock{At("2024-03-04 10:00:00")};
  TScopedClock ClockScope{&Clock};
  QMap<TDateTime, TScheduleDayRows> Days;
  QList<TDateTime> Reads;
  TScheduleGridModel Grid{[this](const TDateTime &ADate) {
    Reads << ADate;
    return Days.value(ADate);
  }};
  int Loads = 0;
  int LiveRuns = 0;
};

} // namespace

TEST_F(ScheduleGridTest, AnEmptyDayShowsItsHoursAndAPressEndsFollowLiveWithoutMovingTheView)
{
  Grid.RefreshScheduleForDate(At("2024-03-04 15:20:00"));
  EXPECT_EQ(Grid.VisibleScheduleDate(), At("2024-03-04"));
  ASSERT_EQ(Grid.RowCount(), 25);
  EXPECT_EQ(Grid.Cell(0, 0), QStringLiteral("Time"));
  EXPECT_EQ(Grid.Cell(2, 0), QStringLiteral("Length"));
  EXPECT_EQ(Grid.Cell(0, 15), QStringLiteral("14:00:00"));
  EXPECT_EQ(Grid.Cell(1, 15), QStringLiteral("---"));
  EXPECT_EQ(Grid.RowItemID(15), 0);
  EXPECT_EQ(Grid.BrowseCaption(), QStringLiteral("Home: Mon 04 Mar 2024"));

  Grid.CenterScheduleRow(12, true);
  const int top = Grid.TopRow();
  Grid.ScheduleGridMouseDown();
  EXPECT_FALSE(Grid.ScheduleFollowLive());
  EXPECT_EQ(Grid.BrowseCaption(), QStringLiteral("Browse: Mon 04 Mar 2024"));
  EXPECT_EQ(Grid.TopRow(), top);
  EXPECT_EQ(Grid.SelectedRow(), 12);
}

TEST_F(ScheduleGridTest, CenteringAndKeepingARowInView)
{
  SetDay("2024-03-04", Every(60).mid(0, 30), 1); // 24 rows
  SetDay("2024-03-05", Every(48), 100);           // 30 rows
  Grid.RefreshScheduleForDate(At("2024-03-05"));
  ASSERT_EQ(Grid.RowCount(), 31);
  struct Case {
    int topBefore, row;
    bool center;
    int topAfter;
  };
  const Case cases[] = {
      {1, 15, true, 11},   // centred: 15 - 9 div 2
      {10, 12, false, 10}, // already visible: stays
      {10, 4, false, 4},   // above the top: becomes the top
      {1, 20, false, 16},  // below: centred
      {1, 30, true, 22},   // never past the last full page (31 - 9)
      {5, 2, true, 1},     // never above row 1
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    Grid.SetTopRow(c.topBefore);
    Grid.CenterScheduleRow(c.row, c.center);
    EXPECT_EQ(Grid.TopRow(), c.topAfter);
    EXPECT_EQ(Grid.SelectedRow(), c.row);
  }
  // A shorter day keeps selection and top row within its rows.
  Grid.CenterScheduleRow(30, true);
  Grid.RefreshScheduleForDate(At("2024-03-04"));
  EXPECT_EQ(Grid.SelectedRow(), 24);
  EXPECT_EQ(Grid.TopRow(), 16);
}

TEST_F(ScheduleGridTest, BrowsingByHourAndDayFollowsTheTimeTheGridIsLookingAt)
{
  SetDay("2024-03-04", Every(30), 1);
  SetDay("2024-03-05", {"00:15:00", "00:40:00", "01:00:00"}, 200);
  Grid.RefreshScheduleForDate(At("2024-03-04"));

  // Row "23:30:00" selected and in view: the next hour is 00:30 of the next day.
  const int row2330 = Grid.FindScheduleRowForTime(At("2024-03-04 23:45:00"));
  ASSERT_EQ(Grid.Cell(0, row2330), QStringLiteral("23:30:00"));
  Grid.CenterScheduleRow(row2330, true);
  Grid.ScheduleNextHourClick();
  EXPECT_EQ(Grid.VisibleScheduleDate(), At("2024-03-05"));
  EXPECT_EQ(Grid.Cell(0, Grid.SelectedRow()), QStringLiteral("00:15:00"));
  EXPECT_EQ(Grid.BrowseCaption(), QStringLiteral("Browse: Tue 05 Mar 2024"));

  // Before the first row the first row answers; the previous day goes back.
  EXPECT_EQ(Grid.FindScheduleRowForTime(At("2024-03-05 00:05:00")), 1);
  Grid.SchedulePrevDayClick();
  EXPECT_EQ(Grid.VisibleScheduleDate(), At("2024-03-04"));
  EXPECT_EQ(Grid.Cell(0, Grid.SelectedRow()), QStringLiteral("00:00:00"));

  // A selection scrolled out of view: browsing starts from the top visible row.
  Grid.CenterScheduleRow(40, true); // 19:30
  Grid.SetTopRow(5);                // 02:00 .. 06:00 in view
  EXPECT_EQ(Grid.CurrentScheduleBrowseTime(), At("2024-03-04 02:00:00"));
  Grid.SchedulePrevHourClick();
  EXPECT_EQ(Grid.Cell(0, Grid.SelectedRow()), QStringLiteral("01:00:00"));
  EXPECT_EQ(Grid.SelectedScheduleStartTime(), At("2024-03-04 01:00:00"));
  EXPECT_EQ(Grid.SelectedScheduleItemID(), 3);
}

TEST_F(ScheduleGridTest, FollowLiveKeepsTheLiveRowInViewAndHomeReturnsToToday)
{
  SetDay("2024-03-04", Every(30), 1);
  SetDay("2024-03-03", Every(60), 500);
  Grid.RefreshScheduleForDate(At("2024-03-04"));

  // The live row by its id, else the row of the moment.
  Grid.SetCurrentLiveScheduleItemID(30); // 14:30
  Grid.FollowLiveSchedule(At("2024-03-04 10:00:00"), true);
  EXPECT_EQ(Grid.SelectedRow(), 30);
  Grid.SetCurrentLiveScheduleItemID(0);
  Grid.FollowLiveSchedule(At("2024-03-04 10:10:00"), false);
  EXPECT_EQ(Grid.Cell(0, Grid.SelectedRow()), QStringLiteral("10:00:00"));

  // Browsing stops the following: the live engine no longer moves the view.
  Grid.SchedulePrevDayClick();
  ASSERT_EQ(Grid.VisibleScheduleDate(), At("2024-03-03"));
  const int selected = Grid.SelectedRow();
  Grid.FollowLiveSchedule(At("2024-03-04 10:10:00"), false);
  EXPECT_EQ(Grid.VisibleScheduleDate(), At("2024-03-03"));
  EXPECT_EQ(Grid.SelectedRow(), selected);

  // "Home": today again, the live engine once, the row of now centred.
  Grid.ScheduleHomeClick();
  EXPECT_TRUE(Grid.ScheduleFollowLive());
  EXPECT_EQ(Grid.VisibleScheduleDate(), At("2024-03-04"));
  EXPECT_EQ(LiveRuns, 1);
  EXPECT_EQ(Grid.Cell(0, Grid.SelectedRow()), QStringLiteral("10:00:00"));
  EXPECT_EQ(Grid.BrowseCaption(), QStringLiteral("Home: Mon 04 Mar 2024"));

  // A re-timing reloads only the day it touched.
  const int loads = Loads;
  Grid.ScheduleReflowed(At("2024-03-05 00:10:00"));
  EXPECT_EQ(Loads, loads);
  Grid.ScheduleReflowed(At("2024-03-04 23:10:00"));
  EXPECT_EQ(Loads, loads + 1);

  // Live mode switched on while another day is shown: today again.
  Grid.SchedulePrevDayClick();
  Grid.StartFollowLive();
  EXPECT_TRUE(Grid.ScheduleFollowLive());
  EXPECT_EQ(Grid.VisibleScheduleDate(), At("2024-03-04"));
}

