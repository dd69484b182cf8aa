// labels: db mariadb asan
// Clocks, clock items and goals on both engines: normalising saves, item positions, and
// deleting clocks and items that shows, slots and the day log still name.
//
// The lowest-numbered clock ("Auto Music", made by the first call) is the default clock and
// gets the starter items whenever it has none, so position tests use clocks of their own.

#include "ScheduleStoreTestSupport.h"
#include "uClockStore.h"
#include "uShowStore.h"
#include "uStationSchema.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ClockStore : public TStationDbTest {
protected:
  static int NewClock(const QString &AName)
  {
    TClockDef clock;
    clock.Name = AName;
    SaveClock(clock);
    return clock.ID;
  }

  static TClockItemDef SaveItem(int AClockID, const QString &ATitle, int APosition = 0)
  {
    TClockItemDef item;
    item.ClockID = AClockID;
    item.Title = ATitle;
    item.Position = APosition;
    SaveClockItem(item);
    return item;
  }

  // The clock's item titles in position order; fails unless the positions run 1..n.
  static QString TitlesInOrder(int AClockID)
  {
    TClockItemArray items;
    GetClockItems(AClockID, items);
    QStringList titles;
    for (int i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i].Position, i + 1) << "item " << items[i].Title.toStdString();
      titles.append(items[i].Title);
    }
    return titles.join(QLatin1Char(','));
  }

  static int DefaultClock()
  {
    EnsureDefaultClockData();
    TDbConnection db = OpenConfiguredDatabase();
    return GetDefaultClockID(db);
  }
};

// The input is padded, mixed-case and out of range on purpose: SaveClock is expected to trim the
// texts, lower-case the mode, turn " Songs" into "per_songs", raise an interval of 0 to 1 and
// clamp negative counts and repeat minutes to 0, all before the row is written.
TEST_P(ClockStore, SaveNormalisesValidatesAndWritesTheKeyBack)
{
  TClockDef clock;
  clock.Name = QStringLiteral("  Breakfast \t");
  clock.Mode = QStringLiteral("ADVANCED ");
  clock.Description = QStringLiteral(" Weekday mornings ");
  clock.AutoLinkMode = QStringLiteral(" Songs");
  clock.AutoLinkSongInterval = 0;
  clock.AutoLinkCount = -2;
  clock.AutoLinkRepeatMinutes = -1;
  clock.AutoLinkCategory = QStringLiteral(" Jingles ");
  SaveClock(clock);
  ASSERT_GT(clock.ID, 0);
  EXPECT_EQ(clock.Name, QStringLiteral("Breakfast"));
  EXPECT_EQ(clock.Mode, QStringLiteral("advanced"));

  TClockArray clocks;
  GetClocks(clocks);
  ASSERT_EQ(clocks.size(), 2); // "Auto Music" and ours, by name
  const TClockDef &stored = clocks[1];
  EXPECT_EQ(stored.ID, clock.ID);
  EXPECT_EQ(stored.Name, QStringLiteral("Breakfast"));
  EXPECT_EQ(stored.Mode, QStringLiteral("advanced"));
  EXPECT_EQ(stored.Description, QStringLiteral("Weekday mornings"));
  EXPECT_EQ(stored.AutoLinkMode, QStringLiteral("per_songs"));
  EXPECT_EQ(stored.AutoLinkSongInterval, 1);
  EXPECT_EQ(stored.AutoLinkCount, 0);
  EXPECT_EQ(stored.AutoLinkRepeatMinutes, 0);
  EXPECT_EQ(stored.AutoLinkCategory, QStringLiteral("Jingles"));
  // The choice list shows each mode capitalised, with one CRLF-separated line per clock in the
  // same name order as GetClocks, and with IDs taken from the rows so the text holds on either
  // engine.
  EXPECT_EQ(ListClockChoices(), QStringLiteral("Available clocks:\r\n%1 = Auto Music (Advanced)\r\n%2 = Breakfast "
                                               "(Advanced)")
                                    .arg(clocks[0].ID)
                                    .arg(clock.ID));

  // A record that already carries an ID is updated in place: the ID is not replaced and no second
  // row appears.
  clock.Name = QStringLiteral("Breakfast Show");
  const int id = clock.ID;
  SaveClock(clock);
  EXPECT_EQ(clock.ID, id);

  // Values written by another program are read within their limits.
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE clocks SET auto_link_song_interval = -4, auto_link_count = -1, "
                           "auto_link_mode = 'nonsense', mode = '' WHERE id = :id"),
            {{QStringLiteral(":id"), id}});
    db.Commit();
  }
  // GetClocks refills the array rather than appending, so the size is still 2. Read-back maps
  // interval -4 to 1, count -1 to 0, an unknown link mode to "per_hour" and an empty mode to
  // "simple".
  GetClocks(clocks);
  ASSERT_EQ(clocks.size(), 2);
  EXPECT_EQ(clocks[1].Name, QStringLiteral("Breakfast Show"));
  EXPECT_EQ(clocks[1].AutoLinkSongInterval, 1);
  EXPECT_EQ(clocks[1].AutoLinkCount, 0);
  EXPECT_EQ(clocks[1].AutoLinkMode, QStringLiteral("per_hour"));
  EXPECT_EQ(clocks[1].Mode, QStringLiteral("simple"));

  // Both refusals are checked after trimming: a name of only whitespace is blank, and "Auto Music
  // " matches the existing clock. The untouched ID and the unchanged row count show that a refused
  // save writes nothing.
  TClockDef blank;
  blank.Name = QStringLiteral(" \t ");
  EXPECT_EQ(RaisedMessage([&] { SaveClock(blank); }), QStringLiteral("Clock name cannot be blank."));
  TClockDef twin;
  twin.Name = QStringLiteral("Auto Music ");
  EXPECT_EQ(RaisedMessage([&] { SaveClock(twin); }), QStringLiteral("A clock named \"Auto Music\" already exists."));
  EXPECT_EQ(twin.ID, 0);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM clocks")), 2);
}

