// labels: unit asan tsan
// The stream and microphone bar with a stream client made in the test: what it is started
// with, what the bar shows and logs as its state changes, and the order of the way out.
#include "ConsoleTestSupport.h"
#include "uErrors.h"
#include "uStreamBar.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// A client whose state the test sets; it notes its disconnect in the log, like the real one.
class TScriptedClient : public IStreamBarClient {
public:
  // The probe is shared with the fixture, so the test can still read what the client was fed, and
  // whether it was disconnected, after the bar has destroyed the client.
  explicit TScriptedClient(std::shared_ptr<TStreamClientProbe> AProbe) : FProbe(std::move(AProbe)) {}
  // Only the frame count reaches the probe; samples and channel count are ignored, so a test can
  // tell that audio arrived but not what it was.
  void EnqueuePCM(const std::int16_t *, int AFrameCount, int) override { FProbe->Enqueued(AFrameCount); }
  // The log line lets the stopping test check that the disconnect falls between "Stream stop
  // requested." and "Stream stopped by user.".
  void Disconnect() override
  {
    FProbe->Disconnected.store(true);
    LogInfo(QStringLiteral("stream"), QStringLiteral("client disconnected"));
  }
  // The getters return the public fields below as they stand; tests set them between calls to
  // UpdateStreamUI.
  TStreamState GetState() const override { return State; }
  QString GetLastError() const override { return LastError; }
  int GetRetryPauseMs() const override { return RetryPauseMs; }
  bool GetUplinkTooSlow() const override { return UplinkTooSlow; }

  // A new client reads as connecting until a test changes State.
  TStreamState State = ssConnecting;
  QString LastError;
  int RetryPauseMs = 0;
  bool UplinkTooSlow = false;

private:
  std::shared_ptr<TStreamClientProbe> FProbe;
};

class StreamBarTest : public ::testing::Test, protected TConsolePlayoutBase {
protected:
  StreamBarTest()
  {
    // A non-blank host lets starts pass the host check unless a test blanks it.
    Settings.Host = QStringLiteral("stream.example");
    // The fixture's Settings are copied at call time, so a test may change them after construction
    // and before the click.
    Services.LoadSettings = [this](TStreamSettingsDef &ASettings) { ASettings = Settings; };
    // Only AAC can be unavailable, and only once a test clears AacAvailable; MP3 always passes.
    Services.EncoderAvailable = [this](TStreamAudioFormat AFormat, QString &AReason) {
      if (AFormat == safAAC && !AacAvailable) {
        AReason = QStringLiteral("libfdk-aac.so.2 is missing.");
        return false;
      }
      return true;
    };
    Services.StartClient = [this](const TStreamTarget &ATarget) -> std::unique_ptr<IStreamBarClient> {
      // Each attempt is recorded before StartError is checked, so an empty Targets means the bar
      // never reached the client factory.
      Targets.push_back(ATarget);
      if (!StartError.isEmpty())
        throw ETarvoError(StartError);
      auto client = std::make_unique<TScriptedClient>(Probe);
      // Client is a plain pointer while the bar owns the client; it is only meaningful while the
      // bar holds that client.
      Client = client.get();
      return client;
    };
    // Counts the waits and refreshes the bar before running the work, standing in for a window
    // whose timer ticks during the wait.
    Services.WaitForStreamThread = [this](const std::function<void()> &AWork) {
      ++Waits;
      Bar->UpdateStreamUI(); // the timer ticks on while the window waits
      AWork();
    };
    Bar = std::make_unique<TStreamBar>(Playout, Services);
  }
  ~StreamBarTest() override
  {
    // The bar, and any client it holds, is destroyed while the engine objects still exist.
    Bar.reset();
    FreeAudioEngineObjects();
  }

  // Keeps only lines beginning "Stream", "client" or "Disposing", so tests can compare exact
  // sequences without other console lines.
  QStringList StreamLog() const
  {
    QStringList lines;
    for (const QString &m : Log.Messages())
      if (m.startsWith(QStringLiteral("Stream")) || m.startsWith(QStringLiteral("client")) ||
          m.startsWith(QStringLiteral("Disposing")))
        lines << m;
    return lines;
  }

  TStreamSettingsDef Settings;
  bool AacAvailable = true;
  QString StartError;
  std::vector<TStreamTarget> Targets;
  std::shared_ptr<TStreamClientProbe> Probe = std::make_shared<TStreamClientProbe>();
  TScriptedClient *Client = nullptr;
  int Waits = 0;
  TStreamBarServices Services;
  std::unique_ptr<TStreamBar> Bar;
};

} // namespace

