// labels: audio external realtime
// The media preview on the real sound path: a FLAC file decoded by the real ffmpeg, played
// through PortAudio to the PulseAudio test server's null sink, whose monitor is captured.
// Deadlines only catch a broken set-up; the verdict comes from the measured sound.

#include "../audio/AudioTestSupport.h"
#include "../audio/ToneTestSupport.h"
#include "LibraryTestSupport.h"
#include "uMediaPreview.h"
#include "uSoundLibrary.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(MediaPreviewDevice, AFlacFilePlaysOnTheDefaultOutput)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  const TAudioTestLog log;
  const QString flac = NewTempFolder() + "/tone.flac";
  ASSERT_TRUE(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:sample_rate=48000:duration=3", flac}));

  TSinkCapture capture(1);
  ASSERT_TRUE(capture.Error().isEmpty()) << capture.Error().toStdString();
  {
    std::unique_ptr<IMediaPreview> preview = CreateFfmpegMediaPreview();
    ASSERT_TRUE(preview->Open(flac));
    ASSERT_TRUE(preview->Play(1000));
    const bool finished = capture.CaptureUntil([&] { return !preview->IsPlaying(); });
    ASSERT_TRUE(finished) << "the preview never reached the end of the file";
    EXPECT_NEAR(double(preview->PositionMs()), 3000.0, 100.0);
  }
  AudioEngineDone();

  const std::vector<std::int16_t> pcm = capture.Samples();
  std::size_t onset = 0;
  while (onset < pcm.size() && std::abs(pcm[onset]) < 1000)
    ++onset;
  ASSERT_LT(onset, pcm.size()) << "no tone on the sink's monitor";
  // Resampled from 48000 Hz by the decoder: still 1000 Hz on the device.
  const TToneMeasure tone = MeasureTone(pcm, onset + 4410, onset + 44100);
  EXPECT_NEAR(tone.Hz, 1000.0, 3.0);
}
