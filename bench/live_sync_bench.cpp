// The live sync, which the user-interface thread runs every 500 ms in live mode: one run of the
// live engine (UpdateNowNextFromDB) over a day log of three days with a row every five minutes
// (288 rows a day, so 576 rows in its two-day window), in the steady state where the current
// row plays and the next one waits in the other music slot; and the read of those rows alone.
// The baseline, measured in the same run, is the least any data operation does: open the
// configured database and run one trivial query.
//
// MariaDB is reached through TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD (scripts/test-servers.sh);
// without them its benchmarks are skipped.

#include "../tests/audio/FakeSoundLibrary.h"
#include "BenchDatabase.h"
#include "WavBytes.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uConsolePlayout.h"
#include "uLiveMode.h"
#include "uLogger.h"
#include "uScheduleItems.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace tarvo;
using tarvo::bench::TBenchDatabase;

namespace {

constexpr int CARTS = 200;
constexpr int ROW_STEP_SEC = 300;

const TDateTime NOW = TDateTime::FromParts(2024, 3, 4, 10, 2, 30);

// Carts 1..CARTS sharing one short sound; rows from the day before to the day after NOW.
void FillDayLog()
{
  const QString file = AppMediaFolder() + QStringLiteral("/bench.wav");
  tarvo::test::WriteBytes(file, tarvo::test::Pcm16Wav(std::vector<std::int16_t>(100 * 400, 200), 1, 100));
  for (int id = 1; id <= CARTS; ++id) {
    TCartMetaDef cart;
    cart.ID = id;
    cart.Title = QStringLiteral("Title %1").arg(id);
    cart.Artist = QStringLiteral("Artist %1").arg(id);
    cart.ItemType = id % 10 == 0 ? QStringLiteral("jingle") : QStringLiteral("song");
    cart.EndMode = QStringLiteral("smart_cut");
    cart.DurationSec = 320;
    cart.OutroMarkerSec = ROW_STEP_SEC;
    cart.IntroStartSec = 2;
    cart.FilePath = file;
    SaveCartMeta(cart);
  }
  TDbConnection db = OpenConfiguredDatabase();
  const TDateTime first = NOW.DateOnly().AddDays(-1);
  for (int i = 0; i < 3 * 86400 / ROW_STEP_SEC; ++i) {
    TScheduleItemDef item;
    item.StartTime = first.AddSecs(static_cast<std::int64_t>(i) * ROW_STEP_SEC);
    item.CartID = 1 + i % CARTS;
    item.ItemType = item.CartID % 10 == 0 ? QStringLiteral("jingle") : QStringLiteral("song");
    item.Title = QStringLiteral("Title %1").arg(item.CartID);
    item.Artist = QStringLiteral("Artist %1").arg(item.CartID);
    item.DurationSec = ROW_STEP_SEC;
    item.SourceDurationSec = ROW_STEP_SEC;
    StoreScheduleItemInternal(db, item);
  }
  db.Commit();
}

template <typename TWork> void Run(benchmark::State &AState, TWork AWork)
{
  const auto engine = static_cast<TDatabaseEngine>(AState.range(0));
  AState.SetLabel(engine == deMySQL ? "MariaDB" : "SQLite");
  TBenchDatabase database(engine);
  if (!database.Ready()) {
    AState.SkipWithError("MariaDB is not configured (TARVO_TEST_MYSQL_PORT)");
    return;
  }
  FillDayLog();
  AWork(AState);
}

void BM_OpenAndQuery(benchmark::State &AState)
{
  Run(AState, [](benchmark::State &AStateIn) {
    for (auto _ : AStateIn) {
      TDbConnection db = OpenConfiguredDatabase();
      benchmark::DoNotOptimize(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM clocks")));
    }
  });
}

void BM_LoadLiveScheduleItems(benchmark::State &AState)
{
  Run(AState, [](benchmark::State &AStateIn) {
    for (auto _ : AStateIn)
      benchmark::DoNotOptimize(LoadLiveScheduleItems(NOW));
  });
}

void BM_LiveSync(benchmark::State &AState)
{
  Run(AState, [](benchmark::State &AStateIn) {
    TFixedClock clock(NOW);
    TScopedClock clockScope(&clock);
    tarvo::test::TFakeSoundLibrary lib;
    TScopedSoundLibrary libScope(&lib);
    TConsolePlayout playout;
    TPlayerSlots slots(playout);
    TLiveMode live(slots, [] { return 0; });
    slots.SetLive(&live);
    live.btnLiveClick(); // loads and starts the current row, prepares the next
    if (!slots.Slot(1).PlayerIsPlaying || slots.Slot(2).PlayerCart == 0) {
      AStateIn.SkipWithError("live mode did not reach its steady state");
      return;
    }
    for (auto _ : AStateIn)
      live.SyncLivePlayers(NOW);
    AStateIn.counters["rows"] = static_cast<double>(LoadLiveScheduleItems(NOW).size());
  });
}

} // namespace

BENCHMARK(BM_OpenAndQuery)->Arg(deSQLite)->Arg(deMySQL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadLiveScheduleItems)->Arg(deSQLite)->Arg(deMySQL)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LiveSync)->Arg(deSQLite)->Arg(deMySQL)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv) { return tarvo::bench::RunDatabaseBenchmarks(argc, argv); }
