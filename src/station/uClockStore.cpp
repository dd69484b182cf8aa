/*
 * Keeps the station's clocks, their ordered items and their category goals in the database. Each
 * public function runs EnsureDefaultClockData, opens its own connection with
 * OpenConfiguredDatabase and commits when it writes. The Load…ByID functions and
 * NormalizeClockItemPositions work on the caller's connection instead, so the log build can read
 * clocks inside its own transaction. ReadClock and ReadClockItem turn rows into records for both
 * paths. Saves check their input, then insert when ID is below 1 and update otherwise, and they
 * hand the key back only after the commit. Deletes first clear the day-log keys that would block
 * them.
 */
#include "uClockStore.h"

#include "uErrors.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

namespace {

// Length in seconds given to a break saved without one.
constexpr int DEFAULT_BREAK_DURATION_SEC = 180;

// The select list shared by GetClocks and LoadClockDefByID. Any column named here must also be
// read in ReadClock, and the reverse.
const QString CLOCK_COLUMNS = QStringLiteral(
    "id, name, mode, description, auto_links_enabled, auto_link_mode, auto_link_count, auto_link_song_interval, "
    "auto_link_repeat_minutes, auto_link_category");

// Normalises the mode words and raises each count to its floor, so stored junk reads as usable
// values. For example, a stored song interval of 0 or -2 reads as 1, and a repeat of -5 minutes
// reads as 0.
TClockDef ReadClock(const TDbQuery &AQuery)
{
  TClockDef clock;
  clock.ID = AQuery.AsInt(QStringLiteral("id"));
  clock.Name = AQuery.AsString(QStringLiteral("name"));
  clock.Mode = NormalizeClockMode(AQuery.AsString(QStringLiteral("mode")));
  clock.Description = AQuery.AsString(QStringLiteral("description"));
  clock.AutoLinksEnabled = AQuery.AsInt(QStringLiteral("auto_links_enabled"), 0) != 0;
  clock.AutoLinkMode = NormalizeAutoLinkMode(AQuery.AsString(QStringLiteral("auto_link_mode")));
  clock.AutoLinkCount = std::max(AQuery.AsInt(QStringLiteral("auto_link_count"), 0), 0);
  // The floor here is 1, not 0 as for the count and repeat fields.
  clock.AutoLinkSongInterval =
      std::max(AQuery.AsInt(QStringLiteral("auto_link_song_interval"), DEFAULT_AUTO_LINK_SONG_INTERVAL), 1);
  clock.AutoLinkRepeatMinutes =
      std::max(AQuery.AsInt(QStringLiteral("auto_link_repeat_minutes"), DEFAULT_AUTO_LINK_REPEAT_MINUTES), 0);
  clock.AutoLinkCategory = AQuery.AsString(QStringLiteral("auto_link_category"));
  return clock;
}

// The record the item editor and the log build work from. Fallbacks given to AsInt: cart 0 means
// no cart, and duration 0. CanDrop falls back to 1, so the item is droppable.
TClockItemDef ReadClockItem(const TDbQuery &AQuery)
{
  TClockItemDef item;
  item.ID = AQuery.AsInt(QStringLiteral("id"));
  item.ClockID = AQuery.AsInt(QStringLiteral("clock_id"));
  item.Position = AQuery.AsInt(QStringLiteral("position"));
  item.ItemType = NormalizeItemType(AQuery.AsString(QStringLiteral("item_type")));
  item.MarkerType = NormalizeMarkerType(AQuery.AsString(QStringLiteral("marker_type")));
  item.Category = AQuery.AsString(QStringLiteral("category"));
  item.CartID = AQuery.AsInt(QStringLiteral("cart_id"), 0);
  item.Title = AQuery.AsString(QStringLiteral("title"));
  // -1 stands for "no anchor time", matching SaveClockItem, which stores NULL for any negative
  // target.
  item.TargetTimeSec = AQuery.AsInt(QStringLiteral("target_time_sec"), -1);
  item.DurationSec = AQuery.AsInt(QStringLiteral("duration_sec"), 0);
  item.CanDrop = AQuery.AsInt(QStringLiteral("can_drop"), 1) != 0;
  return item;
}

// An id of 0 or below gives false without a query. ATable is pasted into the statement text, so it
// must be a table name; each caller in this file passes a literal.
bool RowExists(TDbConnection &AConn, const QString &ATable, int AID)
{
  return AID > 0 && QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM ") + ATable +
                                              QStringLiteral(" WHERE id = :id"),
                                   {{QStringLiteral(":id"), AID}}) > 0;
}

