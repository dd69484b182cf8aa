/*
 * Holds the presenter's session (name, role, user ID) and re-reads the role from the station
 * database before admin actions, and maps tray clicks and menu captions to what is shown.
 * RequireAdminRole calls RefreshRole and then IsAdmin, so a role changed in the database counts
 * from the next admin action on.
 */
#include "uConsoleShell.h"

#include "uDatabaseAction.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"
#include "uUserAuth.h"

namespace tarvo {

TPresenterLogin::TPresenterLogin()
    : FReadRole([](const QString &AUserName, int &AUserID, QString &ARole) {
        try {
          ARole = RunDatabaseAction(QStringLiteral("read the presenter's role"), [&AUserName, &AUserID] {
            TDbConnection conn = OpenConfiguredDatabase();
            return StoredUserRole(conn, AUserID, AUserName);
          });
          return true;
        } catch (const std::exception &E) {
          LogException(QStringLiteral("app"), QStringLiteral("The presenter's role could not be read"), &E);
          return false;
        }
      })
{
}

void TPresenterLogin::SetLoggedInUser(const QString &AUser, const QString &ARole)
{
  FPresenterLoggedIn = true;
  FCurrentUserName = AUser;
  FCurrentUserRole = AsciiLower(TrimText(ARole));
  // Reset to 0 so the first RefreshRole finds the user by name; the reader may then store the ID
  // found.
  FCurrentUserID = 0;
}

void TPresenterLogin::LogoutUser()
{
  FPresenterLoggedIn = false;
  FCurrentUserName.clear();
  FCurrentUserRole.clear();
  FCurrentUserID = 0;
}

void TPresenterLogin::RefreshRole()
{
  if (!FPresenterLoggedIn || !FReadRole)
    return;
  QString role;
  if (!FReadRole(FCurrentUserName, FCurrentUserID, role))
    return;
  // Only a change away from admin is logged; the role from the reader is then stored as returned.
  if (SameTextAscii(FCurrentUserRole, USER_ROLE_ADMIN) && !SameTextAscii(role, USER_ROLE_ADMIN))
    LogWarn(QStringLiteral("app"), QStringLiteral("The presenter is no longer an administrator; admin rights end."));
  FCurrentUserRole = role;
}

bool TPresenterLogin::IsAdmin() const { return FPresenterLoggedIn && SameTextAscii(FCurrentUserRole, USER_ROLE_ADMIN); }

bool RequireAdminRole(TPresenterLogin &ALogin, const QString &ARefusal)
{
  ALogin.RefreshRole();
  if (ALogin.IsAdmin())
    return true;
  Prompter().ShowMessage(ARefusal);
  return false;
}

TTrayAction TrayIconClickAction(bool ALoggedIn, bool AConsoleShown)
{
  if (!ALoggedIn)
    return taShowLogin;
  return AConsoleShown ? taHideConsole : taRestoreConsole;
}

TTrayAction TrayRestoreAction(bool ALoggedIn) { return ALoggedIn ? taRestoreConsole : taShowLogin; }

QString MenuEntryText(const QString &ACaption, bool AChecked, bool ARadioEntry)
{
  QString text = ACaption;
  // Every '&' is removed: "&File" is drawn as "File", or as "* File" when checked.
  text.remove(QLatin1Char('&'));
  if (AChecked)
    return QStringLiteral("* ") + text;
  if (ARadioEntry)
    return QStringLiteral("  ") + text;
  return text;
}

} // namespace tarvo
