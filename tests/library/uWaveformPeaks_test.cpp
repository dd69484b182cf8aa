// labels: unit asan tsan
// The waveform worked out on a worker: a file is read once, each width is worked out from
// what was read, and a result that was asked for before a newer file is dropped.

#include "TestEnv.h"
#include "WavBytes.h"
#include "uWaveformPeaks.h"

#include <QCoreApplication>
#include <QFile>
#include <gtest/gtest.h>
#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Pumps this thread's event loop, blocking until events arrive, until ADone holds. It has no time
// limit, so it returns only once the worker's result has been delivered through this thread's
// events.
void RunUntil(const std::function<bool()> &ADone)
{
  while (!ADone())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Stereo at 8000 Hz: left rises with the frame, right is its negative times AScale.
std::vector<std::int16_t> Samples(int AFrames, int AScale)
{
  // Interleaved frames, left then right. For example, frame 5 with AScale 3 gives left 5 and right
  // -(5)/3 = -1, because integer division truncates toward zero. The % 30000 keeps both values
  // inside int16.
  std::vector<std::int16_t> s;
  for (int f = 0; f < AFrames; ++f) {
    s.push_back(static_cast<std::int16_t>(f % 30000));
    s.push_back(static_cast<std::int16_t>(-(f % 30000) / AScale));
  }
  return s;
}

QString WriteWav(const QString &AName, const std::vector<std::int16_t> &ASamples)
{
  const QString file = NewTempFolder() + QStringLiteral("/") + AName;
  // The file is two channels at 8000 Hz, so AFrames frames last AFrames / 8000 seconds. EXPECT
  // rather than ASSERT, because a helper returning a value cannot use ASSERT.
  EXPECT_TRUE(WriteBytes(file, Pcm16Wav(ASamples, 2, 8000)));
  return file;
}

bool SameColumns(const std::vector<TWaveColumn> &A, const std::vector<TWaveColumn> &B)
{
  // Columns match only when both lists have the same count and all four min/max values agree
  // column by column.
  if (A.size() != B.size())
    return false;
  for (std::size_t i = 0; i < A.size(); ++i)
    if (A[i].LeftMin != B[i].LeftMin || A[i].LeftMax != B[i].LeftMax || A[i].RightMin != B[i].RightMin ||
        A[i].RightMax != B[i].RightMax)
      return false;
  return true;
}

} // namespace

TEST(WaveformPeaks, AFileIsReadOnceAndEachWidthWorkedOutOffTheCallingThread)
{
  const std::vector<std::int16_t> one = Samples(16000, 1);
  const QString file = WriteWav(QStringLiteral("one.wav"), one);
  QList<bool> changes;
  TWaveformPeaks peaks([&](bool AReadEnded) { changes << AReadEnded; });

  // Load returns at once with a read under way; the columns stay empty until the worker's result
  // comes back through the event loop.
  peaks.Load(file, 40);
  EXPECT_TRUE(peaks.Reading());
  EXPECT_TRUE(peaks.Columns().empty()) << "nothing is read on the calling thread";
  RunUntil([&] { return !peaks.Reading(); });
  ASSERT_TRUE(peaks.Loaded());
  // 16000 frames at 8000 Hz make exactly 2.0 s.
  EXPECT_EQ(peaks.DurationSeconds(), 2.0);
  EXPECT_EQ(peaks.Channels(), 2);
  EXPECT_EQ(peaks.ColumnsWidth(), 40);
  EXPECT_TRUE(SameColumns(peaks.Columns(), ComputeWaveColumns(one.data(), 16000, 2, 40)));

  // Another width comes from the sound already read; the old columns stay until then.
  ASSERT_TRUE(QFile::remove(file));
  // The file is already removed, so the 7 columns can only come from the samples kept in memory by
  // the read.
  peaks.SetWidth(7);
  // Until the worker's new columns arrive, the width reported is still the old 40.
  EXPECT_EQ(peaks.ColumnsWidth(), 40);
  RunUntil([&] { return peaks.ColumnsWidth() == 7; });
  EXPECT_TRUE(SameColumns(peaks.Columns(), ComputeWaveColumns(one.data(), 16000, 2, 7)));
  // The callback got true once, when the file read ended, and false for the width-only recompute.
  EXPECT_EQ(changes, (QList<bool>{true, false}));
}

TEST(WaveformPeaks, ANewerFileReplacesAReadUnderWayAndARefusedFileShowsNothing)
{
  const std::vector<std::int16_t> second = Samples(8000, 3);
  const QString first = WriteWav(QStringLiteral("first.wav"), Samples(24000, 1));
  const QString other = WriteWav(QStringLiteral("second.wav"), second);
  int reads = 0;
  TWaveformPeaks peaks([&](bool AReadEnded) { reads += AReadEnded ? 1 : 0; });
  peaks.Load(first, 10);
  // The second Load comes before the first read can finish. reads counts only calls with
  // AReadEnded true, so 1 means the first file's result never reached the callback.
  peaks.Load(other, 10);
  RunUntil([&] { return !peaks.Reading() && peaks.ColumnsWidth() == 10; });
  EXPECT_EQ(reads, 1) << "the first file's result was dropped";
  // Only the second file's 8000 frames at 8000 Hz, that is 1.0 s, are kept.
  EXPECT_EQ(peaks.DurationSeconds(), 1.0);
  EXPECT_TRUE(SameColumns(peaks.Columns(), ComputeWaveColumns(second.data(), 8000, 2, 10)));

  const QString refused = NewTempFolder() + QStringLiteral("/24bit.wav");
  // The fmt chunk declares 24 bits per sample, and 600 data bytes follow; the loader refuses this
  // file.
  ASSERT_TRUE(WriteBytes(refused, Riff({Chunk("fmt ", FmtBody(1, 2, 8000, 24)), Chunk("data", QByteArray(600, 1))})));
  peaks.Load(refused, 10);
  RunUntil([&] { return !peaks.Reading(); });
  // A refused file still ends a read, so the callback is called with true again.
  EXPECT_EQ(reads, 2);
  EXPECT_FALSE(peaks.Loaded());
  EXPECT_EQ(peaks.DurationSeconds(), 0.0);
  EXPECT_TRUE(peaks.Columns().empty());

  // An empty path starts no read, so Reading is false at once, without pumping events.
  peaks.Load(QString(), 10);
  EXPECT_FALSE(peaks.Reading());
}
