/*
 * Plans one hour of a log build as blocks of rows. A simple clock fills a single block spanning
 * the whole hour with goal songs. An advanced clock walks its items in order and gathers
 * unanchored items until an anchored one comes, then builds the flexible block that ends at the
 * anchor, followed by the anchored block. Each flexible block is finished by fitting, automatic
 * links and adverts, fitting again, and taking off overflow; rows that must play but do not fit
 * are carried to the next flexible block. Both planners call BeginHour first and SettleHour last,
 * and the advanced one then notes each clock item left without a row.
 */
#include "uScheduleHourPlan.h"

#include "uAdvertPlacement.h"
#include "uAutoLinks.h"
#include "uLogger.h"
#include "uScheduleBlockFit.h"
#include "uScheduleHourSettle.h"
#include "uScheduleRotation.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

namespace {

const QString LOG_AREA = QStringLiteral("schedule");

// Types whose items are filled with a picked or named cart inside a flexible block; the comparison
// ignores ASCII case.
bool IsFlexibleItemType(const QString &AItemType)
{
  for (const QString *type : {&ITEM_TYPE_CATEGORY, &ITEM_TYPE_SONG, &ITEM_TYPE_LINK, &ITEM_TYPE_JINGLE,
                              &ITEM_TYPE_NEWS, &ITEM_TYPE_ADVERT, &ITEM_TYPE_MEDIA})
    if (SameTextAscii(AItemType, *type))
      return true;
  return false;
}

// How a left-out row is named in a note: its quoted title and type, or its type alone when the
// title is blank.
QString EntryText(const TBuildEntry &AEntry)
{
  const QString title = TrimText(AEntry.Title);
  return title.isEmpty() ? AEntry.ItemType : QStringLiteral("\"%1\" (%2)").arg(title, AEntry.ItemType);
}

QString ItemText(const TClockItemDef &AItem)
{
  const QString title = TrimText(AItem.Title);
  const QString type = NormalizeItemType(AItem.ItemType);
  return title.isEmpty() ? type : QStringLiteral("\"%1\" (%2)").arg(title, type);
}

// The note goes both to the build's notes and to the log; an item id above 0 is recorded in
// NotedItems, so NoteItemsLeftOut does not name the same item a second time.
void Note(TScheduleBuildState &ABuild, TClockHourState &AHour, int AItemID, const QString &AWhat,
          const QString &AWhy)
{
  if (AItemID > 0)
    AHour.NotedItems.insert(AItemID);
  const QString note = QStringLiteral("%1: %2 left out, %3.").arg(HourText(AHour.HourStart), AWhat, AWhy);
  ABuild.Notes.append(note);
  LogWarn(LOG_AREA, note);
}

// Every clock item of the hour that has no row is named in the build's notes with the reason
// it was left out: its pick found nothing that may air, or its rows were dropped because the
// hour was too long for them.
void NoteItemsLeftOut(TScheduleBuildState &ABuild, TClockHourState &AHour, const TClockItemArray &AItems,
                      const THourBlockArray &ABlocks)
{
  // Ids of items that gave at least one row in any block; such an item is never noted here.
  QSet<int> placed;
  for (const THourBlock &block : ABlocks)
    for (const TBuildEntry &entry : block.Entries)
      placed.insert(entry.SourceClockItemID);
  for (const TClockItemDef &item : AItems) {
    if (placed.contains(item.ID) || AHour.NotedItems.contains(item.ID))
      continue;
    const QString type = NormalizeItemType(item.ItemType);
    if (AHour.NothingFound.contains(item.ID))
      Note(ABuild, AHour, item.ID, ItemText(item),
           type == ITEM_TYPE_ADVERT || type == ITEM_TYPE_ADVERT_BREAK
               ? QStringLiteral("no advert may air in it")
               : QStringLiteral("no cart of its kind may air in it"));
    else
      Note(ABuild, AHour, item.ID, ItemText(item), QStringLiteral("the hour is too long for it"));
  }
}

// ---------------------------------------------------------------------------------------------
// Blocks

// Takes rows off the end of a block that is longer than its room once only rows that must
// play are left in it: automatic rows go, and a clock item's rows (all of that item's rows at
// the end) move to AOverflow, in order of play. The block is fitted again after each.
void TakeOverflow(TBuildEntryArray &AEntries, int ARoom, TScheduleBuildState &ABuild, TClockHourState &AHour,
                  TBuildEntryArray &AOverflow)
{
  // Example: a block with 600 seconds of room that holds 650 after fitting loses its last row.
  // When that row came from a clock item and is not automatic, every row of the same item just
  // before it goes along, in front of AOverflow, so play order holds over several passes. The
  // block is fitted again after each take, since fitting may add or drop songs, and the loop stops
  // once the block fits or is empty.
  while (!AEntries.isEmpty() && TotalBuildDuration(AEntries) > ARoom) {
    TBuildEntryArray unit{AEntries.takeLast()};
    const int item = unit.first().SourceClockItemID;
    if (item > 0 && !IsAutomaticEntry(unit.first())) {
      while (!AEntries.isEmpty() && AEntries.last().SourceClockItemID == item)
        unit.prepend(AEntries.takeLast());
      AOverflow = unit + AOverflow;
    }
    FinalizeFlexibleBlock(AEntries, ARoom, ABuild, AHour);
  }
}

// The finishing passes every flexible block goes through once its items are placed. Rows
// that must play but do not fit go to AOverflow.
void FinishBlock(TBuildEntryArray &AEntries, int ABlockStartSec, int ABlockDuration, TScheduleBuildState &ABuild,
                 TClockHourState &AHour, TBuildEntryArray &AOverflow)
{
  // The automatic passes see the rows as they will stand after the first fit; they may add rows,
  // so the block is fitted again before anything is taken off.
  FinalizeFlexibleBlock(AEntries, ABlockDuration, ABuild, AHour);
  ApplyAutoLinksToEntries(AEntries, ABuild.Pool(), AHour.Clock, ABuild.LinkRotation, AHour.AutoLinkState,
                          AHour.HourStart, ABlockStartSec, AHour.CategoryTotals);
  ApplyAutoAdvertsToEntries(AEntries, ABuild.Pool(), ABuild.AdvertState, AHour.HourStart, ABlockStartSec,
                            AHour.CategoryTotals, ABuild.AutoAdvertsEnabled);
  FinalizeFlexibleBlock(AEntries, ABlockDuration, ABuild, AHour);
  TakeOverflow(AEntries, ABlockDuration, ABuild, AHour, AOverflow);
}

// A clock item with no CartID above 0 names no cart and gives -1 without a lookup.
int CartIndexForItem(const TCartPoolView &ACarts, const TClockItemDef &AItem)
{
  return AItem.CartID > 0 ? ACarts.FindByID(AItem.CartID) : -1;
}

} // namespace

