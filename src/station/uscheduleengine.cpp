#include "uscheduleengine.h"

#include "uCartPool.h"
#include "uCartStore.h"
#include "uClockStore.h"
#include "uScheduleRandom.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace tarvo {

namespace {

bool IsFlexibleItemType(const QString &AItemType)
{
  for (const QString *type : {&ITEM_TYPE_CATEGORY, &ITEM_TYPE_SONG, &ITEM_TYPE_LINK, &ITEM_TYPE_JINGLE,
                              &ITEM_TYPE_NEWS, &ITEM_TYPE_ADVERT, &ITEM_TYPE_MEDIA})
    if (SameTextAscii(AItemType, *type))
      return true;
  return false;
}

// Appends the cart's entry and books it: its category's seconds in the hour, and the song
// history when it is a song.
void PlaceCart(TBuildEntryArray &AEntries, const TCartRow &ACart, int ASourceClockItemID, bool ACanDrop,
               int ATargetTimeSec, TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  AddCartEntry(AEntries, ACart, ASourceClockItemID, ACanDrop, ATargetTimeSec);
  AddMapValue(AHour.CategoryTotals, ACart.Category, AEntries.last().DurationSec);
  PushMusicHistory(ABuild.History, ACart);
}

// Appends a goal song of at most MAX_DESIRED_FILL_SEC towards AShortSec; false when none.
bool AddGoalSong(TBuildEntryArray &AEntries, int AShortSec, bool ARequireFit, TScheduleBuildState &ABuild,
                 TClockHourState &AHour)
{
  const TCartPoolView carts = ABuild.Pool();
  const QString category = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts);
  const int desired = std::min(AShortSec, MAX_DESIRED_FILL_SEC);
  const int index = PickCartIndex(carts, category, desired, AShortSec, ABuild.History, ARequireFit);
  if (index < 0)
    return false;
  PlaceCart(AEntries, ABuild.Carts.at(index), 0, true, -1, ABuild, AHour);
  return true;
}

// The finishing passes every flexible block goes through once its items are placed.
void FinishBlock(TBuildEntryArray &AEntries, int ABlockStartSec, int ABlockDuration, TScheduleBuildState &ABuild,
                 TClockHourState &AHour)
{
  FinalizeFlexibleBlock(AEntries, ABlockDuration, ABuild, AHour);
  ApplyAutoLinksToEntries(AEntries, ABuild.Pool(), AHour.Clock, ABuild.LinkRotation, AHour.AutoLinkState,
                          AHour.HourStart, ABlockStartSec, AHour.CategoryTotals);
  ApplyAutoAdvertsToEntries(AEntries, ABuild.Pool(), ABuild.AdvertState, AHour.HourStart, ABlockStartSec,
                            AHour.CategoryTotals, ABuild.AutoAdvertsEnabled);
  FinalizeFlexibleBlock(AEntries, ABlockDuration, ABuild, AHour);
}

int CartIndexForItem(const TCartPoolView &ACarts, const TClockItemDef &AItem)
{
  return AItem.CartID > 0 ? ACarts.FindByID(AItem.CartID) : -1;
}

// What the hours of one build read from station data that the build itself never writes: the
// default clock, the Automation show, clock names and whole clocks, each read once for the
// whole range in place of once per hour; and the show slot of each hour, through one
// statement prepared once.
class TBuildStationData {
public:
  explicit TBuildStationData(TDbConnection &AConn) : FConn(AConn) {}

  // The slot lookup: the show slots of the day that cover the hour, the latest start, then the
  // highest id, first; columns show_id, clock_id, the show's name and default_clock_id.
  TDbQuery &SlotsCovering(const TDateTime &AHourStart)
  {
    if (!FSlots)
      FSlots = std::make_unique<TDbQuery>(
          FConn, QStringLiteral("SELECT s.show_id, s.clock_id, sh.name, sh.default_clock_id FROM show_slots s "
                                "LEFT JOIN shows sh ON sh.id = s.show_id WHERE s.day_of_week = :day "
                                "AND s.start_hour <= :hour AND s.start_hour + s.duration_hours > :hour_again "
                                "ORDER BY s.start_hour DESC, s.id DESC"));
    const int hour = AHourStart.Hour();
    FSlots->Bind(QStringLiteral(":day"), AHourStart.DayOfTheWeek())
        .Bind(QStringLiteral(":hour"), hour)
        .Bind(QStringLiteral(":hour_again"), hour)
        .Exec();
    return *FSlots;
  }

