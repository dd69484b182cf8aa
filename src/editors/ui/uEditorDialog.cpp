/*
 * Supplies the shared behaviour of the editor dialogs. A close query lets the window close and
 * turns any non-accepted result into Rejected, and a wrapper runs a model action and then redraws,
 * each under its own guard. It also builds the grid-and-four-buttons list layout and writes row
 * texts into a list grid. BuildListLayout must run before anything uses Grid or the button
 * members, which stay null until then.
 */
#include "uEditorDialog.h"

#include "uEditorWidgets.h"
#include "uExceptionGuard.h"
#include "uScreenFit.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvo {

namespace {

constexpr int PANEL_BUTTON_LEFT = 8;
constexpr int PANEL_BUTTON_WIDTH = 110;
constexpr int PANEL_BUTTON_HEIGHT = 28;
constexpr int PANEL_BUTTON_GAP = 8;

} // namespace

void TEditorDialog::FormCloseQueryHandler(bool &ACanClose)
{
  ACanClose = true;
  // Accepted survives a close; any other result, set or not, becomes Rejected, so the caller of
  // exec sees Cancel.
  if (result() != QDialog::Accepted)
    setResult(QDialog::Rejected);
}

void TEditorDialog::closeEvent(QCloseEvent *AEvent)
{
  bool canClose = true;
  FormCloseQueryHandler(canClose);
  if (!canClose) {
    AEvent->ignore();
    return;
  }
  QDialog::closeEvent(AEvent);
}

void TEditorDialog::RunModelAction(const std::function<void()> &AAction)
{
  // Each call has its own guard, so ShowModel still runs when the action raises, and the grid
  // shows the model as the failed action left it.
  GuardedCall(QString(), AAction);
  GuardedCall(QString(), [this] { ShowModel(); });
}

void TListEditorForm::BuildListLayout(const QStringList &ACaptions, const TButtonLayout &AButtons,
                                       const std::function<void()> &AAdd, const std::function<void()> &AEdit,
                                       const std::function<void()> &ADelete)
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Grid = new QTableWidget(this);
  layout->addWidget(Grid, 1);

  QList<QPushButton *> buttons;
  if (AButtons.PanelHeight > 0) {
    BottomPanel = NewEditorPanel(this, AButtons.PanelColor);
    BottomPanel->setFixedHeight(AButtons.PanelHeight);
    layout->addWidget(BottomPanel);
    // Centres the buttons vertically in the panel: a 44-pixel panel gives (44 - 28) / 2 = 8 pixels
    // from the top.
    const int top = (AButtons.PanelHeight - PANEL_BUTTON_HEIGHT) / 2;
    // Buttons sit left to right, 110 + 8 = 118 pixels apart: the third (i = 2) starts at 8 + 2 *
    // 118 = 244.
    for (int i = 0; i < ACaptions.size(); ++i)
      buttons << NewEditorButton(BottomPanel, ACaptions[i], PANEL_BUTTON_LEFT + i * (PANEL_BUTTON_WIDTH + PANEL_BUTTON_GAP),
                                 top, PANEL_BUTTON_WIDTH, PANEL_BUTTON_HEIGHT);
    HoldChildrenInWidth(BottomPanel, PANEL_BUTTON_LEFT);
  } else {
    for (const QString &caption : ACaptions) {
      // A stacked button takes the form's width at build time and the height given in AButtons;
      // the layout then stretches it across.
      buttons << NewEditorButton(this, caption, 0, 0, width(), AButtons.StackedButtonHeight);
      buttons.last()->setFixedHeight(AButtons.StackedButtonHeight);
      layout->addWidget(buttons.last());
    }
  }
  // Captions map to buttons by position, the first being Add and the fourth Close; value() yields
  // null for any index past the captions given.
  BtnAdd = buttons.value(0);
  BtnEdit = buttons.value(1);
  BtnDelete = buttons.value(2);
  BtnClose = buttons.value(3);
  connect(BtnAdd, &QPushButton::clicked, this, AAdd);
  connect(BtnEdit, &QPushButton::clicked, this, AEdit);
  connect(BtnDelete, &QPushButton::clicked, this, ADelete);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  // The lambda holds its own copy of AEdit, so a double click still edits after this call has
  // returned.
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [AEdit](int, int) { AEdit(); });
}

void ShowListRows(QTableWidget *AGrid, const QList<QStringList> &ARows, int ACurrentRow, int AFixedColumns)
{
  // Blocked signals keep listeners to the current cell from seeing the rows half rebuilt.
  const QSignalBlocker blocker(AGrid);
  AGrid->clearContents();
  // At least one row always remains, so an empty list shows one blank row and the clamp below has
  // a valid range: with three records and ACurrentRow 5, row 2 becomes current.
  AGrid->setRowCount(static_cast<int>(std::max<qsizetype>(1, ARows.size())));
  for (int row = 0; row < ARows.size(); ++row)
    for (int col = 0; col < ARows[row].size() && col < AGrid->columnCount(); ++col)
      AGrid->setItem(row, col, new QTableWidgetItem(ARows[row][col]));
  for (int row = 0; row < AGrid->rowCount(); ++row)
    for (int col = 0; col < AFixedColumns && col < AGrid->columnCount(); ++col) {
      // The fixed-column background is carried by an item, so empty cells (the blank row, short
      // records) first get an empty item.
      if (AGrid->item(row, col) == nullptr)
        AGrid->setItem(row, col, new QTableWidgetItem());
      AGrid->item(row, col)->setBackground(QColor::fromRgb(EDITOR_GRID_FIXED_COLOR));
    }
  AGrid->setCurrentCell(std::clamp(ACurrentRow, 0, AGrid->rowCount() - 1), 0);
}

} // namespace tarvo