// The hour start as ISO text cut to its first 16 characters (date, hours and minutes), heading
// every note.
QString HourText(const TDateTime &AHourStart) { return AHourStart.ToISOText().left(16); }

// Example: a target of 4000 with a length of -5 becomes 3599 and 0; any negative target becomes
// -1, which means not anchored.
TClockItemDef ClampedClockItem(const TClockItemDef &AItem)
{
  TClockItemDef item = AItem;
  item.TargetTimeSec = item.TargetTimeSec < 0 ? -1 : std::min(item.TargetTimeSec, LAST_ANCHOR_SEC);
  item.DurationSec = std::clamp(item.DurationSec, 0, MAX_CLOCK_ITEM_SEC);
  return item;
}

void BuildSimpleClockEntries(TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries)
{
  AEntries.clear();
  // When the shortest cart length comes back as 0, the hour is left with no rows and is not
  // finished.
  const int shortest = GetShortestCartDuration(ABuild.Pool());
  if (shortest == 0)
    return;
  // The total is read again after each song. Example: with 3350 seconds placed and a shortest song
  // of 300, the fill stops because 3350 >= 3300 and the 250 seconds left are less than 300; with a
  // shortest song of 200 it tries once more.
  for (std::int64_t total = 0; total < SECONDS_PER_HOUR; total = TotalBuildDuration(AEntries)) {
    const int remaining = int(SECONDS_PER_HOUR - total);
    if (total >= SIMPLE_HOUR_NEARLY_FULL_SEC && remaining < shortest)
      break;
    // A song must fit in what remains; when none is found the fill ends.
    if (!AddGoalSong(AEntries, remaining, true, ABuild, AHour))
      break;
    // The count is checked after a song is added, so the fill stops once the block holds 31 rows.
    if (AEntries.size() > SIMPLE_HOUR_MAX_ENTRIES)
      break;
  }
  TBuildEntryArray overflow; // only automatic rows can be left over, and they go
  FinishBlock(AEntries, 0, SECONDS_PER_HOUR, ABuild, AHour, overflow);
}

