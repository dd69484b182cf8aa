// labels: stream external
// The stream bar against the real icecast2 started by ./test.sh: the settings file names the
// server, the on-air mix reaches it through the console's PCM handler, a stop ends the
// source, and through a slow link the stream stays within its bound of the air and says so.
#include "../audio/IcecastTestServer.h"
#include "ConsoleTestSupport.h"
#include "uAppPaths.h"
#include "uIniFile.h"
#include "TcpRelay.h"
#include "uStreamBar.h"

#include <QRegularExpression>
#include <QTemporaryFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

void WriteStreamSettings(const TIcecastAddress &AIce, const QString &AMount, const QString &APassword,
                         const QString &AFormat = QStringLiteral("MP3"), int AKbps = 128)
{
  TIniFile ini(AppStreamSettingsFileName());
  const QString section = QStringLiteral("Stream");
  ini.WriteString(section, QStringLiteral("Host"), AIce.Host);
  ini.WriteInteger(section, QStringLiteral("Port"), AIce.Port);
  ini.WriteString(section, QStringLiteral("Mount"), AMount);
  ini.WriteString(section, QStringLiteral("User"), QStringLiteral("source"));
  ini.WriteString(section, QStringLiteral("Pass"), APassword);
  ini.WriteString(section, QStringLiteral("Format"), AFormat);
  ini.WriteInteger(section, QStringLiteral("Bitrate"), AKbps);
  ini.UpdateFile();
}

// The console's PCM handler fed the way the audio callback feeds it.
TPacedFeeder::TSink HandlerOf(TConsolePlayout &APlayout)
{
  return [&APlayout](const std::int16_t *ABlock, int AFrames) {
    APlayout.PlayoutPCMHandler(ABlock, AFrames, 2, TPacedFeeder::RATE);
  };
}

class StreamBarIcecastTest : public ::testing::Test, protected TConsolePlayoutBase {
protected:
  TStreamBar Bar{Playout};
};

} // namespace

