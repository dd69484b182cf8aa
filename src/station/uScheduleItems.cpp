#include "uScheduleItems.h"

#include "uCartPool.h"
#include "uCartRanges.h"
#include "uErrors.h"
#include "uScheduleReflow.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QLocale>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <set>

namespace tarvo {

namespace {

// The columns of schedule_items in the order of TScheduleItemDef; the key first.
const char *const ITEM_COLUMNS[] = {
    "id",          "start_time",        "duration_sec",          "item_type",           "marker_type",
    "cart_id",     "title",             "artist",                "category",            "show_id",
    "show_name",   "clock_id",          "clock_name",            "source_clock_item_id", "target_time_sec",
    "playback_rate", "source_duration_sec", "voice_track_cart_id", "voice_track_start_sec",
    "voice_track_next_start_sec", "notes", "can_drop", "hour_start"};
constexpr int ITEM_COLUMN_COUNT = int(std::size(ITEM_COLUMNS));
static_assert(ITEM_COLUMN_COUNT == 23);

QString L(const char *AText) { return QString::fromLatin1(AText); }

QString ItemColumnList(int AFirst, const QString &APrefix = QString())
{
  QStringList names;
  for (int i = AFirst; i < ITEM_COLUMN_COUNT; ++i)
    names.append(APrefix + L(ITEM_COLUMNS[i]));
  return names.join(QStringLiteral(", "));
}

QString SelectItemsSql() { return QStringLiteral("SELECT ") + ItemColumnList(0) + QStringLiteral(" FROM schedule_items "); }

using TItemValues = std::array<QVariant, ITEM_COLUMN_COUNT>;

// The hour the row belongs to as stored: the hour of its start unless it keeps another.
QVariant HourStartValue(const TScheduleItemDef &AItem)
{
  const TDateTime hour = AItem.HourStart.IsZero() ? FloorToHour(AItem.StartTime) : AItem.HourStart;
  return hour.IsZero() ? SqlNull() : QVariant(DateTimeToISO(hour));
}

// The value of every column, in ITEM_COLUMNS order, by the storage rules.
TItemValues ItemValues(const TScheduleItemDef &I)
{
  return {
      I.ID,
      DateTimeToISO(I.StartTime),
      I.DurationSec,
      I.ItemType,
      I.MarkerType,
      KeyOrNull(I.CartID),
      I.Title,
      I.Artist,
      I.Category,
      KeyOrNull(I.ShowID),
      I.ShowName,
      KeyOrNull(I.ClockID),
      I.ClockName,
      KeyOrNull(I.SourceClockItemID),
      I.TargetTimeSec < 0 ? SqlNull() : QVariant(I.TargetTimeSec),
      I.PlaybackRate,
      I.SourceDurationSec,
      std::max(I.VoiceTrackCartID, 0),
      std::max(I.VoiceTrackStartSec, 0),
      std::max(I.VoiceTrackNextStartSec, 0),
      I.Notes,
      I.CanDrop ? 1 : 0,
      HourStartValue(I)};
}

// Values bound to ":<column>" for every column.
TSqlParams ItemParams(const TScheduleItemDef &I)
{
  const TItemValues values = ItemValues(I);
  TSqlParams params;
  for (int i = 0; i < ITEM_COLUMN_COUNT; ++i)
    params.append({QLatin1Char(':') + L(ITEM_COLUMNS[i]), values[i]});
  return params;
}

// "INSERT INTO schedule_items (<every column but the key>) VALUES (?, ...), ..." for ARows rows.
QString InsertRowsSql(int ARows)
{
  const QString row = QLatin1Char('(') + QStringList(ITEM_COLUMN_COUNT - 1, QStringLiteral("?")).join(QStringLiteral(", ")) +
                      QLatin1Char(')');
  return QStringLiteral("INSERT INTO schedule_items (") + ItemColumnList(1) + QStringLiteral(") VALUES ") +
         QStringList(ARows, row).join(QStringLiteral(", "));
}

// AValue as a MySQL literal that stores exactly what binding it stores: NULL, a whole number,
// a double in its shortest exact form with an exponent (read as a double, not a decimal), a text
// as a utf8mb4 hex string (the same bytes, whatever escaping mode the server is in; a null
// text is stored empty, as BindableValue binds it). False for any other kind of value.
bool AppendMySqlLiteral(const QVariant &AValue, QString &ASql)
{
  if (AValue.isNull() && AValue.typeId() != QMetaType::QString) {
    ASql += QStringLiteral("NULL");
    return true;
  }
  switch (AValue.typeId()) {
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::Long:
  case QMetaType::LongLong:
  case QMetaType::Bool: {
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), AValue.toLongLong());
    ASql += QLatin1StringView(digits, written.ptr);
    return true;
  }
  case QMetaType::Double: {
    const double value = AValue.toDouble();
    if (!std::isfinite(value))
      return false;
    ASql += QString::number(value, 'g', QLocale::FloatingPointShortest) + QStringLiteral("e0");
    return true;
  }
  case QMetaType::QString: {
    const QByteArray bytes = AValue.toString().toUtf8();
    if (bytes.isEmpty()) {
      ASql += QLatin1StringView("''");
      return true;
    }
    // The hex digits written straight into the statement: a week's insert has tens of
    // thousands of texts.
    static constexpr char16_t HEX_DIGITS[] = u"0123456789abcdef";
    ASql += QLatin1StringView("_utf8mb4 X'");
    qsizetype at = ASql.size();
    ASql.resize(at + 2 * bytes.size());
    QChar *out = ASql.data();
    for (const char byte : bytes) {
      out[at++] = QChar(HEX_DIGITS[std::uint8_t(byte) >> 4]);
      out[at++] = QChar(HEX_DIGITS[std::uint8_t(byte) & 0xf]);
    }
    ASql += QLatin1Char('\'');
    return true;
  }
  default:
    return false;
  }
}

