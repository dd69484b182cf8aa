// labels: db mariadb asan
// The weekly grid's model: which cells a slot fills, which slot a cell maps back to, the
// selected day and hour; and on SQLite and MariaDB the slot prompt chain, editing and
// deleting the slot under the selected cell, and the store's refusals leaving the week as it
// was.

#include "EditorTestSupport.h"
#include "uClockStore.h"
#include "uSchedulerGrid.h"
#include "uShowStore.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TShowSlot Slot(int ADay, int AStart, int ADuration, const QString &AShow, const QString &AClock = QString())
{
  TShowSlot slot;
  slot.DayOfWeek = ADay;
  slot.StartHour = AStart;
  slot.DurationHours = ADuration;
  slot.ShowName = AShow;
  slot.ClockName = AClock;
  return slot;
}

TEST(SchedulerGrid, SlotsFillTheirHoursAndCellsMapBackToSlots)
{
  TSchedulerGridModel grid;
  EXPECT_EQ(grid.Cell(0, 0), QStringLiteral("Time"));
  EXPECT_EQ(grid.Cell(1, 0), QStringLiteral("Monday"));
  EXPECT_EQ(grid.Cell(7, 0), QStringLiteral("Sunday"));
  EXPECT_EQ(grid.Cell(0, 1), QStringLiteral("00:00"));
  EXPECT_EQ(grid.Cell(0, 24), QStringLiteral("23:00"));

  grid.Slots = {Slot(5, 22, 4, QStringLiteral("Late"), QStringLiteral("Night")), Slot(2, 8, 3, QStringLiteral("Early")),
                Slot(2, 9, 1, QStringLiteral("News"))};
  grid.FillCells();
  // Friday from 22 for four hours stops at 23:00.
  for (int hour = 0; hour < 24; ++hour)
    EXPECT_EQ(grid.Cell(5, hour + 1), hour >= 22 ? QStringLiteral("Late [Night]") : QString()) << hour;
  EXPECT_EQ(grid.Cell(6, 1), QString()); // nothing spills into Saturday
  // A later slot shows in a shared cell, while the cell's slot is the first that covers it.
  EXPECT_EQ(grid.Cell(2, 9), QStringLiteral("Early"));
  EXPECT_EQ(grid.Cell(2, 10), QStringLiteral("News"));
  EXPECT_EQ(grid.FindSlotIndex(2, 9), 1);
  EXPECT_EQ(grid.FindSlotIndex(2, 10), 1);
  EXPECT_EQ(grid.FindSlotIndex(2, 11), -1);
  EXPECT_EQ(grid.FindSlotIndex(5, 23), 0);

  // Title and hour cells select Monday and clamp the hour.
  const struct {
    int Col, Row, Day, Hour;
  } selections[] = {{3, 15, 3, 14}, {0, 5, 1, 4}, {2, 0, 2, 0}, {7, 24, 7, 23}, {8, 30, 1, 23}};
  for (const auto &s : selections) {
    grid.Col = s.Col;
    grid.Row = s.Row;
    EXPECT_EQ(grid.SelectedDayOfWeek(), s.Day) << s.Col << "," << s.Row;
    EXPECT_EQ(grid.SelectedHour(), s.Hour) << s.Col << "," << s.Row;
  }
}

class SchedulerGrid : public TStationDbTest {
protected:
  static int NewShow(const QString &AName)
  {
    TShowDef show;
    show.Name = AName;
    SaveShow(show);
    return show.ID;
  }

  static QString DefaultClockName()
  {
    TClockArray clocks;
    GetClocks(clocks);
    return clocks.isEmpty() ? QString() : clocks[0].Name;
  }

  static TSchedulerGridModel Opened()
  {
    TSchedulerGridModel model;
    model.RefreshGrid();
    return model;
  }
  // Selects the cell of ADayOfWeek at AHour, as a click on it does.
  static void Select(TSchedulerGridModel &AModel, int ADayOfWeek, int AHour)
  {
    AModel.Col = ADayOfWeek;
    AModel.Row = AHour + 1;
  }

