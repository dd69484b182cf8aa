#include "uStationSchema.h"

#include "uAppPaths.h"
#include "uDateTime.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uPlayoutSettings.h"
#include "uShowSlots.h"
#include "uTextUtils.h"
#include "uUserAuth.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <functional>
#include <mutex>
#include <sys/stat.h>

namespace tarvo {

namespace {

// ---------------------------------------------------------------------------------------------
// The tables. A column's definition is used both in CREATE TABLE and, for the columns of the
// upgrade list, in ALTER TABLE ... ADD COLUMN (where constraints are never added).

// Marks the generated key column, whose text depends on the engine.
const char *const AUTO_ID = nullptr;

struct TColumnDef {
  const char *Name;
  const char *Definition; // AUTO_ID for the generated key
  // A record's name (or a text that refers to one): compared exactly by the database on both
  // engines, so its unique key never folds letters the program's own name rule keeps apart.
  bool ExactText = false;
};

struct TTableDef {
  const char *Name;
  std::initializer_list<TColumnDef> Columns;
  std::initializer_list<const char *> Constraints;
};

const TTableDef CARTS = {
    "carts",
    {{"id", "INTEGER PRIMARY KEY"},
     {"title", "VARCHAR(255) NOT NULL DEFAULT ''"},
     {"file_path", "VARCHAR(1000) NOT NULL DEFAULT ''"},
     {"cover_path", "VARCHAR(1000) NOT NULL DEFAULT ''"},
     {"category", "VARCHAR(255) NOT NULL DEFAULT ''"},
     {"duration_sec", "INTEGER NOT NULL DEFAULT 0"},
     {"intro_start_sec", "REAL NOT NULL DEFAULT 0"},
     {"intro_marker_sec", "REAL NOT NULL DEFAULT 0"},
     {"outro_marker_sec", "REAL NOT NULL DEFAULT 0"},
     {"outro_end_sec", "REAL NOT NULL DEFAULT 0"},
     {"hook_start_sec", "REAL NOT NULL DEFAULT 0"},
     {"hook_end_sec", "REAL NOT NULL DEFAULT 0"},
     {"artist", "VARCHAR(255) NOT NULL DEFAULT ''"},
     {"album", "VARCHAR(255) NOT NULL DEFAULT ''"},
     {"release_year", "INTEGER NOT NULL DEFAULT 0"},
     {"song_rating", "VARCHAR(1) NOT NULL DEFAULT 'C'"},
     {"uk_chart_position", "INTEGER NOT NULL DEFAULT 0"},
     {"us_chart_position", "INTEGER NOT NULL DEFAULT 0"},
     {"item_type", "VARCHAR(32) NOT NULL DEFAULT ''"},
     {"end_mode", "VARCHAR(32) NOT NULL DEFAULT 'smart_cut'"},
     {"allow_time_stretch", "INTEGER NOT NULL DEFAULT 1"},
     {"max_stretch_pct", "INTEGER NOT NULL DEFAULT 3"},
     {"max_shrink_pct", "INTEGER NOT NULL DEFAULT 5"},
     {"allow_scheduling", "INTEGER NOT NULL DEFAULT 1"},
     {"needs_metadata", "INTEGER NOT NULL DEFAULT 0"}},
    {}};

const TTableDef CART_RANGES = {
    "cart_ranges",
    {{"id", AUTO_ID},
     {"name", "VARCHAR(255) NOT NULL UNIQUE", true},
     {"start_id", "INTEGER NOT NULL"},
     {"end_id", "INTEGER NOT NULL"},
     {"default_item_type", "VARCHAR(32) NOT NULL DEFAULT 'song'"},
     {"default_category", "VARCHAR(255) NOT NULL DEFAULT ''"},
     {"allow_time_stretch", "INTEGER NOT NULL DEFAULT 1"},
     {"max_stretch_pct", "INTEGER NOT NULL DEFAULT 3"},
     {"max_shrink_pct", "INTEGER NOT NULL DEFAULT 5"}},
    {}};

// tail_cart_id keeps 0 for "no cart", so it carries no foreign key (an enforced key would
// refuse the 0).
const TTableDef ADVERT_RULES = {
    "advert_rules",
    {{"cart_id", "INTEGER PRIMARY KEY"},
     {"advertiser", "VARCHAR(255) NOT NULL DEFAULT ''", true},
     {"variation_group", "VARCHAR(255) NOT NULL DEFAULT ''"},
     {"collision_tags", "VARCHAR(255) NOT NULL DEFAULT ''"},
     {"requested_grid", "VARCHAR(512) NOT NULL DEFAULT ''"},
     {"band_a_plays", "INTEGER NOT NULL DEFAULT 0"},
     {"band_b_plays", "INTEGER NOT NULL DEFAULT 0"},
     {"band_c_plays", "INTEGER NOT NULL DEFAULT 0"},
     {"band_d_plays", "INTEGER NOT NULL DEFAULT 0"},
     {"band_e_plays", "INTEGER NOT NULL DEFAULT 0"},
     {"band_f_plays", "INTEGER NOT NULL DEFAULT 0"},
     {"play_target_count", "INTEGER NOT NULL DEFAULT 0"},
     {"play_target_period", "VARCHAR(16) NOT NULL DEFAULT 'day'"},
     {"repeat_delay_minutes", "INTEGER NOT NULL DEFAULT 15"},
     {"run_start", "VARCHAR(32) NOT NULL DEFAULT ''"},
     {"run_end", "VARCHAR(32) NOT NULL DEFAULT ''"},
     {"position_in_break", "VARCHAR(16) NOT NULL DEFAULT 'any'"},
     {"tail_cart_id", "INTEGER NOT NULL DEFAULT 0"},
     {"allow_same_in_break", "INTEGER NOT NULL DEFAULT 0"},
     {"removed", "INTEGER NOT NULL DEFAULT 0"}},
    {"FOREIGN KEY (cart_id) REFERENCES carts(id) ON DELETE CASCADE"}};

const TTableDef ADVERTISERS = {"advertisers",
                               {{"id", AUTO_ID},
                                {"name", "VARCHAR(255) NOT NULL UNIQUE", true},
                                {"notes", "VARCHAR(1000) NOT NULL DEFAULT ''"}},
                               {}};

const TTableDef ADVERT_PRESETS = {"advert_presets",
                                  {{"id", AUTO_ID},
                                   {"name", "VARCHAR(255) NOT NULL UNIQUE", true},
                                   {"requested_grid", "VARCHAR(512) NOT NULL DEFAULT ''"},
                                   {"band_a_plays", "INTEGER NOT NULL DEFAULT 0"},
                                   {"band_b_plays", "INTEGER NOT NULL DEFAULT 0"},
                                   {"band_c_plays", "INTEGER NOT NULL DEFAULT 0"},
                                   {"band_d_plays", "INTEGER NOT NULL DEFAULT 0"},
                                   {"band_e_plays", "INTEGER NOT NULL DEFAULT 0"},
                                   {"band_f_plays", "INTEGER NOT NULL DEFAULT 0"}},
                                  {}};

const TTableDef PLAYOUT_SETTINGS = {
    "playout_settings",
    {{"`key`", "VARCHAR(100) PRIMARY KEY"}, {"value", "VARCHAR(1000) NOT NULL DEFAULT ''"}},
    {}};

const TTableDef CLOCKS = {"clocks",
                          {{"id", AUTO_ID},
                           {"name", "VARCHAR(255) NOT NULL UNIQUE", true},
                           {"mode", "VARCHAR(32) NOT NULL DEFAULT 'simple'"},
                           {"description", "VARCHAR(1000) NOT NULL DEFAULT ''"},
                           {"auto_links_enabled", "INTEGER NOT NULL DEFAULT 0"},
                           {"auto_link_mode", "VARCHAR(32) NOT NULL DEFAULT 'per_hour'"},
                           {"auto_link_count", "INTEGER NOT NULL DEFAULT 0"},
                           {"auto_link_song_interval", "INTEGER NOT NULL DEFAULT 3"},
                           {"auto_link_repeat_minutes", "INTEGER NOT NULL DEFAULT 20"},
                           {"auto_link_category", "VARCHAR(255) NOT NULL DEFAULT ''"}},
                          {}};

const TTableDef CLOCK_GOALS = {"clock_goals",
                               {{"id", AUTO_ID},
                                {"clock_id", "INTEGER NOT NULL"},
                                {"category", "VARCHAR(255) NOT NULL", true},
                                {"weight", "INTEGER NOT NULL DEFAULT 1"}},
                               {"UNIQUE(clock_id, category)",
                                "FOREIGN KEY (clock_id) REFERENCES clocks(id) ON DELETE CASCADE"}};

const TTableDef CLOCK_ITEMS = {"clock_items",
                               {{"id", AUTO_ID},
                                {"clock_id", "INTEGER NOT NULL"},
                                {"position", "INTEGER NOT NULL DEFAULT 1"},
                                {"item_type", "VARCHAR(32) NOT NULL DEFAULT 'category'"},
                                {"marker_type", "VARCHAR(32) NOT NULL DEFAULT ''"},
                                {"category", "VARCHAR(255) NOT NULL DEFAULT ''"},
                                {"cart_id", "INTEGER"},
                                {"title", "VARCHAR(255) NOT NULL DEFAULT ''"},
                                {"target_time_sec", "INTEGER"},
                                {"duration_sec", "INTEGER NOT NULL DEFAULT 0"},
                                {"can_drop", "INTEGER NOT NULL DEFAULT 1"}},
                               {"FOREIGN KEY (clock_id) REFERENCES clocks(id) ON DELETE CASCADE",
                                "FOREIGN KEY (cart_id) REFERENCES carts(id)"}};

const TTableDef SHOWS = {"shows",
                         {{"id", AUTO_ID},
                          {"name", "VARCHAR(255) NOT NULL UNIQUE", true},
                          {"host", "VARCHAR(255) NOT NULL DEFAULT ''"},
                          {"music_type", "VARCHAR(255) NOT NULL DEFAULT ''"},
                          {"show_type", "VARCHAR(32) NOT NULL DEFAULT 'standard'"},
                          {"default_clock_id", "INTEGER"}},
                         {"FOREIGN KEY (default_clock_id) REFERENCES clocks(id)"}};

const TTableDef SHOW_SLOTS = {"show_slots",
                              {{"id", AUTO_ID},
                               {"show_id", "INTEGER NOT NULL"},
                               {"clock_id", "INTEGER"},
                               {"day_of_week", "INTEGER NOT NULL"},
                               {"start_hour", "INTEGER NOT NULL"},
                               {"duration_hours", "INTEGER NOT NULL DEFAULT 1"}},
                              {"FOREIGN KEY (show_id) REFERENCES shows(id) ON DELETE CASCADE",
                               "FOREIGN KEY (clock_id) REFERENCES clocks(id)"}};

// voice_track_cart_id keeps 0 for "no voice track", so it carries no foreign key.
const TTableDef SCHEDULE_ITEMS = {"schedule_items",
                                  {{"id", AUTO_ID},
                                   {"start_time", "VARCHAR(32) NOT NULL"},
                                   {"duration_sec", "INTEGER NOT NULL"},
                                   {"item_type", "VARCHAR(32) NOT NULL DEFAULT 'cart'"},
                                   {"marker_type", "VARCHAR(32) NOT NULL DEFAULT ''"},
                                   {"cart_id", "INTEGER"},
                                   {"title", "VARCHAR(255) NOT NULL DEFAULT ''"},
                                   {"artist", "VARCHAR(255) NOT NULL DEFAULT ''"},
                                   {"category", "VARCHAR(255) NOT NULL DEFAULT ''"},
                                   {"show_id", "INTEGER"},
                                   {"show_name", "VARCHAR(255) NOT NULL DEFAULT ''"},
                                   {"clock_id", "INTEGER"},
                                   {"clock_name", "VARCHAR(255) NOT NULL DEFAULT ''"},
                                   {"source_clock_item_id", "INTEGER"},
                                   {"target_time_sec", "INTEGER"},
                                   {"playback_rate", "REAL NOT NULL DEFAULT 1.0"},
                                   {"source_duration_sec", "INTEGER NOT NULL DEFAULT 0"},
                                   {"voice_track_cart_id", "INTEGER NOT NULL DEFAULT 0"},
                                   {"voice_track_start_sec", "INTEGER NOT NULL DEFAULT 0"},
                                   {"voice_track_next_start_sec", "INTEGER NOT NULL DEFAULT 0"},
                                   {"notes", "VARCHAR(1000) NOT NULL DEFAULT ''"},
                                   // 1: a row the build or a fill picked, which a re-timing may
                                   // take out to keep a later row on its time; 0: the
                                   // presenter's own row, or one the clock fixed.
                                   {"can_drop", "INTEGER NOT NULL DEFAULT 0"},
                                   // The hour of the day log the row belongs to, which a row
                                   // aired ahead of its hour or pushed past it keeps; NULL on
                                   // rows written before it was kept: the hour of their start.
                                   {"hour_start", "VARCHAR(32)"}},
                                  {"FOREIGN KEY (cart_id) REFERENCES carts(id)",
                                   "FOREIGN KEY (show_id) REFERENCES shows(id)",
                                   "FOREIGN KEY (clock_id) REFERENCES clocks(id)",
                                   "FOREIGN KEY (source_clock_item_id) REFERENCES clock_items(id)"}};

// The carts taken out of an hour of the day log (deleted by a presenter, or dropped by a
// re-timing to keep a later row on its time), so that filling that hour again does not bring
// them back. Kept for a day.
const TTableDef SCHEDULE_REMOVED_CARTS = {"schedule_removed_carts",
                                          {{"id", AUTO_ID},
                                           {"hour_start", "VARCHAR(32) NOT NULL"},
                                           {"cart_id", "INTEGER NOT NULL"}},
                                          {}};

// Columns added to tables of an older layout, in the order they are tested.
const std::initializer_list<const char *> CARTS_UPGRADE = {
    "item_type",       "title",          "file_path",        "category",          "duration_sec",
    "intro_marker_sec", "outro_marker_sec", "artist",         "album",             "allow_time_stretch",
    "max_stretch_pct", "max_shrink_pct", "allow_scheduling", "intro_start_sec",   "hook_start_sec",
    "hook_end_sec",    "outro_end_sec",  "end_mode",         "cover_path",        "needs_metadata",
    "release_year",    "song_rating",    "uk_chart_position", "us_chart_position"};
const std::initializer_list<const char *> ADVERT_RULES_UPGRADE = {"play_target_count", "play_target_period",
                                                                  "repeat_delay_minutes"};
const std::initializer_list<const char *> ADVERT_RULES_LATE_UPGRADE = {"variation_group"};
const std::initializer_list<const char *> CLOCKS_UPGRADE = {
    "auto_links_enabled",       "auto_link_mode",           "auto_link_count",
    "auto_link_song_interval", "auto_link_repeat_minutes", "auto_link_category"};
const std::initializer_list<const char *> SCHEDULE_ITEMS_UPGRADE = {
    "playback_rate", "source_duration_sec", "voice_track_cart_id", "voice_track_start_sec",
    "voice_track_next_start_sec", "can_drop", "hour_start"};

QString L(const char *AText) { return QString::fromLatin1(AText); }

const TTableDef *const STATION_TABLES[] = {&CARTS,    &CART_RANGES, &ADVERT_RULES, &ADVERTISERS,
                                            &ADVERT_PRESETS, &PLAYOUT_SETTINGS, &CLOCKS, &CLOCK_GOALS,
                                            &CLOCK_ITEMS, &SHOWS, &SHOW_SLOTS, &SCHEDULE_ITEMS,
                                            &SCHEDULE_REMOVED_CARTS};

// A column's definition as the engine takes it. SQLite compares text by its bytes; MySQL's
// default collation folds letter case and accents, so an exact column names its binary one.
QString ColumnDefinitionSQL(const TDbConnection &AConn, const TColumnDef &AColumn)
{
  const QString definition = L(AColumn.Definition);
  if (!AColumn.ExactText || !AConn.IsMySQL())
    return definition;
  const qsizetype typeEnd = definition.indexOf(QLatin1Char(')')) + 1;
  return definition.left(typeEnd) + QStringLiteral(" CHARACTER SET utf8mb4 COLLATE ") + EXACT_TEXT_COLLATION +
         definition.mid(typeEnd);
}

QString CreateTableSQL(const TDbConnection &AConn, const TTableDef &ATable, const QString &AName = QString(),
                       const QStringList &AExtraColumns = {})
{
  QStringList parts;
  for (const TColumnDef &column : ATable.Columns)
    parts.append(column.Definition == AUTO_ID ? SqlAutoIdColumn(AConn)
                                              : L(column.Name) + QLatin1Char(' ') + ColumnDefinitionSQL(AConn, column));
  parts.append(AExtraColumns);
  for (const char *constraint : ATable.Constraints)
    parts.append(L(constraint));
  return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + (AName.isEmpty() ? L(ATable.Name) : AName) +
         QStringLiteral(" (") +
         parts.join(QStringLiteral(", ")) + QStringLiteral(")") + SqlTableSuffix(AConn);
}

// What the database holds when the pass starts, read with one query per kind instead of one
// probe per step: the pass runs before every data operation, and on MySQL each
// information_schema probe costs a round trip and a scan. Columns and declared keys are read
// only for the tables that can need an upgrade. Names are ASCII lower case.
struct TSchemaSnapshot {
  QSet<QString> Tables;
  QHash<QString, QSet<QString>> Columns; // table -> its columns
  QSet<QString> Indexes;                 // index names
  QSet<QString> ForeignKeyColumns;       // "table.column" of every column with a declared key
  QSet<QString> InexactColumns;          // MySQL: "table.column" of text columns that fold letters

