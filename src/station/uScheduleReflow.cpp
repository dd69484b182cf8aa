#include "uScheduleReflow.h"

#include "uCartPlayPlan.h"
#include "uCartPool.h"
#include "uErrors.h"
#include "uPlayoutSettings.h"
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
    if (changed && (stored.isEmpty() || IsTimingNote(stored)))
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

} // namespace

TDateTime RoundToWholeSecond(const TDateTime &AValue)
{
  return TDateTime::FromMSecs(RoundHalfEven(double(AValue.MSecs()) / 1000.0) * 1000);
}

bool IsTimingNote(const QString &ANotes)
{
  const QString note = TrimText(ANotes);
  return note.startsWith(QStringLiteral("Time stretch ")) || note.startsWith(QStringLiteral("Time shrink ")) ||
         note == FADE_FOR_NEXT_ROW_NOTE;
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

// How far ahead of a re-timed row the log is read: first a few hours, which hold its hour and
// the first rows of the next; then, when the hours that move run past them, its day and the
// next, which is as far as a run of late hours could push.
constexpr std::int64_t FIRST_READ_AHEAD_SEC = 3 * SECS_PER_HOUR;
constexpr std::int64_t RETIME_READ_AHEAD_SEC = 26 * SECS_PER_HOUR;

// What a re-timing does besides laying the rows out.
struct TRetimeWork {
  // The row the re-timing starts from keeps its stored length and speed (it is on air and
  // plays as it was started, or the presenter's edit comes after it).
  bool KeepStartedRow = false;
  // Rows without a cart after it take no air time: live mode passes them.
  bool CartlessTakesNoTime = false;
  bool Fill = false;   // open time before a due row is filled from the clock
  TCartArray FillPool; // the pool the fills choose from, loaded by the first of them
  bool Write = true;   // false: only measured
  THourShortfall Open; // the most time left open
};

TRetimeWork WorkOf(TRetimeMode AMode)
{
  TRetimeWork work;
  work.KeepStartedRow = AMode != rmReflow;
  work.CartlessTakesNoTime = AMode == rmFill || AMode == rmSurvey || AMode == rmEditOnAir;
  work.Fill = AMode == rmFill;
  work.Write = AMode != rmSurvey;
  return work;
}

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
  bool Started = false; // the row the re-timing starts from
  // It plays at the length and speed it was started with (the row on air).
  bool Fixed = false;
  bool Added = false;     // filled in from the clock by this re-timing
  bool Droppable = false; // may be taken out to keep a later row on its time
  bool Dropped = false;   // taken out: deleted when the re-timing is written
  // Laid with its entry's timing even in a run that is not stretched: a song cut to end on
  // the row after it, which is due at a fixed time (it ends there wherever the rows before it
  // leave it, and live mode fades it out), or such a song played whole again.
  bool TakesEntryTiming = false;
  int FullSec = 0; // the length the row's cart plays uncut
  THourContext Context; // the show and clock an added row is stored with
};
using TRetimeRows = QList<TRetimeRow>;

// The row continues the anchored item of the row before it (an advert break's adverts all
// carry the break's anchor).
bool ContinuesAnchoredItem(const TScheduleItemDef &APrevious, const TScheduleItemDef &ARow)
{
  return APrevious.TargetTimeSec == ARow.TargetTimeSec && APrevious.SourceClockItemID == ARow.SourceClockItemID;
}

