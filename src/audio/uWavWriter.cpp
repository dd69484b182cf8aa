#include "uWavWriter.h"

#include "uErrors.h"

#include <QSaveFile>
#include <QtEndian>
#include <bit>
#include <cerrno>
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
  // Unbuffered, so a write the system refuses (a full disk) fails here with the system's
  // reason; a buffered write fails only inside commit, which reports "Unknown error".
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    RaiseWriteError(AFileName, file.errorString());

  const TWaveHeader header = ToFileOrder(MakeWaveHeader(dataSize, ASampleRate, AChannels));
  const auto write = [&file, &AFileName](const char *ABytes, qint64 ACount) {
    errno = 0;
    if (file.write(ABytes, ACount) != ACount) {
      // A write cut short (the disk filled up part-way) leaves the file without an error of
      // its own; the reason is the system's, from the write that failed.
      const int err = errno;
      const QString reason = err != 0 ? qt_error_string(err) : file.errorString();
      file.cancelWriting();
      RaiseWriteError(AFileName, reason);
    }
  };
  write(reinterpret_cast<const char *>(&header), sizeof header);
  if (dataSize > 0)
    write(static_cast<const char *>(AData), dataSize);
  if (!file.commit())
    RaiseWriteError(AFileName, file.errorString());
}

} // namespace tarvo
