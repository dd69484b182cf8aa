/*
 * Builds the Manage Shows window around a TShowManagerModel. The constructor lays out the grid and
 * its stacked buttons, keeps the model's Row in step with the grid's current row, and then loads
 * the list. Each button passes its action to the model through RunModelAction. ShowModel redraws
 * the grid from the model's Shows and Row.
 */
#include "uShowManagerForm.h"

#include "uEditorWidgets.h"

#include <QApplication>
#include <QTableWidget>

namespace tarvo {

TShowManagerForm::TShowManagerForm(QWidget *AOwner) : TListEditorForm(AOwner)
{
  PrepareEditorDialog(this, QStringLiteral("Manage Shows"), FORM_WIDTH, FORM_HEIGHT, true, QApplication::windowIcon());
  // The Edit button goes through GridDblClick, which calls EditShow, so the button and a
  // double-click on a row run the same action.
  BuildListLayout({QStringLiteral("Add Show"), QStringLiteral("Edit Show"), QStringLiteral("Delete Show"),
                   QStringLiteral("Close")},
                  {.StackedButtonHeight = BUTTON_HEIGHT}, [this] { AddShow(); }, [this] { GridDblClick(); },
                  [this] { DeleteShowClick(); });
  SetupGrid();
  // Every change of the grid's current row is written straight into FModel.Row, so the model's
  // Edit and Delete act on the row the user last moved to.
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { FModel.Row = ARow; });
  RefreshGrid();
}

void TShowManagerForm::SetupGrid()
{
  SetupRowSelectGrid(Grid,
                     {QStringLiteral("Name"), QStringLiteral("Host"), QStringLiteral("Music"), QStringLiteral("Type"),
                      QStringLiteral("Default Clock")},
                     {190, 140, 140, 100, 230});
  StyleEditorGrid(Grid, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
}

void TShowManagerForm::ShowModel()
{
  // Each show's cells come from TShowManagerModel::ShowRowTexts, and FModel.Row is passed along
  // with them as the row to show as current.
  ShowListRows(Grid, ListRowTexts(FModel.Shows, &TShowManagerModel::ShowRowTexts), FModel.Row);
}

void TShowManagerForm::RefreshGrid()
{
  FModel.RefreshGrid();
  ShowModel();
}

void TShowManagerForm::AddShow() { RunModelAction([this] { FModel.AddShow(); }); }
void TShowManagerForm::EditShow() { RunModelAction([this] { FModel.EditShow(); }); }
void TShowManagerForm::DeleteShowClick() { RunModelAction([this] { FModel.DeleteShowClick(); }); }

bool OpenShowManagerDialog(QWidget *AOwner) { return ExecEditorDialog<TShowManagerForm>(AOwner); }

} // namespace tarvo