  struct TClock {
    TClockDef Def;
    TClockGoalArray Goals;
    TClockItemArray Items;
  };

  int DefaultClockID()
  {
    if (!FDefaultClockID)
      FDefaultClockID = GetDefaultClockID(FConn);
    return *FDefaultClockID;
  }
  int AutomationShowID()
  {
    if (!FAutomationShowID)
      FAutomationShowID = GetAutomationShowID(FConn);
    return *FAutomationShowID;
  }
  QString AutomationShowName()
  {
    if (!FAutomationShowName) {
      const int show = AutomationShowID();
      FAutomationShowName = show > 0 ? GetShowNameByID(FConn, show) : AUTOMATION_SHOW_NAME;
    }
    return *FAutomationShowName;
  }
  QString ClockName(int AClockID)
  {
    auto it = FClockNames.constFind(AClockID);
    if (it == FClockNames.cend())
      it = FClockNames.insert(AClockID, GetClockNameByID(FConn, AClockID));
    return it.value();
  }
  const TClock &Clock(int AClockID)
  {
    auto it = FClocks.constFind(AClockID);
    if (it == FClocks.cend()) {
      TClock clock;
      LoadClockDefByID(FConn, AClockID, clock.Def);
      LoadClockGoalsByID(FConn, AClockID, clock.Goals);
      LoadClockItemsByID(FConn, AClockID, clock.Items);
      it = FClocks.insert(AClockID, clock);
    }
    return it.value();
  }
private:
  TDbConnection &FConn;
  std::unique_ptr<TDbQuery> FSlots;
  std::optional<int> FDefaultClockID;
  std::optional<int> FAutomationShowID;
  std::optional<QString> FAutomationShowName;
  QHash<int, QString> FClockNames;
  QHash<int, TClock> FClocks;
};

bool ResolveHourContextFrom(TBuildStationData &AData, const TDateTime &AHourStart, THourContext &AContext)
{
  AContext = THourContext();
  const int fallbackClock = AData.DefaultClockID();
  TDbQuery &slot = AData.SlotsCovering(AHourStart);
  if (slot.Next()) {
    AContext.ShowID = slot.AsInt(0, 0);
    AContext.ShowName = slot.AsString(2);
    const int slotClock = slot.AsInt(1, 0);
    const int showClock = slot.AsInt(3, 0);
    AContext.ClockID = slotClock > 0 ? slotClock : showClock > 0 ? showClock : fallbackClock;
    slot.Finish();
    AContext.ClockName = AContext.ClockID > 0 ? AData.ClockName(AContext.ClockID) : QString();
    return true;
  }
  slot.Finish();
  AContext.ShowID = AData.AutomationShowID();
  AContext.ShowName = AData.AutomationShowName();
  AContext.ClockID = fallbackClock;
  AContext.ClockName = fallbackClock > 0 ? AData.ClockName(fallbackClock) : QString();
  return fallbackClock > 0;
}

void WriteBlocks(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, const THourBlockArray &ABlocks,
                 const THourContext &AContext)
{
  for (const THourBlock &block : ABlocks)
    InsertBacktimedBlock(AWriter, AHourStart, block.StartSec, block.EndSec, block.Entries, AContext);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Finalising and the two kinds of hour

void FinalizeFlexibleBlock(TBuildEntryArray &AEntries, int ATargetDuration, TScheduleBuildState &ABuild,
                           TClockHourState &AHour)
{
  for (int round = 0; round < FINALIZE_MAX_ROUNDS; ++round) {
    if (TotalBuildDuration(AEntries) == ATargetDuration)
      break;
    if (TryApplyUniformTimingAdjustment(AEntries, ATargetDuration))
      return;
    // The failed stretch has put every song back to its own length.
    const int total = TotalBuildDuration(AEntries);
    if (total < ATargetDuration) {
      if (!AddGoalSong(AEntries, ATargetDuration - total, false, ABuild, AHour))
        break;
    } else if (total > ATargetDuration) {
      if (!DropLastDroppableEntry(AEntries))
        break;
    }
  }
  TrimEntriesToDuration(AEntries, ATargetDuration);
  TryApplyUniformTimingAdjustment(AEntries, ATargetDuration);
}

void BuildSimpleClockEntries(TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries)
{
  AEntries.clear();
  const int shortest = GetShortestCartDuration(ABuild.Pool());
  if (shortest == 0)
    return;
  for (int total = 0; total < SECONDS_PER_HOUR; total = TotalBuildDuration(AEntries)) {
    const int remaining = SECONDS_PER_HOUR - total;
    if (total >= SIMPLE_HOUR_NEARLY_FULL_SEC && remaining < shortest)
      break;
    if (!AddGoalSong(AEntries, remaining, true, ABuild, AHour))
      break;
    if (AEntries.size() > SIMPLE_HOUR_MAX_ENTRIES)
      break;
  }
  FinishBlock(AEntries, 0, SECONDS_PER_HOUR, ABuild, AHour);
}

THourBlockArray PlanSimpleClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour)
{
  THourBlock block;
  block.StartSec = 0;
  block.EndSec = SECONDS_PER_HOUR;
  BuildSimpleClockEntries(ABuild, AHour, block.Entries);
  if (block.Entries.isEmpty())
    return {};
  return {block};
}

