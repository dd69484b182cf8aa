#pragma once
// What the "Manage Shows" dialog knows and decides, apart from its window: the shows as
// loaded, the current row, and the add, edit and delete actions with their prompt chain. The
// store's exceptions pass through unchanged (the window shows them) and leave the list as it
// was.

#include "uClockTypes.h"

#include <QStringList>

namespace tarvo {

class TShowManagerModel {
public:
  // Reloads the shows; the current row stays, moved onto the last row of a shorter list.
  void RefreshGrid();
  // The show on the current row, or -1.
  int SelectedShowIndex() const;
  // Name, host, music note, type and default clock, one prompt each; true when every prompt
  // was confirmed, and only then is AShow changed.
  bool PromptForShow(TShowDef &AShow);
  void AddShow();
  void EditShow();
  void DeleteShowClick();

  // The cells of one grid row: name, host, music, type caption, default clock.
  static QStringList ShowRowTexts(const TShowDef &AShow);

  // Whether anything was written since the dialog opened.
  bool Saved() const { return FSaved; }

  TShowArray Shows;
  int Row = 0; // current data row (0 = first show)

private:
  void SaveAndRefresh(TShowDef &AShow);
  bool FSaved = false;
};

} // namespace tarvo
