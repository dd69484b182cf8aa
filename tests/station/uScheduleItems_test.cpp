// labels: db mariadb
// Day-log rows on both engines: what a save completes, refuses and stores, how a row whose id
// has gone is refused before anything is written, deletion, and the older table "schedule".

#include "ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "uErrors.h"
#include "uScheduleItems.h"
#include "uStationSchema.h"

#include <gtest/gtest.h>
#include <optional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Fixture for the day-log row tests: each test starts from the default clock data plus three
// carts, and the helpers read back counts and whole-database snapshots through fresh connections.
class ScheduleItems : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    // Stops before any cart is made when the base fixture skipped the engine or failed, so no
    // setup runs against a database that is not there.
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureDefaultClockData();
    MakeCart(1, 200);
    TCartMetaDef cut;
    ASSERT_TRUE(TryGetCartMeta(1, cut));
    // Cart 1's stored length of 200 s stays its source length, while the cut point sets what a row
    // of it plays; the case "the cart sets type, length and rate" expects exactly 191 and 200.
    cut.EndMode = QStringLiteral("smart_cut");
    cut.OutroMarkerSec = 190.2; // on air until 190.2 s: 191 whole seconds
    SaveCartMeta(cut);
    // A zero-length cart lets the save show its fallback: the case "a cart of no length plays 180
    // s" stores 180 for both lengths.
    MakeCart(2, 0);             // not measured yet
    MakeCart(120001, 10);
    // No type or category of its own: the Jingles range gives both.
    TDbConnection db = Open();
    // With its own type and category blanked, the row saved from cart 120001 can only get "jingle"
    // and "Jingles" from the range the id falls in.
    db.Exec(QStringLiteral("UPDATE carts SET item_type = '', category = '' WHERE id = 120001"));
    db.Commit();
  }

  // Counts through a new connection, so it sees only what a save committed.
  int CountRows(const QString &ATable = QStringLiteral("schedule_items"))
  {
    TDbConnection db = Open();
    return QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM ") + ATable);
  }

  // A full textual snapshot of the database; comparing two snapshots proves a call wrote nothing
  // anywhere, not just in schedule_items.
  QStringList Dump()
  {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }

  // Saves AItem and expects the message AError, with nothing written.
  void ExpectRefused(TScheduleItemDef AItem, const QString &AError)
  {
    // Taken before the save so that a partial write followed by a throw still shows up as a
    // difference.
    const QStringList before = Dump();
    try {
      SaveScheduleItem(AItem);
      // Reached only when the save returned normally, which is itself the failure.
      ADD_FAILURE() << "saved, expected: " << AError.toStdString();
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), AError);
    }
    // Checked whether or not the message matched, so a refusal that wrote first is still caught.
    EXPECT_EQ(Dump(), before) << "a refused save must write nothing";
  }
};

// Builds the smallest row a case needs: a fixed start, a type, a cart (0 for none) and a length;
// every other field keeps its default.
TScheduleItemDef Item(const char *AType, int ACartID, int ADuration)
{
  TScheduleItemDef item;
  item.StartTime = At("2024-05-01 10:00:00");
  item.ItemType = QString::fromLatin1(AType);
  item.CartID = ACartID;
  item.DurationSec = ADuration;
  return item;
}

} // namespace

