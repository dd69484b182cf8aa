#pragma once
// What every stream of the sound library shares, for the output engines and the recorder:
// 16-bit samples, 256 frames per buffer, no host data; the way a device is chosen and a stream
// opened and started; and the way one is stopped and closed. The suggested latency is 0.05 s
// unless the stream asks for more (the on-air output does).

#include "uAudioThread.h"
#include "uSoundLibrary.h"

#include <QString>
#include <mutex>

namespace tarvo {

inline constexpr double STREAM_SUGGESTED_LATENCY = 0.05; // seconds
inline constexpr unsigned long STREAM_FRAMES_PER_BUFFER = 256;

// The parameters of one direction of a 16-bit stream on ADevice with AChannels channels.
PaStreamParameters Int16StreamParameters(PaDeviceIndex ADevice, int AChannels,
                                         double ALatency = STREAM_SUGGESTED_LATENCY);

enum class TStreamDirection { Output, Input };

struct TStreamRequest {
  TStreamDirection Direction = TStreamDirection::Output;
  PaDeviceIndex Device = paNoDevice; // negative: the system's default device of the direction
  int Channels = 2;
  // True: a device with fewer channels opens with what it has (the recorder); false: it opens
  // with Channels or not at all.
  bool UpToDeviceChannels = false;
  double SampleRate = 44100;
  double Latency = STREAM_SUGGESTED_LATENCY; // seconds, the sound library's suggested latency
  PaStreamCallback *Callback = nullptr;
  void *UserData = nullptr;
};

struct TOpenedStream {
  PaStream *Stream = nullptr;
  PaDeviceIndex Device = paNoDevice; // the device chosen, also when the open failed
  int Channels = 0;                  // the channels opened
};

// Chooses the device and the channel count for ARequest (AStream's Device and Channels). False
// when no device serves, with AReason saying why in a sentence for the log.
bool ChooseStreamDevice(const TStreamRequest &ARequest, TOpenedStream &AStream, QString &AReason);
// Opens and starts the stream on the device and channels ChooseStreamDevice put into AStream.
// False when either step fails, a stream that would not start closed again, with AReason
// saying why. The caller holds no lock the callback takes.
bool OpenStartedStream(const TStreamRequest &ARequest, TOpenedStream &AStream, QString &AReason);

// Stops, then closes AStream; errors of either step are ignored, since a stream that will
// not stop or close leaves nothing to undo. Returns after the callback's last buffer.
void StopAndCloseStreamQuietly(PaStream *AStream);

// Stops and closes the stream whose handle AStream is guarded by ACrit: the handle is read
// under the lock, the stream stopped and closed without it (stopping waits for a callback
// that may take that lock), then the handle is cleared under it again. ALogArea not empty
// (an output engine): errors of the stop and the close are logged there as warnings, and
// the close as info.
void CloseGuardedStream(TAudioMutex &ACrit, PaStream *&AStream, const QString &ALogArea = QString());

} // namespace tarvo
