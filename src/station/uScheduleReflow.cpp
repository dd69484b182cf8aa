#include "uScheduleReflow.h"

#include "uCartPlayPlan.h"
#include "uCartPool.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <cmath>

namespace tarvo {

namespace {

constexpr std::int64_t SECS_PER_HOUR = 3600;

const QString LOG_AREA = QStringLiteral("schedule");

// Rates are stored as REAL; a difference below this is the same rate.
constexpr double RATE_TOLERANCE = 1e-6;

// Start times are whole seconds in the log; a start taken from the clock is rounded so that
// the rows laid from it end on the hour as stored.
TDateTime RoundToWholeSecond(const TDateTime &AValue)
{
  return TDateTime::FromMSecs(RoundHalfEven(double(AValue.MSecs()) / 1000.0) * 1000);
}

// The cart's Intro Start (its cue or trim-in), seconds of its file; 0 without the cart.
double CartIntroStartSec(TDbConnection &AConn, int ACartID)
{
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT COALESCE(intro_start_sec, 0) FROM carts WHERE id = :id"),
             {{QStringLiteral(":id"), ACartID}});
  return query.Next() ? std::max(0.0, query.AsFloat(0, 0.0)) : 0.0;
}

// The rows of the hour from the row AItemID to the end, with one planned entry each; false
// when the row is not in that hour.
bool LoadHourFromItem(TDbConnection &AConn, int AItemID, const TDateTime &AHourStart, TScheduleItemArray &ARows,
                      TBuildEntryArray &AEntries)
{
  TScheduleItemArray hour;
  LoadScheduleItemsInRangeInternal(AConn, AHourStart, AHourStart.AddSecs(SECS_PER_HOUR), hour);
  qsizetype first = -1;
  for (qsizetype i = 0; i < hour.size() && first < 0; ++i)
    if (hour.at(i).ID == AItemID)
      first = i;
  if (first < 0)
    return false;
  ARows = hour.mid(first);
  TCartArray carts;
  LoadCartLibrary(AConn, carts);
  AEntries.clear();
  for (const TScheduleItemDef &row : ARows) {
    TBuildEntry entry;
    InitEntryFromScheduleItem(carts, row, entry);
    AEntries.append(entry);
  }
  return true;
}

// The timing of one re-timed row. With an adjusted hour the row takes its entry's length and
// rate; its note is kept unless it is empty or a stretch note and the timing changed, in which
// case it states the new stretch (or nothing). A marker never has a length.
void ApplyEntryTiming(TScheduleItemDef &ARow, const TBuildEntry &AEntry, bool AAdjusted)
{
  if (AAdjusted) {
    const int duration = std::max(AEntry.DurationSec, 0);
    const double rate = AEntry.PlaybackRate > 0 ? AEntry.PlaybackRate : 1.0;
    const int source = StoredSourceDurationSec(AEntry);
    const bool changed = duration != ARow.DurationSec || source != ARow.SourceDurationSec ||
                         std::fabs(rate - ARow.PlaybackRate) > RATE_TOLERANCE;
    const QString stored = TrimText(ARow.Notes);
    if (changed && (stored.isEmpty() || IsTimeStretchNote(stored)))
      ARow.Notes = TrimText(AEntry.Notes);
    ARow.DurationSec = duration;
    ARow.PlaybackRate = rate;
    ARow.SourceDurationSec = source;
  }
  if (ARow.ItemType == ITEM_TYPE_MARKER) {
    ARow.DurationSec = 0;
    ARow.SourceDurationSec = 0;
    ARow.PlaybackRate = 1.0;
  }
}

// Lays ARows back to back from AStart and writes their timing; returns the row AItemID as
// written through AWritten when it is among them.
void WriteRowsFrom(TDbConnection &AConn, TScheduleItemArray &ARows, const TBuildEntryArray &AEntries, bool AAdjusted,
                   const TDateTime &AStart, int AItemID = 0, TScheduleItemDef *AWritten = nullptr)
{
  TDateTime cursor = AStart;
  for (qsizetype i = 0; i < ARows.size(); ++i) {
    TScheduleItemDef &row = ARows[i];
    row.StartTime = cursor;
    ApplyEntryTiming(row, AEntries.at(i), AAdjusted);
    UpdateScheduleTimingInternal(AConn, row);
    if (AWritten && row.ID == AItemID)
      *AWritten = row;
    cursor = cursor.AddSecs(row.DurationSec);
  }
}

} // namespace

bool IsTimeStretchNote(const QString &ANotes)
{
  const QString note = TrimText(ANotes);
  return note.startsWith(QStringLiteral("Time stretch ")) || note.startsWith(QStringLiteral("Time shrink "));
}

