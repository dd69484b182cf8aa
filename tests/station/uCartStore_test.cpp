// labels: db mariadb
// Carts, cart ranges and the two cart settings on both engines: what SaveCartMeta stores,
// every reference DeleteCartMeta detaches, the range rules, and the settings' fallbacks.

#include "StationDbFixture.h"
#include "uCartRanges.h"
#include "uCartStore.h"
#include "uErrors.h"
#include "uPlayoutSettings.h"
#include "uStationSchema.h"

#include <chrono>
#include <exception>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace tarvo {
// Readable failures: every field by name.
void PrintTo(const TCartMetaDef &C, std::ostream *AOut)
{
  *AOut << QStringLiteral("{ID %1, Title \"%2\", FilePath \"%3\", CoverPath \"%4\", Category \"%5\", "
                          "Duration %6, Intro %7/%8, Extro %9/%10, Hook %11/%12, ")
               .arg(QString::number(C.ID), C.Title, C.FilePath, C.CoverPath, C.Category,
                    QString::number(C.DurationSec), QString::number(C.IntroStartSec),
                    QString::number(C.IntroMarkerSec), QString::number(C.OutroMarkerSec),
                    QString::number(C.OutroEndSec), QString::number(C.HookStartSec), QString::number(C.HookEndSec))
               .toStdString()
        << QStringLiteral("Artist \"%1\", Album \"%2\", Year %3, Rating %4, Charts %5/%6, Type %7, EndMode %8, "
                          "Stretch %9 %10/%11, Scheduling %12, NeedsMetadata %13}")
               .arg(C.Artist, C.Album, QString::number(C.ReleaseYear), C.SongRating,
                    QString::number(C.UKChartPosition), QString::number(C.USChartPosition), C.ItemType, C.EndMode,
                    QString::number(C.AllowTimeStretch), QString::number(C.MaxStretchPct),
                    QString::number(C.MaxShrinkPct), QString::number(C.AllowScheduling),
                    QString::number(C.NeedsMetadata))
               .toStdString();
}
} // namespace tarvo

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Runs AAction and expects ETarvoError with exactly AMessage.
void ExpectMessage(const std::function<void()> &AAction, const QString &AMessage)
{
  // When AAction returns normally, ADD_FAILURE records a failure without ending the test. An
  // exception of any other type than ETarvoError is not caught here and fails the test.
  try {
    AAction();
    ADD_FAILURE() << "no exception, expected: " << AMessage.toStdString();
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), AMessage);
  }
}

// Each call opens a fresh configured connection, so it counts only what earlier steps committed.
int Count(const QString &ASQL, const TSqlParams &AParams = {})
{
  TDbConnection db = OpenConfiguredDatabase();
  return QuerySingleInt(db, ASQL, AParams);
}

QString Setting(const QString &AKey)
{
  TDbConnection db = OpenConfiguredDatabase();
  return GetPlayoutSettingInternal(db, AKey, QStringLiteral("<none>"));
}

// Only the ID and the title are set. Every other field keeps the TCartMetaDef default, which the
// cases below then change.
TCartMetaDef NewCart(int AID, const QString &ATitle = QStringLiteral("Title"))
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = ATitle;
  return cart;
}

class CartStore : public TStationDbTest {};

} // namespace

