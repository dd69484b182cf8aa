// labels: audio realtime
// The preview and the recorder on the real sound path: PortAudio through ALSA's pulse plugin
// to the PulseAudio test server (a null sink "vsink", whose monitor is captured with parec,
// and the 440 Hz sine source "vsine", the default input). Waits are bounded by deadlines
// that only catch a broken set-up; the verdicts come from the measured sound. Not run under
// the thread sanitizer: the PulseAudio client library is not instrumented, and its own
// locking shows up there as races. The callbacks' threading is covered by
// uPreviewRecorderThreads_test.

#include "AudioTestSupport.h"
#include "ToneTestSupport.h"
#include "uPreviewAudioEngine.h"
#include "uVoiceTrackRecorder.h"
#include "uWavLoader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class PreviewRecorderDevice : public ::testing::Test {
protected:
  ~PreviewRecorderDevice() override { AudioEngineDone(); }
  TAudioTestLog FLog;
};

TEST_F(PreviewRecorderDevice, TheRecorderCapturesTheSineSourceIntoAWavFile)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  const QString name = NewTempFolder() + QStringLiteral("/vt_1.wav");
  TVoiceTrackRecorder recorder;
  ASSERT_TRUE(recorder.StartRecording(name, 44100, 1));
  QElapsedTimer deadline;
  deadline.start();
  while (recorder.DurationSeconds() < 2.0 && deadline.elapsed() < 30000)
    QThread::msleep(20);
  recorder.StopRecording();
  ASSERT_GE(recorder.DurationSeconds(), 2.0) << "the input delivered too little";

  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TWavPcm16 wav;
  ASSERT_TRUE(ReadWavPcm16(file, wav));
  EXPECT_EQ(wav.Channels, 1);
  EXPECT_EQ(wav.SampleRate, 44100);
  ASSERT_GE(wav.Samples.size(), 2u * 44100);
  // The second half second onwards: past any fade-in of the device.
  const TToneMeasure tone = MeasureTone(wav.Samples, 22050, 2 * 44100);
  EXPECT_NEAR(tone.Hz, 440.0, 2.0);
  EXPECT_GT(tone.RmsDbFS, -30.0) << "the capture is (nearly) silent";

  TSmallIntArray samples;
  double rate = 0;
  int channels = 0;
  recorder.GetCapturedSamples(samples, rate, channels);
  EXPECT_EQ(samples, wav.Samples);
}

TEST_F(PreviewRecorderDevice, ThePreviewPlaysItsPlayersOnTheDefaultOutput)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  constexpr double HZ = 1000, PEAK = 8000;
  TPlayerContext player;
  ASSERT_TRUE(player.LoadWav(WriteTempWav(MakeTone(3 * 44100, 1, HZ, PEAK), 1, 44100)));

  TSinkCapture capture(1);
  ASSERT_TRUE(capture.Error().isEmpty()) << capture.Error().toStdString();

  TPreviewAudioEngine engine;
  engine.Configure(44100, 2);
  engine.SetOutputDevice(-1);
  engine.RegisterPlayer(2, &player);
  player.Start();
  engine.Start();
  const bool finished = capture.CaptureUntil([&] { return !player.GetIsPlaying(); });
  engine.Stop();
  engine.RegisterPlayer(2, nullptr);
  ASSERT_TRUE(finished) << "the player never reached its end";
  EXPECT_FALSE(engine.Running());

  const std::vector<std::int16_t> pcm = capture.Samples();
  std::size_t onset = 0;
  while (onset < pcm.size() && std::abs(pcm[onset]) < 1000)
    ++onset;
  ASSERT_LT(onset, pcm.size()) << "no tone on the sink's monitor";
  // A mono player feeds both channels; parec's mono mix of them is the tone itself.
  const TToneMeasure tone = MeasureTone(pcm, onset + 22050, onset + 2 * 44100);
  EXPECT_NEAR(tone.Hz, HZ, 3.0);
  EXPECT_NEAR(tone.RmsDbFS, 20.0 * std::log10(PEAK / 32767.0), 1.0);
  EXPECT_EQ(FLog.Messages().filter(QStringLiteral("PortAudio output stream started on index ")).size(), 1);
}

} // namespace
