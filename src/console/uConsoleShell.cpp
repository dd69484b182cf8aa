#include "uConsoleShell.h"

#include "uPrompter.h"
#include "uTextUtils.h"
#include "uUserAuth.h"

namespace tarvo {

void TPresenterLogin::SetLoggedInUser(const QString &AUser, const QString &ARole)
{
  FPresenterLoggedIn = true;
  FCurrentUserName = AUser;
  FCurrentUserRole = AsciiLower(TrimText(ARole));
}

void TPresenterLogin::LogoutUser()
{
  FPresenterLoggedIn = false;
  FCurrentUserName.clear();
  FCurrentUserRole.clear();
}

bool TPresenterLogin::IsAdmin() const { return FPresenterLoggedIn && SameTextAscii(FCurrentUserRole, USER_ROLE_ADMIN); }

bool RequireAdminRole(const TPresenterLogin &ALogin, const QString &ARefusal)
{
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
  text.remove(QLatin1Char('&'));
  if (AChecked)
    return QStringLiteral("* ") + text;
  if (ARadioEntry)
    return QStringLiteral("  ") + text;
  return text;
}

} // namespace tarvo