TEST_P(CartStore, SaveNormalisesAndReadsBackWhatItStored)
{
  // Given changes the record before it is saved. Stored is applied to a copy of that changed
  // record to give the expected result, and a null Stored means the values are kept exactly as
  // given.
  struct TCase {
    const char *Name;
    std::function<void(TCartMetaDef &)> Given;
    std::function<void(TCartMetaDef &)> Stored; // applied to the given record
  };
  const TCase cases[] = {
      {"blank path gives <id>.wav", [](TCartMetaDef &C) { C.FilePath = QStringLiteral("   "); },
       [](TCartMetaDef &C) { C.FilePath = QStringLiteral("42.wav"); }},
      {"texts trimmed of control characters",
       [](TCartMetaDef &C) {
         C.Title = QStringLiteral("\t Song \n");
         C.FilePath = QStringLiteral(" music/a b.wav\r");
         C.Artist = QStringLiteral(" Band ");
         C.Album = QStringLiteral("Album\x01");
         C.Category = QStringLiteral(" Rock ");
         C.CoverPath = QStringLiteral(" covers/42.jpg ");
       },
       [](TCartMetaDef &C) {
         C.Title = QStringLiteral("Song");
         C.FilePath = QStringLiteral("music/a b.wav");
         C.Artist = QStringLiteral("Band");
         C.Album = QStringLiteral("Album");
         C.Category = QStringLiteral("Rock");
         C.CoverPath = QStringLiteral("covers/42.jpg");
       }},
      {"intro start after its end is pulled back",
       [](TCartMetaDef &C) { C.IntroStartSec = 12; C.IntroMarkerSec = 8; },
       [](TCartMetaDef &C) { C.IntroStartSec = 8; }},
      {"intro start kept without an intro end", [](TCartMetaDef &C) { C.IntroStartSec = 12; }, nullptr},
      {"extro end before its start is raised",
       [](TCartMetaDef &C) { C.OutroMarkerSec = 200; C.OutroEndSec = 150; },
       [](TCartMetaDef &C) { C.OutroEndSec = 200; }},
      {"extro end 0 stays 0", [](TCartMetaDef &C) { C.OutroMarkerSec = 200; }, nullptr},
      {"hook end before its start is raised",
       [](TCartMetaDef &C) { C.HookStartSec = 30.5; C.HookEndSec = 20; },
       [](TCartMetaDef &C) { C.HookEndSec = 30.5; }},
      {"negative markers and length become 0",
       [](TCartMetaDef &C) {
         C.DurationSec = -5;
         C.IntroStartSec = -1;
         C.IntroMarkerSec = -2;
         C.OutroMarkerSec = -3;
         C.OutroEndSec = -4;
         C.HookStartSec = -5;
         C.HookEndSec = -6;
       },
       [](TCartMetaDef &C) {
         C.DurationSec = 0;
         // Chained assignment zeroes all six marker times in one statement.
         C.IntroStartSec = C.IntroMarkerSec = C.OutroMarkerSec = C.OutroEndSec = C.HookStartSec = C.HookEndSec = 0;
       }},
      {"markers beyond the length are kept, fractions exact",
       [](TCartMetaDef &C) { C.DurationSec = 100; C.OutroMarkerSec = 250.125; C.OutroEndSec = 260.75; }, nullptr},
      {"year and chart positions outside 0..9999 become 0",
       [](TCartMetaDef &C) { C.ReleaseYear = 10000; C.UKChartPosition = -1; C.USChartPosition = 10000; },
       [](TCartMetaDef &C) { C.ReleaseYear = 0; C.UKChartPosition = 0; C.USChartPosition = 0; }},
      {"year below 0 becomes 0, in range kept",
       [](TCartMetaDef &C) { C.ReleaseYear = -1; C.UKChartPosition = 9999; },
       [](TCartMetaDef &C) { C.ReleaseYear = 0; }},
      {"negative limits take the defaults, no upper bound",
       [](TCartMetaDef &C) { C.MaxStretchPct = -1; C.MaxShrinkPct = -1; },
       [](TCartMetaDef &C) { C.MaxStretchPct = 3; C.MaxShrinkPct = 5; }},
      {"shrink limit 250 stored as given", [](TCartMetaDef &C) { C.MaxShrinkPct = 250; C.MaxStretchPct = 0; },
       nullptr},
      {"type and end mode words normalised",
       [](TCartMetaDef &C) { C.ItemType = QStringLiteral("Jingle "); C.EndMode = QStringLiteral("Hook Out"); },
       [](TCartMetaDef &C) { C.ItemType = QStringLiteral("jingle"); C.EndMode = QStringLiteral("hook_out"); }},
      {"voice_track is stored as a song",
       [](TCartMetaDef &C) { C.ItemType = QStringLiteral("voice_track"); C.EndMode = QStringLiteral("fade out"); },
       [](TCartMetaDef &C) { C.ItemType = QStringLiteral("song"); C.EndMode = QStringLiteral("fade"); }},
      {"empty type and unknown end mode",
       [](TCartMetaDef &C) { C.ItemType = QString(); C.EndMode = QStringLiteral("sudden"); },
       [](TCartMetaDef &C) { C.ItemType = QStringLiteral("song"); C.EndMode = QStringLiteral("smart_cut"); }},
      {"rating normalised", [](TCartMetaDef &C) { C.SongRating = QStringLiteral(" b"); },
       [](TCartMetaDef &C) { C.SongRating = QStringLiteral("B"); }},
      {"unknown rating is C", [](TCartMetaDef &C) { C.SongRating = QStringLiteral("Z"); },
       [](TCartMetaDef &C) { C.SongRating = QStringLiteral("C"); }},
      {"flags stored both ways",
       [](TCartMetaDef &C) { C.AllowTimeStretch = false; C.AllowScheduling = false; C.NeedsMetadata = true; },
       nullptr},
      {"unicode title kept", [](TCartMetaDef &C) { C.Title = QStringLiteral("Björk – Jóga ✓"); }, nullptr},
  };
  // Each case starts again from cart 42 with path "42.wav". The blank-path case therefore expects
  // that path back, and earlier cases leave nothing behind in the record.
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TCartMetaDef given = NewCart(42);
    given.FilePath = QStringLiteral("42.wav");
    c.Given(given);
    TCartMetaDef expected = given;
    if (c.Stored)
      c.Stored(expected);
    TCartMetaDef saved = given;
    // SaveCartMeta normalises the record in place. The first case inserts row 42 and every later
    // case updates it, which is why the final count is 1.
    SaveCartMeta(saved); // the second case onwards updates the same row
    EXPECT_EQ(saved, expected) << "the caller sees the stored values";
    TCartMetaDef read;
    // A stale title in the target shows that TryGetCartMeta overwrites every field it reads.
    read.Title = QStringLiteral("stale");
    ASSERT_TRUE(TryGetCartMeta(42, read));
    EXPECT_EQ(read, expected);
  }
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM carts")), 1);
}

