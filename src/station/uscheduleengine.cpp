#include "uscheduleengine.h"

#include "uCartPool.h"
#include "uCartStore.h"
#include "uClockStore.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uScheduleRandom.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tarvo {

namespace {

// Empty hours and notes named one by one in a summary's text; the rest are counted.
constexpr int SUMMARY_LISTED = 10;

const QString LOG_AREA = QStringLiteral("schedule");
// A build that would write no row leaves the range's rows as they were, and says so.
const QString NO_ROWS_PLACED = QStringLiteral("Nothing was built: no hour found anything to place.");
const QString OLD_LOG_KEPT = QStringLiteral(" The old log was kept.");

// What the hours of one build read from station data that the build itself never writes: the
// show slots, the default clock, the Automation show, clock names and whole clocks, each read
// once for the whole range in place of once per hour.
class TBuildStationData {
public:
  explicit TBuildStationData(TDbConnection &AConn) : FConn(AConn) {}

  // A show slot with its show's name and default clock.
  struct TSlot {
    int DayOfWeek = 0;
    int StartHour = 0;
    int DurationHours = 0;
    int ShowID = 0;
    int ClockID = 0;
    QString ShowName;
    int ShowClockID = 0;
  };

  // The show slot of the day that covers the hour: the latest start, then the highest id;
  // nullptr when none does.
  const TSlot *SlotCovering(const TDateTime &AHourStart)
  {
    if (!FSlots) {
      FSlots.emplace();
      TDbQuery query(FConn);
      query.Exec(QStringLiteral("SELECT s.day_of_week, s.start_hour, s.duration_hours, s.show_id, s.clock_id, "
                                "sh.name, sh.default_clock_id FROM show_slots s "
                                "LEFT JOIN shows sh ON sh.id = s.show_id ORDER BY s.start_hour DESC, s.id DESC"));
      while (query.Next())
        FSlots->append({query.AsInt(0, 0), query.AsInt(1, 0), query.AsInt(2, 0), query.AsInt(3, 0),
                        query.AsInt(4, 0), query.AsString(5), query.AsInt(6, 0)});
    }
    const int day = AHourStart.DayOfTheWeek();
    const int hour = AHourStart.Hour();
    for (const TSlot &slot : *FSlots)
      if (slot.DayOfWeek == day && slot.StartHour <= hour && slot.StartHour + slot.DurationHours > hour)
        return &slot;
    return nullptr;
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
  std::optional<QList<TSlot>> FSlots; // in the order of the lookup, read on first use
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
  if (const TBuildStationData::TSlot *slot = AData.SlotCovering(AHourStart)) {
    AContext.ShowID = slot->ShowID;
    AContext.ShowName = slot->ShowName;
    AContext.ClockID = slot->ClockID > 0 ? slot->ClockID : slot->ShowClockID > 0 ? slot->ShowClockID : fallbackClock;
    AContext.ClockName = AContext.ClockID > 0 ? AData.ClockName(AContext.ClockID) : QString();
    return true;
  }
  AContext.ShowID = AData.AutomationShowID();
  AContext.ShowName = AData.AutomationShowName();
  AContext.ClockID = fallbackClock;
  AContext.ClockName = fallbackClock > 0 ? AData.ClockName(fallbackClock) : QString();
  return fallbackClock > 0;
}

// One hour of a build: its show and clock (none: the hour stays empty) and, once planned, its
// rows in blocks.
struct THourPlan {
  TDateTime HourStart;
  THourContext Context;
  bool HasClock = false;
  TBuildStationData::TClock Clock;
  THourBlockArray Blocks;
};

// Plans the hours of a build in order on a thread of its own while the caller writes the hours
// planned before: the database's work on a batch of rows (on MySQL most of an insert's time is
// the server's) then overlaps the planning of the next hours instead of following it. The
// planning reads and changes only the build's state, which the caller leaves alone until the
// planner is gone, so every hour comes out as planning it on the caller's thread makes it.
class THourPlanner {
public:
  // APlan fills in the blocks of an hour of AHours; AHours must outlast the planner.
  THourPlanner(std::function<void(THourPlan &)> APlan, const QList<THourPlan> &AHours)
      : FThread([this, plan = std::move(APlan), &AHours] { Run(plan, AHours); })
  {
  }
  // Stops the planning after the hour in hand and waits for it.
  ~THourPlanner()
  {
    {
      const std::lock_guard<std::mutex> lock(FLock);
      FStop = true;
    }
    FThread.join();
  }
  THourPlanner(const THourPlanner &) = delete;
  THourPlanner &operator=(const THourPlanner &) = delete;

