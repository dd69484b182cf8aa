#include "uWavLoader.h"

#include <QtEndian>
#include <bit>
#include <new>

namespace tarvo {

namespace {

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;

// Each reader returns true only when all its bytes arrived.
bool ReadBytes(QIODevice &AStream, char *AData, qint64 ACount)
{
  qint64 done = 0;
  while (done < ACount) {
    const qint64 got = AStream.read(AData + done, ACount - done);
    if (got <= 0)
      return false;
    done += got;
  }
  return true;
}

bool ReadFourCC(QIODevice &AStream, QByteArray &ACode)
{
  char bytes[4];
  if (!ReadBytes(AStream, bytes, 4))
    return false;
  ACode = QByteArray(bytes, 4);
  return true;
}

bool ReadU32(QIODevice &AStream, std::uint32_t &AValue)
{
  uchar bytes[4];
  if (!ReadBytes(AStream, reinterpret_cast<char *>(bytes), 4))
    return false;
  AValue = qFromLittleEndian<quint32>(bytes);
  return true;
}

bool ReadU16(QIODevice &AStream, std::uint16_t &AValue)
{
  uchar bytes[2];
  if (!ReadBytes(AStream, reinterpret_cast<char *>(bytes), 2))
    return false;
  AValue = qFromLittleEndian<quint16>(bytes);
  return true;
}

struct TWavFormat {
  std::uint16_t FormatTag = 0;
  std::uint16_t Channels = 0;
  std::uint32_t SampleRate = 0;
  std::uint32_t ByteRate = 0;
  std::uint16_t BlockAlign = 0;
  std::uint16_t BitsPerSample = 0;
};

// The six fields in file order; false when the chunk is cut short.
bool ReadFormatFields(QIODevice &AStream, TWavFormat &AFormat)
{
  return ReadU16(AStream, AFormat.FormatTag) && ReadU16(AStream, AFormat.Channels) &&
         ReadU32(AStream, AFormat.SampleRate) && ReadU32(AStream, AFormat.ByteRate) &&
         ReadU16(AStream, AFormat.BlockAlign) && ReadU16(AStream, AFormat.BitsPerSample);
}

bool ReadWavInto(QIODevice &AStream, TWavPcm16 &AOut)
{
  if (!AStream.isOpen() || !AStream.isReadable() || AStream.isSequential() || !AStream.seek(0))
    return false;
  const qint64 fileSize = AStream.size();

  QByteArray code;
  std::uint32_t riffSize = 0;
  if (!ReadFourCC(AStream, code) || code != "RIFF" || !ReadU32(AStream, riffSize) ||
      !ReadFourCC(AStream, code) || code != "WAVE")
    return false;

  // Positions are tracked here, not by seeking past the end: a chunk size may point
  // anywhere up to 4 GiB beyond the file.
  qint64 pos = 12;
  bool fmtSeen = false;
  bool dataSeen = false;
  qint64 dataPos = 0;
  qint64 dataSize = 0;
  TWavFormat format;
  while (pos + 8 <= fileSize) {
    std::uint32_t chunkSize = 0;
    if (!AStream.seek(pos) || !ReadFourCC(AStream, code) || !ReadU32(AStream, chunkSize))
      break;
    pos += 8;
    if (code == "fmt ") {
      if (chunkSize < 16 || !ReadFormatFields(AStream, format))
        return false;
      fmtSeen = true;
    } else if (code == "data") {
      dataSeen = true;
      dataPos = pos;
      dataSize = chunkSize;
    }
    pos += chunkSize;
    if (chunkSize % 2 != 0)
      pos += 1; // pad byte
    if (fmtSeen && dataSeen)
      break;
  }

  if (!fmtSeen || !dataSeen || format.FormatTag != WAVE_FORMAT_PCM || format.BitsPerSample != 16 ||
      format.Channels < 1 || format.Channels > 2)
    return false;
  const qint64 sampleCount = dataSize / 2;
  // The size stated in the header is checked against the file before anything is allocated.
  if (sampleCount == 0 || dataPos + dataSize > fileSize)
    return false;
  if (!AStream.seek(dataPos))
    return false;

  std::vector<std::int16_t> samples;
  try {
    samples.resize(static_cast<std::size_t>(sampleCount));
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (!ReadBytes(AStream, reinterpret_cast<char *>(samples.data()), sampleCount * 2))
    return false;
  if constexpr (std::endian::native != std::endian::little) {
    for (std::int16_t &s : samples)
      s = qFromLittleEndian(s);
  }

  AOut.Samples = std::move(samples);
  AOut.SampleRate = format.SampleRate;
  AOut.Channels = format.Channels;
  return true;
}

} // namespace

bool ReadWavPcm16(QIODevice &AStream, TWavPcm16 &AOut)
{
  AOut = TWavPcm16();
  return ReadWavInto(AStream, AOut);
}

} // namespace tarvo
