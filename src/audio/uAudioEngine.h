#pragma once
// The on-air output and the device facade.
//
// TMode2Engine mixes up to four players (slots 1 to 4) in the sound library's callback on
// the system's default output device, 16-bit, 256 frames per buffer, 0.05 s suggested
// latency, and hands every mixed block to its OnPlayoutPCM listener. TAudioEngineFacade
// lists the output and input devices by name and remembers the devices chosen in the audio
// settings ("Tarvo.ini" [Audio]); those serve the voice-track preview and the recorder, never
// the on-air output.
//
// Locks: the engine lock guards the slots and the format; the callback holds it while it
// mixes and takes each player's own lock inside (engine, then player; never the other way).
// The listener is called after the engine lock is released. The sound library's open,
// start, stop and close calls are made without the engine lock, since stopping a stream
// waits for a callback that takes it.
//
// AudioEngine and Mode2 are the two process-wide objects; main creates them with
// CreateAudioEngineObjects after the log exists and frees them with FreeAudioEngineObjects.

#include "uPlayerContext.h"
#include "uSoundLibrary.h"

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace tarvo {

enum class TAudioRoutingMode {
  armMode2_InternalNoMixer, // "Mode 2 - Internal Audio Engine", stored as "2"
};
using enum TAudioRoutingMode;

// One mixed block on the audio thread: interleaved signed 16-bit samples, valid only during
// the call. The listener must return quickly and must not call back into the engine.
using TPlayoutPCMEvent =
    std::function<void(const std::int16_t *PCM, int FrameCount, int Channels, double SampleRate)>;

class TMode2Engine {
public:
  static constexpr int PLAYER_SLOTS = 4;
  static constexpr unsigned long FRAMES_PER_BUFFER = 256;
  static constexpr double SUGGESTED_LATENCY = 0.05; // seconds

  TMode2Engine();
  virtual ~TMode2Engine(); // stops the output first

  TMode2Engine(const TMode2Engine &) = delete;
  TMode2Engine &operator=(const TMode2Engine &) = delete;

  // Applies when the stream is next opened: a rate <= 0 means 44100 Hz; channels are
  // clamped to 1..2.
  void Configure(double ASampleRate, int AOutChannels);
  // Slot AIndex (1..4) mixes ACtx from the next buffer on; null empties the slot; other
  // indexes are ignored. Once this returns, the audio thread never touches the old player
  // again, so its owner may free it.
  void RegisterPlayer(int AIndex, TPlayerContext *ACtx);
  // Stops every registered player; positions stay.
  void StopPlayers();
  void SetMicOn(bool AOn);
  bool GetMicOn() const;

  // Opens and starts the output stream unless running. Throws ETarvoError "Failed to open
  // PortAudio output stream." when there is no usable default output device (the reason is
  // logged), or "PortAudio init failed: ..." when the sound library cannot start.
  void Start();
  // Stops and closes the output stream; errors are logged as warnings, never raised.
  void Stop();
  bool Running() const;

  double SampleRate() const;
  int OutChannels() const;
  // Set before Start. A change while the engine runs waits for a listener call in progress.
  void SetOnPlayoutPCM(TPlayoutPCMEvent AListener);
  TPlayoutPCMEvent OnPlayoutPCM() const;

  // The stream callback (PortAudio's signature; the engine is the user data). Mixes the
  // slots into the output buffer as 16-bit samples clipped to -32768..32767 and then calls
  // the listener once for the block. Returns paContinue on every path.
  static int Mode2Callback(const void *AInput, void *AOutput, unsigned long AFrameCount,
                           const PaStreamCallbackTimeInfo *ATimeInfo, PaStreamCallbackFlags AStatusFlags,
                           void *AUserData);

private:
  void EnsurePortAudio();
  bool OpenStream();
  void CloseStream();
  void MixBlock(std::int16_t *AOutput, int AFrameCount);

  mutable std::mutex FCrit;
  std::array<TPlayerContext *, PLAYER_SLOTS> FPlayers{};
  double FSampleRate = 44100.0;
  int FOutChannels = 2;
  // The format the callback works with: that of the open stream, or of the last Configure
  // while no stream is open, so a Configure during playback can never make the callback
  // write more samples than the stream's buffer holds.
  double FStreamSampleRate = 44100.0;
  int FStreamChannels = 2;
  bool FMicOn = false;
  PaStream *FStream = nullptr;
  bool FRunning = false;
  int FOutputDevice = -1; // -1: the system's default output device (never changed)
  // The 32-bit mix, allocated once; blocks longer than it are mixed in pieces.
  std::vector<std::int32_t> FMix;

  // The listener has a hand-over lock of its own, never held together with the engine lock.
  mutable std::mutex FListenerCrit;
  TPlayoutPCMEvent FOnPlayoutPCM;
};

class TAudioEngineFacade {
public:
  // Reads the remembered device names from "Tarvo.ini" [Audio] when that file exists, and
  // makes sure Mode2 exists.
  TAudioEngineFacade();
  virtual ~TAudioEngineFacade();

  TAudioEngineFacade(const TAudioEngineFacade &) = delete;
  TAudioEngineFacade &operator=(const TAudioEngineFacade &) = delete;

  // Device lists in the sound library's index order, rebuilt on every call, so devices that
  // come or go show up at the next call; a list position is valid only until then. Without
  // devices: 0 and "". The first use may throw "PortAudio init failed: ...".
  int GetOutputDeviceCount();
  int GetInputDeviceCount();
  QString GetOutputDeviceName(int AIndex);
  QString GetInputDeviceName(int AIndex);

  QString GetOutputDeviceByName() const;
  QString GetInputDeviceByName() const;
  void SetInputDeviceByName(const QString &AName);
  // The sound library's index of the remembered device (name compared ignoring ASCII case),
  // or -1 (the default device) when the name is empty or no device has it.
  int GetSelectedOutputDeviceIndex();
  int GetSelectedInputDeviceIndex();

  TAudioRoutingMode Mode() const { return FMode; }
  // Stops every player registered in Mode2, then the on-air output.
  void StopAll();

private:
  enum class TDeviceDirection { Output, Input };
  void RefreshDeviceMapLocked(TDeviceDirection ADirection);
  QString DeviceNameLocked(TDeviceDirection ADirection, int AIndex);
  int FindDeviceByNameLocked(TDeviceDirection ADirection, const QString &AName);

  mutable std::mutex FCrit;
  TAudioRoutingMode FMode = armMode2_InternalNoMixer;
  QString FSelectedOutputDeviceName;
  QString FSelectedInputDeviceName;
  QList<int> FOutDevMap; // list position -> sound library device index
  QList<int> FInDevMap;
};

// The process-wide objects: null outside CreateAudioEngineObjects .. FreeAudioEngineObjects.
extern TAudioEngineFacade *AudioEngine;
extern TMode2Engine *Mode2;

// Creates Mode2 when it does not exist yet; there is only one routing mode.
void SetAudioRoutingMode(TAudioRoutingMode AMode);

// Creates AudioEngine (which reads the remembered devices) and Mode2.
void CreateAudioEngineObjects();
// Stops everything (AudioEngine->StopAll), frees AudioEngine and Mode2 and ends the sound
// library once; nothing of it throws.
void FreeAudioEngineObjects();

} // namespace tarvo
