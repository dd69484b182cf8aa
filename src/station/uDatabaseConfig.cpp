/*
 * Reads, cleans and saves the database settings, opens a Qt SQL connection from them, and wraps it
 * in TDbConnection and TDbQuery, which share one private TState per connection. TState keeps the
 * Qt handle, whether a transaction is open, how many statements ran since it began, and raw
 * pointers to the live queries. Each TDbQuery adds itself to that list, so a commit can finish the
 * queries' result sets and closing can detach them. Every driver failure becomes EDatabaseError,
 * or EDuplicateKeyError for a unique-key clash. Stored values are read back through tolerant
 * converters that fall back to a default or a zero date-time instead of throwing.
 */
#include "uDatabaseConfig.h"

#include "uAppPaths.h"
#include "uDatabaseProblem.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uTerminationSignals.h"
#include "uTextUtils.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <atomic>

namespace tarvo {

// ---------------------------------------------------------------------------------------------
// Settings

void InitDefaultDatabaseSettings(TDatabaseSettings &ASettings)
{
  // Starts from the struct's defaults, so nothing the caller had in ASettings survives; the struct
  // leaves the SQLite path empty, so it is filled with the program's default file here.
  ASettings = TDatabaseSettings();
  ASettings.SQLitePath = AppDatabaseFileName();
}

QString DatabaseEngineToString(TDatabaseEngine AEngine)
{
  // Any value other than deMySQL is written as the SQLite name.
  return AEngine == deMySQL ? ENGINE_MYSQL : ENGINE_SQLITE;
}

TDatabaseEngine StringToDatabaseEngine(const QString &AValue)
{
  // Trimmed and compared without ASCII case, so " MySQL " gives deMySQL; anything else, empty or
  // misspelled included, gives deSQLite.
  return SameTextAscii(TrimText(AValue), ENGINE_MYSQL) ? deMySQL : deSQLite;
}

void NormalizeDatabaseSettings(TDatabaseSettings &ASettings)
{
  ASettings.SQLitePath = TrimText(ASettings.SQLitePath);
  if (ASettings.SQLitePath.isEmpty())
    ASettings.SQLitePath = AppDatabaseFileName();
  // Only under SQLite is the path made absolute against the process's current folder and cleaned;
  // with /srv as that folder, "data/../st.db" becomes /srv/st.db. Under MySQL it is only trimmed
  // and may stay relative.
  if (ASettings.Engine == deSQLite)
    ASettings.SQLitePath = QDir::cleanPath(QDir::current().absoluteFilePath(ASettings.SQLitePath));
  ASettings.MySQLHost = TrimText(ASettings.MySQLHost);
  if (ASettings.MySQLHost.isEmpty())
    ASettings.MySQLHost = DEFAULT_MYSQL_HOST;
  // A port of 0, a negative one or one above 65535 falls back to 3306.
  if (ASettings.MySQLPort < 1 || ASettings.MySQLPort > 65535)
    ASettings.MySQLPort = DEFAULT_MYSQL_PORT;
  ASettings.MySQLDatabase = TrimText(ASettings.MySQLDatabase);
  if (ASettings.MySQLDatabase.isEmpty())
    ASettings.MySQLDatabase = DEFAULT_MYSQL_DATABASE;
  // The user is only trimmed: an empty user stays empty, unlike host and database. The password is
  // neither trimmed nor checked.
  ASettings.MySQLUser = TrimText(ASettings.MySQLUser);
}

void LoadDatabaseSettings(TDatabaseSettings &ASettings)
{
  InitDefaultDatabaseSettings(ASettings);
  const TIniFile ini(AppSettingsFileName());
  // A snapshot of the defaults, so each key missing from the file keeps its default value.
  const TDatabaseSettings defaults = ASettings;
  ASettings.Engine = StringToDatabaseEngine(
      ini.ReadString(DB_SECTION, QStringLiteral("Engine"), DatabaseEngineToString(defaults.Engine)));
  ASettings.SQLitePath = ini.ReadString(DB_SECTION, QStringLiteral("SQLitePath"), defaults.SQLitePath);
  ASettings.MySQLHost = ini.ReadString(DB_SECTION, QStringLiteral("MySQLHost"), defaults.MySQLHost);
  ASettings.MySQLPort = ini.ReadInteger(DB_SECTION, QStringLiteral("MySQLPort"), defaults.MySQLPort);
  ASettings.MySQLDatabase =
      ini.ReadString(DB_SECTION, QStringLiteral("MySQLDatabase"), defaults.MySQLDatabase);
  ASettings.MySQLUser = ini.ReadString(DB_SECTION, QStringLiteral("MySQLUser"), defaults.MySQLUser);
  ASettings.MySQLPassword =
      ini.ReadString(DB_SECTION, QStringLiteral("MySQLPassword"), defaults.MySQLPassword);
  // Cleaning comes last, so blank or out-of-range values read from the file are replaced as well.
  NormalizeDatabaseSettings(ASettings);
}

TDatabaseSettings LoadDatabaseSettings()
{
  TDatabaseSettings result;
  LoadDatabaseSettings(result);
  return result;
}

void SaveDatabaseSettings(const TDatabaseSettings &ASettings)
{
  TDatabaseSettings clean = ASettings;
  // A cleaned copy is written; the caller's struct is left as it was.
  NormalizeDatabaseSettings(clean);
  TIniFile ini(AppSettingsFileName());
  ini.WriteString(DB_SECTION, QStringLiteral("Engine"), DatabaseEngineToString(clean.Engine));
  ini.WriteString(DB_SECTION, QStringLiteral("SQLitePath"), clean.SQLitePath);
  ini.WriteString(DB_SECTION, QStringLiteral("MySQLHost"), clean.MySQLHost);
  ini.WriteInteger(DB_SECTION, QStringLiteral("MySQLPort"), clean.MySQLPort);
  ini.WriteString(DB_SECTION, QStringLiteral("MySQLDatabase"), clean.MySQLDatabase);
  ini.WriteString(DB_SECTION, QStringLiteral("MySQLUser"), clean.MySQLUser);
  ini.WriteString(DB_SECTION, QStringLiteral("MySQLPassword"), clean.MySQLPassword);
  ini.UpdateFile();
}

// Reads all settings anew on each call; under MySQL the returned path is the one that was never
// made absolute.
QString ConfiguredDatabasePath() { return LoadDatabaseSettings().SQLitePath; }

QString DatabaseSettingsSummary(const TDatabaseSettings &ASettings)
{
  // For example "MySQL localhost:3306/tarvo_playout" with the default settings.
  if (ASettings.Engine == deMySQL)
    return QStringLiteral("MySQL %1:%2/%3")
        .arg(ASettings.MySQLHost)
        .arg(ASettings.MySQLPort)
        .arg(ASettings.MySQLDatabase);
  return ASettings.SQLitePath;
}

// ---------------------------------------------------------------------------------------------
// Small SQL helpers

QVariant SqlNull() { return QVariant(QMetaType::fromType<int>()); }

// Both 0 and negative keys become NULL; 1 and up are bound as numbers.
QVariant KeyOrNull(int AKey) { return AKey < 1 ? SqlNull() : QVariant(AKey); }

QString QuoteSqlIdentifier(const QString &AName)
{
  QString inner = AName;
  // A name such as a`b becomes `a``b`, so it cannot end the quoting early.
  inner.replace(QLatin1Char('`'), QStringLiteral("``"));
  return QLatin1Char('`') + inner + QLatin1Char('`');
}

namespace {

QString ErrorText(const QSqlError &AError)
{
  const QString text = TrimText(AError.text());
  // Keeps exception texts from being empty when the driver gives none.
  return text.isEmpty() ? QStringLiteral("Unknown database error.") : text;
}

// Qt's SQL layer binds a null QString as NULL. Texts in this program are never NULL (a
// QString() is simply empty); NULL is asked for with SqlNull or KeyOrNull.
QVariant BindableValue(const QVariant &AValue)
{
  // Only a null QString is turned into an empty one; an empty but non-null text passes unchanged,
  // as do all other types.
  if (AValue.typeId() == QMetaType::QString && AValue.toString().isNull())
    return QVariant(QStringLiteral(""));
  return AValue;
}

// A second row under a key that must be unique: MySQL's error 1062; SQLite's primary-key or
// unique constraint (extended codes 1555 and 2067, or the plain constraint code with its text
// when extended codes are off).
bool IsDuplicateKey(const QSqlError &AError, TDatabaseEngine AEngine)
{
  const QString code = AError.nativeErrorCode();
  if (AEngine == deMySQL)
    return code == QStringLiteral("1062");
  return code == QStringLiteral("1555") || code == QStringLiteral("2067") ||
         (code == QStringLiteral("19") && AError.text().contains(QStringLiteral("UNIQUE constraint failed")));
}

// MySQL's number of the error, 0 for SQLite's (whose codes mean other things).
int MySQLErrorNumber(const QSqlError &AError, TDatabaseEngine AEngine)
{
  // A code that is not a number reads as 0 here.
  return AEngine == deMySQL ? AError.nativeErrorCode().toInt() : 0;
}

[[noreturn]] void ThrowDatabaseError(const QSqlError &AError, TDatabaseEngine AEngine)
{
  // Both exceptions carry the same text and number; the subclass lets callers catch a key clash
  // apart from other failures.
  if (IsDuplicateKey(AError, AEngine))
    throw EDuplicateKeyError(ErrorText(AError), MySQLErrorNumber(AError, AEngine));
  throw EDatabaseError(ErrorText(AError), MySQLErrorNumber(AError, AEngine));
}

QString NewConnectionName()
{
  // Atomic, so connections opened on different threads still get distinct names; Qt keys its
  // connections by name. The first one is tarvo-db-1.
  static std::atomic<quint64> GCounter{0};
  return QStringLiteral("tarvo-db-%1").arg(++GCounter);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Connection

struct TDbConnection::TState {
  QString Name;
  TDatabaseEngine Engine = deSQLite;
  QSqlDatabase Db;
  // Set only after the driver has begun a transaction, so RollbackQuietly never rolls back one
  // that failed to start.
  bool InTransaction = false;
  // Counts statements run through Run or TDbQuery::Exec since the last Begin;
  // ExecOutsideTransaction refuses to run while it is above 0.
  int StatementsSinceBegin = 0;
  // Raw pointers: added by the TDbQuery constructor and removed by its destructor, or all cleared
  // by Release.
  QList<TDbQuery *> Queries; // live queries on this connection

  // Finished before a commit (an unfinished SELECT can hold SQLite's read lock) and released
  // before the connection is removed.
  void FinishQueries()
  {
    for (TDbQuery *query : Queries)
      query->FQuery.finish();
  }

  void Begin()
  {
    // When the driver cannot begin, this throws and InTransaction stays false.
    if (!Db.transaction())
      ThrowDatabaseError(Db.lastError(), Engine);
    InTransaction = true;
    StatementsSinceBegin = 0;
  }

  void RollbackQuietly()
  {
    if (InTransaction) {
      // Result sets are dropped before the rollback so no unfinished SELECT still holds the
      // engine; the rollback's own result is ignored.
      FinishQueries();
      Db.rollback();
      InTransaction = false;
    }
  }

  void Release()
  {
    RollbackQuietly();
    for (TDbQuery *query : Queries) {
      // Each query is detached: it gets an empty QSqlQuery and a null connection, so its
      // destructor no longer touches this freed state and its Prepare or Exec throw "not open".
      query->FQuery = QSqlQuery();
      query->FConn = nullptr;
    }
    Queries.clear();
    Db.close();
    // This object's own handle is dropped before the name is removed, since Qt reports a
    // connection that is still in use.
    Db = QSqlDatabase();
    QSqlDatabase::removeDatabase(Name);
  }

  // Runs ASQL without a prepared statement when it has no parameters: some statements
  // (PRAGMA, DDL on MySQL) are not preparable everywhere.
  void Run(const QString &ASQL, const TSqlParams &AParams)
  {
    // A local query, discarded on return: it is not registered in Queries, and rows of a SELECT
    // run here are never read.
    QSqlQuery query(Db);
    query.setForwardOnly(true);
    // Counted before running, so a statement that fails still counts as pending work.
    ++StatementsSinceBegin;
    bool ok;
    if (AParams.isEmpty()) {
      ok = query.exec(ASQL);
    } else {
      ok = query.prepare(ASQL);
      if (ok) {
        for (const TSqlParam &param : AParams)
          query.bindValue(param.Name, BindableValue(param.Value));
        ok = query.exec();
      }
    }
    if (!ok)
      ThrowDatabaseError(query.lastError(), Engine);
  }
};

TDbConnection::TDbConnection(std::unique_ptr<TState> AState) : FState(std::move(AState)) {}

// The moved-from object holds no state: its destructor does nothing and IsOpen gives false.
TDbConnection::TDbConnection(TDbConnection &&AOther) noexcept : FState(std::move(AOther.FState)) {}

TDbConnection &TDbConnection::operator=(TDbConnection &&AOther) noexcept
{
  if (this != &AOther) {
    // The target's own connection is closed first, rolling back what it had not committed.
    Close();
    FState = std::move(AOther.FState);
  }
  return *this;
}

TDbConnection::~TDbConnection() { Close(); }

void TDbConnection::Close()
{
  if (FState) {
    FState->Release();
    FState.reset();
  }
}

bool TDbConnection::IsOpen() const { return FState != nullptr; }

// A closed connection reports deSQLite, which is why IsMySQL and IsSQLite also ask IsOpen.
TDatabaseEngine TDbConnection::Engine() const { return FState ? FState->Engine : deSQLite; }

const QString &TDbConnection::ConnectionName() const
{
  // A static empty text, so the returned reference stays valid while the connection is closed.
  static const QString none;
  return FState ? FState->Name : none;
}

QSqlDatabase TDbConnection::Database() const { return FState ? FState->Db : QSqlDatabase(); }

namespace {
// Takes a plain pointer so both a connection's FState and a query's FConn can be checked.
void RequireOpen(const void *AState)
{
  if (AState == nullptr)
    throw EDatabaseError(QStringLiteral("The database connection is not open."));
}
} // namespace

void TDbConnection::Exec(const QString &ASQL, const TSqlParams &AParams)
{
  RequireOpen(FState.get());
  FState->Run(ASQL, AParams);
}

void TDbConnection::Commit()
{
  RequireOpen(FState.get());
  // Queries are finished even when no transaction is open, since an unfinished SELECT can hold
  // SQLite's read lock through the commit.
  FState->FinishQueries();
  if (FState->InTransaction) {
    FState->InTransaction = false;
    if (!FState->Db.commit())
      ThrowDatabaseError(FState->Db.lastError(), FState->Engine);
  }
  // Begin also sets StatementsSinceBegin back to 0, so after a commit ExecOutsideTransaction is
  // allowed again.
  FState->Begin();
}

void TDbConnection::Rollback()
{
  RequireOpen(FState.get());
  FState->RollbackQuietly();
  FState->Begin();
}

void TDbConnection::ExecOutsideTransaction(const QString &ASQL, const TSqlParams &AParams)
{
  RequireOpen(FState.get());
  // Right after opening, Commit or Rollback the counter is 0; one Exec without a commit makes it 1
  // and this throws.
  if (FState->StatementsSinceBegin > 0)
    throw EDatabaseError(QStringLiteral("A statement outside the transaction needs a connection without pending work."));
  // The transaction, empty at this point, is dropped so the statement runs on its own; a new one
  // begins after it.
  FState->RollbackQuietly();
  FState->Run(ASQL, AParams);
  FState->Begin();
}

namespace {

// A connection of the driver for ASettings, not yet open. The SQLite folder is created here,
// since the driver does not create folders.
QSqlDatabase CreateConnectionForSettings(const TDatabaseSettings &ASettings, const QString &AName,
                                         bool AWithDatabaseName = true)
{
  if (ASettings.Engine == deMySQL) {
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), AName);
    db.setHostName(ASettings.MySQLHost);
    db.setPort(ASettings.MySQLPort);
    if (AWithDatabaseName)
      db.setDatabaseName(ASettings.MySQLDatabase);
    db.setUserName(ASettings.MySQLUser);
    db.setPassword(ASettings.MySQLPassword);
    // The driver switches the session to utf8mb4 itself. Without the time-outs an unreachable
    // or silent server would hold the user-interface thread for minutes.
    db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;"
                                        "MYSQL_OPT_WRITE_TIMEOUT=%2")
                             .arg(MYSQL_CONNECT_TIMEOUT_SEC)
                             .arg(MYSQL_READ_TIMEOUT_SEC));
    return db;
  }
  // A station file the program creates holds the users' password hashes: it is made 0600 in
  // a folder made 0700 (existing ones keep their modes). The driver would make it 0644.
  EnsurePrivateFolderExists(QFileInfo(ASettings.SQLitePath).absolutePath());
  EnsurePrivateFileExists(ASettings.SQLitePath);
  QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), AName);
  db.setDatabaseName(ASettings.SQLitePath);
  return db;
}

