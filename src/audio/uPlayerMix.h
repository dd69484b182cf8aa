#pragma once
// The mix shared by the output engines (the on-air engine and the voice-track preview):
// their registered players summed in 32 bits and clipped into the device's 16-bit buffer.

#include "uPlayerContext.h"

#include <cstdint>
#include <span>

namespace tarvo {

// Writes AFrameCount frames of AChannels interleaved samples at ASampleRate Hz to AOutput:
// the sum of every non-null player in APlayers, in their order, each entry clipped to
// -32768..32767. AMix is
// the caller's scratch buffer, taken once; blocks longer than it are mixed in pieces, so the
// call allocates nothing. The caller holds the lock that guards APlayers. ABlockFrame is the
// output frame of the block's first frame on the engine's count, which every player is told.
void MixPlayersToPCM16(std::span<TPlayerContext *const> APlayers, std::span<std::int32_t> AMix,
                       std::int16_t *AOutput, int AFrameCount, int AChannels, double ASampleRate,
                       std::uint64_t ABlockFrame);

} // namespace tarvo