  TEditorPrompter FPrompter;
};

TEST_P(SchedulerGrid, AddEditAndDeleteTheSlotUnderTheSelectedCell)
{
  const int drive = NewShow(QStringLiteral("Drive"));
  TSchedulerGridModel model = Opened();
  const QString automation = QStringLiteral("Automation [%1]").arg(DefaultClockName());
  EXPECT_EQ(model.Cell(3, 15), automation); // every hour starts covered

  // Wednesday 14:00.
  Select(model, 3, 14);
  FPrompter.InputAnswers = {"3", "14", "2", QString::number(drive), "0"};
  RunAction([&] { model.AddSlot(); });
  EXPECT_EQ(FPrompter.Captions, QStringList(5, QStringLiteral("Schedule Slot")));
  EXPECT_EQ(FPrompter.PromptHeads(),
            (QStringList{"Day of week (1=Mon .. 7=Sun)", "Start hour (0..23)", "Duration in whole hours", "Show ID",
                         "Clock ID (0 = use the show's default clock)"}));
  EXPECT_EQ(FPrompter.Questions[3], QStringLiteral("Show ID\r\n\r\n") + ListShowChoices());
  EXPECT_EQ(FPrompter.Questions[4],
            QStringLiteral("Clock ID (0 = use the show's default clock)\r\n\r\n") + ListClockChoices());
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"3", "14", "1", "0", "0"}));
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  const QString driveText = QStringLiteral("Drive"); // neither the slot nor the show names a clock
  EXPECT_EQ(model.Cell(3, 14), automation);
  EXPECT_EQ(model.Cell(3, 15), driveText);
  EXPECT_EQ(model.Cell(3, 16), driveText);
  EXPECT_EQ(model.Cell(3, 17), automation);

  // Edit on the second hour of the slot offers the slot's own values.
  Select(model, 3, 15);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"5", "22", "2", QString::number(drive), "0"};
  RunAction([&] { model.EditSlot(); });
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"3", "14", "2", QString::number(drive), "0"}));
  EXPECT_EQ(model.Cell(3, 15), automation); // Wednesday refilled
  for (int hour = 20; hour < 24; ++hour)
    EXPECT_EQ(model.Cell(5, hour + 1), hour >= 22 ? driveText : automation) << hour;

  // Delete asks about the slot under the selected cell.
  Select(model, 5, 23);
  FPrompter.Clear();
  FPrompter.YesNoAnswers = {false, true};
  RunAction([&] { model.DeleteSlotClick(); });
  EXPECT_EQ(model.Cell(5, 24), driveText);
  RunAction([&] { model.DeleteSlotClick(); });
  EXPECT_EQ(FPrompter.Questions, QStringList(2, QStringLiteral("Delete \"%1\" from the scheduler?").arg(driveText)));
  EXPECT_EQ(FPrompter.Captions, QStringList(2, QStringLiteral("Delete Slot")));
  EXPECT_EQ(model.Cell(5, 24), automation);
  EXPECT_TRUE(model.Saved());
}

