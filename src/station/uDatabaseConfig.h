#pragma once
// The station database: where it is (the "Database" section of Tarvo.ini), the one way to
// open it, and the small query layer every data operation is written on.
//
// Every operation opens its own connection with OpenConfiguredDatabase and lets it go before
// it returns:
//
//   TDbConnection db = OpenConfiguredDatabase();       // re-reads Tarvo.ini every time
//   TDbQuery q(db, "SELECT title FROM carts WHERE id = :id");
//   q.Bind(":id", cartID).Exec();
//   while (q.Next()) titles << q.AsString("title");
//   db.Exec("UPDATE carts SET title = :t WHERE id = :id", {{":t", title}, {":id", cartID}});
//   db.Commit();                                       // nothing is kept without it
//
// A TDbConnection owns one uniquely named Qt SQL connection (QSQLITE or QMYSQL) and its
// transaction. The transaction is open from the moment the connection is; Commit() makes the
// work so far permanent and opens the next transaction, and whatever is not committed when
// the object goes away is rolled back. Queries made on a connection are finished before each
// commit and released when the connection goes, so they never keep it in use.
//
// Every failed statement throws EDatabaseError carrying the driver's text. SQL is always
// parameterised (":name" placeholders); a name that must go into SQL text is quoted with
// QuoteSqlIdentifier. A connection belongs to the thread that opened it.
//
// On SQLite, foreign keys are switched on before the transaction begins (the pragma has no
// effect inside one); InnoDB on MySQL enforces them always. MySQL connections give up after
// MYSQL_CONNECT_TIMEOUT_SEC when the server does not answer.

#include "uDateTime.h"
#include "uErrors.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <memory>

namespace tarvo {

enum TDatabaseEngine { deSQLite = 0, deMySQL = 1 };

inline const QString ENGINE_SQLITE = QStringLiteral("sqlite");
inline const QString ENGINE_MYSQL = QStringLiteral("mysql");
inline const QString DB_SECTION = QStringLiteral("Database");
inline const QString DEFAULT_MYSQL_HOST = QStringLiteral("localhost");
inline constexpr int DEFAULT_MYSQL_PORT = 3306;
inline const QString DEFAULT_MYSQL_DATABASE = QStringLiteral("tarvo_playout");
inline const QString DEFAULT_MYSQL_USER = QStringLiteral("tarvo");
// Seconds a MySQL connection waits for the server to accept and greet it.
inline constexpr int MYSQL_CONNECT_TIMEOUT_SEC = 5;
// Seconds a MySQL connection waits for any one answer once connected: longer than the
// server's own lock wait (50 s by default), so only a server that has gone silent trips it.
inline constexpr int MYSQL_READ_TIMEOUT_SEC = 60;

struct TDatabaseSettings {
  TDatabaseEngine Engine = deSQLite;
  QString SQLitePath; // full path of the SQLite file; empty until cleaned or loaded
  QString MySQLHost = DEFAULT_MYSQL_HOST;
  int MySQLPort = DEFAULT_MYSQL_PORT;
  QString MySQLDatabase = DEFAULT_MYSQL_DATABASE;
  QString MySQLUser = DEFAULT_MYSQL_USER;
  QString MySQLPassword; // never logged or shown
};

void InitDefaultDatabaseSettings(TDatabaseSettings &ASettings);
QString DatabaseEngineToString(TDatabaseEngine AEngine);
TDatabaseEngine StringToDatabaseEngine(const QString &AValue);
void NormalizeDatabaseSettings(TDatabaseSettings &ASettings);
// Defaults, then the "Database" section of Tarvo.ini, then the cleaning rules.
void LoadDatabaseSettings(TDatabaseSettings &ASettings);
TDatabaseSettings LoadDatabaseSettings();
// Writes a cleaned copy of all seven keys. Throws ETarvoError when the file cannot be written.
void SaveDatabaseSettings(const TDatabaseSettings &ASettings);
QString ConfiguredDatabasePath();
// "MySQL host:port/database" or the SQLite file path; never the password.
QString DatabaseSettingsSummary(const TDatabaseSettings &ASettings);

// One named placeholder and its value. A QString binds as text, also when it is null (an empty
// text); NULL is bound only with SqlNull or KeyOrNull.
struct TSqlParam {
  QString Name; // with its colon, ":id"
  QVariant Value;
};
using TSqlParams = QList<TSqlParam>;

// NULL for a column of whole numbers.
QVariant SqlNull();
// AKey, or NULL when it is below 1 (a reference column whose "none" is NULL).
QVariant KeyOrNull(int AKey);
// A name quoted as an SQL identifier for either engine (`name`, inner backquotes doubled).
QString QuoteSqlIdentifier(const QString &AName);

// A statement refused because it would store a second row under a unique key (another
// connection may have taken the key since it was looked for).
class EDuplicateKeyError : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
  const char *ClassName() const noexcept override { return "EDuplicateKeyError"; }
};

class TDbQuery;

class TDbConnection {
public:
  TDbConnection() = default; // holds nothing
  TDbConnection(TDbConnection &&AOther) noexcept;
  TDbConnection &operator=(TDbConnection &&AOther) noexcept;
  TDbConnection(const TDbConnection &) = delete;
  TDbConnection &operator=(const TDbConnection &) = delete;
  ~TDbConnection(); // rolls back what was not committed, closes, removes the connection

  bool IsOpen() const;
  TDatabaseEngine Engine() const;
  bool IsMySQL() const { return IsOpen() && Engine() == deMySQL; }
  bool IsSQLite() const { return IsOpen() && Engine() == deSQLite; }
  const QString &ConnectionName() const;
  QSqlDatabase Database() const;