// The multi-row insert of AValues (ARows rows of every column but the key) as one text with
// its values written in; false when a value has no exact literal.
bool MySqlInsertText(const QList<QVariant> &AValues, int ARows, QString &ASql)
{
  constexpr int columns = ITEM_COLUMN_COUNT - 1;
  ASql = QStringLiteral("INSERT INTO schedule_items (") + ItemColumnList(1) + QStringLiteral(") VALUES ");
  for (int row = 0; row < ARows; ++row) {
    ASql += row == 0 ? QStringLiteral("(") : QStringLiteral(", (");
    for (int column = 0; column < columns; ++column) {
      if (column > 0)
        ASql += QStringLiteral(", ");
      if (!AppendMySqlLiteral(AValues.at(row * columns + column), ASql))
        return false;
    }
    ASql += QLatin1Char(')');
  }
  return true;
}

// The position of AColumn in ITEM_COLUMNS, and so in a row of SelectItemsSql.
int ItemColumnIndex(const char *AColumn)
{
  for (int i = 0; i < ITEM_COLUMN_COUNT; ++i)
    if (std::strcmp(ITEM_COLUMNS[i], AColumn) == 0)
      return i;
  throw ETarvoError(QStringLiteral("No schedule column %1.").arg(L(AColumn)));
}

// One row of SelectItemsSql. NULLs read as the field's initial value; the item type is read
// through its normaliser, the marker type too on marker rows (every other row has none).
// Values are read by position: a look-up by name makes the driver describe the whole result
// again for every value, which costs a re-timing of a day's rows tens of milliseconds.
void ReadItem(const TDbQuery &AQuery, TScheduleItemDef &AItem)
{
  AItem = TScheduleItemDef();
  const auto text = [&AQuery](const char *AColumn) { return AQuery.AsString(ItemColumnIndex(AColumn)); };
  const auto whole = [&AQuery](const char *AColumn, int ADefault) {
    return AQuery.AsInt(ItemColumnIndex(AColumn), ADefault);
  };
  AItem.ID = whole("id", 0);
  AItem.StartTime = FieldAsDateTimeSafe(AQuery.Value(ItemColumnIndex("start_time")));
  AItem.DurationSec = whole("duration_sec", 0);
  AItem.ItemType = NormalizeItemType(text("item_type"));
  AItem.MarkerType = AItem.ItemType == ITEM_TYPE_MARKER ? NormalizeMarkerType(text("marker_type")) : QString();
  AItem.CartID = whole("cart_id", 0);
  AItem.Title = text("title");
  AItem.Artist = text("artist");
  AItem.Category = text("category");
  AItem.ShowID = whole("show_id", 0);
  AItem.ShowName = text("show_name");
  AItem.ClockID = whole("clock_id", 0);
  AItem.ClockName = text("clock_name");
  AItem.SourceClockItemID = whole("source_clock_item_id", 0);
  AItem.TargetTimeSec = whole("target_time_sec", -1);
  AItem.PlaybackRate = AQuery.AsFloat(ItemColumnIndex("playback_rate"), 1.0);
  AItem.SourceDurationSec = whole("source_duration_sec", 0);
  AItem.VoiceTrackCartID = whole("voice_track_cart_id", 0);
  AItem.VoiceTrackStartSec = whole("voice_track_start_sec", 0);
  AItem.VoiceTrackNextStartSec = whole("voice_track_next_start_sec", 0);
  AItem.Notes = text("notes");
  AItem.CanDrop = whole("can_drop", 0) != 0;
  AItem.HourStart = AQuery.IsNull(QStringLiteral("hour_start")) ? FloorToHour(AItem.StartTime)
                                                                 : AQuery.AsDateTime(QStringLiteral("hour_start"));
}

