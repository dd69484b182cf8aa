// labels: gui db mariadb
// The "Adverts" window, offscreen, on SQLite and MariaDB: its size, the rule shown in its
// controls and read back from them on "Save", mouse presses and the buttons on the requested
// grid, and "Manage" refreshing the advertisers. What the actions decide is tested on the
// model (tests/editors).

#include "../AdvertTestSupport.h"
#include "KeyTyping.h"
#include "uAdvertSchedulerForm.h"
#include "uCartStore.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const TDateTime NOW = ADVERT_TEST_NOW;

void SendMouse(QTableWidget *AGrid, int ARow, int ACol, Qt::MouseButton AButton, QEvent::Type AType)
{
  const QPointF pos = AGrid->visualRect(AGrid->model()->index(ARow, ACol)).center();
  const QPointF global = AGrid->viewport()->mapToGlobal(pos);
  QMouseEvent press(AType, pos, global, AButton, AButton, Qt::NoModifier);
  QApplication::sendEvent(AGrid->viewport(), &press);
  QMouseEvent release(QEvent::MouseButtonRelease, pos, global, AButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(AGrid->viewport(), &release);
}

class AdvertsWindow : public TAdvertCartsTest {
protected:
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

  bool ManageOpened = false;
};

} // namespace

TEST_P(AdvertsWindow, ShowsTheRuleAndSavesWhatTheControlsHold)
{
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 501);
  rule.Advertiser = QStringLiteral("Acme");
  rule.VariationGroup = QStringLiteral("cars");
  rule.RunStart = TDateTime::FromParts(2024, 4, 1, 6, 0);
  rule.RequestedGrid = GridWith({{0, QStringLiteral("2")}});
  SaveAdvertRule(rule);
  SetAutoAdvertPlacementEnabled(true);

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
  EXPECT_TRUE(form->chkRunStart->isChecked());
  EXPECT_EQ(form->deRunStart->text(), QStringLiteral("2024-04-01"));
  EXPECT_EQ(form->teRunStart->text(), QStringLiteral("06:00"));
  EXPECT_FALSE(form->chkRunEnd->isChecked());
  EXPECT_EQ(form->deRunEnd->text(), DateEntryText(NOW.Date()));
  EXPECT_EQ(form->teRunEnd->text(), QStringLiteral("23:59"));
  EXPECT_TRUE(form->chkAutoPlace->isChecked());
  EXPECT_EQ(Cell(*form, 1, 0), QStringLiteral("2"));

  // Choosing another row shows its rule.
  form->GridAdverts->setCurrentCell(0, 0);
  EXPECT_EQ(form->lblSelected->text(), QStringLiteral("Cart 500  Spot A"));
  EXPECT_EQ(form->cmbAdvertiser->currentText(), QString());
  form->GridAdverts->setCurrentCell(1, 0);

  form->cmbVariationGroup->setEditText(QStringLiteral(" promo "));
  form->edtCollisionTags->setText(QStringLiteral(" cars "));
  form->cmbPosition->setCurrentIndex(2);
  form->edtRepeatDelay->setText(QStringLiteral("20"));
  form->chkRemoved->setChecked(true);
  form->chkRunStart->setChecked(false);
  form->chkRunEnd->setChecked(true);
  TypeOver(form->deRunEnd, QStringLiteral("2024-05-09"));
  TypeOver(form->teRunEnd, QStringLiteral("07:15"));
  form->chkAutoPlace->setChecked(false);
  TypeCell(*form, 3, 9, QStringLiteral("3"));
  form->btnSaveAdvert->click();
  ASSERT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(" | ").toStdString();

  const TAdvertRuleDef saved = StoredRule(501);
  EXPECT_EQ(saved.VariationGroup, QStringLiteral("promo"));
  EXPECT_EQ(saved.CollisionTags, QStringLiteral("cars"));
  EXPECT_EQ(saved.PositionInBreak, QStringLiteral("last"));
  EXPECT_EQ(saved.RepeatDelayMinutes, 20);
  EXPECT_TRUE(saved.Removed);
  EXPECT_TRUE(saved.RunStart.IsZero());
  EXPECT_EQ(saved.RunEnd, TDateTime::FromParts(2024, 5, 9, 7, 15));
  EXPECT_EQ(saved.RequestedGrid, GridWith({{0, "2"}, {2 * 24 + 9, "3"}}));
  EXPECT_FALSE(GetAutoAdvertPlacementEnabled());
  EXPECT_EQ(form->GridAdverts->item(1, 6)->text(), QStringLiteral("Removed"));
  EXPECT_EQ(form->cmbVariationGroup->findText(QStringLiteral("promo")), 0) << "the groups are reloaded after a save";

  // The Cart column shows the largest cart number whole.
  EXPECT_GE(form->GridAdverts->columnWidth(0), form->fontMetrics().horizontalAdvance(QStringLiteral("9999999")) + 8);
}

