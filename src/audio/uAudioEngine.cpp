/*
 * Adds the on-air engine's flags and the device facade, and manages the two process-wide objects.
 * The facade keeps two maps from list position to sound-library device index. These are rebuilt
 * under FCrit on every query, and the *Locked helpers expect that lock to be held already.
 * EnsureMode2 creates the on-air engine only when it is missing, so every creation path shares one
 * engine. ResolvePreviewRoute combines a chosen preview device with the device Mode2 airs through.
 */
#include "uAudioEngine.h"

#include "uAppPaths.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uLogger.h"
#include "uOutputEndpoint.h"
#include "uTextUtils.h"

#include <QFileInfo>
#include <algorithm>

namespace tarvo {

TAudioEngineFacade *AudioEngine = nullptr;
TMode2Engine *Mode2 = nullptr;

namespace {

const QString AREA = QStringLiteral("audio");

void EnsureMode2()
{
  // Called from the facade's constructor, SetAudioRoutingMode and CreateAudioEngineObjects; only
  // the first call creates.
  if (Mode2 == nullptr)
    Mode2 = new TMode2Engine();
}

} // namespace

// ---------------------------------------------------------------------------------------
// TMode2Engine

TMode2Engine::TMode2Engine()
    : TOutputEngine({"Mode2", PLAYER_SLOTS, "Failed to open PortAudio output stream.", ON_AIR_DEVICE_LATENCY})
{
}

void TMode2Engine::SetMicOn(bool AOn) { FMicOn = AOn; }

bool TMode2Engine::GetMicOn() const { return FMicOn; }

void TMode2Engine::SetStationOnAir(bool AOnAir)
{
  // exchange returns the previous value, so only a real change is logged; repeating the same state
  // is silent.
  if (FStationOnAir.exchange(AOnAir) != AOnAir)
    LogInfo(AREA, AOnAir ? QStringLiteral("The station is on air: previews keep off the on-air output.")
                         : QStringLiteral("The station is off air."));
}

bool TMode2Engine::StationOnAir() const { return FStationOnAir; }

// ---------------------------------------------------------------------------------------
// Where a preview plays

TPreviewRoute ResolvePreviewRoute(int AChosenDevice)
{
  // Runs AudioEngineInit before any device query; the default-device lookup below needs it.
  AudioEngineInit();
  TPreviewRoute route;
  route.Device = AChosenDevice >= 0 ? AChosenDevice : SoundLibrary().GetDefaultOutputDevice();
  // When Mode2 is missing or not on air, this is paNoDevice, which is negative, so the next test
  // returns the route as it is.
  const PaDeviceIndex onAir = Mode2 != nullptr && Mode2->StationOnAir() ? Mode2->StreamDevice() : paNoDevice;
  if (onAir < 0)
    return route; // nothing airs through a device
  // With none chosen the preview would take the default output, which is where the station
  // airs; a chosen device is kept off the air by where its sound goes, whatever it is called.
  if (AChosenDevice < 0)
    route.Reason = MSG_PREVIEW_SILENT_NO_OUTPUT;
  else if (DevicesShareOutput(route.Device, onAir))
    route.Reason = MSG_PREVIEW_SILENT_ON_AIR_OUTPUT;
  // Silent follows from Reason, so the two always agree; a chosen device that shares no output
  // with the air keeps both unset.
  route.Silent = !route.Reason.isEmpty();
  return route;
}

// ---------------------------------------------------------------------------------------
// TAudioEngineFacade

TAudioEngineFacade::TAudioEngineFacade()
{
  const QString fileName = AppSettingsFileName();
  // Without the settings file both names stay empty, so the selected-index lookups answer -1.
  if (QFileInfo::exists(fileName)) {
    const TIniFile ini(fileName);
    const QString section = QStringLiteral("Audio");
    FSelectedOutputDeviceName = TrimText(ini.ReadString(section, QStringLiteral("OutputDevice"), QString()));
    FSelectedInputDeviceName = TrimText(ini.ReadString(section, QStringLiteral("InputDevice"), QString()));
    LogInfo(AREA, QStringLiteral("Loaded audio settings: output=\"%1\", input=\"%2\".")
                      .arg(FSelectedOutputDeviceName, FSelectedInputDeviceName));
  }
  EnsureMode2();
}

TAudioEngineFacade::~TAudioEngineFacade() = default;

void TAudioEngineFacade::RefreshDeviceMapLocked(TDeviceDirection ADirection)
{
  AudioEngineInit();
  ISoundLibrary &lib = SoundLibrary();
  // A reference to the direction's map, so one loop fills either list.
  QList<int> &map = ADirection == TDeviceDirection::Output ? FOutDevMap : FInDevMap;
  map.clear();
  // No upper bound: the scan ends at the first index whose info is null.
  for (PaDeviceIndex i = 0;; ++i) {
    const PaDeviceInfo *info = lib.GetDeviceInfo(i);
    if (info == nullptr)
      break;
    const int channels = ADirection == TDeviceDirection::Output ? info->maxOutputChannels : info->maxInputChannels;
    // Devices with no channels in this direction are left out, so positions differ from device
    // indices. If device 0 is input-only and device 1 is output, output position 0 is device 1.
    if (channels > 0)
      map.append(i);
  }
}

QString TAudioEngineFacade::DeviceNameLocked(TDeviceDirection ADirection, int AIndex)
{
  // Rebuilt first, so AIndex is read against the current device list.
  RefreshDeviceMapLocked(ADirection);
  const QList<int> &map = ADirection == TDeviceDirection::Output ? FOutDevMap : FInDevMap;
  if (AIndex < 0 || AIndex >= map.size())
    return QString();
  const PaDeviceInfo *info = SoundLibrary().GetDeviceInfo(map[AIndex]);
  if (info == nullptr || info->name == nullptr)
    return QString();
  return QString::fromUtf8(info->name);
}

int TAudioEngineFacade::FindDeviceByNameLocked(TDeviceDirection ADirection, const QString &AName)
{
  // An empty name answers -1 without touching the sound library.
  if (AName.isEmpty())
    return -1;
  RefreshDeviceMapLocked(ADirection);
  const QList<int> &map = ADirection == TDeviceDirection::Output ? FOutDevMap : FInDevMap;
  for (const int device : map) {
    const PaDeviceInfo *info = SoundLibrary().GetDeviceInfo(device);
    // When several devices share a name, the first in index order wins.
    if (info != nullptr && info->name != nullptr && SameTextAscii(QString::fromUtf8(info->name), AName))
      return device;
  }
  return -1;
}

int TAudioEngineFacade::GetOutputDeviceCount()
{
  std::lock_guard<std::mutex> lock(FCrit);
  RefreshDeviceMapLocked(TDeviceDirection::Output);
  return static_cast<int>(FOutDevMap.size());
}

int TAudioEngineFacade::GetInputDeviceCount()
{
  std::lock_guard<std::mutex> lock(FCrit);
  RefreshDeviceMapLocked(TDeviceDirection::Input);
  return static_cast<int>(FInDevMap.size());
}

QString TAudioEngineFacade::GetOutputDeviceName(int AIndex)
{
  std::lock_guard<std::mutex> lock(FCrit);
  return DeviceNameLocked(TDeviceDirection::Output, AIndex);
}

QString TAudioEngineFacade::GetInputDeviceName(int AIndex)
{
  std::lock_guard<std::mutex> lock(FCrit);
  return DeviceNameLocked(TDeviceDirection::Input, AIndex);
}

QString TAudioEngineFacade::GetOutputDeviceByName() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FSelectedOutputDeviceName;
}

