// labels: gui db mariadb asan
// The "Manage Cart Ranges" window, offscreen, on SQLite and MariaDB: the name column drawn
// as the fixed column, the buttons and a double click running the model's actions, and the
// grid following the model; refusals show while the grid stays. What the actions decide is
// tested on the model (tests/editors).

#include "EditorTestSupport.h"
#include "uCartRangesForm.h"
#include "uEditorWidgets.h"
#include "uStationSchema.h"

#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class CartRangesForm : public TStationDbTest {
protected:
  TEditorPrompter FPrompter;
};

TEST_P(CartRangesForm, ButtonsAndDoubleClickRunTheModelAndTheGridFollowsIt)
{
  TCartRangesForm form;
  // No ranges yet: one empty row.
  ASSERT_EQ(form.Grid->rowCount(), 1);
  EXPECT_EQ(GridRow(form.Grid, 0), QStringList(6, QString()));

  EnsureDefaultClockData();
  form.RefreshGrid();
  const int seeded = form.Grid->rowCount();
  ASSERT_EQ(seeded, 5);
  EXPECT_EQ(form.Grid->item(0, 0)->background().color(), QColor::fromRgb(EDITOR_GRID_FIXED_COLOR));

  FPrompter.InputAnswers = {"Specials", "200001", "200001", "jingle", "Sweepers", "0", "3", "5"};
  form.BtnAdd->click();
  ASSERT_EQ(form.Grid->rowCount(), seeded + 1);
  EXPECT_EQ(GridRow(form.Grid, seeded), (QStringList{"Specials", "200001 - 200001", "Jingle", "Sweepers", "Off", "5%"}));

  // A double click is the same as "Edit Range".
  form.Grid->setCurrentCell(seeded, 0);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Specials", "200001", "200500", "jingle", "Sweepers", "1", "8", "9"};
  Q_EMIT form.Grid->cellDoubleClicked(seeded, 1);
  EXPECT_EQ(GridRow(form.Grid, seeded), (QStringList{"Specials", "200001 - 200500", "Jingle", "Sweepers", "8%", "9%"}));

  // A refusal shows while the grid stays.
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Overlap", "50", "60", "song", "", "1", "3", "5"};
  form.BtnAdd->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"Cart ranges cannot overlap."});
  EXPECT_EQ(form.Grid->rowCount(), seeded + 1);

  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  form.Grid->setCurrentCell(seeded, 0);
  form.BtnDelete->click();
  EXPECT_EQ(form.Grid->rowCount(), seeded);
  EXPECT_TRUE(form.Model().Saved());
}

TARVO_DB_TEST_SUITE(CartRangesForm);

} // namespace
