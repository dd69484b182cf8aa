#pragma once
// WAV file bytes made in a test: canonical files and deliberately odd or damaged layouts
// (chunks in any order, stated sizes that lie, pad bytes). Header-only, so fuzz targets and
// benchmarks use it too.

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

namespace tarvo::test {

inline QByteArray Le16(std::uint16_t AValue)
{
  QByteArray b(2, '\0');
  b[0] = static_cast<char>(AValue & 0xFF);
  b[1] = static_cast<char>(AValue >> 8);
  return b;
}

inline QByteArray Le32(std::uint32_t AValue)
{
  return Le16(static_cast<std::uint16_t>(AValue & 0xFFFF)) + Le16(static_cast<std::uint16_t>(AValue >> 16));
}

// The body of an "fmt " chunk: the six fields, then AExtraBytes zero bytes (an 18-byte
// chunk carries a 2-byte extension size).
inline QByteArray FmtBody(std::uint16_t AFormatTag, std::uint16_t AChannels, std::uint32_t ASampleRate,
                          std::uint16_t ABits, int AExtraBytes = 0)
{
  const std::uint16_t blockAlign = static_cast<std::uint16_t>(AChannels * ((ABits + 7) / 8));
  return Le16(AFormatTag) + Le16(AChannels) + Le32(ASampleRate) + Le32(ASampleRate * blockAlign) +
         Le16(blockAlign) + Le16(ABits) + QByteArray(AExtraBytes, '\0');
}

// The sub-format GUIDs of the extensible format chunk, as they lie in the file.
inline const QByteArray SUBFORMAT_PCM =
    QByteArray::fromHex("0100000000001000800000aa00389b71");
inline const QByteArray SUBFORMAT_FLOAT =
    QByteArray::fromHex("0300000000001000800000aa00389b71");

// The body of an extensible ("WAVE_FORMAT_EXTENSIBLE") format chunk: the six fields with the
// tag 0xFFFE, an extension of 22 bytes (valid bits, channel mask, sub-format).
inline QByteArray ExtensibleFmtBody(std::uint16_t AChannels, std::uint32_t ASampleRate, std::uint16_t ABits,
                                    std::uint16_t AValidBits, const QByteArray &ASubFormat)
{
  return FmtBody(0xFFFE, AChannels, ASampleRate, ABits).left(16) + Le16(22) + Le16(AValidBits) +
         Le32(AChannels == 1 ? 0x4u : 0x3u) + ASubFormat;
}

// One chunk: identifier, stated size (the body's unless given), body, and the pad byte an
// odd-sized body needs (unless APad is false).
inline QByteArray Chunk(const char *AId, const QByteArray &ABody, std::optional<std::uint32_t> AStatedSize = {},
                        bool APad = true)
{
  QByteArray b = QByteArray(AId, 4) + Le32(AStatedSize.value_or(static_cast<std::uint32_t>(ABody.size()))) + ABody;
  if (APad && ABody.size() % 2 != 0)
    b.append('\0');
  return b;
}

// "RIFF", the size of what follows, "WAVE", then the chunks as given.
inline QByteArray Riff(const QList<QByteArray> &AChunks)
{
  QByteArray body("WAVE");
  for (const QByteArray &c : AChunks)
    body += c;
  return QByteArray("RIFF") + Le32(static_cast<std::uint32_t>(body.size())) + body;
}

inline QByteArray SampleBytes(const std::vector<std::int16_t> &ASamples)
{
  QByteArray b;
  for (const std::int16_t s : ASamples)
    b += Le16(static_cast<std::uint16_t>(s));
  return b;
}

// A canonical 16-bit PCM file of interleaved samples.
inline QByteArray Pcm16Wav(const std::vector<std::int16_t> &ASamples, int AChannels, std::uint32_t ASampleRate)
{
  return Riff({Chunk("fmt ", FmtBody(1, static_cast<std::uint16_t>(AChannels), ASampleRate, 16)),
               Chunk("data", SampleBytes(ASamples))});
}

// Interleaved stereo sine tones: AFrames frames at ASampleRate, each channel with its own
// frequency (Hz) and amplitude (sample units).
inline std::vector<std::int16_t> StereoTone(int AFrames, double ASampleRate, double ALeftHz, double ALeftAmp,
                                            double ARightHz, double ARightAmp)
{
  std::vector<std::int16_t> s(static_cast<std::size_t>(AFrames) * 2);
  for (int f = 0; f < AFrames; ++f) {
    const double t = f / ASampleRate;
    s[2 * f] = static_cast<std::int16_t>(std::lrint(ALeftAmp * std::sin(2 * std::numbers::pi * ALeftHz * t)));
    s[2 * f + 1] = static_cast<std::int16_t>(std::lrint(ARightAmp * std::sin(2 * std::numbers::pi * ARightHz * t)));
  }
  return s;
}

inline bool WriteBytes(const QString &AFileName, const QByteArray &ABytes)
{
  QFile f(AFileName);
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(ABytes) == ABytes.size();
}

// The whole file, or nothing when it cannot be read.
inline QByteArray ReadBytes(const QString &AFileName)
{
  QFile f(AFileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace tarvo::test
