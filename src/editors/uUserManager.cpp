#include "uUserManager.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"
#include "uUserAuth.h"

namespace tarvo {

namespace {

// Whether the user's role, as stored now, is "admin".
bool UserIsAdmin(TDbConnection &AConn, int AUserID)
{
  return QuerySingleInt(AConn,
                        QStringLiteral("SELECT COUNT(*) FROM users u INNER JOIN roles r ON r.id = u.role_id "
                                       "WHERE u.id = :id AND lower(r.role_name) = 'admin'"),
                        {{QStringLiteral(":id"), AUserID}}) > 0;
}

// The last administrator may be neither demoted nor deleted. The role is read from the
// database rather than from the list, which may be older than another station's change.
bool WouldRemoveLastAdmin(TDbConnection &AConn, int AUserID)
{
  return UserIsAdmin(AConn, AUserID) && TUserManagerModel::AdminCount(AConn) <= 1;
}

} // namespace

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
  {
    TDbQuery query(*conn);
    query.Exec(QStringLiteral("SELECT u.id, u.username, lower(r.role_name) AS role_name FROM users u "
                              "LEFT JOIN roles r ON r.id = u.role_id ORDER BY lower(u.username)"));
    while (query.Next())
      Rows << TUserListRow{query.AsString(QStringLiteral("id")), query.AsString(QStringLiteral("username")),
                           query.AsString(QStringLiteral("role_name"))};
  }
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
  FSelectedUserID = StrToIntDef(TrimText(row.ID), 0);
  UserName = row.UserName;
  Password.clear();
  AdminRole = SameTextAscii(row.Role, USER_ROLE_ADMIN);
}

int TUserManagerModel::AdminCount(TDbConnection &AConn)
{
  return QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) AS c FROM users u INNER JOIN roles r ON r.id = u.role_id "
                                              "WHERE lower(r.role_name) = 'admin'"));
}

bool TUserManagerModel::SaveClick()
{
  const QString name = TrimText(UserName);
  if (name.isEmpty()) {
    Prompter().ShowMessage(USER_NAME_REQUIRED);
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
    const int roleID = RoleIDFromName(conn, role);
    // The login finds a user by name whatever the letter case, and refuses a name that two
    // users share that way: such a pair could no longer log in.
    if (QuerySingleInt(conn, QStringLiteral("SELECT COUNT(*) FROM users WHERE lower(username) = lower(:u) AND id <> :id"),
                       {{QStringLiteral(":u"), name}, {QStringLiteral(":id"), FSelectedUserID}}) > 0)
      throw ETarvoError(USER_NAME_TAKEN);
    if (newUser) {
      conn.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES (:u, :p, :r)"),
                {{QStringLiteral(":u"), name}, {QStringLiteral(":p"), HashUserPassword(Password)}, {QStringLiteral(":r"), roleID}});
    } else {
      if (role == USER_ROLE_STANDARD && WouldRemoveLastAdmin(conn, FSelectedUserID)) {
        Prompter().ShowMessage(USER_LAST_ADMIN);
        return;
      }
      if (Password.isEmpty())
        conn.Exec(QStringLiteral("UPDATE users SET username = :u, role_id = :r WHERE id = :id"),
                  {{QStringLiteral(":u"), name}, {QStringLiteral(":r"), roleID}, {QStringLiteral(":id"), FSelectedUserID}});
      else
        conn.Exec(QStringLiteral("UPDATE users SET username = :u, password_hash = :p, role_id = :r WHERE id = :id"),
                  {{QStringLiteral(":u"), name},
                   {QStringLiteral(":p"), HashUserPassword(Password)},
                   {QStringLiteral(":r"), roleID},
                   {QStringLiteral(":id"), FSelectedUserID}});
    }
    conn.Commit();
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
    if (WouldRemoveLastAdmin(conn, FSelectedUserID)) {
      Prompter().ShowMessage(USER_LAST_ADMIN);
      return;
    }
    conn.Exec(QStringLiteral("DELETE FROM users WHERE id = :id"), {{QStringLiteral(":id"), FSelectedUserID}});
    conn.Commit();
    conn.Close();
    deleted = true;
    FSaved = true;
    LoadUsers();
  });
  return deleted;
}

} // namespace tarvo
