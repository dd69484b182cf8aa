#include "uScheduleRotation.h"

#include "uScheduleRandom.h"
#include "uStationVocabulary.h"
#include "uTextMemo.h"
#include "uTextUtils.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace tarvo {

namespace {

constexpr std::int64_t MSECS_PER_MINUTE = 60000;
// A play closer than this to the edge of a rebuilt range was heard within the hour of it.
constexpr std::int64_t HEARD_WITHIN_HOUR_SEC = 3600;

// Extra score for a song whose artist was heard lately: larger than any length misfit.
constexpr int RECENT_ARTIST_PENALTY = 25000;
// Extra score per second that a cart runs past the time left.
constexpr int OVERRUN_PENALTY_PER_SEC = 6;
// A cart shorter than the time left by more than this leaves a gap worth penalising.
constexpr int UNDERRUN_TOLERANCE_SEC = 240;
// Base score of a jingle heard within the window, so that an unheard one always wins.
constexpr std::int64_t HEARD_JINGLE_BASE_SCORE = 100000;

// AValue trimmed equals ATrimmed without regard to case; no copy is made, since pool scans
// compare every cart's category.
bool SameTrimmedText(const QString &AValue, const QString &ATrimmed)
{
  return SameTextAscii(TrimmedView(AValue), QStringView(ATrimmed));
}

// The type and category filter with the requested words normalised once, for scanning a pool.
class TCartTypeFilter {
public:
  TCartTypeFilter(const QString &AItemType, const QString &ACategory)
      : FCategory(TrimText(ACategory))
  {
    const QString type = NormalizeItemType(AItemType);
    if (type == ITEM_TYPE_CATEGORY)
      FCartType = ITEM_TYPE_SONG;
    else if (type == ITEM_TYPE_MEDIA || type == ITEM_TYPE_CART)
      FAnyType = true;
    else
      FCartType = NormalizeMediaItemType(type);
  }

  bool Matches(const TCartRow &ACart) const
  {
    if (!FAnyType && !CartHasType(ACart, FCartType))
      return false;
    return FCategory.isEmpty() || SameTrimmedText(ACart.Category, FCategory);
  }

