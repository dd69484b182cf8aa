// labels: gui db mariadb
// The "Database Config" dialog, offscreen, against SQLite and MariaDB; questions and file
// dialogs are answered by a test prompter.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uDatabaseConfigForm.h"
#include "uStationSchema.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

QStringList StatusLines(const TDatabaseConfigForm &AForm)
{
  return AForm.memoStatus->toPlainText().split(QLatin1Char('\n'));
}

// A port on which nothing listens.
int ClosedPort()
{
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  return server.serverPort();
}

class DatabaseConfigForm : public TStationDbTest {
protected:
  TFixedClock FClock{TDateTime::FromParts(2024, 5, 6, 12, 34, 56)};
  TScopedClock FClockScope{&FClock};
  TTestPrompter FPrompter;

  // Fills the controls with ASettings, as a user would type them.
  static void Type(TDatabaseConfigForm &AForm, const TDatabaseSettings &ASettings)
  {
    AForm.cmbEngine->setCurrentIndex(ASettings.Engine == deMySQL ? 1 : 0);
    AForm.edtSQLitePath->setText(ASettings.SQLitePath);
    AForm.edtMySQLHost->setText(ASettings.MySQLHost);
    AForm.edtMySQLPort->setText(QString::number(ASettings.MySQLPort));
    AForm.edtMySQLDatabase->setText(ASettings.MySQLDatabase);
    AForm.edtMySQLUser->setText(ASettings.MySQLUser);
    AForm.edtMySQLPassword->setText(ASettings.MySQLPassword);
  }

  // Settings that cannot connect: a closed port, or an SQLite "file" that is a folder.
  TDatabaseSettings Unreachable() const
  {
    TDatabaseSettings bad = Settings();
    if (IsMySQL())
      bad.MySQLPort = ClosedPort();
    else
      bad.SQLitePath = DataRoot();
    return bad;
  }
};

} // namespace

TEST_P(DatabaseConfigForm, ShowsTheSavedSettingsAndEnablesTheChosenEngine)
{
  TDatabaseConfigForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Database Config"));
  EXPECT_EQ(form.minimumSize(), QSize(760, 560));
  EXPECT_EQ(form.edtMySQLPassword->echoMode(), QLineEdit::Password);
  EXPECT_EQ(form.cmbEngine->currentText(), IsMySQL() ? QStringLiteral("MySQL") : QStringLiteral("SQLite"));
  EXPECT_EQ(form.edtSQLitePath->text(), Settings().SQLitePath);
  EXPECT_EQ(form.edtMySQLPort->text(), QString::number(Settings().MySQLPort));
  EXPECT_EQ(form.edtMySQLPassword->text(), Settings().MySQLPassword);
  EXPECT_EQ(StatusLines(form),
            QStringList{QStringLiteral("12:34:56  Current: ") + DatabaseSettingsSummary(Settings())});

  for (int engine : {0, 1, 0}) {
    form.cmbEngine->setCurrentIndex(engine);
    const bool mysql = engine == 1;
    for (QWidget *w : {static_cast<QWidget *>(form.edtMySQLHost), static_cast<QWidget *>(form.edtMySQLPort),
                       static_cast<QWidget *>(form.edtMySQLDatabase), static_cast<QWidget *>(form.edtMySQLUser),
                       static_cast<QWidget *>(form.edtMySQLPassword), static_cast<QWidget *>(form.lblMySQLHost)})
      EXPECT_EQ(w->isEnabled(), mysql) << engine;
    EXPECT_EQ(form.edtSQLitePath->isEnabled(), !mysql);
    EXPECT_EQ(form.btnBrowseSQLite->isEnabled(), !mysql);
    EXPECT_FALSE(form.edtSQLitePath->isHidden() || form.edtMySQLHost->isHidden()); // disabled, never hidden
  }
  EXPECT_FALSE(form.Changed());
}

TEST_P(DatabaseConfigForm, TypedValuesAreCleaned)
{
  TDatabaseConfigForm form;
  const struct {
    const char *Typed;
    int Saved;
  } ports[] = {{"abc", 3306}, {"0", 3306}, {"-1", 3306}, {" 3307 ", 3307}, {"70000", 3306}};
  for (const auto &p : ports) {
    form.edtMySQLPort->setText(QString::fromUtf8(p.Typed));
    form.edtMySQLHost->setText(QStringLiteral("  db.example  "));
    form.edtMySQLPassword->setText(QStringLiteral(" pass word "));
    form.SaveFromControls();
    SaveDatabaseSettings(form.Settings());
    const TDatabaseSettings loaded = LoadDatabaseSettings();
    EXPECT_EQ(loaded.MySQLPort, p.Saved) << p.Typed;
    EXPECT_EQ(loaded.MySQLHost, QStringLiteral("db.example"));
    EXPECT_EQ(loaded.MySQLPassword, QStringLiteral(" pass word "));
  }
}

