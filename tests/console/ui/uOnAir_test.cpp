// labels: gui db mariadb audio realtime
// The console on air, unattended: the whole window over a day log of short carts, each with a
// tone of its own, plays through the PulseAudio test server (a null sink, paced like a sound
// card) while the sink's monitor is recorded. After Go Live nobody touches anything. What was
// heard is then compared with the log: every playable row once, in order, within a second of
// its time, at its pitch (each row is found by its own frequency, a 48 kHz file too), with no
// silence between rows; a row whose file is missing is skipped and the log moves on. Once more with the
// station on a MariaDB server that stops answering for 20 s in the middle: the tick keeps its
// rhythm, the players keep chaining, and the sync recovers when the server answers again.
// A short log of its own, measured to the millisecond on the recording: a voice track over a
// song shrunk by 3 % comes in where the song's file reaches the voice track's placed second, the
// news due at a fixed time after the song it leads into is heard on its second without a hole,
// and the bed under the news loops without a hole. A take recorded through the
// voice-track dialog from the sound server airs with the music heard while it was said. A song
// joined at a fractional second, and resumed by a new console after the old one was torn down
// on air, is heard on the log's time to its end and stored from its first airing.
#include "../ConsoleTestSupport.h"
#include "../../station/ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "WavBytes.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uClockManagerForm.h"
#include "uClockStore.h"
#include "uLoginForm.h"
#include "uMainForm.h"
#include "uScheduleHourRefill.h"
#include "uScheduleReflow.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uVoiceTrackForm.h"
#include "uVoiceTrackStore.h"
#include "uWavLoader.h"
#include "uWindowHiding.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDateTime>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QPushButton>
#include <QTimer>
#include <cmath>
#include <csignal>
#include <gtest/gtest.h>
#include <optional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr int RATE = 44100;
constexpr int WINDOW = RATE / 20; // 50 ms of samples
constexpr double TONE_AMPLITUDE = 6000;
constexpr double HEARD_AMPLITUDE = 1500; // a tone counts as heard above this
// How far a row may air from its time, and the longest silence allowed between rows.
constexpr double ON_TIME_SEC = 1.0;
constexpr double GAP_SEC = 0.5;
// What one tick call may hold the window's thread.
constexpr double TICK_BOUND_MS = 100;

// One row of the test log, its cart and its tone.
struct TAirRow {
  const char *Type;
  int CartID;
  double Hz;
  int PlaySec;        // what it plays, marker to marker
  bool Missing = false;
  double SegueInSec = -1; // starts this long after the previous row's start (a voice track)
  int FileRate = RATE;    // the sample rate of its file
};

// ALeadSec of silence (a trim-in), then ASeconds of the tone, mono.
std::vector<std::int16_t> ToneSamples(double AHz, double ASeconds, double ALeadSec = 0, int AFileRate = RATE)
{
  const auto lead = static_cast<std::size_t>(ALeadSec * AFileRate);
  std::vector<std::int16_t> samples(lead + static_cast<std::size_t>(ASeconds * AFileRate), 0);
  for (std::size_t i = lead; i < samples.size(); ++i)
    samples[i] =
        static_cast<std::int16_t>(std::lround(TONE_AMPLITUDE * std::sin(2 * M_PI * AHz * double(i - lead) / AFileRate)));
  return samples;
}

// The same as a WAV file.
QByteArray ToneWav(double AHz, double ASeconds, double ALeadSec = 0, int AFileRate = RATE)
{
  return Pcm16Wav(ToneSamples(AHz, ASeconds, ALeadSec, AFileRate), 1, static_cast<std::uint32_t>(AFileRate));
}

// The amplitude of AHz at every sample of a mono recording, to the millisecond: the recording
// shifted down by AHz and averaged over AWindow samples centred on the sample. The average's
// nulls lie at multiples of RATE / AWindow Hz from AHz, so a tone that far away leaks nothing.
std::vector<double> ToneEnvelope(const std::vector<std::int16_t> &ASamples, double AHz, int AWindow)
{
  const std::size_t n = ASamples.size();
  std::vector<double> re(n + 1, 0), im(n + 1, 0); // running sums
  for (std::size_t i = 0; i < n; ++i) {
    const double phase = 2 * M_PI * std::fmod(AHz * double(i) / RATE, 1.0);
    re[i + 1] = re[i] + ASamples[i] * std::cos(phase);
    im[i + 1] = im[i] - ASamples[i] * std::sin(phase);
  }
  std::vector<double> envelope(n, 0);
  const std::size_t half = static_cast<std::size_t>(AWindow) / 2;
  for (std::size_t i = half; i + half < n; ++i) {
    const std::size_t from = i - half, to = from + static_cast<std::size_t>(AWindow);
    envelope[i] = 2 * std::hypot(re[to] - re[from], im[to] - im[from]) / AWindow;
  }
  return envelope;
}

// The first sample from AFrom on at which the tone is heard at half its amplitude; -1 if never.
long HalfAmplitudeOnset(const std::vector<double> &AEnvelope, long AFrom = 0)
{
  for (long i = std::max(0L, AFrom); i < static_cast<long>(AEnvelope.size()); ++i)
    if (AEnvelope[static_cast<std::size_t>(i)] >= TONE_AMPLITUDE / 2)
      return i;
  return -1;
}