// Marks when the rows from AFirst + 1 on are due, up to the first row of a later hour of the
// log than the row before it (its top of the hour included); returns that row's index (the end
// of the hour being laid out), or the count when there is none. The hour a row belongs to
// decides, not where it stands now: a row that aired ahead of its hour, or was pushed past
// it, stays in its own.
qsizetype MarkDueRows(TRetimeRows &ARows, qsizetype AFirst)
{
  qsizetype before = AFirst;
  for (qsizetype k = AFirst + 1; k < ARows.size(); ++k) {
    TRetimeRow &row = ARows[k];
    if (row.Dropped)
      continue;
    const bool anchored = row.Row.TargetTimeSec >= 0 && !ContinuesAnchoredItem(ARows.at(before).Row, row.Row);
    row.TopOfHour = row.Row.HourStart > ARows.at(before).Row.HourStart;
    row.Hard = anchored;
    row.Due = anchored ? AnchorTimeOf(row.Row.StartTime, row.Row.TargetTimeSec)
                       : (row.TopOfHour ? row.Row.HourStart : TDateTime());
    if (row.TopOfHour)
      return k;
    before = k;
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

// The row a re-timing starts from as its player plays it (APlays): at the player's rate, for
// the length the player plays (without one, what its cart plays at that rate). A song cut for
// the row after it keeps its cut length: live mode fades it out there.
void TakeTimingAsItPlays(TRetimeRow &ARow, const TRowOnAir &APlays)
{
  TScheduleItemDef &row = ARow.Row;
  const QString stored = TrimText(row.Notes);
  if (APlays.PlaybackRate <= 0 || stored == FADE_FOR_NEXT_ROW_NOTE)
    return;
  const bool sameRate = std::fabs(APlays.PlaybackRate - row.PlaybackRate) <= RATE_TOLERANCE;
  int duration = APlays.DurationSec;
  if (duration <= 0) {
    if (sameRate || ARow.Entry.Markers.DurationSec <= 0)
      return;
    duration = CartPlayingLengthSec(ARow.Entry.ItemType, ARow.Entry.Markers, APlays.PlaybackRate);
  }
  if (sameRate && duration == row.DurationSec)
    return;
  row.DurationSec = duration;
  row.PlaybackRate = APlays.PlaybackRate;
  if (stored.isEmpty() || IsTimingNote(stored))
    row.Notes = std::fabs(APlays.PlaybackRate - 1.0) > RATE_TOLERANCE && ARow.Entry.SourceDurationSec > 0
                    ? TimeStretchNote(ARow.Entry.SourceDurationSec, duration)
                    : QString();
}

// A row the fill adds, in the hour's show and clock.
TRetimeRow AddedRow(const TBuildEntry &AEntry, const THourContext &AContext, const TDateTime &AHourStart)
{
  TRetimeRow added;
  added.Added = true;
  added.Entry = AEntry;
  added.Context = AContext;
  added.Row.ItemType = AEntry.ItemType;
  added.Row.HourStart = AHourStart;
  return added;
}

bool IsAutoLinkRow(const TScheduleItemDef &ARow)
{
  return ARow.ItemType == ITEM_TYPE_JINGLE && TrimText(ARow.Notes) == AUTO_LINK_NOTE;
}

// Lays ARows[AFrom, ATo) back to back from AStart and returns where the last one ends; rows
// taken out take no time.
TDateTime LayBlock(TRetimeRows &ARows, qsizetype AFrom, qsizetype ATo, bool AAdjusted, const TDateTime &AStart)
{
  TDateTime cursor = AStart;
  for (qsizetype k = AFrom; k < ATo; ++k) {
    TRetimeRow &row = ARows[k];
    if (row.Dropped)
      continue;
    row.Row.StartTime = cursor;
    if (!row.Fixed || row.TakesEntryTiming)
      ApplyEntryTiming(row.Row, row.Entry, AAdjusted || row.Added || row.TakesEntryTiming);
    cursor = cursor.AddSecs(std::max(row.Row.DurationSec, 0));
  }
  return cursor;
}

// The planned entries of the rows of [AFrom, ATo) that stay, and the index of each.
TBuildEntryArray StayingEntries(const TRetimeRows &ARows, qsizetype AFrom, qsizetype ATo, QList<qsizetype> &AIndexes)
{
  TBuildEntryArray entries;
  AIndexes.clear();
  for (qsizetype k = AFrom; k < ATo; ++k) {
    if (ARows.at(k).Dropped)
      continue;
    entries.append(ARows.at(k).Entry);
    AIndexes.append(k);
  }
  return entries;
}

void StoreEntries(TRetimeRows &ARows, const TBuildEntryArray &AEntries, const QList<qsizetype> &AIndexes)
{
  for (qsizetype k = 0; k < AIndexes.size(); ++k)
    ARows[AIndexes.at(k)].Entry = AEntries.at(k);
}

// The shortest the entries can last when every eligible song plays at one common speed within
// the limits of all of them.
std::int64_t ShortestUniformLength(const TBuildEntryArray &AEntries)
{
  TStretchTotals totals;
  for (const TBuildEntry &entry : AEntries)
    totals.Add(entry);
  const auto common = static_cast<std::int64_t>(std::ceil(double(totals.Eligible) * totals.LowestFactor - 1e-6));
  return totals.Fixed + std::max(common, totals.EligibleShortest);
}

// A run that ends late whatever is taken out: its songs shrink by one common speed as far as
// their limits allow, so the row after it is as little late as it can be. False (and the
// entries unstretched) when no common speed shortens them.
bool ShrinkAsFarAsAllowed(TBuildEntryArray &AEntries)
{
  ResetTimingAdjustments(AEntries);
  const std::int64_t natural = TotalBuildDuration(AEntries);
  for (std::int64_t target = ShortestUniformLength(AEntries); target > 0 && target < natural; ++target)
    if (target <= INT32_MAX && TryApplyUniformTimingAdjustment(AEntries, int(target)))
      return true;
  ResetTimingAdjustments(AEntries);
  return false;
}

// The latest row of [AFrom, ATo) that may be taken out to keep the row after the run on its
// time; -1 when none may.
qsizetype LatestDroppable(const TRetimeRows &ARows, qsizetype AFrom, qsizetype ATo)
{
  for (qsizetype k = ATo - 1; k >= AFrom; --k) {
    const TRetimeRow &row = ARows.at(k);
    if (row.Droppable && !row.Dropped && !row.Started && !row.Fixed && !row.Added && row.Due.IsZero())
      return k;
  }
  return -1;
}

// The row that stays next to AIndex in ADirection (-1 or +1); -1 when none.
qsizetype StayingNeighbour(const TRetimeRows &ARows, qsizetype AIndex, int ADirection)
{
  for (qsizetype k = AIndex + ADirection; k >= 0 && k < ARows.size(); k += ADirection)
    if (!ARows.at(k).Dropped)
      return k;
  return -1;
}

// Takes the row AIndex out, and with it an automatic link beside it that no longer stands
// between two songs (a link only ever joins two songs).
void DropRow(TRetimeRows &ARows, qsizetype AIndex)
{
  ARows[AIndex].Dropped = true;
  const auto isSong = [&ARows](qsizetype AAt) {
    return AAt >= 0 && ARows.at(AAt).Row.ItemType == ITEM_TYPE_SONG && ARows.at(AAt).Row.CartID > 0;
  };
  for (const int direction : {-1, 1}) {
    const qsizetype link = StayingNeighbour(ARows, AIndex, direction);
    if (link < 0 || !IsAutoLinkRow(ARows.at(link).Row) || ARows.at(link).Started || ARows.at(link).Fixed)
      continue;
    if (!isSong(StayingNeighbour(ARows, link, -1)) || !isSong(StayingNeighbour(ARows, link, 1)))
      ARows[link].Dropped = true;
  }
}

// The run ends with a song cut for the due row after it (its note FADE_FOR_NEXT_ROW_NOTE):
// the rows before it keep their lengths, and it ends on the due row, ATarget seconds after
// the run's start. False when the run has no such song, or when it would not be cut there
// (the rows before it leave more than its whole length, and it is an ordinary song again, or
// they leave it no time, and the run is fitted as any other). A song that may be taken out
// goes when the rows before it leave less than MIN_FILL_SONG_PIECE_SEC.
bool FitCutSongToDue(TRetimeRows &ARows, qsizetype AFrom, qsizetype ATo, std::int64_t ATarget)
{
  qsizetype cut = -1;
  for (qsizetype k = ATo - 1; k >= AFrom && cut < 0; --k)
    if (!ARows.at(k).Dropped)
      cut = k;
  if (cut < 0 || TrimText(ARows.at(cut).Row.Notes) != FADE_FOR_NEXT_ROW_NOTE || ARows.at(cut).FullSec < 1)
    return false;
  TRetimeRow &song = ARows[cut];
  // The rows before it at their own speed.
  QList<qsizetype> indexes;
  TBuildEntryArray block = StayingEntries(ARows, AFrom, ATo, indexes);
  ResetTimingAdjustments(block);
  std::int64_t before = 0;
  for (qsizetype k = 0; k + 1 < indexes.size(); ++k) {
    const TRetimeRow &row = ARows.at(indexes.at(k));
    before += std::max(row.Fixed ? row.Row.DurationSec : block.at(k).DurationSec, 0);
  }
  const std::int64_t room = ATarget - before;
  if (room > song.FullSec) {
    song.Entry.Notes.clear(); // played whole again: fitted like any song
    song.TakesEntryTiming = true;
    return false;
  }
  if (room < MIN_FILL_SONG_PIECE_SEC && song.Droppable && !song.Started && !song.Fixed) {
    // Too little of it would air: it goes, and the time is fitted without it.
    DropRow(ARows, cut);
    return false;
  }
  if (room < 1)
    return false;
  StoreEntries(ARows, block, indexes);
  song.TakesEntryTiming = true;
  song.Entry.DurationSec = int(room);
  song.Entry.PlaybackRate = 1.0;
  song.Entry.CanTimeStretch = false;
  song.Entry.Notes = FADE_FOR_NEXT_ROW_NOTE;
  return true;
}

// Lays the run ARows[AFrom, ATo) out from AStart to end on ADue, the time the row after it is
// due (AHardDue: at an anchor of its clock, never earlier). A run that is too long shrinks
// within its songs' limits, then loses the rows that may be taken out, latest first; what is
// still too long makes the row after it late. A run that cannot reach ADue leaves the time
// before it open, or, with AWork.Fill, has it filled from the clock: the rows the fill adds are
// inserted into ARows, moving ATo and AEnd past them. Returns where the run ends.
TDateTime FitRun(TDbConnection &AConn, TRetimeRows &ARows, qsizetype AFrom, qsizetype &ATo, qsizetype &AEnd,
                 const TDateTime &AStart, const TDateTime &ADue, bool AHardDue, TRetimeWork &AWork)
{
  const std::int64_t target = AStart.SecsTo(ADue);
  bool adjusted = false;
  QList<qsizetype> indexes;
  if (AHardDue && FitCutSongToDue(ARows, AFrom, ATo, target))
    return LayBlock(ARows, AFrom, ATo, true, AStart);
  for (;;) {
    TBuildEntryArray block = StayingEntries(ARows, AFrom, ATo, indexes);
    if (target > 0 && target <= INT32_MAX && TryApplyUniformTimingAdjustment(block, int(target))) {
      StoreEntries(ARows, block, indexes);
      adjusted = true;
      break;
    }
    const std::int64_t over = ShortestUniformLength(block) - target;
    if (over <= ANCHOR_TOLERANCE_SEC) {
      // Short, or too long by no more than a second or two even at its songs' limits: then as
      // short as they allow, so the row due after it is that little late.
      if (over > 0) {
        adjusted = ShrinkAsFarAsAllowed(block);
        StoreEntries(ARows, block, indexes);
      }
      break;
    }
    const qsizetype drop = LatestDroppable(ARows, AFrom, ATo);
    if (drop < 0) {
      adjusted = ShrinkAsFarAsAllowed(block);
      StoreEntries(ARows, block, indexes);
      break;
    }
    DropRow(ARows, drop);
  }
  TDateTime cursor = LayBlock(ARows, AFrom, ATo, adjusted, AStart);
  if (!AWork.Fill || cursor.SecsTo(ADue) <= ANCHOR_TOLERANCE_SEC || target > INT32_MAX)
    return cursor;

  TBuildEntryArray filled = StayingEntries(ARows, AFrom, ATo, indexes);
  const qsizetype kept = filled.size();
  const TDateTime hourStart = ARows.at(AFrom).Row.HourStart;
  const THourContext context = ContextOfRows(AConn, ARows, AFrom, ATo, hourStart);
  // What was taken out of the hour (by the presenter, or by this re-timing) is not brought back.
  QList<int> removed = LoadRemovedCartsInternal(AConn, hourStart);
  for (const TRetimeRow &row : ARows)
    if (row.Dropped && row.Row.CartID > 0)
      removed.append(row.Row.CartID);
  if (FillBlockFromClock(AConn, hourStart, context.ClockID, AStart, filled, int(target), AHardDue, removed,
                         &AWork.FillPool) > 0) {
    // The run's rows as the fill timed them, then the rows it added.
    for (qsizetype k = 0; k < kept; ++k)
      ARows[indexes.at(k)].Entry = filled.at(k);
    for (qsizetype k = kept; k < filled.size(); ++k) {
      ARows.insert(ATo++, AddedRow(filled.at(k), context, hourStart));
      ++AEnd;
    }
    cursor = LayBlock(ARows, AFrom, ATo, true, AStart);
  }
  return cursor;
}

// Lays ARows[AFirst, AEnd) out from AStart, AHourEnd being when the row AEnd is due: each row
// that is due at an anchor starts at its time (DueStart), and each run of rows before a due
// row is fitted to it (FitRun). Returns where the last row ends and moves AEnd past the rows
// a fill added.
TDateTime LayHour(TDbConnection &AConn, TRetimeRows &ARows, qsizetype AFirst, qsizetype &AEnd,
                  const TDateTime &AStart, const TDateTime &AHourEnd, bool AHardEnd, TRetimeWork &AWork)
{
  TDateTime blockStart = AStart;
  TDateTime cursor = AStart;
  qsizetype i = AFirst;
  while (i < AEnd) {
    qsizetype j = i + 1;
    while (j < AEnd && (ARows.at(j).Dropped || ARows.at(j).Due.IsZero()))
      ++j;
    const TDateTime blockEnd = j < AEnd ? ARows.at(j).Due : AHourEnd;
    const bool hardEnd = j < AEnd ? ARows.at(j).Hard : AHardEnd;
    cursor = FitRun(AConn, ARows, i, j, AEnd, blockStart, blockEnd, hardEnd, AWork);
    const std::int64_t open = cursor.SecsTo(blockEnd);
    if (-open > AWork.Open.LateSeconds)
      AWork.Open.LateSeconds = int(std::min<std::int64_t>(-open, INT32_MAX));
    if (open > ANCHOR_TOLERANCE_SEC && open > AWork.Open.Seconds) {
      AWork.Open.Seconds = int(std::min<std::int64_t>(open, INT32_MAX));
      AWork.Open.ShortOf = blockEnd;
    }
    if (j < AEnd)
      blockStart = DueStart(cursor, blockEnd, hardEnd);
    i = j;
  }
  return cursor;
}

// The clock items among AIDs that name a cart of their own: their rows air that cart in their
// slot and are never taken out.
QSet<int> ItemsWithAFixedCart(TDbConnection &AConn, const QSet<int> &AIDs)
{
  QSet<int> fixed;
  const QList<int> ids = AIDs.values();
  constexpr qsizetype IDS_PER_QUERY = 200;
  for (qsizetype from = 0; from < ids.size(); from += IDS_PER_QUERY) {
    TSqlParams params;
    QStringList names;
    for (qsizetype k = from; k < std::min(ids.size(), from + IDS_PER_QUERY); ++k) {
      names.append(QStringLiteral(":i%1").arg(k - from));
      params.append({names.last(), ids.at(k)});
    }
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT id FROM clock_items WHERE (item_type = 'cart' OR cart_id > 0) AND id IN (%1)")
                   .arg(names.join(QStringLiteral(", "))),
               params);
    while (query.Next())
      fixed.insert(query.AsInt(0));
  }
  return fixed;
}

// Which rows of ARows a re-timing may take out: rows the build or a fill picked (stored so),
// floating, no advert or news, no voice track into them or over their end, and not the cart a
// clock item names.
void MarkDroppableRows(TDbConnection &AConn, TRetimeRows &ARows)
{
  QSet<int> items;
  for (const TRetimeRow &row : ARows)
    if (row.Row.CanDrop && row.Row.SourceClockItemID > 0)
      items.insert(row.Row.SourceClockItemID);
  const QSet<int> fixedCarts = ItemsWithAFixedCart(AConn, items);
  for (qsizetype k = 0; k < ARows.size(); ++k) {
    TRetimeRow &row = ARows[k];
    const TScheduleItemDef &r = row.Row;
    row.Droppable = r.CanDrop && r.CartID > 0 && r.TargetTimeSec < 0 && r.VoiceTrackCartID < 1 &&
                    r.ItemType != ITEM_TYPE_ADVERT && r.ItemType != ITEM_TYPE_NEWS &&
                    !fixedCarts.contains(r.SourceClockItemID);
    // The outgoing row of a voice track: the next cart row that is not an automatic link.
    for (qsizetype n = k + 1; row.Droppable && n < ARows.size(); ++n) {
      const TScheduleItemDef &next = ARows.at(n).Row;
      if (next.CartID < 1 || IsAutoLinkRow(next))
        continue;
      row.Droppable = next.VoiceTrackCartID < 1;
      break;
    }
  }
}

// The rows with a cart that aired before AStart and are stored as ending after it: the row
// AItemID started then, so they aired only until then (the presenter stopped one and started
// the next, or a player ended early) and are stored so. Not for a row led in by a
// voice track, which starts while the row before it still plays.
void EndAiredRowsAt(TDbConnection &AConn, const TDateTime &AStart, int AItemID)
{
  TScheduleItemArray aired;
  LoadScheduleItemsInRangeInternal(AConn, AStart.AddSecs(-SECS_PER_HOUR), AStart, aired);
  for (TScheduleItemDef &row : aired) {
    const TDateTime end = row.StartTime.AddSecs(std::max(row.DurationSec, 0));
    // A second is the rounding of a start to the whole second, not a row cut short.
    if (row.ID == AItemID || row.CartID < 1 || end <= AStart.AddSecs(1))
      continue;
    StoreRowAiredInternal(AConn, row, row.StartTime, int(row.StartTime.SecsTo(AStart)));
  }
}

} // namespace