TEST_P(ClockStore, ItemsKeepPositionsOneToN)
{
  // Each save with position 0 is appended, so the four items get positions 1 to 4.
  const int clockID = NewClock(QStringLiteral("Positions"));
  for (const char *title : {"A", "B", "C", "D"})
    SaveItem(clockID, QString::fromLatin1(title));
  EXPECT_EQ(TitlesInOrder(clockID), QStringLiteral("A,B,C,D"));

  // Position 0 goes to the end.
  EXPECT_EQ(SaveItem(clockID, QStringLiteral("E")).Position, 5);
  // An occupied position: the new item lands after the older item holding it, and the
  // record keeps the position it was saved with.
  EXPECT_EQ(SaveItem(clockID, QStringLiteral("X"), 2).Position, 2);
  // The helper demands positions 1 to n, so X is stored at 3 behind B, even though the returned
  // record still says 2.
  EXPECT_EQ(TitlesInOrder(clockID), QStringLiteral("A,B,X,C,D,E"));
  // Beyond the end: the record comes back with the last position.
  EXPECT_EQ(SaveItem(clockID, QStringLiteral("Z"), 99).Position, 7);
  // Six items are already present, so 99 is cut down to 7.
  EXPECT_EQ(TitlesInOrder(clockID), QStringLiteral("A,B,X,C,D,E,Z"));

  // Gaps left by another program close at the next delete, also for an item the day log names.
  TClockItemArray items;
  // The items are read before the positions are scaled, so items[1] is "B" and items[6] is "Z".
  GetClockItems(clockID, items);
  {
    // This leaves the positions at 10, 20 … 70, bypassing the store entirely.
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE clock_items SET position = position * 10 WHERE clock_id = :id"),
            {{QStringLiteral(":id"), clockID}});
    db.Commit();
  }
  const int rowID = InsertDayLogRow(0, clockID, items[1].ID);
  // Deleting B renumbers the survivors from 10, 30 … 70 back to 1 to 6.
  DeleteClockItem(items[1].ID);
  EXPECT_EQ(TitlesInOrder(clockID), QStringLiteral("A,X,C,D,E,Z"));
  // The day-log row survives the delete. Only its item key is cleared, and its clock key still
  // names the clock.
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM schedule_items WHERE id = :id AND "
                                     "source_clock_item_id IS NULL AND clock_id = :clock_id"),
                      {{QStringLiteral(":id"), rowID}, {QStringLiteral(":clock_id"), clockID}}),
            1);

  // An update moves an item within its clock only, whatever clock the record names.
  TClockItemDef moved = items[6]; // "Z"
  // The record is pointed at another clock, but the store keeps the item in the clock it was saved
  // in and writes that clock back into the record.
  moved.ClockID = DefaultClock();
  moved.Position = 1;
  SaveClockItem(moved);
  EXPECT_EQ(moved.ClockID, clockID);
  // Position 1 is occupied by A, so Z lands right after it, by the same rule that placed X.
  EXPECT_EQ(TitlesInOrder(clockID), QStringLiteral("A,Z,X,C,D,E"));

  // Neither call is wrapped in RaisedMessage, so any exception from an ID of 0 or an unknown ID
  // would fail the test. The order must stay as it was.
  DeleteClockItem(0);
  DeleteClockItem(987654);
  EXPECT_EQ(TitlesInOrder(clockID), QStringLiteral("A,Z,X,C,D,E"));
}

