#include "uPreviewAudioEngine.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uSoundStreams.h"
#include "uPlayerMix.h"

#include <algorithm>

namespace tarvo {

namespace {

const QString AREA = QStringLiteral("audio");

// Frames the mix buffer holds; the sound library asks for 256 at a time.
constexpr int MIX_CAPACITY_FRAMES = 4096;

} // namespace

TPreviewAudioEngine::TPreviewAudioEngine() : FMix(static_cast<std::size_t>(MIX_CAPACITY_FRAMES) * 2) {}

TPreviewAudioEngine::~TPreviewAudioEngine() { Stop(); }

void TPreviewAudioEngine::Configure(double ASampleRate, int AOutChannels)
{
  double rate;
  int channels;
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FSampleRate = ASampleRate > 0 ? ASampleRate : 44100.0;
    FOutChannels = std::clamp(AOutChannels, 1, 2);
    if (FStream == nullptr)
      FStreamChannels = FOutChannels;
    rate = FSampleRate;
    channels = FOutChannels;
  }
  LogInfo(AREA, QString::asprintf("Mode2 configured: %.0f Hz, %d channel(s).", rate, channels));
}

void TPreviewAudioEngine::RegisterPlayer(int AIndex, TPlayerContext *ACtx)
{
  if (AIndex < 1 || AIndex > PLAYER_SLOTS)
    return;
  std::lock_guard<std::mutex> lock(FCrit);
  FPlayers[AIndex - 1] = ACtx;
}

void TPreviewAudioEngine::StopPlayers()
{
  std::lock_guard<std::mutex> lock(FCrit);
  for (TPlayerContext *player : FPlayers)
    if (player != nullptr)
      player->Stop();
}

void TPreviewAudioEngine::SetOutputDevice(int ADeviceIndex)
{
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FOutputDevice = ADeviceIndex;
  }
  LogInfo(AREA, QStringLiteral("Mode2 output device set to index %1 (%2).")
                    .arg(QString::number(ADeviceIndex), PaDeviceName(ADeviceIndex)));
}

bool TPreviewAudioEngine::Running() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FRunning;
}

double TPreviewAudioEngine::SampleRate() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FSampleRate;
}

int TPreviewAudioEngine::OutChannels() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FOutChannels;
}

int TPreviewAudioEngine::OutputDevice() const
{
  std::lock_guard<std::mutex> lock(FCrit);
  return FOutputDevice;
}

void TPreviewAudioEngine::EnsurePortAudio() { AudioEngineInit(); }

void TPreviewAudioEngine::Start()
{
  {
    std::lock_guard<std::mutex> lock(FCrit);
    if (FRunning)
      return;
  }
  if (!OpenStream())
    throw ETarvoError(QStringLiteral("Failed to open PortAudio preview stream."));
  std::lock_guard<std::mutex> lock(FCrit);
  FRunning = true;
}

void TPreviewAudioEngine::Stop()
{
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FRunning = false;
  }
  CloseStream();
}

bool TPreviewAudioEngine::OpenStream()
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
    // No stream is open, so no callback runs that could see the count change.
    FStreamChannels = channels;
  }
  if (device < 0)
    device = lib.GetDefaultOutputDevice();
  if (device < 0)
    return false;
  const PaDeviceInfo *info = lib.GetDeviceInfo(device);
  if (info == nullptr || info->maxOutputChannels <= 0)
    return false;

  const PaStreamParameters output = Int16StreamParameters(device, channels);

  const QString name = PaDeviceName(device);
  PaStream *stream = nullptr;
  PaError err = lib.OpenStream(&stream, nullptr, &output, sampleRate, FRAMES_PER_BUFFER, paNoFlag,
                               &TPreviewAudioEngine::PreviewCallback, this);
  if (err != paNoError) {
    LogError(AREA, QStringLiteral("Pa_OpenStream failed for output device %1 (%2): %3")
                       .arg(QString::number(device), name, PaErrorText(err)));
    return false;
  }
  err = lib.StartStream(stream);
  if (err != paNoError) {
    lib.CloseStream(stream);
    LogError(AREA, QStringLiteral("Pa_StartStream failed for output device %1 (%2): %3")
                       .arg(QString::number(device), name, PaErrorText(err)));
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FStream = stream;
  }
  LogInfo(AREA, QString::asprintf("PortAudio output stream started on index %d (%s), %.0f Hz, %d channel(s).", device,
                                   name.toUtf8().constData(), sampleRate, channels));
  return true;
}

void TPreviewAudioEngine::CloseStream() { CloseGuardedStream(FCrit, FStream); }

int TPreviewAudioEngine::PreviewCallback(const void *, void *AOutput, unsigned long AFrameCount,
                                         const PaStreamCallbackTimeInfo *, PaStreamCallbackFlags, void *AUserData)
{
  auto *engine = static_cast<TPreviewAudioEngine *>(AUserData);
  if (engine == nullptr || AOutput == nullptr || AFrameCount == 0 || AFrameCount > INT32_MAX / 2)
    return paContinue;
  std::lock_guard<std::mutex> lock(engine->FCrit);
  MixPlayersToPCM16(engine->FPlayers, engine->FMix, static_cast<std::int16_t *>(AOutput),
                    static_cast<int>(AFrameCount), engine->FStreamChannels, engine->FSampleRate);
  return paContinue;
}

} // namespace tarvo
