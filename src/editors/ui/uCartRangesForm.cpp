#include "uCartRangesForm.h"

#include "uEditorWidgets.h"

#include <QApplication>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace tarvo {

TCartRangesForm::TCartRangesForm(QWidget *AOwner) : TEditorDialog(AOwner)
{
  PrepareEditorDialog(this, QStringLiteral("Manage Cart Ranges"), FORM_WIDTH, FORM_HEIGHT, true,
                      QApplication::windowIcon());
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  Grid = new QTableWidget(this);
  layout->addWidget(Grid, 1);
  SetupGrid();

  BottomPanel = NewEditorPanel(this, EDITOR_WINDOW_COLOR);
  BottomPanel->setFixedHeight(BOTTOM_PANEL_HEIGHT);
  layout->addWidget(BottomPanel);
  BtnAdd = NewEditorButton(BottomPanel, QStringLiteral("Add Range"), 8, 7, 110, 28);
  BtnEdit = NewEditorButton(BottomPanel, QStringLiteral("Edit Range"), 126, 7, 110, 28);
  BtnDelete = NewEditorButton(BottomPanel, QStringLiteral("Delete Range"), 244, 7, 110, 28);
  BtnClose = NewEditorButton(BottomPanel, QStringLiteral("Close"), 362, 7, 90, 28);

  connect(BtnAdd, &QPushButton::clicked, this, &TCartRangesForm::AddRange);
  connect(BtnEdit, &QPushButton::clicked, this, &TCartRangesForm::EditRange);
  connect(BtnDelete, &QPushButton::clicked, this, &TCartRangesForm::DeleteRangeClick);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { FModel.Row = ARow; });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) { GridDblClick(); });

  RefreshGrid();
}

void TCartRangesForm::SetupGrid()
{
  SetupRowSelectGrid(Grid,
                     {QStringLiteral("Name"), QStringLiteral("Range"), QStringLiteral("Type"), QStringLiteral("Category"),
                      QStringLiteral("Stretch"), QStringLiteral("Shrink")},
                     {170, 150, 90, 170, 90, 90});
  StyleEditorGrid(Grid, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
}

// The name column is the grid's fixed column and looks like the title row.
void TCartRangesForm::ShowGrid()
{
  ShowListRows(Grid, ListRowTexts(FModel.Ranges, &TCartRangeManagerModel::RangeRowTexts), FModel.Row, 1);
}

void TCartRangesForm::RefreshGrid()
{
  FModel.RefreshGrid();
  ShowGrid();
}

void TCartRangesForm::RunModelAction(void (TCartRangeManagerModel::*AAction)())
{
  RunEditorAction([this, AAction] { (FModel.*AAction)(); }, [this] { ShowGrid(); });
}

void TCartRangesForm::AddRange() { RunModelAction(&TCartRangeManagerModel::AddRange); }
void TCartRangesForm::EditRange() { RunModelAction(&TCartRangeManagerModel::EditRange); }
void TCartRangesForm::DeleteRangeClick() { RunModelAction(&TCartRangeManagerModel::DeleteRangeClick); }

bool OpenCartRangesDialog(QWidget *AOwner)
{
  const auto form = std::make_unique<TCartRangesForm>(AOwner);
  form->exec();
  return form->Model().Saved();
}

} // namespace tarvo