void BuildAdvancedBlock(const TClockItemArray &ABlockItems, int ABlockStartSec, int ABlockDuration,
                        TScheduleBuildState &ABuild, TClockHourState &AHour, TBuildEntryArray &AEntries)
{
  AEntries.clear();
  const TCartPoolView carts = ABuild.Pool();
  // The flexible items still to come share the time left equally.
  int flexibleLeft = int(std::count_if(ABlockItems.cbegin(), ABlockItems.cend(),
                                       [](const TClockItemDef &AItem) { return IsFlexibleItemType(AItem.ItemType); }));
  for (const TClockItemDef &item : ABlockItems) {
    const int remaining = ABlockDuration - TotalBuildDuration(AEntries);
    const QString type = NormalizeItemType(item.ItemType);
    if (type == ITEM_TYPE_CART) {
      const int index = CartIndexForItem(carts, item);
      if (index >= 0)
        PlaceCart(AEntries, carts.at(index), item.ID, item.CanDrop, -1, ABuild, AHour);
    } else if (type == ITEM_TYPE_BREAK) {
      AddMarkerEntry(AEntries, ITEM_TYPE_BREAK, QString(), item.Title, QString(), QString(), item.DurationSec,
                     item.ID, -1, item.CanDrop);
    } else if (type == ITEM_TYPE_ADVERT_BREAK) {
      TBuildEntryArray breakEntries;
      BuildAdvertBreakEntries(item, carts, ABuild.AdvertState, AHour.HourStart, breakEntries);
      AddEntries(AEntries, breakEntries);
    } else if (type == ITEM_TYPE_MARKER) {
      AddMarkerEntry(AEntries, ITEM_TYPE_MARKER, NormalizeMarkerType(item.MarkerType), item.Title, QString(),
                     QString(), 0, item.ID, -1, item.CanDrop);
    } else if (IsFlexibleItemType(type)) {
      flexibleLeft = std::max(flexibleLeft, 1);
      QString category = TrimText(item.Category);
      if (type == ITEM_TYPE_CATEGORY && category.isEmpty())
        category = ChooseGoalCategory(AHour.Goals, AHour.CategoryTotals, carts);
      int desired = remaining / flexibleLeft;
      if (desired < 1)
        desired = remaining;
      const bool advert = type == ITEM_TYPE_ADVERT;
      const auto pick = [&](bool ARequireFit) {
        if (advert)
          return TryPickAdvertCartIndex(carts, category, desired, remaining, AHour.HourStart, AEntries,
                                        ABuild.AdvertState, ADVERT_POSITION_ANY, ARequireFit);
        return PickCartIndexForItemType(carts, type, category, desired, remaining, ABuild.History, ARequireFit);
      };
      int index = -1;
      if (item.CartID > 0) {
        index = CartIndexForItem(carts, item);
      } else {
        index = pick(true);
        // An item that must play is placed even when it runs past the block.
        if (index < 0 && !item.CanDrop)
          index = pick(false);
      }
      if (index >= 0) {
        PlaceCart(AEntries, carts.at(index), item.ID, item.CanDrop, -1, ABuild, AHour);
        if (advert)
          RegisterAdvertPlay(ABuild.AdvertState, carts.at(index), AHour.HourStart);
      }
      --flexibleLeft;
    }
  }
  FinishBlock(AEntries, ABlockStartSec, ABlockDuration, ABuild, AHour);
}