// The amplitude of AHz in 50 ms windows of a mono recording (Hann window, Goertzel).
std::vector<double> ToneLevels(const std::vector<std::int16_t> &ASamples, double AHz)
{
  std::vector<double> levels;
  std::vector<double> hann(WINDOW);
  double weight = 0;
  for (int n = 0; n < WINDOW; ++n)
    weight += hann[static_cast<std::size_t>(n)] = 0.5 - 0.5 * std::cos(2 * M_PI * n / (WINDOW - 1));
  const double coefficient = 2 * std::cos(2 * M_PI * AHz / RATE);
  for (std::size_t start = 0; start + WINDOW <= ASamples.size(); start += WINDOW) {
    double s1 = 0, s2 = 0;
    for (int n = 0; n < WINDOW; ++n) {
      const double s0 = hann[static_cast<std::size_t>(n)] * ASamples[start + static_cast<std::size_t>(n)] +
                        coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    levels.push_back(2 * std::sqrt(std::max(0.0, power)) / weight);
  }
  return levels;
}

// The stretches (first and last window) in which a tone is heard, short dips closed.
QList<QPair<int, int>> HeardRuns(const std::vector<double> &ALevels)
{
  QList<QPair<int, int>> runs;
  for (int w = 0; w < static_cast<int>(ALevels.size()); ++w) {
    if (ALevels[static_cast<std::size_t>(w)] < HEARD_AMPLITUDE)
      continue;
    if (!runs.isEmpty() && w - runs.last().second <= 3)
      runs.last().second = w;
    else
      runs.append({w, w});
  }
  return runs;
}

// The runs of digital silence in a recording of loud tones, from the first loud sample to the
// last (a tone this loud has no two zero samples in a row: three are a hole in the air).
struct TSilentRuns {
  std::size_t First = 0, Last = 0; // the loud stretch, [First, Last)
  int Count = 0;
  std::size_t Longest = 0;          // samples
  std::vector<std::size_t> Ends;    // where each run reached three samples
};

TSilentRuns SilentRuns(const std::vector<std::int16_t> &ASamples)
{
  TSilentRuns runs;
  while (runs.First < ASamples.size() && std::abs(ASamples[runs.First]) < TONE_AMPLITUDE / 2)
    ++runs.First;
  runs.Last = ASamples.size();
  while (runs.Last > runs.First && std::abs(ASamples[runs.Last - 1]) < TONE_AMPLITUDE / 2)
    --runs.Last;
  for (std::size_t i = runs.First, run = 0; i < runs.Last; ++i) {
    run = ASamples[i] == 0 ? run + 1 : 0;
    if (run == 3) {
      ++runs.Count;
      runs.Ends.push_back(i);
    }
    runs.Longest = std::max(runs.Longest, run);
  }
  return runs;
}

// A MariaDB server stopped while it lives, and resumed whatever happens to the test.
class TServerPause {
public:
  explicit TServerPause(qint64 APid) : FPid(APid) { FStopped = ::kill(static_cast<pid_t>(FPid), SIGSTOP) == 0; }
  ~TServerPause() { Resume(); }
  bool Stopped() const { return FStopped; }
  void Resume()
  {
    if (FStopped)
      ::kill(static_cast<pid_t>(FPid), SIGCONT);
    FStopped = false;
  }

private:
  qint64 FPid;
  bool FStopped = false;
};

// The console's clock ahead of the real one by a fixed step, so that a moment of the log (the
// top of an hour) comes within seconds of the real time.
class TShiftedClock : public IClock {
public:
  explicit TShiftedClock(std::int64_t AAheadMs) : FAheadMs(AAheadMs) {}
  TDateTime Now() const override { return TDateTime::FromQDateTime(QDateTime::currentDateTime()).AddMSecs(FAheadMs); }

private:
  std::int64_t FAheadMs;
};

class OnAirTest : public ::testing::Test {
protected:
  ~OnAirTest() override
  {
    if (Capture.state() != QProcess::NotRunning) {
      Capture.kill();
      Capture.waitForFinished(5000);
    }
    delete LoginForm;
    LoginForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
    FreeAudioEngineObjects();
  }

  // The log of the test, starting at AStart: songs, a jingle that ends at its Extro End, news
  // with a trim-in over a looping bed between two songs, a song led in by a voice track, a
  // row whose file is missing, a song recorded at 48 kHz.
  void MakeLog(const TDateTime &AStart)
  {
    Rows = {
        {"song", 101, 440, 3},   {"jingle", 102, 587, 2},  {"song", 103, 659, 3},
        {"news", 104, 740, 3},   {"song", 105, 880, 3},    {"song", 106, 1109, 3, false, 2},
        {"song", 107, 1175, 3, true}, {"song", 108, 1245, 3}, {"jingle", 111, 1397, 2},
        {"song", 113, 1760, 3, false, -1, 48000}, {"song", 112, 1568, 3},
    };
    const QString media = AppMediaFolder();
    for (const TAirRow &row : Rows) {
      TCartMetaDef cart;
      cart.ID = row.CartID;
      cart.Title = QStringLiteral("Tone %1").arg(row.Hz);
      cart.ItemType = QString::fromLatin1(row.Type);
      if (cart.ItemType == QStringLiteral("song")) {
        // A second more in the file, cut at the Extro Start.
        cart.EndMode = QStringLiteral("smart_cut");
        cart.OutroMarkerSec = row.PlaySec;
        cart.DurationSec = row.PlaySec + 1;
        if (!row.Missing) {
          ASSERT_TRUE(WriteBytes(media + QStringLiteral("/%1.wav").arg(row.CartID),
                                 ToneWav(row.Hz, row.PlaySec + 1, 0, row.FileRate)));
        }
      } else if (cart.ItemType == QStringLiteral("news")) {
        // A second of silence before the trim-in, a second after the Extro End.
        cart.IntroStartSec = 1;
        cart.OutroEndSec = row.PlaySec + 1;
        cart.DurationSec = row.PlaySec + 2;
        ASSERT_TRUE(WriteBytes(media + QStringLiteral("/%1.wav").arg(row.CartID), ToneWav(row.Hz, row.PlaySec + 1, 1)));
      } else {
        // Only an Extro End, a second before the end of the file.
        cart.OutroEndSec = row.PlaySec;
        cart.DurationSec = row.PlaySec + 1;
        ASSERT_TRUE(WriteBytes(media + QStringLiteral("/%1.wav").arg(row.CartID), ToneWav(row.Hz, row.PlaySec + 1)));
      }
      SaveCartMeta(cart);
    }
    // The news bed (a second, looped under the news) and the voice track (two seconds).
    TCartMetaDef bed;
    bed.ID = BED_CART;
    bed.ItemType = QStringLiteral("jingle");
    bed.EndMode = QStringLiteral("play_full");
    bed.DurationSec = 1;
    SaveCartMeta(bed);
    ASSERT_TRUE(WriteBytes(media + QStringLiteral("/%1.wav").arg(BED_CART), ToneWav(BED_HZ, 1)));
    SetNewsBedCartID(BED_CART);
    TCartMetaDef voice;
    voice.ID = VOICE_CART;
    voice.EndMode = QStringLiteral("play_full");
    voice.DurationSec = 2;
    SaveCartMeta(voice);
    ASSERT_TRUE(WriteBytes(media + QStringLiteral("/%1.wav").arg(VOICE_CART), ToneWav(VOICE_HZ, 2)));

    TDbConnection db = OpenConfiguredDatabase();
    TDateTime start = AStart;
    for (TAirRow &row : Rows) {
      if (row.SegueInSec >= 0)
        start = Planned.last().AddSecs(static_cast<std::int64_t>(row.SegueInSec));
      const QByteArray when = start.ToISOText().toLatin1();
      const int id = StoreRow(db, {when.constData(), row.Type, row.CartID, row.PlaySec});
      Planned.append(start);
      IDs.append(id);
      if (row.SegueInSec >= 0) {
        // The voice track starts a second into the song before, and this row a second into it.
        db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = :v, voice_track_start_sec = 1, "
                               "voice_track_next_start_sec = 1 WHERE id = :id"),
                {{QStringLiteral(":v"), VOICE_CART}, {QStringLiteral(":id"), id}});
      }
      start = start.AddSecs(row.PlaySec);
    }
    db.Commit();
  }

  // The console's window, open for a presenter, not yet live.
  void OpenTheConsole()
  {
    MainForm = new TMainForm(TConsoleDialogs{});
    MainForm->SetLoggedInUser(QStringLiteral("ann"), QStringLiteral("standard"));
    MainForm->ShowAfterLogin();
  }

  // The log's start: a few whole seconds from now, time enough to build the window. Before it
  // the sink's monitor is being recorded and the on-air output takes sound at the clock's pace,
  // so that no row waits for either, however long the test takes to store its log.
  TDateTime LogStart()
  {
    OpenTheAir();
    const TDateTime now = Now();
    return TDateTime::FromParts(now.Date().year(), now.Date().month(), now.Date().day(), now.Time().hour(),
                                now.Time().minute(), now.Time().second())
        .AddSecs(4);
  }

  // Starts the recording of the sink's monitor and the on-air output (the console finds it
  // running), and waits until the recording has sound and the output has taken it at the
  // clock's pace for half a second: a new stream's first buffer-full comes at once, and a sound
  // server may then hold the stream before it takes more. How long that took is recorded.
  void OpenTheAir()
  {
    if (Capture.state() != QProcess::NotRunning)
      return;
    QElapsedTimer took;
    took.start();
    Capture.start(QStringLiteral("parec"), {QStringLiteral("--device=vsink.monitor"), QStringLiteral("--format=s16le"),
                                            QStringLiteral("--rate=44100"), QStringLiteral("--channels=1"),
                                            QStringLiteral("--raw"), QStringLiteral("--latency-msec=20")});
    ASSERT_TRUE(Capture.waitForStarted(10000));
    SetAudioRoutingMode(armMode2_InternalNoMixer);
    Mode2->Configure(TConsolePlayout::ON_AIR_SAMPLE_RATE, TConsolePlayout::ON_AIR_CHANNELS);
    Mode2->Start();
    constexpr qint64 PACE_SPAN_MS = 500;
    QList<QPair<qint64, std::uint64_t>> mixed; // (ms since the start, blocks mixed)
    const auto atThePace = [&] {
      const qint64 nowMs = took.elapsed();
      mixed.append({nowMs, Mode2->MixedBlocks()});
      while (mixed.size() > 1 && nowMs - mixed.at(1).first >= PACE_SPAN_MS)
        mixed.removeFirst();
      const qint64 spanMs = nowMs - mixed.first().first;
      if (spanMs < PACE_SPAN_MS)
        return false;
      const double taken = double(mixed.last().second - mixed.first().second) * TOutputEngine::FRAMES_PER_BUFFER /
                           TConsolePlayout::ON_AIR_SAMPLE_RATE;
      const double pace = taken / (spanMs / 1000.0);
      return pace >= 0.8 && pace <= 1.25;
    };
    QDeadlineTimer deadline(20000);
    bool flowing = false;
    while (!deadline.hasExpired() && !(flowing && CaptureBytes.size() >= RATE / 10 * 2)) {
      Capture.waitForReadyRead(10);
      ReadCapture();
      flowing = flowing || atThePace();
    }
    RecordProperty("air_open_ms", static_cast<int>(took.elapsed()));
    ASSERT_TRUE(flowing) << "the on-air output never took sound at the clock's pace";
    ASSERT_GE(CaptureBytes.size(), RATE / 10 * 2) << "the recording of the sink has no sound";
  }

  // Takes what the recording has brought, and bounds when its first sample was heard: no later
  // than any chunk's arrival less all that came up to it, so the earliest such moment is when
  // it was heard (a chunk read late by a busy machine only makes its own bound looser).
  void ReadCapture()
  {
    const QByteArray chunk = Capture.readAllStandardOutput();
    if (chunk.isEmpty())
      return;
    CaptureBytes += chunk;
    const qint64 bound = QDateTime::currentMSecsSinceEpoch() - CaptureBytes.size() / 2 * 1000 / RATE;
    CaptureStartMs = CaptureStartMs == 0 ? bound : std::min(CaptureStartMs, bound);
  }

  // Goes live (unless AGoLive is false: then ADuring does) and plays the log while recording
  // the sink (LogStart opened both); ADuring runs on every pass of the event loop with the
  // seconds since the log's start, and may close the console and open another. The longest
  // tick call is kept.
  void AirTheLog(const TDateTime &AStart, const std::function<void(double)> &ADuring = {}, bool AGoLive = true)
  {
    ASSERT_NE(Capture.state(), QProcess::NotRunning) << "LogStart opens the air";
    OpenTheConsole();
    if (AGoLive)
      MainForm->Console().Live().btnLiveClick(); // Go Live; nothing is touched after this

    const qint64 startMs = AStart.ToQDateTime().toMSecsSinceEpoch();
    const qint64 endMs = Planned.last().AddSecs(Rows.last().PlaySec).ToQDateTime().toMSecsSinceEpoch() + 1500;
    bool ticksMeasured = false;
    while (QDateTime::currentMSecsSinceEpoch() < endMs) {
      QApplication::processEvents(QEventLoop::AllEvents, 5);
      ReadCapture();
      if (!ticksMeasured && MainForm != nullptr && QDateTime::currentMSecsSinceEpoch() >= startMs) {
        MainForm->Console().ResetLongestTick(); // from the first row on
        ticksMeasured = true;
      }
      if (ADuring)
        ADuring((QDateTime::currentMSecsSinceEpoch() - startMs) / 1000.0);
    }
    LongestTickMs = MainForm != nullptr ? MainForm->Console().LongestTickMs() : 0;
    Capture.kill();
    Capture.waitForFinished(5000);
    Samples.resize(static_cast<std::size_t>(CaptureBytes.size()) / 2);
    std::memcpy(Samples.data(), CaptureBytes.constData(), Samples.size() * 2);
  }

  // Seconds from the log's planned start to the start of recording window AWindow.
  double WindowTime(int AWindow, const TDateTime &AStart) const
  {
    return (CaptureStartMs - AStart.ToQDateTime().toMSecsSinceEpoch()) / 1000.0 + AWindow * 0.05;
  }

  // Every playable row heard once, in order, on time, for as long as it plays; the missing
  // row never; the bed under the news and the voice track before its song; no silence
  // between rows.
  void ExpectTheLogAired(const TDateTime &AStart)
  {
    ASSERT_GT(Samples.size(), static_cast<std::size_t>(RATE));
    double skipped = 0; // rows after a missing one move up by its length
    double previousOnset = -1;
    double worstOffset = 0;
    QList<QPair<double, double>> heard; // every tone's stretches, for the gaps
    const QString logLines = LogExcerpt();
    for (int i = 0; i < Rows.size(); ++i) {
      const TAirRow &row = Rows[i];
      SCOPED_TRACE(testing::Message() << "row " << i << " (" << row.Type << ", " << row.Hz << " Hz)");
      const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, row.Hz));
      if (row.Missing) {
        EXPECT_TRUE(runs.isEmpty());
        skipped += row.PlaySec;
        continue;
      }
      ASSERT_EQ(runs.size(), 1) << "heard " << runs.size() << " times\n" << logLines.toStdString();
      const double onset = WindowTime(runs.first().first, AStart);
      const double end = WindowTime(runs.first().second + 1, AStart);
      const double due = AStart.MSecsTo(Planned[i]) / 1000.0 - skipped;
      EXPECT_NEAR(onset, due, ON_TIME_SEC) << logLines.toStdString();
      worstOffset = std::max(worstOffset, std::abs(onset - due));
      EXPECT_NEAR(end - onset, row.PlaySec, 0.3) << logLines.toStdString();
      EXPECT_GT(onset, previousOnset); // in order
      previousOnset = onset;
      heard.append({onset, end});
    }
    // The bed under the news, the voice track over the start of its song.
    const auto heardWithin = [&](double AHz, int ARow) {
      const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, AHz));
      if (runs.isEmpty())
        return false;
      const double onset = WindowTime(runs.first().first, AStart);
      return std::abs(onset - heard[ARow].first) < 1.5;
    };
    EXPECT_TRUE(heardWithin(BED_HZ, 3));
    EXPECT_TRUE(heardWithin(VOICE_HZ, 5));
    // No silence between the first row and the last.
    std::sort(heard.begin(), heard.end());
    double reached = heard.first().second;
    for (const auto &[from, to] : heard) {
      EXPECT_LT(from - reached, GAP_SEC) << "silence before " << from << " s";
      reached = std::max(reached, to);
    }
    RecordProperty("worst_onset_offset_ms", static_cast<int>(worstOffset * 1000));
    RecordProperty("longest_tick_us", static_cast<int>(LongestTickMs * 1000));
    EXPECT_LT(LongestTickMs, TICK_BOUND_MS);
  }

  // The console's log lines that hold any of ATexts.
  static QString LogLinesWith(const QStringList &ATexts)
  {
    QFile file(CurrentLogFileName());
    if (!file.open(QIODevice::ReadOnly))
      return {};
    QStringList lines;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n")))
      if (std::any_of(ATexts.begin(), ATexts.end(), [&](const QString &AText) { return line.contains(AText); }))
        lines.append(line);
    return lines.join(QLatin1Char('\n'));
  }

  // The console's log lines about the players and live mode, to explain a failure.
  static QString LogExcerpt()
  {
    return LogLinesWith({QStringLiteral("[live]"), QStringLiteral("[player]"), QStringLiteral("Failed"),
                         QStringLiteral("took no sound")});
  }

  // A cart that plays its whole file: AID.wav in the media folder, of ASamples at 44.1 kHz.
  // AStretch false keeps it at its own speed (and its tone at its pitch) in every re-timing.
  static void SavePlayFullCart(int AID, const char *AType, int ASeconds, const std::vector<std::int16_t> &ASamples,
                               bool AStretch = true)
  {
    TCartMetaDef cart;
    cart.ID = AID;
    cart.Title = QStringLiteral("Cart %1").arg(AID);
    cart.ItemType = QString::fromLatin1(AType);
    cart.EndMode = QStringLiteral("play_full");
    cart.DurationSec = ASeconds;
    cart.AllowTimeStretch = AStretch;
    SaveCartMeta(cart);
    ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/%1.wav").arg(AID), Pcm16Wav(ASamples, 1, RATE)));
  }

  // From now on the console's clock reads ALogTime of today at AStart, so that a log stored from
  // ALogTime (just before the top of an hour) airs from AStart. Returns AStart by that clock.
  TDateTime ShiftClock(const TDateTime &AStart, const QTime &ALogTime)
  {
    const TDateTime shifted = TDateTime::FromDateAndTime(AStart.Date(), ALogTime);
    ShiftedClock.emplace(AStart.MSecsTo(shifted));
    ShiftedClockScope.emplace(&*ShiftedClock);
    return shifted;
  }

  // One row of a log laid out just before the top of an hour, with its tone.
  struct TShiftedRow {
    const char *Type;
    int CartID;
    double Hz;
    int Offset; // seconds after the first row
    int PlaySec;
    bool Picked = false; // stored as the build stores the songs it picked: a re-timing may take it out
    int TargetSec = -1;  // due at this second of its hour
  };

  // Each row's cart (a tone that plays whole at its own speed) and the rows, stored from
  // AShiftedStart by the console's clock; Rows and Planned follow them from AStart, the same
  // moment by the real clock, for AirTheLog. AIDs receives the rows' ids in the order of ALog.
  void StoreShiftedLog(const TDateTime &AStart, const TDateTime &AShiftedStart, const QList<TShiftedRow> &ALog,
                       QList<int> &AIDs)
  {
    for (const TShiftedRow &row : ALog) {
      ASSERT_NO_FATAL_FAILURE(
          SavePlayFullCart(row.CartID, row.Type, row.PlaySec, ToneSamples(row.Hz, row.PlaySec), false));
      Rows.append({row.Type, row.CartID, row.Hz, row.PlaySec});
      Planned.append(AStart.AddSecs(row.Offset));
    }
    TDbConnection db = OpenConfiguredDatabase();
    for (const TShiftedRow &row : ALog) {
      const QByteArray when = AShiftedStart.AddSecs(row.Offset).ToISOText().toLatin1();
      AIDs.append(StoreRow(db, {when.constData(), row.Type, row.CartID, row.PlaySec}));
      db.Exec(QStringLiteral("UPDATE schedule_items SET can_drop = :drop, target_time_sec = :target WHERE id = :id"),
              {{QStringLiteral(":drop"), row.Picked ? 1 : 0},
               {QStringLiteral(":target"), row.TargetSec},
               {QStringLiteral(":id"), AIDs.last()}});
    }
    db.Commit();
  }

  // Seconds from AStart to the first time AHz is heard; -1 if never.
  double HeardAt(double AHz, const TDateTime &AStart) const
  {
    const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, AHz));
    return runs.isEmpty() ? -1.0 : WindowTime(runs.first().first, AStart);
  }

  // The rows that voice tracks started at their next-song points, by the console's log.
  static QSet<int> RowsStartedByAVoiceTrack()
  {
    QSet<int> rows;
    for (const QString &line : LogLinesWith({QStringLiteral("Voice track segue started.")}).split(QLatin1Char('\n'))) {
      const qsizetype id = line.indexOf(QStringLiteral("next_schedule_id="));
      if (id >= 0)
        rows.insert(line.mid(id + 17).section(QLatin1Char(' '), 0, 0).toInt());
    }
    return rows;
  }

  // The console showed the presenter no message and no error.
  void ExpectNoMessageShown() const
  {
    EXPECT_TRUE(Prompter.Messages.isEmpty()) << Prompter.Messages.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(QLatin1Char('\n')).toStdString();
  }

  // The row of AHz first heard within 2 s of ADueSec (seconds from AStart), never more than
  // 2 s early, as a row due at a fixed time airs; how late it was is recorded as AProperty.
  // Returns when it was heard.
  double ExpectHeardOnTime(const char *AProperty, double AHz, double ADueSec, const TDateTime &AStart) const
  {
    const double heard = HeardAt(AHz, AStart);
    RecordProperty(AProperty, static_cast<int>(std::lround((heard - ADueSec) * 1000)));
    EXPECT_NEAR(heard, ADueSec, 2.0) << AProperty << "\n" << LogExcerpt().toStdString();
    return heard;
  }

  // No silence above 2 s between the first sound recorded and the last; the longest is
  // recorded. Returns when the last sound ends, seconds from AStart.
  double ExpectNoSilenceAboveTwoSeconds(const TDateTime &AStart) const
  {
    std::vector<double> levels;
    for (std::size_t from = 0; from + WINDOW <= Samples.size(); from += WINDOW) {
      double sum = 0; // the window's loudness (RMS)
      for (std::size_t n = from; n < from + WINDOW; ++n)
        sum += double(Samples[n]) * Samples[n];
      levels.push_back(std::sqrt(sum / WINDOW));
    }
    int first = -1, last = -1;
    for (int w = 0; w < static_cast<int>(levels.size()); ++w)
      if (levels[static_cast<std::size_t>(w)] > HEARD_AMPLITUDE / 2) {
        first = first < 0 ? w : first;
        last = w;
      }
    EXPECT_GE(first, 0) << "nothing heard";
    int quiet = 0, longestQuiet = 0;
    for (int w = std::max(first, 0); w <= last; ++w) {
      quiet = levels[static_cast<std::size_t>(w)] > HEARD_AMPLITUDE / 2 ? 0 : quiet + 1;
      longestQuiet = std::max(longestQuiet, quiet);
    }
    RecordProperty("longest_silence_ms", longestQuiet * 50);
    EXPECT_LE(longestQuiet * 0.05, 2.0) << LogExcerpt().toStdString();
    return WindowTime(last, AStart);
  }

  // The stored log between AFrom and ATo, checked: in order, and no row starting before the
  // one ahead of it ends (a second of slack for the rounding of real starts).
  static TScheduleItemArray ExpectStoredLogInOrder(const TDateTime &AFrom, const TDateTime &ATo)
  {
    TDbConnection db = OpenConfiguredDatabase();
    TScheduleItemArray stored;
    LoadScheduleItemsInRangeInternal(db, AFrom, ATo, stored);
    SCOPED_TRACE(StoredLogText(stored));
    for (qsizetype i = 1; i < stored.size(); ++i) {
      EXPECT_LT(stored.at(i - 1).StartTime, stored.at(i).StartTime) << "rows " << i - 1 << " and " << i;
      EXPECT_LE(stored.at(i - 1).StartTime.AddSecs(stored.at(i - 1).DurationSec - 1), stored.at(i).StartTime)
          << "rows " << i - 1 << " and " << i << " overlap";
    }
    return stored;
  }

  // The stored rows, one a line, to explain a failure.
  static std::string StoredLogText(const TScheduleItemArray &ARows)
  {
    QStringList lines;
    for (const TScheduleItemDef &row : ARows)
      lines << QStringLiteral("%1 %2 cart %3 %4 s %5")
                   .arg(row.StartTime.ToISOText(), row.ItemType)
                   .arg(row.CartID)
                   .arg(row.DurationSec)
                   .arg(row.Notes);
    return lines.join(QLatin1Char('\n')).toStdString();
  }

  // The log of the segue case, starting at AStart: a song shrunk by 3 % (rate 1.03) whose tone
  // changes at second 4 of its file, where the voice track that leads into the next song is
  // placed (that song starts a second into it, 0.117 s ahead of its whole second, and ends with
  // its file); then news of four seconds over a bed of 1.2 s, an exact number of its tone's
  // periods, so its loops are seamless, due at a fixed time: the second the song after the voice
  // track ends on in the log.
  void MakeSegueLog(const TDateTime &AStart)
  {
    std::vector<std::int16_t> stretched = ToneSamples(SEGUE_BEFORE_HZ, SEGUE_POINT_SEC);
    const std::vector<std::int16_t> after = ToneSamples(SEGUE_AFTER_HZ, 2);
    stretched.insert(stretched.end(), after.begin(), after.end());
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(201, "song", SEGUE_POINT_SEC + 2, stretched));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(202, "song", SEGUE_NEXT_SEC, ToneSamples(SEGUE_NEXT_HZ, SEGUE_NEXT_SEC)));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(203, "news", 4, ToneSamples(NEWS_HZ, 4)));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(SEGUE_VOICE_CART, "song", 2, ToneSamples(VOICE_HZ, 2)));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(LOOP_BED_CART, "jingle", 2, ToneSamples(LOOP_BED_HZ, LOOP_BED_SEC)));
    SetNewsBedCartID(LOOP_BED_CART);

    // As planned; live mode starts the second song from the voice track and re-times the rest.
    Rows = {{"song", 201, SEGUE_AFTER_HZ, SEGUE_POINT_SEC + 2},
            {"song", 202, SEGUE_NEXT_HZ, SEGUE_NEXT_SEC},
            {"news", 203, NEWS_HZ, 4}};
    Planned = {AStart, AStart.AddSecs(SEGUE_POINT_SEC + 1), AStart.AddSecs(SEGUE_NEWS_DUE_SEC)};
    TDbConnection db = OpenConfiguredDatabase();
    for (int i = 0; i < Rows.size(); ++i) {
      const QByteArray when = Planned[i].ToISOText().toLatin1();
      IDs.append(StoreRow(db, {when.constData(), Rows[i].Type, Rows[i].CartID, Rows[i].PlaySec, "",
                               i == 0 ? SEGUE_RATE : 1.0}));
    }
    db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = :v, voice_track_start_sec = :s, "
                           "voice_track_next_start_sec = 1 WHERE id = :id"),
            {{QStringLiteral(":v"), SEGUE_VOICE_CART}, {QStringLiteral(":s"), SEGUE_POINT_SEC},
             {QStringLiteral(":id"), IDs[1]}});
    const TDateTime due = Planned[2];
    db.Exec(QStringLiteral("UPDATE schedule_items SET target_time_sec = :t WHERE id = :id"),
            {{QStringLiteral(":t"), due.Time().minute() * 60 + due.Time().second()}, {QStringLiteral(":id"), IDs[2]}});
    db.Commit();
  }

  static constexpr double SEGUE_RATE = 1.03;      // shrunk by 3 %
  static constexpr int SEGUE_POINT_SEC = 4;       // where the voice track is placed in the file
  static constexpr int SEGUE_NEXT_SEC = 6;        // the song after the voice track
  static constexpr int SEGUE_NEWS_DUE_SEC = SEGUE_POINT_SEC + 1 + SEGUE_NEXT_SEC;
  static constexpr double SEGUE_BEFORE_HZ = 523.25; // heard 3 % high
  static constexpr double SEGUE_AFTER_HZ = 698.46;
  static constexpr double SEGUE_NEXT_HZ = 1318.5;
  static constexpr int SEGUE_VOICE_CART = 210;
  static constexpr double NEWS_HZ = 1500;
  static constexpr int LOOP_BED_CART = 209;
  static constexpr double LOOP_BED_HZ = 600;      // 720 periods in 1.2 s
  static constexpr double LOOP_BED_SEC = 1.2;

  // The take recorded in the voice-track dialog.
  static constexpr double TAKE_RATE = 1 / 1.01;    // stretched by 1 %
  static constexpr int TAKE_MARK_SEC = 5;          // where the outgoing song's tone changes
  static constexpr double TAKE_BEFORE_HZ = 523.25;
  static constexpr double TAKE_AFTER_HZ = 698.46;  // heard 1 % low
  static constexpr double TAKE_VOICE_HZ = 1046.5;
  static constexpr double TAKE_NEXT_HZ = 1318.5;
  static constexpr double TAKE_PREVIEW_GAIN = 0.1; // the preview as the take records it

  static constexpr int BED_CART = 109;
  static constexpr double BED_HZ = 830;
  static constexpr int VOICE_CART = 110;
  static constexpr double VOICE_HZ = 988;

  TScopedDataRoot Root;
  std::optional<TShiftedClock> ShiftedClock;
  std::optional<TScopedClock> ShiftedClockScope; // after the clock: ends before it
  TTestPrompter Prompter;
  TScopedTrayAvailability Tray{true};
  QList<TAirRow> Rows;
  QList<TDateTime> Planned;
  QList<int> IDs;
  std::vector<std::int16_t> Samples;
  QProcess Capture; // the recording of the sink's monitor, raw mono 16-bit at RATE
  QByteArray CaptureBytes;
  qint64 CaptureStartMs = 0;
  double LongestTickMs = 0;
};

} // namespace

