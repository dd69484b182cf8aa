// labels: db mariadb asan
// The connection layer on both engines: transactions, errors, foreign keys, parameters and
// the query helpers; then the MySQL specifics (database creation, time-outs).

#include "StationDbFixture.h"
#include "uDatabaseProblem.h"
#include "uErrors.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// On MySQL, tables are made InnoDB, the engine that keeps foreign keys and transactions, with
// utf8mb4 text. SQLite takes no suffix.
QString Suffix(const TDbConnection &ADb)
{
  return ADb.IsMySQL() ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString();
}

// A port on which nothing listens.
int ClosedPort()
{
  // The server takes any free local port. It is destroyed on return, which closes the port, so the
  // number returned is one that nothing listens on.
  QTcpServer server;
  server.listen(QHostAddress::LocalHost);
  return server.serverPort();
}

// Counts the connections registered with Qt under the "tarvo-db-" prefix. The tests expect zero
// once every TDbConnection is closed or destroyed.
int OurConnectionCount()
{
  int count = 0;
  for (const QString &name : QSqlDatabase::connectionNames())
    if (name.startsWith(QStringLiteral("tarvo-db-")))
      ++count;
  return count;
}

// Each test, run on both engines, starts with a parent table and a child table whose rows are
// deleted with their parent.
class Connection : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    // When the base setup skipped the test (for example, no server) or failed fatally, there is
    // nothing to build the tables on.
    if (IsSkipped() || HasFatalFailure())
      return;
    TDbConnection db = Open();
    db.Exec(QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY, name VARCHAR(255) NOT NULL DEFAULT '')") +
            Suffix(db));
    db.Exec(QStringLiteral("CREATE TABLE child (id INTEGER PRIMARY KEY, parent_id INTEGER NOT NULL, "
                           "FOREIGN KEY (parent_id) REFERENCES parent(id) ON DELETE CASCADE)") +
            Suffix(db));
    // Committed so the tables outlive this connection. The first test shows that uncommitted work
    // is dropped when a connection goes.
    db.Commit();
  }
};

} // namespace

// Only row 1 was committed. Rows 2 and 3 were still in the open transaction when the moved-to
// connection was destroyed, so the count is 1 and no registration is left. Row 4 is then undone by
// Rollback, leaving the count at 1.
TEST_P(Connection, CommittedWorkStaysAndTheRestIsRolledBack)
{
  {
    TDbConnection db = Open();
    EXPECT_EQ(db.IsMySQL(), IsMySQL());
    EXPECT_EQ(ConnectionIsSQLite(db), !IsMySQL());
    db.Exec(QStringLiteral("INSERT INTO parent (id, name) VALUES (1, 'kept')"));
    db.Commit();
    db.Exec(QStringLiteral("INSERT INTO parent (id, name) VALUES (2, 'after commit')"));
    TDbConnection moved = std::move(db); // the transaction moves with the connection
    moved.Exec(QStringLiteral("INSERT INTO parent (id, name) VALUES (3, 'never committed')"));
  }
  EXPECT_EQ(OurConnectionCount(), 0);
  TDbConnection db = Open();
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM parent")), 1);
  db.Exec(QStringLiteral("INSERT INTO parent (id) VALUES (4)"));
  db.Rollback();
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM parent")), 1);
}

// A failed statement throws EDatabaseError, and its message carries the driver's text, which names
// the missing table here. Bad SQL in Prepare and an unknown column in Exec throw as well, and the
// connection still answers a query afterwards.
TEST_P(Connection, FailedStatementsThrowTheDriversText)
{
  TDbConnection db = Open();
  try {
    db.Exec(QStringLiteral("SELECT * FROM missing_table"));
    FAIL() << "no exception";
  } catch (const EDatabaseError &E) {
    EXPECT_TRUE(E.Message().contains(QStringLiteral("missing_table"))) << E.what();
  }
  TDbQuery query(db);
  EXPECT_THROW(query.Prepare(QStringLiteral("SELEKT 1")), EDatabaseError);
  EXPECT_THROW(query.Exec(QStringLiteral("INSERT INTO parent (id, nope) VALUES (:id, 1)"),
                          {{QStringLiteral(":id"), 1}}),
               EDatabaseError);
  // The connection is still usable afterwards.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM parent")), 0);
}

