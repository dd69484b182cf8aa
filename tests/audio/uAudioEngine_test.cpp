// labels: unit asan
// The on-air engine and the device facade against a sound library made in the test: the
// callback called directly (sample-exact mix, clipping, the listener), the stream's set-up
// and every failure path, the device lists and the remembered devices.

#include "AudioTestSupport.h"
#include "FakeSoundLibrary.h"
#include "uAppPaths.h"
#include "uAudioEngine.h"
#include "uErrors.h"
#include "uIniFile.h"

#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using TSamples = std::vector<std::int16_t>;

class Mode2Test : public ::testing::Test {
protected:
  ~Mode2Test() override { FreeAudioEngineObjects(); }

  // One block through the callback as the sound library would call it; the buffer starts
  // full of garbage so that anything the callback leaves unwritten shows.
  TSamples RunBlock(TMode2Engine &AEngine, int AFrames)
  {
    TSamples out(static_cast<std::size_t>(AFrames) * AEngine.OutChannels(), 0x5A5A);
    EXPECT_EQ(TMode2Engine::Mode2Callback(nullptr, out.data(), static_cast<unsigned long>(AFrames), nullptr, 0, &AEngine),
              paContinue);
    return out;
  }

  // A library with a default output "Speakers" (index 1) beside an input-only device.
  void AddUsualDevices()
  {
    FLib.AddDevice("Microphone", 2, 0);
    FLib.DefaultOutput = FLib.AddDevice("Speakers", 0, 2);
    FLib.DefaultInput = 0;
  }

  TAudioTestLog FLog;
  TFakeSoundLibrary FLib;
  TScopedSoundLibrary FLibScope{&FLib};
};

struct TBlockCall {
  const std::int16_t *PCM;
  int Frames;
  int Channels;
  double SampleRate;
  TSamples Copy;
};

TEST_F(Mode2Test, SilenceWhenNothingPlaysAndTheListenerHearsEveryBlock)
{
  TMode2Engine engine;
  TLoadedPlayer stopped({1000, 1000}, 1);
  stopped.Stop();
  engine.RegisterPlayer(2, &stopped);
  std::vector<TBlockCall> calls;
  engine.SetOnPlayoutPCM([&](const std::int16_t *APCM, int AFrames, int AChannels, double ARate) {
    calls.push_back({APCM, AFrames, AChannels, ARate, TSamples(APCM, APCM + AFrames * AChannels)});
  });

  for (int block = 0; block < 3; ++block) {
    TSamples out(512, 0x5A5A);
    TMode2Engine::Mode2Callback(nullptr, out.data(), 256, nullptr, 0, &engine);
    EXPECT_EQ(out, TSamples(512, 0));
    ASSERT_EQ(calls.size(), static_cast<std::size_t>(block + 1));
    EXPECT_EQ(calls.back().PCM, out.data()); // the device buffer itself, as written
    EXPECT_EQ(calls.back().Frames, 256);
    EXPECT_EQ(calls.back().Channels, 2);
    EXPECT_EQ(calls.back().SampleRate, 44100.0);
    EXPECT_EQ(calls.back().Copy, out);
  }

  // Without a listener, or without a buffer, a callback still just continues.
  engine.SetOnPlayoutPCM(nullptr);
  EXPECT_EQ(RunBlock(engine, 4), TSamples(8, 0));
  EXPECT_EQ(TMode2Engine::Mode2Callback(nullptr, nullptr, 256, nullptr, 0, &engine), paContinue);
  EXPECT_EQ(TMode2Engine::Mode2Callback(nullptr, nullptr, 256, nullptr, 0, nullptr), paContinue);
}

