// labels: stream external
// The stream client against the real icecast2 started by ./test.sh, read back with ffmpeg.
#include "IcecastTestServer.h"
#include "TestEnv.h"
#include "uStreamClient.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

std::int64_t MsSince(std::chrono::steady_clock::time_point AStart)
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - AStart).count();
}

void ConfigureFor(TIcecastPCMStreamer &AS, int APort, const QString &AMount, const QString &APass,
                  TStreamAudioFormat AFormat, int AKbps)
{
  AS.Configure(QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(APort), AMount, QStringLiteral("source"), APass,
               44100, 2, AFormat, AKbps);
}

bool Settled(const TIcecastPCMStreamer &AS)
{
  return AS.GetState() == ssConnected || (AS.GetState() == ssError && !AS.GetLastError().isEmpty());
}

// An icecast2 of the test's own (to stop and start, and to read its access log), made from
// the configuration ./test.sh wrote.
class PrivateIcecastTest : public ::testing::Test {
protected:
  void SetUp() override { StartServer(0); }

  void StartServer(int ABurstBytes)
  {
    TARVO_REQUIRE_SERVER(IcecastAvailable(FIce), "Icecast");
    const QString config = QString::fromLocal8Bit(qgetenv("TARVO_TEST_ICECAST_CONFIG"));
    TARVO_REQUIRE_SERVER(!config.isEmpty(), "Icecast (its configuration)");
    FServer = std::make_unique<TPrivateIcecast>(config, ABurstBytes);
    ASSERT_TRUE(FServer->Prepared());
    ASSERT_TRUE(FServer->Start());
  }

  TIcecastAddress FIce;
  TScopedDataRoot FRoot;
  std::unique_ptr<TPrivateIcecast> FServer;
};

} // namespace

// Each format is accepted, announced with its content type and audio info (the rates the
// encoder really uses: HE-AAC delivers about 265 kbit/s in stereo at most, and MP3 at a low
// bit rate is resampled), and a listener hears the tone that went in.
TEST(StreamIcecast, StreamsAreAcceptedAndPlayBack)
{
  TIcecastAddress ice;
  TARVO_REQUIRE_SERVER(IcecastAvailable(ice), "Icecast");
  TScopedDataRoot root;
  struct Case {
    TStreamAudioFormat format;
    int kbps, announced, hz;
    const char *mount, *type;
  };
  for (const Case &c : {Case{safMP3, 128, 128, 44100, "/tarvo-mp3", "audio/mpeg"},
                        Case{safMP3, 32, 32, 16000, "/tarvo-mp3-low", "audio/mpeg"},
                        Case{safAAC, 64, 64, 44100, "/tarvo-aac", "audio/aacp"},
                        Case{safAAC, 320, 265, 44100, "/tarvo-aac-high", "audio/aacp"}}) {
    SCOPED_TRACE(c.mount);
    TIcecastPCMStreamer s;
    ConfigureFor(s, ice.Port, QString::fromUtf8(c.mount), ice.SourcePassword, c.format, c.kbps);
    s.Start();
    TPacedFeeder feeder(s, 1000.0, 16384.0);
    ASSERT_TRUE(WaitFor([&] { return Settled(s); }));
    ASSERT_EQ(s.GetState(), ssConnected) << s.GetLastError().toStdString();

    // The server lists a source once its first audio has arrived; its statistics thread fills
    // in the entry's fields one by one, so wait until the audio info is there too.
    TIcecastMountStatus status;
    EXPECT_TRUE(WaitFor([&] {
      status = IcecastMountStatus(ice.Port, QString::fromUtf8(c.mount));
      return status.Found && !status.ServerType.isEmpty() && !status.AudioInfo.isEmpty();
    }));
    EXPECT_EQ(status.ServerType, QString::fromUtf8(c.type));
    EXPECT_EQ(status.AudioInfo, QStringLiteral("samplerate=%1;channels=2;bitrate=%2").arg(c.hz).arg(c.announced));

    QString error;
    const std::vector<std::int16_t> heard =
        DecodeToMono(QStringLiteral("http://127.0.0.1:%1%2").arg(ice.Port).arg(QString::fromUtf8(c.mount)), &error, 3.0);
    ASSERT_GT(heard.size(), 44100u * 2) << error.toStdString();
    const TToneMeasure m = MeasureTone(heard, 22050, heard.size());
    EXPECT_NEAR(m.Hz, 1000.0, 5.0);
    EXPECT_NEAR(m.RmsDbFS, -6.02, 1.0);
    EXPECT_EQ(s.GetState(), ssConnected);
    feeder.Stop();
    s.Disconnect();
  }
}

