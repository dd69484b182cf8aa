// labels: unit
#include "TestPrompter.h"
#include "uConsoleShell.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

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
    login.SetLoggedInUser(QStringLiteral(" Ann "), QString::fromUtf8(c.Role));
    EXPECT_TRUE(login.LoggedIn());
    EXPECT_EQ(login.UserName(), QStringLiteral(" Ann ")) << c.Role;
    EXPECT_EQ(login.UserRole(), QString::fromUtf8(c.Stored)) << c.Role;
    EXPECT_EQ(login.IsAdmin(), c.Admin) << c.Role;
  }
}

TEST(PresenterLogin, AdminHandlersRefuseEveryoneElseAgainWhenTheyRun)
{
  TTestPrompter prompter;
  TPresenterLogin login;
  EXPECT_FALSE(RequireAdminRole(login, ADMIN_ONLY_USERS_MESSAGE)); // nobody logged in
  login.SetLoggedInUser(QStringLiteral("ann"), QStringLiteral("admin"));
  EXPECT_TRUE(RequireAdminRole(login, ADMIN_ONLY_USERS_MESSAGE));
  login.SetLoggedInUser(QStringLiteral("bob"), QStringLiteral("standard"));
  EXPECT_FALSE(RequireAdminRole(login, ADMIN_ONLY_DATABASE_MESSAGE));
  login.SetLoggedInUser(QStringLiteral("ann"), QStringLiteral("admin"));
  login.LogoutUser();
  EXPECT_FALSE(login.LoggedIn());
  EXPECT_TRUE(login.UserName().isEmpty());
  EXPECT_TRUE(login.UserRole().isEmpty());
  EXPECT_FALSE(RequireAdminRole(login, ADMIN_ONLY_DATABASE_MESSAGE));
  EXPECT_EQ(prompter.Messages,
            (QStringList{"Only admin users can manage users.", "Only admin users can change the database configuration.",
                         "Only admin users can change the database configuration."}));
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

TEST(MenuLook, EntryTextDropsAccessKeysAndMarksChecksAndRadioEntries)
{
  EXPECT_EQ(MenuEntryText(QStringLiteral("E&xit Tarvo"), false, false), QStringLiteral("Exit Tarvo"));
  EXPECT_EQ(MenuEntryText(QStringLiteral("&Original dark style"), true, true), QStringLiteral("* Original dark style"));
  EXPECT_EQ(MenuEntryText(QStringLiteral("&Light style"), false, true), QStringLiteral("  Light style"));
  EXPECT_EQ(MenuEntryText(QStringLiteral("A&&B"), false, false), QStringLiteral("AB"));
}
