#pragma once
// The on-air output and the device facade.
//
// TMode2Engine is the output engine (uOutputEngine) that mixes up to four players (slots 1
// to 4) on the system's default output device and hands every mixed block to its
// OnPlayoutPCM listener. TAudioEngineFacade lists the output and input devices by name and
// remembers the devices chosen in the audio settings ("Tarvo.ini" [Audio]); those serve the
// voice-track preview and the recorder, never the on-air output.
//
// AudioEngine and Mode2 are the two process-wide objects; main creates them with
// CreateAudioEngineObjects after the log exists and frees them with FreeAudioEngineObjects.

#include "uOutputEngine.h"
#include "uPlayerContext.h"
#include "uSoundLibrary.h"

#include <QList>
#include <QString>
#include <atomic>
#include <mutex>

namespace tarvo {

enum class TAudioRoutingMode {
  armMode2_InternalNoMixer, // "Mode 2 - Internal Audio Engine", stored as "2"
};
using enum TAudioRoutingMode;

// The on-air output: the output engine with four slots on the system's default output
// device (its device is never changed), and the microphone flag the console shows.
class TMode2Engine : public TOutputEngine {
public:
  static constexpr int PLAYER_SLOTS = 4;
  // Seconds of sound the on-air device holds ahead: a shared machine may keep the audio thread
  // waiting this long before the air has a hole. What is heard follows the mix by as much,
  // which on air matters to nobody (the previews keep a short buffer).
  static constexpr double ON_AIR_DEVICE_LATENCY = 0.25;

  TMode2Engine();

  // Stored and shown only: the on-air stream opens no input and mixes no microphone.
  void SetMicOn(bool AOn);
  bool GetMicOn() const;
  // The station is on air through this output (live mode follows the day log): no preview
  // may then play on the device it plays on (ResolvePreviewRoute).
  void SetStationOnAir(bool AOnAir);
  bool StationOnAir() const;

  // The output callback under its on-air name.
  static int Mode2Callback(const void *AInput, void *AOutput, unsigned long AFrameCount,
                           const PaStreamCallbackTimeInfo *ATimeInfo, PaStreamCallbackFlags AStatusFlags,
                           void *AUserData)
  {
    return OutputCallback(AInput, AOutput, AFrameCount, ATimeInfo, AStatusFlags, AUserData);
  }

private:
  std::atomic<bool> FMicOn{false};
  std::atomic<bool> FStationOnAir{false};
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
  // The sound library's index of the output named AName (ignoring ASCII case), or -1.
  int FindOutputDeviceByName(const QString &AName);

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

// Where a preview plays (the voice-track dialog, the cart editor, the media import): on the
// preview output chosen in the audio settings, else on the system's default output; but never
// on the output the station is on air through. Then it runs silent (TSilentOutput): its clock
// goes on, nothing is heard, and Reason says why in a sentence for the presenter.
struct TPreviewRoute {
  PaDeviceIndex Device = paNoDevice; // where it plays unless silent
  bool Silent = false;
  QString Reason;
};
inline const QString MSG_PREVIEW_SILENT_NO_OUTPUT =
    QStringLiteral("The preview is silent while the station is on air: no preview output is chosen in Audio Settings, "
                   "and the default output is on air.");
inline const QString MSG_PREVIEW_SILENT_ON_AIR_OUTPUT = QStringLiteral(
    "The preview is silent while the station is on air: the preview output chosen in Audio Settings is the on-air "
    "output.");
// AChosenDevice: the chosen preview output's index (AudioEngine.GetSelectedOutputDeviceIndex),
// negative when none is chosen or it has gone. May throw "PortAudio init failed: ...".
TPreviewRoute ResolvePreviewRoute(int AChosenDevice);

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
