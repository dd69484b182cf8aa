// labels: db mariadb asan
// The station schema on both engines: a fresh database, the upgrade of an older layout built
// here by SQL, the backup of an older SQLite file, the default data and its repair, and the
// foreign keys.

#include "StationDbFixture.h"
#include "StationDbOldLayouts.h"
#include "uAdvertStore.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uClockStore.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uPlayoutSettings.h"
#include "uShowSlots.h"
#include "uShowStore.h"
#include "uStationSchema.h"
#include "uUserAuth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The names are listed in alphabetical order. The fresh-database test walks this list and keeps
// each table that exists, so the result equals the list only when every table is present.
const QStringList STATION_TABLES = {
    QStringLiteral("advert_presets"), QStringLiteral("advert_rules"), QStringLiteral("advertisers"),
    QStringLiteral("cart_ranges"),    QStringLiteral("carts"),        QStringLiteral("clock_goals"),
    QStringLiteral("clock_items"),    QStringLiteral("clocks"),       QStringLiteral("playout_settings"),
    QStringLiteral("schedule_items"), QStringLiteral("schedule_removed_carts"), QStringLiteral("show_slots"),
    QStringLiteral("shows")};

// Sorted by name, like the query result it is compared with after sorting. Only names beginning
// with idx are listed, so the indexes the engines create on their own for keys stay out of the
// comparison.
const QStringList STATION_INDEXES = {
    QStringLiteral("idx_advert_rules_removed"),      QStringLiteral("idx_cart_ranges_start_end"),
    QStringLiteral("idx_carts_item_type"),           QStringLiteral("idx_carts_needs_metadata"),
    QStringLiteral("idx_clock_goals_clock"),         QStringLiteral("idx_clock_items_clock"),
    QStringLiteral("idx_schedule_items_start_time"), QStringLiteral("idx_schedule_items_type_time"),
    QStringLiteral("idx_schedule_removed_carts_hour"), QStringLiteral("idx_show_slots_day_hour")};

// Reads the first column of every row as text. A SQL NULL comes back as the word NULL, so a test
// can tell it apart from an empty string. A query with no rows gives an empty list.
QStringList Strings(TDbConnection &ADb, const QString &ASQL, const TSqlParams &AParams = {})
{
  QStringList result;
  TDbQuery query(ADb);
  query.Exec(ASQL, AParams);
  while (query.Next())
    result.append(query.Value(0).isNull() ? QStringLiteral("NULL") : query.AsString(0));
  return result;
}

// Gives "none" when no db_schema_version setting is stored, because that is the fallback passed
// in. The later settings test shows the fallback comes back for a missing key.
QString StoredVersion(TDbConnection &ADb)
{
  return GetPlayoutSettingInternal(ADb, QStringLiteral("db_schema_version"), QStringLiteral("none"));
}

// The hours of one day of the week that no slot covers.
QList<int> UncoveredHours(TDbConnection &ADb, int ADay)
{
  // A slot covers its start hour up to, but not including, start plus duration. A slot at 22 for 2
  // hours covers 22 and 23. Nothing wraps past midnight into hour 0.
  TSlotSeedArray slots;
  LoadSlotsForDay(ADb, ADay, slots);
  QList<int> result;
  for (int hour = 0; hour < 24; ++hour) {
    bool covered = false;
    for (const TSlotSeed &slot : slots)
      covered = covered || (slot.StartHour <= hour && hour < slot.StartHour + slot.DurationHours);
    if (!covered)
      result.append(hour);
  }
  return result;
}

// The layout of an older version: tables without the columns added since, a repeat delay of
// 60 minutes, and the given stored version.
void BuildOlderLayout(TDbConnection &db, int AVersion)
{
  db.Exec(QStringLiteral("CREATE TABLE carts (id INTEGER PRIMARY KEY, title VARCHAR(255) NOT NULL DEFAULT '', "
                         "file_path VARCHAR(1000) NOT NULL DEFAULT '', category VARCHAR(255) NOT NULL DEFAULT '')") +
          SqlTableSuffix(db));
  // Older layouts also declared keys on the columns that hold 0 for "no cart".
  db.Exec(QStringLiteral("CREATE TABLE advert_rules (cart_id INTEGER PRIMARY KEY, "
                         "advertiser VARCHAR(255) NOT NULL DEFAULT '', requested_grid VARCHAR(512) NOT NULL DEFAULT '', "
                         "repeat_delay_minutes INTEGER NOT NULL DEFAULT 60, tail_cart_id INTEGER NOT NULL DEFAULT 0, "
                         "removed INTEGER NOT NULL DEFAULT 0, legacy_note VARCHAR(20) NOT NULL DEFAULT 'n', "
                         "FOREIGN KEY (cart_id) REFERENCES carts(id) ON DELETE CASCADE, "
                         "FOREIGN KEY (tail_cart_id) REFERENCES carts(id))") +
          SqlTableSuffix(db));
  // Neither this index nor legacy_note is in the current layout. They are here so a test can check
  // that the upgrade keeps columns and indexes it does not know.
  db.Exec(QStringLiteral("CREATE INDEX idx_legacy_note ON advert_rules(legacy_note)"));
  db.Exec(QStringLiteral("CREATE TABLE playout_settings (`key` VARCHAR(100) PRIMARY KEY, "
                         "value VARCHAR(1000) NOT NULL DEFAULT '')") +
          SqlTableSuffix(db));
  db.Exec(QStringLiteral("CREATE TABLE clocks (") + SqlAutoIdColumn(db) +
          QStringLiteral(", name VARCHAR(255) NOT NULL UNIQUE, mode VARCHAR(32) NOT NULL DEFAULT 'simple', "
                         "description VARCHAR(1000) NOT NULL DEFAULT '')") +
          SqlTableSuffix(db));
  db.Exec(QStringLiteral("CREATE TABLE schedule_items (") + SqlAutoIdColumn(db) +
          QStringLiteral(", start_time VARCHAR(32) NOT NULL, duration_sec INTEGER NOT NULL, "
                         "item_type VARCHAR(32) NOT NULL DEFAULT 'cart', cart_id INTEGER, "
                         "title VARCHAR(255) NOT NULL DEFAULT '', voice_track_cart_id INTEGER NOT NULL DEFAULT 0, "
                         "FOREIGN KEY (cart_id) REFERENCES carts(id), "
                         "FOREIGN KEY (voice_track_cart_id) REFERENCES carts(id))") +
          SqlTableSuffix(db));
  // Carts 1 and 2 point at each other through tail_cart_id and voice_track_cart_id. The keys on
  // those columns therefore hold at build time.
  db.Exec(QStringLiteral("INSERT INTO carts (id, title, category) VALUES (1, 'Old Song', 'Rock'), (2, 'Old Ad', '')"));
  // The blanks around ' Acme Ltd ' test that the upgrade trims the name before putting it into
  // advertisers. The empty advertiser of cart 2 tests that an empty name makes no advertiser. Cart
  // 1 has the old 60-minute delay; cart 2 has 30, a value the correction must leave alone.
  db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser, repeat_delay_minutes, tail_cart_id) "
                         "VALUES (1, ' Acme Ltd ', 60, 2), (2, '', 30, 1)"));
  db.Exec(QStringLiteral("INSERT INTO clocks (name) VALUES ('Breakfast')"));
  db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, cart_id, title, voice_track_cart_id) "
                         "VALUES ('2024-03-01 07:00:00', 200, 1, 'Old Song', 2)"));
  // The version lives in playout_settings, so this table has to exist before the setting is
  // written.
  SetPlayoutSettingInternal(db, QStringLiteral("db_schema_version"), QString::number(AVersion));
  db.Commit();
}

