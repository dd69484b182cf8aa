// labels: gui db mariadb
// The "Users" window on both engines: the list, adding and editing users with their passwords
// and roles, the last administrator kept, names that differ only in letter case refused, and
// an unreachable database.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uLogger.h"
#include "uUserAuth.h"
#include "uUserManagerForm.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Alice (standard) and bob (admin), with passwords stored as plain text the way an old
// station may hold them, so the fixture needs no slow hashing.
class UsersWindow : public TStationDbTest {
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
    Form = std::make_unique<TUserManagerForm>();
  }

  QStringList Rows() const
  {
    QStringList rows;
    for (int row = 0; row < Form->gridUsers->rowCount(); ++row)
      rows << Form->gridUsers->item(row, 1)->text() + QLatin1Char('|') + Form->gridUsers->item(row, 2)->text();
    return rows;
  }
  int RowOf(const QString &AName) const
  {
    for (int row = 0; row < Form->gridUsers->rowCount(); ++row)
      if (Form->gridUsers->item(row, 1)->text() == AName)
        return row;
    return -1;
  }
  void Select(const QString &AName) { Form->gridUsers->setCurrentCell(RowOf(AName), 1); }
  void Edit(const QString &AName, const QString &APassword, const QString &ARole)
  {
    Form->edtUser->setText(AName);
    Form->edtPass->setText(APassword);
    Form->cmbRole->setCurrentText(ARole);
  }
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
  std::unique_ptr<TUserManagerForm> Form;
};

} // namespace

TEST_P(UsersWindow, ListsUsersByNameAndEditsTheSelectedOne)
{
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tarvo - Users"));
  EXPECT_EQ(Form->size(), QSize(720, 500));
  EXPECT_EQ(Form->edtPass->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "bob|admin"})) << "sorted without regard to letter case";
  EXPECT_EQ(Form->cmbRole->currentText(), QStringLiteral("standard"));

  Select(QStringLiteral("bob"));
  EXPECT_EQ(Form->edtUser->text(), QStringLiteral("bob"));
  EXPECT_EQ(Form->cmbRole->currentText(), QStringLiteral("admin"));
  EXPECT_EQ(Form->Model().FSelectedUserID, Form->gridUsers->item(RowOf("bob"), 0)->text().toInt());

  // An empty password field keeps the stored password; the name is stored trimmed.
  Edit(QStringLiteral("  Bobby "), QString(), QStringLiteral("admin"));
  Form->btnSave->click();
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "Bobby|admin"}));
  EXPECT_TRUE(LogsIn(QStringLiteral("bobby"), QStringLiteral("bob-pw"), QStringLiteral("admin")));
  // After a save the editor is empty and ready for a new user.
  EXPECT_EQ(Form->Model().FSelectedUserID, 0);
  EXPECT_TRUE(Form->edtUser->text().isEmpty());
  EXPECT_EQ(Form->cmbRole->currentText(), QStringLiteral("standard"));

  // A typed password replaces the old one, as a salted hash.
  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("Alice"), QStringLiteral("n3w secret"), QStringLiteral("admin"));
  Form->btnSave->click();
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

TEST_P(UsersWindow, ANewUserNeedsANameAndAPassword)
{
  const QStringList before = Dump();
  Form->btnNew->click();
  Edit(QStringLiteral("   "), QStringLiteral("pw"), QStringLiteral("standard"));
  Form->btnSave->click();
  Edit(QStringLiteral("Dora"), QString(), QStringLiteral("standard"));
  Form->btnSave->click();
  EXPECT_EQ(Prompter.Messages, (QStringList{"Enter a username.", "Enter a password for the new user."}));
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Form->edtUser->text(), QStringLiteral("Dora")) << "a refused save keeps what was typed";

  // A password of blanks is a password: it is not trimmed.
  Edit(QStringLiteral(" Dora "), QStringLiteral("  "), QStringLiteral("admin"));
  Form->btnSave->click();
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "bob|admin", "Dora|admin"}));
  EXPECT_TRUE(LogsIn(QStringLiteral("Dora"), QStringLiteral("  "), QStringLiteral("admin")));
  EXPECT_FALSE(LogsIn(QStringLiteral("Dora"), QStringLiteral(" ")));
  EXPECT_TRUE(Form->Model().Saved());
}