TEST_P(ClockStore, ItemSavesAreNormalised)
{
  const int clockID = NewClock(QStringLiteral("Shapes"));
  // Each row gives the type, marker, duration and target sent in, then the stored type, marker and
  // duration, and whether target_time_sec is stored as NULL.
  struct TCase {
    const char *ItemType, *MarkerType;
    int DurationSec, TargetTimeSec;
    const char *StoredType, *StoredMarker;
    int StoredDuration;
    bool TargetIsNull;
  };
  // Rows show: a break with no length gets 180 s, a marker type is dropped for anything but a
  // marker, 3600 s and a target of 3599 are accepted as limits, a negative target becomes NULL, a
  // marker's type is trimmed and lower-cased with unknown values stored as "absolute", and an
  // unknown item type becomes "category".
  const TCase cases[] = {
      {"break", "", 0, 0, "break", "", 180, false},
      {"Advert Break", "soft", 0, 120, "advert_break", "", 180, false},
      {"news", "", 3600, 3599, "news", "", 3600, false},
      {"song", "", 0, -5, "song", "", 0, true},
      {"cart", "soft", 30, -1, "cart", "", 30, true},
      {" MARKER ", " Soft ", 0, 1800, "marker", "soft", 0, false},
      {"marker", "bogus", 0, 0, "marker", "absolute", 0, false},
      {"whatever", "", 0, -1, "category", "", 0, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.ItemType);
    TClockItemDef item;
    item.ClockID = clockID;
    item.ItemType = QString::fromLatin1(c.ItemType);
    item.MarkerType = QString::fromLatin1(c.MarkerType);
    item.DurationSec = c.DurationSec;
    item.TargetTimeSec = c.TargetTimeSec;
    item.Category = QStringLiteral(" Rock ");
    SaveClockItem(item);
    TDbConnection db = Open();
    TDbQuery query(db);
    query.Exec(QStringLiteral("SELECT item_type, marker_type, duration_sec, target_time_sec, cart_id, category "
                              "FROM clock_items WHERE id = :id"),
               {{QStringLiteral(":id"), item.ID}});
    ASSERT_TRUE(query.Next());
    EXPECT_EQ(query.AsString(QStringLiteral("item_type")), QString::fromLatin1(c.StoredType));
    EXPECT_EQ(query.AsString(QStringLiteral("marker_type")), QString::fromLatin1(c.StoredMarker));
    EXPECT_EQ(query.AsInt(QStringLiteral("duration_sec")), c.StoredDuration);
    EXPECT_EQ(query.IsNull(QStringLiteral("target_time_sec")), c.TargetIsNull);
    // CartID is never set in the loop, so no cart key is stored, and the category is trimmed like
    // the clock texts.
    EXPECT_TRUE(query.IsNull(QStringLiteral("cart_id")));
    EXPECT_EQ(query.AsString(QStringLiteral("category")), QStringLiteral("Rock"));
  }
  TClockItemArray items;
  GetClockItems(clockID, items);
  ASSERT_EQ(items.size(), int(std::size(cases)));
  // Case 3's NULL target is read back as -1.
  EXPECT_EQ(items[3].TargetTimeSec, -1);
  EXPECT_EQ(items[4].MarkerType, QStringLiteral("absolute")); // stored empty
  EXPECT_EQ(items[5].TargetTimeSec, 1800);

  TClockItemDef item;
  // ClockID 0 is refused first, then a missing clock, then a missing cart.
  EXPECT_EQ(RaisedMessage([&] { SaveClockItem(item); }), QStringLiteral("Select a clock before adding items."));
  item.ClockID = 424242;
  EXPECT_EQ(RaisedMessage([&] { SaveClockItem(item); }), QStringLiteral("Clock 424242 does not exist."));
  item.ClockID = clockID;
  item.CartID = 777;
  EXPECT_EQ(RaisedMessage([&] { SaveClockItem(item); }), QStringLiteral("Cart 777 does not exist."));
  item.CartID = 0;
  // An anchor after the hour's last second and a length beyond an hour, or below zero (a break
  // included), are refused before anything is written.
  const QList<QPair<int, int>> refused = {{3600, 0}, {86400, 0}, {0, -1}, {-1, 3601}, {-1, -3}};
  // Worked through: {3600, 0} and {86400, 0} fail on the target; {-1, 3601} has an allowed target
  // but too long a length; {-1, -3} is saved as a break to show that a break's default length does
  // not cover a negative one.
  for (const auto &[target, duration] : refused) {
    item.TargetTimeSec = target;
    item.DurationSec = duration;
    item.ItemType = duration == -3 ? QStringLiteral("break") : QStringLiteral("song");
    EXPECT_EQ(RaisedMessage([&] { SaveClockItem(item); }),
              target > 3599 ? CLOCK_ITEM_TARGET_MESSAGE : CLOCK_ITEM_DURATION_MESSAGE)
        << target << " " << duration;
  }
  // The ID stays 0 and the item count is unchanged, so no refusal left a row behind.
  EXPECT_EQ(item.ID, 0);
  GetClockItems(clockID, items);
  EXPECT_EQ(items.size(), int(std::size(cases)));
}

