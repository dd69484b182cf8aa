#pragma once
// The picture of a loaded sound in a player slot's waveform box: one vertical line per pixel
// column from the smallest to the largest sample of that column's share of the file (all
// channels together), and the playhead.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarvo {

struct TWaveformLine {
  int X;
  int Top;    // y of the largest sample
  int Bottom; // y of the smallest sample (Bottom >= Top)
};

// Lines for a box of AWidth x AHeight pixels (nothing below 3 x 3 or without samples). Each
// column takes (frames x channels) div width interleaved samples, at least one; columns past
// the end of the sound get no line. y = height div 2 - Round(sample x (height x 0.5 - 2) /
// 32768).
std::vector<TWaveformLine> WaveformLines(const std::int16_t *ASamples, std::size_t AFrames, int AChannels, int AWidth,
                                         int AHeight);

// x of the playhead: Round((width - 1) x frame / frames); -1 without frames or width.
int WaveformPlayheadX(std::uint32_t AFrame, std::uint32_t AFrames, int AWidth);

// The frame a click at AX of a box AWidth wide seeks to: Round(x / width x frames), within
// the sound.
std::uint32_t WaveformClickFrame(int AX, int AWidth, std::uint32_t AFrames);

} // namespace tarvo
