#pragma once
// Filling the open time of an hour that is already in the day log: the time a block of rows
// leaves before the anchored row that follows it (the news at :00) or before the end of its
// hour, once rows were taken out of it. The block's own rows stay as they are and where they
// are; songs chosen by the hour's clock the way the log build chooses them (its goals, the
// rotation, the songs heard lately, and the carts taken out of the hour counted as heard)
// follow them until the block reaches its end, and every eligible song of the block takes one
// common speed so that it ends there exactly when it can. Before a row that must start on its
// time (anchored by its clock), a block that the clock's songs cannot make exact is closed with
// one or two short items (a jingle first, a song stretched within its limits, or two of them),
// and when nothing closes it, with a song cut to end on the row's time, which live mode fades
// out there: the row never starts late for a fill.
//
// What a listener would hear as a mistake a fill never airs: a song that is already in the hour
// (aired or still to come), one heard within the hour before the block or due within the hour
// after it, one taken out of the hour, or a piece of a song shorter than MIN_FILL_SONG_PIECE_SEC.
// A gap shorter than that which no jingle or stretch closes is left open (the row due at its
// time still starts on it).

#include "uBuildEntries.h"
#include "uDatabaseConfig.h"
#include "uDateTime.h"
#include "uScheduleBuildState.h"

#include <QList>

namespace tarvo {

// The shortest piece of a song a fill cuts to end on a row due at its time (seconds): anything
// shorter sounds like a mistake, not like radio.
inline constexpr int MIN_FILL_SONG_PIECE_SEC = 15;

// The block of AEntries (the rows of the log as planned entries, in order of play) starts at
// ABlockStart and is to last ATargetSec seconds; its hour starts at AHourStart and is filled
// from the clock AClockID (its goals; no goals: any song). Entries are added after the given
// ones, which keep their order; when the songs can reach the target, every eligible song of
// the block is stretched to it. With AMustReach a block still short by more than
// ANCHOR_TOLERANCE_SEC is closed with short items, or else ends with a song cut to the target
// (its note FADE_FOR_NEXT_ROW_NOTE) of at least MIN_FILL_SONG_PIECE_SEC. AKeptOutCarts never
// come back into the block: the carts taken out of the hour, and any a caller has planned in
// the hour without storing them yet (the hour's stored songs are kept out already). APool, when given, is the
// cart pool: loaded into it when empty, used as it is otherwise (fills of one re-timing share
// it). Returns the number of entries added (0 when the pool has no song that may be
// scheduled). On the caller's connection and transaction; reads only.
int FillBlockFromClock(TDbConnection &AConn, const TDateTime &AHourStart, int AClockID, const TDateTime &ABlockStart,
                       TBuildEntryArray &AEntries, int ATargetSec, bool AMustReach,
                       const QList<int> &AKeptOutCarts = {}, TCartArray *APool = nullptr);

// The same closing for a block of a log build that its fitting left short of the row due at a
// fixed time after it (ATargetSec: the block's length up to that row): every eligible song
// stretched to it when they can reach it, else short items that make it exact, else a song cut
// to end on it. Added rows are the build's own picks (droppable, without a clock item). True
// when the block now ends on its target.
bool CloseBlockBeforeFixedRow(TBuildEntryArray &AEntries, int ATargetSec, TScheduleBuildState &ABuild,
                              TClockHourState &AHour);

} // namespace tarvo