TEST_F(StreamBarTest, WithoutAHostNothingStartsAndTheUserIsTold)
{
  // Blanks count as no host: the logged request shows host="" before the start is cancelled.
  Settings.Host = QStringLiteral("  ");
  Bar->StreamToggleClick();
  EXPECT_EQ(Prompter.Messages, QStringList{"Set the stream host in Audio Settings first."});
  EXPECT_TRUE(Targets.empty());
  EXPECT_FALSE(Bar->StreamEnabled());
  EXPECT_EQ(Bar->StreamLook().Caption, QStringLiteral("STREAM OFF"));
  EXPECT_EQ(StreamLog(), (QStringList{"Stream start requested: host=\"\" port=8000 mount=\"/live\".",
                                      "Stream start cancelled: no host configured."}));
}

TEST_F(StreamBarTest, AMissingEncoderLibraryIsNamedAndNothingStarts)
{
  Settings.FormatName = QStringLiteral("AAC+");
  AacAvailable = false;
  Bar->StreamToggleClick();
  EXPECT_EQ(Prompter.Messages, QStringList{"Stream start failed: libfdk-aac.so.2 is missing."});
  EXPECT_TRUE(Targets.empty());
  EXPECT_FALSE(Bar->StreamEnabled());
  EXPECT_EQ(Log.Count(QStringLiteral("Stream start cancelled: encoder unavailable: libfdk-aac.so.2 is missing.")), 1);
}

// AAC+ chosen while its library is missing: the settings keep AAC+, and the start names the
// missing library and starts nothing (it once streamed MP3 at the AAC bit rate instead). The
// real settings file and the real library check, with the encoder loader pointed at a folder
// without the AAC library.
TEST_F(StreamBarTest, AnAacStreamWithoutItsLibraryNamesItAndStartsNothing)
{
  // The guard lives for the whole test, so the real library check below runs while it is in
  // effect.
  const TAacLibraryAbsent absent;
  TStreamSettingsDef stored;
  stored.Host = QStringLiteral("stream.example");
  stored.FormatName = QStringLiteral("AAC+");
  stored.Bitrate = 48;
  SaveStreamSettings(stored);
  // Services() gives a reference, so the real loader and check replace the fixture's after
  // construction; StartClient stays the fixture's, so Targets still shows any start.
  Bar->Services().LoadSettings = LoadStreamSettings;
  Bar->Services().EncoderAvailable = IsEncoderAvailable;

  Bar->StreamToggleClick();
  EXPECT_TRUE(Targets.empty());
  EXPECT_FALSE(Bar->StreamEnabled());
  EXPECT_EQ(Bar->StreamLook().Caption, QStringLiteral("STREAM OFF"));
  EXPECT_EQ(Prompter.Messages, QStringList{"Stream start failed: libfdk-aac.so.2 is missing from the Tarvo Playout folder "
                                           "and the system's library path."});
  TStreamSettingsDef after;
  // Reading the file again shows the failed start left the stored format as AAC+.
  LoadStreamSettings(after);
  EXPECT_EQ(after.FormatName, QStringLiteral("AAC+"));
}

