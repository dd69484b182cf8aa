// The cart editor on a one-hour stereo WAV (44100 Hz, 635 MB): how long opening it holds the
// window thread (building the dialog and its first paint), the longest single stall of the
// window thread until the waveform shows, and one repaint of the waveform once it shows.
// The "CPU" column is the window thread's own time, the fairer figure on a busy machine.
// Baselines from the same run: reading the whole file once (the least a first sight of the
// waveform can cost, wherever it runs) and one plain pass over its samples (what a repaint
// that walks the sound costs at the least).
//
// Needs no server: an SQLite station in a private data root, a preview that plays nothing,
// and the offscreen display.

#include "BenchDatabase.h"
#include "uAppPaths.h"
#include "uCartEditForm.h"
#include "uCartStore.h"
#include "uMediaPreview.h"
#include "uWavWriter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>
#include <vector>

using namespace tarvo;

namespace {

constexpr int CART = 1;
constexpr int SECONDS = 3600;
constexpr int RATE = 44100;

// A preview that opens anything and plays nothing: the waveform alone is measured.
class TSilentPreview : public IMediaPreview {
public:
  bool Open(const QString &) override { return true; }
  std::int64_t LengthMs() const override { return std::int64_t(SECONDS) * 1000; }
  bool Play(std::int64_t) override { return true; }
  void Pause() override {}
  void Stop() override {}
  void Seek(std::int64_t) override {}
  std::int64_t PositionMs() const override { return 0; }
  bool IsPlaying() const override { return false; }
  void Close() override {}
};

QString OneHourWav()
{
  static const QString file = [] {
    const QString path = AppMediaFolder() + QStringLiteral("/1.wav");
    // One second of a stereo ramp, written 3600 times: the file is made in a few seconds.
    std::vector<std::int16_t> second(std::size_t(RATE) * 2);
    for (std::size_t i = 0; i < second.size(); ++i)
      second[i] = static_cast<std::int16_t>((i * 37) % 60000 - 30000);
    const std::uint32_t dataBytes = std::uint32_t(second.size() * 2) * SECONDS;
    WritePCM16WavFile(path, second.data(), 0, RATE, 2); // the header of an empty file
    QFile f(path);
    f.open(QIODevice::ReadWrite);
    f.seek(40);
    const char size[4] = {char(dataBytes & 0xFF), char((dataBytes >> 8) & 0xFF), char((dataBytes >> 16) & 0xFF),
                          char(dataBytes >> 24)};
    f.write(size, 4);
    f.seek(4);
    const std::uint32_t riff = dataBytes + 36;
    const char riffSize[4] = {char(riff & 0xFF), char((riff >> 8) & 0xFF), char((riff >> 16) & 0xFF), char(riff >> 24)};
    f.write(riffSize, 4);
    f.seek(44);
    for (int s = 0; s < SECONDS; ++s)
      f.write(reinterpret_cast<const char *>(second.data()), qint64(second.size() * 2));
    return path;
  }();
  return file;
}

struct TStation {
  TStation() : Db(deSQLite)
  {
    TCartMetaDef cart;
    cart.ID = CART;
    cart.Title = QStringLiteral("One hour");
    cart.FilePath = QFileInfo(OneHourWav()).fileName();
    SaveCartMeta(cart);
  }
  bench::TBenchDatabase Db;
  TScopedMediaPreviewFactory Previews{[] { return std::make_unique<TSilentPreview>(); }};
};

TStation &Station()
{
  static TStation station;
  return station;
}

// CPU time of the calling thread in ms: unlike the clock on the wall, it does not count the
// time this shared machine gives to other programs.
double ThreadCpuMs()
{
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs the window thread's queue until AReady holds; the longest single turn of it, in ms of
// the window thread's CPU time.
double LongestStallUntil(const std::function<bool()> &AReady)
{
  double longest = 0;
  while (!AReady()) {
    const double start = ThreadCpuMs();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    longest = std::max(longest, ThreadCpuMs() - start);
  }
  return longest;
}

void PaintWaveform(TCartEditForm &AForm, QImage &AImage)
{
  QPainter painter(&AImage);
  AForm.WavePaint(painter, AImage.width(), AImage.height());
}

void BM_EditorOpenOneHour(benchmark::State &AState)
{
  Station();
  double stall = 0;
  for (auto _ : AState) {
    AState.PauseTiming();
    QCoreApplication::processEvents();
    AState.ResumeTiming();
    auto form = std::make_unique<TCartEditForm>(nullptr, CART);
    form->resize(1870, 1100);
    form->show(); // lays the controls out at that size
    QImage box(form->pbWaveform->size(), QImage::Format_RGB32);
    PaintWaveform(*form, box);
    AState.PauseTiming();
    stall = std::max(stall, LongestStallUntil([&] { return form->WaveformShown(); }));
    form.reset();
    AState.ResumeTiming();
  }
  AState.counters["longest_stall_ms"] = stall;
}
BENCHMARK(BM_EditorOpenOneHour)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EditorRepaintOneHour(benchmark::State &AState)
{
  Station();
  TCartEditForm form(nullptr, CART);
  form.resize(1870, 1100);
  form.show();
  LongestStallUntil([&] { return form.WaveformShown(); });
  QImage box(form.pbWaveform->size(), QImage::Format_RGB32);
  PaintWaveform(form, box);
  LongestStallUntil([&] { return form.WaveformShown(); }); // the box's own width, once
  for (auto _ : AState)
    PaintWaveform(form, box);
  AState.counters["width_px"] = box.width();
}
BENCHMARK(BM_EditorRepaintOneHour)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BaselineReadTheFile(benchmark::State &AState)
{
  Station();
  for (auto _ : AState) {
    QFile f(OneHourWav());
    f.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(f.readAll().size());
  }
}
BENCHMARK(BM_BaselineReadTheFile)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BaselineSumPass(benchmark::State &AState)
{
  const std::vector<std::int16_t> samples(std::size_t(SECONDS) * RATE * 2, 3);
  for (auto _ : AState) {
    std::int64_t sum = 0;
    for (const std::int16_t v : samples)
      sum += v;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BaselineSumPass)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char **argv)
{
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
