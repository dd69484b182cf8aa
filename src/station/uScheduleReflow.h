#pragma once
// Re-timing the rest of an hour of the day log (a reflow). A row is moved to a new start and
// every row after it in its hour is laid back to back from there, so that each run of rows ends
// exactly on the row after it that is due at a fixed time (an anchor of its clock, such as the
// news at :00) or on the next hour. A run that is too long is first shrunk by one common speed
// within its songs' limits, then rows the build or a fill picked are taken out, latest first;
// only what nothing may absorb delays the row after it, and the rows up to the next fixed time
// then absorb that delay the same way. Rows that aired before the moved row are never touched.
//
// A reflow keeps each row's stored note. Only a note the re-timing writes itself (a time
// stretch such as "Time stretch +2.5%", or the fade of a song cut for the row after it) or an
// empty note of a row whose timing the reflow changed is written again from the new timing, so
// automatic links, automatic adverts, padding and the presenter's own notes survive every
// reflow.

#include "uBuildEntries.h"
#include "uDatabaseConfig.h"
#include "uScheduleItems.h"

namespace tarvo {

// The seconds within which the rows before a row due at its time count as meeting it: time
// open before it up to this long is not filled from the clock (too short for anything but the
// stretch of the songs before it), and rows that run this far past it are not cut for it.
inline constexpr int ANCHOR_TOLERANCE_SEC = 2;

// Where a row anchored at ATargetTimeSec (second within the hour; below 0: floating) is due,
// for a row stored at AStartTime: the latest time at that second of an hour that is not after
// the start plus ANCHOR_TOLERANCE_SEC, so a row pushed late, past its hour too, still belongs
// to its own anchor, and so does one a log holds a little ahead of it. Zero for a floating row.
TDateTime AnchorTimeOf(const TDateTime &AStartTime, int ATargetTimeSec);

// When a row that is due at ADue starts, the rows before it ending at AEnd. A row due at a
// fixed time (AFixed: an anchor of its clock, such as the news at :00) starts on its second,
// never before it: time the rows before it leave open stays silent until then, and only rows
// that run past it make it start late, as soon as they end. The first row of a later hour
// that is not anchored follows the rows before it at once when they end within
// ANCHOR_TOLERANCE_SEC of its hour (live mode plays it when they end), else at its hour.
// Every re-timing lays due rows by this, and live mode starts them by it.
TDateTime DueStart(const TDateTime &AEnd, const TDateTime &ADue, bool AFixed);

// The time a re-timing leaves open: the most seconds between the end of a run of rows and the
// anchored row (or the end of the hour) it cannot reach, and that moment. 0 s: nothing open.
struct THourShortfall {
  int Seconds = 0;
  TDateTime ShortOf;
  // The most seconds a row due at a fixed time (or the first row of a later hour) starts
  // after its time: what nothing could be taken out to absorb. 0: every one on time.
  int LateSeconds = 0;
};

// Start times are whole seconds in the log: a start taken from the clock is stored rounded
// (halves to even), so the rows laid from it end on the hour as stored.
TDateTime RoundToWholeSecond(const TDateTime &AValue);

// The live re-timing: the row AItemID really started at ANewStartTime (rounded to the whole
// second) and is stored so. Every row of its hour that has not aired follows it: the rows
// after it and the rows whose time had not yet come when it started (the hour before ran
// short, or it was started ahead of them). The rows that are due at an anchor of their clock
// start there (DueStart), never before, and late only as soon as the rows before them end when
// nothing may be taken out of them; every run of floating rows between is
// stretched by one common factor to end on the anchor after it (after the last one, on the end
// of the hour) when the songs' limits allow; a run too long for that loses the rows the build
// picked, latest first, and one too short is laid back to back with its stored lengths, which
// may leave time open before the anchor. Rows of the next hours that would now start before
// the end of the hour follow it in the same way. So no two rows share a start, the log stays in
// the order of play, and a row that aired keeps the time it aired at. A row without a cart
// that the row was stored after was passed over (live mode plays only rows with a cart): it is
// stored at the real start with no length, so the time it held is taken up by the rows after
// it. Rows taken out are deleted, and their carts are kept out of the fill of their hour.
// Nothing happens for an id below 1, a zero time, a row that does not exist, or a start more
// than an hour after the end of the row's hour (an old row started by hand).
void ReflowScheduleHourFromItem(int AItemID, const TDateTime &ANewStartTime);
// Live mode's re-timing when a player starts a row: as ReflowScheduleHourFromItem from the row
// AOnAir names and its real start, except that the row is stored as its player plays it (its
// rate and length, TRowOnAir) and only the rows after it are fitted around it.
void ReflowScheduleHourFromRowOnAir(const TRowOnAir &AOnAir);
// The as-run record of a row that left the air: its start and length become what it aired
// (rate, notes and, unless it aired for no time, unstretched length stay), and the rows after
// it keep their times. Nothing for an id below 1, a zero start or a row that no longer exists.
// The re-timings store the rows they find aired (passed over, or ended by the start of the
// row after them) through the same rule.
void StoreRowAired(const TRowAired &AAired);
// The row on air as the last live console wrote it (playout_settings "on_air_row"); an empty
// mark when none is stored or it cannot be read as one.
TOnAirMark LoadOnAirMark();
void StoreOnAirMark(const TOnAirMark &AMark);
// The same on the caller's connection for the row ARow as loaded, from AStart for ADurationSec.
void StoreRowAiredInternal(TDbConnection &AConn, TScheduleItemDef ARow, const TDateTime &AStart, int ADurationSec);
// The same re-timing of the row on air (it keeps the length and speed it plays at, or those of
// AAsItPlays when given), with the time it would leave open filled from the hour's clock
// (uScheduleHourRefill.h).
void RefillScheduleHourFromItem(int AItemID, const TDateTime &AStartTime, const TRowOnAir *AAsItPlays = nullptr);
// What the re-timing of the row on air would leave open; changes nothing.
THourShortfall ScheduleHourShortfall(int AItemID, const TDateTime &AStartTime, const TRowOnAir *AAsItPlays = nullptr);

enum TRetimeMode {
  rmReflow,    // ReflowScheduleHourFromItem
  rmFill,      // RefillScheduleHourFromItem
  rmSurvey,    // ScheduleHourShortfall: nothing is written
  rmEditOnAir, // after an edit of the hour on air: from the row on air, which plays as it was started
  rmEdit,      // after an edit of another hour: from the row before the edited one, which keeps its timing
  rmStarted    // ReflowScheduleHourFromRowOnAir
};
// The re-timings on the caller's connection and transaction; true when the row was laid out.
// AOpen receives what is left open in the row's hour, ALastEnd where the last row laid ends.
// The row APlaceFirstID (a row the presenter put at a time) goes before the rows stored at
// the same time. AAsItPlays, in the modes that keep the row they start from, is how its player
// plays it: the row is stored so.
bool RetimeScheduleFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime,
                                    TRetimeMode AMode, THourShortfall *AOpen = nullptr, TDateTime *ALastEnd = nullptr,
                                    int APlaceFirstID = 0, const TRowOnAir *AAsItPlays = nullptr);
