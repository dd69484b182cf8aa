#include "uUserManager.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

namespace tarvo {

std::optional<TDbConnection> TUserManagerModel::OpenConnection()
{
  try {
    std::optional<TDbConnection> conn(OpenConfiguredDatabase());
    EnsureUserSchema(*conn);
    return conn;
  } catch (const std::exception &E) {
    LogException(QStringLiteral("app"), QStringLiteral("User database unavailable"), &E);
    Prompter().ShowError(QStringLiteral("User DB error: ") + ExceptionMessage(E));
    return std::nullopt;
  }
}

void TUserManagerModel::LoadUsers()
{
  Rows.clear();
  FSelectedUserID = 0;
  std::optional<TDbConnection> conn = OpenConnection();
  if (!conn)
    return;
  Rows = ListUsers(*conn);
  conn->Close();
  ClearEditor();
}

void TUserManagerModel::ClearEditor()
{
  FSelectedUserID = 0;
  UserName.clear();
  Password.clear();
  AdminRole = false;
}

void TUserManagerModel::GridSelectCell(int ARow)
{
  if (ARow < 0 || ARow >= Rows.size())
    return;
  const TUserListRow &row = Rows[ARow];
  FSelectedUserID = row.ID;
  UserName = row.UserName;
  Password.clear();
  AdminRole = SameTextAscii(row.Role, USER_ROLE_ADMIN);
}

bool TUserManagerModel::ActingUserMayManage(TDbConnection &AConn)
{
  if (FActingUserID > 0 && UserIsAdmin(AConn, FActingUserID))
    return true;
  FActingUserIsAdmin = false;
  Prompter().ShowMessage(ADMIN_ONLY_USERS_MESSAGE);
  return false;
}

bool TUserManagerModel::SaveClick()
{
  const QString name = TrimText(UserName);
  if (name.isEmpty()) {
    Prompter().ShowMessage(USER_NAME_REQUIRED);
    return false;
  }
  if (name.toUcs4().size() > USER_NAME_MAX_LENGTH) {
    Prompter().ShowMessage(USER_NAME_TOO_LONG);
    return false;
  }
  // A password is taken exactly as typed: blanks belong to it.
  const bool newUser = FSelectedUserID == 0;
  if (newUser && Password.isEmpty()) {
    Prompter().ShowMessage(USER_PASSWORD_REQUIRED);
    return false;
  }
  const QString role = AdminRole ? USER_ROLE_ADMIN : USER_ROLE_STANDARD;

  std::optional<TDbConnection> opened = OpenConnection();
  if (!opened)
    return false;
  TDbConnection &conn = *opened;
  bool saved = false;
  GuardedCall(QStringLiteral("Could not save user: "), [&] {
    if (!ActingUserMayManage(conn))
      return;
    if (UserNameTaken(conn, name, FSelectedUserID))
      throw ETarvoError(USER_NAME_TAKEN);
    if (newUser) {
      InsertUser(conn, name, Password, role);
    } else {
      if (role == USER_ROLE_STANDARD && WouldRemoveLastAdmin(conn, FSelectedUserID)) {
        Prompter().ShowMessage(USER_LAST_ADMIN);
        return;
      }
      UpdateUser(conn, FSelectedUserID, name, Password, role);
    }
    conn.Commit();
    FActingUserIsAdmin = UserIsAdmin(conn, FActingUserID);
    conn.Close();
    saved = true;
    FSaved = true;
    LoadUsers();
  });
  return saved;
}

bool TUserManagerModel::DeleteClick()
{
  if (FSelectedUserID == 0) {
    Prompter().ShowMessage(USER_SELECT_TO_DELETE);
    return false;
  }
  if (!Prompter().AskYesNo(QStringLiteral("Confirm"), QStringLiteral("Delete this user?")))
    return false;
  std::optional<TDbConnection> opened = OpenConnection();
  if (!opened)
    return false;
  TDbConnection &conn = *opened;
  bool deleted = false;
  GuardedCall(QStringLiteral("Could not delete user: "), [&] {
    if (!ActingUserMayManage(conn))
      return;
    if (WouldRemoveLastAdmin(conn, FSelectedUserID)) {
      Prompter().ShowMessage(USER_LAST_ADMIN);
      return;
    }
    DeleteUser(conn, FSelectedUserID);
    conn.Commit();
    FActingUserIsAdmin = UserIsAdmin(conn, FActingUserID);
    conn.Close();
    deleted = true;
    FSaved = true;
    LoadUsers();
  });
  return deleted;
}

} // namespace tarvo
