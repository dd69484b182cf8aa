/*
 * Builds a station database on an empty connection in an older table layout, filled with a fixed
 * set of rows, and lists the keys of those rows. BuildOldStation writes every table by hand with
 * foreign key checks switched off. It stores AVersion as db_schema_version and adds the version 6
 * columns when AVersion is at least 6. OldStationRowKeys reads back which rows exist in each
 * listed table, so a test can compare the rows before and after the program's own code works on
 * the database.
 */
#include "StationDbOldLayouts.h"

#include "uStationSchema.h"
#include "uUserAuth.h"

namespace tarvo::test {

namespace {

// The key column of each table, for OldStationRowKeys.
const std::pair<const char *, const char *> OLD_TABLES[] = {
    {"carts", "id"},       {"cart_ranges", "id"}, {"advert_rules", "cart_id"}, {"advertisers", "id"},
    {"clocks", "id"},      {"clock_goals", "id"}, {"clock_items", "id"},       {"shows", "id"},
    {"show_slots", "id"},  {"schedule_items", "id"}, {"users", "id"},
};

} // namespace

void BuildOldStation(TDbConnection &ADb, int AVersion, bool ADanglingDayLog)
{
  // Every version of 6 or above gets the same layout; below 6 the v6 columns are absent.
  const bool v6 = AVersion >= 6;
  // Each CREATE TABLE ends with the engine's suffix from SqlTableSuffix. Most tables start with
  // the id column that SqlAutoIdColumn gives for this engine.
  const QString suffix = SqlTableSuffix(ADb);
  const QString autoID = SqlAutoIdColumn(ADb);
  if (ADb.IsSQLite())
    ADb.ExecOutsideTransaction(QStringLiteral("PRAGMA foreign_keys = OFF"));
  else
    ADb.Exec(QStringLiteral("SET FOREIGN_KEY_CHECKS = 0"));

  // carts uses a plain INTEGER PRIMARY KEY and gets its ids from the inserts, which place carts
  // far apart, in different numbered ranges.
  ADb.Exec(QStringLiteral("CREATE TABLE carts (id INTEGER PRIMARY KEY, title VARCHAR(255) NOT NULL DEFAULT '', "
                          "file_path VARCHAR(1000) NOT NULL DEFAULT '', category VARCHAR(255) NOT NULL DEFAULT '', "
                          "duration_sec INTEGER NOT NULL DEFAULT 0, intro_marker_sec REAL NOT NULL DEFAULT 0, "
                          "outro_marker_sec REAL NOT NULL DEFAULT 0, artist VARCHAR(255) NOT NULL DEFAULT '', "
                          "album VARCHAR(255) NOT NULL DEFAULT '', allow_time_stretch INTEGER NOT NULL DEFAULT 1, "
                          "max_stretch_pct INTEGER NOT NULL DEFAULT 3, max_shrink_pct INTEGER NOT NULL DEFAULT 5, "
                          "allow_scheduling INTEGER NOT NULL DEFAULT 1, item_type VARCHAR(32) NOT NULL DEFAULT ''") +
           (v6 ? QStringLiteral(", intro_start_sec REAL NOT NULL DEFAULT 0, hook_start_sec REAL NOT NULL DEFAULT 0, "
                                "hook_end_sec REAL NOT NULL DEFAULT 0, outro_end_sec REAL NOT NULL DEFAULT 0, "
                                "end_mode VARCHAR(32) NOT NULL DEFAULT 'smart_cut', "
                                "cover_path VARCHAR(1000) NOT NULL DEFAULT ''")
               : QString()) +
           QStringLiteral(")") + suffix);
  ADb.Exec(QStringLiteral("CREATE TABLE cart_ranges (") + autoID +
           QStringLiteral(", name VARCHAR(255) NOT NULL UNIQUE, start_id INTEGER NOT NULL, end_id INTEGER NOT NULL, "
                          "default_item_type VARCHAR(32) NOT NULL DEFAULT 'song', "
                          "default_category VARCHAR(255) NOT NULL DEFAULT '', "
                          "allow_time_stretch INTEGER NOT NULL DEFAULT 1, max_stretch_pct INTEGER NOT NULL DEFAULT 3, "
                          "max_shrink_pct INTEGER NOT NULL DEFAULT 5)") +
           suffix);
  // For v6, variation_group sits between advertiser and collision_tags in the column order.
  ADb.Exec(QStringLiteral("CREATE TABLE advert_rules (cart_id INTEGER PRIMARY KEY, "
                          "advertiser VARCHAR(255) NOT NULL DEFAULT '', ") +
           (v6 ? QStringLiteral("variation_group VARCHAR(255) NOT NULL DEFAULT '', ") : QString()) +
           QStringLiteral("collision_tags VARCHAR(255) NOT NULL DEFAULT '', "
                          "requested_grid VARCHAR(512) NOT NULL DEFAULT '', "
                          "play_target_count INTEGER NOT NULL DEFAULT 0, "
                          "play_target_period VARCHAR(16) NOT NULL DEFAULT 'day', "
                          "repeat_delay_minutes INTEGER NOT NULL DEFAULT 60, run_start VARCHAR(32) NOT NULL DEFAULT '', "
                          "run_end VARCHAR(32) NOT NULL DEFAULT '', position_in_break VARCHAR(16) NOT NULL DEFAULT 'any', "
                          "tail_cart_id INTEGER NOT NULL DEFAULT 0, allow_same_in_break INTEGER NOT NULL DEFAULT 0, "
                          "removed INTEGER NOT NULL DEFAULT 0, "
                          "FOREIGN KEY (cart_id) REFERENCES carts(id) ON DELETE CASCADE, "
                          "FOREIGN KEY (tail_cart_id) REFERENCES carts(id))") +
           suffix);
  ADb.Exec(QStringLiteral("CREATE TABLE advertisers (") + autoID +
           QStringLiteral(", name VARCHAR(255) NOT NULL UNIQUE, notes VARCHAR(1000) NOT NULL DEFAULT '')") + suffix);
  // key is backquoted because it is a reserved word in MySQL; SQLite accepts the same quoting.
  ADb.Exec(QStringLiteral("CREATE TABLE playout_settings (`key` VARCHAR(100) PRIMARY KEY, "
                          "value VARCHAR(1000) NOT NULL DEFAULT '')") +
           suffix);
  ADb.Exec(QStringLiteral("CREATE TABLE clocks (") + autoID +
           QStringLiteral(", name VARCHAR(255) NOT NULL UNIQUE, mode VARCHAR(32) NOT NULL DEFAULT 'simple', "
                          "description VARCHAR(1000) NOT NULL DEFAULT ''") +
           (v6 ? QStringLiteral(", auto_links_enabled INTEGER NOT NULL DEFAULT 0, "
                                "auto_link_mode VARCHAR(32) NOT NULL DEFAULT 'per_hour', "
                                "auto_link_count INTEGER NOT NULL DEFAULT 0, "
                                "auto_link_song_interval INTEGER NOT NULL DEFAULT 3, "
                                "auto_link_repeat_minutes INTEGER NOT NULL DEFAULT 20, "
                                "auto_link_category VARCHAR(255) NOT NULL DEFAULT ''")
               : QString()) +
           QStringLiteral(")") + suffix);
  ADb.Exec(QStringLiteral("CREATE TABLE clock_goals (") + autoID +
           QStringLiteral(", clock_id INTEGER NOT NULL, category VARCHAR(255) NOT NULL, weight INTEGER NOT NULL DEFAULT 1, "
                          "UNIQUE(clock_id, category), FOREIGN KEY (clock_id) REFERENCES clocks(id) ON DELETE CASCADE)") +
           suffix);
  ADb.Exec(QStringLiteral("CREATE TABLE clock_items (") + autoID +
           QStringLiteral(", clock_id INTEGER NOT NULL, position INTEGER NOT NULL DEFAULT 1, "
                          "item_type VARCHAR(32) NOT NULL DEFAULT 'category', marker_type VARCHAR(32) NOT NULL DEFAULT '', "
                          "category VARCHAR(255) NOT NULL DEFAULT '', cart_id INTEGER, "
                          "title VARCHAR(255) NOT NULL DEFAULT '', target_time_sec INTEGER, "
                          "duration_sec INTEGER NOT NULL DEFAULT 0, can_drop INTEGER NOT NULL DEFAULT 1, "
                          "FOREIGN KEY (clock_id) REFERENCES clocks(id) ON DELETE CASCADE, "
                          "FOREIGN KEY (cart_id) REFERENCES carts(id))") +
           suffix);
  ADb.Exec(QStringLiteral("CREATE TABLE shows (") + autoID +
           QStringLiteral(", name VARCHAR(255) NOT NULL UNIQUE, host VARCHAR(255) NOT NULL DEFAULT '', "
                          "music_type VARCHAR(255) NOT NULL DEFAULT '', show_type VARCHAR(32) NOT NULL DEFAULT 'standard', "
                          "default_clock_id INTEGER, FOREIGN KEY (default_clock_id) REFERENCES clocks(id))") +
           suffix);
  ADb.Exec(QStringLiteral("CREATE TABLE show_slots (") + autoID +
           QStringLiteral(", show_id INTEGER NOT NULL, clock_id INTEGER, day_of_week INTEGER NOT NULL, "
                          "start_hour INTEGER NOT NULL, duration_hours INTEGER NOT NULL DEFAULT 1, "
                          "FOREIGN KEY (show_id) REFERENCES shows(id) ON DELETE CASCADE, "
                          "FOREIGN KEY (clock_id) REFERENCES clocks(id))") +
           suffix);
  // For v6 the two voice_track columns come before notes, so notes stays the last plain column.
  ADb.Exec(QStringLiteral("CREATE TABLE schedule_items (") + autoID +
           QStringLiteral(", start_time VARCHAR(32) NOT NULL, duration_sec INTEGER NOT NULL, "
                          "item_type VARCHAR(32) NOT NULL DEFAULT 'cart', marker_type VARCHAR(32) NOT NULL DEFAULT '', "
                          "cart_id INTEGER, title VARCHAR(255) NOT NULL DEFAULT '', "
                          "artist VARCHAR(255) NOT NULL DEFAULT '', category VARCHAR(255) NOT NULL DEFAULT '', "
                          "show_id INTEGER, show_name VARCHAR(255) NOT NULL DEFAULT '', clock_id INTEGER, "
                          "clock_name VARCHAR(255) NOT NULL DEFAULT '', source_clock_item_id INTEGER, "
                          "target_time_sec INTEGER, playback_rate REAL NOT NULL DEFAULT 1.0, "
                          "source_duration_sec INTEGER NOT NULL DEFAULT 0, "
                          "voice_track_cart_id INTEGER NOT NULL DEFAULT 0, ") +
           (v6 ? QStringLiteral("voice_track_start_sec INTEGER NOT NULL DEFAULT 0, "
                                "voice_track_next_start_sec INTEGER NOT NULL DEFAULT 0, ")
               : QString()) +
           QStringLiteral("notes VARCHAR(1000) NOT NULL DEFAULT '', "
                          "FOREIGN KEY (cart_id) REFERENCES carts(id), "
                          "FOREIGN KEY (voice_track_cart_id) REFERENCES carts(id), "
                          "FOREIGN KEY (show_id) REFERENCES shows(id), FOREIGN KEY (clock_id) REFERENCES clocks(id), "
                          "FOREIGN KEY (source_clock_item_id) REFERENCES clock_items(id))") +
           suffix);

  // Carts 1 and 2 fall in the Music range 1 to 100000 set next. Cart 100001 is the first id of the
  // Adverts range 100001 to 105000.
  ADb.Exec(QStringLiteral("INSERT INTO carts (id, title, category, duration_sec, item_type) VALUES "
                          "(1, 'Song One', 'Rock', 180, 'song'), (2, 'Song Two', 'Pop', 200, 'song'), "
                          "(100001, 'Spot', '', 30, 'advert')"));
  ADb.Exec(QStringLiteral("INSERT INTO cart_ranges (id, name, start_id, end_id, default_item_type) VALUES "
                          "(1, 'Music', 1, 100000, 'song'), (2, 'Adverts', 100001, 105000, 'advert')"));
  // The advertiser text carries a leading and a trailing space. tail_cart_id 0 names no cart,
  // which the disabled checks let in.
  ADb.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser, repeat_delay_minutes, tail_cart_id) "
                          "VALUES (100001, ' Acme ', 60, 0)"));
  // The first advertiser matches the rule's text, spaces included; the second is named by no rule.
  ADb.Exec(QStringLiteral("INSERT INTO advertisers (id, name, notes) VALUES (1, ' Acme ', 'since 2019'), (2, 'Bolt', '')"));
  // db_schema_version holds AVersion as text, for example 5 for a version 5 layout.
  ADb.Exec(QStringLiteral("INSERT INTO playout_settings (`key`, value) VALUES ('db_schema_version', :v), "
                          "('auto_adverts_enabled', '1')"),
           {{QStringLiteral(":v"), QString::number(AVersion)}});
  // Most of the data hangs on clock 2: its goal, both clock items, both shows' default clock, the
  // slot and every schedule row.
  ADb.Exec(QStringLiteral("INSERT INTO clocks (id, name, mode, description) VALUES "
                          "(1, 'Morning', 'simple', 'Made by hand'), (2, 'Drive', 'advanced', '')"));
  ADb.Exec(QStringLiteral("INSERT INTO clock_goals (id, clock_id, category, weight) VALUES (1, 2, 'Rock', 2)"));
  // Item 10 is fixed at second 0 and cannot be dropped; item 11 has no target time and can be.
  ADb.Exec(QStringLiteral("INSERT INTO clock_items (id, clock_id, position, item_type, category, title, "
                          "target_time_sec, can_drop) VALUES (10, 2, 1, 'news', 'News', 'Top', 0, 0), "
                          "(11, 2, 2, 'category', 'Rock', '', NULL, 1)"));
  // Both shows default to clock 2, but only show 2 has a slot and schedule rows.
  ADb.Exec(QStringLiteral("INSERT INTO shows (id, name, host, default_clock_id) VALUES (1, 'Automation', 'System', 2), "
                          "(2, 'Breakfast', 'Ann', 2)"));
  // One slot: show 2 on day 1, from hour 7, for 3 hours.
  ADb.Exec(QStringLiteral("INSERT INTO show_slots (id, show_id, clock_id, day_of_week, start_hour, duration_hours) "
                          "VALUES (1, 2, 2, 1, 7, 3)"));
  // The second row starts 180 seconds after the first, exactly when the first one's duration ends.
  // Both rows come from clock item 11.
  ADb.Exec(QStringLiteral("INSERT INTO schedule_items (id, start_time, duration_sec, item_type, cart_id, title, "
                          "show_id, show_name, clock_id, clock_name, source_clock_item_id, voice_track_cart_id) VALUES "
                          "(1, '2024-03-04 07:00:00', 180, 'song', 1, 'Song One', 2, 'Breakfast', 2, 'Drive', 11, 0), "
                          "(2, '2024-03-04 07:03:00', 200, 'song', 2, 'Song Two', 2, 'Breakfast', 2, 'Drive', 11, 0)"));
  // The dangling rows point at clock 99 and clock item 999, which no table holds, and the news row
  // has no cart.
  if (ADanglingDayLog)
    ADb.Exec(QStringLiteral("INSERT INTO schedule_items (id, start_time, duration_sec, item_type, cart_id, title, "
                            "show_id, show_name, clock_id, clock_name, source_clock_item_id, voice_track_cart_id) "
                            "VALUES (3, '2024-03-03 07:00:00', 180, 'song', 1, 'Song One', 2, 'Breakfast', 99, "
                            "'Gone', 999, 0), (4, '2024-03-03 07:03:00', 60, 'news', NULL, 'News', 2, 'Breakfast', "
                            "99, 'Gone', 999, 0)"));
  // The users table comes from EnsureUserSchema rather than from a layout written here.
  EnsureUserSchema(ADb);
  // The first password_hash is plain text with surrounding spaces; the second comes from
  // LegacyPasswordHash.
  ADb.Exec(QStringLiteral("INSERT INTO users (id, username, password_hash, role_id) VALUES "
                          "(1, 'boss', ' secret ', 1), (2, 'anna', :md5, 2)"),
           {{QStringLiteral(":md5"), LegacyPasswordHash(QStringLiteral("pw"))}});
  // MySQL's session check is switched back on before the commit.
  if (ADb.IsMySQL())
    ADb.Exec(QStringLiteral("SET FOREIGN_KEY_CHECKS = 1"));
  // Commits what the statements above left open.
  ADb.Commit();
}

QStringList OldStationRowKeys(TDbConnection &ADb)
{
  QStringList result;
  // Builds one line per table, such as carts:1,2,100001 right after BuildOldStation, or
  // schedule_items:1,2,3,4 when the dangling rows were added.
  for (const auto &[table, key] : OLD_TABLES) {
    QStringList keys;
    TDbQuery query(ADb);
    query.Exec(QStringLiteral("SELECT %1 FROM %2 ORDER BY %1").arg(QString::fromLatin1(key), QString::fromLatin1(table)));
    while (query.Next())
      keys.append(query.AsString(0));
    // A table with no rows still gives a line, with nothing after the colon.
    result.append(QString::fromLatin1(table) + QLatin1Char(':') + keys.join(QLatin1Char(',')));
  }
  return result;
}

} // namespace tarvo::test