// The run's dates and times and the requested cells keep every key typed; what is no date,
// no time of day or no number of plays is refused with its sentence when "Save" is pressed,
// and nothing is stored (the switch neither) while the window shows what was typed.
TEST_P(AdvertsWindow, TypedRunLimitsAndCellsAreRefusedWhenTheyDoNotRead)
{
  auto form = Make(500);
  const QStringList before = Dump();
  const QString endDate = QStringLiteral("The run's end date must be a real date written yyyy-mm-dd, like 2026-03-31.");
  const QString endTime =
      QStringLiteral("The run's end time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  const struct {
    QLineEdit *TAdvertSchedulerForm::*Field;
    const char *Typed;
    QString Message;
  } cases[] = {
      {&TAdvertSchedulerForm::deRunEnd, "2024-02-30", endDate}, {&TAdvertSchedulerForm::deRunEnd, "2024", endDate},
      {&TAdvertSchedulerForm::teRunEnd, "25:61", endTime},      {&TAdvertSchedulerForm::teRunEnd, "010000", endTime},
      {&TAdvertSchedulerForm::teRunEnd, "-1:00", endTime},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    Prompter.Messages.clear();
    form->chkRunEnd->setChecked(true);
    form->chkAutoPlace->setChecked(false);
    TypeOver(form.get()->*c.Field, QString::fromUtf8(c.Typed));
    ASSERT_EQ((form.get()->*c.Field)->text(), QString::fromUtf8(c.Typed)) << "every key is kept";
    form->btnSaveAdvert->click();
    EXPECT_EQ(Prompter.Messages, QStringList{c.Message});
    EXPECT_EQ((form.get()->*c.Field)->text(), QString::fromUtf8(c.Typed));
    Prompter.UnsavedAnswers = {uaDiscard}; // back to the rule as stored
    form->GridAdverts->setCurrentCell(1, 0);
    form->GridAdverts->setCurrentCell(0, 0);
  }
  Prompter.Messages.clear();
  TypeCell(*form, 2, 3, QStringLiteral("lots"));
  form->btnSaveAdvert->click();
  EXPECT_EQ(Prompter.Messages,
            QStringList{"The plays asked for Tue 03:00 must be a whole number from 1 to 99, X for one play, or left empty."});
  EXPECT_EQ(Cell(*form, 2, 3), QStringLiteral("lots"));
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertsWindow, MouseAndButtonsEditTheRequestedGrid)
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

  // Dragging a selection from Monday 00:00 to 02:00 selects the cells and changes none.
  const auto at = [grid](int ARow, int ACol) {
    return QPointF(grid->visualRect(grid->model()->index(ARow, ACol)).center());
  };
  QMouseEvent press(QEvent::MouseButtonPress, at(0, 0), grid->viewport()->mapToGlobal(at(0, 0)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &press);
  QMouseEvent move(QEvent::MouseMove, at(0, 2), grid->viewport()->mapToGlobal(at(0, 2)), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &move);
  QMouseEvent release(QEvent::MouseButtonRelease, at(0, 2), grid->viewport()->mapToGlobal(at(0, 2)), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &release);
  EXPECT_EQ((QStringList{Cell(*form, 1, 0), Cell(*form, 1, 1), Cell(*form, 1, 2)}), QStringList(3, QString()));
  EXPECT_EQ(grid->selectedRanges().value(0).columnCount(), 3);

  // "Add 1 Selected" and "Clear Selected" act on the selected cells.
  TypeCell(*form, 2, 1, QStringLiteral("3"));
  grid->clearSelection();
  grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 1), true);
  form->btnSetCells->click();
  EXPECT_EQ((QStringList{Cell(*form, 1, 0), Cell(*form, 1, 1), Cell(*form, 2, 0), Cell(*form, 2, 1)}),
            (QStringList{"1", "1", "1", "4"}));
  grid->clearSelection();
  grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 1), true);
  form->btnClearCells->click();
  EXPECT_EQ((QStringList{Cell(*form, 1, 0), Cell(*form, 1, 1), Cell(*form, 2, 0), Cell(*form, 2, 1)}),
            (QStringList{"", "", "1", "4"}));
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertsWindow, ManageRefreshesTheAdvertisersAndKeepsTheChoice)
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

