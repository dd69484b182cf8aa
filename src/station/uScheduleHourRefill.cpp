#include "uScheduleHourRefill.h"

#include "uCartPool.h"
#include "uClockStore.h"
#include "uScheduleItems.h"
#include "uScheduleReflow.h"
#include "uScheduleRotation.h"
#include "uStationVocabulary.h"
#include "uscheduleengine.h"

#include <QSet>
#include <algorithm>

namespace tarvo {

namespace {

// The most songs each kind of candidate list holds when a gap is closed with short items: the
// best by rotation come first, and a few hundred give every length a gap of minutes can take.
constexpr int MAX_GAP_SONGS = 400;
constexpr int MAX_GAP_JINGLES = 100;

// A cart that may close the gap, with what it adds to the block's stretch.
struct TGapItem {
  int Position = -1; // in the pool
  TStretchPart Part;
};

// How well a block with the given totals reaches ATargetSec: 0 exactly (one common speed gets
// there), 1 within the tolerance at normal speed, -1 not at all.
int Reach(const TStretchTotals &ATotals, std::int64_t ATargetSec)
{
  if (ATotals.FactorFor(ATargetSec) >= 0)
    return 0;
  const std::int64_t natural = ATotals.Fixed + ATotals.Eligible;
  return std::abs(ATargetSec - natural) <= ANCHOR_TOLERANCE_SEC ? 1 : -1;
}

TStretchTotals With(TStretchTotals ATotals, const TGapItem &AItem)
{
  ATotals.Add(AItem.Part);
  return ATotals;
}

// The jingles, and the songs of the fill's pool, that are no longer than AMaxSec: the songs not
// heard lately first (those whose artist was not heard lately either before the others), the
// songs of the hour's goal category first among equals, each list by how long ago it was heard.
void GapCandidates(const TScheduleBuildState &ABuild, const TClockHourState &AHour, std::int64_t AMaxSec,
                   QList<TGapItem> &AJingles, QList<TGapItem> &ASongs)
{
  const TCartPoolView pool = ABuild.Pool();
  const QString goal = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, pool);
  struct TRanked {
    int Rank;
    std::int64_t Heard;
    int Position;
  };
  QList<TRanked> songs;
  QList<TRanked> jingles;
  for (int p = 0; p < ABuild.Carts.size(); ++p) {
    const TCartRow &cart = ABuild.Carts.at(p);
    if (cart.DurationSec < 1 || cart.DurationSec > AMaxSec)
      continue;
    if (CartHasType(cart, ITEM_TYPE_JINGLE)) {
      jingles.append({0, 0, p});
    } else if (CartHasType(cart, ITEM_TYPE_SONG)) {
      const int rank = (IsRecentCart(ABuild.History, cart.ID) ? 4 : 0) +
                       (IsRecentArtist(ABuild.History, cart.Artist) ? 2 : 0) +
                       (goal.isEmpty() || SameTextAscii(cart.Category, goal) ? 0 : 1);
      songs.append({rank, LastHeardOrder(ABuild.History, cart.ID), p});
    }
  }
  const auto byRank = [](const TRanked &A, const TRanked &B) {
    return A.Rank != B.Rank ? A.Rank < B.Rank : (A.Heard != B.Heard ? A.Heard < B.Heard : A.Position < B.Position);
  };
  std::stable_sort(songs.begin(), songs.end(), byRank);
  const auto take = [&ABuild](const QList<TRanked> &ARanked, int ALimit, QList<TGapItem> &AInto) {
    for (const TRanked &ranked : ARanked.mid(0, ALimit)) {
      TBuildEntry entry;
      InitEntryFromCart(entry, ABuild.Carts.at(ranked.Position), 0, true, -1);
      AInto.append({ranked.Position, TStretchPart::Of(entry)});
    }
  };
  take(jingles, MAX_GAP_JINGLES, AJingles);
  take(songs, MAX_GAP_SONGS, ASongs);
}

// Closes the time AEntries leave before ATargetSec with one or two short items (a jingle, a
// song, a jingle and a song, two jingles or two songs, in that order of preference), the
// block's songs taking one common speed, so that the block ends on its target or within the
// tolerance of it. Only the block's songs and the items stretch, each within its limits.
// False, and the entries as they were, when nothing does.
bool CloseWithShortItems(TBuildEntryArray &AEntries, int ATargetSec, TScheduleBuildState &ABuild,
                         TClockHourState &AHour)
{
  ResetTimingAdjustments(AEntries);
  TStretchTotals totals;
  for (const TBuildEntry &entry : AEntries)
    totals.Add(entry);
  const std::int64_t gap = ATargetSec - (totals.Fixed + totals.Eligible);
  if (gap <= ANCHOR_TOLERANCE_SEC)
    return false;
  // No item may be longer than the gap plus what the block's songs could give up.
  const std::int64_t maxSec = gap + ANCHOR_TOLERANCE_SEC + (totals.Eligible - totals.EligibleShortest) + gap / 10;
  QList<TGapItem> jingles;
  QList<TGapItem> songs;
  GapCandidates(ABuild, AHour, maxSec, jingles, songs);

  // The best choice: an exact one before one within the tolerance, earlier kinds first.
  QList<TGapItem> chosen;
  int best = -1;
  const auto consider = [&](const QList<TGapItem> &AItems) {
    TStretchTotals with = totals;
    for (const TGapItem &item : AItems)
      with.Add(item.Part);
    const int reach = Reach(with, ATargetSec);
    if (reach < 0 || (best >= 0 && reach >= best))
      return false;
    best = reach;
    chosen = AItems;
    return best == 0;
  };
  const auto singles = [&](const QList<TGapItem> &AList) {
    for (const TGapItem &item : AList)
      if (consider({item}))
        return true;
    return false;
  };
  const auto pairs = [&](const QList<TGapItem> &AFirst, const QList<TGapItem> &ASecond) {
    for (const TGapItem &first : AFirst) {
      if (Reach(With(totals, first), ATargetSec) == 0)
        continue; // one is enough, and was taken above
      for (const TGapItem &second : ASecond)
        if (second.Position != first.Position && consider({first, second}))
          return true;
    }
    return false;
  };
  if (!singles(jingles) && !singles(songs) && !pairs(jingles, songs) && !pairs(jingles, jingles))
    pairs(songs, songs);
  if (best < 0)
    return false;
  for (const TGapItem &item : chosen)
    PlaceCart(AEntries, ABuild.Carts.at(item.Position), 0, true, -1, ABuild, AHour);
  if (!TryApplyUniformTimingAdjustment(AEntries, ATargetSec))
    ResetTimingAdjustments(AEntries);
  return true;
}

// The last resort before a row due at a fixed time: a song that runs past ATargetSec, cut to
// end there (live mode fades it out so that the row after it starts on its time). The song
// is one of the hour's goal category not heard lately, the shortest that is long enough, so
// that as little of it as possible is lost. The piece is never shorter than
// MIN_FILL_SONG_PIECE_SEC: the songs the fill added after the first AKept entries give up
// their time for it, latest first, when the time left is shorter. False, with nothing added,
// when the time cannot take such a piece or the pool has no song.
bool AddSongFadedAtTheEnd(TBuildEntryArray &AEntries, qsizetype AKept, int ATargetSec, TScheduleBuildState &ABuild,
                          TClockHourState &AHour)
{
  ResetTimingAdjustments(AEntries);
  TBuildEntryArray entries = AEntries;
  while (ATargetSec - TotalBuildDuration(entries) < MIN_FILL_SONG_PIECE_SEC && entries.size() > AKept)
    entries.removeLast();
  const std::int64_t room = ATargetSec - TotalBuildDuration(entries);
  if (room < MIN_FILL_SONG_PIECE_SEC)
    return false;
  const TCartPoolView pool = ABuild.Pool();
  const QString goal = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, pool);
  int best = -1;
  const auto better = [&](int ACandidate) {
    if (best < 0)
      return true;
    const TCartRow &a = ABuild.Carts.at(ACandidate);
    const TCartRow &b = ABuild.Carts.at(best);
    const auto rank = [&](const TCartRow &ACart) {
      return std::make_tuple(IsRecentCart(ABuild.History, ACart.ID) ? 1 : 0,
                             goal.isEmpty() || SameTextAscii(ACart.Category, goal) ? 0 : 1,
                             // long enough to be cut, else short enough to leave a piece worth
                             // cutting after it, not a gap that nothing may close
                             ACart.DurationSec >= room                                    ? 0
                             : room - ACart.DurationSec >= MIN_FILL_SONG_PIECE_SEC ? 1
                                                                                   : 2,
                             ACart.DurationSec >= room ? ACart.DurationSec : -ACart.DurationSec);
    };
    return rank(a) < rank(b);
  };
  for (int p = 0; p < ABuild.Carts.size(); ++p)
    if (CartHasType(ABuild.Carts.at(p), ITEM_TYPE_SONG) && ABuild.Carts.at(p).DurationSec > 0 && better(p))
      best = p;
  if (best < 0)
    return false;
  for (qsizetype k = entries.size(); k < AEntries.size(); ++k)
    AddMapValue(AHour.CategoryTotals, AEntries.at(k).Category, -AEntries.at(k).DurationSec);
  AEntries = entries;
  PlaceCart(AEntries, ABuild.Carts.at(best), 0, true, -1, ABuild, AHour);
  TBuildEntry &song = AEntries.last();
  if (song.DurationSec > room) {
    song.DurationSec = int(room);
    song.CanTimeStretch = false;
    song.Notes = FADE_FOR_NEXT_ROW_NOTE;
  }
  return true;
}