  // The positions of APool a walk for this filter visits; with an index, only the carts that
  // pass.
  TPoolPositions Positions(const TCartPoolView &APool) const { return APool.Positions(FAnyType, FCartType, FCategory); }
  // The cart at APosition, one of APositions, passes.
  bool Passes(const TCartPoolView &APool, const TPoolPositions &APositions, int APosition) const
  {
    return APositions.Exact() || Matches(APool.at(APosition));
  }

private:
  QString FCategory;
  QString FCartType;
  bool FAnyType = false;
};

std::int64_t LengthMisfit(int ALengthSec, int ADesiredSec, int ARemainingSec);
int ScoreWithArtist(std::int64_t ALengthMisfit, bool ARecentArtist);

// The lengths of the carts of a list span at most this many seconds for a pick to score them
// from a table of the score of each length.
constexpr int MISFIT_TABLE_SPAN = 4096;

// What a pick reads of each cart it looks at, through a list of the pool's index: its playing
// length and artist number beside its position in the list, when it was last heard by
// position (the history tied to the pool) and whether its artist was heard lately (the
// history's artists turned into the index's artist numbers once, at most
// MAX_RECENT_ARTIST_HISTORY, and flagged by number while the reads stand).
class TIndexedPickReads {
public:
  TIndexedPickReads(const TCartPoolIndex &AIndex, const TCartPoolView &APool, const THistoryState &AHistory,
                    const TPoolPositions &APositions, int ADesiredSec, int ARemainingSec)
      : FHistory(&AHistory), FCartIDs(AIndex.CartIDs()),
        FHeardAt(HistoryTiedTo(AHistory, APool.Carts()) ? AHistory.LastHeardAt.constData() : nullptr),
        FDesiredSec(ADesiredSec), FRemainingSec(ARemainingSec)
  {
    FLengths = APositions.size() > 0 ? &APositions.DurationSecAt(0) : nullptr;
    FArtists = APositions.size() > 0 ? &APositions.ArtistNumberAt(0) : nullptr;
    // The lengths of a list are few: the score of each, without and with the penalty for a
    // recent artist, is worked out once.
    if (APositions.size() > 0 && APositions.LongestSec() - APositions.ShortestSec() < MISFIT_TABLE_SPAN) {
      thread_local std::vector<int> table;
      FShortestSec = APositions.ShortestSec();
      FSpan = APositions.LongestSec() - FShortestSec + 1;
      table.resize(size_t(2 * FSpan));
      for (int n = 0; n < FSpan; ++n) {
        const std::int64_t misfit = LengthMisfit(FShortestSec + n, ADesiredSec, ARemainingSec);
        table[size_t(n)] = ScoreWithArtist(misfit, false);
        table[size_t(FSpan + n)] = ScoreWithArtist(misfit, true);
      }
      FScores = table.data();
    }
    // Flags by artist number, all clear between picks.
    thread_local std::vector<char> recent;
    recent.resize(std::max(recent.size(), size_t(AIndex.ArtistCount())));
    FRecentFlags = recent.data();
    for (const QString &artist : AHistory.Artists) {
      const int number = AIndex.ArtistNumberOf(artist);
      if (number >= 0 && FRecentCount < int(FRecent.size())) {
        FRecent[size_t(FRecentCount++)] = number;
        FRecentFlags[number] = 1;
      }
    }
  }
  ~TIndexedPickReads()
  {
    for (int n = 0; n < FRecentCount; ++n)
      FRecentFlags[FRecent[size_t(n)]] = 0;
  }
  TIndexedPickReads(const TIndexedPickReads &) = delete;
  TIndexedPickReads &operator=(const TIndexedPickReads &) = delete;