bool IsUnknownDatabaseError(const QSqlError &AError)
{
  // 1049 is MySQL's number for an unknown database; the text check catches it when the number
  // differs.
  return AError.nativeErrorCode() == QStringLiteral("1049") ||
         AError.text().contains(QStringLiteral("Unknown database"));
}

// Asks the server to create the configured database; the name is quoted as an identifier and
// the character set is explicit, since a server's default is often latin1.
void CreateMySQLDatabase(const TDatabaseSettings &ASettings)
{
  // Its own connection name; the block below ends the handle and query before the name is removed,
  // so Qt does not find it still in use.
  const QString name = NewConnectionName();
  QSqlError error;
  {
    QSqlDatabase db = CreateConnectionForSettings(ASettings, name, false);
    if (db.open()) {
      QSqlQuery query(db);
      if (!query.exec(QStringLiteral("CREATE DATABASE IF NOT EXISTS ") +
                      QuoteSqlIdentifier(ASettings.MySQLDatabase) +
                      QStringLiteral(" CHARACTER SET utf8mb4 COLLATE utf8mb4_unicode_ci")))
        error = query.lastError();
    } else {
      error = db.lastError();
    }
  }
  QSqlDatabase::removeDatabase(name);
  // The error stays NoError unless opening or the statement failed.
  if (error.type() != QSqlError::NoError)
    ThrowDatabaseError(error, deMySQL);
}