THourBlockArray PlanSimpleClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  // BeginHour's result is handed to SettleHour, so those two calls always come before and after
  // the planning.
  THourMemories before = BeginHour(ABuild, AHour);
  THourBlock block;
  block.StartSec = 0;
  block.EndSec = SECONDS_PER_HOUR;
  BuildSimpleClockEntries(ABuild, AHour, block.Entries);
  THourBlockArray blocks;
  // An hour without rows gives no block at all rather than an empty block.
  if (!block.Entries.isEmpty())
    blocks.append(block);
  SettleHour(ABuild, AHour, blocks, std::move(before), nullptr);
  return blocks;
}

void BuildAdvancedBlock(const TClockItemArray &ABlockItems, int ABlockStartSec, int ABlockDuration,
                        TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries,
                        TBuildEntryArray *ACarried)
{
  AEntries.clear();
  // Rows carried from the block before come first, and the carry is emptied so that it can take
  // only this block's overflow.
  if (ACarried) {
    AEntries = *ACarried;
    ACarried->clear();
  }
  const TCartPoolView carts = ABuild.Pool();
  // Where the next row is planned to start: the block is meant to fill its room from its start.
  const auto nextStart = [&] { return AHour.HourStart.AddSecs(ABlockStartSec + TotalBuildDuration(AEntries)); };
  // The flexible items still to come share the time left equally.
  int flexibleLeft = int(std::count_if(ABlockItems.cbegin(), ABlockItems.cend(),
                                       [](const TClockItemDef &AItem) { return IsFlexibleItemType(AItem.ItemType); }));
  for (const TClockItemDef &stored : ABlockItems) {
    const TClockItemDef item = ClampedClockItem(stored);
    // Held at 0 once the rows already run past the block's room.
    const int remaining = int(std::max<std::int64_t>(ABlockDuration - TotalBuildDuration(AEntries), 0));
    const QString type = NormalizeItemType(item.ItemType);
    if (type == ITEM_TYPE_CART) {
      const int index = CartIndexForItem(carts, item);
      // A cart named by the clock is placed as fixed, whatever its length.
      if (index >= 0)
        PlaceCart(AEntries, carts.at(index), item.ID, item.CanDrop, -1, ABuild, AHour, true);
      else
        AHour.NothingFound.insert(item.ID);
    } else if (type == ITEM_TYPE_BREAK) {
      AddMarkerEntry(AEntries, ITEM_TYPE_BREAK, QString(), item.Title, QString(), QString(), item.DurationSec,
                     item.ID, -1, item.CanDrop);
    } else if (type == ITEM_TYPE_ADVERT_BREAK) {
      TBuildEntryArray breakEntries;
      BuildAdvertBreakEntries(item, carts, ABuild.AdvertState, nextStart(), breakEntries);
      AddEntries(AEntries, breakEntries);
    } else if (type == ITEM_TYPE_MARKER) {
      AddMarkerEntry(AEntries, ITEM_TYPE_MARKER, NormalizeMarkerType(item.MarkerType), item.Title, QString(),
                     QString(), 0, item.ID, -1, item.CanDrop);
    } else if (IsFlexibleItemType(type)) {
      // The divisor is kept at 1 or more before the division below.
      flexibleLeft = std::max(flexibleLeft, 1);
      QString category = TrimText(item.Category);
      // A category item with no category of its own takes one chosen from the hour's goals and
      // what they have already received.
      if (type == ITEM_TYPE_CATEGORY && category.isEmpty())
        category = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts);
      int desired = remaining / flexibleLeft;
      // With less room than items left, desired falls below 1 and the item asks for all the room
      // left, which may be 0.
      if (desired < 1)
        desired = remaining;
      const bool advert = type == ITEM_TYPE_ADVERT;
      const auto pick = [&](bool ARequireFit) {
        if (advert)
          return TryPickAdvertCartIndex(carts, category, desired, remaining, nextStart(), AEntries,
                                        ABuild.AdvertState, ADVERT_POSITION_ANY, ARequireFit);
        return PickCartIndexForItemType(carts, type, category, desired, remaining, ABuild.History, ARequireFit);
      };
      int index = -1;
      // A named cart is taken with no fit test; otherwise the pick first asks for a cart that
      // fits.
      if (item.CartID > 0) {
        index = CartIndexForItem(carts, item);
      } else {
        index = pick(true);
        // An item that must play is placed even when it runs past the block.
        if (index < 0 && !item.CanDrop)
          index = pick(false);
      }
      if (index >= 0) {
        const TDateTime start = nextStart();
        // The start is read before the cart is placed, so the advert is booked at its own air
        // time, not at the time after it.
        PlaceCart(AEntries, carts.at(index), item.ID, item.CanDrop, -1, ABuild, AHour, item.CartID > 0);
        if (advert)
          RegisterAdvertPlay(ABuild.AdvertState, carts.at(index), start);
      } else {
        AHour.NothingFound.insert(item.ID);
      }
      // The count drops even when nothing was found, so the items after it share the time left
      // among fewer.
      --flexibleLeft;
    }
  }
  TBuildEntryArray overflow;
  // This block's overflow replaces the carry; without a carry pointer the overflow is not kept.
  FinishBlock(AEntries, ABlockStartSec, ABlockDuration, ABuild, AHour, overflow);
  if (ACarried)
    *ACarried = overflow;
}

