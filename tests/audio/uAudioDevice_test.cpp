// labels: audio realtime
// The real sound path: PortAudio through ALSA's pulse plugin to the PulseAudio test server
// that ./test.sh starts (a null sink "vsink", paced like a sound card, and a sine source).
// What the on-air engine plays is captured from the sink's monitor and measured.

#include "AudioTestSupport.h"
#include "uAudioEngine.h"

#include <QElapsedTimer>
#include <QProcess>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class AudioDeviceTest : public ::testing::Test {
protected:
  ~AudioDeviceTest() override { AudioEngineDone(); }
  TAudioTestLog FLog;
};

TEST_F(AudioDeviceTest, PortAudioSeesADefaultOutputAndInput)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  AudioEngineInit();
  const PaDeviceIndex output = SoundLibrary().GetDefaultOutputDevice();
  const PaDeviceIndex input = SoundLibrary().GetDefaultInputDevice();
  ASSERT_GE(output, 0);
  ASSERT_GE(input, 0);
  EXPECT_GT(SoundLibrary().GetDeviceInfo(output)->maxOutputChannels, 0);
  EXPECT_GT(SoundLibrary().GetDeviceInfo(input)->maxInputChannels, 0);

  TAudioEngineFacade facade;
  ASSERT_GT(facade.GetOutputDeviceCount(), 0);
  ASSERT_GT(facade.GetInputDeviceCount(), 0);
  QStringList outputs;
  for (int i = 0; i < facade.GetOutputDeviceCount(); ++i)
    outputs.append(facade.GetOutputDeviceName(i));
  EXPECT_TRUE(outputs.contains(PaDeviceName(output))) << outputs.join(", ").toStdString();
  // Remembering the default device by name, in another letter case, finds it again.
  facade.SetInputDeviceByName(PaDeviceName(input).toUpper());
  EXPECT_EQ(facade.GetSelectedInputDeviceIndex(), input);
  FreeAudioEngineObjects(); // the facade made Mode2
}

// The real output held up past its buffer (its listener stalls the audio thread once for longer
// than the device holds) runs dry: the sound library says so on the blocks until it has caught
// up, the engine counts that once and the log says it; its thread runs at a raised priority.
TEST_F(AudioDeviceTest, AnOutputHeldUpPastItsBufferIsCountedOnceAndLogged)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TMode2Engine engine;
  engine.Configure(44100, 2);
  std::atomic<int> blocks{0};
  engine.SetOnPlayoutPCM([&](const std::int16_t *, int, int, double) {
    if (++blocks == 200)
      std::this_thread::sleep_for(std::chrono::duration<double>(TMode2Engine::ON_AIR_DEVICE_LATENCY + 0.5));
  });
  engine.Start();
  QElapsedTimer waited;
  waited.start();
  while (blocks.load() < 600 && waited.elapsed() < 20000)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  engine.ReportOutputHealth();
  engine.Stop();
  EXPECT_EQ(engine.Underruns(), 1u);
  EXPECT_EQ(FLog.Messages().filter(QStringLiteral("Mode2 output ran dry 1 time(s) since the last report")).size(), 1);
  int error = 0;
  EXPECT_NE(engine.ThreadPriority(error), atpNotYet);
  EXPECT_EQ(FLog.Messages().filter(QStringLiteral("Mode2 audio thread runs at ")).size(), 1);
}

// Per-channel measurements of a stretch of interleaved stereo samples.
struct TToneMeasure {
  double Rms = 0;
  double Hz = 0; // from the rising zero crossings, interpolated between samples
};

TToneMeasure MeasureChannel(const std::vector<std::int16_t> &AFrames, std::size_t AFirst, std::size_t ACount,
                            int AChannel, double ASampleRate)
{
  TToneMeasure m;
  double sum = 0;
  double firstCross = -1;
  double lastCross = -1;
  int crossings = 0;
  for (std::size_t f = AFirst; f < AFirst + ACount; ++f) {
    const double s = AFrames[2 * f + AChannel];
    sum += s * s;
    if (f > AFirst) {
      const double prev = AFrames[2 * (f - 1) + AChannel];
      if (prev < 0 && s >= 0) {
        const double at = (f - 1) + (-prev) / (s - prev);
        if (firstCross < 0)
          firstCross = at;
        lastCross = at;
        ++crossings;
      }
    }
  }
  m.Rms = std::sqrt(sum / ACount);
  if (crossings > 1)
    m.Hz = (crossings - 1) / ((lastCross - firstCross) / ASampleRate);
  return m;
}

double Median(std::vector<double> AValues)
{
  std::sort(AValues.begin(), AValues.end());
  return AValues.empty() ? 0 : AValues[AValues.size() / 2];
}