// The failed opening's error, raised. MariaDB's client library reports a connection that got
// no answer within the connect time-out as it reports a refused one; the time it took tells
// them apart, and the text says so for whoever judges it.
[[noreturn]] void ThrowOpenError(const QSqlError &AError, TDatabaseEngine AEngine, qint64 AElapsedMs)
{
  // With the 5-second connect time-out the line lies at 4500 ms: a MySQL failure after 4800 ms
  // gets the no-answer note, one after 200 ms (refused) the plain text. SQLite failures always
  // take the plain path.
  if (AEngine != deMySQL || AElapsedMs < MYSQL_CONNECT_TIMEOUT_SEC * 1000 - 500)
    ThrowDatabaseError(AError, AEngine);
  throw EDatabaseError(ErrorText(AError) + QStringLiteral(" (") + DATABASE_NO_ANSWER_NOTE + QLatin1Char(')'),
                       MySQLErrorNumber(AError, AEngine));
}

} // namespace

TDbConnection OpenConnectionForSettings(const TDatabaseSettings &ASettings)
{
  auto state = std::make_unique<TDbConnection::TState>();
  state->Name = NewConnectionName();
  state->Engine = ASettings.Engine;
  state->Db = CreateConnectionForSettings(ASettings, state->Name);
  // From here on the state removes the connection again on every path out.
  TDbConnection conn(std::move(state));
  TDbConnection::TState &st = *conn.FState;
  QElapsedTimer opening;
  opening.start();
  // For MySQL this waits at most the connect time-out set on the connection.
  const bool opened = st.Db.open();
  // A start that a signal ended while the server kept this waiting: whoever asked has gone.
  if (TerminationEndsWaits())
    throw ETerminating();
  if (!opened) {
    const QSqlError error = st.Db.lastError();
    // Only a MySQL "unknown database" answer leads to creating the database; every other failure
    // is raised at once.
    if (st.Engine != deMySQL || !IsUnknownDatabaseError(error))
      ThrowOpenError(error, st.Engine, opening.elapsed());
    try {
      // Creation runs on a separate connection to the server without a database name.
      CreateMySQLDatabase(ASettings);
    } catch (const EDatabaseError &E) {
      // What failed is that the database is not there (and this user may not make it).
      throw EDatabaseError(ErrorText(error) + QStringLiteral("; creating it failed: ") + E.Message(),
                           MySQLErrorNumber(error, st.Engine));
    }
    // The same connection opens again, now that the database exists.
    if (!st.Db.open())
      ThrowDatabaseError(st.Db.lastError(), st.Engine);
  }
  EnableDatabaseForeignKeys(conn);
  // The connection is handed out already inside a transaction.
  st.Begin();
  return conn;
}

