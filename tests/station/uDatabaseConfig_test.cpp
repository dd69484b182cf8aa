// labels: unit
// The database settings in Tarvo.ini, their cleaning rules, and the reading of stored
// date-times: no database needed.

#include "TestEnv.h"
#include "uAppPaths.h"
#include "uDatabaseConfig.h"
#include "uIniFile.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using tarvo::test::TScopedDataRoot;

namespace {

// Writes one key into the database section and flushes the file at once, so a following
// LoadDatabaseSettings reads it. Each call opens the file anew, so calls made under one data root
// add their keys to the same file.
void WriteDatabaseKey(const QString &AKey, const QString &AValue)
{
  TIniFile ini(AppSettingsFileName());
  ini.WriteString(DB_SECTION, AKey, AValue);
  ini.UpdateFile();
}

} // namespace

// With no settings file, every field takes its default. ConfiguredDatabasePath is expected to
// agree with the SQLite path that LoadDatabaseSettings reports.
TEST(DatabaseSettings, MissingFileGivesSQLiteInTheMediaFolder)
{
  TScopedDataRoot root;
  ASSERT_FALSE(QFile::exists(AppSettingsFileName()));
  const TDatabaseSettings settings = LoadDatabaseSettings();
  EXPECT_EQ(settings.Engine, deSQLite);
  EXPECT_EQ(settings.SQLitePath, AppMediaFolder() + QStringLiteral("/tarvo.db"));
  EXPECT_EQ(settings.MySQLHost, QStringLiteral("localhost"));
  EXPECT_EQ(settings.MySQLPort, 3306);
  EXPECT_EQ(settings.MySQLDatabase, QStringLiteral("tarvo_playout"));
  EXPECT_EQ(settings.MySQLUser, QStringLiteral("tarvo"));
  EXPECT_EQ(settings.MySQLPassword, QString());
  EXPECT_EQ(ConfiguredDatabasePath(), settings.SQLitePath);
}

// The engine text is trimmed and compared to "mysql" without regard to letter case. For example, "
// MySQL\t" trims to "MySQL" and selects MySQL. Anything else selects SQLite, including empty text,
// "my sql" and "mariadb".
TEST(DatabaseSettings, EngineTextSelectsMySQLOnlyForThatWord)
{
  const struct {
    const char *Text;
    TDatabaseEngine Engine;
  } cases[] = {{"mysql", deMySQL}, {" MySQL\t", deMySQL}, {"MYSQL", deMySQL},  {"sqlite", deSQLite},
               {"", deSQLite},     {"my sql", deSQLite},  {"mariadb", deSQLite}};
  for (const auto &c : cases) {
    // A new root for each case gives each one an empty settings file, so no case reads the key
    // written by the one before.
    TScopedDataRoot root;
    WriteDatabaseKey(QStringLiteral("Engine"), QString::fromUtf8(c.Text));
    EXPECT_EQ(LoadDatabaseSettings().Engine, c.Engine) << c.Text;
  }
  EXPECT_EQ(DatabaseEngineToString(deMySQL), QStringLiteral("mysql"));
  EXPECT_EQ(DatabaseEngineToString(deSQLite), QStringLiteral("sqlite"));
}

// The port cases show the rule: 0, -5, 70000 and "abc" all fall back to 3306, while 3307 and 65535
// are kept. Texts are trimmed. A blank host returns to "localhost" but a blank user stays empty. A
// relative SQLite path is made absolute against the current directory, and a blank one falls back
// to AppDatabaseFileName.
TEST(DatabaseSettings, FileValuesAreCleaned)
{
  const struct {
    const char *Port;
    int Expected;
  } ports[] = {{"0", 3306}, {"70000", 3306}, {"abc", 3306}, {"-5", 3306}, {"3307", 3307}, {"65535", 65535}};
  for (const auto &p : ports) {
    TScopedDataRoot root;
    WriteDatabaseKey(QStringLiteral("MySQLPort"), QString::fromUtf8(p.Port));
    EXPECT_EQ(LoadDatabaseSettings().MySQLPort, p.Expected) << p.Port;
  }

  // One root for the rest of the test, so the four keys below and the later path key all land in
  // the same file.
  TScopedDataRoot root;
  WriteDatabaseKey(QStringLiteral("MySQLHost"), QStringLiteral("  "));
  WriteDatabaseKey(QStringLiteral("MySQLDatabase"), QStringLiteral(" station "));
  WriteDatabaseKey(QStringLiteral("MySQLUser"), QStringLiteral("  "));
  WriteDatabaseKey(QStringLiteral("SQLitePath"), QStringLiteral(" rel/station.db "));
  const TDatabaseSettings settings = LoadDatabaseSettings();
  EXPECT_EQ(settings.MySQLHost, QStringLiteral("localhost"));
  EXPECT_EQ(settings.MySQLDatabase, QStringLiteral("station"));
  EXPECT_EQ(settings.MySQLUser, QString()); // an empty user stays empty
  EXPECT_EQ(settings.SQLitePath, QDir::current().absoluteFilePath(QStringLiteral("rel/station.db")));

  WriteDatabaseKey(QStringLiteral("SQLitePath"), QStringLiteral("   "));
  EXPECT_EQ(LoadDatabaseSettings().SQLitePath, AppDatabaseFileName());
}

