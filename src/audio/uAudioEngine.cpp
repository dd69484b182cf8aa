#include "uAudioEngine.h"

#include "uAppPaths.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uLogger.h"
#include "uPlayerMix.h"
#include "uTextUtils.h"

#include <QFileInfo>
#include <algorithm>

namespace tarvo {

TAudioEngineFacade *AudioEngine = nullptr;
TMode2Engine *Mode2 = nullptr;

namespace {

const QString AREA = QStringLiteral("audio");

// The mix buffer holds this many frames; the sound library asks for 256 at a time.
constexpr int MIX_CAPACITY_FRAMES = 4096;

void EnsureMode2()
{
  if (Mode2 == nullptr)
    Mode2 = new TMode2Engine();
}

} // namespace

// ---------------------------------------------------------------------------------------
// TMode2Engine

TMode2Engine::TMode2Engine() : FMix(static_cast<std::size_t>(MIX_CAPACITY_FRAMES) * 2) {}

TMode2Engine::~TMode2Engine() { Stop(); }

void TMode2Engine::Configure(double ASampleRate, int AOutChannels)
{
  std::lock_guard<std::mutex> lock(FCrit);
  FSampleRate = ASampleRate > 0 ? ASampleRate : 44100.0;
  FOutChannels = std::clamp(AOutChannels, 1, 2);
  if (FStream == nullptr) {
    FStreamSampleRate = FSampleRate;
    FStreamChannels = FOutChannels;
  }
}

void TMode2Engine::RegisterPlayer(int AIndex, TPlayerContext *ACtx)
{
  if (AIndex < 1 || AIndex > PLAYER_SLOTS)
    return;
  // The callback holds the engine lock for its whole mix, so once the slot is changed
  // under it no callback can still be inside the old player.
  std::lock_guard<std::mutex> lock(FCrit);
  FPlayers[AIndex - 1] = ACtx;
}

void TMode2Engine::StopPlayers()
{
  std::lock_guard<std::mutex> lock(FCrit);
  for (TPlayerContext *player : FPlayers)
    if (player != nullptr)
      player->Stop();
}

void TMode2Engine::SetMicOn(bool AOn)
{
  std::lock_guard<std::mutex> lock(FCrit);
  FMicOn = AOn;
}

bool TMode2Engine::GetMicOn() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FMicOn;
}

double TMode2Engine::SampleRate() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FSampleRate;
}

int TMode2Engine::OutChannels() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FOutChannels;
}

bool TMode2Engine::Running() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FRunning;
}

void TMode2Engine::SetOnPlayoutPCM(TPlayoutPCMEvent AListener)
{
  std::lock_guard<std::mutex> lock(FListenerCrit);
  FOnPlayoutPCM = std::move(AListener);
}

TPlayoutPCMEvent TMode2Engine::OnPlayoutPCM() const
{
  std::lock_guard<std::mutex> lock(FListenerCrit);
  return FOnPlayoutPCM;
}

void TMode2Engine::EnsurePortAudio() { AudioEngineInit(); }

void TMode2Engine::Start()
{
  {
    std::lock_guard<std::mutex> lock(FCrit);
    if (FRunning)
      return;
  }
  if (!OpenStream())
    throw ETarvoError(QStringLiteral("Failed to open PortAudio output stream."));
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FRunning = true;
  }
  LogInfo(AREA, QStringLiteral("Mode2 audio engine running."));
}

void TMode2Engine::Stop()
{
  bool wasRunning;
  {
    std::lock_guard<std::mutex> lock(FCrit);
    wasRunning = FRunning;
    FRunning = false;
  }
  CloseStream();
  if (wasRunning)
    LogInfo(AREA, QStringLiteral("Mode2 audio engine stopped."));
}

bool TMode2Engine::OpenStream()
{
  EnsurePortAudio();
  ISoundLibrary &lib = SoundLibrary();

  PaDeviceIndex device;
  int channels;
  double sampleRate;
  {
    std::lock_guard<std::mutex> lock(FCrit);
    if (FStream != nullptr)
      return true;
    device = FOutputDevice;
    channels = FOutChannels;
    sampleRate = FSampleRate;
  }
  if (device < 0) {
    device = lib.GetDefaultOutputDevice();
    LogInfo(AREA, QStringLiteral("Opening default output device: index %1 (%2).")
                      .arg(QString::number(device), PaDeviceName(device)));
  }
  if (device < 0) {
    LogError(AREA, QStringLiteral("No PortAudio default output device is available."));
    return false;
  }
  const PaDeviceInfo *info = lib.GetDeviceInfo(device);
  if (info == nullptr) {
    LogError(AREA, QStringLiteral("PortAudio returned no information for output device index ") +
                       QString::number(device) + QStringLiteral("."));
    return false;
  }
  if (info->maxOutputChannels <= 0) {
    LogError(AREA, QStringLiteral("Selected PortAudio device has no output channels: ") + PaDeviceName(device));
    return false;
  }

  PaStreamParameters output{};
  output.device = device;
  output.channelCount = channels;
  output.sampleFormat = paInt16;
  output.suggestedLatency = SUGGESTED_LATENCY;
  output.hostApiSpecificStreamInfo = nullptr;
  {
    // No stream is open, so no callback runs that could see the format change.
    std::lock_guard<std::mutex> lock(FCrit);
    FStreamChannels = channels;
    FStreamSampleRate = sampleRate;
  }

  PaStream *stream = nullptr;
  PaError err = lib.OpenStream(&stream, nullptr, &output, sampleRate, FRAMES_PER_BUFFER, paNoFlag,
                               &TMode2Engine::Mode2Callback, this);
  if (err != paNoError) {
    LogError(AREA, QStringLiteral("Pa_OpenStream returned: ") + PaErrorText(err));
    return false;
  }
  err = lib.StartStream(stream);
  if (err != paNoError) {
    LogError(AREA, QStringLiteral("Pa_StartStream returned: ") + PaErrorText(err));
    lib.CloseStream(stream);
    return false;
  }
  std::lock_guard<std::mutex> lock(FCrit);
  FStream = stream;
  return true;
}