TEST_F(Mode2Test, SlotsAreSummedThenClipped)
{
  TMode2Engine engine;
  TLoadedPlayer a({30000, -30000, 1000, 20}, 1);
  TLoadedPlayer b({30000, -30000, 2000, -20}, 1);
  TLoadedPlayer c({0, 0, 0, 0, -500, 0, 32767, 32767, 0, 0}, 2);
  engine.RegisterPlayer(1, &a);
  engine.RegisterPlayer(4, &b);
  engine.RegisterPlayer(3, &c);
  // Frame by frame: +60000 clips to 32767, -60000 to -32768; 3000 and 2500 (the stereo
  // player adds to the left only); the mono players give both channels the same.
  EXPECT_EQ(RunBlock(engine, 4), (TSamples{32767, 32767, -32768, -32768, 2500, 3000, 32767, 32767}));
  EXPECT_FALSE(a.GetIsPlaying()); // four frames consumed: the end stops it
  EXPECT_TRUE(c.GetIsPlaying());
}

TEST_F(Mode2Test, MonoEngineAveragesAStereoPlayer)
{
  TMode2Engine engine;
  engine.Configure(48000, 1);
  TLoadedPlayer stereo({100, 300, -1, -2}, 2, 48000);
  engine.RegisterPlayer(1, &stereo);
  int channels = 0;
  double rate = 0;
  engine.SetOnPlayoutPCM([&](const std::int16_t *, int, int AChannels, double ARate) {
    channels = AChannels;
    rate = ARate;
  });
  EXPECT_EQ(RunBlock(engine, 3), (TSamples{200, -2, 0}));
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(rate, 48000.0);
}

TEST_F(Mode2Test, ABlockLongerThanTheMixBufferIsMixedWholeAndReportedOnce)
{
  TMode2Engine engine;
  const int frames = 10000;
  TSamples ramp(frames);
  for (int i = 0; i < frames; ++i)
    ramp[i] = static_cast<std::int16_t>(i - 5000);
  TLoadedPlayer player(ramp, 1);
  engine.RegisterPlayer(1, &player);
  int calls = 0;
  engine.SetOnPlayoutPCM([&](const std::int16_t *, int AFrames, int, double) {
    ++calls;
    EXPECT_EQ(AFrames, frames);
  });
  const TSamples out = RunBlock(engine, frames);
  TSamples expected;
  for (const std::int16_t s : ramp)
    expected.insert(expected.end(), {s, s});
  EXPECT_EQ(out, expected);
  EXPECT_EQ(calls, 1);
}

TEST_F(Mode2Test, TheListenerRunsAfterTheEngineLockIsReleased)
{
  TMode2Engine engine;
  TLoadedPlayer player({5, 6}, 1);
  engine.RegisterPlayer(1, &player);
  bool listenerReachedEngine = false;
  // The listener calls back into the engine (which a real listener must not do): if the
  // engine lock were still held, that call would never return.
  engine.SetOnPlayoutPCM([&](const std::int16_t *, int, int, double) {
    engine.RegisterPlayer(1, nullptr);
    listenerReachedEngine = true;
  });

  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::thread audio([&] {
    TSamples out(4);
    TMode2Engine::Mode2Callback(nullptr, out.data(), 2, nullptr, 0, &engine);
    std::lock_guard<std::mutex> lock(m);
    done = true;
    cv.notify_one();
  });
  std::unique_lock<std::mutex> lock(m);
  if (!cv.wait_for(lock, std::chrono::seconds(60), [&] { return done; })) {
    ADD_FAILURE() << "the callback is stuck: the listener was called under the engine lock";
    std::abort(); // the audio thread can never be joined
  }
  lock.unlock();
  audio.join();
  EXPECT_TRUE(listenerReachedEngine);
}

TEST_F(Mode2Test, ConfigureAndSlotLimits)
{
  struct TCase {
    double Rate;
    int Channels;
    double ExpectedRate;
    int ExpectedChannels;
  };
  for (const TCase &c : {TCase{0, 5, 44100, 2}, TCase{48000, 0, 48000, 1}, TCase{-1, -3, 44100, 1},
                         TCase{22050, 2, 22050, 2}}) {
    TMode2Engine engine;
    engine.Configure(c.Rate, c.Channels);
    EXPECT_EQ(engine.SampleRate(), c.ExpectedRate);
    EXPECT_EQ(engine.OutChannels(), c.ExpectedChannels);
  }

  TMode2Engine engine;
  TLoadedPlayer player(TSamples(16, 1000), 1);
  for (const int index : {0, 5, -1})
    engine.RegisterPlayer(index, &player);
  EXPECT_EQ(RunBlock(engine, 2), TSamples(4, 0));
  EXPECT_EQ(player.GetFramePos(), 0u); // never touched
  engine.RegisterPlayer(4, &player);
  EXPECT_EQ(RunBlock(engine, 1), TSamples(2, 1000));
  engine.RegisterPlayer(4, nullptr);
  EXPECT_EQ(RunBlock(engine, 1), TSamples(2, 0));

  engine.RegisterPlayer(2, &player);
  engine.StopPlayers();
  EXPECT_FALSE(player.GetIsPlaying());
  EXPECT_EQ(player.GetFramePos(), 1u);

  engine.SetMicOn(true);
  EXPECT_TRUE(engine.GetMicOn());
}