// SaveDatabaseSettings cleans a copy of the record, so the caller still holds the spaced host and
// port 0. The file then loads the trimmed host and port 3306. The password is kept exactly, with
// its outer spaces and its "=", ";" and "," characters.
TEST(DatabaseSettings, SaveWritesACleanedCopyAndThePasswordExactly)
{
  TScopedDataRoot root;
  TDatabaseSettings settings;
  InitDefaultDatabaseSettings(settings);
  settings.Engine = deMySQL;
  settings.MySQLHost = QStringLiteral(" db.example ");
  settings.MySQLPort = 0;
  settings.MySQLPassword = QStringLiteral("  p=w;rd, ");
  const TDatabaseSettings before = settings;
  SaveDatabaseSettings(settings);
  EXPECT_EQ(settings.MySQLHost, before.MySQLHost); // the caller's record is not changed
  EXPECT_EQ(settings.MySQLPort, 0);

  const TDatabaseSettings loaded = LoadDatabaseSettings();
  EXPECT_EQ(loaded.Engine, deMySQL);
  EXPECT_EQ(loaded.MySQLHost, QStringLiteral("db.example"));
  EXPECT_EQ(loaded.MySQLPort, 3306);
  EXPECT_EQ(loaded.MySQLPassword, QStringLiteral("  p=w;rd, "));
  // The group and other read bits must both be clear, so only the owner can read the file that
  // holds the password.
  EXPECT_EQ(QFile::permissions(AppSettingsFileName()) & (QFile::ReadGroup | QFile::ReadOther), 0);

  // All seven keys are written, so the file documents itself.
  const TIniFile ini(AppSettingsFileName());
  EXPECT_EQ(ini.ReadSection(DB_SECTION).size(), 7);
}

// The summary is the file path for SQLite and "MySQL host:port/database" for MySQL. The password
// set here appears in neither form.
TEST(DatabaseSettings, SummaryNamesServerOrFileButNeverThePassword)
{
  TDatabaseSettings settings;
  InitDefaultDatabaseSettings(settings);
  settings.MySQLPassword = QStringLiteral("secret");
  EXPECT_EQ(DatabaseSettingsSummary(settings), settings.SQLitePath);
  settings.Engine = deMySQL;
  EXPECT_EQ(DatabaseSettingsSummary(settings), QStringLiteral("MySQL localhost:3306/tarvo_playout"));
}

// Each backtick inside the name is doubled and the whole name is wrapped in backticks. For
// example, "a`; DROP DATABASE x; `" becomes "`a``; DROP DATABASE x; ```", which stays one
// identifier.
TEST(DatabaseSettings, IdentifiersAreQuoted)
{
  EXPECT_EQ(QuoteSqlIdentifier(QStringLiteral("tarvo")), QStringLiteral("`tarvo`"));
  EXPECT_EQ(QuoteSqlIdentifier(QStringLiteral("a`; DROP DATABASE x; `")),
            QStringLiteral("`a``; DROP DATABASE x; ```"));
}

// The text is trimmed, either "T" or a space may separate date from time, and fractions of a
// second are dropped. A readable date with an unreadable time gives midnight, as with a missing
// seconds field or hour 25. A date without zero padding, an impossible date, a null value, a null
// string or an integer gives an empty TDateTime. QDateTime and QDate values are taken directly.
TEST(StoredDateTime, ReadsWithoutEverFailing)
{
  const TDateTime noon = TDateTime::FromParts(2024, 3, 31, 12, 30, 15);
  const TDateTime midnight = TDateTime::FromParts(2024, 3, 31);
  const struct {
    QVariant Value;
    TDateTime Expected;
  } cases[] = {
      {QStringLiteral("2024-03-31 12:30:15"), noon},
      {QStringLiteral("2024-03-31T12:30:15"), noon},
      {QStringLiteral("  2024-03-31 12:30:15.250 "), noon},
      {QStringLiteral("2024-03-31"), midnight},
      {QStringLiteral("2024-03-31 12:30"), midnight},    // no seconds: midnight
      {QStringLiteral("2024-03-31 25:00:00"), midnight}, // impossible hour: midnight
      {QStringLiteral("2024-3-31 12:30:15"), TDateTime()},
      {QStringLiteral("2024-02-30 12:30:15"), TDateTime()},
      {QStringLiteral("yesterday!"), TDateTime()},
      {QStringLiteral(""), TDateTime()},
      {QVariant(), TDateTime()},
      {QVariant(QMetaType::fromType<QString>()), TDateTime()},
      {QDateTime(QDate(2024, 3, 31), QTime(12, 30, 15)), noon},
      {QDate(2024, 3, 31), midnight},
      {42, TDateTime()},
  };
  // The value's text goes with each failure, so the failing case names itself.
  for (const auto &c : cases)
    EXPECT_EQ(FieldAsDateTimeSafe(c.Value), c.Expected) << c.Value.toString().toStdString();
}