TEST_P(CartStore, LookupsAndRefusals)
{
  // A lookup of ID 0 or of a missing cart returns false and resets the whole record to defaults,
  // not only the fields it would have read.
  TCartMetaDef cart = NewCart(7);
  cart.Title = QStringLiteral("dirty");
  EXPECT_FALSE(TryGetCartMeta(0, cart));
  EXPECT_EQ(cart, TCartMetaDef()) << "reset to the defaults";
  cart.Title = QStringLiteral("dirty");
  EXPECT_FALSE(TryGetCartMeta(7, cart));
  EXPECT_EQ(cart, TCartMetaDef());

  TCartMetaDef none = NewCart(0);
  // A record with ID 0 is refused with this message, and the count that follows shows that no row
  // was written.
  ExpectMessage([&] { SaveCartMeta(none); }, QStringLiteral("Select a cart before editing its metadata."));
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM carts")), 0);

  // A row without a type of its own reads as a song, while the range rule gives the range's.
  EnsureDefaultClockData();
  {
    TDbConnection db = Open();
    // The raw insert skips SaveCartMeta's normalisation, so the stored empty type, the padded "
    // FULL " and the rating 'x' can be seen being handled on read.
    db.Exec(QStringLiteral("INSERT INTO carts (id, title, item_type, end_mode, song_rating) "
                           "VALUES (100002, 'Spot', '', ' FULL ', 'x')"));
    db.Commit();
  }
  ASSERT_TRUE(TryGetCartMeta(100002, cart));
  // Read back alone, an empty type is "song", " FULL " is "play_full" and 'x' is "C". Only
  // ResolveCartItemType, given the ranges, yields "advert" for a number inside the Adverts range.
  EXPECT_EQ(cart.ItemType, QStringLiteral("song"));
  EXPECT_EQ(cart.EndMode, QStringLiteral("play_full"));
  EXPECT_EQ(cart.SongRating, QStringLiteral("C"));
  TCartRangeArray ranges;
  GetCartRanges(ranges);
  EXPECT_EQ(ResolveCartItemType(QString(), ranges, 100002), QStringLiteral("advert"));
}

TEST_P(CartStore, FreeNumbersAreTheGapsOfTheRangeThenAboveEveryCart)
{
  // Carts 1, 2, 4 and 10 are taken, which leaves 3 and 5 to 9 free inside 1..10.
  for (int id : {1, 2, 4, 10}) {
    TCartMetaDef cart = NewCart(id);
    SaveCartMeta(cart);
  }
  // Traced cases: 1..10 for three gives 3, 5, 6, and with 5 reserved gives 3, 6, 7. -5..4 gives
  // only 3, because numbers below 1 are never offered. An empty range gives nothing. fcoAboveAll
  // goes on above the highest cart, 10, so 1..4 gives 3, 11, 12. A count of 0 gives nothing. The
  // last case stops at the int maximum without wrapping.
  const struct {
    int First, Last, Count;
    TFreeCartOverflow Overflow;
    QSet<int> Reserved;
    QList<int> Expected;
  } cases[] = {
      {1, 10, 3, fcoNone, {}, {3, 5, 6}},
      {1, 10, 3, fcoNone, {5}, {3, 6, 7}},
      {-5, 4, 5, fcoNone, {}, {3}},
      {5, 4, 1, fcoNone, {}, {}},
      {1, 4, 3, fcoAboveAll, {}, {3, 11, 12}},
      {1, 2, 1, fcoAboveAll, {}, {11}},
      {1, 20, 0, fcoNone, {}, {}},
      {2147483646, 2147483647, 5, fcoNone, {}, {2147483646, 2147483647}}, // the walk ends at the top
  };
  for (const auto &c : cases)
    EXPECT_EQ(FindFreeCartIDs(c.First, c.Last, c.Count, c.Overflow, c.Reserved), c.Expected)
        << c.First << ".." << c.Last << " x" << c.Count;
}