TEST_F(Mode2Test, StartOpensTheDefaultOutputOnceAndStopClosesIt)
{
  AddUsualDevices();
  TMode2Engine engine;
  engine.Start();
  engine.Start();
  ASSERT_EQ(FLib.Opens.size(), 1u);
  const TFakeSoundLibrary::TOpenCall &open = FLib.Opens[0];
  EXPECT_FALSE(open.HasInput);
  ASSERT_TRUE(open.HasOutput);
  EXPECT_EQ(open.Output.device, 1);
  EXPECT_EQ(open.Output.channelCount, 2);
  EXPECT_EQ(open.Output.sampleFormat, paInt16);
  // The on-air device holds a quarter of a second, for a busy machine; the previews keep 0.05 s.
  EXPECT_EQ(open.Output.suggestedLatency, TMode2Engine::ON_AIR_DEVICE_LATENCY);
  EXPECT_GE(TMode2Engine::ON_AIR_DEVICE_LATENCY, 0.2);
  EXPECT_EQ(open.Output.hostApiSpecificStreamInfo, nullptr);
  EXPECT_EQ(open.SampleRate, 44100.0);
  EXPECT_EQ(open.FramesPerBuffer, 256u);
  EXPECT_EQ(open.Flags, paNoFlag);
  EXPECT_EQ(open.Callback, &TOutputEngine::OutputCallback);
  EXPECT_EQ(open.UserData, &engine);
  EXPECT_EQ(FLib.StartCalls, 1);
  EXPECT_TRUE(engine.Running());
  EXPECT_EQ(FLog.Count(QStringLiteral("Mode2 audio engine running.")), 1);
  EXPECT_EQ(FLog.Count(QStringLiteral("Opening default output device: index 1 (Speakers).")), 1);
  EXPECT_EQ(FLog.Count(QStringLiteral("PortAudio initialized.")), 1);

  engine.Stop();
  engine.Stop();
  EXPECT_FALSE(engine.Running());
  EXPECT_EQ(FLib.StopCalls, 1);
  EXPECT_EQ(FLib.CloseCalls, 1);
  EXPECT_TRUE(FLib.OpenStreams.empty());
  EXPECT_EQ(FLog.Count(QStringLiteral("Mode2 audio engine stopped.")), 1);
  EXPECT_EQ(FLog.Count(QStringLiteral("PortAudio output stream closed.")), 1);

  // A later start opens a new stream; destroying a running engine closes it.
  {
    TMode2Engine other;
    other.Configure(48000, 1);
    other.Start();
    EXPECT_EQ(FLib.Opens.back().Output.channelCount, 1);
    EXPECT_EQ(FLib.Opens.back().SampleRate, 48000.0);
  }
  EXPECT_TRUE(FLib.OpenStreams.empty());
}

