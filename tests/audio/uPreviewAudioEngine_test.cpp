// labels: unit asan tsan
// The voice-track preview engine (the output engine with three slots, a device of its own and
// no listener) against a sound library made in the test: its format and device, the stream it
// opens, the failures of the open, its log lines (none of them the on-air engine's), and the
// mix of its three slots through the callback called directly.

#include "AudioTestSupport.h"
#include "FakeSoundLibrary.h"
#include "uAppPaths.h"
#include "uAudioEngine.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uPreviewAudioEngine.h"

#include <QDeadlineTimer>
#include <QThread>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using TSamples = std::vector<std::int16_t>;

class Preview : public ::testing::Test {
protected:
  Preview()
  {
    FMic = FLib.AddDevice("Microphone", 1, 0);
    FLib.DefaultOutput = FLib.AddDevice("Speakers", 0, 2);
    FHeadset = FLib.AddDevice("USB Headset", 1, 2);
  }
  ~Preview() override { FreeAudioEngineObjects(); }

  // ATime: the stream's timing of the block (none by default).
  TSamples RunBlock(TPreviewAudioEngine &AEngine, int AFrames, int AChannels,
                    const PaStreamCallbackTimeInfo *ATime = nullptr)
  {
    TSamples out(static_cast<std::size_t>(AFrames) * AChannels, 0x5A5A);
    EXPECT_EQ(TPreviewAudioEngine::OutputCallback(nullptr, out.data(), static_cast<unsigned long>(AFrames), ATime, 0,
                                                   &AEngine),
              paContinue);
    return out;
  }


  TAudioTestLog FLog;
  TFakeSoundLibrary FLib;
  TScopedSoundLibrary FLibScope{&FLib};
  PaDeviceIndex FMic = paNoDevice;
  PaDeviceIndex FHeadset = paNoDevice;
};

TEST_F(Preview, ConfigureKeepsTheFormatInRangeAndLogsWhatItStored)
{
  TPreviewAudioEngine engine;
  EXPECT_DOUBLE_EQ(engine.SampleRate(), 44100);
  EXPECT_EQ(engine.OutChannels(), 2);
  EXPECT_EQ(engine.OutputDevice(), -1);
  engine.Configure(0, 3);
  EXPECT_DOUBLE_EQ(engine.SampleRate(), 44100);
  EXPECT_EQ(engine.OutChannels(), 2);
  engine.Configure(48000, 0);
  EXPECT_DOUBLE_EQ(engine.SampleRate(), 48000);
  EXPECT_EQ(engine.OutChannels(), 1);
  EXPECT_EQ(FLog.OwnMessages(), (QStringList{QStringLiteral("Preview configured: 44100 Hz, 2 channel(s)."),
                                             QStringLiteral("Preview configured: 48000 Hz, 1 channel(s).")}));
  EXPECT_TRUE(FLog.LineOf(QStringLiteral("Preview configured: 44100 Hz, 2 channel(s).")).contains(QStringLiteral("INFO  [audio]")));
}