bool BuildAnchoredEntries(const TClockItemDef &AItem, int AAnchorSec, TScheduleBuildState &ABuild,
                          TClockHourState &AHour, TBuildEntryArray &AEntries)
{
  AEntries.clear();
  const TCartPoolView carts = ABuild.Pool();
  const QString type = NormalizeItemType(AItem.ItemType);
  const QString category = TrimText(AItem.Category);
  if (type == ITEM_TYPE_ADVERT_BREAK) {
    BuildAdvertBreakEntries(AItem, carts, ABuild.AdvertState, AHour.HourStart, AEntries);
    for (TBuildEntry &entry : AEntries)
      entry.TargetTimeSec = AAnchorSec;
    return !AEntries.isEmpty();
  }
  if (type == ITEM_TYPE_BREAK) {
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
    index = PickCartIndex(carts, goal, ANCHORED_DESIRED_SEC, 0, ABuild.History, false);
  } else if (type == ITEM_TYPE_ADVERT) {
    index = AItem.CartID > 0 ? CartIndexForItem(carts, AItem)
                             : TryPickAdvertCartIndex(carts, category, ANCHORED_DESIRED_SEC, 0, AHour.HourStart,
                                                      AEntries, ABuild.AdvertState, ADVERT_POSITION_ANY, false);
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
  PlaceCart(AEntries, cart, AItem.ID, AItem.CanDrop, AAnchorSec, ABuild, AHour);
  if (type == ITEM_TYPE_ADVERT)
    RegisterAdvertPlay(ABuild.AdvertState, cart, AHour.HourStart);
  if (IsLinkEntry(AEntries.last()))
    RegisterLinkPlay(ABuild.LinkRotation, cart.ID, AHour.HourStart.AddSecs(AAnchorSec));
  return true;
}

THourBlockArray PlanAdvancedClockHour(TScheduleBuildState &ABuild, TClockHourState &AHour,
                                      const TClockItemArray &AItems)
{
  THourBlockArray blocks;
  TClockItemArray pending;
  int blockStart = 0;
  const auto flexibleBlock = [&](int AEndSec) {
    THourBlock block;
    block.StartSec = blockStart;
    block.EndSec = AEndSec;
    BuildAdvancedBlock(pending, blockStart, AEndSec - blockStart, ABuild, AHour, block.Entries);
    blocks.append(block);
    pending.clear();
  };

  for (const TClockItemDef &item : AItems) {
    if (item.TargetTimeSec < 0) {
      pending.append(item);
      continue;
    }
    // An anchor past the hour is the hour's end; one inside the previous anchored item's
    // rows waits until they end.
    const int anchor = std::max(std::min(item.TargetTimeSec, SECONDS_PER_HOUR), blockStart);
    flexibleBlock(anchor);
    THourBlock anchored;
    if (BuildAnchoredEntries(item, anchor, ABuild, AHour, anchored.Entries)) {
      anchored.StartSec = anchor;
      anchored.EndSec = anchor + TotalBuildDuration(anchored.Entries);
      blocks.append(anchored);
      blockStart = anchored.EndSec;
    } else {
      blockStart = anchor;
    }
  }
  if (blockStart < SECONDS_PER_HOUR)
    flexibleBlock(SECONDS_PER_HOUR);
  return blocks;
}

// ---------------------------------------------------------------------------------------------
// Writing

int BacktimedStartSec(int ABlockStartSec, int ABlockEndSec, const TBuildEntryArray &AEntries)
{
  return std::max(ABlockEndSec - TotalBuildDuration(AEntries), ABlockStartSec);
}

void InsertScheduleEntry(TScheduleRowWriter &AWriter, const TDateTime &AStartTime, const TBuildEntry &AEntry,
                         const THourContext &AContext)
{
  TScheduleItemDef row;
  row.StartTime = AStartTime;
  row.DurationSec = AEntry.DurationSec;
  row.ItemType = AEntry.ItemType;
  row.MarkerType = AEntry.MarkerType;
  row.CartID = AEntry.CartID;
  row.Title = AEntry.Title;
  row.Artist = AEntry.Artist;
  row.Category = AEntry.Category;
  row.ShowID = AContext.ShowID;
  row.ShowName = AContext.ShowName;
  row.ClockID = AContext.ClockID;
  row.ClockName = AContext.ClockName;
  row.SourceClockItemID = AEntry.SourceClockItemID;
  row.TargetTimeSec = AEntry.TargetTimeSec;
  row.PlaybackRate = AEntry.PlaybackRate;
  row.SourceDurationSec = AEntry.SourceDurationSec;
  row.Notes = AEntry.Notes;
  AWriter.Append(row);
}

void InsertBacktimedBlock(TScheduleRowWriter &AWriter, const TDateTime &AHourStart, int ABlockStartSec,
                          int ABlockEndSec, const TBuildEntryArray &AEntries, const THourContext &AContext)
{
  int second = BacktimedStartSec(ABlockStartSec, ABlockEndSec, AEntries);
  for (const TBuildEntry &entry : AEntries) {
    InsertScheduleEntry(AWriter, AHourStart.AddSecs(second), entry, AContext);
    if (entry.DurationSec > 0)
      second += entry.DurationSec;
  }
}

void GenerateSimpleClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                             const THourContext &AContext)
{
  WriteBlocks(AWriter, AHour.HourStart, PlanSimpleClockHour(ABuild, AHour), AContext);
}

