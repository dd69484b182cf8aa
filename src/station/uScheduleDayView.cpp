#include "uScheduleDayView.h"

#include "uDatabaseConfig.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

namespace tarvo {

namespace {

// "  {note}" after the text of a row that shows its note; nothing for a blank note.
QString NoteSuffix(const QString &ANotes)
{
  return ANotes.isEmpty() ? QString() : QStringLiteral("  {") + ANotes + QLatin1Char('}');
}

// "[TAG] title", or "[TAG]" alone for a blank title.
QString TaggedTitle(const QString &ATag, const QString &ATitle)
{
  return ATitle.isEmpty() ? ATag : ATag + QLatin1Char(' ') + ATitle;
}

// The tag before a cart-backed row's text; any other type gets an empty prefix, so its text starts
// with the title.
QString CartRowPrefix(const QString &AType)
{
  if (AType == ITEM_TYPE_NEWS)
    return QStringLiteral("[NEWS] ");
  if (AType == ITEM_TYPE_ADVERT)
    return QStringLiteral("[AD] ");
  if (AType == ITEM_TYPE_JINGLE)
    return QStringLiteral("[JINGLE] ");
  if (AType == ITEM_TYPE_LINK)
    return QStringLiteral("[LINK] ");
  return QString();
}

constexpr int HOURS_PER_DAY = 24;
// "yyyy-mm-dd hh:nn:ss": the time is its last eight characters.
constexpr int STORED_START_TEXT_LENGTH = 19;
constexpr int STORED_TIME_OFFSET = 11;

// A stored text at least 19 characters long gives its eight time characters from offset 11 as they
// are, so the cell shows exactly what was stored; shorter text is parsed by FieldAsDateTimeSafe
// and formatted as HH:mm:ss.
QString TimeCellText(const QVariant &AStoredStart)
{
  const QString text = TrimText(AStoredStart.toString());
  if (text.size() >= STORED_START_TEXT_LENGTH)
    return text.mid(STORED_TIME_OFFSET, 8);
  return FieldAsDateTimeSafe(AStoredStart).Time().toString(QStringLiteral("HH:mm:ss"));
}

} // namespace

QString BuildScheduleDisplayText(const QString &AItemType, const QString &AMarkerType, const QString &ATitle,
                                 const QString &AArtist, const QString &ACategory, const QString &ANotes,
                                 int ACartID)
{
  // The type is trimmed and lower-cased once here, and every comparison below uses it.
  const QString type = AsciiLower(TrimText(AItemType));
  const QString title = TrimText(ATitle);
  const QString artist = TrimText(AArtist);
  const QString notes = TrimText(ANotes);

  if (IsCartBackedItemType(type)) {
    QString text;
    // Title and artist when both are set, the title alone otherwise, and the cart number when the
    // title is blank; an artist without a title is not shown.
    if (!title.isEmpty() && !artist.isEmpty())
      text = title + QStringLiteral(" - ") + artist;
    else if (!title.isEmpty())
      text = title;
    else
      text = QStringLiteral("Cart ") + QString::number(ACartID);
    return CartRowPrefix(type) + text + NoteSuffix(notes);
  }
  if (type == ITEM_TYPE_ADVERT_BREAK)
    return TaggedTitle(QStringLiteral("[AD BREAK]"), title) + NoteSuffix(notes);
  // A plain break shows no note, unlike an advert break.
  if (type == ITEM_TYPE_BREAK)
    return TaggedTitle(QStringLiteral("[BREAK]"), title);
  // The tag is the upper-cased marker type, so a marker of type "top" titled "News" reads "[TOP]
  // News".
  if (type == ITEM_TYPE_MARKER)
    return TaggedTitle(QLatin1Char('[') + AsciiUpper(TrimText(AMarkerType)) + QLatin1Char(']'), title);
  if (!notes.isEmpty())
    return notes;
  const QString category = TrimText(ACategory);
  if (!category.isEmpty())
    return QLatin1Char('[') + category + QLatin1Char(']');
  return SCHEDULE_ITEM_NO_TEXT;
}

QString ScheduleRowName(const QString &AItemText)
{
  const QString text = TrimText(AItemText);
  return text == SCHEDULE_ITEM_NO_TEXT ? QString() : text;
}

TScheduleDayRows LoadScheduleForDate(const TDateTime &ADate)
{
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();
  const TDateTime day = ADate.DateOnly();
  TDbQuery query(conn);
  // The text range lets the start-time index find the day; DATE() keeps exactly the rows
  // whose start falls on it.
  query.Exec(QStringLiteral("SELECT id, start_time, duration_sec, item_type, marker_type, cart_id, title, artist, "
                            "category, voice_track_cart_id, notes FROM schedule_items "
                            "WHERE start_time >= :day AND start_time < :next_day AND DATE(start_time) = DATE(:d) "
                            "ORDER BY start_time, id"),
             {{QStringLiteral(":day"), DateToISO(day)},
              {QStringLiteral(":next_day"), DateToISO(day.AddDays(1))},
              {QStringLiteral(":d"), DateToISO(day)}});
  TScheduleDayRows rows;
  while (query.Next()) {
    TScheduleDayRow row;
    row.ItemID = query.AsInt(QStringLiteral("id"), 0);
    row.Time = TimeCellText(query.Value(QStringLiteral("start_time")));
    row.Item = BuildScheduleDisplayText(query.AsString(QStringLiteral("item_type")),
                                        query.AsString(QStringLiteral("marker_type")),
                                        query.AsString(QStringLiteral("title")), query.AsString(QStringLiteral("artist")),
                                        query.AsString(QStringLiteral("category")), query.AsString(QStringLiteral("notes")),
                                        query.AsInt(QStringLiteral("cart_id"), 0));
    // Only an id of 1 or more adds the "  [VT n]" tag; 0 or a missing value adds nothing.
    const int voiceTrack = query.AsInt(QStringLiteral("voice_track_cart_id"), 0);
    if (voiceTrack >= 1)
      row.Item += QStringLiteral("  [VT %1]").arg(voiceTrack);
    const int length = query.AsInt(QStringLiteral("duration_sec"), 0);
    // A length of 0 or a missing length leaves the cell empty rather than showing zero.
    row.Length = length >= 1 ? SecToMMSS(length) : QString();
    row.StartTime = query.AsDateTime(QStringLiteral("start_time"));
    rows.append(std::move(row));
  }
  // A day with no stored rows still fills the grid, with one placeholder per hour.
  return rows.isEmpty() ? PlaceholderDayRows(day) : rows;
}

TScheduleDayRows PlaceholderDayRows(const TDateTime &ADate)
{
  const TDateTime day = ADate.DateOnly();
  TScheduleDayRows rows;
  for (int hour = 0; hour < HOURS_PER_DAY; ++hour)
    rows.append({QString::asprintf("%02d:00:00", hour), DAY_VIEW_EMPTY_HOUR_TEXT, QString(), 0,
                 day.AddSecs(static_cast<std::int64_t>(hour) * 3600)});
  return rows;
}

} // namespace tarvo