// Builds the rows of one anchored item starting at AAnchorSec. It returns false when nothing can
// be placed: an advert break with no rows, a pick that found no cart, or a type that this function
// does not place.
bool BuildAnchoredEntries(const TClockItemDef &AItem, int AAnchorSec, TScheduleBuildState &ABuild,
                          TClockHourState &AHour, TBuildEntryArray &AEntries)
{
  AEntries.clear();
  const TCartPoolView carts = ABuild.Pool();
  const QString type = NormalizeItemType(AItem.ItemType);
  const QString category = TrimText(AItem.Category);
  const TDateTime start = AHour.HourStart.AddSecs(AAnchorSec);
  if (type == ITEM_TYPE_ADVERT_BREAK) {
    BuildAdvertBreakEntries(AItem, carts, ABuild.AdvertState, start, AEntries);
    if (AEntries.isEmpty())
      return false;
    AEntries.first().TargetTimeSec = AAnchorSec; // the break starts there, not each of its rows
    return true;
  }
  if (type == ITEM_TYPE_BREAK) {
    // A break whose length is below 1 lasts DEFAULT_ANCHORED_BREAK_SEC.
    AddMarkerEntry(AEntries, ITEM_TYPE_BREAK, QString(), AItem.Title, QString(), QString(),
                   AItem.DurationSec < 1 ? DEFAULT_ANCHORED_BREAK_SEC : AItem.DurationSec, AItem.ID, AAnchorSec,
                   AItem.CanDrop);
    return true;
  }
  if (type == ITEM_TYPE_MARKER) {
    AddMarkerEntry(AEntries, ITEM_TYPE_MARKER, NormalizeMarkerType(AItem.MarkerType), AItem.Title, QString(),
                   QString(), 0, AItem.ID, AAnchorSec, AItem.CanDrop);
    return true;
  }

  int index = -1;
  if (type == ITEM_TYPE_CART) {
    index = CartIndexForItem(carts, AItem);
  } else if (type == ITEM_TYPE_CATEGORY) {
    const QString goal =
        category.isEmpty() ? ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts) : category;
    // The pick asks for ANCHORED_DESIRED_SEC without requiring a fit, because an anchored block
    // takes whatever length its cart has.
    index = PickCartIndex(carts, goal, ANCHORED_DESIRED_SEC, 0, ABuild.History, false);
  } else if (type == ITEM_TYPE_ADVERT) {
    index = AItem.CartID > 0 ? CartIndexForItem(carts, AItem)
                             : TryPickAdvertCartIndex(carts, category, ANCHORED_DESIRED_SEC, 0, start, AEntries,
                                                      ABuild.AdvertState, ADVERT_POSITION_ANY, false);
  } else if (IsFlexibleItemType(type)) {
    index = AItem.CartID > 0 ? CartIndexForItem(carts, AItem)
                             : PickCartIndexForItemType(carts, type, category, ANCHORED_DESIRED_SEC, 0,
                                                        ABuild.History, false);
  } else {
    return false;
  }
  if (index < 0)
    return false;

  const TCartRow &cart = carts.at(index);
  // A category item counts as named only when it is not a category pick, so a category item's cart
  // is never fixed even when it has a CartID.
  const bool named = type != ITEM_TYPE_CATEGORY && AItem.CartID > 0;
  PlaceCart(AEntries, cart, AItem.ID, AItem.CanDrop, AAnchorSec, ABuild, AHour, named);
  if (type == ITEM_TYPE_ADVERT)
    RegisterAdvertPlay(ABuild.AdvertState, cart, start);
  // A link placed at an anchor is booked in the link rotation at the anchored start.
  if (IsLinkEntry(AEntries.last()))
    RegisterLinkPlay(ABuild.LinkRotation, cart.ID, start);
  return true;
}

