// labels: unit external asan
// The converter, the copy and the length measurement against the real ffmpeg and ffprobe,
// with small inputs made in the test.

#include "LibraryTestSupport.h"
#include "uAppPaths.h"
#include "uErrors.h"
#include "uMediaImport.h"
#include "uMediaTools.h"
#include "uWavLoader.h"

#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Files written by this process may not grow beyond ABytes while it lives, as on a disk
// that is full; the signal that would end the process is ignored, so a write simply fails.
// Programs started meanwhile inherit the limit.
class TScopedFileSizeLimit {
public:
  explicit TScopedFileSizeLimit(rlim_t ABytes)
  {
    getrlimit(RLIMIT_FSIZE, &FOld);
    FOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = FOld;
    limit.rlim_cur = ABytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~TScopedFileSizeLimit()
  {
    setrlimit(RLIMIT_FSIZE, &FOld);
    std::signal(SIGXFSZ, FOldHandler);
  }

private:
  rlimit FOld{};
  void (*FOldHandler)(int) = nullptr;
};

} // namespace

TEST(MediaTools, ConverterGetsExactlyTheElevenArguments)
{
  EXPECT_EQ(ConverterArguments(QStringLiteral("/in/a b.mp3"), QStringLiteral("/m/7.wav")),
            (QStringList{"-y", "-i", "/in/a b.mp3", "-vn", "-acodec", "pcm_s16le", "-ar", "44100", "-ac", "2",
                         "/m/7.wav"}));
}

TEST(MediaTools, ConvertsToStereo44100Pcm16AndLeavesNoTemporaryFile)
{
  const QString dir = NewTempFolder();
  const QString source = MakeToneFile(dir + "/src dir 'quoted\".mp3", 1.0);
  const QString destDir = NewTempFolder();
  const QString dest = destDir + "/5.wav";

  ImportUtilConvertToWav(source, dest);

  QFile f(dest);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  TWavPcm16 wav;
  ASSERT_TRUE(ReadWavPcm16(f, wav));
  EXPECT_EQ(wav.Channels, 2);
  EXPECT_EQ(wav.SampleRate, 44100.0);
  EXPECT_NEAR(double(wav.Samples.size()) / 2 / 44100.0, 1.0, 0.1);
  EXPECT_EQ(FolderEntries(destDir), QStringList{"5.wav"});
}

TEST(MediaTools, FailedConversionKeepsTheOldFileAndLeavesNothingHalfWritten)
{
  const QString dir = NewTempFolder();
  const QString bad = dir + "/bad.mp3";
  ASSERT_TRUE(WriteBytes(bad, "this is not audio"));
  const QString dest = dir + "/9.wav";
  ASSERT_TRUE(WriteBytes(dest, "old take"));

  try {
    ImportUtilConvertToWav(bad, dest);
    FAIL() << "no exception";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), "ffmpeg could not convert \"bad.mp3\".");
  }
  EXPECT_EQ(ReadBytes(dest), "old take");
  EXPECT_EQ(FolderEntries(dir), (QStringList{"9.wav", "bad.mp3"}));
}