TEST_P(SchedulerGrid, AnEmptyCellStartsANewSlotAndRefusalsKeepTheGrid)
{
  TSchedulerGridModel model = Opened();
  const QStringList before = DumpStation();

  // A day outside the week and a missing show are refused as they are typed; the grid and
  // the database stay.
  Select(model, 2, 9);
  FPrompter.InputAnswers = {"9", "9", "1", "1", "0"};
  RunAction([&] { model.AddSlot(); });
  EXPECT_EQ(FPrompter.Messages, QStringList{"The day of week must be a whole number from 1 to 7."});
  EXPECT_EQ(FPrompter.Questions.size(), 1);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"2", "9", "1", "", "0"};
  RunAction([&] { model.AddSlot(); });
  EXPECT_EQ(FPrompter.Messages, QStringList{"The show ID must be the ID of a show in the list."});
  EXPECT_EQ(FPrompter.Questions.size(), 4);
  EXPECT_TRUE(FPrompter.Errors.isEmpty());

  // A cell no slot covers: Edit starts a new one-hour slot on Tuesday 09:00.
  model.Slots.clear();
  Select(model, 2, 9);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"2", "9", "1", "1"};
  RunAction([&] { model.EditSlot(); });
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"2", "9", "1", "0", "0"}));
  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.DeleteSlotClick(); });
  EXPECT_TRUE(FPrompter.Questions.isEmpty());
  EXPECT_EQ(DumpStation(), before);
}

// A slot typed over another show's hours says which slots it would replace, split or shorten
// and is saved only on Yes; the fallback Automation hours are taken without a question.
TEST_P(SchedulerGrid, ASlotOverAnotherShowAsksFirstNamingWhatItReplaces)
{
  const int drive = NewShow(QStringLiteral("Drive"));
  const int talk = NewShow(QStringLiteral("Talk"));
  const int news = NewShow(QStringLiteral("News"));
  for (TShowSlot slot : {Slot(3, 10, 4, QString()), Slot(3, 14, 1, QString())}) {
    slot.ShowID = slot.StartHour == 10 ? drive : talk;
    SaveShowSlot(slot);
  }
  TSchedulerGridModel model = Opened();
  const QString answers = QString::number(news);
  const struct {
    QStringList Answers;
    QString Question;
  } cases[] = {
      {{"3", "11", "4", answers, "0"},
       "Wednesday 11:00 to 15:00 already holds other shows:\r\n\"Drive\" 10:00 to 14:00 would be shortened\r\n"
       "\"Talk\" 14:00 to 15:00 would be replaced\r\n\r\nSave the new slot?"},
      {{"3", "11", "1", answers, "0"},
       "Wednesday 11:00 to 12:00 already holds other shows:\r\n\"Drive\" 10:00 to 14:00 would be split in "
       "two\r\n\r\nSave the new slot?"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Answers.join('/').toStdString());
    const QStringList before = DumpStation();
    for (const bool yes : {false, true}) {
      Select(model, 3, 11);
      FPrompter.Clear();
      FPrompter.InputAnswers = c.Answers;
      FPrompter.YesNoAnswers = {yes};
      RunAction([&] { model.AddSlot(); });
      ASSERT_EQ(FPrompter.Questions.size(), 6);
      EXPECT_EQ(FPrompter.Questions.last(), c.Question);
      EXPECT_EQ(FPrompter.Captions.last(), QStringLiteral("Schedule Slot"));
      EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
      if (!yes) {
        EXPECT_EQ(DumpStation(), before) << "No stores nothing";
      }
    }
    EXPECT_EQ(model.Cell(3, 12), QStringLiteral("News"));
    // Back to the two shows for the next case.
    Select(model, 3, 11);
    FPrompter.Clear();
    FPrompter.InputAnswers = {"3", "10", "4", QString::number(drive), "0"};
    FPrompter.YesNoAnswers = {true};
    RunAction([&] { model.AddSlot(); });
    Select(model, 3, 14);
    FPrompter.Clear();
    FPrompter.InputAnswers = {"3", "14", "1", QString::number(talk), "0"};
    FPrompter.YesNoAnswers = {true};
    RunAction([&] { model.AddSlot(); });
  }

  // Over the Automation hours only, nothing is asked.
  Select(model, 3, 20);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"3", "20", "2", answers, "0"};
  RunAction([&] { model.AddSlot(); });
  EXPECT_EQ(FPrompter.Questions.size(), 5);
  EXPECT_EQ(model.Cell(3, 21), QStringLiteral("News"));
}

TARVO_DB_TEST_SUITE(SchedulerGrid);

} // namespace
