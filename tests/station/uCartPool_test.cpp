// labels: db mariadb
// The cart pool on both engines: which carts enter it, how their type, category, length and
// stretch limits are resolved from the cart and its range, and how advert rules are read.

#include "StationDbFixture.h"
#include "uCartPool.h"
#include "uCartRanges.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <QMap>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Inserts one cart row; AColumns overrides the schema's defaults, so stored values the store
// itself would never write (negative limits, odd words) can be set up.
void InsertCart(TDbConnection &ADb, int AID, const QMap<QString, QVariant> &AColumns = {})
{
  // Every insert sets the primary key. Each entry of AColumns then adds a column name, a ":name"
  // placeholder and its bound value at the same position, so the three lists stay aligned. QMap
  // walks its keys in sorted order, so the columns after id come in alphabetical order.
  QStringList names{QStringLiteral("id")};
  QStringList holders{QStringLiteral(":id")};
  TSqlParams params{{QStringLiteral(":id"), AID}};
  for (auto it = AColumns.cbegin(); it != AColumns.cend(); ++it) {
    names.append(it.key());
    holders.append(QLatin1Char(':') + it.key());
    params.append({QLatin1Char(':') + it.key(), it.value()});
  }
  // For AColumns {title, duration_sec} the statement is "INSERT INTO carts (id, duration_sec,
  // title) VALUES (:id, :duration_sec, :title)". Columns that are not named take the table's
  // defaults. Nothing is committed here, so the caller must Commit before another connection can
  // see the row.
  ADb.Exec(QStringLiteral("INSERT INTO carts (%1) VALUES (%2)")
               .arg(names.join(QStringLiteral(", ")), holders.join(QStringLiteral(", "))),
           params);
}

// FindCartIndexByID signals a missing cart with a negative index, which becomes nullptr here. The
// pointer stays valid only while ACarts lives and is not changed.
const TCartRow *Find(const TCartArray &ACarts, int AID)
{
  const int index = FindCartIndexByID(ACarts, AID);
  return index < 0 ? nullptr : &ACarts.at(index);
}

class CartPool : public TStationDbTest {
protected:
  // When the base fixture skips the test or has already failed fatally, nothing more is seeded.
  // The ranges and the raw UPDATE below then never run on a connection the base could not set up.
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureDefaultClockData(); // Music 1-100000 (stretch 3/5), Adverts 100001-105000 (none), ...
    // A range above the default ones, so cart 200050 can be resolved from a range with its own
    // stretch limit of 4. The padded category shows that the pool hands it back trimmed, as
    // "Mixes".
    TCartRangeDef wide;
    wide.Name = QStringLiteral("Long mixes");
    wide.StartID = 200000;
    wide.EndID = 200100;
    wide.DefaultCategory = QStringLiteral(" Mixes ");
    wide.MaxStretchPct = 4;
    SaveCartRange(wide);
    // SaveCartRange fills in the new ID. It is kept so the test can check that cart 200050 carries
    // this range's ID.
    FWideRangeID = wide.ID;
    // A shrink limit an older version let through.
    TDbConnection db = Open();
    // The raw UPDATE goes around SaveCartRange, whose validation refuses shrink limits of 100 and
    // more. It stores 150, which the pool must hold at 99. The commit makes the value visible to
    // the separate connection that Load opens.
    db.Exec(QStringLiteral("UPDATE cart_ranges SET max_shrink_pct = 150 WHERE id = :id"), {{QStringLiteral(":id"), wide.ID}});
    db.Commit();
  }

  // Each call opens its own connection and reads the whole library as the scheduler would, so it
  // sees only committed rows.
  TCartArray Load()
  {
    TDbConnection db = Open();
    TCartArray carts;
    LoadCartLibrary(db, carts);
    return carts;
  }

  int FWideRangeID = 0;
};

} // namespace

