// The edits of one hour of the day log, over libraries of 1,000, 10,000 and 100,000 songs of
// the "clocks" station (BenchStations.h), on an SQLite file and on a MariaDB database: the
// re-timing after a hand-over (ReflowScheduleHourFromItem: the second row of a built hour
// started 3 s after its stored time), the survey of the time it would leave open that follows
// a delete in the hour on air (ScheduleHourShortfall), the delete of a row, the store of a
// voice track with the re-timing of the rest of its hour, and the rows live mode reads. Each
// touches a few dozen rows, so its time should not follow the size of the library. The
// baseline is loading the whole cart pool (LoadCartLibrary), measured on the same database
// just before and after the runs of each edit (untimed), since the machines are shared and
// their speed drifts; the table printed at the end gives, per engine and library size, the
// pool load and each edit (wall clock: the database server's work counts), and the hand-over
// over the pool load.
//
// Each library's Monday is built once; the runs of an edit then alternate between two states
// (3 s late and on time; a voice track 2 s or 4 s before the row's start), so every run does
// the same work.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped. Run: build/bench/b_hour_edit_bench
// (--benchmark_repetitions=5 for medians, --benchmark_filter=BM_ReflowHour for the hand-over).
#include "BenchStations.h"
#include "uCartPool.h"
#include "uLiveMode.h"
#include "uScheduleItems.h"
#include "uScheduleRandom.h"
#include "uStationVocabulary.h"
#include "uScheduleReflow.h"
#include "uscheduleengine.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

using namespace tarvo;
using namespace tarvo::bench;

namespace {

// The hour edited: Monday 10:00, a clock with the news at :00 and advert breaks at :15, :30
// and :45.
const TDateTime HOUR = WEEK_START.AddSecs(10 * SECONDS_PER_HOUR);
// How late the row starts, in seconds.
constexpr int LATE_SEC = 3;

// The libraries whose Monday is built: (engine, songs, station).
std::set<std::tuple<int, int, int>> GBuilt;

// The library of the benchmark's arguments with its Monday built, and the rows of the hour
// edited; null (the benchmark skipped) when there is none.
std::shared_ptr<TStationLibrary> EditedLibrary(benchmark::State &AState, TScheduleItemArray &ARows)
{
  const auto library = StationLibrary(AState);
  if (!library)
    return nullptr;
  const std::tuple<int, int, int> key(int(AState.range(0)), int(AState.range(1)), int(AState.range(2)));
  if (GBuilt.insert(key).second) {
    TFixedSeedScheduleRandom random(1);
    TScopedScheduleRandom scope(&random);
    AutoGenerateSchedule(WEEK_START, WEEK_START.AddDays(1));
  }
  TDbConnection db = library->Open();
  LoadScheduleItemsInRangeInternal(db, HOUR, HOUR.AddSecs(SECONDS_PER_HOUR), ARows);
  if (ARows.size() < 4) {
    AState.SkipWithError("the built hour has fewer than four rows");
    return nullptr;
  }
  return library;
}

double PoolLoadMs(const TStationLibrary &ALibrary)
{
  TDbConnection db = ALibrary.Open();
  QElapsedTimer timer;
  timer.start();
  TCartArray carts;
  LoadCartLibrary(db, carts);
  benchmark::DoNotOptimize(carts.size());
  return double(timer.nsecsElapsed()) / 1e6;
}

// Times AWork(run) once per run, after the untimed APrepare(run). The whole pool is loaded
// just before the runs and just after them, and the mean of the two goes to the counter
// "pool_ms". Not between runs: a station's server holds the carts of the hour on air in its
// cache (live mode reads them every half second), and a pool load before every run would
// push them out of a small one.
template <class TWork, class TPrepare>
void TimeBesidePool(benchmark::State &AState, const TStationLibrary &ALibrary, TWork AWork, TPrepare APrepare)
{
  const double before = PoolLoadMs(ALibrary);
  int runs = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    APrepare(runs);
    AState.ResumeTiming();
    AWork(runs);
    ++runs;
  }
  AState.counters["pool_ms"] = (before + PoolLoadMs(ALibrary)) / 2;
}

template <class TWork> void TimeBesidePool(benchmark::State &AState, const TStationLibrary &ALibrary, TWork AWork)
{
  TimeBesidePool(AState, ALibrary, AWork, [](int) {});
}

// A hand-over: the second row of the hour started 3 s late, then on time, and so on, so every
// run re-times the same rows by the same amount.
void BM_ReflowHour(benchmark::State &AState)
{
  TScheduleItemArray rows;
  const auto library = EditedLibrary(AState, rows);
  if (!library)
    return;
  const TScheduleItemDef row = rows.at(1);
  TimeBesidePool(AState, *library, [&](int ARun) {
    ReflowScheduleHourFromItem(row.ID, ARun % 2 == 0 ? row.StartTime.AddSecs(LATE_SEC) : row.StartTime);
  });
}

// What a delete in the hour on air asks next: the time the re-timing of the row on air would
// leave open.
void BM_HourShortfall(benchmark::State &AState)
{
  TScheduleItemArray rows;
  const auto library = EditedLibrary(AState, rows);
  if (!library)
    return;
  const TScheduleItemDef row = rows.at(1);
  TimeBesidePool(AState, *library, [&](int) {
    benchmark::DoNotOptimize(ScheduleHourShortfall(row.ID, row.StartTime.AddSecs(LATE_SEC)).Seconds);
  });
}

