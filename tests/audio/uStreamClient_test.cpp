// labels: unit tsan asan
// The stream client against a scripted source server on loopback, and its PCM queue.
#include "ToneTestSupport.h"
#include "StreamTestSupport.h"
#include "TcpRelay.h"
#include "TestEnv.h"
#include "uErrors.h"
#include "uPCMRingBuffer.h"
#include "uStreamClient.h"

#include <gtest/gtest.h>
#include <future>

using namespace tarvo;
using test::TFakeSourceServer;
using test::WaitFor;

namespace {

TFakeSourceServer::TScript Always(TFakeSourceServer::TBehaviour AB)
{
  return [AB](int) { return AB; };
}

void ConfigureFor(TIcecastPCMStreamer &AS, int APort, TStreamAudioFormat AFormat = safMP3,
                  const QString &AMount = QStringLiteral("/live"), const QString &AUser = QStringLiteral("source"),
                  const QString &APass = QStringLiteral("hackme"))
{
  AS.Configure(QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(APort), AMount, AUser, APass, 44100, 2, AFormat,
               128);
}

bool Settled(const TIcecastPCMStreamer &AS)
{
  const TStreamState s = AS.GetState();
  return s == ssConnected || (s == ssError && !AS.GetLastError().isEmpty());
}

// Disconnects AS on a thread of its own and waits for that up to 30 s; false when it has not
// returned by then (the streamer is then leaked: the thread still uses it). AMs: how long it
// took.
bool DisconnectReturns(TIcecastPCMStreamer *AS, long long &AMs)
{
  // Shared: a thread that never returns must still find it.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  const auto started = std::chrono::steady_clock::now();
  std::thread([AS, done] {
    AS->Disconnect();
    done->set_value();
  }).detach();
  if (finished.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
    return false;
  AMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  return true;
}

// A port with nothing listening on it.
int ClosedPort()
{
  TFakeSourceServer probe(Always({}));
  return probe.Port();
}

} // namespace

TEST(PCMRingBuffer, KeepsOrderAcrossTheWrapAndTrimsToTheNewest)
{
  // Small sizes stand in for 4 MiB and 2 MiB; values are frame numbers, so order and
  // wholeness of what comes out can be checked.
  TPCMRingBuffer ring(64, 32);
  std::uint8_t next = 0, expect = 0;
  auto push = [&](int n) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(n));
    for (auto &b : block)
      b = next++;
    ring.Append(block.data(), block.size());
  };
  auto pop = [&](int n) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n));
    const std::size_t got = ring.Pop(out.data(), out.size());
    for (std::size_t i = 0; i < got; ++i)
      EXPECT_EQ(out[i], expect++) << "at " << i;
    return got;
  };
  push(40);
  EXPECT_EQ(pop(30), 30u);
  push(50); // wraps: 60 bytes, within the capacity
  EXPECT_EQ(ring.Size(), 60u);
  EXPECT_EQ(pop(100), 60u);
  push(60);
  push(8); // 68 > 64: only the newest 32 stay
  EXPECT_EQ(ring.Size(), 32u);
  expect = static_cast<std::uint8_t>(next - 32);
  EXPECT_EQ(pop(100), 32u);
  push(100); // one block larger than the capacity: its newest 32 bytes
  EXPECT_EQ(ring.Size(), 32u);
  expect = static_cast<std::uint8_t>(next - 32);
  EXPECT_EQ(pop(100), 32u);
  EXPECT_EQ(ring.Pop(nullptr, 0), 0u);
  push(40);
  EXPECT_EQ(pop(30), 30u);
  push(50);
  EXPECT_EQ(ring.DropOldest(50), 50u); // the oldest 50 of 60, across the wrap: the newest 10 stay
  expect = static_cast<std::uint8_t>(expect + 50);
  EXPECT_EQ(pop(100), 10u);
  EXPECT_EQ(ring.DropOldest(5), 0u);
}