TEST_F(OnAirTest, AnUnattendedLogAirsEveryPlayableRowOnceInOrderOnTime)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  const TDateTime start = LogStart();
  ASSERT_NO_FATAL_FAILURE(MakeLog(start));
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start));
  ExpectTheLogAired(start);
  EXPECT_TRUE(Prompter.Messages.isEmpty()) << Prompter.Messages.join(QLatin1Char('\n')).toStdString();
}

// Tone carts without fades, back to back: a song cut at its Extro Start, jingles and a song
// that end with their files, news after a song. Every hand-over is seamless on the sink: from
// the first row's onset to the last row's end not one run of digital silence (the incoming
// row's first sample follows the outgoing row's last), and every row is heard in turn.
TEST_F(OnAirTest, ToneCartsBackToBackAirWithoutASilentSample)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  const TDateTime start = LogStart();
  Rows = {{"song", 301, 440, 3}, {"jingle", 302, 587, 2}, {"song", 303, 659, 3}, {"news", 304, 740, 2},
          {"song", 305, 880, 2}, {"jingle", 306, 1109, 2}, {"song", 307, 1245, 3}};
  const QString media = AppMediaFolder();
  for (int i = 0; i < Rows.size(); ++i) {
    const TAirRow &row = Rows[i];
    TCartMetaDef cart;
    cart.ID = row.CartID;
    cart.Title = QStringLiteral("Tone %1").arg(row.Hz);
    cart.ItemType = QString::fromLatin1(row.Type);
    // The first song is cut at its Extro Start, a second before its file ends; the others end
    // with their files.
    const bool cut = i == 0;
    cart.EndMode = cut ? QStringLiteral("smart_cut") : QStringLiteral("play_full");
    cart.OutroMarkerSec = cut ? row.PlaySec : 0;
    cart.DurationSec = row.PlaySec + (cut ? 1 : 0);
    cart.AllowTimeStretch = false;
    SaveCartMeta(cart);
    ASSERT_TRUE(WriteBytes(media + QStringLiteral("/%1.wav").arg(row.CartID), ToneWav(row.Hz, cart.DurationSec)));
  }
  TDbConnection db = OpenConfiguredDatabase();
  int offset = 0;
  for (const TAirRow &row : Rows) {
    const QByteArray when = start.AddSecs(offset).ToISOText().toLatin1();
    IDs.append(StoreRow(db, {when.constData(), row.Type, row.CartID, row.PlaySec}));
    Planned.append(start.AddSecs(offset));
    offset += row.PlaySec;
  }
  db.Commit();
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start));
  ASSERT_GT(Samples.size(), static_cast<std::size_t>(RATE));
  const std::string logLines = LogExcerpt().toStdString();

  const TSilentRuns silence = SilentRuns(Samples);
  ASSERT_LT(silence.First, silence.Last) << "nothing heard\n" << logLines;
  EXPECT_NEAR(double(silence.Last - silence.First) / RATE, offset, 0.5) << logLines;
  const int holes = silence.Count;
  const std::size_t longest = silence.Longest;
  RecordProperty("silent_runs", holes);
  RecordProperty("longest_silent_run_us", static_cast<int>(longest * 1000000 / RATE));
  EXPECT_EQ(holes, 0) << "the longest " << longest * 1000.0 / RATE << " ms\n" << logLines;
  for (const TAirRow &row : Rows)
    EXPECT_EQ(HeardRuns(ToneLevels(Samples, row.Hz)).size(), 1) << row.Hz << " Hz\n" << logLines;
  ExpectNoMessageShown();
}

// The song after the voice track starts ahead of its whole second and ends with its file: it
// plays as much slower, so the news due at a fixed time after it is heard on its second with
// not one run of digital silence before it.
TEST_F(OnAirTest, AVoiceTrackComesInAtItsPointOfAStretchedSongAndTheNewsBedLoopsWithoutAHole)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  const TDateTime start = LogStart();
  ASSERT_NO_FATAL_FAILURE(MakeSegueLog(start));
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start));
  ASSERT_GT(Samples.size(), static_cast<std::size_t>(RATE));
  const std::string logLines = LogExcerpt().toStdString();

  // The song reaches second 4 of its file where its tone changes (heard 3 % high). Windows of
  // 10 ms: every other tone then lies more than 150 Hz away and leaks less than a fifth.
  constexpr int ONSET_WINDOW = RATE / 100;
  const long point = HalfAmplitudeOnset(ToneEnvelope(Samples, SEGUE_AFTER_HZ * SEGUE_RATE, ONSET_WINDOW));
  const long voice = HalfAmplitudeOnset(ToneEnvelope(Samples, VOICE_HZ, ONSET_WINDOW));
  const long next = HalfAmplitudeOnset(ToneEnvelope(Samples, SEGUE_NEXT_HZ, ONSET_WINDOW));
  ASSERT_GE(point, 0) << logLines;
  ASSERT_GE(voice, 0) << logLines;
  ASSERT_GE(next, 0) << logLines;
  const double voiceLateSec = double(voice - point) / RATE;
  const double nextAfterVoiceSec = double(next - voice) / RATE;
  RecordProperty("voice_track_late_ms", static_cast<int>(std::lround(voiceLateSec * 1000)));
  RecordProperty("next_after_voice_track_ms", static_cast<int>(std::lround(nextAfterVoiceSec * 1000)));
  EXPECT_NEAR(voiceLateSec, 0, 0.1) << logLines;
  EXPECT_NEAR(nextAfterVoiceSec, 1.0, 0.1) << logLines;

  // The news on its second (the recording's first sample is placed on the clock within a few
  // milliseconds), and no hole in the air from the first song to the end of the news.
  const long newsOnset = HalfAmplitudeOnset(ToneEnvelope(Samples, NEWS_HZ, ONSET_WINDOW), next);
  ASSERT_GE(newsOnset, 0) << logLines;
  const double newsLateSec =
      (CaptureStartMs - start.ToQDateTime().toMSecsSinceEpoch()) / 1000.0 + double(newsOnset) / RATE - SEGUE_NEWS_DUE_SEC;
  const TSilentRuns silence = SilentRuns(Samples);
  RecordProperty("fixed_news_late_ms", static_cast<int>(std::lround(newsLateSec * 1000)));
  RecordProperty("longest_silent_run_us", static_cast<int>(silence.Longest * 1000000 / RATE));
  EXPECT_NEAR(newsLateSec, 0, 0.1) << logLines;
  EXPECT_LT(silence.Longest, static_cast<std::size_t>(RATE * 5 / 1000))
      << silence.Longest * 1000.0 / RATE << " ms\n" << logLines;

  // The bed, measured in windows of 3.3 ms whose nulls fall on the news tone (900 Hz away):
  // around each of its loops it never drops below half its amplitude for more than 5 ms.
  // (The songs before the news lie too close to the bed's tone for such short windows: the
  // bed is looked for from the news on.)
  const long news = HalfAmplitudeOnset(ToneEnvelope(Samples, NEWS_HZ, ONSET_WINDOW), next);
  ASSERT_GE(news, 0) << logLines;
  constexpr int GAP_WINDOW = RATE / 300;
  const std::vector<double> bed = ToneEnvelope(Samples, LOOP_BED_HZ, GAP_WINDOW);
  const long bedOnset = HalfAmplitudeOnset(bed, news - RATE / 10);
  ASSERT_GE(bedOnset, 0) << logLines;
  long bedEnd = bedOnset;
  for (long i = bedOnset; i < static_cast<long>(bed.size()); ++i)
    if (bed[static_cast<std::size_t>(i)] >= TONE_AMPLITUDE / 2)
      bedEnd = i;
  const long loopLength = std::lround(LOOP_BED_SEC * RATE);
  const long around = RATE * 30 / 1000;
  int loops = 0;
  long longestHole = 0;
  for (long loop = bedOnset + loopLength; loop + around < bedEnd; loop += loopLength, ++loops) {
    long hole = 0;
    for (long i = loop - around; i <= loop + around; ++i) {
      hole = bed[static_cast<std::size_t>(i)] < TONE_AMPLITUDE / 2 ? hole + 1 : 0;
      longestHole = std::max(longestHole, hole);
    }
  }
  RecordProperty("bed_loops", loops);
  RecordProperty("longest_bed_hole_us", static_cast<int>(longestHole * 1000000 / RATE));
  EXPECT_GE(loops, 2) << logLines;
  EXPECT_LE(longestHole, RATE * 5 / 1000) << longestHole * 1000.0 / RATE << " ms\n" << logLines;
  EXPECT_TRUE(Prompter.Messages.isEmpty()) << Prompter.Messages.join(QLatin1Char('\n')).toStdString();
}

namespace {

// A console going live on a song under way, and, if KillSec is set, torn down with the song on
// air (no going off air, nothing stored: as near to a kill as one process allows) and replaced
// by a new console that goes live at BackSec. Seconds after the song's stored start.
struct TJoinCase {
  const char *Name;
  double GoLiveSec;
  double KillSec = -1;
  double BackSec = -1;
};

class OnAirJoinTest : public OnAirTest, public ::testing::WithParamInterface<TJoinCase> {
protected:
  static constexpr double JOIN_RATE = 1.025;      // the song's stored rate (shrunk by 2.5 %)
  static constexpr int JOIN_SEGMENTS = 7;         // tones of its file, each 4 s on air
  static constexpr double JOIN_SEGMENT_SEC = 4.1; // of its file
  static constexpr int JOIN_PLAY_SEC = 28;        // on air, to the end of its file
  static constexpr double JOIN_NEXT_HZ = 2100;
  static double JoinHz(int ASegment) { return 500 + 200 * ASegment; } // of its file
};

} // namespace

// A song whose tone changes every 4.1 s of its file, stored at a rate of 1.025, joined at a
// fractional second of its air (and, once, resumed by a new console after the old one was torn
// down on air): every change is heard at its stored start plus its place in the file over the
// rate, the song plays to the end of its file, the next row starts on its second, and the song
// is stored from the second nearest to when it was first heard, to its end.
TEST_P(OnAirJoinTest, ASongJoinedUnderWayIsHeardOnTheLogsTimeToItsEnd)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  const TJoinCase &c = GetParam();
  const TDateTime start = LogStart().AddSecs(-7); // Go Live comes 6.3 s after it, the window built
  std::vector<std::int16_t> song;
  for (int k = 0; k < JOIN_SEGMENTS; ++k) {
    const std::vector<std::int16_t> segment = ToneSamples(JoinHz(k), JOIN_SEGMENT_SEC);
    song.insert(song.end(), segment.begin(), segment.end());
  }
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(501, "song", 29, song));
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(502, "song", 4, ToneSamples(JOIN_NEXT_HZ, 4), false));
  Rows = {{"song", 501, JoinHz(JOIN_SEGMENTS - 1), JOIN_PLAY_SEC}, {"song", 502, JOIN_NEXT_HZ, 4}};
  Planned = {start, start.AddSecs(JOIN_PLAY_SEC)};
  {
    TDbConnection db = OpenConfiguredDatabase();
    const QByteArray first = start.ToISOText().toLatin1(), next = Planned[1].ToISOText().toLatin1();
    IDs = {StoreRow(db, {first.constData(), "song", 501, JOIN_PLAY_SEC, "", JOIN_RATE, 29}),
           StoreRow(db, {next.constData(), "song", 502, 4})};
    db.Commit();
  }
  // When each console went live, and when the first was torn down, in seconds of the log.
  double live = -1, killed = -1, back = -1;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(
      start,
      [&](double ASec) {
        if (live < 0 && ASec >= c.GoLiveSec) {
          MainForm->Console().Live().btnLiveClick();
          live = ASec;
        } else if (c.KillSec >= 0 && killed < 0 && ASec >= c.KillSec) {
          delete MainForm;
          MainForm = nullptr;
          killed = ASec;
        } else if (killed >= 0 && back < 0 && ASec >= c.BackSec) {
          OpenTheConsole();
          MainForm->Console().Live().btnLiveClick();
          back = (QDateTime::currentMSecsSinceEpoch() - start.ToQDateTime().toMSecsSinceEpoch()) / 1000.0;
        }
      },
      false));
  ASSERT_GT(Samples.size(), static_cast<std::size_t>(RATE));
  const std::string logLines = LogExcerpt().toStdString();
  const double captureAt = (CaptureStartMs - start.ToQDateTime().toMSecsSinceEpoch()) / 1000.0; // of sample 0
  const auto logSec = [&](long ASample) { return captureAt + double(ASample) / RATE; };
  const auto sampleAt = [&](double ALogSec) { return std::max(0L, std::lround((ALogSec - captureAt) * RATE)); };
  RecordProperty("go_live_ms", static_cast<int>(std::lround(live * 1000)));
  if (back >= 0)
    RecordProperty("back_live_ms", static_cast<int>(std::lround(back * 1000)));

  // Each change of tone heard while a console was live and had its sound going (a second after
  // Go Live), windows of 10 ms: the tones lie 200 Hz apart and leak less than a fifth.
  constexpr int ONSET_WINDOW = RATE / 100;
  int changes = 0;
  for (int k = 1; k < JOIN_SEGMENTS; ++k) {
    const double due = k * JOIN_SEGMENT_SEC / JOIN_RATE;
    const bool onAir = (due > live + 1 && (killed < 0 || due < killed - 0.3)) || (back >= 0 && due > back + 1);
    if (!onAir)
      continue;
    const long onset = HalfAmplitudeOnset(ToneEnvelope(Samples, JoinHz(k) * JOIN_RATE, ONSET_WINDOW), sampleAt(due - 0.5));
    ASSERT_GE(onset, 0) << "change " << k << " never heard\n" << logLines;
    const double off = logSec(onset) - due;
    RecordProperty(QStringLiteral("change_%1_at_%2s_ms").arg(k).arg(due, 0, 'f', 3).toStdString(),
                   static_cast<int>(std::lround(off * 1000)));
    EXPECT_NEAR(off, 0, 0.05) << "change " << k << " due at " << due << " s\n" << logLines;
    ++changes;
  }
  EXPECT_GE(changes, c.KillSec >= 0 ? 3 : 5);

  // Its last tone to the end of its file, and the next row on its second.
  const std::vector<double> last = ToneEnvelope(Samples, JoinHz(JOIN_SEGMENTS - 1) * JOIN_RATE, ONSET_WINDOW);
  const long lastOnset = HalfAmplitudeOnset(last, sampleAt(JOIN_PLAY_SEC - 4.5));
  ASSERT_GE(lastOnset, 0) << logLines;
  long end = std::min(static_cast<long>(last.size()) - 1, sampleAt(JOIN_PLAY_SEC + 0.5));
  while (end > lastOnset && last[static_cast<std::size_t>(end)] < TONE_AMPLITUDE / 2)
    --end;
  const long next = HalfAmplitudeOnset(ToneEnvelope(Samples, JOIN_NEXT_HZ, ONSET_WINDOW), sampleAt(JOIN_PLAY_SEC - 1));
  ASSERT_GE(next, 0) << logLines;
  RecordProperty("song_end_ms", static_cast<int>(std::lround((logSec(end) - JOIN_PLAY_SEC) * 1000)));
  RecordProperty("next_row_ms", static_cast<int>(std::lround((logSec(next) - JOIN_PLAY_SEC) * 1000)));
  EXPECT_NEAR(logSec(end), JOIN_PLAY_SEC, 0.05) << logLines;
  EXPECT_NEAR(logSec(next), JOIN_PLAY_SEC, 0.05) << logLines;

  // Stored from its first airing (a resumed row keeps it) to its end, and a resume says so.
  const double firstHeard = logSec(static_cast<long>(SilentRuns(Samples).First));
  TScheduleItemDef stored;
  ASSERT_TRUE(TryGetScheduleItem(IDs[0], stored));
  const double storedStart = start.MSecsTo(stored.StartTime) / 1000.0;
  RecordProperty("first_heard_ms", static_cast<int>(std::lround(firstHeard * 1000)));
  RecordProperty("stored_start_s", static_cast<int>(storedStart));
  RecordProperty("stored_len_s", stored.DurationSec);
  EXPECT_LE(std::abs(storedStart - firstHeard), 0.55) << "first heard at " << firstHeard << " s\n" << logLines;
  EXPECT_EQ(storedStart + stored.DurationSec, JOIN_PLAY_SEC);
  const QString resumed = LogLinesWith({QStringLiteral("resumed after a restart")});
  EXPECT_EQ(resumed.isEmpty() ? 0 : resumed.count(QLatin1Char('\n')) + 1, c.KillSec >= 0 ? 1 : 0) << logLines;
  ExpectNoMessageShown();
}