TEST_F(Preview, StartOpensTheChosenDeviceAndStopClosesIt)
{
  TPreviewAudioEngine engine;
  engine.Configure(44100, 2);
  engine.SetOutputDevice(FHeadset);
  engine.Start();
  EXPECT_TRUE(engine.Running());
  ASSERT_EQ(FLib.Opens.size(), 1u);
  const TFakeSoundLibrary::TOpenCall &call = FLib.Opens[0];
  EXPECT_FALSE(call.HasInput);
  ASSERT_TRUE(call.HasOutput);
  EXPECT_EQ(call.Output.device, FHeadset);
  EXPECT_EQ(call.Output.channelCount, 2);
  EXPECT_EQ(call.Output.sampleFormat, paInt16);
  EXPECT_DOUBLE_EQ(call.Output.suggestedLatency, 0.05);
  EXPECT_DOUBLE_EQ(call.SampleRate, 44100);
  EXPECT_EQ(call.FramesPerBuffer, 256u);
  EXPECT_EQ(call.Flags, paNoFlag);
  EXPECT_EQ(call.UserData, &engine);

  engine.Start(); // running: nothing more is opened
  EXPECT_EQ(FLib.Opens.size(), 1u);

  // Errors of the stop and the close are logged, never raised.
  FLib.StopError = paUnanticipatedHostError;
  FLib.CloseError = paUnanticipatedHostError;
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  EXPECT_TRUE(FLib.OpenStreams.empty());
  EXPECT_EQ(FLib.StopCalls, 1);
  EXPECT_EQ(FLog.OwnMessages(),
            (QStringList{QStringLiteral("Preview configured: 44100 Hz, 2 channel(s)."),
                         QStringLiteral("Preview output device set to index 2 (USB Headset)."),
                         QStringLiteral("PortAudio output stream started on index 2 (USB Headset), 44100 Hz, 2 channel(s)."),
                         QStringLiteral("Preview audio engine running."),
                         QStringLiteral("Pa_StopStream returned: Unanticipated host error"),
                         QStringLiteral("Pa_CloseStream returned: Unanticipated host error"),
                         QStringLiteral("PortAudio output stream closed."), QStringLiteral("Preview audio engine stopped.")}));

  // Freeing a running engine closes its stream.
  {
    TPreviewAudioEngine other;
    other.Start();
    EXPECT_EQ(FLib.OpenStreams.size(), 1u);
  }
  EXPECT_TRUE(FLib.OpenStreams.empty());
}

TEST_F(Preview, ARememberedDeviceThatHasGoneFallsBackToTheDefaultOutput)
{
  TIniFile ini(AppSettingsFileName());
  ini.WriteString(QStringLiteral("Audio"), QStringLiteral("OutputDevice"), QStringLiteral("Old USB Speakers"));
  ini.UpdateFile();
  CreateAudioEngineObjects();
  EXPECT_EQ(AudioEngine->GetSelectedOutputDeviceIndex(), -1);

  TPreviewAudioEngine engine;
  engine.SetOutputDevice(AudioEngine->GetSelectedOutputDeviceIndex());
  engine.Start();
  ASSERT_EQ(FLib.Opens.size(), 1u);
  EXPECT_EQ(FLib.Opens[0].Output.device, FLib.DefaultOutput);
  EXPECT_EQ(FLog.Count(QStringLiteral("PortAudio output stream started on index 1 (Speakers), 44100 Hz, 2 channel(s).")), 1);
}

TEST_F(Preview, AStartThatCannotOpenRaisesAndLeavesTheEngineStopped)
{
  struct TCase {
    const char *What;
    int Device;
    PaDeviceIndex Default;
    PaError OpenError;
    PaError StartError;
    const char *Logged; // the error line
  };
  const TCase cases[] = {
      {"no default output", -1, paNoDevice, paNoError, paNoError, "No PortAudio default output device is available."},
      {"an input-only device", 0, 1, paNoError, paNoError, "Selected PortAudio device has no output channels: Microphone"},
      {"a device past the list", 7, 1, paNoError, paNoError,
       "PortAudio returned no information for output device index 7."},
      {"the open fails", -1, 1, paDeviceUnavailable, paNoError,
       "Pa_OpenStream failed for output device 1 (Speakers): Device unavailable"},
      {"the start fails", 2, 1, paNoError, paUnanticipatedHostError,
       "Pa_StartStream failed for output device 2 (USB Headset): Unanticipated host error"},
  };
  for (const TCase &c : cases) {
    FLib.DefaultOutput = c.Default;
    FLib.OpenError = c.OpenError;
    FLib.StartError = c.StartError;
    TAudioTestLog log;
    TPreviewAudioEngine engine;
    engine.SetOutputDevice(c.Device);
    try {
      engine.Start();
      ADD_FAILURE() << c.What << ": no error";
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), QStringLiteral("Failed to open PortAudio preview stream.")) << c.What;
    }
    EXPECT_FALSE(engine.Running()) << c.What;
    EXPECT_TRUE(FLib.OpenStreams.empty()) << c.What << ": a stream was left open";
    // The device line of SetOutputDevice, the default device chosen (when none was given),
    // then why the stream did not open.
    QStringList lines = log.OwnMessages();
    EXPECT_TRUE(lines.takeFirst().startsWith(QStringLiteral("Preview output device set to index "))) << c.What;
    if (c.Device < 0) {
      EXPECT_TRUE(lines.takeFirst().startsWith(QStringLiteral("Opening default output device: index "))) << c.What;
    }
    EXPECT_EQ(lines, QStringList{QString::fromUtf8(c.Logged)}) << c.What;
    EXPECT_TRUE(log.LineOf(QString::fromUtf8(c.Logged)).contains(QStringLiteral(" ERROR [audio] "))) << c.What;
  }
}

