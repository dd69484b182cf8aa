// The library list is rebuilt at every keystroke in its search box: LoadLibraryRows over a
// station of 10,000 carts and 1,000 loose WAV files in the media folder, on an SQLite file,
// with no search and with a search that keeps a few rows. The baseline, measured in the same
// run, is the bare work underneath: the same SELECT fetched row by row with every column
// touched, and the listing of the media folder.

#include "BenchDatabase.h"
#include "uAppPaths.h"
#include "uDatabaseConfig.h"
#include "uLibraryList.h"
#include "uStationSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <benchmark/benchmark.h>

using namespace tarvo;

namespace {

constexpr int CART_COUNT = 10000;
constexpr int LOOSE_FILE_COUNT = 1000;
constexpr int ROWS_PER_INSERT = 100;

void FillStation()
{
  TDbConnection db = OpenConfiguredDatabase();
  for (int start = 1; start <= CART_COUNT; start += ROWS_PER_INSERT) {
    QStringList rows;
    for (int i = 0; i < ROWS_PER_INSERT; ++i)
      rows << QStringLiteral("(?, ?, ?, ?, ?)");
    TDbQuery insert(db, QStringLiteral("INSERT INTO carts (id, title, artist, category, file_path) VALUES ") +
                            rows.join(QStringLiteral(", ")));
    for (int id = start; id < start + ROWS_PER_INSERT; ++id) {
      QSqlQuery &q = insert.Raw();
      q.addBindValue(id);
      q.addBindValue(QStringLiteral("Title %1").arg(id));
      q.addBindValue(QStringLiteral("Artist %1").arg(id % 997));
      q.addBindValue(QStringLiteral("Category %1").arg(id % 12));
      q.addBindValue(QStringLiteral("%1.wav").arg(id));
    }
    insert.Exec();
  }
  db.Commit();
  const QString media = AppMediaFolder();
  for (int i = 0; i < LOOSE_FILE_COUNT; ++i)
    QFile(media + QStringLiteral("/Loose %1.wav").arg(i)).open(QIODevice::WriteOnly);
}

void BM_BareLibraryRead(benchmark::State &AState)
{
  for (auto _ : AState) {
    TDbConnection db = OpenConfiguredDatabase();
    TDbQuery query(db);
    query.Exec(QStringLiteral(
        "SELECT id, item_type, title, artist, category, release_year, song_rating, uk_chart_position, "
        "us_chart_position, file_path, duration_sec FROM carts ORDER BY id"));
    qint64 touched = 0;
    while (query.Next())
      for (int i = 0; i < 11; ++i)
        touched += query.Value(i).isNull() ? 0 : 1;
    touched += QDir(AppMediaFolder()).entryList({QStringLiteral("*.wav")}, QDir::Files).size();
    benchmark::DoNotOptimize(touched);
  }
}

void BM_LoadLibraryRows(benchmark::State &AState, const char *ASearch)
{
  qsizetype rows = 0;
  for (auto _ : AState) {
    rows = LoadLibraryRows(QString::fromLatin1(ASearch)).size();
    benchmark::DoNotOptimize(rows);
  }
  AState.counters["rows"] = double(rows);
}

} // namespace

BENCHMARK(BM_BareLibraryRead)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLibraryRows, no_search, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadLibraryRows, search, "artist 12 ")->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);                    // the SQL drivers are plugins
  const bench::TBenchDatabase station(deSQLite);       // a private data root with its own media folder
  FillStation();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
