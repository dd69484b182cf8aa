#include "uBuildEntries.h"

#include "uCartPool.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <cmath>
#include <vector>

namespace tarvo {

namespace {

// A shrink limit of 100 % or more would let a song be planned at 0 seconds or at an absurd
// playback rate, so the stretch never honours more than 99 %.
constexpr int kMaxUsableShrinkPct = 99;

int UsableShrinkPct(const TBuildEntry &AEntry) { return std::clamp(AEntry.MaxShrinkPct, 0, kMaxUsableShrinkPct); }
int UsableStretchPct(const TBuildEntry &AEntry) { return std::max(AEntry.MaxStretchPct, 0); }

// The player rounds its start and stop points on its own time scale. Its stop point alone
// plays every whole-second length within the limits at a rate within them; a start at a cue,
// rounded too, can make the fastest rate play a second more than the shortest whole-second
// length (or the slowest a second less than the longest), so then the player decides.
bool PlayerRoundsTheStart(const TBuildEntry &AEntry)
{
  return AEntry.Markers.DurationSec > 0 && AEntry.Markers.IntroStartSec > 0;
}

int PlayedAtRate(const TBuildEntry &AEntry, double ARate)
{
  return CartPlayingLengthSec(AEntry.ItemType, AEntry.Markers, ARate);
}

} // namespace

double StretchSlowestRate(const TBuildEntry &AEntry) { return 100.0 / (100.0 + UsableStretchPct(AEntry)); }

double StretchFastestRate(const TBuildEntry &AEntry) { return 100.0 / (100.0 - UsableShrinkPct(AEntry)); }

// Whole per cent of whole seconds: exact in integers. Rounded up, so that no whole-second
// length shrinks a song beyond its limit (235 s with a 5 % limit may last 224 s, not 223 s,
// which would play it 5.1 % fast).
int StretchShortestLength(const TBuildEntry &AEntry)
{
  const std::int64_t source = std::max(AEntry.SourceDurationSec, 0);
  std::int64_t shortest = (source * (100 - UsableShrinkPct(AEntry)) + 99) / 100;
  if (PlayerRoundsTheStart(AEntry))
    shortest = std::max<std::int64_t>(shortest, PlayedAtRate(AEntry, StretchFastestRate(AEntry)));
  // Its own length, at its own speed, is always within its limits.
  return int(std::min(shortest, source));
}

// Rounded down, so that no whole-second length stretches a song beyond its limit (a 88 s song
// with a 3 % limit may last 90 s, not 91 s, which would play it 3.4 % slow).
int StretchLongestLength(const TBuildEntry &AEntry)
{
  const std::int64_t source = std::max(AEntry.SourceDurationSec, 0);
  std::int64_t longest = std::min<std::int64_t>(source * (100 + std::int64_t(UsableStretchPct(AEntry))) / 100, INT32_MAX);
  if (PlayerRoundsTheStart(AEntry))
    longest = std::min<std::int64_t>(longest, PlayedAtRate(AEntry, StretchSlowestRate(AEntry)));
  return int(std::max(longest, source));
}

namespace {

void ApplyAdjustedLength(TBuildEntry &AEntry, int AAdjusted)
{
  AEntry.DurationSec = AAdjusted;
  AEntry.PlaybackRate = PlaybackRateForLength(AEntry, AAdjusted);
  AEntry.Notes = TimeStretchNote(AEntry.SourceDurationSec, AAdjusted);
}

} // namespace

int StoredSourceDurationSec(const TBuildEntry &AEntry)
{
  return AEntry.CartID > 0 && AEntry.Markers.DurationSec > 0 ? AEntry.Markers.DurationSec
                                                            : std::max(AEntry.SourceDurationSec, 0);
}

double PlaybackRateForLength(const TBuildEntry &AEntry, int AOnAirSec)
{
  const int unstretched = AEntry.SourceDurationSec;
  if (AOnAirSec < 1 || unstretched < 1)
    return 1.0;
  const double slowest = StretchSlowestRate(AEntry);
  const double fastest = StretchFastestRate(AEntry);
  const double plain = std::clamp(double(unstretched) / double(AOnAirSec), slowest, fastest);
  if (AEntry.Markers.DurationSec <= 0)
    return plain;
  const auto length = [&](double ARate) { return PlayedAtRate(AEntry, ARate); };
  if (length(plain) == AOnAirSec)
    return plain;
  // The player rounds its start and stop points on its own time scale, so the plain ratio can
  // miss by a second: look for a rate that plays the length exactly, near the plain ratio when
  // one lies there, never beyond the limits. The length never grows as the rate rises.
  double low = std::max(plain * 0.98, slowest); // plays at least AOnAirSec
  double high = std::min(plain * 1.02, fastest); // plays at most AOnAirSec
  if (length(low) < AOnAirSec)
    low = slowest;
  if (length(high) > AOnAirSec)
    high = fastest;
  if (length(low) < AOnAirSec || length(high) > AOnAirSec)
    return plain;
  for (int step = 0; step < 60; ++step) {
    const double middle = (low + high) / 2;
    (length(middle) > AOnAirSec ? low : high) = middle;
  }
  return length(high) == AOnAirSec ? high : plain;
}

QString TimeStretchNote(int ASourceSec, int AAdjustedSec)
{
  if (ASourceSec <= 0)
    return QString();
  const double change = double(AAdjustedSec - ASourceSec) / double(ASourceSec) * 100.0;
  if (std::fabs(change) < 0.05)
    return QString();
  if (change > 0)
    return QStringLiteral("Time stretch +%1%").arg(FloatToStrFixed(change, 1));
  return QStringLiteral("Time shrink %1%").arg(FloatToStrFixed(change, 1));
}

int FindCartIndexByID(const TCartArray &ACarts, int ACartID)
{
  for (int i = 0; i < ACarts.size(); ++i)
    if (ACarts.at(i).ID == ACartID)
      return i;
  return -1;
}

void InitEntryFromCart(TBuildEntry &AEntry, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
                       int ATargetTimeSec)
{
  AEntry = TBuildEntry();
  AEntry.ItemType = NormalizeItemType(ACart.ItemType);
  if (!IsCartBackedItemType(AEntry.ItemType))
    AEntry.ItemType = ITEM_TYPE_CART;
  AEntry.CartID = ACart.ID;
  AEntry.Title = ACart.Title;
  AEntry.Artist = ACart.Artist;
  AEntry.Category = ACart.Category;
  // Planned, stretched and reset by what the player plays, never by the whole file.
  AEntry.DurationSec = ACart.DurationSec;
  AEntry.SourceDurationSec = ACart.DurationSec;
  AEntry.PlaybackRate = 1.0;
  AEntry.TargetTimeSec = ATargetTimeSec;
  AEntry.SourceClockItemID = ASourceClockItemID;
  AEntry.CanDrop = ACanDrop;
  AEntry.CanTimeStretch = ACart.AllowTimeStretch && SameTextAscii(ACart.ItemType, ITEM_TYPE_SONG);
  AEntry.MaxStretchPct = ACart.MaxStretchPct;
  AEntry.MaxShrinkPct = ACart.MaxShrinkPct;
  AEntry.Markers = CartMarkersOf(ACart);
}

void AddCartEntry(TBuildEntryArray &AEntries, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
                  int ATargetTimeSec)
{
  TBuildEntry entry;
  InitEntryFromCart(entry, ACart, ASourceClockItemID, ACanDrop, ATargetTimeSec);
  AEntries.append(entry);
}

void AddMarkerEntry(TBuildEntryArray &AEntries, const QString &AItemType, const QString &AMarkerType,
                    const QString &ATitle, const QString &ACategory, const QString &ANotes, int ADurationSec,
                    int ASourceClockItemID, int ATargetTimeSec, bool ACanDrop)
{
  TBuildEntry entry;
  entry.ItemType = AItemType;
  entry.MarkerType = AMarkerType;
  entry.Title = TrimText(ATitle);
  entry.Category = TrimText(ACategory);
  entry.DurationSec = ADurationSec;
  entry.SourceDurationSec = ADurationSec;
  entry.TargetTimeSec = ATargetTimeSec;
  entry.SourceClockItemID = ASourceClockItemID;
  entry.Notes = TrimText(ANotes);
  entry.CanDrop = ACanDrop;
  AEntries.append(entry);
}

void AddBuildEntry(TBuildEntryArray &AEntries, const TBuildEntry &AEntry) { AEntries.append(AEntry); }

void AddEntries(TBuildEntryArray &AEntries, const TBuildEntryArray &ANewEntries) { AEntries.append(ANewEntries); }

void DeleteBuildEntry(TBuildEntryArray &AEntries, int AIndex)
{
  if (AIndex >= 0 && AIndex < AEntries.size())
    AEntries.removeAt(AIndex);
}

std::int64_t TotalBuildDuration(const TBuildEntryArray &AEntries)
{
  std::int64_t total = 0;
  for (const TBuildEntry &entry : AEntries)
    total += entry.DurationSec;
  return total;
}

bool DropLastDroppableEntry(TBuildEntryArray &AEntries)
{
  for (int i = int(AEntries.size()) - 1; i >= 0; --i) {
    if (AEntries.at(i).CanDrop) {
      AEntries.removeAt(i);
      return true;
    }
  }
  return false;
}

void TrimEntriesToDuration(TBuildEntryArray &AEntries, std::int64_t ABlockDuration)
{
  while (TotalBuildDuration(AEntries) > ABlockDuration)
    if (!DropLastDroppableEntry(AEntries))
      return;
}

void ResetTimingAdjustments(TBuildEntryArray &AEntries)
{
  for (TBuildEntry &entry : AEntries) {
    if (entry.SourceDurationSec > 0)
      entry.DurationSec = entry.SourceDurationSec;
    entry.PlaybackRate = 1.0;
    if (entry.CanTimeStretch)
      entry.Notes.clear();
  }
}

bool IsStretchEligibleEntry(const TBuildEntry &AEntry)
{
  return AEntry.CanTimeStretch && SameTextAscii(AEntry.ItemType, ITEM_TYPE_SONG) && AEntry.SourceDurationSec > 0;
}

TStretchPart TStretchPart::Of(const TBuildEntry &AEntry)
{
  TStretchPart part;
  if (!IsStretchEligibleEntry(AEntry)) {
    part.Seconds = AEntry.DurationSec;
    return part;
  }
  part.Eligible = true;
  part.Seconds = AEntry.SourceDurationSec;
  part.Shortest = StretchShortestLength(AEntry);
  part.Longest = StretchLongestLength(AEntry);
  part.LowestFactor = double(1.0f - float(UsableShrinkPct(AEntry)) / 100.0f);
  part.HighestFactor = double(1.0f + float(UsableStretchPct(AEntry)) / 100.0f);
  return part;
}

void TStretchTotals::Add(const TStretchPart &APart)
{
  if (!APart.Eligible) {
    Fixed += APart.Seconds;
    return;
  }
  Eligible += APart.Seconds;
  EligibleShortest += APart.Shortest;
  EligibleLongest += APart.Longest;
  LowestFactor = std::max(LowestFactor, APart.LowestFactor);
  HighestFactor = std::min(HighestFactor, APart.HighestFactor);
}

double TStretchTotals::FactorFor(std::int64_t ATargetDuration) const
{
  const std::int64_t eligibleTarget = ATargetDuration - Fixed;
  if (Eligible <= 0 || eligibleTarget <= 0 || eligibleTarget < EligibleShortest || eligibleTarget > EligibleLongest)
    return -1.0;
  const double factor = double(eligibleTarget) / double(Eligible);
  if (factor < LowestFactor - 0.00001 || factor > HighestFactor + 0.00001)
    return -1.0;
  return factor;
}

bool TryApplyUniformTimingAdjustment(TBuildEntryArray &AEntries, int ATargetDuration)
{
  if (ATargetDuration <= 0)
    return false;
  ResetTimingAdjustments(AEntries);

  // Each entry's part, worked out once: its bounds may ask the play plan.
  std::vector<TStretchPart> parts;
  parts.reserve(size_t(AEntries.size()));
  TStretchTotals totals;
  int lastEligible = -1;
  for (int i = 0; i < AEntries.size(); ++i) {
    parts.push_back(TStretchPart::Of(AEntries.at(i)));
    totals.Add(parts.back());
    if (parts.back().Eligible)
      lastEligible = i;
  }
  if (lastEligible < 0)
    return TotalBuildDuration(AEntries) == ATargetDuration;
  const double factor = totals.FactorFor(ATargetDuration);
  if (factor < 0)
    return false;

  for (int i = 0; i < AEntries.size(); ++i) {
    const TStretchPart &part = parts.at(size_t(i));
    if (!part.Eligible)
      continue;
    TBuildEntry &entry = AEntries[i];
    std::int64_t adjusted = RoundHalfEven(double(entry.SourceDurationSec) * factor);
    adjusted = std::min(std::max(adjusted, part.Shortest), part.Longest);
    if (adjusted < 1) {
      // A song cannot be planned at no length at all: the hour does not fit this way.
      ResetTimingAdjustments(AEntries);
      return false;
    }
    ApplyAdjustedLength(entry, int(adjusted));
  }

  // The seconds lost or gained by rounding go to the last song; what its limits cannot take
  // goes to the songs before it, from the end, each only within its own limits.
  std::int64_t remainder = ATargetDuration - TotalBuildDuration(AEntries);
  for (int i = lastEligible; i >= 0 && remainder != 0; --i) {
    const TStretchPart &part = parts.at(size_t(i));
    if (!part.Eligible)
      continue;
    TBuildEntry &entry = AEntries[i];
    const std::int64_t length =
        std::clamp<std::int64_t>(entry.DurationSec + remainder, std::max<std::int64_t>(part.Shortest, 1), part.Longest);
    if (length == entry.DurationSec)
      continue;
    remainder -= length - entry.DurationSec;
    ApplyAdjustedLength(entry, int(length));
  }
  if (TotalBuildDuration(AEntries) == ATargetDuration)
    return true;
  ResetTimingAdjustments(AEntries);
  return false;
}

} // namespace tarvo
