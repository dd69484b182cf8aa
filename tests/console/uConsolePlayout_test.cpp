// labels: unit asan tsan
#include "ConsoleTestSupport.h"
#include "uErrors.h"

#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ConsolePlayoutTest : public ::testing::Test {
protected:
  // The destructor body runs before the members are destroyed, so the process-wide engine objects
  // are freed while the recording library is still installed through LibScope.
  ~ConsolePlayoutTest() override { FreeAudioEngineObjects(); }

  // Returned through a unique_ptr so a test can end the playout with reset() at a chosen point and
  // then check what its destructor recorded.
  std::unique_ptr<TConsolePlayout> NewPlayout()
  {
    return std::make_unique<TConsolePlayout>([this] { return std::make_unique<TRecordingPlayer>(Record); });
  }
  // The client writes into the shared Probe, so frame counts and disconnection stay readable after
  // the playout has taken ownership of the client.
  void InstallRecordingStreamer(TConsolePlayout &APlayout)
  {
    APlayout.InstallStreamer(std::make_unique<TRecordingStreamClient>(Record, Probe));
  }

  TAudioTestLog Log;
  TEventRecord Record;
  // Declared after Record because it records into it; members are destroyed in reverse order, so
  // LibScope goes before Lib.
  TRecordingSoundLibrary Lib{Record};
  TScopedSoundLibrary LibScope{&Lib};
  // Shared so the probe outlives the stream client that the playout destroys on stop or shutdown.
  std::shared_ptr<TStreamClientProbe> Probe = std::make_shared<TStreamClientProbe>();
};

} // namespace

TEST_F(ConsolePlayoutTest, StartsTheDefaultOutputInStereoWithTheFourSlotsMixed)
{
  // Built without a player factory, so this test uses the playout's own players rather than
  // recording ones.
  TConsolePlayout playout;
  playout.StartOnAirOutput();
  ASSERT_NE(Mode2, nullptr);
  EXPECT_TRUE(Mode2->Running());
  EXPECT_FALSE(Mode2->GetMicOn());
  // Starting opens exactly one stream, on the default output, with 2 channels at 44100 Hz.
  ASSERT_EQ(Lib.Opens.size(), 1u);
  EXPECT_EQ(Lib.Opens[0].Output.device, Lib.DefaultOutput);
  EXPECT_EQ(Lib.Opens[0].Output.channelCount, 2);
  EXPECT_EQ(Lib.Opens[0].SampleRate, 44100.0);

  // Slot 4 is mixed: a player started there is heard in the next block, and the block reaches
  // the stream client.
  ASSERT_TRUE(playout.PlayerCtx(4)->LoadWav(WriteTempWav({1000, 1000, 1000, 1000}, 2, 44100)));
  playout.PlayerCtx(4)->Start();
  InstallRecordingStreamer(playout);
  std::vector<std::int16_t> out(4, 0);
  // Two stereo frames are four interleaved samples, so the WAV's four samples of 1000 fill the
  // buffer and the probe counts 2 frames.
  TMode2Engine::Mode2Callback(nullptr, out.data(), 2, nullptr, 0, Mode2);
  EXPECT_EQ(out, (std::vector<std::int16_t>{1000, 1000, 1000, 1000}));
  EXPECT_EQ(Probe->Frames.load(), 2);
  // Slots are numbered 1 to 4; 0 and 5 are outside that range and give no context.
  EXPECT_EQ(playout.PlayerCtx(0), nullptr);
  EXPECT_EQ(playout.PlayerCtx(5), nullptr);
}

