#pragma once
// The editor tests' support, and what the window tests add to it: the texts of a grid row.

#include "../EditorTestSupport.h"

#include <QTableWidget>

namespace tarvo::test {

// The texts of one data row of a list grid (empty texts for cells without an item).
inline QStringList GridRow(const QTableWidget *AGrid, int ARow)
{
  QStringList cells;
  for (int col = 0; col < AGrid->columnCount(); ++col) {
    const QTableWidgetItem *item = AGrid->item(ARow, col);
    cells << (item ? item->text() : QString());
  }
  return cells;
}

} // namespace tarvo::test
