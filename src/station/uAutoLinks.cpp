/*
 * Slips automatic link jingles into a finished block of planned rows, only in gaps between songs.
 * ApplyAutoLinksToEntries rebuilds the block row by row from a copy, keeping a running second
 * within the hour. After each row that opens a usable gap it decides whether a link is due and, if
 * a cart is picked, appends that link. The rotation state, hour state and category totals are
 * updated in place, so later blocks of the hour see earlier links.
 */
#include "uAutoLinks.h"

#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <cstdint>

namespace tarvo {

namespace {

// A link may be placed right after the entry AIndex.
bool IsUsableLinkGap(const TBuildEntryArray &AEntries, int AIndex)
{
  // No row two before is passed, so here a link can follow only a song directly.
  return InSongGap(nullptr, &AEntries.at(AIndex), AIndex + 1 < AEntries.size() ? &AEntries.at(AIndex + 1) : nullptr);
}

} // namespace

bool InSongGap(const TBuildEntry *ATwoBefore, const TBuildEntry *ABefore, const TBuildEntry *AAfter)
{
  if (!ABefore || !AAfter || !IsSongEntry(*AAfter) || AAfter->VoiceTrackCartID >= 1)
    return false;
  if (IsSongEntry(*ABefore))
    return true;
  // Only an advert carrying the automatic-advert note counts; a scheduled advert closes the gap.
  const bool slippedAdvert = SameTextAscii(ABefore->ItemType, ITEM_TYPE_ADVERT) && ABefore->Notes == AUTO_ADVERT_NOTE;
  return slippedAdvert && ATwoBefore && IsSongEntry(*ATwoBefore);
}

bool ClockAutoLinksActive(const TClockDef &AClock)
{
  if (!AClock.AutoLinksEnabled)
    return false;
  if (NormalizeAutoLinkMode(AClock.AutoLinkMode) == AUTO_LINK_MODE_PER_SONGS)
    return AClock.AutoLinkSongInterval > 0;
  return AClock.AutoLinkCount > 0;
}

void ApplyAutoLinksToEntries(TBuildEntryArray &AEntries, const TCartPoolView &ACarts, const TClockDef &AClock,
                             TLinkRotationState &ALinkState, TAutoLinkHourState &AAutoLinkState,
                             const TDateTime &AHourStart, int ABlockStartSec, TCategoryTotals &ACategoryTotals)
{
  if (!ClockAutoLinksActive(AClock))
    return;
  const bool perSongs = NormalizeAutoLinkMode(AClock.AutoLinkMode) == AUTO_LINK_MODE_PER_SONGS;
  const int songInterval = std::max(AClock.AutoLinkSongInterval, 1);
  const int count = std::max(AClock.AutoLinkCount, 0);
  const int repeatMinutes = std::max(AClock.AutoLinkRepeatMinutes, 0);
  const QString hint = TrimText(AClock.AutoLinkCategory);

  // Gaps are tested on this copy, so inserted links never become a neighbour of the next test.
  const TBuildEntryArray source = AEntries;
  AEntries.clear();
  int cursor = ABlockStartSec; // seconds from the hour start
  for (int i = 0; i < source.size(); ++i) {
    const TBuildEntry &entry = source.at(i);
    AEntries.append(entry);
    // Links already in the block count towards the hour and reset the song count, as placed ones
    // do.
    if (IsLinkEntry(entry) && entry.CartID > 0) {
      RegisterLinkPlay(ALinkState, entry.CartID, AHourStart.AddSecs(cursor));
      ++AAutoLinkState.InsertedCount;
      AAutoLinkState.SongsSinceLastLink = 0;
    } else if (IsSongEntry(entry)) {
      ++AAutoLinkState.SongsSinceLastLink;
    }
    int end = cursor + std::max(entry.DurationSec, 0);

    if (IsUsableLinkGap(source, i)) {
      // Per hour, the N links fall after the songs that end at or past 1/(N+1), 2/(N+1), ...
      // of the hour.
      const bool due = perSongs ? AAutoLinkState.SongsSinceLastLink >= songInterval
                                : AAutoLinkState.InsertedCount < count &&
                                      end >= std::int64_t(AAutoLinkState.InsertedCount + 1) * 3600 /
                                                 (std::int64_t(count) + 1);
      // With a count of 2, the first link goes in at the first gap ending at or past 1200 s and
      // the second at or past 2400 s.
      if (due) {
        const TDateTime linkTime = AHourStart.AddSecs(end);
        const int index = TryPickAutoLinkCartIndex(ACarts, hint, ALinkState, linkTime, repeatMinutes);
        // When no cart is picked, nothing changes and the next gap tries again.
        if (index >= 0) {
          const TCartRow &cart = ACarts.at(index);
          AddCartEntry(AEntries, cart, 0, false, -1);
          AEntries.last().Notes = AUTO_LINK_NOTE;
          AddMapValue(ACategoryTotals, cart.Category, AEntries.last().DurationSec);
          RegisterLinkPlay(ALinkState, cart.ID, linkTime);
          ++AAutoLinkState.InsertedCount;
          AAutoLinkState.SongsSinceLastLink = 0;
          // The link's length moves the cursor, so later rows and links are timed after it.
          end += AEntries.last().DurationSec;
        }
      }
    }
    cursor = end;
  }
}

} // namespace tarvo