class StationSchema : public TStationDbTest {
protected:
  // The fixture's own connection is handed to the free function of the same name, which the
  // leading :: selects.
  void BuildOlderLayout(int AVersion)
  {
    TDbConnection db = Open();
    ::BuildOlderLayout(db, AVersion);
  }

  // Lets one test build several layouts in turn on the same database, emptying it between cases.
  void DropStationTables()
  {
    TDbConnection db = Open();
    // Children before the tables they name.
    for (const char *table : {"schedule_items", "show_slots", "shows", "clock_items", "clock_goals", "clocks",
                              "advert_rules", "advertisers", "advert_presets", "playout_settings", "cart_ranges",
                              "carts", "users", "roles"})
      db.Exec(QStringLiteral("DROP TABLE IF EXISTS ") + QString::fromLatin1(table));
    db.Commit();
  }

  // The folder next to the SQLite file where copies made before an upgrade are expected. It only
  // has meaning on SQLite.
  QString BackupFolder() const { return QFileInfo(Settings().SQLitePath).absolutePath() + QStringLiteral("/backups"); }
};

} // namespace

// A single pass on an empty database must create all tables and indexes and store version 7.
TEST_P(StationSchema, FreshDatabaseGetsTheWholeLayoutAtVersion7)
{
  EnsureSchedulerSchema();
  TDbConnection db = Open();
  QStringList tables;
  // The loop follows the list order, so a missing table shortens the result and the comparison
  // below fails.
  for (const QString &table : STATION_TABLES)
    if (TableExists(db, table))
      tables.append(table);
  EXPECT_EQ(tables, STATION_TABLES);
  // Checks that no table named schedule is created, only schedule_items.
  EXPECT_FALSE(TableExists(db, QStringLiteral("schedule")));
  // On MariaDB, information_schema.statistics has one row per indexed column, so DISTINCT is
  // needed to get one name per index.
  const QString indexSQL =
      IsMySQL() ? QStringLiteral("SELECT DISTINCT index_name FROM information_schema.statistics "
                                 "WHERE table_schema = DATABASE() AND index_name LIKE 'idx%' ORDER BY index_name")
                : QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx%' ORDER BY name");
  QStringList indexes = Strings(db, indexSQL);
  // Sorted here as well, so the comparison does not depend on how each engine's collation orders
  // the names.
  indexes.sort();
  EXPECT_EQ(indexes, STATION_INDEXES);
  EXPECT_EQ(StoredVersion(db), QStringLiteral("7"));
  // A fresh station starts with automatic adverts switched on.
  EXPECT_EQ(GetPlayoutSettingInternal(db, QStringLiteral("auto_adverts_enabled"), QString()), QStringLiteral("1"));
  if (IsMySQL()) {
    // DISTINCT collapses the tables to one row only when all of them share the same engine and
    // collation.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT DISTINCT CONCAT(engine, ' ', table_collation) FROM "
                                         "information_schema.tables WHERE table_schema = DATABASE()")),
              QStringList{QStringLiteral("InnoDB utf8mb4_general_ci")});
  } else {
    // On SQLite the version is also kept in the file header, not only in playout_settings.
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("PRAGMA user_version")), 7);
    // The file did not exist before the pass, so there was nothing to back up.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(Settings().SQLitePath).absolutePath() + QStringLiteral("/backups")));
  }
  // The schema pass on a current database changes nothing.
  const QStringList before = DumpDatabase(db);
  // The second pass runs on a database already at version 7. The dump compared afterwards must be
  // unchanged, so the pass can safely run at every start.
  db.Close();
  EnsureSchedulerSchema();
  db = Open();
  EXPECT_EQ(DumpDatabase(db), before);
}