TEST_P(CartPool, WhichCartsEnterAndHowTheyResolve)
{
  {
    TDbConnection db = Open();
    // Cart 300000 lies outside every range. Its -1 limits mean "no limit of its own" and fall back
    // to 3/5, the values expected when no range applies.
    InsertCart(db, 300000, {{"title", "Outside"}, {"duration_sec", 0}, {"max_stretch_pct", -1}, {"max_shrink_pct", -1}});
    // Cart 1 has length 0 and is expected to read as 180 s. Its category " Pop " comes back as
    // "Pop", and its rating "d" comes back as "D".
    InsertCart(db, 1, {{"title", "Unknown length"}, {"duration_sec", 0}, {"category", " Pop "}, {"artist", "A"},
                       {"song_rating", "d"}, {"release_year", 1987}, {"uk_chart_position", 4}});
    // With allow_scheduling 0, cart 2 must be absent from the pool.
    InsertCart(db, 2, {{"title", "Kept out"}, {"allow_scheduling", 0}});
    // The type " Jingle" is normalised to "jingle" even inside the Music range. A jingle is
    // expected not to stretch, while still carrying the range's 3/5 limits.
    InsertCart(db, 3, {{"title", "Jingle in music"}, {"item_type", " Jingle"}, {"duration_sec", 10}});
    InsertCart(db, 4, {{"title", "Own limits"}, {"duration_sec", 200}, {"max_stretch_pct", 7}, {"max_shrink_pct", 10}});
    // The cart's -1 limits take the Music range's 3/5, and allow_time_stretch 0 is kept as false.
    InsertCart(db, 5, {{"title", "Range limits, no stretch"}, {"duration_sec", 200}, {"allow_time_stretch", 0},
                       {"max_stretch_pct", -1}, {"max_shrink_pct", -1}});
    // A stored shrink of 100 % is expected to come back as 99.
    InsertCart(db, 6, {{"title", "Shrink 100"}, {"duration_sec", 200}, {"max_shrink_pct", 100}});
    // With the fade end mode the playable length is the extro end rounded up: 150.2 becomes 151.
    // The source length stays 200.
    InsertCart(db, 7, {{"title", "Fade"}, {"duration_sec", 200}, {"end_mode", "Fade Out"}, {"outro_marker_sec", 140.0},
                       {"outro_end_sec", 150.2}});
    // For a song, the hook_out end mode does not shorten the playable length, which stays 200.
    InsertCart(db, 8, {{"title", "Hook song"}, {"duration_sec", 200}, {"end_mode", "hook_out"}, {"hook_end_sec", 30.0}});
    // The playable length runs from the intro start to the extro marker: 200.0 - 2.4 = 197.6,
    // rounded up to 198. The source length stays 230.
    InsertCart(db, 9, {{"title", "Cue and cut"}, {"duration_sec", 230}, {"intro_start_sec", 2.4},
                       {"outro_marker_sec", 200.0}});
    // In the Jingles range the hook end mode stops at the hook: 7.5 becomes 8. Stretch stays false
    // despite allow_time_stretch 1, the cart's own stretch limit 9 is kept, and the shrink left at
    // its default reads as 5.
    InsertCart(db, 120001, {{"title", "Hook jingle"}, {"duration_sec", 20}, {"end_mode", "hook"}, {"hook_end_sec", 7.5},
                            {"allow_time_stretch", 1}, {"max_stretch_pct", 9}});
    // In the wide range the -1 stretch takes the range's 4, and the range's stored 150 % shrink is
    // held at 99.
    InsertCart(db, 200050, {{"title", "Mix"}, {"duration_sec", 3600}, {"max_stretch_pct", -1}, {"max_shrink_pct", -1}});
    db.Commit();
  }
  const TCartArray carts = Load();

  // The IDs are gathered in the order the pool holds them, so the check below covers both the
  // ascending order and the absence of cart 2.
  QList<int> ids;
  for (const TCartRow &row : carts)
    ids.append(row.ID);
  EXPECT_EQ(ids, (QList<int>{1, 3, 4, 5, 6, 7, 8, 9, 120001, 200050, 300000})) << "ascending, cart 2 left out";

  // Duration is the playable length in seconds that the pool derives, and Source is the stored
  // length.
  struct TExpected {
    int ID;
    const char *Type;
    const char *Category;
    int Duration, Source;
    bool Stretch;
    int MaxStretch, MaxShrink;
  };
  const TExpected expected[] = {
      {1, "song", "Pop", 180, 180, true, 3, 5},                 // length 0 read as 180 s
      {3, "jingle", "", 10, 10, false, 3, 5},                   // only songs stretch
      {4, "song", "", 200, 200, true, 7, 10},                   // the cart's own limits win
      {5, "song", "", 200, 200, false, 3, 5},                   // range limits, stretch switched off
      {6, "song", "", 200, 200, true, 3, 99},                   // shrink held below 100 %
      {7, "song", "", 151, 200, true, 3, 5},                    // fade ends at the extro end, rounded up
      {8, "song", "", 200, 200, true, 3, 5},                    // a song plays past its hook
      {9, "song", "", 198, 230, true, 3, 5},                    // from its cue to its smart cut
      {120001, "jingle", "Jingles", 8, 20, false, 9, 5},        // a jingle ends at its hook
      {200050, "song", "Mixes", 3600, 3600, true, 4, 99},       // the range's 150 % held below 100 %
      {300000, "song", "", 180, 180, true, 3, 5},               // outside every range
  };
  // SCOPED_TRACE tags each failure with the cart ID. ASSERT_NE ends the whole test when a cart is
  // missing, because the checks after it would dereference null.
  for (const TExpected &e : expected) {
    SCOPED_TRACE(e.ID);
    const TCartRow *row = Find(carts, e.ID);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->ItemType, QLatin1String(e.Type));
    EXPECT_EQ(row->Category, QLatin1String(e.Category));
    EXPECT_EQ(row->DurationSec, e.Duration);
    EXPECT_EQ(row->SourceDurationSec, e.Source);
    EXPECT_EQ(row->AllowTimeStretch, e.Stretch);
    EXPECT_EQ(row->MaxStretchPct, e.MaxStretch);
    EXPECT_EQ(row->MaxShrinkPct, e.MaxShrink);
  }

  // Cart 1 sets no end_mode of its own and is expected to read as "smart_cut". Its range is named
  // from the Music range seeded by EnsureDefaultClockData.
  const TCartRow &first = *Find(carts, 1);
  EXPECT_EQ(first.RangeName, QStringLiteral("Music"));
  EXPECT_GT(first.RangeID, 0);
  EXPECT_EQ(first.Title, QStringLiteral("Unknown length"));
  EXPECT_EQ(first.Artist, QStringLiteral("A"));
  EXPECT_EQ(first.SongRating, QStringLiteral("D"));
  EXPECT_EQ(first.ReleaseYear, 1987);
  EXPECT_EQ(first.UKChartPosition, 4);
  EXPECT_EQ(first.EndMode, QStringLiteral("smart_cut"));
  // "Fade Out" is normalised to "fade". OutroEndSec keeps the exact 150.2, even though DurationSec
  // was rounded to 151.
  const TCartRow &fade = *Find(carts, 7);
  EXPECT_EQ(fade.EndMode, QStringLiteral("fade"));
  EXPECT_DOUBLE_EQ(fade.OutroEndSec, 150.2);
  EXPECT_EQ(Find(carts, 200050)->RangeID, FWideRangeID);
  // A cart outside every range gets RangeID 0 and an empty RangeName.
  EXPECT_EQ(Find(carts, 300000)->RangeID, 0);
  EXPECT_TRUE(Find(carts, 300000)->RangeName.isEmpty());
}