TEST(MediaTools, AConverterThatCannotStartSaysWhereToPutIt)
{
  // An "ffmpeg" beside the program is preferred over PATH; this one cannot be executed.
  const QString install = NewTempFolder();
  ASSERT_TRUE(WriteBytes(install + "/ffmpeg", "not a program"));
  QFile::setPermissions(install + "/ffmpeg", QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  SetAppInstallFolderOverride(install);
  EXPECT_EQ(ImportUtilFfmpegPath(), install + "/ffmpeg");
  const QString dir = NewTempFolder();
  const QString source = MakeToneFile(dir + "/a.mp3", 0.5);
  try {
    ImportUtilConvertToWav(source, dir + "/1.wav");
    ADD_FAILURE() << "no exception";
  } catch (const ETarvoError &E) {
    EXPECT_TRUE(E.Message().startsWith("Could not start ffmpeg. Put ffmpeg beside tarvo or add it to PATH. "))
        << E.Message().toStdString();
    EXPECT_GT(E.Message().size(), QString("Could not start ffmpeg. Put ffmpeg beside tarvo or add it to PATH. ").size());
  }
  SetAppInstallFolderOverride(QString());
  EXPECT_EQ(ImportUtilFfmpegPath(), "ffmpeg"); // nothing beside the test program: PATH decides
  EXPECT_FALSE(QFileInfo::exists(dir + "/1.wav"));
}

TEST(MediaTools, AFullDiskLeavesTheOldFileWholeForCopyAndConversion)
{
  const QString dir = NewTempFolder();
  const QString bigWav = MakeWavFile(dir + "/big.wav", 100000); // 200 kB
  const QString mp3 = MakeToneFile(dir + "/tone.mp3", 2.0);    // 350 kB once converted
  const QString dest = dir + "/3.wav";
  ASSERT_TRUE(WriteBytes(dest, "old take"));
  const QStringList before = FolderEntries(dir);
  {
    const TScopedFileSizeLimit full(64 * 1024);
    EXPECT_THROW(ImportUtilCopyFileBytes(bigWav, dest), ETarvoError);
    EXPECT_THROW(ImportUtilConvertToWav(mp3, dest), ETarvoError);
  }
  EXPECT_EQ(ReadBytes(dest), "old take");
  EXPECT_EQ(FolderEntries(dir), before);
}

TEST(MediaTools, CopyIsByteForByteAndLeavesAFileOnItselfUntouched)
{
  const QString dir = NewTempFolder();
  // A ".WAV" (any case) that the player loads is copied as it is, extra chunks and all.
  const QByteArray bytes = Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 16)), Chunk("LIST", "odd"),
                                 Chunk("data", QByteArray(1600, '\x11'))});
  ASSERT_TRUE(WriteBytes(dir + "/Song.WAV", bytes));
  ImportUtilWriteCartAudio(dir + "/Song.WAV", dir + "/4.wav");
  EXPECT_EQ(ReadBytes(dir + "/4.wav"), bytes);

  ImportUtilCopyFileBytes(dir + "/4.wav", dir + "/./4.wav");
  EXPECT_EQ(ReadBytes(dir + "/4.wav"), bytes);
  EXPECT_EQ(FolderEntries(dir), (QStringList{"4.wav", "Song.WAV"}));
}

TEST(MediaTools, WholeSecondsRoundHalvesToEvenAndAreAtLeastOne)
{
  const struct {
    std::int64_t Ms;
    int Sec;
  } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {400, 1}, {1499, 1}, {1500, 2}, {2500, 2}, {3500, 4}, {215500, 216}};
  for (const auto &c : cases)
    EXPECT_EQ(DurationMsToWholeSec(c.Ms), c.Sec) << c.Ms;
}

TEST(MediaTools, WavLengthComesFromTheHeader)
{
  const QString dir = NewTempFolder();
  // 1000 frames a second, mono: frames are milliseconds.
  EXPECT_EQ(WavHeaderDurationMs(MakeWavFile(dir + "/a.wav", 1499)), 1499);
  EXPECT_EQ(ImportUtilAudioDurationSec(MakeWavFile(dir + "/b.wav", 1500)), 2);
  EXPECT_EQ(ImportUtilAudioDurationSec(MakeWavFile(dir + "/c.wav", 2500)), 2);

  // A data chunk that claims more than the file holds counts what is there.
  const QByteArray cut = Riff({Chunk("fmt ", FmtBody(1, 1, 1000, 16)), Chunk("data", QByteArray(600, '\0'), 40000)});
  ASSERT_TRUE(WriteBytes(dir + "/cut.wav", cut));
  EXPECT_EQ(WavHeaderDurationMs(dir + "/cut.wav"), 300);
  // A header that does not read is -1 from the header, and ffprobe does not know it either.
  ASSERT_TRUE(WriteBytes(dir + "/junk.wav", "RIFFxxxxWAVEjunk"));
  EXPECT_EQ(WavHeaderDurationMs(dir + "/junk.wav"), -1);
  EXPECT_EQ(ImportUtilAudioDurationSec(dir + "/junk.wav"), 0);
}

TEST(MediaTools, OtherFormatsAreMeasuredByFfprobe)
{
  const QString dir = NewTempFolder();
  EXPECT_NEAR(double(MediaDurationMs(MakeToneFile(dir + "/t.flac", 2.5))), 2500.0, 30.0);
  EXPECT_EQ(ImportUtilAudioDurationSec(MakeToneFile(dir + "/t.mp3", 3.0)), 3);
  ASSERT_TRUE(WriteBytes(dir + "/notes.mp3", "plain text"));
  EXPECT_EQ(MediaDurationMs(dir + "/notes.mp3"), -1);
  EXPECT_EQ(ImportUtilAudioDurationSec(dir + "/missing.mp3"), 0);
}
