#pragma once
// The console's decisions that need no window: who is logged in and what the role allows,
// what a click on the tray icon does, and how a menu entry's caption is drawn.

#include <QString>

namespace tarvo {

// The presenter's login state. The role is kept trimmed and in lower case; only "admin"
// unlocks user management and the database configuration.
class TPresenterLogin {
public:
  void SetLoggedInUser(const QString &AUser, const QString &ARole);
  void LogoutUser();

  bool LoggedIn() const { return FPresenterLoggedIn; }
  const QString &UserName() const { return FCurrentUserName; }
  const QString &UserRole() const { return FCurrentUserRole; }
  bool IsAdmin() const;

private:
  bool FPresenterLoggedIn = false;
  QString FCurrentUserName; // as typed at login
  QString FCurrentUserRole; // trimmed, lower case
};

inline const QString ADMIN_ONLY_USERS_MESSAGE = QStringLiteral("Only admin users can manage users.");
inline const QString ADMIN_ONLY_DATABASE_MESSAGE =
    QStringLiteral("Only admin users can change the database configuration.");

// The admin-only handlers check the role again when they run, so an entry left enabled by an
// earlier login cannot open the dialog: true for an admin, else ARefusal is shown and false.
bool RequireAdminRole(const TPresenterLogin &ALogin, const QString &ARefusal);

// What a click on the tray icon, or its "Restore Tarvo" entry, does.
enum class TTrayAction {
  taShowLogin,      // nobody is logged in: the login window, never the console
  taHideConsole,    // logged in and the console is on screen
  taRestoreConsole, // logged in and the console is hidden or minimised: normal state, in front
};
using enum TTrayAction;

// AConsoleShown: the console is visible and not minimised.
TTrayAction TrayIconClickAction(bool ALoggedIn, bool AConsoleShown);
TTrayAction TrayRestoreAction(bool ALoggedIn);

// The text drawn for a menu entry: the caption without its access-key marks, after "* " when
// checked, or after two blanks when it is an unchecked entry of a radio group.
QString MenuEntryText(const QString &ACaption, bool AChecked, bool ARadioEntry);

} // namespace tarvo