// Each time the sound library says the device ran dry (on every block until it has caught up)
// it is counted once, and the count reaches the log at most every ten seconds; the audio thread's priority is told once. Only a thread of the
// sound library's own is raised, never one that calls the callback from outside (a test's).
TEST_F(Mode2Test, UnderrunsAndTheAudioThreadsPriorityReachTheLog)
{
  AddUsualDevices();
  TMode2Engine engine;
  std::vector<std::int16_t> out(512);
  const auto block = [&](PaStreamCallbackFlags AFlags) {
    TMode2Engine::Mode2Callback(nullptr, out.data(), 256, nullptr, AFlags, &engine);
  };
  engine.Start();
  block(0);
  int error = 0;
  EXPECT_EQ(engine.ThreadPriority(error), atpNotYet);
  engine.Stop();

  FLib.OwnThreads = true;
  engine.Start();
  std::thread([&] {
    block(0);
    block(paOutputUnderflow);
    block(paOutputUnderflow); // flagged until it has caught up: one time
    block(0);
    block(paOutputUnderflow | paOutputOverflow);
    block(0);
  }).join();
  EXPECT_EQ(engine.Underruns(), 2u);
  const TAudioThreadPriority priority = engine.ThreadPriority(error);
  EXPECT_NE(priority, atpNotYet);
  engine.ReportOutputHealth();
  engine.ReportOutputHealth();
  EXPECT_EQ(FLog.Count(QStringLiteral("Mode2 output ran dry 2 time(s) since the last report (2 in all): the audio "
                                      "thread missed the device's deadline.")),
            1);
  EXPECT_EQ(FLog.Count(QStringLiteral("Mode2 audio thread runs at ") + AudioThreadPriorityText(priority, error) +
                       QStringLiteral(".")),
            1);
  std::thread([&] { block(paOutputUnderflow); }).join();
  engine.ReportOutputHealth(); // within ten seconds of the last report: later
  EXPECT_EQ(FLog.Messages().filter(QStringLiteral("ran dry")).size(), 1);
  engine.Stop();
}

// A device whose callbacks stop for longer than the on-air buffer holds (0.25 s) and then
// come again is told once, with how long it took no sound, after it has come again; callbacks
// that follow each other closely say nothing, nor does a callback held up in the program (its
// listener), nor the wait across a stop and a new start.
TEST_F(Mode2Test, ADeviceThatStopsCallingBackIsToldOnceWithHowLong)
{
  AddUsualDevices();
  TMode2Engine engine;
  const auto stalls = [&] { return FLog.Messages().filter(QStringLiteral("took no sound")); };
  const auto pause = [](int AMs) { std::this_thread::sleep_for(std::chrono::milliseconds(AMs)); };
  engine.Start();
  for (int i = 0; i < 8; ++i)
    RunBlock(engine, 256);
  engine.ReportOutputHealth();
  EXPECT_TRUE(stalls().isEmpty());

  pause(600); // the device takes nothing
  engine.ReportOutputHealth(); // still stalled: how long is not known yet
  EXPECT_TRUE(stalls().isEmpty());
  RunBlock(engine, 256);
  RunBlock(engine, 256);
  engine.ReportOutputHealth();
  engine.ReportOutputHealth();
  ASSERT_EQ(stalls().size(), 1) << FLog.Messages().join(QLatin1Char('\n')).toStdString();
  const QString line = stalls().first();
  EXPECT_TRUE(line.contains(QStringLiteral(", longer than the 0.25 s the Mode2 output holds: the sound library "
                                           "stopped asking for sound, so the air after it is late by as much or had "
                                           "a hole.")))
      << line.toStdString();
  const qsizetype at = line.indexOf(QStringLiteral("took no sound for "));
  const double seconds = line.mid(at + 18).section(QLatin1Char(' '), 0, 0).toDouble();
  EXPECT_GE(seconds, 0.6);
  EXPECT_LT(seconds, 5.0); // a loaded machine may add to the pause, not make a second one

  bool holdOnce = true;
  engine.SetOnPlayoutPCM([&](const std::int16_t *, int, int, double) {
    if (std::exchange(holdOnce, false))
      pause(400);
  });
  RunBlock(engine, 256);
  RunBlock(engine, 256);
  engine.ReportOutputHealth();
  EXPECT_EQ(stalls().size(), 1);

  engine.Stop();
  pause(400);
  engine.Start();
  RunBlock(engine, 256);
  RunBlock(engine, 256);
  engine.ReportOutputHealth();
  EXPECT_EQ(stalls().size(), 1);
  engine.Stop();
}

