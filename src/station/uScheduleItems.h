#pragma once
// The rows of the day log (table schedule_items): the row record, reading, validating, saving
// and deleting single rows, and the upkeep of the older table "schedule" that some station
// databases still carry.
//
// How a row is stored (every writer keeps these rules): cart_id, show_id, clock_id and
// source_clock_item_id hold NULL when the field is below 1; target_time_sec holds NULL when
// the field is below 0 (a floating row); the three voice-track fields are never below 0, and
// voice_track_cart_id says "no voice track" with 0. Start times are the text
// "yyyy-mm-dd hh:nn:ss" and are compared as text. Lengths and offsets are whole seconds.
//
// The public operations run the schema-and-defaults pass, open their own connection and
// transaction, commit at their normal end and free both. The Internal ones work on the
// caller's connection and transaction and never commit. Validation failures throw
// ETarvoError with a sentence for the user before anything is written; database errors
// throw EDatabaseError and nothing of the call is kept.

#include "uFieldEntry.h"
#include "uDatabaseConfig.h"
#include "uDateTime.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace tarvo {

struct TScheduleItemDef {
  int ID = 0;                    // below 1: not stored yet
  TDateTime StartTime;           // planned start; zero = none
  int DurationSec = 0;           // planned on-air length after any stretch
  QString ItemType = QStringLiteral("break");
  QString MarkerType;            // "absolute", "soft" or "reset" on marker rows, else empty
  int CartID = 0;                // 0 = no cart
  QString Title;
  QString Artist;
  QString Category;
  int ShowID = 0;                // 0 = none
  QString ShowName;
  int ClockID = 0;               // 0 = none
  QString ClockName;
  int SourceClockItemID = 0;     // 0 = none
  int TargetTimeSec = -1;        // anchor second within the hour, -1 = floating
  double PlaybackRate = 1.0;     // speed factor of the time stretch
  int SourceDurationSec = 0;     // length before any stretch
  int VoiceTrackCartID = 0;      // voice track recorded over the transition into this row, 0 = none
  int VoiceTrackStartSec = 0;    // seconds after the previous cart row's start where the voice track starts
  int VoiceTrackNextStartSec = 0; // seconds after the voice track's start where this row starts
  QString Notes;
  // The build or a fill picked this row, and a re-timing may take it out to keep a later row
  // on its time. A row the presenter placed or edited never is.
  bool CanDrop = false;
  // The hour of the day log the row belongs to (its clock built it there), kept when a
  // re-timing moves the row ahead of that hour or past it. Zero: the hour of StartTime, as
  // the row is read (rows stored before it was kept).
  TDateTime HourStart;

  bool operator==(const TScheduleItemDef &) const = default;
};
using TScheduleItemArray = QList<TScheduleItemDef>;

// The length of a break or advert break saved without one, in seconds.
inline constexpr int DEFAULT_BREAK_DURATION_SEC = 180;

void InitScheduleItemDef(TScheduleItemDef &AItem);

// False (AItem at its initial values) for an id below 1 or a row that does not exist.
bool TryGetScheduleItem(int AItemID, TScheduleItemDef &AItem);
// Fills the row from the cart ACartID (type, titles, category, lengths, rate 1.0). False, and
// AItem untouched, for a number below 1 or a cart that does not exist.
bool ApplyCartDefaultsToScheduleItem(TScheduleItemDef &AItem, int ACartID);
// The row live mode has on air and when it really started; ItemID 0: none. A re-timing from it
// stores it as its player plays it: at PlaybackRate, for DurationSec on-air seconds from its
// start offset to where the player stops (0: as stored; a length of 0 with a rate: what the
// cart plays at that rate), whatever was planned for it before.
struct TRowOnAir {
  int ItemID = 0;
  TDateTime StartTime;
  double PlaybackRate = 0;
  int DurationSec = 0;
  // Rows stored before it that live mode passed over (their carts could not be played): they
  // aired for no time, and are stored so, at its real start.
  QList<int> PassedOverIDs{};
};
// What a row aired, however it ended: from StartTime (the whole second the log has it start on
// air) for DurationSec whole on-air seconds (StoreRowAired).
struct TRowAired {
  int ItemID = 0;
  TDateTime StartTime;
  int DurationSec = 0;
};
// The row a live console has on air, kept up to date while it plays, so that a console started
// again after a crash knows the row it resumes aired before and how long the air was down.
struct TOnAirMark {
  int ItemID = 0;       // 0 = none
  TDateTime FirstStart; // the whole second its airing is recorded from
  TDateTime LastHeard;  // the last moment the console knew it on air (milliseconds)
  QString Session;      // the live session that wrote it
};