// The SQL condition that AColumn holds exactly the text of AParam. SQLite compares text byte
// for byte; MySQL's text collations ignore case and trailing blanks, so there the column is
// compared as bytes.
QString SqlExactTextEquals(const TDbConnection &AConn, const QString &AColumn, const QString &AParam)
{
  return ConnectionIsMySQL(AConn) ? QStringLiteral("BINARY %1 = %2").arg(AColumn, AParam)
                                  : QStringLiteral("%1 = %2").arg(AColumn, AParam);
}

QString AutoLinkCondition(const TDbConnection &AConn)
{
  return QStringLiteral("(%1 AND %2)")
      .arg(SqlExactTextEquals(AConn, QStringLiteral("COALESCE(item_type, '')"), QStringLiteral(":link_type")),
           SqlExactTextEquals(AConn, QStringLiteral("COALESCE(notes, '')"), QStringLiteral(":link_note")));
}

TSqlParams AutoLinkParams()
{
  return {{QStringLiteral(":link_type"), ITEM_TYPE_JINGLE}, {QStringLiteral(":link_note"), AUTO_LINK_NOTE}};
}

TDateTime DayOf(const TDateTime &AValue) { return AValue.DateOnly(); }

// A row without a cart: only markers, breaks and advert breaks are stored so.
void CompleteCartlessItem(TScheduleItemDef &AItem)
{
  AItem.ItemType = NormalizeItemType(AItem.ItemType);
  if (AItem.ItemType == ITEM_TYPE_CATEGORY)
    AItem.ItemType = ITEM_TYPE_BREAK;
  AItem.MarkerType = AItem.ItemType == ITEM_TYPE_MARKER ? NormalizeMarkerType(AItem.MarkerType) : QString();
  AItem.PlaybackRate = 1.0;
  if (AItem.SourceDurationSec < 1)
    AItem.SourceDurationSec = AItem.DurationSec;
  if (AItem.ItemType == ITEM_TYPE_MARKER) {
    AItem.DurationSec = 0;
    AItem.SourceDurationSec = 0;
  } else if (AItem.ItemType == ITEM_TYPE_BREAK || AItem.ItemType == ITEM_TYPE_ADVERT_BREAK) {
    if (AItem.DurationSec < 1)
      AItem.DurationSec = DEFAULT_BREAK_DURATION_SEC;
    if (AItem.SourceDurationSec < 1)
      AItem.SourceDurationSec = AItem.DurationSec;
  } else {
    throw ETarvoError(MSG_CART_BACKED_NEEDS_CART);
  }
}

void TrimItemTexts(TScheduleItemDef &AItem)
{
  for (QString *text : {&AItem.ItemType, &AItem.MarkerType, &AItem.Title, &AItem.Artist, &AItem.Category,
                        &AItem.ShowName, &AItem.ClockName, &AItem.Notes})
    *text = TrimText(*text);
}