TEST_P(CartPool, AdvertRulesAreReadStraightFromTheirTable)
{
  {
    TDbConnection db = Open();
    // All three carts fall in the Adverts range 100001-105000 that the fixture seeds, so each is
    // typed as an advert.
    InsertCart(db, 100002, {{"title", "Removed spot"}, {"duration_sec", 30}});
    InsertCart(db, 100003, {{"title", "Spot without rule"}, {"duration_sec", 30}});
    InsertCart(db, 100004, {{"title", "Spot, empty grid"}, {"duration_sec", 30}, {"category", "Promos"}});
    // A rule full of out-of-range or malformed values, to show how each one is read. Band B -1,
    // target count -4, delay -5 and tail -3 become 0. " Weekly" becomes "week", "not a date"
    // becomes a zero time, and "First in break" becomes "first".
    db.Exec(QStringLiteral(
                "INSERT INTO advert_rules (cart_id, advertiser, variation_group, collision_tags, requested_grid, "
                "band_a_plays, band_b_plays, band_f_plays, play_target_count, play_target_period, "
                "repeat_delay_minutes, run_start, run_end, position_in_break, tail_cart_id, allow_same_in_break, "
                "removed) VALUES (100002, 'Garage', 'cars', 'motor', :grid, 2, -1, 7, -4, ' Weekly', -5, "
                ":start, 'not a date', 'First in break', -3, 1, 1)"),
            {{QStringLiteral(":grid"), QStringLiteral(" x;02,,abc,150")},
             {QStringLiteral(":start"), QStringLiteral("2026-03-02 06:30:00")}});
    // Only a few columns are set, and the rest take the table's defaults. The empty grid must read
    // the same as a missing rule's grid, and delay 30 and tail 100003 must be kept.
    db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, requested_grid, repeat_delay_minutes, tail_cart_id) "
                           "VALUES (100004, '', 30, 100003)"));
    db.Commit();
  }
  const TCartArray carts = Load();
  // No other carts were inserted, so exactly these three form the pool.
  ASSERT_EQ(carts.size(), 3);

  const TCartRow &removed = *Find(carts, 100002);
  EXPECT_EQ(removed.ItemType, QStringLiteral("advert"));
  EXPECT_EQ(removed.Category, QStringLiteral("Adverts"));
  EXPECT_FALSE(removed.AllowTimeStretch);
  EXPECT_TRUE(removed.AdvertRemoved) << "removed adverts stay in the pool";
  EXPECT_EQ(removed.Advertiser, QStringLiteral("Garage"));
  EXPECT_EQ(removed.AdvertVariationGroup, QStringLiteral("cars"));
  EXPECT_EQ(removed.CollisionTags, QStringLiteral("motor"));
  // The expected grid has ADVERT_GRID_CELL_COUNT cells, all empty except the first (1), the second
  // (2) and the fifth (99). The fifth comes from the stored 150. The cells are joined with commas,
  // empty ones included.
  QStringList cells(ADVERT_GRID_CELL_COUNT);
  cells[0] = QStringLiteral("1");
  cells[1] = QStringLiteral("2");
  cells[4] = QStringLiteral("99");
  EXPECT_EQ(removed.AdvertRequestedGrid, cells.join(QLatin1Char(',')));
  // There are six band counts, A to F. The columns not written read as 0, and band B's -1 also
  // becomes 0.
  EXPECT_EQ(removed.AdvertBandPlays, (std::array<int, 6>{2, 0, 0, 0, 0, 7}));
  EXPECT_EQ(removed.AdvertPlayTargetCount, 0);
  EXPECT_EQ(removed.AdvertPlayTargetPeriod, QStringLiteral("week"));
  EXPECT_EQ(removed.AdvertRepeatDelayMinutes, 0);
  EXPECT_EQ(DateTimeToISO(removed.AdvertRunStart), QStringLiteral("2026-03-02 06:30:00"));
  EXPECT_TRUE(removed.AdvertRunEnd.IsZero());
  EXPECT_EQ(removed.AdvertPositionInBreak, QStringLiteral("first"));
  EXPECT_EQ(removed.AdvertTailCartID, 0);
  EXPECT_TRUE(removed.AdvertAllowSameInBreak);

  // A cart with no rule row gets the rule defaults: empty grid, 15-minute delay, period "day",
  // position "any", not removed, and a zero run start.
  const TCartRow &plain = *Find(carts, 100003);
  EXPECT_TRUE(plain.Advertiser.isEmpty());
  EXPECT_EQ(plain.AdvertRequestedGrid, EmptyAdvertRequestedGrid());
  EXPECT_EQ(plain.AdvertRepeatDelayMinutes, 15);
  EXPECT_EQ(plain.AdvertPlayTargetPeriod, QStringLiteral("day"));
  EXPECT_EQ(plain.AdvertPositionInBreak, QStringLiteral("any"));
  EXPECT_FALSE(plain.AdvertRemoved);
  EXPECT_TRUE(plain.AdvertRunStart.IsZero());

  const TCartRow &empty = *Find(carts, 100004);
  // The cart's own category wins over the Adverts range's category.
  EXPECT_EQ(empty.Category, QStringLiteral("Promos"));
  EXPECT_EQ(empty.AdvertRequestedGrid, EmptyAdvertRequestedGrid());
  EXPECT_EQ(empty.AdvertRepeatDelayMinutes, 30);
  EXPECT_EQ(empty.AdvertTailCartID, 100003);
}

