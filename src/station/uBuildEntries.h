#pragma once
// The working set of a log build or reflow: the cart pool (every schedulable cart with its
// resolved type, length, stretch limits and advert rule), the planned rows of an hour before
// they are written, and the uniform time stretch that makes a list of planned rows last
// exactly a target number of seconds by playing every eligible song at one common speed.

#include "uCartPlayPlan.h"
#include "uDateTime.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>

namespace tarvo {

struct TCartRow {
  int ID = 0;
  int RangeID = 0;
  QString RangeName;
  QString ItemType;
  int DurationSec = 0;       // playing length: what the player plays at the cart's own speed
  int SourceDurationSec = 0; // whole-file length, 180 when unknown
  double IntroStartSec = 0;  // cue point
  double IntroMarkerSec = 0;
  double OutroMarkerSec = 0;
  double OutroEndSec = 0;
  double HookStartSec = 0;
  double HookEndSec = 0;
  QString Category;
  QString Title;
  QString Artist;
  int ReleaseYear = 0;
  QString SongRating = QStringLiteral("C");
  int UKChartPosition = 0;
  int USChartPosition = 0;
  QString FilePath;
  QString EndMode = QStringLiteral("smart_cut");
  bool AllowTimeStretch = false;
  int MaxStretchPct = 0; // whole per cent
  int MaxShrinkPct = 0;  // whole per cent, always below 100 in the pool
  QString Advertiser;
  QString AdvertVariationGroup;
  QString CollisionTags;
  QString AdvertRequestedGrid;
  std::array<int, 6> AdvertBandPlays{};
  int AdvertPlayTargetCount = 0;
  QString AdvertPlayTargetPeriod = QStringLiteral("day");
  int AdvertRepeatDelayMinutes = 15;
  TDateTime AdvertRunStart;
  TDateTime AdvertRunEnd;
  QString AdvertPositionInBreak = QStringLiteral("any");
  int AdvertTailCartID = 0;
  bool AdvertAllowSameInBreak = false;
  bool AdvertRemoved = false;

  // Every field alike: the same cart read by two ways of loading the pool.
  bool operator==(const TCartRow &) const = default;
};
using TCartArray = QList<TCartRow>;

struct TBuildEntry {
  QString ItemType;
  QString MarkerType;
  int CartID = 0;
  QString Title;
  QString Artist;
  QString Category;
  int DurationSec = 0;       // planned length after any stretch
  int SourceDurationSec = 0; // unstretched length: a cart's playing length
  double PlaybackRate = 1.0;
  int TargetTimeSec = -1;    // anchor second within the hour, or -1
  int SourceClockItemID = 0;
  int VoiceTrackCartID = 0;
  QString Notes;
  bool CanDrop = false;
  bool CanTimeStretch = false;
  int MaxStretchPct = 0;
  int MaxShrinkPct = 0;
  // The cart's markers, so that a stretched length is played exactly (DurationSec 0: no cart).
  TCartMarkers Markers;
  // A song that was heard lately when it was placed: the build gives it up first.
  bool HeardLately = false;
  // The cart its clock item names: it airs in that item's row, never traded or swapped for
  // another song (it may still be dropped when the item may be).
  bool FixedCart = false;
  // An advert of an advert break (its padding included).
  bool InAdvertBreak = false;
  // An advert that rides on the first advert of its break; its play is not counted.
  bool AdvertTail = false;
};
using TBuildEntryArray = QList<TBuildEntry>;

int FindCartIndexByID(const TCartArray &ACarts, int ACartID);
void InitEntryFromCart(TBuildEntry &AEntry, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
                       int ATargetTimeSec);
void AddCartEntry(TBuildEntryArray &AEntries, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
                  int ATargetTimeSec);
void AddMarkerEntry(TBuildEntryArray &AEntries, const QString &AItemType, const QString &AMarkerType,
                    const QString &ATitle, const QString &ACategory, const QString &ANotes, int ADurationSec,
                    int ASourceClockItemID, int ATargetTimeSec, bool ACanDrop);
void AddBuildEntry(TBuildEntryArray &AEntries, const TBuildEntry &AEntry);
void AddEntries(TBuildEntryArray &AEntries, const TBuildEntryArray &ANewEntries);
void DeleteBuildEntry(TBuildEntryArray &AEntries, int AIndex);
// In 64 bits, so that no stored length can overflow the sum.
std::int64_t TotalBuildDuration(const TBuildEntryArray &AEntries);
void TrimEntriesToDuration(TBuildEntryArray &AEntries, std::int64_t ABlockDuration);
bool DropLastDroppableEntry(TBuildEntryArray &AEntries);
void ResetTimingAdjustments(TBuildEntryArray &AEntries);
bool IsStretchEligibleEntry(const TBuildEntry &AEntry);
bool TryApplyUniformTimingAdjustment(TBuildEntryArray &AEntries, int ATargetDuration);

// The sums of a list of entries that decide the uniform stretch: the seconds that stay as
// they are, the unstretched seconds of the eligible songs, the range of common factors that
// every eligible song's limits allow, and the fewest and most whole seconds the eligible songs
// may last within their limits.
// What one entry adds to TStretchTotals, worked out once for an entry that is added often.
struct TStretchPart {
  bool Eligible = false;
  std::int64_t Seconds = 0; // the planned length of a fixed entry, the unstretched one of an eligible
  std::int64_t Shortest = 0;
  std::int64_t Longest = 0;
  double LowestFactor = 0.0;
  double HighestFactor = 1000.0;