  bool HasTable(const QString &ATable) const { return Tables.contains(ATable); }
};

TSchemaSnapshot ReadSchemaSnapshot(TDbConnection &AConn, const QStringList &AUpgradeTables)
{
  TSchemaSnapshot snapshot;
  const bool mysql = AConn.IsMySQL();
  TSqlParams tableParams;
  QStringList placeholders;
  for (const QString &table : AUpgradeTables) {
    placeholders.append(QStringLiteral(":t%1").arg(tableParams.size()));
    tableParams.append({placeholders.last(), table});
  }
  const QString inTables = QStringLiteral(" IN (") + placeholders.join(QStringLiteral(", ")) + QLatin1Char(')');
  const auto read = [&](const QString &ASQL, const TSqlParams &AParams,
                        const std::function<void(const QString &, const QString &)> &AAdd) {
    TDbQuery query(AConn);
    query.Exec(ASQL, AParams);
    while (query.Next())
      AAdd(AsciiLower(query.AsString(0)), AsciiLower(query.AsString(1)));
  };
  read(mysql ? QStringLiteral("SELECT table_name, '' FROM information_schema.tables WHERE table_schema = DATABASE()")
             : QStringLiteral("SELECT name, '' FROM sqlite_master WHERE type = 'table'"),
       {}, [&](const QString &ATable, const QString &) { snapshot.Tables.insert(ATable); });
  if (mysql) {
    // The same read names the text columns whose collation folds letters (for the exact ones).
    const QSet<QString> upgradeTables(AUpgradeTables.begin(), AUpgradeTables.end());
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT table_name, column_name, collation_name FROM information_schema.columns "
                              "WHERE table_schema = DATABASE() AND (table_name") +
                   inTables + QStringLiteral(" OR (collation_name IS NOT NULL AND collation_name <> '") +
                   EXACT_TEXT_COLLATION + QStringLiteral("'))"),
               tableParams);
    while (query.Next()) {
      const QString table = AsciiLower(query.AsString(0)), column = AsciiLower(query.AsString(1));
      if (upgradeTables.contains(table))
        snapshot.Columns[table].insert(column);
      if (!query.IsNull(QStringLiteral("collation_name")) && query.AsString(2) != EXACT_TEXT_COLLATION)
        snapshot.InexactColumns.insert(table + QLatin1Char('.') + column);
    }
  } else {
    read(QStringLiteral("SELECT m.name, p.name FROM sqlite_master AS m, pragma_table_info(m.name) AS p "
                        "WHERE m.type = 'table' AND m.name") + inTables,
         tableParams, [&](const QString &ATable, const QString &AColumn) { snapshot.Columns[ATable].insert(AColumn); });
  }
  read(mysql ? QStringLiteral("SELECT DISTINCT table_name, index_name FROM information_schema.statistics "
                              "WHERE table_schema = DATABASE()")
             : QStringLiteral("SELECT tbl_name, name FROM sqlite_master WHERE type = 'index'"),
       {}, [&](const QString &, const QString &AIndex) { snapshot.Indexes.insert(AIndex); });
  read(mysql ? QStringLiteral("SELECT table_name, column_name FROM information_schema.key_column_usage "
                              "WHERE table_schema = DATABASE() AND referenced_table_name IS NOT NULL AND table_name") +
                   inTables
             : QStringLiteral("SELECT m.name, f.\"from\" FROM sqlite_master AS m, pragma_foreign_key_list(m.name) AS f "
                              "WHERE m.type = 'table' AND m.name") + inTables,
       tableParams,
       [&](const QString &ATable, const QString &AColumn) { snapshot.ForeignKeyColumns.insert(ATable + QLatin1Char('.') + AColumn); });
  return snapshot;
}