TEST_P(StationSchema, OlderLayoutGainsColumnsAndTheRepeatDelayCorrection)
{
  // Version 5 is below 6, so both the new columns and the repeat delay correction apply.
  BuildOlderLayout(5);
  QStringList oldDump;
  {
    TDbConnection db = Open();
    // The dump is taken before the upgrade so it can be compared with the backup copy at the end.
    oldDump = DumpDatabase(db);
  }
  // A fixed clock makes the time stamp in the backup file name predictable.
  const TFixedClock clock(TDateTime::FromParts(2024, 5, 6, 7, 8, 9));
  const TScopedClock clockScope(&clock);
  EnsureSchedulerSchema();

  TDbConnection db = Open();
  EXPECT_EQ(StoredVersion(db), QStringLiteral("7"));
  {
    TDbQuery cart(db, QStringLiteral("SELECT title, item_type, end_mode, song_rating, allow_time_stretch, "
                                     "max_shrink_pct, needs_metadata FROM carts WHERE id = 1"));
    cart.Exec();
    ASSERT_TRUE(cart.Next());
    EXPECT_EQ(cart.AsString(QStringLiteral("title")), QStringLiteral("Old Song"));
    // Old rows get an empty item type rather than a guessed one.
    EXPECT_EQ(cart.AsString(QStringLiteral("item_type")), QString());
    // The remaining columns show the defaults that the added columns give to rows that existed
    // before them.
    EXPECT_EQ(cart.AsString(QStringLiteral("end_mode")), QStringLiteral("smart_cut"));
    EXPECT_EQ(cart.AsString(QStringLiteral("song_rating")), QStringLiteral("C"));
    EXPECT_EQ(cart.AsInt(QStringLiteral("allow_time_stretch")), 1);
    EXPECT_EQ(cart.AsInt(QStringLiteral("max_shrink_pct")), 5);
    EXPECT_EQ(cart.AsInt(QStringLiteral("needs_metadata")), 0);
  }
  {
    // Each rule is written as cart:delay:period:count:group, so one comparison checks all new
    // columns for both rows.
    TDbQuery rules(db, QStringLiteral("SELECT cart_id, repeat_delay_minutes, play_target_period, play_target_count, "
                                      "variation_group FROM advert_rules ORDER BY cart_id"));
    rules.Exec();
    QStringList seen;
    while (rules.Next())
      seen.append(QStringLiteral("%1:%2:%3:%4:%5.")
                      .arg(rules.AsInt(QStringLiteral("cart_id")))
                      .arg(rules.AsInt(QStringLiteral("repeat_delay_minutes")))
                      .arg(rules.AsString(QStringLiteral("play_target_period")))
                      .arg(rules.AsInt(QStringLiteral("play_target_count")))
                      .arg(rules.AsString(QStringLiteral("variation_group"))));
    // Cart 1's delay of 60 became 15. Cart 2's 30 stayed, so the correction only touches the old
    // default of 60. The new columns read as day, 0 and an empty group.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1:15:day:0:."), QStringLiteral("2:30:day:0:.")}));
  }
  // Only the trimmed, non-empty advertiser name of cart 1 produced a row.
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT name FROM advertisers")), QStringList{QStringLiteral("Acme Ltd")});
  // The clock added by the old layout gets 3 in the new column.
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT auto_link_song_interval FROM clocks")), QStringList{QStringLiteral("3")});
  {
    TDbQuery row(db, QStringLiteral("SELECT playback_rate, source_duration_sec, title FROM schedule_items"));
    row.Exec();
    ASSERT_TRUE(row.Next());
    EXPECT_DOUBLE_EQ(row.AsFloat(QStringLiteral("playback_rate")), 1.0);
    // The -1 fallback would show through if the column gave no value. Getting 0 shows the new
    // column holds 0 for the old row.
    EXPECT_EQ(row.AsInt(QStringLiteral("source_duration_sec"), -1), 0);
    EXPECT_EQ(row.AsString(QStringLiteral("title")), QStringLiteral("Old Song"));
  }
  // The old keys on the "no cart" columns are gone; their rows, other columns and indexes stay.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT voice_track_cart_id FROM schedule_items")), 2);
  // The existing values in the "no cart" columns survive the removal of their keys.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT tail_cart_id FROM advert_rules WHERE cart_id = 1")), 2);
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT legacy_note FROM advert_rules")),
            (QStringList{QStringLiteral("n"), QStringLiteral("n")}));
  // Setting tail_cart_id to 0 only succeeds because its old key to carts is gone.
  EXPECT_NO_THROW(db.Exec(QStringLiteral("UPDATE advert_rules SET tail_cart_id = 0 WHERE cart_id = 2")));
  EXPECT_NO_THROW(db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, cart_id, "
                                         "voice_track_cart_id) VALUES ('2024-03-01 07:04:00', 30, 2, 0)")));
  // The key on advert_rules.cart_id is still enforced: there is no cart 99.
  EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id) VALUES (99)")), EDatabaseError);
  // Discards the two test writes above before the index check.
  db.Rollback();
  if (!IsMySQL()) {
    // sql IS NOT NULL leaves out the indexes SQLite makes by itself for keys. The list must hold
    // both the current index and the unknown legacy one.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND "
                                         "tbl_name = 'advert_rules' AND sql IS NOT NULL ORDER BY name")),
              (QStringList{QStringLiteral("idx_advert_rules_removed"), QStringLiteral("idx_legacy_note")}));
  }

  if (IsMySQL())
    return;
  // The SQLite file was copied before the upgrade, named after it, with the old content.
  const QStringList copies = QDir(BackupFolder()).entryList(QDir::Files);
  // The name is made of the file's base name, the target version and the fixed clock's date and
  // time.
  ASSERT_EQ(copies, QStringList{QStringLiteral("station.before-schema-v7.20240506-070809.db")});
  TDatabaseSettings copySettings = Settings();
  // A copy of the settings pointed at the backup file opens it as a database of its own.
  copySettings.SQLitePath = BackupFolder() + QLatin1Char('/') + copies.first();
  {
    TDbConnection copy = OpenConnectionForSettings(copySettings);
    // The copy holds exactly the content from before the upgrade.
    EXPECT_EQ(DumpDatabase(copy), oldDump);
  }
  // Once upgraded, the file is not copied again.
  db.Close();
  // The database is already at version 7, so this pass must not make a second copy.
  EnsureSchedulerSchema();
  EXPECT_EQ(QDir(BackupFolder()).entryList(QDir::Files).size(), 1);
}

