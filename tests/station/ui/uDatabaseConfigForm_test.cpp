// labels: gui db mariadb
// The "Database Config" dialog, offscreen, against SQLite and MariaDB; questions and file
// dialogs are answered by a test prompter.

#include "KeyTyping.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uDatabaseConfigForm.h"
#include "uDatabaseProblem.h"
#include "uStationSchema.h"

#include <QComboBox>
#include <QFile>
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
  // What the dialog says of them, in plain words.
  QString UnreachableWords() const { return DatabaseOpenProblemText(IsMySQL() ? dpRefused : dpFileUnopenable); }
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

// Host and password are kept as typed, the host trimmed.
TEST_P(DatabaseConfigForm, TypedValuesAreTakenAsTyped)
{
  TDatabaseConfigForm form;
  form.edtMySQLPort->setText(QStringLiteral(" 3307 "));
  form.edtMySQLHost->setText(QStringLiteral("  db.example  "));
  form.edtMySQLPassword->setText(QStringLiteral(" pass word "));
  ASSERT_TRUE(form.SaveFromControls());
  SaveDatabaseSettings(form.Settings());
  const TDatabaseSettings loaded = LoadDatabaseSettings();
  EXPECT_EQ(loaded.MySQLPort, 3307);
  EXPECT_EQ(loaded.MySQLHost, QStringLiteral("db.example"));
  EXPECT_EQ(loaded.MySQLPassword, QStringLiteral(" pass word "));
  EXPECT_TRUE(FPrompter.Messages.isEmpty());
}

// A value the settings would store as something else is refused by Test and by Save with a
// sentence naming the field; nothing is tested, asked or stored: Tarvo.ini keeps its bytes and
// the database its rows. Each value is typed key by key, and the field keeps every key (a
// minus sign, letters, more digits than a port has) for the sentence to refuse.
TEST_P(DatabaseConfigForm, AValueThatCannotBeTakenIsRefusedAndNothingIsStored)
{
  EnsureSchedulerSchema();
  const QString port = QStringLiteral("The MySQL port must be a whole number from 1 to 65535.");
  const struct {
    QLineEdit *TDatabaseConfigForm::*Field;
    const char *Typed;
    QString Message;
  } cases[] = {
      {&TDatabaseConfigForm::edtMySQLPort, "abc", port},
      {&TDatabaseConfigForm::edtMySQLPort, "", port},
      {&TDatabaseConfigForm::edtMySQLPort, "0", port},
      {&TDatabaseConfigForm::edtMySQLPort, "-1", port},
      {&TDatabaseConfigForm::edtMySQLPort, "65536", port},
      {&TDatabaseConfigForm::edtMySQLPort, "99999999999", port},
      {&TDatabaseConfigForm::edtMySQLPort, "33.06", port},
      {&TDatabaseConfigForm::edtMySQLHost, "  ",
       "The MySQL host cannot be empty. Enter the server's name or address, for example localhost."},
      {&TDatabaseConfigForm::edtMySQLDatabase, "",
       "The MySQL database cannot be empty. The usual one is tarvo_playout."},
      {&TDatabaseConfigForm::edtSQLitePath, " ",
       "The SQLite database file cannot be empty. Browse picks one; the usual file is " + AppDatabaseFileName() + "."},
  };
  QFile ini(AppSettingsFileName());
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray iniBefore = ini.readAll();
  ini.close();
  const QStringList dumpBefore = [] {
    TDbConnection db = OpenConfiguredDatabase();
    return DumpDatabase(db);
  }();

  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    TDatabaseConfigForm form;
    const QStringList status = StatusLines(form);
    // The other engine's fields are disabled and take no keys: the program's text stands in.
    if ((form.*c.Field)->isEnabled())
      TypeOver(form.*c.Field, QString::fromUtf8(c.Typed));
    else
      (form.*c.Field)->setText(QString::fromUtf8(c.Typed));
    ASSERT_EQ((form.*c.Field)->text(), QString::fromUtf8(c.Typed)) << "every key is kept";
    FPrompter.YesNoAnswers = {true, true}; // "Save anyway" would be answered Yes
    form.btnTest->click();
    form.btnSave->click();
    EXPECT_EQ(FPrompter.Messages, QStringList(2, c.Message));
    EXPECT_TRUE(FPrompter.Questions.isEmpty());
    EXPECT_EQ(StatusLines(form), status);
    EXPECT_FALSE(form.Changed());
    EXPECT_EQ(DatabaseSettingsSummary(form.Settings()), DatabaseSettingsSummary(Settings()));
    FPrompter.Messages.clear();
    FPrompter.YesNoAnswers.clear();
  }
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_EQ(ini.readAll(), iniBefore);
  TDbConnection db = OpenConfiguredDatabase();
  EXPECT_EQ(DumpDatabase(db), dumpBefore);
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
  EXPECT_EQ(StatusLines(form).last(), QStringLiteral("12:34:56  Failed: ") + UnreachableWords());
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
  EXPECT_EQ(StatusLines(form).last(), QStringLiteral("12:34:56  Failed: ") + UnreachableWords());
  EXPECT_FALSE(form.Changed());
  EXPECT_EQ(DatabaseSettingsSummary(LoadDatabaseSettings()), DatabaseSettingsSummary(Settings()));

  FPrompter.YesNoAnswers << true;
  form.btnSave->click();
  EXPECT_TRUE(form.Changed());
  EXPECT_EQ(DatabaseSettingsSummary(LoadDatabaseSettings()), DatabaseSettingsSummary(bad));
  EXPECT_EQ(StatusLines(form).last(), QStringLiteral("12:34:56  Saved, but schema check failed: ") + UnreachableWords());
  EXPECT_EQ(FPrompter.Errors,
            QStringList{QStringLiteral("Database settings were saved, but the schema check failed: ") + UnreachableWords()});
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