  // Runs one statement (prepared when it has parameters). Throws EDatabaseError.
  void Exec(const QString &ASQL, const TSqlParams &AParams = {});
  // Commits the work so far; the next transaction begins at once.
  void Commit();
  // Discards the work so far; the next transaction begins at once.
  void Rollback();
  // Runs a statement that the engine refuses inside a transaction (VACUUM INTO, a PRAGMA that
  // only works outside one). Only on a connection that has run nothing since it opened or
  // last committed or rolled back; throws EDatabaseError otherwise.
  void ExecOutsideTransaction(const QString &ASQL, const TSqlParams &AParams = {});
  // Rolls back, closes and removes the connection now; the object then holds nothing.
  void Close();

private:
  friend class TDbQuery;
  friend TDbConnection OpenConnectionForSettings(const TDatabaseSettings &ASettings);
  struct TState;
  explicit TDbConnection(std::unique_ptr<TState> AState);
  std::unique_ptr<TState> FState;
};

// A statement on a connection. Create it after the connection in the same scope (or with
// NewQuery); it may not be copied or moved.
class TDbQuery {
public:
  explicit TDbQuery(TDbConnection &AConn);
  TDbQuery(TDbConnection &AConn, const QString &ASQL); // prepares ASQL
  ~TDbQuery();
  TDbQuery(const TDbQuery &) = delete;
  TDbQuery &operator=(const TDbQuery &) = delete;

  void Prepare(const QString &ASQL);                        // throws EDatabaseError
  TDbQuery &Bind(const QString &AName, const QVariant &AValue);
  TDbQuery &Bind(int APosition, const QVariant &AValue);   // the "?" at APosition, from 0
  void Exec();                                              // the prepared statement
  void Exec(const QString &ASQL, const TSqlParams &AParams = {}); // prepares, binds, runs
  bool Next();
  void Finish();

  QVariant Value(int AIndex) const;
  QVariant Value(const QString &AName) const;
  bool IsNull(const QString &AName) const;
  // NULL (or a value that does not read as a number) gives ADefault.
  int AsInt(const QString &AName, int ADefault = 0) const;
  int AsInt(int AIndex, int ADefault = 0) const;
  // NULL or a value that does not read as a number gives ADefault; text is read with ".".
  double AsFloat(const QString &AName, double ADefault = 0.0) const;
  double AsFloat(int AIndex, double ADefault = 0.0) const;
  bool AsBool(const QString &AName, bool ADefault = false) const; // stored 0/1
  QString AsString(const QString &AName) const;                  // NULL gives ""
  QString AsString(int AIndex) const;
  TDateTime AsDateTime(const QString &AName) const;              // FieldAsDateTimeSafe
  QSqlQuery &Raw();

private:
  friend class TDbConnection;
  friend struct TDbConnection::TState;
  void Check(bool AOk);
  TDbConnection::TState *FConn = nullptr;
  QSqlQuery FQuery;
};

// Opens the configured database (Tarvo.ini is read again on every call). On failure nothing
// is left open and EDatabaseError carries the driver's text. A MySQL database that the server
// does not know is created (utf8mb4) and opened again.
TDbConnection OpenConfiguredDatabase();
TDbConnection OpenConnectionForSettings(const TDatabaseSettings &ASettings);
inline TDbConnection OpenDatabase() { return OpenConfiguredDatabase(); }
// Opens and lets go of a connection for ASettings (cleaned first); AMessage says
// "Connected to ..." or, in plain words, what failed (TellDatabaseOpenProblem; the driver's
// text goes to the log). Never throws.
bool TestDatabaseSettings(const TDatabaseSettings &ASettings, QString &AMessage);
// Opens the configured database once and lets it go, so that the program can say at
// start-up that the station database itself is out of reach. Throws EDatabaseFailure with
// StationDatabaseOpenFailure's sentence; the driver's text goes to the log.
void CheckStationDatabaseOpens();
// "The station database <name> on the MySQL server <host>:<port> could not be opened: " or
// "The station database file <path> could not be opened: ", then AProblemText (what failed,
// in plain words). Never the password.
QString StationDatabaseOpenFailure(const TDatabaseSettings &ASettings, const QString &AProblemText);

bool ConnectionIsMySQL(const TDbConnection &AConn);
bool ConnectionIsSQLite(const TDbConnection &AConn);
// "PRAGMA foreign_keys = ON" on SQLite (effective only outside a transaction); nothing on MySQL.
void EnableDatabaseForeignKeys(TDbConnection &AConn);

// The query helpers. They run on the caller's connection and never commit.
inline TDbQuery NewQuery(TDbConnection &AConn) { return TDbQuery(AConn); }
// The first column of the first row as a whole number; 0 for no row or NULL.
int QuerySingleInt(TDbConnection &AConn, const QString &ASQL, const TSqlParams &AParams = {});
// The key generated by the last insert on this connection, 0 when there is none.
int GetInsertID(TDbConnection &AConn);
bool ColumnExists(TDbConnection &AConn, const QString &ATableName, const QString &AColumnName);
bool TableExists(TDbConnection &AConn, const QString &ATableName);
// The column names of a table, ASCII lower case (empty when the table does not exist).
QStringList TableColumnNames(TDbConnection &AConn, const QString &ATableName);

// A stored date-time ("yyyy-mm-dd hh:nn:ss", "T" also accepted, a date alone, or a date or
// date-time value of the driver) without ever throwing; zero for no value or bad text.
TDateTime FieldAsDateTimeSafe(const QVariant &AValue);

} // namespace tarvo