TEST_F(StreamBarTest, TheClientGetsTheSettingsWithinTheirLimitsAndTheEnginesFormat)
{
  CreateAudioEngineObjects();
  // Every case expects 48000 Hz mono, so the target takes the engine's format whatever the
  // settings say.
  Mode2->Configure(48000, 1);
  struct Case {
    int port, bitrate;
    QString format, mount;
    int expectedPort, expectedBitrate;
    TStreamAudioFormat expectedFormat;
    QString expectedMount;
  };
  // Worked limits: port 70000 becomes 65535, 0 and -5 become 8000, 8001 stays; bitrate 8 rises to
  // 32, 999 falls to 320; a blank mount becomes "/live"; "aac" and " AAC+ " both give AAC, "ogg"
  // gives MP3.
  const Case cases[] = {
      {70000, 8, "aac", " ", 65535, 32, safAAC, "/live"},
      {0, 999, " AAC+ ", "/radio", 8000, 320, safAAC, "/radio"},
      {-5, 128, "mp3", "/m", 8000, 128, safMP3, "/m"},
      {8001, 96, "ogg", "/m", 8001, 96, safMP3, "/m"},
  };
  // Host and user reach the target trimmed; the password keeps its blanks.
  Settings.Host = QStringLiteral(" ice.example ");
  Settings.UserName = QStringLiteral(" source ");
  Settings.Password = QStringLiteral(" pass word ");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format.toStdString());
    Settings.Port = c.port;
    Settings.Bitrate = c.bitrate;
    Settings.FormatName = c.format;
    Settings.Mount = c.mount;
    // Each case starts and stops, so Targets.back() is the target of this case's start.
    Bar->StreamToggleClick();
    ASSERT_TRUE(Bar->StreamEnabled());
    const TStreamTarget &t = Targets.back();
    EXPECT_EQ(t.Host, QStringLiteral("ice.example"));
    EXPECT_EQ(t.Port, c.expectedPort);
    EXPECT_EQ(t.Mount, c.expectedMount);
    EXPECT_EQ(t.User, QStringLiteral("source"));
    EXPECT_EQ(t.Password, QStringLiteral(" pass word "));
    EXPECT_EQ(t.Format, c.expectedFormat);
    EXPECT_EQ(t.BitrateKbps, c.expectedBitrate);
    EXPECT_EQ(t.SampleRate, 48000);
    EXPECT_EQ(t.Channels, 1);
    Bar->StreamToggleClick();
    ASSERT_FALSE(Bar->StreamEnabled());
  }
  // Only the first case yields port 65535 and 32 kbit/s, and its lowercase "aac" is logged as
  // AAC+.
  EXPECT_EQ(Log.Count(QStringLiteral("Stream thread started: ice.example:65535/live format=AAC+ bitrate=32 "
                                     "sample_rate=48000 channels=1.")),
            1);
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

TEST_F(StreamBarTest, TheButtonFollowsTheClientAndEachChangeIsLoggedOnce)
{
  Bar->StreamToggleClick();
  ASSERT_NE(Client, nullptr);
  struct Step {
    TStreamState state;
    QString error;
    int pauseMs;
    bool slow;
    QString caption;
    unsigned color;
    QString status;
  };
  // A 500 ms retry pause adds nothing to the status, a 4000 ms one adds "(next attempt in 4 s)";
  // the third step changes only the letter case of the error, which the shown status follows but
  // the expected log does not repeat; Idle keeps the STREAMING caption.
  const Step steps[] = {
      {ssConnecting, "", 0, false, "CONNECTING...", 0x555555, "Connecting..."},
      {ssError, "Connection refused", 500, false, "STREAM ERROR", 0xAA2200, "Error: Connection refused"},
      {ssError, "CONNECTION REFUSED", 500, false, "STREAM ERROR", 0xAA2200, "Error: CONNECTION REFUSED"}, // same text to the log
      {ssConnecting, "", 500, false, "CONNECTING...", 0x555555, "Connecting..."},
      // A refused login waits longer before each new attempt, and says so.
      {ssError, "Login refused", 4000, false, "STREAM ERROR", 0xAA2200, "Error: Login refused (next attempt in 4 s)"},
      {ssConnected, "", 0, false, "STREAMING", 0x006600, "Connected/Streaming"},
      // The client drops audio while the uplink cannot keep up; the stream goes on.
      {ssConnected, "", 0, true, "STREAMING", 0x006600, "Uplink too slow"},
      {ssConnected, "", 0, false, "STREAMING", 0x006600, "Connected/Streaming"},
      {ssIdle, "", 0, false, "STREAMING", 0x444444, "Idle"}, // the caption stays
  };
  for (const Step &s : steps) {
    Client->State = s.state;
    Client->LastError = s.error;
    Client->RetryPauseMs = s.pauseMs;
    Client->UplinkTooSlow = s.slow;
    Bar->UpdateStreamUI();
    const TStreamBarLook look = Bar->UpdateStreamUI(); // twice: logged once
    EXPECT_EQ(look.Caption, s.caption);
    EXPECT_EQ(look.Color, s.color);
    EXPECT_EQ(look.Status, s.status);
  }
  // The first two stream lines come from the start itself, so the comparison begins at the first
  // state line.
  EXPECT_EQ(StreamLog().mid(2), (QStringList{"Stream state: Connecting; Connecting...",
                                             "Stream state: Error; Error: Connection refused",
                                             "Stream state: Connecting; Connecting...",
                                             "Stream state: Error; Error: Login refused (next attempt in 4 s)",
                                             "Stream state: Connected; Connected/Streaming",
                                             "Stream state: Connected; Uplink too slow",
                                             "Stream state: Connected; Connected/Streaming", "Stream state: Idle; Idle"}));
  // An error state is logged at ERROR level, a slow uplink at WARN.
  EXPECT_TRUE(Log.LineOf(QStringLiteral("Stream state: Error; Error: Connection refused")).contains(QStringLiteral(" ERROR ")));
  EXPECT_TRUE(Log.LineOf(QStringLiteral("Stream state: Connected; Uplink too slow")).contains(QStringLiteral(" WARN ")));
}

