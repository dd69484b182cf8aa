#include "uUserManagerForm.h"

#include "uEditorWidgets.h"
#include "uExceptionGuard.h"
#include "uUserAuth.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <memory>

namespace tarvo {

namespace {

constexpr unsigned USER_EDIT_COLOR = 0x181818;
// Asked before the editor's user is closed or replaced, with how the question ends.

QIcon UserManagerIcon()
{
  QIcon icon;
  LoadIconFromExeFolder(&icon);
  return icon.isNull() ? QApplication::windowIcon() : icon;
}

} // namespace

TUserManagerForm::TUserManagerForm(QWidget *AOwner, int AActingUserID)
    : QDialog(AOwner), FModel(AActingUserID),
      FUnsaved(this, QStringLiteral("Users"), QStringLiteral("Save"),
               [] { return QStringLiteral("The user in the editor has changes that are not saved."); },
               [this] { return StoreUser(); })
{
  PrepareEditorDialog(this, QStringLiteral("Tarvo - Users"), FORM_WIDTH, FORM_HEIGHT, false, UserManagerIcon());
  BuildLayout();
  FModel.FSelectedUserID = 0;
  LoadUsers();
}

void TUserManagerForm::BuildLayout()
{
  pnlMain = NewEditorPanel(this, EDITOR_WINDOW_COLOR);
  pnlMain->setGeometry(0, 0, FORM_WIDTH, FORM_HEIGHT);

  lblTitle = NewEditorLabel(pnlMain, QStringLiteral("Users"), 18, 14, true);
  QFont titleFont = lblTitle->font();
  titleFont.setPointSize(15);
  lblTitle->setFont(titleFont);
  lblTitle->adjustSize();

  gridUsers = new QTableWidget(pnlMain);
  gridUsers->setGeometry(18, 50, 430, 370);
  SetupRowSelectGrid(gridUsers, {QStringLiteral("ID"), QStringLiteral("Username"), QStringLiteral("Type")}, {45, 230, 120});
  StyleEditorGrid(gridUsers, 0x181818, EDITOR_GRID_FIXED_COLOR, 0x404040);
  // A press on a row selects it even when it is already the current one (after "New").
  connect(gridUsers, &QTableWidget::currentCellChanged, this,
          [this](int ARow, int ACol, int, int) { GuardedCall(QString(), [&] { GridSelectCell(ACol, ARow + 1); }); });
  // A press that the question about unsaved work turned back has left the current row as it
  // was: it opens nothing.
  connect(gridUsers, &QTableWidget::cellPressed, this, [this](int ARow, int ACol) {
    if (ARow == gridUsers->currentRow())
      GuardedCall(QString(), [&] { GridSelectCell(ACol, ARow + 1); });
  });

  lblUser = NewEditorLabel(pnlMain, QStringLiteral("Username"), 470, 55);
  edtUser = NewEditorEdit(pnlMain, 470, 78, 210, USER_EDIT_COLOR);
  lblPass = NewEditorLabel(pnlMain, QStringLiteral("Password"), 470, 120);
  edtPass = NewEditorEdit(pnlMain, 470, 143, 210, USER_EDIT_COLOR);
  edtPass->setEchoMode(QLineEdit::Password);
  lblRole = NewEditorLabel(pnlMain, QStringLiteral("Type"), 470, 185);
  cmbRole = NewEditorCombo(pnlMain, 470, 208, 210, 24, false);
  cmbRole->addItems({USER_ROLE_ADMIN, USER_ROLE_STANDARD});
  cmbRole->setCurrentIndex(1);

  btnNew = NewEditorButton(pnlMain, QStringLiteral("New"), 470, 260, 96, 28);
  btnSave = NewEditorButton(pnlMain, QStringLiteral("Save"), 584, 260, 96, 28);
  btnDelete = NewEditorButton(pnlMain, QStringLiteral("Delete"), 470, 304, 96, 28);
  btnClose = NewEditorButton(pnlMain, QStringLiteral("Close"), 584, 304, 96, 28);
  connect(btnNew, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { NewClick(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { SaveClick(); }); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { DeleteClick(); }); });
  connect(btnClose, &QPushButton::clicked, this, [this] { CloseClick(); });
}