TEST_P(StationSchema, OldStationsUpgradeKeepingEveryRowAndClearingReferencesToDeletedRows)
{
  // Version is the stored old version. Dangling says whether the old station keeps rows that point
  // at deleted rows. RepeatDelay is the delay expected afterwards.
  const struct {
    int Version;
    bool Dangling;
    int RepeatDelay;
  } cases[] = {{5, false, 15}, {6, true, 60}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Version);
    // Each case starts from empty tables, so the second old station does not mix with the first.
    DropStationTables();
    QStringList keys;
    {
      TDbConnection db = Open();
      BuildOldStation(db, c.Version, c.Dangling);
      // The row keys from before the program's entry points run are the reference for what must
      // survive.
      keys = OldStationRowKeys(db);
    }
    // What the program runs first: the console's schema pass and the login window's check.
    ASSERT_NO_THROW(EnsureDefaultClockData());
    // The login window's check must also work on the upgraded database without throwing.
    ASSERT_NO_THROW(UserDatabaseHasUsers());

    TDbConnection db = Open();
    EXPECT_EQ(StoredVersion(db), QStringLiteral("7"));
    // Every row is kept; the week's free hours are filled with new slots.
    const QStringList after = OldStationRowKeys(db);
    // The same number of keys is expected before and after, so an index compares the same row.
    ASSERT_EQ(after.size(), keys.size());
    for (int i = 0; i < keys.size(); ++i) {
      // Slot rows gain columns in the upgrade, so their new key must start with the old key
      // followed by a comma. Every other row must be identical.
      if (keys[i].startsWith(QStringLiteral("show_slots:")))
        EXPECT_TRUE(after[i].startsWith(keys[i] + QLatin1Char(','))) << after[i].left(40).toStdString();
      else
        EXPECT_EQ(after[i], keys[i]);
    }
    // References to the deleted clock and clock item are cleared; the names stay as text.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT clock_id FROM schedule_items ORDER BY id")),
              c.Dangling ? QStringList({"2", "2", "NULL", "NULL"}) : QStringList({"2", "2"}));
    // In the dangling case, the two rows whose clock item is gone get NULL, while the other two
    // keep item 11.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT source_clock_item_id FROM schedule_items ORDER BY id")),
              c.Dangling ? QStringList({"11", "11", "NULL", "NULL"}) : QStringList({"11", "11"}));
    // The last schedule row keeps the deleted clock's name as plain text, even though its clock_id
    // is now NULL.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT clock_name FROM schedule_items ORDER BY id")).last(),
              c.Dangling ? QStringLiteral("Gone") : QStringLiteral("Drive"));
    // The delay follows the case: corrected only for version 5.
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT repeat_delay_minutes FROM advert_rules")), c.RepeatDelay);
    // The user-made lowest clock without items stays as it was made.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT mode FROM clocks WHERE id = 1")), QStringList{"simple"});
    // A clock made by a person, without items, is not turned into the starter clock.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT description FROM clocks WHERE id = 1")), QStringList{"Made by hand"});
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clock_items WHERE clock_id = 1")), 0);
    // Advertiser names lose their blanks, in the advertisers and in the rule; the notes stay.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT name FROM advertisers ORDER BY id")), (QStringList{"Acme", "Bolt"}));
    // The notes column is not trimmed like the name.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT notes FROM advertisers WHERE id = 1")), QStringList{"since 2019"});
    // The rule's advertiser is trimmed in the same way as the advertiser row.
    EXPECT_EQ(Strings(db, QStringLiteral("SELECT advertiser FROM advert_rules")), QStringList{"Acme"});
    // The plain-text password is hashed at once; both old users still log in.
    EXPECT_TRUE(PasswordHashIsCurrent(Strings(db, QStringLiteral("SELECT password_hash FROM users WHERE id = 1")).value(0)));
    // ValidateLogin opens its own connection, so this connection is closed first.
    db.Close();
    QString role;
    // role is an out parameter that is filled for a valid login.
    EXPECT_TRUE(ValidateLogin(QStringLiteral("boss"), QStringLiteral("secret"), role));
    EXPECT_EQ(role, QStringLiteral("admin"));
    EXPECT_TRUE(ValidateLogin(QStringLiteral("anna"), QStringLiteral("pw"), role));
  }
  // One log collects both cases. The two cleared references come from the version 6 case.
  QFile log(CurrentLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("cleared 2 reference(s) in schedule_items.clock_id")));
  EXPECT_TRUE(text.contains(QStringLiteral("cleared 2 reference(s) in schedule_items.source_clock_item_id")));
  // Only one of the two old users had a plain-text password.
  EXPECT_TRUE(text.contains(QStringLiteral("Replaced 1 password(s) stored as plain text")));
  if (!IsMySQL()) {
    // Each case built an older file before its upgrade, so there is one copy per case.
    EXPECT_EQ(QDir(BackupFolder()).entryList(QDir::Files).size(), 2); // one per old file
  }
}

