// The cart pool (LoadCartLibrary) over a library of 10,000 and 100,000 carts, on an SQLite
// file and on a MariaDB database. One cart in twenty is an advert with a rule, one song in
// fifty is kept out of scheduling. The baseline, measured in the same run on the same
// connection, is the bare read: the same join fetched row by row with every column touched,
// and nothing resolved.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped.

#include "uCartPool.h"
#include "uDatabaseConfig.h"
#include "uStationSchema.h"
#include "BenchDatabase.h"

#include <QCoreApplication>
#include <QMap>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <memory>

using namespace tarvo;

namespace {

constexpr int ROWS_PER_INSERT = 100;
constexpr int FIRST_ADVERT_CART = 100001;

// A fresh database of one engine in a private data root, seeded with the default data and
// ACartCount carts; a MariaDB database is dropped again when the object goes.
class TBenchLibrary {
public:
  TBenchLibrary(TDatabaseEngine AEngine, int ACartCount) : FDatabase(AEngine)
  {
    if (FDatabase.Ready())
      Fill(ACartCount);
  }

  bool Ready() const { return FDatabase.Ready(); }
  TDbConnection Open() const { return FDatabase.Open(); }

private:
  // Songs from cart 1 up, adverts (one in twenty) from the first advert number up.
  void Fill(int ACartCount)
  {
    TDbConnection db = Open();
    const int adverts = ACartCount / 20;
    const int songs = ACartCount - adverts;
    InsertCarts(db, 1, songs, false);
    InsertCarts(db, FIRST_ADVERT_CART, adverts, true);
    db.Commit();
  }

  static void InsertCarts(TDbConnection &ADb, int AFirst, int ACount, bool AAdverts)
  {
    const QString cartRow = QStringLiteral("(?, ?, ?, ?, ?, ?, ?, ?)");
    const QString ruleRow = QStringLiteral("(?, ?, ?, ?, ?)");
    for (int start = 0; start < ACount; start += ROWS_PER_INSERT) {
      const int rows = std::min(ROWS_PER_INSERT, ACount - start);
      QStringList cartRows, ruleRows;
      for (int i = 0; i < rows; ++i) {
        cartRows.append(cartRow);
        ruleRows.append(ruleRow);
      }
      TDbQuery carts(ADb, QStringLiteral("INSERT INTO carts (id, title, artist, file_path, duration_sec, "
                                         "outro_marker_sec, song_rating, allow_scheduling) VALUES ") +
                              cartRows.join(QStringLiteral(", ")));
      for (int i = 0; i < rows; ++i) {
        const int id = AFirst + start + i;
        QSqlQuery &q = carts.Raw(); // positional values, in column order
        q.addBindValue(id);
        q.addBindValue(QStringLiteral("Title %1").arg(id));
        q.addBindValue(QStringLiteral("Artist %1").arg(id % 997));
        q.addBindValue(QStringLiteral("%1.wav").arg(id));
        q.addBindValue(AAdverts ? 30 : 150 + id % 120);
        q.addBindValue(AAdverts ? 0.0 : 140.5);
        q.addBindValue(QString(QChar(u'A' + id % 6)));
        q.addBindValue(AAdverts || id % 50 != 0 ? 1 : 0);
      }
      carts.Exec();
      if (!AAdverts)
        continue;
      TDbQuery rules(ADb, QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser, requested_grid, "
                                         "band_a_plays, repeat_delay_minutes) VALUES ") +
                              ruleRows.join(QStringLiteral(", ")));
      for (int i = 0; i < rows; ++i) {
        const int id = AFirst + start + i;
        QSqlQuery &q = rules.Raw();
        q.addBindValue(id);
        q.addBindValue(QStringLiteral("Advertiser %1").arg(id % 40));
        q.addBindValue(QStringLiteral("1,,2,,X") + QString(163, QLatin1Char(',')));
        q.addBindValue(id % 3);
        q.addBindValue(20);
      }
      rules.Exec();
    }
  }

  bench::TBenchDatabase FDatabase;
};

// Filling 100,000 carts takes a while, and Google Benchmark calls a benchmark function more
// than once: each library is made once and kept until main ends.
QMap<QPair<int, int>, std::shared_ptr<TBenchLibrary>> GLibraries;

std::shared_ptr<TBenchLibrary> Library(TDatabaseEngine AEngine, int ACartCount)
{
  const QPair<int, int> key(int(AEngine), ACartCount);
  if (!GLibraries.contains(key))
    GLibraries.insert(key, std::make_shared<TBenchLibrary>(AEngine, ACartCount));
  return GLibraries.value(key);
}

template <typename TWork> void Run(benchmark::State &AState, TWork AWork)
{
  const auto engine = static_cast<TDatabaseEngine>(AState.range(0));
  const int cartCount = int(AState.range(1));
  AState.SetLabel(engine == deMySQL ? "MariaDB" : "SQLite");
  const auto library = Library(engine, cartCount);
  if (!library->Ready()) {
    AState.SkipWithError("MariaDB is not configured (TARVO_TEST_MYSQL_PORT)");
    return;
  }
  TDbConnection db = library->Open();
  for (auto _ : AState)
    AWork(db);
  AState.SetItemsProcessed(AState.iterations() * cartCount);
}

void BM_LoadCartLibrary(benchmark::State &AState)
{
  Run(AState, [](TDbConnection &ADb) {
    TCartArray carts;
    LoadCartLibrary(ADb, carts);
    benchmark::DoNotOptimize(carts.size());
  });
}

// The bare read: the same join, every column of every row fetched, nothing resolved.
void BM_BareJoinRead(benchmark::State &AState)
{
  Run(AState, [](TDbConnection &ADb) {
    TDbQuery query(ADb);
    query.Exec(QStringLiteral("SELECT c.*, a.* FROM carts c LEFT JOIN advert_rules a ON a.cart_id = c.id "
                              "WHERE c.allow_scheduling <> 0 ORDER BY c.id"));
    const int columns = query.Raw().record().count();
    qint64 touched = 0;
    while (query.Next())
      for (int i = 0; i < columns; ++i)
        touched += query.Value(i).isNull() ? 0 : 1;
    benchmark::DoNotOptimize(touched);
  });
}

void Sizes(benchmark::internal::Benchmark *ABench)
{
  for (int engine : {int(deSQLite), int(deMySQL)})
    for (int count : {10000, 100000})
      ABench->Args({engine, count});
  ABench->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_BareJoinRead)->Apply(Sizes);
BENCHMARK(BM_LoadCartLibrary)->Apply(Sizes);

int main(int argc, char **argv)
{
  QTemporaryDir root; // a private data root: Tarvo.ini names the bench database
  qputenv("LOCALAPPDATA", root.path().toLocal8Bit());
  // The MariaDB databases are dropped while the application still stands.
  return tarvo::bench::RunDatabaseBenchmarks(argc, argv, [] { GLibraries.clear(); });
}
