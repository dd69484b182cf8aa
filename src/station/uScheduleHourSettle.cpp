#include "uScheduleHourSettle.h"

#include "uAdvertPlacement.h"
#include "uAutoLinks.h"
#include "uScheduleBlockFit.h"
#include "uScheduleHourRefill.h"
#include "uScheduleHourWrite.h"
#include "uScheduleReflow.h"
#include "uScheduleRotation.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QHash>
#include <QSet>
#include <algorithm>

namespace tarvo {

namespace {

// Rounds of taking faulty rows out of an hour and fitting its blocks again; after these the
// faulty rows still left are taken out without refitting.
constexpr int SETTLE_REFIT_ROUNDS = 12;

struct THourRow {
  int Block;
  int Entry;
  int Second; // start within the hour
};

// The hour's rows in order of play, each with its start.
QList<THourRow> HourRows(const THourBlockArray &ABlocks)
{
  QList<THourRow> rows;
  for (int b = 0; b < ABlocks.size(); ++b) {
    const THourBlock &block = ABlocks.at(b);
    int second = block.Anchored ? block.StartSec : BacktimedStartSec(block.StartSec, block.EndSec, block.Entries);
    for (int e = 0; e < block.Entries.size(); ++e) {
      rows.append({b, e, second});
      second += std::max(block.Entries.at(e).DurationSec, 0);
    }
  }
  return rows;
}

struct THourAudit {
  QList<THourRow> Rows;
  QSet<int> Faulty;                 // indexes into Rows
  TAdvertDeliveryState AdvertState; // the plays before the hour and the hour's sound ones
};

// Judges the hour's automatic links and its adverts at the times they will air.
void AuditHour(const TScheduleBuildState &ABuild, const TClockHourState &AHour, const THourBlockArray &ABlocks,
               const TAdvertDeliveryState &ABefore, THourAudit &AAudit)
{
  const TCartPoolView carts = ABuild.Pool();
  AAudit.Rows = HourRows(ABlocks);
  AAudit.Faulty.clear();
  AAudit.AdvertState = ABefore;
  const auto entryAt = [&](int ARow) -> const TBuildEntry & {
    const THourRow &row = AAudit.Rows.at(ARow);
    return ABlocks.at(row.Block).Entries.at(row.Entry);
  };

  // The adverts of the run the current row continues.
  struct TRunAdvert {
    int Row; // -1: an advert of the hour before
    const TCartRow *Cart;
    bool Automatic;
    bool Tail;
  };
  QList<TRunAdvert> run;
  if (ABuild.TrailingRunEnd == AHour.HourStart)
    for (const int index : ABuild.TrailingAdvertRun)
      run.append({-1, &carts.at(index), false, false});

  const bool perSongs = NormalizeAutoLinkMode(AHour.Clock.AutoLinkMode) == AUTO_LINK_MODE_PER_SONGS;
  const int songInterval = std::max(AHour.Clock.AutoLinkSongInterval, 1);
  const int linkCount = std::max(AHour.Clock.AutoLinkCount, 0);
  int songsSinceLink = 0;
  int links = 0;

  for (int i = 0; i < AAudit.Rows.size(); ++i) {
    const TBuildEntry &entry = entryAt(i);
    const int cartIndex = entry.CartID > 0 ? carts.FindByID(entry.CartID) : -1;
    const bool advert = IsAdvertEntry(entry) && cartIndex >= 0;
    if (!advert && !IsPaddingEntry(entry))
      run.clear();
    if (advert) {
      const TCartRow &cart = carts.at(cartIndex);
      const TDateTime when = AHour.HourStart.AddSecs(AAudit.Rows.at(i).Second);
      const bool automatic = IsAutomaticEntry(entry);
      bool sound = true;
      if (entry.AdvertTail) {
        // A tail airs only behind the advert that brings it.
        sound = std::any_of(run.cbegin(), run.cend(), [&](const TRunAdvert &AOther) {
          return !AOther.Tail && AOther.Cart->AdvertTailCartID == cart.ID;
        });
      } else {
        sound = AdvertIsActiveForHour(cart, when) && AdvertOwedPlays(AAudit.AdvertState, cart, when) > 0 &&
                AdvertRepeatDelayAllows(AAudit.AdvertState, cart, when);
        for (int r = 0; sound && r < run.size();) {
          const TRunAdvert &other = run.at(r);
          const bool clash = !other.Tail && (AdvertsClash(cart, *other.Cart) ||
                                             cart.AdvertPositionInBreak == ADVERT_POSITION_FIRST ||
                                             other.Cart->AdvertPositionInBreak == ADVERT_POSITION_LAST);
          if (!clash) {
            ++r;
          } else if (!automatic && other.Automatic) {
            // The automatic advert gives way to the clock's.
            AAudit.Faulty.insert(other.Row);
            run.removeAt(r);
          } else {
            sound = false;
          }
        }
      }
      if (sound) {
        if (!entry.AdvertTail)
          RegisterAdvertPlay(AAudit.AdvertState, cart, when);
        run.append({i, &cart, automatic, entry.AdvertTail});
      } else {
        AAudit.Faulty.insert(i);
      }
    }

    if (IsLinkEntry(entry) && entry.CartID > 0) {
      if (IsAutoLinkEntry(entry)) {
        const auto row = [&](int AAt) { return AAt >= 0 && AAt < AAudit.Rows.size() ? &entryAt(AAt) : nullptr; };
        const bool placed = InSongGap(row(i - 2), row(i - 1), row(i + 1));
        const bool due = perSongs ? songsSinceLink >= songInterval : links < linkCount;
        if (!placed || !due) {
          AAudit.Faulty.insert(i);
          continue;
        }
        ++links;
      }
      songsSinceLink = 0;
    } else if (IsSongEntry(entry)) {
      ++songsSinceLink;
    }
  }

  // The last hour of the range that ends in a run of adverts runs on into the log's run right
  // after the range; those rows stay, so the hour's adverts give way.
  if (AAudit.Rows.isEmpty() || ABuild.KeptAdvertRunAfter.isEmpty() ||
      ABuild.KeptRunStart != AHour.HourStart.AddSecs(SECONDS_PER_HOUR))
    return;
  const THourRow &last = AAudit.Rows.last();
  if (last.Second + std::max(entryAt(int(AAudit.Rows.size()) - 1).DurationSec, 0) != SECONDS_PER_HOUR)
    return;
  for (const TRunAdvert &advert : run) {
    if (advert.Row < 0 || advert.Tail)
      continue;
    for (const int index : ABuild.KeptAdvertRunAfter) {
      const TCartRow &kept = carts.at(index);
      if (AdvertsClash(*advert.Cart, kept) || advert.Cart->AdvertPositionInBreak == ADVERT_POSITION_LAST ||
          kept.AdvertPositionInBreak == ADVERT_POSITION_FIRST) {
        AAudit.Faulty.insert(advert.Row);
        break;
      }
    }
  }
}

const TClockItemDef *FindClockItem(const TClockItemArray *AItems, int AItemID)
{
  if (!AItems)
    return nullptr;
  for (const TClockItemDef &item : *AItems)
    if (item.ID == AItemID)
      return &item;
  return nullptr;
}

// Takes an advert out of its break: its seconds join the padding at the break's end, so the
// break keeps its length.
void PadOutBreakAdvert(TBuildEntryArray &AEntries, int AIndex, const TClockItemArray *AItems)
{
  const TBuildEntry advert = AEntries.takeAt(AIndex);
  int last = AIndex - 1;
  for (int i = AIndex; i < AEntries.size() && AEntries.at(i).SourceClockItemID == advert.SourceClockItemID; ++i)
    last = i;
  if (last >= 0 && IsPaddingEntry(AEntries.at(last)) && AEntries.at(last).SourceClockItemID == advert.SourceClockItemID) {
    AEntries[last].DurationSec += advert.DurationSec;
    AEntries[last].SourceDurationSec = AEntries.at(last).DurationSec;
    return;
  }
  TClockItemDef item;
  if (const TClockItemDef *found = FindClockItem(AItems, advert.SourceClockItemID))
    item = *found;
  item.ID = advert.SourceClockItemID;
  item.CanDrop = advert.CanDrop;
  TBuildEntryArray padding;
  AddAdvertBreakPadding(padding, item, advert.DurationSec);
  AEntries.insert(last + 1, padding.first());
}

// Takes the faulty rows out of the hour: automatic rows and single advert items go, an
// advert of a break leaves its seconds as padding. With ARefit, every flexible block that
// lost time is fitted again (and a shortened anchored block gives its time to the flexible
// block after it).
void TakeOutFaultyRows(THourBlockArray &ABlocks, const THourAudit &AAudit, const TClockItemArray *AItems,
                       bool ARefit, TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  QList<int> faulty = AAudit.Faulty.values();
  std::sort(faulty.begin(), faulty.end(), std::greater<int>());
  QList<int> refit; // flexible blocks that lost time, in order
  for (const int index : faulty) {
    const THourRow &row = AAudit.Rows.at(index);
    THourBlock &block = ABlocks[row.Block];
    const TBuildEntry &entry = block.Entries.at(row.Entry);
    if (entry.InAdvertBreak && !IsAutomaticEntry(entry)) {
      PadOutBreakAdvert(block.Entries, row.Entry, AItems);
      continue;
    }
    const int seconds = std::max(entry.DurationSec, 0);
    if (entry.SourceClockItemID > 0)
      AHour.NothingFound.insert(entry.SourceClockItemID); // no advert may air in its place
    block.Entries.removeAt(row.Entry);
    if (!block.Anchored) {
      refit.append(row.Block);
      continue;
    }
    block.EndSec -= seconds;
    if (row.Block + 1 < ABlocks.size() && !ABlocks.at(row.Block + 1).Anchored &&
        ABlocks.at(row.Block + 1).StartSec == block.EndSec + seconds) {
      ABlocks[row.Block + 1].StartSec = block.EndSec;
      refit.append(row.Block + 1);
    }
  }
  if (!ARefit)
    return;
  std::sort(refit.begin(), refit.end());
  refit.erase(std::unique(refit.begin(), refit.end()), refit.end());
  for (const int b : refit) {
    THourBlock &block = ABlocks[b];
    FinalizeFlexibleBlock(block.Entries, block.EndSec - block.StartSec, ABuild, AHour);
  }
}

// Only the first row of an anchored block stores the anchor: the second it starts on.
void MarkAnchors(THourBlockArray &ABlocks)
{
  for (THourBlock &block : ABlocks) {
    if (!block.Anchored)
      continue;
    for (int i = 0; i < block.Entries.size(); ++i)
      block.Entries[i].TargetTimeSec = i == 0 ? block.StartSec : -1;
  }
}

// The build's memories take the hour as it will air.
void CommitHour(TScheduleBuildState &ABuild, const TClockHourState &AHour, const THourBlockArray &ABlocks,
                THourMemories &&ABefore, THourAudit &&AAudit)
{
  ABuild.History = std::move(ABefore.History);
  ABuild.LinkRotation = std::move(ABefore.LinkRotation);
  ABuild.AdvertState = std::move(AAudit.AdvertState);
  ABuild.TrailingAdvertRun.clear();
  ABuild.TrailingRunEnd = TDateTime();
  int end = 0;
  for (const THourRow &row : AAudit.Rows) {
    const TBuildEntry &entry = ABlocks.at(row.Block).Entries.at(row.Entry);
    if (IsSongEntry(entry))
      PushHistory(ABuild.History, entry.CartID, entry.Artist);
    else if (IsLinkEntry(entry))
      RegisterLinkPlay(ABuild.LinkRotation, entry.CartID, AHour.HourStart.AddSecs(row.Second));
    end = row.Second + std::max(entry.DurationSec, 0);
    const int cartIndex = entry.CartID > 0 ? ABuild.Pool().FindByID(entry.CartID) : -1;
    if (IsAdvertEntry(entry) && cartIndex >= 0) {
      if (!entry.AdvertTail)
        ABuild.TrailingAdvertRun.append(cartIndex);
    } else if (!IsPaddingEntry(entry)) {
      ABuild.TrailingAdvertRun.clear();
    }
  }
  if (end == SECONDS_PER_HOUR && !ABuild.TrailingAdvertRun.isEmpty())
    ABuild.TrailingRunEnd = AHour.HourStart.AddSecs(SECONDS_PER_HOUR);
  else
    ABuild.TrailingAdvertRun.clear();
}

// Within each block, a song not heard lately plays before the songs of its category that were
// heard lately: a category's last fresh songs air before any of it repeats. Each slot keeps
// its clock item, drop flag and anchor; only the songs the build picked change places, so a
// cart that its clock item names stays in that item's row.
void PutSongInSlot(TBuildEntry &ASlot, TBuildEntry ASong)
{
  ASong.SourceClockItemID = ASlot.SourceClockItemID;
  ASong.CanDrop = ASlot.CanDrop;
  ASong.TargetTimeSec = ASlot.TargetTimeSec;
  ASlot = ASong;
}

// A flexible block always ends on a row due at a fixed time (the next anchored item, or the
// next hour): one that its fitting left short is closed as a fill of the re-timing closes it,
// so the hour is never left silent before that row.
void CloseShortBlocks(THourBlockArray &ABlocks, TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  for (THourBlock &block : ABlocks)
    if (!block.Anchored && TotalBuildDuration(block.Entries) < block.EndSec - block.StartSec)
      CloseBlockBeforeFixedRow(block.Entries, block.EndSec - block.StartSec, ABuild, AHour);
}

void FreshSongsFirst(THourBlockArray &ABlocks)
{
  for (THourBlock &block : ABlocks) {
    QHash<QString, QList<int>> slots; // category key -> song entries in order
    for (int i = 0; i < block.Entries.size(); ++i)
      if (IsSongEntry(block.Entries.at(i)) && !block.Entries.at(i).FixedCart &&
          block.Entries.at(i).Notes != FADE_FOR_NEXT_ROW_NOTE) // a song cut to end the block stays last
        slots[AsciiLower(TrimText(block.Entries.at(i).Category))].append(i);
    for (const QList<int> &indexes : std::as_const(slots)) {
      TBuildEntryArray songs;
      for (const int i : indexes)
        songs.append(block.Entries.at(i));
      std::stable_sort(songs.begin(), songs.end(), [](const TBuildEntry &A, const TBuildEntry &B) {
        return !A.HeardLately && B.HeardLately;
      });
      for (int n = 0; n < indexes.size(); ++n)
        PutSongInSlot(block.Entries[indexes.at(n)], songs.at(n));
    }
  }
}

// The entry of ACart playing exactly ASeconds, within its own limits; false when it cannot.
bool EntryLasting(const TCartRow &ACart, int ASeconds, const TBuildEntry &ASlot, TBuildEntry &AEntry)
{
  InitEntryFromCart(AEntry, ACart, ASlot.SourceClockItemID, ASlot.CanDrop, ASlot.TargetTimeSec);
  if (AEntry.DurationSec == ASeconds)
    return true;
  if (!IsStretchEligibleEntry(AEntry) || ASeconds < StretchShortestLength(AEntry) ||
      ASeconds > StretchLongestLength(AEntry))
    return false;
  AEntry.PlaybackRate = PlaybackRateForLength(AEntry, ASeconds);
  AEntry.Notes = TimeStretchNote(AEntry.DurationSec, ASeconds);
  AEntry.DurationSec = ASeconds;
  return true;
}

// A song heard before the hour that the hour plays, while a song of its category heard neither
// before the hour nor in it could play in its row's time within its own limits, gives that
// song its row (its time, clock item, drop flag and place): the fitting counts the songs it
// tries as heard until a block is fitted, so a pick can fall on a song heard lately while a
// song tried and left out was not. The song nearest in length is taken.
void PreferUnheardSongs(TScheduleBuildState &ABuild, TClockHourState &AHour, const THistoryState &ABefore,
                        THourBlockArray &ABlocks)
{
  QSet<int> inHour;
  for (const THourBlock &block : ABlocks)
    for (const TBuildEntry &entry : block.Entries)
      if (IsSongEntry(entry))
        inHour.insert(entry.CartID);
  for (THourBlock &block : ABlocks)
    for (TBuildEntry &heard : block.Entries) {
      if (!IsSongEntry(heard) || heard.FixedCart || heard.Notes == FADE_FOR_NEXT_ROW_NOTE ||
          !IsRecentCart(ABefore, heard.CartID))
        continue;
      TBuildEntry best;
      int bestDifference = -1;
      for (const TCartRow &cart : ABuild.Carts) {
        const int difference = std::abs(cart.DurationSec - heard.DurationSec);
        TBuildEntry entry;
        if ((bestDifference < 0 || difference < bestDifference) && CartHasType(cart, ITEM_TYPE_SONG) &&
            !inHour.contains(cart.ID) && !IsRecentCart(ABefore, cart.ID) &&
            SameTextAscii(TrimText(cart.Category), TrimText(heard.Category)) &&
            EntryLasting(cart, heard.DurationSec, heard, entry)) {
          best = entry;
          bestDifference = difference;
        }
      }
      if (bestDifference < 0)
        continue;
      AddMapValue(AHour.CategoryTotals, heard.Category, -heard.DurationSec);
      AddMapValue(AHour.CategoryTotals, best.Category, best.DurationSec);
      inHour.insert(best.CartID);
      heard = best;
    }
}

} // namespace

bool IsPaddingEntry(const TBuildEntry &AEntry)
{
  return SameTextAscii(AEntry.ItemType, ITEM_TYPE_ADVERT_BREAK) && AEntry.CartID < 1;
}

bool IsAutoLinkEntry(const TBuildEntry &AEntry) { return IsLinkEntry(AEntry) && AEntry.Notes == AUTO_LINK_NOTE; }

bool IsAutomaticEntry(const TBuildEntry &AEntry)
{
  return IsAutoLinkEntry(AEntry) || (IsAdvertEntry(AEntry) && AEntry.Notes == AUTO_ADVERT_NOTE);
}

THourMemories BeginHour(TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  AHour.LastHourPushes = ABuild.PushesAtHourStart;
  ABuild.PushesAtHourStart = ABuild.History.Pushes;
  return {ABuild.History, ABuild.LinkRotation, ABuild.AdvertState};
}

void SettleHour(TScheduleBuildState &ABuild, TClockHourState &AHour, THourBlockArray &ABlocks,
                THourMemories &&ABefore, const TClockItemArray *AItems)
{
  THourAudit audit;
  for (int round = 0;; ++round) {
    CloseShortBlocks(ABlocks, ABuild, AHour);
    FreshSongsFirst(ABlocks);
    AuditHour(ABuild, AHour, ABlocks, ABefore.AdvertState, audit);
    if (audit.Faulty.isEmpty())
      break;
    TakeOutFaultyRows(ABlocks, audit, AItems, round < SETTLE_REFIT_ROUNDS, ABuild, AHour);
  }
  PreferUnheardSongs(ABuild, AHour, ABefore.History, ABlocks);
  MarkAnchors(ABlocks);
  CommitHour(ABuild, AHour, ABlocks, std::move(ABefore), std::move(audit));
}

} // namespace tarvo
