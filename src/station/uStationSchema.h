#pragma once
// The shape of the station database: its twelve tables and nine indexes, the upgrade of an
// older layout (added columns, one data correction, a consistent copy of an older SQLite file
// first), the stored schema version, and the default data a station needs before anything
// can be scheduled. Also the small lookups every data operation uses.
//
// EnsureSchedulerSchema and EnsureDefaultClockData are idempotent and cheap enough to run at
// the start of every data operation: every step tests before it creates, so a current
// database is left unchanged, and a database switched in the settings or changed by another
// program is brought up to date by the next operation. Each opens and frees its own
// connections. The helpers below take the caller's connection and never commit.

#include "uDatabaseConfig.h"
#include "uFieldEntry.h"

#include <QString>
#include <functional>
#include <optional>

namespace tarvo {

inline constexpr int DB_SCHEMA_VERSION = 7;
inline const QString AUTOMATION_SHOW_NAME = QStringLiteral("Automation");
// The clock made for a station without clocks; while it has no items it gets the starter items.
inline const QString STARTER_CLOCK_NAME = QStringLiteral("Auto Music");

// Creates or upgrades the whole schema in one transaction and commits. Throws on any
// database error, and before any schema work when the backup of an older file fails.
void EnsureSchedulerSchema();
// The schema pass, then the default data (cart ranges, default and starter clock, the
// Automation show, a fully covered week) on the same connection, committed together.
void EnsureDefaultClockData();

// The stored "db_schema_version" of the database of ASettings; 0 when there is none (for
// SQLite also when the file does not exist, which is then not created).
int ReadStoredDatabaseSchemaVersion(const TDatabaseSettings &ASettings);
int ReadStoredDatabaseSchemaVersion();
int ReadStoredDatabaseSchemaVersion(TDbConnection &AConn);
// Copies an SQLite file older than DB_SCHEMA_VERSION into "backups" beside it, as
// "<name>.before-schema-v7.<yyyymmdd-hhnnss>.db", before it is upgraded. Decided for each
// database file on its own; a file is remembered only after its copy succeeded, so a failed
// copy is tried again and never skipped. Throws when the copy fails.
void BackupDatabaseBeforeSchemaMigration(const TDatabaseSettings &ASettings, int AStoredVersion);
void BackupDatabaseBeforeSchemaMigration();

// MySQL's collation for the columns that hold the names of records (and texts that refer to
// them): it compares exactly, as SQLite compares text, so a unique key refuses only the very
// same name and the program's own rule (NameTakenInAnyCase) decides every other clash, in
// words, before the store. The users' names are kept the same way.
inline const QString EXACT_TEXT_COLLATION = QStringLiteral("utf8mb4_bin");

// The length in characters of a text column of the station's tables (its VARCHAR size); 0 for
// a column that is no VARCHAR or not known.
int StationColumnTextLimit(const QString &ATable, const QString &AColumn);
// Raises "<ACaption> can be at most N characters long." when AValue, trimmed, does not fit the
// column (characters counted as the engines count them). Checked on both engines: MySQL
// refuses such text, SQLite would keep it and so block a later move of the data to MySQL.
// Every store of typed text checks through it; a window that asks for the text reads it
// through StationTextField first, so the sentence comes before the next question.
void RequireFitsColumn(const QString &ATable, const QString &AColumn, const QString &AValue, const QString &ACaption);
// The field a window reads text for ATable.AColumn with: at most the column's length, then
// ACheck (a name already taken is refused there).
TTextField StationTextField(const QString &ATable, const QString &AColumn, const QString &ACaption,
                            const std::function<void(const QString &)> &ACheck = {});

// Whether ATable holds a row other than AOwnID whose AColumn equals AName in any letter case,
// among the rows the SQL condition AScope selects (none: every row). The names of the station's
// records are unique in any letter case: MySQL's unique keys compare so, SQLite's would not,
// and asking first makes both engines refuse the same names with a sentence. The answer is the
// other row's name as it is stored (a refusal names the record the user will find, not the
// letters just typed); none when the row AOwnID keeps its stored name as it is.
std::optional<QString> NameTakenInAnyCase(TDbConnection &AConn, const QString &ATable, const QString &AColumn, const QString &AName,
                        int AOwnID, const QString &AScope = {}, const TSqlParams &AScopeParams = {});

// How a record's name is checked: not blank, within its column, and no other record's name
// in any letter case (NameTakenInAnyCase). Taken holds "%1" for the other record's stored name.
struct TRecordNameRule {
  QString Table;
  QString Column;
  QString Caption; // "A range name" (its length sentence)
  QString Blank;   // "Range name cannot be blank."
  QString Taken;   // "A cart range named \"%1\" already exists."
};
// AName must be trimmed. Raises the rule's sentence for the first check it fails; AScope as
// for NameTakenInAnyCase.
void RequireRecordName(TDbConnection &AConn, const TRecordNameRule &ARule, const QString &AName, int AOwnID,
                       const QString &AScope = {}, const TSqlParams &AScopeParams = {});
// The same after the schema pass, on a connection of its own: a window checks a typed name so
// before it asks its next question (the store checks again when it saves).
void CheckRecordName(const TRecordNameRule &ARule, const QString &AName, int AOwnID, const QString &AScope = {},
                     const TSqlParams &AScopeParams = {});

QString GetDBPath();   // the configured SQLite file, whatever the engine
QString GetDBFolder(); // its folder, ending with "/"

// Engine-specific pieces of the CREATE TABLE text.
QString SqlAutoIdColumn(const TDbConnection &AConn); // "id INTEGER [NOT NULL AUTO_INCREMENT] PRIMARY KEY"
QString SqlTableSuffix(const TDbConnection &AConn);  // " ENGINE=InnoDB DEFAULT CHARSET=utf8mb4" or ""
QString SqlInsertIgnore(const TDbConnection &AConn); // "INSERT IGNORE" or "INSERT OR IGNORE"

void CreateIndexIfMissing(TDbConnection &AConn, const QString &AIndexName, const QString &ATableName,
                          const QString &AColumns);
// The default clock is the clock with the lowest key (other than AExcludeID when above 0);
// 0 when there is none.
int GetDefaultClockID(TDbConnection &AConn, int AExcludeID = 0);
QString GetClockNameByID(TDbConnection &AConn, int AClockID);
int GetAutomationShowID(TDbConnection &AConn);
QString GetShowNameByID(TDbConnection &AConn, int AShowID);

} // namespace tarvo
