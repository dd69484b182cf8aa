/*
 * Turns the station's stored vocabulary words into their canonical forms, captions them, and
 * builds one-line descriptions of clocks, clock items and show slots. Every normaliser trims its
 * input, compares ignoring ASCII case, and falls back to a default word, so any text read back
 * yields a known constant. The cart playout functions pack their figures into TCartMarkers and
 * leave the stopping rule to CartPlayoutStopSec. The time helpers format and parse the clock and
 * day-log texts.
 */
#include "uStationVocabulary.h"

#include "uCartPlayPlan.h"
#include "uTextUtils.h"

#include <QRegularExpression>
#include <cmath>
#include <initializer_list>
#include <limits>

namespace tarvo {

namespace {

// True when AValue equals one of AWords, ignoring ASCII case; an empty list gives false. Callers
// trim the value first where blanks may occur.
bool IsOneOf(const QString &AValue, std::initializer_list<const char *> AWords)
{
  for (const char *word : AWords)
    if (SameTextAscii(AValue, QLatin1String(word)))
      return true;
  return false;
}

// The stored word equal to AValue (ignoring case) among AWords, or an empty text.
QString MatchWord(const QString &AValue, std::initializer_list<const QString *> AWords)
{
  // Returns the shared constant rather than AValue, so "SONG" comes back as "song".
  for (const QString *word : AWords)
    if (SameTextAscii(AValue, *word))
      return *word;
  return QString();
}

} // namespace

QString NormalizeClockMode(const QString &AValue)
{
  // Any text other than "advanced", including an empty one, becomes the simple mode.
  return SameTextAscii(TrimText(AValue), CLOCK_MODE_ADVANCED) ? CLOCK_MODE_ADVANCED : CLOCK_MODE_SIMPLE;
}

QString NormalizeAutoLinkMode(const QString &AValue)
{
  // Example: " Songs " trims to "Songs" and matches "songs", giving per_songs; "hourly" or an
  // empty text gives per_hour.
  return IsOneOf(TrimText(AValue), {"per_songs", "per songs", "songs", "song"}) ? AUTO_LINK_MODE_PER_SONGS
                                                                                 : AUTO_LINK_MODE_PER_HOUR;
}

QString NormalizeShowType(const QString &AValue)
{
  return IsOneOf(TrimText(AValue), {"non-stop", "nonstop"}) ? SHOW_TYPE_NONSTOP : SHOW_TYPE_STANDARD;
}

QString NormalizeItemType(const QString &AValue)
{
  const QString value = TrimText(AValue);
  // "category" is not listed because it is the fallback: it and every unknown word reach the last
  // return.
  const QString word = MatchWord(value, {&ITEM_TYPE_SONG, &ITEM_TYPE_LINK, &ITEM_TYPE_NEWS, &ITEM_TYPE_ADVERT,
                                         &ITEM_TYPE_MEDIA, &ITEM_TYPE_JINGLE, &ITEM_TYPE_CART, &ITEM_TYPE_MARKER,
                                         &ITEM_TYPE_BREAK, &ITEM_TYPE_ADVERT_BREAK});
  if (!word.isEmpty())
    return word;
  // The stored word is "advert_break", so the spaced spelling needs its own test.
  if (SameTextAscii(value, QStringLiteral("advert break")))
    return ITEM_TYPE_ADVERT_BREAK;
  return ITEM_TYPE_CATEGORY;
}

QString NormalizeMarkerType(const QString &AValue)
{
  // "absolute" is the fallback, so it and any unknown word give the absolute marker.
  const QString word = MatchWord(TrimText(AValue), {&MARKER_TYPE_SOFT, &MARKER_TYPE_RESET});
  return word.isEmpty() ? MARKER_TYPE_ABSOLUTE : word;
}

QString NormalizeAdvertPosition(const QString &AValue)
{
  const QString value = TrimText(AValue);
  // Example: "First in break" gives first; "middle" falls through to any.
  if (IsOneOf(value, {"first", "first in break"}))
    return ADVERT_POSITION_FIRST;
  if (IsOneOf(value, {"last", "last in break"}))
    return ADVERT_POSITION_LAST;
  return ADVERT_POSITION_ANY;
}

QString NormalizeAdvertPlayTargetPeriod(const QString &AValue)
{
  return IsOneOf(TrimText(AValue), {"week", "per week", "weekly"}) ? ADVERT_TARGET_WEEK : ADVERT_TARGET_DAY;
}

QString NormalizeMediaItemType(const QString &AValue)
{
  // Song is the fallback, so "cart", "category" or an empty text all become song.
  const QString word = MatchWord(TrimText(AValue), {&ITEM_TYPE_LINK, &ITEM_TYPE_NEWS, &ITEM_TYPE_ADVERT,
                                                    &ITEM_TYPE_MEDIA, &ITEM_TYPE_JINGLE});
  return word.isEmpty() ? ITEM_TYPE_SONG : word;
}

QString NormalizeSongRating(const QString &AValue)
{
  const QString value = AsciiUpper(TrimText(AValue));
  // Only a leading letter A to F is kept: " b+ " becomes "B+", then "B"; "G" or an empty text
  // gives DEFAULT_SONG_RATING.
  if (!value.isEmpty() && value.at(0) >= QLatin1Char('A') && value.at(0) <= QLatin1Char('F'))
    return value.left(1);
  return DEFAULT_SONG_RATING;
}

QString NormalizeCartEndMode(const QString &AValue)
{
  // A mode read through here before (the pool's, a plan's) is one of the four words already:
  // the play plan asks for it many times in every log build.
  for (const QString *mode : {&CART_END_MODE_SMART_CUT, &CART_END_MODE_PLAY_FULL, &CART_END_MODE_HOOK_OUT,
                              &CART_END_MODE_FADE})
    if (AValue == *mode)
      return *mode;
  // Lowering before trimming does not change the result, since IsOneOf ignores case anyway.
  // Example: "Play Full" gives play_full; "smart cut" or any unknown text gives smart_cut.
  const QString value = TrimText(AsciiLower(AValue));
  if (IsOneOf(value, {"full", "play full", "play_full"}))
    return CART_END_MODE_PLAY_FULL;
  if (IsOneOf(value, {"hook", "hook out", "hook_out"}))
    return CART_END_MODE_HOOK_OUT;
  if (IsOneOf(value, {"fade", "fade out"}))
    return CART_END_MODE_FADE;
  return CART_END_MODE_SMART_CUT;
}

bool IsMusicItemType(const QString &AItemType) { return SameTextAscii(AItemType, ITEM_TYPE_SONG); }

bool IsCartBackedItemType(const QString &AItemType)
{
  // Compared as given, without trimming; category, marker, break and advert_break are not backed
  // by a cart.
  return IsOneOf(AItemType, {"cart", "song", "link", "jingle", "news", "advert", "media"});
}

QString MediaItemTypeCaption(const QString &AItemType)
{
  if (SameTextAscii(AItemType, ITEM_TYPE_LINK))
    return QStringLiteral("Voice Link");
  if (SameTextAscii(AItemType, ITEM_TYPE_JINGLE))
    return QStringLiteral("Jingle");
  if (SameTextAscii(AItemType, ITEM_TYPE_NEWS))
    return QStringLiteral("News");
  if (SameTextAscii(AItemType, ITEM_TYPE_ADVERT))
    return QStringLiteral("Advert");
  if (SameTextAscii(AItemType, ITEM_TYPE_MEDIA))
    return QStringLiteral("Media");
  if (SameTextAscii(AItemType, ITEM_TYPE_ADVERT_BREAK))
    return QStringLiteral("Advert Break");
  // Song is also the caption of every type not named above, including unknown ones.
  return QStringLiteral("Song");
}

QString ClockModeCaption(const QString &AMode)
{
  return SameTextAscii(AMode, CLOCK_MODE_ADVANCED) ? QStringLiteral("Advanced") : QStringLiteral("Simple");
}

QString ShowTypeCaption(const QString &AShowType)
{
  return SameTextAscii(AShowType, SHOW_TYPE_NONSTOP) ? QStringLiteral("Non-Stop") : QStringLiteral("Standard");
}

QString DescribeClockAutoLinks(const TClockDef &AClock)
{
  if (!AClock.AutoLinksEnabled)
    return QStringLiteral("Off");
  // The per-songs interval is shown as at least 1. Example: per hour, count 4, category "Ident",
  // repeat 20 gives "4 per hour from Ident, repeat 20 min".
  const QString rate = NormalizeAutoLinkMode(AClock.AutoLinkMode) == AUTO_LINK_MODE_PER_SONGS
                           ? QStringLiteral("Every %1 song(s)").arg(std::max(1, AClock.AutoLinkSongInterval))
                           : QStringLiteral("%1 per hour").arg(std::max(0, AClock.AutoLinkCount));
  const QString category = TrimText(AClock.AutoLinkCategory);
  const QString source = category.isEmpty() ? QStringLiteral(" from any jingle") : QStringLiteral(" from ") + category;
  // The first arg fills %1 and %2, then the second fills the remaining %3.
  return QStringLiteral("%1%2, repeat %3 min").arg(rate, source).arg(std::max(0, AClock.AutoLinkRepeatMinutes));
}

QString DescribeClockItem(const TClockItemDef &AItem)
{
  const QString sep = QStringLiteral("  ");
  const QString title = TrimText(AItem.Title);
  const QString category = TrimText(AItem.Category);
  const QString withTitle = title.isEmpty() ? QString() : sep + title;
  // The duration is shown only for breaks and advert breaks.
  const QString withDuration = AItem.DurationSec > 0 ? QStringLiteral("  (%1s)").arg(AItem.DurationSec) : QString();

  QString result;
  // A negative target time means no fixed time; 3725 prefixes "01:02:05  ".
  if (AItem.TargetTimeSec >= 0)
    result = ScheduleTimeToText(AItem.TargetTimeSec) + sep;

  const QString &type = AItem.ItemType;
  if (SameTextAscii(type, ITEM_TYPE_CART)) {
    result += QStringLiteral("Cart #%1").arg(AItem.CartID) + withTitle;
  } else if (SameTextAscii(type, ITEM_TYPE_ADVERT_BREAK)) {
    result += (title.isEmpty() ? QStringLiteral("Advert Break") : QStringLiteral("Advert Break  ") + title) + withDuration;
  } else if (SameTextAscii(type, ITEM_TYPE_NEWS)) {
    result += (AItem.CartID > 0 ? QStringLiteral("News Cart #%1").arg(AItem.CartID) : QStringLiteral("News")) + withTitle;
  } else if (SameTextAscii(type, ITEM_TYPE_ADVERT)) {
    result += (AItem.CartID > 0 ? QStringLiteral("Advert Cart #%1").arg(AItem.CartID) : QStringLiteral("Advert")) + withTitle;
  } else if (SameTextAscii(type, ITEM_TYPE_BREAK)) {
    result += (title.isEmpty() ? QStringLiteral("Break") : QStringLiteral("Break  ") + title) + withDuration;
  } else if (SameTextAscii(type, ITEM_TYPE_MARKER)) {
    // The marker type is shown upper-cased as stored, without normalising.
    result += AsciiUpper(AItem.MarkerType) + QStringLiteral(" marker") + withTitle;
  } else if (IsOneOf(type, {"song", "link", "jingle", "media"})) {
    result += MediaItemTypeCaption(type);
    if (!category.isEmpty())
      result += sep + category;
    else if (SameTextAscii(type, ITEM_TYPE_SONG))
      result += QStringLiteral("  (goal-led)");
  } else {
    // The "category" type and any unknown type end here.
    result += category.isEmpty() ? QStringLiteral("Category  (goal-led)") : QStringLiteral("Category  ") + category;
  }
  return result;
}

QString DescribeShowSlot(const TShowSlot &ASlot)
{
  const QString show = TrimText(ASlot.ShowName);
  const QString clock = TrimText(ASlot.ClockName);
  // Example: "Breakfast" with clock "Weekday" gives "Breakfast [Weekday]"; an empty clock name
  // leaves just the show name.
  return clock.isEmpty() ? show : QStringLiteral("%1 [%2]").arg(show, clock);
}

// 168 cells need 167 commas, each cell left empty.
QString EmptyAdvertRequestedGrid() { return QString(ADVERT_GRID_CELL_COUNT - 1, QLatin1Char(',')); }

namespace {

TCartMarkers StopMarkers(int AActualDurationSec, double AOutroMarkerSec, double AOutroEndSec, double AHookEndSec,
                         const QString &AEndMode)
{
  TCartMarkers markers;
  markers.DurationSec = AActualDurationSec;
  markers.OutroMarkerSec = AOutroMarkerSec;
  markers.OutroEndSec = AOutroEndSec;
  markers.HookEndSec = AHookEndSec;
  markers.EndMode = AEndMode;
  return markers;
}

} // namespace

int ResolveCartPlayoutDuration(int AActualDurationSec, double AOutroMarkerSec, double AOutroEndSec,
                               double AHookEndSec, const QString &AEndMode)
{
  // An empty type passed to CartPlayoutStopSec selects the rule for items that are not songs.
  return CartPlayoutStopSec(QString(),
                            StopMarkers(AActualDurationSec, AOutroMarkerSec, AOutroEndSec, AHookEndSec, AEndMode));
}

int ResolveCartPlayoutDurationForItem(const QString &AItemType, int AActualDurationSec, double AOutroMarkerSec,
                                      double AOutroEndSec, double AHookEndSec, const QString &AEndMode)
{
  // NormalizeMediaItemType maps unknown types, and "cart", to song, so they get the song rule.
  return CartPlayoutStopSec(NormalizeMediaItemType(AItemType),
                            StopMarkers(AActualDurationSec, AOutroMarkerSec, AOutroEndSec, AHookEndSec, AEndMode));
}

QString SecToMMSS(int S)
{
  const int s = std::max(0, S);
  // Negative seconds show as "00:00"; minutes do not wrap, so 3725 gives "62:05".
  return QString::asprintf("%02d:%02d", s / 60, s % 60);
}

QString ScheduleTimeToText(int ASec)
{
  if (ASec < 0)
    return QString();
  // Hours do not wrap: 90000 gives "25:00:00".
  return QString::asprintf("%02d:%02d:%02d", ASec / 3600, (ASec % 3600) / 60, ASec % 60);
}

int ParseClockTimeText(const QString &AValue)
{
  const QString text = TrimText(AValue);
  if (text.isEmpty())
    return -1;
  // Every part is written, in digits: "00:10:" or "5::30" is no time, nor is "+1:00".
  const QStringList parts = text.split(QLatin1Char(':'));
  if (parts.size() != 2 && parts.size() != 3)
    return -1;
  static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
  std::int64_t values[3] = {0, 0, 0};
  // Two parts are minutes and seconds, so offset 1 puts them in values[1] and values[2], leaving
  // hours at 0.
  const int offset = 3 - int(parts.size());
  for (int i = 0; i < parts.size(); ++i) {
    // Blanks around each part are allowed, so " 1 : 05 " parses.
    const QString part = TrimText(parts[i]);
    std::int64_t v = 0;
    // The regular expression refuses signs and empty parts before the strict parse runs.
    if (!digits.match(part).hasMatch() || !TryStrToInt64Strict(part, v))
      return -1;
    values[offset + i] = v;
  }
  if (values[1] > 59 || values[2] > 59)
    return -1;
  // Hours have no upper bound of their own, but the answer must fit 32 bits.
  if (values[0] > (std::numeric_limits<int>::max() - values[1] * 60 - values[2]) / 3600)
    return -1;
  // Example: "1:30:15" gives 3600 + 1800 + 15 = 5415; "10:05" gives 605.
  return static_cast<int>(values[0] * 3600 + values[1] * 60 + values[2]);
}

QString DateToISO(const TDateTime &D) { return D.ToISODateText(); }

QString DateTimeToISO(const TDateTime &DT) { return DT.ToISOText(); }

// Rebuilds the value from the start of its date plus whole hours, which drops the minutes, seconds
// and any fraction.
TDateTime FloorToHour(const TDateTime &AValue) { return AValue.DateOnly().AddSecs(std::int64_t(AValue.Hour()) * 3600); }

} // namespace tarvo
