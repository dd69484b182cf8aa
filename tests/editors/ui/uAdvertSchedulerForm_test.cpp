// labels: gui db mariadb
// The "Adverts" dialog on both engines, driven through its controls without being shown
// modally: which rule is selected, what a save stores, the hourly capacity check, editing the
// requested grid with the mouse and the buttons, presets, and errors that stop a save.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAdvertSchedulerForm.h"
#include "uCartStore.h"
#include "uStationSchema.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimeEdit>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const TDateTime NOW = TDateTime::FromParts(2024, 3, 6, 12, 0); // a Wednesday

// A grid text with the given cells set (index = (day - 1) * 24 + hour) and all others empty.
QString GridWith(const QList<QPair<int, QString>> &ACells)
{
  QStringList cells(ADVERT_GRID_CELL_COUNT);
  for (const auto &[index, value] : ACells)
    cells[index] = value;
  return cells.join(QLatin1Char(','));
}

TAdvertRuleDef StoredRule(int ACartID)
{
  TAdvertRuleDef rule;
  EXPECT_TRUE(TryGetAdvertRule(ACartID, rule));
  return rule;
}

void SendMouse(QTableWidget *AGrid, int ARow, int ACol, Qt::MouseButton AButton, QEvent::Type AType)
{
  const QPointF pos = AGrid->visualRect(AGrid->model()->index(ARow, ACol)).center();
  const QPointF global = AGrid->viewport()->mapToGlobal(pos);
  QMouseEvent press(AType, pos, global, AButton, AButton, Qt::NoModifier);
  QApplication::sendEvent(AGrid->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, global, AButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(AGrid->viewport(), &release);
}

// Adverts are the carts 500-599: 500 "Spot A", 501 "Spot B", 502 "Spot C"; cart 10 is a song.
class AdvertsDialog : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureSchedulerSchema();
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO cart_ranges (name, start_id, end_id, default_item_type) VALUES "
                           "('Music', 1, 499, 'song'), ('Adverts', 500, 599, 'advert')"));
    db.Exec(QStringLiteral("INSERT INTO carts (id, title, category, item_type) VALUES (10, 'Song', 'Pop', ''), "
                           "(500, 'Spot A', 'Ads', ''), (501, 'Spot B', 'Ads', ''), (502, 'Spot C', 'Ads', '')"));
    db.Commit();
  }

  std::unique_ptr<TAdvertSchedulerForm> Make(int ACartID = 0)
  {
    auto form = std::make_unique<TAdvertSchedulerForm>(nullptr, ACartID);
    form->OpenAdvertiserManager = [this](QWidget *) { ManageOpened = true; };
    return form;
  }

  static QString Cell(TAdvertSchedulerForm &AForm, int ADay, int AHour)
  {
    return AForm.GridRequested->item(ADay - 1, AHour)->text();
  }
  static void TypeCell(TAdvertSchedulerForm &AForm, int ADay, int AHour, const QString &AText)
  {
    AForm.GridRequested->item(ADay - 1, AHour)->setText(AText);
  }

  TTestPrompter Prompter;
  TFixedClock Clock{NOW};
  TScopedClock ClockScope{&Clock};
  bool ManageOpened = false;
};

} // namespace

TEST(AdvertDialogCaptions, RunPositionAndHourlyCapacity)
{
  TFixedClock clock(NOW);
  TScopedClock scope(&clock);
  const auto rule = [](TDateTime AStart, TDateTime AEnd, bool ARemoved = false) {
    TAdvertRuleDef r;
    r.RunStart = AStart;
    r.RunEnd = AEnd;
    r.Removed = ARemoved;
    return r;
  };
  const TDateTime future = TDateTime::FromParts(2024, 3, 10, 8, 30);
  const TDateTime past = TDateTime::FromParts(2024, 3, 1, 18, 0);
  EXPECT_EQ(RunCaption(rule({}, {})), QStringLiteral("Always"));
  EXPECT_EQ(RunCaption(rule(future, {})), QStringLiteral("Starts 10 Mar 08:30"));
  EXPECT_EQ(RunCaption(rule({}, past)), QStringLiteral("Ended 01 Mar"));
  EXPECT_EQ(RunCaption(rule(past, future)), QStringLiteral("In run"));
  EXPECT_EQ(RunCaption(rule(NOW, {})), QStringLiteral("In run")) << "the start itself is inside the run";
  EXPECT_EQ(RunCaption(rule({}, NOW)), QStringLiteral("In run")) << "so is the end";
  EXPECT_EQ(RunCaption(rule(future, past, true)), QStringLiteral("Removed"));

  const QList<QPair<int, int>> capacities = {{-5, 99}, {0, 99}, {1, 60}, {15, 4}, {20, 3}, {30, 2}, {59, 2}, {60, 1}, {240, 1}};
  for (const auto &[delay, plays] : capacities)
    EXPECT_EQ(HourlyAdvertCapacity(delay), plays) << delay;

  EXPECT_EQ(PositionCaption(QStringLiteral(" First in break")), QStringLiteral("First"));
  EXPECT_EQ(PositionCaption(QStringLiteral("LAST")), QStringLiteral("Last"));
  EXPECT_EQ(PositionCaption(QStringLiteral("middle")), QStringLiteral("Anywhere"));
}

