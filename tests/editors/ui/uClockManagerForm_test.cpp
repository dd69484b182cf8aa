// labels: gui db mariadb asan
// The "Manage Clocks" window, offscreen, on SQLite and MariaDB: its buttons run the model's
// actions, its three grids show the model after each (one empty row for an empty list, the
// current row kept by number), and the store's messages show while the window stays open.
// What the actions decide is tested on the model (tests/editors).

#include "EditorTestSupport.h"
#include "uClockManagerForm.h"
#include "uWaitForWorker.h"

#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ClockManagerForm : public TStationDbTest {
protected:
  TEditorPrompter FPrompter;
};

TEST_P(ClockManagerForm, ButtonsRunTheModelAndTheGridsFollowIt)
{
  TClockManagerForm form;
  ASSERT_EQ(form.GridClocks->rowCount(), 1);
  EXPECT_EQ(form.GridClocks->item(0, 0)->text(), QStringLiteral("Auto Music"));
  EXPECT_GT(form.GridItems->rowCount(), 1); // the starter items

  FPrompter.YesNoAnswers = {true};
  form.BtnDeleteClock->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"At least one clock must remain."});
  EXPECT_EQ(form.GridClocks->rowCount(), 1);
  EXPECT_TRUE(form.isEnabled());

  FPrompter.Clear();
  FPrompter.InputAnswers = {"Zulu", "simple", "", "0"};
  form.BtnAddClock->click();
  ASSERT_EQ(form.GridClocks->rowCount(), 2);
  EXPECT_EQ(GridRow(form.GridClocks, 1), (QStringList{"Zulu", "Simple", "Off", ""}));

  // Choosing the new clock shows its empty lists as one empty row each.
  form.GridClocks->setCurrentCell(1, 0);
  EXPECT_EQ(form.Model().SelectedClockID, form.Model().Clocks[1].ID);
  ASSERT_EQ(form.GridItems->rowCount(), 1);
  EXPECT_EQ(GridRow(form.GridItems, 0), QStringList(5, QString()));
  ASSERT_EQ(form.GridGoals->rowCount(), 1);

  FPrompter.Clear();
  FPrompter.InputAnswers = {"1", "news", "News", "0", "Top", "00:00", "0", "0"};
  form.BtnAddItem->click();
  FPrompter.InputAnswers = {"Rock", "2"};
  form.BtnAddGoal->click();
  EXPECT_EQ(GridRow(form.GridItems, 0).mid(0, 3), (QStringList{"1", "news", "00:00:00"}));
  EXPECT_EQ(GridRow(form.GridGoals, 0), (QStringList{"Rock", "2"}));

  // Renamed to sort first, the clock leaves the current row to "Auto Music".
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Alpha", "simple", "", "0"};
  form.BtnEditClock->click();
  EXPECT_EQ(form.GridClocks->item(0, 0)->text(), QStringLiteral("Alpha"));
  EXPECT_EQ(form.GridClocks->currentRow(), 1);
  EXPECT_GT(form.GridItems->rowCount(), 1);
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
}

// Opened from the console, the dialog saves through the console's waiter. With the database
// gone after the lists were loaded, a goal's save says which action failed, with the driver's
// text after it; the dialog stays open and usable with what it showed.
TEST_P(ClockManagerForm, AFailedSaveNamesTheActionBeforeTheDriversText)
{
  TWindowDatabaseWaiter waiter;
  const TScopedDatabaseActionWaiter scope(&waiter);
  TClockManagerForm form;
  form.setWindowModality(Qt::ApplicationModal);
  form.show();
  const QStringList goal = GridRow(form.GridGoals, 0);
  ASSERT_FALSE(goal[0].isEmpty());

  ConfigureUnreachableDatabase();
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Pop", "3"};
  form.BtnEditGoal->click();
  ASSERT_EQ(FPrompter.Errors.size(), 1);
  const QString prefix = QStringLiteral("Could not save the category goal: ");
  EXPECT_TRUE(FPrompter.Errors[0].startsWith(prefix)) << FPrompter.Errors[0].toStdString();
  EXPECT_GT(FPrompter.Errors[0].size(), prefix.size() + 5);
  EXPECT_EQ(GridRow(form.GridGoals, 0), goal);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_TRUE(form.isVisible());
}

TARVO_DB_TEST_SUITE(ClockManagerForm);

} // namespace