// A cart named by a clock item must exist (the column carries a foreign key).
void RequireCartExists(TDbConnection &AConn, int ACartID)
{
  // A CartID of 0 or below passes, because the item then names no cart. Only a positive number
  // must match a row of carts.
  if (ACartID > 0 && !RowExists(AConn, QStringLiteral("carts"), ACartID))
    throw ETarvoError(QStringLiteral("Cart %1 does not exist.").arg(ACartID));
}

// Day-log rows keep their show and clock names as text; only the keys that would block the
// deletion are cleared.
void ClearDayLogClockReferences(TDbConnection &AConn, int AClockID)
{
  // The items of this clock go with it through the cascade, so day-log rows pointing at any of
  // them lose that key first. This must run before the clock's DELETE, or the foreign key would
  // refuse it.
  AConn.Exec(QStringLiteral("UPDATE schedule_items SET source_clock_item_id = NULL WHERE source_clock_item_id IN "
                            "(SELECT id FROM clock_items WHERE clock_id = :clock_id)"),
             {{QStringLiteral(":clock_id"), AClockID}});
  // Clears the day-log rows that name the clock itself.
  AConn.Exec(QStringLiteral("UPDATE schedule_items SET clock_id = NULL WHERE clock_id = :clock_id"),
             {{QStringLiteral(":clock_id"), AClockID}});
}

void ClearDayLogClockItemReferences(TDbConnection &AConn, int AItemID)
{
  // The same clearing for one item, done before DeleteClockItem removes the row.
  AConn.Exec(QStringLiteral("UPDATE schedule_items SET source_clock_item_id = NULL WHERE source_clock_item_id = :id"),
             {{QStringLiteral(":id"), AItemID}});
}

} // namespace

// An id below 1 also raises, because RowExists is false for it.
void RequireClockExists(TDbConnection &AConn, int AClockID)
{
  if (!RowExists(AConn, QStringLiteral("clocks"), AClockID))
    throw ETarvoError(QStringLiteral("Clock %1 does not exist.").arg(AClockID));
}

// ---------------------------------------------------------------------------------------------
// Clocks

void GetClocks(TClockArray &AClocks)
{
  // The list is cleared first, so a failing schema pass or query leaves the caller with no stale
  // clocks.
  AClocks.clear();
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TDbQuery query(conn);
  query.Exec(QStringLiteral("SELECT ") + CLOCK_COLUMNS + QStringLiteral(" FROM clocks ORDER BY name, id"));
  while (query.Next())
    AClocks.append(ReadClock(query));
}

void LoadClockDefByID(TDbConnection &AConn, int AClockID, TClockDef &AClock)
{
  // The reset comes before the id check and the query, so a missing clock gives a default
  // TClockDef with ID 0.
  AClock = TClockDef();
  if (AClockID < 1)
    return;
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT ") + CLOCK_COLUMNS + QStringLiteral(" FROM clocks WHERE id = :id"),
             {{QStringLiteral(":id"), AClockID}});
  if (query.Next())
    AClock = ReadClock(query);
}

