/*
 * Sums every player into a 32-bit scratch mix in pieces no larger than AMix holds, then clips each
 * piece into the 16-bit output.
 */
#include "uPlayerMix.h"

#include <algorithm>

namespace tarvo {

void MixPlayersToPCM16(std::span<TPlayerContext *const> APlayers, std::span<std::int32_t> AMix,
                       std::int16_t *AOutput, int AFrameCount, int AChannels, double ASampleRate,
                       std::uint64_t ABlockFrame)
{
  if (AChannels < 1 || AFrameCount < 1)
    return;
  const int capacityFrames = static_cast<int>(AMix.size() / static_cast<std::size_t>(AChannels));
  if (capacityFrames < 1)
    return;
  // With AMix of 512 entries and 2 channels, 600 frames mix as 256, 256 and 88, and players are
  // told block frames ABlockFrame, +256 and +512.
  for (int done = 0; done < AFrameCount;) {
    const int frames = std::min(AFrameCount - done, capacityFrames);
    const std::size_t n = static_cast<std::size_t>(frames) * AChannels;
    const std::span<std::int32_t> mix = AMix.first(n);
    std::fill(mix.begin(), mix.end(), 0);
    for (TPlayerContext *player : APlayers)
      if (player != nullptr)
        player->MixInto(mix, AChannels, frames, ASampleRate, ABlockFrame + static_cast<std::uint64_t>(done));
    std::int16_t *out = AOutput + static_cast<std::size_t>(done) * AChannels;
    for (std::size_t i = 0; i < n; ++i)
      out[i] = static_cast<std::int16_t>(std::clamp<std::int32_t>(mix[i], -32768, 32767));
    done += frames;
  }
}

} // namespace tarvo
