// labels: unit external asan
// The media preview decodes with the real ffmpeg; the sound library is one made in the test,
// whose output callback the test calls itself, so the verdict never depends on timing.

#include "../audio/FakeSoundLibrary.h"
#include "LibraryTestSupport.h"
#include "TestEnv.h"
#include "uAudioEngine.h"
#include "uMediaPreview.h"

#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class MediaPreview : public ::testing::Test {
protected:
  MediaPreview() : FScope(&FLibrary)
  {
    FLibrary.AddDevice("speakers", 0, 2);
    FLibrary.DefaultOutput = 0;
  }

  // Pulls blocks of 256 frames until the preview stops by itself; returns the frames that
  // held sound. The deadline only guards against a hang.
  long PlayToEnd(IMediaPreview &APreview)
  {
    const TFakeSoundLibrary::TOpenCall &call = FLibrary.Opens.back();
    std::vector<std::int16_t> block(256 * 2);
    long soundFrames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (APreview.IsPlaying() && std::chrono::steady_clock::now() < deadline) {
      std::fill(block.begin(), block.end(), std::int16_t(12345));
      EXPECT_EQ(call.Callback(nullptr, block.data(), 256, nullptr, 0, call.UserData), paContinue);
      for (int f = 0; f < 256; ++f)
        if (block[2 * f] != 0 || block[2 * f + 1] != 0)
          ++soundFrames;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_FALSE(APreview.IsPlaying());
    return soundFrames;
  }

  TFakeSoundLibrary FLibrary;
  TScopedSoundLibrary FScope;
};

} // namespace

TEST_F(MediaPreview, PlaysAnyFormatFromAPositionToItsEnd)
{
  const QString dir = NewTempFolder();
  const QString flac = MakeToneFile(dir + "/tone.flac", 2.0);
  std::unique_ptr<IMediaPreview> preview = CreateFfmpegMediaPreview();
  ASSERT_TRUE(preview->Open(flac));
  EXPECT_NEAR(double(preview->LengthMs()), 2000.0, 30.0);

  ASSERT_TRUE(preview->Play(500));
  ASSERT_EQ(FLibrary.Opens.size(), 1u);
  const TFakeSoundLibrary::TOpenCall &call = FLibrary.Opens[0];
  EXPECT_EQ(call.Output.device, 0);
  EXPECT_EQ(call.Output.channelCount, 2);
  EXPECT_EQ(call.Output.sampleFormat, paInt16);
  EXPECT_EQ(call.SampleRate, 44100.0);
  EXPECT_EQ(call.FramesPerBuffer, 256u);

  // 1.5 s of a 440 Hz tone at 44100 Hz stereo: about 66150 frames (a few are zero crossings).
  const long frames = PlayToEnd(*preview);
  EXPECT_NEAR(double(frames), 66150.0, 3000.0);
  EXPECT_NEAR(double(preview->PositionMs()), 2000.0, 80.0);

  // Stop keeps the position; Seek moves it without playing on.
  preview->Seek(1200);
  EXPECT_EQ(preview->PositionMs(), 1200);
  EXPECT_FALSE(preview->IsPlaying());
  preview->Close();
  EXPECT_EQ(preview->LengthMs(), -1);
  EXPECT_TRUE(FLibrary.OpenStreams.empty());
}

TEST_F(MediaPreview, PauseHoldsThePositionAndReleasesTheOutput)
{
  const QString wav = MakeWavFile(NewTempFolder() + "/a.wav", 5000, 1000); // 5 s
  std::unique_ptr<IMediaPreview> preview = CreateFfmpegMediaPreview();
  ASSERT_TRUE(preview->Open(wav));
  EXPECT_EQ(preview->LengthMs(), 5000);
  ASSERT_TRUE(preview->Play(0));
  const TFakeSoundLibrary::TOpenCall &call = FLibrary.Opens.back();
  std::vector<std::int16_t> block(256 * 2);
  // Pull until some sound has been played.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (preview->PositionMs() < 100 && std::chrono::steady_clock::now() < deadline) {
    call.Callback(nullptr, block.data(), 256, nullptr, 0, call.UserData);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  preview->Pause();
  const std::int64_t held = preview->PositionMs();
  EXPECT_GE(held, 100);
  EXPECT_FALSE(preview->IsPlaying());
  EXPECT_TRUE(FLibrary.OpenStreams.empty());
  EXPECT_EQ(preview->PositionMs(), held);
}

TEST_F(MediaPreview, RefusesWhatItCannotPlay)
{
  const QString dir = NewTempFolder();
  ASSERT_TRUE(WriteBytes(dir + "/notes.mp3", "plain text"));
  std::unique_ptr<IMediaPreview> preview = CreateFfmpegMediaPreview();
  EXPECT_FALSE(preview->Open(dir + "/notes.mp3"));
  EXPECT_FALSE(preview->Open(dir + "/missing.wav"));
  EXPECT_FALSE(preview->Play(0));

  // No output device: the play fails and nothing stays open.
  ASSERT_TRUE(preview->Open(MakeWavFile(dir + "/a.wav", 1000)));
  FLibrary.DefaultOutput = paNoDevice;
  EXPECT_FALSE(preview->Play(0));
  EXPECT_FALSE(preview->IsPlaying());
  FLibrary.DefaultOutput = 0;
  FLibrary.OpenError = paDeviceUnavailable;
  EXPECT_FALSE(preview->Play(0));
  EXPECT_TRUE(FLibrary.OpenStreams.empty());
}

// While the station is on air through the default output and no preview output is chosen,
// a preview opens no output of its own: it is taken from the decoder at the pace it would be
// heard, so its position moves on to the end, and it says why nothing is heard.
TEST_F(MediaPreview, OnAirWithNoPreviewOutputItRunsSilentToItsEnd)
{
  TScopedDataRoot root;
  struct TEngines {
    TEngines() { CreateAudioEngineObjects(); }
    ~TEngines() { FreeAudioEngineObjects(); }
  } engines;
  Mode2->Start();
  Mode2->SetStationOnAir(true);
  const QString wav = MakeToneFile(NewTempFolder() + "/tone.wav", 1.0);
  std::unique_ptr<IMediaPreview> preview = CreateFfmpegMediaPreview();
  ASSERT_TRUE(preview->Open(wav));
  const std::size_t opens = FLibrary.Opens.size();
  ASSERT_TRUE(preview->Play(0));
  EXPECT_EQ(FLibrary.Opens.size(), opens) << "the preview opened an output";
  EXPECT_EQ(preview->SilentReason(), MSG_PREVIEW_SILENT_NO_OUTPUT);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (preview->IsPlaying() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(preview->IsPlaying());
  EXPECT_NEAR(double(preview->PositionMs()), 1000.0, 80.0);
  preview->Close();

  // Off air it plays on the default output again.
  Mode2->SetStationOnAir(false);
  ASSERT_TRUE(preview->Open(wav));
  ASSERT_TRUE(preview->Play(0));
  EXPECT_EQ(FLibrary.Opens.size(), opens + 1);
  EXPECT_EQ(preview->SilentReason(), QString());
  preview->Close();
}
