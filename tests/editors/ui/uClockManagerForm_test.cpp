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
  TKeyboardPrompter FPrompter;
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
  FPrompter.InputAnswers = {"Zulu", "simple", ""}; // and No to the jingles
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
  FPrompter.InputAnswers = {"1", "news", "News", "0", "Top", "00:00", "0"};
  form.BtnAddItem->click();
  FPrompter.InputAnswers = {"Rock", "2"};
  form.BtnAddGoal->click();
  EXPECT_EQ(GridRow(form.GridItems, 0).mid(0, 3), (QStringList{"1", "news", "00:00:00"}));
  EXPECT_EQ(GridRow(form.GridGoals, 0), (QStringList{"Rock", "2"}));

  // Renamed to sort first, the clock leaves the current row to "Auto Music".
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Alpha", "simple", ""};
  form.BtnEditClock->click();
  EXPECT_EQ(form.GridClocks->item(0, 0)->text(), QStringLiteral("Alpha"));
  EXPECT_EQ(form.GridClocks->currentRow(), 1);
  EXPECT_GT(form.GridItems->rowCount(), 1);
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
}

// Opened from the console, the dialog saves through the console's waiter. With the database
// gone after the lists were loaded, a goal's edit says which action failed (the typed name is
// checked against the others right after its question); the dialog stays open and usable with
// what it showed.
TEST_P(ClockManagerForm, AFailedSaveSaysWhatBecameOfTheChange)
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
  EXPECT_EQ(FPrompter.Errors + FPrompter.Messages,
            QStringList{QStringLiteral("The name could not be checked: the station database did not answer. Try again.")});
  EXPECT_EQ(GridRow(form.GridGoals, 0), goal);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_TRUE(form.isVisible());
}

// Every number and listed word of the three prompt chains, typed key by key into the input
// dialog, is taken as typed or refused with a sentence naming the field and what it takes:
// the chain stops there, and the database and the grids stay as they were.
TEST_P(ClockManagerForm, AValueAPromptCannotTakeIsRefusedAndNothingIsStored)
{
  TClockManagerForm form;
  const int items = static_cast<int>(form.Model().Items.size());
  ASSERT_GT(items, 1); // the starter items of the default clock
  const QString next = QString::number(items + 1);
  const QString clockMode = QStringLiteral("The clock mode must be simple or advanced.");
  const QString perHour = QStringLiteral("The number of jingles per hour must be a whole number from 0 to 60.");
  const QString position = QStringLiteral("The position must be a whole number from 1 to %1.");
  const QString itemType =
      QStringLiteral("The item type must be one of category, song, jingle, link, news, advert, advert_break, "
                     "media, cart, marker, break.");
  const QString cart = QStringLiteral("The cart ID must be a whole number from 0 to 9999999.");
  const QString weight = QStringLiteral("The weight must be a whole number from 1 to 1000.");
  const QList<TRefusedChain> chains = {
      {form.BtnAddClock, {"Night", "weird"}, clockMode},
      {form.BtnAddClock, {"Night", ""}, clockMode},
      {form.BtnAddClock, {"Night", "simple", "", "hourly"}, "The jingle mode must be per_hour or per_songs.", {true}},
      {form.BtnAddClock, {"Night", "simple", "", "per_hour", "abc"}, perHour, {true}},
      {form.BtnAddClock, {"Night", "simple", "", "per_hour", "-2"}, perHour, {true}},
      {form.BtnAddClock, {"Night", "simple", "", "per_hour", "61"}, perHour, {true}},
      {form.BtnAddClock, {"Night", "simple", "", "per_hour", "99999999999"}, perHour, {true}},
      {form.BtnAddClock,
       {"Night", "simple", "", "per_hour", "2", "-7"},
       "The jingle repeat time in minutes must be a whole number from 0 to 1440.", {true}},
      {form.BtnAddClock,
       {"Night", "simple", "", "per_songs", "0"},
       "The number of songs between jingles must be a whole number from 1 to 100.", {true}},
      {form.BtnAddClock,
       {"Night", "simple", "", "per_hour", "2", "soon"},
       "The jingle repeat time in minutes must be a whole number from 0 to 1440.", {true}},
      {form.BtnAddItem, {"abc"}, position.arg(items + 1)},
      {form.BtnAddItem, {"0"}, position.arg(items + 1)},
      {form.BtnAddItem, {QString::number(items + 2)}, position.arg(items + 1)},
      {form.BtnEditItem, {next}, position.arg(items)},
      {form.BtnAddItem, {next, "weirdtype"}, itemType},
      {form.BtnAddItem, {next, "marker", "hard"}, "The marker type must be one of absolute, soft, reset."},
      {form.BtnAddItem, {next, "cart", "xyz"}, cart},
      {form.BtnAddItem, {next, "cart", "-5"}, cart},
      {form.BtnAddItem, {next, "song", "", "10000000"}, cart},
      {form.BtnAddItem, {next, "song", "", "0", "", "", "abc"}, CLOCK_ITEM_DURATION_MESSAGE},
      {form.BtnAddItem, {next, "song", "", "0", "", "", "99999999999"}, CLOCK_ITEM_DURATION_MESSAGE},
      {form.BtnAddItem, {next, "song", "", "0", "", "", "-1"}, CLOCK_ITEM_DURATION_MESSAGE},
      {form.BtnAddItem,
       {next, "break", "", "", "0"},
       "The break length in seconds must be a whole number from 1 to 3600."},
  };
  ExpectRefusedChains(FPrompter, chains, [&form] {
    return GridRows(form.GridClocks) + GridRows(form.GridItems) + GridRows(form.GridGoals);
  });
  EXPECT_FALSE(form.Model().Saved());

  // A break is offered the length it will be stored with.
  FPrompter.Clear();
  FPrompter.InputAnswers = {next, "break", "", "", QString()};
  form.BtnAddItem->click();
  EXPECT_EQ(FPrompter.Prefills.last(), QStringLiteral("180"));
}

TARVO_DB_TEST_SUITE(ClockManagerForm);

} // namespace