// The server's refusals reach the user as the client's texts: a wrong password, and a mount
// that another source already holds.
TEST(StreamIcecast, RefusalsGiveTheirTexts)
{
  TIcecastAddress ice;
  TARVO_REQUIRE_SERVER(IcecastAvailable(ice), "Icecast");
  TScopedDataRoot root;

  TIcecastPCMStreamer wrong;
  ConfigureFor(wrong, ice.Port, QStringLiteral("/tarvo-wrong"), QStringLiteral("not-the-password"), safMP3, 128);
  wrong.Start();
  ASSERT_TRUE(WaitFor([&] { return Settled(wrong); }));
  EXPECT_EQ(wrong.GetState(), ssError);
  EXPECT_EQ(wrong.GetLastError(),
            QStringLiteral("source login rejected for /tarvo-wrong as user \"source\": HTTP/1.0 401 Authentication Required"));
  wrong.Disconnect();

  TIcecastPCMStreamer first, second;
  ConfigureFor(first, ice.Port, QStringLiteral("/tarvo-busy"), ice.SourcePassword, safMP3, 128);
  ConfigureFor(second, ice.Port, QStringLiteral("/tarvo-busy"), ice.SourcePassword, safMP3, 128);
  first.Start();
  TPacedFeeder feeder(first);
  ASSERT_TRUE(WaitFor([&] { return Settled(first); }));
  ASSERT_EQ(first.GetState(), ssConnected) << first.GetLastError().toStdString();
  second.Start();
  ASSERT_TRUE(WaitFor([&] { return Settled(second); }));
  EXPECT_EQ(second.GetState(), ssError);
  EXPECT_EQ(second.GetLastError(), QStringLiteral("server rejected: HTTP/1.0 403 Forbidden: Mountpoint in use"));
  EXPECT_EQ(first.GetState(), ssConnected);
  second.Disconnect();
  feeder.Stop();
  first.Disconnect();
}

// A refused login is tried again after 1, 2, 4 ... seconds, not every 500 ms: three logins
// take at least 3 s, each of them in the server's access log.
TEST_F(PrivateIcecastTest, ARefusedLoginIsRetriedAtGrowingIntervals)
{
  TPrivateIcecast &server = *FServer;
  TIcecastPCMStreamer s;
  ConfigureFor(s, server.Port(), QStringLiteral("/tarvo-backoff"), QStringLiteral("not-the-password"), safMP3, 128);
  const auto started = std::chrono::steady_clock::now();
  s.Start();
  ASSERT_TRUE(WaitFor([&] { return s.ConnectionAttempts() >= 3 && s.GetState() == ssError; }));
  const std::int64_t ms = MsSince(started);
  EXPECT_EQ(s.GetRetryPauseMs(), 4000);
  s.Disconnect();
  std::printf("3 refused logins in %lld ms\n", static_cast<long long>(ms));
  EXPECT_GE(ms, 3000);
  // The server logs a request when it lets go of the connection.
  EXPECT_TRUE(WaitFor([&] { return server.AccessLog().count(QStringLiteral("\"SOURCE /tarvo-backoff HTTP/1.0\" 401")) == 3; }))
      << server.AccessLog().toStdString();
}