TEST_P(CartPool, RowsOfGivenCartsAreExactlyThePoolsRows)
{
  {
    TDbConnection db = Open();
    InsertCart(db, 1, {{"title", "Unknown length"}, {"duration_sec", 0}, {"category", " Pop "}, {"song_rating", "d"}});
    InsertCart(db, 2, {{"title", "Kept out"}, {"allow_scheduling", 0}});
    // This cart's stored shrink of 100 must come out as 99 on both paths, because the rows are
    // compared whole.
    InsertCart(db, 7, {{"duration_sec", 200}, {"end_mode", "Fade Out"}, {"outro_marker_sec", 140.0},
                       {"outro_end_sec", 150.2}, {"max_shrink_pct", 100}});
    InsertCart(db, 9, {{"duration_sec", 230}, {"intro_start_sec", 2.4}, {"outro_marker_sec", 200.0},
                       {"allow_time_stretch", 0}, {"max_stretch_pct", 7}});
    InsertCart(db, 100002, {{"title", "Spot"}, {"duration_sec", 30}});
    InsertCart(db, 100003, {{"title", "Spot without rule"}, {"duration_sec", 30}});
    InsertCart(db, 120001, {{"duration_sec", 20}, {"end_mode", "hook"}, {"hook_end_sec", 7.5}});
    InsertCart(db, 200050, {{"title", "Mix"}, {"duration_sec", 3600}, {"max_stretch_pct", -1}});
    InsertCart(db, 300000, {{"title", "Outside"}, {"item_type", "jingle"}});
    // The advert rule gives cart 100002 filled advert fields, so the comparison below also covers
    // the rule columns.
    db.Exec(QStringLiteral(
                "INSERT INTO advert_rules (cart_id, advertiser, collision_tags, requested_grid, band_c_plays, "
                "play_target_count, play_target_period, run_start, run_end, position_in_break, tail_cart_id, "
                "removed) VALUES (100002, 'Garage', 'motor', '1,,2', 3, 4, 'week', '2026-03-02 06:30:00', "
                "'2026-04-01 00:00:00', 'last', 100003, 1)"));
    db.Commit();
  }
  // The full pool is loaded once. Every row that LoadCartLibraryRows returns must equal the pool's
  // row for the same cart under operator==.
  const TCartArray pool = Load();

  // More numbers than one statement may bind (MySQL takes 65,535; SQLite builds from 999 up).
  QList<int> many;
  // The list holds IDs 1 to 70000 plus 300000. Of the pool's carts only 1, 7, 9 and 300000 fall
  // among them, because cart 2 is excluded and the others lie above 70000.
  for (int id = 1; id <= 70000; ++id)
    many.append(id);
  many.append(300000);
  struct TCase {
    const char *Name;
    QList<int> Asked;
    QList<int> Expected;
  };
  // Duplicates appear once, IDs that do not exist or are left out of the pool (0, -4, 2, 555555)
  // are dropped, and the result comes back in ascending order whatever the order asked.
  const TCase cases[] = {
      {"scattered and repeated, with carts the pool leaves out",
       {300000, 9, 2, 100002, 9, 555555, 0, -4, 1, 120001, 200050, 100003, 7},
       {1, 7, 9, 100002, 100003, 120001, 200050, 300000}},
      {"only carts the pool leaves out", {2, 555555}, {}},
      {"none", {}, {}},
      {"a long list", many, {1, 7, 9, 300000}},
  };
  TDbConnection db = Open();
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    // The array starts with one default row, so the test also proves LoadCartLibraryRows replaces
    // the contents instead of appending.
    TCartArray rows{TCartRow()}; // what was there before goes
    LoadCartLibraryRows(db, c.Asked, rows);
    QList<int> ids;
    for (const TCartRow &row : rows) {
      ids.append(row.ID);
      const TCartRow *inPool = Find(pool, row.ID);
      ASSERT_NE(inPool, nullptr) << row.ID;
      EXPECT_TRUE(row == *inPool) << "cart " << row.ID << " differs from the pool's row";
    }
    // Comparing the lists checks the count, the order and the absence of unwanted IDs together.
    EXPECT_EQ(ids, c.Expected);
  }
}

// TEST_P cases run only once the suite is instantiated, and this macro does that for the fixture's
// parameters.
TARVO_DB_TEST_SUITE(CartPool);