TDbConnection OpenConfiguredDatabase() { return OpenConnectionForSettings(LoadDatabaseSettings()); }

bool TestDatabaseSettings(const TDatabaseSettings &ASettings, QString &AMessage)
{
  AMessage.clear();
  // The caller's settings stay as they were; only the copy is cleaned and used.
  TDatabaseSettings copy = ASettings;
  NormalizeDatabaseSettings(copy);
  try {
    TDbConnection conn = OpenConnectionForSettings(copy);
    // Closed at once, so nothing is committed; the connection only proves that opening works.
    conn.Close();
    AMessage = QStringLiteral("Connected to ") + DatabaseSettingsSummary(copy);
    return true;
  } catch (const std::exception &E) {
    AMessage = TellDatabaseOpenProblem(QStringLiteral("Database connection test of ") + DatabaseSettingsSummary(copy) +
                                           QStringLiteral(" failed"),
                                       E);
    return false;
  }
}

void CheckStationDatabaseOpens()
{
  const TDatabaseSettings settings = LoadDatabaseSettings();
  try {
    // Only EDatabaseError is turned into EDatabaseFailure; any other exception passes through
    // unchanged.
    OpenConnectionForSettings(settings).Close();
  } catch (const EDatabaseError &E) {
    throw EDatabaseFailure(StationDatabaseOpenFailure(
        settings, TellDatabaseOpenProblem(QStringLiteral("Could not open the station database"), E)));
  }
}