TEST_P(AdvertsDialog, OpensOnThePreselectedCartAndComesBackToItAfterSaveAndRefresh)
{
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 501);
  rule.Advertiser = QStringLiteral("Acme");
  rule.VariationGroup = QStringLiteral("cars");
  rule.RunStart = TDateTime::FromParts(2024, 4, 1, 6, 0);
  SaveAdvertRule(rule);
  {
    // A band letter and a word stored by an older version of the program.
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE advert_rules SET requested_grid = :g WHERE cart_id = 501"),
            {{QStringLiteral(":g"), GridWith({{0, QStringLiteral("B")}, {29, QStringLiteral("yes")}})}});
    db.Commit();
  }

  auto form = Make(501);
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Adverts"));
  EXPECT_EQ(form->size(), QSize(1480, 760));
  ASSERT_EQ(form->GridAdverts->rowCount(), 3);
  QStringList row;
  for (int col = 0; col < 7; ++col)
    row << form->GridAdverts->item(1, col)->text();
  EXPECT_EQ(row, (QStringList{"501", "Spot B", "Acme", "cars", "Ads", "Anywhere", "Starts 01 Apr 06:00"}));
  EXPECT_EQ(form->GridAdverts->currentRow(), 1);
  EXPECT_EQ(form->lblSelected->text(), QStringLiteral("Cart 501  Spot B"));
  EXPECT_EQ(form->cmbAdvertiser->currentText(), QStringLiteral("Acme"));
  EXPECT_EQ(form->cmbVariationGroup->currentText(), QStringLiteral("cars"));
  EXPECT_EQ(Cell(*form, 1, 0), QStringLiteral("1")) << "a band letter opens as one play";
  EXPECT_EQ(Cell(*form, 2, 5), QStringLiteral("1"));

  // Another row shows its own rule; "Save" stores it and returns to the preselected cart.
  form->GridAdverts->setCurrentCell(0, 0);
  EXPECT_EQ(form->lblSelected->text(), QStringLiteral("Cart 500  Spot A"));
  EXPECT_EQ(form->cmbAdvertiser->currentText(), QString());
  form->btnSaveAdvert->click();
  EXPECT_EQ(form->GridAdverts->currentRow(), 1);
  EXPECT_EQ(form->lblSelected->text(), QStringLiteral("Cart 501  Spot B"));
  form->GridAdverts->setCurrentCell(2, 0);
  form->btnRefresh->click();
  EXPECT_EQ(form->GridAdverts->currentRow(), 1);

  // Saved unchanged, the old cells are stored in the normal form.
  form->btnSaveAdvert->click();
  EXPECT_EQ(StoredRule(501).RequestedGrid, GridWith({{0, "1"}, {29, "1"}}));

  // Without a cart, or for a cart that is no advert, the first row is chosen.
  for (int cart : {0, 10}) {
    auto other = Make(cart);
    EXPECT_EQ(other->GridAdverts->currentRow(), 0) << cart;
    EXPECT_EQ(other->lblSelected->text(), QStringLiteral("Cart 500  Spot A")) << cart;
  }
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertsDialog, SaveStoresTheEditorAndClearsWhatTheDialogDoesNotEdit)
{
  TAdvertiserDef acme{0, QStringLiteral("Acme"), QString()};
  SaveAdvertiser(acme);
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 500);
  rule.BandPlays = {1, 2, 3, 4, 5, 6};
  rule.PlayTargetCount = 7;
  rule.PlayTargetPeriod = ADVERT_TARGET_WEEK;
  rule.AllowSameInBreak = true;
  rule.RunEnd = TDateTime::FromParts(2024, 5, 1, 10, 0);
  SaveAdvertRule(rule);
  SetAutoAdvertPlacementEnabled(true);

  auto form = Make(500);
  EXPECT_TRUE(form->chkAutoPlace->isChecked());
  EXPECT_TRUE(form->chkRunEnd->isChecked());
  EXPECT_EQ(form->deRunStart->date(), NOW.Date()) << "an open start shows today at 00:00";
  EXPECT_EQ(form->teRunStart->time(), QTime(0, 0));
  form->cmbAdvertiser->setCurrentText(QStringLiteral("Acme"));
  form->cmbVariationGroup->setEditText(QStringLiteral(" promo "));
  form->edtCollisionTags->setText(QStringLiteral(" cars "));
  form->cmbPosition->setCurrentIndex(2);
  form->edtTailCart->setText(QStringLiteral(" 42 "));
  form->edtRepeatDelay->setText(QStringLiteral("20"));
  form->chkRemoved->setChecked(true);
  form->chkRunStart->setChecked(true);
  form->deRunStart->setDate(QDate(2024, 3, 9));
  form->teRunStart->setTime(QTime(7, 15));
  form->chkRunEnd->setChecked(false);
  form->chkAutoPlace->setChecked(false);
  TypeCell(*form, 3, 9, QStringLiteral("3"));
  form->btnSaveAdvert->click();
  ASSERT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(" | ").toStdString();

  const TAdvertRuleDef saved = StoredRule(500);
  EXPECT_EQ(saved.Advertiser, QStringLiteral("Acme"));
  EXPECT_EQ(saved.VariationGroup, QStringLiteral("promo"));
  EXPECT_EQ(saved.CollisionTags, QStringLiteral("cars"));
  EXPECT_EQ(saved.PositionInBreak, QStringLiteral("last"));
  EXPECT_EQ(saved.TailCartID, 42);
  EXPECT_EQ(saved.RepeatDelayMinutes, 20);
  EXPECT_TRUE(saved.Removed);
  EXPECT_EQ(saved.RunStart, TDateTime::FromParts(2024, 3, 9, 7, 15));
  EXPECT_TRUE(saved.RunEnd.IsZero());
  EXPECT_EQ(saved.RequestedGrid, GridWith({{2 * 24 + 9, "3"}}));
  EXPECT_EQ(saved.BandPlays, TAdvertBandPlays{});
  EXPECT_EQ(saved.PlayTargetCount, 0);
  EXPECT_EQ(saved.PlayTargetPeriod, ADVERT_TARGET_DAY);
  EXPECT_FALSE(saved.AllowSameInBreak);
  EXPECT_FALSE(GetAutoAdvertPlacementEnabled());
  EXPECT_EQ(form->cmbVariationGroup->findText(QStringLiteral("promo")), 0) << "the groups are reloaded after a save";
  EXPECT_EQ(form->GridAdverts->item(0, 6)->text(), QStringLiteral("Removed"));

  // Numbers that do not read fall back: the repeat delay to 15, the tail to none.
  const QList<std::array<QString, 4>> cases = {
      {"", "abc", "15", "0"}, {"x", "-5", "15", "0"}, {"-7", "", "0", "0"}, {" 0 ", "+3", "0", "3"}};
  for (const auto &[delay, tail, wantDelay, wantTail] : cases) {
    form->edtRepeatDelay->setText(delay);
    form->edtTailCart->setText(tail);
    form->btnSaveAdvert->click();
    EXPECT_EQ(StoredRule(500).RepeatDelayMinutes, wantDelay.toInt()) << delay.toStdString();
    EXPECT_EQ(StoredRule(500).TailCartID, wantTail.toInt()) << tail.toStdString();
  }
}

