// The schema pass that every data operation runs first (EnsureSchedulerSchema) and the
// default-data pass of the clock and show operations (EnsureDefaultClockData), on a current
// SQLite file and on a current MariaDB database. The baseline, measured in the same run, is
// the least any operation does: open the configured database and run one trivial query.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped.

#include "uDatabaseConfig.h"
#include "uStationSchema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tarvo;

namespace {

QString Env(const char *AName) { return QString::fromLocal8Bit(qgetenv(AName)); }

// A private data root whose Tarvo.ini names a fresh database of the engine, created and seeded
// once; the MariaDB database is dropped again at the end.
class TBenchDatabase {
public:
  explicit TBenchDatabase(TDatabaseEngine AEngine)
  {
    qputenv("LOCALAPPDATA", FRoot.path().toLocal8Bit());
    InitDefaultDatabaseSettings(FSettings);
    if (AEngine == deMySQL) {
      const int port = Env("TARVO_TEST_MYSQL_PORT").toInt();
      if (port <= 0)
        return;
      FSettings.Engine = deMySQL;
      FSettings.MySQLHost = Env("TARVO_TEST_MYSQL_HOST").isEmpty() ? QStringLiteral("127.0.0.1")
                                                                   : Env("TARVO_TEST_MYSQL_HOST");
      FSettings.MySQLPort = port;
      FSettings.MySQLUser = Env("TARVO_TEST_MYSQL_USER");
      FSettings.MySQLPassword = Env("TARVO_TEST_MYSQL_PASSWORD");
      FSettings.MySQLDatabase =
          QStringLiteral("tarvo_bench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    } else {
      FSettings.SQLitePath = FRoot.path() + QStringLiteral("/station.db");
    }
    SaveDatabaseSettings(FSettings);
    EnsureDefaultClockData();
    FReady = true;
  }

  ~TBenchDatabase()
  {
    if (!FReady || FSettings.Engine != deMySQL)
      return;
    try {
      TDbConnection db = OpenConnectionForSettings(FSettings);
      db.Exec(QStringLiteral("DROP DATABASE ") + QuoteSqlIdentifier(FSettings.MySQLDatabase));
    } catch (...) {
    }
  }

  bool Ready() const { return FReady; }

private:
  QTemporaryDir FRoot;
  TDatabaseSettings FSettings;
  bool FReady = false;
};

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

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv); // the SQL drivers are plugins
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