TDateTime DueStart(const TDateTime &AEnd, const TDateTime &ADue, bool AFixed)
{
  if (AFixed)
    return std::max(AEnd, ADue);
  return AEnd.SecsTo(ADue) > ANCHOR_TOLERANCE_SEC ? ADue : AEnd;
}

TDateTime AnchorTimeOf(const TDateTime &AStartTime, int ATargetTimeSec)
{
  if (ATargetTimeSec < 0 || AStartTime.IsZero())
    return TDateTime();
  // A re-timing never stores an anchored row before its anchor (a log may still hold one up to
  // the tolerance ahead), but may push it late, past its hour too: its anchor is the latest
  // time at that second of an hour that is not after its start (plus the tolerance).
  const TDateTime latest = AStartTime.AddSecs(ANCHOR_TOLERANCE_SEC);
  TDateTime anchor = FloorToHour(latest).AddSecs(std::min(ATargetTimeSec, int(SECS_PER_HOUR) - 1));
  if (anchor > latest)
    anchor = anchor.AddSecs(-SECS_PER_HOUR);
  return anchor;
}

namespace {

// The re-timing of RetimeScheduleFromItemInternal over the rows stored up to AReadAheadSec
// after the row: false, with ARanOut and nothing written, when the hours that move run past
// the rows read.
bool RetimeRowsRead(TDbConnection &AConn, const TScheduleItemDef &AItem, const TDateTime &ANewStart,
                    TRetimeMode AMode, std::int64_t AReadAheadSec, THourShortfall *AOpen, TDateTime *ALastEnd,
                    int APlaceFirstID, const TRowOnAir *AAsItPlays, bool &ARanOut)
{
  TRetimeWork work = WorkOf(AMode);

  // The row starts where it really started; every row that has not aired follows it: the rows
  // after it, and the rows before it whose time had not come yet (the hour before ran short,
  // or the row was started ahead of them). Rows before its real start are what aired and stay
  // as they are.
  TScheduleItemArray range;
  const TDateTime readEnd = std::max(ANewStart, AItem.StartTime).AddSecs(AReadAheadSec);
  LoadScheduleItemsInRangeInternal(AConn, std::min(ANewStart, AItem.StartTime), readEnd, range);
  qsizetype at = -1;
  for (qsizetype k = 0; k < range.size() && at < 0; ++k)
    if (range.at(k).ID == AItem.ID)
      at = k;
  if (at < 0)
    return false;
  const TCartArray carts = CartsOfRows(AConn, range);
  TRetimeRows rows;
  // Rows live mode passed over: the rows without a cart that the started row was stored after
  // (it plays only rows with a cart), and those it names (their carts could not be played).
  // They aired for no time, where the started row began, and the rows after them follow the
  // started row at once.
  TScheduleItemArray passed;
  const QList<int> passedOver = AAsItPlays != nullptr ? AAsItPlays->PassedOverIDs : QList<int>();
  for (qsizetype k = 0; k < range.size(); ++k) {
    if (k != at && passedOver.contains(range.at(k).ID))
      continue; // wherever it stands
    if (k != at && (k < at && range.at(k).StartTime < ANewStart))
      continue;
    if (k < at && range.at(k).CartID < 1) {
      passed.append(range.at(k));
      continue;
    }
    TRetimeRow row;
    row.Row = range.at(k);
    InitEntryFromScheduleItem(carts, row.Row, row.Entry);
    row.FullSec = row.Entry.DurationSec;
    if (k == at) {
      row.Started = true;
      if (work.KeepStartedRow) {
        if (AAsItPlays != nullptr)
          TakeTimingAsItPlays(row, *AAsItPlays);
        row.Fixed = true;
        row.Entry.DurationSec = std::max(row.Row.DurationSec, 0);
        row.Entry.SourceDurationSec = row.Entry.DurationSec;
        row.Entry.CanTimeStretch = false;
      }
      rows.prepend(row);
    } else {
      if (work.CartlessTakesNoTime && row.Row.CartID < 1)
        TakesNoAirTime(row);
      rows.append(row);
    }
  }
  if (APlaceFirstID > 0) {
    // The presenter's row goes where it was put: before the rows already at its time.
    qsizetype k = 0;
    while (k < rows.size() && rows.at(k).Row.ID != APlaceFirstID)
      ++k;
    for (; k > 1 && k < rows.size() && rows.at(k - 1).Row.StartTime == rows.at(k).Row.StartTime; --k)
      rows.swapItemsAt(k - 1, k);
  }
  MarkDroppableRows(AConn, rows);

  // The row's hour first, up to the first row of the next hour; then, as long as that row
  // moves, its hour, and so on.
  const bool fill = work.Fill;
  qsizetype first = 0;
  TDateTime start = ANewStart;
  TDateTime end = ANewStart;
  qsizetype laid = 0;
  while (first < rows.size()) {
    qsizetype next = MarkDueRows(rows, first);
    const bool found = next < rows.size();
    const TDateTime hourEnd = found ? rows.at(next).Due : rows.at(first).Row.HourStart.AddSecs(SECS_PER_HOUR);
    end = LayHour(AConn, rows, first, next, start, hourEnd, found && rows.at(next).Hard, work);
    laid = next;
    if (!found && AReadAheadSec < RETIME_READ_AHEAD_SEC && readEnd < hourEnd.AddSecs(SECS_PER_HOUR)) {
      // The next hour's rows may lie beyond what was read.
      ARanOut = true;
      return false;
    }
    if (!work.Write || !found)
      break;
    const TDateTime nextStart = DueStart(end, hourEnd, rows.at(next).Hard);
    if (nextStart == rows.at(next).Row.StartTime)
      break;
    work.Fill = false;
    first = next;
    start = nextStart;
  }
  work.Fill = fill;
  if (AOpen != nullptr)
    *AOpen = work.Open;
  if (ALastEnd != nullptr)
    *ALastEnd = end;
  if (!work.Write)
    return true;

  QHash<int, TScheduleItemDef> storedByID;
  for (const TScheduleItemDef &row : range)
    storedByID.insert(row.ID, row);
  for (const int id : passedOver) {
    TScheduleItemDef row;
    if (id != AItem.ID && TryLoadScheduleItemInternal(AConn, id, row))
      passed.append(row);
  }
  for (const TScheduleItemDef &row : passed)
    StoreRowAiredInternal(AConn, row, ANewStart, 0);
  TScheduleTimingWriter timing(AConn);
  if (AItem.VoiceTrackCartID < 1)
    EndAiredRowsAt(AConn, ANewStart, AItem.ID);
  TScheduleRowWriter writer(AConn);
  for (qsizetype k = 0; k < laid; ++k) {
    const TRetimeRow &row = rows.at(k);
    if (row.Dropped) {
      if (!row.Added)
        DeleteScheduleItemInternal(AConn, row.Row);
    } else if (row.Added) {
      TBuildEntry entry = row.Entry;
      entry.CanDrop = true; // picked by the fill: a later re-timing may take it out again
      InsertScheduleEntry(writer, row.Row.StartTime, entry, row.Context, row.Row.HourStart);
    } else if (!(row.Row == storedByID.value(row.Row.ID))) {
      timing.Update(row.Row); // only what moved is written
    }
  }
  writer.Flush();
  return true;
}

} // namespace

