// labels: db mariadb
// The user manager's model on both engines: the list, adding and editing users with their
// passwords and roles, the last administrator kept, names that differ only in letter case
// refused, and an unreachable database.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uLogger.h"
#include "uUserAuth.h"
#include "uUserManager.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Alice (standard) and bob (admin), with passwords stored as plain text the way an old
// station may hold them (the user tables' check hashes them). Bob is the administrator
// logged in, for whom the manager acts.
class UserManager : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    TDbConnection db = Open();
    EnsureUserSchema(db);
    db.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES "
                           "('bob', 'bob-pw', 1), ('Alice', 'alice-pw', 2)"));
    db.Commit();
    ActAs(QStringLiteral("bob"));
  }

  // The manager as opened by the user logged in as AName.
  void ActAs(const QString &AName)
  {
    TDbConnection db = Open();
    Model = TUserManagerModel(QuerySingleInt(db, QStringLiteral("SELECT id FROM users WHERE username = :u"),
                                             {{QStringLiteral(":u"), AName}}));
    db.Close();
    Model.LoadUsers();
  }

  QStringList Rows() const
  {
    QStringList rows;
    for (const TUserListRow &row : Model.Rows)
      rows << row.UserName + QLatin1Char('|') + row.Role;
    return rows;
  }
  int RowOf(const QString &AName) const
  {
    for (int row = 0; row < Model.Rows.size(); ++row)
      if (Model.Rows[row].UserName == AName)
        return row;
    return -1;
  }
  void Select(const QString &AName) { Model.GridSelectCell(RowOf(AName)); }
  void Edit(const QString &AName, const QString &APassword, const QString &ARole)
  {
    Model.UserName = AName;
    Model.Password = APassword;
    Model.AdminRole = ARole == USER_ROLE_ADMIN;
  }
  QString Role() const { return Model.AdminRole ? USER_ROLE_ADMIN : USER_ROLE_STANDARD; }
  static bool LogsIn(const QString &AName, const QString &APassword, const QString &ARole = QString())
  {
    QString role;
    return ValidateLogin(AName, APassword, role) && (ARole.isEmpty() || role == ARole);
  }
  QStringList Dump()
  {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }

  TTestPrompter Prompter;
  TUserManagerModel Model;
};

} // namespace

TEST_P(UserManager, ListsUsersByNameAndEditsTheSelectedOne)
{
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "bob|admin"})) << "sorted without regard to letter case";
  EXPECT_EQ(Role(), QStringLiteral("standard"));

  Select(QStringLiteral("bob"));
  EXPECT_EQ(Model.UserName, QStringLiteral("bob"));
  EXPECT_EQ(Role(), QStringLiteral("admin"));
  EXPECT_EQ(Model.FSelectedUserID, Model.Rows[RowOf("bob")].ID);

  // An empty password field keeps the stored password; the name is stored trimmed.
  Edit(QStringLiteral("  Bobby "), QString(), QStringLiteral("admin"));
  Model.SaveClick();
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "Bobby|admin"}));
  EXPECT_TRUE(LogsIn(QStringLiteral("bobby"), QStringLiteral("bob-pw"), QStringLiteral("admin")));
  // After a save the editor is empty and ready for a new user.
  EXPECT_EQ(Model.FSelectedUserID, 0);
  EXPECT_TRUE(Model.UserName.isEmpty());
  EXPECT_EQ(Role(), QStringLiteral("standard"));

  // A typed password replaces the old one, as a salted hash.
  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("Alice"), QStringLiteral("n3w secret"), QStringLiteral("admin"));
  Model.SaveClick();
  EXPECT_FALSE(LogsIn(QStringLiteral("Alice"), QStringLiteral("alice-pw")));
  EXPECT_TRUE(LogsIn(QStringLiteral("Alice"), QStringLiteral("n3w secret"), QStringLiteral("admin")));
  {
    TDbConnection db = Open();
    TDbQuery query(db);
    query.Exec(QStringLiteral("SELECT password_hash FROM users WHERE username = 'Alice'"));
    ASSERT_TRUE(query.Next());
    EXPECT_TRUE(PasswordHashIsCurrent(query.AsString(0)));
  }
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  EXPECT_TRUE(Prompter.Errors.isEmpty());
  // The password never reaches the log.
  QFile log(CurrentLogFileName());
  if (log.open(QIODevice::ReadOnly)) {
    EXPECT_FALSE(log.readAll().contains("n3w secret"));
  }
}

TEST_P(UserManager, ANewUserNeedsANameAndAPassword)
{
  const QStringList before = Dump();
  Model.NewClick();
  Edit(QStringLiteral("   "), QStringLiteral("pw"), QStringLiteral("standard"));
  Model.SaveClick();
  Edit(QStringLiteral("Dora"), QString(), QStringLiteral("standard"));
  Model.SaveClick();
  Edit(QString(256, QLatin1Char('d')), QStringLiteral("pw"), QStringLiteral("standard"));
  Model.SaveClick();
  Edit(QStringLiteral("Dora"), QString(), QStringLiteral("standard"));
  EXPECT_EQ(Prompter.Messages, (QStringList{"Enter a username.", "Enter a password for the new user.",
                                            "A username can be at most 255 characters long."}));
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Model.UserName, QStringLiteral("Dora")) << "a refused save keeps what was typed";

  // A password of blanks is a password: it is not trimmed.
  Edit(QStringLiteral(" Dora "), QStringLiteral("  "), QStringLiteral("admin"));
  Model.SaveClick();
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "bob|admin", "Dora|admin"}));
  EXPECT_TRUE(LogsIn(QStringLiteral("Dora"), QStringLiteral("  "), QStringLiteral("admin")));
  EXPECT_FALSE(LogsIn(QStringLiteral("Dora"), QStringLiteral(" ")));
  EXPECT_TRUE(Model.Saved());
}