TEST_P(ClockStore, TheDefaultClockGetsItsStarterItemsBackWhenEmptied)
{
  // The default clock starts with two starter items. Once both are deleted, the next read finds
  // them again, in the order news then fill.
  const int defaultID = DefaultClock();
  TClockItemArray items;
  GetClockItems(defaultID, items);
  ASSERT_EQ(items.size(), 2);
  for (const TClockItemDef &item : items)
    DeleteClockItem(item.ID);
  GetClockItems(defaultID, items);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].Title, QStringLiteral("Top of Hour News"));
  EXPECT_EQ(items[1].Title, QStringLiteral("Music Fill"));
}

TEST_P(ClockStore, DeletingAClockHandsItsShowsAndSlotsToTheLowestOtherClock)
{
  // Clock A is the default and lowest clock, so it is the one expected to take over B's show and
  // slot.
  const int clockA = DefaultClock();
  const int clockB = NewClock(QStringLiteral("Breakfast"));
  const int clockC = NewClock(QStringLiteral("Drive"));
  const TClockItemDef itemB = SaveItem(clockB, QStringLiteral("Opener"));
  // A goal and an item are attached to B so that the deletion of its children can be checked.
  TClockGoal goal;
  goal.ClockID = clockB;
  goal.Category = QStringLiteral("Pop");
  SaveClockGoal(goal);

  TShowDef show;
  show.Name = QStringLiteral("Mornings");
  show.DefaultClockID = clockB;
  SaveShow(show);
  TShowSlot slotB;
  slotB.ShowID = show.ID;
  slotB.ClockID = clockB;
  slotB.DayOfWeek = 1;
  slotB.StartHour = 6;
  slotB.DurationHours = 3;
  SaveShowSlot(slotB);
  // The copy has its ID zeroed so that SaveShowSlot inserts a second slot, for clock C at 9:00,
  // instead of overwriting slot B.
  TShowSlot slotC = slotB;
  slotC.ID = 0;
  slotC.ClockID = clockC;
  slotC.StartHour = 9;
  SaveShowSlot(slotC);
  const int rowID = InsertDayLogRow(show.ID, clockB, itemB.ID);

  DeleteClock(clockB);

  const TSqlParams b = {{QStringLiteral(":id"), clockB}};
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM clocks WHERE id = :id"), b), 0);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM clock_items WHERE clock_id = :id"), b), 0);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM clock_goals WHERE clock_id = :id"), b), 0);
  // CountRows here reads back the single value the query selects, not only a count.
  EXPECT_EQ(CountRows(QStringLiteral("SELECT default_clock_id FROM shows WHERE id = :id"),
                      {{QStringLiteral(":id"), show.ID}}),
            clockA);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT clock_id FROM show_slots WHERE id = :id"),
                      {{QStringLiteral(":id"), slotB.ID}}),
            clockA);
  // A slot of another clock is left alone.
  EXPECT_EQ(CountRows(QStringLiteral("SELECT clock_id FROM show_slots WHERE id = :id"),
                      {{QStringLiteral(":id"), slotC.ID}}),
            clockC);
  // The day-log row keeps its texts and its show; only the vanished keys are cleared.
  {
    TDbConnection db = Open();
    TDbQuery query(db);
    query.Exec(QStringLiteral("SELECT show_id, clock_id, source_clock_item_id, clock_name FROM schedule_items "
                              "WHERE id = :id"),
               {{QStringLiteral(":id"), rowID}});
    ASSERT_TRUE(query.Next());
    EXPECT_EQ(query.AsInt(QStringLiteral("show_id")), show.ID);
    EXPECT_TRUE(query.IsNull(QStringLiteral("clock_id")));
    EXPECT_TRUE(query.IsNull(QStringLiteral("source_clock_item_id")));
    EXPECT_EQ(query.AsString(QStringLiteral("clock_name")), QStringLiteral("Clock text"));
  }

  // Deleting the default clock hands the Automation show and every slot to the next lowest
  // clock; a clock a person made stays as it was made, without starter items.
  InsertDayLogRow(0, clockA, 0);
  DeleteClock(clockA);
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM show_slots WHERE clock_id = :id"),
                      {{QStringLiteral(":id"), clockC}}),
            164); // 162 Automation hours and the two Monday slots
  // Clock C is the only clock left, so every slot in the table must now point at it.
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM show_slots")), 164);
  TShowArray shows;
  GetShows(shows);
  ASSERT_FALSE(shows.isEmpty());
  EXPECT_EQ(shows[0].Name, QStringLiteral("Automation"));
  EXPECT_EQ(shows[0].DefaultClockID, clockC);
  EXPECT_EQ(shows[0].DefaultClockName, QStringLiteral("Drive"));
  TClockItemArray items;
  GetClockItems(clockC, items);
  // The starter items belong only to the default clock's refill, and clock C gets none on taking
  // over.
  EXPECT_TRUE(items.isEmpty());

  // The last remaining clock cannot be deleted.
  EXPECT_EQ(RaisedMessage([&] { DeleteClock(clockC); }), QStringLiteral("At least one clock must remain."));
  // RaisedMessage yields "(nothing raised)" when the lambda returns normally, so ID 0 and an
  // already-deleted clock are both silently ignored.
  EXPECT_EQ(RaisedMessage([&] {
              DeleteClock(0);
              DeleteClock(clockB);
            }),
            QStringLiteral("(nothing raised)"));
  EXPECT_EQ(CountRows(QStringLiteral("SELECT COUNT(*) FROM clocks")), 1);
}

