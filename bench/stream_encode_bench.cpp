// The stream's encode path against direct calls of the same libraries on the same input,
// and how long the audio thread waits in EnqueuePCM while the stream thread works.
//
// Ratios are printed at the end: our path's time over the direct calls' time, both measured
// in this run. Run: build/bench/b_stream_encode_bench [--benchmark_repetitions=5]
#include "../tests/audio/StreamTestSupport.h"
#include "uAudioEncoder.h"
#include "uStreamClient.h"

#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <random>

using namespace tarvo;

namespace {

constexpr int RATE = 44100;
constexpr int CHANNELS = 2;
constexpr int SECONDS = 10;
// The stream thread hands the encoder at most 64 KiB of PCM per pass.
constexpr int CHUNK_FRAMES = static_cast<int>(TIcecastPCMStreamer::CHUNK_BYTES / (CHANNELS * 2));

// Ten seconds of programme-like stereo: two tones and a little noise, different per channel.
const std::vector<std::int16_t> &Programme()
{
  static const std::vector<std::int16_t> pcm = [] {
    std::vector<std::int16_t> v(static_cast<std::size_t>(RATE) * SECONDS * CHANNELS);
    std::mt19937 rng(7);
    std::normal_distribution<double> noise(0.0, 600.0);
    for (std::size_t i = 0; i < v.size() / 2; ++i) {
      const double t = static_cast<double>(i) / RATE;
      const double a = 9000 * std::sin(2 * M_PI * 220 * t) + 4000 * std::sin(2 * M_PI * 3300 * t);
      v[2 * i] = static_cast<std::int16_t>(std::clamp(a + noise(rng), -32768.0, 32767.0));
      v[2 * i + 1] = static_cast<std::int16_t>(std::clamp(0.8 * a + noise(rng), -32768.0, 32767.0));
    }
    return v;
  }();
  return pcm;
}

void SetBytes(benchmark::State &AState)
{
  AState.SetBytesProcessed(static_cast<std::int64_t>(AState.iterations()) *
                           static_cast<std::int64_t>(Programme().size() * 2));
}

void BM_Mp3_Ours(benchmark::State &AState)
{
  TAudioEncoderRef enc = CreateEncoder(safMP3, RATE, CHANNELS, 128);
  std::vector<std::uint8_t> out(TIcecastPCMStreamer::ENCODED_BUFFER_BYTES);
  const auto &pcm = Programme();
  const int frames = static_cast<int>(pcm.size() / CHANNELS);
  for (auto _ : AState)
    for (int at = 0; at < frames; at += CHUNK_FRAMES)
      benchmark::DoNotOptimize(enc->EncodePCM16Interleaved(pcm.data() + static_cast<std::size_t>(at) * CHANNELS,
                                                           std::min(CHUNK_FRAMES, frames - at), out.data(),
                                                           static_cast<int>(out.size())));
  SetBytes(AState);
}

void BM_Mp3_Direct(benchmark::State &AState)
{
  QString error;
  auto lame = LoadLameLibrary(error);
  lame_global_flags *gfp = lame->lame_init();
  lame->lame_set_in_samplerate(gfp, RATE);
  lame->lame_set_num_channels(gfp, CHANNELS);
  lame->lame_set_brate(gfp, 128);
  lame->lame_set_quality(gfp, 5);
  lame->lame_init_params(gfp);
  std::vector<std::uint8_t> out(TIcecastPCMStreamer::ENCODED_BUFFER_BYTES);
  std::vector<std::int16_t> pcm = Programme(); // the library takes a non-const pointer
  const int frames = static_cast<int>(pcm.size() / CHANNELS);
  for (auto _ : AState)
    for (int at = 0; at < frames; at += CHUNK_FRAMES)
      benchmark::DoNotOptimize(lame->lame_encode_buffer_interleaved(
          gfp, pcm.data() + static_cast<std::size_t>(at) * CHANNELS, std::min(CHUNK_FRAMES, frames - at), out.data(),
          static_cast<int>(out.size())));
  lame->lame_close(gfp);
  SetBytes(AState);
}

void BM_Aac_Ours(benchmark::State &AState)
{
  const int kbps = static_cast<int>(AState.range(0));
  TAudioEncoderRef enc = CreateEncoder(safAAC, RATE, CHANNELS, kbps);
  std::vector<std::uint8_t> out(TIcecastPCMStreamer::ENCODED_BUFFER_BYTES);
  const auto &pcm = Programme();
  const int frames = static_cast<int>(pcm.size() / CHANNELS);
  for (auto _ : AState)
    for (int at = 0; at < frames; at += CHUNK_FRAMES)
      benchmark::DoNotOptimize(enc->EncodePCM16Interleaved(pcm.data() + static_cast<std::size_t>(at) * CHANNELS,
                                                           std::min(CHUNK_FRAMES, frames - at), out.data(),
                                                           static_cast<int>(out.size())));
  SetBytes(AState);
}

// The library's own loop: one frame at a time straight from the input, no cache.
void BM_Aac_Direct(benchmark::State &AState)
{
  const int kbps = static_cast<int>(AState.range(0));
  QString error;
  auto fdk = LoadFdkAacLibrary(error);
  HANDLE_AACENCODER h = nullptr;
  fdk->aacEncOpen(&h, 0, CHANNELS);
  fdk->aacEncoder_SetParam(h, AACENC_AOT, kbps <= HE_AAC_V2_MAX_KBPS ? AOT_PS : AOT_SBR);
  fdk->aacEncoder_SetParam(h, AACENC_SAMPLERATE, RATE);
  fdk->aacEncoder_SetParam(h, AACENC_CHANNELMODE, MODE_2);
  fdk->aacEncoder_SetParam(h, AACENC_CHANNELORDER, 1);
  fdk->aacEncoder_SetParam(h, AACENC_BITRATE, static_cast<UINT>(kbps) * 1000u);
  fdk->aacEncoder_SetParam(h, AACENC_TRANSMUX, TT_MP4_ADTS);
  fdk->aacEncoder_SetParam(h, AACENC_AFTERBURNER, 1);
  fdk->aacEncEncode(h, nullptr, nullptr, nullptr, nullptr);
  AACENC_InfoStruct info{};
  fdk->aacEncInfo(h, &info);
  const int frameSamples = static_cast<int>(info.frameLength) * CHANNELS;
  std::vector<std::uint8_t> out(TIcecastPCMStreamer::ENCODED_BUFFER_BYTES);
  const auto &pcm = Programme();
  for (auto _ : AState) {
    for (std::size_t at = 0; at + static_cast<std::size_t>(frameSamples) <= pcm.size(); at += frameSamples) {
      void *in = const_cast<std::int16_t *>(pcm.data() + at);
      INT inId = IN_AUDIO_DATA, inSize = frameSamples * 2, inEl = 2;
      void *o = out.data();
      INT outId = OUT_BITSTREAM_DATA, outSize = static_cast<INT>(out.size()), outEl = 1;
      AACENC_BufDesc inDesc{1, &in, &inId, &inSize, &inEl};
      AACENC_BufDesc outDesc{1, &o, &outId, &outSize, &outEl};
      AACENC_InArgs inArgs{frameSamples, 0};
      AACENC_OutArgs outArgs{};
      benchmark::DoNotOptimize(fdk->aacEncEncode(h, &inDesc, &outDesc, &inArgs, &outArgs));
    }
  }
  fdk->aacEncClose(&h);
  SetBytes(AState);
}

// A streamer connected to a local sink that takes everything, for the EnqueuePCM figures;
// with AStart false its thread never runs, which gives the baseline: the same calls with
// nobody else taking the lock.
struct TStreamingRig {
  test::TFakeSourceServer Server{[](int) { return test::TFakeSourceServer::TBehaviour(); }};
  TIcecastPCMStreamer Streamer;
  explicit TStreamingRig(TStreamAudioFormat AFormat, bool AStart = true)
  {
    Streamer.Configure(QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(Server.Port()), QStringLiteral("/live"),
                       QStringLiteral("source"), QStringLiteral("pw"), RATE, CHANNELS, AFormat, 128);
    if (!AStart)
      return;
    Streamer.Start();
    test::WaitFor([&] { return Streamer.GetState() == ssConnected; });
  }
};

// One 256-frame block per call, as fast as possible: the queue fills and trims while the
// stream thread takes chunks out under the same lock.
void BM_EnqueuePCM_Flood(benchmark::State &AState)
{
  TStreamingRig rig(safMP3);
  const std::vector<std::int16_t> block = test::MakeTone(256, CHANNELS, 1000.0, 10000.0);
  std::int64_t longest = 0;
  for (auto _ : AState) {
    const auto t0 = std::chrono::steady_clock::now();
    rig.Streamer.EnqueuePCM(block.data(), 256, CHANNELS);
    longest = std::max<std::int64_t>(
        longest, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
  }
  AState.counters["longest_us"] = static_cast<double>(longest) / 1000.0;
  rig.Streamer.Disconnect();
}

// Ten seconds of blocks at the audio callback's pace while the stream encodes and sends
// (argument: the format; -1: no stream thread, the baseline).
void BM_EnqueuePCM_Paced(benchmark::State &AState)
{
  const bool streaming = AState.range(0) >= 0;
  const auto format = streaming ? static_cast<TStreamAudioFormat>(AState.range(0)) : safMP3;
  for (auto _ : AState) {
    TStreamingRig rig(format, streaming);
    std::vector<std::int64_t> waits;
    waits.reserve(RATE * SECONDS / 256 + 16);
    constexpr int frames = 256;
    const auto period = std::chrono::nanoseconds(1000000000LL * frames / RATE);
    auto next = std::chrono::steady_clock::now();
    for (long start = 0; start < static_cast<long>(RATE) * SECONDS; start += frames) {
      const std::vector<std::int16_t> block = test::MakeTone(frames, CHANNELS, 1000.0, 10000.0, RATE, start);
      const auto t0 = std::chrono::steady_clock::now();
      rig.Streamer.EnqueuePCM(block.data(), frames, CHANNELS);
      waits.push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count());
      next += period;
      std::this_thread::sleep_until(next);
    }
    rig.Streamer.Disconnect();
    std::sort(waits.begin(), waits.end());
    AState.counters["median_us"] = static_cast<double>(waits[waits.size() / 2]) / 1000.0;
    AState.counters["p99_us"] = static_cast<double>(waits[waits.size() * 99 / 100]) / 1000.0;
    AState.counters["p999_us"] = static_cast<double>(waits[waits.size() * 999 / 1000]) / 1000.0;
    AState.counters["longest_us"] = static_cast<double>(waits.back()) / 1000.0;
    AState.counters["sent_kB"] = static_cast<double>(rig.Server.AudioBytes()) / 1000.0;
  }
}

BENCHMARK(BM_Mp3_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mp3_Direct)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aac_Ours)->Arg(48)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Aac_Direct)->Arg(48)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnqueuePCM_Flood);
BENCHMARK(BM_EnqueuePCM_Paced)->Arg(-1)->Arg(safMP3)->Arg(safAAC)->Iterations(1)->Unit(benchmark::kMillisecond);