const TColumnDef &FindColumn(const TTableDef &ATable, const char *AName)
{
  for (const TColumnDef &column : ATable.Columns)
    if (qstrcmp(column.Name, AName) == 0)
      return column;
  throw ETarvoError(QStringLiteral("Unknown column %1.%2 in the schema.").arg(L(ATable.Name), L(AName)));
}

// Adds each column of the upgrade list that the table lacked when the pass started. A table
// the pass has just created has them all.
void AddMissingColumns(TDbConnection &AConn, const TSchemaSnapshot &ASnapshot, const TTableDef &ATable,
                       std::initializer_list<const char *> AColumns)
{
  const QString table = L(ATable.Name);
  if (!ASnapshot.HasTable(table))
    return;
  const QSet<QString> &existing = ASnapshot.Columns[table];
  for (const char *name : AColumns) {
    if (existing.contains(L(name)))
      continue;
    const TColumnDef &column = FindColumn(ATable, name);
    AConn.Exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN ") + L(column.Name) +
               QLatin1Char(' ') + ColumnDefinitionSQL(AConn, column));
  }
}

// A MySQL database made before names were compared exactly has the default collation, which
// folds letter case and accents, on its name columns: each is changed to the binary one. Its
// unique key stays, and no stored pair of names can clash under the finer comparison.
void MakeNameColumnsExact(TDbConnection &AConn, const TSchemaSnapshot &ASnapshot)
{
  for (const TTableDef *table : STATION_TABLES)
    for (const TColumnDef &column : table->Columns) {
      if (!column.ExactText || !ASnapshot.InexactColumns.contains(L(table->Name) + QLatin1Char('.') + L(column.Name)))
        continue;
      QString definition = ColumnDefinitionSQL(AConn, column);
      definition.remove(QStringLiteral(" UNIQUE")); // the key is there already
      AConn.Exec(QStringLiteral("ALTER TABLE ") + L(table->Name) + QStringLiteral(" MODIFY ") + L(column.Name) +
                 QLatin1Char(' ') + definition);
      LogInfo(QStringLiteral("app"), QStringLiteral("Upgrade: %1.%2 now compares names exactly.")
                                         .arg(L(table->Name), L(column.Name)));
    }
}

