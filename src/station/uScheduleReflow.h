#pragma once
// Re-timing the rest of an hour of the day log (a reflow). A row is moved to a new start and
// every row after it in its hour is laid back to back from there; when the songs can be
// stretched or shrunk by one common factor (the uniform time stretch of the cart pool) the
// hour then ends exactly on the next hour. Rows before the moved row and rows of the next
// hour are never touched.
//
// A reflow keeps each row's stored note. Only a time-stretch note ("Time stretch +2.5%",
// "Time shrink -1.2%") or an empty note of a row whose timing the reflow changed is written
// again from the new timing, so automatic links, automatic adverts, padding and the
// presenter's own notes survive every reflow.

#include "uBuildEntries.h"
#include "uDatabaseConfig.h"
#include "uScheduleItems.h"

namespace tarvo {

// The live reflow: the row AItemID really started at ANewStartTime (rounded to the whole
// second); the rest of its hour follows from there. Nothing happens for an id below 1, a zero
// time, a row that does not exist, or a start at or after the end of the row's hour.
// A start before the row's hour (the hour before ran short) changes nothing either and is
// only logged: a row is never stored before its hour, and laying the hour from its top would
// pile every early row on the same second and stretch the rest of the hour to fill time it
// does not have. The hour keeps its planned timing until a row starts inside it.
void ReflowScheduleHourFromItem(int AItemID, const TDateTime &ANewStartTime);
// The same on the caller's connection and transaction; true when rows were written.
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