TEST_P(CartStore, FirstFreeCartIsStoredWithItsWorkOrNotAtAll)
{
  for (int id : {1, 2}) {
    TCartMetaDef cart = NewCart(id);
    SaveCartMeta(cart);
  }
  TCartMetaDef cart = NewCart(0, QStringLiteral(" New "));
  int seenInTransaction = 0;
  // FindFirstFreeCartID takes the first free number (3), stores the cart under it and runs the
  // work on the same connection before committing. It returns the number and writes it into the
  // record, trimming the title as SaveCartMeta does.
  EXPECT_EQ(FindFirstFreeCartID(cart, 1, 100, fcoNone,
                                [&](TDbConnection &AConn, const TCartMetaDef &ACart) {
                                  seenInTransaction = QuerySingleInt(
                                      AConn, QStringLiteral("SELECT COUNT(*) FROM carts WHERE id = :id"),
                                      {{QStringLiteral(":id"), ACart.ID}});
                                }),
            3);
  // A count of 1 inside the work proves the cart row was already inserted in that transaction when
  // the work ran.
  EXPECT_EQ(seenInTransaction, 1);
  EXPECT_EQ(cart.ID, 3);
  EXPECT_EQ(cart.Title, QStringLiteral("New"));
  TCartMetaDef stored;
  ASSERT_TRUE(TryGetCartMeta(3, stored));
  EXPECT_EQ(stored, cart);

  // A taken number of a one-number range, and work that fails: nothing is stored.
  TDbConnection db = Open();
  // The snapshot is taken and the connection closed before the calls below, which open their own
  // connections and must not wait on this one.
  const QStringList before = DumpDatabase(db);
  db.Close();
  TCartMetaDef other = NewCart(0, QStringLiteral("Other"));
  // Range 2..2 holds only the taken cart 2, and without overflow the call returns 0 and stores
  // nothing.
  EXPECT_EQ(FindFirstFreeCartID(other, 2, 2), 0);
  // The work throws after the insert. The exception reaches the caller, and the unchanged dump
  // shows the insert was rolled back with it.
  EXPECT_THROW(FindFirstFreeCartID(other, 1, 100, fcoNone,
                                   [](TDbConnection &, const TCartMetaDef &) { throw ETarvoError("refused"); }),
               ETarvoError);
  db = Open();
  EXPECT_EQ(DumpDatabase(db), before);
}

