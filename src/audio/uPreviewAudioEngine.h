#pragma once
// The voice-track preview: a private output engine beside the on-air one, with three player
// slots (outgoing item, voice track, incoming item) and no listener. It plays on the output
// device chosen in the audio settings (AudioEngine.GetSelectedOutputDeviceIndex), or on the
// system's default output device when none is chosen or the chosen one has gone. The dialog
// that uses it creates, owns and frees it; it mixes the players but never owns them.
//
// Locks: the engine lock guards the slots and the format; the callback holds it while it
// mixes and takes each player's lock inside (engine, then player, as the on-air engine
// does). Opening, stopping and closing the sound library's stream happen without the engine
// lock, since stopping waits for a callback that takes it.

#include "uPlayerContext.h"
#include "uSoundStreams.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

namespace tarvo {

class TPreviewAudioEngine {
public:
  static constexpr int PLAYER_SLOTS = 3;
  static constexpr unsigned long FRAMES_PER_BUFFER = STREAM_FRAMES_PER_BUFFER;

  TPreviewAudioEngine();
  virtual ~TPreviewAudioEngine(); // stops first

  TPreviewAudioEngine(const TPreviewAudioEngine &) = delete;
  TPreviewAudioEngine &operator=(const TPreviewAudioEngine &) = delete;

  // Before Start: a rate <= 0 means 44100 Hz; channels are clamped to 1..2. Logged.
  void Configure(double ASampleRate, int AOutChannels);
  // Slot AIndex (1..3) mixes ACtx from the next buffer on; null empties the slot; other
  // indexes are ignored. Once this returns the audio thread never touches the old player.
  void RegisterPlayer(int AIndex, TPlayerContext *ACtx);
  // Stops every registered player; positions stay.
  void StopPlayers();
  // The device index for the next Start; negative: the system's default output device.
  void SetOutputDevice(int ADeviceIndex);

  // Opens and starts the output stream unless running. Throws ETarvoError "Failed to open
  // PortAudio preview stream." when no usable device opens (the library's reason is
  // logged), or "PortAudio init failed: ..." when the sound library cannot start.
  void Start();
  // Stops and closes the stream; its errors are swallowed.
  void Stop();
  bool Running() const;

  double SampleRate() const;
  int OutChannels() const;
  int OutputDevice() const;

  // The stream callback (PortAudio's signature; the engine is the user data): the mix of
  // slots 1, 2, 3 clipped into the output buffer. Returns paContinue on every path.
  static int PreviewCallback(const void *AInput, void *AOutput, unsigned long AFrameCount,
                             const PaStreamCallbackTimeInfo *ATimeInfo, PaStreamCallbackFlags AStatusFlags,
                             void *AUserData);

private:
  void EnsurePortAudio();
  bool OpenStream();
  void CloseStream();

  mutable std::mutex FCrit;
  std::array<TPlayerContext *, PLAYER_SLOTS> FPlayers{};
  double FSampleRate = 44100.0;
  int FOutChannels = 2;
  // The channel count the callback writes: that of the open stream, so a Configure made
  // while it plays can never make the callback write past the device's buffer.
  int FStreamChannels = 2;
  PaStream *FStream = nullptr;
  bool FRunning = false;
  int FOutputDevice = -1;
  std::vector<std::int32_t> FMix; // the 32-bit mix, allocated once
};

} // namespace tarvo
