#include "uSilentOutput.h"

#include <algorithm>
#include <chrono>

namespace tarvo {

TSilentOutput::TSilentOutput(PaStreamCallback *ACallback, void *AUserData, double ASampleRate, int AChannels,
                             unsigned long AFramesPerBuffer)
    : FCallback(ACallback), FUserData(AUserData), FSampleRate(ASampleRate > 0 ? ASampleRate : 44100.0),
      FFramesPerBuffer(std::max(1UL, AFramesPerBuffer)),
      FBuffer(static_cast<std::size_t>(FFramesPerBuffer) * static_cast<std::size_t>(std::max(1, AChannels)))
{
  FThread = std::thread([this] { Run(); });
}

TSilentOutput::~TSilentOutput()
{
  FStop.store(true);
  if (FThread.joinable())
    FThread.join();
}

void TSilentOutput::Run()
{
  using TClock = std::chrono::steady_clock;
  // Blocks are due on a fixed grid from the start, so the pace holds over hours whatever
  // each wake-up costs; a late wake-up catches up at once, as a sound card's buffer would.
  const auto start = TClock::now();
  const double blockSec = static_cast<double>(FFramesPerBuffer) / FSampleRate;
  for (std::uint64_t block = 1; !FStop.load(); ++block) {
    std::this_thread::sleep_until(start + std::chrono::duration_cast<TClock::duration>(
                                              std::chrono::duration<double>(blockSec * static_cast<double>(block))));
    if (FStop.load())
      break;
    if (FCallback != nullptr)
      FCallback(nullptr, FBuffer.data(), FFramesPerBuffer, nullptr, 0, FUserData);
  }
}

} // namespace tarvo