// The texts of a row a presenter types or a cart brings, each with its caption.
struct TItemText {
  const char *Column;
  const char *Caption;
  QString TScheduleItemDef::*Value;
};
const TItemText ITEM_TEXTS[] = {{"title", "The title", &TScheduleItemDef::Title},
                                {"notes", "The notes", &TScheduleItemDef::Notes},
                                {"artist", "The artist", &TScheduleItemDef::Artist},
                                {"category", "The category", &TScheduleItemDef::Category}};

void RequireItemTextsFit(const TScheduleItemDef &AItem)
{
  for (const TItemText &text : ITEM_TEXTS)
    RequireFitsColumn(QStringLiteral("schedule_items"), QString::fromLatin1(text.Column), AItem.*text.Value,
                      QString::fromLatin1(text.Caption));
}

void ClampItemNumbers(TScheduleItemDef &AItem)
{
  AItem.DurationSec = std::max(AItem.DurationSec, 0);
  AItem.SourceDurationSec = std::max(AItem.SourceDurationSec, 0);
  if (!(AItem.PlaybackRate > 0))
    AItem.PlaybackRate = 1.0;
  if (AItem.TargetTimeSec < 0)
    AItem.TargetTimeSec = -1;
  AItem.VoiceTrackCartID = std::max(AItem.VoiceTrackCartID, 0);
  AItem.VoiceTrackStartSec = std::max(AItem.VoiceTrackStartSec, 0);
  AItem.VoiceTrackNextStartSec = std::max(AItem.VoiceTrackNextStartSec, 0);
}

} // namespace

void InitScheduleItemDef(TScheduleItemDef &AItem) { AItem = TScheduleItemDef(); }

// ---------------------------------------------------------------------------------------------
// On the caller's connection

bool TryLoadScheduleItemInternal(TDbConnection &AConn, int AItemID, TScheduleItemDef &AItem)
{
  InitScheduleItemDef(AItem);
  if (AItemID < 1)
    return false;
  TDbQuery query(AConn);
  query.Exec(SelectItemsSql() + QStringLiteral("WHERE id = :id"), {{QStringLiteral(":id"), AItemID}});
  if (!query.Next())
    return false;
  ReadItem(query, AItem);
  return true;
}

void LoadScheduleItemsInRangeInternal(TDbConnection &AConn, const TDateTime &AFrom, const TDateTime &ATo,
                                      TScheduleItemArray &AItems)
{
  AItems.clear();
  if (!(ATo > AFrom))
    return;
  TDbQuery query(AConn);
  query.Exec(SelectItemsSql() +
                 QStringLiteral("WHERE start_time >= :from AND start_time < :to ORDER BY start_time, id"),
             {{QStringLiteral(":from"), DateTimeToISO(AFrom)}, {QStringLiteral(":to"), DateTimeToISO(ATo)}});
  while (query.Next()) {
    TScheduleItemDef item;
    ReadItem(query, item);
    AItems.append(std::move(item));
  }
}

bool TryLoadPreviousCartScheduleItemInternal(TDbConnection &AConn, const TDateTime &ABeforeStartTime,
                                             int ABeforeID, TScheduleItemDef &AItem)
{
  InitScheduleItemDef(AItem);
  if (!(ABeforeStartTime > TDateTime()))
    return false;
  TSqlParams params = AutoLinkParams();
  params.append({QStringLiteral(":before"), DateTimeToISO(ABeforeStartTime)});
  params.append({QStringLiteral(":before_same"), DateTimeToISO(ABeforeStartTime)});
  params.append({QStringLiteral(":before_id"), ABeforeID});
  TDbQuery query(AConn);
  query.Exec(SelectItemsSql() + QStringLiteral("WHERE cart_id > 0 AND NOT ") + AutoLinkCondition(AConn) +
                 QStringLiteral(" AND (start_time < :before OR (start_time = :before_same AND id < :before_id)) "
                                "ORDER BY start_time DESC, id DESC LIMIT 1"),
             params);
  if (!query.Next())
    return false;
  ReadItem(query, AItem);
  return true;
}

