// labels: unit asan
// The WAV loader through TPlayerContext::LoadWav: which layouts load (and with which
// samples), which are refused, and that a refusal leaves the player empty.

#include "TestEnv.h"
#include "WavBytes.h"
#include "uErrors.h"
#include "uPlayerContext.h"

#include <QDir>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const std::vector<std::int16_t> SAMPLES = {100, -200, 300, -400, 32767, -32768};

QString WriteTemp(const QByteArray &ABytes)
{
  static int counter = 0;
  const QString name = NewTempFolder(QStringLiteral("wav")) + QStringLiteral("/f%1.wav").arg(++counter);
  EXPECT_TRUE(WriteBytes(name, ABytes));
  return name;
}

std::vector<std::int16_t> Loaded(const TPlayerContext &APlayer)
{
  const std::int16_t *p = APlayer.BufferPtr();
  if (p == nullptr)
    return {};
  return std::vector<std::int16_t>(p, p + static_cast<std::size_t>(APlayer.FramesTotal()) * APlayer.Channels());
}

struct TAcceptCase {
  const char *Name;
  QByteArray Bytes;
  int Channels;
  double SampleRate;
  std::vector<std::int16_t> Samples; // as played: whole frames only
};

TEST(WavLoader, AcceptedLayoutsLoadTheirSamples)
{
  const QByteArray data = SampleBytes(SAMPLES);
  const QByteArray fmtMono = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
  const QByteArray fmtStereo48 = Chunk("fmt ", FmtBody(1, 2, 48000, 16));
  const QByteArray list = Chunk("LIST", QByteArray("INFOabc")); // 7 bytes + pad
  const std::vector<TAcceptCase> cases = {
      {"canonical mono", Riff({fmtMono, Chunk("data", data)}), 1, 44100, SAMPLES},
      {"stereo at 48000", Riff({fmtStereo48, Chunk("data", data)}), 2, 48000, SAMPLES},
      {"fmt of 18 bytes", Riff({Chunk("fmt ", FmtBody(1, 1, 22050, 16, 2)), Chunk("data", data)}), 1, 22050, SAMPLES},
      {"odd LIST with pad before data", Riff({fmtMono, list, Chunk("data", data)}), 1, 44100, SAMPLES},
      {"data before fmt", Riff({Chunk("data", data), fmtMono}), 1, 44100, SAMPLES},
      {"second fmt before data wins", Riff({fmtMono, fmtStereo48, Chunk("data", data)}), 2, 48000, SAMPLES},
      {"fmt after data is not read", Riff({fmtMono, Chunk("data", data), fmtStereo48}), 1, 44100, SAMPLES},
      {"trailing odd data byte ignored", Riff({fmtMono, Chunk("data", data + QByteArray(1, 'x'))}), 1, 44100, SAMPLES},
      {"stereo with a lone last sample", Riff({fmtStereo48, Chunk("data", SampleBytes({1, 2, 3, 4, 5}))}), 2, 48000,
       {1, 2, 3, 4}},
      {"unknown chunks around", Riff({Chunk("JUNK", QByteArray(10, 'j')), fmtMono, Chunk("fact", Le32(6)),
                                      Chunk("data", data), Chunk("id3 ", QByteArray(3, 'i'))}),
       1, 44100, SAMPLES},
  };
  for (const TAcceptCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TPlayerContext player;
    const QString file = WriteTemp(c.Bytes);
    ASSERT_TRUE(player.LoadWav(file));
    EXPECT_TRUE(player.GetIsLoaded());
    EXPECT_FALSE(player.GetIsPlaying());
    EXPECT_EQ(player.Channels(), c.Channels);
    EXPECT_EQ(player.SampleRate(), c.SampleRate);
    EXPECT_EQ(player.FramesTotal(), c.Samples.size() / c.Channels);
    EXPECT_EQ(Loaded(player), c.Samples);
    EXPECT_EQ(player.FileName(), file);
  }
}

struct TRefuseCase {
  const char *Name;
  QByteArray Bytes;
};