bool RetimeScheduleFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime,
                                    TRetimeMode AMode, THourShortfall *AOpen, TDateTime *ALastEnd, int APlaceFirstID,
                                    const TRowOnAir *AAsItPlays)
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
  // Most re-timings end within the row's hour and the first row of the next: a few hours are
  // read, and the day ahead only when the hours that move run past them.
  bool ranOut = false;
  const bool laid = RetimeRowsRead(AConn, item, newStart, AMode, FIRST_READ_AHEAD_SEC, AOpen, ALastEnd, APlaceFirstID,
                                   AAsItPlays, ranOut);
  if (!ranOut)
    return laid;
  return RetimeRowsRead(AConn, item, newStart, AMode, RETIME_READ_AHEAD_SEC, AOpen, ALastEnd, APlaceFirstID,
                        AAsItPlays, ranOut);
}

bool ReflowScheduleHourFromItemInternal(TDbConnection &AConn, int AItemID, const TDateTime &ANewStartTime)
{
  return RetimeScheduleFromItemInternal(AConn, AItemID, ANewStartTime, rmReflow);
}

TDateTime RetimeAfterEditInternal(TDbConnection &AConn, const TScheduleItemDef &ASaved, const TRowOnAir &AOnAir)
{
  const TDateTime hourStart = ASaved.HourStart.IsZero() ? FloorToHour(ASaved.StartTime) : ASaved.HourStart;
  TScheduleItemDef onAir;
  if (AOnAir.ItemID > 0 && TryLoadScheduleItemInternal(AConn, AOnAir.ItemID, onAir) && !AOnAir.StartTime.IsZero()) {
    const TDateTime onAirHour = onAir.HourStart;
    if (hourStart < onAirHour)
      return TDateTime(); // that hour has aired
    TDateTime end;
    if (hourStart == onAirHour) {
      // From the row on air as it plays: what aired before it stays, the saved row follows it.
      RetimeScheduleFromItemInternal(AConn, AOnAir.ItemID, AOnAir.StartTime, rmEditOnAir, nullptr, &end, ASaved.ID,
                                     &AOnAir);
      return end;
    }
  }
  TScheduleItemArray hour;
  LoadScheduleItemsInRangeInternal(AConn, hourStart, hourStart.AddSecs(SECS_PER_HOUR), hour);
  qsizetype at = -1;
  for (qsizetype k = 0; k < hour.size() && at < 0; ++k)
    if (hour.at(k).ID == ASaved.ID)
      at = k;
  if (at < 0)
    return TDateTime();
  const TScheduleItemDef &origin = hour.at(std::max<qsizetype>(at - 1, 0));
  TDateTime end;
  RetimeScheduleFromItemInternal(AConn, origin.ID, origin.StartTime, rmEdit, nullptr, &end, ASaved.ID);
  return end;
}