TEST(PCMRingBuffer, FiveMinutesThatCannotBeSentKeepTheNewestAudio)
{
  TPCMRingBuffer ring(TIcecastPCMStreamer::QUEUE_LIMIT_BYTES, TIcecastPCMStreamer::QUEUE_KEEP_BYTES);
  // 256-frame stereo blocks; each frame holds its own number, so the survivors can be named.
  std::vector<std::uint32_t> block(256);
  std::uint32_t frame = 0;
  const std::uint32_t total = 44100 * 300;
  while (frame < total) {
    for (auto &f : block)
      f = frame++;
    ring.Append(block.data(), block.size() * 4);
    ASSERT_LE(ring.Size(), TIcecastPCMStreamer::QUEUE_LIMIT_BYTES);
  }
  std::vector<std::uint32_t> out(ring.Size() / 4);
  ring.Pop(out.data(), out.size() * 4);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), frame - 1);
  for (std::size_t i = 1; i < out.size(); ++i)
    ASSERT_EQ(out[i], out[i - 1] + 1) << "at " << i;
}

// The request: its line, headers and credentials, the mount given a leading slash, and the
// format's content type; then the encoded audio follows.
TEST(StreamClient, SourceRequestCarriesTargetCredentialsAndFormat)
{
  test::TScopedDataRoot root;
  struct Case {
    const char *mount, *user, *pass;
    TStreamAudioFormat format;
    const char *requestLine, *auth, *type;
  };
  const Case cases[] = {
      {"live", "source", "", safMP3, "SOURCE /live HTTP/1.0", "Basic c291cmNlOg==", "audio/mpeg"},
      {"", "dj", "pa:ss wörd", safAAC, "SOURCE / HTTP/1.0", "Basic ZGo6cGE6c3Mgd8O2cmQ=", "audio/aacp"},
      {"/radio.mp3", "source", "hackme", safMP3, "SOURCE /radio.mp3 HTTP/1.0", "Basic c291cmNlOmhhY2ttZQ==",
       "audio/mpeg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.requestLine);
    TFakeSourceServer server(Always({}));
    TIcecastPCMStreamer s;
    ConfigureFor(s, server.Port(), c.format, QString::fromUtf8(c.mount), QString::fromUtf8(c.user),
                 QString::fromUtf8(c.pass));
    s.Start();
    ASSERT_TRUE(WaitFor([&] { return s.GetState() == ssConnected; })) << s.GetLastError().toStdString();
    EXPECT_TRUE(s.GetConnected());
    const std::vector<std::int16_t> tone = test::MakeTone(44100, 2, 1000.0, 10000.0);
    for (std::size_t at = 0; at + 512 <= tone.size(); at += 512)
      s.EnqueuePCM(tone.data() + at, 256, 2);
    ASSERT_TRUE(WaitFor([&] { return server.AudioStart().size() >= 64; }));
    s.Disconnect();

    const QString expected = QStringLiteral("%1\r\nHost: 127.0.0.1:%2\r\nUser-Agent: Tarvo Playout\r\n"
                                            "Authorization: %3\r\nContent-Type: %4\r\nIce-Name: Tarvo\r\n"
                                            "Ice-Description: Tarvo Playout\r\nIce-URL: http://localhost/\r\n"
                                            "Ice-Genre: Various\r\nIce-Public: 0\r\n"
                                            "Ice-Audio-Info: samplerate=44100;channels=2;bitrate=128\r\n\r\n")
                                 .arg(QString::fromUtf8(c.requestLine))
                                 .arg(server.Port())
                                 .arg(QString::fromUtf8(c.auth), QString::fromUtf8(c.type));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(QString::fromUtf8(server.Requests()[0]), expected);
    // The audio starts with a frame sync: MP3 (11 bits) or ADTS (12 bits).
    const QByteArray audio = server.AudioStart();
    const auto b0 = static_cast<std::uint8_t>(audio[0]), b1 = static_cast<std::uint8_t>(audio[1]);
    EXPECT_EQ(b0, 0xFF);
    EXPECT_EQ(b1 & (c.format == safAAC ? 0xF6 : 0xE0), c.format == safAAC ? 0xF0 : 0xE0);
    EXPECT_EQ(s.GetState(), ssIdle);
  }
}

// Only the status code 200 logs in; 401 is a rejected login; anything else is the server's
// refusal, even when its text quotes "200", with the reason the reply's body gives.
TEST(StreamClient, OnlyStatus200LogsInAndARefusalGivesTheServersReason)
{
  test::TScopedDataRoot root;
  struct Case {
    QByteArray reply;
    long closeAfter; // 0: the server closes after its reply; -1: it keeps the connection
    const char *error;
  };
  const Case cases[] = {
      {"HTTP/1.0 200 OK\r\n\r\n", -1, ""},
      {"HTTP/1.1 200 OK\r\n\r\n", -1, ""},
      {"ICY 200 OK\r\n\r\n", -1, ""},
      {"HTTP/1.0 401 Authentication Required\r\n\r\nYou need to authenticate\r\n", 0,
       "source login rejected for /live as user \"source\": HTTP/1.0 401 Authentication Required"},
      {"HTTP/1.0 403 Forbidden\r\n\r\n", 0, "server rejected: HTTP/1.0 403 Forbidden"},
      // Icecast's answer to a second source on a mount: the reason is the body.
      {"HTTP/1.0 403 Forbidden\r\nServer: Icecast 2.4.4\r\nConnection: Close\r\nContent-Type: text/plain; "
       "charset=utf-8\r\n\r\nMountpoint in use",
       0, "server rejected: HTTP/1.0 403 Forbidden: Mountpoint in use"},
      // A page with a stated length from a server that keeps the connection: read that much.
      {"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 44\r\n\r\n<html><b>Too many\r\n  sources</b></html>   \r\n"
       "and what follows is not read",
       -1, "server rejected: HTTP/1.1 503 Service Unavailable: Too many sources"},
      {"HTTP/1.0 403 Mountpoint in use (expected 200)\r\n\r\n", 0,
       "server rejected: HTTP/1.0 403 Mountpoint in use (expected 200)"},
      {"HTTP/1.0 2000 OK\r\n\r\n", 0, "server rejected: HTTP/1.0 2000 OK"},
      {"200 OK\r\n\r\n", 0, "server rejected: 200 OK"},
      {"<html>200</html>\r\n\r\n", 0, "server rejected: <html>200</html>"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.reply.left(c.reply.indexOf('\r')).toStdString());
    TFakeSourceServer server(Always({c.reply, c.closeAfter}));
    TIcecastPCMStreamer s;
    ConfigureFor(s, server.Port());
    s.Start();
    ASSERT_TRUE(WaitFor([&] { return Settled(s); }));
    if (*c.error) {
      EXPECT_EQ(s.GetState(), ssError);
      EXPECT_EQ(s.GetLastError(), QString::fromUtf8(c.error));
    } else {
      EXPECT_EQ(s.GetState(), ssConnected);
      EXPECT_EQ(s.GetLastError(), QString());
    }
    s.Disconnect();
    EXPECT_EQ(s.GetState(), ssIdle);
    EXPECT_EQ(s.GetLastError(), QString());
  }
}

// A login the server refuses (401, or 403 for a mount in use) is tried again at growing
// intervals up to a limit, not every 500 ms; the client says how long it waits. The gaps
// between the server's accepts are at least the pauses, however fast the machine.
TEST(StreamClient, RefusedLoginsAreRetriedAtGrowingIntervals)
{
  test::TScopedDataRoot root;
  TIcecastTimeouts t;
  t.RefusedPauseMs = 100;
  t.RefusedPauseMaxMs = 400;
  for (const QByteArray &reply : {QByteArray("HTTP/1.0 401 Authentication Required\r\n\r\n"),
                                 QByteArray("HTTP/1.0 403 Forbidden\r\n\r\nMountpoint in use")}) {
    SCOPED_TRACE(reply.left(12).toStdString());
    TFakeSourceServer server(Always({reply, 0}));
    TIcecastPCMStreamer s(t);
    ConfigureFor(s, server.Port());
    s.Start();
    ASSERT_TRUE(WaitFor([&] { return s.ConnectionAttempts() >= 5 && s.GetState() == ssError; }));
    EXPECT_EQ(s.GetRetryPauseMs(), 400);
    s.Disconnect();
    EXPECT_EQ(s.GetRetryPauseMs(), 0);
    const auto times = server.AcceptTimes();
    ASSERT_GE(times.size(), 5u);
    const int pauses[] = {100, 200, 400, 400};
    for (std::size_t i = 0; i < 4; ++i)
      EXPECT_GE(times[i + 1] - times[i], std::chrono::milliseconds(pauses[i])) << "before attempt " << i + 2;
  }
}

// A server that is down or trickles its answer fails the attempt within the step's deadline;
// the attempts repeat by themselves and the error is logged once.
TEST(StreamClient, FailedAttemptsRepeatAndLogOnce)
{
  struct Case {
    const char *name;
    bool trickle;
    const char *error;
  };
  const Case cases[] = {
      {"server down", false, "connect() failed"},
      {"reply trickles without end", true, "no response from server"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    test::TScopedDataRoot root;
    TIcecastTimeouts t;
    t.ReplyMs = 300;
    std::unique_ptr<TFakeSourceServer> server;
    int port;
    if (c.trickle) {
      server = std::make_unique<TFakeSourceServer>(Always({QByteArray(200, 'H'), -1, 20}));
      port = server->Port();
    } else {
      port = ClosedPort();
    }
    TIcecastPCMStreamer s(t);
    ConfigureFor(s, port);
    s.Start();
    ASSERT_TRUE(WaitFor([&] { return test::LogText().count(QStringLiteral("Connecting to Icecast")) >= 1 &&
                                     s.GetLastError() == QString::fromUtf8(c.error); }));
    // Two whole attempts have failed once the third has begun.
    ASSERT_TRUE(WaitFor([&] { return s.ConnectionAttempts() >= 3; }));
    EXPECT_EQ(s.GetRetryPauseMs(), TIcecastPCMStreamer::RECONNECT_PAUSE_MS);
    s.Disconnect();
    const QString log = test::LogText();
    EXPECT_EQ(log.count(QStringLiteral("[stream] ") + QString::fromUtf8(c.error)), 1) << log.toStdString();
    EXPECT_EQ(log.count(QStringLiteral("Connecting to Icecast 127.0.0.1:%1/live.").arg(port)), 1);
    EXPECT_EQ(s.GetState(), ssIdle);
    EXPECT_EQ(s.GetLastError(), QString());
  }
}

// Disconnect wakes the thread from any wait, here with deadlines of an hour: a connect that
// the server never completes, and a server that never answers the request.
TEST(StreamClient, DisconnectWakesABlockedThread)
{
  test::TScopedDataRoot root;
  TIcecastTimeouts hour;
  hour.ConnectMs = hour.ReplyMs = hour.SendMs = hour.LookupMs = 3600 * 1000;

  struct Case {
    const char *name;
    bool hangConnect;
  };
  for (const Case c : {Case{"connect never completes", true}, Case{"no reply", false}}) {
    SCOPED_TRACE(c.name);
    // A full accept queue makes the kernel drop further connection requests, so a connect
    // to it stays pending; the server's first connection (from the test) fills it.
    TFakeSourceServer server(Always({QByteArray()}), 0);
    int filler = -1;
    std::vector<int> fillers;
    if (c.hangConnect) {
      // Stop the server from accepting by keeping it busy with a silent connection first.
      filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(static_cast<std::uint16_t>(server.Port()));
      sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)), 0);
      const char *request = "SOURCE /x HTTP/1.0\r\n\r\n";
      send(filler, request, strlen(request), MSG_NOSIGNAL);
      ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
      // The server now sits in the silent connection; fill the accept queue behind it.
      for (int i = 0; i < 4; ++i) {
        const int f = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(f, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        fillers.push_back(f);
      }
    }
    auto *s = new TIcecastPCMStreamer(hour);
    ConfigureFor(*s, server.Port());
    s->Start();
    if (c.hangConnect) {
      ASSERT_TRUE(WaitFor([&] { return s->GetState() == ssConnecting; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(300)); // let it reach the wait
    } else {
      ASSERT_TRUE(WaitFor([&] { return server.Requests().size() == 1; }));
    }
    EXPECT_EQ(s->GetState(), ssConnecting);

    long long ms = 0;
    ASSERT_TRUE(DisconnectReturns(s, ms)) << "Disconnect did not return; the streamer is leaked";
    std::printf("Disconnect (%s) returned after %lld ms\n", c.name, ms);
    EXPECT_EQ(s->GetState(), ssIdle);
    EXPECT_EQ(s->GetLastError(), QString());
    delete s;
    for (int f : fillers)
      close(f);
    if (filler >= 0)
      close(filler);
  }
  EXPECT_FALSE(test::LogText().contains(QStringLiteral("ERROR")));
}

// Texts that would break the request are refused before anything changes.
TEST(StreamClient, ConfigureRefusesTextsThatWouldBreakTheRequest)
{
  test::TScopedDataRoot root;
  struct Case {
    const char *host, *mount, *user, *message;
  };
  const Case cases[] = {
      {"example.org\r\nX-Evil: 1", "/live", "source",
       "The stream server name must not contain blanks or control characters."},
      {"example org", "/live", "source", "The stream server name must not contain blanks or control characters."},
      {"127.0.0.1", "/live HTTP/1.0\r\nX: y", "source",
       "The stream mount point must not contain blanks or control characters."},
      {"127.0.0.1", "/li\tve", "source", "The stream mount point must not contain blanks or control characters."},
      {"127.0.0.1", "/live", "so\nurce", "The stream user name must not contain colons or control characters."},
      {"127.0.0.1", "/live", "a:b", "The stream user name must not contain colons or control characters."},
  };
  TIcecastPCMStreamer s;
  for (const Case &c : cases) {
    try {
      s.Configure(QString::fromUtf8(c.host), 8000, QString::fromUtf8(c.mount), QString::fromUtf8(c.user),
                  QStringLiteral("secret\r\npass"), 44100, 2, safMP3, 128);
      ADD_FAILURE() << "accepted " << c.host << " " << c.mount << " " << c.user;
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), QString::fromUtf8(c.message));
    }
  }
  // A password may hold anything (it travels in Base64) and is never logged; a "%" in the
  // other texts is logged as it is.
  s.Configure(QStringLiteral("127.0.0.1"), 8000, QStringLiteral("/live%3x"), QStringLiteral("source%1"),
              QStringLiteral("secret\r\npass"), 0, 0, safAAC, 0);
  const QString log = test::LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("Configured stream target 127.0.0.1:8000/live%3x as user \"source%1\", "
                                          "format AAC+, 128 kbps, 44100 Hz, 2 channel(s).")))
      << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("secret")));
  EXPECT_EQ(log.count(QStringLiteral("Configured stream target")), 1);
  EXPECT_EQ(StreamFormatName(safMP3), QStringLiteral("MP3"));
  EXPECT_EQ(StreamFormatName(static_cast<TStreamAudioFormat>(9)), QStringLiteral("unknown"));
}

