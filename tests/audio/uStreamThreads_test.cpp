// labels: unit tsan
// The three threads that share a streamer, run together for the thread sanitizer: the audio
// thread queueing blocks at the callback's pace, the stream thread connecting, being dropped,
// refused and connecting again, and the user-interface thread reading the state and
// stopping and starting the stream.
#include "StreamTestSupport.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(StreamThreads, AudioThreadQueuesWhileTheStreamConnectsDropsAndReconnects)
{
  TScopedDataRoot root;
  // Connections take turns: accepted and dropped after a little audio, or refused.
  TFakeSourceServer server([](int AIndex) {
    TFakeSourceServer::TBehaviour b;
    if (AIndex % 2 == 1)
      b.Reply = "HTTP/1.0 403 Forbidden\r\n\r\n";
    else
      b.CloseAfterBytes = 4000;
    return b;
  });
  TIcecastPCMStreamer s;
  s.Configure(QStringLiteral("127.0.0.1"), static_cast<std::uint16_t>(server.Port()), QStringLiteral("/live"),
              QStringLiteral("source"), QStringLiteral("pw"), 44100, 2, safMP3, 128);
  s.Start();
  TPacedFeeder feeder(s);

  std::atomic<bool> stopReader{false};
  std::atomic<long> readings{0};
  std::thread reader([&] {
    while (!stopReader) {
      const TStreamState state = s.GetState();
      static_cast<void>(s.GetLastError());
      const bool connected = s.GetConnected();
      if (connected && state != ssConnected && state != ssError)
        ADD_FAILURE() << "connected in state " << state;
      ++readings;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });

  ASSERT_TRUE(WaitFor([&] { return server.Connections() >= 6; }, 60000));
  // Stop and start again while the audio thread goes on queueing.
  s.Disconnect();
  EXPECT_EQ(s.GetState(), ssIdle);
  s.Start();
  ASSERT_TRUE(WaitFor([&] { return server.Connections() >= 10; }, 60000));

  stopReader = true;
  reader.join();
  feeder.Stop();
  s.Disconnect();
  EXPECT_EQ(s.GetState(), ssIdle);
  EXPECT_GT(readings.load(), 0);
  EXPECT_GT(server.AudioBytes(), 0);

  const double longestUs = static_cast<double>(feeder.LongestWaitNs()) / 1000.0;
  std::printf("EnqueuePCM: %ld blocks, longest call %.1f us\n", feeder.Blocks(), longestUs);
  RecordProperty("enqueue_longest_us", static_cast<int>(longestUs));
  const QString log = LogText();
  EXPECT_GE(log.count(QStringLiteral("server rejected: HTTP/1.0 403 Forbidden")), 1);
  EXPECT_GE(log.count(QStringLiteral("Connection dropped: send audio failed")), 1);
}
