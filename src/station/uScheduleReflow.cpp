#include "uScheduleReflow.h"

#include "uCartPlayPlan.h"
#include "uCartPool.h"
#include "uErrors.h"
#include "uScheduleHourRefill.h"
#include "uLogger.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"
#include "uscheduleengine.h"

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

// The pool's rows of the carts that ARows name: what their entries are made of, without a read
// of the whole library.
TCartArray CartsOfRows(TDbConnection &AConn, const TScheduleItemArray &ARows)
{
  QList<int> ids;
  for (const TScheduleItemDef &row : ARows)
    ids.append(row.CartID);
  TCartArray carts;
  LoadCartLibraryRows(AConn, ids, carts);
  return carts;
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
  const TCartArray carts = CartsOfRows(AConn, ARows);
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

namespace {

// How far ahead of a re-timed row the log is read: the rows of its day and the next, which
// is as far as a run of late hours could push.
constexpr std::int64_t RETIME_READ_AHEAD_SEC = 26 * SECS_PER_HOUR;

// The rows a re-timing lays out, each with its planned entry.
struct TRetimeRow {
  TScheduleItemDef Row;
  TBuildEntry Entry;
  // When the row is due: at the anchor of its clock (a hard due: never earlier), or, for the
  // first row of a later hour than the row before it, at the top of its hour (soft: an open
  // top of the hour is filled when it can be filled exactly). Zero: the row follows the one
  // before it.
  TDateTime Due;
  bool Hard = false;
  bool TopOfHour = false;
  // The row on air: it plays at the length and speed it was started with.
  bool Fixed = false;
  bool Added = false;   // filled in from the clock by this re-timing
  THourContext Context; // the show and clock an added row is stored with
};
using TRetimeRows = QList<TRetimeRow>;

// What a re-timing does besides laying the rows out.
struct TRetimeWork {
  bool Fill = false;   // open time before a due row is filled from the clock
  THourShortfall Open; // the most time left open
};

// The row continues the anchored item of the row before it (an advert break's adverts all
// carry the break's anchor).
bool ContinuesAnchoredItem(const TScheduleItemDef &APrevious, const TScheduleItemDef &ARow)
{
  return APrevious.TargetTimeSec == ARow.TargetTimeSec && APrevious.SourceClockItemID == ARow.SourceClockItemID;
}

// Marks when the rows from AFirst + 1 on are due, the row AFirst starting at AStart, up to the
// first row of a later hour (its top of the hour included); returns that row's index (the end
// of the hour being laid out), or the count when there is none. Stored starts decide: a row
// stored in a later hour than the row before it opens that hour.
qsizetype MarkDueRows(TRetimeRows &ARows, qsizetype AFirst, const TDateTime &AStart)
{
  for (qsizetype k = AFirst + 1; k < ARows.size(); ++k) {
    TRetimeRow &row = ARows[k];
    const TDateTime before = k == AFirst + 1 ? AStart : ARows.at(k - 1).Row.StartTime;
    const bool anchored = row.Row.TargetTimeSec >= 0 && !ContinuesAnchoredItem(ARows.at(k - 1).Row, row.Row);
    row.TopOfHour = FloorToHour(row.Row.StartTime) > FloorToHour(before);
    row.Hard = anchored;
    row.Due = anchored ? AnchorTimeOf(row.Row.StartTime, row.Row.TargetTimeSec)
                       : (row.TopOfHour ? FloorToHour(row.Row.StartTime) : TDateTime());
    if (row.TopOfHour)
      return k;
  }
  return ARows.size();
}

// The show and clock of the rows [AFrom, ATo): the last of them that names a clock, else the
// hour's own.
THourContext ContextOfRows(TDbConnection &AConn, const TRetimeRows &ARows, qsizetype AFrom, qsizetype ATo,
                           const TDateTime &AHourStart)
{
  THourContext context;
  for (qsizetype k = ATo - 1; k >= AFrom; --k) {
    const TScheduleItemDef &row = ARows.at(k).Row;
    if (row.ClockID > 0) {
      context.ShowID = row.ShowID;
      context.ShowName = row.ShowName;
      context.ClockID = row.ClockID;
      context.ClockName = row.ClockName;
      return context;
    }
  }
  ResolveHourContext(AConn, AHourStart, context);
  return context;
}

// Live mode plays only rows with a cart: a row without one (an advert break that found no
// adverts, a break) is passed over, and the row after it follows at once. Measuring or filling
// the open time of the hour on air, such a row therefore takes no time, so the time it held is
// filled rather than left silent; it stays in the log, at 0 s.
template <class TRow> void TakesNoAirTime(TRow &ARow)
{
  ARow.DurationSec = 0;
  ARow.SourceDurationSec = 0;
}

void TakesNoAirTime(TRetimeRow &ARow)
{
  TakesNoAirTime(ARow.Row);
  TakesNoAirTime(ARow.Entry);
}

// A row the fill adds, in the hour's show and clock.
TRetimeRow AddedRow(const TBuildEntry &AEntry, const THourContext &AContext)
{
  TRetimeRow added;
  added.Added = true;
  added.Entry = AEntry;
  added.Context = AContext;
  added.Row.ItemType = AEntry.ItemType;
  return added;
}

// Lays ARows[AFrom, ATo) back to back from AStart and returns where the last one ends.
TDateTime LayBlock(TRetimeRows &ARows, qsizetype AFrom, qsizetype ATo, bool AAdjusted, const TDateTime &AStart)
{
  TDateTime cursor = AStart;
  for (qsizetype k = AFrom; k < ATo; ++k) {
    TRetimeRow &row = ARows[k];
    row.Row.StartTime = cursor;
    if (!row.Fixed)
      ApplyEntryTiming(row.Row, row.Entry, AAdjusted || row.Added);
    cursor = cursor.AddSecs(std::max(row.Row.DurationSec, 0));
  }
  return cursor;
}

// Where a due row starts when the rows before it end at AEnd: at its time, unless they end
// within the tolerance of it or after it; then as soon as they end.
TDateTime DueStart(const TDateTime &AEnd, const TDateTime &ADue)
{
  return AEnd.SecsTo(ADue) > ANCHOR_TOLERANCE_SEC ? ADue : AEnd;
}

// Lays ARows[AFirst, AEnd) out from AStart, AHourEnd being when the row AEnd is due: each row
// that is due at an anchor starts at its time (DueStart), and the runs of rows between are
// stretched by one common factor to end on the due row after them when the songs' limits allow,
// else laid back to back with their stored lengths. A run that cannot reach the due row after
// it leaves the time before it open, or has it filled from the clock (AWork.Fill); rows the
// fill adds are inserted into ARows. Returns where the last row ends and moves AEnd past the
// added rows.
TDateTime LayHour(TDbConnection &AConn, TRetimeRows &ARows, qsizetype AFirst, qsizetype &AEnd,
                  const TDateTime &AStart, const TDateTime &AHourEnd, bool AHardEnd, TRetimeWork &AWork)
{
  TDateTime blockStart = AStart;
  TDateTime cursor = AStart;
  qsizetype i = AFirst;
  while (i < AEnd) {
    qsizetype j = i + 1;
    while (j < AEnd && ARows.at(j).Due.IsZero())
      ++j;
    const TDateTime blockEnd = j < AEnd ? ARows.at(j).Due : AHourEnd;
    const bool hardEnd = j < AEnd ? ARows.at(j).Hard : AHardEnd;
    const std::int64_t target = blockStart.SecsTo(blockEnd);
    TBuildEntryArray block;
    for (qsizetype k = i; k < j; ++k)
      block.append(ARows.at(k).Entry);
    const bool adjusted = target > 0 && target <= INT32_MAX && TryApplyUniformTimingAdjustment(block, int(target));
    for (qsizetype k = i; k < j; ++k)
      ARows[k].Entry = block.at(k - i);
    cursor = LayBlock(ARows, i, j, adjusted, blockStart);
    if (AWork.Fill && cursor.SecsTo(blockEnd) > ANCHOR_TOLERANCE_SEC && target <= INT32_MAX) {
      const qsizetype kept = block.size();
      const TDateTime hourStart = FloorToHour(blockEnd.AddSecs(-1));
      const THourContext context = ContextOfRows(AConn, ARows, i, j, hourStart);
      TBuildEntryArray filled = block;
      if (FillBlockFromClock(AConn, hourStart, context.ClockID, blockStart, filled, int(target), hardEnd) > 0) {
        // The block's rows as the fill timed them, then the songs it added.
        for (qsizetype k = 0; k < kept; ++k)
          ARows[i + k].Entry = filled.at(k);
        for (qsizetype k = kept; k < filled.size(); ++k) {
          ARows.insert(j++, AddedRow(filled.at(k), context));
          ++AEnd;
        }
        cursor = LayBlock(ARows, i, j, true, blockStart);
      }
    }
    const std::int64_t open = cursor.SecsTo(blockEnd);
    if (open > ANCHOR_TOLERANCE_SEC && open > AWork.Open.Seconds) {
      AWork.Open.Seconds = int(std::min<std::int64_t>(open, INT32_MAX));
      AWork.Open.ShortOf = blockEnd;
    }
    if (j < AEnd)
      blockStart = DueStart(cursor, blockEnd);
    i = j;
  }
  return cursor;
}

} // namespace

TDateTime AnchorTimeOf(const TDateTime &AStartTime, int ATargetTimeSec)
{
  if (ATargetTimeSec < 0 || AStartTime.IsZero())
    return TDateTime();
  // A re-timing never stores an anchored row more than the tolerance before its anchor, but
  // may push it late, past its hour too: its anchor is the latest time at that second of an
  // hour that is not after its start (plus the tolerance).
  const TDateTime latest = AStartTime.AddSecs(ANCHOR_TOLERANCE_SEC);
  TDateTime anchor = FloorToHour(latest).AddSecs(std::min(ATargetTimeSec, int(SECS_PER_HOUR) - 1));
  if (anchor > latest)
    anchor = anchor.AddSecs(-SECS_PER_HOUR);
  return anchor;
}

bool RetimeScheduleFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime,
                                    TRetimeMode AMode, THourShortfall *AOpen, TDateTime *ALastEnd)
{
  TScheduleItemDef item;
  if (!TryLoadScheduleItemInternal(AConn, AItemID, item))
    return false;
  const TDateTime newStart = RoundToWholeSecond(ANewStartTime);
  if (newStart >= FloorToHour(item.StartTime).AddSecs(2 * SECS_PER_HOUR)) {
    // Not a late start but an old row started by hand: the log after it is not moved.
    LogInfo(LOG_AREA, QStringLiteral("Row %1 started more than an hour after its hour %2; the log keeps its timing.")
                          .arg(AItemID)
                          .arg(DateTimeToISO(FloorToHour(item.StartTime))));
    return false;
  }

  // The row starts where it really started; every row that has not aired follows it: the rows
  // after it, and the rows before it whose time had not come yet (the hour before ran short,
  // or the row was started ahead of them). Rows before its real start are what aired and stay
  // as they are.
  TScheduleItemArray range;
  LoadScheduleItemsInRangeInternal(AConn, std::min(newStart, item.StartTime),
                                   std::max(newStart, item.StartTime).AddSecs(RETIME_READ_AHEAD_SEC), range);
  qsizetype at = -1;
  for (qsizetype k = 0; k < range.size() && at < 0; ++k)
    if (range.at(k).ID == AItemID)
      at = k;
  if (at < 0)
    return false;
  const TCartArray carts = CartsOfRows(AConn, range);
  TRetimeRows rows;
  TScheduleItemArray passed; // rows without a cart that the started row was stored after
  for (qsizetype k = 0; k < range.size(); ++k) {
    if (k != at && (k < at && range.at(k).StartTime < newStart))
      continue;
    if (k < at && range.at(k).CartID < 1) {
      // Live mode passed over it (it plays only rows with a cart): it aired for no time, where
      // the started row began, and the rows after it follow the started row at once.
      TScheduleItemDef none = range.at(k);
      none.StartTime = newStart;
      TakesNoAirTime(none);
      passed.append(none);
      continue;
    }
    TRetimeRow row;
    row.Row = range.at(k);
    InitEntryFromScheduleItem(carts, row.Row, row.Entry);
    if (k == at) {
      if (AMode != rmReflow) {
        row.Fixed = true;
        row.Entry.DurationSec = std::max(row.Row.DurationSec, 0);
        row.Entry.SourceDurationSec = row.Entry.DurationSec;
        row.Entry.CanTimeStretch = false;
      }
      rows.prepend(row);
    } else {
      if (AMode != rmReflow && row.Row.CartID < 1)
        TakesNoAirTime(row);
      rows.append(row);
    }
  }

  // The row's hour first, up to the first row of the next hour; then, as long as that row
  // moves, its hour, and so on.
  TRetimeWork work;
  work.Fill = AMode == rmFill;
  qsizetype first = 0;
  TDateTime start = newStart;
  TDateTime end = newStart;
  qsizetype laid = 0;
  while (first < rows.size()) {
    qsizetype next = MarkDueRows(rows, first, start);
    const bool found = next < rows.size();
    const TDateTime hourEnd = found ? rows.at(next).Due : FloorToHour(start).AddSecs(SECS_PER_HOUR);
    end = LayHour(AConn, rows, first, next, start, hourEnd, found && rows.at(next).Hard, work);
    laid = next;
    if (AMode == rmSurvey || !found)
      break;
    const TDateTime nextStart = DueStart(end, hourEnd);
    if (nextStart == rows.at(next).Row.StartTime)
      break;
    work.Fill = false;
    first = next;
    start = nextStart;
  }
  if (AOpen != nullptr)
    *AOpen = work.Open;
  if (ALastEnd != nullptr)
    *ALastEnd = end;
  if (AMode == rmSurvey)
    return true;

  for (const TScheduleItemDef &row : passed)
    UpdateScheduleTimingInternal(AConn, row);
  TScheduleRowWriter writer(AConn);
  for (qsizetype k = 0; k < laid; ++k) {
    const TRetimeRow &row = rows.at(k);
    if (row.Added)
      InsertScheduleEntry(writer, row.Row.StartTime, row.Entry, row.Context);
    else
      UpdateScheduleTimingInternal(AConn, row.Row);
  }
  writer.Flush();
  return true;
}

