// labels: unit asan tsan
// The recorder's and the preview's callbacks running on threads of their own while the
// interface thread asks for the duration and the samples, stops, changes players and
// formats, and reads where the players are heard and when the capture began. Under the thread
// sanitizer any unguarded access is reported; the recorder must also deliver every sample in
// order, less those dropped from its front.

#include "AudioTestSupport.h"
#include "FakeSoundLibrary.h"
#include "uPreviewAudioEngine.h"
#include "uVoiceTrackRecorder.h"
#include "uWavLoader.h"

#include <QFile>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(PreviewRecorderThreads, TheRecorderKeepsEverySampleWhileTheInterfaceThreadReads)
{
  TAudioTestLog log;
  TFakeSoundLibrary lib;
  lib.DefaultInput = lib.AddDevice("Line In", 2, 0);
  const TScopedSoundLibrary scope(&lib);
  const QString name = NewTempFolder() + QStringLiteral("/vt.wav");

  TVoiceTrackRecorder recorder;
  ASSERT_TRUE(recorder.StartRecording(name, 44100, 2));
  const TFakeSoundLibrary::TOpenCall call = lib.Opens.back();

  constexpr int BLOCKS = 2000;
  std::atomic<bool> done{false};
  std::thread audio([&] {
    std::vector<std::int16_t> block(256 * 2);
    std::int16_t next = 0;
    for (int b = 0; b < BLOCKS; ++b) {
      for (std::int16_t &s : block)
        s = next++;
      const PaStreamCallbackTimeInfo time{1.0 + b * 256 / 44100.0, 1.01 + b * 256 / 44100.0, 0};
      call.Callback(block.data(), nullptr, 256, &time, 0, call.UserData);
    }
    done = true;
  });
  std::vector<std::int16_t> samples;
  double rate = 0;
  int channels = 0;
  double lastDuration = 0;
  // The first frames dropped, whether or not they have come yet.
  constexpr int DROPPED = 1000;
  recorder.ShiftStart(-DROPPED);
  while (!done.load()) {
    const double duration = recorder.DurationSeconds();
    EXPECT_GE(duration, lastDuration);
    lastDuration = duration;
    recorder.GetCapturedSamples(samples, rate, channels);
    double firstAt = 0;
    if (recorder.FirstFrameCapturedAt(firstAt)) {
      EXPECT_DOUBLE_EQ(firstAt, 1.0);
    }
    EXPECT_TRUE(recorder.IsRecording());
  }
  audio.join();
  recorder.StopRecording();

  recorder.GetCapturedSamples(samples, rate, channels);
  ASSERT_EQ(samples.size(), static_cast<std::size_t>(BLOCKS * 256 - DROPPED) * 2);
  for (std::size_t i = 0; i < samples.size(); ++i)
    if (samples[i] != static_cast<std::int16_t>(i + DROPPED * 2)) {
      ADD_FAILURE() << "sample " << i << " is " << samples[i];
      break;
    }
  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TWavPcm16 wav;
  ASSERT_TRUE(ReadWavPcm16(file, wav));
  EXPECT_EQ(wav.Samples, samples);
}

TEST(PreviewRecorderThreads, ThePreviewMixesWhileTheInterfaceThreadChangesItsPlayers)
{
  std::vector<std::int16_t> tone(5000);
  for (std::size_t i = 0; i < tone.size(); ++i)
    tone[i] = static_cast<std::int16_t>((i * 53) % 16000 - 8000);
  TLoadedPlayer a(tone, 1), b(tone, 2), c(tone, 1);
  TPreviewAudioEngine engine;
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<std::int16_t> out(256 * 2);
    for (int b = 0; !stop.load(); ++b) {
      const PaStreamCallbackTimeInfo time{0, 1.0 + b * 256 / 44100.0, 1.05 + b * 256 / 44100.0};
      TPreviewAudioEngine::OutputCallback(nullptr, out.data(), 256, &time, 0, &engine);
    }
  });
  TPlayerContext *players[] = {&a, &b, &c};
  for (int step = 0; step < 3000; ++step) {
    TPlayerContext *p = players[step % 3];
    switch (step % 5) {
    case 0: engine.RegisterPlayer(1 + step % 3, p); break;
    case 1: p->Start(); break;
    case 2: engine.RegisterPlayer(1 + (step + 1) % 3, nullptr); break;
    case 3: engine.StopPlayers(); break;
    case 4: p->SeekToFrame(static_cast<std::uint32_t>(step % 4000)); break;
    }
    THeardPosition heard;
    if (engine.HeardPosition(1 + step % 3, heard)) {
      EXPECT_LE(heard.Block, engine.MixedBlocks());
    }
  }
  stop = true;
  audio.join();
  for (int slot = 1; slot <= 3; ++slot)
    engine.RegisterPlayer(slot, nullptr);
}

} // namespace