// Two consoles on one database allocate a cart at the same moment: the second searches while
// the first has inserted but not yet committed, so both find the same number; the second's
// insert waits for the first, meets its key, and searches again.
TEST_P(CartStore, TwoConsolesAllocatingAtOnceGetTwoCarts)
{
  TCartMetaDef first = NewCart(0, QStringLiteral("First console"));
  TCartMetaDef second = NewCart(0, QStringLiteral("Second console"));
  std::thread other;
  std::exception_ptr otherError;
  const bool mysql = IsMySQL();
  // This work runs inside the first console's transaction, after its insert and before its commit.
  // The second console is started from here so that it searches while the first number is held but
  // not yet committed.
  FindFirstFreeCartID(first, 1, 100, fcoNone, [&](TDbConnection &AConn, const TCartMetaDef &) {
    // An exception cannot cross the thread boundary, and one escaping a std::thread would end the
    // process. It is captured here and rethrown on the main thread after join.
    other = std::thread([&] {
      try {
        FindFirstFreeCartID(second, 1, 100);
      } catch (...) {
        otherError = std::current_exception();
      }
    });
    // On SQLite the pause gives the second thread time to start and block, and returning lets the
    // first transaction commit.
    if (!mysql) {
      // SQLite: the second console queues behind this transaction's write lock.
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      return;
    }
    // Commit only once the second console's insert waits for this one's key. The deadline
    // only catches a broken set-up.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // A separate connection polls InnoDB for a transaction in this database that is waiting on a
    // lock, which is the second console's insert meeting the first's key.
    TDbConnection watcher = OpenConfiguredDatabase();
    while (std::chrono::steady_clock::now() < deadline &&
           QuerySingleInt(watcher, QStringLiteral("SELECT COUNT(*) FROM information_schema.INNODB_TRX t "
                                                  "JOIN information_schema.PROCESSLIST p ON p.ID = t.trx_mysql_thread_id "
                                                  "WHERE t.trx_state = 'LOCK WAIT' AND p.DB = DATABASE()")) == 0) {
      // Committing between polls lets each query run in a new transaction instead of reading the
      // same snapshot again.
      watcher.Commit();
      // InnoDB refreshes this table only when it was not read for 100 ms.
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    (void)AConn;
  });
  // The join comes before any check, so the second console has finished and both rows are
  // committed when they are read.
  other.join();
  if (otherError)
    std::rethrow_exception(otherError);
  // The first console keeps 1. The second found 1 too, met the key when its insert went through
  // and searched again, ending with 2.
  EXPECT_EQ(first.ID, 1);
  EXPECT_EQ(second.ID, 2);
  TCartMetaDef stored;
  ASSERT_TRUE(TryGetCartMeta(1, stored));
  EXPECT_EQ(stored.Title, QStringLiteral("First console"));
  ASSERT_TRUE(TryGetCartMeta(2, stored));
  EXPECT_EQ(stored.Title, QStringLiteral("Second console"));
}

namespace {

// A station with carts 10 (to be deleted), 11 and 20, and a row naming cart 10 in every
// place a cart can be named.
void SeedReferencesToCart10(TDbConnection &ADb)
{
  for (int id : {10, 11, 20}) {
    TCartMetaDef cart = NewCart(id);
    SaveCartMeta(cart);
  }
  // The clock item needs an existing clock, so callers must first seed clock data
  // (EnsureDefaultClockData). Otherwise MIN(id) has no row to return.
  const int clockID = QuerySingleInt(ADb, QStringLiteral("SELECT MIN(id) FROM clocks"));
  ADb.Exec(QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, cart_id, title) "
                          "VALUES (:clock, 9, 'cart', 10, 'Fixed cart')"),
           {{QStringLiteral(":clock"), clockID}});
  // Cart 10 is named in two ways here: as the cart this entry plays, and in the next entry as its
  // voice track.
  ADb.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, item_type, cart_id, title) "
                          "VALUES ('2026-03-02 10:00:00', 200, 'song', 10, 'Played')"));
  ADb.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, item_type, cart_id, title, "
                          "voice_track_cart_id) VALUES ('2026-03-02 10:03:20', 190, 'song', 11, 'Next', 10)"));
  // Cart 10 has a rule of its own, and it is also named as the tail of cart 20's rule.
  ADb.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser) VALUES (10, 'Own rule')"));
  ADb.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser, tail_cart_id) VALUES (20, 'Other', 10)"));
  // The news bed setting names cart 10 as well, and the commit makes all references visible to
  // DeleteCartMeta's own connection.
  SetPlayoutSettingInternal(ADb, NEWS_BED_CART_SETTING, QStringLiteral("10"));
  ADb.Commit();
}

} // namespace

TEST_P(CartStore, DeleteDetachesEveryReference)
{
  EnsureDefaultClockData();
  {
    TDbConnection db = Open();
    SeedReferencesToCart10(db);
  }
  DeleteCartMeta(10);

  TCartMetaDef cart;
  EXPECT_FALSE(TryGetCartMeta(10, cart));
  EXPECT_TRUE(TryGetCartMeta(11, cart));
  // A clock item or schedule entry that played the cart is kept with cart_id NULL, its title,
  // length and start unchanged. A voice-track reference becomes 0, the cart's own rule is deleted,
  // a tail reference becomes 0 and the news bed falls back to 0.
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM clock_items WHERE title = 'Fixed cart' AND cart_id IS NULL")), 1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule_items WHERE title = 'Played' AND cart_id IS NULL "
                                 "AND duration_sec = 200 AND start_time = '2026-03-02 10:00:00'")),
            1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule_items WHERE title = 'Next' AND cart_id = 11 "
                                 "AND voice_track_cart_id = 0")),
            1);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM advert_rules WHERE cart_id = 10")), 0);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM advert_rules WHERE cart_id = 20 AND tail_cart_id = 0")), 1);
  EXPECT_EQ(Setting(NEWS_BED_CART_SETTING), QStringLiteral("0"));
  EXPECT_EQ(GetNewsBedCartID(), 0);

  // Another cart as the news bed stays when a different cart goes.
  SetNewsBedCartID(11);
  // Cart 11 as the news bed is left alone. Deleting cart 20 removes its rule, the last one, so no
  // advert rules remain.
  DeleteCartMeta(20);
  EXPECT_EQ(GetNewsBedCartID(), 11);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM advert_rules")), 0);

  // An empty number is refused with its number, and nothing changes; below 1 is ignored.
  ExpectMessage([] { DeleteCartMeta(10); }, QStringLiteral("Cart 10 is already empty."));
  DeleteCartMeta(0);
  DeleteCartMeta(-4);
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM carts")), 1);
  EXPECT_EQ(GetNewsBedCartID(), 11);
}

