#pragma once
// The modal "Users" window: the list of users and an editor to add one, rename one, change a
// password or role, and delete one. The console opens it for administrators only. What it
// decides lives in TUserManagerModel; the window copies its controls into the model before
// each action and shows the model afterwards.

#include "uUnsavedWork.h"
#include "uUserManager.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvo {

class TUserManagerForm : public QDialog {
public:
  static constexpr int FORM_WIDTH = 720;
  static constexpr int FORM_HEIGHT = 500;

  // Builds the window and loads the list.
  // AActingUserID: the administrator logged in, for whom every change is made.
  explicit TUserManagerForm(QWidget *AOwner = nullptr, int AActingUserID = 0);

  void LoadUsers();
  void ClearEditor();
  void GridSelectCell(int ACol, int ARow);
  void NewClick();
  void SaveClick();
  void DeleteClick();
  void CloseClick();
  // Close, Escape and the close box: a user edited and not saved is asked about first, as he
  // is before another user is chosen (GridSelectCell) or a new one started (NewClick).
  void reject() override;

  TUserManagerModel &Model() { return FModel; }

  QWidget *pnlMain = nullptr;
  QLabel *lblTitle = nullptr;
  QTableWidget *gridUsers = nullptr;
  QLabel *lblUser = nullptr;
  QLabel *lblPass = nullptr;
  QLabel *lblRole = nullptr;
  QLineEdit *edtUser = nullptr;
  QLineEdit *edtPass = nullptr;
  QComboBox *cmbRole = nullptr;
  QPushButton *btnNew = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnDelete = nullptr;
  QPushButton *btnClose = nullptr;

private:
  void BuildLayout();
  void ReadEditor();
  void ShowEditor();
  // The same, as what is stored: nothing in it is unsaved work.
  void ShowStoredEditor();
  void ShowList();
  // The grid's row of the user AUserID, -1 when the list does not hold him.
  int RowOfUser(int AUserID) const;
  // An administrator who took his own admin rights has nothing more to do here.
  void CloseWhenNoLongerAdmin();
  // Saves the user in the editor; false when it was refused (the reason shown).
  bool StoreUser();

  TUserManagerModel FModel;
  TUnsavedWork FUnsaved;
};

// Shows the window modally with AOwner as owner; true when a user was saved or deleted.
bool OpenUserManagerDialog(QWidget *AOwner, int AActingUserID);

} // namespace tarvo