// A connection the server drops is taken up again by itself, each time with a fresh encoder.
TEST(StreamClient, DroppedConnectionReconnectsByItself)
{
  test::TScopedDataRoot root;
  TFakeSourceServer server(Always({"HTTP/1.0 200 OK\r\n\r\n", 2000}));
  TIcecastPCMStreamer s;
  ConfigureFor(s, server.Port());
  s.Start();
  const std::vector<std::int16_t> tone = test::MakeTone(256, 2, 1000.0, 10000.0);
  long blocks = 0;
  ASSERT_TRUE(WaitFor([&] {
    s.EnqueuePCM(tone.data(), 256, 2);
    ++blocks;
    return server.Connections() >= 3 && s.GetState() == ssConnected;
  }));
  s.Disconnect();
  const QString log = test::LogText();
  EXPECT_GE(log.count(QStringLiteral("Connection dropped: send audio failed")), 2) << log.toStdString();
  EXPECT_GE(log.count(QStringLiteral("Stream thread connected and encoder ready.")), 3);
  EXPECT_EQ(log.count(QStringLiteral("Stream thread stopped.")), 1);
}

// Audio that comes while the server is away is not sent after the reconnection: the stream
// goes on from the air as it is then. Without that the server gets the whole outage at once
// and every listener hears the programme that much late. The bound is one-sided: a slow
// machine only sends less.
TEST(StreamClient, AReconnectionSendsTheAirAsItIsNotTheOutage)
{
  test::TScopedDataRoot root;
  // Accepted, dropped after a little audio, then refused for about 4 s, then accepted.
  constexpr int refusals = 8;
  TFakeSourceServer server([](int AIndex) {
    TFakeSourceServer::TBehaviour b;
    if (AIndex == 0)
      b.CloseAfterBytes = 8000;
    else if (AIndex <= refusals)
      b = {"HTTP/1.0 503 Service Unavailable\r\n\r\n", 0};
    return b;
  });
  TIcecastPCMStreamer s;
  ConfigureFor(s, server.Port()); // MP3 at 128 kbit/s: 16000 bytes a second of audio
  s.Start();
  test::TPacedFeeder feeder(s);
  ASSERT_TRUE(WaitFor([&] { return server.AcceptTimes().size() == refusals + 2; }, 60000));
  const auto accepted = server.AcceptTimes().back();
  const long before = server.AudioBytes();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const double sent = static_cast<double>(server.AudioBytes() - before) / 16000.0;
  const double elapsed =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - accepted).count();
  feeder.Stop();
  s.Disconnect();
  std::printf("%.2f s of audio sent in the first %.2f s of the reconnection\n", sent, elapsed);
  EXPECT_GT(sent, 0.2);
  EXPECT_LT(sent, elapsed + 1.0);
}

