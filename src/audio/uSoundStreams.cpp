/*
 * Builds the shared 16-bit stream parameters, picks a device and channel count for a request,
 * opens and starts the stream, and stops and closes it again. ChooseStreamDevice must run before
 * OpenStartedStream, which takes the device and channel count from the TOpenedStream that the
 * first call filled in. Closing comes in two forms: one ignores every error, and the guarded one
 * reads and clears the handle under the caller's mutex but stops the stream outside it.
 */
#include "uSoundStreams.h"

#include "uLogger.h"

#include <algorithm>

namespace tarvo {

PaStreamParameters Int16StreamParameters(PaDeviceIndex ADevice, int AChannels, double ALatency)
{
  PaStreamParameters p{};
  p.device = ADevice;
  p.channelCount = AChannels;
  p.sampleFormat = paInt16;
  p.suggestedLatency = ALatency;
  p.hostApiSpecificStreamInfo = nullptr;
  return p;
}

namespace {

QString DirectionName(TStreamDirection ADirection)
{
  return ADirection == TStreamDirection::Output ? QStringLiteral("output") : QStringLiteral("input");
}

} // namespace

bool ChooseStreamDevice(const TStreamRequest &ARequest, TOpenedStream &AStream, QString &AReason)
{
  ISoundLibrary &lib = SoundLibrary();
  const bool output = ARequest.Direction == TStreamDirection::Output;
  const QString direction = DirectionName(ARequest.Direction);
  // Both outputs are reset first, so a failed call leaves no stream and zero channels, and AReason
  // holds only this call's reason.
  AStream = TOpenedStream();
  AReason.clear();

  PaDeviceIndex device = ARequest.Device;
  if (device < 0)
    device = output ? lib.GetDefaultOutputDevice() : lib.GetDefaultInputDevice();
  // Stored before the checks, so the caller can still name the device it tried when choosing
  // fails.
  AStream.Device = device;
  if (device < 0) {
    AReason = QStringLiteral("No PortAudio default %1 device is available.").arg(direction);
    return false;
  }
  const PaDeviceInfo *info = lib.GetDeviceInfo(device);
  if (info == nullptr) {
    AReason = QStringLiteral("PortAudio returned no information for %1 device index %2.").arg(direction).arg(device);
    return false;
  }
  const int available = output ? info->maxOutputChannels : info->maxInputChannels;
  if (available <= 0) {
    AReason = QStringLiteral("Selected PortAudio device has no %1 channels: %2").arg(direction, PaDeviceName(device));
    return false;
  }
  // Example: a recorder that asks for 2 channels on a mono input device gets 1 here; without
  // UpToDeviceChannels it asks for 2, and the open may then fail.
  AStream.Channels = ARequest.UpToDeviceChannels ? std::min(ARequest.Channels, available) : ARequest.Channels;
  return true;
}

bool OpenStartedStream(const TStreamRequest &ARequest, TOpenedStream &AStream, QString &AReason)
{
  ISoundLibrary &lib = SoundLibrary();
  const bool output = ARequest.Direction == TStreamDirection::Output;
  const PaDeviceIndex device = AStream.Device;
  const auto failure = [&](const char *ACall, PaError AErr) {
    return QStringLiteral("%1 failed for %2 device %3 (%4): %5")
        .arg(QString::fromLatin1(ACall), DirectionName(ARequest.Direction), QString::number(device),
             PaDeviceName(device), PaErrorText(AErr));
  };
  const PaStreamParameters parameters = Int16StreamParameters(device, AStream.Channels, ARequest.Latency);
  PaStream *stream = nullptr;
  // The same parameters serve as the input side for a recorder and as the output side for an
  // engine, with the other side nullptr.
  PaError err = lib.OpenStream(&stream, output ? nullptr : &parameters, output ? &parameters : nullptr,
                               ARequest.SampleRate, STREAM_FRAMES_PER_BUFFER, paNoFlag, ARequest.Callback,
                               ARequest.UserData);
  if (err != paNoError) {
    AReason = failure("Pa_OpenStream", err);
    return false;
  }
  err = lib.StartStream(stream);
  if (err != paNoError) {
    // A stream that opened but would not start is closed here, and AStream.Stream stays null.
    lib.CloseStream(stream);
    AReason = failure("Pa_StartStream", err);
    return false;
  }
  AStream.Stream = stream;
  return true;
}

void StopAndCloseStreamQuietly(PaStream *AStream)
{
  if (AStream == nullptr)
    return;
  ISoundLibrary &lib = SoundLibrary();
  // Each step has its own catch, so the close still runs when the stop throws.
  try {
    lib.StopStream(AStream);
  } catch (...) {
  }
  try {
    lib.CloseStream(AStream);
  } catch (...) {
  }
}

void CloseGuardedStream(TAudioMutex &ACrit, PaStream *&AStream, const QString &ALogArea)
{
  PaStream *stream;
  {
    std::lock_guard<TAudioMutex> lock(ACrit);
    stream = AStream;
  }
  if (stream == nullptr)
    return;
  if (ALogArea.isEmpty()) {
    StopAndCloseStreamQuietly(stream);
  } else {
    ISoundLibrary &lib = SoundLibrary();
    PaError err = lib.StopStream(stream);
    if (err != paNoError)
      LogWarn(ALogArea, QStringLiteral("Pa_StopStream returned: ") + PaErrorText(err));
    err = lib.CloseStream(stream);
    if (err != paNoError)
      LogWarn(ALogArea, QStringLiteral("Pa_CloseStream returned: ") + PaErrorText(err));
  }
  {
    // The handle is cleared only once the close has returned, so until then anyone reading it
    // under the lock still sees the stream being closed.
    std::lock_guard<TAudioMutex> lock(ACrit);
    AStream = nullptr;
  }
  // The info line says "output" whatever the stream's direction.
  if (!ALogArea.isEmpty())
    LogInfo(ALogArea, QStringLiteral("PortAudio output stream closed."));
}

} // namespace tarvo