// Older layouts declared a foreign key on a column that holds 0 for "no cart"; with keys
// enforced, every write of that 0 would fail. MySQL drops the key; SQLite cannot, so the table
// is rebuilt in the present layout (keeping any further columns and every index) with the same
// rows.
void DropNoCartForeignKey(TDbConnection &AConn, const TSchemaSnapshot &ASnapshot, const TTableDef &ATable,
                          const QString &AColumn)
{
  const QString table = L(ATable.Name);
  if (!ASnapshot.ForeignKeyColumns.contains(table + QLatin1Char('.') + AColumn))
    return;
  if (AConn.IsMySQL()) {
    QStringList keys;
    {
      TDbQuery query(AConn);
      query.Exec(QStringLiteral("SELECT constraint_name FROM information_schema.key_column_usage WHERE table_schema = "
                                "DATABASE() AND table_name = :t AND column_name = :c AND referenced_table_name IS NOT NULL"),
                 {{QStringLiteral(":t"), table}, {QStringLiteral(":c"), AColumn}});
      while (query.Next())
        keys.append(query.AsString(0));
    }
    for (const QString &key : keys)
      AConn.Exec(QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" DROP FOREIGN KEY ") + QuoteSqlIdentifier(key));
    return;
  }

  QStringList known;
  for (const TColumnDef &column : ATable.Columns)
    known.append(L(column.Name));
  QStringList copied;
  QStringList extra;
  {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT name, type, \"notnull\", dflt_value FROM pragma_table_info(:t) ORDER BY cid"),
               {{QStringLiteral(":t"), table}});
    while (query.Next()) {
      const QString name = query.AsString(0);
      copied.append(QuoteSqlIdentifier(name));
      if (known.contains(AsciiLower(name)))
        continue;
      QString definition = QuoteSqlIdentifier(name) + QLatin1Char(' ') + query.AsString(1);
      if (query.AsInt(2) != 0)
        definition += QStringLiteral(" NOT NULL");
      if (!query.IsNull(QStringLiteral("dflt_value")))
        definition += QStringLiteral(" DEFAULT ") + query.AsString(3);
      extra.append(definition);
    }
  }
  const QStringList indexes = [&] {
    QStringList result;
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = :t AND sql IS NOT NULL"),
               {{QStringLiteral(":t"), table}});
    while (query.Next())
      result.append(query.AsString(0));
    return result;
  }();
  const QString rebuilt = table + QStringLiteral("_rebuilt");
  const QString columns = copied.join(QStringLiteral(", "));
  AConn.Exec(QStringLiteral("DROP TABLE IF EXISTS ") + rebuilt);
  AConn.Exec(CreateTableSQL(AConn, ATable, rebuilt, extra));
  AConn.Exec(QStringLiteral("INSERT INTO ") + rebuilt + QStringLiteral(" (") + columns + QStringLiteral(") SELECT ") +
             columns + QStringLiteral(" FROM ") + table);
  AConn.Exec(QStringLiteral("DROP TABLE ") + table);
  AConn.Exec(QStringLiteral("ALTER TABLE ") + rebuilt + QStringLiteral(" RENAME TO ") + table);
  for (const QString &index : indexes)
    AConn.Exec(index);
  LogInfo(QStringLiteral("app"), QStringLiteral("Table %1 rebuilt without the foreign key on %2.").arg(table, AColumn));
}

// Rows of older databases can name clocks, clock items, shows or carts that were deleted:
// their connections switched foreign keys on inside a transaction, where that has no effect.
// An upgrade clears such references as deleting the row they name does today, so a rebuild
// that copies the rows with keys enforced keeps every row; the log says how many were cleared.
struct TReferenceDef {
  const char *Table;
  const char *Column; // may hold NULL for "none"
  const char *Parent;
};

const TReferenceDef NULLABLE_REFERENCES[] = {
    {"schedule_items", "cart_id", "carts"},
    {"schedule_items", "show_id", "shows"},
    {"schedule_items", "clock_id", "clocks"},
    {"schedule_items", "source_clock_item_id", "clock_items"},
    {"clock_items", "cart_id", "carts"},
    {"shows", "default_clock_id", "clocks"},
    {"show_slots", "clock_id", "clocks"},
};

int ExecCounted(TDbConnection &AConn, const QString &ASQL)
{
  TDbQuery query(AConn);
  query.Exec(ASQL);
  return std::max(0, query.Raw().numRowsAffected());
}

// Sets to NULL every reference of a table the pass found that names no row of its parent.
void ClearDanglingReferences(TDbConnection &AConn, const TSchemaSnapshot &ASnapshot)
{
  for (const TReferenceDef &ref : NULLABLE_REFERENCES) {
    const QString table = L(ref.Table), column = L(ref.Column), parent = L(ref.Parent);
    if (!ASnapshot.HasTable(table) || !ColumnExists(AConn, table, column))
      continue;
    const int cleared = ExecCounted(AConn, QStringLiteral("UPDATE %1 SET %2 = NULL WHERE %2 IS NOT NULL AND NOT EXISTS "
                                                          "(SELECT 1 FROM %3 WHERE %3.id = %1.%2)")
                                               .arg(table, column, parent));
    if (cleared > 0)
      LogWarn(QStringLiteral("app"), QStringLiteral("Upgrade: cleared %1 reference(s) in %2.%3 to rows of %4 that no "
                                                    "longer exist.")
                                         .arg(cleared)
                                         .arg(table, column, parent));
  }
}

// A rule whose advert cart is gone cannot be shown or placed; the declared cascade would have
// deleted it with its cart, and a rebuild with keys enforced could not copy it.
void DeleteOrphanAdvertRules(TDbConnection &AConn, const TSchemaSnapshot &ASnapshot)
{
  if (!ASnapshot.HasTable(QStringLiteral("advert_rules")))
    return;
  const int deleted = ExecCounted(
      AConn, QStringLiteral("DELETE FROM advert_rules WHERE NOT EXISTS (SELECT 1 FROM carts WHERE carts.id = advert_rules.cart_id)"));
  if (deleted > 0)
    LogWarn(QStringLiteral("app"),
            QStringLiteral("Upgrade: removed %1 advert rule(s) of carts that no longer exist.").arg(deleted));
}