TEST_P(StationSchema, TextsLongerThanTheirColumnsAreRefusedWithASentenceOnBothEngines)
{
  EnsureDefaultClockData();
  // 256 characters, one more than the 255 that every column tested here holds.
  const QString over(256, QLatin1Char('x'));
  // 255 characters outside the basic plane: more UTF-16 units, but exactly what the column holds.
  QString fits;
  // Each code point takes two UTF-16 units, so fits has 510 units but 255 characters. It must be
  // accepted, showing the limit is counted in characters.
  for (int i = 0; i < 255; ++i)
    fits += QString::fromUcs4(U"\U0001F3B5", 1);
  int clockID = 0;
  {
    TDbConnection db = Open();
    // Items and goals need an existing clock, because of their keys.
    clockID = GetDefaultClockID(db);
  }
  // A dump before the refused saves, to show that none of them wrote anything.
  const QStringList before = [this] {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }();
  // What names the case, Save writes one field with the given text, and Message is the sentence
  // the user should see.
  const struct {
    const char *What;
    std::function<void(const QString &)> Save;
    QString Message;
  } cases[] = {
      {"clock", [](const QString &AText) { TClockDef c; c.Name = AText; SaveClock(c); },
       QStringLiteral("A clock name can be at most 255 characters long.")},
      {"item", [&](const QString &AText) { TClockItemDef i; i.ClockID = clockID; i.Title = AText; SaveClockItem(i); },
       QStringLiteral("An item's title can be at most 255 characters long.")},
      {"goal", [&](const QString &AText) { TClockGoal g; g.ClockID = clockID; g.Category = AText; SaveClockGoal(g); },
       QStringLiteral("A goal's category can be at most 255 characters long.")},
      {"show", [](const QString &AText) { TShowDef s; s.Name = QStringLiteral("Night"); s.Host = AText; SaveShow(s); },
       QStringLiteral("A host can be at most 255 characters long.")},
      {"advertiser", [](const QString &AText) { TAdvertiserDef a{0, AText, QString()}; SaveAdvertiser(a); },
       QStringLiteral("An advertiser name can be at most 255 characters long.")},
      {"preset", [](const QString &AText) { TAdvertPresetDef p; p.Name = AText; SaveAdvertPreset(p); },
       QStringLiteral("A preset name can be at most 255 characters long.")},
      {"cart", [](const QString &AText) { TCartMetaDef c; InitCartMetaDef(c); c.ID = 77; c.Artist = AText; SaveCartMeta(c); },
       QStringLiteral("An artist can be at most 255 characters long.")},
  };
  for (const auto &c : cases) {
    // A save that throws nothing leaves this text, so the comparison fails with a clear message.
    std::string message = "(nothing raised)";
    try {
      c.Save(over);
    } catch (const EDatabaseError &E) {
      // A raw driver error is prefixed with driver:, so it can never match the expected sentence.
      message = "driver: " + std::string(E.what());
    } catch (const ETarvoError &E) {
      message = E.Message().toStdString();
    }
    EXPECT_EQ(message, c.Message.toStdString()) << c.What;
  }
  {
    // The refused saves left the database exactly as it was.
    TDbConnection db = Open();
    EXPECT_EQ(DumpDatabase(db), before);
  }
  // What fits is stored whole, on MariaDB too.
  for (const auto &c : cases)
    EXPECT_NO_THROW(c.Save(fits)) << c.What;
}

TEST_P(StationSchema, RepeatDelayIsCorrectedOnlyBelowVersion6AndANewerVersionStays)
{
  // Stored is the version written into the old layout, Delay is cart 1's expected delay
  // afterwards, and Version is the version stored after the pass.
  const struct {
    int Stored;
    int Delay;
    const char *Version;
  } cases[] = {{0, 15, "7"}, {5, 15, "7"}, {6, 60, "7"}, {7, 60, "7"}, {9, 60, "9"}};
  for (const auto &c : cases) {
    // Each case rebuilds the layout from empty tables.
    DropStationTables();
    BuildOlderLayout(c.Stored);
    EnsureSchedulerSchema();
    TDbConnection db = Open();
    EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT repeat_delay_minutes FROM advert_rules WHERE cart_id = 1")),
              c.Delay)
        << c.Stored;
    EXPECT_EQ(StoredVersion(db), QString::fromLatin1(c.Version)) << c.Stored;
  }
  QFile file(CurrentLogFileName());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  // The log must name the newer version found.
  EXPECT_TRUE(QString::fromUtf8(file.readAll()).contains(QStringLiteral("schema version 9, newer than")));
}