TEST_P(CartStore, DeleteClearsTheOlderScheduleTable)
{
  // The older schedule table is built both with and without a voice_track_id column, so the delete
  // is checked on both layouts.
  for (bool withVoiceTrackColumn : {true, false}) {
    SCOPED_TRACE(withVoiceTrackColumn ? "with voice_track_id" : "without voice_track_id");
    EnsureSchedulerSchema();
    {
      TDbConnection db = Open();
      // The table is dropped before it is recreated, so each pass gets a fresh layout and no rows
      // left over from the other.
      db.Exec(QStringLiteral("DROP TABLE IF EXISTS schedule"));
      db.Exec(QStringLiteral("CREATE TABLE schedule (cart_id INTEGER, start_time VARCHAR(32), duration_sec INTEGER") +
              (withVoiceTrackColumn ? QStringLiteral(", voice_track_id INTEGER)") : QStringLiteral(")")));
      db.Commit();
      for (int id : {10, 11}) {
        TCartMetaDef cart = NewCart(id);
        SaveCartMeta(cart);
      }
      const QString voiceTrack = withVoiceTrackColumn ? QStringLiteral(", voice_track_id") : QString();
      const auto insert = [&](int ACart, int AVoiceTrack) {
        db.Exec(QStringLiteral("INSERT INTO schedule (cart_id, start_time, duration_sec%1) VALUES (:cart, "
                               "'2026-03-02 10:00:00', 180%2)")
                    .arg(voiceTrack, withVoiceTrackColumn ? QStringLiteral(", :vt") : QString()),
                withVoiceTrackColumn ? TSqlParams{{QStringLiteral(":cart"), ACart}, {QStringLiteral(":vt"), AVoiceTrack}}
                                     : TSqlParams{{QStringLiteral(":cart"), ACart}});
      };
      insert(10, 0);  // the cart itself
      insert(11, 10); // voice-tracked by the cart
      insert(11, 0);  // unrelated
      db.Commit();
    }
    // With the column, the cart's own row and the row it voice-tracks both go, which leaves 1.
    // Without the column, only the cart's own row can match, which leaves 2.
    DeleteCartMeta(10);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule WHERE cart_id = 10")), 0);
    EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM schedule")), withVoiceTrackColumn ? 1 : 2);
    // Cart 11 is removed as well, so the next pass starts without carts.
    DeleteCartMeta(11);
  }
}

TEST_P(CartStore, RangesNeverOverlapAndTheLastOneStays)
{
  // Only the scheduler schema is set up, with no seeded ranges, so the first save meets nothing to
  // overlap.
  EnsureSchedulerSchema(); // no seeded ranges
  TCartRangeDef first;
  first.Name = QStringLiteral("  Music ");
  first.StartID = 1;
  first.EndID = 100;
  first.DefaultItemType = QStringLiteral(" Jingle");
  first.DefaultCategory = QStringLiteral("  Idents ");
  first.MaxStretchPct = -1;
  first.MaxShrinkPct = -7;
  // The save fills in the ID and normalises the record in place: the name is trimmed, the type is
  // trimmed and lower-cased, and negative limits become 3/5. The category in the record stays as
  // given, but the stored row holds it trimmed, as the later read shows.
  SaveCartRange(first);
  EXPECT_GT(first.ID, 0);
  EXPECT_EQ(first.Name, QStringLiteral("Music"));
  EXPECT_EQ(first.DefaultItemType, QStringLiteral("jingle"));
  EXPECT_EQ(first.DefaultCategory, QStringLiteral("  Idents ")) << "the record's own text is left alone";
  EXPECT_EQ(first.MaxStretchPct, 3);
  EXPECT_EQ(first.MaxShrinkPct, 5);

  struct TOverlap {
    int Start, End;
    bool Allowed;
  };
  // Bounds are inclusive, so 100-200 clashes at 100 and 1-1 clashes at 1, while 101-200 only
  // touches 1-100 and is allowed.
  const TOverlap candidates[] = {{100, 200, false}, {50, 60, false}, {1, 1000, false}, {1, 1, false},
                                 {101, 200, true}};
  int secondID = 0;
  for (const TOverlap &c : candidates) {
    SCOPED_TRACE(QStringLiteral("%1-%2").arg(c.Start).arg(c.End).toStdString());
    TCartRangeDef range;
    range.Name = QStringLiteral("Second");
    range.StartID = c.Start;
    range.EndID = c.End;
    if (c.Allowed) {
      SaveCartRange(range);
      secondID = range.ID;
    } else {
      ExpectMessage([&] { SaveCartRange(range); }, QStringLiteral("Cart ranges cannot overlap."));
    }
  }
  ASSERT_GT(secondID, first.ID);

  // Re-saving with the same bounds works; moving onto the neighbour's first number does not.
  first.Name = QStringLiteral("Music renamed");
  // Saving under its own ID does not clash with itself. An end of 101 reaches the second range's
  // first number and is refused.
  SaveCartRange(first);
  first.EndID = 101;
  ExpectMessage([&] { SaveCartRange(first); }, QStringLiteral("Cart ranges cannot overlap."));

  TCartRangeArray ranges;
  GetCartRanges(ranges);
  ASSERT_EQ(ranges.size(), 2);
  EXPECT_EQ(ranges[0].Name, QStringLiteral("Music renamed"));
  EXPECT_EQ(ranges[0].EndID, 100);
  EXPECT_EQ(ranges[0].DefaultCategory, QStringLiteral("Idents")) << "stored trimmed";
  EXPECT_EQ(ranges[1].ID, secondID);

  // ID 0 is ignored. Once one range is left, deleting it or any ID that does not exist is refused
  // with the same message.
  DeleteCartRange(0);
  DeleteCartRange(secondID);
  ExpectMessage([&] { DeleteCartRange(first.ID); }, QStringLiteral("At least one cart range must remain."));
  ExpectMessage([&] { DeleteCartRange(first.ID + 1000); }, QStringLiteral("At least one cart range must remain."));
  GetCartRanges(ranges);
  ASSERT_EQ(ranges.size(), 1);
  EXPECT_EQ(ranges[0].ID, first.ID);
}

