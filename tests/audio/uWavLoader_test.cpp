// labels: unit asan
// The WAV loader through TPlayerContext::LoadWav and CanPlayWavFile: which layouts load (and
// with which samples), which are refused and why, that a refusal leaves the player empty,
// and that the header check answers as the loader does.

#include "TestEnv.h"
#include "WavBytes.h"
#include "uErrors.h"
#include "uPlayerContext.h"
#include "uWavFile.h"

#include <QDir>
#include <sys/resource.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The six samples include both int16 extremes, so sign and range must survive the little-endian
// decoding.
const std::vector<std::int16_t> SAMPLES = {100, -200, 300, -400, 32767, -32768};

// Each file goes into a new temp folder under a numbered name. The static counter keeps the names
// distinct during one run.
QString WriteTemp(const QByteArray &ABytes)
{
  static int counter = 0;
  const QString name = NewTempFolder(QStringLiteral("wav")) + QStringLiteral("/f%1.wav").arg(++counter);
  EXPECT_TRUE(WriteBytes(name, ABytes));
  return name;
}

// FramesTotal × Channels samples are copied out of the player's buffer. A null buffer yields an
// empty vector, so an unloaded player compares equal to no samples.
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
  // RIFF pads a chunk of odd size with one byte. The loader must step over that byte to find the
  // data chunk that follows.
  const QByteArray list = Chunk("LIST", QByteArray("INFOabc")); // 7 bytes + pad
  // A second fmt before data replaces the first, while one after data is never read. Bytes that do
  // not make a whole frame are dropped. For example, five stereo samples play as two frames, {1,
  // 2, 3, 4}. 8000 and 192000 Hz are both accepted.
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
      {"extensible 16-bit PCM stereo", Riff({Chunk("fmt ", ExtensibleFmtBody(2, 44100, 16, 16, SUBFORMAT_PCM)),
                                             Chunk("data", data)}),
       2, 44100, SAMPLES},
      {"extensible 16-bit PCM, valid bits unstated", Riff({Chunk("fmt ", ExtensibleFmtBody(1, 22050, 16, 0, SUBFORMAT_PCM)),
                                                           Chunk("data", data)}),
       1, 22050, SAMPLES},
      {"lowest rate", Riff({Chunk("fmt ", FmtBody(1, 1, 8000, 16)), Chunk("data", data)}), 1, 8000, SAMPLES},
      {"highest rate", Riff({Chunk("fmt ", FmtBody(1, 1, 192000, 16)), Chunk("data", data)}), 1, 192000, SAMPLES},
  };
  for (const TAcceptCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TPlayerContext player;
    const QString file = WriteTemp(c.Bytes);
    QString reason = QStringLiteral("untouched");
    // The reason is set beforehand so the test shows that a successful load clears it to empty.
    // The header check must also accept the same file.
    ASSERT_TRUE(player.LoadWav(file, &reason));
    EXPECT_EQ(reason, QString());
    EXPECT_TRUE(CanPlayWavFile(file, reason)) << reason.toStdString();
    EXPECT_TRUE(player.GetIsLoaded());
    EXPECT_FALSE(player.GetIsPlaying());
    EXPECT_EQ(player.Channels(), c.Channels);
    EXPECT_EQ(player.SampleRate(), c.SampleRate);
    // Worked: six samples in stereo are 3 frames.
    EXPECT_EQ(player.FramesTotal(), c.Samples.size() / c.Channels);
    EXPECT_EQ(Loaded(player), c.Samples);
    EXPECT_EQ(player.FileName(), file);
  }
}

struct TRefuseCase {
  const char *Name;
  QByteArray Bytes;
  const char *Why; // part of the reason given
};