TEST_P(UsersWindow, TheLastAdministratorCanBeNeitherDemotedNorDeleted)
{
  const QStringList before = Dump();
  Select(QStringLiteral("bob"));
  Edit(QStringLiteral("bob"), QString(), QStringLiteral("standard"));
  Form->btnSave->click();
  Select(QStringLiteral("bob"));
  Prompter.YesNoAnswers << true;
  Form->btnDelete->click();
  EXPECT_EQ(Prompter.Messages, (QStringList{"At least one admin user is required.", "At least one admin user is required."}));
  EXPECT_EQ(Dump(), before);

  // With a second administrator either change goes through.
  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("Alice"), QString(), QStringLiteral("admin"));
  Form->btnSave->click();
  Select(QStringLiteral("bob"));
  Edit(QStringLiteral("bob"), QString(), QStringLiteral("standard"));
  Form->btnSave->click();
  EXPECT_EQ(Rows(), (QStringList{"Alice|admin", "bob|standard"}));
  Select(QStringLiteral("Alice"));
  Prompter.YesNoAnswers << true;
  Form->btnDelete->click();
  EXPECT_EQ(Prompter.Messages.size(), 3);
  EXPECT_EQ(Rows(), (QStringList{"Alice|admin", "bob|standard"}));

  // The rule reads the roles as stored now, not as the list showed them when it was loaded:
  // another station has made bob the only administrator meanwhile.
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE users SET role_id = 1 WHERE username = 'bob'"));
    db.Exec(QStringLiteral("UPDATE users SET role_id = 2 WHERE username = 'Alice'"));
    db.Commit();
  }
  Select(QStringLiteral("bob"));
  EXPECT_EQ(Form->cmbRole->currentText(), QStringLiteral("standard"));
  Form->btnSave->click();
  EXPECT_EQ(Prompter.Messages.size(), 4);
  EXPECT_TRUE(LogsIn(QStringLiteral("bob"), QStringLiteral("bob-pw"), QStringLiteral("admin")));
}

TEST_P(UsersWindow, NamesThatDifferOnlyInLetterCaseAreRefused)
{
  const QStringList before = Dump();
  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("BOB"), QString(), QStringLiteral("standard"));
  Form->btnSave->click();
  Form->btnNew->click();
  Edit(QStringLiteral("alice"), QStringLiteral("pw"), QStringLiteral("standard"));
  Form->btnSave->click();
  EXPECT_EQ(Prompter.Errors, (QStringList{"Could not save user: Another user already has this name.",
                                          "Could not save user: Another user already has this name."}));
  EXPECT_EQ(Dump(), before);
  EXPECT_TRUE(LogsIn(QStringLiteral("bob"), QStringLiteral("bob-pw")));

  // A user may change the letter case of his own name.
  Select(QStringLiteral("bob"));
  Edit(QStringLiteral("Bob"), QString(), QStringLiteral("admin"));
  Form->btnSave->click();
  EXPECT_EQ(Rows(), (QStringList{"Alice|standard", "Bob|admin"}));
}

TEST_P(UsersWindow, DeleteNeedsASelectionAndAYes)
{
  Form->btnDelete->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Select a user to delete."});
  Select(QStringLiteral("Alice"));
  Prompter.YesNoAnswers << false;
  Form->btnDelete->click();
  EXPECT_EQ(Rows().size(), 2);
  Select(QStringLiteral("Alice"));
  Prompter.YesNoAnswers << true;
  Form->btnDelete->click();
  EXPECT_EQ(Prompter.Questions, (QStringList{"Delete this user?", "Delete this user?"}));
  EXPECT_EQ(Rows(), QStringList{"bob|admin"});
  EXPECT_TRUE(Form->edtUser->text().isEmpty());
}

TEST_P(UsersWindow, AnUnreachableDatabaseIsReportedAndNothingIsLost)
{
  TDatabaseSettings unreachable;
  InitDefaultDatabaseSettings(unreachable);
  unreachable.Engine = deMySQL;
  unreachable.MySQLHost = QStringLiteral("127.0.0.1");
  unreachable.MySQLPort = 1; // nothing listens there
  SaveDatabaseSettings(unreachable);

  Select(QStringLiteral("Alice"));
  Edit(QStringLiteral("Alicia"), QStringLiteral("pw"), QStringLiteral("standard"));
  Form->btnSave->click();
  ASSERT_EQ(Prompter.Errors.size(), 1);
  EXPECT_TRUE(Prompter.Errors[0].startsWith(QStringLiteral("User DB error: "))) << Prompter.Errors[0].toStdString();
  EXPECT_EQ(Form->edtUser->text(), QStringLiteral("Alicia"));
  EXPECT_EQ(Form->edtPass->text(), QStringLiteral("pw"));
  EXPECT_EQ(Rows().size(), 2) << "the window keeps what it last loaded";
  EXPECT_FALSE(Form->Model().Saved());
}

TARVO_DB_TEST_SUITE(UsersWindow);