INSTANTIATE_TEST_SUITE_P(OnAir, OnAirJoinTest,
                         ::testing::Values(TJoinCase{"AtAFractionalSecond", 6.3},
                                           TJoinCase{"ResumedByANewConsole", 6.3, 10.4, 12.5}),
                         [](const ::testing::TestParamInfo<TJoinCase> &AInfo) { return std::string(AInfo.param.Name); });

TEST_F(OnAirTest, WithTheDatabaseStoppedForTwentySecondsTheLogStillAirsAndTheSyncRecovers)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TMariaDBAddress server;
  qint64 pid = 0;
  // Server sets started before test-servers.sh made this second server lack it: the case is
  // skipped there, and runs wherever ./test.sh starts the servers afresh.
  if (!PausableMariaDBAvailable(server, pid))
    GTEST_SKIP() << "The pausable MariaDB server is not running (restart scripts/test-servers.sh)";
  TScopedTestDatabase database(deMySQL, &server);
  EnsureDefaultClockData();
  const TDateTime start = LogStart();
  ASSERT_NO_FATAL_FAILURE(MakeLog(start));

  // The server stops answering two seconds into the log, in the middle of the syncs, and
  // answers again twenty seconds later, near the end of the log.
  std::optional<TServerPause> pause;
  double resumedAt = -1;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    if (ASec >= 2 && !pause && resumedAt < 0) {
      pause.emplace(pid);
      ASSERT_TRUE(pause->Stopped());
    }
    if (pause && ASec >= 22) {
      pause->Resume();
      pause.reset();
      resumedAt = ASec;
    }
  }));
  ASSERT_GE(resumedAt, 22);
  ExpectTheLogAired(start);

  // The syncs failed while the server was away (or, when a read had reached the server just
  // before it stopped, that read waited for it), and the sync recovers after it: the
  // re-timing of the last row, which started while the server was stopped, reaches the day
  // log, and a read after it brings the rows back.
  const int failedSyncs = static_cast<int>(LogExcerpt().count(QStringLiteral("Live schedule sync failed")));
  RecordProperty("failed_syncs", failedSyncs);
  TLiveMode &live = MainForm->Live();
  const TDateTime due = Planned.last().AddSecs(-3); // moved up by the missing row
  TDateTime stored;
  const QDeadlineTimer limit(60000); // bounds a broken build only
  while (!limit.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
    TDbConnection db = OpenConfiguredDatabase();
    stored = FieldAsDateTimeSafe(StoredStart(db, IDs.last()));
    if (std::abs(stored.MSecsTo(due)) <= 1000 && !live.ReadInFlight())
      break;
  }
  EXPECT_LE(std::abs(stored.MSecsTo(due)), 1000) << stored.ToISOText().toStdString();
  live.UpdateNowNextFromDB();
  while (live.ReadInFlight() && !limit.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_FALSE(live.ReadInFlight());
}

TEST_F(OnAirTest, RowsDeletedFromTheHourOnAirLeaveTheNewsAtTheTopOfTheHourAndTheLogInOrder)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  // The log's first row airs at 07:59:46 by the console's clock, a few seconds from now: two
  // songs, two more that the presenter deletes while the first plays, the news anchored at
  // 08:00:00 and a song after it. Songs of the clock's pool, none in the log, may fill the
  // time the deleted songs leave.
  const TDateTime start = LogStart();
  const TDateTime shiftedStart = ShiftClock(start, QTime(7, 59, 46));
  struct TLogRow {
    const char *Type;
    int CartID;
    double Hz;
    int Offset; // seconds after the first row
    int PlaySec;
    bool Deleted;
  };
  const TLogRow log[] = {{"song", 201, 440, 0, 3, false},  {"song", 202, 587, 3, 4, false},
                         {"song", 203, 659, 7, 3, true},   {"song", 204, 880, 10, 4, true},
                         {"news", 205, 740, 14, 3, false}, {"song", 206, 1175, 17, 2, false}};
  const struct {
    int CartID;
    double Hz;
    int PlaySec;
  } pool[] = {{231, 1397, 2}, {232, 1568, 3}, {233, 1760, 4}, {234, 1976, 3}};
  for (const auto &song : pool)
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(song.CartID, "song", song.PlaySec, ToneSamples(song.Hz, song.PlaySec)));
  for (const TLogRow &row : log)
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(row.CartID, row.Type, row.PlaySec, ToneSamples(row.Hz, row.PlaySec)));
  QList<int> ids;
  {
    TDbConnection db = OpenConfiguredDatabase();
    for (const TLogRow &row : log) {
      const QByteArray when = shiftedStart.AddSecs(row.Offset).ToISOText().toLatin1();
      ids.append(StoreRow(db, {when.constData(), row.Type, row.CartID, row.PlaySec}));
    }
    db.Exec(QStringLiteral("UPDATE schedule_items SET target_time_sec = 0 WHERE id = :id"),
            {{QStringLiteral(":id"), ids[4]}});
    db.Commit();
  }
  // What AirTheLog records for: until the song after the news has ended.
  for (const TLogRow &row : log) {
    Rows.append({row.Type, row.CartID, row.Hz, row.PlaySec});
    Planned.append(start.AddSecs(row.Offset));
  }

  // A second into the first song the presenter deletes the next two rows in the grid and
  // leaves the hour's open time to the console.
  bool deleted = false;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    if (deleted || ASec < 1)
      return;
    deleted = true;
    TConsole &console = MainForm->Console();
    for (const int id : {ids[2], ids[3]}) {
      console.ScheduleGrid().SelectRow(console.ScheduleGrid().FindScheduleRowByItemID(id));
      Prompter.YesNoAnswers = {true}; // delete it; not filled now
      console.ScheduleEditor().DeleteScheduleItemClick();
    }
  }));
  ASSERT_TRUE(deleted);
  ExpectNoMessageShown();
  EXPECT_TRUE(Prompter.Questions.contains(
      QStringLiteral("The hour on air now ends 00:07 short of 08:00:00. Fill it from the hour's clock now?\n\nIf not, the "
                     "time still open is filled from the clock shortly before it airs.")))
      << Prompter.Questions.join(QLatin1Char('\n')).toStdString() << LogExcerpt().toStdString();

  // The news airs within 2 s of 08:00:00, never before.
  const double news = ExpectHeardOnTime("news_late_ms", log[4].Hz, log[4].Offset, start);
  EXPECT_GT(news, log[4].Offset - 2.0);

  // No silence above 2 s from the first row to the end of the last.
  EXPECT_NEAR(ExpectNoSilenceAboveTwoSeconds(start), log[5].Offset + log[5].PlaySec, 2.0);

  // The stored log says what aired: in order, no two rows at one time, the rows of the log
  // where they were heard, and songs of the clock (any song of the pool, the deleted ones
  // too) in the time the deleted rows left.
  const TScheduleItemArray stored = ExpectStoredLogInOrder(shiftedStart.AddSecs(-60), shiftedStart.AddSecs(120));
  ASSERT_GE(stored.size(), 5);
  SCOPED_TRACE(StoredLogText(stored));
  int filled = 0;
  for (const TScheduleItemDef &row : stored) {
    filled += ids.contains(row.ID) ? 0 : 1;
    EXPECT_FALSE(row.ID == ids[2] || row.ID == ids[3]);
    for (const int i : {0, 1, 4, 5})
      if (row.ID == ids[i]) {
        EXPECT_NEAR(shiftedStart.MSecsTo(row.StartTime) / 1000.0, HeardAt(log[i].Hz, start), 1.0) << "row " << i;
      }
  }
  EXPECT_GE(filled, 1);
}

TEST_F(OnAirTest, TwoLongSongsAddedToTheHourOnAirPushOutPickedSongsNotTheNewsNorTheNextHour)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  // The log's first row airs at 07:59:43 by the console's clock: a song and five songs the
  // build picked, the news anchored at 08:00:00, two more picked songs and a jingle due at
  // 08:00:09, then a last song. While the first song plays the presenter adds a 5 s song at
  // the time of the third row and then a 6 s song at the time of the fourth: 11 s more than
  // the hour has, which the picked songs can give up.
  const TDateTime start = LogStart();
  const TDateTime shiftedStart = ShiftClock(start, QTime(7, 59, 43));
  constexpr int NEWS = 6, FIXED = 9;
  const QList<TShiftedRow> log = {
      {"song", 301, 440, 0, 4, true},     {"song", 302, 523, 4, 2, true},        {"song", 303, 587, 6, 3, true},
      {"song", 304, 659, 9, 3, true},     {"song", 305, 830, 12, 3, true},       {"song", 306, 988, 15, 2, true},
      {"news", 307, 740, 17, 3, false, 0}, {"song", 308, 1109, 20, 3, true},     {"song", 309, 1245, 23, 3, true},
      {"jingle", 310, 1397, 26, 2, false, 9}, {"song", 311, 1568, 28, 2}};
  ASSERT_EQ(log[NEWS].TargetSec, 0);
  ASSERT_EQ(log[FIXED].TargetSec, 9);
  QList<int> ids;
  ASSERT_NO_FATAL_FAILURE(StoreShiftedLog(start, shiftedStart, log, ids));
  const struct {
    int CartID;
    double Hz;
    int PlaySec;
    int AtRow; // added at the time this row of the log is stored at then
  } added[] = {{321, 1760, 5, 2}, {322, 1976, 6, 3}};
  for (const auto &song : added)
    ASSERT_NO_FATAL_FAILURE(
        SavePlayFullCart(song.CartID, "song", song.PlaySec, ToneSamples(song.Hz, song.PlaySec), false));

  // The presenter's two Add Items, a second apart from a second into the first song; the
  // stored log is checked after each, at every hand-over and half a second after it (once the
  // live re-timing of the row that started is stored).
  const TDateTime from = shiftedStart.AddSecs(-60), to = shiftedStart.AddSecs(120);
  int adds = 0, onAir = 0, handOvers = 0, checks = 0;
  double recheckAt = -1;
  const auto check = [&](const char *AWhen, double ASec) {
    SCOPED_TRACE(testing::Message() << AWhen << " at " << ASec << " s");
    ExpectStoredLogInOrder(from, to);
    ++checks;
  };
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    TConsole &console = MainForm->Console();
    if (adds < 2 && ASec >= 1 + adds) {
      const auto &song = added[adds++];
      QString at;
      {
        TDbConnection db = OpenConfiguredDatabase();
        at = StoredStart(db, ids[song.AtRow]).mid(11, 8);
      }
      const int row = console.ScheduleGrid().FindScheduleRowByItemID(ids[song.AtRow]);
      EXPECT_GE(row, 0);
      console.ScheduleGrid().SelectRow(row);
      Prompter.InputAnswers = {at, QString::number(song.CartID), QStringLiteral("")}; // start, cart, notes
      console.ScheduleEditor().AddScheduleItemClick();
      EXPECT_TRUE(Prompter.InputAnswers.isEmpty());
      check("after Add Item", ASec);
    }
    if (const int current = MainForm->Live().CurrentLiveScheduleItemID(); current != onAir) {
      onAir = current;
      ++handOvers;
      check("at a hand-over", ASec);
      recheckAt = ASec + 0.5;
    } else if (recheckAt >= 0 && ASec >= recheckAt) {
      recheckAt = -1;
      check("after a hand-over", ASec);
    }
  }));
  ASSERT_EQ(adds, 2);
  const QString logLines = LogExcerpt();
  ExpectNoMessageShown();
  RecordProperty("stored_log_checks", checks);
  EXPECT_GE(handOvers, 8) << logLines.toStdString();

  // The news airs on its time (the picked songs before it are enough to absorb both songs),
  // never more than 2 s early; the jingle due at 08:00:09 on its time too.
  ExpectHeardOnTime("news_late_ms", log[NEWS].Hz, log[NEWS].Offset, start);
  ExpectHeardOnTime("fixed_row_late_ms", log[FIXED].Hz, log[FIXED].Offset, start);

  // No silence above 2 s from the first row to the end of the last.
  ExpectNoSilenceAboveTwoSeconds(start);

  // The stored log says what aired: each row of the log stored where it was heard, once, or
  // taken out and never heard; both of the presenter's songs stored and heard, whole but for
  // what the fade into the news may take when the real starts leave the hour up to the 2 s
  // of tolerance too long.
  const TScheduleItemArray stored = ExpectStoredLogInOrder(from, to);
  SCOPED_TRACE(StoredLogText(stored));
  const auto storedRow = [&](const std::function<bool(const TScheduleItemDef &)> &AIs) {
    const auto row = std::find_if(stored.cbegin(), stored.cend(), AIs);
    return row == stored.cend() ? nullptr : &*row;
  };
  // How long the row was heard (0: never), checked against where it is stored.
  const auto expectHeardAsStored = [&](const TScheduleItemDef *ARow, double AHz) {
    const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, AHz));
    if (ARow == nullptr) {
      EXPECT_TRUE(runs.isEmpty()) << "taken out, yet heard";
      return 0.0;
    }
    EXPECT_EQ(runs.size(), 1) << logLines.toStdString();
    if (runs.size() != 1)
      return 0.0;
    const double onset = WindowTime(runs.first().first, start);
    EXPECT_NEAR(onset, shiftedStart.MSecsTo(ARow->StartTime) / 1000.0, 1.0);
    return WindowTime(runs.first().second + 1, start) - onset;
  };
  int takenOut = 0;
  for (int i = 0; i < log.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << " (" << log[i].Hz << " Hz)");
    const TScheduleItemDef *row = storedRow([&](const TScheduleItemDef &ARow) { return ARow.ID == ids[i]; });
    takenOut += row == nullptr ? 1 : 0;
    EXPECT_TRUE(row != nullptr || log[i].Picked) << "only a picked row may be taken out";
    expectHeardAsStored(row, log[i].Hz);
  }
  EXPECT_GE(takenOut, 1);
  for (const auto &song : added) {
    SCOPED_TRACE(testing::Message() << "cart " << song.CartID);
    const TScheduleItemDef *row = storedRow([&](const TScheduleItemDef &ARow) { return ARow.CartID == song.CartID; });
    EXPECT_NE(row, nullptr) << "the presenter's song was taken out";
    if (row != nullptr) {
      const double heard = expectHeardAsStored(row, song.Hz);
      EXPECT_GT(heard, song.PlaySec - 2.0);
      EXPECT_LT(heard, song.PlaySec + 0.3);
    }
  }
}