TEST_P(AdvertsDialog, AnHourAskingForMorePlaysThanTheRepeatDelayAllowsStopsTheSave)
{
  auto form = Make(500);
  TDbConnection db = Open();
  const QStringList before = DumpDatabase(db);
  db.Close();

  form->chkAutoPlace->setChecked(false);
  form->edtRepeatDelay->setText(QStringLiteral("15"));
  TypeCell(*form, 4, 10, QStringLiteral("5"));
  form->btnSaveAdvert->click();
  EXPECT_EQ(Prompter.Messages,
            QStringList{"Thu 10:00 asks for 5 advert play(s), but the 15 minute repeat delay only allows 4 in that hour."});
  db = Open();
  EXPECT_EQ(DumpDatabase(db), before) << "nothing is written, not even the placement switch";
  db.Close();

  TypeCell(*form, 4, 10, QStringLiteral("4"));
  form->btnSaveAdvert->click();
  EXPECT_EQ(StoredRule(500).RequestedGrid, GridWith({{3 * 24 + 10, "4"}}));

  // Only the first offending hour of the week is named; no delay allows every count.
  Prompter.Messages.clear();
  form->edtRepeatDelay->setText(QStringLiteral("60"));
  TypeCell(*form, 7, 23, QStringLiteral("2"));
  TypeCell(*form, 1, 0, QStringLiteral("150"));
  form->btnSaveAdvert->click();
  EXPECT_EQ(Prompter.Messages,
            QStringList{"Mon 00:00 asks for 99 advert play(s), but the 60 minute repeat delay only allows 1 in that hour."});
  form->edtRepeatDelay->setText(QStringLiteral("0"));
  form->btnSaveAdvert->click();
  EXPECT_EQ(Prompter.Messages.size(), 1);
  EXPECT_EQ(StoredRule(500).RequestedGrid, GridWith({{0, "99"}, {3 * 24 + 10, "4"}, {6 * 24 + 23, "2"}}));
}