// Older versions stored advertiser names with blanks around them, in the advertisers and in
// the rules that name them (which match by exact text). Both are trimmed; an advertiser whose
// trimmed name another row already has is merged into that row, keeping its notes.
void TrimAdvertiserNames(TDbConnection &AConn, const TSchemaSnapshot &ASnapshot)
{
  int changed = 0;
  if (ASnapshot.HasTable(QStringLiteral("advertisers"))) {
    struct TRow {
      int ID;
      QString Name, Notes;
    };
    QList<TRow> rows;
    {
      TDbQuery query(AConn);
      query.Exec(QStringLiteral("SELECT id, name, notes FROM advertisers ORDER BY id"));
      while (query.Next())
        rows.append({query.AsInt(0), query.AsString(1), query.AsString(2)});
    }
    for (const TRow &row : rows) {
      const QString trimmed = TrimText(row.Name);
      if (trimmed == row.Name)
        continue;
      ++changed;
      TDbQuery other(AConn);
      other.Exec(QStringLiteral("SELECT id, notes FROM advertisers WHERE name = :name AND id <> :id ORDER BY id"),
                 {{QStringLiteral(":name"), trimmed}, {QStringLiteral(":id"), row.ID}});
      if (!other.Next()) {
        AConn.Exec(QStringLiteral("UPDATE advertisers SET name = :name WHERE id = :id"),
                   {{QStringLiteral(":name"), trimmed}, {QStringLiteral(":id"), row.ID}});
        continue;
      }
      const int keptID = other.AsInt(0);
      const QString keptNotes = other.AsString(1);
      other.Finish();
      AConn.Exec(QStringLiteral("DELETE FROM advertisers WHERE id = :id"), {{QStringLiteral(":id"), row.ID}});
      if (TrimText(keptNotes).isEmpty() && !TrimText(row.Notes).isEmpty())
        AConn.Exec(QStringLiteral("UPDATE advertisers SET notes = :notes WHERE id = :id"),
                   {{QStringLiteral(":notes"), row.Notes}, {QStringLiteral(":id"), keptID}});
    }
  }
  QStringList ruleNames;
  {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT DISTINCT advertiser FROM advert_rules"));
    while (query.Next())
      ruleNames.append(query.AsString(0));
  }
  for (const QString &name : ruleNames) {
    if (TrimText(name) == name)
      continue;
    AConn.Exec(QStringLiteral("UPDATE advert_rules SET advertiser = :trimmed WHERE advertiser = :name"),
               {{QStringLiteral(":trimmed"), TrimText(name)}, {QStringLiteral(":name"), name}});
    ++changed;
  }
  if (changed > 0)
    LogInfo(QStringLiteral("app"), QStringLiteral("Upgrade: trimmed the blanks around %1 advertiser name(s).").arg(changed));
}

void ApplyStationSchema(TDbConnection &AConn, const TSchemaSnapshot &ASnapshot, int AStoredVersion)
{
  // Every step tests before it creates, against the snapshot; a current database is only read.
  const auto createTable = [&](const TTableDef &ATable) {
    if (!ASnapshot.HasTable(L(ATable.Name)))
      AConn.Exec(CreateTableSQL(AConn, ATable));
  };
  const auto createIndex = [&](const char *AIndex, const char *ATable, const char *AColumns) {
    if (!ASnapshot.Indexes.contains(L(AIndex)))
      CreateIndexIfMissing(AConn, L(AIndex), L(ATable), L(AColumns));
  };
  createTable(CARTS);
  createTable(CART_RANGES);
  createIndex("idx_cart_ranges_start_end", "cart_ranges", "start_id, end_id");
  AddMissingColumns(AConn, ASnapshot, CARTS, CARTS_UPGRADE);
  createIndex("idx_carts_item_type", "carts", "item_type, id");
  createIndex("idx_carts_needs_metadata", "carts", "needs_metadata, id");

  createTable(ADVERT_RULES);
  createIndex("idx_advert_rules_removed", "advert_rules", "removed, cart_id");
  AddMissingColumns(AConn, ASnapshot, ADVERT_RULES, ADVERT_RULES_UPGRADE);
  // Layouts before version 6 stored a repeat delay of 60 minutes where 15 was meant.
  if (AStoredVersion < 6)
    AConn.Exec(QStringLiteral("UPDATE advert_rules SET repeat_delay_minutes = 15 WHERE repeat_delay_minutes = 60"));
  AddMissingColumns(AConn, ASnapshot, ADVERT_RULES, ADVERT_RULES_LATE_UPGRADE);
  // An older database, or an SQLite file whose tables are rebuilt below, has its references
  // that point nowhere cleared first.
  const bool rebuildsRows =
      AConn.IsSQLite() && (ASnapshot.ForeignKeyColumns.contains(QStringLiteral("advert_rules.tail_cart_id")) ||
                           ASnapshot.ForeignKeyColumns.contains(QStringLiteral("schedule_items.voice_track_cart_id")));
  const bool upgrading = AStoredVersion < DB_SCHEMA_VERSION || rebuildsRows;
  if (upgrading)
    DeleteOrphanAdvertRules(AConn, ASnapshot);
  DropNoCartForeignKey(AConn, ASnapshot, ADVERT_RULES, QStringLiteral("tail_cart_id"));

  createTable(ADVERTISERS);
  if (upgrading)
    TrimAdvertiserNames(AConn, ASnapshot);
  // Every advertiser named in a rule has its row, whoever typed the name. Looked for first:
  // an insert, even of nothing, would take the write lock on every pass.
  if (QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM advert_rules r WHERE TRIM(r.advertiser) <> '' AND "
                                           "NOT EXISTS (SELECT 1 FROM advertisers a WHERE a.name = TRIM(r.advertiser))")) > 0)
    AConn.Exec(SqlInsertIgnore(AConn) + QStringLiteral(" INTO advertisers (name) SELECT DISTINCT TRIM(advertiser) "
                                                       "FROM advert_rules WHERE TRIM(advertiser) <> ''"));
  createTable(ADVERT_PRESETS);

  createTable(PLAYOUT_SETTINGS);
  if (TrimText(GetPlayoutSettingInternal(AConn, QStringLiteral("auto_adverts_enabled"), QString())).isEmpty())
    SetPlayoutSettingInternal(AConn, QStringLiteral("auto_adverts_enabled"), QStringLiteral("1"));

  createTable(CLOCKS);
  AddMissingColumns(AConn, ASnapshot, CLOCKS, CLOCKS_UPGRADE);
  createTable(CLOCK_GOALS);
  createIndex("idx_clock_goals_clock", "clock_goals", "clock_id");
  createTable(CLOCK_ITEMS);
  createIndex("idx_clock_items_clock", "clock_items", "clock_id, position");
  createTable(SHOWS);
  createTable(SHOW_SLOTS);
  createIndex("idx_show_slots_day_hour", "show_slots", "day_of_week, start_hour");
  createTable(SCHEDULE_ITEMS);
  createIndex("idx_schedule_items_start_time", "schedule_items", "start_time");
  createIndex("idx_schedule_items_type_time", "schedule_items", "item_type, start_time");
  AddMissingColumns(AConn, ASnapshot, SCHEDULE_ITEMS, SCHEDULE_ITEMS_UPGRADE);
  createTable(SCHEDULE_REMOVED_CARTS);
  createIndex("idx_schedule_removed_carts_hour", "schedule_removed_carts", "hour_start");
  MakeNameColumnsExact(AConn, ASnapshot);
  // Every table exists from here on, so each reference can be tested against its parent.
  if (upgrading)
    ClearDanglingReferences(AConn, ASnapshot);
  DropNoCartForeignKey(AConn, ASnapshot, SCHEDULE_ITEMS, QStringLiteral("voice_track_cart_id"));

  // A database written by a newer program keeps its version: this program must not make it
  // look older than the layout it holds.
  if (AStoredVersion > DB_SCHEMA_VERSION) {
    LogWarn(QStringLiteral("app"),
            QStringLiteral("The station database has schema version %1, newer than this program's %2; "
                           "the version is left unchanged.")
                .arg(AStoredVersion)
                .arg(DB_SCHEMA_VERSION));
    return;
  }
  // A current database is only read: the pass then takes no write lock.
  if (AStoredVersion != DB_SCHEMA_VERSION)
    SetPlayoutSettingInternal(AConn, QStringLiteral("db_schema_version"), QString::number(DB_SCHEMA_VERSION));
  if (AConn.IsSQLite() && QuerySingleInt(AConn, QStringLiteral("PRAGMA user_version")) != DB_SCHEMA_VERSION)
    AConn.Exec(QStringLiteral("PRAGMA user_version = %1").arg(DB_SCHEMA_VERSION));
}

