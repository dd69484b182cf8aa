#pragma once
// The modal "Manage Clocks" dialog: the clocks above, the selected clock's items and category
// goals below, each list with its add, edit and delete buttons. What it decides lives in
// TClockManagerModel; this window shows the model's lists and forwards clicks to it. The
// console opens it from its Scheduling menu and reloads nothing afterwards.

#include "uClockManager.h"
#include "uEditorDialog.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace tarvo {

class TClockManagerForm : public TEditorDialog {
public:
  static constexpr int FORM_WIDTH = 1180;
  static constexpr int FORM_HEIGHT = 760;
  static constexpr int CLOCKS_PANEL_HEIGHT = 220;
  static constexpr int ITEMS_PANEL_WIDTH = 760;
  static constexpr int BUTTON_STRIP_HEIGHT = 38;
  static constexpr int GRID_TOP = 28;

  // Builds the window and loads the clocks; raises what the first load raises.
  explicit TClockManagerForm(QWidget *AOwner = nullptr);

  void RefreshClocks();
  void RefreshDetails();
  int SelectedClockIndex() const { return FModel.SelectedClockIndex(); }
  int SelectedItemIndex() const { return FModel.SelectedItemIndex(); }
  int SelectedGoalIndex() const { return FModel.SelectedGoalIndex(); }
  // The clock grid's current row became ARow (0 = first clock).
  void ClocksSelectCell(int ARow);

  void AddClock();
  void EditClock();
  void DeleteClockClick();
  void AddItem();
  void EditItem();
  void DeleteItemClick();
  void AddGoal();
  void EditGoal();
  void DeleteGoalClick();

  TClockManagerModel &Model() { return FModel; }

  QWidget *pnlClocks = nullptr;
  QWidget *pnlDetails = nullptr;
  QWidget *pnlItems = nullptr;
  QWidget *pnlGoals = nullptr;
  QTableWidget *GridClocks = nullptr;
  QTableWidget *GridItems = nullptr;
  QTableWidget *GridGoals = nullptr;
  QPushButton *BtnAddClock = nullptr;
  QPushButton *BtnEditClock = nullptr;
  QPushButton *BtnDeleteClock = nullptr;
  QPushButton *BtnAddItem = nullptr;
  QPushButton *BtnEditItem = nullptr;
  QPushButton *BtnDeleteItem = nullptr;
  QPushButton *BtnAddGoal = nullptr;
  QPushButton *BtnEditGoal = nullptr;
  QPushButton *BtnDeleteGoal = nullptr;
  QPushButton *BtnClose = nullptr;

protected:
  // Both the clocks and the details.
  void ShowModel() override;

private:
  void BuildLayout();
  void SetupClockGrid();
  void SetupItemGrid();
  void SetupGoalGrid();
  // Title label, grid and button strip of one list panel.
  QTableWidget *BuildListPanel(QWidget *APanel, const QString &ATitle, QWidget *&AStrip);
  void ShowDetails();

  TClockManagerModel FModel;
};

// Shows the dialog modally with AOwner as owner and frees it; true when something was saved.
bool OpenClockManagerDialog(QWidget *AOwner);

} // namespace tarvo