namespace {

// The public re-timings: their own connection and transaction; the older table follows every
// day the re-timing touched.
bool RetimeScheduleFromItem(int AItemID, const TDateTime &ANewStartTime, TRetimeMode AMode, THourShortfall *AOpen,
                            const TRowOnAir *AAsItPlays = nullptr)
{
  if (AItemID < 1 || !(ANewStartTime > TDateTime()))
    return false;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TScheduleItemDef item;
  if (!TryLoadScheduleItemInternal(conn, AItemID, item))
    return false;
  TDateTime end;
  if (!RetimeScheduleFromItemInternal(conn, AItemID, ANewStartTime, AMode, AOpen, &end, 0, AAsItPlays))
    return false;
  if (AMode == rmSurvey)
    return true;
  const TDateTime first = std::min(item.StartTime, RoundToWholeSecond(ANewStartTime)).DateOnly();
  SyncLegacyScheduleRange(conn, first, std::max(end, item.StartTime).DateOnly().AddDays(1));
  conn.Commit();
  return true;
}

} // namespace

void StoreRowAiredInternal(TDbConnection &AConn, TScheduleItemDef ARow, const TDateTime &AStart, int ADurationSec)
{
  // The row stays in the hour it was planned in, wherever it aired.
  if (ARow.HourStart.IsZero())
    ARow.HourStart = FloorToHour(ARow.StartTime);
  ARow.StartTime = AStart;
  ARow.DurationSec = std::max(ADurationSec, 0);
  // A row that aired for no time has no length of its own either.
  if (ARow.DurationSec == 0)
    ARow.SourceDurationSec = 0;
  UpdateScheduleTimingInternal(AConn, ARow);
}

