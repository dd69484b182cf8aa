#pragma once
// The console's decisions that need no window: who is logged in and what the role allows,
// what a click on the tray icon does, and how a menu entry's caption is drawn.

#include "uUserAuth.h"

#include <QString>
#include <functional>

namespace tarvo {

// The presenter's login state. The role is kept trimmed and in lower case; only "admin"
// unlocks user management and the database configuration. The role given at login is read
// again from the station database before every admin action (RefreshRole), so an
// administrator demoted or deleted meanwhile, by himself or at another station, loses the
// admin rights at once.
class TPresenterLogin {
public:
  // Reads a user's role as stored now (see StoredUserRole): AUserID is found from AUserName
  // when 0. False when the store cannot be read.
  using TRoleReader = std::function<bool(const QString &AUserName, int &AUserID, QString &ARole)>;

  TPresenterLogin(); // reads the station database
  explicit TPresenterLogin(TRoleReader AReader) : FReadRole(std::move(AReader)) {}

  void SetLoggedInUser(const QString &AUser, const QString &ARole);
  void LogoutUser();
  // The stored role replaces the session's. When the database cannot be read the session's
  // role stands: an administrator must still reach the database settings to repair them.
  void RefreshRole();

  bool LoggedIn() const { return FPresenterLoggedIn; }
  const QString &UserName() const { return FCurrentUserName; }
  const QString &UserRole() const { return FCurrentUserRole; }
  int UserID() const { return FCurrentUserID; } // 0 until RefreshRole has found the user
  bool IsAdmin() const;

private:
  TRoleReader FReadRole;
  bool FPresenterLoggedIn = false;
  QString FCurrentUserName; // as typed at login
  QString FCurrentUserRole; // trimmed, lower case
  int FCurrentUserID = 0;
};

// The admin-only handlers check the role again when they run, as stored at that moment, so
// an entry left enabled by an earlier login or a demotion since cannot open the dialog: true
// for an admin, else ARefusal is shown and false.
bool RequireAdminRole(TPresenterLogin &ALogin, const QString &ARefusal);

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