// ---------------------------------------------------------------------------------------------
// Backup of an older SQLite file

std::mutex GBackupLock;
// The files already decided in this process, each by path and state (device, inode, size,
// modification time): a file that was replaced or changed since is decided again.
QSet<QString> GBackupCheckedFiles;

QString FileState(const QString &APath)
{
  struct stat info {};
  if (::stat(QFile::encodeName(APath).constData(), &info) != 0)
    return QString();
  return QStringLiteral("%1|%2:%3|%4|%5.%6")
      .arg(QFileInfo(APath).canonicalFilePath())
      .arg(qulonglong(info.st_dev))
      .arg(qulonglong(info.st_ino))
      .arg(qlonglong(info.st_size))
      .arg(qlonglong(info.st_mtim.tv_sec))
      .arg(qlonglong(info.st_mtim.tv_nsec));
}

QString FolderOf(const QString &APath) { return WithTrailingSlash(QFileInfo(APath).absolutePath()); }

// A consistent copy of a live SQLite file: VACUUM INTO reads one snapshot inside a read
// transaction, so writers elsewhere never leave a torn copy. It is written under a temporary
// name, made 0600 before the first byte (the copy holds the users' password hashes), and
// renamed only when complete.
void CopySQLiteDatabase(const TDatabaseSettings &ASettings, const QString &ADest)
{
  const QString partial = ADest + QStringLiteral(".partial");
  QFile::remove(partial);
  try {
    if (!EnsurePrivateFileExists(partial))
      throw ETarvoError(QStringLiteral("Could not create the database backup \"%1\".").arg(ADest));
    TDbConnection conn = OpenConnectionForSettings(ASettings);
    conn.ExecOutsideTransaction(QStringLiteral("VACUUM INTO :file"), {{QStringLiteral(":file"), partial}});
  } catch (...) {
    QFile::remove(partial);
    throw;
  }
  if (!QFile::rename(partial, ADest)) {
    QFile::remove(partial);
    throw ETarvoError(QStringLiteral("Could not create the database backup \"%1\".").arg(ADest));
  }
}

// The SHA-256 of a file's bytes, hex; empty when it cannot be read.
QString FileDigest(const QString &APath)
{
  QFile file(APath);
  if (!file.open(QIODevice::ReadOnly))
    return QString();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  if (!hash.addData(&file))
    return QString();
  return QString::fromLatin1(hash.result().toHex());
}

// Beside the copies, one small record per database file names its last copy and the digest
// of the file it was taken from. A file whose upgrade failed is left byte for byte as it was
// (the upgrade is one transaction), so a later run, in this process or the next, finds the
// same digest and makes no second copy; a file changed since is copied again.
QString BackupRecordName(const QString &ABackupFolder, const QString &ADatabasePath)
{
  return ABackupFolder + QLatin1Char('.') + QFileInfo(ADatabasePath).completeBaseName() +
         QStringLiteral(".before-schema-v%1.source").arg(DB_SCHEMA_VERSION);
}

bool CopyOfThisContentExists(const QString &ARecord, const QString &ABackupFolder, const QString &ADigest)
{
  QFile file(ARecord);
  if (ADigest.isEmpty() || !file.open(QIODevice::ReadOnly))
    return false;
  const QStringList fields = QString::fromUtf8(file.readAll()).trimmed().split(QLatin1Char(' '));
  return fields.size() == 2 && fields[0] == ADigest && QFileInfo::exists(ABackupFolder + fields[1]);
}

void WriteBackupRecord(const QString &ARecord, const QString &ADigest, const QString &ABackupName)
{
  QFile::remove(ARecord);
  QFile file(ARecord);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
      file.write((ADigest + QLatin1Char(' ') + ABackupName + QLatin1Char('\n')).toUtf8()) < 0)
    LogWarn(QStringLiteral("app"), QStringLiteral("Could not record the database backup in ") + ARecord);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Public operations

int StationColumnTextLimit(const QString &ATable, const QString &AColumn)
{
  if (ATable == QStringLiteral("users") && AColumn == QStringLiteral("username"))
    return USER_NAME_MAX_LENGTH;
  for (const TTableDef *table : STATION_TABLES) {
    if (ATable != L(table->Name))
      continue;
    for (const TColumnDef &column : table->Columns) {
      if (AColumn != L(column.Name) || column.Definition == AUTO_ID)
        continue;
      const QString definition = L(column.Definition);
      if (!definition.startsWith(QStringLiteral("VARCHAR(")))
        return 0;
      return definition.mid(8, definition.indexOf(QLatin1Char(')')) - 8).toInt();
    }
  }
  return 0;
}

void RequireFitsColumn(const QString &ATable, const QString &AColumn, const QString &AValue, const QString &ACaption)
{
  QString refusal;
  QString text;
  if (!StationTextField(ATable, AColumn, ACaption).Read(AValue, text, refusal))
    throw ETarvoError(refusal);
}

TTextField StationTextField(const QString &ATable, const QString &AColumn, const QString &ACaption,
                            const std::function<void(const QString &)> &ACheck)
{
  return TTextField{ACaption, StationColumnTextLimit(ATable, AColumn), ACheck};
}

std::optional<QString> NameTakenInAnyCase(TDbConnection &AConn, const QString &ATable, const QString &AColumn,
                                          const QString &AName, int AOwnID, const QString &AScope,
                                          const TSqlParams &AScopeParams)
{
  TDbQuery query(AConn);
  if (AOwnID > 0) {
    // An older SQLite file may hold two names that differ only in case: each stays savable
    // under its own name, and only a rename is checked.
    query.Exec(QStringLiteral("SELECT %1 FROM %2 WHERE id = :own_id").arg(AColumn, ATable),
               {{QStringLiteral(":own_id"), AOwnID}});
    if (query.Next() && query.AsString(0) == AName)
      return std::nullopt;
  }
  QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE id <> :own_id").arg(AColumn, ATable);
  if (!AScope.isEmpty())
    sql += QStringLiteral(" AND ") + AScope;
  query.Exec(sql, TSqlParams{{QStringLiteral(":own_id"), AOwnID}} + AScopeParams);
  while (query.Next())
    if (SameNameInAnyCase(query.AsString(0), AName))
      return query.AsString(0);
  return std::nullopt;
}

void RequireRecordName(TDbConnection &AConn, const TRecordNameRule &ARule, const QString &AName, int AOwnID,
                       const QString &AScope, const TSqlParams &AScopeParams)
{
  if (AName.isEmpty())
    throw ETarvoError(ARule.Blank);
  RequireFitsColumn(ARule.Table, ARule.Column, AName, ARule.Caption);
  if (const std::optional<QString> stored =
          NameTakenInAnyCase(AConn, ARule.Table, ARule.Column, AName, AOwnID, AScope, AScopeParams))
    throw ETarvoError(ARule.Taken.arg(*stored));
}

void CheckRecordName(const TRecordNameRule &ARule, const QString &AName, int AOwnID, const QString &AScope,
                     const TSqlParams &AScopeParams)
{
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  RequireRecordName(conn, ARule, AName, AOwnID, AScope, AScopeParams);
}

QString SqlAutoIdColumn(const TDbConnection &AConn)
{
  return AConn.IsMySQL() ? QStringLiteral("id INTEGER NOT NULL AUTO_INCREMENT PRIMARY KEY")
                         : QStringLiteral("id INTEGER PRIMARY KEY");
}

