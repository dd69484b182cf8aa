// labels: unit asan tsan
// The recorder against a sound library made in the test: the test plays the input stream's
// callback itself, so every captured sample is known. Covers the stream's set-up, the WAV
// file and the samples kept in memory, the state changes and every failure path.

#include "AudioTestSupport.h"
#include "FakeSoundLibrary.h"
#include "uErrors.h"
#include "uVoiceTrackRecorder.h"
#include "uWavLoader.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using TSamples = std::vector<std::int16_t>;

// Samples no two neighbours of which are equal, so a lost or repeated block shows.
TSamples Ramp(std::size_t ACount, int AStart = 0)
{
  // Values stay within -15000 to 15010 and so fit int16. With AStart 0 the first three are -15000,
  // -14993 and -14986. The step of 7 wraps modulo 30011 without two neighbours ever being equal.
  // AStart continues an earlier sequence, so Ramp(500, 1000) follows Ramp(1000) without a seam.
  TSamples s(ACount);
  for (std::size_t i = 0; i < ACount; ++i)
    s[i] = static_cast<std::int16_t>((AStart + static_cast<int>(i)) * 7 % 30011 - 15000);
  return s;
}

// A is taken by value and B is appended to it. This builds the expected samples of two pieces fed
// one after the other.
TSamples Concat(TSamples A, const TSamples &B)
{
  A.insert(A.end(), B.begin(), B.end());
  return A;
}

class Recorder : public ::testing::Test {
protected:
  // Every test gets three devices: an output-only device at index 0, a one-channel input, and a
  // two-channel input set as the library's default input. The tests below rely on those channel
  // counts and on index 0 having no input.
  Recorder()
  {
    FLib.AddDevice("Speakers", 0, 2);
    FMonoMic = FLib.AddDevice("Mono Mic", 1, 0);
    FLib.DefaultInput = FLib.AddDevice("Line In", 2, 0);
    FFolder = NewTempFolder(QStringLiteral("vt"));
  }

  // Plays ASamples through the open input stream's callback in blocks of 256 frames, with
  // the stream's timing when given.
  void Feed(const TSamples &ASamples, int AChannels, const PaStreamCallbackTimeInfo *ATime = nullptr)
  {
    // The blocks go to the most recently opened stream, so after a restart the new take receives
    // them.
    ASSERT_FALSE(FLib.Opens.empty());
    const TFakeSoundLibrary::TOpenCall &call = FLib.Opens.back();
    // Frames are interleaved, so block offsets step by at * AChannels samples. Worked: 4800 mono
    // samples are 4800 frames, played as 18 blocks of 256 and a last block of 192. Every callback
    // must answer paContinue for the stream to keep running.
    const std::size_t frames = ASamples.size() / static_cast<std::size_t>(AChannels);
    for (std::size_t at = 0; at < frames; at += 256) {
      const unsigned long count = static_cast<unsigned long>(std::min<std::size_t>(256, frames - at));
      EXPECT_EQ(call.Callback(ASamples.data() + at * AChannels, nullptr, count, ATime, 0, call.UserData), paContinue);
    }
  }