TEST_F(Preview, TheCallbackMixesTheThreeSlotsAndClips)
{
  TPreviewAudioEngine engine;
  TLoadedPlayer outgoing(TSamples(2048, 12000), 1);
  TLoadedPlayer voice(TSamples(2048, 9000), 1);
  TLoadedPlayer incoming(TSamples{-500, 700, -500, 700, -500, 700, -500, 700}, 2);
  TLoadedPlayer stray(TSamples(2048, 1), 1);
  engine.RegisterPlayer(1, &outgoing);
  engine.RegisterPlayer(2, &voice);
  engine.RegisterPlayer(3, &incoming);
  engine.RegisterPlayer(0, &stray); // outside 1..3: ignored
  engine.RegisterPlayer(4, &stray);

  TSamples out = RunBlock(engine, 256, 2);
  // Stereo incoming for four frames, then silence from it.
  EXPECT_EQ(out[0], 12000 + 9000 - 500);
  EXPECT_EQ(out[1], 12000 + 9000 + 700);
  EXPECT_EQ(out[2 * 10], 21000);
  EXPECT_EQ(out[2 * 255 + 1], 21000);

  TLoadedPlayer loud(TSamples(2048, 20000), 1);
  engine.RegisterPlayer(3, &loud);
  out = RunBlock(engine, 256, 2);
  EXPECT_EQ(out[0], 32767);
  TLoadedPlayer low(TSamples(2048, -30000), 1);
  TLoadedPlayer low2(TSamples(2048, -30000), 1);
  engine.RegisterPlayer(1, &low);
  engine.RegisterPlayer(2, &low2);
  engine.RegisterPlayer(3, nullptr);
  out = RunBlock(engine, 256, 2);
  EXPECT_EQ(out[0], -32768);

  // Mono output, and a stop of every player gives silence with positions kept.
  engine.Configure(44100, 1);
  out = RunBlock(engine, 300, 1);
  EXPECT_EQ(out.size(), 300u);
  EXPECT_EQ(out[299], -32768);
  engine.StopPlayers();
  EXPECT_FALSE(low.GetIsPlaying());
  EXPECT_GT(low.GetFramePos(), 0u);
  out = RunBlock(engine, 256, 1);
  EXPECT_EQ(out, TSamples(256, 0));
}

// Where a slot is heard comes from the stream's timing: the first frame of a block reaches the
// listener at its DAC time, whatever the player's rate, and a delayed start that many frames
// later. Without timing nothing is known.
TEST_F(Preview, EachSlotIsHeardFromTheDacTimeOfTheBlockThatMixedIt)
{
  TPreviewAudioEngine engine;
  TLoadedPlayer outgoing(TSamples(44100, 1000), 1);
  outgoing.SetPlaybackRate(0.8);
  TLoadedPlayer stopped(TSamples(44100, 1000), 1);
  stopped.Stop();
  TLoadedPlayer delayed(TSamples(44100, 1000), 1);
  delayed.StartAfter(1000);
  engine.RegisterPlayer(1, &outgoing);
  engine.RegisterPlayer(2, &stopped);
  engine.RegisterPlayer(3, &delayed);
  THeardPosition heard;
  RunBlock(engine, 256, 2);
  EXPECT_FALSE(engine.HeardPosition(1, heard)) << "no timing";
  EXPECT_EQ(engine.MixedBlocks(), 1u);

  const PaStreamCallbackTimeInfo time{0, 10.0, 10.3}; // ADC, now, DAC: heard 0.3 s after the callback
  RunBlock(engine, 256, 2, &time);
  EXPECT_EQ(engine.MixedBlocks(), 2u);
  ASSERT_TRUE(engine.HeardPosition(1, heard));
  EXPECT_TRUE(heard.Playing);
  EXPECT_DOUBLE_EQ(heard.Rate, 0.8);
  EXPECT_DOUBLE_EQ(heard.MixedAt, 10.0);
  EXPECT_EQ(heard.Block, 2u);
  // The block began 256 output frames into the file at 0.8 of its speed.
  const double blockStartSec = 256 * 0.8 / 44100;
  EXPECT_NEAR(heard.FileSecAt(10.3), blockStartSec, 1e-9);
  EXPECT_NEAR(heard.HeardAtFileSec(blockStartSec), 10.3, 1e-9);
  EXPECT_NEAR(heard.FileSecAt(11.3), blockStartSec + 0.8, 1e-9);

  ASSERT_TRUE(engine.HeardPosition(2, heard));
  EXPECT_FALSE(heard.Playing);
  EXPECT_DOUBLE_EQ(heard.FileSecAt(99), 0) << "a stopped player is held where it stands";
  ASSERT_TRUE(engine.HeardPosition(3, heard));
  EXPECT_TRUE(heard.Playing);
  EXPECT_NEAR(heard.HeardAtFileSec(0), 10.3 + (1000.0 - 256) / 44100, 1e-9) << "its first frame after the delay";
  EXPECT_FALSE(engine.HeardPosition(4, heard));
  engine.RegisterPlayer(2, nullptr);
  RunBlock(engine, 256, 2, &time);
  EXPECT_FALSE(engine.HeardPosition(2, heard)) << "an empty slot";
}

} // namespace