void GenerateAdvancedClockHour(TScheduleRowWriter &AWriter, TScheduleBuildState &ABuild, TClockHourState &AHour,
                               const TClockItemArray &AItems, const THourContext &AContext)
{
  WriteBlocks(AWriter, AHour.HourStart, PlanAdvancedClockHour(ABuild, AHour, AItems), AContext);
}

// ---------------------------------------------------------------------------------------------
// The hour's context and the whole build

bool ResolveHourContext(TDbConnection &AConn, const TDateTime &AHourStart, THourContext &AContext)
{
  TBuildStationData data(AConn);
  return ResolveHourContextFrom(data, AHourStart, AContext);
}

void AutoGenerateSchedule(const TDateTime &AFrom, const TDateTime &ATo)
{
  AutoGenerateScheduleWith(AFrom, ATo, plIndexed);
}

void AutoGenerateScheduleWith(const TDateTime &AFrom, const TDateTime &ATo, TPoolLookup ALookup)
{
  if (!(AFrom < ATo))
    return;
  RandomizeScheduleRandom();
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();

  TScheduleBuildState build;
  LoadCartLibrary(conn, build.Carts);
  if (build.Carts.isEmpty())
    return;
  if (ALookup == plIndexed)
    build.PoolIndex = TCartPoolIndex(build.Carts);
  LoadRecentHistory(conn, AFrom, build.History);
  LoadRecentLinkHistory(conn, AFrom, build.LinkRotation);
  build.AutoAdvertsEnabled = GetAutoAdvertPlacementEnabled(conn);

  const TDateTime firstHour = FloorToHour(AFrom);
  TDateTime end = FloorToHour(ATo);
  if (end < ATo)
    end = end.AddSecs(SECONDS_PER_HOUR);
  if (!(firstHour < end))
    end = firstHour.AddSecs(SECONDS_PER_HOUR);

  conn.Exec(QStringLiteral("DELETE FROM schedule_items WHERE start_time >= :from_dt AND start_time < :to_dt"),
            {{QStringLiteral(":from_dt"), DateTimeToISO(firstHour)}, {QStringLiteral(":to_dt"), DateTimeToISO(end)}});
  LoadExistingAdvertDeliveryState(conn, build.Carts, firstHour, end, build.AdvertState);

  TScheduleRowWriter writer(conn);
  TBuildStationData stationData(conn);

  for (TDateTime hourStart = firstHour; hourStart < end; hourStart = hourStart.AddSecs(SECONDS_PER_HOUR)) {
    THourContext context;
    if (!ResolveHourContextFrom(stationData, hourStart, context))
      continue; // no clock at all: the hour stays empty
    const TBuildStationData::TClock &clock = stationData.Clock(context.ClockID);
    TClockHourState hour;
    hour.HourStart = hourStart;
    hour.Clock = clock.Def;
    hour.Goals = clock.Goals;
    const TClockItemArray &items = clock.Items;
    // An advanced clock without items is filled as a simple one.
    if (hour.Clock.Mode == CLOCK_MODE_ADVANCED && !items.isEmpty())
      GenerateAdvancedClockHour(writer, build, hour, items, context);
    else
      GenerateSimpleClockHour(writer, build, hour, context);
  }
  writer.Flush();
  // The older table, where a database still has it, mirrors the rebuilt range.
  SyncLegacyScheduleRange(conn, firstHour, end);
  conn.Commit();
}

} // namespace tarvo