  // Failures here are EXPECTs, so the test carries on and its sample checks then report the
  // difference.
  static TWavPcm16 ReadWav(const QString &AFileName)
  {
    TWavPcm16 wav;
    QFile file(AFileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << AFileName.toStdString();
    EXPECT_TRUE(ReadWavPcm16(file, wav)) << AFileName.toStdString();
    return wav;
  }

  // Log lines other than the sound library's start.

  QString File(const QString &AName) const { return FFolder + QLatin1Char('/') + AName; }

  TAudioTestLog FLog;
  TFakeSoundLibrary FLib;
  // FLibScope is declared after FLib, so it is built after the fake library and destroyed before
  // it. It therefore never outlives the object it points at.
  TScopedSoundLibrary FLibScope{&FLib};
  PaDeviceIndex FMonoMic = paNoDevice;
  QString FFolder;
};

TEST_F(Recorder, ThreeSecondsOfMonoGoIntoTheWavFileAndStayInMemory)
{
  TVoiceTrackRecorder recorder;
  // A rate of 0 and 0 channels mean 44100 Hz mono; the name is trimmed.
  ASSERT_TRUE(recorder.StartRecording(QStringLiteral("  ") + File(QStringLiteral("vt_5.wav")) + QStringLiteral(" "), 0, 0));
  EXPECT_TRUE(recorder.IsRecording());
  // Exactly one stream is opened. It is input only, from the default input, 16-bit, with 0.05 s
  // latency, 256 frames per buffer and no flags, and it is started once.
  ASSERT_EQ(FLib.Opens.size(), 1u);
  const TFakeSoundLibrary::TOpenCall &call = FLib.Opens[0];
  EXPECT_TRUE(call.HasInput);
  EXPECT_FALSE(call.HasOutput);
  EXPECT_EQ(call.Input.device, FLib.DefaultInput);
  EXPECT_EQ(call.Input.channelCount, 1);
  EXPECT_EQ(call.Input.sampleFormat, paInt16);
  EXPECT_DOUBLE_EQ(call.Input.suggestedLatency, 0.05);
  EXPECT_EQ(call.Input.hostApiSpecificStreamInfo, nullptr);
  EXPECT_DOUBLE_EQ(call.SampleRate, 44100);
  EXPECT_EQ(call.FramesPerBuffer, 256u);
  EXPECT_EQ(call.Flags, paNoFlag);
  EXPECT_EQ(FLib.StartCalls, 1);

  // Worked: 3 × 44100 = 132300 frames reach the recorder as 516 blocks of 256 and a last block of
  // 204. 132300 / 44100 gives the 3.0 s duration.
  const TSamples take = Ramp(3 * 44100);
  Feed(take, 1);
  EXPECT_DOUBLE_EQ(recorder.DurationSeconds(), 3.0);
  recorder.StopRecording();
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_TRUE(FLib.OpenStreams.empty());

  const TWavPcm16 wav = ReadWav(File(QStringLiteral("vt_5.wav")));
  EXPECT_EQ(wav.Channels, 1);
  EXPECT_EQ(wav.SampleRate, 44100);
  EXPECT_EQ(wav.Samples, take);
  // The file has a 44-byte header plus 132300 samples × 2 bytes, which is 264600 data bytes.
  EXPECT_EQ(QFileInfo(File(QStringLiteral("vt_5.wav"))).size(), 44 + 264600);
  // Only the finished file is left in the folder, hidden files included.
  EXPECT_EQ(QDir(FFolder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("vt_5.wav")});

  TSamples samples;
  double rate = 0;
  int channels = 0;
  // After the stop, the take stays in memory with its rate and channel count, and the duration is
  // unchanged.
  recorder.GetCapturedSamples(samples, rate, channels);
  EXPECT_EQ(samples, take);
  EXPECT_DOUBLE_EQ(rate, 44100);
  EXPECT_EQ(channels, 1);
  EXPECT_DOUBLE_EQ(recorder.DurationSeconds(), 3.0);
  EXPECT_EQ(FLog.OwnMessages(), QStringList());
}

TEST_F(Recorder, AskingForMoreChannelsThanTheDeviceHasRecordsWhatItDelivers)
{
  TVoiceTrackRecorder recorder;
  recorder.SetInputDevice(FMonoMic);
  // Two channels are asked of a one-channel input. The stream is opened with 1 channel, and the
  // WAV file records mono. Worked: 4800 frames at 48000 Hz last 0.1 s.
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("mono.wav")), 48000, 2));
  EXPECT_EQ(FLib.Opens.back().Input.device, FMonoMic);
  EXPECT_EQ(FLib.Opens.back().Input.channelCount, 1);
  EXPECT_DOUBLE_EQ(FLib.Opens.back().SampleRate, 48000);
  const TSamples take = Ramp(4800);
  Feed(take, 1);
  EXPECT_DOUBLE_EQ(recorder.DurationSeconds(), 0.1);
  recorder.StopRecording();

  const TWavPcm16 wav = ReadWav(File(QStringLiteral("mono.wav")));
  EXPECT_EQ(wav.Channels, 1);
  EXPECT_EQ(wav.SampleRate, 48000);
  EXPECT_EQ(wav.Samples, take);

  // A stereo device gives stereo when asked for it.
  recorder.SetInputDevice(-1);
  // -1 returns to the default input, which has two channels. 882 samples fed as stereo are 441
  // frames.
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("stereo.wav")), 44100, 2));
  EXPECT_EQ(FLib.Opens.back().Input.channelCount, 2);
  Feed(Ramp(882), 2);
  recorder.StopRecording();
  EXPECT_EQ(ReadWav(File(QStringLiteral("stereo.wav"))).Channels, 2);
}