bool ReflowScheduleHourFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime)
{
  return RetimeScheduleFromItemInternal(AConn, AItemID, ANewStartTime, rmReflow);
}

namespace {

// The public re-timings: their own connection and transaction; the older table follows every
// day the re-timing touched.
bool RetimeScheduleFromItem(int AItemID, const TDateTime &ANewStartTime, TRetimeMode AMode, THourShortfall *AOpen)
{
  if (AItemID < 1 || !(ANewStartTime > TDateTime()))
    return false;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TScheduleItemDef item;
  if (!TryLoadScheduleItemInternal(conn, AItemID, item))
    return false;
  TDateTime end;
  if (!RetimeScheduleFromItemInternal(conn, AItemID, ANewStartTime, AMode, AOpen, &end))
    return false;
  if (AMode == rmSurvey)
    return true;
  const TDateTime first = std::min(item.StartTime, RoundToWholeSecond(ANewStartTime)).DateOnly();
  SyncLegacyScheduleRange(conn, first, std::max(end, item.StartTime).DateOnly().AddDays(1));
  conn.Commit();
  return true;
}

} // namespace

void ReflowScheduleHourFromItem(int AItemID, const TDateTime &ANewStartTime)
{
  RetimeScheduleFromItem(AItemID, ANewStartTime, rmReflow, nullptr);
}

void RefillScheduleHourFromItem(int AItemID, const TDateTime &AStartTime)
{
  RetimeScheduleFromItem(AItemID, AStartTime, rmFill, nullptr);
}

THourShortfall ScheduleHourShortfall(int AItemID, const TDateTime &AStartTime)
{
  THourShortfall open;
  RetimeScheduleFromItem(AItemID, AStartTime, rmSurvey, &open);
  return open;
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
