#pragma once
// The records of clocks, clock items, goals, shows and show slots. A record whose key the
// database generates is new while its ID is below 1.

#include "uFieldEntry.h"

#include <QList>
#include <QString>

namespace tarvo {

struct TClockDef {
  int ID = 0;
  QString Name;
  QString Mode = QStringLiteral("simple");
  QString Description;
  bool AutoLinksEnabled = false;
  QString AutoLinkMode = QStringLiteral("per_hour");
  int AutoLinkCount = 0;
  int AutoLinkSongInterval = 3;
  int AutoLinkRepeatMinutes = 20;
  QString AutoLinkCategory;
};

struct TClockItemDef {
  int ID = 0;
  int ClockID = 0;
  int Position = 0;
  QString ItemType = QStringLiteral("category");
  QString MarkerType;
  QString Category;
  int CartID = 0;
  QString Title;
  int TargetTimeSec = -1; // seconds after the start of the hour; -1 = floating
  int DurationSec = 0;
  bool CanDrop = true;
};

// An anchor lies inside its hour (00:00 to 59:59), and no item is planned longer than an hour.
inline constexpr int MAX_CLOCK_ITEM_TARGET_SEC = 3599;
inline constexpr int MAX_CLOCK_ITEM_DURATION_SEC = 3600;
inline const QString CLOCK_ITEM_TARGET_MESSAGE =
    QStringLiteral("The target time must lie within the hour, from 00:00 to 59:59 (mm:ss or hh:mm:ss); "
                   "leave it blank for a floating item.");
inline const QString CLOCK_ITEM_DURATION_FIELD = QStringLiteral("The item length in seconds");
inline const QString CLOCK_ITEM_DURATION_MESSAGE =
    WholeNumberRangeMessage(CLOCK_ITEM_DURATION_FIELD, 0, MAX_CLOCK_ITEM_DURATION_SEC);

struct TClockGoal {
  int ID = 0;
  int ClockID = 0;
  QString Category;
  int Weight = 1;
};

struct TShowDef {
  int ID = 0;
  QString Name;
  QString Host;
  QString MusicType;
  QString ShowType = QStringLiteral("standard");
  int DefaultClockID = 0;
  QString DefaultClockName; // read only
};

struct TShowSlot {
  int ID = 0;
  int ShowID = 0;
  int ClockID = 0;      // 0 = the show's default clock, else the default clock
  int DayOfWeek = 1;    // 1 Monday .. 7 Sunday
  int StartHour = 0;    // 0 .. 23
  int DurationHours = 1;
  QString ShowName;     // read only, filled by the loaders
  QString Host;
  QString ClockName;
};

struct TSlotSeed {
  int ID = 0;
  int ShowID = 0;
  int ClockID = 0;
  int DayOfWeek = 1;
  int StartHour = 0;
  int DurationHours = 1;
};

using TClockArray = QList<TClockDef>;
using TClockItemArray = QList<TClockItemDef>;
using TClockGoalArray = QList<TClockGoal>;
using TShowArray = QList<TShowDef>;
using TShowSlotArray = QList<TShowSlot>;
using TSlotSeedArray = QList<TSlotSeed>;

} // namespace tarvo