// A link too slow that passes in lumps, measured every 50 ms on a fake clock: every 2.9 s the
// lag reaches the bound and audio is dropped; between drops it falls well under a quarter of
// the bound for 1.3 s (everything queued was dropped, and a lump went out). That is one spell,
// from the first drop until the link has kept up for the hold on end; a single measure at a
// quarter of the bound during the hold starts the hold again.
TEST(SlowUplinkSpell, ALumpyLinkIsOneSpellThatEndsOnceTheLinkHasKeptUp)
{
  constexpr double bound = 4000;
  constexpr std::int64_t period = 2900, freeFrom = 30000, blip = 32000;
  TSlowUplinkSpell spell;
  std::vector<std::pair<std::int64_t, TSlowUplinkSpell::TChange>> changes;
  std::int64_t clearAt = -1;
  for (std::int64_t t = 0; t <= 45000; t += 50) {
    double lag = 100, dropped = 0;
    if (t < freeFrom) {
      const std::int64_t phase = t % period;
      lag = phase < 1600 ? 2000 + phase : 40 + (phase - 1600) / 2.0;
      dropped = phase == 0 ? 1000 : 0;
    } else if (t == blip) {
      lag = bound / 4;
    }
    const TSlowUplinkSpell::TChange change = spell.Measure(t, lag, dropped, bound);
    if (change != TSlowUplinkSpell::TChange::None)
      changes.emplace_back(t, change);
    if (!spell.Slow() && clearAt < 0 && !changes.empty())
      clearAt = t;
  }
  const std::int64_t end = blip + 50 + TSlowUplinkSpell::KEPT_UP_MS;
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0], std::make_pair(std::int64_t{0}, TSlowUplinkSpell::TChange::Started));
  EXPECT_EQ(changes[1], std::make_pair(end, TSlowUplinkSpell::TChange::Ended));
  EXPECT_EQ(clearAt, end); // flagged at every measure until then
  EXPECT_EQ(spell.DroppedMs(), 11 * 1000.0);
  EXPECT_EQ(spell.LastedMs(45000), blip + 50); // up to when the link began to keep up
  // A connection that ends forgets the spell; the next drop starts a new one.
  EXPECT_EQ(spell.Measure(46000, 4100, 500, bound), TSlowUplinkSpell::TChange::Started);
  spell.Clear();
  EXPECT_FALSE(spell.Slow());
  EXPECT_EQ(spell.Measure(47000, 100, 0, bound), TSlowUplinkSpell::TChange::None);
}