TEST_F(ConsolePlayoutTest, ShutdownStopsStreamThenOutputThenFreesPlayersThenEndsTheLibraryOnce)
{
  auto playout = NewPlayout();
  playout->StartOnAirOutput();
  InstallRecordingStreamer(*playout);
  playout.reset(); // the destructor runs the way out

  EXPECT_EQ(Record.Events(), (QStringList{"stream client disconnected", "last callback mixed", "stream stopped",
                                          "stream closed", "player freed", "player freed", "player freed",
                                          "player freed", "sound library ended"}));
  // The engine no longer reaches the freed players or the console's listener.
  std::vector<std::int16_t> out(512, 7);
  // 256 stereo frames fill 512 samples; the buffer starts at 7, so all zeros shows the callback
  // wrote silence rather than leaving it untouched.
  TMode2Engine::Mode2Callback(nullptr, out.data(), 256, nullptr, 0, Mode2);
  EXPECT_EQ(out, std::vector<std::int16_t>(512, 0));
  // The process-wide objects go afterwards and do not end the library a second time.
  FreeAudioEngineObjects();
  // TerminateCalls stays at 1 after FreeAudioEngineObjects, so the library is ended by the
  // playout's destructor alone.
  EXPECT_EQ(Lib.TerminateCalls, 1);
}

TEST_F(ConsolePlayoutTest, FailedStartLeavesNothingRegisteredAfterShutdown)
{
  // With paNoDevice as the default output, StartOnAirOutput has no device to open and throws.
  Lib.DefaultOutput = paNoDevice;
  auto playout = NewPlayout();
  EXPECT_THROW(playout->StartOnAirOutput(), ETarvoError);
  playout.reset();
  // Even after the failed start, the destructor frees all four players and ends the library as its
  // last step.
  EXPECT_EQ(Record.Events().count(QStringLiteral("player freed")), 4);
  EXPECT_EQ(Record.Events().last(), QStringLiteral("sound library ended"));
  std::vector<std::int16_t> out(512, 7);
  TMode2Engine::Mode2Callback(nullptr, out.data(), 256, nullptr, 0, Mode2);
  EXPECT_EQ(out, std::vector<std::int16_t>(512, 0));
}

TEST_F(ConsolePlayoutTest, HandlerForwardsOnlyWholeBlocksWhileStreamingIsOn)
{
  TConsolePlayout playout;
  const std::int16_t pcm[8] = {};
  playout.PlayoutPCMHandler(pcm, 4, 2, 44100); // no client yet
  InstallRecordingStreamer(playout);
  EXPECT_TRUE(playout.StreamEnabled());
  // Each of the next three calls has a null buffer, zero frames or zero channels; none of them
  // reaches the client, so only the final call's 4 frames are counted.
  playout.PlayoutPCMHandler(nullptr, 4, 2, 44100);
  playout.PlayoutPCMHandler(pcm, 0, 2, 44100);
  playout.PlayoutPCMHandler(pcm, 4, 0, 44100);
  playout.PlayoutPCMHandler(pcm, 4, 2, 44100);
  EXPECT_EQ(Probe->Frames.load(), 4);
  playout.StopStreamer();
  EXPECT_FALSE(playout.StreamEnabled());
  playout.PlayoutPCMHandler(pcm, 4, 2, 44100);
  EXPECT_EQ(Probe->Frames.load(), 4);
  // A second stop with no client installed disconnects nothing, which keeps the disconnect count
  // at 1.
  playout.StopStreamer(); // nothing left to stop
  EXPECT_EQ(Record.Events().count(QStringLiteral("stream client disconnected")), 1);
}

TEST_F(ConsolePlayoutTest, AudioThreadNeverReachesAClientWhoseStopHasBegun)
{
  TConsolePlayout playout;
  std::atomic<bool> done{false};
  // Calls the handler in a tight loop so that installs and stops on this thread race with it.
  std::thread audio([&] {
    const std::int16_t pcm[512] = {};
    while (!done.load())
      playout.PlayoutPCMHandler(pcm, 256, 2, 44100);
  });
  std::vector<std::shared_ptr<TStreamClientProbe>> probes;
  for (int round = 0; round < 200; ++round) {
    probes.push_back(std::make_shared<TStreamClientProbe>());
    playout.InstallStreamer(std::make_unique<TRecordingStreamClient>(Record, probes.back()));
    // Yielding lets the audio thread run between install and stop, so some rounds stop a client
    // while a block may be in flight.
    std::this_thread::yield();
    playout.StopStreamer();
  }
  done.store(true);
  audio.join();
  for (const auto &probe : probes) {
    EXPECT_TRUE(probe->Disconnected.load());
    EXPECT_FALSE(probe->UsedAfterStop.load());
  }
}
