#pragma once
// The modal "Advertisers" dialog: the list of advertisers with add, edit and delete. The
// console opens it from its Scheduling menu, the "Adverts" dialog from its "Manage" button.
// What it decides lives in TAdvertiserManagerModel.

#include "uAdvertiserManager.h"

#include <QDialog>

class QPushButton;
class QTableWidget;

namespace tarvo {

class TAdvertiserManagerForm : public QDialog {
public:
  static constexpr int FORM_WIDTH = 720;
  static constexpr int FORM_HEIGHT = 520;

  // Builds the window and loads the list.
  explicit TAdvertiserManagerForm(QWidget *AOwner = nullptr);

  void RefreshGrid();
  int SelectedIndex() const;
  void AddClick();
  void EditClick();
  void DeleteClick();

  TAdvertiserManagerModel &Model() { return FModel; }

  QTableWidget *Grid = nullptr;
  QWidget *pnlButtons = nullptr;
  QPushButton *btnAdd = nullptr;
  QPushButton *btnEdit = nullptr;
  QPushButton *btnDelete = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void BuildLayout();
  void ShowGrid();

  TAdvertiserManagerModel FModel;
};

// Shows the dialog modally with AOwner as owner; true when an advertiser was saved or deleted.
bool OpenAdvertiserManagerDialog(QWidget *AOwner);

} // namespace tarvo
