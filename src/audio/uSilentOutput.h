#pragma once
// An output that plays nowhere: a thread of its own calls an output stream's callback at the
// pace of a sound card and drops what it writes.
//
// A preview that must not be heard (the station is on air through the only output it could
// use) runs on one, so its players, positions and ends move on as they would on a device:
// the presenter can record and save while hearing nothing of the preview. The callback gets
// no stream timing (null), as from a sound library that gives none.

#include "uSoundLibrary.h"

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

namespace tarvo {

class TSilentOutput {
public:
  // Calls ACallback (with AUserData) for AFramesPerBuffer frames of AChannels 16-bit samples
  // every AFramesPerBuffer / ASampleRate seconds, from now until destruction.
  TSilentOutput(PaStreamCallback *ACallback, void *AUserData, double ASampleRate, int AChannels,
                unsigned long AFramesPerBuffer);
  // Returns after the callback's last buffer.
  ~TSilentOutput();
  TSilentOutput(const TSilentOutput &) = delete;
  TSilentOutput &operator=(const TSilentOutput &) = delete;

private:
  void Run();

  PaStreamCallback *FCallback;
  void *FUserData;
  double FSampleRate;
  unsigned long FFramesPerBuffer;
  std::vector<std::int16_t> FBuffer; // taken once: the callback's output, never heard
  std::atomic<bool> FStop{false};
  std::thread FThread;
};

} // namespace tarvo