bool ReflowScheduleHourFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime);

// After the presenter saved the row ASaved (added, edited or replaced by a dropped cart): its
// hour is laid out again, so that no two rows overlap and the rows due at a fixed time keep
// it. The saved row starts where it was put, before a row that stood at that time. In the hour on air (AOnAir names the row playing) the re-timing starts from that row as
// it plays (stored as its player plays it, TRowOnAir); in any later hour, or without a row on
// air, from the row before the saved one (or
// the saved one when it opens its hour), which keeps its timing. An hour before the one on air
// has aired and is left as it is. Returns the last end the re-timing laid (zero: none).
TDateTime RetimeAfterEditInternal(TDbConnection &AConn, const TScheduleItemDef &ASaved, const TRowOnAir &AOnAir);

// The reflow of a voice-tracked row, within the caller's transaction: the automatic links
// between the outgoing row (the previous cart row that is not an automatic link) and the
// incoming row are deleted, and the incoming row starts where live mode starts it (the outgoing
// row's start, plus the on-air time its player takes from its start offset to the voice
// track's point in its file at the row's rate, plus the voice track's next-start seconds),
// rounded to the whole second.
// The rest of the hour is re-timed as the live re-timing does (the rows the build picked may
// go to keep the rows due at a fixed time on it; time left open is filled when it airs).
// AIncomingItem receives the row as re-timed. Throws ETarvoError when the new start reaches the
// next hour or the rest of the hour would make a row due at a fixed time, or the next hour,
// late; the caller's transaction must then be rolled back.
void ReflowScheduleHourAfterVoiceTrackSave(TDbConnection &AConn, TScheduleItemDef &AIncomingItem);

inline const QString MSG_VOICE_TRACK_PAST_HOUR =
    QStringLiteral("This voice track pushes the selected item past the top of the hour.");
inline const QString MSG_VOICE_TRACK_CANNOT_FIT =
    QStringLiteral("This voice track cannot be fitted while still hitting the hour with the remaining schedule items.");

// A stored row as a planned entry. A row whose cart is in the pool becomes that cart's entry
// (length, stretch permission and limits from the cart's current data); any other row keeps
// its stored lengths and is never stretched.
void InitEntryFromScheduleItem(const TCartArray &ACarts, const TScheduleItemDef &AScheduleItem, TBuildEntry &AEntry);

// The note of a song that a fill placed last before a row due at a fixed time and that runs
// past that time: it is stored cut to end there, and live mode fades it out so that the row
// after it starts on its time.
inline const QString FADE_FOR_NEXT_ROW_NOTE = QStringLiteral("Fades out for the next row");

// True for a note that the re-timing writes itself: a time stretch ("Time stretch ..." /
// "Time shrink ...") or the fade of a song cut for the row after it (FADE_FOR_NEXT_ROW_NOTE).
bool IsTimingNote(const QString &ANotes);

} // namespace tarvo
