#pragma once
// The clocks of the station (templates of one broadcast hour), their items and their
// category goals.
//
// Every public operation first runs EnsureDefaultClockData, then works in a transaction of
// its own, commits when it writes and lets the connection go before it returns. Rules kept:
// - the items of a clock are numbered 1..n without gaps after every save and delete;
// - at least one clock remains; deleting a clock hands the shows and slots that name it to
//   the lowest other clock, and its items and goals go with it;
// - day-log rows that name a deleted clock or clock item lose that reference in the same
//   transaction (their stored names stay), so a deletion never fails on a foreign key.
// Validation raises ETarvoError with a sentence for the user before anything is written.
//
// The lowest-numbered clock is the default clock, and EnsureDefaultClockData gives it the
// starter items whenever it has none: emptying that clock brings them back at the next call.

#include "uClockTypes.h"
#include "uDatabaseConfig.h"
#include "uStationSchema.h"

#include <QString>

namespace tarvo {

inline const TRecordNameRule CLOCK_NAME_RULE{QStringLiteral("clocks"), QStringLiteral("name"),
                                             QStringLiteral("A clock name"), QStringLiteral("Clock name cannot be blank."),
                                             QStringLiteral("A clock named \"%1\" already exists.")};
// Within one clock (scoped by clock_id).
inline const TRecordNameRule CLOCK_GOAL_CATEGORY_RULE{
    QStringLiteral("clock_goals"), QStringLiteral("category"), QStringLiteral("A goal's category"),
    QStringLiteral("Category goal cannot be blank."),
    QStringLiteral("This clock already has a goal for the category \"%1\".")};
// The same check for a goal's category typed for AClockID (AGoalID 0 for a new goal).
void CheckClockGoalCategory(const QString &ACategory, int AClockID, int AGoalID);

// Every clock, ordered by name then id, with modes normalised and counts at their minimum.
void GetClocks(TClockArray &AClocks);
// Normalises AClock in place, validates and inserts (new key into ID) or updates.
void SaveClock(TClockDef &AClock);
// Deletes a clock after handing its shows and slots to the lowest other clock. Nothing for an
// id below 1 or a clock that does not exist; raises when it is the last clock.
void DeleteClock(int AClockID);
// "Available clocks:" and one line "id = name (Mode caption)" per clock, CR LF between lines.
QString ListClockChoices();

// The clock's items ordered by position then id; empty for an id below 1.
void GetClockItems(int AClockID, TClockItemArray &AItems);
// Normalises, inserts or updates, then renumbers the clock. A new item with Position below 1
// goes to the end; one saved at an occupied position lands after the item holding it. An
// anchor after 59:59 or a length outside 0..3600 s is refused with a sentence.
void SaveClockItem(TClockItemDef &AItem);
// Deletes one item and renumbers its clock.
void DeleteClockItem(int AItemID);
// Sets the positions of the clock's items to 1, 2, 3 ... in "position, id" order. Works on
// the caller's transaction; nothing for an id below 1.
void NormalizeClockItemPositions(TDbConnection &AConn, int AClockID);

// The clock's goals ordered by category then id; empty for an id below 1.
void GetClockGoals(int AClockID, TClockGoalArray &AGoals);
// Validates (category trimmed, not blank, unique within the clock in any letter case; a weight
// below 1 is refused) and inserts or updates category and weight.
void SaveClockGoal(TClockGoal &AGoal);
inline const QString CLOCK_GOAL_WEIGHT_MESSAGE = QStringLiteral("A goal's weight must be at least 1.");
void DeleteClockGoal(int AGoalID);

// The loaders on the caller's connection and transaction (the log build reads its clocks
// inside its own transaction). A clock that does not exist (or an id below 1) gives the
// defaults of TClockDef with ID 0; items come ordered by position then id, goals by category
// then id, read as the public getters read them.
void LoadClockDefByID(TDbConnection &AConn, int AClockID, TClockDef &AClock);
void LoadClockItemsByID(TDbConnection &AConn, int AClockID, TClockItemArray &AItems);
void LoadClockGoalsByID(TDbConnection &AConn, int AClockID, TClockGoalArray &AGoals);

// Raises "Clock N does not exist." unless AClockID names a clock. For keys typed by the user.
void RequireClockExists(TDbConnection &AConn, int AClockID);

} // namespace tarvo