// Through a link held to 40 % of the stream's rate the client keeps within its bound by
// dropping the oldest audio, says so while that lasts and keeps its connection; once the link
// is free again it catches up and says so. A send held by a link that passes nothing does not
// hold up Disconnect, even with a send deadline of an hour.
TEST(StreamClient, ASlowUplinkDropsTheOldestAudioAndAStalledSendStillStops)
{
  test::TScopedDataRoot root;
  TFakeSourceServer server(Always({}));
  test::TTcpRelay link(server.Port());
  TIcecastTimeouts limits;
  limits.SendMs = 3600 * 1000;
  auto *s = new TIcecastPCMStreamer(limits);
  ConfigureFor(*s, link.Port()); // MP3 at 128 kbit/s: 16000 bytes a second
  s->Start();
  test::TPacedFeeder air(*s);
  ASSERT_TRUE(WaitFor([&] { return server.AudioBytes() > 0; }));
  EXPECT_FALSE(s->GetUplinkTooSlow());

  link.SetUplinkRate(6400);
  ASSERT_TRUE(WaitFor([&] { return s->GetUplinkTooSlow(); }));
  int worst = 0;
  for (int i = 0; i < 100; ++i) {
    worst = std::max(worst, s->GetBehindMs());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(s->GetUplinkTooSlow());
  EXPECT_LE(worst, limits.MaxBehindMs);
  link.SetUplinkRate(-1);
  ASSERT_TRUE(WaitFor([&] { return !s->GetUplinkTooSlow(); }));
  EXPECT_EQ(s->GetState(), ssConnected);
  EXPECT_EQ(link.Connections(), 1);

  link.SetUplinkRate(0);
  ASSERT_TRUE(WaitFor([&] { return s->GetUplinkTooSlow(); }));
  long long ms = 0;
  ASSERT_TRUE(DisconnectReturns(s, ms)) << "Disconnect did not return; the streamer is leaked";
  air.Stop();
  delete s;
  std::printf("Behind the air at most %d ms while the link was slow; Disconnect during a held send took %lld ms\n",
              worst, ms);

  const QString log = test::LogText();
  EXPECT_EQ(log.count(QStringLiteral("Uplink too slow for the stream: ")), 2) << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("Uplink keeps up again: ")), 1);
  EXPECT_EQ(log.count(QStringLiteral("Uplink too slow until the connection ended: ")), 1);
  EXPECT_FALSE(log.contains(QStringLiteral("Connection dropped")));
}