void DeleteAutoLinksBetweenInternal(TDbConnection &AConn, const TDateTime &AAfter, const TDateTime &ABefore)
{
  TSqlParams params = AutoLinkParams();
  params.append({QStringLiteral(":after"), DateTimeToISO(AAfter)});
  params.append({QStringLiteral(":before"), DateTimeToISO(ABefore)});
  AConn.Exec(QStringLiteral("DELETE FROM schedule_items WHERE ") + AutoLinkCondition(AConn) +
                 QStringLiteral(" AND start_time > :after AND start_time < :before"),
             params);
}

bool ApplyCartDefaultsToScheduleItemInternal(TDbConnection &AConn, TScheduleItemDef &AItem, int ACartID)
{
  if (ACartID < 1)
    return false;
  TCartRangeArray ranges;
  LoadCartRangesInternal(AConn, ranges);
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT item_type, duration_sec, category, title, artist, outro_marker_sec, "
                            "outro_end_sec, hook_end_sec, end_mode FROM carts WHERE id = :id"),
             {{QStringLiteral(":id"), ACartID}});
  if (!query.Next())
    return false;
  int cartLength = query.AsInt(QStringLiteral("duration_sec"), 0);
  if (cartLength < 1)
    cartLength = UNKNOWN_CART_SOURCE_DURATION_SEC;
  const QString itemType = ResolveCartItemType(query.AsString(QStringLiteral("item_type")), ranges, ACartID);
  AItem.CartID = ACartID;
  AItem.ItemType = itemType;
  AItem.MarkerType.clear();
  AItem.Title = query.AsString(QStringLiteral("title"));
  AItem.Artist = query.AsString(QStringLiteral("artist"));
  AItem.Category = ResolveCartCategory(query.AsString(QStringLiteral("category")), ranges, ACartID);
  AItem.DurationSec = ResolveCartPlayoutDurationForItem(
      itemType, cartLength, query.AsFloat(QStringLiteral("outro_marker_sec"), 0.0),
      query.AsFloat(QStringLiteral("outro_end_sec"), 0.0), query.AsFloat(QStringLiteral("hook_end_sec"), 0.0),
      NormalizeCartEndMode(query.AsString(QStringLiteral("end_mode"))));
  AItem.SourceDurationSec = cartLength;
  AItem.PlaybackRate = 1.0;
  // A stretch note described the rate just reset; a presenter's own note stays.
  if (IsTimingNote(AItem.Notes))
    AItem.Notes.clear();
  if (AItem.TargetTimeSec < 0)
    AItem.TargetTimeSec = -1;
  return true;
}

void StoreScheduleItemInternal(TDbConnection &AConn, TScheduleItemDef &AItem)
{
  TSqlParams params = ItemParams(AItem);
  if (AItem.ID < 1) {
    params.removeFirst(); // the key is generated
    AConn.Exec(QStringLiteral("INSERT INTO schedule_items (") + ItemColumnList(1) + QStringLiteral(") VALUES (") +
                   ItemColumnList(1, QStringLiteral(":")) + QStringLiteral(")"),
               params);
    AItem.ID = GetInsertID(AConn);
    return;
  }
  QStringList assignments;
  for (int i = 1; i < ITEM_COLUMN_COUNT; ++i)
    assignments.append(L(ITEM_COLUMNS[i]) + QStringLiteral(" = :") + L(ITEM_COLUMNS[i]));
  AConn.Exec(QStringLiteral("UPDATE schedule_items SET ") + assignments.join(QStringLiteral(", ")) +
                 QStringLiteral(" WHERE id = :id"),
             params);
}

TScheduleRowWriter::TScheduleRowWriter(TDbConnection &AConn)
    : FConn(AConn), FRowsPerStatement(AConn.IsMySQL() ? MYSQL_ROWS_PER_INSERT : 1)
{
}

TScheduleRowWriter::~TScheduleRowWriter() = default;

void TScheduleRowWriter::Append(const TScheduleItemDef &AItem)
{
  const TItemValues values = ItemValues(AItem);
  for (int i = 1; i < ITEM_COLUMN_COUNT; ++i) // the key is generated
    FPending.append(values[i]);
  if (FPending.size() >= qsizetype(FRowsPerStatement) * (ITEM_COLUMN_COUNT - 1))
    Send(FFullInsert, FRowsPerStatement);
}