void StoreRowAired(const TRowAired &AAired)
{
  if (AAired.ItemID < 1 || AAired.StartTime.IsZero())
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TScheduleItemDef row;
  if (!TryLoadScheduleItemInternal(conn, AAired.ItemID, row))
    return;
  const TDateTime first = std::min(row.StartTime, AAired.StartTime).DateOnly();
  const TDateTime last = std::max(row.StartTime, AAired.StartTime).DateOnly();
  StoreRowAiredInternal(conn, row, AAired.StartTime, AAired.DurationSec);
  SyncLegacyScheduleRange(conn, first, last.AddDays(1));
  conn.Commit();
}

namespace {
const QString ON_AIR_MARK_KEY = QStringLiteral("on_air_row");

// "yyyy-mm-dd hh:nn:ss.zzz"
QString StampWithMSecs(const TDateTime &AValue)
{
  return DateTimeToISO(AValue) + QString::asprintf(".%03d", int(((AValue.MSecs() % 1000) + 1000) % 1000));
}

bool TryParseStampWithMSecs(const QString &AText, TDateTime &AResult)
{
  const qsizetype dot = AText.lastIndexOf(QLatin1Char('.'));
  bool ok = dot > 0;
  const int ms = ok ? AText.mid(dot + 1).toInt(&ok) : 0;
  if (!ok || !TDateTime::TryParseISO(AText.left(dot), AResult))
    return false;
  AResult = AResult.AddMSecs(ms);
  return true;
}
} // namespace

