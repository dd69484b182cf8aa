// The waveform picture of a freshly loaded sound: one pass over a four-minute stereo file for
// a 384-pixel box, against the standard library's min/max pass (std::minmax_element) over the
// same samples as this machine's baseline. The picture is worked out once per load and box
// size; every later repaint only draws the cached lines.

#include "uWaveform.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

using namespace tarvo;

namespace {

constexpr std::size_t FRAMES = 4 * 60 * 44100;
constexpr int CHANNELS = 2;

const std::vector<std::int16_t> &Samples()
{
  static const std::vector<std::int16_t> samples = [] {
    std::vector<std::int16_t> s(FRAMES * CHANNELS);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> value(-32768, 32767);
    for (auto &v : s)
      v = static_cast<std::int16_t>(value(random));
    return s;
  }();
  return samples;
}

void BM_WaveformLines(benchmark::State &AState)
{
  const auto &s = Samples();
  for (auto _ : AState)
    benchmark::DoNotOptimize(WaveformLines(s.data(), FRAMES, CHANNELS, 384, 90));
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * s.size() * sizeof(std::int16_t)));
}

void BM_MinMaxBaseline(benchmark::State &AState)
{
  const auto &s = Samples();
  for (auto _ : AState)
    benchmark::DoNotOptimize(std::minmax_element(s.begin(), s.end()));
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations() * s.size() * sizeof(std::int16_t)));
}

} // namespace

BENCHMARK(BM_MinMaxBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WaveformLines)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