void InitEntryFromScheduleItem(const TCartArray &ACarts, const TScheduleItemDef &AScheduleItem, TBuildEntry &AEntry)
{
  AEntry = TBuildEntry();
  const int cartIndex = AScheduleItem.CartID > 0 ? FindCartIndexByID(ACarts, AScheduleItem.CartID) : -1;
  if (cartIndex >= 0) {
    InitEntryFromCart(AEntry, ACarts.at(cartIndex), AScheduleItem.SourceClockItemID, false,
                      AScheduleItem.TargetTimeSec);
    return;
  }
  // No cart, or a cart kept out of scheduling: the row as stored, never stretched.
  AEntry.ItemType = NormalizeItemType(AScheduleItem.ItemType);
  if (AEntry.ItemType == ITEM_TYPE_CATEGORY)
    AEntry.ItemType = ITEM_TYPE_BREAK;
  AEntry.MarkerType =
      AEntry.ItemType == ITEM_TYPE_MARKER ? NormalizeMarkerType(AScheduleItem.MarkerType) : QString();
  AEntry.CartID = AScheduleItem.CartID;
  AEntry.Title = AScheduleItem.Title;
  AEntry.Artist = AScheduleItem.Artist;
  AEntry.Category = AScheduleItem.Category;
  AEntry.DurationSec = std::max(AScheduleItem.DurationSec, 0);
  AEntry.SourceDurationSec = std::max(AScheduleItem.SourceDurationSec, 0);
  if (AEntry.SourceDurationSec < 1)
    AEntry.SourceDurationSec = AEntry.DurationSec;
  AEntry.PlaybackRate = 1.0;
  AEntry.TargetTimeSec = AScheduleItem.TargetTimeSec;
  AEntry.SourceClockItemID = AScheduleItem.SourceClockItemID;
  AEntry.VoiceTrackCartID = std::max(AScheduleItem.VoiceTrackCartID, 0);
}

bool ReflowScheduleHourFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime)
{
  TScheduleItemDef item;
  if (!TryLoadScheduleItemInternal(AConn, AItemID, item))
    return false;
  const TDateTime hourStart = FloorToHour(item.StartTime);
  const TDateTime hourEnd = hourStart.AddSecs(SECS_PER_HOUR);
  const TDateTime newStart = RoundToWholeSecond(ANewStartTime);
  if (newStart >= hourEnd)
    return false;
  if (newStart < hourStart) {
    LogInfo(LOG_AREA, QStringLiteral("Row %1 started %2 s ahead of its hour %3; the hour keeps its planned timing.")
                          .arg(AItemID)
                          .arg(newStart.SecsTo(hourStart))
                          .arg(DateTimeToISO(hourStart)));
    return false;
  }

  TScheduleItemArray rows;
  TBuildEntryArray entries;
  if (!LoadHourFromItem(AConn, AItemID, hourStart, rows, entries))
    return false;
  const std::int64_t target = newStart.SecsTo(hourEnd);
  const bool adjusted = target > 0 && TryApplyUniformTimingAdjustment(entries, int(target));
  WriteRowsFrom(AConn, rows, entries, adjusted, newStart);
  return true;
}

void ReflowScheduleHourFromItem(int AItemID, const TDateTime &ANewStartTime)
{
  if (AItemID < 1 || !(ANewStartTime > TDateTime()))
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TScheduleItemDef item;
  if (!TryLoadScheduleItemInternal(conn, AItemID, item))
    return;
  if (!ReflowScheduleHourFromItemInternal(conn, AItemID, ANewStartTime))
    return;
  SyncLegacyScheduleDay(conn, item.StartTime);
  conn.Commit();
}

void ReflowScheduleHourAfterVoiceTrackSave(TDbConnection &AConn, TScheduleItemDef &AIncomingItem)
{
  if (AIncomingItem.ID < 1 || AIncomingItem.VoiceTrackCartID < 1)
    return;
  const TDateTime hourStart = FloorToHour(AIncomingItem.StartTime);
  const TDateTime hourEnd = hourStart.AddSecs(SECS_PER_HOUR);

  TScheduleItemDef outgoing;
  if (!TryLoadPreviousCartScheduleItemInternal(AConn, AIncomingItem.StartTime, AIncomingItem.ID, outgoing))
    return;
  // The voice track replaces whatever linked the two items automatically.
  DeleteAutoLinksBetweenInternal(AConn, outgoing.StartTime, AIncomingItem.StartTime);
  // The voice track's start is a second of the outgoing item's file at normal speed: live
  // mode hears it when the outgoing row, started at its cue or trim-in, reaches that second at
  // its own rate, and the incoming row the next-start seconds after that.
  const double voiceTrackAt = OnAirSecondsToFilePoint(std::max(AIncomingItem.VoiceTrackStartSec, 0),
                                                      CartIntroStartSec(AConn, outgoing.CartID), outgoing.PlaybackRate);
  const TDateTime newStart = RoundToWholeSecond(
      outgoing.StartTime.AddMSecs(static_cast<std::int64_t>(std::llround(voiceTrackAt * 1000.0)))
          .AddSecs(std::max(AIncomingItem.VoiceTrackNextStartSec, 0)));

  TScheduleItemArray rows;
  TBuildEntryArray entries;
  if (!LoadHourFromItem(AConn, AIncomingItem.ID, hourStart, rows, entries))
    return;
  const std::int64_t target = RoundHalfEven(double(newStart.MSecsTo(hourEnd)) / 1000.0);
  if (target < 1)
    throw ETarvoError(MSG_VOICE_TRACK_PAST_HOUR);
  if (!TryApplyUniformTimingAdjustment(entries, int(std::min<std::int64_t>(target, INT32_MAX))))
    throw ETarvoError(MSG_VOICE_TRACK_CANNOT_FIT);
  WriteRowsFrom(AConn, rows, entries, true, newStart, AIncomingItem.ID, &AIncomingItem);
}

} // namespace tarvo