// Validates, completes and stores the row: inserted when AItem.ID is below 1 (the new key is
// written back), updated otherwise. The row is the presenter's: a re-timing never takes it
// out. A voice-tracked row re-times the rest of its hour from its voice track; any other row's
// hour is laid out again (RetimeAfterEditInternal, from AOnAir when that plays in the same
// hour), all in the same transaction, so the stored log never holds two rows at once. On
// return AItem holds what was stored. A row whose id no longer exists is refused (the hour may
// have been rebuilt meanwhile): nothing is written. A cart the update replaces is kept out of
// the fill of the row's hour, as a deleted row's is.
void SaveScheduleItem(TScheduleItemDef &AItem, const TRowOnAir &AOnAir = {});
// The field a row's typed text (AColumn "title" or "notes") is read with: at most what its
// column holds, refused as "The title can be at most 255 characters long." The save checks
// every text of the row the same way.
TTextField ScheduleItemTextField(const QString &AColumn);
// Deletes one row; nothing for an id below 1 or a row that does not exist. Its cart is kept
// out of the fill of its hour (RecordRemovedCartInternal).
void DeleteScheduleItem(int AItemID);

// Messages of the save, for the callers that show them.
inline const QString MSG_PICK_VALID_START = QStringLiteral("Pick a valid start time for this schedule item.");
inline const QString MSG_CART_BACKED_NEEDS_CART = QStringLiteral("Cart-backed schedule items need a cart number.");
inline const QString MSG_SCHEDULE_ITEM_GONE =
    QStringLiteral("This schedule item no longer exists. Reload the day log and try again.");

// --- On the caller's connection and transaction ----------------------------------------------

// Resets AItem; loads the row when AItemID is above 0 (item and marker type normalised).
bool TryLoadScheduleItemInternal(TDbConnection &AConn, int AItemID, TScheduleItemDef &AItem);
// Every row with AFrom <= start_time < ATo (as text), by start_time, then id; empty unless ATo
// is after AFrom.
void LoadScheduleItemsInRangeInternal(TDbConnection &AConn, const TDateTime &AFrom, const TDateTime &ATo,
                                      TScheduleItemArray &AItems);
// The latest row with a cart that is not an automatic link and lies before the position
// (ABeforeStartTime, ABeforeID): earlier start, or the same start with a lower id.
bool TryLoadPreviousCartScheduleItemInternal(TDbConnection &AConn, const TDateTime &ABeforeStartTime,
                                             int ABeforeID, TScheduleItemDef &AItem);