TEST_P(StationSchema, DefaultDataOfAnEmptyStation)
{
  EnsureDefaultClockData();
  TDbConnection db = Open();
  // Five number ranges in the order they were created.
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT name FROM cart_ranges ORDER BY id")),
            (QStringList{QStringLiteral("Music"), QStringLiteral("Adverts"), QStringLiteral("News"),
                         QStringLiteral("Links"), QStringLiteral("Jingles")}));
  {
    TDbQuery range(db, QStringLiteral("SELECT start_id, end_id, default_item_type, default_category, "
                                      "allow_time_stretch, max_stretch_pct, max_shrink_pct FROM cart_ranges "
                                      "WHERE name = 'Adverts'"));
    range.Exec();
    ASSERT_TRUE(range.Next());
    // The Adverts range covers cart numbers 100001 to 105000, with type advert and no time
    // stretch.
    EXPECT_EQ(range.AsInt(QStringLiteral("start_id")), 100001);
    EXPECT_EQ(range.AsInt(QStringLiteral("end_id")), 105000);
    EXPECT_EQ(range.AsString(QStringLiteral("default_item_type")), QStringLiteral("advert"));
    EXPECT_EQ(range.AsString(QStringLiteral("default_category")), QStringLiteral("Adverts"));
    EXPECT_EQ(range.AsInt(QStringLiteral("allow_time_stretch")), 0);
  }
  const int clockID = GetDefaultClockID(db);
  EXPECT_EQ(GetClockNameByID(db, clockID), QStringLiteral("Auto Music"));
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT mode FROM clocks")), QStringList{QStringLiteral("advanced")});
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT description FROM clocks")),
            QStringList{QStringLiteral("Starter automation clock with top-of-hour news and goal-led music fill.")});
  // With no carts in the library, the starter clock's single goal is Music.
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT category FROM clock_goals")), QStringList{QStringLiteral("Music")});
  {
    TDbQuery items(db, QStringLiteral("SELECT position, item_type, category, cart_id, title, target_time_sec, "
                                      "can_drop FROM clock_items WHERE clock_id = :id ORDER BY position"));
    items.Bind(QStringLiteral(":id"), clockID).Exec();
    QStringList seen;
    while (items.Next())
      seen.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                      .arg(items.AsInt(QStringLiteral("position")))
                      .arg(items.AsString(QStringLiteral("item_type")), items.AsString(QStringLiteral("category")))
                      .arg(items.IsNull(QStringLiteral("cart_id")) ? QStringLiteral("NULL") : QStringLiteral("cart"))
                      .arg(items.AsString(QStringLiteral("title")))
                      .arg(items.AsInt(QStringLiteral("target_time_sec"), -1))
                      .arg(items.AsInt(QStringLiteral("can_drop"))));
    // Item 1 is the top-of-hour news at second 0 and cannot be dropped. Item 2 is a category fill:
    // its empty category gives the double space, -1 marks no target time, and it can be dropped.
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1 news News NULL Top of Hour News 0 0"),
                                 QStringLiteral("2 category  NULL Music Fill -1 1")}));
  }
  const int showID = GetAutomationShowID(db);
  EXPECT_EQ(GetShowNameByID(db, showID), QStringLiteral("Automation"));
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT host FROM shows")), QStringList{QStringLiteral("System")});
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT music_type FROM shows")), QStringList{QStringLiteral("Automated")});
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT show_type FROM shows")), QStringList{QStringLiteral("standard")});
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT default_clock_id FROM shows")), clockID);
  // 168 is 7 days × 24 one-hour slots, each for the Automation show with the default clock.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM show_slots WHERE show_id = :s AND clock_id = :c "
                                              "AND duration_hours = 1"),
                           {{QStringLiteral(":s"), showID}, {QStringLiteral(":c"), clockID}}),
            168);
  for (int day = 1; day <= 7; ++day)
    EXPECT_TRUE(UncoveredHours(db, day).isEmpty()) << day;

  // A second call changes nothing.
  const QStringList before = DumpDatabase(db);
  db.Close();
  // A second run on a complete station must change nothing, as the dump comparison checks.
  EnsureDefaultClockData();
  db = Open();
  EXPECT_EQ(DumpDatabase(db), before);
}

TEST_P(StationSchema, DefaultClockTakesTheCategoriesInUse)
{
  EnsureSchedulerSchema();
  {
    TDbConnection db = Open();
    // ' Rock ' and 'Rock' collapse into one category after trimming. The empty category of cart 3
    // is left out. The goals come out as Pop, then Rock.
    db.Exec(QStringLiteral("INSERT INTO carts (id, category) VALUES (1, ' Rock '), (2, 'Pop'), (3, ''), (4, 'Rock')"));
    db.Commit();
  }
  EnsureDefaultClockData();
  TDbConnection db = Open();
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT category FROM clock_goals ORDER BY id")),
            (QStringList{QStringLiteral("Pop"), QStringLiteral("Rock")}));
}

TEST_P(StationSchema, RepairsAWeekWithGapsAClockWithoutItemsAndAShowWithoutClock)
{
  EnsureSchedulerSchema();
  {
    TDbConnection db = Open();
    // The only clock, made by a person, in simple mode and without items.
    db.Exec(QStringLiteral("INSERT INTO clocks (name, mode) VALUES ('Talk', 'simple')"));
    const int clockID = GetInsertID(db);
    // An Automation show without a default clock, to be repaired.
    db.Exec(QStringLiteral("INSERT INTO shows (name) VALUES ('Automation')"));
    db.Exec(QStringLiteral("INSERT INTO shows (name, default_clock_id) VALUES ('Morning', :c)"),
            {{QStringLiteral(":c"), clockID}});
    const int morning = GetInsertID(db);
    // The arguments are show, clock, day, hour and duration. Clock 0 is stored as NULL.
    InsertShowSlotRaw(db, morning, 0, 1, 9, 2); // Monday 09:00 for two hours, no clock of its own
    db.Commit();
  }
  EnsureDefaultClockData();
  TDbConnection db = Open();
  // The existing clock becomes the default instead of a new starter clock being added.
  const int clockID = GetDefaultClockID(db);
  EXPECT_EQ(GetClockNameByID(db, clockID), QStringLiteral("Talk"));
  // A clock a person made keeps its mode and stays without items, though it is the default.
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT mode FROM clocks")), QStringList{QStringLiteral("simple")});
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clock_items")), 0);
  // Goals are only added when the starter clock is created, and here a clock already existed.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clock_goals")), 0); // the clock existed
  // The Automation show without a clock gets the default clock.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT default_clock_id FROM shows WHERE name = 'Automation'")),
            clockID);
  const int automation = GetAutomationShowID(db);
  // 166 = 168 hours minus the two Monday hours that Morning already covers.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM show_slots WHERE show_id = :s AND duration_hours = 1 "
                                              "AND clock_id = :c"),
                           {{QStringLiteral(":s"), automation}, {QStringLiteral(":c"), clockID}}),
            166);
  // 167 = the 166 new one-hour slots plus Morning's own slot.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM show_slots")), 167);
  for (int day = 1; day <= 7; ++day)
    EXPECT_TRUE(UncoveredHours(db, day).isEmpty()) << day;

  // Under the starter's name, in any letter case, the empty default clock becomes the starter.
  db.Exec(QStringLiteral("UPDATE clocks SET name = 'AUTO MUSIC' WHERE id = :id"), {{QStringLiteral(":id"), clockID}});
  // The changed name has to be committed before the next pass looks for the starter's name.
  db.Commit();
  db.Close();
  EnsureDefaultClockData();
  db = Open();
  // The empty default clock under the starter's name, in capitals, was filled like a new starter
  // clock: advanced mode and its two items.
  EXPECT_EQ(Strings(db, QStringLiteral("SELECT mode FROM clocks")), QStringList{QStringLiteral("advanced")});
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clock_items")), 2);
}