// Each case either stores a row and compares every field the save may complete, or expects one
// exact refusal message with the database unchanged.
TEST_P(ScheduleItems, SaveCompletesOrRefusesEachKindOfRow)
{
  struct TExpected {
    const char *Type, *Marker;
    int Cart, Duration, Source;
    const char *Title, *Category;
  };
  struct TCase {
    const char *Name;
    TScheduleItemDef Input;
    std::optional<TExpected> Stored; // empty: refused with Error
    QString Error;
  };
  // The caller's rate 1.3, source 195 and typed title are all replaced from cart 1: the row comes
  // back as a song of 191 s from 200 s at rate 1.0, titled "Cart 1".
  TScheduleItemDef stretched = Item("break", 1, 150);
  stretched.PlaybackRate = 1.3;
  stretched.SourceDurationSec = 195;
  stretched.Title = QStringLiteral("Typed over");
  // Type and marker are given padded and capitalised; the row is stored as "marker"/"reset" with
  // both lengths 0, and its rate reset to 1.0.
  TScheduleItemDef marker = Item(" Marker ", 0, 50);
  marker.MarkerType = QStringLiteral("Reset");
  marker.SourceDurationSec = 50;
  marker.PlaybackRate = 1.2;
  // A marker type on a non-marker is dropped, the zero length becomes the 180 s default and the
  // padded title is trimmed.
  TScheduleItemDef breakWithMarker = Item("break", 0, 0);
  breakWithMarker.MarkerType = QStringLiteral("soft");
  breakWithMarker.Title = QStringLiteral("  Top of hour  ");
  TScheduleItemDef advertBreak = Item("advert_break", 0, 90);

  const TCase cases[] = {
      {"category without a cart becomes a 180 s break", Item("category", 0, 0),
       TExpected{"break", "", 0, 180, 180, "", ""}, {}},
      {"marker stores no length", marker, TExpected{"marker", "reset", 0, 0, 0, "", ""}, {}},
      {"marker type only on markers", breakWithMarker, TExpected{"break", "", 0, 180, 180, "Top of hour", ""}, {}},
      {"advert break keeps its length", advertBreak, TExpected{"advert_break", "", 0, 90, 90, "", ""}, {}},
      {"song without a cart", Item("song", 0, 200), std::nullopt, MSG_CART_BACKED_NEEDS_CART},
      {"cart row without a cart", Item("cart", 0, 200), std::nullopt, MSG_CART_BACKED_NEEDS_CART},
      {"missing cart", Item("song", 104999, 200), std::nullopt, QStringLiteral("Cart 104999 was not found.")},
      {"the cart sets type, length and rate", stretched, TExpected{"song", "", 1, 191, 200, "Cart 1", ""}, {}},
      {"a cart of no length plays 180 s", Item("song", 2, 0), TExpected{"song", "", 2, 180, 180, "Cart 2", ""}, {}},
      {"the range gives type and category", Item("break", 120001, 0),
       TExpected{"jingle", "", 120001, 10, 10, "Cart 120001", "Jingles"}, {}},
      {"no start time", TScheduleItemDef(), std::nullopt, MSG_PICK_VALID_START},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // Refused cases go through ExpectRefused, which also checks that nothing was written.
    if (!c.Stored) {
      ExpectRefused(c.Input, c.Error);
      continue;
    }
    TScheduleItemDef item = c.Input;
    SaveScheduleItem(item);
    ASSERT_GT(item.ID, 0);
    EXPECT_EQ(item.ItemType, QString::fromLatin1(c.Stored->Type));
    EXPECT_EQ(item.MarkerType, QString::fromLatin1(c.Stored->Marker));
    EXPECT_EQ(item.CartID, c.Stored->Cart);
    EXPECT_EQ(item.DurationSec, c.Stored->Duration);
    EXPECT_EQ(item.SourceDurationSec, c.Stored->Source);
    // Every stored case, stretched input included, expects rate 1.0.
    EXPECT_EQ(item.PlaybackRate, 1.0);
    EXPECT_EQ(item.Title, QString::fromLatin1(c.Stored->Title));
    EXPECT_EQ(item.Category, QString::fromLatin1(c.Stored->Category));
    TScheduleItemDef stored;
    ASSERT_TRUE(TryGetScheduleItem(item.ID, stored));
    // The caller's record is updated in place to the full stored row, ID included.
    EXPECT_EQ(stored, item) << "the caller's record holds what was stored";
  }
}

