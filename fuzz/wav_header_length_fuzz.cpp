// The length of a WAV file read from its header, on arbitrary bytes: it must answer -1 or a
// length the bytes can back (never more data than the file holds), and never read outside
// the file.

#include "FuzzSeeds.h"
#include "WavBytes.h"
#include "uMediaTools.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>

using namespace tarvo;
using namespace tarvo::test;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  const QByteArray data = SampleBytes({0, 1000, -1000, 32767, -32768, 7, 8, 9});
  tarvo::fuzz::WriteFuzzSeeds({
      Riff({Chunk("fmt ", FmtBody(1, 1, 44100, 16)), Chunk("data", data)}),
      Riff({Chunk("fmt ", FmtBody(1, 2, 48000, 24, 2)), Chunk("LIST", QByteArray("INFOabc")), Chunk("data", data)}),
      Riff({Chunk("data", data), Chunk("fmt ", FmtBody(1, 1, 44100, 16))}),
      Riff({Chunk("fmt ", FmtBody(1, 1, 1, 16)), Chunk("data", data, 0xFFFFFFFFu)}),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize)
{
  static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/tarvo-fuzz-XXXXXX"));
  const QString name = dir.path() + QStringLiteral("/input.wav");
  QFile file(name);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(reinterpret_cast<const char *>(AData), static_cast<qint64>(ASize)) != static_cast<qint64>(ASize))
    return 0;
  file.close();
  const std::int64_t ms = WavHeaderDurationMs(name);
  // At least one byte per second of sound: no answer may exceed the file's size in seconds.
  if (ms < -1 || (ms >= 0 && ms > static_cast<std::int64_t>(ASize) * 1000))
    std::abort();
  return 0;
}