  bool Passes(int, int) const { return true; } // the list holds only carts that pass
  int Length(int AN, int) const { return FLengths[AN]; }
  int Score(int AN, int, int ALengthSec, bool AArtistRule) const
  {
    const bool artist = AArtistRule && FRecentFlags[FArtists[AN]];
    if (FScores)
      return FScores[ALengthSec - FShortestSec + (artist ? FSpan : 0)];
    return ScoreWithArtist(LengthMisfit(ALengthSec, FDesiredSec, FRemainingSec), artist);
  }
  std::int64_t Heard(int APosition) const
  {
    return FHeardAt ? FHeardAt[APosition] : LastHeardOrder(*FHistory, FCartIDs[APosition]);
  }

private:
  const THistoryState *FHistory;
  const int *FCartIDs;
  const std::int64_t *FHeardAt;
  int FDesiredSec;
  int FRemainingSec;
  const int *FLengths = nullptr;
  const int *FArtists = nullptr;
  const int *FScores = nullptr; // by length from FShortestSec, then the same with the penalty
  int FShortestSec = 0;
  int FSpan = 0;
  std::array<int, MAX_RECENT_ARTIST_HISTORY> FRecent{};
  int FRecentCount = 0;
  char *FRecentFlags = nullptr;
};

// The same read from the pool's rows, for a pool without an index.
class TWalkedPickReads {
public:
  TWalkedPickReads(const TCartPoolView &APool, const THistoryState &AHistory, const TCartTypeFilter &AFilter,
                   bool AExact, int ADesiredSec, int ARemainingSec)
      : FPool(&APool), FHistory(&AHistory), FFilter(&AFilter), FExact(AExact), FDesiredSec(ADesiredSec),
        FRemainingSec(ARemainingSec)
  {
  }
  bool Passes(int, int APosition) const { return FExact || FFilter->Matches(FPool->at(APosition)); }
  int Length(int, int APosition) const { return FPool->at(APosition).DurationSec; }
  int Score(int, int APosition, int ALengthSec, bool AArtistRule) const
  {
    return ScoreWithArtist(LengthMisfit(ALengthSec, FDesiredSec, FRemainingSec),
                           AArtistRule && IsRecentArtist(*FHistory, FPool->at(APosition).Artist));
  }
  std::int64_t Heard(int APosition) const { return LastHeardOrderAt(*FHistory, *FPool, APosition); }

private:
  const TCartPoolView *FPool;
  const THistoryState *FHistory;
  const TCartTypeFilter *FFilter;
  bool FExact;
  int FDesiredSec;
  int FRemainingSec;
};

// Whole minutes between two times, fraction dropped, never negative.
std::int64_t WholeMinutesBetween(const TDateTime &A, const TDateTime &B)
{
  const std::int64_t diff = A.MSecsTo(B);
  return (diff < 0 ? -diff : diff) / MSECS_PER_MINUTE;
}

// The key of a category as the totals keep it. A build asks for the same few categories
// thousands of times: keys made are kept (per thread).
QString MapKey(const QString &AKey)
{
  thread_local TTextMemo<QString> keys;
  return keys.Value(AKey, [](const QString &AText) { return AsciiLower(TrimText(AText)); });
}

void ClearHistory(THistoryState &AHistory) { AHistory = THistoryState(); }

// The cart's latest push (-1: none), in LastHeard and, when the history is tied to a pool, at
// the cart's position.
void SetLastHeard(THistoryState &AHistory, int ACartID, std::int64_t APush)
{
  if (APush < 0)
    AHistory.LastHeard.remove(ACartID);
  else
    AHistory.LastHeard.insert(ACartID, APush);
  if (AHistory.TiedPool) {
    const int position = AHistory.PoolPositions.value(ACartID, -1);
    if (position >= 0)
      AHistory.LastHeardAt[position] = APush;
  }
}

int ClampToInt(std::int64_t AValue)
{
  return int(std::clamp<std::int64_t>(AValue, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

} // namespace

bool CartMatchesRequestedItemType(const TCartRow &ACart, const QString &AItemType, const QString &ACategory)
{
  return TCartTypeFilter(AItemType, ACategory).Matches(ACart);
}

bool HasCartsForCategory(const TCartPoolView &ACarts, const QString &ACategory)
{
  const TCartTypeFilter filter(ITEM_TYPE_CATEGORY, ACategory);
  const TPoolPositions positions = filter.Positions(ACarts);
  return std::any_of(positions.begin(), positions.end(),
                     [&](int APosition) { return filter.Passes(ACarts, positions, APosition); });
}

int GetShortestCartDurationForItemType(const TCartPoolView &ACarts, const QString &AItemType)
{
  const TCartTypeFilter filter(AItemType, QString());
  int shortest = 0;
  bool found = false;
  const TPoolPositions positions = filter.Positions(ACarts);
  for (int n = 0; n < positions.size(); ++n) {
    // A list of the index has the lengths beside it: no row of the pool is read.
    const int position = positions.At(n);
    if (!filter.Passes(ACarts, positions, position))
      continue;
    const int length = positions.Listed() ? positions.DurationSecAt(n) : ACarts.at(position).DurationSec;
    if (!found || length < shortest)
      shortest = length;
    found = true;
  }
  return shortest;
}

int GetShortestCartDuration(const TCartPoolView &ACarts)
{
  return GetShortestCartDurationForItemType(ACarts, ITEM_TYPE_CATEGORY);
}

// ---------------------------------------------------------------------------------------------
// Song history

void PushHistory(THistoryState &AHistory, int ACartID, const QString &AArtist)
{
  if (ACartID > 0) {
    AHistory.CartIDs.append(ACartID);
    ++AHistory.CartCounts[ACartID];
    AHistory.PushNumbers.append(++AHistory.Pushes);
    SetLastHeard(AHistory, ACartID, AHistory.Pushes);
    while (AHistory.CartIDs.size() > MAX_RECENT_SONG_HISTORY) {
      const int oldest = AHistory.CartIDs.takeFirst();
      AHistory.PushNumbers.removeFirst();
      auto it = AHistory.CartCounts.find(oldest);
      if (it != AHistory.CartCounts.end() && --it.value() <= 0) {
        AHistory.CartCounts.erase(it);
        SetLastHeard(AHistory, oldest, -1);
      }
    }
  }
  const QString artist = TrimText(AArtist);
  if (!artist.isEmpty()) {
    AHistory.Artists.append(artist);
    AHistory.ArtistPushes.append(ACartID > 0 ? AHistory.Pushes : 0);
    while (AHistory.Artists.size() > MAX_RECENT_ARTIST_HISTORY) {
      AHistory.Artists.removeFirst();
      AHistory.ArtistPushes.removeFirst();
    }
  }
}

void PushMusicHistory(THistoryState &AHistory, const TCartRow &ACart)
{
  if (CartHasType(ACart, ITEM_TYPE_SONG))
    PushHistory(AHistory, ACart.ID, ACart.Artist);
}

bool IsRecentCart(const THistoryState &AHistory, int ACartID) { return AHistory.CartCounts.contains(ACartID); }

bool IsRecentArtist(const THistoryState &AHistory, const QString &AArtist)
{
  const QString artist = TrimText(AArtist);
  if (artist.isEmpty())
    return false;
  return std::any_of(AHistory.Artists.cbegin(), AHistory.Artists.cend(),
                     [&](const QString &ARecent) { return SameTextAscii(ARecent, artist); });
}

std::int64_t LastHeardOrder(const THistoryState &AHistory, int ACartID)
{
  return AHistory.LastHeard.value(ACartID, -1);
}

void ForgetLatestPush(THistoryState &AHistory, int ACartID)
{
  qsizetype at = AHistory.CartIDs.lastIndexOf(ACartID);
  if (at < 0)
    return;
  // The artist of that push, unless it has aged out of the artist list already.
  const qsizetype artistAt = AHistory.ArtistPushes.lastIndexOf(AHistory.PushNumbers.at(at));
  if (artistAt >= 0) {
    AHistory.Artists.removeAt(artistAt);
    AHistory.ArtistPushes.removeAt(artistAt);
  }
  AHistory.CartIDs.removeAt(at);
  AHistory.PushNumbers.removeAt(at);
  auto count = AHistory.CartCounts.find(ACartID);
  if (count != AHistory.CartCounts.end() && --count.value() > 0) {
    at = AHistory.CartIDs.lastIndexOf(ACartID);
    SetLastHeard(AHistory, ACartID, AHistory.PushNumbers.at(at));
    return;
  }
  AHistory.CartCounts.remove(ACartID);
  SetLastHeard(AHistory, ACartID, -1);
}

void TieHistoryToPool(THistoryState &AHistory, const TCartArray &ACarts, const QHash<int, int> &APositions)
{
  AHistory.TiedPool = nullptr;
  AHistory.TiedPoolSize = -1;
  AHistory.PoolPositions.clear();
  AHistory.LastHeardAt.clear();
  if (APositions.size() != ACarts.size())
    return; // a number twice: a position cannot stand for a number
  AHistory.PoolPositions = APositions;
  AHistory.LastHeardAt = QList<std::int64_t>(ACarts.size(), -1);
  for (auto it = AHistory.LastHeard.cbegin(); it != AHistory.LastHeard.cend(); ++it) {
    const int position = APositions.value(it.key(), -1);
    if (position >= 0)
      AHistory.LastHeardAt[position] = it.value();
  }
  AHistory.TiedPool = ACarts.constData();
  AHistory.TiedPoolSize = ACarts.size();
}

bool HistoryTiedTo(const THistoryState &AHistory, const TCartArray &ACarts)
{
  return AHistory.TiedPool == ACarts.constData() && AHistory.TiedPoolSize == ACarts.size();
}

THistoryEdges LoadRecentHistory(TDbConnection &AConn, const TDateTime &AFrom, THistoryState &AHistory,
                                const TDateTime &ATo)
{
  ClearHistory(AHistory);
  struct TPlay {
    int CartID;
    std::int64_t SecsBefore; // how long before AFrom it counts as heard
    QString Artist;
    bool LastHour; // heard within the hour before AFrom
  };
  QList<TPlay> plays;
  {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT cart_id, MAX(start_time) AS last_start, MAX(artist) AS artist "
                              "FROM schedule_items WHERE cart_id > 0 AND LOWER(item_type) = 'song' "
                              "AND start_time >= :from AND start_time < :to "
                              "GROUP BY cart_id ORDER BY last_start DESC, cart_id DESC"),
               {{QStringLiteral(":from"), DateTimeToISO(AFrom.AddDays(-ROTATION_HISTORY_DAYS))},
                {QStringLiteral(":to"), DateTimeToISO(AFrom)}});
    while (query.Next()) {
      const std::int64_t before = FieldAsDateTimeSafe(query.Value(1)).SecsTo(AFrom);
      plays.append({query.AsInt(0), before, query.AsString(2), before < HEARD_WITHIN_HOUR_SEC});
    }
  }
  QList<TPlay> firstHourAfter;
  if (AFrom < ATo) {
    TDbQuery query(AConn);
    query.Exec(QStringLiteral("SELECT cart_id, MIN(start_time) AS first_start FROM schedule_items "
                              "WHERE cart_id > 0 AND LOWER(item_type) = 'song' "
                              "AND start_time >= :from AND start_time < :to GROUP BY cart_id"),
               {{QStringLiteral(":from"), DateTimeToISO(ATo)},
                {QStringLiteral(":to"), DateTimeToISO(ATo.AddDays(ROTATION_HISTORY_DAYS))}});
    while (query.Next()) {
      const TPlay play{query.AsInt(0), ATo.SecsTo(FieldAsDateTimeSafe(query.Value(1))), QString(), false};
      plays.append(play);
      if (play.SecsBefore < HEARD_WITHIN_HOUR_SEC)
        firstHourAfter.append(play);
    }
  }
  // Oldest first, so that the most lately heard are pushed last; a cart heard both before
  // and after the range counts by the nearer play, and a play within the hour before AFrom
  // by that play.
  const auto older = [](const TPlay &A, const TPlay &B) {
    if (A.LastHour != B.LastHour)
      return B.LastHour;
    if (A.SecsBefore != B.SecsBefore)
      return A.SecsBefore > B.SecsBefore;
    return A.CartID > B.CartID;
  };
  std::stable_sort(plays.begin(), plays.end(), older);
  std::stable_sort(firstHourAfter.begin(), firstHourAfter.end(), older);
  THistoryEdges edges;
  for (const TPlay &play : plays) {
    PushHistory(AHistory, play.CartID, play.Artist);
    if (!play.LastHour)
      edges.PushesBeforeLastHour = AHistory.Pushes;
  }
  for (const TPlay &play : firstHourAfter)
    edges.FirstHourAfter.append(play.CartID);
  return edges;
}

// ---------------------------------------------------------------------------------------------
// Link rotation

void RegisterLinkPlay(TLinkRotationState &AState, int ACartID, const TDateTime &APlayedAt)
{
  if (ACartID <= 0 || APlayedAt.MSecs() <= 0)
    return;
  const auto it = AState.IndexOf.constFind(ACartID);
  if (it != AState.IndexOf.cend()) {
    TLinkPlayEntry &entry = AState.Plays[it.value()];
    entry.PlayedAt = std::max(entry.PlayedAt, APlayedAt);
    return;
  }
  AState.IndexOf.insert(ACartID, int(AState.Plays.size()));
  AState.Plays.append({ACartID, APlayedAt});
}

void LoadRecentLinkHistory(TDbConnection &AConn, const TDateTime &AFrom, TLinkRotationState &AState)
{
  AState.Plays.clear();
  AState.IndexOf.clear();
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT cart_id, MAX(start_time) AS last_start FROM schedule_items "
                            "WHERE cart_id > 0 AND LOWER(item_type) = 'jingle' "
                            "AND start_time >= :from AND start_time < :to GROUP BY cart_id ORDER BY cart_id"),
             {{QStringLiteral(":from"), DateTimeToISO(AFrom.AddDays(-ROTATION_HISTORY_DAYS))},
              {QStringLiteral(":to"), DateTimeToISO(AFrom)}});
  while (query.Next())
    RegisterLinkPlay(AState, query.AsInt(0), FieldAsDateTimeSafe(query.Value(1)));
}