TEST_P(AdvertsDialog, MouseAndButtonsEditTheRequestedGrid)
{
  auto form = Make(500);
  form->show();
  QTableWidget *grid = form->GridRequested;
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), QStringLiteral("00"));
  EXPECT_EQ(grid->horizontalHeaderItem(23)->text(), QStringLiteral("23"));
  EXPECT_EQ(grid->verticalHeaderItem(6)->text(), QStringLiteral("Sun"));

  // Wednesday 07:00: five left clicks, a double click counting as two of them.
  for (int i = 0; i < 3; ++i)
    SendMouse(grid, 2, 7, Qt::LeftButton, QEvent::MouseButtonPress);
  SendMouse(grid, 2, 7, Qt::LeftButton, QEvent::MouseButtonDblClick);
  SendMouse(grid, 2, 7, Qt::LeftButton, QEvent::MouseButtonPress);
  EXPECT_EQ(Cell(*form, 3, 7), QStringLiteral("5"));
  SendMouse(grid, 2, 7, Qt::RightButton, QEvent::MouseButtonPress);
  EXPECT_EQ(Cell(*form, 3, 7), QString());
  TypeCell(*form, 1, 0, QStringLiteral("98"));
  SendMouse(grid, 0, 0, Qt::LeftButton, QEvent::MouseButtonPress);
  SendMouse(grid, 0, 0, Qt::LeftButton, QEvent::MouseButtonPress);
  EXPECT_EQ(Cell(*form, 1, 0), QStringLiteral("99"));

  // "Add 1 Selected" over Mon-Tue 00-01: 99 stays, a word that does not read counts as 0.
  TypeCell(*form, 1, 1, QStringLiteral("abc"));
  TypeCell(*form, 2, 1, QStringLiteral("3"));
  grid->clearSelection();
  grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
  form->btnSetCells->click();
  EXPECT_EQ((QStringList{Cell(*form, 1, 0), Cell(*form, 1, 1), Cell(*form, 2, 0), Cell(*form, 2, 1)}),
            (QStringList{"99", "1", "1", "4"}));
  // Typed cells are read by the cell rules when the rule is saved.
  TypeCell(*form, 5, 12, QStringLiteral(" on "));
  TypeCell(*form, 5, 13, QStringLiteral("-3"));
  TypeCell(*form, 5, 14, QStringLiteral("x"));
  form->edtRepeatDelay->setText(QStringLiteral("0"));
  form->btnSaveAdvert->click();
  EXPECT_EQ(StoredRule(500).RequestedGrid,
            GridWith({{0, "99"}, {1, "1"}, {24, "1"}, {25, "4"}, {4 * 24 + 12, "1"}, {4 * 24 + 14, "1"}}));

  grid->clearSelection();
  grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 6, 23), true);
  form->btnClearCells->click();
  form->btnSaveAdvert->click();
  EXPECT_EQ(StoredRule(500).RequestedGrid, EmptyAdvertRequestedGrid());
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertsDialog, WithoutAdvertCartsNothingIsSelectedAndSaveDoesNothing)
{
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM carts WHERE id >= 500"));
    db.Commit();
  }
  auto form = Make(500);
  EXPECT_EQ(form->GridAdverts->rowCount(), 1);
  EXPECT_EQ(form->lblSelected->text(), QStringLiteral("No advert carts found"));
  EXPECT_EQ(form->SelectedAdvertIndex(), -1);
  TDbConnection db = Open();
  const QStringList before = DumpDatabase(db);
  db.Close();
  TypeCell(*form, 1, 0, QStringLiteral("2"));
  form->btnSaveAdvert->click();
  db = Open();
  EXPECT_EQ(DumpDatabase(db), before);
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertsDialog, PresetsAreSavedUnderTheirNameLoadedAndDeleted)
{
  const auto presetGrid = [](const QString &AName) {
    TAdvertPresetArray presets;
    GetAdvertPresets(presets);
    for (const TAdvertPresetDef &preset : presets)
      if (preset.Name == AName)
        return preset.RequestedGrid;
    return QStringLiteral("<none>");
  };
  auto form = Make(500);
  EXPECT_EQ(form->cmbPreset->count(), 0);
  TypeCell(*form, 1, 8, QStringLiteral("2"));
  Prompter.InputAnswers << QStringLiteral("  Weekday ");
  form->btnSavePreset->click();
  EXPECT_EQ(Prompter.Questions, QStringList{"Preset name"});
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), GridWith({{8, "2"}}));
  EXPECT_EQ(form->cmbPreset->currentText(), QStringLiteral("Weekday"));

  // A new name makes a new preset; the selected one keeps its grid.
  TypeCell(*form, 7, 20, QStringLiteral("1"));
  Prompter.InputAnswers << QStringLiteral("Weekend");
  form->btnSavePreset->click();
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), GridWith({{8, "2"}}));
  EXPECT_EQ(presetGrid(QStringLiteral("Weekend")), GridWith({{8, "2"}, {6 * 24 + 20, "1"}}));
  // The name of an existing preset, in any letter case, overwrites that preset.
  TypeCell(*form, 1, 8, QString());
  Prompter.InputAnswers << QStringLiteral("WEEKEND");
  form->btnSavePreset->click();
  EXPECT_EQ(presetGrid(QStringLiteral("WEEKEND")), GridWith({{6 * 24 + 20, "1"}}));
  ASSERT_EQ(form->cmbPreset->count(), 2);
  // Cancel and a blank name store nothing.
  Prompter.InputAnswers << QString() << QStringLiteral("   ");
  form->btnSavePreset->click();
  form->btnSavePreset->click();
  EXPECT_EQ(Prompter.Errors, QStringList{"Could not save preset: Preset name cannot be blank."});
  EXPECT_EQ(form->cmbPreset->count(), 2);

  // "Load" fills the grid only: the rule is written by "Save".
  form->cmbPreset->setCurrentText(QStringLiteral("Weekday"));
  form->btnLoadPreset->click();
  EXPECT_EQ(Cell(*form, 1, 8), QStringLiteral("2"));
  EXPECT_EQ(Cell(*form, 7, 20), QString());
  EXPECT_EQ(StoredRule(500).RequestedGrid, EmptyAdvertRequestedGrid());

  Prompter.Questions.clear();
  Prompter.YesNoAnswers << false << true;
  form->btnDeletePreset->click();
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), GridWith({{8, "2"}}));
  form->btnDeletePreset->click();
  EXPECT_EQ(Prompter.Questions, (QStringList{"Delete \"Weekday\"?", "Delete \"Weekday\"?"}));
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), QStringLiteral("<none>"));
  EXPECT_EQ(form->cmbPreset->count(), 1);
}