// The songs a fill of a block of the hour AHourStart may not bring: the songs of the hour's
// rows, those heard within the hour before the block and due within the hour after it
// (AHistory and AEdges as LoadRecentHistory gave them for the block), and AKeptOut.
QSet<int> SongsKeptOut(TDbConnection &AConn, const TDateTime &AHourStart, const THistoryState &AHistory,
                       const THistoryEdges &AEdges, const QList<int> &AKeptOut)
{
  QSet<int> out(AKeptOut.cbegin(), AKeptOut.cend());
  TScheduleItemArray hour;
  LoadScheduleItemsInRangeInternal(AConn, AHourStart, AHourStart.AddSecs(3600), hour);
  for (const TScheduleItemDef &row : hour)
    if (row.CartID > 0)
      out.insert(row.CartID);
  for (qsizetype k = 0; k < AHistory.CartIDs.size(); ++k)
    if (AHistory.PushNumbers.at(k) > AEdges.PushesBeforeLastHour)
      out.insert(AHistory.CartIDs.at(k));
  for (const int cartID : AEdges.FirstHourAfter)
    out.insert(cartID);
  return out;
}

} // namespace

bool CloseBlockBeforeFixedRow(TBuildEntryArray &AEntries, int ATargetSec, TScheduleBuildState &ABuild,
                              TClockHourState &AHour)
{
  if (TotalBuildDuration(AEntries) >= ATargetSec)
    return false;
  if (TryApplyUniformTimingAdjustment(AEntries, ATargetSec))
    return true;
  // Short items that reach the target only within the tolerance would leave seconds of
  // silence in a built hour: then the song cut to the target closes it instead.
  TBuildEntryArray closed = AEntries;
  if (CloseWithShortItems(closed, ATargetSec, ABuild, AHour) && TotalBuildDuration(closed) == ATargetSec) {
    AEntries = closed;
    return true;
  }
  // A few seconds of a song are no way to end a block: the block's last song (when only rows
  // without a length follow it) gives its row and its time to the song that is cut.
  ResetTimingAdjustments(AEntries);
  int last = int(AEntries.size()) - 1;
  while (last >= 0 && AEntries.at(last).DurationSec <= 0)
    --last;
  const TBuildEntry *song = last >= 0 ? &AEntries.at(last) : nullptr;
  // The song the cut picks may be too short to be cut (when every song long enough was heard
  // lately): it plays whole, and the next one is cut.
  const auto cutToEnd = [&](TBuildEntryArray &AInto) {
    for (int round = 0; round < FINALIZE_MAX_ROUNDS && TotalBuildDuration(AInto) < ATargetSec; ++round)
      if (!AddSongFadedAtTheEnd(AInto, AInto.size(), ATargetSec, ABuild, AHour))
        break;
    return TotalBuildDuration(AInto) == ATargetSec;
  };
  if (ATargetSec - TotalBuildDuration(AEntries) >= MIN_FILL_SONG_PIECE_SEC || !song || !IsSongEntry(*song) ||
      !song->CanDrop || song->FixedCart)
    return cutToEnd(AEntries);
  TBuildEntryArray trial = AEntries;
  const TBuildEntry given = trial.takeAt(last);
  const TBuildEntryArray after = trial.mid(last);
  trial.resize(last);
  const TCategoryTotals totals = AHour.CategoryTotals;
  AddMapValue(AHour.CategoryTotals, given.Category, -given.DurationSec);
  // The first song that takes the row takes its clock item; else the few seconds it is.
  if (cutToEnd(trial)) {
    trial[last].SourceClockItemID = given.SourceClockItemID;
    trial[last].CanDrop = given.CanDrop;
    trial.append(after);
    AEntries = trial;
    return true;
  }
  AHour.CategoryTotals = totals;
  return cutToEnd(AEntries);
}