// A child naming parent 99 is refused. Once a parent and its child are committed, deleting the
// parent removes the child through ON DELETE CASCADE. The test expects this on both engines.
TEST_P(Connection, ForeignKeysAreEnforcedAndCascade)
{
  TDbConnection db = Open();
  EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (1, 99)")), EDatabaseError);
  db.Exec(QStringLiteral("INSERT INTO parent (id) VALUES (1)"));
  db.Exec(QStringLiteral("INSERT INTO child (id, parent_id) VALUES (1, 1)"));
  db.Commit();
  db.Exec(QStringLiteral("DELETE FROM parent WHERE id = 1"));
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM child")), 0);
}

TEST_P(Connection, ParametersCarryAnyTextUnchanged)
{
  // The text holds quotes, a semicolon, a comment mark, a backtick, a backslash, accented letters,
  // an en dash and a character beyond the Basic Multilingual Plane. Bound as a parameter, it must
  // come back identical, and the parent table must still exist.
  const QString hostile = QStringLiteral("x'); DROP TABLE parent; -- \"`\\ Sigur R\u00f3s \u2013 \U0001F3B5");
  TDbConnection db = Open();
  db.Exec(QStringLiteral("INSERT INTO parent (id, name) VALUES (:id, :name)"),
          {{QStringLiteral(":id"), 7}, {QStringLiteral(":name"), hostile}});
  db.Commit();
  TDbQuery query(db, QStringLiteral("SELECT name FROM parent WHERE name = :name"));
  query.Bind(QStringLiteral(":name"), hostile).Exec();
  ASSERT_TRUE(query.Next());
  EXPECT_EQ(query.AsString(QStringLiteral("name")), hostile);
  EXPECT_TRUE(TableExists(db, QStringLiteral("parent")));
}

TEST_P(Connection, QueryHelpers)
{
  TDbConnection db = Open();
  // Auto-numbering is written differently on each engine. MySQL needs AUTO_INCREMENT, while SQLite
  // assigns an id to an INTEGER PRIMARY KEY by itself.
  db.Exec(QStringLiteral("CREATE TABLE auto_t (") +
          (db.IsMySQL() ? QStringLiteral("id INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY")
                        : QStringLiteral("id INTEGER PRIMARY KEY")) +
          QStringLiteral(", n INTEGER, label VARCHAR(20) NOT NULL DEFAULT '')") + Suffix(db));
  // KeyOrNull(0) stores NULL and KeyOrNull(5) stores 5, as the reads below show. GetInsertID gives
  // consecutive ids for the two inserts.
  db.Exec(QStringLiteral("INSERT INTO auto_t (n) VALUES (:n)"), {{QStringLiteral(":n"), KeyOrNull(0)}});
  const int first = GetInsertID(db);
  db.Exec(QStringLiteral("INSERT INTO auto_t (n) VALUES (:n)"), {{QStringLiteral(":n"), KeyOrNull(5)}});
  EXPECT_GT(first, 0);
  EXPECT_EQ(GetInsertID(db), first + 1);

  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT n FROM auto_t WHERE id = :id"), {{QStringLiteral(":id"), first}}),
            0); // NULL
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT n FROM auto_t WHERE id = :id"), {{QStringLiteral(":id"), first + 1}}),
            5);
  // QuerySingleInt gives 0 both for a NULL value and when no row is found.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT n FROM auto_t WHERE id = -1")), 0); // no row

  TDbQuery query(db, QStringLiteral("SELECT id, n, label FROM auto_t ORDER BY id"));
  query.Exec();
  ASSERT_TRUE(query.Next());
  EXPECT_TRUE(query.IsNull(QStringLiteral("n")));
  // AsInt returns the given default for a NULL column.
  EXPECT_EQ(query.AsInt(QStringLiteral("n"), -1), -1);
  EXPECT_EQ(query.AsString(QStringLiteral("label")), QString());

  // TableExists trims the name, and ColumnExists ignores the letter case of the column.
  // TableColumnNames lists the columns in the order they were declared.
  EXPECT_TRUE(TableExists(db, QStringLiteral(" auto_t ")));
  EXPECT_FALSE(TableExists(db, QStringLiteral("schedule")));
  EXPECT_TRUE(ColumnExists(db, QStringLiteral("auto_t"), QStringLiteral("LABEL")));
  EXPECT_FALSE(ColumnExists(db, QStringLiteral("auto_t"), QStringLiteral("missing")));
  EXPECT_FALSE(ColumnExists(db, QStringLiteral("no_such_table"), QStringLiteral("id")));
  EXPECT_EQ(TableColumnNames(db, QStringLiteral("auto_t")),
            (QStringList{QStringLiteral("id"), QStringLiteral("n"), QStringLiteral("label")}));
}