TEST_F(Mode2Test, ConfigureWhileRunningWaitsForTheNextStream)
{
  AddUsualDevices();
  TMode2Engine engine;
  engine.Start();
  engine.Configure(22050, 1);
  int channels = 0;
  engine.SetOnPlayoutPCM([&](const std::int16_t *, int, int AChannels, double) { channels = AChannels; });
  // The open stream still has two channels: the callback must fill its buffer as such.
  TSamples out(8, 0x5A5A);
  TMode2Engine::Mode2Callback(nullptr, out.data(), 4, nullptr, 0, &engine);
  EXPECT_EQ(out, TSamples(8, 0));
  EXPECT_EQ(channels, 2);
  engine.Stop();
  engine.Start();
  EXPECT_EQ(FLib.Opens.back().Output.channelCount, 1);
  EXPECT_EQ(FLib.Opens.back().SampleRate, 22050.0);
}

TEST_F(Mode2Test, StartWithoutAUsableOutputLogsWhyAndRaises)
{
  struct TCase {
    const char *Name;
    std::function<void(TFakeSoundLibrary &)> Setup;
    QString Logged;
  };
  const std::vector<TCase> cases = {
      {"no device at all", [](TFakeSoundLibrary &) {},
       QStringLiteral("No PortAudio default output device is available.")},
      {"input devices only",
       [](TFakeSoundLibrary &L) { L.DefaultInput = L.AddDevice("Microphone", 2, 0); },
       QStringLiteral("No PortAudio default output device is available.")},
      {"default without information",
       [](TFakeSoundLibrary &L) { L.DefaultOutput = L.MissingInfoDevice = L.AddDevice("Gone", 0, 2); },
       QStringLiteral("PortAudio returned no information for output device index 0.")},
      {"default without output channels",
       [](TFakeSoundLibrary &L) { L.DefaultOutput = L.AddDevice("Line In", 2, 0); },
       QStringLiteral("Selected PortAudio device has no output channels: Line In")},
      {"open refused",
       [](TFakeSoundLibrary &L) {
         L.DefaultOutput = L.AddDevice("Speakers", 0, 2);
         L.OpenError = paDeviceUnavailable;
       },
       QStringLiteral("Pa_OpenStream failed for output device 0 (Speakers): Device unavailable")},
      {"start refused",
       [](TFakeSoundLibrary &L) {
         L.DefaultOutput = L.AddDevice("Speakers", 0, 2);
         L.StartError = paUnanticipatedHostError;
       },
       QStringLiteral("Pa_StartStream failed for output device 0 (Speakers): Unanticipated host error")},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TAudioTestLog log;
    TFakeSoundLibrary lib;
    TScopedSoundLibrary scope(&lib);
    c.Setup(lib);
    TMode2Engine engine;
    try {
      engine.Start();
      ADD_FAILURE() << "Start did not raise";
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), QStringLiteral("Failed to open PortAudio output stream."));
    }
    EXPECT_FALSE(engine.Running());
    EXPECT_TRUE(lib.OpenStreams.empty()); // a stream that would not start was closed again
    EXPECT_TRUE(log.LineOf(c.Logged).contains(QStringLiteral(" ERROR [audio] "))) << log.Messages().join('\n').toStdString();
    EXPECT_EQ(log.Count(QStringLiteral("Mode2 audio engine running.")), 0);
  }
}

TEST_F(Mode2Test, SoundLibraryStartsOnceAndReportsItsFailure)
{
  AudioEngineInit();
  AudioEngineInit();
  EXPECT_EQ(FLib.InitializeCalls, 1);
  AudioEngineDone();
  AudioEngineDone();
  EXPECT_EQ(FLib.TerminateCalls, 1);
  EXPECT_EQ(FLog.Count(QStringLiteral("PortAudio terminating.")), 1);
  AudioEngineInit(); // a use after the end starts it again
  EXPECT_EQ(FLib.InitializeCalls, 2);
  AudioEngineDone();

  FLib.InitializeError = paUnanticipatedHostError;
  TMode2Engine engine;
  try {
    engine.Start();
    ADD_FAILURE() << "Start did not raise";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("PortAudio init failed: Unanticipated host error"));
  }
  EXPECT_TRUE(FLog.LineOf(QStringLiteral("PortAudio init failed: Unanticipated host error")).contains(QStringLiteral("ERROR")));
  EXPECT_FALSE(AudioEngineInitialized());

  EXPECT_EQ(PaErrorText(-12345), QStringLiteral("PortAudio error -12345"));
  EXPECT_EQ(PaErrorText(paInvalidDevice), QStringLiteral("Invalid device"));
}