// An edited rule is asked about before another rule takes the editor's place or the list is
// reloaded: Cancel keeps the edit and the row, Discard drops it, Save stores the rule edited
// (not the one chosen) and goes on. Another cell of the same row keeps the edit.
TEST_P(AdvertsWindow, ChoosingAnotherRuleOrRefreshAsksAboutTheEditFirst)
{
  const QString question =
      QStringLiteral("The advert rule of Cart 501  Spot B has changes that are not saved. Save first?");
  const auto tagsOf = [](int ACartID) { return StoredRule(ACartID).CollisionTags; };
  const struct {
    TUnsavedAnswer Answer;
    QString Selected;
    QString Tags;
    int Row;
    QString Stored;
  } cases[] = {
      {uaCancel, QStringLiteral("Cart 501  Spot B"), QStringLiteral("cars"), 1, QString()},
      {uaDiscard, QStringLiteral("Cart 500  Spot A"), QString(), 0, QString()},
      {uaSave, QStringLiteral("Cart 500  Spot A"), QString(), 0, QStringLiteral("cars")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Answer));
    auto form = Make(501);
    form->edtCollisionTags->setText(QStringLiteral("cars"));
    form->GridAdverts->setCurrentCell(1, 2);
    EXPECT_TRUE(Prompter.Questions.isEmpty());
    Prompter.UnsavedAnswers = {c.Answer};
    form->GridAdverts->setCurrentCell(0, 0);
    EXPECT_EQ(Prompter.Questions, QStringList{question});
    EXPECT_EQ(form->lblSelected->text(), c.Selected);
    EXPECT_EQ(form->edtCollisionTags->text(), c.Tags);
    EXPECT_EQ(form->GridAdverts->currentRow(), c.Row);
    EXPECT_EQ(tagsOf(501), c.Stored);
    EXPECT_EQ(tagsOf(500), QString());
    Prompter.Questions.clear();
  }

  // A press on another row with the mouse, answered Cancel, leaves the row of the rule in the
  // editor current and selected.
  {
    auto pressed = Make(501);
    pressed->show();
    pressed->edtCollisionTags->setText(QStringLiteral("boats"));
    Prompter.Questions.clear();
    Prompter.UnsavedAnswers = {uaCancel};
    SendMouse(pressed->GridAdverts, 0, 1, Qt::LeftButton, QEvent::MouseButtonPress);
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompter.Questions, QStringList{question});
    EXPECT_EQ(pressed->GridAdverts->currentRow(), 1);
    QList<int> rows;
    for (const QTableWidgetItem *item : pressed->GridAdverts->selectedItems())
      if (!rows.contains(item->row()))
        rows << item->row();
    EXPECT_EQ(rows, QList<int>{1});
    EXPECT_EQ(pressed->edtCollisionTags->text(), QStringLiteral("boats"));
    Prompter.Questions.clear();
  }

  auto form = Make(502);
  form->edtCollisionTags->setText(QStringLiteral("vans"));
  form->btnRefresh->click();
  EXPECT_EQ(Prompter.Questions.size(), 1);
  EXPECT_EQ(form->edtCollisionTags->text(), QStringLiteral("vans"));
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(" | ").toStdString();
}

// Without an advert cart the caption "No advert carts found" is no rule's name, and what is
// typed belongs to no rule: Save has nowhere to store it, so closing asks nothing.
TEST_P(AdvertsWindow, WithNoAdvertCartsTypingLeavesNothingToAskAbout)
{
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM carts WHERE id >= 500"));
    db.Commit();
  }
  auto form = Make();
  form->show();
  EXPECT_EQ(form->lblSelected->text(), QStringLiteral("No advert carts found"));
  form->edtCollisionTags->setText(QStringLiteral("bread"));
  form->reject();
  EXPECT_EQ(Prompter.Questions, QStringList());
  EXPECT_FALSE(form->isVisible());
}

TARVO_DB_TEST_SUITE(AdvertsWindow);