TEST_F(StreamBarTest, StoppingTakesTheClientFromTheAudioThreadThenWaitsForItOffTheWindow)
{
  // This look before any start is the one the last check shows logged no state line.
  Bar->UpdateStreamUI();
  Bar->StreamToggleClick();
  Client->State = ssConnected;
  Bar->UpdateStreamUI();

  // Mixed blocks keep arriving from the audio thread throughout.
  std::atomic<bool> done{false};
  // The audio thread feeds the handler concurrently with the stop click below.
  std::thread audio([&] {
    const std::int16_t pcm[512] = {};
    while (!done.load())
      Playout.PlayoutPCMHandler(pcm, 256, 2, 44100);
  });
  // Waiting for frames makes sure the client is receiving audio before it is stopped.
  while (Probe->Frames.load() == 0)
    std::this_thread::yield();
  Bar->StreamToggleClick();
  done.store(true);
  audio.join();

  // The stop goes through WaitForStreamThread exactly once, and the probe must record no use of
  // the client after the stop.
  EXPECT_EQ(Waits, 1);
  EXPECT_TRUE(Probe->Disconnected.load());
  EXPECT_FALSE(Probe->UsedAfterStop.load());
  EXPECT_FALSE(Bar->StreamEnabled());
  EXPECT_EQ(Bar->StreamLook().Caption, QStringLiteral("STREAM OFF"));
  EXPECT_EQ(Bar->StreamLook().Status, QStringLiteral("Idle"));
  const QStringList log = StreamLog();
  const QStringList tail = log.mid(log.indexOf(QStringLiteral("Stream stop requested.")));
  EXPECT_EQ(tail, (QStringList{"Stream stop requested.", "client disconnected", "Stream stopped by user.",
                               "Stream state: Idle"}));
  // The first look at the bar, before anything happened, logged no state line.
  EXPECT_EQ(log.first(), QStringLiteral("Stream start requested: host=\"stream.example\" port=8000 mount=\"/live\"."));
}

TEST_F(StreamBarTest, AClientThatRefusesItsTargetLeavesTheBarOff)
{
  // StartClient throws this; the user sees the bare message, while the log carries the ETarvoError
  // prefix.
  StartError = QStringLiteral("The stream mount must not contain blanks.");
  Bar->StreamToggleClick();
  EXPECT_FALSE(Bar->StreamEnabled());
  EXPECT_EQ(Bar->StreamLook().Caption, QStringLiteral("STREAM OFF"));
  EXPECT_EQ(Prompter.Messages, QStringList{"Stream start failed: The stream mount must not contain blanks."});
  EXPECT_EQ(Log.Count(QStringLiteral("Stream start failed: ETarvoError: The stream mount must not contain blanks.")), 1);
  // Audio fed after the failed start must reach no client: the probe's frame count stays zero.
  const std::int16_t pcm[4] = {};
  Playout.PlayoutPCMHandler(pcm, 2, 2, 44100);
  EXPECT_EQ(Probe->Frames.load(), 0);
}

TEST_F(StreamBarTest, TheMicrophoneButtonTogglesTheEnginesFlag)
{
  // The engine objects must exist first, since the microphone button sets a flag on Mode2 and
  // MicLook reads it back.
  CreateAudioEngineObjects();
  EXPECT_EQ(Bar->MicLook().Caption, QStringLiteral("MIC OFF"));
  Bar->MicToggleClick();
  EXPECT_TRUE(Mode2->GetMicOn());
  EXPECT_EQ(Bar->MicLook().Caption, QStringLiteral("MIC ON"));
  EXPECT_EQ(Bar->MicLook().Color, 0x006600u);
  Bar->MicToggleClick();
  EXPECT_EQ(Bar->MicLook().Caption, QStringLiteral("MIC OFF"));
  EXPECT_EQ(Bar->MicLook().Color, 0x444444u);
  const QStringList log = Log.Messages();
  EXPECT_EQ(log.filter(QStringLiteral("Mic monitor")),
            (QStringList{"Mic monitor set to True.", "Mic monitor set to False."}));
}