TEST_F(Mode2Test, StopAndCloseErrorsAreWarningsAndTheHandleIsDropped)
{
  AddUsualDevices();
  FLib.StopError = paInvalidDevice;
  FLib.CloseError = paNotInitialized;
  TMode2Engine engine;
  engine.Start();
  EXPECT_NO_THROW(engine.Stop());
  EXPECT_TRUE(FLog.LineOf(QStringLiteral("Pa_StopStream returned: Invalid device")).contains(QStringLiteral("WARN ")));
  EXPECT_TRUE(FLog.LineOf(QStringLiteral("Pa_CloseStream returned: PortAudio not initialized")).contains(QStringLiteral("WARN ")));
  EXPECT_EQ(FLog.Count(QStringLiteral("Mode2 audio engine stopped.")), 1);
  engine.Start(); // the failed close did not leave a stale handle behind
  EXPECT_EQ(FLib.Opens.size(), 2u);
}

// ---------------------------------------------------------------------------------------
// The device facade

class FacadeTest : public Mode2Test {
protected:
  void WriteAudioSettings(const QString &AOutput, const QString &AInput)
  {
    TIniFile ini(AppSettingsFileName());
    ini.WriteString(QStringLiteral("Audio"), QStringLiteral("Mode"), QStringLiteral("2"));
    ini.WriteString(QStringLiteral("audio"), QStringLiteral("outputdevice"), AOutput);
    ini.WriteString(QStringLiteral("Audio"), QStringLiteral("InputDevice"), AInput);
    ini.UpdateFile();
  }
  void AddDevices()
  {
    FLib.AddDevice("Built-in Output", 0, 2);   // 0
    FLib.AddDevice("USB Mic", 1, 0);           // 1
    FLib.AddDevice("Headset", 1, 2);           // 2
    FLib.AddDevice("Monitor of Headset", 2, 0); // 3
  }
};

TEST_F(FacadeTest, DeviceListsFollowTheLibrarysOrder)
{
  AddDevices();
  TAudioEngineFacade facade;
  EXPECT_EQ(facade.GetOutputDeviceCount(), 2);
  EXPECT_EQ(facade.GetOutputDeviceName(0), QStringLiteral("Built-in Output"));
  EXPECT_EQ(facade.GetOutputDeviceName(1), QStringLiteral("Headset"));
  EXPECT_EQ(facade.GetInputDeviceCount(), 3);
  EXPECT_EQ(facade.GetInputDeviceName(0), QStringLiteral("USB Mic"));
  EXPECT_EQ(facade.GetInputDeviceName(2), QStringLiteral("Monitor of Headset"));
  for (const int outside : {-1, 2, 100})
    EXPECT_EQ(facade.GetOutputDeviceName(outside), QString()) << outside;
  EXPECT_EQ(facade.GetInputDeviceName(3), QString());
  EXPECT_EQ(PaDeviceName(-1), QStringLiteral("(default)"));
  EXPECT_EQ(PaDeviceName(2), QStringLiteral("Headset"));
  EXPECT_EQ(PaDeviceName(7), QStringLiteral("device #7"));

  // A device that appears shows up at the next call.
  FLib.AddDevice("HDMI", 0, 8);
  EXPECT_EQ(facade.GetOutputDeviceCount(), 3);
  EXPECT_EQ(facade.GetOutputDeviceName(2), QStringLiteral("HDMI"));
}

TEST_F(FacadeTest, NoDevicesGiveEmptyLists)
{
  TAudioEngineFacade facade;
  EXPECT_EQ(facade.GetOutputDeviceCount(), 0);
  EXPECT_EQ(facade.GetInputDeviceCount(), 0);
  EXPECT_EQ(facade.GetOutputDeviceName(0), QString());
  EXPECT_EQ(facade.GetSelectedOutputDeviceIndex(), -1);
}