bool ApplyCartDefaultsToScheduleItemInternal(TDbConnection &AConn, TScheduleItemDef &AItem, int ACartID);
// SaveScheduleItem on the caller's connection (the caller runs EnsureDefaultClockData first
// and commits). AItem holds what was stored; after a throw the caller rolls back.
void SaveScheduleItemInternal(TDbConnection &AConn, TScheduleItemDef &AItem, const TRowOnAir &AOnAir = {});
// Deletes the row AItemID and keeps its cart out of the fill of its hour.
void DeleteScheduleItemInternal(TDbConnection &AConn, const TScheduleItemDef &AItem);
// The cart ACartID was taken out of the hour of AStartTime (a presenter deleted its row, or a
// re-timing dropped it): filling that hour again counts it as heard. Records older than a day
// are forgotten.
void RecordRemovedCartInternal(TDbConnection &AConn, const TDateTime &AStartTime, int ACartID);
// The carts taken out of the hour that starts at AHourStart.
QList<int> LoadRemovedCartsInternal(TDbConnection &AConn, const TDateTime &AHourStart);
// Writes only the three voice-track fields of AItem into its stored row and re-times the rest
// of the hour from them, as SaveScheduleItemInternal does; every other column stays as stored
// (another console's change of the row is never written back). AItem then holds the row as
// stored. A row that no longer exists is refused with MSG_SCHEDULE_ITEM_GONE.
void SaveScheduleItemVoiceTrackInternal(TDbConnection &AConn, TScheduleItemDef &AItem);
// Whether two readings of a row agree in every field that a re-timing leaves alone (all but
// start time, length, playback rate, length before stretch and notes).
bool SameScheduleItemApartFromTiming(TScheduleItemDef A, TScheduleItemDef B);
// Writes the row as it is by the storage rules (texts unchanged): insert when AItem.ID is
// below 1, writing the new key back, else update of every column.
void StoreScheduleItemInternal(TDbConnection &AConn, TScheduleItemDef &AItem);
// Appends new rows to the day log on the caller's connection and transaction, written by the
// storage rules with their texts unchanged; the keys the database gives them are not read back.
// On MySQL, where every statement is a round trip to the server, rows are queued and sent
// MYSQL_ROWS_PER_INSERT to a statement with their values written into its text (binding them
// one by one costs more than the server's insert); on SQLite each row is written as it comes,
// through one statement prepared once and reused. Rows reach the table in the order they were
// appended, so their keys rise in that order. Call Flush before anything reads the rows or
// commits: a writer that goes away drops what is still queued.
class TScheduleRowWriter {
public:
  explicit TScheduleRowWriter(TDbConnection &AConn);
  ~TScheduleRowWriter();
  TScheduleRowWriter(const TScheduleRowWriter &) = delete;
  TScheduleRowWriter &operator=(const TScheduleRowWriter &) = delete;

  void Append(const TScheduleItemDef &AItem); // AItem.ID is ignored
  void Flush();

  // Rows to one statement on MySQL: a few hundred kilobytes of text, inside the server's
  // packet limit (1 MB at the least), and inside its placeholder limit when a statement is
  // sent with its values bound.
  static constexpr int MYSQL_ROWS_PER_INSERT = 400;

private:
  void Send(std::unique_ptr<TDbQuery> &AStatement, int ARows);

  TDbConnection &FConn;
  const int FRowsPerStatement;
  std::unique_ptr<TDbQuery> FFullInsert; // prepared on first use
  QList<QVariant> FPending;              // the queued rows' values, row after row
};

// Updates only start_time, duration_sec, playback_rate, source_duration_sec, notes and the hour
// the row belongs to (zero: the hour of its start) of the row AItem.ID (when above 0).
void UpdateScheduleTimingInternal(TDbConnection &AConn, const TScheduleItemDef &AItem);
// The same for many rows through one statement prepared once: a re-timing writes a few dozen
// rows, and on MySQL each preparation is a round trip of its own.
class TScheduleTimingWriter {
public:
  explicit TScheduleTimingWriter(TDbConnection &AConn);
  ~TScheduleTimingWriter();
  TScheduleTimingWriter(const TScheduleTimingWriter &) = delete;
  TScheduleTimingWriter &operator=(const TScheduleTimingWriter &) = delete;

  void Update(const TScheduleItemDef &AItem);

private:
  TDbConnection &FConn;
  std::unique_ptr<TDbQuery> FStatement; // prepared on first use
};

// Deletes the automatic links (type "jingle" with the note "Auto link", both exactly) that
// start strictly after AAfter and strictly before ABefore.
void DeleteAutoLinksBetweenInternal(TDbConnection &AConn, const TDateTime &AAfter, const TDateTime &ABefore);

// The older table "schedule", where it exists: its rows with AFrom <= start_time < ATo are
// written again from the rows of schedule_items in that range that carry a cart.
void SyncLegacyScheduleRange(TDbConnection &AConn, const TDateTime &AFrom, const TDateTime &ATo);
// The same for the whole calendar day of ADate.
void SyncLegacyScheduleDay(TDbConnection &AConn, const TDateTime &ADate);

} // namespace tarvo
