// labels: db mariadb
// "tarvo -init-db" as a whole: the built program is run with a private data folder.

#include "ProgramTestSupport.h"
#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uIniFile.h"
#include "uStationSchema.h"

#include <QFile>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Runs the built program with the single argument -init-db; the result holds its exit code and its
// log.
TRun RunInitDb() { return RunProgram({QStringLiteral("-init-db")}); }

class InitDb : public TStationDbTest {};

} // namespace

TEST_P(InitDb, CreatesASeededDatabaseAndASecondRunChangesNothing)
{
  // SQLite: a fresh data folder, with no settings file and so the default database file.
  if (!IsMySQL()) {
    // The assertion also requires that the fixture wrote a settings file to remove.
    ASSERT_TRUE(QFile::remove(AppSettingsFileName()));
  }
  const TRun first = RunInitDb();
  ASSERT_EQ(first.ExitCode, 0) << first.Log.toStdString();
  EXPECT_TRUE(first.Log.contains(QStringLiteral("INFO  [app] Starting Tarvo Playout from ")));
  EXPECT_TRUE(first.Log.contains(QStringLiteral("INFO  [app] Initial blank database created.")));
  if (!IsMySQL()) {
    EXPECT_TRUE(QFile::exists(AppMediaFolder() + QStringLiteral("/tarvo.db")));
  }

  QStringList dump;
  {
    TDbConnection db = OpenConfiguredDatabase();
    // The layout version is read from the settings table; on SQLite it must also match the file's
    // user_version below.
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT value FROM playout_settings WHERE `key` = 'db_schema_version'")), 7);
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM cart_ranges")), 5);
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clock_items")), 2);
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM show_slots")), 168);
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM roles")), 2);
    EXPECT_TRUE(TableExists(db, QStringLiteral("users")));
    if (IsMySQL()) {
      EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata WHERE "
                                                   "schema_name = DATABASE() AND default_character_set_name = 'utf8mb4'")),
                1);
      EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                                   "table_schema = DATABASE() AND (engine <> 'InnoDB' OR "
                                                   "table_collation NOT LIKE 'utf8mb4%')")),
                0);
      EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE "
                                                   "table_schema = DATABASE()")),
                15);
    } else {
      EXPECT_EQ(QuerySingleInt(db, QStringLiteral("PRAGMA user_version")), 7);
    }
    // The dump is taken inside the braces so that this connection is closed before the second run
    // opens the same database.
    dump = DumpDatabase(db);
  }

  // A second -init-db on a seeded database must succeed and leave it as it was.
  const TRun second = RunInitDb();
  ASSERT_EQ(second.ExitCode, 0) << second.Log.toStdString();
  TDbConnection db = OpenConfiguredDatabase();
  // Equal dumps mean the second run added, removed and changed no row or table.
  EXPECT_EQ(DumpDatabase(db), dump);
}

TARVO_DB_TEST_SUITE(InitDb);

TEST(InitDbFailure, UnreachableServerExitsWithCode1AndTheFailureLine)
{
  TScopedDataRoot root;
  // Zero stays only if listening fails, which the assertion below catches.
  quint16 closedPort = 0;
  {
    // The probe takes a free local port, and the block's end destroys it, so that port is then
    // closed and a connection to it is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closedPort = probe.serverPort();
  }
  TMariaDBAddress nowhere;
  nowhere.Host = QStringLiteral("127.0.0.1");
  nowhere.Port = closedPort;
  nowhere.User = QStringLiteral("tarvo");
  // Saved under the scoped data root, where the started program reads its database settings.
  SaveDatabaseSettings(MariaDBSettings(nowhere, QStringLiteral("tarvo_playout")));
  const TRun run = RunInitDb();
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_TRUE(run.Log.contains(QStringLiteral("ERROR [app] Initial database creation failed: EDatabaseError: ")))
      << run.Log.toStdString();
  // The failure must stop the run before the success line is logged.
  EXPECT_FALSE(run.Log.contains(QStringLiteral("Initial blank database created.")));
}