TEST_P(UserManager, TheLastAdministratorCanBeNeitherDemotedNorDeleted)
{
  const QStringList before = Dump();
  Select(QStringLiteral("bob"));
  Edit(QStringLiteral("bob"), QString(), QStringLiteral("standard"));
  Model.SaveClick();
  Select(QStringLiteral("bob"));
  Prompter.YesNoAnswers << true;
  Model.DeleteClick();
  EXPECT_EQ(Prompter.Messages, (QStringList{"At least one admin user is required.", "At least one admin user is required."}));
  EXPECT_EQ(Dump(), before);

  // With a second administrator either change goes through, for oneself too.
  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("Alice"), QString(), QStringLiteral("admin"));
  Model.SaveClick();
  EXPECT_TRUE(Model.ActingUserIsAdmin());
  Select(QStringLiteral("bob"));
  Edit(QStringLiteral("bob"), QString(), QStringLiteral("standard"));
  Model.SaveClick();
  EXPECT_EQ(Rows(), (QStringList{"Alice|admin", "bob|standard"}));
  EXPECT_FALSE(Model.ActingUserIsAdmin()) << "bob demoted himself";

  // Alice, now the only administrator, can neither delete nor demote herself.
  ActAs(QStringLiteral("Alice"));
  Select(QStringLiteral("Alice"));
  Prompter.YesNoAnswers << true;
  Model.DeleteClick();
  EXPECT_EQ(Prompter.Messages.size(), 3);
  EXPECT_EQ(Prompter.Messages.last(), QStringLiteral("At least one admin user is required."));
  EXPECT_EQ(Rows(), (QStringList{"Alice|admin", "bob|standard"}));
}

TEST_P(UserManager, EveryChangeIsMadeForAnAdministratorAsStoredAtThatMoment)
{
  const auto tryChanges = [&] {
    Select(QStringLiteral("Alice"));
    Edit(QStringLiteral("Alice"), QString(), QStringLiteral("admin"));
    Model.SaveClick();
    Select(QStringLiteral("Alice"));
    Prompter.YesNoAnswers << true;
    Model.DeleteClick();
  };
  // Demoted meanwhile at another station, bob can no longer promote anyone or delete.
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES ('carl', '$none', 1)"));
    db.Exec(QStringLiteral("UPDATE users SET role_id = 2 WHERE username = 'bob'"));
    db.Commit();
  }
  const QStringList demoted = Dump();
  tryChanges();
  EXPECT_EQ(Prompter.Messages, QStringList(2, ADMIN_ONLY_USERS_MESSAGE));
  EXPECT_FALSE(Model.ActingUserIsAdmin());
  EXPECT_EQ(Dump(), demoted);

  // Nor can a manager opened without a user logged in, nor one whose user was deleted.
  Prompter.Messages.clear();
  Model = TUserManagerModel();
  Model.LoadUsers();
  tryChanges();
  ActAs(QStringLiteral("carl"));
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM users WHERE username = 'carl'"));
    db.Commit();
  }
  tryChanges();
  EXPECT_EQ(Prompter.Messages, QStringList(4, ADMIN_ONLY_USERS_MESSAGE));
}

TEST_P(UserManager, NamesThatDifferOnlyInLetterCaseAreRefused)
{
  const QStringList before = Dump();
  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("BOB"), QString(), QStringLiteral("standard"));
  Model.SaveClick();
  Model.NewClick();
  Edit(QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("standard"));
  Model.SaveClick();
  EXPECT_EQ(Prompter.Errors, (QStringList{"Could not save user: Another user already has this name.",
                                          "Could not save user: Another user already has this name."}));
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(LogsIn(QStringLiteral("bob"), QStringLiteral("bob-pw")));

  // A user may change the letter case of his own name.
  Select(QStringLiteral("bob"));
  Edit(QStringLiteral("Bob"), QString(), QStringLiteral("admin"));
  Model.SaveClick();
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "Bob|admin"}));
}

TEST_P(UserManager, DeleteNeedsASelectionAndAYes)
{
  Model.DeleteClick();
  EXPECT_EQ(Prompter.Messages, QStringList{"Select a user to delete."});
  Select(QStringLiteral("Alice"));
  Prompter.YesNoAnswers << false;
  Model.DeleteClick();
  EXPECT_EQ(Rows().size(), 2);
  Select(QStringLiteral("Alice"));
  Prompter.YesNoAnswers << true;
  Model.DeleteClick();
  EXPECT_EQ(Prompter.Questions, (QStringList{"Delete this user?", "Delete this user?"}));
  EXPECT_EQ(Rows(), QStringList{"bob|admin"});
  EXPECT_TRUE(Model.UserName.isEmpty());
}

TEST_P(UserManager, AnUnreachableDatabaseIsReportedAndNothingIsLost)
{
  ConfigureUnreachableDatabase();

  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("Alicia"), QStringLiteral("pw"), QStringLiteral("standard"));
  Model.SaveClick();
  ASSERT_EQ(Prompter.Errors.size(), 1);
  EXPECT_EQ(Prompter.Errors[0], QStringLiteral("The user was not saved: the station database did not answer. Try again."));
  EXPECT_EQ(Model.UserName, QStringLiteral("Alicia"));
  EXPECT_EQ(Model.Password, QStringLiteral("pw"));
  EXPECT_EQ(Rows().size(), 2) << "the window keeps what it last loaded";
  EXPECT_FALSE(Model.Saved());
}

TARVO_DB_TEST_SUITE(UserManager);
