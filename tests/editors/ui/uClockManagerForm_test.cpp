// labels: gui db mariadb asan
// The "Manage Clocks" window, offscreen, on SQLite and MariaDB: its buttons run the model's
// actions, its three grids show the model after each (one empty row for an empty list, the
// current row kept by number), and the store's messages show while the window stays open.
// What the actions decide is tested on the model (tests/editors).

#include "EditorTestSupport.h"
#include "uClockManagerForm.h"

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
  FPrompter.InputAnswers = {"Zulu", "", "", "0"};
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
  FPrompter.InputAnswers = {"", "news", "News", "0", "Top", "00:00", "0", "0"};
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

TARVO_DB_TEST_SUITE(ClockManagerForm);

} // namespace
