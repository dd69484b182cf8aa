// labels: unit
#include "TestPrompter.h"
#include "uConsoleShell.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

// The role is trimmed and lower-cased before it is stored, and only the exact word admin counts: "
// Admin " becomes admin, while "ad min" and "administrator" stay as given and are not admin.
TEST(PresenterLogin, OnlyTheAdminRoleUnlocksTheAdminEntriesWhateverItsCaseAndBlanks)
{
  const struct {
    const char *Role;
    bool Admin;
    const char *Stored;
  } cases[] = {
      {"admin", true, "admin"},     {"  Admin ", true, "admin"},       {"ADMIN", true, "admin"},
      {"standard", false, "standard"}, {"", false, ""},                {"administrator", false, "administrator"},
      {"ad min", false, "ad min"},
  };
  for (const auto &c : cases) {
    TPresenterLogin login;
    // The user name keeps its blanks, so " Ann " reads back unchanged while the role is
    // normalised.
    login.SetLoggedInUser(QStringLiteral(" Ann "), QString::fromUtf8(c.Role));
    EXPECT_TRUE(login.LoggedIn());
    EXPECT_EQ(login.UserName(), QStringLiteral(" Ann ")) << c.Role;
    EXPECT_EQ(login.UserRole(), QString::fromUtf8(c.Stored)) << c.Role;
    EXPECT_EQ(login.IsAdmin(), c.Admin) << c.Role;
  }
}

// Roles as the station database holds them now, by user name; a user missing from the map is
// unknown, and "unreadable" makes every read fail.
struct TStoredRoles {
  QMap<QString, QString> Roles;
  bool Unreadable = false;

  // The lambda captures this, so every call reads the map and flag as they are at that moment; the
  // TStoredRoles must outlive any login holding the reader.
  TPresenterLogin::TRoleReader Reader()
  {
    return [this](const QString &AUserName, int &AUserID, QString &ARole) {
      if (Unreadable)
        return false;
      // A known user reads as ID 7 and an unknown one as 0 with an empty role, yet the read still
      // succeeds; only Unreadable makes it return false.
      AUserID = Roles.contains(AUserName) ? 7 : 0;
      ARole = Roles.value(AUserName);
      return true;
    };
  }
};

// Three of the calls below are refused, and each refusal shows its message once, which gives the
// three messages checked at the end.
TEST(PresenterLogin, AdminHandlersRefuseEveryoneElseAgainWhenTheyRun)
{
  TTestPrompter prompter;
  TStoredRoles stored{{{QStringLiteral("ann"), QStringLiteral("admin")}, {QStringLiteral("bob"), QStringLiteral("standard")}}};
  TPresenterLogin login(stored.Reader());
  EXPECT_FALSE(RequireAdminRole(login, ADMIN_ONLY_USERS_MESSAGE)); // nobody logged in
  login.SetLoggedInUser(QStringLiteral("ann"), QStringLiteral("admin"));
  EXPECT_TRUE(RequireAdminRole(login, ADMIN_ONLY_USERS_MESSAGE));
  login.SetLoggedInUser(QStringLiteral("bob"), QStringLiteral("standard"));
  EXPECT_FALSE(RequireAdminRole(login, ADMIN_ONLY_DATABASE_MESSAGE));
  login.SetLoggedInUser(QStringLiteral("ann"), QStringLiteral("admin"));
  // Logging out clears the name and the role, so the later check is refused as if nobody had
  // logged in.
  login.LogoutUser();
  EXPECT_FALSE(login.LoggedIn());
  EXPECT_TRUE(login.UserName().isEmpty());
  EXPECT_TRUE(login.UserRole().isEmpty());
  EXPECT_FALSE(RequireAdminRole(login, ADMIN_ONLY_DATABASE_MESSAGE));
  EXPECT_EQ(prompter.Messages,
            (QStringList{"Only admin users can manage users.", "Only admin users can change the database configuration.",
                         "Only admin users can change the database configuration."}));
}

TEST(PresenterLogin, TheRoleStoredNowDecidesAndAnUnreadableStoreLeavesTheSession)
{
  TTestPrompter prompter;
  TStoredRoles stored{{{QStringLiteral("ann"), QStringLiteral("admin")}}};
  TPresenterLogin login(stored.Reader());
  login.SetLoggedInUser(QStringLiteral("ann"), QStringLiteral("admin"));
  EXPECT_TRUE(RequireAdminRole(login, ADMIN_ONLY_USERS_MESSAGE));
  // The ID comes from the reader, which gives 7 for a user in the map.
  EXPECT_EQ(login.UserID(), 7);

  const struct {
    const char *Stored; // "-" for a user who was deleted
    bool Unreadable;
    bool Admin;
  } cases[] = {{"standard", false, false}, {"-", false, false}, {"admin", false, true}, {"standard", true, true}};
  for (const auto &c : cases) {
    // Each case starts from an admin session, so only the stored role or the failed read decides
    // the result.
    login.SetLoggedInUser(QStringLiteral("ann"), QStringLiteral("admin"));
    stored.Roles.clear();
    if (QString::fromLatin1(c.Stored) != QStringLiteral("-"))
      stored.Roles[QStringLiteral("ann")] = QString::fromLatin1(c.Stored);
    stored.Unreadable = c.Unreadable;
    EXPECT_EQ(RequireAdminRole(login, ADMIN_ONLY_USERS_MESSAGE), c.Admin) << c.Stored << c.Unreadable;
    // The check writes the role it read back into the session: after a stored standard role,
    // IsAdmin is false as well.
    EXPECT_EQ(login.IsAdmin(), c.Admin) << c.Stored << c.Unreadable;
  }
  // A promotion meanwhile counts as well.
  stored = {{{QStringLiteral("bob"), QStringLiteral("admin")}}};
  login.SetLoggedInUser(QStringLiteral("bob"), QStringLiteral("standard"));
  EXPECT_TRUE(RequireAdminRole(login, ADMIN_ONLY_USERS_MESSAGE));
}

TEST(TrayDecision, LoggedOutAlwaysGivesTheLoginWindowLoggedInTogglesTheConsole)
{
  EXPECT_EQ(TrayIconClickAction(false, false), taShowLogin);
  EXPECT_EQ(TrayIconClickAction(false, true), taShowLogin);
  EXPECT_EQ(TrayIconClickAction(true, true), taHideConsole);
  EXPECT_EQ(TrayIconClickAction(true, false), taRestoreConsole);
  EXPECT_EQ(TrayRestoreAction(false), taShowLogin);
  EXPECT_EQ(TrayRestoreAction(true), taRestoreConsole);
}

// Every ampersand is dropped, so "A&&B" gives "AB"; a checked entry gets "* ", an unchecked radio
// entry two blanks, and an entry that is not radio no prefix.
TEST(MenuLook, EntryTextDropsAccessKeysAndMarksChecksAndRadioEntries)
{
  EXPECT_EQ(MenuEntryText(QStringLiteral("E&xit Tarvo"), false, false), QStringLiteral("Exit Tarvo"));
  EXPECT_EQ(MenuEntryText(QStringLiteral("&Original dark style"), true, true), QStringLiteral("* Original dark style"));
  EXPECT_EQ(MenuEntryText(QStringLiteral("&Light style"), false, true), QStringLiteral("  Light style"));
  EXPECT_EQ(MenuEntryText(QStringLiteral("A&&B"), false, false), QStringLiteral("AB"));
}
