#pragma once
// Reader of uncompressed WAV files: 16-bit integer PCM (the plain format tag, or the
// extensible one with a PCM sub-format), one or two channels, 8000 to 192000 Hz.
// Everything else is refused with a sentence that says why, and so is any file whose header
// promises more than the file holds or more than a station ever plays: sizes are checked
// before a sample buffer is allocated, so a damaged, hostile or sparse file can neither read
// past the end nor ask for gigabytes.

#include <QIODevice>
#include <QString>
#include <cstdint>
#include <vector>

namespace tarvo {

inline constexpr std::uint32_t WAV_MIN_SAMPLE_RATE = 8000;   // Hz
inline constexpr std::uint32_t WAV_MAX_SAMPLE_RATE = 192000; // Hz
// The longest sound the player takes: 3 hours of 16-bit stereo at 48000 Hz.
inline constexpr qint64 WAV_MAX_DATA_BYTES = 3LL * 3600 * 48000 * 2 * 2;

struct TWavPcm16 {
  // All samples, frame after frame, channel within frame (little-endian order undone).
  std::vector<std::int16_t> Samples;
  double SampleRate = 0; // Hz, as the file states it
  int Channels = 0;      // 1 or 2
};

// Reads the WAV held by AStream (open for reading, random access) from its beginning.
// Chunks may come in any order and odd-sized chunks carry their pad byte; the first "fmt "
// and "data" chunks count (a later "fmt " before "data" replaces an earlier one). A trailing
// odd byte of the data is ignored. Returns false, with AOut emptied and AReason (when given)
// saying why, for anything refused: not RIFF/WAVE, a header or format chunk cut short, no
// "fmt " or "data", a format other than 16-bit integer PCM, 0 or more than 2 channels, a
// sample rate outside 8000..192000 Hz, fewer than 2 data bytes, a data chunk that claims more
// bytes than the file holds or more than WAV_MAX_DATA_BYTES, or sample memory that cannot
// be had.
bool ReadWavPcm16(QIODevice &AStream, TWavPcm16 &AOut, QString *AReason = nullptr);

// Whether ReadWavPcm16 would take the WAV held by AStream, from its header alone (the samples
// are not read); when not, AReason (when given) says why, as ReadWavPcm16 would.
bool CheckWavPcm16(QIODevice &AStream, QString *AReason = nullptr);

} // namespace tarvo