// A link that passes nothing leaves the audio in the socket ever older, and that audio cannot
// be dropped: past twice the bound the connection is renewed, saying why, and the stream goes
// on once the link passes again.
TEST(StreamClient, AStalledUplinkRenewsTheConnection)
{
  test::TScopedDataRoot root;
  TFakeSourceServer server(Always({}));
  test::TTcpRelay link(server.Port());
  TIcecastTimeouts limits;
  limits.MaxBehindMs = 1000;
  limits.SendMs = 3600 * 1000; // only the bound can end the connection
  TIcecastPCMStreamer s(limits);
  ConfigureFor(s, link.Port());
  s.Start();
  test::TPacedFeeder air(s);
  ASSERT_TRUE(WaitFor([&] { return server.AudioBytes() > 0; }));

  link.SetUplinkRate(0);
  ASSERT_TRUE(WaitFor([&] { return link.Connections() == 2; }));
  link.SetUplinkRate(-1);
  const long before = server.AudioBytes();
  ASSERT_TRUE(WaitFor([&] { return s.GetState() == ssConnected && server.AudioBytes() > before; }));
  EXPECT_FALSE(s.GetUplinkTooSlow());
  air.Stop();
  s.Disconnect();

  const QString log = test::LogText();
  EXPECT_EQ(log.count(QStringLiteral("Connection dropped: uplink too slow: the stream fell 2 s behind the air")), 1)
      << log.toStdString();
  EXPECT_EQ(log.count(QStringLiteral("Uplink too slow until the connection ended: ")), 1);
  EXPECT_EQ(log.count(QStringLiteral("Stream thread connected and encoder ready.")), 2);
}