TEST_P(CartStore, RangeValidationWritesNothing)
{
  EnsureDefaultClockData(); // the five seeded ranges
  struct TCase {
    QString Name;
    int Start, End;
    QString Message;
    // The limits default to the valid 3/5, so only the cases that set them fail on the limit
    // check.
    int Stretch = 3, Shrink = 5;
  };
  const TCase cases[] = {
      {" \t", 200001, 200010, QStringLiteral("Range name cannot be blank.")},
      {"Zero", 0, 10, QStringLiteral("Range start must be greater than zero.")},
      {"Backwards", 200010, 200001, QStringLiteral("Range end must be greater than or equal to the start.")},
      {" Music ", 200001, 200010, QStringLiteral("A cart range named \"Music\" already exists.")},
      {"Beyond", 9999990, 10000000, CART_NUMBER_RANGE_MESSAGE},
      {"Slow", 200001, 200010, STRETCH_SHRINK_RANGE_MESSAGE, 100000, 5},
      {"Fast", 200001, 200010, STRETCH_SHRINK_RANGE_MESSAGE, 3, 100},
      {QString(256, QLatin1Char('n')), 200001, 200010, QStringLiteral("A range name can be at most 255 characters long.")},
  };
  for (const TCase &c : cases) {
    TCartRangeDef range;
    range.Name = c.Name;
    range.StartID = c.Start;
    range.EndID = c.End;
    range.MaxStretchPct = c.Stretch;
    range.MaxShrinkPct = c.Shrink;
    ExpectMessage([&] { SaveCartRange(range); }, c.Message);
    // The ID stays 0 after each refusal, and the range count below stays at the seeded 5, so
    // nothing was written.
    EXPECT_EQ(range.ID, 0);
  }
  EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM cart_ranges")), 5);
  // The bounds themselves are kept.
  TCartRangeDef edge;
  edge.Name = QStringLiteral("Edge");
  edge.StartID = 9999000;
  // The top of the allowed span, MAX_CART_ID, and limits of 50/50 are accepted.
  edge.EndID = MAX_CART_ID;
  edge.MaxStretchPct = edge.MaxShrinkPct = 50;
  SaveCartRange(edge);
  EXPECT_GT(edge.ID, 0);
  DeleteCartRange(edge.ID);

  // The list has one line per range, in the form "ID = Name [start-end] (type label)". Lines are
  // joined with CRLF and there is no trailing line break.
  EXPECT_EQ(ListCartRangeChoices(), QStringLiteral("Available cart ranges:\r\n"
                                                   "1 = Music [1-100000] (Song)\r\n"
                                                   "2 = Adverts [100001-105000] (Advert)\r\n"
                                                   "3 = News [105001-110000] (News)\r\n"
                                                   "4 = Links [110001-120000] (Voice Link)\r\n"
                                                   "5 = Jingles [120001-130000] (Jingle)"));
  {
    TDbConnection db = Open();
    // With every range deleted by hand, the list gives the fixed message instead of an empty
    // header.
    db.Exec(QStringLiteral("DELETE FROM cart_ranges"));
    db.Commit();
  }
  EXPECT_EQ(ListCartRangeChoices(), QStringLiteral("No cart ranges are defined yet."));
}

