// The re-timing of one hour after a hand-over (ReflowScheduleHourFromItem: the second row of a
// built hour started 3 s after its stored time) over libraries of 1,000, 10,000 and 100,000
// songs of the "clocks" station (BenchStations.h), on an SQLite file and on a MariaDB database.
// A re-timing moves a dozen rows, so its time should not follow the size of the library. The
// baseline is loading the whole cart pool (LoadCartLibrary), measured on the same database
// just before each run (untimed), since the machines are shared and their speed drifts; the
// table printed at the end gives, per engine and library size, the pool load, the re-timing
// (wall clock: the database server's work counts) and their ratio.
//
// Each library's Monday is built once; the runs then move the same row to 3 s late and back,
// so every run re-times the same rows by the same amount.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped. Run: build/bench/b_reflow_bench
// (--benchmark_repetitions=5 for medians).
#include "BenchStations.h"
#include "uCartPool.h"
#include "uScheduleItems.h"
#include "uScheduleRandom.h"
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

// The hour re-timed: Monday 10:00, a clock with the news at :00 and advert breaks at :15, :30
// and :45.
const TDateTime HOUR = WEEK_START.AddSecs(10 * SECONDS_PER_HOUR);
// How late the row starts, in seconds.
constexpr int LATE_SEC = 3;

// The libraries whose Monday is built: (engine, songs, station).
std::set<std::tuple<int, int, int>> GBuilt;

// The second row of the built hour: its id and stored start.
bool SecondRowOfHour(const TStationLibrary &ALibrary, TScheduleItemDef &ARow)
{
  TDbConnection db = ALibrary.Open();
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(db, HOUR, HOUR.AddSecs(SECONDS_PER_HOUR), rows);
  if (rows.size() < 2)
    return false;
  ARow = rows.at(1);
  return true;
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

void BM_ReflowHour(benchmark::State &AState)
{
  const auto library = StationLibrary(AState);
  if (!library)
    return;
  const std::tuple<int, int, int> key(int(AState.range(0)), int(AState.range(1)), int(AState.range(2)));
  if (GBuilt.insert(key).second) {
    TFixedSeedScheduleRandom random(1);
    TScopedScheduleRandom scope(&random);
    AutoGenerateSchedule(WEEK_START, WEEK_START.AddDays(1));
  }
  TScheduleItemDef row;
  if (!SecondRowOfHour(*library, row)) {
    AState.SkipWithError("the built hour has fewer than two rows");
    return;
  }
  const TDateTime stored = row.StartTime;
  double poolMs = 0;
  int loads = 0;
  bool late = false;
  for (auto _ : AState) {
    AState.PauseTiming();
    poolMs += PoolLoadMs(*library);
    ++loads;
    late = !late;
    AState.ResumeTiming();
    ReflowScheduleHourFromItem(row.ID, late ? stored.AddSecs(LATE_SEC) : stored);
  }
  AState.counters["pool_ms"] = loads > 0 ? poolMs / loads : 0;
}

// Prints the console report, then per engine and library size the pool load, the re-timing
// and the re-timing over the pool loads made between its own runs.
class TReflowReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &ARuns) override
  {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run &r : ARuns) {
      if (r.error_occurred || !((r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
                                (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")))
        continue;
      const auto songs = r.counters.find("songs");
      const auto pool = r.counters.find("pool_ms");
      if (songs == r.counters.end() || pool == r.counters.end())
        continue;
      FTimes[{r.report_label, int(songs->second.value)}] = {double(pool->second.value), r.GetAdjustedRealTime()};
    }
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream(); // the report's own stream, so the lines keep their order
    char line[160];
    std::snprintf(line, sizeof line, "\n%-16s %7s %9s %10s %11s\n", "station engine", "songs", "pool ms", "reflow ms",
                  "reflow/pool");
    out << line;
    for (const auto &[key, times] : FTimes) {
      const auto &[engine, songs] = key;
      const auto &[poolMs, reflowMs] = times;
      std::snprintf(line, sizeof line, "%-16s %7d %9.1f %10.1f %11.3f\n", engine.c_str(), songs, poolMs, reflowMs,
                    poolMs > 0 ? reflowMs / poolMs : -1.0);
      out << line;
    }
  }

private:
  // (engine, songs) -> (pool load ms, re-timing ms)
  std::map<std::pair<std::string, int>, std::pair<double, double>> FTimes;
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

int main(int argc, char **argv)
{
  TReflowReporter reporter;
  return RunStationBenchmarks(argc, argv, &reporter);
}