  // The next hour, planned. What the planning threw is thrown here, after the hours planned
  // before it.
  THourPlan Next()
  {
    std::unique_lock<std::mutex> lock(FLock);
    FChanged.wait(lock, [this] { return !FPlanned.empty() || FDone; });
    if (FPlanned.empty()) {
      if (FError)
        std::rethrow_exception(FError);
      throw ETarvoError(QStringLiteral("The log build asked for more hours than it had."));
    }
    THourPlan plan = std::move(FPlanned.front());
    FPlanned.pop_front();
    return plan;
  }

private:
  void Run(const std::function<void(THourPlan &)> &APlan, const QList<THourPlan> &AHours)
  {
    try {
      for (const THourPlan &hour : AHours) {
        {
          const std::lock_guard<std::mutex> lock(FLock);
          if (FStop)
            break;
        }
        THourPlan planned = hour;
        APlan(planned);
        const std::lock_guard<std::mutex> lock(FLock);
        FPlanned.push_back(std::move(planned));
        FChanged.notify_one();
      }
    } catch (...) {
      const std::lock_guard<std::mutex> lock(FLock);
      FError = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(FLock);
    FDone = true;
    FChanged.notify_one();
  }

  std::mutex FLock; // guards what follows, up to the thread
  std::condition_variable FChanged;
  std::deque<THourPlan> FPlanned;
  std::exception_ptr FError;
  bool FDone = false;
  bool FStop = false;
  std::thread FThread; // last: it starts once the rest stands
};

} // namespace

// ---------------------------------------------------------------------------------------------
// The hour's context and the whole build

bool ResolveHourContext(TDbConnection &AConn, const TDateTime &AHourStart, THourContext &AContext)
{
  TBuildStationData data(AConn);
  return ResolveHourContextFrom(data, AHourStart, AContext);
}

QString TScheduleBuildSummary::Text() const
{
  QString text = NothingBuilt.isEmpty() ? QStringLiteral("Built %1 of %2 hours (%3 rows).")
                                              .arg(HoursBuilt)
                                              .arg(HoursRequested)
                                              .arg(RowsWritten)
                                        : NothingBuilt;
  const auto list = [&](const QString &AHeading, const QStringList &AItems) {
    if (AItems.isEmpty())
      return;
    text += QStringLiteral("\n") + AHeading;
    for (int i = 0; i < AItems.size() && i < SUMMARY_LISTED; ++i)
      text += QStringLiteral("\n  ") + AItems.at(i);
    if (AItems.size() > SUMMARY_LISTED)
      text += QStringLiteral("\n  and %1 more.").arg(AItems.size() - SUMMARY_LISTED);
  };
  list(QStringLiteral("Left empty:"), EmptyHours);
  list(QStringLiteral("Left out:"), Notes);
  return text;
}

namespace {

// Takes the log's row ARow into the advert run ARun (pool indexes of its adverts; a tail that
// an earlier advert of the run brings is left out, as the build leaves its tails out); false
// when the row is neither an advert nor the padding of a break, and so ends the run.
bool ContinueKeptAdvertRun(const TCartPoolView &APool, const TScheduleItemDef &ARow, QList<int> &ARun, QSet<int> &ATails)
{
  if (SameTextAscii(ARow.ItemType, ITEM_TYPE_ADVERT_BREAK) && ARow.CartID < 1)
    return true;
  const int index = ARow.CartID > 0 ? APool.FindByID(ARow.CartID) : -1;
  if (!SameTextAscii(ARow.ItemType, ITEM_TYPE_ADVERT) || index < 0)
    return false;
  if (!ATails.contains(ARow.CartID)) {
    ARun.append(index);
    if (APool.at(index).AdvertTailCartID > 0)
      ATails.insert(APool.at(index).AdvertTailCartID);
  }
  return true;
}

// The runs of adverts of the log that touch the range [AFrom, ATo) from outside: the one that
// ends right at AFrom continues into the first hour, the one that starts right at ATo follows
// the last.
void LoadKeptAdvertRuns(TDbConnection &AConn, TScheduleBuildState &ABuild, const TDateTime &AFrom, const TDateTime &ATo)
{
  const TCartPoolView pool = ABuild.Pool();
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(AConn, AFrom.AddSecs(-SECONDS_PER_HOUR), AFrom, rows);
  QList<int> run;
  QSet<int> tails;
  TDateTime end;
  for (const TScheduleItemDef &row : rows) {
    if (!ContinueKeptAdvertRun(pool, row, run, tails)) {
      run.clear();
      tails.clear();
    }
    end = std::max(end, row.StartTime.AddSecs(std::max(row.DurationSec, 0)));
  }
  if (!run.isEmpty() && end == AFrom) {
    ABuild.TrailingAdvertRun = run;
    ABuild.TrailingRunEnd = AFrom;
  }

  LoadScheduleItemsInRangeInternal(AConn, ATo, ATo.AddSecs(SECONDS_PER_HOUR), rows);
  run.clear();
  tails.clear();
  if (rows.isEmpty() || rows.first().StartTime != ATo)
    return;
  for (const TScheduleItemDef &row : rows)
    if (!ContinueKeptAdvertRun(pool, row, run, tails))
      break;
  ABuild.KeptAdvertRunAfter = run;
  ABuild.KeptRunStart = ATo;
}

} // namespace

TScheduleBuildSummary AutoGenerateSchedule(const TDateTime &AFrom, const TDateTime &ATo)
{
  return AutoGenerateScheduleWith(AFrom, ATo, plIndexed);
}

TScheduleBuildSummary AutoGenerateScheduleWith(const TDateTime &AFrom, const TDateTime &ATo, TPoolLookup ALookup)
{
  TScheduleBuildSummary summary;
  if (!(AFrom < ATo)) {
    summary.NothingBuilt = QStringLiteral("Nothing was built: the range is empty.");
    return summary;
  }
  RandomizeScheduleRandom();
  EnsureDefaultClockData();
  TDbConnection conn = OpenConfiguredDatabase();

  const TDateTime firstHour = FloorToHour(AFrom);
  TDateTime end = FloorToHour(ATo);
  if (end < ATo)
    end = end.AddSecs(SECONDS_PER_HOUR);
  if (!(firstHour < end))
    end = firstHour.AddSecs(SECONDS_PER_HOUR);
  summary.HoursRequested = int(firstHour.SecsTo(end) / SECONDS_PER_HOUR);

  TScheduleBuildState build;
  LoadCartLibrary(conn, build.Carts);
  if (build.Carts.isEmpty()) {
    summary.NothingBuilt = QStringLiteral("Nothing was built: no cart may be scheduled.") + OLD_LOG_KEPT;
    LogWarn(LOG_AREA, summary.NothingBuilt);
    return summary;
  }
  build.Lookup = ALookup;
  if (ALookup == plIndexed)
    build.PoolIndex = TCartPoolIndex(build.Carts);
  // The rows being rebuilt are not heard; the songs already planned after them are. The first
  // hour treats the songs of the real hour before it as heard within the hour.
  const THistoryEdges edges = LoadRecentHistory(conn, firstHour, build.History, end);
  build.PushesAtHourStart = edges.PushesBeforeLastHour;
  if (ALookup == plIndexed)
    TieHistoryToPool(build.History, build.Carts, build.PoolIndex.PositionsByID());
  LoadRecentLinkHistory(conn, firstHour, build.LinkRotation);
  build.AutoAdvertsEnabled = GetAutoAdvertPlacementEnabled(conn);

  // A row without a length that ends an hour starts on the next hour's first second but belongs
  // to its own hour: the one of the hour before the range stays, the one of the range's last
  // hour goes with its hour.
  conn.Exec(QStringLiteral("DELETE FROM schedule_items WHERE start_time >= :from_dt AND start_time < :to_dt AND "
                           "NOT (start_time = :from_dt AND duration_sec = 0 AND COALESCE(hour_start, '') = "
                           ":before_dt)"),
            {{QStringLiteral(":from_dt"), DateTimeToISO(firstHour)},
             {QStringLiteral(":to_dt"), DateTimeToISO(end)},
             {QStringLiteral(":before_dt"), DateTimeToISO(firstHour.AddSecs(-SECONDS_PER_HOUR))}});
  conn.Exec(QStringLiteral("DELETE FROM schedule_items WHERE start_time = :to_dt AND duration_sec = 0 AND "
                           "COALESCE(hour_start, '') = :last_dt"),
            {{QStringLiteral(":to_dt"), DateTimeToISO(end)},
             {QStringLiteral(":last_dt"), DateTimeToISO(end.AddSecs(-SECONDS_PER_HOUR))}});
  LoadExistingAdvertDeliveryState(conn, build.Carts, firstHour, end, build.AdvertState);
  LoadKeptAdvertRuns(conn, build, firstHour, end);

  // Every hour's show and clock, read before the hours are planned: the planning then reads
  // nothing from the database (see THourPlanner).
  TBuildStationData stationData(conn);
  QList<THourPlan> plans;
  for (TDateTime hourStart = firstHour; hourStart < end; hourStart = hourStart.AddSecs(SECONDS_PER_HOUR)) {
    THourPlan plan;
    plan.HourStart = hourStart;
    plan.HasClock = ResolveHourContextFrom(stationData, hourStart, plan.Context);
    if (plan.HasClock)
      plan.Clock = stationData.Clock(plan.Context.ClockID);
    plans.append(plan);
  }

  TScheduleRowWriter writer(conn);
  {
    THourPlanner planner([&](THourPlan &APlan) {
      if (!APlan.HasClock)
        return;
      TClockHourState hour;
      hour.HourStart = APlan.HourStart;
      hour.Clock = APlan.Clock.Def;
      hour.Goals = APlan.Clock.Goals;
      const TClockItemArray &items = APlan.Clock.Items;
      // The last hour airs within the hour of the songs that play just after the range: they
      // become the latest heard.
      if (APlan.HourStart.AddSecs(SECONDS_PER_HOUR) == end)
        for (const int cartID : edges.FirstHourAfter)
          PushHistory(build.History, cartID, QString());
      // An advanced clock without items is filled as a simple one.
      APlan.Blocks = hour.Clock.Mode == CLOCK_MODE_ADVANCED && !items.isEmpty()
                         ? PlanAdvancedClockHour(build, hour, items)
                         : PlanSimpleClockHour(build, hour);
    }, plans);
    for (qsizetype n = 0; n < plans.size(); ++n) {
      const THourPlan plan = planner.Next();
      if (!plan.HasClock) {
        summary.EmptyHours.append(QStringLiteral("%1 (no clock)").arg(HourText(plan.HourStart)));
        continue;
      }
      const int rows = WriteHourBlocks(writer, plan.HourStart, plan.Blocks, plan.Context);
      summary.RowsWritten += rows;
      if (rows > 0)
        ++summary.HoursBuilt;
      else
        summary.EmptyHours.append(QStringLiteral("%1 (clock \"%2\" found nothing to place)")
                                      .arg(HourText(plan.HourStart), plan.Context.ClockName));
    }
  }
  writer.Flush();
  summary.Notes = build.Notes;
  if (summary.RowsWritten == 0) {
    // Emptying the range would leave the station with no log for it: keep the old one.
    conn.Rollback();
    summary.NothingBuilt = NO_ROWS_PLACED + OLD_LOG_KEPT;
  } else {
    // The older table, where a database still has it, mirrors the rebuilt range.
    SyncLegacyScheduleRange(conn, firstHour, end);
    conn.Commit();
  }
  LogInfo(LOG_AREA, QString(summary.Text()).replace(QLatin1Char('\n'), QStringLiteral(" | ")));
  return summary;
}

} // namespace tarvo
