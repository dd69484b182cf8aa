#pragma once
// Re-timing the rest of an hour of the day log (a reflow). A row is moved to a new start and
// every row after it in its hour is laid back to back from there; when the songs can be
// stretched or shrunk by one common factor (the uniform time stretch of the cart pool) each
// run of rows then ends exactly on the anchored row after it or on the next hour. Rows that
// aired before the moved row are never touched.
//
// A reflow keeps each row's stored note. Only a time-stretch note ("Time stretch +2.5%",
// "Time shrink -1.2%") or an empty note of a row whose timing the reflow changed is written
// again from the new timing, so automatic links, automatic adverts, padding and the
// presenter's own notes survive every reflow.

#include "uBuildEntries.h"
#include "uDatabaseConfig.h"
#include "uScheduleItems.h"

namespace tarvo {

// A row anchored by its clock (a target second within its hour, such as the news at :00)
// never starts more than this many seconds before its time, and the air is never left open
// longer than this before it: rows that end within it of the anchor are followed at once.
inline constexpr int ANCHOR_TOLERANCE_SEC = 2;

// Where a row anchored at ATargetTimeSec (second within the hour; below 0: floating) is due,
// for a row stored at AStartTime: the latest time at that second of an hour that is not after
// the start plus ANCHOR_TOLERANCE_SEC, so a row pushed late, past its hour too, still belongs
// to its own anchor. Zero for a floating row.
TDateTime AnchorTimeOf(const TDateTime &AStartTime, int ATargetTimeSec);

// The time a re-timing leaves open: the most seconds between the end of a run of rows and the
// anchored row (or the end of the hour) it cannot reach, and that moment. 0 s: nothing open.
struct THourShortfall {
  int Seconds = 0;
  TDateTime ShortOf;
};

// The live re-timing: the row AItemID really started at ANewStartTime (rounded to the whole
// second) and is stored so. Every row of its hour that has not aired follows it: the rows
// after it and the rows whose time had not yet come when it started (the hour before ran
// short, or it was started ahead of them). The rows that are due at an anchor of their clock
// start there, or within ANCHOR_TOLERANCE_SEC after the rows before them end, or as soon as
// those end when they run late; every run of floating rows between is stretched by one common
// factor to end on the anchor after it (after the last one, on the end of the hour) when the
// songs' limits allow, else laid back to back with its stored lengths, which may leave time
// open before the anchor. Rows of the next hours that would now start before the end of the
// hour follow it in the same way. So no two rows share a start, the log stays in the order of
// play, and a row that aired keeps the time it aired at.
// Nothing happens for an id below 1, a zero time, a row that does not exist, or a start more
// than an hour after the end of the row's hour (an old row started by hand).
void ReflowScheduleHourFromItem(int AItemID, const TDateTime &ANewStartTime);
// The same re-timing of the row on air (it keeps the length and speed it plays at), with the
// time it would leave open filled from the hour's clock (uScheduleHourRefill.h).
void RefillScheduleHourFromItem(int AItemID, const TDateTime &AStartTime);
// What the re-timing of the row on air would leave open; changes nothing.
THourShortfall ScheduleHourShortfall(int AItemID, const TDateTime &AStartTime);

enum TRetimeMode {
  rmReflow, // ReflowScheduleHourFromItem
  rmFill,   // RefillScheduleHourFromItem
  rmSurvey  // ScheduleHourShortfall: nothing is written
};
// The re-timings on the caller's connection and transaction; true when the row was laid out.
// AOpen receives what is left open in the row's hour, ALastEnd where the last row laid ends.
bool RetimeScheduleFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime,
                                    TRetimeMode AMode, THourShortfall *AOpen = nullptr, TDateTime *ALastEnd = nullptr);
bool ReflowScheduleHourFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime);

// The reflow of a voice-tracked row, within the caller's transaction: the automatic links
// between the outgoing row (the previous cart row that is not an automatic link) and the
// incoming row are deleted, the incoming row starts where live mode starts it (the outgoing
// row's start, plus the on-air time its player takes from its start offset to the voice
// track's point in its file at the row's rate, plus the voice track's next-start seconds),
// rounded to the whole second, and the rest of the hour is stretched to end on the next hour.
// AIncomingItem receives the row as re-timed. Throws ETarvoError when the new start reaches the
// next hour or the rest of the hour cannot be fitted; the caller's transaction must then be
// rolled back.
void ReflowScheduleHourAfterVoiceTrackSave(TDbConnection &AConn, TScheduleItemDef &AIncomingItem);

inline const QString MSG_VOICE_TRACK_PAST_HOUR =
    QStringLiteral("This voice track pushes the selected item past the top of the hour.");
inline const QString MSG_VOICE_TRACK_CANNOT_FIT =
    QStringLiteral("This voice track cannot be fitted while still hitting the hour with the remaining schedule items.");

// A stored row as a planned entry. A row whose cart is in the pool becomes that cart's entry
// (length, stretch permission and limits from the cart's current data); any other row keeps
// its stored lengths and is never stretched.
void InitEntryFromScheduleItem(const TCartArray &ACarts, const TScheduleItemDef &AScheduleItem, TBuildEntry &AEntry);

// True for a note that the time stretch writes ("Time stretch ..." / "Time shrink ...").
bool IsTimeStretchNote(const QString &ANotes);

} // namespace tarvo