// Checks which "no value" inputs the table stores as NULL, which as 0, and how they read back.
TEST_P(ScheduleItems, StorageRulesForNoneValues)
{
  TDbConnection setup = Open();
  const int showID = GetAutomationShowID(setup);
  const int clockID = GetDefaultClockID(setup);
  setup.Close();
  ASSERT_GT(showID, 0);
  ASSERT_GT(clockID, 0);

  // Negative offsets and padded text show how out-of-range and whitespace values are normalised on
  // the way in.
  TScheduleItemDef none = Item("break", 0, 60);
  none.Title = QStringLiteral("\t Break \n");
  none.TargetTimeSec = -7;
  none.VoiceTrackStartSec = -3;
  none.VoiceTrackNextStartSec = -1;
  none.Notes = QStringLiteral(" note ");
  SaveScheduleItem(none);

  TScheduleItemDef some = Item("song", 1, 0);
  some.ShowID = showID;
  some.ClockID = clockID;
  some.TargetTimeSec = 0; // an anchor at the top of the hour is not "floating"
  SaveScheduleItem(some);

  TDbConnection db = Open();
  TDbQuery query(db);
  query.Exec(QStringLiteral("SELECT id, start_time, cart_id, show_id, clock_id, source_clock_item_id, target_time_sec, "
                            "voice_track_cart_id, voice_track_start_sec, voice_track_next_start_sec, title, notes "
                            "FROM schedule_items ORDER BY id"));
  ASSERT_TRUE(query.Next());
  EXPECT_EQ(query.AsString("start_time"), QStringLiteral("2024-05-01 10:00:00"));
  // Cart 0, unset show and clock, and the target of -7 are all stored as NULL.
  for (const char *column : {"cart_id", "show_id", "clock_id", "source_clock_item_id", "target_time_sec"})
    EXPECT_TRUE(query.IsNull(QString::fromLatin1(column))) << column;
  // The voice-track columns hold 0 rather than NULL; the default of -99 would be returned for a
  // NULL.
  for (const char *column : {"voice_track_cart_id", "voice_track_start_sec", "voice_track_next_start_sec"})
    EXPECT_EQ(query.AsInt(QString::fromLatin1(column), -99), 0) << column;
  EXPECT_EQ(query.AsString("title"), QStringLiteral("Break"));
  EXPECT_EQ(query.AsString("notes"), QStringLiteral("note"));
  ASSERT_TRUE(query.Next());
  EXPECT_EQ(query.AsInt("cart_id"), 1);
  EXPECT_EQ(query.AsInt("show_id"), showID);
  EXPECT_EQ(query.AsInt("clock_id"), clockID);
  // The default of -1 would be returned for NULL, so this proves a target of 0 is stored as a real
  // 0.
  EXPECT_EQ(query.AsInt("target_time_sec", -1), 0);
  query.Finish();
  db.Close();

  TScheduleItemDef back;
  ASSERT_TRUE(TryGetScheduleItem(none.ID, back));
  // A NULL target reads back as -1 and a NULL cart as 0.
  EXPECT_EQ(back.TargetTimeSec, -1);
  EXPECT_EQ(back.CartID, 0);
  EXPECT_FALSE(TryGetScheduleItem(0, back));
  EXPECT_FALSE(TryGetScheduleItem(some.ID + 100, back));
  EXPECT_EQ(back, TScheduleItemDef()) << "a failed lookup leaves the record at its initial values";
}

