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
  TKeyboardPrompter FPrompter;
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

  FPrompter.InputAnswers = {"Specials", "200001", "200001", "jingle", "Sweepers", "3", "5"}; // No to stretching
  form.BtnAdd->click();
  ASSERT_EQ(form.Grid->rowCount(), seeded + 1);
  EXPECT_EQ(GridRow(form.Grid, seeded), (QStringList{"Specials", "200001 - 200001", "Jingle", "Sweepers", "Off", "5%"}));

  // A double click is the same as "Edit Range".
  form.Grid->setCurrentCell(seeded, 0);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Specials", "200001", "200500", "jingle", "Sweepers", "8", "9"};
  FPrompter.YesNoAnswers = {true};
  Q_EMIT form.Grid->cellDoubleClicked(seeded, 1);
  EXPECT_EQ(GridRow(form.Grid, seeded), (QStringList{"Specials", "200001 - 200500", "Jingle", "Sweepers", "8%", "9%"}));

  // A refusal shows while the grid stays.
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Overlap", "50", "60", "song", "", "3", "5"};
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

// Every number and the item type, typed key by key into the input dialog, are taken as typed
// or refused with a sentence naming the field (a start that is no number no longer reads as 1 and then overlaps); the database
// and the grid stay as they were.
TEST_P(CartRangesForm, AValueAPromptCannotTakeIsRefusedAndNothingIsStored)
{
  EnsureDefaultClockData();
  TCartRangesForm form;
  const QString start = QStringLiteral("The start cart ID must be a whole number from 1 to 9999999.");
  const QString stretch = QStringLiteral("The maximum stretch in per cent must be a whole number from 0 to 50.");
  const QList<TRefusedChain> chains = {
      {form.BtnAdd, {"New", "abc"}, start},
      {form.BtnAdd, {"New", ""}, start},
      {form.BtnAdd, {"New", "-5"}, start},
      {form.BtnAdd, {"New", "-1"}, start},
      {form.BtnAdd, {"New", "99999999999"}, start},
      {form.BtnAdd, {"New", "300001", "300000"}, "The end cart ID must be a whole number from 300001 to 9999999."},
      {form.BtnAdd,
       {"New", "300001", "300100", "weirdtype"},
       "The default item type must be one of song, jingle, link, advert, news, media."},
      {form.BtnAdd, {"New", "300001", "300100", "song", "", "-"}, stretch, {true}},
      {form.BtnAdd, {"New", "300001", "300100", "song", "", "99999999999"}, stretch, {true}},
      {form.BtnAdd,
       {"New", "300001", "300100", "song", "", "3", "x"},
       "The maximum shrink in per cent must be a whole number from 0 to 50.", {true}},
      {form.BtnEdit, {"Songs", "abc"}, start},
  };
  ExpectRefusedChains(FPrompter, chains, [&form] { return GridRows(form.Grid); });
  EXPECT_FALSE(form.Model().Saved());
}

TARVO_DB_TEST_SUITE(CartRangesForm);

} // namespace