TEST_P(CartStore, SettingsAndTheirFallbacks)
{
  // No setting rows exist yet, so the getters show their fallbacks: news bed 0 and auto placement
  // on.
  EnsureSchedulerSchema();
  EXPECT_EQ(GetNewsBedCartID(), 0);
  EXPECT_TRUE(GetAutoAdvertPlacementEnabled());

  SetNewsBedCartID(120005);
  EXPECT_EQ(GetNewsBedCartID(), 120005);
  // A negative news bed is stored as "0", not as given.
  SetNewsBedCartID(-3);
  EXPECT_EQ(Setting(NEWS_BED_CART_SETTING), QStringLiteral("0"));
  SetAutoAdvertPlacementEnabled(false);
  EXPECT_EQ(Setting(AUTO_ADVERTS_SETTING), QStringLiteral("0"));
  EXPECT_FALSE(GetAutoAdvertPlacementEnabled());
  SetAutoAdvertPlacementEnabled(true);
  EXPECT_TRUE(GetAutoAdvertPlacementEnabled());

  // Values written by hand or by another program.
  struct TStored {
    const char *Value;
    int NewsBed;
    bool AutoAdverts;
  };
  // The news bed reads only a whole number and gives 0 for anything else. Of these values only "0"
  // turns auto placement off, and "", "abc", "12x" and "2" all leave it on.
  const TStored stored[] = {{"abc", 0, true}, {"0", 0, false}, {"", 0, true}, {"12x", 0, true}, {"2", 2, true}};
  for (const TStored &s : stored) {
    SCOPED_TRACE(s.Value);
    {
      TDbConnection db = Open();
      SetPlayoutSettingInternal(db, NEWS_BED_CART_SETTING, QString::fromLatin1(s.Value));
      SetPlayoutSettingInternal(db, AUTO_ADVERTS_SETTING, QString::fromLatin1(s.Value));
      db.Commit();
    }
    EXPECT_EQ(GetNewsBedCartID(), s.NewsBed);
    EXPECT_EQ(GetAutoAdvertPlacementEnabled(), s.AutoAdverts);
  }
}

TARVO_DB_TEST_SUITE(CartStore);

// A plain TEST with no database, checking the range resolvers on an array built in memory.
TEST(CartRangeResolution, FirstRangeHoldingTheNumberDecides)
{
  // The bool and the last two numbers of each range are what ResolveCartStretchDefaults hands back
  // for carts inside it.
  TCartRangeArray ranges(2);
  ranges[0] = {1, QStringLiteral("Music"), 1, 100000, QStringLiteral("song"), QString(), true, 4, 6};
  ranges[1] = {2, QStringLiteral("Adverts"), 100001, 105000, QStringLiteral("advert"), QStringLiteral(" Adverts "),
               false, 0, 0};
  struct TCase {
    int Cart;
    QString ExplicitType, ExplicitCategory;
    int Index;
    QString Type, Category;
    bool Allow;
    int Stretch, Shrink;
  };
  // 100000 is Music's inclusive end. Blank explicit values fall back to the range, while explicit
  // ones are trimmed and the type is lower-cased. The unknown type "category" becomes "song", not
  // the range's "advert". Carts outside both ranges get index -1, "song", an empty category and
  // true 3/5.
  const TCase cases[] = {
      {100000, "", "", 0, "song", "", true, 4, 6},
      {100001, "", "", 1, "advert", "Adverts", false, 0, 0},
      {105000, " \t", " ", 1, "advert", "Adverts", false, 0, 0},
      {100001, " Jingle", " Station ids ", 1, "jingle", "Station ids", false, 0, 0},
      {100001, "category", "", 1, "song", "Adverts", false, 0, 0},
      {0, "", "", -1, "song", "", true, 3, 5},
      {200000, "", "", -1, "song", "", true, 3, 5},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Cart);
    EXPECT_EQ(FindMatchingCartRangeIndex(ranges, c.Cart), c.Index);
    EXPECT_EQ(ResolveCartItemType(c.ExplicitType, ranges, c.Cart), c.Type);
    EXPECT_EQ(ResolveCartCategory(c.ExplicitCategory, ranges, c.Cart), c.Category);
    // Allow is preset to the opposite of the expected value and the limits to -9, so the checks
    // prove ResolveCartStretchDefaults writes all three outputs.
    bool allow = !c.Allow;
    int stretch = -9, shrink = -9;
    ResolveCartStretchDefaults(ranges, c.Cart, allow, stretch, shrink);
    EXPECT_EQ(allow, c.Allow);
    EXPECT_EQ(stretch, c.Stretch);
    EXPECT_EQ(shrink, c.Shrink);
  }
}