TEST_F(OnAirTest, ACartDroppedOnTheLastSongBeforeTheNewsLeavesTimeThatASongFadedAtTheNewsCloses)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  // The log's first row airs at 07:59:34 by the console's clock: a song, a 22 s song the build
  // picked, the news anchored at 08:00:00 and a song. A second into the first song the
  // presenter drops a 3 s song from the cart wall onto the 22 s one: 19 s are left open before
  // the news. The station's other carts are a 2 s jingle and songs of 25 s and 30 s, none of
  // which close 19 s, alone or together: a song is cut to end on the news and faded out there.
  const TDateTime start = LogStart();
  const TDateTime shiftedStart = ShiftClock(start, QTime(7, 59, 34));
  constexpr int REPLACED = 1, NEWS = 2;
  const QList<TShiftedRow> log = {{"song", 401, 440, 0, 4, true},
                                  {"song", 402, 587, 4, 22, true},
                                  {"news", 403, 740, 26, 3, false, 0},
                                  {"song", 404, 1175, 29, 2}};
  ASSERT_EQ(log[NEWS].TargetSec, 0);
  QList<int> ids;
  ASSERT_NO_FATAL_FAILURE(StoreShiftedLog(start, shiftedStart, log, ids));
  constexpr int DROPPED_CART = 405;
  constexpr double DROPPED_HZ = 880;
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(DROPPED_CART, "song", 3, ToneSamples(DROPPED_HZ, 3), false));
  const struct {
    int CartID;
    const char *Type;
    double Hz;
    int PlaySec;
  } pool[] = {{411, "jingle", 1397, 2}, {412, "song", 1568, 25}, {413, "song", 1760, 30}};
  for (const auto &cart : pool)
    ASSERT_NO_FATAL_FAILURE(
        SavePlayFullCart(cart.CartID, cart.Type, cart.PlaySec, ToneSamples(cart.Hz, cart.PlaySec), false));

  bool dropped = false;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    if (dropped || ASec < 1)
      return;
    dropped = true;
    // Dragged from the cart wall onto the row in the grid, the replacement confirmed.
    TConsole &console = MainForm->Console();
    const int row = console.ScheduleGrid().FindScheduleRowByItemID(ids[REPLACED]);
    EXPECT_GE(row, 0);
    EXPECT_TRUE(console.CartActions().CartGridMouseDown(cpbLeft, DROPPED_CART));
    Prompter.YesNoAnswers = {true};
    console.ScheduleEditor().ScheduleGridDragDrop(row);
    EXPECT_TRUE(Prompter.YesNoAnswers.isEmpty());
  }));
  ASSERT_TRUE(dropped);
  const QString logLines = LogExcerpt();
  ExpectNoMessageShown();

  // The news airs within 2 s of 08:00:00, never before; no silence above 2 s.
  const double due = log[NEWS].Offset;
  const double news = ExpectHeardOnTime("news_late_ms", log[NEWS].Hz, due, start);
  ExpectNoSilenceAboveTwoSeconds(start);

  // The stored log: the dropped song where the replaced one stood, then a song of the pool cut
  // to end on the news, which is on its time; the song the presenter replaced never comes back.
  const TScheduleItemArray stored = ExpectStoredLogInOrder(shiftedStart.AddSecs(-60), shiftedStart.AddSecs(120));
  SCOPED_TRACE(StoredLogText(stored));
  const auto at = [&](int AID) {
    return std::find_if(stored.cbegin(), stored.cend(), [AID](const TScheduleItemDef &ARow) { return ARow.ID == AID; });
  };
  const auto newsRow = at(ids[NEWS]);
  ASSERT_NE(newsRow, stored.cend());
  ASSERT_NE(newsRow, stored.cbegin());
  const TScheduleItemDef &cut = *(newsRow - 1);
  EXPECT_EQ(cut.Notes, FADE_FOR_NEXT_ROW_NOTE);
  EXPECT_LE(std::abs(cut.StartTime.AddSecs(cut.DurationSec).MSecsTo(newsRow->StartTime)), 1000);
  EXPECT_NEAR(shiftedStart.MSecsTo(newsRow->StartTime) / 1000.0, news, 1.0);
  EXPECT_EQ(at(ids[REPLACED])->CartID, DROPPED_CART);
  EXPECT_TRUE(HeardRuns(ToneLevels(Samples, log[REPLACED].Hz)).isEmpty()) << "the replaced song aired";
  EXPECT_TRUE(std::none_of(stored.cbegin(), stored.cend(),
                           [&](const TScheduleItemDef &ARow) { return ARow.CartID == log[REPLACED].CartID; }));

  // The cut song is heard to stop at the news, stepping down in its fade before it stops.
  const auto song =
      std::find_if(std::begin(pool), std::end(pool), [&](const auto &ACart) { return ACart.CartID == cut.CartID; });
  ASSERT_NE(song, std::end(pool)) << "cart " << cut.CartID;
  const std::vector<double> levels = ToneLevels(Samples, song->Hz);
  const QList<QPair<int, int>> runs = HeardRuns(levels);
  ASSERT_EQ(runs.size(), 1) << logLines.toStdString();
  const double stop = WindowTime(runs.first().second + 1, start);
  RecordProperty("cut_song_stop_ms", static_cast<int>(std::lround((stop - due) * 1000)));
  EXPECT_NEAR(stop, due, 1.0) << logLines.toStdString();
  EXPECT_LT(stop - WindowTime(runs.first().first, start), song->PlaySec - 2) << "not cut";
  // Half a second before it stops.
  const double fading = levels[static_cast<std::size_t>(std::max(runs.first().first, runs.first().second - 10))];
  EXPECT_LT(fading, 0.75 * TONE_AMPLITUDE) << "not faded";
}

// An editor's database action held for 20 s (the station's server locked by FLUSH TABLES WITH
// READ LOCK, as a backup does) while two hand-overs are due: a goal saved in "Manage Clocks"
// waits off the console's thread, the players chain on time, and the save goes through once
// the lock is gone. Only the log's first three rows (eight seconds) are aired.
TEST_F(OnAirTest, AnEditorsDatabaseActionHeldTwentySecondsDelaysNoHandOver)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TMariaDBAddress server;
  qint64 pid = 0;
  if (!PausableMariaDBAvailable(server, pid))
    GTEST_SKIP() << "The pausable MariaDB server is not running (restart scripts/test-servers.sh)";
  TScopedTestDatabase database(deMySQL, &server);
  EnsureDefaultClockData();
  const TDateTime start = LogStart();
  ASSERT_NO_FATAL_FAILURE(MakeLog(start));
  {
    TDbConnection db = OpenConfiguredDatabase();
    for (int i = 3; i < IDs.size(); ++i)
      db.Exec(QStringLiteral("DELETE FROM schedule_items WHERE id = :id"), {{QStringLiteral(":id"), IDs[i]}});
    db.Commit();
  }
  Rows = Rows.mid(0, 3);
  Planned = Planned.mid(0, 3);
  IDs = IDs.mid(0, 3);

  std::unique_ptr<TClockManagerForm> editor;
  std::optional<TDbConnection> lock;
  bool saved = false;
  bool unlocked = false;
  QElapsedTimer held;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    if (ASec < 1 || editor)
      return;
    // A second into the first song the presenter edits the clock's goal while a backup locks
    // the server; the save waits for the lock, two hand-overs fall due meanwhile.
    editor = std::make_unique<TClockManagerForm>(MainForm);
    editor->setWindowModality(Qt::ApplicationModal);
    editor->show();
    lock.emplace(OpenConnectionForSettings(database.Settings()));
    lock->ExecOutsideTransaction(QStringLiteral("FLUSH TABLES WITH READ LOCK"));
    QTimer::singleShot(20000, Qt::PreciseTimer, [&] {
      lock->ExecOutsideTransaction(QStringLiteral("UNLOCK TABLES"));
      lock.reset();
      unlocked = true;
    });
    Prompter.InputAnswers = {QStringLiteral("Music"), QStringLiteral("5")};
    // Clicked from the event loop, as a presenter's click comes, so that what the sink's
    // recording gathered meanwhile is read right after.
    QTimer::singleShot(0, [&] {
      held.start();
      editor->BtnEditGoal->click();
      saved = unlocked;
    });
  }));
  ASSERT_TRUE(editor);
  EXPECT_TRUE(saved) << "the save came back only after the lock was gone";
  RecordProperty("held_ms", static_cast<int>(held.elapsed()));
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(QLatin1Char('\n')).toStdString();
  TClockGoalArray goals;
  GetClockGoals(editor->Model().SelectedClockID, goals);
  ASSERT_FALSE(goals.isEmpty());
  EXPECT_EQ(goals.first().Weight, 5);

  // Every row heard once, in order, on time, with no silence between them.
  ASSERT_GT(Samples.size(), static_cast<std::size_t>(RATE));
  const QString logLines = LogExcerpt();
  double reached = -1;
  double worstOffset = 0;
  for (int i = 0; i < Rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i << " (" << Rows[i].Type << ", " << Rows[i].Hz << " Hz)");
    const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, Rows[i].Hz));
    ASSERT_EQ(runs.size(), 1) << logLines.toStdString();
    const double onset = WindowTime(runs.first().first, start);
    const double due = start.MSecsTo(Planned[i]) / 1000.0;
    EXPECT_NEAR(onset, due, ON_TIME_SEC) << logLines.toStdString();
    worstOffset = std::max(worstOffset, std::abs(onset - due));
    if (reached >= 0) {
      EXPECT_LT(onset - reached, GAP_SEC);
    }
    reached = WindowTime(runs.first().second + 1, start);
  }
  RecordProperty("worst_onset_offset_ms", static_cast<int>(worstOffset * 1000));
  RecordProperty("longest_tick_us", static_cast<int>(LongestTickMs * 1000));
  EXPECT_LT(LongestTickMs, TICK_BOUND_MS);
}

namespace {

// Sets this process's playback streams on the sound server to AGain (linear); false when
// there was none.
bool SetOwnPlaybackGain(double AGain)
{
  QProcess list;
  list.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
  if (!list.waitForFinished(10000))
    return false;
  const QString pid = QString::number(QCoreApplication::applicationPid());
  bool found = false;
  for (const QString &block : QString::fromUtf8(list.readAllStandardOutput()).split(QStringLiteral("Sink Input #"))) {
    if (!block.contains(QStringLiteral("application.process.id = \"%1\"").arg(pid)))
      continue;
    // A linear factor without a sign sets the volume (a sign would change it by that much).
    const QString index = block.section(QLatin1Char('\n'), 0, 0).trimmed();
    found = QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("set-sink-input-volume"), index,
                                                        QString::number(AGain, 'f', 3)}) == 0 ||
            found;
  }
  return found;
}

// Runs the event loop until ADone holds (a deadline bounds a broken set-up only).
bool WaitFor(const std::function<bool()> &ADone)
{
  const QDeadlineTimer limit(30000);
  while (!ADone() && !limit.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 2);
  return ADone();
}

class OnAirTakeTest : public OnAirTest, public ::testing::WithParamInterface<TDatabaseEngine> {};

} // namespace

// A take recorded through the voice-track dialog, placed in a song stretched by 1 %, saved and
// aired live. The dialog's recorder captures the monitor of the sink its preview plays on, so
// the take holds what the presenter heard (the preview, turned down to a tenth) and what they said
// (a tone played into the same sink) on one time line: on air the voice must come as long
// after the song's tone change as it was said after hearing it, and the next row its stored
// next-start seconds after the voice track's trim-in.
TEST_P(OnAirTakeTest, ATakeRecordedInTheDialogAirsWhereItWasSpokenOverAStretchedSong)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  if (GetParam() == deMySQL) {
    TMariaDBAddress server;
    TARVO_REQUIRE_SERVER(MariaDBAvailable(server), "MariaDB");
  }
  TScopedTestDatabase database(GetParam());
  EnsureDefaultClockData();

  // The outgoing song: one tone to second 5 of its file, another after it; the incoming song;
  // a long song (a second of silence in its file) that fills the hour, so the save can re-time it.
  constexpr double rate = TAKE_RATE;
  {
    std::vector<std::int16_t> song = ToneSamples(TAKE_BEFORE_HZ, TAKE_MARK_SEC);
    const std::vector<std::int16_t> after = ToneSamples(TAKE_AFTER_HZ, 10 - TAKE_MARK_SEC);
    song.insert(song.end(), after.begin(), after.end());
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(301, "song", 10, song));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(302, "song", 4, ToneSamples(TAKE_NEXT_HZ, 4)));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(303, "song", 3581, std::vector<std::int16_t>(RATE, 0)));
  }
  const TDateTime storedStart = TDateTime::FromDateAndTime(QDate(2024, 5, 1), QTime(10, 0, 5));
  int incoming = 0;
  {
    TDbConnection db = OpenConfiguredDatabase();
    StoreRow(db, {"2024-05-01 10:00:05", "song", 301, 10, "", rate});
    incoming = StoreRow(db, {"2024-05-01 10:00:15", "song", 302, 4});
    StoreRow(db, {"2024-05-01 10:00:19", "song", 303, 3581});
    db.Commit();
  }

  // The take: Record with the preview a little past second 2 of the song, the voice about
  // three seconds later, then the next song and Stop; then Save.
  const QString voiceFile = NewTempFolder() + QStringLiteral("/voice.wav");
  ASSERT_TRUE(WriteBytes(voiceFile, ToneWav(TAKE_VOICE_HZ, 1)));
  {
    // The recorder's input (the process's default source) is what the test sink plays.
    const TScopedEnv source("PULSE_SOURCE", "vsink.monitor");
    TVoiceTrackForm form(nullptr, incoming);
    form.show();
    TVoiceTrackSession &session = form.Session();
    ASSERT_TRUE(session.PreviewAvailable()) << session.Status().toStdString();
    // Turned down while the preview plays up to the press, again and again: a stream that
    // only probes a device on the way to the preview's own may take the gain first.
    bool turnedDown = false;
    QElapsedTimer sinceGain;
    ASSERT_TRUE(WaitFor([&] {
      if (!sinceGain.isValid() || sinceGain.elapsed() >= 100) {
        turnedDown = SetOwnPlaybackGain(TAKE_PREVIEW_GAIN) || turnedDown;
        sinceGain.start();
      }
      return turnedDown && session.OutPlayer().GetFileSeconds() >= 2.6;
    }));
    form.WorkflowButton()->click();
    ASSERT_EQ(session.Stage(), vtsRecordingLead) << session.Status().toStdString();
    ASSERT_TRUE(WaitFor([&] { return session.Recorder().DurationSeconds() >= 3.2; }));
    QProcess voice;
    voice.start(QStringLiteral("paplay"), {QStringLiteral("--device=vsink"), voiceFile});
    ASSERT_TRUE(WaitFor([&] { return session.Recorder().DurationSeconds() >= 4.6; }));
    form.WorkflowButton()->click();
    ASSERT_TRUE(WaitFor([&] { return session.Recorder().DurationSeconds() >= 6.0; }));
    form.WorkflowButton()->click();
    ASSERT_TRUE(WaitFor([&] { return session.Stage() == vtsReady; })); // the take is written meanwhile
    voice.waitForFinished(5000);
    form.SaveButton()->click();
    ASSERT_EQ(form.result(), QDialog::Accepted) << Prompter.Errors.join(QLatin1Char('\n')).toStdString();
  }

  // What the saved take holds: the song's tone change as the presenter heard it (the
  // turned-down preview) and the voice.
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(incoming, row));
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(row.VoiceTrackCartID, cart));
  TWavPcm16 take;
  {
    QFile file(ResolveAppMediaPath(cart.FilePath));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ReadWavPcm16(file, take));
  }
  ASSERT_EQ(take.Channels, 1);
  const QString placed = LogLinesWith({QStringLiteral("Voice track take placed")});
  // The tone change is looked for from a tenth of a second into what was captured (any
  // start-up of the input aside), where the song's first tone still sounds.
  long captured = 0;
  while (captured < static_cast<long>(take.Samples.size()) && take.Samples[static_cast<std::size_t>(captured)] == 0)
    ++captured;
  constexpr int TAKE_WINDOW = RATE / 50; // 20 ms: the turned-down song against the voice
  const std::vector<double> heardMark = ToneEnvelope(take.Samples, TAKE_AFTER_HZ * rate, TAKE_WINDOW);
  const double markLevel = TONE_AMPLITUDE * TAKE_PREVIEW_GAIN / 2;
  const long searchFrom = captured + RATE / 10;
  ASSERT_LT(searchFrom, static_cast<long>(heardMark.size()));
  ASSERT_LT(heardMark[static_cast<std::size_t>(searchFrom)], markLevel) << placed.toStdString();
  long takeMark = -1;
  for (long i = searchFrom; i < static_cast<long>(heardMark.size()) && takeMark < 0; ++i)
    if (heardMark[static_cast<std::size_t>(i)] >= markLevel)
      takeMark = i;
  const long takeVoice = HalfAmplitudeOnset(ToneEnvelope(take.Samples, TAKE_VOICE_HZ, RATE / 100), takeMark);
  ASSERT_GT(takeMark, 0) << placed.toStdString();
  ASSERT_GT(takeVoice, takeMark) << placed.toStdString();
  const double spokenAfterMarkSec = double(takeVoice - takeMark) / RATE;
  // Where the next row is placed: its next-start seconds after the trim-in, from the voice on.
  const double nextPlacedAfterVoiceSec =
      cart.IntroStartSec + row.VoiceTrackNextStartSec - double(takeVoice) / RATE;

  // On air: the console's clock puts the outgoing row four seconds from now.
  const TDateTime start = LogStart();
  TShiftedClock clock(start.MSecsTo(storedStart));
  TScopedClock clockScope(&clock);
  {
    TDbConnection db = OpenConfiguredDatabase();
    const TDateTime incomingAt = FieldAsDateTimeSafe(StoredStart(db, incoming));
    Rows = {{"song", 301, TAKE_AFTER_HZ * rate, 10}, {"song", 302, TAKE_NEXT_HZ, 4}};
    Planned = {start, start.AddMSecs(storedStart.MSecsTo(incomingAt))};
  }
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start));
  const std::string logLines = LogExcerpt().toStdString();
  constexpr int ONSET_WINDOW = RATE / 100;
  const long mark = HalfAmplitudeOnset(ToneEnvelope(Samples, TAKE_AFTER_HZ * rate, ONSET_WINDOW));
  ASSERT_GE(mark, 0) << logLines;
  const long voice = HalfAmplitudeOnset(ToneEnvelope(Samples, TAKE_VOICE_HZ, ONSET_WINDOW), mark);
  ASSERT_GE(voice, 0) << logLines;
  const long next = HalfAmplitudeOnset(ToneEnvelope(Samples, TAKE_NEXT_HZ, ONSET_WINDOW), voice);
  ASSERT_GE(next, 0) << logLines;
  const double voiceLateSec = double(voice - mark) / RATE - spokenAfterMarkSec;
  const double nextLateSec = double(next - voice) / RATE - nextPlacedAfterVoiceSec;
  RecordProperty("take_voice_late_ms", static_cast<int>(std::lround(voiceLateSec * 1000)));
  RecordProperty("take_next_row_late_ms", static_cast<int>(std::lround(nextLateSec * 1000)));
  EXPECT_TRUE(Prompter.Messages.isEmpty()) << Prompter.Messages.join(QLatin1Char('\n')).toStdString();
  // Where the take airs against where it was spoken rests on the times the sound server gives
  // the capture of its sink's monitor and the preview's playback: the test servers keep the
  // sink at a short latency, so that neither waits behind what it rendered ahead.
  EXPECT_NEAR(voiceLateSec, 0, 0.1) << "voice track at " << row.VoiceTrackStartSec << " s, trim-in "
                                    << cart.IntroStartSec << " s, said " << spokenAfterMarkSec
                                    << " s after the tone change\n"
                                    << placed.toStdString() << '\n'
                                    << logLines;
  EXPECT_NEAR(nextLateSec, 0, 0.1) << "next song " << row.VoiceTrackNextStartSec << " s after the trim-in\n"
                                   << logLines;
}