QString StationDatabaseOpenFailure(const TDatabaseSettings &ASettings, const QString &AProblemText)
{
  // arg with two texts fills %1 and %2 in one step; the port then fills %3.
  const QString place = ASettings.Engine == deMySQL
                            ? QStringLiteral("The station database %1 on the MySQL server %2:%3")
                                  .arg(ASettings.MySQLDatabase, ASettings.MySQLHost)
                                  .arg(ASettings.MySQLPort)
                            : QStringLiteral("The station database file %1").arg(ASettings.SQLitePath);
  return place + QStringLiteral(" could not be opened: ") + AProblemText;
}

bool ConnectionIsMySQL(const TDbConnection &AConn) { return AConn.IsMySQL(); }

bool ConnectionIsSQLite(const TDbConnection &AConn) { return AConn.IsSQLite(); }

void EnableDatabaseForeignKeys(TDbConnection &AConn)
{
  // A closed connection is neither SQLite nor MySQL, so nothing runs on it.
  if (AConn.IsSQLite())
    AConn.Exec(QStringLiteral("PRAGMA foreign_keys = ON;"));
}

// ---------------------------------------------------------------------------------------------
// Query

TDbQuery::TDbQuery(TDbConnection &AConn)
{
  RequireOpen(AConn.FState.get());
  FConn = AConn.FState.get();
  FQuery = QSqlQuery(FConn->Db);
  // Forward only: Next moves ahead, and rows already passed cannot be read again.
  FQuery.setForwardOnly(true);
  FConn->Queries.append(this);
}

