#include "uSoundLibrary.h"

#include "uErrors.h"
#include "uLogger.h"

#include <atomic>
#include <mutex>

namespace tarvo {

namespace {

const QString AREA = QStringLiteral("audio");

class TPortAudioLibrary : public ISoundLibrary {
public:
  PaError Initialize() override { return Pa_Initialize(); }
  PaError Terminate() override { return Pa_Terminate(); }
  const char *GetErrorText(PaError AErr) override { return Pa_GetErrorText(AErr); }
  PaDeviceIndex GetDefaultOutputDevice() override { return Pa_GetDefaultOutputDevice(); }
  PaDeviceIndex GetDefaultInputDevice() override { return Pa_GetDefaultInputDevice(); }
  const PaDeviceInfo *GetDeviceInfo(PaDeviceIndex ADevice) override
  {
    // PortAudio reports an index past the last device with null, but only while it runs;
    // before Pa_Initialize any index is past the last.
    if (ADevice < 0 || ADevice >= Pa_GetDeviceCount())
      return nullptr;
    return Pa_GetDeviceInfo(ADevice);
  }
  PaError OpenStream(PaStream **AStream, const PaStreamParameters *AInput, const PaStreamParameters *AOutput,
                     double ASampleRate, unsigned long AFramesPerBuffer, PaStreamFlags AFlags,
                     PaStreamCallback *ACallback, void *AUserData) override
  {
    return Pa_OpenStream(AStream, AInput, AOutput, ASampleRate, AFramesPerBuffer, AFlags, ACallback, AUserData);
  }
  PaError StartStream(PaStream *AStream) override { return Pa_StartStream(AStream); }
  PaError StopStream(PaStream *AStream) override { return Pa_StopStream(AStream); }
  PaError CloseStream(PaStream *AStream) override { return Pa_CloseStream(AStream); }
};

TPortAudioLibrary GPortAudio;
std::atomic<ISoundLibrary *> GSoundLibrary{&GPortAudio};

// Guards gPaInit, so two threads that first need the library at once start it once.
std::mutex GPaInitCrit;
bool gPaInit = false;

} // namespace

ISoundLibrary &SoundLibrary() { return *GSoundLibrary.load(); }

TScopedSoundLibrary::TScopedSoundLibrary(ISoundLibrary *ALibrary) : FPrevious(GSoundLibrary.load())
{
  AudioEngineDone();
  GSoundLibrary.store(ALibrary ? ALibrary : &GPortAudio);
}

TScopedSoundLibrary::~TScopedSoundLibrary()
{
  AudioEngineDone();
  GSoundLibrary.store(FPrevious);
}

QString PaErrorText(PaError AErr)
{
  const char *text = SoundLibrary().GetErrorText(AErr);
  if (text == nullptr || *text == '\0')
    return QStringLiteral("PortAudio error ") + QString::number(AErr);
  return QString::fromUtf8(text);
}

QString PaDeviceName(PaDeviceIndex ADeviceIndex)
{
  if (ADeviceIndex < 0)
    return QStringLiteral("(default)");
  const PaDeviceInfo *info = SoundLibrary().GetDeviceInfo(ADeviceIndex);
  if (info == nullptr || info->name == nullptr)
    return QStringLiteral("device #") + QString::number(ADeviceIndex);
  return QString::fromUtf8(info->name);
}

void AudioEngineInit()
{
  std::lock_guard<std::mutex> lock(GPaInitCrit);
  if (gPaInit)
    return;
  const PaError err = SoundLibrary().Initialize();
  if (err != paNoError) {
    const QString message = QStringLiteral("PortAudio init failed: ") + PaErrorText(err);
    LogError(AREA, message);
    throw ETarvoError(message);
  }
  gPaInit = true;
  LogInfo(AREA, QStringLiteral("PortAudio initialized."));
}

void AudioEngineDone()
{
  std::lock_guard<std::mutex> lock(GPaInitCrit);
  if (!gPaInit)
    return;
  LogInfo(AREA, QStringLiteral("PortAudio terminating."));
  SoundLibrary().Terminate();
  gPaInit = false;
}

bool AudioEngineInitialized()
{
  std::lock_guard<std::mutex> lock(GPaInitCrit);
  return gPaInit;
}

} // namespace tarvo