void TUserManagerForm::ReadEditor()
{
  FModel.UserName = edtUser->text();
  FModel.Password = edtPass->text();
  FModel.AdminRole = cmbRole->currentIndex() == 0;
}

void TUserManagerForm::ShowEditor()
{
  edtUser->setText(FModel.UserName);
  edtPass->setText(FModel.Password);
  cmbRole->setCurrentIndex(FModel.AdminRole ? 0 : 1);
}

void TUserManagerForm::ShowStoredEditor()
{
  ShowEditor();
  FUnsaved.MarkStored(); // what the editor shows now is what is stored (or a new, empty user)
}

void TUserManagerForm::ShowList()
{
  const QSignalBlocker blocker(gridUsers);
  gridUsers->clearContents();
  gridUsers->setRowCount(static_cast<int>(FModel.Rows.size()));
  for (int row = 0; row < FModel.Rows.size(); ++row) {
    const TUserListRow &user = FModel.Rows[row];
    int col = 0;
    for (const QString &text : {QString::number(user.ID), user.UserName, user.Role})
      gridUsers->setItem(row, col++, new QTableWidgetItem(text));
  }
  // Nothing is selected after a reload: the editor is empty.
  gridUsers->setCurrentCell(-1, -1);
}

void TUserManagerForm::LoadUsers()
{
  ReadEditor();
  FModel.LoadUsers();
  ShowList();
  ShowStoredEditor();
}

void TUserManagerForm::ClearEditor()
{
  FModel.ClearEditor();
  ShowStoredEditor();
}

int TUserManagerForm::RowOfUser(int AUserID) const
{
  for (int row = 0; row < FModel.Rows.size(); ++row)
    if (FModel.Rows[row].ID == AUserID)
      return row;
  return -1;
}

void TUserManagerForm::GridSelectCell(int, int ARow)
{
  if (ARow <= 0 || ARow > FModel.Rows.size())
    return;
  const int userID = FModel.Rows[ARow - 1].ID;
  // The user the editor holds already keeps what was typed for him.
  if (userID == FModel.FSelectedUserID)
    return;
  if (!FUnsaved.AskBeforeReplacing()) {
    const int editing = RowOfUser(FModel.FSelectedUserID);
    ShowCurrentListRow(gridUsers, editing);
    ShowCurrentListRowAfterEvents(gridUsers, editing);
    return;
  }
  // A save reloaded the list: the user chosen is found again by his id.
  const int row = RowOfUser(userID);
  if (row < 0)
    return;
  ShowCurrentListRow(gridUsers, row);
  FModel.GridSelectCell(row);
  ShowStoredEditor();
}

void TUserManagerForm::NewClick()
{
  if (FUnsaved.AskBeforeReplacing())
    ClearEditor();
}

void TUserManagerForm::SaveClick() { StoreUser(); }

bool TUserManagerForm::StoreUser()
{
  ReadEditor();
  // A refused save leaves what was typed unsaved, still asked about.
  const bool saved = FModel.SaveClick();
  if (saved) {
    ShowList();
    ShowStoredEditor();
  } else {
    ShowEditor();
  }
  CloseWhenNoLongerAdmin();
  return saved;
}

void TUserManagerForm::reject()
{
  // Saved from the question, the window closes as after Close (an administrator who took his
  // own rights has been closed by the save already).
  if (FUnsaved.AskBeforeClose() != ccStayOpen && isVisible())
    QDialog::reject();
}

void TUserManagerForm::DeleteClick()
{
  ReadEditor();
  if (FModel.DeleteClick()) {
    ShowList();
    ShowStoredEditor();
  } else {
    ShowEditor();
  }
  CloseWhenNoLongerAdmin();
}

void TUserManagerForm::CloseWhenNoLongerAdmin()
{
  if (!FModel.ActingUserIsAdmin())
    done(FModel.Saved() ? QDialog::Accepted : QDialog::Rejected);
}

void TUserManagerForm::CloseClick() { close(); }

bool OpenUserManagerDialog(QWidget *AOwner, int AActingUserID)
{
  const auto form = std::make_unique<TUserManagerForm>(AOwner, AActingUserID);
  form->exec();
  return form->Model().Saved();
}

} // namespace tarvo
