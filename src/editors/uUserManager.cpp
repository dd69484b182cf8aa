/*
 * Carries out the Users window's actions against the user tables. Each database step opens its own
 * connection through OpenUserDatabase, which also makes sure of the user schema and turns any
 * failure into EUserDatabaseUnavailable. LoadUsers fills Rows and clears the editor, and
 * GridSelectCell copies one row into the editor. SaveClick and DeleteClick check the editor's
 * values first, then hand their write to WriteUsers. WriteUsers checks the acting administrator,
 * runs the write, commits, rereads the acting user's role on that same connection, and then
 * reloads the list.
 */
#include "uUserManager.h"

#include "uDatabaseAction.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uStationSchema.h"
#include "uTextUtils.h"

namespace tarvo {

namespace {

// The user tables could not be reached: shown as "User DB error: " and the error's text.
class EUserDatabaseUnavailable : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
};

// The configured database with the user tables made sure of (on the thread that uses it).
TDbConnection OpenUserDatabase()
{
  try {
    TDbConnection conn = OpenConfiguredDatabase();
    EnsureUserSchema(conn);
    return conn;
  } catch (const std::exception &E) {
    // Failures while opening and while making sure of the schema become the one type that
    // LoadUsers catches and ReportUnavailable shows.
    throw EUserDatabaseUnavailable(ExceptionMessage(E));
  }
}

void ReportUnavailable(const std::exception &E)
{
  // Logged first, then shown to the user with the "User DB error: " prefix.
  LogException(QStringLiteral("app"), QStringLiteral("User database unavailable"), &E);
  Prompter().ShowError(FailureMessageForUser(QStringLiteral("User DB error: "), E));
}

} // namespace

void TUserManagerModel::LoadUsers()
{
  // Emptied before loading, so a failed load leaves no rows. The selection goes too, but the name,
  // password and role fields keep their values.
  Rows.clear();
  FSelectedUserID = 0;
  try {
    Rows = RunDatabaseAction(QStringLiteral("load the users"), [] {
      TDbConnection conn = OpenUserDatabase();
      return ListUsers(conn);
    });
  } catch (const EDatabaseError &E) {
    ReportUnavailable(E);
    return;
  }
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
  // A row out of range, such as -1 from an empty grid, leaves the editor as it was.
  if (ARow < 0 || ARow >= Rows.size())
    return;
  const TUserListRow &row = Rows[ARow];
  FSelectedUserID = row.ID;
  UserName = row.UserName;
  // Emptied so that a password typed for the previous user is not saved onto this one.
  Password.clear();
  // Compared ignoring ASCII case, so a stored "Admin" also ticks the admin role.
  AdminRole = SameTextAscii(row.Role, USER_ROLE_ADMIN);
}

bool TUserManagerModel::WriteUsers(const QString &AFailurePrefix, const QString &AAction,
                                   const std::function<TUserWriteOutcome(TDbConnection &)> &AWrite)
{
  struct TResult {
    TUserWriteOutcome Outcome = uwoWritten;
    bool ActingUserIsAdmin = false; // read after the write, in its transaction
  };
  const int actingUserID = FActingUserID;
  bool written = false;
  GuardedCall(AFailurePrefix, [&] {
    // One connection and transaction for the check of the acting user, the write and the
    // count of administrators, off the window's thread; the refusals are shown afterwards.
    const TResult result = RunDatabaseAction(AAction, [&] {
      TDbConnection conn = OpenUserDatabase();
      TResult outcome;
      // A key of 0, or an acting user who is no longer admin, skips AWrite entirely and yields
      // uwoNotAdmin, so nothing is written.
      outcome.Outcome = actingUserID > 0 && UserIsAdmin(conn, actingUserID) ? AWrite(conn) : uwoNotAdmin;
      if (outcome.Outcome == uwoWritten) {
        // Only uwoWritten commits; a uwoLastAdmin refusal returns without Commit.
        conn.Commit();
        // Read after the commit on the same connection, so a user who just demoted or deleted
        // himself reads false here.
        outcome.ActingUserIsAdmin = UserIsAdmin(conn, actingUserID);
      }
      return outcome;
    });
    switch (result.Outcome) {
    case uwoNotAdmin:
      // Recorded so that ActingUserIsAdmin turns false and the window can close.
      FActingUserIsAdmin = false;
      Prompter().ShowMessage(ADMIN_ONLY_USERS_MESSAGE);
      return;
    case uwoLastAdmin:
      Prompter().ShowMessage(USER_LAST_ADMIN);
      return;
    case uwoWritten:
      break;
    }
    FActingUserIsAdmin = result.ActingUserIsAdmin;
    FSaved = true;
    written = true;
    // LoadUsers catches its own database errors; after a successful write it also clears the
    // editor.
    LoadUsers();
  });
  // False for both refusals and for any failure that GuardedCall caught.
  return written;
}

bool TUserManagerModel::SaveClick()
{
  // The trimmed name is the one that is checked and stored.
  const QString name = TrimText(UserName);
  if (name.isEmpty()) {
    Prompter().ShowMessage(USER_NAME_REQUIRED);
    return false;
  }
  QString refusal;
  QString typed;
  // The name must pass the station's text rule for users.username; its refusal text is shown and
  // nothing is written.
  if (!StationTextField(QStringLiteral("users"), QStringLiteral("username"), QStringLiteral("A username"))
           .Read(name, typed, refusal)) {
    Prompter().ShowMessage(refusal);
    return false;
  }
  // A password is taken exactly as typed: blanks belong to it.
  const bool newUser = FSelectedUserID == 0;
  if (newUser && Password.isEmpty()) {
    Prompter().ShowMessage(USER_PASSWORD_REQUIRED);
    return false;
  }
  // The admin checkbox picks between exactly two roles.
  const QString role = AdminRole ? USER_ROLE_ADMIN : USER_ROLE_STANDARD;
  // The selection and password are copied now, so the write uses them as they were when Save was
  // pressed.
  const int userID = FSelectedUserID;
  const QString password = Password;
  return WriteUsers(QStringLiteral("Could not save user: "), QStringLiteral("save the user"), [&](TDbConnection &AConn) {
    // Checked inside the write's connection; the thrown error reaches GuardedCall and is shown
    // after the "Could not save user: " prefix.
    if (UserNameTaken(AConn, name, userID))
      throw ETarvoError(USER_NAME_TAKEN);
    if (newUser) {
      InsertUser(AConn, name, password, role);
      return uwoWritten;
    }
    // Only a demotion of an existing user can remove an administrator. An insert, or a save that
    // keeps admin, skips the check.
    if (role == USER_ROLE_STANDARD && WouldRemoveLastAdmin(AConn, userID))
      return uwoLastAdmin;
    UpdateUser(AConn, userID, name, password, role);
    return uwoWritten;
  });
}

bool TUserManagerModel::DeleteClick()
{
  if (FSelectedUserID == 0) {
    Prompter().ShowMessage(USER_SELECT_TO_DELETE);
    return false;
  }
  if (!Prompter().AskYesNo(QStringLiteral("Confirm"), QStringLiteral("Delete this user?")))
    return false;
  const int userID = FSelectedUserID;
  return WriteUsers(QStringLiteral("Could not delete user: "), QStringLiteral("delete the user"),
                    [userID](TDbConnection &AConn) {
                      // The last-admin check comes before every delete, on the connection that
                      // then deletes.
                      if (WouldRemoveLastAdmin(AConn, userID))
                        return uwoLastAdmin;
                      DeleteUser(AConn, userID);
                      return uwoWritten;
                    });
}

} // namespace tarvo