// The log build's writer stores exactly what a single insert stores, across whole statements
// and a shorter rest, and keeps the order of its rows in their keys.
TEST_P(ScheduleItems, RowWriterStoresWhatASingleInsertStores)
{
  TDbConnection db = Open();
  const int showID = GetAutomationShowID(db);
  const int clockID = GetDefaultClockID(db);
  const TDateTime singleDay = At("2024-05-01 00:00:00");
  const TDateTime writerDay = At("2024-05-02 00:00:00");
  // Two whole MySQL statements and a rest; every second of the rows counts down, so that the
  // rows read back by start come in the opposite order to the writer's.
  const int count = 2 * TScheduleRowWriter::MYSQL_ROWS_PER_INSERT + 7;
  // Row i starts 3*(count - i) s into its day: row 0 is the latest and row count-1 starts at 3 s.
  // Read back by start time, the rows therefore come in the opposite order to the order they were
  // appended.
  const auto row = [&](int AIndex, const TDateTime &ADay) {
    TScheduleItemDef item;
    item.StartTime = ADay.AddSecs(3 * (count - AIndex));
    // Every fifth row has length 0, every third is a marker without a cart, and every fourth has
    // no show or clock, so NULL and non-NULL values alternate inside each statement.
    item.DurationSec = AIndex % 5 == 0 ? 0 : 60 + AIndex;
    item.ItemType = AIndex % 3 == 0 ? QStringLiteral("marker") : QStringLiteral("song");
    item.MarkerType = AIndex % 3 == 0 ? QStringLiteral("soft") : QString();
    item.CartID = AIndex % 3 == 0 ? 0 : 1;
    // Texts that a statement's own text must carry unchanged: quotes, backslashes, line breaks,
    // characters outside the basic plane, a NUL.
    const QString titles[] = {QStringLiteral("Tít\u00e9 %1 ' ;").arg(AIndex), QStringLiteral("C:\\dir\\ \"%1\" \\'").arg(AIndex),
                              QStringLiteral("two\nlines\r\t%1 \U0001F3B5 \u001A").arg(AIndex)};
    // Only row count-2 carries a NUL, which places it in the short last statement rather than in a
    // full one.
    item.Title = AIndex == count - 2 ? QStringLiteral("nul ") + QChar(0) + QStringLiteral(" end")
                 : AIndex % 7 == 0   ? QString()
                                     : titles[AIndex % 3];
    item.Artist = QStringLiteral("Artist");
    item.Category = AIndex % 2 ? QStringLiteral("Pop") : QString();
    item.ShowID = AIndex % 4 ? showID : 0;
    item.ShowName = QStringLiteral("Show");
    item.ClockID = AIndex % 4 ? clockID : 0;
    item.ClockName = QStringLiteral("Clock");
    item.TargetTimeSec = AIndex % 6 == 0 ? AIndex : -1;
    // Rates whose shortest decimal form needs all seventeen digits.
    item.PlaybackRate = AIndex % 2 ? 0.975 : AIndex % 4 == 0 ? 1.0 : 1.0 + 1.0 / (AIndex + 3);
    item.SourceDurationSec = 61 + AIndex;
    item.Notes = AIndex % 2 ? QStringLiteral("Time stretch +2.5%") : QString();
    return item;
  };
  // The reference rows go in one at a time on the first day; the writer repeats the same rows on
  // the next day.
  for (int i = 0; i < count; ++i) {
    TScheduleItemDef item = row(i, singleDay);
    StoreScheduleItemInternal(db, item);
  }
  TScheduleRowWriter writer(db);
  for (int i = 0; i < count; ++i)
    writer.Append(row(i, writerDay));
  writer.Flush();
  // A second Flush with an empty buffer must add no rows; the size check below would catch a
  // duplicate.
  writer.Flush(); // nothing left to send
  db.Commit();

  TScheduleItemArray single, written;
  LoadScheduleItemsInRangeInternal(db, singleDay, singleDay.AddDays(1), single);
  LoadScheduleItemsInRangeInternal(db, writerDay, writerDay.AddDays(1), written);
  ASSERT_EQ(written.size(), count);
  ASSERT_EQ(single.size(), count);
  for (int i = 0; i < count; ++i) {
    if (i > 0) {
      // Read order is the reverse of append order, so a key lower than the previous one read means
      // a key higher than the previous one appended.
      EXPECT_LT(written.at(i).ID, written.at(i - 1).ID) << "keys rise in the order rows were appended";
    }
    // The only expected differences are the key and the day shift applied to start and hour.
    TScheduleItemDef expected = single.at(i);
    expected.ID = written.at(i).ID;
    expected.StartTime = expected.StartTime.AddDays(1);
    expected.HourStart = expected.HourStart.AddDays(1);
    EXPECT_EQ(written.at(i), expected) << "row " << i;
  }
}