void SaveClock(TClockDef &AClock)
{
  // Normalisation happens in place before any check. The caller's record is changed even when a
  // later check throws.
  AClock.Mode = NormalizeClockMode(AClock.Mode);
  AClock.AutoLinkMode = NormalizeAutoLinkMode(AClock.AutoLinkMode);
  AClock.AutoLinkCount = std::max(AClock.AutoLinkCount, 0);
  AClock.AutoLinkSongInterval = std::max(AClock.AutoLinkSongInterval, 1);
  AClock.AutoLinkRepeatMinutes = std::max(AClock.AutoLinkRepeatMinutes, 0);
  AClock.Name = TrimText(AClock.Name);
  // The length check uses the trimmed text, matching what is written further down.
  // AClock.Description itself is left untrimmed.
  RequireFitsColumn(QStringLiteral("clocks"), QStringLiteral("description"), TrimText(AClock.Description),
                    QStringLiteral("A clock description"));
  RequireFitsColumn(QStringLiteral("clocks"), QStringLiteral("auto_link_category"), TrimText(AClock.AutoLinkCategory),
                    QStringLiteral("A jingle category"));

  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  // The name must be unique among clocks. AClock.ID is passed so an update does not clash with its
  // own row; this check runs before any write.
  RequireRecordName(conn, CLOCK_NAME_RULE, AClock.Name, AClock.ID);
  const TSqlParams params = {
      {QStringLiteral(":name"), AClock.Name},
      {QStringLiteral(":mode"), AClock.Mode},
      {QStringLiteral(":description"), TrimText(AClock.Description)},
      {QStringLiteral(":auto_links_enabled"), AClock.AutoLinksEnabled ? 1 : 0},
      {QStringLiteral(":auto_link_mode"), AClock.AutoLinkMode},
      {QStringLiteral(":auto_link_count"), AClock.AutoLinkCount},
      {QStringLiteral(":auto_link_song_interval"), AClock.AutoLinkSongInterval},
      {QStringLiteral(":auto_link_repeat_minutes"), AClock.AutoLinkRepeatMinutes},
      {QStringLiteral(":auto_link_category"), TrimText(AClock.AutoLinkCategory)},
  };
  // An ID below 1 means a new clock. Any other ID updates that row.
  int id = AClock.ID;
  if (id < 1) {
    conn.Exec(QStringLiteral("INSERT INTO clocks (name, mode, description, auto_links_enabled, auto_link_mode, "
                             "auto_link_count, auto_link_song_interval, auto_link_repeat_minutes, auto_link_category) "
                             "VALUES (:name, :mode, :description, :auto_links_enabled, :auto_link_mode, "
                             ":auto_link_count, :auto_link_song_interval, :auto_link_repeat_minutes, "
                             ":auto_link_category)"),
              params);
    id = GetInsertID(conn);
  } else {
    // A copy, so params keeps only the columns that the INSERT binds.
    TSqlParams update = params;
    update.append({QStringLiteral(":id"), id});
    conn.Exec(QStringLiteral("UPDATE clocks SET name = :name, mode = :mode, description = :description, "
                             "auto_links_enabled = :auto_links_enabled, auto_link_mode = :auto_link_mode, "
                             "auto_link_count = :auto_link_count, auto_link_song_interval = :auto_link_song_interval, "
                             "auto_link_repeat_minutes = :auto_link_repeat_minutes, "
                             "auto_link_category = :auto_link_category WHERE id = :id"),
              update);
  }
  conn.Commit();
  // Only a committed key goes back: a record holding the key of a rolled-back insert would
  // make its next save an update of nothing.
  AClock.ID = id;
}

// An id below 1, or one that names no clock, returns without writing anything.
void DeleteClock(int AClockID)
{
  if (AClockID < 1)
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  if (!RowExists(conn, QStringLiteral("clocks"), AClockID))
    return;
  // The last clock is never deleted. This also guarantees that a fallback clock exists for the
  // moves below.
  if (QuerySingleInt(conn, QStringLiteral("SELECT COUNT(*) FROM clocks")) <= 1)
    throw ETarvoError(QStringLiteral("At least one clock must remain."));
  // fallbackID receives the shows whose default is this clock and the slots that use it. Both
  // moves come before the DELETE, so no row is left pointing at a missing clock.
  const int fallbackID = GetDefaultClockID(conn, AClockID);
  const TSqlParams moveParams = {{QStringLiteral(":fallback_id"), fallbackID},
                                 {QStringLiteral(":clock_id"), AClockID}};
  conn.Exec(QStringLiteral("UPDATE shows SET default_clock_id = :fallback_id WHERE default_clock_id = :clock_id"),
            moveParams);
  conn.Exec(QStringLiteral("UPDATE show_slots SET clock_id = :fallback_id WHERE clock_id = :clock_id"), moveParams);
  // Must come before the DELETE, for the same foreign-key reason as the moves above.
  ClearDayLogClockReferences(conn, AClockID);
  // Items and goals go with the clock through the cascade.
  conn.Exec(QStringLiteral("DELETE FROM clocks WHERE id = :id"), {{QStringLiteral(":id"), AClockID}});
  conn.Commit();
}

