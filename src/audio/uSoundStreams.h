#pragma once
// What the voice-track preview and the recorder share when they open and close a stream of
// the sound library: every stream is 16-bit with 0.05 s suggested latency and no host data.

#include "uSoundLibrary.h"

#include <mutex>

namespace tarvo {

inline constexpr double STREAM_SUGGESTED_LATENCY = 0.05; // seconds
inline constexpr unsigned long STREAM_FRAMES_PER_BUFFER = 256;

// The parameters of one direction of a 16-bit stream on ADevice with AChannels channels.
PaStreamParameters Int16StreamParameters(PaDeviceIndex ADevice, int AChannels);

// Stops, then closes AStream; errors of either step are ignored, since a stream that will
// not stop or close leaves nothing to undo. Returns after the callback's last buffer.
void StopAndCloseStreamQuietly(PaStream *AStream);

// Stops and closes the stream whose handle AStream is guarded by ACrit: the handle is read
// under the lock, the stream stopped and closed without it (stopping waits for a callback
// that may take that lock), then the handle is cleared under it again.
void CloseGuardedStream(std::mutex &ACrit, PaStream *&AStream);

} // namespace tarvo
