#pragma once
// A fresh station database of one engine for a benchmark: a private data root whose Tarvo.ini
// names it, created and seeded with the default data once; a MariaDB database is dropped again
// when the object goes. MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD
// (scripts/test-servers.sh); without them Ready() is false and the benchmark skips.

#include "uDatabaseConfig.h"
#include "uStationSchema.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <functional>

namespace tarvo::bench {

inline QString Env(const char *AName) { return QString::fromLocal8Bit(qgetenv(AName)); }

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

  TBenchDatabase(const TBenchDatabase &) = delete;
  TBenchDatabase &operator=(const TBenchDatabase &) = delete;

  bool Ready() const { return FReady; }
  const TDatabaseSettings &Settings() const { return FSettings; }
  TDbConnection Open() const { return OpenConnectionForSettings(FSettings); }

private:
  QTemporaryDir FRoot;
  TDatabaseSettings FSettings;
  bool FReady = false;
};

// The main function of a database benchmark: the application object the SQL driver plugins
// need, the benchmarks (through AReporter when given), then AAfterRun (for example dropping
// MariaDB databases) while the application still stands.
inline int RunDatabaseBenchmarks(int argc, char **argv, const std::function<void()> &AAfterRun = {},
                                 benchmark::BenchmarkReporter *AReporter = nullptr)
{
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  if (AReporter)
    benchmark::RunSpecifiedBenchmarks(AReporter);
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (AAfterRun)
    AAfterRun();
  return 0;
}

} // namespace tarvo::bench
