// The WAV loader on arbitrary bytes: it must refuse (saying why) or load without reading
// outside the input, without asking for memory the input cannot back, and a loaded sound
// must mix safely at any rate into mono and stereo.

#include "FuzzSeeds.h"
#include "WavBytes.h"
#include "uPlayerContext.h"
#include "uWavFile.h"

#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>

using namespace tarvo;
using namespace tarvo::test;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  const QByteArray data = SampleBytes({0, 1000, -1000, 32767, -32768, 7, 8, 9});
  const QByteArray fmtMono = Chunk("fmt ", FmtBody(1, 1, 44100, 16));
  const QByteArray fmtStereo = Chunk("fmt ", FmtBody(1, 2, 48000, 16, 2));
  tarvo::fuzz::WriteFuzzSeeds({
      Riff({fmtMono, Chunk("data", data)}),
      Riff({fmtStereo, Chunk("LIST", QByteArray("INFOabc")), Chunk("data", data)}),
      Riff({Chunk("data", data), fmtMono}),
      Riff({fmtMono, Chunk("data", data, 0x7FFFFFF0u)}),
      Riff({Chunk("fmt ", FmtBody(0xFFFE, 2, 44100, 16, 24)), Chunk("data", data)}),
      Riff({fmtStereo, Chunk("data", SampleBytes({1, 2, 3}))}),
      Riff({Chunk("fmt ", ExtensibleFmtBody(2, 44100, 16, 16, SUBFORMAT_PCM)), Chunk("data", data)}),
      Riff({Chunk("fmt ", FmtBody(1, 1, 4294967295u, 16)), Chunk("data", data)}),
  });
  return 0;
}

namespace {

QString ScratchFile()
{
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-fuzz-XXXXXX"));
  return dir.path() + QStringLiteral("/input.wav");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize)
{
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
  QByteArray copy = bytes;
  QBuffer buffer(&copy);
  buffer.open(QIODevice::ReadOnly);
  TWavPcm16 wav;
  QString reason;
  const bool loaded = ReadWavPcm16(buffer, wav, &reason);
  if (!loaded) {
    if (reason.isEmpty())
      std::abort(); // every refusal says why
    return 0;
  }
  if (wav.Channels < 1 || wav.Channels > 2 || wav.Samples.empty() || wav.Samples.size() * 2 > ASize ||
      wav.SampleRate < WAV_MIN_SAMPLE_RATE || wav.SampleRate > WAV_MAX_SAMPLE_RATE)
    std::abort();

  // The same bytes through a player, mixed at a rate taken from the input.
  QFile file(ScratchFile());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
    return 0;
  file.close();
  TPlayerContext player;
  if (!player.LoadWav(ScratchFile()))
    std::abort(); // the file loader must agree with the stream loader
  QString checked;
  if (!CanPlayWavFile(ScratchFile(), checked))
    std::abort(); // and so must the header check
  player.SetPlaybackRate(0.25 + (AData[ASize - 1] % 16) * 0.25);
  player.Start();
  std::int32_t mix[256 * 2] = {};
  for (int block = 0; block < 4 && player.GetIsPlaying(); ++block) {
    player.MixInto(mix, 2, 256, 44100);
    player.MixInto(std::span<std::int32_t>(mix, 256), 1, 256, 48000);
  }
  if (player.GetFramePos() > player.FramesTotal())
    std::abort();
  return 0;
}