QString ListClockChoices()
{
  TClockArray clocks;
  GetClocks(clocks);
  if (clocks.isEmpty())
    return QStringLiteral("No clocks are defined yet.");
  // For example, clock 4 named "Morning" gives the line "4 = Morning (caption)", with the mode's
  // caption in the brackets. The name and caption go in through one two-argument arg call, so a
  // "%3" inside a name is not replaced.
  QStringList lines{QStringLiteral("Available clocks:")};
  for (const TClockDef &clock : clocks)
    lines.append(QStringLiteral("%1 = %2 (%3)").arg(clock.ID).arg(clock.Name, ClockModeCaption(clock.Mode)));
  return lines.join(QStringLiteral("\r\n"));
}

// ---------------------------------------------------------------------------------------------
// Clock items

void GetClockItems(int AClockID, TClockItemArray &AItems)
{
  // The list is cleared and the schema pass runs even for an id below 1, which then yields an
  // empty list.
  AItems.clear();
  EnsureDefaultClockData();
  if (AClockID < 1)
    return;
  TDbConnection conn = OpenConfiguredDatabase();
  LoadClockItemsByID(conn, AClockID, AItems);
}

void LoadClockItemsByID(TDbConnection &AConn, int AClockID, TClockItemArray &AItems)
{
  AItems.clear();
  if (AClockID < 1)
    return;
  TDbQuery query(AConn);
  // Ties in position are broken by id. NormalizeClockItemPositions and SaveClockItem rely on this
  // same order.
  query.Exec(QStringLiteral("SELECT id, clock_id, position, item_type, marker_type, category, cart_id, title, "
                            "target_time_sec, duration_sec, can_drop FROM clock_items WHERE clock_id = :clock_id "
                            "ORDER BY position, id"),
             {{QStringLiteral(":clock_id"), AClockID}});
  while (query.Next())
    AItems.append(ReadClockItem(query));
}

// Example: items at positions 1, 3, 3, 7 with ids 10, 4, 9, 2 sort as 10, 4, 9, 2 and get
// positions 1, 2, 3, 4.
void NormalizeClockItemPositions(TDbConnection &AConn, int AClockID)
{
  if (AClockID < 1)
    return;
  QList<int> ids;
  {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT id FROM clock_items WHERE clock_id = :clock_id ORDER BY position, id"),
               {{QStringLiteral(":clock_id"), AClockID}});
    while (query.Next())
      ids.append(query.AsInt(0));
  }
  // One prepared statement, rebound for each id.
  TDbQuery update(AConn, QStringLiteral("UPDATE clock_items SET position = :position WHERE id = :id"));
  for (int i = 0; i < ids.size(); ++i)
    update.Bind(QStringLiteral(":position"), i + 1).Bind(QStringLiteral(":id"), ids[i]).Exec();
}