TEST_F(Recorder, StartingAgainWritesTheRunningTakeFirstAndABlankNameChangesNothing)
{
  TVoiceTrackRecorder recorder;
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("a.wav")), 44100, 1));
  const TSamples first = Ramp(1000);
  Feed(first, 1);

  // A name of only spaces and a tab is refused and opens nothing. The running take goes on, so the
  // next 500 samples still land in a.wav.
  EXPECT_FALSE(recorder.StartRecording(QStringLiteral(" \t "), 44100, 1));
  EXPECT_TRUE(recorder.IsRecording());
  EXPECT_EQ(FLib.Opens.size(), 1u);
  const TSamples more = Ramp(500, 1000);
  Feed(more, 1);

  // Starting under a new name first writes a.wav with all 1500 samples, then begins a fresh take
  // whose duration starts at 0.
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("b.wav")), 44100, 1));
  EXPECT_EQ(ReadWav(File(QStringLiteral("a.wav"))).Samples, Concat(first, more));
  EXPECT_DOUBLE_EQ(recorder.DurationSeconds(), 0.0);
  const TSamples second = Ramp(300, 77);
  Feed(second, 1);
  recorder.StopRecording();
  EXPECT_EQ(ReadWav(File(QStringLiteral("b.wav"))).Samples, second);
  // The first stream was closed when the second take began, and the second was closed by the stop.
  EXPECT_EQ(FLib.OpenStreams.size(), 0u);

  // Stopping again writes nothing new and keeps the samples.
  QFile::remove(File(QStringLiteral("b.wav")));
  // A second stop writes no file once b.wav is gone. The 300 captured frames are still held, so
  // the duration stays above 0.
  recorder.StopRecording();
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("b.wav"))));
  EXPECT_GT(recorder.DurationSeconds(), 0.0);
}

TEST_F(Recorder, DiscardLeavesNoFileAndNoSamples)
{
  TVoiceTrackRecorder recorder;
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("gone.wav")), 44100, 1));
  Feed(Ramp(2000), 1);
  // After Discard, neither the file nor any samples exist. The vector pre-filled with one element
  // shows that GetCapturedSamples replaces its contents rather than appending to them.
  recorder.Discard();
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_TRUE(FLib.OpenStreams.empty());
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("gone.wav"))));
  TSamples samples{1};
  double rate = 0;
  int channels = 0;
  recorder.GetCapturedSamples(samples, rate, channels);
  EXPECT_TRUE(samples.empty());
  EXPECT_DOUBLE_EQ(recorder.DurationSeconds(), 0.0);

  // An empty capture is never written either.
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("silent.wav")), 44100, 1));
  // A take with no frames at all is stopped without creating a file.
  recorder.StopRecording();
  EXPECT_FALSE(QFile::exists(File(QStringLiteral("silent.wav"))));
}