// While the station is on air through Mode2's output, no preview plays there: with no preview
// output chosen, or the on-air device chosen, the preview runs silent (no stream of its own)
// while its players move on as if heard, and says why; another chosen device plays as always,
// and off air the default output does.
TEST_F(Preview, OnAirThePreviewKeepsOffTheOnAirOutputAndItsClockGoesOnSilently)
{
  struct TCase {
    const char *Name;
    bool OnAir;
    PaDeviceIndex Chosen;
    const QString *Silent; // the reason, or null: heard on Opened
    PaDeviceIndex Opened;
  };
  const PaDeviceIndex speakers = FLib.DefaultOutput;
  const TCase cases[] = {
      {"on air, nothing chosen", true, -1, &MSG_PREVIEW_SILENT_NO_OUTPUT, paNoDevice},
      {"on air, the on-air device chosen", true, speakers, &MSG_PREVIEW_SILENT_ON_AIR_OUTPUT, paNoDevice},
      {"on air, another device chosen", true, FHeadset, nullptr, FHeadset},
      {"off air, nothing chosen", false, -1, nullptr, speakers},
  };
  CreateAudioEngineObjects();
  Mode2->Start(); // on the default output
  ASSERT_EQ(Mode2->StreamDevice(), speakers);
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    Mode2->SetStationOnAir(c.OnAir);
    const std::size_t opens = FLib.Opens.size();
    TLoadedPlayer player(TSamples(44100, 1000), 1);
    TPreviewAudioEngine engine;
    engine.SetOutputDevice(c.Chosen);
    engine.RegisterPlayer(1, &player);
    const QString reason = engine.StartOffAir();
    EXPECT_TRUE(engine.Running());
    EXPECT_EQ(engine.Silent(), c.Silent != nullptr);
    EXPECT_EQ(reason, c.Silent != nullptr ? *c.Silent : QString());
    if (c.Silent != nullptr) {
      EXPECT_EQ(FLib.Opens.size(), opens) << "a stream was opened";
      // The silent output mixes at a sound card's pace: the player moves on by itself.
      const QDeadlineTimer limit(10000);
      while (player.GetFramePos() < 4410 && !limit.hasExpired())
        QThread::msleep(5);
      EXPECT_GE(player.GetFramePos(), 4410u);
      EXPECT_EQ(engine.StartOffAir(), reason) << "asked again while it runs";
    } else {
      ASSERT_EQ(FLib.Opens.size(), opens + 1);
      EXPECT_EQ(FLib.Opens.back().Output.device, c.Opened);
    }
    engine.Stop();
    EXPECT_FALSE(engine.Running());
    EXPECT_FALSE(engine.Silent());
    engine.RegisterPlayer(1, nullptr);
  }
  Mode2->SetStationOnAir(false);
  Mode2->Stop();
}