TEST_P(DatabaseConfigForm, TestReportsWithoutStoringAnything)
{
  TDatabaseConfigForm form;
  form.btnTest->click();
  EXPECT_EQ(StatusLines(form).last(),
            QStringLiteral("12:34:56  OK: Connected to ") + DatabaseSettingsSummary(Settings()));
  const TDatabaseSettings bad = Unreachable();
  Type(form, bad);
  form.btnTest->click();
  EXPECT_TRUE(StatusLines(form).last().startsWith(QStringLiteral("12:34:56  Failed: "))) << StatusLines(form).last().toStdString();
  EXPECT_EQ(LoadDatabaseSettings().MySQLPort, Settings().MySQLPort);
  EXPECT_EQ(LoadDatabaseSettings().SQLitePath, Settings().SQLitePath);
  EXPECT_TRUE(FPrompter.Questions.isEmpty());
  EXPECT_FALSE(form.Changed());
}

TEST_P(DatabaseConfigForm, SaveStoresTheSettingsAndPreparesTheDatabase)
{
  // Another database than the fixture's: a new SQLite file, or a database the server does not
  // have yet (the dialog has it created).
  TDatabaseSettings target = Settings();
  if (IsMySQL())
    target.MySQLDatabase = UniqueMariaDBName();
  else
    target.SQLitePath = NewTempFolder() + QStringLiteral("/other.db");
  TDatabaseConfigForm form;
  Type(form, target);
  form.btnSave->click();
  EXPECT_EQ(StatusLines(form).last(), QStringLiteral("12:34:56  Saved and schema checked."));
  EXPECT_TRUE(form.Changed());
  EXPECT_TRUE(FPrompter.Questions.isEmpty());
  EXPECT_TRUE(FPrompter.Errors.isEmpty());
  const TDatabaseSettings saved = LoadDatabaseSettings();
  EXPECT_EQ(DatabaseSettingsSummary(saved), DatabaseSettingsSummary(target));
  {
    TDbConnection db = OpenConfiguredDatabase();
    EXPECT_GT(GetAutomationShowID(db), 0);
  }
  if (IsMySQL())
    ExecOnMariaDBServer(QStringLiteral("DROP DATABASE ") + QuoteSqlIdentifier(target.MySQLDatabase));
}

TEST_P(DatabaseConfigForm, FailedConnectionIsSavedOnlyWhenTheUserSaysYes)
{
  const TDatabaseSettings bad = Unreachable();
  TDatabaseConfigForm form;
  Type(form, bad);
  form.btnSave->click(); // no answer queued: "No"
  EXPECT_EQ(FPrompter.Questions,
            QStringList{QStringLiteral("Database connection failed. Save these settings anyway?")});
  EXPECT_TRUE(StatusLines(form).last().startsWith(QStringLiteral("12:34:56  Failed: ")));
  EXPECT_FALSE(form.Changed());
  EXPECT_EQ(DatabaseSettingsSummary(LoadDatabaseSettings()), DatabaseSettingsSummary(Settings()));

  FPrompter.YesNoAnswers << true;
  form.btnSave->click();
  EXPECT_TRUE(form.Changed());
  EXPECT_EQ(DatabaseSettingsSummary(LoadDatabaseSettings()), DatabaseSettingsSummary(bad));
  EXPECT_TRUE(StatusLines(form).last().startsWith(QStringLiteral("12:34:56  Saved, but schema check failed: ")));
  ASSERT_EQ(FPrompter.Errors.size(), 1);
  EXPECT_TRUE(FPrompter.Errors.first().startsWith(
      QStringLiteral("Database settings were saved, but the schema check failed: ")));
}

TEST_P(DatabaseConfigForm, BrowsePutsTheChosenFileIntoThePathField)
{
  TDatabaseConfigForm form;
  form.cmbEngine->setCurrentIndex(0);
  const QString before = form.edtSQLitePath->text();
  form.btnBrowseSQLite->click(); // cancelled
  EXPECT_EQ(form.edtSQLitePath->text(), before);
  EXPECT_EQ(FPrompter.FileDialogs, QStringList{QStringLiteral("SQLite database location | ") + before});
  FPrompter.FileAnswers << QStringLiteral("/srv/radio/station") << QStringLiteral("/srv/radio/a.sqlite");
  form.btnBrowseSQLite->click();
  EXPECT_EQ(form.edtSQLitePath->text(), QStringLiteral("/srv/radio/station.db"));
  form.btnBrowseSQLite->click();
  EXPECT_EQ(form.edtSQLitePath->text(), QStringLiteral("/srv/radio/a.sqlite"));
  EXPECT_FALSE(form.Changed()); // nothing is stored by browsing
  EXPECT_EQ(LoadDatabaseSettings().SQLitePath, Settings().SQLitePath);
}

TARVO_DB_TEST_SUITE(DatabaseConfigForm);