// An edit saved on an existing ID updates that row in place rather than inserting a second one.
TEST_P(ScheduleItems, UpdateKeepsTheRowAndAGoneRowIsRefused)
{
  TScheduleItemDef item = Item("break", 0, 120);
  SaveScheduleItem(item);
  const int id = item.ID;
  item.Title = QStringLiteral("Renamed");
  item.StartTime = At("2024-05-01 10:05:00");
  SaveScheduleItem(item);
  EXPECT_EQ(item.ID, id);
  EXPECT_EQ(CountRows(), 1);
  TScheduleItemDef stored;
  ASSERT_TRUE(TryGetScheduleItem(id, stored));
  EXPECT_EQ(stored.Title, QStringLiteral("Renamed"));
  EXPECT_EQ(stored.StartTime, At("2024-05-01 10:05:00"));

  // The hour was rebuilt meanwhile: the row the grid still shows is gone. Its voice track
  // must not re-time (and delete the links of) the new log.
  {
    TDbConnection db = Open();
    // Rebuilds the hour without the saved row, so that its ID no longer exists when the stale copy
    // is saved.
    db.Exec(QStringLiteral("DELETE FROM schedule_items"));
    StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 191});
    StoreRow(db, {"2024-05-01 10:03:11", "jingle", 120001, 10, "Auto link"});
    StoreRow(db, {"2024-05-01 10:03:21", "song", 1, 191});
    db.Commit();
  }
  TScheduleItemDef stale = Item("song", 1, 191);
  // An ID well beyond any row present, carrying a voice track whose save would re-time the hour.
  stale.ID = id + 1000;
  stale.StartTime = At("2024-05-01 10:03:21");
  stale.VoiceTrackCartID = 2;
  stale.VoiceTrackStartSec = 150;
  ExpectRefused(stale, MSG_SCHEDULE_ITEM_GONE);
}

TEST_P(ScheduleItems, DeleteRemovesOneRowAndIgnoresMissingOnes)
{
  TScheduleItemDef first = Item("break", 0, 60);
  TScheduleItemDef second = Item("break", 0, 60);
  SaveScheduleItem(first);
  SaveScheduleItem(second);
  const QStringList before = Dump();
  // Deleting ID 0 or an absent ID must leave the snapshot unchanged.
  DeleteScheduleItem(0);
  DeleteScheduleItem(second.ID + 10);
  EXPECT_EQ(Dump(), before);
  DeleteScheduleItem(first.ID);
  TScheduleItemDef stored;
  EXPECT_FALSE(TryGetScheduleItem(first.ID, stored));
  EXPECT_TRUE(TryGetScheduleItem(second.ID, stored));
}

TEST_P(ScheduleItems, ACartReplacedInARowIsTakenOutOfItsHourAsADeletedOneIs)
{
  // A row's cart changed (an edit, or a cart dropped on it) takes the old cart out of the
  // row's hour, so the hour's fill does not bring it back; an edit that keeps the cart, or a
  // row that had none, takes nothing out.
  TScheduleItemDef item = Item("break", 0, 60);
  SaveScheduleItem(item);
  item.CartID = 120001;
  // Going from no cart to cart 120001 records nothing, because there was no old cart to take out.
  SaveScheduleItem(item);
  item.Notes = QStringLiteral("Kept");
  SaveScheduleItem(item);
  // Reads the carts taken out of the 10:00 hour that the row belongs to.
  const auto takenOut = [this] {
    TDbConnection db = Open();
    return LoadRemovedCartsInternal(db, At("2024-05-01 10:00:00"));
  };
  EXPECT_EQ(takenOut(), QList<int>{});
  item.CartID = 1;
  // Replacing 120001 with 1 records 120001 as taken out of the hour.
  SaveScheduleItem(item);
  EXPECT_EQ(takenOut(), QList<int>{120001});
}

