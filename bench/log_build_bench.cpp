// The log build (AutoGenerateSchedule) of a day and of a week of hours over a library of
// 10,000 carts, on an SQLite file and on a MariaDB database. The baseline, measured in the
// same run on the same database, is loading the cart pool alone (LoadCartLibrary), which
// every build does once; the ratios printed at the end are build time over baseline time
// (wall clock, since the database server's work counts).
//
// The library: 9,000 songs of 60 to 330 s in four categories, 100 news carts, 400 jingles and
// 500 adverts whose rules ask for plays in a third of the hours. Every hour takes the starter
// clock (news at 0, a music fill) with an advert break at 30 minutes and two automatic links.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped. Run: build/bench/b_log_build_bench
#include "BenchDatabase.h"
#include "uCartPool.h"
#include "uDatabaseConfig.h"
#include "uScheduleRandom.h"
#include "uStationSchema.h"
#include "uscheduleengine.h"

#include <QCoreApplication>
#include <QMap>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace tarvo;

namespace {

constexpr int SONGS = 9000;
constexpr int NEWS = 100;
constexpr int JINGLES = 400;
constexpr int ADVERTS = 500;
constexpr int FIRST_ADVERT = 100001;
constexpr int FIRST_NEWS = 105001;
constexpr int FIRST_JINGLE = 120001;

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

class TBuildLibrary {
public:
  explicit TBuildLibrary(TDatabaseEngine AEngine) : FDatabase(AEngine)
  {
    if (FDatabase.Ready())
      Fill();
  }

  bool Ready() const { return FDatabase.Ready(); }
  const TDatabaseSettings &Settings() const { return FDatabase.Settings(); }
  TDbConnection Open() const { return FDatabase.Open(); }

private:
  void Fill()
  {
    TDbConnection db = Open();
    TDbQuery cart(db, QStringLiteral("INSERT INTO carts (id, title, artist, category, duration_sec) "
                                     "VALUES (:id, :title, :artist, :category, :duration_sec)"));
    const auto add = [&](int AID, const QString &ACategory, int ASec) {
      cart.Bind(QStringLiteral(":id"), AID)
          .Bind(QStringLiteral(":title"), QStringLiteral("Title %1").arg(AID))
          .Bind(QStringLiteral(":artist"), QStringLiteral("Artist %1").arg(AID % 700))
          .Bind(QStringLiteral(":category"), ACategory)
          .Bind(QStringLiteral(":duration_sec"), ASec)
          .Exec();
    };
    const QString categories[] = {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Dance"),
                                  QStringLiteral("Oldies")};
    for (int id = 1; id <= SONGS; ++id)
      add(id, categories[id % 4], 60 + (id * 7919) % 271);
    for (int id = FIRST_NEWS; id < FIRST_NEWS + NEWS; ++id)
      add(id, QString(), 300);
    for (int id = FIRST_JINGLE; id < FIRST_JINGLE + JINGLES; ++id)
      add(id, QString(), 5 + id % 10);
    TDbQuery rule(db, QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser, variation_group, "
                                     "collision_tags, requested_grid, repeat_delay_minutes) VALUES "
                                     "(:cart_id, :advertiser, :variation_group, :collision_tags, :requested_grid, 20)"));
    for (int id = FIRST_ADVERT; id < FIRST_ADVERT + ADVERTS; ++id) {
      add(id, QString(), 20 + (id % 4) * 10);
      rule.Bind(QStringLiteral(":cart_id"), id)
          .Bind(QStringLiteral(":advertiser"), QStringLiteral("Advertiser %1").arg(id % 60))
          .Bind(QStringLiteral(":variation_group"), QStringLiteral("Group %1").arg(id % 120))
          .Bind(QStringLiteral(":collision_tags"), QStringLiteral("tag%1;tag%2").arg(id % 30).arg(id % 45))
          .Bind(QStringLiteral(":requested_grid"), AdvertGrid(id))
          .Exec();
    }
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
// once: each engine's library is made once and kept until main ends.
QMap<int, std::shared_ptr<TBuildLibrary>> GLibraries;
QTemporaryDir *GRoot = nullptr; // the data root whose Tarvo.ini names the library in use

std::shared_ptr<TBuildLibrary> Library(benchmark::State &AState)
{
  const auto engine = static_cast<TDatabaseEngine>(AState.range(0));
  AState.SetLabel(engine == deMySQL ? "MariaDB" : "SQLite");
  if (!GLibraries.contains(engine))
    GLibraries.insert(engine, std::make_shared<TBuildLibrary>(engine));
  const auto library = GLibraries.value(engine);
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
  const int hours = int(AState.range(1));
  TFixedSeedScheduleRandom random(1);
  TScopedScheduleRandom scope(&random);
  for (auto _ : AState)
    AutoGenerateSchedule(WEEK_START, WEEK_START.AddSecs(std::int64_t(hours) * SECONDS_PER_HOUR));
  TDbConnection db = library->Open();
  AState.counters["rows"] = QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM schedule_items"));
  AState.counters["hours"] = hours;
}

// Prints the console report, then each build's time over its engine's pool load.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &ARuns) override
  {
    ConsoleReporter::ReportRuns(ARuns);
    for (const Run &r : ARuns)
      if (!r.error_occurred && ((r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
                         (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")))
        FTimes[r.run_name.function_name + "/" + r.run_name.args] = {r.report_label, r.GetAdjustedRealTime()};
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    for (const auto &[name, build] : FTimes) {
      if (name.rfind("BM_LogBuild/", 0) != 0)
        continue;
      const std::string args = name.substr(std::string("BM_LogBuild/").size());
      const auto baseline = FTimes.find("BM_LoadCartLibrary/" + args.substr(0, args.find('/')));
      if (baseline != FTimes.end() && baseline->second.second > 0) {
        char line[200];
        std::snprintf(line, sizeof line, "ratio %s (%s) / BM_LoadCartLibrary = %.1f\n", name.c_str(),
                      build.first.c_str(), build.second / baseline->second.second);
        GetOutputStream() << line; // the report's own stream, so the lines keep their order
      }
    }
  }

private:
  std::map<std::string, std::pair<std::string, double>> FTimes;
};

} // namespace

BENCHMARK(BM_LoadCartLibrary)->Arg(deSQLite)->Arg(deMySQL)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogBuild)
    ->Args({deSQLite, 24})
    ->Args({deSQLite, 168})
    ->Args({deMySQL, 24})
    ->Args({deMySQL, 168})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv); // the SQL drivers are plugins
  QTemporaryDir root;
  GRoot = &root;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  GLibraries.clear(); // drops the MariaDB databases while the application still stands
  return 0;
}