void SaveClockItem(TClockItemDef &AItem)
{
  if (AItem.ClockID < 1)
    throw ETarvoError(QStringLiteral("Select a clock before adding items."));
  // A negative target passes, because it means "no anchor"; only a target after the limit is
  // refused.
  if (AItem.TargetTimeSec > MAX_CLOCK_ITEM_TARGET_SEC)
    throw ETarvoError(CLOCK_ITEM_TARGET_MESSAGE);
  if (AItem.DurationSec < 0 || AItem.DurationSec > MAX_CLOCK_ITEM_DURATION_SEC)
    throw ETarvoError(CLOCK_ITEM_DURATION_MESSAGE);
  RequireFitsColumn(QStringLiteral("clock_items"), QStringLiteral("category"), TrimText(AItem.Category),
                    QStringLiteral("An item's category"));
  RequireFitsColumn(QStringLiteral("clock_items"), QStringLiteral("title"), TrimText(AItem.Title),
                    QStringLiteral("An item's title"));
  AItem.ItemType = NormalizeItemType(AItem.ItemType);
  // Only a marker keeps a marker type. Every other item type stores an empty one.
  AItem.MarkerType = AItem.ItemType == ITEM_TYPE_MARKER ? NormalizeMarkerType(AItem.MarkerType) : QString();

  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  int id = AItem.ID;
  // An update never moves an item to another clock, so the clock renumbered is the one that
  // holds the row.
  int clockID = AItem.ClockID;
  // For an update, the clock stored for the row wins over AItem.ClockID, so a changed ClockID does
  // not move the item.
  if (id > 0) {
    const int storedClockID = QuerySingleInt(conn, QStringLiteral("SELECT clock_id FROM clock_items WHERE id = :id"),
                                             {{QStringLiteral(":id"), id}});
    if (storedClockID > 0)
      clockID = storedClockID;
  } else {
    // Only new items check that the clock exists; an update takes the clock from the stored row
    // instead.
    RequireClockExists(conn, clockID);
  }
  RequireCartExists(conn, AItem.CartID);

  const QString clockFilter = QStringLiteral(" FROM clock_items WHERE clock_id = :clock_id");
  const TSqlParams clockParam = {{QStringLiteral(":clock_id"), clockID}};
  // This also applies to an update, which then moves to the end. Example: with items at 1..5 it
  // gets 6; in an empty clock, COALESCE gives 0 + 1 = 1.
  if (AItem.Position < 1)
    AItem.Position = std::max(
        QuerySingleInt(conn, QStringLiteral("SELECT COALESCE(MAX(position), 0) + 1") + clockFilter, clockParam), 1);
  // Any negative target becomes -1, so the caller sees the same "no anchor" value that a reload
  // gives.
  if (AItem.TargetTimeSec < 0)
    AItem.TargetTimeSec = -1;
  // A break or advert break with no length gets 180 s. Other item types may keep a length of 0.
  if ((AItem.ItemType == ITEM_TYPE_BREAK || AItem.ItemType == ITEM_TYPE_ADVERT_BREAK) && AItem.DurationSec < 1)
    AItem.DurationSec = DEFAULT_BREAK_DURATION_SEC;

  TSqlParams params = {
      {QStringLiteral(":position"), AItem.Position},
      {QStringLiteral(":item_type"), AItem.ItemType},
      {QStringLiteral(":marker_type"), AItem.MarkerType},
      {QStringLiteral(":category"), TrimText(AItem.Category)},
      {QStringLiteral(":cart_id"), KeyOrNull(AItem.CartID)},
      {QStringLiteral(":title"), TrimText(AItem.Title)},
      {QStringLiteral(":target_time_sec"), AItem.TargetTimeSec < 0 ? SqlNull() : QVariant(AItem.TargetTimeSec)},
      {QStringLiteral(":duration_sec"), AItem.DurationSec},
      {QStringLiteral(":can_drop"), AItem.CanDrop ? 1 : 0},
  };
  if (id < 1) {
    params.append({QStringLiteral(":clock_id"), clockID});
    conn.Exec(QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, marker_type, category, cart_id, "
                             "title, target_time_sec, duration_sec, can_drop) VALUES (:clock_id, :position, "
                             ":item_type, :marker_type, :category, :cart_id, :title, :target_time_sec, "
                             ":duration_sec, :can_drop)"),
              params);
    id = GetInsertID(conn);
  } else {
    params.append({QStringLiteral(":id"), id});
    conn.Exec(QStringLiteral("UPDATE clock_items SET position = :position, item_type = :item_type, "
                             "marker_type = :marker_type, category = :category, cart_id = :cart_id, title = :title, "
                             "target_time_sec = :target_time_sec, duration_sec = :duration_sec, "
                             "can_drop = :can_drop WHERE id = :id"),
              params);
  }
  // Equal positions are ordered by id, so an item saved at an occupied position lands after
  // the older item that holds it.
  NormalizeClockItemPositions(conn, clockID);
  // After renumbering, the highest position equals the number of items in the clock.
  const int lastPosition = QuerySingleInt(conn, QStringLiteral("SELECT COALESCE(MAX(position), 0)") + clockFilter,
                                          clockParam);
  conn.Commit();
  // Example: four items at 1..4 and a new item saved at 9. The renumbering makes it 5, and this
  // clamp reports 5 instead of 9.
  if (AItem.Position > lastPosition)
    AItem.Position = lastPosition;
  AItem.ClockID = clockID;
  // The key is written back only after the commit.
  AItem.ID = id;
}

void DeleteClockItem(int AItemID)
{
  if (AItemID < 1)
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  const int clockID = QuerySingleInt(conn, QStringLiteral("SELECT clock_id FROM clock_items WHERE id = :id"),
                                     {{QStringLiteral(":id"), AItemID}});
  // A clock_id below 1 here means no item has this id, so nothing is written.
  if (clockID < 1)
    return;
  // Clears the day-log reference, then deletes the row, then closes the gap in the clock's
  // numbering, all in one transaction.
  ClearDayLogClockItemReferences(conn, AItemID);
  conn.Exec(QStringLiteral("DELETE FROM clock_items WHERE id = :id"), {{QStringLiteral(":id"), AItemID}});
  NormalizeClockItemPositions(conn, clockID);
  conn.Commit();
}