TOnAirMark LoadOnAirMark()
{
  TDbConnection conn = OpenConfiguredDatabase();
  // "id;first start;last heard (ms);session"
  const QStringList parts = GetPlayoutSettingInternal(conn, ON_AIR_MARK_KEY, QString()).split(QLatin1Char(';'));
  TOnAirMark mark;
  bool ok = parts.size() == 4;
  mark.ItemID = ok ? parts[0].toInt(&ok) : 0;
  if (!ok || !TDateTime::TryParseISO(parts[1], mark.FirstStart) || !TryParseStampWithMSecs(parts[2], mark.LastHeard))
    return {};
  mark.Session = parts[3];
  return mark;
}

void StoreOnAirMark(const TOnAirMark &AMark)
{
  TDbConnection conn = OpenConfiguredDatabase();
  SetPlayoutSettingInternal(conn, ON_AIR_MARK_KEY,
                            QStringLiteral("%1;%2;%3;%4")
                                .arg(AMark.ItemID)
                                .arg(DateTimeToISO(AMark.FirstStart), StampWithMSecs(AMark.LastHeard), AMark.Session));
  conn.Commit();
}

void ReflowScheduleHourFromItem(int AItemID, const TDateTime &ANewStartTime)
{
  RetimeScheduleFromItem(AItemID, ANewStartTime, rmReflow, nullptr);
}

