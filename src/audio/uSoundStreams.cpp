#include "uSoundStreams.h"

namespace tarvo {

PaStreamParameters Int16StreamParameters(PaDeviceIndex ADevice, int AChannels)
{
  PaStreamParameters p{};
  p.device = ADevice;
  p.channelCount = AChannels;
  p.sampleFormat = paInt16;
  p.suggestedLatency = STREAM_SUGGESTED_LATENCY;
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
}

void StopAndCloseStreamQuietly(PaStream *AStream)
{
  if (AStream == nullptr)
    return;
  ISoundLibrary &lib = SoundLibrary();
  try {
    lib.StopStream(AStream);
  } catch (...) {
  }
  try {
    lib.CloseStream(AStream);
  } catch (...) {
  }
}

void CloseGuardedStream(std::mutex &ACrit, PaStream *&AStream)
{
  PaStream *stream;
  {
    std::lock_guard<std::mutex> lock(ACrit);
    stream = AStream;
  }
  StopAndCloseStreamQuietly(stream);
  std::lock_guard<std::mutex> lock(ACrit);
  AStream = nullptr;
}

} // namespace tarvo