TEST_F(StreamBarIcecastTest, TheOnAirMixGoesOutAsASourceUntilTheUserStopsIt)
{
  TIcecastAddress ice;
  TARVO_REQUIRE_SERVER(IcecastAvailable(ice), "Icecast");
  const QString mount = QStringLiteral("/tarvo-console-bar");
  WriteStreamSettings(ice, mount, ice.SourcePassword);

  TPacedFeeder feeder(HandlerOf(Playout), TPacedFeeder::Tone(1000.0, 12000.0));
  Bar.StreamToggleClick();
  ASSERT_TRUE(Bar.StreamEnabled());
  EXPECT_TRUE(WaitFor([&] { return Bar.UpdateStreamUI().Caption == QStringLiteral("STREAMING"); }))
      << Bar.StreamLook().Status.toStdString();
  EXPECT_EQ(Bar.StreamLook().Status, QStringLiteral("Connected/Streaming"));
  TIcecastMountStatus status;
  EXPECT_TRUE(WaitFor([&] { return (status = IcecastMountStatus(ice.Port, mount)).Found; }));
  EXPECT_EQ(status.ServerType, QStringLiteral("audio/mpeg"));

  Bar.StreamToggleClick();
  EXPECT_FALSE(Bar.StreamEnabled());
  EXPECT_EQ(Bar.StreamLook().Caption, QStringLiteral("STREAM OFF"));
  EXPECT_TRUE(WaitFor([&] { return !IcecastMountStatus(ice.Port, mount).Found; }));

  // The client's own lines come between the stop request and the stop.
  const QStringList log = Log.Messages();
  const qsizetype requested = log.indexOf(QStringLiteral("Stream stop requested."));
  const qsizetype stopped = log.indexOf(QStringLiteral("Stream stopped by user."));
  const qsizetype threadEnded = log.indexOf(QStringLiteral("Stream thread stopped."));
  ASSERT_GE(requested, 0);
  EXPECT_LT(requested, threadEnded);
  EXPECT_LT(threadEnded, stopped);
  EXPECT_EQ(log.at(stopped + 1), QStringLiteral("Stream state: Idle"));
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

TEST_F(StreamBarIcecastTest, ARefusedLoginShowsAsAnErrorAndTheClientKeepsTrying)
{
  TIcecastAddress ice;
  TARVO_REQUIRE_SERVER(IcecastAvailable(ice), "Icecast");
  WriteStreamSettings(ice, QStringLiteral("/tarvo-console-refused"), QStringLiteral("wrong password"));

  Bar.StreamToggleClick();
  EXPECT_TRUE(WaitFor([&] { return Bar.UpdateStreamUI().Caption == QStringLiteral("STREAM ERROR"); }));
  EXPECT_TRUE(Bar.StreamLook().Status.startsWith(QStringLiteral("Error: source login rejected")))
      << Bar.StreamLook().Status.toStdString();
  EXPECT_TRUE(Bar.StreamEnabled()); // the bar never stops the client on errors
  Bar.StreamToggleClick();
  EXPECT_EQ(Bar.StreamLook().Caption, QStringLiteral("STREAM OFF"));
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

namespace {

struct TSlowUplinkCase {
  const char *Format; // as the settings file names it
  int Kbps;
  const char *Mount;
  const char *Suffix; // of a file of the encoded stream, for the decoder
};

// The program's bound, and the link: held to half the stream's rate for 14 s, passed in lumps
// of 1.5 s as a shaper does, the stream falls behind by 0.5 s every second, 7 s in all without
// a bound. After it, the stream catches up and the link keeps up for the client's hold
// before the spell ends, with time to spare.
const double BOUND_S = TIcecastTimeouts().MaxBehindMs / 1000.0;
constexpr double THROTTLE_SHARE = 0.5;
constexpr int THROTTLE_LUMP_MS = 1500;
constexpr int BEFORE_MS = 4000, THROTTLE_MS = 14000;
constexpr int AFTER_MS = static_cast<int>(TSlowUplinkSpell::KEPT_UP_MS) + 4000;
enum TPhase { phBefore, phThrottled, phAfter };

// One look during the run: the air time, how much the relay had passed on by then, and what
// the bar showed.
struct TUplinkSample {
  TPhase Phase;
  double Air;
  qsizetype Passed;
  QString Status;
};

// How far behind the air the stream was when the relay had passed on the first APassed bytes
// of AStream while the air stood at AAir (s): the chirp's pitch at the end of the newest
// audio, decoded from the last 1.2 s of the stream. NaN when that end spans a drop (its two
// halves disagree) or does not decode.
double UplinkDelay(const QByteArray &AStream, qsizetype APassed, double AAir, int AKbps, const QString &ASuffix)
{
  const qsizetype window = static_cast<qsizetype>(AKbps * 125 * 1.2);
  QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tarvo-uplink-XXXXXX.") + ASuffix);
  if (APassed < window || !file.open())
    return std::nan("");
  file.write(AStream.mid(APassed - window, window));
  file.close();
  const std::vector<std::int16_t> heard = DecodeToMono(file.fileName());
  const std::size_t end = heard.size(), step = 44100 / 8;
  if (end < 44100 / 2)
    return std::nan("");
  // The last 50 ms may hold a frame cut short; before them, two eighths of a second.
  const std::size_t last = end - 44100 / 20;
  const double early = MeasureTone(heard, last - 2 * step, last - step).Hz;
  const double late = MeasureTone(heard, last - step, last).Hz;
  if (std::fabs(late - early - CHIRP_HZ_PER_S / 8) > 1.5)
    return std::nan("");
  const double endOnAir = ChirpAirSeconds(late) + (0.5 * step + (end - last)) / 44100.0;
  return AAir - endOnAir;
}

void PrintTo(const TSlowUplinkCase &ACase, std::ostream *AOut)
{
  *AOut << ACase.Format << ' ' << ACase.Kbps << " kbit/s";
}

double Median(std::vector<double> AValues)
{
  if (AValues.empty())
    return std::nan("");
  std::nth_element(AValues.begin(), AValues.begin() + static_cast<std::ptrdiff_t>(AValues.size() / 2), AValues.end());
  return AValues[AValues.size() / 2];
}

class StreamBarSlowUplinkTest : public StreamBarIcecastTest, public ::testing::WithParamInterface<TSlowUplinkCase> {};

} // namespace

// Between the program and Icecast, a relay holds the link to half the stream's rate for 14 s,
// in lumps. Measured from what the relay passes on: the stream falls behind the air at most to
// its bound (not 7 s), and after the throttle it is as close to the air as after the first
// connection. The bar shows "Uplink too slow" from the first drop to past the throttle's end,
// steadily, though between lumps the measured lag falls low now and then, and
// "Connected/Streaming" again after; the client logs the spell once, with what it dropped; the
// connection holds throughout.
TEST_P(StreamBarSlowUplinkTest, TheStreamStaysWithinItsBoundAndSaysSo)
{
  const TSlowUplinkCase c = GetParam();
  TIcecastAddress ice;
  TARVO_REQUIRE_SERVER(IcecastAvailable(ice), "Icecast");
  QString reason;
  const TStreamAudioFormat format = QString::fromUtf8(c.Format) == QStringLiteral("MP3") ? safMP3 : safAAC;
  ASSERT_TRUE(IsEncoderAvailable(format, reason)) << reason.toStdString();
  TTcpRelay link(ice.Port);
  ASSERT_GT(link.Port(), 0);
  TIcecastAddress throughLink = ice;
  throughLink.Host = QStringLiteral("127.0.0.1");
  throughLink.Port = link.Port();
  WriteStreamSettings(throughLink, QString::fromUtf8(c.Mount), ice.SourcePassword, QString::fromUtf8(c.Format), c.Kbps);

  TPacedFeeder air(HandlerOf(Playout), ChirpSample);
  Bar.StreamToggleClick();
  ASSERT_TRUE(WaitFor([&] { return Bar.UpdateStreamUI().Caption == QStringLiteral("STREAMING"); }))
      << Bar.StreamLook().Status.toStdString();

  // The bar is read as the console's timer reads it, every 250 ms.
  std::vector<TUplinkSample> samples;
  const auto run = [&](TPhase APhase, int AMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(AMs);
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      const double onAir = air.AirSeconds();
      samples.push_back({APhase, onAir, link.Uplink().size(), Bar.UpdateStreamUI().Status});
    }
  };
  run(phBefore, BEFORE_MS);
  link.SetUplinkRate(static_cast<int>(c.Kbps * 125 * THROTTLE_SHARE), THROTTLE_LUMP_MS);
  run(phThrottled, THROTTLE_MS);
  link.SetUplinkRate(-1);
  run(phAfter, AFTER_MS);
  Bar.StreamToggleClick();
  air.Stop();

  // The stream without the request in front of it.
  QByteArray stream = link.Uplink();
  const qsizetype request = stream.indexOf("\r\n\r\n") + 4;
  ASSERT_GT(request, 4);
  stream.remove(0, request);
  std::vector<double> before, throttled, after;
  for (const TUplinkSample &s : samples) {
    const double delay = UplinkDelay(stream, s.Passed - request, s.Air, c.Kbps, QString::fromUtf8(c.Suffix));
    if (std::isnan(delay))
      continue;
    if (s.Phase == phBefore)
      before.push_back(delay);
    else if (s.Phase == phThrottled)
      throttled.push_back(delay);
    else if (s.Air >= samples.back().Air - AFTER_MS / 2000.0) // settled: its last 2 s
      after.push_back(delay);
  }
  ASSERT_GE(before.size(), 4u);
  ASSERT_GE(throttled.size(), 10u);
  ASSERT_GE(after.size(), 4u);
  const double first = Median(before);
  const double worst = *std::max_element(throttled.begin(), throttled.end());
  const double recovered = Median(after);
  std::printf("%s %d kbit/s: %.2f s behind the air at first, at most %.2f s while held to %.0f %% of its rate, "
              "%.2f s after\n",
              c.Format, c.Kbps, first, worst, THROTTLE_SHARE * 100, recovered);
  RecordProperty("first_ms", static_cast<int>(std::lround(first * 1000)));
  RecordProperty("throttled_worst_ms", static_cast<int>(std::lround(worst * 1000)));
  RecordProperty("after_ms", static_cast<int>(std::lround(recovered * 1000)));
  EXPECT_GT(worst, first + BOUND_S / 2); // the link was too slow indeed
  EXPECT_LT(worst, first + BOUND_S + 1.0);
  EXPECT_NEAR(recovered, first, 0.5);
  EXPECT_EQ(link.Connections(), 1);

  // The bar: streaming, then too slow from some point of the throttle to its end, then
  // streaming again.
  QStringList shown;
  for (const TUplinkSample &s : samples)
    if (shown.isEmpty() || shown.last() != s.Status)
      shown << s.Status;
  EXPECT_EQ(shown, (QStringList{"Connected/Streaming", "Uplink too slow", "Connected/Streaming"}));
  const auto lastThrottled = std::find_if(samples.rbegin(), samples.rend(),
                                          [](const TUplinkSample &s) { return s.Phase == phThrottled; });
  EXPECT_EQ(lastThrottled->Status, QStringLiteral("Uplink too slow"));
  const QStringList log = Log.Messages();
  const QStringList slow = log.filter(QRegularExpression(QStringLiteral("^Uplink |; Uplink too slow$")));
  ASSERT_EQ(slow.size(), 3) << log.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(slow[0].startsWith(QStringLiteral("Uplink too slow for the stream: "))) << slow[0].toStdString();
  EXPECT_EQ(slow[1], QStringLiteral("Stream state: Connected; Uplink too slow"));
  EXPECT_TRUE(slow[2].startsWith(QStringLiteral("Uplink keeps up again: "))) << slow[2].toStdString();
  std::printf("%s\n%s\n", qUtf8Printable(slow[0]), qUtf8Printable(slow[2]));
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamBarSlowUplinkTest,
                         ::testing::Values(TSlowUplinkCase{"MP3", 128, "/tarvo-slow-mp3", "mp3"},
                                           TSlowUplinkCase{"AAC+", 64, "/tarvo-slow-aac", "aac"}),
                         [](const ::testing::TestParamInfo<TSlowUplinkCase> &AInfo) {
                           return std::string(AInfo.param.Suffix);
                         });
