#include "uEditorDialog.h"

#include "uEditorWidgets.h"
#include "uExceptionGuard.h"

#include <QCloseEvent>
#include <QSignalBlocker>
#include <QTableWidget>

namespace tarvo {

void TEditorDialog::FormCloseQueryHandler(bool &ACanClose)
{
  ACanClose = true;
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

void ShowListRows(QTableWidget *AGrid, const QList<QStringList> &ARows, int ACurrentRow, int AFixedColumns)
{
  const QSignalBlocker blocker(AGrid);
  AGrid->clearContents();
  AGrid->setRowCount(static_cast<int>(std::max<qsizetype>(1, ARows.size())));
  for (int row = 0; row < ARows.size(); ++row)
    for (int col = 0; col < ARows[row].size() && col < AGrid->columnCount(); ++col)
      AGrid->setItem(row, col, new QTableWidgetItem(ARows[row][col]));
  for (int row = 0; row < AGrid->rowCount(); ++row)
    for (int col = 0; col < AFixedColumns && col < AGrid->columnCount(); ++col) {
      if (AGrid->item(row, col) == nullptr)
        AGrid->setItem(row, col, new QTableWidgetItem());
      AGrid->item(row, col)->setBackground(QColor::fromRgb(EDITOR_GRID_FIXED_COLOR));
    }
  AGrid->setCurrentCell(std::clamp(ACurrentRow, 0, AGrid->rowCount() - 1), 0);
}

void RunEditorAction(const std::function<void()> &AAction, const std::function<void()> &AAfter)
{
  GuardedCall(QString(), AAction);
  GuardedCall(QString(), AAfter);
}

} // namespace tarvo
