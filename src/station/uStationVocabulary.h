#pragma once
// The station's stored vocabulary: short lower-case words in text columns, read back
// through one normaliser each so that no stored value can make a reader fail. Also the
// captions of stored words, the playing length of a cart, and the time and date texts of
// the day log. Everything here is pure.

#include "uClockTypes.h"
#include "uDateTime.h"

#include <QString>

namespace tarvo {

// Item types (cart types, then the day-log and clock types).
inline const QString ITEM_TYPE_SONG = QStringLiteral("song");
inline const QString ITEM_TYPE_LINK = QStringLiteral("link");
inline const QString ITEM_TYPE_NEWS = QStringLiteral("news");
inline const QString ITEM_TYPE_ADVERT = QStringLiteral("advert");
inline const QString ITEM_TYPE_MEDIA = QStringLiteral("media");
inline const QString ITEM_TYPE_JINGLE = QStringLiteral("jingle");
inline const QString ITEM_TYPE_CATEGORY = QStringLiteral("category");
inline const QString ITEM_TYPE_CART = QStringLiteral("cart");
inline const QString ITEM_TYPE_MARKER = QStringLiteral("marker");
inline const QString ITEM_TYPE_BREAK = QStringLiteral("break");
inline const QString ITEM_TYPE_ADVERT_BREAK = QStringLiteral("advert_break");

inline const QString MARKER_TYPE_ABSOLUTE = QStringLiteral("absolute");
inline const QString MARKER_TYPE_SOFT = QStringLiteral("soft");
inline const QString MARKER_TYPE_RESET = QStringLiteral("reset");

inline const QString CLOCK_MODE_SIMPLE = QStringLiteral("simple");
inline const QString CLOCK_MODE_ADVANCED = QStringLiteral("advanced");

inline const QString AUTO_LINK_MODE_PER_HOUR = QStringLiteral("per_hour");
inline const QString AUTO_LINK_MODE_PER_SONGS = QStringLiteral("per_songs");

inline const QString SHOW_TYPE_STANDARD = QStringLiteral("standard");
inline const QString SHOW_TYPE_NONSTOP = QStringLiteral("non-stop");

inline const QString ADVERT_POSITION_ANY = QStringLiteral("any");
inline const QString ADVERT_POSITION_FIRST = QStringLiteral("first");
inline const QString ADVERT_POSITION_LAST = QStringLiteral("last");

inline const QString ADVERT_TARGET_DAY = QStringLiteral("day");
inline const QString ADVERT_TARGET_WEEK = QStringLiteral("week");

inline const QString CART_END_MODE_SMART_CUT = QStringLiteral("smart_cut");
inline const QString CART_END_MODE_PLAY_FULL = QStringLiteral("play_full");
inline const QString CART_END_MODE_HOOK_OUT = QStringLiteral("hook_out");
inline const QString CART_END_MODE_FADE = QStringLiteral("fade");

inline const QString DEFAULT_SONG_RATING = QStringLiteral("C");

inline constexpr int ADVERT_GRID_CELL_COUNT = 168;
inline constexpr int DEFAULT_MAX_STRETCH_PCT = 3;
inline constexpr int DEFAULT_MAX_SHRINK_PCT = 5;
inline constexpr int DEFAULT_AUTO_LINK_REPEAT_MINUTES = 20;
inline constexpr int DEFAULT_AUTO_LINK_SONG_INTERVAL = 3;
inline constexpr int DEFAULT_AUTO_ADVERT_SONG_INTERVAL = 3;
inline constexpr int DEFAULT_ADVERT_REPEAT_DELAY_MINUTES = 15;
inline const QString AUTO_LINK_NOTE = QStringLiteral("Auto link");
inline const QString AUTO_ADVERT_NOTE = QStringLiteral("Auto advert");
inline constexpr int MAX_RECENT_SONG_HISTORY = 10000;
inline constexpr int MAX_RECENT_ARTIST_HISTORY = 12;
inline constexpr int RANDOM_PICK_SCORE_WINDOW = 180;
inline constexpr int SECSPERDAY = 86400;

QString NormalizeClockMode(const QString &AValue);
QString NormalizeAutoLinkMode(const QString &AValue);
QString NormalizeShowType(const QString &AValue);
QString NormalizeItemType(const QString &AValue);
QString NormalizeMarkerType(const QString &AValue);
QString NormalizeAdvertPosition(const QString &AValue);
QString NormalizeAdvertPlayTargetPeriod(const QString &AValue);
QString NormalizeMediaItemType(const QString &AValue);
QString NormalizeSongRating(const QString &AValue);
QString NormalizeCartEndMode(const QString &AValue);

bool IsMusicItemType(const QString &AItemType);
bool IsCartBackedItemType(const QString &AItemType);

QString MediaItemTypeCaption(const QString &AItemType);
QString ClockModeCaption(const QString &AMode);
QString ShowTypeCaption(const QString &AShowType);
QString DescribeClockAutoLinks(const TClockDef &AClock);
QString DescribeClockItem(const TClockItemDef &AItem);
QString DescribeShowSlot(const TShowSlot &ASlot);
QString EmptyAdvertRequestedGrid();

// Where a cart stops on air at normal speed, in whole seconds from the start of the file (the
// rule of uCartPlayPlan): the end mode's marker or the Extro End, rounded up, when it lies
// before the end of the file, else the file's length; at least 1, and 0 for a length of 0 or
// less. Without a type the cart plays as an item that is not a song.
int ResolveCartPlayoutDuration(int AActualDurationSec, double AOutroMarkerSec, double AOutroEndSec,
                               double AHookEndSec, const QString &AEndMode);
// The same for a cart of a given item type (an unknown type is a song): songs never end at the
// hook, and end at the Extro End only when nothing ends them earlier.
int ResolveCartPlayoutDurationForItem(const QString &AItemType, int AActualDurationSec,
                                      double AOutroMarkerSec, double AOutroEndSec, double AHookEndSec,
                                      const QString &AEndMode);

QString SecToMMSS(int S);
QString ScheduleTimeToText(int ASec);
// Seconds into the hour of "mm:ss" or "hh:mm:ss", or -1.
int ParseClockTimeText(const QString &AValue);
QString DateToISO(const TDateTime &D);
QString DateTimeToISO(const TDateTime &DT);
TDateTime FloorToHour(const TDateTime &AValue);

} // namespace tarvo