TEST(WavLoader, RefusedFilesLeaveThePlayerEmpty)
{
  const QByteArray data = SampleBytes(SAMPLES);
  const QByteArray fmtMono = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
  const QByteArray good = Riff({fmtMono, Chunk("data", data)});
  // The file cut inside the six format fields: "RIFF" size "WAVE" "fmt " 16 and 6 bytes.
  const QByteArray cutInFmt = good.left(12 + 8 + 6);
  const auto fmtRate = [](std::uint32_t ARate) { return Chunk("fmt ", FmtBody(1, 1, ARate, 16)); };
  // The third argument of Chunk states a size other than the bytes given. A stated size reaching
  // past the end makes the walk miss a later fmt, which gives "no format chunk". Chunk ids are
  // compared exactly, so "FMT " is not a format chunk. One byte of data holds no whole 16-bit
  // sample.
  const std::vector<TRefuseCase> cases = {
      {"empty file", QByteArray(), "not a WAV file"},
      {"not RIFF", QByteArray("RIFX") + good.mid(4), "not a WAV file"},
      {"not WAVE", good.left(8) + QByteArray("AVI ") + good.mid(12), "not a WAV file"},
      {"header cut short", good.left(10), "not a WAV file"},
      {"fmt cut short in its fields", cutInFmt, "format chunk is cut short"},
      {"fmt chunk below 16 bytes", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 16).left(14)), Chunk("data", data)}),
       "shorter than 16 bytes"},
      {"no fmt", Riff({Chunk("data", data)}), "no format chunk"},
      {"no data", Riff({fmtMono}), "no data chunk"},
      {"extensible, sub-format not PCM", Riff({Chunk("fmt ", FmtBody(0xFFFE, 2, 44100, 16, 24)), Chunk("data", data)}),
       "not integer PCM"},
      {"extensible float", Riff({Chunk("fmt ", ExtensibleFmtBody(2, 44100, 32, 32, SUBFORMAT_FLOAT)), Chunk("data", data)}),
       "not integer PCM"},
      {"extensible 24-bit PCM", Riff({Chunk("fmt ", ExtensibleFmtBody(2, 44100, 24, 24, SUBFORMAT_PCM)),
                                      Chunk("data", data)}),
       "24-bit"},
      {"extensible chunk without its extension", Riff({Chunk("fmt ", FmtBody(0xFFFE, 1, 44100, 16)), Chunk("data", data)}),
       "not integer PCM"},
      {"8-bit", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 8)), Chunk("data", data)}), "8-bit"},
      {"24-bit", Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 24)), Chunk("data", data)}), "24-bit"},
      {"float", Riff({Chunk("fmt ", FmtBody(3, 1, 44100, 32)), Chunk("data", data)}), "not integer PCM (format 3)"},
      {"float tag with 16 bits", Riff({Chunk("fmt ", FmtBody(3, 1, 44100, 16)), Chunk("data", data)}), "format 3"},
      {"three channels", Riff({Chunk("fmt ", FmtBody(1, 3, 44100, 16)), Chunk("data", data)}), "3 channels"},
      {"no channels", Riff({Chunk("fmt ", FmtBody(1, 0, 44100, 16)), Chunk("data", data)}), "0 channels"},
      // Rates that would make a 0.1 s sound last no time or over an hour.
      {"rate 0 Hz", Riff({fmtRate(0), Chunk("data", data)}), "sample rate of 0 Hz"},
      {"rate 1 Hz", Riff({fmtRate(1), Chunk("data", data)}), "sample rate of 1 Hz"},
      {"rate 7999 Hz", Riff({fmtRate(7999), Chunk("data", data)}), "outside 8000 to 192000 Hz"},
      {"rate 192001 Hz", Riff({fmtRate(192001), Chunk("data", data)}), "192001 Hz"},
      {"rate 4294967295 Hz", Riff({fmtRate(4294967295u), Chunk("data", data)}), "4294967295 Hz"},
      {"data of one byte", Riff({fmtMono, Chunk("data", QByteArray(1, 'x'))}), "holds no samples"},
      {"data of no bytes", Riff({fmtMono, Chunk("data", QByteArray())}), "holds no samples"},
      {"data claims 2 bytes more than the file", Riff({fmtMono, Chunk("data", data, data.size() + 2)}),
       "more bytes than the file holds"},
      {"data claims nearly 4 GiB", Riff({fmtMono, Chunk("data", data, 0xFFFFFFF0u)}), "more bytes than the file"},
      {"huge data before fmt", Riff({Chunk("data", data, 0x7FFFFFFFu), fmtMono}), "no format chunk"},
      {"huge chunk before fmt", Riff({Chunk("JUNK", QByteArray(4, 'j'), 0xFFFFFFFFu), fmtMono, Chunk("data", data)}),
       "no format chunk"},
      {"fmt id in other case", Riff({Chunk("FMT ", FmtBody(1, 1, 44100, 16)), Chunk("data", data)}), "no format chunk"},
  };
  // One player throughout: every refusal must also drop what the previous success loaded.
  TPlayerContext player;
  // Before each case, the good file is loaded with rate and gain changed and playback started.
  // Each refusal is thereby shown to reset them.
  const QString goodFile = WriteTemp(good);
  for (const TRefuseCase &c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(player.LoadWav(goodFile));
    player.SetPlaybackRate(1.5);
    player.SetOutputGain(0.5);
    player.Start();
    const QString file = WriteTemp(c.Bytes);
    QString reason;
    EXPECT_FALSE(player.LoadWav(file, &reason));
    EXPECT_TRUE(reason.contains(QString::fromUtf8(c.Why))) << reason.toStdString();
    // The header check that the import asks gives the same verdict and reason.
    QString checked;
    EXPECT_FALSE(CanPlayWavFile(file, checked));
    // The check must give the very same reason text as the loader, not just a refusal.
    EXPECT_EQ(checked, reason);
    EXPECT_FALSE(player.GetIsLoaded());
    EXPECT_FALSE(player.GetIsPlaying());
    EXPECT_EQ(player.BufferPtr(), nullptr);
    EXPECT_EQ(player.FramesTotal(), 0u);
    EXPECT_EQ(player.GetFramePos(), 0u);
    // A refused load returns rate and gain to 1.0 and the frame position to 0.
    EXPECT_EQ(player.PlaybackRate(), 1.0);
    EXPECT_EQ(player.OutputGain(), 1.0);
    EXPECT_EQ(player.FileName(), goodFile); // a failed load keeps the old name
  }
}

