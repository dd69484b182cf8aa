// The log build (AutoGenerateSchedule) of a day and of a week of hours over libraries of
// 1,000, 10,000 and 100,000 songs, on an SQLite file and on a MariaDB database. The baseline,
// measured in the same run on the same database, is loading the cart pool alone
// (LoadCartLibrary), which every build does once; the table printed at the end gives each
// build's time and its ratio to that baseline (wall clock, since the database server's work
// counts). The pool load is measured on its own and, for the ratios, again just before each
// run of each build (untimed): the machines are shared, and their speed drifts between one
// benchmark and the next.
//
// Two stations (BenchStations.h), "starter" and "clocks", each with libraries of every size.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped. Run: build/bench/b_log_build_bench
// (--benchmark_filter=/10000/1/ for one size of the "clocks" station, --benchmark_repetitions=3
// for medians).
#include "BenchStations.h"
#include "uCartPool.h"
#include "uDatabaseConfig.h"
#include "uScheduleRandom.h"
#include "uscheduleengine.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <tuple>

using namespace tarvo;
using namespace tarvo::bench;

namespace {

void BM_LoadCartLibrary(benchmark::State &AState)
{
  const auto library = StationLibrary(AState);
  if (!library)
    return;
  TDbConnection db = library->Open();
  for (auto _ : AState) {
    TCartArray carts;
    LoadCartLibrary(db, carts);
    benchmark::DoNotOptimize(carts.size());
  }
}

void BM_LogBuild(benchmark::State &AState)
{
  const auto library = StationLibrary(AState);
  if (!library)
    return;
  const int hours = int(AState.range(3));
  TFixedSeedScheduleRandom random(1);
  TScopedScheduleRandom scope(&random);
  // The pool is loaded once more before each build, untimed: the baseline of the build's ratio
  // is then measured beside it, not minutes earlier on a machine whose speed drifts.
  double poolMs = 0;
  int loads = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    {
      TDbConnection db = library->Open();
      QElapsedTimer timer;
      timer.start();
      TCartArray carts;
      LoadCartLibrary(db, carts);
      poolMs += double(timer.nsecsElapsed()) / 1e6;
      ++loads;
    }
    AState.ResumeTiming();
    AutoGenerateSchedule(WEEK_START, WEEK_START.AddSecs(std::int64_t(hours) * SECONDS_PER_HOUR));
  }
  TDbConnection db = library->Open();
  AState.counters["rows"] = QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM schedule_items"));
  AState.counters["hours"] = hours;
  AState.counters["pool_ms"] = loads > 0 ? poolMs / loads : 0;
}

// Prints the console report, then a table of the builds: per engine and library size, the
// pool load and each build in milliseconds, and each build over the pool loads made between
// its own runs.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &ARuns) override
  {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run &r : ARuns) {
      if (!IsReportedRun(r))
        continue;
      const auto counter = [&](const char *AName) {
        const auto it = r.counters.find(AName);
        return it == r.counters.end() ? 0 : int(it->second.value);
      };
      const bool build = r.run_name.function_name == "BM_LogBuild";
      const auto key = std::make_tuple(r.report_label, counter("songs"), build ? counter("hours") : 0);
      FTimes[key] = r.GetAdjustedRealTime();
      if (build) {
        const auto pool = r.counters.find("pool_ms");
        FPoolBeside[key] = pool == r.counters.end() ? 0.0 : double(pool->second.value);
      }
    }
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream(); // the report's own stream, so the lines keep their order
    char line[200];
    std::snprintf(line, sizeof line, "\n%-16s %7s %9s %9s %8s %9s %8s\n", "station engine", "songs", "pool ms",
                  "day ms", "day/pool", "week ms", "wk/pool");
    out << line;
    for (const auto &[key, poolMs] : FTimes) {
      const auto &[engine, songs, hours] = key;
      if (hours != 0 || poolMs <= 0)
        continue;
      const auto time = [&, &engine = engine, &songs = songs](int AHours) {
        const auto it = FTimes.find({engine, songs, AHours});
        return it == FTimes.end() ? -1.0 : it->second;
      };
      // A build's ratio is to the pool loads made beside it.
      const auto ratio = [&, &engine = engine, &songs = songs](int AHours) {
        const auto it = FPoolBeside.find({engine, songs, AHours});
        return it == FPoolBeside.end() || it->second <= 0 ? -1.0 : time(AHours) / it->second;
      };
      std::snprintf(line, sizeof line, "%-16s %7d %9.1f %9.1f %8.1f %9.1f %8.1f\n", engine.c_str(), songs, poolMs,
                    time(24), ratio(24), time(168), ratio(168));
      out << line;
    }
  }

private:
  // (engine, songs, hours; 0 for the pool load) -> milliseconds
  std::map<std::tuple<std::string, int, int>, double> FTimes;
  // (engine, songs, hours) -> milliseconds of the pool loads made between that build's runs
  std::map<std::tuple<std::string, int, int>, double> FPoolBeside;
};

void Sizes(benchmark::internal::Benchmark *ABench, bool ABuild)
{
  for (int station : {int(stStarter), int(stClocks)})
    for (int engine : {int(deSQLite), int(deMySQL)})
      for (int songs : {1000, 10000, 100000}) {
        if (!ABuild)
          ABench->Args({engine, songs, station});
        else
          for (int hours : {24, 168})
            ABench->Args({engine, songs, station, hours});
      }
  ABench->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LoadCartLibrary)->Apply([](benchmark::internal::Benchmark *ABench) { Sizes(ABench, false); });
BENCHMARK(BM_LogBuild)->Apply([](benchmark::internal::Benchmark *ABench) { Sizes(ABench, true); });

int main(int argc, char **argv)
{
  TRatioReporter reporter;
  return bench::RunStationBenchmarks(argc, argv, &reporter);
}