TDateTime LastLinkPlayTime(const TLinkRotationState &AState, int ACartID)
{
  const auto it = AState.IndexOf.constFind(ACartID);
  return it == AState.IndexOf.cend() ? TDateTime() : AState.Plays.at(it.value()).PlayedAt;
}

bool LinkRepeatBlocked(const TLinkRotationState &AState, int ACartID, const TDateTime &AAtTime, int ARepeatMinutes)
{
  if (ACartID < 1 || ARepeatMinutes < 1 || AAtTime.MSecs() <= 0)
    return false;
  const TDateTime last = LastLinkPlayTime(AState, ACartID);
  return last.MSecs() > 0 && WholeMinutesBetween(last, AAtTime) < ARepeatMinutes;
}

bool CartMatchesAutoJingleHint(const TCartRow &ACart, const QString &AHint)
{
  const QString hint = TrimText(AHint);
  if (hint.isEmpty())
    return true;
  if (SameTextAscii(hint, TrimText(ACart.Category)) || SameTextAscii(hint, TrimText(ACart.RangeName)))
    return true;
  return ACart.RangeID > 0 && hint == QString::number(ACart.RangeID);
}

int TryPickAutoLinkCartIndex(const TCartPoolView &ACarts, const QString &ACategory, const TLinkRotationState &AState,
                             const TDateTime &AAtTime, int ARepeatMinutes)
{
  int best = -1;
  std::int64_t bestScore = 0;
  for (const int i : ACarts.Positions(false, ITEM_TYPE_JINGLE, QString())) {
    const TCartRow &cart = ACarts.at(i);
    if (!CartHasType(cart, ITEM_TYPE_JINGLE) || !CartMatchesAutoJingleHint(cart, ACategory) ||
        LinkRepeatBlocked(AState, cart.ID, AAtTime, ARepeatMinutes))
      continue;
    std::int64_t score = cart.DurationSec;
    const TDateTime last = LastLinkPlayTime(AState, cart.ID);
    if (last.MSecs() > 0)
      score += HEARD_JINGLE_BASE_SCORE - std::max<std::int64_t>(WholeMinutesBetween(last, AAtTime), 1);
    if (best < 0 || score < bestScore) {
      best = i;
      bestScore = score;
    }
  }
  return best;
}