// The delete of a row of the hour (put back untimed after each run).
void BM_DeleteRow(benchmark::State &AState)
{
  TScheduleItemArray rows;
  const auto library = EditedLibrary(AState, rows);
  if (!library)
    return;
  TScheduleItemDef row = rows.at(2);
  const auto putBack = [&] {
    TDbConnection db = library->Open();
    row.ID = 0;
    StoreScheduleItemInternal(db, row);
    db.Commit();
  };
  TimeBesidePool(
      AState, *library, [&](int) { DeleteScheduleItem(row.ID); },
      [&](int ARun) {
        if (ARun > 0)
          putBack();
      });
  if (AState.iterations() > 0)
    putBack();
}

// The store of a voice track on the first song of the hour that follows a song: its three
// fields, then the re-timing of the rest of the hour from where it now starts, 2 s or 4 s
// before its stored start.
void BM_VoiceTrackSave(benchmark::State &AState)
{
  TScheduleItemArray rows;
  const auto library = EditedLibrary(AState, rows);
  if (!library)
    return;
  qsizetype at = 1;
  while (at < rows.size() && !(rows.at(at).ItemType == ITEM_TYPE_SONG && rows.at(at - 1).ItemType == ITEM_TYPE_SONG))
    ++at;
  if (at == rows.size()) {
    AState.SkipWithError("no song follows a song in the hour");
    return;
  }
  TScheduleItemDef incoming = rows.at(at);
  const int outgoingSec = rows.at(at - 1).DurationSec;
  try {
    TimeBesidePool(AState, *library, [&](int ARun) {
      TDbConnection db = library->Open();
      incoming.VoiceTrackCartID = FIRST_LINK;
      incoming.VoiceTrackStartSec = std::max(outgoingSec - (ARun % 2 == 0 ? 8 : 10), 0);
      incoming.VoiceTrackNextStartSec = 6;
      SaveScheduleItemVoiceTrackInternal(db, incoming);
      db.Commit();
    });
  } catch (const ETarvoError &) {
    AState.SkipWithError("the voice track does not fit the hour");
  }
}

// The rows live mode reads on every sync, and after every hand-over: two days around the hour,
// with their carts.
void BM_LiveRows(benchmark::State &AState)
{
  TScheduleItemArray rows;
  const auto library = EditedLibrary(AState, rows);
  if (!library)
    return;
  TimeBesidePool(AState, *library, [&](int) { benchmark::DoNotOptimize(LoadLiveScheduleItems(HOUR).size()); });
}

// Prints the console report, then per engine and library size the pool load and each edit in
// milliseconds; the pool load is the mean of those made beside the edits.
class TEditReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &ARuns) override
  {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run &r : ARuns) {
      if (!IsReportedRun(r))
        continue;
      const auto songs = r.counters.find("songs");
      const auto pool = r.counters.find("pool_ms");
      if (songs == r.counters.end() || pool == r.counters.end())
        continue;
      TTimes &times = FTimes[{r.report_label, int(songs->second.value)}];
      times.PoolMs += double(pool->second.value);
      ++times.PoolRuns;
      times.EditMs[r.run_name.function_name] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream(); // the report's own stream, so the lines keep their order
    char line[200];
    std::snprintf(line, sizeof line, "\n%-16s %7s %8s %9s %8s %9s %8s %9s %9s\n", "station engine", "songs",
                  "pool ms", "hand-over", "h-o/pool", "shortfall", "delete", "vt save", "live rows");
    out << line;
    for (const auto &[key, times] : FTimes) {
      const auto edit = [&times = times](const char *AName) {
        const auto it = times.EditMs.find(AName);
        return it == times.EditMs.end() ? -1.0 : it->second;
      };
      const double poolMs = times.PoolMs / std::max(times.PoolRuns, 1);
      std::snprintf(line, sizeof line, "%-16s %7d %8.1f %9.1f %8.3f %9.1f %8.1f %9.1f %9.1f\n", key.first.c_str(),
                    key.second, poolMs, edit("BM_ReflowHour"), poolMs > 0 ? edit("BM_ReflowHour") / poolMs : -1.0,
                    edit("BM_HourShortfall"), edit("BM_DeleteRow"), edit("BM_VoiceTrackSave"), edit("BM_LiveRows"));
      out << line;
    }
  }

private:
  struct TTimes {
    double PoolMs = 0; // summed over the edits, PoolRuns of them
    int PoolRuns = 0;
    std::map<std::string, double> EditMs; // benchmark function -> milliseconds
  };
  std::map<std::pair<std::string, int>, TTimes> FTimes; // (engine, songs)
};

void Sizes(benchmark::internal::Benchmark *ABench)
{
  for (int engine : {int(deSQLite), int(deMySQL)})
    for (int songs : {1000, 10000, 100000})
      ABench->Args({engine, songs, int(stClocks)});
  ABench->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_ReflowHour)->Apply(Sizes);
BENCHMARK(BM_HourShortfall)->Apply(Sizes);
BENCHMARK(BM_DeleteRow)->Apply(Sizes);
BENCHMARK(BM_VoiceTrackSave)->Apply(Sizes);
BENCHMARK(BM_LiveRows)->Apply(Sizes);

int main(int argc, char **argv)
{
  TEditReporter reporter;
  return RunStationBenchmarks(argc, argv, &reporter);
}