int FillBlockFromClock(TDbConnection &AConn, const TDateTime &AHourStart, int AClockID, const TDateTime &ABlockStart,
                       TBuildEntryArray &AEntries, int ATargetSec, bool AMustReach, const QList<int> &AKeptOutCarts,
                       TCartArray *APool)
{
  if (ATargetSec <= 0)
    return 0;
  TCartArray all;
  if (APool != nullptr && !APool->isEmpty()) {
    all = *APool;
  } else {
    LoadCartLibrary(AConn, all);
    if (APool != nullptr)
      *APool = all;
  }

  // The songs around the block count as heard, and so do the block's own and the carts taken
  // out of the hour: a fill never brings back what the presenter deleted.
  TScheduleBuildState build;
  const TDateTime blockEnd = ABlockStart.AddSecs(ATargetSec);
  const THistoryEdges edges = LoadRecentHistory(AConn, ABlockStart, build.History, blockEnd);
  QSet<int> keptOut = SongsKeptOut(AConn, AHourStart, build.History, edges, AKeptOutCarts);
  for (const TBuildEntry &entry : AEntries)
    if (entry.CartID > 0)
      keptOut.insert(entry.CartID);
  // The pool of the fill holds no song it may not bring, so no pick, however relaxed, takes one.
  build.Carts.reserve(all.size());
  for (const TCartRow &cart : all)
    if (!(keptOut.contains(cart.ID) && CartHasType(cart, ITEM_TYPE_SONG)))
      build.Carts.append(cart);
  build.PoolIndex = TCartPoolIndex(build.Carts);
  const bool songs = GetShortestCartDuration(build.Pool()) > 0;
  if (!songs && GetShortestCartDurationForItemType(build.Pool(), ITEM_TYPE_JINGLE) <= 0)
    return 0;
  build.PushesAtHourStart = edges.PushesBeforeLastHour;
  TClockHourState hour;
  hour.HourStart = AHourStart;
  if (AClockID > 0) {
    LoadClockDefByID(AConn, AClockID, hour.Clock);
    LoadClockGoalsByID(AConn, AClockID, hour.Goals);
  }
  hour.LastHourPushes = edges.PushesBeforeLastHour;
  // The goals weigh what the hour has placed before the block and in it.
  TScheduleItemArray before;
  LoadScheduleItemsInRangeInternal(AConn, AHourStart, ABlockStart, before);
  for (const TScheduleItemDef &row : before)
    AddMapValue(hour.CategoryTotals, row.Category, std::max(row.DurationSec, 0));
  // The block airs just before the songs that follow it: those count as the latest heard.
  for (const int cartID : edges.FirstHourAfter)
    PushHistory(build.History, cartID, QString());
  const auto heard = [&all, &build](int ACartID) {
    const int index = FindCartIndexByID(all, ACartID);
    if (index >= 0)
      PushMusicHistory(build.History, all.at(index));
  };
  for (const int cartID : AKeptOutCarts)
    heard(cartID);
  for (TBuildEntry &entry : AEntries) {
    entry.CanDrop = false; // the log's own rows stay
    AddMapValue(hour.CategoryTotals, entry.Category, std::max(entry.DurationSec, 0));
    if (entry.CartID > 0)
      heard(entry.CartID);
  }

  const qsizetype kept = AEntries.size();
  if (songs)
    FinalizeFlexibleBlock(AEntries, ATargetSec, build, hour);
  if (AMustReach && ATargetSec - TotalBuildDuration(AEntries) > ANCHOR_TOLERANCE_SEC &&
      !CloseWithShortItems(AEntries, ATargetSec, build, hour)) {
    // Nothing closes it: the row due at its time starts on it, and the song before it is
    // faded out there rather than the row waiting for the song's end, or the air for the row.
    // A song that plays whole leaves room for the one cut after it. Time too short for a
    // piece of a song stays open.
    for (int round = 0; round < FINALIZE_MAX_ROUNDS && ATargetSec - TotalBuildDuration(AEntries) > ANCHOR_TOLERANCE_SEC;
         ++round)
      if (!AddSongFadedAtTheEnd(AEntries, kept, ATargetSec, build, hour))
        break;
  }
  return int(AEntries.size() - kept);
}

} // namespace tarvo