TEST_F(FacadeTest, RememberedDevicesAreReadTrimmedAndMatchedIgnoringCase)
{
  AddDevices();
  WriteAudioSettings(QStringLiteral("  headSET \t"), QStringLiteral("Vanished Mic"));
  TAudioEngineFacade facade;
  EXPECT_EQ(facade.GetOutputDeviceByName(), QStringLiteral("headSET"));
  EXPECT_EQ(facade.GetInputDeviceByName(), QStringLiteral("Vanished Mic"));
  EXPECT_EQ(FLog.Count(QStringLiteral("Loaded audio settings: output=\"headSET\", input=\"Vanished Mic\".")), 1);
  EXPECT_EQ(facade.GetSelectedOutputDeviceIndex(), 2);
  EXPECT_EQ(facade.GetSelectedInputDeviceIndex(), -1); // gone: the default device

  facade.SetInputDeviceByName(QStringLiteral("usb mic"));
  EXPECT_EQ(facade.GetInputDeviceByName(), QStringLiteral("usb mic"));
  EXPECT_EQ(facade.GetSelectedInputDeviceIndex(), 1);
  EXPECT_EQ(FLog.Count(QStringLiteral("Input device set to \"usb mic\".")), 1);
  // Set at run time, the name is kept as given: blanks make it another name.
  facade.SetInputDeviceByName(QStringLiteral(" USB Mic"));
  EXPECT_EQ(facade.GetSelectedInputDeviceIndex(), -1);
  facade.SetInputDeviceByName(QString());
  EXPECT_EQ(facade.GetSelectedInputDeviceIndex(), -1);
  // An output-only device is no input, whatever its name.
  facade.SetInputDeviceByName(QStringLiteral("Built-in Output"));
  EXPECT_EQ(facade.GetSelectedInputDeviceIndex(), -1);
}

TEST_F(FacadeTest, WithoutASettingsFileNothingIsRemembered)
{
  AddDevices();
  TAudioEngineFacade facade;
  EXPECT_EQ(facade.GetOutputDeviceByName(), QString());
  EXPECT_EQ(facade.GetSelectedOutputDeviceIndex(), -1);
  EXPECT_EQ(facade.Mode(), armMode2_InternalNoMixer);
  for (const QString &m : FLog.Messages())
    EXPECT_FALSE(m.startsWith(QStringLiteral("Loaded audio settings"))) << m.toStdString();
}

TEST_F(FacadeTest, ProcessObjectsStopEverythingAndEndTheLibraryOnce)
{
  AddUsualDevices();
  CreateAudioEngineObjects();
  ASSERT_NE(AudioEngine, nullptr);
  ASSERT_NE(Mode2, nullptr);
  TMode2Engine *const engine = Mode2;
  CreateAudioEngineObjects(); // idempotent
  SetAudioRoutingMode(armMode2_InternalNoMixer);
  EXPECT_EQ(Mode2, engine);

  TLoadedPlayer player(TSamples(100, 1), 1);
  Mode2->RegisterPlayer(1, &player);
  Mode2->Start();
  AudioEngine->StopAll();
  EXPECT_FALSE(player.GetIsPlaying());
  EXPECT_FALSE(Mode2->Running());
  EXPECT_EQ(FLog.Count(QStringLiteral("Audio facade stop all requested.")), 1);
  Mode2->RegisterPlayer(1, nullptr);

  Mode2->Start();
  FreeAudioEngineObjects();
  EXPECT_EQ(AudioEngine, nullptr);
  EXPECT_EQ(Mode2, nullptr);
  EXPECT_TRUE(FLib.OpenStreams.empty());
  EXPECT_FALSE(AudioEngineInitialized());
  EXPECT_EQ(FLib.TerminateCalls, 1);
  FreeAudioEngineObjects(); // a second end changes nothing
  EXPECT_EQ(FLib.TerminateCalls, 1);
}

} // namespace
