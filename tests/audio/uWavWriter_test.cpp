// labels: unit asan
// The WAV writer: the canonical header byte for byte, a file the loader reads back, the
// empty file, and a failed write that names the file and leaves no half-written file.

#include "AudioTestSupport.h"
#include "uErrors.h"
#include "uWavLoader.h"
#include "uWavWriter.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/resource.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

QByteArray ReadAll(const QString &AFileName)
{
  QFile file(AFileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::uint32_t U32At(const QByteArray &ABytes, int AAt)
{
  return qFromLittleEndian<std::uint32_t>(ABytes.constData() + AAt);
}

std::uint16_t U16At(const QByteArray &ABytes, int AAt)
{
  return qFromLittleEndian<std::uint16_t>(ABytes.constData() + AAt);
}

TEST(WavWriter, OneSecondOfMonoHasTheCanonicalHeaderAndReadsBack)
{
  std::vector<std::int16_t> samples(44100);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(static_cast<int>(i % 65536) - 32768);
  const QString name = NewTempFolder() + QStringLiteral("/take.wav");
  WritePCM16WavFile(name, samples.data(), 88200, 44100, 1);

  const QByteArray bytes = ReadAll(name);
  ASSERT_EQ(bytes.size(), 88244);
  EXPECT_EQ(bytes.left(4), QByteArray("RIFF"));
  EXPECT_EQ(U32At(bytes, 4), 88236u);
  EXPECT_EQ(bytes.mid(8, 8), QByteArray("WAVEfmt "));
  EXPECT_EQ(U32At(bytes, 16), 16u);
  EXPECT_EQ(U16At(bytes, 20), 1u);
  EXPECT_EQ(U16At(bytes, 22), 1u);
  EXPECT_EQ(U32At(bytes, 24), 44100u);
  EXPECT_EQ(U32At(bytes, 28), 88200u);
  EXPECT_EQ(U16At(bytes, 32), 2u);
  EXPECT_EQ(U16At(bytes, 34), 16u);
  EXPECT_EQ(bytes.mid(36, 4), QByteArray("data"));
  EXPECT_EQ(U32At(bytes, 40), 88200u);

  QFile file(name);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TWavPcm16 wav;
  ASSERT_TRUE(ReadWavPcm16(file, wav));
  EXPECT_EQ(wav.Channels, 1);
  EXPECT_EQ(wav.SampleRate, 44100);
  EXPECT_EQ(wav.Samples, samples);
  TPlayerContext player;
  ASSERT_TRUE(player.LoadWav(name));
  EXPECT_EQ(player.FramesTotal(), 44100u);
}

TEST(WavWriter, StereoHeaderAndAnEmptyFileThatReplacesAnOldOne)
{
  const QString folder = NewTempFolder();
  const QString name = folder + QStringLiteral("/take.wav");
  const std::vector<std::int16_t> frames{1, -1, 2, -2};
  WritePCM16WavFile(name, frames.data(), 8, 48000, 2);
  QByteArray bytes = ReadAll(name);
  ASSERT_EQ(bytes.size(), 52);
  EXPECT_EQ(U16At(bytes, 22), 2u);
  EXPECT_EQ(U32At(bytes, 28), 192000u);
  EXPECT_EQ(U16At(bytes, 32), 4u);

  // A size of 0 (or below) writes the header alone, over the old file.
  WritePCM16WavFile(name, frames.data(), -5, 44100, 2);
  bytes = ReadAll(name);
  ASSERT_EQ(bytes.size(), 44);
  EXPECT_EQ(U32At(bytes, 4), 36u);
  EXPECT_EQ(U32At(bytes, 40), 0u);
  // Nothing but the file itself is left in the folder.
  EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("take.wav")});
}

TEST(WavWriter, AFileThatCannotBeCreatedRaisesWithItsName)
{
  const QString name = NewTempFolder() + QStringLiteral("/missing/take.wav");
  const std::vector<std::int16_t> samples(10, 7);
  try {
    WritePCM16WavFile(name, samples.data(), 20, 44100, 1);
    ADD_FAILURE() << "no error for a folder that does not exist";
  } catch (const ETarvoError &E) {
    EXPECT_TRUE(E.Message().contains(name)) << E.Message().toStdString();
  }
  EXPECT_FALSE(QFile::exists(name));
}

// A write the system refuses part-way (a full disk, here the process's file size limit, since
// a test cannot fill a disk) gives the system's reason, not "Unknown error", and leaves the
// file that was there.
TEST(WavWriter, AWriteTheSystemRefusesSaysWhy)
{
  const QString name = NewTempFolder() + QStringLiteral("/take.wav");
  const std::vector<std::int16_t> old{1, 2, 3, 4};
  WritePCM16WavFile(name, old.data(), 8, 44100, 1);
  const QByteArray before = ReadAll(name);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead
  rlimit small = saved;
  small.rlim_cur = 65536;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::vector<std::int16_t> take(10 * 44100, 1000); // 882000 bytes
  QString message;
  try {
    WritePCM16WavFile(name, take.data(), static_cast<std::int32_t>(take.size() * 2), 44100, 1);
  } catch (const ETarvoError &E) {
    message = E.Message();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(message.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << message.toStdString();
  EXPECT_TRUE(message.contains(name)) << message.toStdString();
  EXPECT_FALSE(message.contains(QStringLiteral("Unknown error"))) << message.toStdString();
  EXPECT_EQ(ReadAll(name), before);
}

} // namespace