QString TAudioEngineFacade::GetInputDeviceByName() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FSelectedInputDeviceName;
}

void TAudioEngineFacade::SetInputDeviceByName(const QString &AName)
{
  {
    // The inner block releases FCrit before logging, so LogInfo never runs under the lock.
    std::lock_guard<std::mutex> lock(FCrit);
    FSelectedInputDeviceName = AName;
  }
  LogInfo(AREA, QStringLiteral("Input device set to \"%1\".").arg(AName));
}

int TAudioEngineFacade::GetSelectedOutputDeviceIndex()
{
  std::lock_guard<std::mutex> lock(FCrit);
  // The stored name is resolved on each call, so a device that changed index is still found.
  return FindDeviceByNameLocked(TDeviceDirection::Output, FSelectedOutputDeviceName);
}

int TAudioEngineFacade::FindOutputDeviceByName(const QString &AName)
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FindDeviceByNameLocked(TDeviceDirection::Output, AName);
}

int TAudioEngineFacade::GetSelectedInputDeviceIndex()
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FindDeviceByNameLocked(TDeviceDirection::Input, FSelectedInputDeviceName);
}

void TAudioEngineFacade::StopAll()
{
  LogInfo(AREA, QStringLiteral("Audio facade stop all requested."));
  if (Mode2 != nullptr) {
    // Players are stopped before the output they play through.
    Mode2->StopPlayers();
    Mode2->Stop();
  }
}

// ---------------------------------------------------------------------------------------
// The process-wide objects

void SetAudioRoutingMode(TAudioRoutingMode) { EnsureMode2(); }

void CreateAudioEngineObjects()
{
  if (AudioEngine == nullptr)
    AudioEngine = new TAudioEngineFacade();
  EnsureMode2();
}

void FreeAudioEngineObjects()
{
  // Exceptions from StopAll are swallowed so the objects below are still freed.
  try {
    if (AudioEngine != nullptr)
      AudioEngine->StopAll();
  } catch (...) {
    // The process is ending; nothing is left to tell.
  }
  // The facade goes first, then Mode2, and the sound library is ended only after both are gone.
  delete AudioEngine;
  AudioEngine = nullptr;
  delete Mode2;
  Mode2 = nullptr;
  try {
    AudioEngineDone();
  } catch (...) {
  }
}

} // namespace tarvo