THourBlockArray PlanAdvancedClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour,
                                      const TClockItemArray &AItems)
{
  THourMemories memories = BeginHour(ABuild, AHour);
  THourBlockArray blocks;
  TClockItemArray pending;
  TBuildEntryArray carried; // rows that must play and wait for room after the next anchor
  int blockStart = 0;
  // Builds the pending unanchored items into a block from blockStart to AEndSec, using the carried
  // rows first and leaving the new overflow in carried; the block is appended even when it is
  // empty or has no length.
  const auto flexibleBlock = [&](int AEndSec) {
    THourBlock block;
    block.StartSec = blockStart;
    block.EndSec = AEndSec;
    BuildAdvancedBlock(pending, blockStart, AEndSec - blockStart, ABuild, AHour, block.Entries, &carried);
    blocks.append(block);
    pending.clear();
  };

  for (const TClockItemDef &stored : AItems) {
    const TClockItemDef item = ClampedClockItem(stored);
    if (item.TargetTimeSec < 0) {
      pending.append(item);
      continue;
    }
    // Once an anchored block has reached the end of the hour, later anchored items are noted and
    // skipped.
    if (blockStart >= SECONDS_PER_HOUR) {
      Note(ABuild, AHour, item.ID, ItemText(item), QStringLiteral("the hour is full before its anchor"));
      continue;
    }
    // An anchor inside the previous anchored item's rows waits until they end.
    int anchor = std::max(item.TargetTimeSec, blockStart);
    // The flexible block before the anchor is built first, and has no length when the anchor
    // equals blockStart.
    flexibleBlock(anchor);
    THourBlock anchored;
    anchored.Anchored = true;
    // On failure, blockStart moves to the anchor, so the next flexible block starts where this one
    // ended.
    if (!BuildAnchoredEntries(item, anchor, ABuild, AHour, anchored.Entries)) {
      AHour.NothingFound.insert(item.ID);
      blockStart = anchor;
      continue;
    }
    // The item's rows end within the hour: rows that would run past it start earlier, as
    // far back as the flexible block before them allows, and what still does not fit goes.
    THourBlock &before = blocks.last();
    // Example: rows of 200 seconds anchored at 3500 run 100 seconds past the hour. They are
    // trimmed to fit within 3600 minus the start of the block before them, the anchor moves back
    // to 3400, and that flexible block is cut to end at 3400. It is then fitted again, and its new
    // overflow is carried.
    if (anchor + TotalBuildDuration(anchored.Entries) > SECONDS_PER_HOUR) {
      TrimEntriesToDuration(anchored.Entries, SECONDS_PER_HOUR - before.StartSec);
      const std::int64_t length = TotalBuildDuration(anchored.Entries);
      if (anchored.Entries.isEmpty() || length > SECONDS_PER_HOUR - before.StartSec) {
        Note(ABuild, AHour, item.ID, ItemText(item), QStringLiteral("it does not fit before the end of the hour"));
        blockStart = anchor;
        continue;
      }
      anchor = std::min(anchor, int(SECONDS_PER_HOUR - length));
      if (anchor < before.EndSec) {
        before.EndSec = anchor;
        TBuildEntryArray overflow;
        FinalizeFlexibleBlock(before.Entries, before.EndSec - before.StartSec, ABuild, AHour);
        TakeOverflow(before.Entries, before.EndSec - before.StartSec, ABuild, AHour, overflow);
        // The new overflow was taken from before the rows already carried from this same block, so
        // it goes in front of them to keep the order of play.
        carried = overflow + carried;
      }
    }
    anchored.StartSec = anchor;
    anchored.EndSec = int(anchor + TotalBuildDuration(anchored.Entries));
    blocks.append(anchored);
    // The next block starts where the anchored rows end, so an anchor that falls inside them
    // waits.
    blockStart = anchored.EndSec;
  }
  // The time left after the last anchor forms one more flexible block, and pending items get no
  // block once the hour is full.
  if (blockStart < SECONDS_PER_HOUR) {
    flexibleBlock(SECONDS_PER_HOUR);
  } else {
    for (const TClockItemDef &item : pending)
      Note(ABuild, AHour, item.ID, ItemText(item), QStringLiteral("the hour is full"));
  }
  // Carried rows still here found room in no later block.
  for (const TBuildEntry &entry : carried)
    Note(ABuild, AHour, entry.SourceClockItemID, EntryText(entry), QStringLiteral("no room was left for it in the hour"));
  SettleHour(ABuild, AHour, blocks, std::move(memories), &AItems);
  // Items still without a row are noted last, and NotedItems keeps out any item already named
  // above.
  NoteItemsLeftOut(ABuild, AHour, AItems, blocks);
  return blocks;
}

} // namespace tarvo
