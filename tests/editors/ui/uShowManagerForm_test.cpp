// labels: gui db mariadb asan
// The "Manage Shows" window, offscreen, on SQLite and MariaDB: the buttons and a double click
// run the model's actions, the grid follows the model and keeps its current row on a shorter
// list, and the store's refusals show while the grid stays. What the actions decide is tested
// on the model (tests/editors).

#include "EditorTestSupport.h"
#include "uShowManagerForm.h"

#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ShowManagerForm : public TStationDbTest {
protected:
  TKeyboardPrompter FPrompter;
};

TEST_P(ShowManagerForm, ButtonsAndDoubleClickRunTheModelAndTheGridFollowsIt)
{
  TShowManagerForm form;
  ASSERT_EQ(form.Grid->rowCount(), 1);
  EXPECT_EQ(form.Grid->item(0, 0)->text(), QStringLiteral("Automation"));

  FPrompter.YesNoAnswers = {true};
  form.BtnDelete->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"At least one show must remain."});
  EXPECT_EQ(form.Grid->rowCount(), 1);

  FPrompter.Clear();
  FPrompter.InputAnswers = {"Breakfast", "Ann", "Pop", "non-stop", "0"};
  form.BtnAdd->click();
  ASSERT_EQ(form.Grid->rowCount(), 2);
  EXPECT_EQ(GridRow(form.Grid, 1), (QStringList{"Breakfast", "Ann", "Pop", "Non-Stop", "(fallback)"}));

  form.Grid->setCurrentCell(1, 0);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Breakfast", "Bob", "Pop", "standard", "0"};
  Q_EMIT form.Grid->cellDoubleClicked(1, 0);
  EXPECT_EQ(GridRow(form.Grid, 1)[1], QStringLiteral("Bob"));

  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  form.BtnDelete->click();
  EXPECT_EQ(form.Grid->rowCount(), 1);
  EXPECT_EQ(form.Grid->currentRow(), 0);
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  EXPECT_TRUE(form.Model().Saved());
}

// The show type and the default clock, typed key by key into the input dialog, are taken as
// typed or refused with a sentence naming
// the field; the database and the grid stay as they were.
TEST_P(ShowManagerForm, AValueAPromptCannotTakeIsRefusedAndNothingIsStored)
{
  TShowManagerForm form;
  const QString type = QStringLiteral("The show type must be standard or non-stop.");
  const QString clock =
      QStringLiteral("The default clock ID must be 0 (use the fallback) or the ID of a clock in the list.");
  const QList<TRefusedChain> chains = {
      {form.BtnAdd, {"Night", "", "", "weirdtype"}, type},
      {form.BtnAdd, {"Night", "", "", ""}, type},
      {form.BtnAdd, {"Night", "", "", "standard", "abc"}, clock},
      {form.BtnAdd, {"Night", "", "", "non-stop", "-5"}, clock},
      {form.BtnAdd, {"Night", "", "", "non-stop", "-1"}, clock},
      {form.BtnAdd, {"Night", "", "", "standard", ""}, clock},
      {form.BtnAdd, {"Night", "", "", "standard", "99999999999"}, clock},
      {form.BtnEdit, {"Automation", "System", "Automated", "standard", "1.5"}, clock},
  };
  ExpectRefusedChains(FPrompter, chains, [&form] { return GridRows(form.Grid); });
  EXPECT_FALSE(form.Model().Saved());
}

TARVO_DB_TEST_SUITE(ShowManagerForm);

} // namespace