// ---------------------------------------------------------------------------------------------
// Goals

void GetClockGoals(int AClockID, TClockGoalArray &AGoals)
{
  AGoals.clear();
  EnsureDefaultClockData();
  if (AClockID < 1)
    return;
  TDbConnection conn = OpenConfiguredDatabase();
  LoadClockGoalsByID(conn, AClockID, AGoals);
}

void LoadClockGoalsByID(TDbConnection &AConn, int AClockID, TClockGoalArray &AGoals)
{
  AGoals.clear();
  if (AClockID < 1)
    return;
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT id, clock_id, category, weight FROM clock_goals WHERE clock_id = :clock_id "
                            "ORDER BY category, id"),
             {{QStringLiteral(":clock_id"), AClockID}});
  while (query.Next()) {
    TClockGoal goal;
    goal.ID = query.AsInt(QStringLiteral("id"));
    goal.ClockID = query.AsInt(QStringLiteral("clock_id"));
    goal.Category = query.AsString(QStringLiteral("category"));
    // A missing weight reads as 1, the lowest weight that SaveClockGoal accepts.
    goal.Weight = query.AsInt(QStringLiteral("weight"), 1);
    AGoals.append(goal);
  }
}

void CheckClockGoalCategory(const QString &ACategory, int AClockID, int AGoalID)
{
  // Only goals of AClockID compete for the category. AGoalID is the goal's own key, as in
  // SaveClockGoal, so a goal does not clash with itself.
  CheckRecordName(CLOCK_GOAL_CATEGORY_RULE, ACategory, AGoalID, QStringLiteral("clock_id = :clock_id"),
                  {{QStringLiteral(":clock_id"), AClockID}});
}

void SaveClockGoal(TClockGoal &AGoal)
{
  if (AGoal.ClockID < 1)
    throw ETarvoError(QStringLiteral("Select a clock before adding category goals."));
  // Trimmed in place before the blank check, so a category of only spaces is refused as blank.
  AGoal.Category = TrimText(AGoal.Category);
  if (AGoal.Category.isEmpty())
    throw ETarvoError(CLOCK_GOAL_CATEGORY_RULE.Blank);
  if (AGoal.Weight < 1)
    throw ETarvoError(CLOCK_GOAL_WEIGHT_MESSAGE);

  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  int id = AGoal.ID;
  int clockID = AGoal.ClockID;
  // An update keeps the goal's stored clock, and the uniqueness check below is scoped to that
  // clock.
  if (id > 0) {
    const int storedClockID = QuerySingleInt(conn, QStringLiteral("SELECT clock_id FROM clock_goals WHERE id = :id"),
                                             {{QStringLiteral(":id"), id}});
    if (storedClockID > 0)
      clockID = storedClockID;
  } else {
    RequireClockExists(conn, clockID);
  }
  // Runs before any write, inside the transaction that will hold the write.
  RequireRecordName(conn, CLOCK_GOAL_CATEGORY_RULE, AGoal.Category, id, QStringLiteral("clock_id = :clock_id"),
                    {{QStringLiteral(":clock_id"), clockID}});

  TSqlParams params = {{QStringLiteral(":category"), AGoal.Category}, {QStringLiteral(":weight"), AGoal.Weight}};
  if (id < 1) {
    params.append({QStringLiteral(":clock_id"), clockID});
    conn.Exec(QStringLiteral("INSERT INTO clock_goals (clock_id, category, weight) "
                             "VALUES (:clock_id, :category, :weight)"),
              params);
    id = GetInsertID(conn);
  } else {
    params.append({QStringLiteral(":id"), id});
    conn.Exec(QStringLiteral("UPDATE clock_goals SET category = :category, weight = :weight WHERE id = :id"), params);
  }
  conn.Commit();
  AGoal.ClockID = clockID;
  AGoal.ID = id;
}

void DeleteClockGoal(int AGoalID)
{
  if (AGoalID < 1)
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  // There is no existence check: an unknown id deletes no row and the commit still runs.
  conn.Exec(QStringLiteral("DELETE FROM clock_goals WHERE id = :id"), {{QStringLiteral(":id"), AGoalID}});
  conn.Commit();
}

} // namespace tarvo