void TScheduleRowWriter::Flush()
{
  const int rows = int(FPending.size() / (ITEM_COLUMN_COUNT - 1));
  if (rows == 0)
    return;
  // The rest of the queue is shorter than a full statement: one statement of its own size.
  std::unique_ptr<TDbQuery> rest;
  Send(rows == FRowsPerStatement ? FFullInsert : rest, rows);
}

void TScheduleRowWriter::Send(std::unique_ptr<TDbQuery> &AStatement, int ARows)
{
  // On MySQL the values go into the statement's text: binding a few thousand values one by
  // one costs more than the server's whole insert.
  if (FConn.IsMySQL()) {
    QString sql;
    if (MySqlInsertText(FPending, ARows, sql)) {
      FPending.clear();
      FConn.Exec(sql);
      return;
    }
  }
  if (!AStatement)
    AStatement = std::make_unique<TDbQuery>(FConn, InsertRowsSql(ARows));
  for (int i = 0; i < FPending.size(); ++i)
    AStatement->Bind(i, FPending.at(i));
  FPending.clear();
  AStatement->Exec();
}

void UpdateScheduleTimingInternal(TDbConnection &AConn, const TScheduleItemDef &AItem)
{
  TScheduleTimingWriter(AConn).Update(AItem);
}

TScheduleTimingWriter::TScheduleTimingWriter(TDbConnection &AConn) : FConn(AConn) {}

TScheduleTimingWriter::~TScheduleTimingWriter() = default;

void TScheduleTimingWriter::Update(const TScheduleItemDef &AItem)
{
  if (AItem.ID < 1)
    return;
  if (!FStatement)
    FStatement = std::make_unique<TDbQuery>(
        FConn, QStringLiteral("UPDATE schedule_items SET start_time = ?, duration_sec = ?, playback_rate = ?, "
                              "source_duration_sec = ?, notes = ?, hour_start = ? WHERE id = ?"));
  const QVariant values[] = {DateTimeToISO(AItem.StartTime), std::max(AItem.DurationSec, 0), AItem.PlaybackRate,
                             std::max(AItem.SourceDurationSec, 0), TrimText(AItem.Notes), HourStartValue(AItem),
                             AItem.ID};
  for (int i = 0; i < int(std::size(values)); ++i)
    FStatement->Bind(i, values[i]);
  FStatement->Exec();
}

void SyncLegacyScheduleRange(TDbConnection &AConn, const TDateTime &AFrom, const TDateTime &ATo)
{
  if (!(AFrom < ATo) || !TableExists(AConn, QStringLiteral("schedule")))
    return;
  const TSqlParams range = {{QStringLiteral(":from"), DateTimeToISO(AFrom)},
                            {QStringLiteral(":to"), DateTimeToISO(ATo)}};
  AConn.Exec(QStringLiteral("DELETE FROM schedule WHERE start_time >= :from AND start_time < :to"), range);
  // Tables of the oldest layout carry no voice-track column; they get the other three.
  const bool hasVoiceTrack = ColumnExists(AConn, QStringLiteral("schedule"), QStringLiteral("voice_track_id"));
  const QString voiceColumn = hasVoiceTrack ? QStringLiteral(", voice_track_id") : QString();
  const QString voiceValue = hasVoiceTrack ? QStringLiteral(", CASE WHEN voice_track_cart_id > 0 THEN "
                                                            "voice_track_cart_id ELSE NULL END")
                                           : QString();
  // One statement copies the range, in start order, with the start text exactly as stored.
  AConn.Exec(QStringLiteral("INSERT INTO schedule (cart_id, start_time, duration_sec%1) "
                            "SELECT cart_id, start_time, duration_sec%2 FROM schedule_items "
                            "WHERE cart_id > 0 AND start_time >= :from AND start_time < :to "
                            "ORDER BY start_time, id")
                 .arg(voiceColumn, voiceValue),
             range);
}

void SyncLegacyScheduleDay(TDbConnection &AConn, const TDateTime &ADate)
{
  const TDateTime day = DayOf(ADate);
  SyncLegacyScheduleRange(AConn, day, day.AddDays(1));
}

// ---------------------------------------------------------------------------------------------
// Public operations

bool TryGetScheduleItem(int AItemID, TScheduleItemDef &AItem)
{
  InitScheduleItemDef(AItem);
  if (AItemID < 1)
    return false;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  return TryLoadScheduleItemInternal(conn, AItemID, AItem);
}