TEST_F(Recorder, AnInputThatCannotBeOpenedGivesFalseAndNoLogLine)
{
  // Each case makes opening the input fail a different way. A device index of -1 means the
  // library's default input.
  struct TCase {
    const char *What;
    int Device;               // the recorder's device; -1: the default
    PaDeviceIndex Default;    // the library's default input
    PaError OpenError;
    PaError StartError;
  };
  const TCase cases[] = {
      {"no default input", -1, paNoDevice, paNoError, paNoError},
      {"an output-only device", 0, 2, paNoError, paNoError},
      {"a device past the list", 9, 2, paNoError, paNoError},
      {"the open fails", -1, 2, paDeviceUnavailable, paNoError},
      {"the start fails", -1, 2, paNoError, paUnanticipatedHostError},
  };
  for (const TCase &c : cases) {
    FLib.DefaultInput = c.Default;
    FLib.OpenError = c.OpenError;
    FLib.StartError = c.StartError;
    // Each case uses a fresh recorder. After a refusal, StartRecording returns false, the recorder
    // is not recording, no stream stays open and a stop writes nothing. The log check after the
    // loop shows that none of these refusals is logged.
    TVoiceTrackRecorder recorder;
    recorder.SetInputDevice(c.Device);
    EXPECT_FALSE(recorder.StartRecording(File(QStringLiteral("x.wav")), 44100, 1)) << c.What;
    EXPECT_FALSE(recorder.IsRecording()) << c.What;
    EXPECT_TRUE(FLib.OpenStreams.empty()) << c.What << ": a stream was left open";
    recorder.StopRecording();
    EXPECT_FALSE(QFile::exists(File(QStringLiteral("x.wav")))) << c.What;
  }
  EXPECT_EQ(FLog.OwnMessages(), QStringList());
}

TEST_F(Recorder, AFileThatCannotBeWrittenRaisesAndKeepsTheSamples)
{
  TVoiceTrackRecorder recorder;
  // The start succeeds although the folder does not exist, because the file is only written at the
  // stop. The stop then throws ETarvoError, yet the stream is closed, recording ends and the
  // samples stay available.
  const QString name = File(QStringLiteral("no/such/folder/vt.wav"));
  ASSERT_TRUE(recorder.StartRecording(name, 44100, 1));
  const TSamples take = Ramp(700);
  Feed(take, 1);
  EXPECT_THROW(recorder.StopRecording(), ETarvoError);
  EXPECT_FALSE(recorder.IsRecording());
  EXPECT_TRUE(FLib.OpenStreams.empty());
  TSamples samples;
  double rate = 0;
  int channels = 0;
  recorder.GetCapturedSamples(samples, rate, channels);
  EXPECT_EQ(samples, take);
}

TEST_F(Recorder, FreeingARunningRecorderWritesItsTakeOrLogsWhyItCouldNot)
{
  // 768 samples make exactly three 256-frame blocks.
  const TSamples take = Ramp(256 * 3);
  {
    TVoiceTrackRecorder recorder;
    ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("kept.wav")), 44100, 1));
    Feed(take, 1);
  }
  EXPECT_EQ(ReadWav(File(QStringLiteral("kept.wav"))).Samples, take);
  EXPECT_TRUE(FLib.OpenStreams.empty());

  {
    TVoiceTrackRecorder recorder;
    ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("missing/lost.wav")), 44100, 1));
    Feed(take, 1);
  }
  // When the write fails during destruction, exactly one log line carries the ETarvoError text,
  // and no exception leaves the block.
  const QStringList lines = FLog.OwnMessages();
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("The running recording could not be saved: ETarvoError: ")))
      << lines[0].toStdString();
}