  static TStretchPart Of(const TBuildEntry &AEntry);
};

struct TStretchTotals {
  std::int64_t Fixed = 0;
  std::int64_t Eligible = 0;
  double LowestFactor = 0.0;
  double HighestFactor = 1000.0;
  std::int64_t EligibleShortest = 0;
  std::int64_t EligibleLongest = 0;

  void Add(const TBuildEntry &AEntry) { Add(TStretchPart::Of(AEntry)); }
  void Add(const TStretchPart &APart);
  // The common factor that makes the entries last ATargetDuration seconds, or -1 when there
  // is none within the limits, when whole seconds within the limits cannot add up to the
  // target, or when there is no eligible song.
  double FactorFor(std::int64_t ATargetDuration) const;
};

// What a row of the entry stores as its length before any stretch: the cart's whole-file
// length (the player finds its end marker from it), or the entry's unstretched length when
// it has no cart.
int StoredSourceDurationSec(const TBuildEntry &AEntry);

// The playback rates an entry's limits allow: a song that may last t % longer and s % shorter
// plays at 1 / (1 + t/100) to 1 / (1 - s/100) of its own speed (s held below 100).
double StretchSlowestRate(const TBuildEntry &AEntry);
double StretchFastestRate(const TBuildEntry &AEntry);

// The shortest and longest whole-second lengths a stretchable entry may be given: its limits'
// lengths rounded towards its own length (the shortest up, the longest down), and those the
// player plays at a rate within the limits. Its own length always lies between them.
int StretchShortestLength(const TBuildEntry &AEntry);
int StretchLongestLength(const TBuildEntry &AEntry);

// The playback rate at which the entry's cart plays exactly AOnAirSec seconds from its start
// offset to its stop point: its unstretched length over AOnAirSec, or a rate near it that the
// player's rounding needs; never beyond the entry's limits (StretchSlowestRate,
// StretchFastestRate). Every length from StretchShortestLength to StretchLongestLength gets a
// rate that plays it exactly.
double PlaybackRateForLength(const TBuildEntry &AEntry, int AOnAirSec);

// The note of a stretched song: "Time stretch +2.5%" / "Time shrink -1.2%", or empty when the
// change is below 0.05 %. Decimals use "." whatever the locale.
QString TimeStretchNote(int ASourceSec, int AAdjustedSec);

} // namespace tarvo
