/*
 * Builds the "Manage Cart Ranges" window on the shared list-editor base. BuildListLayout creates
 * the grid and four buttons and takes three callbacks: add, edit (through GridDblClick) and
 * delete. Each model action runs through RunModelAction, and ShowModel redraws the rows from
 * FModel.Ranges and FModel.Row.
 */
#include "uCartRangesForm.h"

#include "uEditorWidgets.h"

#include <QApplication>
#include <QTableWidget>

namespace tarvo {

TCartRangesForm::TCartRangesForm(QWidget *AOwner) : TListEditorForm(AOwner)
{
  PrepareEditorDialog(this, QStringLiteral("Manage Cart Ranges"), FORM_WIDTH, FORM_HEIGHT, true,
                      QApplication::windowIcon());
  BuildListLayout({QStringLiteral("Add Range"), QStringLiteral("Edit Range"), QStringLiteral("Delete Range"),
                   QStringLiteral("Close")},
                  {.PanelHeight = BOTTOM_PANEL_HEIGHT, .PanelColor = EDITOR_WINDOW_COLOR}, [this] { AddRange(); },
                  [this] { GridDblClick(); }, [this] { DeleteRangeClick(); });
  SetupGrid();
  // This connection can only be made here, after BuildListLayout has created Grid; from then on
  // the model's Row follows the grid's current row.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { FModel.Row = ARow; });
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
void TCartRangesForm::ShowModel()
{
  // RangeRowTexts gives the cell texts for each range; FModel.Row becomes the current row again,
  // and the final 1 is the number of fixed columns.
  ShowListRows(Grid, ListRowTexts(FModel.Ranges, &TCartRangeManagerModel::RangeRowTexts), FModel.Row, 1);
}

void TCartRangesForm::RefreshGrid()
{
  FModel.RefreshGrid();
  ShowModel();
}

void TCartRangesForm::AddRange() { RunModelAction([this] { FModel.AddRange(); }); }
void TCartRangesForm::EditRange() { RunModelAction([this] { FModel.EditRange(); }); }
void TCartRangesForm::DeleteRangeClick() { RunModelAction([this] { FModel.DeleteRangeClick(); }); }

bool OpenCartRangesDialog(QWidget *AOwner) { return ExecEditorDialog<TCartRangesForm>(AOwner); }

} // namespace tarvo
