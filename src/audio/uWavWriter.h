#pragma once
// The program's own WAV writer: 16-bit integer PCM behind the canonical 44-byte header and
// nothing else, the form the WAV loader reads back.

#include <QString>
#include <cstdint>

namespace tarvo {

// The header as it lies in the file: little-endian, the fields packed one after another.
struct TWaveHeader {
  char RIFF[4];                 // "RIFF"
  std::uint32_t FileSizeMinus8; // data size + 36
  char WAVE[4];                 // "WAVE"
  char Fmt[4];                  // "fmt "
  std::uint32_t FmtSize;        // 16
  std::uint16_t AudioFormat;    // 1: integer PCM
  std::uint16_t NumChannels;
  std::uint32_t SampleRate;     // Hz
  std::uint32_t ByteRate;       // channels x 2 x rate
  std::uint16_t BlockAlign;     // channels x 2
  std::uint16_t BitsPerSample;  // 16
  char DataID[4];               // "data"
  std::uint32_t DataSize;       // sample bytes that follow
};
static_assert(sizeof(TWaveHeader) == 44, "the WAV header has no padding");

// The header for ADataSize sample bytes (a negative size counts as 0), its numbers in the
// machine's own byte order.
TWaveHeader MakeWaveHeader(std::int32_t ADataSize, std::int32_t ASampleRate, std::uint16_t AChannels);

// Writes AFileName: the header, then the ADataSize bytes of AData when the size is > 0
// (interleaved signed 16-bit samples, little-endian).
// The file is written beside its final name and renamed over it only once it is complete,
// so an existing file is replaced whole or not at all. Throws ETarvoError naming the file
// when it cannot be created or written.
void WritePCM16WavFile(const QString &AFileName, const void *AData, std::int32_t ADataSize, std::int32_t ASampleRate,
                       std::uint16_t AChannels);

} // namespace tarvo
