// labels: gui db mariadb asan
// The "Scheduler" window (the weekly grid), offscreen, on SQLite and MariaDB: the selected cell
// and the buttons drive the model, the grid shows its cells, refusals show while it stays, and
// the painted colours of titles, hours, slots and the selection. What the actions decide is
// tested on the model (tests/editors).

#include "EditorTestSupport.h"
#include "uSchedulerForm.h"
#include "uShowStore.h"

#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class SchedulerForm : public TStationDbTest {
protected:
  TKeyboardPrompter FPrompter;
};

TEST_P(SchedulerForm, TheSelectedCellAndButtonsDriveTheModel)
{
  TShowDef show;
  show.Name = QStringLiteral("Drive");
  SaveShow(show);
  TSchedulerForm form;
  form.SelectCell(3, 14);
  EXPECT_EQ(form.Model().SelectedDayOfWeek(), 3);
  EXPECT_EQ(form.Model().SelectedHour(), 14);

  FPrompter.InputAnswers = {"3", "14", "2", QString::number(show.ID), "0"};
  form.BtnAdd->click();
  EXPECT_EQ(form.Model().Cell(3, 15), QStringLiteral("Drive"));
  EXPECT_EQ(form.Model().Cell(3, 16), QStringLiteral("Drive"));

  // A double click edits the slot under the cell.
  FPrompter.Clear();
  FPrompter.InputAnswers = {"3", "14", "1", QString::number(show.ID), "0"};
  Q_EMIT form.Grid->cellDoubleClicked(14, 2);
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"3", "14", "2", QString::number(show.ID), "0"}));
  EXPECT_NE(form.Model().Cell(3, 16), QStringLiteral("Drive"));

  form.SelectCell(3, 14);
  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  form.BtnDelete->click();
  EXPECT_NE(form.Model().Cell(3, 15), QStringLiteral("Drive"));

  // A refusal shows while the grid stays.
  FPrompter.Clear();
  FPrompter.InputAnswers = {"2", "9", "1", "999", "0"};
  form.BtnAdd->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"Show 999 does not exist."});
  EXPECT_TRUE(form.Model().Saved());
}

// Every number of the slot chain, typed key by key into the input dialog (where a field that
// dropped the second digit of 24 once put the slot at 2), is taken as typed or refused with a sentence naming the
// field and its range (a letter no longer stands for the selected hour, nor a slot past
// midnight for a shorter one); the database and the grid stay as they were.
TEST_P(SchedulerForm, AValueAPromptCannotTakeIsRefusedAndNothingIsStored)
{
  TSchedulerForm form;
  form.SelectCell(3, 14);
  const QString day = QStringLiteral("The day of week must be a whole number from 1 to 7.");
  const QString hour = QStringLiteral("The start hour must be a whole number from 0 to 23.");
  const QList<TRefusedChain> chains = {
      {form.BtnAdd, {"abc"}, day},
      {form.BtnAdd, {"0"}, day},
      {form.BtnAdd, {"8"}, day},
      {form.BtnAdd, {"3", "x"}, hour},
      {form.BtnAdd, {"3", "24"}, hour},
      {form.BtnAdd, {"3", "25"}, hour},
      {form.BtnAdd, {"3", "-1"}, hour},
      {form.BtnAdd, {"3", "22", "3"}, "The duration in hours must be a whole number from 1 to 2."},
      {form.BtnAdd, {"3", "14", "0"}, "The duration in hours must be a whole number from 1 to 10."},
      {form.BtnAdd, {"3", "14", "1", "zero"}, "The show ID must be the ID of a show in the list."},
      {form.BtnAdd, {"3", "14", "1", "0"}, "The show ID must be the ID of a show in the list."},
      {form.BtnAdd,
       {"3", "14", "1", "1", "-1"},
       "The clock ID must be 0 (the show's default clock) or the ID of a clock in the list."},
  };
  ExpectRefusedChains(FPrompter, chains, [&form] {
    QList<QStringList> days;
    for (int dayOfWeek = 1; dayOfWeek <= 7; ++dayOfWeek) {
      days.append(QStringList());
      for (int row = 1; row <= 24; ++row)
        days.last() << form.Model().Cell(dayOfWeek, row);
    }
    return days;
  });
  EXPECT_FALSE(form.Model().Saved());
}

TEST_P(SchedulerForm, PaintsTitlesHoursSlotsAndTheSelection)
{
  TSchedulerForm form;
  form.show();
  form.SelectCell(1, 0);
  const QImage image = form.Grid->grab().toImage();
  const QHeaderView *titles = form.Grid->horizontalHeader();
  const QHeaderView *hours = form.Grid->verticalHeader();
  const QPoint viewport = form.Grid->viewport()->geometry().topLeft();
  // A point inside cell (day, hour), ADx and ADy from its corner, in the grabbed image.
  const auto cellPoint = [&](int ADay, int AHour, int ADx, int ADy) {
    return viewport + QPoint(form.Grid->columnViewportPosition(ADay - 1) + ADx, form.Grid->rowViewportPosition(AHour) + ADy);
  };
  const auto colour = [&](QPoint APoint) { return image.pixelColor(APoint).rgb() & 0xFFFFFF; };

  EXPECT_EQ(colour(titles->geometry().topLeft() + QPoint(3, 3)), 0xE6E6E6u);
  EXPECT_EQ(colour(hours->geometry().topLeft() + QPoint(3, 3)), 0xF3F3F3u);
  EXPECT_EQ(colour(cellPoint(1, 0, 2, 2)), 0xD9F4FFu); // selected, outside the block
  EXPECT_EQ(colour(cellPoint(2, 0, 2, 2)), 0xFFFFFFu);
  // Inside the block, below the text line.
  EXPECT_EQ(colour(cellPoint(2, 0, 12, TSchedulerForm::ROW_HEIGHT - 8)), 0x4A90E2u);
}

INSTANTIATE_TEST_SUITE_P(Db, SchedulerForm, ::testing::Values(deSQLite, deMySQL), DbEngineTestName);

} // namespace