INSTANTIATE_TEST_SUITE_P(Db, OnAirTakeTest, ::testing::Values(deSQLite, deMySQL), DbEngineTestName);

namespace {

// The level of AHz in 10 ms windows of the recording, one value a window.
std::vector<double> TenMsLevels(const std::vector<std::int16_t> &ASamples, double AHz)
{
  constexpr int TEN_MS = RATE / 100; // the other tones of a case lie at multiples of 100 Hz from AHz
  const std::vector<double> envelope = ToneEnvelope(ASamples, AHz, TEN_MS);
  std::vector<double> levels;
  for (std::size_t i = TEN_MS / 2; i < envelope.size(); i += TEN_MS)
    levels.push_back(envelope[i]);
  return levels;
}

} // namespace

// The voice-track dialog opened on air, with no preview output chosen (the default settings):
// its preview plays the outgoing song and, during the take, the incoming one, but not one
// sample of them reaches the air sink, while the live log airs on; the dialog says why, and
// the take is recorded and saved from the preview's advancing clock.
TEST_F(OnAirTest, AVoiceTrackPreviewDuringLiveModeIsSilentOnTheAirSink)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  const TDateTime start = LogStart();
  // On air: three songs. Two hours later: the segue the presenter prepares, each song with a
  // tone that airs nowhere else.
  constexpr double OUTGOING_HZ = 2000, INCOMING_HZ = 2200;
  Rows = {{"song", 701, 440, 4}, {"song", 702, 587, 4}, {"song", 703, 659, 4}};
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(711, "song", 20, ToneSamples(OUTGOING_HZ, 20), false));
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(712, "song", 10, ToneSamples(INCOMING_HZ, 10), false));
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(713, "song", 60, ToneSamples(880, 60), false));
  for (const TAirRow &row : Rows)
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(row.CartID, "song", row.PlaySec, ToneSamples(row.Hz, row.PlaySec), false));
  int incoming = 0;
  {
    TDbConnection db = OpenConfiguredDatabase();
    for (int i = 0; i < Rows.size(); ++i) {
      Planned.append(start.AddSecs(4 * i));
      const QByteArray when = Planned.last().ToISOText().toLatin1();
      IDs.append(StoreRow(db, {when.constData(), "song", Rows[i].CartID, Rows[i].PlaySec}));
    }
    // The log goes on after the rows heard here, so it never reaches the segue's rows.
    const QByteArray after = start.AddSecs(4 * Rows.size()).ToISOText().toLatin1();
    StoreRow(db, {after.constData(), "song", 713, 60});
    const QByteArray later = start.AddSecs(7200).ToISOText().toLatin1();
    const QByteArray later2 = start.AddSecs(7220).ToISOText().toLatin1();
    StoreRow(db, {later.constData(), "song", 711, 20});
    incoming = StoreRow(db, {later2.constData(), "song", 712, 10});
    db.Commit();
  }

  const TScopedEnv source("PULSE_SOURCE", "vsink.monitor"); // the recorder's input
  std::unique_ptr<TVoiceTrackForm> form;
  QString status;
  bool incomingPlayed = false;
  int presses = 0;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    if (ASec < 1)
      return;
    if (!form) {
      form = std::make_unique<TVoiceTrackForm>(nullptr, incoming);
      form->show();
      status = form->Session().Status();
      return;
    }
    TVoiceTrackSession &session = form->Session();
    // Record once the preview's clock has moved two seconds into the outgoing song; the next
    // song a second into the take, stop a second later; then save.
    if (presses == 0 && session.OutPlayer().GetFileSeconds() >= 2.0) {
      form->WorkflowButton()->click();
      ++presses;
    } else if (presses > 0 && presses < 3 && session.Recorder().DurationSeconds() >= presses) {
      form->WorkflowButton()->click();
      ++presses;
    } else if (presses == 3 && session.Stage() == vtsReady) { // the take is written
      incomingPlayed = session.InPlayer().GetFileSeconds() > 0; // the incoming song played
      form->SaveButton()->click();
      ++presses;
    }
  }));
  ASSERT_TRUE(form);
  EXPECT_TRUE(status.contains(MSG_PREVIEW_SILENT_NO_OUTPUT)) << status.toStdString();
  EXPECT_TRUE(status.contains(MSG_VT_PREVIEW_SILENT)) << status.toStdString();
  EXPECT_EQ(presses, 4) << "the take did not come to its end";
  EXPECT_TRUE(incomingPlayed) << "the incoming song's preview never moved";
  EXPECT_EQ(form->result(), QDialog::Accepted) << Prompter.Errors.join(QLatin1Char('\n')).toStdString();
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(incoming, row));
  EXPECT_GT(row.VoiceTrackCartID, 0) << "the voice track was not saved";
  form.reset();

  // Nothing of the preview on air; the log aired as planned.
  double loudestPreview = 0;
  for (const double hz : {OUTGOING_HZ, INCOMING_HZ})
    for (const double level : ToneLevels(Samples, hz))
      loudestPreview = std::max(loudestPreview, level);
  RecordProperty("loudest_preview_on_air", static_cast<int>(loudestPreview));
  EXPECT_LT(loudestPreview, TONE_AMPLITUDE / 20) << LogExcerpt().toStdString();
  for (int i = 0; i < Rows.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "row " << i);
    const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, Rows[i].Hz));
    ASSERT_FALSE(runs.isEmpty()) << LogExcerpt().toStdString();
    EXPECT_NEAR(WindowTime(runs.first().first, start), start.MSecsTo(Planned[i]) / 1000.0, ON_TIME_SEC);
  }
}

// A song still playing when the news is due at the top of the hour is faded out into it:
// measured on the air sink, the fade is a smooth ramp, no step above 1 dB from one 10 ms
// window to the next while the song is still above -26 dB, and it comes down to nothing by
// the news.
TEST_F(OnAirTest, ASongCutForTheNewsFadesOutAsASmoothRamp)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  // 07:59:36 by the console's clock: a song, then a 40 s song stored cut to 20 s so that it
  // ends on the news anchored at 08:00:00, as a build or a re-timing stores it, then a song.
  // Live mode fades the cut song out into the news.
  const TDateTime start = LogStart();
  const TDateTime shiftedStart = ShiftClock(start, QTime(7, 59, 36));
  constexpr int SONG = 1, NEWS = 2;
  const QList<TShiftedRow> log = {{"song", 800, 1200, 0, 4},
                                  {"song", 801, 500, 4, 20, true},
                                  {"news", 802, 800, 24, 3, false, 0},
                                  {"song", 803, 1100, 27, 3}};
  QList<int> ids;
  ASSERT_NO_FATAL_FAILURE(StoreShiftedLog(start, shiftedStart, log, ids));
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(801, "song", 40, ToneSamples(500, 40), false));
  {
    TDbConnection db = OpenConfiguredDatabase();
    db.Exec(QStringLiteral("UPDATE schedule_items SET notes = :n WHERE id = :id"),
            {{QStringLiteral(":n"), FADE_FOR_NEXT_ROW_NOTE}, {QStringLiteral(":id"), ids[SONG]}});
    db.Commit();
  }
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start));
  const std::string logLines = LogExcerpt().toStdString();
  ExpectNoMessageShown();
  const double news = ExpectHeardOnTime("news_late_ms", log[NEWS].Hz, log[NEWS].Offset, start);

  // The song's stretch on air (50 ms windows), its full level (the median of its first half),
  // then in 10 ms windows the fade: from the last window at full level to the first below
  // -26 dB.
  const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, log[SONG].Hz));
  ASSERT_FALSE(runs.isEmpty()) << logLines;
  RecordProperty("song_runs", static_cast<int>(runs.size())); // more than one: a dropout of the sink
  const std::vector<double> levels = TenMsLevels(Samples, log[SONG].Hz);
  const auto first = static_cast<std::size_t>(runs.first().first) * 5;
  // The stretch ends where the song falls below what counts as heard: the fade goes on after.
  const auto last = std::min(levels.size() - 1, static_cast<std::size_t>(runs.last().second + 1) * 5 + 200);
  ASSERT_LT(first + 100, last) << logLines;
  std::vector<double> firstHalf(levels.begin() + static_cast<std::ptrdiff_t>(first),
                                levels.begin() + static_cast<std::ptrdiff_t>((first + last) / 2));
  std::nth_element(firstHalf.begin(), firstHalf.begin() + firstHalf.size() / 2, firstHalf.end());
  const double full = firstHalf[firstHalf.size() / 2];
  ASSERT_GT(full, TONE_AMPLITUDE * 0.8) << logLines;
  // A loaded machine's sink may drop a few milliseconds of sound (an underrun): a window far
  // below the level 100 ms either side of it, and the windows next to it, are not the fade.
  const auto dropout = [&](std::size_t AWindow) {
    for (std::size_t w = AWindow > 2 ? AWindow - 2 : 0; w <= AWindow + 2 && w + 10 < levels.size(); ++w)
      if (w >= 10 && levels[w] < 0.3 * std::max(levels[w - 10], levels[w + 10]))
        return true;
    return false;
  };
  std::size_t from = last;
  while (from > first && levels[from] < full * 0.97)
    --from;
  std::size_t to = from;
  while (to < last && (levels[to] >= full * 0.05 || dropout(to)))
    ++to;
  const double fadeSec = (to - from) * 0.01;
  RecordProperty("fade_ms", static_cast<int>(std::lround(fadeSec * 1000)));
  EXPECT_GT(fadeSec, 2.0) << "the song was cut, not faded\n" << logLines;
  double largestStepDb = 0;
  int dropouts = 0;
  for (std::size_t w = from + 1; w <= to; ++w) {
    if (dropout(w) || dropout(w - 1)) {
      ++dropouts;
      continue;
    }
    largestStepDb = std::max(largestStepDb, std::abs(20 * std::log10(levels[w] / levels[w - 1])));
  }
  RecordProperty("dropout_windows", dropouts);
  RecordProperty("largest_fade_step_cdB", static_cast<int>(std::lround(largestStepDb * 100)));
  EXPECT_LE(largestStepDb, 1.0) << "the fade moves in steps\n" << logLines;
  // Down to nothing by the time the news comes.
  const double faded = (CaptureStartMs - start.ToQDateTime().toMSecsSinceEpoch()) / 1000.0 + to * 0.01;
  RecordProperty("faded_before_news_ms", static_cast<int>(std::lround((news - faded) * 1000)));
  EXPECT_LT(faded, news + 0.2) << logLines;
  EXPECT_GT(faded, news - 1.5) << "faded out long before the news\n" << logLines;
}

