#pragma once
// What the "Manage Cart Ranges" dialog knows and decides, apart from its window: the ranges
// as loaded, the current row, and the add, edit and delete actions with their prompt chain.
// The store's exceptions pass through unchanged (the window shows them) and leave the list as
// it was.

#include "uCartRanges.h"

#include <QStringList>

namespace tarvo {

// The caption of a range's default item type, compared without regard to case; anything
// unknown reads as "Song".
QString ItemTypeCaptionLocal(const QString &AType);

class TCartRangeManagerModel {
public:
  // Reloads the ranges; the current row stays, moved onto the last row of a shorter list.
  void RefreshGrid();
  // The range on the current row, or -1.
  int SelectedRangeIndex() const;
  // Name, start, end, type, category, stretch switch and both limits, one prompt each; true
  // when every prompt was confirmed, and only then is ARange changed.
  bool PromptForRange(TCartRangeDef &ARange);
  void AddRange();
  void EditRange();
  void DeleteRangeClick();

  // The cells of one grid row: name, "start - end", type caption, category, stretch, shrink.
  static QStringList RangeRowTexts(const TCartRangeDef &ARange);

  // Whether anything was written since the dialog opened.
  bool Saved() const { return FSaved; }

  TCartRangeArray Ranges;
  int Row = 0; // current data row (0 = first range)

private:
  void SaveAndRefresh(TCartRangeDef &ARange);
  bool FSaved = false;
};

} // namespace tarvo
