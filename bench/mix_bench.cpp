// The on-air mix: one 256-frame block of the engine's callback with four stereo players
// playing, against the real-time budget of one block at 44100 Hz (256 / 44100 s = 5.805 ms).
// Each block is timed on its own, so the counters give the mean and the 99th percentile
// per block; budget_pct is the p99 as a share of the budget. The same mix at rate 1.0 runs
// beside it, and so does the bare mix of the four players without the engine around it
// (no callback, no locks, no listener): the engine's cost is its block time over that one.
// The fading case has every player inside a fade, so each sample gets a gain of its own
// (the ramp by position): its block time over the varispeed case's is what smooth fades cost.

#include "WavBytes.h"
#include "uAudioEngine.h"
#include "uPlayerMix.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <numeric>

using namespace tarvo;

namespace {

constexpr double BLOCK_BUDGET_US = 256.0 / 44100.0 * 1e6;

// Ten seconds of a stereo tone pair per file, written once.
const QString &ToneFile()
{
  static QTemporaryDir dir;
  static const QString name = [] {
    const QString file = dir.path() + QStringLiteral("/tone.wav");
    test::WriteBytes(file, test::Pcm16Wav(test::StereoTone(10 * 44100, 44100, 440, 12000, 660, 9000), 2, 44100));
    return file;
  }();
  return name;
}

using TBlockMixer = std::function<void(std::int16_t *AOut)>;

void MixFourPlayers(benchmark::State &AState, const std::array<double, 4> &ARates, bool AThroughEngine,
                    bool AFading = false)
{
  TMode2Engine engine;
  engine.Configure(44100, 2);
  std::array<std::unique_ptr<TPlayerContext>, 4> players;
  std::array<TPlayerContext *, 4> bare{};
  for (int i = 0; i < 4; ++i) {
    players[i] = std::make_unique<TPlayerContext>();
    if (!players[i]->LoadWav(ToneFile())) {
      AState.SkipWithError("tone file did not load");
      return;
    }
    players[i]->SetPlaybackRate(ARates[i]);
    players[i]->SetOutputGain(0.5);
    players[i]->SeekToFrame(static_cast<std::uint32_t>(i * 10007)); // not in step
    if (AFading) // the whole file is one fade in and out: every block ramps
      players[i]->SetFades({true, 0, 5 * 44100.0, true, 5 * 44100.0, 10 * 44100.0});
    players[i]->Start();
    engine.RegisterPlayer(i + 1, players[i].get());
    bare[i] = players[i].get();
  }
  std::vector<std::int32_t> mix(256 * 2);
  const TBlockMixer mixBlock = AThroughEngine ? TBlockMixer([&engine](std::int16_t *AOut) {
    TMode2Engine::Mode2Callback(nullptr, AOut, 256, nullptr, 0, &engine);
  })
                                              : TBlockMixer([&bare, &mix, frame = std::uint64_t{0}](
                                                                    std::int16_t *AOut) mutable {
                                                  MixPlayersToPCM16(bare, mix, AOut, 256, 2, 44100, frame);
                                                  frame += 256;
                                                });

  std::vector<std::int16_t> out(256 * 2);
  std::vector<double> blockUs;
  blockUs.reserve(1 << 20);
  for (auto _ : AState) {
    const auto t0 = std::chrono::steady_clock::now();
    mixBlock(out.data());
    const auto t1 = std::chrono::steady_clock::now();
    blockUs.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    benchmark::DoNotOptimize(out.data());
    for (auto &p : players)
      if (!p->GetIsPlaying()) {
        AState.PauseTiming();
        p->Start(); // from the end: back to frame 0
        AState.ResumeTiming();
      }
  }
  for (int i = 1; i <= 4; ++i)
    engine.RegisterPlayer(i, nullptr);

  if (blockUs.empty())
    return;
  std::sort(blockUs.begin(), blockUs.end());
  const double mean = std::accumulate(blockUs.begin(), blockUs.end(), 0.0) / static_cast<double>(blockUs.size());
  const double p99 = blockUs[std::min(blockUs.size() - 1, static_cast<std::size_t>(blockUs.size() * 0.99))];
  AState.counters["mean_us"] = mean;
  AState.counters["p99_us"] = p99;
  AState.counters["max_us"] = blockUs.back();
  AState.counters["budget_pct"] = 100.0 * p99 / BLOCK_BUDGET_US;
}

void BM_Mode2Block_FourStereoPlayersVarispeed(benchmark::State &AState)
{
  MixFourPlayers(AState, {0.94, 1.03, 1.0625, 1.25}, true);
}
BENCHMARK(BM_Mode2Block_FourStereoPlayersVarispeed);

void BM_Mode2Block_FourStereoPlayersRate1(benchmark::State &AState)
{
  MixFourPlayers(AState, {1.0, 1.0, 1.0, 1.0}, true);
}
BENCHMARK(BM_Mode2Block_FourStereoPlayersRate1);

void BM_Mode2Block_FourStereoPlayersVarispeedFading(benchmark::State &AState)
{
  MixFourPlayers(AState, {0.94, 1.03, 1.0625, 1.25}, true, true);
}
BENCHMARK(BM_Mode2Block_FourStereoPlayersVarispeedFading);

void BM_BareMix_FourStereoPlayersVarispeed(benchmark::State &AState)
{
  MixFourPlayers(AState, {0.94, 1.03, 1.0625, 1.25}, false);
}
BENCHMARK(BM_BareMix_FourStereoPlayersVarispeed);

} // namespace

BENCHMARK_MAIN();
