#include "uWavLoader.h"

#include "uSoundMemory.h"

#include <QtEndian>
#include <bit>
#include <cstring>
#include <new>

namespace tarvo {

namespace {

constexpr std::uint16_t WAVE_FORMAT_PCM = 1;
constexpr std::uint16_t WAVE_FORMAT_EXTENSIBLE = 0xFFFE;
// The extensible format chunk: the six fields, then the extension size, the valid bits, the
// channel mask and the 16-byte sub-format.
constexpr std::uint32_t EXTENSIBLE_FMT_SIZE = 40;
// KSDATAFORMAT_SUBTYPE_PCM as it lies in the file.
constexpr unsigned char SUBFORMAT_PCM[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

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
  // Extensible chunks only.
  std::uint16_t ValidBits = 0;
  bool PcmSubFormat = false;
};

// The six fields in file order, and for an extensible chunk its valid bits and sub-format;
// false when the chunk is cut short.
bool ReadFormatFields(QIODevice &AStream, std::uint32_t AChunkSize, TWavFormat &AFormat)
{
  AFormat = TWavFormat();
  if (!ReadU16(AStream, AFormat.FormatTag) || !ReadU16(AStream, AFormat.Channels) ||
      !ReadU32(AStream, AFormat.SampleRate) || !ReadU32(AStream, AFormat.ByteRate) ||
      !ReadU16(AStream, AFormat.BlockAlign) || !ReadU16(AStream, AFormat.BitsPerSample))
    return false;
  if (AFormat.FormatTag != WAVE_FORMAT_EXTENSIBLE || AChunkSize < EXTENSIBLE_FMT_SIZE)
    return true;
  std::uint16_t extensionSize = 0;
  std::uint32_t channelMask = 0;
  char subFormat[16];
  if (!ReadU16(AStream, extensionSize) || !ReadU16(AStream, AFormat.ValidBits) || !ReadU32(AStream, channelMask) ||
      !ReadBytes(AStream, subFormat, sizeof subFormat))
    return false;
  AFormat.PcmSubFormat = std::memcmp(subFormat, SUBFORMAT_PCM, sizeof subFormat) == 0;
  return true;
}

// Whether the samples are 16-bit integers the player can mix; AReason says why not.
bool IsPcm16(const TWavFormat &AFormat, QString &AReason)
{
  if (AFormat.FormatTag == WAVE_FORMAT_EXTENSIBLE) {
    // Valid bits of 0 leave the whole 16-bit container valid; fewer are still 16-bit words.
    if (AFormat.PcmSubFormat && AFormat.BitsPerSample == 16 && AFormat.ValidBits <= 16)
      return true;
    AReason = AFormat.PcmSubFormat
                  ? QStringLiteral("The WAV file holds %1-bit samples; only 16-bit PCM plays.").arg(AFormat.BitsPerSample)
                  : QStringLiteral("The WAV file is not integer PCM; only 16-bit PCM plays.");
    return false;
  }
  if (AFormat.FormatTag != WAVE_FORMAT_PCM) {
    AReason = QStringLiteral("The WAV file is not integer PCM (format %1); only 16-bit PCM plays.")
                  .arg(AFormat.FormatTag);
    return false;
  }
  if (AFormat.BitsPerSample != 16) {
    AReason = QStringLiteral("The WAV file holds %1-bit samples; only 16-bit PCM plays.").arg(AFormat.BitsPerSample);
    return false;
  }
  return true;
}

// Where the samples lie and what they are, from the header alone.
struct TWavLayout {
  TWavFormat Format;
  qint64 DataPos = 0;
  qint64 DataBytes = 0; // whole samples only: a trailing odd byte is left out
};

bool Refuse(QString &AReason, const QString &AText)
{
  AReason = AText;
  return false;
}

bool ReadWavLayout(QIODevice &AStream, TWavLayout &ALayout, QString &AReason)
{
  if (!AStream.isOpen() || !AStream.isReadable() || AStream.isSequential() || !AStream.seek(0))
    return Refuse(AReason, QStringLiteral("The file cannot be read from its start."));
  const qint64 fileSize = AStream.size();

  QByteArray code;
  std::uint32_t riffSize = 0;
  if (!ReadFourCC(AStream, code) || code != "RIFF" || !ReadU32(AStream, riffSize) ||
      !ReadFourCC(AStream, code) || code != "WAVE")
    return Refuse(AReason, QStringLiteral("The file is not a WAV file (no RIFF/WAVE header)."));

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
      if (chunkSize < 16)
        return Refuse(AReason, QStringLiteral("The WAV format chunk is shorter than 16 bytes."));
      if (!ReadFormatFields(AStream, chunkSize, format))
        return Refuse(AReason, QStringLiteral("The WAV format chunk is cut short."));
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

  if (!fmtSeen)
    return Refuse(AReason, QStringLiteral("The WAV file has no format chunk."));
  if (!dataSeen)
    return Refuse(AReason, QStringLiteral("The WAV file has no data chunk."));
  if (!IsPcm16(format, AReason))
    return false;
  if (format.Channels < 1 || format.Channels > 2)
    return Refuse(AReason, QStringLiteral("The WAV file has %1 channels; only mono and stereo play.").arg(format.Channels));
  // A rate out of this range is a damaged header: it would make a short sound last hours or
  // no time at all.
  if (format.SampleRate < WAV_MIN_SAMPLE_RATE || format.SampleRate > WAV_MAX_SAMPLE_RATE)
    return Refuse(AReason, QStringLiteral("The WAV sample rate of %1 Hz is outside %2 to %3 Hz.")
                               .arg(format.SampleRate)
                               .arg(WAV_MIN_SAMPLE_RATE)
                               .arg(WAV_MAX_SAMPLE_RATE));
  const qint64 dataBytes = dataSize / 2 * 2;
  if (dataBytes == 0)
    return Refuse(AReason, QStringLiteral("The WAV data chunk holds no samples."));
  if (dataPos + dataSize > fileSize)
    return Refuse(AReason, QStringLiteral("The WAV data chunk claims more bytes than the file holds."));
  // A sparse file can state gigabytes that take no room on disk; reading them would.
  if (dataBytes > WAV_MAX_DATA_BYTES)
    return Refuse(AReason, QStringLiteral("The WAV data (%1 bytes) is longer than the 3 hours of stereo at 48 kHz "
                                          "a player takes.")
                               .arg(dataBytes));
  ALayout.Format = format;
  ALayout.DataPos = dataPos;
  ALayout.DataBytes = dataBytes;
  return true;
}

bool ReadWavInto(QIODevice &AStream, TWavPcm16 &AOut, QString &AReason)
{
  TWavLayout layout;
  if (!ReadWavLayout(AStream, layout, AReason))
    return false;
  if (!AStream.seek(layout.DataPos))
    return Refuse(AReason, QStringLiteral("The WAV samples could not be read."));

  // The samples get a mapping of their own, which goes back to the system when they are freed.
  PrepareSoundMemory();
  std::vector<std::int16_t> samples;
  try {
    samples.resize(static_cast<std::size_t>(layout.DataBytes / 2));
  } catch (const std::bad_alloc &) {
    return Refuse(AReason, QStringLiteral("There is not enough memory for the WAV samples."));
  }
  if (!ReadBytes(AStream, reinterpret_cast<char *>(samples.data()), layout.DataBytes))
    return Refuse(AReason, QStringLiteral("The WAV samples could not be read completely."));
  if constexpr (std::endian::native != std::endian::little) {
    for (std::int16_t &s : samples)
      s = qFromLittleEndian(s);
  }

  AOut.Samples = std::move(samples);
  AOut.SampleRate = layout.Format.SampleRate;
  AOut.Channels = layout.Format.Channels;
  return true;
}

} // namespace

bool ReadWavPcm16(QIODevice &AStream, TWavPcm16 &AOut, QString *AReason)
{
  AOut = TWavPcm16();
  QString reason;
  const bool ok = ReadWavInto(AStream, AOut, reason);
  if (AReason != nullptr)
    *AReason = reason;
  return ok;
}

bool CheckWavPcm16(QIODevice &AStream, QString *AReason)
{
  TWavLayout layout;
  QString reason;
  const bool ok = ReadWavLayout(AStream, layout, reason);
  if (AReason != nullptr)
    *AReason = reason;
  return ok;
}

} // namespace tarvo