void TMode2Engine::CloseStream()
{
  PaStream *stream;
  {
    std::lock_guard<std::mutex> lock(FCrit);
    stream = FStream;
  }
  if (stream == nullptr)
    return;
  ISoundLibrary &lib = SoundLibrary();
  PaError err = lib.StopStream(stream);
  if (err != paNoError)
    LogWarn(AREA, QStringLiteral("Pa_StopStream returned: ") + PaErrorText(err));
  err = lib.CloseStream(stream);
  if (err != paNoError)
    LogWarn(AREA, QStringLiteral("Pa_CloseStream returned: ") + PaErrorText(err));
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FStream = nullptr;
  }
  LogInfo(AREA, QStringLiteral("PortAudio output stream closed."));
}

void TMode2Engine::MixBlock(std::int16_t *AOutput, int AFrameCount)
{
  // Called with the engine lock held.
  MixPlayersToPCM16(FPlayers, FMix, AOutput, AFrameCount, FStreamChannels, FStreamSampleRate);
}

int TMode2Engine::Mode2Callback(const void *, void *AOutput, unsigned long AFrameCount,
                                const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *AUserData)
{
  auto *engine = static_cast<TMode2Engine *>(AUserData);
  if (engine == nullptr || AOutput == nullptr || AFrameCount == 0 || AFrameCount > INT32_MAX / 2)
    return paContinue;
  const int frameCount = static_cast<int>(AFrameCount);
  auto *output = static_cast<std::int16_t *>(AOutput);

  int channels;
  double sampleRate;
  {
    std::lock_guard<std::mutex> lock(engine->FCrit);
    channels = engine->FStreamChannels;
    sampleRate = engine->FStreamSampleRate;
    engine->MixBlock(output, frameCount);
  }

  // After the engine lock: the listener may take locks of its own (the stream client's).
  std::lock_guard<std::mutex> lock(engine->FListenerCrit);
  if (engine->FOnPlayoutPCM)
    engine->FOnPlayoutPCM(output, frameCount, channels, sampleRate);
  return paContinue;
}

// ---------------------------------------------------------------------------------------
// TAudioEngineFacade

TAudioEngineFacade::TAudioEngineFacade()
{
  const QString fileName = AppSettingsFileName();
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
  QList<int> &map = ADirection == TDeviceDirection::Output ? FOutDevMap : FInDevMap;
  map.clear();
  for (PaDeviceIndex i = 0;; ++i) {
    const PaDeviceInfo *info = lib.GetDeviceInfo(i);
    if (info == nullptr)
      break;
    const int channels = ADirection == TDeviceDirection::Output ? info->maxOutputChannels : info->maxInputChannels;
    if (channels > 0)
      map.append(i);
  }
}

QString TAudioEngineFacade::DeviceNameLocked(TDeviceDirection ADirection, int AIndex)
{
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
  if (AName.isEmpty())
    return -1;
  RefreshDeviceMapLocked(ADirection);
  const QList<int> &map = ADirection == TDeviceDirection::Output ? FOutDevMap : FInDevMap;
  for (const int device : map) {
    const PaDeviceInfo *info = SoundLibrary().GetDeviceInfo(device);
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
    std::lock_guard<std::mutex> lock(FCrit);
    FSelectedInputDeviceName = AName;
  }
  LogInfo(AREA, QStringLiteral("Input device set to \"%1\".").arg(AName));
}

int TAudioEngineFacade::GetSelectedOutputDeviceIndex()
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FindDeviceByNameLocked(TDeviceDirection::Output, FSelectedOutputDeviceName);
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
  try {
    if (AudioEngine != nullptr)
      AudioEngine->StopAll();
  } catch (...) {
    // The process is ending; nothing is left to tell.
  }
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