void ReflowScheduleHourFromRowOnAir(const TRowOnAir &AOnAir)
{
  RetimeScheduleFromItem(AOnAir.ItemID, AOnAir.StartTime, rmStarted, nullptr, &AOnAir);
}

void RefillScheduleHourFromItem(int AItemID, const TDateTime &AStartTime, const TRowOnAir *AAsItPlays)
{
  RetimeScheduleFromItem(AItemID, AStartTime, rmFill, nullptr, AAsItPlays);
}

THourShortfall ScheduleHourShortfall(int AItemID, const TDateTime &AStartTime, const TRowOnAir *AAsItPlays)
{
  THourShortfall open;
  RetimeScheduleFromItem(AItemID, AStartTime, rmSurvey, &open, AAsItPlays);
  return open;
}

void ReflowScheduleHourAfterVoiceTrackSave(TDbConnection &AConn, TScheduleItemDef &AIncomingItem)
{
  if (AIncomingItem.ID < 1 || AIncomingItem.VoiceTrackCartID < 1)
    return;
  const TDateTime hourEnd = AIncomingItem.HourStart.AddSecs(SECS_PER_HOUR);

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

  const std::int64_t target = RoundHalfEven(double(newStart.MSecsTo(hourEnd)) / 1000.0);
  if (target < 1)
    throw ETarvoError(MSG_VOICE_TRACK_PAST_HOUR);
  THourShortfall laid;
  if (!RetimeScheduleFromItemInternal(AConn, AIncomingItem.ID, newStart, rmReflow, &laid))
    return;
  if (laid.LateSeconds > ANCHOR_TOLERANCE_SEC)
    throw ETarvoError(MSG_VOICE_TRACK_CANNOT_FIT);
  TryLoadScheduleItemInternal(AConn, AIncomingItem.ID, AIncomingItem);
}

} // namespace tarvo