TDbQuery::TDbQuery(TDbConnection &AConn, const QString &ASQL) : TDbQuery(AConn) { Prepare(ASQL); }

TDbQuery::~TDbQuery()
{
  // A query whose connection has already gone was detached by Release, so it has nothing to
  // remove.
  if (FConn != nullptr)
    FConn->Queries.removeOne(this);
}

void TDbQuery::Check(bool AOk)
{
  if (!AOk)
    ThrowDatabaseError(FQuery.lastError(), FConn != nullptr ? FConn->Engine : deSQLite);
}

void TDbQuery::Prepare(const QString &ASQL)
{
  RequireOpen(FConn);
  // The previous result set is dropped before preparing the new text.
  FQuery.finish();
  Check(FQuery.prepare(ASQL));
}

TDbQuery &TDbQuery::Bind(const QString &AName, const QVariant &AValue)
{
  FQuery.bindValue(AName, BindableValue(AValue));
  return *this;
}

TDbQuery &TDbQuery::Bind(int APosition, const QVariant &AValue)
{
  FQuery.bindValue(APosition, BindableValue(AValue));
  return *this;
}

void TDbQuery::Exec()
{
  RequireOpen(FConn);
  // Counted before running, like TState::Run.
  ++FConn->StatementsSinceBegin;
  Check(FQuery.exec());
}

