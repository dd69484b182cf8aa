// The schema pass that every data operation runs first (EnsureSchedulerSchema) and the
// default-data pass of the clock and show operations (EnsureDefaultClockData), on a current
// SQLite file and on a current MariaDB database. The baseline, measured in the same run, is
// the least any operation does: open the configured database and run one trivial query.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped.

#include "uDatabaseConfig.h"
#include "uStationSchema.h"
#include "BenchDatabase.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tarvo;
using tarvo::bench::TBenchDatabase;

namespace {



template <typename TWork> void Run(benchmark::State &AState, TWork AWork)
{
  const auto engine = static_cast<TDatabaseEngine>(AState.range(0));
  AState.SetLabel(engine == deMySQL ? "MariaDB" : "SQLite");
  TBenchDatabase database(engine);
  if (!database.Ready()) {
    AState.SkipWithError("MariaDB is not configured (TARVO_TEST_MYSQL_PORT)");
    return;
  }
  for (auto _ : AState)
    AWork();
}

void BM_OpenAndQuery(benchmark::State &AState)
{
  Run(AState, [] {
    TDbConnection db = OpenConfiguredDatabase();
    benchmark::DoNotOptimize(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clocks")));
  });
}

void BM_EnsureSchedulerSchema(benchmark::State &AState)
{
  Run(AState, [] { EnsureSchedulerSchema(); });
}

void BM_EnsureDefaultClockData(benchmark::State &AState)
{
  Run(AState, [] { EnsureDefaultClockData(); });
}

} // namespace

BENCHMARK(BM_OpenAndQuery)->Arg(deSQLite)->Arg(deMySQL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnsureSchedulerSchema)->Arg(deSQLite)->Arg(deMySQL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EnsureDefaultClockData)->Arg(deSQLite)->Arg(deMySQL)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return tarvo::bench::RunDatabaseBenchmarks(argc, argv); }
