#include "uWavWriter.h"

#include "uErrors.h"

#include <QSaveFile>
#include <QtEndian>
#include <bit>
#include <cstring>

namespace tarvo {

namespace {

void SetTag(char (&ATag)[4], const char *AText) { std::memcpy(ATag, AText, 4); }

// The header with every number turned little-endian, ready to be written as bytes.
TWaveHeader ToFileOrder(const TWaveHeader &AHeader)
{
  TWaveHeader h = AHeader;
  h.FileSizeMinus8 = qToLittleEndian(h.FileSizeMinus8);
  h.FmtSize = qToLittleEndian(h.FmtSize);
  h.AudioFormat = qToLittleEndian(h.AudioFormat);
  h.NumChannels = qToLittleEndian(h.NumChannels);
  h.SampleRate = qToLittleEndian(h.SampleRate);
  h.ByteRate = qToLittleEndian(h.ByteRate);
  h.BlockAlign = qToLittleEndian(h.BlockAlign);
  h.BitsPerSample = qToLittleEndian(h.BitsPerSample);
  h.DataSize = qToLittleEndian(h.DataSize);
  return h;
}

[[noreturn]] void RaiseWriteError(const QString &AFileName, const QString &AReason)
{
  throw ETarvoError(QStringLiteral("Could not write the WAV file \"%1\": %2").arg(AFileName, AReason));
}

// Samples go to the file as they lie in memory, which is the file's order only here.
static_assert(std::endian::native == std::endian::little, "WAV samples are written in memory order");

} // namespace

TWaveHeader MakeWaveHeader(std::int32_t ADataSize, std::int32_t ASampleRate, std::uint16_t AChannels)
{
  const std::uint32_t dataSize = ADataSize > 0 ? static_cast<std::uint32_t>(ADataSize) : 0;
  const std::uint32_t rate = static_cast<std::uint32_t>(ASampleRate);
  TWaveHeader h{};
  SetTag(h.RIFF, "RIFF");
  h.FileSizeMinus8 = dataSize + 36;
  SetTag(h.WAVE, "WAVE");
  SetTag(h.Fmt, "fmt ");
  h.FmtSize = 16;
  h.AudioFormat = 1;
  h.NumChannels = AChannels;
  h.SampleRate = rate;
  h.ByteRate = static_cast<std::uint32_t>(AChannels) * 2u * rate;
  h.BlockAlign = static_cast<std::uint16_t>(AChannels * 2u);
  h.BitsPerSample = 16;
  SetTag(h.DataID, "data");
  h.DataSize = dataSize;
  return h;
}

void WritePCM16WavFile(const QString &AFileName, const void *AData, std::int32_t ADataSize, std::int32_t ASampleRate,
                       std::uint16_t AChannels)
{
  const std::int32_t dataSize = AData != nullptr && ADataSize > 0 ? ADataSize : 0;
  QSaveFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly))
    RaiseWriteError(AFileName, file.errorString());

  const TWaveHeader header = ToFileOrder(MakeWaveHeader(dataSize, ASampleRate, AChannels));
  bool ok = file.write(reinterpret_cast<const char *>(&header), sizeof header) == static_cast<qint64>(sizeof header);
  if (ok && dataSize > 0)
    ok = file.write(static_cast<const char *>(AData), dataSize) == dataSize;
  if (!ok)
    RaiseWriteError(AFileName, file.errorString());
  if (!file.commit())
    RaiseWriteError(AFileName, file.errorString());
}

} // namespace tarvo
