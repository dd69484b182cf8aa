#pragma once
// What the "Advertisers" dialog knows and decides, apart from its window: the list of
// advertisers and the add, edit and delete actions with their prompts. Names and notes are
// asked one at a time through Prompter(); a failed save or delete is shown with its prefix.

#include "uAdvertStore.h"

namespace tarvo {

inline const QString ADVERTISER_NAME_REQUIRED = QStringLiteral("Enter an advertiser name.");

class TAdvertiserManagerModel {
public:
  // Reloads the list; the first advertiser is selected when there is one.
  void RefreshGrid();
  // The selected advertiser, or -1.
  int SelectedIndex() const;
  // Name, then notes, of AAdvertiser. False on Cancel at the name or for a blank name (after a
  // warning); Cancel at the notes keeps the old notes.
  bool PromptForAdvertiser(TAdvertiserDef &AAdvertiser);
  void AddClick();
  void EditClick();
  void DeleteClick();

  // Whether anything was written since the dialog opened.
  bool Saved() const { return FSaved; }

  TAdvertiserArray Advertisers;
  int Row = -1; // selected grid row, 0 = first advertiser

private:
  void SaveAndRefresh(TAdvertiserDef &AAdvertiser);
  bool FSaved = false;
};

} // namespace tarvo