QString SqlTableSuffix(const TDbConnection &AConn)
{
  return AConn.IsMySQL() ? QStringLiteral(" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4") : QString();
}

QString SqlInsertIgnore(const TDbConnection &AConn)
{
  return AConn.IsMySQL() ? QStringLiteral("INSERT IGNORE") : QStringLiteral("INSERT OR IGNORE");
}

QString GetDBPath() { return ConfiguredDatabasePath(); }

QString GetDBFolder() { return FolderOf(GetDBPath()); }

namespace {
int ReadStoredVersionValue(TDbConnection &AConn)
{
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT value FROM playout_settings WHERE `key` = 'db_schema_version'"));
  return query.Next() ? StrToIntDef(TrimText(query.AsString(0)), 0) : 0;
}
} // namespace

int ReadStoredDatabaseSchemaVersion(TDbConnection &AConn)
{
  return TableExists(AConn, QStringLiteral("playout_settings")) ? ReadStoredVersionValue(AConn) : 0;
}

int ReadStoredDatabaseSchemaVersion(const TDatabaseSettings &ASettings)
{
  if (ASettings.Engine == deSQLite && !QFileInfo::exists(ASettings.SQLitePath))
    return 0;
  TDbConnection conn = OpenConnectionForSettings(ASettings);
  return ReadStoredDatabaseSchemaVersion(conn);
}

int ReadStoredDatabaseSchemaVersion() { return ReadStoredDatabaseSchemaVersion(LoadDatabaseSettings()); }

void BackupDatabaseBeforeSchemaMigration(const TDatabaseSettings &ASettings, int AStoredVersion)
{
  if (ASettings.Engine != deSQLite)
    return;
  const QString path = ASettings.SQLitePath;
  const QString folder = FolderOf(path);
  EnsurePrivateFolderExists(folder);
  const QString identity = FileState(path);
  if (identity.isEmpty())
    return; // no file yet: nothing to keep
  // An empty file (made by a connection test) holds nothing worth a copy.
  if (AStoredVersion >= DB_SCHEMA_VERSION || QFileInfo(path).size() == 0)
    return;
  std::lock_guard<std::mutex> lock(GBackupLock);
  if (GBackupCheckedFiles.contains(identity))
    return; // copied already; the upgrade after it failed and left the file as it was
  const QString backups = folder + QStringLiteral("backups/");
  EnsurePrivateFolderExists(backups);
  const QString record = BackupRecordName(backups, path);
  const QString digest = FileDigest(path);
  if (CopyOfThisContentExists(record, backups, digest)) {
    LogInfo(QStringLiteral("app"), QStringLiteral("Station database already backed up as it is now; no new copy."));
    GBackupCheckedFiles.insert(identity);
    return;
  }
  const QString stamp = Now().ToQDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QString stem = backups + QFileInfo(path).completeBaseName() +
                       QStringLiteral(".before-schema-v%1.%2").arg(DB_SCHEMA_VERSION).arg(stamp);
  // Two copies within one second (an upgrade that failed after its copy and a file changed
  // since) never overwrite each other.
  QString dest = stem + QStringLiteral(".db");
  for (int n = 2; QFileInfo::exists(dest); ++n)
    dest = stem + QStringLiteral("-%1.db").arg(n);
  CopySQLiteDatabase(ASettings, dest);
  LogInfo(QStringLiteral("app"), QStringLiteral("Station database backed up to ") + dest);
  WriteBackupRecord(record, digest, QFileInfo(dest).fileName());
  // Marked only now: a copy that failed is tried again by the next call, never skipped.
  GBackupCheckedFiles.insert(identity);
}

void BackupDatabaseBeforeSchemaMigration()
{
  const TDatabaseSettings settings = LoadDatabaseSettings();
  BackupDatabaseBeforeSchemaMigration(settings, ReadStoredDatabaseSchemaVersion(settings));
}

namespace {

// The schema pass on one connection, left uncommitted for the caller. One reading of the
// settings serves the version read, the backup and the upgrade, so all three address the same
// database; and one connection serves them all, since each new SQLite connection parses the
// whole schema again.
TDbConnection OpenWithCurrentSchema()
{
  const TDatabaseSettings settings = LoadDatabaseSettings();
  TDbConnection conn = OpenConnectionForSettings(settings);
  const TSchemaSnapshot snapshot =
      ReadSchemaSnapshot(conn, {L(CARTS.Name), L(ADVERT_RULES.Name), L(CLOCKS.Name), L(SCHEDULE_ITEMS.Name)});
  const int storedVersion = snapshot.HasTable(QStringLiteral("playout_settings")) ? ReadStoredVersionValue(conn) : 0;
  // The copy is taken on a connection of its own before anything is changed; this one has
  // only read so far.
  BackupDatabaseBeforeSchemaMigration(settings, storedVersion);
  ApplyStationSchema(conn, snapshot, storedVersion);
  return conn;
}

} // namespace

void EnsureSchedulerSchema()
{
  TDbConnection conn = OpenWithCurrentSchema();
  conn.Commit();
}

namespace {

struct TDefaultRange {
  const char *Name;
  int StartID;
  int EndID;
  const char *ItemType;
  const char *Category;
  int AllowStretch;
  int MaxStretchPct;
  int MaxShrinkPct;
};

const TDefaultRange DEFAULT_RANGES[] = {
    {"Music", 1, 100000, "song", "", 1, 3, 5},
    {"Adverts", 100001, 105000, "advert", "Adverts", 0, 0, 0},
    {"News", 105001, 110000, "news", "News", 0, 0, 0},
    {"Links", 110001, 120000, "link", "Links", 0, 0, 0},
    {"Jingles", 120001, 130000, "jingle", "Jingles", 0, 0, 0},
};

void SeedCartRanges(TDbConnection &AConn)
{
  if (QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM cart_ranges")) != 0)
    return;
  TDbQuery insert(AConn,
                  QStringLiteral("INSERT INTO cart_ranges (name, start_id, end_id, default_item_type, default_category, "
                                 "allow_time_stretch, max_stretch_pct, max_shrink_pct) VALUES (:name, :start_id, "
                                 ":end_id, :default_item_type, :default_category, :allow_time_stretch, "
                                 ":max_stretch_pct, :max_shrink_pct)"));
  for (const TDefaultRange &range : DEFAULT_RANGES) {
    insert.Bind(QStringLiteral(":name"), L(range.Name))
        .Bind(QStringLiteral(":start_id"), range.StartID)
        .Bind(QStringLiteral(":end_id"), range.EndID)
        .Bind(QStringLiteral(":default_item_type"), L(range.ItemType))
        .Bind(QStringLiteral(":default_category"), L(range.Category))
        .Bind(QStringLiteral(":allow_time_stretch"), range.AllowStretch)
        .Bind(QStringLiteral(":max_stretch_pct"), range.MaxStretchPct)
        .Bind(QStringLiteral(":max_shrink_pct"), range.MaxShrinkPct)
        .Exec();
  }
}

// The "Auto Music" clock with one goal per category in use, when there is no clock at all.
// Returns the default clock.
int SeedDefaultClock(TDbConnection &AConn)
{
  int clockID = GetDefaultClockID(AConn);
  if (clockID != 0)
    return clockID;
  AConn.Exec(QStringLiteral("INSERT INTO clocks (name, mode, description) VALUES (:name, :mode, :description)"),
             {{QStringLiteral(":name"), STARTER_CLOCK_NAME},
              {QStringLiteral(":mode"), QStringLiteral("simple")},
              {QStringLiteral(":description"),
               QStringLiteral("Default automation clock generated from your current cart categories.")}});
  clockID = GetInsertID(AConn);
  QStringList categories;
  {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT DISTINCT TRIM(category) AS category FROM carts "
                              "WHERE TRIM(COALESCE(category, '')) <> '' ORDER BY category"));
    while (query.Next())
      categories.append(query.AsString(0));
  }
  if (categories.isEmpty())
    categories.append(QStringLiteral("Music"));
  TDbQuery insert(AConn, QStringLiteral("INSERT INTO clock_goals (clock_id, category, weight) "
                                        "VALUES (:clock_id, :category, :weight)"));
  for (const QString &category : categories)
    insert.Bind(QStringLiteral(":clock_id"), clockID)
        .Bind(QStringLiteral(":category"), category)
        .Bind(QStringLiteral(":weight"), 1)
        .Exec();
  return clockID;
}

