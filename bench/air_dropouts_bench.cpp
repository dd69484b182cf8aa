// The air output over a long run, heard where a listener hears it: the console's core goes live
// over a day log of tone carts played back to back (no fades: a song cut at its Extro Start, a
// jingle to the end of its file, a song that plays in full), on the system's default output
// (the PulseAudio test sink), while the sink's monitor is recorded. Then every run of digital
// silence in the recording is counted and placed: at a hand-over between two rows, or inside a
// row. Run it with the machine loaded (a build beside it) to see whether the output keeps its
// deadlines.
//
//   b_air_dropouts_bench [SECONDS]     (default 300; PULSE_SERVER names the test server)
//
// Prints one line per run of silence and a summary; exits 1 when the recording is unusable.

#include "WavBytes.h"
#include "uAppPaths.h"
#include "uAudioEngine.h"
#include "uCartStore.h"
#include "uConsole.h"
#include "uDatabaseConfig.h"
#include "uLogger.h"
#include "uScheduleItems.h"
#include "uStationSchema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

using namespace tarvo;

namespace {

constexpr int RATE = 44100;
constexpr double AMPLITUDE = 6000;
// A run of this many samples that are all exactly zero is a dropout (a sine of this level
// has no two zero samples in a row).
constexpr int SILENT_SAMPLES = 3;

struct TToneCart {
  int ID;
  const char *Type;
  const char *EndMode;
  double Hz;
  int PlaySec;   // what it plays
  int FileSec;   // what its file holds
  int OutroSec;  // its Extro Start (0: none)
};

const TToneCart CARTS[] = {
    {901, "song", "smart_cut", 440, 7, 8, 7},   // cut at its Extro Start: ends by position
    {902, "jingle", "play_full", 587, 3, 3, 0}, // ends with its file
    {903, "song", "play_full", 659, 6, 6, 0},   // ends with its file
    {904, "song", "smart_cut", 880, 5, 6, 5},
};

QByteArray ToneWav(double AHz, int ASeconds)
{
  return test::Pcm16Wav(test::StereoTone(ASeconds * RATE, RATE, AHz, AMPLITUDE, AHz, AMPLITUDE), 2, RATE);
}

// The log: the carts in turn from AStart for ASeconds. The starts of the rows, as seconds from
// AStart, go to AStarts.
void MakeLog(const TDateTime &AStart, int ASeconds, std::vector<double> &AStarts)
{
  for (const TToneCart &tone : CARTS) {
    TCartMetaDef cart;
    cart.ID = tone.ID;
    cart.Title = QStringLiteral("Tone %1").arg(tone.Hz);
    cart.ItemType = QString::fromLatin1(tone.Type);
    cart.EndMode = QString::fromLatin1(tone.EndMode);
    cart.DurationSec = tone.FileSec;
    cart.OutroMarkerSec = tone.OutroSec;
    cart.AllowTimeStretch = false;
    SaveCartMeta(cart);
    if (!test::WriteBytes(AppMediaFolder() + QStringLiteral("/%1.wav").arg(tone.ID), ToneWav(tone.Hz, tone.FileSec)))
      throw std::runtime_error("cannot write a tone file");
  }
  TDbConnection db = OpenConfiguredDatabase();
  int at = 0;
  for (int i = 0; at < ASeconds; ++i) {
    const TToneCart &tone = CARTS[static_cast<std::size_t>(i) % std::size(CARTS)];
    TScheduleItemDef item;
    item.StartTime = AStart.AddSecs(at);
    item.ItemType = QString::fromLatin1(tone.Type);
    item.CartID = tone.ID;
    item.Title = QStringLiteral("Tone %1").arg(tone.Hz);
    item.DurationSec = tone.PlaySec;
    item.SourceDurationSec = tone.PlaySec;
    item.PlaybackRate = 1.0;
    StoreScheduleItemInternal(db, item);
    AStarts.push_back(at);
    at += tone.PlaySec;
  }
  db.Commit();
}

int Run(int ASeconds)
{
  const TDateTime start = TDateTime::FromQDateTime(QDateTime::currentDateTime()).AddSecs(4);
  TConsole console;
  console.Start();
  std::vector<double> starts;
  MakeLog(start, ASeconds, starts);

  QProcess capture;
  capture.start(QStringLiteral("parec"), {QStringLiteral("--device=vsink.monitor"), QStringLiteral("--format=s16le"),
                                          QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                          QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
  if (!capture.waitForStarted(10000)) {
    std::fprintf(stderr, "parec did not start\n");
    return 1;
  }
  console.UpdateNowNextFromDB();
  console.Live().btnLiveClick();

  QByteArray bytes;
  qint64 captureStartMs = 0;
  const qint64 startMs = start.ToQDateTime().toMSecsSinceEpoch();
  const qint64 endMs = startMs + qint64(ASeconds) * 1000 + 1000;
  QTimer tick;
  int interval = TPlayerSlots::INTERVAL_MS;
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const TPlaybackTickOutcome outcome = console.PlaybackTimerTick(false);
    if (outcome.IntervalMs != interval)
      tick.start(interval = outcome.IntervalMs);
  });
  tick.start(interval);
  // The window's thread waits for events as the console's would, never spinning.
  QObject::connect(&capture, &QProcess::readyReadStandardOutput, [&] {
    const QByteArray chunk = capture.readAllStandardOutput();
    if (!chunk.isEmpty() && bytes.isEmpty())
      captureStartMs = QDateTime::currentMSecsSinceEpoch() - chunk.size() / 2 * 1000 / RATE;
    bytes += chunk;
  });
  QEventLoop loop;
  QTimer::singleShot(std::max<qint64>(0, endMs - QDateTime::currentMSecsSinceEpoch()), &loop, &QEventLoop::quit);
  loop.exec();
  tick.stop();
  capture.kill();
  capture.waitForFinished(5000);
  console.Shutdown();

  std::vector<std::int16_t> samples(static_cast<std::size_t>(bytes.size()) / 2);
  std::memcpy(samples.data(), bytes.constData(), samples.size() * 2);
  // The air from the first row's onset on: the first sample above the tone's half level.
  std::size_t first = 0;
  while (first < samples.size() && std::abs(samples[first]) < AMPLITUDE / 2)
    ++first;
  const std::size_t last = std::min(samples.size(), first + static_cast<std::size_t>(ASeconds - 1) * RATE);
  if (first >= samples.size() || last <= first) {
    std::fprintf(stderr, "nothing was heard (%zu samples recorded)\n", samples.size());
    return 1;
  }
  std::printf("recorded %.1f s, the air from %.3f s (capture) for %.1f s; first row due at %.3f s\n",
              samples.size() / double(RATE), first / double(RATE), (last - first) / double(RATE),
              (startMs - captureStartMs) / 1000.0);

  int runs = 0, atHandOver = 0;
  double longest = 0, total = 0;
  for (std::size_t i = first; i < last;) {
    if (samples[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < last && samples[j] == 0)
      ++j;
    if (j - i >= SILENT_SAMPLES) {
      const double at = (i - first) / double(RATE);
      const double ms = (j - i) * 1000.0 / RATE;
      // The nearest hand-over, on the log's seconds from the first onset.
      double nearest = 1e9;
      for (double s : starts)
        if (std::abs(s - at) < std::abs(nearest))
          nearest = s - at;
      const bool handOver = std::abs(nearest) < 0.3;
      ++runs;
      atHandOver += handOver ? 1 : 0;
      longest = std::max(longest, ms);
      total += ms;
      std::printf("silence at %9.3f s for %6.1f ms%s\n", at, ms, handOver ? "  (hand-over)" : "");
    }
    i = j;
  }
  std::printf("runs of silence: %d (%d at a hand-over), longest %.1f ms, in all %.1f ms over %.1f s\n", runs,
              atHandOver, longest, total, (last - first) / double(RATE));
  return 0;
}

} // namespace

int main(int argc, char **argv)
{
  QTemporaryDir data;
  qputenv("LOCALAPPDATA", data.path().toUtf8());
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QCoreApplication app(argc, argv);
  CreateAudioEngineObjects();
  int code = 1;
  try {
    const int seconds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
    code = Run(seconds);
  } catch (const std::exception &E) {
    std::fprintf(stderr, "failed: %s\n", E.what());
  }
  std::printf("log: %s\n", qUtf8Printable(CurrentLogFileName()));
  if (qEnvironmentVariableIsSet("KEEP_DATA"))
    data.setAutoRemove(false);
  FreeAudioEngineObjects();
  return code;
}