void TDbQuery::Exec(const QString &ASQL, const TSqlParams &AParams)
{
  RequireOpen(FConn);
  // Rows of the previous statement are dropped before the query is reused.
  FQuery.finish();
  ++FConn->StatementsSinceBegin;
  if (AParams.isEmpty()) {
    Check(FQuery.exec(ASQL));
    return;
  }
  Check(FQuery.prepare(ASQL));
  for (const TSqlParam &param : AParams)
    FQuery.bindValue(param.Name, BindableValue(param.Value));
  Check(FQuery.exec());
}

// False after the last row, and also on a detached query.
bool TDbQuery::Next() { return FQuery.next(); }

void TDbQuery::Finish() { FQuery.finish(); }

QVariant TDbQuery::Value(int AIndex) const { return FQuery.value(AIndex); }

QVariant TDbQuery::Value(const QString &AName) const { return FQuery.value(AName); }

bool TDbQuery::IsNull(const QString &AName) const { return FQuery.value(AName).isNull(); }

namespace {

int VariantToInt(const QVariant &AValue, int ADefault)
{
  if (AValue.isNull() || !AValue.isValid())
    return ADefault;
  bool ok = false;
  // "42" gives 42; "3.7" fails as a whole number and is read as 3.7, then cut to 3; "abc" gives
  // ADefault.
  const qlonglong asLong = AValue.toLongLong(&ok);
  if (ok)
    return int(asLong);
  const double asDouble = AValue.toDouble(&ok);
  if (ok)
    return int(asDouble);
  return ADefault;
}

} // namespace

int TDbQuery::AsInt(const QString &AName, int ADefault) const { return VariantToInt(Value(AName), ADefault); }

int TDbQuery::AsInt(int AIndex, int ADefault) const { return VariantToInt(Value(AIndex), ADefault); }

namespace {

double VariantToFloat(const QVariant &AValue, double ADefault)
{
  if (AValue.isNull() || !AValue.isValid())
    return ADefault;
  // Text is trimmed and read with "." as the decimal mark, so " 1.5 " gives 1.5 whatever the
  // locale.
  if (AValue.typeId() == QMetaType::QString)
    return StrToFloatDotDef(TrimText(AValue.toString()), ADefault);
  bool ok = false;
  const double result = AValue.toDouble(&ok);
  return ok ? result : ADefault;
}

} // namespace

double TDbQuery::AsFloat(const QString &AName, double ADefault) const { return VariantToFloat(Value(AName), ADefault); }

double TDbQuery::AsFloat(int AIndex, double ADefault) const { return VariantToFloat(Value(AIndex), ADefault); }

bool TDbQuery::AsBool(const QString &AName, bool ADefault) const
{
  // NULL with ADefault true gives 1, so true; "2" gives true, "0" false, and text that is no
  // number gives ADefault.
  return VariantToInt(Value(AName), ADefault ? 1 : 0) != 0;
}

QString TDbQuery::AsString(const QString &AName) const { return Value(AName).toString(); }

QString TDbQuery::AsString(int AIndex) const { return Value(AIndex).toString(); }

TDateTime TDbQuery::AsDateTime(const QString &AName) const { return FieldAsDateTimeSafe(Value(AName)); }

QSqlQuery &TDbQuery::Raw() { return FQuery; }

// ---------------------------------------------------------------------------------------------
// Query helpers

int QuerySingleInt(TDbConnection &AConn, const QString &ASQL, const TSqlParams &AParams)
{
  TDbQuery query(AConn);
  query.Exec(ASQL, AParams);
  // No row gives 0, and so does NULL, since AsInt's default is 0 here.
  return query.Next() ? query.AsInt(0, 0) : 0;
}

int GetInsertID(TDbConnection &AConn)
{
  // Both functions answer for this connection only, so the insert must have run on AConn.
  return QuerySingleInt(AConn, AConn.IsMySQL() ? QStringLiteral("SELECT LAST_INSERT_ID()")
                                               : QStringLiteral("SELECT last_insert_rowid()"));
}