// A tone in a file at the output's rate and one at 48000 Hz: both arrive at their frequency,
// level and length, since the player steps through a file by its rate over the output's.
TEST_F(AudioDeviceTest, ATonePlayedOnAirArrivesAtTheSinkAtItsFrequencyLevelAndLength)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  constexpr double RATE = 44100; // the output's
  constexpr double SECONDS = 2;
  constexpr double LEFT_HZ = 1000, LEFT_AMP = 16384;  // -6 dBFS
  constexpr double RIGHT_HZ = 2500, RIGHT_AMP = 8192; // -12 dBFS
  for (const std::uint32_t fileRate : {44100u, 48000u}) {
    SCOPED_TRACE(testing::Message() << "file at " << fileRate << " Hz");
    TPlayerContext player;
    ASSERT_TRUE(player.LoadWav(WriteTempWav(StereoTone(static_cast<int>(SECONDS * fileRate), fileRate, LEFT_HZ,
                                                       LEFT_AMP, RIGHT_HZ, RIGHT_AMP),
                                            2, fileRate)));

    // The capture runs before the tone starts, so the tone's start is in it.
    TSinkCapture capture(2);
    ASSERT_TRUE(capture.Error().isEmpty()) << capture.Error().toStdString();

    TMode2Engine engine;
    engine.Configure(RATE, 2);
    engine.RegisterPlayer(1, &player);
    std::atomic<int> blocks{0};
    std::atomic<int> oddBlocks{0};
    engine.SetOnPlayoutPCM([&](const std::int16_t *, int AFrames, int AChannels, double ARate) {
      ++blocks;
      if (AFrames != 256 || AChannels != 2 || ARate != RATE)
        ++oddBlocks;
    });
    player.Start();
    engine.Start();

    // Capture until the player has finished and a little more has arrived.
    const bool finished = capture.CaptureUntil([&] { return !player.GetIsPlaying(); });
    engine.Stop();
    engine.RegisterPlayer(1, nullptr);
    ASSERT_TRUE(finished) << "the player never reached its end";

    EXPECT_EQ(FLog.Count(QStringLiteral("Mode2 audio engine running.")), fileRate == 44100 ? 1 : 2);
    EXPECT_GT(blocks.load(), SECONDS * RATE / 256 - 1);
    EXPECT_EQ(oddBlocks.load(), 0);

    const std::vector<std::int16_t> frames = capture.Samples();
    const std::size_t frameCount = frames.size() / 2;
    std::size_t onset = 0;
    while (onset < frameCount && std::abs(frames[2 * onset]) < 1000)
      ++onset;
    ASSERT_LT(onset, frameCount) << "no tone on the sink's monitor";
    std::size_t last = frameCount;
    while (last > onset && std::abs(frames[2 * (last - 1)]) < 1000)
      --last;
    // The sound server may lose a few blocks as a new stream starts (about 20 ms here), so
    // the length is judged within 2 %; a file stepped at the wrong rate is 8.8 % off.
    EXPECT_NEAR(static_cast<double>(last - onset), SECONDS * RATE, SECONDS * RATE * 0.02) << "frames of tone on the sink";

    // Blocks of 4096 frames over the middle of the tone; the median of each measure is
    // compared, so a scheduling hiccup of the loaded machine in one block does not decide the
    // verdict, while a wrong rate, channel or level shows in every block.
    std::vector<double> lRms, lHz, rRms, rHz;
    for (std::size_t first = onset + 11025; first + 4096 <= std::min(frameCount, last - 11025); first += 4096) {
      const TToneMeasure l = MeasureChannel(frames, first, 4096, 0, RATE);
      const TToneMeasure r = MeasureChannel(frames, first, 4096, 1, RATE);
      lRms.push_back(l.Rms);
      lHz.push_back(l.Hz);
      rRms.push_back(r.Rms);
      rHz.push_back(r.Hz);
    }
    ASSERT_GE(lRms.size(), 10u);
    EXPECT_NEAR(Median(lHz), LEFT_HZ, 2.0);
    EXPECT_NEAR(Median(rHz), RIGHT_HZ, 5.0);
    EXPECT_NEAR(Median(lRms), LEFT_AMP / std::sqrt(2.0), LEFT_AMP / std::sqrt(2.0) * 0.03);
    EXPECT_NEAR(Median(rRms), RIGHT_AMP / std::sqrt(2.0), RIGHT_AMP / std::sqrt(2.0) * 0.03);
    std::printf("%u Hz file: %.2f Hz / %.2f Hz, %zu frames on the sink\n", fileRate, Median(lHz), Median(rHz),
                last - onset);
  }
}

} // namespace
