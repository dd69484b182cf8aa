#include "uSoundLibrary.h"

#include "uErrors.h"
#include "uLogger.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace tarvo {

namespace {

const QString AREA = QStringLiteral("audio");

// How deep the current thread is in calls into the sound library.
thread_local int tSoundLibraryCallDepth = 0;

void LogSoundSystemMessage(const QString &AText) { LogMessage(QStringLiteral("DEBUG"), AREA, AText); }

// ALSA's own handler prints "ALSA lib file:line:(function) text" and the error's text.
void AlsaMessage(const char *, int, const char *AFunction, int AErr, const char *AFormat, ...)
{
  if (tSoundLibraryCallDepth == 0 || AFormat == nullptr)
    return;
  char text[512];
  va_list args;
  va_start(args, AFormat);
  std::vsnprintf(text, sizeof text, AFormat, args);
  va_end(args);
  QString message = QStringLiteral("ALSA ") + QString::fromUtf8(AFunction != nullptr ? AFunction : "") +
                    QStringLiteral(": ") + QString::fromUtf8(text);
  if (AErr != 0)
    message += QStringLiteral(": ") + QString::fromUtf8(snd_strerror(AErr));
  LogSoundSystemMessage(message);
}

void JackMessage(const char *AText)
{
  if (tSoundLibraryCallDepth == 0 || AText == nullptr)
    return;
  LogSoundSystemMessage(QStringLiteral("JACK: ") + QString::fromUtf8(AText));
}

std::once_flag GRouteOnce;

class TPortAudioLibrary : public ISoundLibrary {
public:
  PaError Initialize() override
  {
    RouteSoundSystemMessagesToLog();
    const TSoundLibraryCall call;
    return Pa_Initialize();
  }
  PaError Terminate() override
  {
    const TSoundLibraryCall call;
    return Pa_Terminate();
  }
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
    const TSoundLibraryCall call;
    return Pa_OpenStream(AStream, AInput, AOutput, ASampleRate, AFramesPerBuffer, AFlags, ACallback, AUserData);
  }
  PaError StartStream(PaStream *AStream) override
  {
    const TSoundLibraryCall call;
    return Pa_StartStream(AStream);
  }
  PaError StopStream(PaStream *AStream) override
  {
    const TSoundLibraryCall call;
    // Aborted, not stopped: a stop waits until the sound server has played out the buffers
    // it holds (a second and more through PulseAudio), which would hold every way out and
    // every end of a take; what a stream still holds when it ends is of no use.
    return Pa_AbortStream(AStream);
  }
  PaError CloseStream(PaStream *AStream) override
  {
    const TSoundLibraryCall call;
    return Pa_CloseStream(AStream);
  }
  bool CallsBackOnItsOwnThreads() const override { return true; }
};

TPortAudioLibrary GPortAudio;
std::atomic<ISoundLibrary *> GSoundLibrary{&GPortAudio};

// Guards gPaInit, so two threads that first need the library at once start it once.
std::mutex GPaInitCrit;
bool gPaInit = false;

} // namespace

ISoundLibrary &SoundLibrary() { return *GSoundLibrary.load(); }

void RouteSoundSystemMessagesToLog()
{
  std::call_once(GRouteOnce, [] {
    snd_lib_error_set_handler(AlsaMessage);
    jack_set_error_function(JackMessage);
    jack_set_info_function(JackMessage);
  });
}

TSoundLibraryCall::TSoundLibraryCall() { ++tSoundLibraryCallDepth; }

TSoundLibraryCall::~TSoundLibraryCall() { --tSoundLibraryCallDepth; }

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
