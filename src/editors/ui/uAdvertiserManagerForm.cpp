/*
 * Builds the "Advertisers" window around a TAdvertiserManagerModel: a three-column grid above a
 * strip of Add, Edit, Delete and Close buttons. Each button action calls the model method of the
 * same name and then redraws the whole grid from the model's Advertisers and Row through ShowGrid,
 * so the window holds no list of its own. As the user moves through the grid, its current row is
 * copied back into the model's Row. OpenAdvertiserManagerDialog runs the window modally and
 * returns the model's Saved flag.
 */
#include "uAdvertiserManagerForm.h"

#include "uEditorWidgets.h"
#include "uExceptionGuard.h"
#include "uScreenFit.h"

#include <QApplication>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace tarvo {

TAdvertiserManagerForm::TAdvertiserManagerForm(QWidget *AOwner) : QDialog(AOwner)
{
  PrepareEditorDialog(this, QStringLiteral("Advertisers"), FORM_WIDTH, FORM_HEIGHT, true, QApplication::windowIcon());
  BuildLayout();
  RefreshGrid();
}

void TAdvertiserManagerForm::BuildLayout()
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  Grid = new QTableWidget(this);
  SetupRowSelectGrid(Grid, {QStringLiteral("ID"), QStringLiteral("Advertiser"), QStringLiteral("Notes")}, {60, 230, 360});
  StyleEditorGrid(Grid, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
  // The model's Row follows the grid's current row, so the model's Edit and Delete act on the row
  // the user sees selected.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { FModel.Row = ARow; });
  layout->addWidget(Grid, 1);

  pnlButtons = NewEditorPanel(this, EDITOR_WINDOW_COLOR);
  pnlButtons->setFixedHeight(48);
  layout->addWidget(pnlButtons);
  btnAdd = NewEditorButton(pnlButtons, QStringLiteral("Add"), 10, 9, 84, 30);
  btnEdit = NewEditorButton(pnlButtons, QStringLiteral("Edit"), 102, 9, 84, 30);
  btnDelete = NewEditorButton(pnlButtons, QStringLiteral("Delete"), 194, 9, 84, 30);
  btnClose = NewEditorButton(pnlButtons, QStringLiteral("Close"), 286, 9, 84, 30);
  HoldChildrenInWidth(pnlButtons, 10);
  // Add, Edit and Delete run through GuardedCall with an empty title; Close is not wrapped and
  // only rejects the dialog.
  connect(btnAdd, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { AddClick(); }); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { EditClick(); }); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { DeleteClick(); }); });
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TAdvertiserManagerForm::ShowGrid()
{
  // Signals stay blocked while the grid is rebuilt, so shrinking the row count or setting the
  // current cell does not reach the currentCellChanged handler and overwrite the Row the model
  // chose.
  const QSignalBlocker blocker(Grid);
  Grid->clearContents();
  // One empty row stands in for a list without advertisers.
  Grid->setRowCount(std::max<int>(1, static_cast<int>(FModel.Advertisers.size())));
  for (int row = 0; row < FModel.Advertisers.size(); ++row) {
    const TAdvertiserDef &advertiser = FModel.Advertisers[row];
    Grid->setItem(row, 0, new QTableWidgetItem(QString::number(advertiser.ID)));
    Grid->setItem(row, 1, new QTableWidgetItem(advertiser.Name));
    Grid->setItem(row, 2, new QTableWidgetItem(advertiser.Notes));
  }
  // A negative Row clears the current cell; with no advertisers and Row -1, the one placeholder
  // row stays unselected.
  if (FModel.Row >= 0)
    Grid->setCurrentCell(FModel.Row, 0);
  else
    Grid->setCurrentCell(-1, -1);
}

void TAdvertiserManagerForm::RefreshGrid()
{
  FModel.RefreshGrid();
  ShowGrid();
}

int TAdvertiserManagerForm::SelectedIndex() const { return FModel.SelectedIndex(); }

void TAdvertiserManagerForm::AddClick()
{
  FModel.AddClick();
  ShowGrid();
}

void TAdvertiserManagerForm::EditClick()
{
  FModel.EditClick();
  ShowGrid();
}

void TAdvertiserManagerForm::DeleteClick()
{
  FModel.DeleteClick();
  ShowGrid();
}

bool OpenAdvertiserManagerDialog(QWidget *AOwner)
{
  // The unique_ptr frees the dialog when the function returns, after the Saved flag has been read
  // from its model.
  const auto form = std::make_unique<TAdvertiserManagerForm>(AOwner);
  form->exec();
  return form->Model().Saved();
}

} // namespace tarvo