TEST_F(Recorder, ABlockThatDoesNotFitTheHandOverIsDroppedWholeAndReported)
{
  // The callbacks are called directly so block sizes can go past Feed's 256. The 256-frame block
  // fits the hand-over and reaches the file. The 1024-frame block does not fit, so none of its
  // frames are kept, and one log line reports the count.
  TVoiceTrackRecorder recorder(1024); // 512 mono frames
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("gap.wav")), 44100, 1));
  const TFakeSoundLibrary::TOpenCall &call = FLib.Opens.back();
  const TSamples fits = Ramp(256);
  const TSamples tooLong = Ramp(1024, 256);
  call.Callback(fits.data(), nullptr, 256, nullptr, 0, call.UserData);
  call.Callback(tooLong.data(), nullptr, 1024, nullptr, 0, call.UserData);
  recorder.StopRecording();
  EXPECT_EQ(ReadWav(File(QStringLiteral("gap.wav"))).Samples, fits);
  EXPECT_EQ(FLog.OwnMessages(),
            QStringList{QStringLiteral("The recording lost 1024 frame(s) that arrived faster than they could be stored.")});
}

// The capture's first frame keeps the time the input stream gives it, and its start moves by
// whole frames: silence before it, or frames dropped from its front (also frames still to
// come), in the file, the samples and the duration alike.
TEST_F(Recorder, TheFirstFrameKeepsItsTimeAndTheStartMovesByWholeFrames)
{
  TVoiceTrackRecorder recorder;
  double at = 0;
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("timed.wav")), 44100, 1));
  // Before any block arrives, no capture time is known.
  EXPECT_FALSE(recorder.FirstFrameCapturedAt(at));
  const PaStreamCallbackTimeInfo first{49.8, 50.0, 0}, later{59.8, 60.0, 0}; // ADC, now, DAC
  Feed(Ramp(256), 1, &first);
  Feed(Ramp(256), 1, &later);
  ASSERT_TRUE(recorder.FirstFrameCapturedAt(at));
  // The ADC time of the first block is kept, and the later block's 59.8 does not replace it.
  EXPECT_DOUBLE_EQ(at, 49.8) << "taken 0.2 s before the first block came";
  recorder.Discard();
  ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("untimed.wav")), 44100, 1));
  Feed(Ramp(256), 1);
  // After Discard and a new start, the earlier time is gone. Blocks fed with null timing leave it
  // unknown.
  EXPECT_FALSE(recorder.FirstFrameCapturedAt(at)) << "a new take, and a stream without timing";
  recorder.Discard();

  struct TCase {
    const char *What;
    std::size_t Before; // frames captured before the move
    std::int64_t Shift;
    std::size_t After;  // frames captured after it
  };
  // Worked: the first case gives 300 zeros plus 768 frames, 1068 in all. The second drops the
  // first 100 of the 512 captured frames, leaving 668. The third drops all 256 captured frames and
  // the first 444 of the 768 still to come, leaving 324.
  const TCase cases[] = {
      {"silence before the capture", 512, 300, 256},
      {"frames dropped that have come", 512, -100, 256},
      {"frames dropped that are still to come", 256, -700, 768},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    const TSamples take = Ramp(c.Before + c.After);
    // The same recorder and file name serve every case, so each stop overwrites moved.wav with
    // that case's take.
    ASSERT_TRUE(recorder.StartRecording(File(QStringLiteral("moved.wav")), 44100, 1));
    Feed(TSamples(take.begin(), take.begin() + static_cast<std::ptrdiff_t>(c.Before)), 1);
    recorder.ShiftStart(c.Shift);
    Feed(TSamples(take.begin() + static_cast<std::ptrdiff_t>(c.Before), take.end()), 1);
    // A positive shift puts that many zero samples in front of the whole take. A negative one
    // removes that many frames from its front.
    const TSamples expected =
        c.Shift >= 0 ? Concat(TSamples(static_cast<std::size_t>(c.Shift), 0), take)
                     : TSamples(take.begin() + static_cast<std::ptrdiff_t>(-c.Shift), take.end());
    EXPECT_DOUBLE_EQ(recorder.DurationSeconds(), expected.size() / 44100.0);
    TSamples samples;
    double rate = 0;
    int channels = 0;
    recorder.GetCapturedSamples(samples, rate, channels);
    EXPECT_EQ(samples, expected);
    recorder.StopRecording();
    EXPECT_EQ(ReadWav(File(QStringLiteral("moved.wav"))).Samples, expected);
  }
}

} // namespace