// A save, a move to another day and a delete never create the older table when it is absent.
TEST_P(ScheduleItems, OlderScheduleTableIsNeverCreated)
{
  TScheduleItemDef item = Item("song", 1, 0);
  SaveScheduleItem(item);
  item.StartTime = At("2024-05-02 10:00:00");
  SaveScheduleItem(item);
  DeleteScheduleItem(item.ID);
  TDbConnection db = Open();
  EXPECT_FALSE(TableExists(db, QStringLiteral("schedule")));
}

TEST_P(ScheduleItems, OlderScheduleTableMirrorsBothDaysOfAMove)
{
  int moving = 0;
  {
    TDbConnection db = Open();
    // The id column and the table suffix come from the engine, so the same schema works on both
    // engines.
    db.Exec(QStringLiteral("CREATE TABLE schedule (") + SqlAutoIdColumn(db) +
            QStringLiteral(", cart_id INTEGER, start_time VARCHAR(32), duration_sec INTEGER, voice_track_id INTEGER)") +
            SqlTableSuffix(db));
    // Mirror rows of an older program: stale on both days, and one of another day.
    for (const char *start : {"2024-05-01 09:00:00", "2024-05-02 09:00:00", "2024-05-03 09:00:00"})
      db.Exec(QStringLiteral("INSERT INTO schedule (cart_id, start_time, duration_sec) VALUES (1, :s, 1)"),
              {{QStringLiteral(":s"), QString::fromLatin1(start)}});
    StoreRow(db, {"2024-05-01 08:00:00", "song", 1, 191});
    // The row that will move to the next day; its ID is kept to load it back.
    moving = StoreRow(db, {"2024-05-01 08:03:11", "song", 2, 180});
    StoreRow(db, {"2024-05-01 08:06:11", "break", 0, 180}); // no cart: not mirrored
    StoreRow(db, {"2024-05-02 07:00:00", "song", 1, 191});
    // Only the 07:00 row gets a voice track, which the mirror must carry as voice_track_id 2.
    db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = 2 WHERE start_time = '2024-05-02 07:00:00'"));
    db.Commit();
  }
  TScheduleItemDef item;
  ASSERT_TRUE(TryGetScheduleItem(moving, item));
  item.StartTime = At("2024-05-02 06:00:00");
  // The move touches both days. In each day the mirror is rebuilt from the log: on the first day
  // the stale 09:00 row and the moved row are gone and the cartless break is left out; on the
  // second day the moved and 07:00 rows replace the stale 09:00 row; the third day is untouched.
  SaveScheduleItem(item);

  TDbConnection db = Open();
  TDbQuery query(db);
  query.Exec(QStringLiteral("SELECT cart_id, start_time, duration_sec, voice_track_id FROM schedule "
                            "ORDER BY start_time"));
  QStringList mirror;
  while (query.Next())
    mirror.append(QStringLiteral("%1 %2 %3 %4")
                      .arg(query.AsInt("cart_id"))
                      .arg(query.AsString("start_time"))
                      .arg(query.AsInt("duration_sec"))
                      .arg(query.IsNull("voice_track_id") ? QStringLiteral("NULL") : query.AsString("voice_track_id")));
  EXPECT_EQ(mirror, (QStringList{"1 2024-05-01 08:00:00 191 NULL", "2 2024-05-02 06:00:00 180 NULL",
                                 "1 2024-05-02 07:00:00 191 2", "1 2024-05-03 09:00:00 1 NULL"}));
}

TARVO_DB_TEST_SUITE(ScheduleItems);