TEST_P(ClockStore, GoalsAreValidatedAndUniquePerClock)
{
  const int clockA = NewClock(QStringLiteral("Goals A"));
  const int clockB = NewClock(QStringLiteral("Goals B"));
  TClockGoal goal;
  // A goal needs a clock before anything else is checked, then a category that is not blank after
  // trimming, then a weight of at least 1.
  EXPECT_EQ(RaisedMessage([&] { SaveClockGoal(goal); }),
            QStringLiteral("Select a clock before adding category goals."));
  goal.ClockID = clockA;
  goal.Category = QStringLiteral(" \t");
  EXPECT_EQ(RaisedMessage([&] { SaveClockGoal(goal); }), QStringLiteral("Category goal cannot be blank."));

  goal.Category = QStringLiteral(" Rock ");
  for (const int weight : {0, -1}) {
    goal.Weight = weight;
    EXPECT_EQ(RaisedMessage([&] { SaveClockGoal(goal); }), CLOCK_GOAL_WEIGHT_MESSAGE) << weight;
  }
  goal.Weight = 1;
  // The save writes back the new ID and the trimmed category into the caller's record.
  SaveClockGoal(goal);
  EXPECT_GT(goal.ID, 0);
  EXPECT_EQ(goal.Category, QStringLiteral("Rock"));
  EXPECT_EQ(goal.Weight, 1);

  TClockGoal twin;
  twin.ClockID = clockA;
  twin.Category = QStringLiteral("Rock");
  // The stored category is compared after trimming, so a second "Rock" on the same clock is
  // refused, while the same category on clock B is allowed.
  EXPECT_EQ(RaisedMessage([&] { SaveClockGoal(twin); }),
            QStringLiteral("This clock already has a goal for the category \"Rock\"."));
  twin.ClockID = clockB; // another clock may weigh the same category
  SaveClockGoal(twin);

  TClockGoal pop;
  pop.ClockID = clockA;
  pop.Category = QStringLiteral("Pop");
  pop.Weight = 3;
  // Saving again with the ID now set updates the weight. The record does not collide with itself
  // as a duplicate.
  SaveClockGoal(pop);
  pop.Weight = 4;
  SaveClockGoal(pop);
  TClockGoalArray goals;
  GetClockGoals(clockA, goals);
  ASSERT_EQ(goals.size(), 2);
  // The goals come back ordered by category, which puts "Pop" ahead of "Rock".
  EXPECT_EQ(goals[0].Category, QStringLiteral("Pop"));
  EXPECT_EQ(goals[0].Weight, 4);
  EXPECT_EQ(goals[1].Category, QStringLiteral("Rock"));

  DeleteClockGoal(goals[0].ID);
  // Deleting ID 0 does nothing and raises nothing.
  DeleteClockGoal(0);
  GetClockGoals(clockA, goals);
  ASSERT_EQ(goals.size(), 1);
  EXPECT_EQ(goals[0].ID, goal.ID);
  // Clock 0 has no goals, and the array that held one goal comes back empty, so the call replaces
  // its contents rather than appending.
  GetClockGoals(0, goals);
  EXPECT_TRUE(goals.isEmpty());
}

} // namespace

TARVO_DB_TEST_SUITE(ClockStore);
