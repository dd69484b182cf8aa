// The log build (AutoGenerateSchedule) of a day and of a week of hours over libraries of
// 1,000, 10,000 and 100,000 songs, on an SQLite file and on a MariaDB database. The baseline,
// measured in the same run on the same database, is loading the cart pool alone
// (LoadCartLibrary), which every build does once; the table printed at the end gives each
// build's time and its ratio to that baseline (wall clock, since the database server's work
// counts).
//
// Each library: the songs, in four categories, 60 to 330 s long, about thirteen to an artist;
// 100 news carts, 400 jingles and 500 adverts whose rules ask for plays in a third of the
// hours. Every hour takes the starter clock (news at 0, a music fill) with an advert break at
// 30 minutes and two automatic links.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped. Run: build/bench/b_log_build_bench
// (--benchmark_filter=/10000/ for one size, --benchmark_repetitions=3 for medians).
#include "BenchDatabase.h"
#include "uCartPool.h"
#include "uDatabaseConfig.h"
#include "uScheduleRandom.h"
#include "uStationSchema.h"
#include "uscheduleengine.h"

#include <QMap>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

using namespace tarvo;

namespace {

constexpr int NEWS = 100;
constexpr int JINGLES = 400;
constexpr int ADVERTS = 500;
constexpr int SONGS_PER_ARTIST = 13;
constexpr int FIRST_ADVERT = 100001; // the default cart ranges give each kind its numbers
constexpr int FIRST_NEWS = 105001;
constexpr int FIRST_JINGLE = 120001;
constexpr int ROWS_PER_INSERT = 200;

// Monday 6 May 2024, 00:00.
const TDateTime WEEK_START = TDateTime::FromParts(2024, 5, 6);

// A requested grid asking for one play in every third hour of the week, shifted per advert.
QString AdvertGrid(int AID)
{
  QStringList cells;
  for (int i = 0; i < 168; ++i)
    cells.append((i + AID) % 3 == 0 ? QStringLiteral("1") : QString());
  return cells.join(QLatin1Char(','));
}

// Inserts ACount rows into ATable, many to a statement; ABindRow(i, query) adds the values of
// row i in the order of AColumns.
void InsertRows(TDbConnection &ADb, const QString &ATable, const QStringList &AColumns, int ACount,
                const std::function<void(int, QSqlQuery &)> &ABindRow)
{
  const QString row = QLatin1Char('(') + QStringList(AColumns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                      QLatin1Char(')');
  for (int start = 0; start < ACount; start += ROWS_PER_INSERT) {
    const int rows = std::min(ROWS_PER_INSERT, ACount - start);
    TDbQuery insert(ADb, QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(ATable, AColumns.join(QLatin1Char(','))) +
                             QStringList(rows, row).join(QLatin1Char(',')));
    for (int i = start; i < start + rows; ++i)
      ABindRow(i, insert.Raw());
    insert.Exec();
  }
}

class TBuildLibrary {
public:
  TBuildLibrary(TDatabaseEngine AEngine, int ASongs) : FDatabase(AEngine)
  {
    if (FDatabase.Ready())
      Fill(ASongs);
  }

  bool Ready() const { return FDatabase.Ready(); }
  const TDatabaseSettings &Settings() const { return FDatabase.Settings(); }
  TDbConnection Open() const { return FDatabase.Open(); }

private:
  void Fill(int ASongs)
  {
    TDbConnection db = Open();
    const QStringList cartColumns = {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("artist"),
                                     QStringLiteral("category"), QStringLiteral("duration_sec")};
    const int artists = std::max(ASongs / SONGS_PER_ARTIST, 1);
    const auto addCarts = [&](int AFirst, int ACount, const std::function<QString(int)> &ACategory,
                              const std::function<int(int)> &ASeconds) {
      InsertRows(db, QStringLiteral("carts"), cartColumns, ACount, [&](int AIndex, QSqlQuery &AQuery) {
        const int id = AFirst + AIndex;
        AQuery.addBindValue(id);
        AQuery.addBindValue(QStringLiteral("Title %1").arg(id));
        AQuery.addBindValue(QStringLiteral("Artist %1").arg(id % artists));
        AQuery.addBindValue(ACategory(id));
        AQuery.addBindValue(ASeconds(id));
      });
    };
    const QString categories[] = {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Dance"),
                                  QStringLiteral("Oldies")};
    addCarts(1, ASongs, [&](int AID) { return categories[AID % 4]; }, [](int AID) { return 60 + (AID * 7919) % 271; });
    addCarts(FIRST_NEWS, NEWS, [](int) { return QStringLiteral(""); }, [](int) { return 300; });
    addCarts(FIRST_JINGLE, JINGLES, [](int) { return QStringLiteral(""); }, [](int AID) { return 5 + AID % 10; });
    addCarts(FIRST_ADVERT, ADVERTS, [](int) { return QStringLiteral(""); }, [](int AID) { return 20 + (AID % 4) * 10; });
    InsertRows(db, QStringLiteral("advert_rules"),
               {QStringLiteral("cart_id"), QStringLiteral("advertiser"), QStringLiteral("variation_group"),
                QStringLiteral("collision_tags"), QStringLiteral("requested_grid"),
                QStringLiteral("repeat_delay_minutes")},
               ADVERTS, [](int AIndex, QSqlQuery &AQuery) {
                 const int id = FIRST_ADVERT + AIndex;
                 AQuery.addBindValue(id);
                 AQuery.addBindValue(QStringLiteral("Advertiser %1").arg(id % 60));
                 AQuery.addBindValue(QStringLiteral("Group %1").arg(id % 120));
                 AQuery.addBindValue(QStringLiteral("tag%1;tag%2").arg(id % 30).arg(id % 45));
                 AQuery.addBindValue(AdvertGrid(id));
                 AQuery.addBindValue(20);
               });
    // The starter clock of every hour, with goals, links and an advert break.
    const int clockID = GetDefaultClockID(db);
    db.Exec(QStringLiteral("UPDATE clocks SET auto_links_enabled = 1, auto_link_mode = 'per_hour', "
                           "auto_link_count = 2 WHERE id = :id"),
            {{QStringLiteral(":id"), clockID}});
    db.Exec(QStringLiteral("DELETE FROM clock_goals WHERE clock_id = :id"), {{QStringLiteral(":id"), clockID}});
    for (const auto &goal : {std::pair{"Pop", 3}, std::pair{"Rock", 2}, std::pair{"Dance", 1}, std::pair{"Oldies", 1}})
      db.Exec(QStringLiteral("INSERT INTO clock_goals (clock_id, category, weight) VALUES (:id, :category, :weight)"),
              {{QStringLiteral(":id"), clockID},
               {QStringLiteral(":category"), QString::fromLatin1(goal.first)},
               {QStringLiteral(":weight"), goal.second}});
    db.Exec(QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, title, target_time_sec, "
                           "duration_sec, can_drop) VALUES (:id, 3, 'advert_break', 'Half past', 1800, 120, 0)"),
            {{QStringLiteral(":id"), clockID}});
    db.Commit();
  }

  bench::TBenchDatabase FDatabase;
};

// Filling a library takes a while and Google Benchmark calls a benchmark function more than
// once: each library is made once and kept until main ends.
QMap<QPair<int, int>, std::shared_ptr<TBuildLibrary>> GLibraries;
QTemporaryDir *GRoot = nullptr; // the data root whose Tarvo.ini names the library in use

std::shared_ptr<TBuildLibrary> Library(benchmark::State &AState)
{
  const auto engine = static_cast<TDatabaseEngine>(AState.range(0));
  const int songs = int(AState.range(1));
  AState.SetLabel(engine == deMySQL ? "MariaDB" : "SQLite");
  AState.counters["songs"] = songs;
  const QPair<int, int> key(engine, songs);
  if (!GLibraries.contains(key))
    GLibraries.insert(key, std::make_shared<TBuildLibrary>(engine, songs));
  const auto library = GLibraries.value(key);
  if (!library->Ready()) {
    AState.SkipWithError("MariaDB is not configured (TARVO_TEST_MYSQL_PORT)");
    return nullptr;
  }
  // The build opens the configured database: point Tarvo.ini at this library.
  qputenv("LOCALAPPDATA", GRoot->path().toLocal8Bit());
  SaveDatabaseSettings(library->Settings());
  return library;
}

void BM_LoadCartLibrary(benchmark::State &AState)
{
  const auto library = Library(AState);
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
  const auto library = Library(AState);
  if (!library)
    return;
  const int hours = int(AState.range(2));
  TFixedSeedScheduleRandom random(1);
  TScopedScheduleRandom scope(&random);
  for (auto _ : AState)
    AutoGenerateSchedule(WEEK_START, WEEK_START.AddSecs(std::int64_t(hours) * SECONDS_PER_HOUR));
  TDbConnection db = library->Open();
  AState.counters["rows"] = QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM schedule_items"));
  AState.counters["hours"] = hours;
}

// Prints the console report, then a table of the builds: per engine and library size, the
// pool load and each build in milliseconds, and each build over the pool load.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &ARuns) override
  {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run &r : ARuns) {
      if (r.error_occurred || !((r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
                                (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")))
        continue;
      const auto counter = [&](const char *AName) {
        const auto it = r.counters.find(AName);
        return it == r.counters.end() ? 0 : int(it->second.value);
      };
      const bool build = r.run_name.function_name == "BM_LogBuild";
      FTimes[{r.report_label, counter("songs"), build ? counter("hours") : 0}] = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    std::ostream &out = GetOutputStream(); // the report's own stream, so the lines keep their order
    char line[200];
    std::snprintf(line, sizeof line, "\n%-8s %7s %9s %9s %8s %9s %8s\n", "engine", "songs", "pool ms", "day ms",
                  "day/pool", "week ms", "wk/pool");
    out << line;
    for (const auto &[key, poolMs] : FTimes) {
      const auto &[engine, songs, hours] = key;
      if (hours != 0 || poolMs <= 0)
        continue;
      const auto time = [&, &engine = engine, &songs = songs](int AHours) {
        const auto it = FTimes.find({engine, songs, AHours});
        return it == FTimes.end() ? -1.0 : it->second;
      };
      const double day = time(24);
      const double week = time(168);
      std::snprintf(line, sizeof line, "%-8s %7d %9.1f %9.1f %8.1f %9.1f %8.1f\n", engine.c_str(), songs, poolMs,
                    day, day / poolMs, week, week / poolMs);
      out << line;
    }
  }

private:
  // (engine, songs, hours; 0 for the pool load) -> milliseconds
  std::map<std::tuple<std::string, int, int>, double> FTimes;
};

void Sizes(benchmark::internal::Benchmark *ABench, bool ABuild)
{
  for (int engine : {int(deSQLite), int(deMySQL)})
    for (int songs : {1000, 10000, 100000}) {
      if (!ABuild)
        ABench->Args({engine, songs});
      else
        for (int hours : {24, 168})
          ABench->Args({engine, songs, hours});
    }
  ABench->UseRealTime()->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_LoadCartLibrary)->Apply([](benchmark::internal::Benchmark *ABench) { Sizes(ABench, false); });
BENCHMARK(BM_LogBuild)->Apply([](benchmark::internal::Benchmark *ABench) { Sizes(ABench, true); });

int main(int argc, char **argv)
{
  QTemporaryDir root;
  GRoot = &root;
  TRatioReporter reporter;
  // The MariaDB databases are dropped while the application still stands.
  return bench::RunDatabaseBenchmarks(argc, argv, [] { GLibraries.clear(); }, &reporter);
}
