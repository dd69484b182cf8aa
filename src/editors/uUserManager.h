#pragma once
// What the "Users" window knows and decides, apart from its window: the list of users as
// last loaded, the editor's values (name, password, role) and the new, save and delete
// actions on the users and roles tables (whose statements are the station's, in uUserAuth).
// The window (uUserManagerForm) copies its controls
// into the model before an action and shows the model afterwards; a test drives the model.
//
// Rules kept here:
// - the station never loses its last administrator: demoting or deleting a user who is an
//   administrator is refused while the database holds at most one, counted in the same
//   connection and transaction as the write;
// - user names are compared without regard to letter case (as the login looks them up), so no
//   two users can differ only in case;
// - new passwords are stored only as HashUserPassword; an empty password field on an existing
//   user keeps the stored hash. The password is never logged or shown;
// - every save and delete is made for the administrator logged in (the acting user), whose
//   role is read from the database in the same transaction: one demoted or deleted meanwhile
//   is refused. After he demoted or deleted himself, ActingUserIsAdmin() turns false and the
//   window closes.
//
// Every action opens its own connection and lets it go, as a database action (uDatabaseAction.h);
// messages go through Prompter().

#include "uDatabaseConfig.h"
#include "uFieldEntry.h"
#include "uUserAuth.h"

#include <QList>
#include <QString>
#include <functional>

namespace tarvo {

inline const QString USER_NAME_REQUIRED = QStringLiteral("Enter a username.");
inline const QString USER_PASSWORD_REQUIRED = QStringLiteral("Enter a password for the new user.");
inline const QString USER_SELECT_TO_DELETE = QStringLiteral("Select a user to delete.");
inline const QString USER_LAST_ADMIN = QStringLiteral("At least one admin user is required.");
inline const QString USER_NAME_TAKEN = QStringLiteral("Another user already has this name.");

inline const QString USER_NAME_TOO_LONG = TextTooLongMessage(QStringLiteral("A username"), USER_NAME_MAX_LENGTH);

class TUserManagerModel {
public:
  // AActingUserID: the key of the administrator logged in; 0 refuses every change.
  explicit TUserManagerModel(int AActingUserID = 0) : FActingUserID(AActingUserID) {}

  // Reloads the list sorted by name without regard to case, then clears the editor. When the
  // database cannot be opened ("User DB error: " + the error is shown) the list stays empty
  // and the editor keeps its values.
  void LoadUsers();
  // A new user: no selection, empty name and password, role "standard".
  void ClearEditor();
  void NewClick() { ClearEditor(); }
  // Row ARow of the list (0 = first user) into the editor; the password field is emptied.
  void GridSelectCell(int ARow);
  // Users whose role is "admin", on the caller's connection.
  static int AdminCount(TDbConnection &AConn) { return AdminUserCount(AConn); }
  // True when the user was written (the list is then reloaded and the editor cleared).
  bool SaveClick();
  // Asks first; true when the user was deleted.
  bool DeleteClick();

  bool Saved() const { return FSaved; }
  // False once a save or delete has taken the acting user's admin rights (or the user).
  bool ActingUserIsAdmin() const { return FActingUserIsAdmin; }

  QList<TUserListRow> Rows;
  int FSelectedUserID = 0; // the user being edited; 0 while a new one is entered
  QString UserName;        // the editor's fields
  QString Password;
  bool AdminRole = false; // "admin" chosen in the role list, else "standard"

private:
  // What a write came to; its refusals are shown once the database work is back.
  enum TUserWriteOutcome { uwoWritten, uwoNotAdmin, uwoLastAdmin };
  // Runs AWrite as the database action AAction on a connection of its own, for the acting
  // administrator (checked first on that connection: one who is no administrator any more
  // changes nothing), commits what it wrote and reloads the list. A failure is shown after
  // AFailurePrefix; the database unreachable as "User DB error: ". True when written.
  bool WriteUsers(const QString &AFailurePrefix, const QString &AAction,
                  const std::function<TUserWriteOutcome(TDbConnection &)> &AWrite);

  int FActingUserID = 0;
  bool FActingUserIsAdmin = true;
  bool FSaved = false;
};

} // namespace tarvo
