#pragma once
// Database tests run every case on SQLite and on MariaDB. Derive the test from
// TStationDbTest and instantiate it once with TARVO_DB_TEST_SUITE:
//
//   // labels: db mariadb
//   #include "StationDbFixture.h"
//   class CartStore : public tarvo::test::TStationDbTest {};
//   TEST_P(CartStore, SavesTitle) {
//     EnsureSchedulerSchema();                  // the program's own calls find the test database
//     TDbConnection db = OpenConfiguredDatabase();
//     ...
//   }
//   TARVO_DB_TEST_SUITE(CartStore);           // runs CartStore/SQLite and CartStore/MariaDB
//
// Before each case the fixture gives the test process a fresh data root (LOCALAPPDATA) whose
// Tarvo.ini [Database] names a fresh, empty database: an SQLite file "station.db" in a new
// temporary folder, or on the MariaDB server of ./test.sh a newly created database with a
// unique name (utf8mb4), dropped again after the case. Without a MariaDB server the MariaDB
// case is skipped, or fails when the suite is run by ./test.sh (TARVO_REQUIRE_SERVER).
//
// DumpDatabase(db) lists layout and rows, to show that a call changed nothing.
//
// TScopedTestDatabase does the same for one engine outside the fixture (a test that needs a
// second database, or a plain TEST): it writes Tarvo.ini of the current data root while it
// lives and drops its MariaDB database when it goes.

#include "TestEnv.h"
#include "uDatabaseConfig.h"

#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace tarvo::test {

class TScopedTestDatabase {
public:
  // Makes the database and writes Tarvo.ini [Database]. For MariaDB, call MariaDBAvailable
  // first: the constructor throws when no server is configured. AServer names another
  // MariaDB server than the test server.
  explicit TScopedTestDatabase(TDatabaseEngine AEngine, const TMariaDBAddress *AServer = nullptr);
  ~TScopedTestDatabase();
  TScopedTestDatabase(const TScopedTestDatabase &) = delete;
  TScopedTestDatabase &operator=(const TScopedTestDatabase &) = delete;

  const TDatabaseSettings &Settings() const { return FSettings; }
  // Writes these settings to Tarvo.ini again (after a test changed the file).
  void WriteSettings() const;

private:
  TDatabaseSettings FSettings;
  std::optional<TMariaDBAddress> FServer;
};

// The settings of the test MariaDB server for a database name (not created).
TDatabaseSettings MariaDBSettings(const TMariaDBAddress &AAddress, const QString &ADatabase);
// A database name no other test process uses.
QString UniqueMariaDBName();
// Runs one statement on the test server (or AServer) outside any database (CREATE / DROP
// DATABASE).
void ExecOnMariaDBServer(const QString &ASQL, const TMariaDBAddress *AServer = nullptr);
// Every table with its columns, indexes and rows, in a stable order: two dumps are equal
// when the databases hold the same layout and data.
QStringList DumpDatabase(TDbConnection &AConn);
// Writes Tarvo.ini [Database] naming a MySQL server where nothing listens: every open fails.
void ConfigureUnreachableDatabase();

class TStationDbTest : public ::testing::TestWithParam<TDatabaseEngine> {
protected:
  void SetUp() override;
  void TearDown() override;

  TDatabaseEngine Engine() const { return GetParam(); }
  bool IsMySQL() const { return GetParam() == deMySQL; }
  const TDatabaseSettings &Settings() const { return FDatabase->Settings(); }
  const QString &DataRoot() const { return FRoot->Root(); }
  // A connection to the test database (the same as OpenConfiguredDatabase).
  TDbConnection Open() const { return OpenConfiguredDatabase(); }

private:
  std::optional<TScopedDataRoot> FRoot;
  std::unique_ptr<TScopedTestDatabase> FDatabase;
};

std::string DbEngineTestName(const ::testing::TestParamInfo<TDatabaseEngine> &AInfo);

} // namespace tarvo::test

#define TARVO_DB_TEST_SUITE(Fixture)                                                              \
  INSTANTIATE_TEST_SUITE_P(Db, Fixture, ::testing::Values(::tarvo::deSQLite, ::tarvo::deMySQL),   \
                           ::tarvo::test::DbEngineTestName)
