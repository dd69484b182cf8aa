#pragma once
// Advert placement in the log build: which advert may play in an hour (its requested grid,
// run dates, repeat delay, position in the break and conflicts with the adverts already in
// the break), the best of those for a slot, the filling of an advert break item, and the
// automatic adverts slipped in between songs. Also the delivery state of a build: how often
// each advert has played in each hour, and when it last played.
//
// While an hour is planned, every advert is picked and counted at the time it is planned to
// start; once the hour's rows are final, the builder judges every advert again at its real
// start (AdvertOwedPlays, AdvertRepeatDelayAllows, AdvertsClash) and counts only the plays
// that stay. Picks here are deterministic: the lowest score wins, ties go to pool order.

#include "uBuildEntries.h"
#include "uClockTypes.h"
#include "uDatabaseConfig.h"
#include "uDateTime.h"
#include "uScheduleRotation.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

namespace tarvo {

struct TAdvertPlayCount {
  int CartID = 0;
  int DayKey = 0;  // whole days since 1899-12-30 of the play
  int HourKey = 0; // 0 .. 23
  int Count = 0;
};

struct TAdvertLastPlay {
  int CartID = 0;
  TDateTime LastPlay;
};

// The requested plays per hour of the week of one grid text, and that text.
struct TAdvertGridCounts {
  QString Grid;
  QVector<int> Counts;
};
// Grid texts met so far, found by where the text is stored: pool rows keep their grid text for
// the whole build, so a lookup costs no reading of the text (see RequestedCounts in the .cpp).
using TAdvertGridCache = QHash<const QChar *, TAdvertGridCounts>;

// Change it only through RegisterAdvertPlay (the indexes follow the two lists) and
// LoadExistingAdvertDeliveryState. The grid cache is shared by every copy of a state: what a
// grid asks for depends on its text alone, so a copy made to try something out, then dropped,
// keeps the cache warm for the original.
struct TAdvertDeliveryState {
  QList<TAdvertPlayCount> Counts;     // at most one entry per cart, day and hour
  QList<TAdvertLastPlay> LastPlays;   // at most one entry per cart: its latest counted play
  QHash<std::uint64_t, int> CountIndex;
  QHash<int, int> LastPlayIndex;
  // Per cart, its first play in the log after the range being built: rows that stay, which
  // a play within the range must keep its repeat delay from as well.
  QHash<int, TDateTime> NextKeptPlays;
  std::shared_ptr<TAdvertGridCache> GridCache = std::make_shared<TAdvertGridCache>();
};

inline const QString ADVERT_BREAK_PADDING_NOTE = QStringLiteral("Advert break padding");
inline const QString ADVERT_BREAK_PADDING_CATEGORY = QStringLiteral("Adverts");
// An advert break item without a length lasts this long, in seconds.
inline constexpr int DEFAULT_ADVERT_BREAK_SEC = 180;

int AdvertDayKey(const TDateTime &AWhen);
int AdvertPlayCount(const TAdvertDeliveryState &AState, int ACartID, int ADayKey, int AHourKey);
// The day key of the Monday of AWhen's week.
int AdvertWeekStartDayKey(const TDateTime &AWhen);
// The cart's latest counted play; zero when none, or when it is later than ABeforeTime (when
// that is above 0).
TDateTime AdvertLastPlayTime(const TAdvertDeliveryState &AState, int ACartID, const TDateTime &ABeforeTime);
bool AdvertRepeatDelayAllows(const TAdvertDeliveryState &AState, const TCartRow &ACart, const TDateTime &AWhen);
// Counts one play of ACart in the hour of AWhen and moves its last play to AWhen when later.
void RegisterAdvertPlay(TAdvertDeliveryState &AState, const TCartRow &ACart, const TDateTime &AWhen);
// The advert's grid asks for plays in the hour of AHourStart and fewer have been counted.
bool AdvertRequestedForHourIsAvailable(const TCartRow &ACart, const TDateTime &AHourStart,
                                       const TAdvertDeliveryState &AState);
// An advert, not removed, within its run dates at AHourStart (an end stored as a bare date
// ends at 00:00 of that day).
bool AdvertIsActiveForHour(const TCartRow &ACart, const TDateTime &AHourStart);
// Plays the advert still owes in the hour of AWhen (requested minus counted); 0 or less when
// none.
int AdvertOwedPlays(const TAdvertDeliveryState &AState, const TCartRow &ACart, const TDateTime &AWhen);
// The two tag lists (items between ",", ";" and "|") share a tag, in any letter case.
bool TextListOverlap(const QString &ALeft, const QString &ARight);
// A planned row of an advert cart.
bool IsAdvertEntry(const TBuildEntry &AEntry);
// Two adverts may not share a break: the same cart, the same variation group (trimmed, any
// case) or a shared collision tag.
bool AdvertsClash(const TCartRow &ALeft, const TCartRow &ARight);
// ACandidate clashes with an advert of the break being built (the adverts at the end of
// AEntries): the same cart, the same variation group, or a shared collision tag.
bool AdvertConflictsInBreak(const TCartRow &ACandidate, const TCartPoolView &ACarts, const TBuildEntryArray &AEntries);
// The best eligible advert for the slot, or -1.
int TryPickAdvertCartIndex(const TCartPoolView &ACarts, const QString &ACategory, int ADesiredSec, int ARemainingSec,
                           const TDateTime &AHourStart, const TBuildEntryArray &AEntries,
                           const TAdvertDeliveryState &AState, const QString &ARequiredPosition, bool ARequireFit);
// Pool index of the main advert's tail when it is in the pool and active, else -1.
int FindAdvertTailCartIndex(const TCartPoolView &ACarts, const TCartRow &AMainAdvert, const TDateTime &AHourStart);
// Counts the adverts of the day log from 00:00 of the Monday of AFrom's week up to AFrom, and
// notes each advert's first play from ATo on within the longest repeat delay of the pool;
// nothing unless AFrom is before ATo.
void LoadExistingAdvertDeliveryState(TDbConnection &AConn, const TCartArray &ACarts, const TDateTime &AFrom,
                                     const TDateTime &ATo, TAdvertDeliveryState &AState);
// Appends the advert's entry (floating) and, when ACountDelivery holds, counts its play at
// AHourStart. An index outside the pool does nothing.
void AddAdvertEntry(TBuildEntryArray &AEntries, const TCartPoolView &ACarts, int ACartIndex, int ASourceClockItemID,
                    bool ACanDrop, TAdvertDeliveryState &AAdvertState, const TDateTime &AHourStart,
                    bool ACountDelivery);
// Some advert is active, owes plays in the hour of AWhen and is clear of its repeat delay.
bool AnyTargetedAdvertNeedsPlay(const TCartPoolView &ACarts, const TAdvertDeliveryState &AState, const TDateTime &AWhen);
// Slips adverts in between songs (noted "Auto advert") where one is due; nothing unless
// AEnabled holds.
void ApplyAutoAdvertsToEntries(TBuildEntryArray &AEntries, const TCartPoolView &ACarts,
                               TAdvertDeliveryState &AAdvertState, const TDateTime &AHourStart, int ABlockStartSec,
                               TCategoryTotals &ACategoryTotals, bool AEnabled);
// Fills AEntries (emptied first) with the adverts of one advert break item that starts at
// ABreakStart: a first advert, middle adverts, a last advert or the first advert's tail, then
// padding up to the break's length. Each advert is picked and counted at its own start
// within the break.
void BuildAdvertBreakEntries(const TClockItemDef &AItem, const TCartPoolView &ACarts,
                             TAdvertDeliveryState &AAdvertState, const TDateTime &ABreakStart,
                             TBuildEntryArray &AEntries);
// The padding row of an advert break: no cart, ASeconds long.
void AddAdvertBreakPadding(TBuildEntryArray &AEntries, const TClockItemDef &AItem, int ASeconds);

} // namespace tarvo