// A reader left in the middle of its rows does not stop an insert and commit on the same
// connection. After Close, the reader's Exec throws instead of touching the closed connection.
TEST_P(Connection, UnfinishedQueriesNeitherBlockCommitNorOutliveTheConnection)
{
  TDbConnection db = Open();
  for (int i = 1; i <= 3; ++i)
    db.Exec(QStringLiteral("INSERT INTO parent (id) VALUES (:id)"), {{QStringLiteral(":id"), i}});
  db.Commit();
  auto reader = std::make_unique<TDbQuery>(db, QStringLiteral("SELECT id FROM parent ORDER BY id"));
  reader->Exec();
  ASSERT_TRUE(reader->Next()); // left in the middle of its rows
  db.Exec(QStringLiteral("INSERT INTO parent (id) VALUES (4)"));
  db.Commit();
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM parent")), 4);

  db.Close(); // the query is released with its connection
  EXPECT_EQ(OurConnectionCount(), 0);
  EXPECT_THROW(reader->Exec(), EDatabaseError);
  // The query is destroyed only after its connection has gone. This must not fail.
  reader.reset();
}

// A connection that cannot be made is told in plain words of what failed, never with the
// password; the driver's text goes to the log only.
TEST_P(Connection, TestReportsTheConnectionOrWhatFailed)
{
  // On success, the message is "Connected to " plus the summary. Each failing case must return
  // false and the plain sentence for its kind of problem. The driver's text must appear only among
  // the log lines written by this attempt, and the password never.
  QString message;
  EXPECT_TRUE(TestDatabaseSettings(Settings(), message));
  EXPECT_EQ(message, QStringLiteral("Connected to ") + DatabaseSettingsSummary(Settings()));

  struct TCase {
    const char *What;
    TDatabaseSettings Settings;
    TDatabaseProblem Problem;
    const char *Logged; // of the driver's text
  };
  QList<TCase> cases;
  // The cases are: a closed port gives refused, a wrong password gives login refused, and a user
  // who may not create databases naming an unknown one gives no database.
  if (IsMySQL()) {
    TDatabaseSettings closed = Settings();
    closed.MySQLPort = ClosedPort();
    TDatabaseSettings password = Settings();
    password.MySQLPassword = QStringLiteral("wrong password");
    TDatabaseSettings missing = Settings();
    TMariaDBAddress noCreate;
    TARVO_REQUIRE_SERVER(MariaDBNoCreateUserAvailable(noCreate), "the MariaDB user that may create no database");
    missing.MySQLUser = noCreate.User;
    missing.MySQLDatabase = UniqueMariaDBName();
    cases = {{"closed port", closed, dpRefused, "Can't connect"},
             {"wrong password", password, dpLoginRefused, "Access denied"},
             {"missing database", missing, dpNoDatabase, "Unknown database"}};
  } else {
    TDatabaseSettings folder = Settings();
    // A folder given as the SQLite file cannot be opened as a database.
    folder.SQLitePath = DataRoot(); // a folder, not a file
    cases = {{"folder", folder, dpFileUnopenable, "unable to open database"}};
  }
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.What);
    // The log size before the attempt lets the seek below skip earlier text, so only this
    // attempt's lines are searched.
    const qint64 logBefore = QFileInfo(CurrentLogFileName()).size();
    EXPECT_FALSE(TestDatabaseSettings(test.Settings, message));
    EXPECT_EQ(message, DatabaseOpenProblemText(test.Problem));
    QFile log(CurrentLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    log.seek(std::max<qint64>(0, logBefore));
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(logged.contains(QLatin1String(test.Logged))) << logged.toStdString();
    EXPECT_FALSE(logged.contains(QStringLiteral("wrong password")));
  }
  EXPECT_EQ(OurConnectionCount(), 0);
}

TARVO_DB_TEST_SUITE(Connection);