// The clock this program made, while it has no items, becomes the starter clock: top-of-hour
// news and a goal-led music fill. Only a clock that still has the starter's name (in any
// letter case) qualifies: an empty clock that a person made keeps its own mode, description
// and emptiness, whatever its key.
void SeedStarterClock(TDbConnection &AConn, int AClockID)
{
  if (!SameTextAscii(TrimText(GetClockNameByID(AConn, AClockID)), STARTER_CLOCK_NAME))
    return;
  if (QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM clock_items WHERE clock_id = :id"),
                     {{QStringLiteral(":id"), AClockID}}) != 0)
    return;
  AConn.Exec(QStringLiteral("UPDATE clocks SET mode = :mode, description = :description WHERE id = :id"),
             {{QStringLiteral(":mode"), QStringLiteral("advanced")},
              {QStringLiteral(":description"),
               QStringLiteral("Starter automation clock with top-of-hour news and goal-led music fill.")},
              {QStringLiteral(":id"), AClockID}});
  TDbQuery insert(AConn, QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, marker_type, "
                                        "category, cart_id, title, target_time_sec, duration_sec, can_drop) VALUES "
                                        "(:clock_id, :position, :item_type, :marker_type, :category, :cart_id, "
                                        ":title, :target_time_sec, :duration_sec, :can_drop)"));
  struct TStarterItem {
    int Position;
    const char *ItemType;
    const char *Category;
    const char *Title;
    QVariant TargetTimeSec;
    int CanDrop;
  };
  const TStarterItem items[] = {{1, "news", "News", "Top of Hour News", 0, 0},
                                {2, "category", "", "Music Fill", SqlNull(), 1}};
  for (const TStarterItem &item : items)
    insert.Bind(QStringLiteral(":clock_id"), AClockID)
        .Bind(QStringLiteral(":position"), item.Position)
        .Bind(QStringLiteral(":item_type"), L(item.ItemType))
        .Bind(QStringLiteral(":marker_type"), QString())
        .Bind(QStringLiteral(":category"), L(item.Category))
        .Bind(QStringLiteral(":cart_id"), SqlNull())
        .Bind(QStringLiteral(":title"), L(item.Title))
        .Bind(QStringLiteral(":target_time_sec"), item.TargetTimeSec)
        .Bind(QStringLiteral(":duration_sec"), 0)
        .Bind(QStringLiteral(":can_drop"), item.CanDrop)
        .Exec();
}

int SeedAutomationShow(TDbConnection &AConn, int AClockID)
{
  const int showID = GetAutomationShowID(AConn);
  if (showID != 0) {
    AConn.Exec(QStringLiteral("UPDATE shows SET default_clock_id = COALESCE(default_clock_id, :default_clock_id) "
                              "WHERE id = :id"),
               {{QStringLiteral(":default_clock_id"), AClockID}, {QStringLiteral(":id"), showID}});
    return showID;
  }
  AConn.Exec(QStringLiteral("INSERT INTO shows (name, host, music_type, show_type, default_clock_id) "
                            "VALUES (:name, :host, :music_type, :show_type, :default_clock_id)"),
             {{QStringLiteral(":name"), AUTOMATION_SHOW_NAME},
              {QStringLiteral(":host"), QStringLiteral("System")},
              {QStringLiteral(":music_type"), QStringLiteral("Automated")},
              {QStringLiteral(":show_type"), QStringLiteral("standard")},
              {QStringLiteral(":default_clock_id"), AClockID}});
  return GetInsertID(AConn);
}

void SeedWeek(TDbConnection &AConn, int AShowID, int AClockID)
{
  if (QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM show_slots")) != 0) {
    EnsureAllDaysHaveAutomationCoverage(AConn);
    return;
  }
  for (int day = 1; day <= 7; ++day)
    for (int hour = 0; hour < 24; ++hour)
      InsertShowSlotRaw(AConn, AShowID, AClockID, day, hour, 1);
}

} // namespace

void EnsureDefaultClockData()
{
  // The seeding shares the schema pass's connection and transaction.
  TDbConnection conn = OpenWithCurrentSchema();
  SeedCartRanges(conn);
  const int clockID = SeedDefaultClock(conn);
  SeedStarterClock(conn, clockID);
  const int showID = SeedAutomationShow(conn, clockID);
  SeedWeek(conn, showID, clockID);
  conn.Commit();
}

void CreateIndexIfMissing(TDbConnection &AConn, const QString &AIndexName, const QString &ATableName,
                          const QString &AColumns)
{
  if (AConn.IsMySQL()) {
    const int count = QuerySingleInt(
        AConn,
        QStringLiteral("SELECT COUNT(*) FROM information_schema.statistics WHERE table_schema = DATABASE() "
                       "AND table_name = :table_name AND index_name = :index_name"),
        {{QStringLiteral(":table_name"), TrimText(ATableName)}, {QStringLiteral(":index_name"), TrimText(AIndexName)}});
    if (count == 0)
      AConn.Exec(QStringLiteral("CREATE INDEX ") + AIndexName + QStringLiteral(" ON ") + ATableName +
                 QStringLiteral("(") + AColumns + QStringLiteral(")"));
    return;
  }
  AConn.Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS ") + AIndexName + QStringLiteral(" ON ") + ATableName +
             QStringLiteral("(") + AColumns + QStringLiteral(")"));
}

int GetDefaultClockID(TDbConnection &AConn, int AExcludeID)
{
  if (AExcludeID > 0)
    return QuerySingleInt(AConn, QStringLiteral("SELECT id FROM clocks WHERE id <> :id ORDER BY id LIMIT 1"),
                          {{QStringLiteral(":id"), AExcludeID}});
  return QuerySingleInt(AConn, QStringLiteral("SELECT id FROM clocks ORDER BY id LIMIT 1"));
}

namespace {
QString NameByID(TDbConnection &AConn, const QString &ASQL, int AID)
{
  if (AID < 1)
    return QString();
  TDbQuery query(AConn);
  query.Exec(ASQL, {{QStringLiteral(":id"), AID}});
  return query.Next() ? query.AsString(0) : QString();
}
} // namespace

QString GetClockNameByID(TDbConnection &AConn, int AClockID)
{
  return NameByID(AConn, QStringLiteral("SELECT name FROM clocks WHERE id = :id"), AClockID);
}

int GetAutomationShowID(TDbConnection &AConn)
{
  // The name in any letter case, as both engines' unique keys do not agree on case; the exact
  // spelling first, then the oldest.
  return QuerySingleInt(AConn,
                        QStringLiteral("SELECT id FROM shows WHERE lower(name) = lower(:name) "
                                       "ORDER BY CASE WHEN name = :name THEN 0 ELSE 1 END, id LIMIT 1"),
                        {{QStringLiteral(":name"), AUTOMATION_SHOW_NAME}});
}

QString GetShowNameByID(TDbConnection &AConn, int AShowID)
{
  return NameByID(AConn, QStringLiteral("SELECT name FROM shows WHERE id = :id"), AShowID);
}

} // namespace tarvo
