// The cart editor's waveform: one repaint reduces the whole sound to a minimum and maximum
// per pixel column and channel. It runs on every edit change and on every 100 ms tick of a
// playing preview, so it must stay far below that tick for a long song. The baseline is one
// plain pass over the same samples (a sum), the least any repaint must cost.

#include "WavBytes.h"
#include "uCartEditState.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

using namespace tarvo;

namespace {

// Five minutes of stereo at 44100 Hz.
const std::vector<std::int16_t> &Song()
{
  static const std::vector<std::int16_t> samples = test::StereoTone(5 * 60 * 44100, 44100, 440, 12000, 660, 9000);
  return samples;
}

constexpr int PAINT_BOX_WIDTH = 1494; // the waveform's width in the editor at its design size

void BM_WaveColumnsFiveMinuteSong(benchmark::State &AState)
{
  const std::vector<std::int16_t> &s = Song();
  for (auto _ : AState)
    benchmark::DoNotOptimize(ComputeWaveColumns(s.data(), std::uint32_t(s.size() / 2), 2, PAINT_BOX_WIDTH));
}
BENCHMARK(BM_WaveColumnsFiveMinuteSong)->Unit(benchmark::kMillisecond);

void BM_BaselineSumPass(benchmark::State &AState)
{
  const std::vector<std::int16_t> &s = Song();
  for (auto _ : AState) {
    std::int64_t sum = 0;
    for (const std::int16_t v : s)
      sum += v;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BaselineSumPass)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
