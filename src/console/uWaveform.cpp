/*
 * Reduces interleaved 16-bit samples to one vertical min-to-max line per pixel column, and
 * converts between frame numbers and x positions for the playhead and for clicks in the same box.
 */
#include "uWaveform.h"

#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

std::vector<TWaveformLine> WaveformLines(const std::int16_t *ASamples, std::size_t AFrames, int AChannels, int AWidth,
                                         int AHeight)
{
  std::vector<TWaveformLine> lines;
  if (ASamples == nullptr || AFrames == 0 || AChannels <= 0 || AWidth < 3 || AHeight < 3)
    return lines;
  const std::size_t total = AFrames * static_cast<std::size_t>(AChannels);
  // For example, 1000 frames of 2 channels in a 400-pixel box give 2000 samples and 5 per column.
  // 30 samples in 400 pixels give 1 per column, and the loop stops at column 30.
  const std::size_t perColumn = std::max<std::size_t>(1, total / static_cast<std::size_t>(AWidth));
  const int centre = AHeight / 2;
  // With a height of 100 the scale is 48 / 32768, so sample 32767 lands about 48 pixels above the
  // centre, at y 2.
  const double scale = (AHeight * 0.5 - 2) / 32768.0;
  lines.reserve(static_cast<std::size_t>(AWidth));
  for (int x = 0; x < AWidth; ++x) {
    const std::size_t first = static_cast<std::size_t>(x) * perColumn;
    if (first >= total)
      break;
    const std::size_t last = std::min(total, first + perColumn);
    // A plain reduction, which the compiler turns into vector instructions: a long file is
    // read at memory speed.
    std::int16_t lo = ASamples[first];
    std::int16_t hi = ASamples[first];
    for (std::size_t i = first + 1; i < last; ++i) {
      lo = std::min(lo, ASamples[i]);
      hi = std::max(hi, ASamples[i]);
    }
    // The largest sample gives Top because y grows downwards.
    lines.push_back({x, centre - static_cast<int>(RoundHalfEven(hi * scale)),
                     centre - static_cast<int>(RoundHalfEven(lo * scale))});
  }
  return lines;
}

int WaveformPlayheadX(std::uint32_t AFrame, std::uint32_t AFrames, int AWidth)
{
  if (AFrames == 0 || AWidth <= 0)
    return -1;
  return static_cast<int>(RoundHalfEven(static_cast<double>(AWidth - 1) * AFrame / AFrames));
}

std::uint32_t WaveformClickFrame(int AX, int AWidth, std::uint32_t AFrames)
{
  if (AWidth <= 0)
    return 0;
  // A negative AX clamps to frame 0, and an AX past the width clamps to AFrames.
  const double frame = RoundHalfEven(static_cast<double>(AX) / AWidth * AFrames);
  return static_cast<std::uint32_t>(std::clamp(frame, 0.0, static_cast<double>(AFrames)));
}

} // namespace tarvo
