#pragma once
// Test helpers for the stream client: a scripted source server on loopback, waiting for a
// condition with a generous limit, and reading the log.

#include "ToneTestSupport.h"
#include "uLogger.h"
#include "uStreamClient.h"

#include <QByteArray>
#include <QFile>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tarvo::test {

// Polls APredicate every 10 ms until it holds or ALimitMs passes. The limit only keeps a
// broken build from hanging; a passing run never gets near it.
inline bool WaitFor(const std::function<bool()> &APredicate, int ALimitMs = 30000)
{
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ALimitMs);
  while (!APredicate()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

inline QString LogText()
{
  QFile f(CurrentLogFileName());
  return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// A source server on 127.0.0.1 whose answer the test chooses. It accepts connections one
// after another; for each it reads the request up to its blank line, then runs the
// behaviour: the reply text to send ("" sends nothing and keeps silent), and how many audio
// bytes to take before it closes the connection (-1: read until the client goes; 0: close
// right after the reply, as Icecast does after a refusal).
class TFakeSourceServer {
public:
  struct TBehaviour {
    QByteArray Reply = "HTTP/1.0 200 OK\r\n\r\n";
    long CloseAfterBytes = -1;
    int TrickleMs = 0; // > 0: send the reply one byte at a time at this pace
  };
  // Chooses the behaviour for the n-th connection (0-based).
  using TScript = std::function<TBehaviour(int)>;

  explicit TFakeSourceServer(TScript AScript, int ABacklog = 16) : FScript(std::move(AScript))
  {
    FListen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(FListen, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
    socklen_t len = sizeof(sa);
    getsockname(FListen, reinterpret_cast<sockaddr *>(&sa), &len);
    FPort = ntohs(sa.sin_port);
    listen(FListen, ABacklog);
    FThread = std::thread([this] { Run(); });
  }

  ~TFakeSourceServer()
  {
    FStop = true;
    FThread.join();
    close(FListen);
  }

  int Port() const { return FPort; }
  int Connections() const { return FConnections; }
  long AudioBytes() const { return FAudioBytes; }
  std::vector<QByteArray> Requests() const
  {
    std::lock_guard<std::mutex> lock(FLock);
    return FRequests;
  }
  // When each connection was accepted.
  std::vector<std::chrono::steady_clock::time_point> AcceptTimes() const
  {
    std::lock_guard<std::mutex> lock(FLock);
    return FAcceptTimes;
  }
  // The first audio bytes of the last connection (up to 4 KiB).
  QByteArray AudioStart() const
  {
    std::lock_guard<std::mutex> lock(FLock);
    return FAudioStart;
  }

private:
  // Waits until AFd is readable or the server stops; false when it stops.
  bool WaitReadable(int AFd, int AMs = 50)
  {
    while (!FStop) {
      pollfd p{AFd, POLLIN, 0};
      if (poll(&p, 1, AMs) > 0)
        return true;
      if (AMs == 0)
        return false;
    }
    return false;
  }

  void Run()
  {
    while (!FStop) {
      if (!WaitReadable(FListen))
        break;
      const int fd = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        continue;
      {
        std::lock_guard<std::mutex> lock(FLock);
        FAcceptTimes.push_back(std::chrono::steady_clock::now());
      }
      const TBehaviour b = FScript(FConnections);
      Serve(fd, b);
      close(fd);
      ++FConnections;
    }
  }

  void Serve(int AFd, const TBehaviour &AB)
  {
    QByteArray request;
    while (!request.contains("\r\n\r\n")) {
      if (!WaitReadable(AFd))
        return;
      char buf[512];
      const ssize_t n = recv(AFd, buf, sizeof(buf), 0);
      if (n <= 0)
        return;
      request.append(buf, static_cast<int>(n));
    }
    const int end = request.indexOf("\r\n\r\n") + 4;
    QByteArray audio = request.mid(end);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FRequests.push_back(request.left(end));
      FAudioStart.clear();
    }
    if (AB.TrickleMs > 0) {
      for (char c : AB.Reply) {
        if (FStop || send(AFd, &c, 1, MSG_NOSIGNAL) <= 0)
          return;
        std::this_thread::sleep_for(std::chrono::milliseconds(AB.TrickleMs));
      }
    } else if (!AB.Reply.isEmpty()) {
      send(AFd, AB.Reply.constData(), static_cast<std::size_t>(AB.Reply.size()), MSG_NOSIGNAL);
    } else {
      // Silent: hold the connection until the client leaves or the server stops.
      while (WaitReadable(AFd)) {
        char buf[512];
        if (recv(AFd, buf, sizeof(buf), 0) <= 0)
          return;
      }
      return;
    }
    long taken = 0;
    for (;;) {
      if (!audio.isEmpty()) {
        taken += audio.size();
        FAudioBytes += audio.size();
        std::lock_guard<std::mutex> lock(FLock);
        if (FAudioStart.size() < 4096)
          FAudioStart.append(audio.left(4096 - FAudioStart.size()));
      }
      if (AB.CloseAfterBytes >= 0 && taken >= AB.CloseAfterBytes)
        return;
      if (!WaitReadable(AFd))
        return;
      char buf[16384];
      const ssize_t n = recv(AFd, buf, sizeof(buf), 0);
      if (n <= 0)
        return;
      audio = QByteArray(buf, static_cast<int>(n));
    }
  }

  TScript FScript;
  int FListen = -1;
  int FPort = 0;
  std::thread FThread;
  std::atomic<bool> FStop{false};
  std::atomic<int> FConnections{0};
  std::atomic<long> FAudioBytes{0};
  mutable std::mutex FLock;
  std::vector<QByteArray> FRequests;
  std::vector<std::chrono::steady_clock::time_point> FAcceptTimes;
  QByteArray FAudioStart;
};

// Feeds a streamer (or the console's PCM handler) from its own thread the way the audio
// callback does: a 256-frame stereo block every 256/44100 s, of a continuous tone or of a
// signal the test gives (its sample at each frame of air time). Records the longest time one
// call took, which is how long the audio thread had to wait.
class TPacedFeeder {
public:
  static constexpr int RATE = 44100;
  static constexpr int BLOCK_FRAMES = 256;
  // The sample (full scale 32767) at frame AFrame of what has gone on air.
  using TSignal = std::function<double(long AFrame)>;
  // Takes one stereo block, as the audio thread hands it on.
  using TSink = std::function<void(const std::int16_t *ABlock, int AFrames)>;

  TPacedFeeder(TSink ASink, TSignal ASignal)
      : FThread([this, sink = std::move(ASink), signal = std::move(ASignal)] { Run(sink, signal); })
  {
  }
  TPacedFeeder(TIcecastPCMStreamer &AStreamer, TSignal ASignal)
      : TPacedFeeder(
            [&AStreamer](const std::int16_t *ABlock, int AFrames) { AStreamer.EnqueuePCM(ABlock, AFrames, 2); },
            std::move(ASignal))
  {
  }
  TPacedFeeder(TIcecastPCMStreamer &AStreamer, double AHz = 1000.0, double APeak = 16384.0)
      : TPacedFeeder(AStreamer, Tone(AHz, APeak))
  {
  }
  static TSignal Tone(double AHz, double APeak)
  {
    return [AHz, APeak](long AFrame) { return APeak * std::sin(2.0 * M_PI * AHz * AFrame / RATE); };
  }
  ~TPacedFeeder() { Stop(); }
  void Stop()
  {
    FStop = true;
    if (FThread.joinable())
      FThread.join();
  }
  long Blocks() const { return FBlocks; }
  // Seconds of audio that have gone on air so far.
  double AirSeconds() const { return static_cast<double>(FBlocks) * BLOCK_FRAMES / RATE; }
  std::int64_t LongestWaitNs() const { return FLongestNs; }

private:
  void Run(const TSink &ASink, const TSignal &ASignal)
  {
    const auto period = std::chrono::nanoseconds(1000000000LL * BLOCK_FRAMES / RATE);
    auto next = std::chrono::steady_clock::now();
    long start = 0;
    std::vector<std::int16_t> block(BLOCK_FRAMES * 2);
    while (!FStop) {
      for (int i = 0; i < BLOCK_FRAMES; ++i)
        block[2 * i] = block[2 * i + 1] = static_cast<std::int16_t>(std::lrint(ASignal(start + i)));
      start += BLOCK_FRAMES;
      const auto t0 = std::chrono::steady_clock::now();
      ASink(block.data(), BLOCK_FRAMES);
      const std::int64_t ns =
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count();
      if (ns > FLongestNs)
        FLongestNs = ns;
      ++FBlocks;
      next += period;
      std::this_thread::sleep_until(next);
    }
  }

  std::atomic<bool> FStop{false};
  std::atomic<long> FBlocks{0};
  std::atomic<std::int64_t> FLongestNs{0};
  std::thread FThread;
};

// An air that says when it went on: a sine whose pitch rises 20 Hz a second from 200 Hz, so
// the pitch of any stretch of it tells its air time (to within a few ms).
constexpr double CHIRP_START_HZ = 200.0;
constexpr double CHIRP_HZ_PER_S = 20.0;

inline double ChirpSample(long AFrame)
{
  const double t = static_cast<double>(AFrame) / TPacedFeeder::RATE;
  return 16384.0 * std::sin(2.0 * M_PI * (CHIRP_START_HZ * t + CHIRP_HZ_PER_S * t * t / 2.0));
}

// The air time (s) of the chirp at the middle of a stretch whose mean pitch is AHz.
inline double ChirpAirSeconds(double AHz) { return (AHz - CHIRP_START_HZ) / CHIRP_HZ_PER_S; }

} // namespace tarvo::test