bool ApplyCartDefaultsToScheduleItem(TScheduleItemDef &AItem, int ACartID)
{
  if (ACartID < 1)
    return false;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  return ApplyCartDefaultsToScheduleItemInternal(conn, AItem, ACartID);
}

namespace {

// The cart of ARow was taken out of the row's hour of the log (the hour it belongs to, which a
// late row may have left): filling that hour again counts it as heard. Nothing for a row
// without a cart.
void RecordRowCartRemoved(TDbConnection &AConn, const TScheduleItemDef &ARow)
{
  if (ARow.CartID > 0)
    RecordRemovedCartInternal(AConn, ARow.HourStart.IsZero() ? ARow.StartTime : ARow.HourStart, ARow.CartID);
}

// After AItem was written: a voice-tracked row re-times the rest of its hour from its voice
// track, any other row's hour is laid out again, and the older table is written again for
// every day the save touched: the day the row left (AOldDay, zero for a new row), the day it
// was saved on, the day it ends up on and the days a re-timing reached.
void RetimeAfterSave(TDbConnection &AConn, TScheduleItemDef &AItem, const TDateTime &AOldDay,
                     const TRowOnAir *AOnAir)
{
  const TDateTime savedDay = DayOf(AItem.StartTime);
  std::set<std::int64_t> days{savedDay.MSecs()};
  if (AItem.VoiceTrackCartID > 0) {
    ReflowScheduleHourAfterVoiceTrackSave(AConn, AItem);
  } else if (AOnAir != nullptr) {
    const TDateTime lastEnd = RetimeAfterEditInternal(AConn, AItem, *AOnAir);
    TryLoadScheduleItemInternal(AConn, AItem.ID, AItem);
    for (TDateTime day = savedDay.AddDays(1); day <= DayOf(lastEnd); day = day.AddDays(1))
      days.insert(day.MSecs());
  }
  days.insert(DayOf(AItem.StartTime).MSecs());
  if (AOldDay > TDateTime())
    days.insert(AOldDay.MSecs());
  for (const std::int64_t day : days)
    SyncLegacyScheduleDay(AConn, TDateTime::FromMSecs(day));
}

} // namespace

void SaveScheduleItem(TScheduleItemDef &AItem, const TRowOnAir &AOnAir)
{
  EnsureDefaultClockData();
  if (!(AItem.StartTime > TDateTime()))
    throw ETarvoError(MSG_PICK_VALID_START);
  TDbConnection conn = OpenConfiguredDatabase();
  TScheduleItemDef item = AItem;
  SaveScheduleItemInternal(conn, item, AOnAir);
  conn.Commit();
  AItem = item;
}

TTextField ScheduleItemTextField(const QString &AColumn)
{
  for (const TItemText &text : ITEM_TEXTS)
    if (AColumn == QLatin1String(text.Column))
      return StationTextField(QStringLiteral("schedule_items"), AColumn, QString::fromLatin1(text.Caption));
  return TTextField{};
}

void SaveScheduleItemInternal(TDbConnection &AConn, TScheduleItemDef &AItem, const TRowOnAir &AOnAir)
{
  if (!(AItem.StartTime > TDateTime()))
    throw ETarvoError(MSG_PICK_VALID_START);
  TDateTime oldDay;
  TScheduleItemDef item = AItem;
  TScheduleItemDef stored;
  if (AItem.ID > 0) {
    // An update of a row that has gone (its hour was rebuilt meanwhile) would change nothing
    // and, for a voice-tracked row, re-time links of the new log: refuse it before anything
    // is written.
    if (!TryLoadScheduleItemInternal(AConn, AItem.ID, stored))
      throw ETarvoError(MSG_SCHEDULE_ITEM_GONE);
    oldDay = DayOf(stored.StartTime);
    // A row the presenter moved to another hour belongs to that hour; otherwise it keeps its own.
    item.HourStart = FloorToHour(item.StartTime) == FloorToHour(stored.StartTime) ? stored.HourStart : TDateTime();
  } else {
    item.HourStart = TDateTime(); // the hour of its start
  }

  if (item.CartID < 1) {
    item.CartID = 0;
    CompleteCartlessItem(item);
  } else if (!ApplyCartDefaultsToScheduleItemInternal(AConn, item, item.CartID)) {
    throw ETarvoError(QStringLiteral("Cart %1 was not found.").arg(item.CartID));
  }
  TrimItemTexts(item);
  RequireItemTextsFit(item);
  ClampItemNumbers(item);
  item.CanDrop = false; // the presenter placed it

  StoreScheduleItemInternal(AConn, item);
  // A cart replaced in its row (an edit, or a cart dropped on the row) was taken out of the
  // hour as much as a deleted one: the hour's fill does not bring it back.
  if (stored.CartID != item.CartID)
    RecordRowCartRemoved(AConn, stored);
  RetimeAfterSave(AConn, item, oldDay, &AOnAir);
  AItem = item;
}

