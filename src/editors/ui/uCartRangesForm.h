#pragma once
// The modal "Manage Cart Ranges" dialog: the list of cart ranges with its buttons side by side
// below it. What it decides lives in TCartRangeManagerModel; this window shows the model's
// list and forwards clicks to it. The console opens it from its Scheduling menu and reloads
// its ranges, cart wall and news bed afterwards.

#include "uCartRangeManager.h"
#include "uEditorDialog.h"

namespace tarvo {

class TCartRangesForm : public TListEditorForm {
public:
  static constexpr int FORM_WIDTH = 980;
  static constexpr int FORM_HEIGHT = 460;
  static constexpr int BOTTOM_PANEL_HEIGHT = 42;

  // Builds the window and loads the ranges; raises what the first load raises.
  explicit TCartRangesForm(QWidget *AOwner = nullptr);

  void SetupGrid();
  void RefreshGrid();
  int SelectedRangeIndex() const { return FModel.SelectedRangeIndex(); }
  void AddRange();
  void EditRange();
  void DeleteRangeClick();
  void GridDblClick() { EditRange(); }

  TCartRangeManagerModel &Model() { return FModel; }

protected:
  void ShowModel() override;

private:
  TCartRangeManagerModel FModel;
};

// Shows the dialog modally with AOwner as owner and frees it; true when something was saved.
bool OpenCartRangesDialog(QWidget *AOwner);

} // namespace tarvo