namespace {

// A fill before the top of the hour: the song on air ends AGapSec before the news anchored at
// 08:00:00 by the console's clock. A 45 s song aired at 07:30 in the same hour; a 60 s song
// and a 3 s jingle did not. Both songs aired yesterday too, so neither is fresher than the
// other: only the hour keeps the first out.
class OnAirFillTest : public OnAirTest {
protected:
  void AirAFillBeforeTheNews(int AGapSec)
  {
    const TDateTime start = LogStart();
    const int firstOffset = 4 + AGapSec;
    const TDateTime shiftedStart = ShiftClock(start, QTime(8, 0, 0).addSecs(-firstOffset));
    constexpr int NEWS = 1;
    const QList<TShiftedRow> log = {{"song", 501, 440, 0, 4},
                                    {"news", 502, 740, firstOffset, 3, false, 0},
                                    {"song", 503, 1175, firstOffset + 3, 2}};
    QList<int> ids;
    ASSERT_NO_FATAL_FAILURE(StoreShiftedLog(start, shiftedStart, log, ids));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(HOUR_SONG, "song", 45, ToneSamples(HOUR_SONG_HZ, 45), false));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(OTHER_SONG, "song", 60, ToneSamples(OTHER_SONG_HZ, 60), false));
    ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(JINGLE, "jingle", 3, ToneSamples(JINGLE_HZ, 3), false));
    const TDateTime hour = FloorToHour(shiftedStart);
    {
      TDbConnection db = OpenConfiguredDatabase();
      const QByteArray aired = hour.AddSecs(30 * 60).ToISOText().toLatin1();
      const QByteArray yesterday = hour.AddDays(-1).ToISOText().toLatin1();
      StoreRow(db, {aired.constData(), "song", HOUR_SONG, 45});
      StoreRow(db, {yesterday.constData(), "song", HOUR_SONG, 45});
      StoreRow(db, {yesterday.constData(), "song", OTHER_SONG, 60});
      db.Commit();
    }
    ASSERT_NO_FATAL_FAILURE(AirTheLog(start));
    const QString logLines = LogExcerpt();
    ExpectNoMessageShown();

    // The news on its time; no silence above 2 s.
    ExpectHeardOnTime("news_late_ms", log[NEWS].Hz, log[NEWS].Offset, start);
    ExpectNoSilenceAboveTwoSeconds(start);

    // The hour holds no song twice, and what the fill added is a jingle or at least 15 s of a
    // song, heard for as long as it is stored; the song of the hour never airs again.
    const TScheduleItemArray stored = ExpectStoredLogInOrder(hour, hour.AddSecs(3600));
    SCOPED_TRACE(StoredLogText(stored));
    QSet<int> songs;
    int added = 0;
    for (const TScheduleItemDef &row : stored) {
      if (row.ItemType == QStringLiteral("song")) {
        EXPECT_FALSE(songs.contains(row.CartID)) << "song " << row.CartID << " twice in the hour";
        songs.insert(row.CartID);
      }
      if (ids.contains(row.ID) || row.StartTime < shiftedStart)
        continue;
      ++added;
      if (row.ItemType == QStringLiteral("song")) {
        EXPECT_GE(row.DurationSec, MIN_FILL_SONG_PIECE_SEC);
        const QList<QPair<int, int>> runs =
            HeardRuns(ToneLevels(Samples, row.CartID == OTHER_SONG ? OTHER_SONG_HZ : HOUR_SONG_HZ));
        ASSERT_FALSE(runs.isEmpty()) << logLines.toStdString();
        const double heard = WindowTime(runs.last().second + 1, start) - WindowTime(runs.first().first, start);
        RecordProperty("fill_song_heard_ms", static_cast<int>(std::lround(heard * 1000)));
        EXPECT_GE(heard, MIN_FILL_SONG_PIECE_SEC - 1.0);
      }
    }
    EXPECT_GE(added, 1) << "nothing filled";
    EXPECT_TRUE(HeardRuns(ToneLevels(Samples, HOUR_SONG_HZ)).isEmpty()) << "the song of the hour aired again";
  }

  static constexpr int HOUR_SONG = 510;
  static constexpr double HOUR_SONG_HZ = 1568;
  static constexpr int OTHER_SONG = 511;
  static constexpr double OTHER_SONG_HZ = 1760;
  static constexpr int JINGLE = 512;
  static constexpr double JINGLE_HZ = 1397;
};

} // namespace

// 3 s before the news: the jingle closes them, no song.
TEST_F(OnAirFillTest, AFillOfThreeSecondsBeforeTheTopOfTheHourIsAJingle)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  ASSERT_NO_FATAL_FAILURE(AirAFillBeforeTheNews(3));
  EXPECT_FALSE(HeardRuns(ToneLevels(Samples, JINGLE_HZ)).isEmpty()) << "the jingle did not air";
  EXPECT_TRUE(HeardRuns(ToneLevels(Samples, OTHER_SONG_HZ)).isEmpty()) << "a song aired for 3 s";
}

// 40 s before the news: no jingle closes them, so a song not yet heard in the hour airs and is
// faded out at the news.
TEST_F(OnAirFillTest, AFillOfFortySecondsBeforeTheTopOfTheHourIsASongNotYetHeardInTheHour)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  ASSERT_NO_FATAL_FAILURE(AirAFillBeforeTheNews(40));
  EXPECT_FALSE(HeardRuns(ToneLevels(Samples, OTHER_SONG_HZ)).isEmpty()) << "the fill's song did not air";
}

namespace {

// One cart of the edited hour: a tone of its own, four semitones from the next, so that a song
// played up to 10 % fast or slow is still told from its neighbours.
struct TEditedCart {
  int CartID;
  const char *Type;
  double Hz;
  int PlaySec;
};

// The cart of a tone of ACart.PlaySec, stretchable by 10 % either way. With ASongsCutAtExtro a
// song has a second more in its file, cut at its Extro Start, as most songs do; every other cart
// plays to the end of its file.
void SaveEditedCart(const TEditedCart &ACart, bool ASongsCutAtExtro)
{
  TCartMetaDef cart;
  cart.ID = ACart.CartID;
  cart.Title = QStringLiteral("Cart %1").arg(ACart.CartID);
  cart.ItemType = QString::fromLatin1(ACart.Type);
  const bool cut = ASongsCutAtExtro && cart.ItemType == QStringLiteral("song");
  cart.EndMode = cut ? QStringLiteral("smart_cut") : QStringLiteral("play_full");
  cart.OutroMarkerSec = cut ? ACart.PlaySec : 0;
  cart.DurationSec = ACart.PlaySec + (cut ? 1 : 0);
  cart.AllowTimeStretch = true;
  cart.MaxStretchPct = 10;
  cart.MaxShrinkPct = 10;
  SaveCartMeta(cart);
  ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/%1.wav").arg(ACart.CartID),
                         Pcm16Wav(ToneSamples(ACart.Hz, cart.DurationSec), 1, RATE)));
}

// The amplitude of AHz over the samples [AFrom, ATo) of a mono recording (Goertzel).
double ToneAmplitude(const std::vector<std::int16_t> &ASamples, double AHz, long AFrom, long ATo)
{
  const double coefficient = 2 * std::cos(2 * M_PI * AHz / RATE);
  double s1 = 0, s2 = 0;
  for (long n = AFrom; n < ATo; ++n) {
    const double s0 = ASamples[static_cast<std::size_t>(n)] + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return 2 * std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - coefficient * s1 * s2)) / double(ATo - AFrom);
}

// The playback rate at which the tone of a file at AHz was heard over [AFrom, ATo): the
// heard pitch over the file's, searched within 3 % of AAround in steps of 0.02 %.
double HeardRate(const std::vector<std::int16_t> &ASamples, double AHz, double AAround, long AFrom, long ATo)
{
  double best = AAround, bestLevel = -1;
  for (double r = AAround * 0.97; r <= AAround * 1.03; r += AAround * 0.0002) {
    const double level = ToneAmplitude(ASamples, AHz * r, AFrom, ATo);
    if (level > bestLevel) {
      bestLevel = level;
      best = r;
    }
  }
  return best;
}

} // namespace

// A stretch of the hour on air with the presenter at work: a voice track saved into the next
// transition, a song added, a cart dropped on a row and a row deleted, all while the rows
// around them are loaded in the players. The songs may stretch by 10 %, so every edit changes
// the rates of the rows held ready. Afterwards every row stored is checked against the
// recording: each one that aired was heard at its stored rate (the difference in length it
// makes within 0.1 s), for its stored length and from its stored start (within 0.1 s); none that
// went was heard. A row a voice track starts at its next-song point starts where the voice
// track puts it, which the log, keeping whole seconds, stores to the nearest second: its start
// and length are within that half second and 0.1 s, and the row after it is on its second
// again.
TEST_F(OnAirTest, EveryRowStoredAfterAnHourOfEditsOnAirIsWhatAired)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  const QList<TShiftedRow> log = {
      {"song", 701, 440, 0, 12},          {"song", 702, 554.4, 12, 12, true}, {"song", 703, 698.5, 24, 12, true},
      {"song", 704, 880, 36, 12, true},   {"song", 705, 1108.7, 48, 13, true}, {"song", 706, 1396.9, 61, 13},
      {"news", 707, 1760, 74, 3, false, 0}, {"song", 708, 2217.5, 77, 5}};
  const QList<TEditedCart> extra = {{711, "song", 2793.8, 8},  {712, "song", 3520, 10}, {713, "song", 4434.9, 25},
                                    {714, "jingle", 5587.7, 4}};
  constexpr double VOICE_HZ_EDIT = 7040;
  QHash<int, TEditedCart> carts;
  const auto saveCart = [&](const TEditedCart &ACart) {
    ASSERT_NO_FATAL_FAILURE(SaveEditedCart(ACart, true));
    carts.insert(ACart.CartID, ACart);
  };
  for (const TShiftedRow &row : log)
    ASSERT_NO_FATAL_FAILURE(saveCart({row.CartID, row.Type, row.Hz, row.PlaySec}));
  for (const TEditedCart &cart : extra)
    ASSERT_NO_FATAL_FAILURE(saveCart(cart));
  const TDateTime start = LogStart();
  const TDateTime shiftedStart = ShiftClock(start, QTime(7, 58, 46));
  QList<int> ids;
  {
    TDbConnection db = OpenConfiguredDatabase();
    for (const TShiftedRow &row : log) {
      const QByteArray when = shiftedStart.AddSecs(row.Offset).ToISOText().toLatin1();
      ids.append(StoreRow(db, {when.constData(), row.Type, row.CartID, row.PlaySec}));
      db.Exec(QStringLiteral("UPDATE schedule_items SET can_drop = :drop, target_time_sec = :target WHERE id = :id"),
              {{QStringLiteral(":drop"), row.Picked ? 1 : 0},
               {QStringLiteral(":target"), row.TargetSec},
               {QStringLiteral(":id"), ids.last()}});
      Rows.append({row.Type, row.CartID, row.Hz, row.PlaySec});
      Planned.append(start.AddSecs(row.Offset));
    }
    db.Commit();
  }
  const QString take = NewTempFolder() + QStringLiteral("/take.wav");
  ASSERT_TRUE(WriteBytes(take, ToneWav(VOICE_HZ_EDIT, 3)));

  // The presenter's edits, two seconds apart from two seconds into the first song.
  const auto select = [&](int AID) {
    TConsole &console = MainForm->Console();
    const int row = console.ScheduleGrid().FindScheduleRowByItemID(AID);
    EXPECT_GE(row, 0) << "row " << AID;
    console.ScheduleGrid().SelectRow(row);
    return row;
  };
  int edits = 0;
  int voiceTrackCart = 0;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    if (edits >= 4 || ASec < 2 + 2 * edits)
      return;
    TConsole &console = MainForm->Console();
    switch (edits++) {
    case 0: { // a voice track into the third row, 2 s before the end of the second, as the dialog saves it
      TScheduleItemDef incoming;
      ASSERT_TRUE(TryGetScheduleItem(ids[2], incoming));
      TVoiceTrackSaveRequest request;
      request.TakePath = take;
      request.RawSec = 3;
      request.Shape = {10, 2, 0, 3, 0, 3};
      voiceTrackCart = PersistVoiceTrack(request, incoming);
      console.UpdateNowNextFromDB();
      break;
    }
    case 1: { // a song added at the time of the fourth row
      QString at;
      {
        TDbConnection db = OpenConfiguredDatabase();
        at = StoredStart(db, ids[3]).mid(11, 8);
      }
      select(ids[3]);
      Prompter.InputAnswers = {at, QStringLiteral("711"), QString()};
      console.ScheduleEditor().AddScheduleItemClick();
      break;
    }
    case 2: // a cart dropped on the fifth row
      EXPECT_TRUE(console.CartActions().CartGridMouseDown(cpbLeft, 712));
      Prompter.YesNoAnswers = {true};
      console.ScheduleEditor().ScheduleGridDragDrop(select(ids[4]));
      break;
    case 3: // the sixth row deleted; the time it leaves is filled when it airs
      select(ids[5]);
      Prompter.YesNoAnswers = {true, false};
      console.ScheduleEditor().DeleteScheduleItemClick();
      break;
    }
  }));
  ASSERT_EQ(edits, 4);
  ASSERT_GT(voiceTrackCart, 0);
  carts.insert(voiceTrackCart, {voiceTrackCart, "voice_track", VOICE_HZ_EDIT, 3});
  const QString logLines = LogExcerpt();
  ExpectNoMessageShown();

  const TScheduleItemArray stored = ExpectStoredLogInOrder(shiftedStart.AddSecs(-60), shiftedStart.AddSecs(200));
  SCOPED_TRACE(StoredLogText(stored));
  const double captureLead = (start.ToQDateTime().toMSecsSinceEpoch() - CaptureStartMs) / 1000.0;
  const double recorded = double(Samples.size()) / RATE - captureLead; // seconds from the log's start
  // When each row's player really started, by the console's clock, from its log line (a start
  // placed on the output's frames is heard heard_in seconds after it).
  QHash<int, double> started;
  for (const QString &line : LogLinesWith({QStringLiteral("] Started player")}).split(QLatin1Char('\n'))) {
    const qsizetype id = line.indexOf(QStringLiteral("schedule_id="));
    TDateTime at;
    if (id < 0 || !TDateTime::TryParseISO(line.left(19), at))
      continue;
    double sec = shiftedStart.MSecsTo(at) / 1000.0 + line.mid(20, 3).toInt() / 1000.0;
    const qsizetype heardIn = line.indexOf(QStringLiteral("heard_in="));
    if (heardIn >= 0)
      sec += line.mid(heardIn + 9).section(QLatin1Char(' '), 0, 0).toDouble();
    started.insert(line.mid(id + 12).section(QLatin1Char(' '), 0, 0).toInt(), sec);
  }
  const QSet<int> startedByVoiceTrack = RowsStartedByAVoiceTrack();
  struct TAired {
    double StoredStart, HeardStart, RealStart, StoredLength, HeardLength, StoredRate, HeardRate;
    bool Faded, ByVoiceTrack;
  };
  QList<TAired> aired;
  QSet<int> storedCarts;
  for (const TScheduleItemDef &row : stored) {
    if (!carts.contains(row.CartID) || row.StartTime < shiftedStart)
      continue;
    storedCarts.insert(row.CartID);
    const double storedStart = shiftedStart.MSecsTo(row.StartTime) / 1000.0;
    if (storedStart + row.DurationSec > recorded - 0.5)
      continue; // not recorded to its end
    SCOPED_TRACE(testing::Message() << "cart " << row.CartID << " stored at " << storedStart << " s");
    const TEditedCart &cart = carts.value(row.CartID);
    // The stretch of the recording in which the row's tone (at its stored rate) is heard,
    // nearest its stored start, then its edges to the millisecond.
    const double hz = cart.Hz * row.PlaybackRate;
    const QList<QPair<int, int>> runs = HeardRuns(ToneLevels(Samples, hz));
    ASSERT_FALSE(runs.isEmpty()) << "never heard\n" << logLines.toStdString();
    const auto nearest = std::min_element(runs.cbegin(), runs.cend(), [&](const auto &A, const auto &B) {
      return std::abs(WindowTime(A.first, start) - storedStart) < std::abs(WindowTime(B.first, start) - storedStart);
    });
    const std::vector<double> envelope = ToneEnvelope(Samples, hz, RATE / 100);
    const long onset = HalfAmplitudeOnset(envelope, long(nearest->first) * WINDOW - RATE / 10);
    // A stall of the recording's reader may split the stretch: it ends with the last piece that
    // starts within the row's stored time.
    auto last = nearest;
    for (auto run = nearest; run != runs.cend(); ++run)
      if (WindowTime(run->first, start) < storedStart + row.DurationSec - 0.5)
        last = run;
    long end = std::min<long>(static_cast<long>(envelope.size()) - 1, long(last->second + 1) * WINDOW + RATE / 10);
    while (end > onset && envelope[static_cast<std::size_t>(end)] < TONE_AMPLITUDE / 2)
      --end;
    ASSERT_GE(onset, 0);
    const long middle = std::min(end - onset, static_cast<long>(4 * RATE));
    const double rate = HeardRate(Samples, cart.Hz, row.PlaybackRate, onset + (end - onset - middle) / 2,
                                  onset + (end - onset + middle) / 2);
    aired.append({storedStart, double(onset) / RATE - captureLead, started.value(row.ID, -1), double(row.DurationSec),
                  double(end - onset) / RATE, row.PlaybackRate, rate,
                  row.Notes.trimmed() == FADE_FOR_NEXT_ROW_NOTE, startedByVoiceTrack.contains(row.ID)});
  }
  ASSERT_GE(aired.size(), 6);
  // The recording is on the wall clock, as a listener hears it: every row is heard on its stored
  // second, and when its start's log line says (the player's start plus heard_in).
  double worstStart = 0, worstLength = 0, worstRate = 0, worstLogLine = 0;
  for (const TAired &row : aired) {
    SCOPED_TRACE(testing::Message() << "row stored at " << row.StoredStart << " s for " << row.StoredLength
                                    << " s at " << row.StoredRate << ", heard at " << row.HeardStart << " s for "
                                    << row.HeardLength << " s at " << row.HeardRate << ", logged as heard at "
                                    << row.RealStart << " s");
    // A voice track's next-song point is stored rounded to the whole second.
    const double within = row.ByVoiceTrack ? 0.5 + 0.1 : 0.1;
    const double startOff = std::abs(row.HeardStart - row.StoredStart);
    if (!row.ByVoiceTrack)
      worstStart = std::max(worstStart, startOff);
    EXPECT_LE(startOff, within) << logLines.toStdString();
    if (row.RealStart >= 0) {
      worstLogLine = std::max(worstLogLine, std::abs(row.HeardStart - row.RealStart));
      EXPECT_NEAR(row.HeardStart, row.RealStart, 0.1) << logLines.toStdString();
    }
    // The rate as the length it makes of the row.
    const double rateOff = std::abs(row.HeardRate - row.StoredRate) / row.StoredRate * row.StoredLength;
    worstRate = std::max(worstRate, rateOff);
    EXPECT_LE(rateOff, 0.1);
    if (!row.Faded) {
      if (!row.ByVoiceTrack)
        worstLength = std::max(worstLength, std::abs(row.HeardLength - row.StoredLength));
      EXPECT_LE(std::abs(row.HeardLength - row.StoredLength), within) << logLines.toStdString();
    }
  }
  RecordProperty("rows_checked", static_cast<int>(aired.size()));
  const auto first = std::min_element(aired.cbegin(), aired.cend(), [](const TAired &A, const TAired &B) {
    return A.StoredStart < B.StoredStart;
  });
  RecordProperty("first_row_late_ms", static_cast<int>(std::lround((first->HeardStart - first->StoredStart) * 1000)));
  RecordProperty("device_stalls", static_cast<int>(LogLinesWith({QStringLiteral("took no sound")}).count(
                                      QStringLiteral("took no sound"))));
  RecordProperty("rows_started_by_a_voice_track", static_cast<int>(startedByVoiceTrack.size()));
  RecordProperty("worst_start_off_ms", static_cast<int>(std::lround(worstStart * 1000)));
  RecordProperty("worst_start_line_off_ms", static_cast<int>(std::lround(worstLogLine * 1000)));
  RecordProperty("worst_length_off_ms", static_cast<int>(std::lround(worstLength * 1000)));
  RecordProperty("worst_rate_off_ms", static_cast<int>(std::lround(worstRate * 1000)));
  // What went never aired: the row a cart was dropped on, the deleted row.
  for (const int i : {4, 5}) {
    EXPECT_FALSE(storedCarts.contains(log[i].CartID));
    EXPECT_TRUE(HeardRuns(ToneLevels(Samples, log[i].Hz)).isEmpty()) << "cart " << log[i].CartID << " aired";
  }
}