TEST_P(AdvertsDialog, ManageRefreshesTheAdvertisersAndKeepsTheChoice)
{
  TAdvertiserDef acme{0, QStringLiteral("Acme"), QString()};
  SaveAdvertiser(acme);
  auto form = Make(500);
  form->cmbAdvertiser->setCurrentText(QStringLiteral("Acme"));
  form->OpenAdvertiserManager = [](QWidget *) {
    TAdvertiserDef added{0, QStringLiteral("Bolt"), QString()};
    SaveAdvertiser(added);
  };
  form->btnManageAdvertisers->click();
  QStringList items;
  for (int i = 0; i < form->cmbAdvertiser->count(); ++i)
    items << form->cmbAdvertiser->itemText(i);
  EXPECT_EQ(items, (QStringList{"", "Acme", "Bolt"}));
  EXPECT_EQ(form->cmbAdvertiser->currentText(), QStringLiteral("Acme"));
}

TEST_P(AdvertsDialog, AFailedSaveShowsTheErrorAndKeepsTheList)
{
  SetAutoAdvertPlacementEnabled(true);
  auto form = Make(501);
  {
    // The cart goes while the dialog is open: its rule can no longer be stored.
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM carts WHERE id = 501"));
    db.Commit();
  }
  form->chkAutoPlace->setChecked(false);
  form->btnSaveAdvert->click();
  ASSERT_EQ(Prompter.Errors.size(), 1);
  EXPECT_TRUE(Prompter.Errors[0].startsWith(QStringLiteral("Could not save advert rules: "))) << Prompter.Errors[0].toStdString();
  EXPECT_EQ(form->GridAdverts->rowCount(), 3) << "the list is not reloaded after a failure";
  EXPECT_FALSE(GetAutoAdvertPlacementEnabled()) << "the switch is stored before the rule";
}

TARVO_DB_TEST_SUITE(AdvertsDialog);