void SaveScheduleItemVoiceTrackInternal(TDbConnection &AConn, TScheduleItemDef &AItem)
{
  TScheduleItemDef item;
  if (AItem.ID < 1 || !TryLoadScheduleItemInternal(AConn, AItem.ID, item))
    throw ETarvoError(MSG_SCHEDULE_ITEM_GONE);
  item.VoiceTrackCartID = std::max(0, AItem.VoiceTrackCartID);
  item.VoiceTrackStartSec = std::max(0, AItem.VoiceTrackStartSec);
  item.VoiceTrackNextStartSec = std::max(0, AItem.VoiceTrackNextStartSec);
  AConn.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = :cart, voice_track_start_sec = :start, "
                            "voice_track_next_start_sec = :next WHERE id = :id"),
             {{QStringLiteral(":cart"), item.VoiceTrackCartID},
              {QStringLiteral(":start"), item.VoiceTrackStartSec},
              {QStringLiteral(":next"), item.VoiceTrackNextStartSec},
              {QStringLiteral(":id"), item.ID}});
  RetimeAfterSave(AConn, item, DayOf(item.StartTime), nullptr);
  AItem = item;
}

bool SameScheduleItemApartFromTiming(TScheduleItemDef A, TScheduleItemDef B)
{
  for (TScheduleItemDef *row : {&A, &B}) {
    row->StartTime = TDateTime();
    row->DurationSec = 0;
    row->PlaybackRate = 1.0;
    row->SourceDurationSec = 0;
    row->Notes.clear();
  }
  return A == B;
}

void DeleteScheduleItem(int AItemID)
{
  if (AItemID < 1)
    return;
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  TScheduleItemDef item;
  if (!TryLoadScheduleItemInternal(conn, AItemID, item))
    return;
  DeleteScheduleItemInternal(conn, item);
  SyncLegacyScheduleDay(conn, item.StartTime);
  conn.Commit();
}

void DeleteScheduleItemInternal(TDbConnection &AConn, const TScheduleItemDef &AItem)
{
  AConn.Exec(QStringLiteral("DELETE FROM schedule_items WHERE id = :id"), {{QStringLiteral(":id"), AItem.ID}});
  RecordRowCartRemoved(AConn, AItem);
}

void RecordRemovedCartInternal(TDbConnection &AConn, const TDateTime &AStartTime, int ACartID)
{
  if (ACartID < 1 || AStartTime.IsZero())
    return;
  const TDateTime hour = FloorToHour(AStartTime);
  AConn.Exec(QStringLiteral("DELETE FROM schedule_removed_carts WHERE hour_start < :before"),
             {{QStringLiteral(":before"), DateTimeToISO(hour.AddDays(-1))}});
  AConn.Exec(QStringLiteral("INSERT INTO schedule_removed_carts (hour_start, cart_id) VALUES (:hour, :cart)"),
             {{QStringLiteral(":hour"), DateTimeToISO(hour)}, {QStringLiteral(":cart"), ACartID}});
}

QList<int> LoadRemovedCartsInternal(TDbConnection &AConn, const TDateTime &AHourStart)
{
  QList<int> carts;
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT cart_id FROM schedule_removed_carts WHERE hour_start = :hour ORDER BY id"),
             {{QStringLiteral(":hour"), DateTimeToISO(FloorToHour(AHourStart))}});
  while (query.Next())
    carts.append(query.AsInt(0));
  return carts;
}

} // namespace tarvo
