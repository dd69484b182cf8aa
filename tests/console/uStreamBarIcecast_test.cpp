// labels: stream
// The stream bar against the real icecast2 started by ./test.sh: the settings file names the
// server, the on-air mix reaches it through the console's PCM handler, and a stop ends the
// source.
#include "../audio/IcecastTestServer.h"
#include "ConsoleTestSupport.h"
#include "uAppPaths.h"
#include "uIniFile.h"
#include "uStreamBar.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

void WriteStreamSettings(const TIcecastAddress &AIce, const QString &AMount, const QString &APassword)
{
  TIniFile ini(AppStreamSettingsFileName());
  const QString section = QStringLiteral("Stream");
  ini.WriteString(section, QStringLiteral("Host"), AIce.Host);
  ini.WriteInteger(section, QStringLiteral("Port"), AIce.Port);
  ini.WriteString(section, QStringLiteral("Mount"), AMount);
  ini.WriteString(section, QStringLiteral("User"), QStringLiteral("source"));
  ini.WriteString(section, QStringLiteral("Pass"), APassword);
  ini.WriteString(section, QStringLiteral("Format"), QStringLiteral("MP3"));
  ini.WriteInteger(section, QStringLiteral("Bitrate"), 128);
  ini.UpdateFile();
}

// Feeds the console's PCM handler the way the audio callback does: a 256-frame stereo block
// of a tone every 256/44100 s.
class TPacedHandlerFeeder {
public:
  explicit TPacedHandlerFeeder(TConsolePlayout &APlayout)
      : FThread([this, &APlayout] {
          const std::vector<std::int16_t> block = MakeTone(256, 2, 1000.0, 12000.0);
          auto next = std::chrono::steady_clock::now();
          while (!FDone.load()) {
            APlayout.PlayoutPCMHandler(block.data(), 256, 2, 44100);
            next += std::chrono::microseconds(5805);
            std::this_thread::sleep_until(next);
          }
        })
  {
  }
  ~TPacedHandlerFeeder()
  {
    FDone.store(true);
    FThread.join();
  }

private:
  std::atomic<bool> FDone{false};
  std::thread FThread;
};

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

  TPacedHandlerFeeder feeder(Playout);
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
