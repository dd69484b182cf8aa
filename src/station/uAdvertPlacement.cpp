/*
 * Chooses adverts for a schedule being built and keeps count of their plays. TAdvertDeliveryState
 * holds three things: plays per cart, day and hour (Counts, indexed by CountIndex); each cart's
 * latest play (LastPlays, indexed by LastPlayIndex); and the first play already kept after the
 * built span (NextKeptPlays). LoadExistingAdvertDeliveryState seeds it from the stored schedule
 * before building, and RegisterAdvertPlay updates it as adverts are placed. An advert owes an hour
 * its grid's count minus the plays counted. TryPickAdvertCartIndex scores adverts that owe plays,
 * and BuildAdvertBreakEntries and ApplyAutoAdvertsToEntries place its choices into breaks and
 * between songs.
 */
#include "uAdvertPlacement.h"

#include "uAdvertGrid.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <limits>

namespace tarvo {

namespace {

constexpr std::int64_t MSECS_PER_DAY = 86400000;
constexpr double MSECS_PER_MINUTE = 60000.0;

// Each play an advert still owes in the hour outweighs any length misfit.
constexpr std::int64_t OWED_PLAY_WEIGHT = 10000;
// Extra score per second that an advert runs past the time left.
constexpr std::int64_t OVERRUN_PENALTY_PER_SEC = 6;
// The length an automatic advert aims at, in seconds.
constexpr int AUTO_ADVERT_DESIRED_SEC = 60;
// Middle adverts of one break, at most.
constexpr int MAX_MIDDLE_ADVERTS = 24;

// The cart ID goes in the high 32 bits and the hour of the day key in the low 32. Example: cart 5,
// day 45000, hour 13 gives 5 << 32 | 1080013.
std::uint64_t CountKey(int ACartID, int ADayKey, int AHourKey)
{
  return (std::uint64_t(std::uint32_t(ACartID)) << 32) | std::uint32_t(ADayKey * 24 + AHourKey);
}

// The requested plays of each hour of the week of AGrid, read once per stored grid text. The
// cache is keyed by the address of the text's characters and its entry keeps a copy of the
// text, which shares those characters: while the entry lives they can be neither freed nor
// changed in place (a shared text is copied before it changes), so an address found in the
// cache still holds the text it was read from. Every copy of a pool row's grid finds it
// without hashing or comparing some five hundred characters.
const QVector<int> &RequestedCounts(const TAdvertDeliveryState &AState, const QString &AGrid)
{
  // The cache is reached through a pointer, so a const state can still fill it.
  TAdvertGridCache &cache = *AState.GridCache;
  auto it = cache.constFind(AGrid.constData());
  if (it != cache.cend())
    return it.value().Counts;
  QStringList cells;
  SplitAdvertRequestedGrid(AGrid, &cells);
  QVector<int> counts(ADVERT_GRID_CELL_COUNT, 0);
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    counts[i] = StrToIntDef(cells.at(i), 0);
  return cache.insert(AGrid.constData(), {AGrid, counts}).value().Counts;
}

int RequestedCountForHour(const TAdvertDeliveryState &AState, const TCartRow &ACart, const TDateTime &AWhen)
{
  return RequestedCounts(AState, ACart.AdvertRequestedGrid)
      .at(AdvertCellIndex(AWhen.DayOfTheWeek(), AWhen.Hour()));
}


// The non-blank items of a tag list, trimmed: the text between ",", ";" and "|".
QStringList SplitTags(const QString &AText)
{
  QStringList tags;
  qsizetype start = 0;
  // The loop runs one past the end so the last tag is taken too. Example: "News, Sport;;|Local "
  // gives News, Sport and Local.
  for (qsizetype i = 0; i <= AText.size(); ++i) {
    if (i < AText.size()) {
      const char16_t c = AText.at(i).unicode();
      if (c != u',' && c != u';' && c != u'|')
        continue;
    }
    const QString tag = TrimText(AText.mid(start, i - start));
    if (!tag.isEmpty())
      tags.append(tag);
    start = i + 1;
  }
  return tags;
}

// The cart's position in a break is APosition (a normalised word). Pool rows hold a
// normalised word already, which normalising would give back unchanged.
bool HasAdvertPosition(const TCartRow &ACart, const QString &APosition)
{
  const QString &stored = ACart.AdvertPositionInBreak;
  if (stored == ADVERT_POSITION_ANY || stored == ADVERT_POSITION_FIRST || stored == ADVERT_POSITION_LAST)
    return stored == APosition;
  return NormalizeAdvertPosition(stored) == APosition;
}

// The pool rows of the adverts at the end of AEntries: the break being built.
QList<const TCartRow *> BreakAdverts(const TCartPoolView &ACarts, const TBuildEntryArray &AEntries)
{
  QList<const TCartRow *> rows;
  // Walks back from the last entry while entries are adverts; a row without a cart, or whose cart
  // is not an advert in the pool, is skipped without ending the walk. The rows come out last
  // first.
  for (int i = int(AEntries.size()) - 1; i >= 0 && IsAdvertEntry(AEntries.at(i)); --i) {
    const int cartID = AEntries.at(i).CartID;
    if (cartID < 1)
      continue;
    const int index = ACarts.FindByID(cartID);
    if (index >= 0 && CartHasType(ACarts.at(index), ITEM_TYPE_ADVERT))
      rows.append(&ACarts.at(index));
  }
  return rows;
}

bool ConflictsWithAny(const TCartRow &ACandidate, const QList<const TCartRow *> &ABreak)
{
  return std::any_of(ABreak.cbegin(), ABreak.cend(),
                     [&](const TCartRow *AOther) { return AdvertsClash(ACandidate, *AOther); });
}

} // namespace

int AdvertOwedPlays(const TAdvertDeliveryState &AState, const TCartRow &ACart, const TDateTime &AWhen)
{
  const int requested = RequestedCountForHour(AState, ACart, AWhen);
  if (requested <= 0)
    return 0;
  // Can go below 0 when more plays are counted than requested; callers act only on values above 0.
  // Example: 3 requested and 1 counted gives 2.
  return requested - AdvertPlayCount(AState, ACart.ID, AdvertDayKey(AWhen), AWhen.Hour());
}

bool IsAdvertEntry(const TBuildEntry &AEntry) { return SameTextAscii(AEntry.ItemType, ITEM_TYPE_ADVERT); }

// Adverts clash when they are the same cart, share a non-blank variation group (ASCII case
// ignored), or share a collision tag.
bool AdvertsClash(const TCartRow &ALeft, const TCartRow &ARight)
{
  if (ALeft.ID == ARight.ID)
    return true;
  const QString group = TrimText(ALeft.AdvertVariationGroup);
  if (!group.isEmpty() && SameTextAscii(group, TrimText(ARight.AdvertVariationGroup)))
    return true;
  return TextListOverlap(ALeft.CollisionTags, ARight.CollisionTags);
}

// Example: -1 ms and -86400000 ms both give day -1, and 86400000 ms gives day 1.
int AdvertDayKey(const TDateTime &AWhen)
{
  const std::int64_t msecs = AWhen.MSecs();
  // Whole days, rounded down also before 1899-12-30.
  return int(msecs >= 0 ? msecs / MSECS_PER_DAY : -((-msecs + MSECS_PER_DAY - 1) / MSECS_PER_DAY));
}

int AdvertPlayCount(const TAdvertDeliveryState &AState, int ACartID, int ADayKey, int AHourKey)
{
  const auto it = AState.CountIndex.constFind(CountKey(ACartID, ADayKey, AHourKey));
  return it == AState.CountIndex.cend() ? 0 : AState.Counts.at(it.value()).Count;
}

// The day key of the Monday of AWhen's week, day 1 being Monday: a Wednesday with key 45002 gives
// 45000.
int AdvertWeekStartDayKey(const TDateTime &AWhen) { return AdvertDayKey(AWhen) - (AWhen.DayOfTheWeek() - 1); }

// Only the latest play per cart is kept, so when ABeforeTime is set and that play lies after it,
// no earlier play is looked for and the result is empty.
TDateTime AdvertLastPlayTime(const TAdvertDeliveryState &AState, int ACartID, const TDateTime &ABeforeTime)
{
  const auto it = AState.LastPlayIndex.constFind(ACartID);
  if (it == AState.LastPlayIndex.cend())
    return TDateTime();
  const TDateTime last = AState.LastPlays.at(it.value()).LastPlay;
  if (ABeforeTime.MSecs() > 0 && last > ABeforeTime)
    return TDateTime();
  return last;
}

bool AdvertRepeatDelayAllows(const TAdvertDeliveryState &AState, const TCartRow &ACart, const TDateTime &AWhen)
{
  // A negative delay counts as none.
  const int delay = std::max(ACart.AdvertRepeatDelayMinutes, 0);
  if (delay == 0)
    return true;
  const auto next = AState.NextKeptPlays.constFind(ACart.ID);
  // A play already kept at or after AWhen within the delay also refuses it. Example: delay 30
  // minutes, a kept play at 10:40 and a candidate at 10:20: 20 < 30, so false.
  if (next != AState.NextKeptPlays.cend() && !(next.value() < AWhen) &&
      double(AWhen.MSecsTo(next.value())) / MSECS_PER_MINUTE < delay)
    return false;
  const TDateTime last = AdvertLastPlayTime(AState, ACart.ID, AWhen);
  if (last.MSecs() <= 0)
    return true;
  // Example: delay 30 and last play 10:00: a play at 10:20 is refused, while one at 10:30 is
  // allowed.
  return double(last.MSecsTo(AWhen)) / MSECS_PER_MINUTE >= delay;
}

void RegisterAdvertPlay(TAdvertDeliveryState &AState, const TCartRow &ACart, const TDateTime &AWhen)
{
  const int day = AdvertDayKey(AWhen);
  const int hour = AWhen.Hour();
  const std::uint64_t key = CountKey(ACart.ID, day, hour);
  const auto count = AState.CountIndex.constFind(key);
  if (count != AState.CountIndex.cend()) {
    ++AState.Counts[count.value()].Count;
  } else {
    AState.CountIndex.insert(key, int(AState.Counts.size()));
    AState.Counts.append({ACart.ID, day, hour, 1});
  }
  const auto last = AState.LastPlayIndex.constFind(ACart.ID);
  if (last != AState.LastPlayIndex.cend()) {
    TDateTime &stored = AState.LastPlays[last.value()].LastPlay;
    // The maximum is kept, so plays registered out of time order still leave the latest.
    stored = std::max(stored, AWhen);
  } else {
    AState.LastPlayIndex.insert(ACart.ID, int(AState.LastPlays.size()));
    AState.LastPlays.append({ACart.ID, AWhen});
  }
}

bool AdvertRequestedForHourIsAvailable(const TCartRow &ACart, const TDateTime &AHourStart,
                                       const TAdvertDeliveryState &AState)
{
  // A cell with plays is never empty, so this also says that the grid has requests at all.
  return AdvertOwedPlays(AState, ACart, AHourStart) > 0;
}

bool AdvertIsActiveForHour(const TCartRow &ACart, const TDateTime &AHourStart)
{
  if (!CartHasType(ACart, ITEM_TYPE_ADVERT) || ACart.AdvertRemoved)
    return false;
  // A run start or end of 0 or less is unset; a set bound includes the hour that equals it.
  if (ACart.AdvertRunStart.MSecs() > 0 && AHourStart < ACart.AdvertRunStart)
    return false;
  return !(ACart.AdvertRunEnd.MSecs() > 0 && AHourStart > ACart.AdvertRunEnd);
}

bool TextListOverlap(const QString &ALeft, const QString &ARight)
{
  // Tags compare ignoring ASCII case; a blank list never overlaps.
  const QStringList right = SplitTags(ARight);
  for (const QString &tag : SplitTags(ALeft))
    for (const QString &other : right)
      if (SameTextAscii(tag, other))
        return true;
  return false;
}

bool AdvertConflictsInBreak(const TCartRow &ACandidate, const TCartPoolView &ACarts, const TBuildEntryArray &AEntries)
{
  return ConflictsWithAny(ACandidate, BreakAdverts(ACarts, AEntries));
}

int TryPickAdvertCartIndex(const TCartPoolView &ACarts, const QString &ACategory, int ADesiredSec, int ARemainingSec,
                           const TDateTime &AHourStart, const TBuildEntryArray &AEntries,
                           const TAdvertDeliveryState &AState, const QString &ARequiredPosition, bool ARequireFit)
{
  const QString position = NormalizeAdvertPosition(ARequiredPosition);
  const QString category = TrimText(ACategory);
  const QList<const TCartRow *> breakAdverts = BreakAdverts(ACarts, AEntries);
  int best = -1;
  std::int64_t bestScore = 0;
  for (const int i : ACarts.Positions(false, ITEM_TYPE_ADVERT, category)) {
    const TCartRow &cart = ACarts.at(i);
    if (!AdvertIsActiveForHour(cart, AHourStart))
      continue;
    if (!category.isEmpty() && !SameTextAscii(category, TrimText(cart.Category)))
      continue;
    // With ARemainingSec 0 the fit check is off, whatever ARequireFit says.
    if (ARequireFit && ARemainingSec > 0 && cart.DurationSec > ARemainingSec)
      continue;
    // "any" adverts never take the first or last place, and placed adverts never go elsewhere.
    if (!HasAdvertPosition(cart, position))
      continue;
    const int owed = AdvertOwedPlays(AState, cart, AHourStart);
    if (owed <= 0 || !AdvertRepeatDelayAllows(AState, cart, AHourStart) || ConflictsWithAny(cart, breakAdverts))
      continue;
    const std::int64_t length = cart.DurationSec;
    // The lower score wins: the distance from ADesiredSec minus 10000 per owed play. Example,
    // desired 60: a 30 s advert owing 2 scores 30 - 20000 = -19970 and beats a 60 s advert owing
    // 1, which scores -10000.
    std::int64_t score = (length > ADesiredSec ? length - ADesiredSec : ADesiredSec - length) -
                         std::int64_t(owed) * OWED_PLAY_WEIGHT;
    // Reached only when ARequireFit is off: a 30 s advert with 20 s left adds 10 x 6 = 60.
    if (ARemainingSec > 0 && length > ARemainingSec)
      score += (length - ARemainingSec) * OVERRUN_PENALTY_PER_SEC;
    // On equal scores the earlier position wins; the result is -1 when nothing qualifies.
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

// A tail only needs to be in the pool and active for the hour; its grid and repeat delay are not
// asked.
int FindAdvertTailCartIndex(const TCartPoolView &ACarts, const TCartRow &AMainAdvert, const TDateTime &AHourStart)
{
  if (AMainAdvert.AdvertTailCartID < 1)
    return -1;
  const int index = ACarts.FindByID(AMainAdvert.AdvertTailCartID);
  return index >= 0 && AdvertIsActiveForHour(ACarts.at(index), AHourStart) ? index : -1;
}

void LoadExistingAdvertDeliveryState(TDbConnection &AConn, const TCartArray &ACarts, const TDateTime &AFrom,
                                     const TDateTime &ATo, TAdvertDeliveryState &AState)
{
  // An empty or reversed range leaves AState as it was; AState is only added to here, never
  // cleared.
  if (!(AFrom < ATo))
    return;
  QHash<int, int> poolIndex;
  for (int i = 0; i < ACarts.size(); ++i)
    poolIndex.insert(ACarts.at(i).ID, i);
  // Plays from Monday 00:00 of AFrom's week up to AFrom are counted, so owed plays and last plays
  // reflect the week so far; carts outside ACarts are ignored.
  const TDateTime weekStart = AFrom.DateOnly().AddDays(-(AFrom.DayOfTheWeek() - 1));
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT cart_id, start_time FROM schedule_items WHERE cart_id > 0 "
                            "AND LOWER(item_type) = 'advert' AND start_time >= :from AND start_time < :to "
                            "ORDER BY start_time, id"),
             {{QStringLiteral(":from"), DateTimeToISO(weekStart)}, {QStringLiteral(":to"), DateTimeToISO(AFrom)}});
  while (query.Next()) {
    const auto index = poolIndex.constFind(query.AsInt(0));
    const TDateTime start = FieldAsDateTimeSafe(query.Value(1));
    if (index != poolIndex.cend() && start.MSecs() > 0)
      RegisterAdvertPlay(AState, ACarts.at(index.value()), start);
  }

  int longestDelay = 0;
  for (const TCartRow &cart : ACarts)
    longestDelay = std::max(longestDelay, cart.AdvertRepeatDelayMinutes);
  // The look-ahead runs only when some cart has a repeat delay. Example: a longest delay of 45 and
  // ATo at 14:00 read each cart's first kept play from 14:00 to before 14:45.
  if (longestDelay <= 0)
    return;
  TDbQuery after(AConn);
  after.Exec(QStringLiteral("SELECT cart_id, MIN(start_time) FROM schedule_items WHERE cart_id > 0 "
                            "AND LOWER(item_type) = 'advert' AND start_time >= :from AND start_time < :to "
                            "GROUP BY cart_id"),
             {{QStringLiteral(":from"), DateTimeToISO(ATo)},
              {QStringLiteral(":to"), DateTimeToISO(ATo.AddSecs(std::int64_t(longestDelay) * 60))}});
  while (after.Next()) {
    const TDateTime start = FieldAsDateTimeSafe(after.Value(1));
    if (poolIndex.contains(after.AsInt(0)) && start.MSecs() > 0)
      AState.NextKeptPlays.insert(after.AsInt(0), start);
  }
}

void AddAdvertEntry(TBuildEntryArray &AEntries, const TCartPoolView &ACarts, int ACartIndex, int ASourceClockItemID,
                    bool ACanDrop, TAdvertDeliveryState &AAdvertState, const TDateTime &AHourStart,
                    bool ACountDelivery)
{
  // An index outside the pool adds nothing; a tail passes ACountDelivery false, so it adds no
  // play.
  if (ACartIndex < 0 || ACartIndex >= ACarts.size())
    return;
  const TCartRow &cart = ACarts.at(ACartIndex);
  AddCartEntry(AEntries, cart, ASourceClockItemID, ACanDrop, -1);
  if (ACountDelivery)
    RegisterAdvertPlay(AAdvertState, cart, AHourStart);
}

// Along with the song count, this decides whether ApplyAutoAdvertsToEntries tries a pick: some
// active advert still owes plays at AWhen and is clear of its repeat delay.
bool AnyTargetedAdvertNeedsPlay(const TCartPoolView &ACarts, const TAdvertDeliveryState &AState, const TDateTime &AWhen)
{
  const TPoolPositions adverts = ACarts.Positions(false, ITEM_TYPE_ADVERT, QString());
  return std::any_of(adverts.begin(), adverts.end(), [&](int APosition) {
    const TCartRow &cart = ACarts.at(APosition);
    return AdvertIsActiveForHour(cart, AWhen) && AdvertOwedPlays(AState, cart, AWhen) > 0 &&
           AdvertRepeatDelayAllows(AState, cart, AWhen);
  });
}

void ApplyAutoAdvertsToEntries(TBuildEntryArray &AEntries, const TCartPoolView &ACarts,
                               TAdvertDeliveryState &AAdvertState, const TDateTime &AHourStart, int ABlockStartSec,
                               TCategoryTotals &ACategoryTotals, bool AEnabled)
{
  if (!AEnabled)
    return;
  // The entries are rebuilt from a copy, with adverts inserted after songs; cursor holds seconds
  // from AHourStart.
  const TBuildEntryArray source = AEntries;
  AEntries.clear();
  int cursor = ABlockStartSec;
  int songsSinceAdvert = 0;
  for (int i = 0; i < source.size(); ++i) {
    const TBuildEntry &entry = source.at(i);
    AEntries.append(entry);
    if (IsSongEntry(entry))
      ++songsSinceAdvert;
    // Example: a block start of 600 and a 200 s song give end 800, so a following advert is timed
    // at hour start + 800 s; a 45 s advert then moves the next entry to 845.
    int end = cursor + std::max(entry.DurationSec, 0);

    // An advert may follow a song, before a song that no voice track leads into or a jingle.
    bool usable = IsSongEntry(entry) && i + 1 < source.size();
    if (usable) {
      const TBuildEntry &next = source.at(i + 1);
      usable = (IsSongEntry(next) && next.VoiceTrackCartID < 1) || IsLinkEntry(next);
    }
    if (usable) {
      const TDateTime advertTime = AHourStart.AddSecs(end);
      // The pick admits only adverts that owe plays in that hour, so the song count only
      // decides how often a due advert may be slipped in.
      if (songsSinceAdvert >= DEFAULT_AUTO_ADVERT_SONG_INTERVAL ||
          AnyTargetedAdvertNeedsPlay(ACarts, AAdvertState, advertTime)) {
        // With 0 remaining and no fit rule, any length is allowed and the one nearest 60 s is
        // preferred; only "any"-position adverts qualify.
        const int index = TryPickAdvertCartIndex(ACarts, QString(), AUTO_ADVERT_DESIRED_SEC, 0, advertTime, AEntries,
                                                 AAdvertState, ADVERT_POSITION_ANY, false);
        if (index >= 0) {
          const TCartRow &cart = ACarts.at(index);
          AddCartEntry(AEntries, cart, 0, false, -1);
          AEntries.last().Notes = AUTO_ADVERT_NOTE;
          AddMapValue(ACategoryTotals, cart.Category, AEntries.last().DurationSec);
          RegisterAdvertPlay(AAdvertState, cart, advertTime);
          // The song count resets only when an advert is placed, so a failed pick is tried again
          // after the next song.
          songsSinceAdvert = 0;
          end += AEntries.last().DurationSec;
        }
      }
    }
    cursor = end;
  }
}

void AddAdvertBreakPadding(TBuildEntryArray &AEntries, const TClockItemDef &AItem, int ASeconds)
{
  AddMarkerEntry(AEntries, ITEM_TYPE_ADVERT_BREAK, QString(), AItem.Title, ADVERT_BREAK_PADDING_CATEGORY,
                 ADVERT_BREAK_PADDING_NOTE, ASeconds, AItem.ID, -1, AItem.CanDrop);
  AEntries.last().InAdvertBreak = true;
}

void BuildAdvertBreakEntries(const TClockItemDef &AItem, const TCartPoolView &ACarts,
                             TAdvertDeliveryState &AAdvertState, const TDateTime &ABreakStart,
                             TBuildEntryArray &AEntries)
{
  // Fills the break in order: a first-position advert, then middle adverts, then either a
  // last-position advert or the first advert's tail. It then cuts to the break length and pads any
  // shortfall.
  AEntries.clear();
  const QString category = TrimText(AItem.Category);
  const int breakLength = AItem.DurationSec < 1 ? DEFAULT_ADVERT_BREAK_SEC : AItem.DurationSec;
  // The next advert starts where the ones placed so far end.
  const auto nextStart = [&] { return ABreakStart.AddSecs(TotalBuildDuration(AEntries)); };
  // The remaining time is both the wanted length and the fit limit, so the advert nearest the time
  // left scores best.
  const auto pick = [&](const QString &APosition, int ARemaining) {
    return TryPickAdvertCartIndex(ACarts, category, ARemaining, ARemaining, nextStart(), AEntries, AAdvertState,
                                  APosition, true);
  };
  const auto append = [&](int AIndex, bool ACount) {
    AddAdvertEntry(AEntries, ACarts, AIndex, AItem.ID, AItem.CanDrop, AAdvertState, nextStart(), ACount);
    AEntries.last().InAdvertBreak = true;
    AEntries.last().AdvertTail = !ACount;
  };

  int tail = -1;
  int reserved = 0; // seconds kept free for the tail
  const int first = pick(ADVERT_POSITION_FIRST, breakLength);
  if (first >= 0) {
    append(first, true);
    tail = FindAdvertTailCartIndex(ACarts, ACarts.at(first), ABreakStart);
    if (tail >= 0)
      reserved = ACarts.at(tail).DurationSec;
  }
  // Example: a 120 s break and a 30 s first advert with a 10 s tail: 10 s is reserved and the
  // middles may use 80 s; after a 60 s middle, the next pick gets 20 s.
  for (int round = 0; round < MAX_MIDDLE_ADVERTS && TotalBuildDuration(AEntries) + reserved < breakLength; ++round) {
    const int remaining = int(breakLength - TotalBuildDuration(AEntries) - reserved);
    if (remaining <= 0)
      break;
    const int middle = pick(ADVERT_POSITION_ANY, remaining);
    if (middle < 0)
      break;
    append(middle, true);
  }
  if (tail < 0) {
    const int remaining = int(breakLength - TotalBuildDuration(AEntries));
    if (remaining > 0) {
      const int last = pick(ADVERT_POSITION_LAST, remaining);
      if (last >= 0)
        append(last, true);
    }
  } else if (TotalBuildDuration(AEntries) + ACarts.at(tail).DurationSec <= breakLength) {
    // The tail is added only when it fits whole; a tail that would overrun is left out.
    append(tail, false); // the tail rides on the first advert's play
  }
  TrimEntriesToDuration(AEntries, breakLength);
  // Whatever the adverts leave unused becomes a padding marker of that many seconds.
  const std::int64_t shortfall = breakLength - TotalBuildDuration(AEntries);
  if (shortfall > 0)
    AddAdvertBreakPadding(AEntries, AItem, int(shortfall));
}

} // namespace tarvo