// Prints the console report, then each "_Ours" time over its "_Direct" partner's.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run> &ARuns) override
  {
    ConsoleReporter::ReportRuns(ARuns);
    // With repetitions, the median stands for the benchmark.
    for (const Run &r : ARuns)
      if ((r.run_type == Run::RT_Iteration && r.repetitions <= 1) ||
          (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median"))
        FTimes[r.run_name.str()] = r.GetAdjustedCPUTime();
  }
  void Finalize() override
  {
    ConsoleReporter::Finalize();
    for (const auto &[name, ours] : FTimes) {
      const auto pos = name.find("_Ours");
      if (pos == std::string::npos)
        continue;
      std::string direct = name;
      direct.replace(pos, 5, "_Direct");
      const auto it = FTimes.find(direct);
      if (it != FTimes.end() && it->second > 0)
        std::printf("ratio %s / %s = %.3f\n", name.c_str(), direct.c_str(), ours / it->second);
    }
  }

private:
  std::map<std::string, double> FTimes;
};

} // namespace

int main(int argc, char **argv)
{
  // The streamer logs; keep its lines out of the user's data folder.
  QTemporaryDir data;
  qputenv("LOCALAPPDATA", data.path().toLocal8Bit());
  benchmark::Initialize(&argc, argv);
  TRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