bool IsSongEntry(const TBuildEntry &AEntry) { return SameTextAscii(AEntry.ItemType, ITEM_TYPE_SONG); }

bool IsLinkEntry(const TBuildEntry &AEntry) { return SameTextAscii(AEntry.ItemType, ITEM_TYPE_JINGLE); }

// ---------------------------------------------------------------------------------------------
// Category goals

int GetMapValue(const TCategoryTotals &AMap, const QString &AKey) { return AMap.value(MapKey(AKey), 0); }

void AddMapValue(TCategoryTotals &AMap, const QString &AKey, int ADelta)
{
  const QString key = MapKey(AKey);
  if (!key.isEmpty())
    AMap[key] += ADelta;
}

QString ChooseGoalCategory(const TClockGoalArray &AGoals, const TCategoryTotals &ACategoryTotals,
                           const TCartPoolView &ACarts)
{
  std::int64_t totalWeight = 0;
  for (const TClockGoal &goal : AGoals)
    if (!TrimText(goal.Category).isEmpty())
      totalWeight += goal.Weight;
  if (totalWeight <= 0)
    return QString();

  QString best;
  std::int64_t bestShortfall = 0;
  bool found = false;
  for (const TClockGoal &goal : AGoals) {
    const QString category = TrimText(goal.Category);
    if (category.isEmpty() || !HasCartsForCategory(ACarts, category))
      continue;
    // Every hour shares out 3600 s, whatever the length of the hour being filled.
    const std::int64_t target = std::int64_t(goal.Weight) * 3600 / totalWeight;
    const std::int64_t shortfall = target - GetMapValue(ACategoryTotals, category);
    if (!found || shortfall > bestShortfall) {
      best = category;
      bestShortfall = shortfall;
      found = true;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Scoring and picks

namespace {

// The score of a cart of ALengthSec by its length alone.
std::int64_t LengthMisfit(int ALengthSec, int ADesiredSec, int ARemainingSec)
{
  const std::int64_t length = ALengthSec;
  const std::int64_t remaining = ARemainingSec;
  std::int64_t desired = ADesiredSec;
  if (desired <= 0)
    desired = remaining > 0 ? remaining : length;
  std::int64_t score = desired > length ? desired - length : length - desired;
  if (remaining > 0 && length > remaining)
    score += (length - remaining) * OVERRUN_PENALTY_PER_SEC;
  if (remaining > 0 && length < remaining - UNDERRUN_TOLERANCE_SEC)
    score += (remaining - length) / 2;
  return score;
}

int ScoreWithArtist(std::int64_t ALengthMisfit, bool ARecentArtist)
{
  return ClampToInt(ALengthMisfit + (ARecentArtist ? RECENT_ARTIST_PENALTY : 0));
}

} // namespace

int ScoreCartCandidate(const TCartRow &ACart, int ADesiredSec, int ARemainingSec, const THistoryState &AHistory,
                       bool AUseRecentRules, bool AIgnoreRecent)
{
  return ScoreWithArtist(LengthMisfit(ACart.DurationSec, ADesiredSec, ARemainingSec),
                         AUseRecentRules && !AIgnoreRecent && IsRecentArtist(AHistory, ACart.Artist));
}

namespace {

// One pick among the carts at APositions, reading them through AReads (see
// TryPickCartIndexForItemType).
template <typename TReads>
int PickAmong(const TPoolPositions &APositions, const TReads &AReads, int ARemainingSec, bool ARecentRules,
              bool ASkipRecent, bool ARequireFit)
{
  struct TCandidate {
    int Index;
    int Score;
  };
  // Kept from pick to pick: a build makes thousands.
  thread_local std::vector<TCandidate> candidates;
  thread_local std::vector<int> nearBest;
  candidates.clear();
  nearBest.clear();
  int bestScore = std::numeric_limits<int>::max();
  // Songs heard lately, when only they qualify: the one heard longest ago wins (the lower
  // score on equal age, then pool order).
  int leastRecent = -1;
  std::int64_t leastRecentOrder = 0;
  int leastRecentScore = 0;
  for (int n = 0; n < APositions.size(); ++n) {
    const int i = APositions.At(n);
    if (!AReads.Passes(n, i))
      continue;
    const int length = AReads.Length(n, i);
    if (ARequireFit && ARemainingSec > 0 && length > ARemainingSec)
      continue;
    const std::int64_t heard = ARecentRules ? AReads.Heard(i) : -1;
    if (ASkipRecent && heard >= 0)
      continue;
    const int score = AReads.Score(n, i, length, ASkipRecent);
    if (heard >= 0) {
      if (leastRecent < 0 || heard < leastRecentOrder || (heard == leastRecentOrder && score < leastRecentScore)) {
        leastRecent = i;
        leastRecentOrder = heard;
        leastRecentScore = score;
      }
      continue;
    }
    // One that falls outside the window of the best so far never comes into it.
    if (std::int64_t(score) > std::int64_t(bestScore) + RANDOM_PICK_SCORE_WINDOW)
      continue;
    candidates.push_back({i, score});
    bestScore = std::min(bestScore, score);
  }
  if (candidates.empty())
    return leastRecent;

  // The near-best share the pick equally, in pool order.
  const std::int64_t window = std::int64_t(bestScore) + RANDOM_PICK_SCORE_WINDOW;
  for (const TCandidate &candidate : candidates)
    if (candidate.Score <= window)
      nearBest.push_back(candidate.Index);
  return nearBest.at(size_t(ScheduleRandom().Below(int(nearBest.size()))));
}

} // namespace

int TryPickCartIndexForItemType(const TCartPoolView &ACarts, const QString &AItemType, const QString &ACategory,
                                int ADesiredSec, int ARemainingSec, const THistoryState &AHistory,
                                bool AAllowAnyCategory, bool AIgnoreRecent, bool ARequireFit)
{
  const QString type = NormalizeItemType(AItemType);
  const bool recentRules = IsMusicItemType(type) || type == ITEM_TYPE_CATEGORY;
  const bool skipRecent = recentRules && !AIgnoreRecent;
  const TCartTypeFilter filter(type, AAllowAnyCategory ? QString() : ACategory);
  const TPoolPositions positions = filter.Positions(ACarts);
  if (ACarts.Index() && positions.Listed())
    return PickAmong(positions,
                     TIndexedPickReads(*ACarts.Index(), ACarts, AHistory, positions, ADesiredSec, ARemainingSec),
                     ARemainingSec, recentRules, skipRecent, ARequireFit);
  return PickAmong(positions,
                   TWalkedPickReads(ACarts, AHistory, filter, positions.Exact(), ADesiredSec, ARemainingSec),
                   ARemainingSec, recentRules, skipRecent, ARequireFit);
}

int PickCartIndexForItemType(const TCartPoolView &ACarts, const QString &AItemType, const QString &ACategory,
                             int ADesiredSec, int ARemainingSec, const THistoryState &AHistory, bool ARequireFit)
{
  // The wanted category goes before song separation: a recent song of the category is taken
  // before a song of another category.
  struct TAttempt {
    bool AllowAnyCategory;
    bool IgnoreRecent;
  };
  const QString type = NormalizeItemType(AItemType);
  const bool songs = IsMusicItemType(type) || type == ITEM_TYPE_CATEGORY;
  for (const TAttempt attempt : {TAttempt{false, false}, TAttempt{false, true}, TAttempt{true, false},
                                 TAttempt{true, true}}) {
    for (const bool fit : {true, false}) {
      if (!fit && !(ARequireFit && songs))
        continue;
      const int index = TryPickCartIndexForItemType(ACarts, AItemType, ACategory, ADesiredSec, ARemainingSec,
                                                    AHistory, attempt.AllowAnyCategory, attempt.IgnoreRecent,
                                                    fit && ARequireFit);
      if (index >= 0)
        return index;
    }
  }
  return -1;
}

int PickCartIndex(const TCartPoolView &ACarts, const QString &ACategory, int ADesiredSec, int ARemainingSec,
                  const THistoryState &AHistory, bool ARequireFit)
{
  return PickCartIndexForItemType(ACarts, ITEM_TYPE_CATEGORY, ACategory, ADesiredSec, ARemainingSec, AHistory,
                                  ARequireFit);
}

} // namespace tarvo
