#pragma once
// Row bookkeeping shared by the editors' list grids. A grid shows one row per record under its
// title row and always at least one data row, so an empty list shows one empty row. Rows here
// count data rows from 0 (the first record); the grid keeps its current row number across a
// reload, moved onto the last row when the list became shorter.

#include <QtGlobal>
#include <algorithm>

namespace tarvo {

// The record index of a data row, or -1 when the row holds no record.
inline int ListRowIndex(int ARow, qsizetype ACount) { return ARow >= 0 && ARow < ACount ? ARow : -1; }

// The current row after a reload to ACount records.
inline int KeepListRow(int ARow, qsizetype ACount)
{
  const int rows = static_cast<int>(std::max<qsizetype>(1, ACount));
  return std::clamp(ARow, 0, rows - 1);
}

} // namespace tarvo