TEST_P(StationSchema, SlotInsertGuardsAndTheMidnightCut)
{
  EnsureDefaultClockData();
  TDbConnection db = Open();
  // Empties the week so the guards and the midnight cut can be seen alone.
  db.Exec(QStringLiteral("DELETE FROM show_slots"));
  const int show = GetAutomationShowID(db);
  const struct {
    int Show, Clock, Day, Hour, Duration;
  } refused[] = {{0, 1, 1, 0, 1}, {show, 1, 0, 0, 1}, {show, 1, 8, 0, 1},
                 {show, 1, 1, -1, 1}, {show, 1, 1, 24, 1}, {show, 1, 1, 0, 0}};
  for (const auto &r : refused)
    InsertShowSlotRaw(db, r.Show, r.Clock, r.Day, r.Hour, r.Duration);
  // None of the refused rows was written.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM show_slots")), 0);
  // A slot at 22:00 for 5 hours on day 3, with clock 0.
  InsertShowSlotRaw(db, show, 0, 3, 22, 5);
  TSlotSeedArray slots;
  LoadSlotsForDay(db, 3, slots);
  ASSERT_EQ(slots.size(), 1);
  // Cut at midnight: 22 + 2 = 24, so the 3 hours past midnight are dropped.
  EXPECT_EQ(slots[0].DurationHours, 2);
  EXPECT_EQ(slots[0].ClockID, 0); // stored as NULL
  // 22 uncovered hours = 24 - 2 hours covered by the cut slot.
  EXPECT_EQ(UncoveredHours(db, 3).size(), 22);
  // Fills only the hours of day 3 that no slot covers.
  EnsureDayHasAutomationCoverage(db, 3);
  EXPECT_TRUE(UncoveredHours(db, 3).isEmpty());
  // Day 4 stays empty, so the cut hours did not spill into the next day.
  EXPECT_EQ(UncoveredHours(db, 4).size(), 24);
}

TEST_P(StationSchema, ForeignKeysCascadeAndZeroMeansNoCart)
{
  EnsureDefaultClockData();
  TDbConnection db = Open();
  // Cart 100001 lies in the Adverts range. Cart 7 is an ordinary song.
  db.Exec(QStringLiteral("INSERT INTO carts (id, title) VALUES (100001, 'Ad'), (7, 'Song')"));
  // 0 is "no cart" in these two columns and must never trip a key.
  db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, tail_cart_id) VALUES (100001, 0)"));
  // voice_track_cart_id 0 is accepted, just like tail_cart_id 0 above.
  db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, cart_id, voice_track_cart_id) "
                         "VALUES ('2024-03-01 07:00:00', 200, 7, 0)"));
  // A spare clock with a goal, an item and a show slot, so that deleting it shows whether its
  // children follow.
  db.Exec(QStringLiteral("INSERT INTO clocks (name) VALUES ('Spare')"));
  const int spare = GetInsertID(db);
  db.Exec(QStringLiteral("INSERT INTO clock_goals (clock_id, category) VALUES (:c, 'Pop')"), {{QStringLiteral(":c"), spare}});
  db.Exec(QStringLiteral("INSERT INTO clock_items (clock_id, title) VALUES (:c, 'Item')"), {{QStringLiteral(":c"), spare}});
  db.Exec(QStringLiteral("INSERT INTO shows (name) VALUES ('Evening')"));
  const int evening = GetInsertID(db);
  InsertShowSlotRaw(db, evening, spare, 2, 20, 2);
  // The committed rows must survive the rollback of the failing inserts below.
  db.Commit();

  // Declared keys are enforced.
  EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO clock_items (clock_id, title) VALUES (99999, 'x')")), EDatabaseError);
  // Cart 99999 does not exist.
  EXPECT_THROW(db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, cart_id) "
                                      "VALUES ('2024-03-01 08:00:00', 1, 99999)")),
               EDatabaseError);
  db.Rollback();

  // The slot that uses the spare clock is removed first. The goals and items must then disappear
  // with the clock by themselves.
  db.Exec(QStringLiteral("DELETE FROM show_slots WHERE clock_id = :c"), {{QStringLiteral(":c"), spare}});
  db.Exec(QStringLiteral("DELETE FROM clocks WHERE id = :c"), {{QStringLiteral(":c"), spare}});
  // Deleting the show must also take its slots with it.
  db.Exec(QStringLiteral("DELETE FROM shows WHERE id = :s"), {{QStringLiteral(":s"), evening}});
  // Deleting the cart must take its advert rule with it. The count of 0 below checks this.
  db.Exec(QStringLiteral("DELETE FROM carts WHERE id = 100001"));
  db.Commit();
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clock_goals WHERE clock_id = :c"),
                           {{QStringLiteral(":c"), spare}}),
            0);
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clock_items WHERE clock_id = :c"),
                           {{QStringLiteral(":c"), spare}}),
            0);
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM show_slots WHERE show_id = :s"),
                           {{QStringLiteral(":s"), evening}}),
            0);
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM advert_rules")), 0);
}