TEST(WavLoader, RefusedFilesLeaveThePlayerEmpty)
{
  const QByteArray data = SampleBytes(SAMPLES);
  const QByteArray fmtMono = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
  const QByteArray good = Riff({fmtMono, Chunk("data", data)});
  // The file cut inside the six format fields: "RIFF" size "WAVE" "fmt " 16 and 6 bytes.
  const QByteArray cutInFmt = good.left(12 + 8 + 6);
  const std::vector<TRefuseCase> cases = {
      {"empty file", QByteArray()},
      {"not RIFF", QByteArray("RIFX") + good.mid(4)},
      {"not WAVE", good.left(8) + QByteArray("AVI ") + good.mid(12)},
      {"header cut short", good.left(10)},
      {"fmt cut short in its fields", cutInFmt},
      {"fmt chunk below 16 bytes", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 16).left(14)), Chunk("data", data)})},
      {"no fmt", Riff({Chunk("data", data)})},
      {"no data", Riff({fmtMono})},
      {"extensible", Riff({Chunk("fmt ", FmtBody(0xFFFE, 2, 44100, 16, 24)), Chunk("data", data)})},
      {"8-bit", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 8)), Chunk("data", data)})},
      {"24-bit", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 24)), Chunk("data", data)})},
      {"float", Riff({Chunk("fmt ", FmtBody(3, 1, 44100, 32)), Chunk("data", data)})},
      {"float tag with 16 bits", Riff({Chunk("fmt ", FmtBody(3, 1, 44100, 16)), Chunk("data", data)})},
      {"three channels", Riff({Chunk("fmt ", FmtBody(1, 3, 44100, 16)), Chunk("data", data)})},
      {"no channels", Riff({Chunk("fmt ", FmtBody(1, 0, 44100, 16)), Chunk("data", data)})},
      {"data of one byte", Riff({fmtMono, Chunk("data", QByteArray(1, 'x'))})},
      {"data of no bytes", Riff({fmtMono, Chunk("data", QByteArray())})},
      {"data claims 2 bytes more than the file", Riff({fmtMono, Chunk("data", data, data.size() + 2)})},
      {"data claims nearly 4 GiB", Riff({fmtMono, Chunk("data", data, 0xFFFFFFF0u)})},
      {"huge data before fmt", Riff({Chunk("data", data, 0x7FFFFFFFu), fmtMono})},
      {"huge chunk before fmt", Riff({Chunk("JUNK", QByteArray(4, 'j'), 0xFFFFFFFFu), fmtMono, Chunk("data", data)})},
      {"fmt id in other case", Riff({Chunk("FMT ", FmtBody(1, 1, 44100, 16)), Chunk("data", data)})},
  };
  // One player throughout: every refusal must also drop what the previous success loaded.
  TPlayerContext player;
  const QString goodFile = WriteTemp(good);
  for (const TRefuseCase &c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(player.LoadWav(goodFile));
    player.SetPlaybackRate(1.5);
    player.SetOutputGain(0.5);
    player.Start();
    const QString file = WriteTemp(c.Bytes);
    EXPECT_FALSE(player.LoadWav(file));
    EXPECT_FALSE(player.GetIsLoaded());
    EXPECT_FALSE(player.GetIsPlaying());
    EXPECT_EQ(player.BufferPtr(), nullptr);
    EXPECT_EQ(player.FramesTotal(), 0u);
    EXPECT_EQ(player.GetFramePos(), 0u);
    EXPECT_EQ(player.PlaybackRate(), 1.0);
    EXPECT_EQ(player.OutputGain(), 1.0);
    EXPECT_EQ(player.FileName(), goodFile); // a failed load keeps the old name
  }
}

long PeakResidentKiB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(WavLoader, AStatedSizeBeyondTheFileIsRefusedBeforeAnyAllocation)
{
  // 2 GiB of samples claimed by a file of a few dozen bytes: refused from the header alone.
  // Sizing the buffer first would zero-fill the whole claim and raise the peak memory.
  const QString file = WriteTemp(Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16)),
                                       Chunk("data", SampleBytes(SAMPLES), 0x7FFFFFF0u)}));
  const long before = PeakResidentKiB();
  TPlayerContext player;
  EXPECT_FALSE(player.LoadWav(file));
  EXPECT_LT(PeakResidentKiB() - before, 256 * 1024) << "KiB of peak memory added by a refused load";
}

TEST(WavLoader, MissingFileIsRefusedAndUnopenableFileRaises)
{
  TPlayerContext player;
  EXPECT_FALSE(player.LoadWav(NewTempFolder() + QStringLiteral("/missing.wav")));

  const QString good = WriteTemp(Pcm16Wav(SAMPLES, 1, 44100));
  ASSERT_TRUE(player.LoadWav(good));
  // Only regular files are read: a folder or a named pipe (which would keep the reader
  // waiting for a writer) is refused at once.
  const QString folder = NewTempFolder() + QStringLiteral("/folder.wav");
  ASSERT_TRUE(QDir().mkpath(folder));
  EXPECT_FALSE(player.LoadWav(folder));
  const QString pipe = NewTempFolder() + QStringLiteral("/pipe.wav");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  EXPECT_FALSE(player.LoadWav(pipe));
  // A name that exists but cannot be opened (a loop of links holds for root too) raises.
  const QString loop = NewTempFolder() + QStringLiteral("/loop.wav");
  ASSERT_TRUE(QFile::link(loop, loop));
  EXPECT_THROW(player.LoadWav(loop), ETarvoError);
  EXPECT_FALSE(player.GetIsLoaded());
  EXPECT_EQ(player.BufferPtr(), nullptr);
}

} // namespace