// ru_maxrss is the process's peak resident size, which on Linux is in KiB. It only ever rises, so
// a difference taken around a load is the peak that load added.
long PeakResidentKiB()
{
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

TEST(WavLoader, HugeStatedSizesAreRefusedBeforeAnyAllocation)
{
  // Two claims of gigabytes that the header alone refuses; sizing the buffer first would
  // zero-fill the claim and raise the peak memory (the sparse one also reads for seconds):
  // 2 GiB in a file of a few dozen bytes, and nearly 4 GiB in a sparse file that really is
  // 4 GiB long but takes a few KiB of disk.
  const QString beyond = WriteTemp(Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16)),
                                         Chunk("data", SampleBytes(SAMPLES), 0x7FFFFFF0u)}));
  const QByteArray header = Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16))}) + QByteArray("data") + Le32(0xFFFFFFF0u);
  QByteArray sparseHeader = header;
  sparseHeader.replace(4, 4, Le32(0xFFFFFFF0u + static_cast<std::uint32_t>(header.size()) - 8));
  const QString sparse = WriteTemp(sparseHeader);
  // truncate extends the file with a hole, so its length matches the stated data size while little
  // disk is used. Only the length of the sound can then refuse the file.
  ASSERT_EQ(truncate(QFile::encodeName(sparse).constData(), header.size() + 0xFFFFFFF0LL), 0);

  for (const auto &[file, why] : {std::pair{beyond, "more bytes than the file holds"}, std::pair{sparse, "3 hours"}}) {
    SCOPED_TRACE(why);
    const long before = PeakResidentKiB();
    TPlayerContext player;
    QString reason;
    EXPECT_FALSE(player.LoadWav(file, &reason));
    EXPECT_TRUE(reason.contains(QString::fromUtf8(why))) << reason.toStdString();
    // 256 × 1024 KiB allows at most 256 MiB of added peak memory.
    EXPECT_LT(PeakResidentKiB() - before, 256 * 1024) << "KiB of peak memory added by a refused load";
  }
}

TEST(WavLoader, MissingOrIrregularFilesAreRefusedAndUnopenableOnesRaise)
{
  TPlayerContext player;
  QString reason;
  // A missing file is refused with a reason rather than an exception, and the header check gives
  // the same text.
  const QString missing = NewTempFolder() + QStringLiteral("/missing.wav");
  EXPECT_FALSE(player.LoadWav(missing, &reason));
  EXPECT_EQ(reason, QStringLiteral("The file \"%1\" does not exist.").arg(missing));
  EXPECT_FALSE(CanPlayWavFile(missing, reason));
  EXPECT_EQ(reason, QStringLiteral("The file \"%1\" does not exist.").arg(missing));

  const QString good = WriteTemp(Pcm16Wav(SAMPLES, 1, 44100));
  ASSERT_TRUE(player.LoadWav(good));
  // Only regular files are read: a folder or a named pipe (which would keep the reader
  // waiting for a writer) is refused at once, and so by the header check.
  const QString folder = NewTempFolder() + QStringLiteral("/folder.wav");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString pipe = NewTempFolder() + QStringLiteral("/pipe.wav");
  // The pipe has no writer, so opening it for reading would wait. It must be refused before any
  // open.
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  for (const QString &file : {folder, pipe}) {
    SCOPED_TRACE(file.toStdString());
    EXPECT_FALSE(player.LoadWav(file, &reason));
    EXPECT_EQ(reason, QStringLiteral("\"%1\" is not a regular file.").arg(file));
    EXPECT_FALSE(CanPlayWavFile(file, reason));
    EXPECT_EQ(reason, QStringLiteral("\"%1\" is not a regular file.").arg(file));
  }
  // A name that exists but cannot be opened (a loop of links holds for root too) raises.
  const QString loop = NewTempFolder() + QStringLiteral("/loop.wav");
  // The link points at itself, so opening it fails even though the name exists. Loading throws
  // ETarvoError and leaves the player empty, while the header check answers false with a reason
  // instead of throwing.
  ASSERT_TRUE(QFile::link(loop, loop));
  EXPECT_THROW(player.LoadWav(loop), ETarvoError);
  EXPECT_FALSE(player.GetIsLoaded());
  EXPECT_EQ(player.BufferPtr(), nullptr);
  EXPECT_FALSE(CanPlayWavFile(loop, reason));
  EXPECT_TRUE(reason.startsWith(QStringLiteral("Cannot open file"))) << reason.toStdString();
}

} // namespace
