/*
 * Creates and removes the throwaway databases that database tests run against, and names them in
 * Tarvo.ini of the current data root. TScopedTestDatabase makes either an SQLite file in a new
 * temporary folder or, through ExecOnMariaDBServer, a uniquely named MariaDB database that its
 * destructor drops again. TStationDbTest sets up a fresh data root and then this database in
 * SetUp, and removes them in reverse order. DumpDatabase turns a connection's layout and rows into
 * ordered text lines so that two states can be compared.
 */
#include "StationDbFixture.h"

#include "uErrors.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>

namespace tarvo::test {

TDatabaseSettings MariaDBSettings(const TMariaDBAddress &AAddress, const QString &ADatabase)
{
  TDatabaseSettings settings;
  // Defaults come first, so only the engine and the MySQL connection fields differ from a fresh
  // configuration.
  InitDefaultDatabaseSettings(settings);
  settings.Engine = deMySQL;
  settings.MySQLHost = AAddress.Host;
  settings.MySQLPort = AAddress.Port;
  settings.MySQLUser = AAddress.User;
  settings.MySQLPassword = AAddress.Password;
  settings.MySQLDatabase = ADatabase;
  return settings;
}

QString UniqueMariaDBName()
{
  static std::atomic<int> GCounter{0};
  // Built from the process id, a per-process count and the first eight of the UUID's 32 hex
  // digits. For pid 4711 the first call gives tarvo_t4711_1_ followed by eight hex digits.
  return QStringLiteral("tarvo_t%1_%2_%3")
      .arg(QCoreApplication::applicationPid())
      .arg(++GCounter)
      .arg(QUuid::createUuid().toString(QUuid::Id128).left(8));
}

void ExecOnMariaDBServer(const QString &ASQL, const TMariaDBAddress *AServer)
{
  TMariaDBAddress address;
  if (AServer != nullptr)
    address = *AServer;
  else if (!MariaDBAvailable(address))
    throw ETarvoError(QStringLiteral("No MariaDB test server is configured."));
  static std::atomic<int> GCounter{0};
  // Each call gets a new connection name, so no two calls share or replace a connection.
  const QString name = QStringLiteral("tarvo-test-admin-%1").arg(++GCounter);
  QSqlError error;
  {
    // No database name is set, so the statement runs on the server itself. The inner scope ends db
    // and query before removeDatabase, as Qt expects for a connection being removed.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
    db.setHostName(address.Host);
    db.setPort(address.Port);
    db.setUserName(address.User);
    db.setPassword(address.Password);
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=10"));
    if (db.open()) {
      QSqlQuery query(db);
      if (!query.exec(ASQL))
        error = query.lastError();
    } else {
      error = db.lastError();
    }
  }
  QSqlDatabase::removeDatabase(name);
  // The error is thrown only after the connection is removed, so a failure leaves no named
  // connection behind.
  if (error.type() != QSqlError::NoError)
    throw EDatabaseError(error.text());
}

QStringList DumpDatabase(TDbConnection &AConn)
{
  QStringList tables;
  {
    TDbQuery query(AConn);
    query.Exec(AConn.IsMySQL() ? QStringLiteral("SELECT table_name FROM information_schema.tables "
                                                "WHERE table_schema = DATABASE() ORDER BY table_name")
                               : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' "
                                                "AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    while (query.Next())
      tables.append(query.AsString(0));
  }
  QStringList dump;
  for (const QString &table : tables) {
    const QStringList columns = TableColumnNames(AConn, table);
    dump.append(table + QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QLatin1Char(')'));
    {
      TDbQuery query(AConn);
      // DISTINCT is needed because information_schema.statistics has one row per indexed column.
      // On SQLite, the engine's own automatic indexes are left out, like its internal tables.
      query.Exec(AConn.IsMySQL()
                     ? QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics WHERE "
                                      "table_schema = DATABASE() AND table_name = :t ORDER BY index_name")
                     : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = :t "
                                      "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                 {{QStringLiteral(":t"), table}});
      while (query.Next())
        dump.append(QStringLiteral("  index ") + query.AsString(0));
    }
    QStringList order;
    // Rows are sorted by every column by position, for example ORDER BY 1, 2, 3 for three columns,
    // so the dump does not depend on insertion order.
    for (int i = 1; i <= columns.size(); ++i)
      order.append(QString::number(i));
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT * FROM ") + QuoteSqlIdentifier(table) + QStringLiteral(" ORDER BY ") +
               order.join(QStringLiteral(", ")));
    while (query.Next()) {
      QStringList values;
      for (int i = 0; i < columns.size(); ++i) {
        const QVariant value = query.Value(i);
        values.append(value.isNull() ? QStringLiteral("NULL") : value.toString());
      }
      dump.append(QStringLiteral("  ") + values.join(QStringLiteral(" | ")));
    }
  }
  return dump;
}

TScopedTestDatabase::TScopedTestDatabase(TDatabaseEngine AEngine, const TMariaDBAddress *AServer)
{
  if (AEngine == deMySQL) {
    TMariaDBAddress address;
    if (AServer != nullptr)
      FServer = address = *AServer;
    else if (!MariaDBAvailable(address))
      throw ETarvoError(QStringLiteral("No MariaDB test server is configured."));
    FSettings = MariaDBSettings(address, UniqueMariaDBName());
    ExecOnMariaDBServer(QStringLiteral("CREATE DATABASE ") + QuoteSqlIdentifier(FSettings.MySQLDatabase) +
                            QStringLiteral(" CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci"),
                        FServer ? &*FServer : nullptr);
  } else {
    InitDefaultDatabaseSettings(FSettings);
    FSettings.SQLitePath = NewTempFolder(QStringLiteral("db")) + QStringLiteral("/station.db");
  }
  // Both engines reach this line, so Tarvo.ini names the new database from construction on.
  WriteSettings();
}

TScopedTestDatabase::~TScopedTestDatabase()
{
  if (FSettings.Engine != deMySQL)
    return;
  // A failed drop is reported as a test failure because an exception may not leave a destructor.
  try {
    ExecOnMariaDBServer(QStringLiteral("DROP DATABASE IF EXISTS ") + QuoteSqlIdentifier(FSettings.MySQLDatabase),
                        FServer ? &*FServer : nullptr);
  } catch (const std::exception &E) {
    ADD_FAILURE() << "Could not drop the test database: " << E.what();
  }
}

void TScopedTestDatabase::WriteSettings() const { SaveDatabaseSettings(FSettings); }

void ConfigureUnreachableDatabase()
{
  TDatabaseSettings unreachable;
  InitDefaultDatabaseSettings(unreachable);
  unreachable.Engine = deMySQL;
  unreachable.MySQLHost = QStringLiteral("127.0.0.1");
  unreachable.MySQLPort = 1; // nothing listens there
  SaveDatabaseSettings(unreachable);
}

void TStationDbTest::SetUp()
{
  // The data root comes first, so the Tarvo.ini that the database writes belongs to it.
  FRoot.emplace();
  if (IsMySQL()) {
    TMariaDBAddress address;
    // Checked before any database is made, so a missing server skips or fails the case instead of
    // the constructor throwing.
    TARVO_REQUIRE_SERVER(MariaDBAvailable(address), "MariaDB");
  }
  FDatabase = std::make_unique<TScopedTestDatabase>(GetParam());
}

void TStationDbTest::TearDown()
{
  // Reverse order: the database is dropped while its data root still exists.
  FDatabase.reset();
  FRoot.reset();
}

std::string DbEngineTestName(const ::testing::TestParamInfo<TDatabaseEngine> &AInfo)
{
  // Any engine other than deMySQL is named SQLite.
  return AInfo.param == deMySQL ? "MariaDB" : "SQLite";
}

} // namespace tarvo::test