// Runs only the schema pass, so there is no default clock or Automation show.
TEST_P(StationSchema, PlayoutSettingsTrimAndKeepEmptyValues)
{
  EnsureSchedulerSchema();
  TDbConnection db = Open();
  EXPECT_EQ(GetPlayoutSettingInternal(db, QStringLiteral("news_bed_cart_id"), QStringLiteral("none")),
            QStringLiteral("none"));
  // Both key and value are trimmed before storing.
  SetPlayoutSettingInternal(db, QStringLiteral(" news_bed_cart_id "), QStringLiteral(" 120001 "));
  EXPECT_EQ(GetPlayoutSettingInternal(db, QStringLiteral("news_bed_cart_id"), QString()), QStringLiteral("120001"));
  // An empty value is stored and read back as empty, not replaced by the fallback.
  SetPlayoutSettingInternal(db, QStringLiteral("news_bed_cart_id"), QString());
  // The key used for lookup is also trimmed.
  EXPECT_EQ(GetPlayoutSettingInternal(db, QStringLiteral("news_bed_cart_id "), QStringLiteral("none")), QString());
  // Without default data the lookups give 0, and id 0 gives an empty name.
  EXPECT_EQ(GetDefaultClockID(db), 0);
  EXPECT_EQ(GetAutomationShowID(db), 0);
  EXPECT_EQ(GetClockNameByID(db, 0), QString());
}

TARVO_DB_TEST_SUITE(StationSchema);

namespace {

// Only SQLite files are copied before an upgrade.
class SQLiteBackup : public ::testing::Test {
protected:
  // Declared before FDatabase, so it is built first and destroyed last.
  TScopedDataRoot FRoot;
  // Always SQLite, because only SQLite files are copied.
  TScopedTestDatabase FDatabase{deSQLite};
  TDbConnection Open() const { return OpenConfiguredDatabase(); }
  const TDatabaseSettings &Settings() const { return FDatabase.Settings(); }
  QString BackupFolder() const { return QFileInfo(Settings().SQLitePath).absolutePath() + QStringLiteral("/backups"); }
  void BuildOlderLayout(int AVersion)
  {
    TDbConnection db = Open();
    ::BuildOlderLayout(db, AVersion);
  }
};

} // namespace

TEST_F(SQLiteBackup, FailedCopyStopsTheUpgradeUntilACopySucceeds)
{
  BuildOlderLayout(5);
  // A file where the backup folder belongs: the copy cannot be made.
  {
    // An empty file at the folder's path means the folder cannot be created.
    QFile blocker(BackupFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  // The upgrade throws instead of going on without a copy.
  EXPECT_THROW(EnsureSchedulerSchema(), std::exception);
  {
    TDbConnection db = Open();
    // Neither the version nor the layout changed: nothing was written before the copy failed.
    EXPECT_EQ(StoredVersion(db), QStringLiteral("5"));
    EXPECT_FALSE(ColumnExists(db, QStringLiteral("carts"), QStringLiteral("item_type")));
  }
  // With the blocking file removed, the next pass must make the copy and finish the upgrade.
  ASSERT_TRUE(QFile::remove(BackupFolder()));
  EnsureSchedulerSchema();
  EXPECT_EQ(QDir(BackupFolder()).entryList(QDir::Files).size(), 1);
  TDbConnection db = Open();
  EXPECT_EQ(StoredVersion(db), QStringLiteral("7"));
}

TEST_F(SQLiteBackup, EachOlderFileOfTheProcessIsCopied)
{
  BuildOlderLayout(5);
  EnsureSchedulerSchema();
  // A second station file chosen later in the same process.
  TScopedTestDatabase second(deSQLite);
  // The older layout and the pass go to the second file, as the copy expected in its own folder
  // shows.
  BuildOlderLayout(4);
  EnsureSchedulerSchema();
  const QString secondBackups = QFileInfo(second.Settings().SQLitePath).absolutePath() + QStringLiteral("/backups");
  EXPECT_EQ(QDir(BackupFolder()).entryList(QDir::Files).size(), 1);
  // A copy made for the first file in this process does not stop the second file from getting its
  // own.
  EXPECT_EQ(QDir(secondBackups).entryList(QDir::Files).size(), 1);
}


TEST_F(SQLiteBackup, FilesTheProgramCreatesAreOpenToTheirOwnerOnly)
{
  const QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
  // Folders also need the owner's execute bit, so the owner can enter them.
  const QFileDevice::Permissions ownerFolder = ownerFile | QFileDevice::ExeOwner;
  // Removing Qt's user bits leaves the owner, group and other bits. Equality with the masks then
  // means the owner may read and write, and group and others have nothing.
  const auto userBits = [](QFileDevice::Permissions APermissions) {
    // The owner's bits and those of group and others; Qt's "user" bits repeat the owner's.
    return APermissions & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
  };

  // A station file in folders that do not exist yet.
  TDatabaseSettings fresh = Settings();
  // Two folder levels that do not exist yet, so both must be created by the pass.
  const QString folder = NewTempFolder(QStringLiteral("private")) + QStringLiteral("/station/data");
  fresh.SQLitePath = folder + QStringLiteral("/new.db");
  // Makes the new path the configured database for the following pass.
  SaveDatabaseSettings(fresh);
  EnsureSchedulerSchema();
  EXPECT_EQ(userBits(QFileInfo(fresh.SQLitePath).permissions()), ownerFile);
  EXPECT_EQ(userBits(QFileInfo(folder).permissions()), ownerFolder);
  // The parent folder, created with it, is also open to the owner only.
  EXPECT_EQ(userBits(QFileInfo(QFileInfo(folder).absolutePath()).permissions()), ownerFolder);

  // The copy of an older file, and its folder.
  FDatabase.WriteSettings();
  // The older layout goes back into the fixture's own file, whose copy is then checked.
  BuildOlderLayout(5);
  EnsureSchedulerSchema();
  const QStringList copies = QDir(BackupFolder()).entryList(QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  // Both the copy and the backup folder made for it are open to the owner only.
  EXPECT_EQ(userBits(QFileInfo(BackupFolder() + QLatin1Char('/') + copies[0]).permissions()), ownerFile);
  EXPECT_EQ(userBits(QFileInfo(BackupFolder()).permissions()), ownerFolder);
}
