#pragma once
// Reader of uncompressed WAV files: integer PCM, 16 bits, one or two channels, any rate.
// Everything else is refused, and so is any file whose header promises more than the file
// holds: sizes are checked against the file before a sample buffer is allocated, so a
// damaged or hostile header can neither read past the end nor ask for gigabytes.

#include <QIODevice>
#include <cstdint>
#include <vector>

namespace tarvo {

struct TWavPcm16 {
  // All samples, frame after frame, channel within frame (little-endian order undone).
  std::vector<std::int16_t> Samples;
  double SampleRate = 0; // Hz, as the file states it
  int Channels = 0;      // 1 or 2
};

// Reads the WAV held by AStream (open for reading, random access) from its beginning.
// Chunks may come in any order and odd-sized chunks carry their pad byte; the first "fmt "
// and "data" chunks count (a later "fmt " before "data" replaces an earlier one). A trailing
// odd byte of the data is ignored. Returns false, with AOut emptied, for anything refused:
// not RIFF/WAVE, a header or format chunk cut short, no "fmt " or "data", a format chunk
// below 16 bytes, a format tag other than 1 (PCM), bits other than 16, 0 or more than 2
// channels, fewer than 2 data bytes, a data chunk that claims more bytes than the file
// holds, or sample memory that cannot be had.
bool ReadWavPcm16(QIODevice &AStream, TWavPcm16 &AOut);

} // namespace tarvo