// A long spell on air as a station has it, for as many minutes as TARVO_TEST_AIR_MINUTES says
// (not run without it: an hour is a measurement, not a check for every build): songs of tone
// carts back to back across a top of the hour, news due at :00 and a break due at every other
// tenth minute, and every few minutes an edit of the hour on air that leaves a few seconds open
// before the next row due at a fixed time (a song replaced by one 3 s shorter). The console goes
// live 7.3 s into the first song, and before each row due at a fixed time but the first a voice
// track leads into the last song but one. Every row is heard on its stored second by the wall
// clock (the joined song and those the voice tracks start on the second nearest), the rows due at
// a fixed time on theirs and never early, the joined song's change of tone on the log's time, and
// the air has no run of digital silence.
TEST_F(OnAirTest, ALongSpellOnAirHearsEveryRowOnItsStoredSecondWithoutSilence)
{
  const int minutes = qEnvironmentVariableIntValue("TARVO_TEST_AIR_MINUTES");
  if (minutes <= 0)
    GTEST_SKIP() << "TARVO_TEST_AIR_MINUTES is not set";
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  const int totalSec = minutes * 60;
  const double songHz[] = {440, 523.3, 659.3, 784, 987.8, 1174.7, 1396.9, 1760};
  constexpr double NEWS_HZ_LONG = 2637;
  constexpr double BREAK_HZ = 3136;
  constexpr double SHORTER_HZ = 2093;
  constexpr double JOIN_CHANGE_HZ = 2349.3; // the first song's tone from second 12 of its file
  constexpr int JOIN_CHANGE_SEC = 12;
  constexpr double GO_LIVE_SEC = 7.3;
  constexpr int VT_CART = 899;
  constexpr double VT_HZ = 3520;
  constexpr double VT_RATE = 1.03; // the song a voice track comes in over: its next song starts at a fraction of a second
  QHash<int, TEditedCart> carts;
  const auto saveCart = [&](const TEditedCart &ACart) {
    ASSERT_NO_FATAL_FAILURE(SaveEditedCart(ACart, false));
    carts.insert(ACart.CartID, ACart);
  };
  // The log: songs of 20 to 34 s, laid so that each run ends on the next row due at a fixed time.
  struct TLongRow {
    TEditedCart Cart;
    int Offset;
    int TargetSec;
    double Rate = 1;
    bool VoiceTrack = false; // led in by a voice track
  };
  QList<TLongRow> log;
  int offset = 0, cartID = 900, song = 0;
  const auto dueAt = [&](int AOffset) { // the next tenth minute by the console's clock, as an offset
    const int second = (7 * 3600 + 58 * 60 + AOffset) % 600;
    return AOffset + (second == 0 ? 0 : 600 - second);
  };
  while (offset < totalSec) {
    const int due = dueAt(offset);
    if (due == offset) {
      const bool news = (7 * 3600 + 58 * 60 + offset) % 3600 == 0;
      const TEditedCart fixed{++cartID, "news", news ? NEWS_HZ_LONG : BREAK_HZ, news ? 6 : 8};
      log.append({fixed, offset, (offset + 7 * 3600 + 58 * 60) % 3600});
      offset += fixed.PlaySec;
      continue;
    }
    int length = 20 + (song * 7) % 15;
    if (due - offset - length < 20)
      length = due - offset; // the last song before the row due ends on it
    log.append({{++cartID, "song", songHz[song % 8], length}, offset, -1});
    ++song;
    offset += length;
  }
  // The voice track comes in 2 s before the end of the file of the song before the one it leads
  // into, and that song starts 1 s into it (the song before plays out under it): 1 s before the
  // songs' lengths lay it, so the last song before the row due is 1 s longer.
  int voiceTracksLaid = 0;
  for (int f = 4; f < log.size(); ++f) {
    if (log[f].TargetSec < 0 || log[f - 1].TargetSec >= 0 || log[f - 2].TargetSec >= 0 || log[f - 3].TargetSec >= 0)
      continue;
    log[f - 3].Rate = VT_RATE;
    log[f - 2].VoiceTrack = true;
    log[f - 2].Offset -= 1;
    log[f - 1].Offset -= 1;
    log[f - 1].Cart.PlaySec += 1;
    voiceTracksLaid += log[f - 2].Offset < totalSec ? 1 : 0;
  }
  QList<int> ids;
  for (const TLongRow &row : log)
    ASSERT_NO_FATAL_FAILURE(saveCart(row.Cart));
  std::vector<std::int16_t> joined = ToneSamples(log[0].Cart.Hz, JOIN_CHANGE_SEC);
  const std::vector<std::int16_t> changed = ToneSamples(JOIN_CHANGE_HZ, log[0].Cart.PlaySec - JOIN_CHANGE_SEC);
  joined.insert(joined.end(), changed.begin(), changed.end());
  ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/%1.wav").arg(log[0].Cart.CartID), Pcm16Wav(joined, 1, RATE)));
  ASSERT_NO_FATAL_FAILURE(SavePlayFullCart(VT_CART, "song", 3, ToneSamples(VT_HZ, 3)));
  // The log's start is set once its carts are saved: however long that takes, Go Live still
  // comes GO_LIVE_SEC into the first song.
  const TDateTime start = LogStart();
  // Two minutes before the top of an hour by the console's clock.
  const TDateTime shiftedStart = ShiftClock(start, QTime(7, 58, 0));
  {
    TDbConnection db = OpenConfiguredDatabase();
    for (const TLongRow &row : log) {
      const QByteArray when = shiftedStart.AddSecs(row.Offset).ToISOText().toLatin1();
      ids.append(StoreRow(db, {when.constData(), row.Cart.Type, row.Cart.CartID, row.Cart.PlaySec, "", row.Rate}));
      db.Exec(QStringLiteral("UPDATE schedule_items SET target_time_sec = :target WHERE id = :id"),
              {{QStringLiteral(":target"), row.TargetSec}, {QStringLiteral(":id"), ids.last()}});
      if (row.VoiceTrack) {
        db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = :v, voice_track_start_sec = :s, "
                               "voice_track_next_start_sec = 1 WHERE id = :id"),
                {{QStringLiteral(":v"), VT_CART},
                 {QStringLiteral(":s"), log[ids.size() - 2].Cart.PlaySec - 2},
                 {QStringLiteral(":id"), ids.last()}});
      }
      Rows.append({row.Cart.Type, row.Cart.CartID, row.Cart.Hz, row.Cart.PlaySec});
      Planned.append(start.AddSecs(row.Offset));
    }
    db.Commit();
  }
  // Every two and a half minutes, the last song before the next row due at a fixed time (when it
  // is still two minutes off) is replaced by one 3 s shorter.
  int edits = 0;
  int nextEditSec = 60;
  double live = -1;
  ASSERT_NO_FATAL_FAILURE(AirTheLog(start, [&](double ASec) {
    if (live < 0 && ASec >= GO_LIVE_SEC) {
      MainForm->Console().Live().btnLiveClick();
      live = ASec;
    }
    if (ASec < nextEditSec)
      return;
    nextEditSec += 150;
    const int due = dueAt(static_cast<int>(ASec));
    if (due - ASec < 120)
      return;
    int last = -1;
    for (int i = 0; i < log.size(); ++i)
      if (log[i].Offset < due && QLatin1String(log[i].Cart.Type) == QLatin1String("song"))
        last = i;
    if (last < 0)
      return;
    TEditedCart shorter{++cartID, "song", SHORTER_HZ, log[last].Cart.PlaySec - 3};
    saveCart(shorter);
    TConsole &console = MainForm->Console();
    const int row = console.ScheduleGrid().FindScheduleRowByItemID(ids[last]);
    if (row < 0)
      return;
    EXPECT_TRUE(console.CartActions().CartGridMouseDown(cpbLeft, shorter.CartID));
    Prompter.YesNoAnswers = {true};
    console.ScheduleGrid().SelectRow(row);
    console.ScheduleEditor().ScheduleGridDragDrop(row);
    ++edits;
  }, false));
  const QString logLines = LogExcerpt();
  const QSet<int> startedByVoiceTrack = RowsStartedByAVoiceTrack();

  const TScheduleItemArray stored = ExpectStoredLogInOrder(shiftedStart.AddSecs(-60), shiftedStart.AddSecs(totalSec + 60));
  const double captureLead = (start.ToQDateTime().toMSecsSinceEpoch() - CaptureStartMs) / 1000.0;
  const double recorded = double(Samples.size()) / RATE - captureLead;
  int checked = 0, fixedChecked = 0, onSecond = 0;
  double worst = 0, worstFixed = 0, sum = 0, worstSecondNearest = 0, joinRate = 1;
  std::printf("row  stored(s)  type  cart  len  rate    heard-stored(ms)\n");
  for (const TScheduleItemDef &row : stored) {
    if (!carts.contains(row.CartID) || row.StartTime < shiftedStart)
      continue;
    const double storedStart = shiftedStart.MSecsTo(row.StartTime) / 1000.0;
    if (storedStart + captureLead < 2 || storedStart + row.DurationSec > recorded - 1)
      continue; // not recorded whole
    const double hz = carts.value(row.CartID).Hz * row.PlaybackRate;
    // The onset of its tone within 2 s of its stored start, to the millisecond.
    const long from = std::max(0L, std::lround((storedStart + captureLead - 2) * RATE));
    const long to = std::min(static_cast<long>(Samples.size()), std::lround((storedStart + captureLead + 2) * RATE));
    ASSERT_LT(from, to);
    const std::vector<std::int16_t> around(Samples.begin() + from, Samples.begin() + to);
    const long onset = HalfAmplitudeOnset(ToneEnvelope(around, hz, RATE / 100));
    EXPECT_GE(onset, 0) << "cart " << row.CartID << " not heard near " << storedStart << " s";
    if (onset < 0)
      continue;
    const double heard = double(from + onset) / RATE - captureLead;
    const double off = heard - storedStart;
    const bool fixed = row.TargetTimeSec >= 0;
    // The joined song and a song a voice track starts are stored from the second nearest to when
    // they were first heard.
    const bool joinedRow = row.ID == ids[0], byVoiceTrack = startedByVoiceTrack.contains(row.ID);
    std::printf("%3d  %9.0f  %-5s %4d  %3d  %.4f  %+6.0f%s\n", checked, storedStart,
                qUtf8Printable(row.ItemType.left(5)), row.CartID, row.DurationSec, row.PlaybackRate, off * 1000,
                fixed ? "  (fixed time)" : joinedRow ? "  (joined)" : byVoiceTrack ? "  (voice track)" : "");
    ++checked;
    if (joinedRow || byVoiceTrack) {
      joinRate = joinedRow ? row.PlaybackRate : joinRate;
      worstSecondNearest = std::max(worstSecondNearest, std::abs(off));
      EXPECT_LE(std::abs(off), 0.5 + 0.1) << "cart " << row.CartID << " stored at " << storedStart << " s";
      continue;
    }
    ++onSecond;
    sum += std::abs(off);
    worst = std::max(worst, std::abs(off));
    if (fixed) {
      ++fixedChecked;
      worstFixed = std::max(worstFixed, std::abs(off));
      EXPECT_EQ(row.StartTime.Time().second() + row.StartTime.Time().minute() * 60, row.TargetTimeSec)
          << "a row due at a fixed time stored off its second";
    }
    EXPECT_LE(std::abs(off), 0.1) << "cart " << row.CartID << " stored at " << storedStart << " s";
  }
  // The joined song's change of tone on the log's time.
  const double changeDue = JOIN_CHANGE_SEC / joinRate;
  const long changeFrom = std::max(0L, std::lround((changeDue + captureLead - 0.5) * RATE));
  const long change = HalfAmplitudeOnset(ToneEnvelope(Samples, JOIN_CHANGE_HZ * joinRate, RATE / 100), changeFrom);
  EXPECT_GE(change, 0) << "the joined song's change of tone not heard";
  const double changeOff = double(change) / RATE - captureLead - changeDue;
  std::printf("Go Live at %.3f s; the joined song's change of tone due at %.3f s heard %+.0f ms\n", live, changeDue,
              changeOff * 1000);
  EXPECT_NEAR(changeOff, 0, 0.05) << logLines.toStdString();
  // Runs of digital silence from the first tone to the last.
  const TSilentRuns silence = SilentRuns(Samples);
  for (std::size_t k = 0; k < std::min<std::size_t>(silence.Ends.size(), 20); ++k)
    std::printf("digital silence at %.3f s\n", double(silence.Ends[k]) / RATE - captureLead);
  const int holes = silence.Count;
  const std::size_t longest = silence.Longest;
  std::printf("recording from %.3f s for %.1f s\n", -captureLead, double(Samples.size()) / RATE);
  std::printf("minutes=%d rows_checked=%d fixed_rows=%d voice_tracks=%d edits=%d worst_ms=%.0f worst_fixed_ms=%.0f "
              "mean_ms=%.1f worst_joined_or_voice_tracked_ms=%.0f silent_runs=%d longest_silent_ms=%.1f\n",
              minutes, checked, fixedChecked, static_cast<int>(startedByVoiceTrack.size()), edits, worst * 1000,
              worstFixed * 1000, onSecond > 0 ? sum / onSecond * 1000 : 0.0, worstSecondNearest * 1000, holes,
              longest * 1000.0 / RATE);
  EXPECT_GT(checked, 0);
  EXPECT_EQ(startedByVoiceTrack.size(), voiceTracksLaid) << logLines.toStdString();
  EXPECT_EQ(holes, 0) << logLines.toStdString();
  ExpectNoMessageShown();
}