// The server goes away while the stream runs and comes back: the client reports the error
// and logs in again by itself.
TEST_F(PrivateIcecastTest, ReconnectsWhenTheServerComesBack)
{
  TPrivateIcecast &server = *FServer;
  TIcecastPCMStreamer s;
  ConfigureFor(s, server.Port(), QStringLiteral("/tarvo-again"), FIce.SourcePassword, safAAC, 48);
  s.Start();
  TPacedFeeder feeder(s);
  ASSERT_TRUE(WaitFor([&] { return Settled(s); }));
  ASSERT_EQ(s.GetState(), ssConnected) << s.GetLastError().toStdString();

  server.Stop();
  ASSERT_TRUE(WaitFor([&] { return s.GetState() == ssError || s.GetState() == ssConnecting; }));
  ASSERT_TRUE(WaitFor([&] { return !s.GetLastError().isEmpty(); }));
  EXPECT_FALSE(s.GetConnected());
  std::printf("With the server stopped: %s\n", s.GetLastError().toUtf8().constData());

  ASSERT_TRUE(server.Start());
  const auto back = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitFor([&] { return s.GetState() == ssConnected; })) << s.GetLastError().toStdString();
  std::printf("Connected again %lld ms after the server answered\n", static_cast<long long>(MsSince(back)));
  RecordProperty("reconnect_ms", static_cast<int>(MsSince(back)));
  EXPECT_TRUE(WaitFor([&] { return IcecastMountStatus(server.Port(), QStringLiteral("/tarvo-again")).Found; }));
  feeder.Stop();
  s.Disconnect();
}

namespace {

// How far behind the air a listener who connects now hears the programme, in seconds: the
// air time when the listener connects less the air time of the first audio it receives.
// -1000 when nothing could be heard.
double ListenerDelay(int APort, const QString &AMount, const TPacedFeeder &AAir, QString *AError)
{
  const double airAtConnect = AAir.AirSeconds();
  const std::vector<std::int16_t> heard =
      DecodeToMono(QStringLiteral("http://127.0.0.1:%1%2").arg(APort).arg(AMount), AError, 1.5);
  // The first quarter second may hold the decoder's start; the half second after it has the
  // mean pitch of its middle.
  const std::size_t from = 44100 / 4, to = from + 44100 / 2;
  if (heard.size() < to)
    return -1000;
  const double hz = MeasureTone(heard, from, to).Hz;
  const double middleOnAir = ChirpAirSeconds(hz);
  const double firstOnAir = middleOnAir - (static_cast<double>(from + to) / 2.0) / 44100.0;
  return airAtConnect - firstOnAir;
}

// A server that gives a new listener all it holds of the mount, up to 2 MiB (131 s at
// 128 kbit/s): a listener hears the stream from the moment the source logged in, as one who
// was waiting for the stream to come back would.
class WholeBurstIcecastTest : public PrivateIcecastTest {
protected:
  void SetUp() override { StartServer(2 * 1024 * 1024); }
};

} // namespace

// The server is stopped for 20 s and then for 60 s while the air goes on. After each
// reconnection a listener is as far behind the air as one at the first connection: the
// stream goes on from the air as it is when the source is back, not from the audio of the
// outage.
TEST_F(WholeBurstIcecastTest, AfterAnOutageAListenerIsAsCloseToTheAirAsAtTheFirstConnection)
{
  TPrivateIcecast &server = *FServer;
  const QString mount = QStringLiteral("/tarvo-delay");
  TIcecastPCMStreamer s;
  ConfigureFor(s, server.Port(), mount, FIce.SourcePassword, safMP3, 128);
  s.Start();
  TPacedFeeder air(s, ChirpSample);

  // The listener comes 2 s after the source has logged in.
  const auto listen = [&] {
    EXPECT_TRUE(WaitFor([&] { return s.GetState() == ssConnected; }, 60000)) << s.GetLastError().toStdString();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    QString error;
    const double delay = ListenerDelay(server.Port(), mount, air, &error);
    EXPECT_GT(delay, -100.0) << error.toStdString();
    return delay;
  };
  const double first = listen();
  std::printf("Listener at the first connection: %.2f s behind the air\n", first);
  for (const int outageS : {20, 60}) {
    SCOPED_TRACE(outageS);
    server.Stop();
    std::this_thread::sleep_for(std::chrono::seconds(outageS));
    ASSERT_TRUE(server.Start());
    const double delay = listen();
    std::printf("Listener after a %d s outage: %.2f s behind the air\n", outageS, delay);
    RecordProperty(QStringLiteral("delay_after_%1s_outage_ms").arg(outageS).toStdString(),
                   static_cast<int>(std::lround(delay * 1000)));
    EXPECT_NEAR(delay, first, 1.0);
  }
  air.Stop();
  s.Disconnect();
}