QStringList TableColumnNames(TDbConnection &AConn, const QString &ATableName)
{
  TDbQuery query(AConn);
  query.Exec(AConn.IsMySQL() ? QStringLiteral("SELECT column_name AS name FROM information_schema.columns "
                                              "WHERE table_schema = DATABASE() AND table_name = :table_name")
                             : QStringLiteral("SELECT name FROM pragma_table_info(:table_name)"),
             {{QStringLiteral(":table_name"), TrimText(ATableName)}});
  QStringList result;
  while (query.Next())
    result.append(AsciiLower(query.AsString(0)));
  return result;
}

bool ColumnExists(TDbConnection &AConn, const QString &ATableName, const QString &AColumnName)
{
  return TableColumnNames(AConn, ATableName).contains(AsciiLower(TrimText(AColumnName)));
}

bool TableExists(TDbConnection &AConn, const QString &ATableName)
{
  TDbQuery query(AConn);
  query.Exec(AConn.IsMySQL() ? QStringLiteral("SELECT table_name AS name FROM information_schema.tables "
                                              "WHERE table_schema = DATABASE() AND table_name = :name")
                             : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = :name"),
             {{QStringLiteral(":name"), TrimText(ATableName)}});
  // True as soon as one row matches.
  return query.Next();
}

// ---------------------------------------------------------------------------------------------
// Stored date-times

namespace {

int DigitsOrZero(const QString &AText)
{
  int value = 0;
  // Anything that is not strictly a number gives 0, which later makes the date or time invalid.
  return TryStrToIntStrict(AText, value) ? value : 0;
}

TDateTime ParseStoredDateTime(const QString &AText)
{
  const QString s = TrimText(AText);
  if (s.isEmpty())
    return TDateTime();
  qsizetype split = s.indexOf(QLatin1Char(' '));
  if (split < 0)
    split = s.indexOf(QLatin1Char('T'));
  const QString datePart = split < 0 ? s : s.left(split);
  const QString timePart = split < 0 ? QStringLiteral("00:00:00") : s.mid(split + 1);
  // The date must be exactly 10 characters; year, month and day are read at fixed places 0–3, 5–6
  // and 8–9, whatever characters stand between them.
  if (datePart.size() != 10)
    return TDateTime();
  const QDate date(DigitsOrZero(datePart.mid(0, 4)), DigitsOrZero(datePart.mid(5, 2)),
                   DigitsOrZero(datePart.mid(8, 2)));
  if (!date.isValid())
    return TDateTime();
  QTime time(0, 0);
  // A time shorter than 8 characters, such as "07:08", keeps midnight; anything after the seconds
  // is ignored. An invalid time such as "25:00:00" also keeps midnight while the date is kept.
  if (timePart.size() >= 8) {
    const QTime parsed(DigitsOrZero(timePart.mid(0, 2)), DigitsOrZero(timePart.mid(3, 2)),
                       DigitsOrZero(timePart.mid(6, 2)));
    if (parsed.isValid())
      time = parsed;
  }
  return TDateTime::FromDateAndTime(date, time);
}

} // namespace

TDateTime FieldAsDateTimeSafe(const QVariant &AValue)
{
  try {
    if (!AValue.isValid() || AValue.isNull())
      return TDateTime();
    // Date and time types of the driver are taken directly; invalid ones fall through to reading
    // their text.
    switch (AValue.typeId()) {
    case QMetaType::QDateTime: {
      const QDateTime value = AValue.toDateTime();
      if (value.isValid())
        return TDateTime::FromQDateTime(value);
      break;
    }
    case QMetaType::QDate: {
      const QDate value = AValue.toDate();
      if (value.isValid())
        return TDateTime::FromDate(value);
      break;
    }
    case QMetaType::QTime: {
      const QTime value = AValue.toTime();
      if (value.isValid())
        return TDateTime::FromMSecs(value.msecsSinceStartOfDay());
      break;
    }
    default:
      break;
    }
    // All other types, the texts SQLite returns among them, are read as stored text.
    return ParseStoredDateTime(AValue.toString());
  } catch (...) {
    // Any exception gives the zero value, so this never throws.
    return TDateTime();
  }
}

} // namespace tarvo
