#pragma once
// The modal "Manage Shows" dialog: the list of shows with its four buttons stacked below it.
// What it decides lives in TShowManagerModel; this window shows the model's list and forwards
// clicks to it. The console opens it from its Scheduling menu and reloads nothing afterwards.

#include "uEditorDialog.h"
#include "uShowManager.h"

namespace tarvo {

class TShowManagerForm : public TListEditorForm {
public:
  static constexpr int FORM_WIDTH = 860;
  static constexpr int FORM_HEIGHT = 420;
  static constexpr int BUTTON_HEIGHT = 34;

  // Builds the window and loads the shows; raises what the first load raises.
  explicit TShowManagerForm(QWidget *AOwner = nullptr);

  void SetupGrid();
  void RefreshGrid();
  int SelectedShowIndex() const { return FModel.SelectedShowIndex(); }
  void AddShow();
  void EditShow();
  void DeleteShowClick();
  void GridDblClick() { EditShow(); }

  TShowManagerModel &Model() { return FModel; }

protected:
  void ShowModel() override;

private:
  TShowManagerModel FModel;
};

// Shows the dialog modally with AOwner as owner and frees it; true when something was saved.
bool OpenShowManagerDialog(QWidget *AOwner);

} // namespace tarvo