// Opening creates the missing folders a and b above the SQLite file.
TEST(SQLiteConnection, CreatesTheFolderOfTheFile)
{
  TScopedDataRoot root;
  TDatabaseSettings settings;
  InitDefaultDatabaseSettings(settings);
  settings.SQLitePath = NewTempFolder() + QStringLiteral("/a/b/station.db");
  {
    TDbConnection db = OpenConnectionForSettings(settings);
    db.Exec(QStringLiteral("CREATE TABLE t (id INTEGER)"));
    db.Commit();
  }
  EXPECT_TRUE(QFile::exists(settings.SQLitePath));
}

TEST(MySQLConnection, UnknownDatabaseIsCreatedWithUtf8mb4AndAQuotedName)
{
  TMariaDBAddress address;
  TARVO_REQUIRE_SERVER(MariaDBAvailable(address), "MariaDB");
  TScopedDataRoot root;
  // A name that would break out of unquoted SQL text.
  const QString name = UniqueMariaDBName() + QStringLiteral("-x`; DROP");
  const TDatabaseSettings settings = MariaDBSettings(address, name);
  {
    TDbConnection db = OpenConnectionForSettings(settings);
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM information_schema.schemata "
                                                 "WHERE schema_name = :name AND default_character_set_name = 'utf8mb4'"),
                             {{QStringLiteral(":name"), name}}),
              1);
  }
  // The same quoting is used to drop the database it created.
  ExecOnMariaDBServer(QStringLiteral("DROP DATABASE ") + QuoteSqlIdentifier(name));
}

// Every schema check reads information_schema.columns, which the server materialises as a
// table on disk in its temporary folder. In a /tmp shared with other jobs one such file
// failed now and then, and the list read after a save stayed as it was. The test servers keep
// their temporary files in their own state folder.
TEST(MySQLConnection, TheTestServersSchemaReadsUseTheirOwnTemporaryFolder)
{
  TMariaDBAddress address;
  TARVO_REQUIRE_SERVER(MariaDBAvailable(address), "MariaDB");
  // Only servers started with a state folder in TARVO_TEST_STATE can be checked. The temporary
  // folder must lie inside that folder.
  const QString state = qEnvironmentVariable("TARVO_TEST_STATE");
  if (state.isEmpty())
    GTEST_SKIP() << "only the servers of ./scripts/test-servers.sh have a state folder";
  TScopedDataRoot root;
  TScopedTestDatabase database(deMySQL);
  TDbConnection db = OpenConfiguredDatabase();
  TDbQuery query(db);
  query.Exec(QStringLiteral("SELECT @@tmpdir"));
  ASSERT_TRUE(query.Next());
  EXPECT_TRUE(QDir::cleanPath(query.AsString(0)).startsWith(QDir::cleanPath(state) + QLatin1Char('/')))
      << query.AsString(0).toStdString();
  // FLUSH STATUS resets the session counters, so the count read after the schema read shows that
  // this read alone made at least one on-disk temporary table.
  query.Exec(QStringLiteral("FLUSH STATUS"));
  EXPECT_EQ(TableColumnNames(db, QStringLiteral("no_such_table")), QStringList());
  query.Exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Created_tmp_disk_tables'"));
  ASSERT_TRUE(query.Next());
  EXPECT_GE(query.AsInt(1), 1);
}

// A server that hangs is told from one that is not there.
TEST(MySQLConnection, SilentOrClosedServerFailsAfterTheTimeOut)
{
  // A socket that accepts but never greets must yield dpNoAnswer after the time-out. Once closed,
  // the same port must yield dpRefused, and neither attempt may leave a registered connection.
  TScopedDataRoot root;
  // A socket that accepts connections but never greets, like a server that hangs.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  TMariaDBAddress address;
  address.Host = QStringLiteral("127.0.0.1");
  address.Port = silent.serverPort();
  address.User = QStringLiteral("tarvo");
  QString message;
  EXPECT_FALSE(TestDatabaseSettings(MariaDBSettings(address, QStringLiteral("x")), message));
  EXPECT_EQ(message, DatabaseOpenProblemText(dpNoAnswer));

  silent.close(); // now nothing listens on the port
  EXPECT_FALSE(TestDatabaseSettings(MariaDBSettings(address, QStringLiteral("x")), message));
  EXPECT_EQ(message, DatabaseOpenProblemText(dpRefused));
  EXPECT_EQ(OurConnectionCount(), 0);
}
