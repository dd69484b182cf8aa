#include "uOutputEngine.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uPlayerMix.h"
#include "uSoundStreams.h"

#include <algorithm>
#include <chrono>

namespace tarvo {

namespace {

const QString AREA = QStringLiteral("audio");

// The mix buffer holds this many frames; the sound library asks for 256 at a time.
constexpr int MIX_CAPACITY_FRAMES = 4096;
// The most the mix ran ahead of what is heard forgets this many frames a block (about 2 ms a
// second), so it follows a device whose buffer changed while a burst keeps it at the top.
constexpr double TOP_LEAD_DECAY_FRAMES = 0.5;

std::int64_t SteadyNowNs()
{
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

} // namespace

TOutputEngine::TOutputEngine(const TOutputEngineRole &ARole)
    : FRole{ARole.Name, std::clamp(ARole.PlayerSlots, 1, MAX_PLAYER_SLOTS), ARole.OpenFailure,
            ARole.DeviceLatency},
      FMix(static_cast<std::size_t>(MIX_CAPACITY_FRAMES) * 2)
{
}

TOutputEngine::~TOutputEngine() { Stop(); }

void TOutputEngine::Configure(double ASampleRate, int AOutChannels)
{
  double rate;
  int channels;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FSampleRate = ASampleRate > 0 ? ASampleRate : 44100.0;
    FOutChannels = std::clamp(AOutChannels, 1, 2);
    if (FStream == nullptr) {
      FStreamSampleRate = FSampleRate;
      FStreamChannels = FOutChannels;
    }
    rate = FSampleRate;
    channels = FOutChannels;
  }
  LogInfo(AREA, QString::asprintf("%s configured: %.0f Hz, %d channel(s).", FRole.Name, rate, channels));
}

void TOutputEngine::RegisterPlayer(int AIndex, TPlayerContext *ACtx)
{
  if (AIndex < 1 || AIndex > FRole.PlayerSlots)
    return;
  // The callback holds the engine lock for its whole mix, so once the slot is changed
  // under it no callback can still be inside the old player.
  std::lock_guard<TAudioMutex> lock(FCrit);
  FPlayers[AIndex - 1] = ACtx;
}

void TOutputEngine::StopPlayers()
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  for (TPlayerContext *player : FPlayers)
    if (player != nullptr)
      player->Stop();
}

void TOutputEngine::SetOutputDevice(int ADeviceIndex)
{
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FOutputDevice = ADeviceIndex;
  }
  LogInfo(AREA, QStringLiteral("%1 output device set to index %2 (%3).")
                    .arg(QString::fromUtf8(FRole.Name), QString::number(ADeviceIndex), PaDeviceName(ADeviceIndex)));
}

double TOutputEngine::SampleRate() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FSampleRate;
}

int TOutputEngine::OutChannels() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FOutChannels;
}

int TOutputEngine::OutputDevice() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FOutputDevice;
}

bool TOutputEngine::Running() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FRunning;
}

void TOutputEngine::SetOnPlayoutPCM(TPlayoutPCMEvent AListener)
{
  std::lock_guard<TAudioMutex> lock(FListenerCrit);
  FOnPlayoutPCM = std::move(AListener);
}

TPlayoutPCMEvent TOutputEngine::OnPlayoutPCM() const
{
  std::lock_guard<TAudioMutex> lock(FListenerCrit);
  return FOnPlayoutPCM;
}

void TOutputEngine::Start()
{
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    if (FRunning)
      return;
  }
  ForgetCallbackGaps();
  if (!OpenStream())
    throw ETarvoError(QString::fromUtf8(FRole.OpenFailure));
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FRunning = true;
  }
  LogInfo(AREA, QStringLiteral("%1 audio engine running.").arg(QString::fromUtf8(FRole.Name)));
}

void TOutputEngine::StartSilent()
{
  double rate;
  int channels;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    if (FRunning)
      return;
    // No stream is open, so no callback runs that could see the format change, or time a block
    // of the stream before.
    FStreamChannels = FOutChannels;
    FStreamSampleRate = FSampleRate;
    FTimed = false;
    rate = FSampleRate;
    channels = FOutChannels;
  }
  ForgetCallbackGaps();
  // Made outside the lock: its thread's first callback takes it.
  auto silent = std::make_unique<TSilentOutput>(&TOutputEngine::OutputCallback, this, rate, channels, FRAMES_PER_BUFFER);
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FSilent = std::move(silent);
    FRunning = true;
  }
  LogInfo(AREA, QStringLiteral("%1 audio engine running silent.").arg(QString::fromUtf8(FRole.Name)));
}

bool TOutputEngine::Silent() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FSilent != nullptr;
}

int TOutputEngine::StreamDevice() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FStream != nullptr ? FStreamDevice : paNoDevice;
}

void TOutputEngine::Stop()
{
  bool wasRunning;
  std::unique_ptr<TSilentOutput> silent;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    wasRunning = FRunning;
    FRunning = false;
    silent = std::move(FSilent);
  }
  // Ended outside the lock: it waits for its last callback, which takes the lock.
  silent.reset();
  CloseGuardedStream(FCrit, FStream, AREA);
  if (wasRunning)
    LogInfo(AREA, QStringLiteral("%1 audio engine stopped.").arg(QString::fromUtf8(FRole.Name)));
}

bool TOutputEngine::OpenStream()
{
  AudioEngineInit();
  TStreamRequest request;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    if (FStream != nullptr)
      return true;
    request.Device = FOutputDevice;
    request.Channels = FOutChannels;
    request.SampleRate = FSampleRate;
    request.Latency = FRole.DeviceLatency;
    // No stream is open, so no callback runs that could see the format change.
    FStreamChannels = FOutChannels;
    FStreamSampleRate = FSampleRate;
  }
  request.Callback = &TOutputEngine::OutputCallback;
  request.UserData = this;

  TOpenedStream opened;
  QString reason;
  const bool chosen = ChooseStreamDevice(request, opened, reason);
  if (request.Device < 0)
    LogInfo(AREA, QStringLiteral("Opening default output device: index %1 (%2).")
                      .arg(QString::number(opened.Device), PaDeviceName(opened.Device)));
  if (!chosen || !OpenStartedStream(request, opened, reason)) {
    LogError(AREA, reason);
    return false;
  }
  FRaiseThread.store(SoundLibrary().CallsBackOnItsOwnThreads());
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FStream = opened.Stream;
    FStreamDevice = opened.Device;
  }
  LogInfo(AREA, QString::asprintf("PortAudio output stream started on index %d (%s), %.0f Hz, %d channel(s).",
                                   opened.Device, qUtf8Printable(PaDeviceName(opened.Device)), request.SampleRate,
                                   opened.Channels));
  return true;
}

bool TOutputEngine::HeardPosition(int ASlot, THeardPosition &APosition) const
{
  if (ASlot < 1 || ASlot > FRole.PlayerSlots)
    return false;
  std::lock_guard<TAudioMutex> lock(FCrit);
  if (!FHeardKnown[static_cast<std::size_t>(ASlot - 1)])
    return false;
  APosition = FHeard[static_cast<std::size_t>(ASlot - 1)];
  return true;
}

std::uint64_t TOutputEngine::MixedBlocks() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FMixedBlocks;
}

bool TOutputEngine::EvenMixFrameNow(double &AFrame) const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  if (!FTimed || !FRunning)
    return false;
  const double sinceSec = static_cast<double>(SteadyNowNs() - FTimedAtNs) / 1e9;
  AFrame = FTimedEvenFrame + sinceSec * FStreamSampleRate;
  return true;
}

bool TOutputEngine::HeardFrameNow(double &AFrame) const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  if (!FTimed || !FRunning)
    return false;
  const double sinceSec = static_cast<double>(SteadyNowNs() - FTimedAtNs) / 1e9;
  AFrame = FTimedEvenFrame - FTopLeadFrames + sinceSec * FStreamSampleRate;
  return true;
}

TAudioThreadPriority TOutputEngine::ThreadPriority(int &AError) const
{
  AError = FThreadPriorityError.load();
  return static_cast<TAudioThreadPriority>(FThreadPriority.load());
}

void TOutputEngine::ReportOutputHealth()
{
  ReportCallbackStall();
  int error = 0;
  const TAudioThreadPriority priority = ThreadPriority(error);
  if (!FPriorityReported && priority != atpNotYet) {
    FPriorityReported = true;
    const QString text = QStringLiteral("%1 audio thread runs at %2.")
                             .arg(QString::fromUtf8(FRole.Name), AudioThreadPriorityText(priority, error));
    if (priority == atpRealTime)
      LogInfo(AREA, text);
    else
      LogWarn(AREA, text);
  }
  const std::uint64_t underruns = Underruns();
  const std::int64_t nowMs = SteadyNowNs() / 1'000'000;
  if (underruns == FUnderrunsReported ||
      (FUnderrunReportedMs != 0 && nowMs - FUnderrunReportedMs < UNDERRUN_REPORT_SEC * 1000))
    return;
  LogWarn(AREA, QStringLiteral("%1 output ran dry %2 time(s) since the last report (%3 in all): the audio thread "
                               "missed the device's deadline.")
                    .arg(QString::fromUtf8(FRole.Name))
                    .arg(underruns - FUnderrunsReported)
                    .arg(underruns));
  FUnderrunsReported = underruns;
  FUnderrunReportedMs = nowMs;
}

void TOutputEngine::ReportCallbackStall()
{
  const double gapSec = static_cast<double>(FLongestCallbackGapNs.exchange(0, std::memory_order_relaxed)) / 1e9;
  if (gapSec <= FRole.DeviceLatency)
    return;
  LogWarn(AREA, QString::asprintf("The sound device took no sound for %.2f s, longer than the %.2f s the %s output "
                                  "holds: the sound library stopped asking for sound, so the air after it is late by "
                                  "as much or had a hole.",
                                  gapSec, FRole.DeviceLatency, FRole.Name));
}

void TOutputEngine::ForgetCallbackGaps()
{
  FLastReturnNs.store(0, std::memory_order_relaxed);
  FLongestCallbackGapNs.store(0, std::memory_order_relaxed);
}

int TOutputEngine::OutputCallback(const void *, void *AOutput, unsigned long AFrameCount,
                                  const PaStreamCallbackTimeInfo *ATimeInfo, PaStreamCallbackFlags AStatusFlags,
                                  void *AUserData)
{
  auto *engine = static_cast<TOutputEngine *>(AUserData);
  if (engine == nullptr || AOutput == nullptr || AFrameCount == 0 || AFrameCount > INT32_MAX / 2)
    return paContinue;
  const int frameCount = static_cast<int>(AFrameCount);
  auto *output = static_cast<std::int16_t *>(AOutput);
  // The longest wait from a callback's return to the next call, for ReportOutputHealth to judge
  // (a callback held up in the program is not the device's wait).
  const std::int64_t calledNs = SteadyNowNs();
  const std::int64_t returnedNs = engine->FLastReturnNs.load(std::memory_order_relaxed);
  if (returnedNs != 0 && calledNs - returnedNs > engine->FLongestCallbackGapNs.load(std::memory_order_relaxed))
    engine->FLongestCallbackGapNs.store(calledNs - returnedNs, std::memory_order_relaxed);
  // The first block on a thread of the sound library's raises it (it may start a new thread
  // when the stream is opened again).
  thread_local bool tRaised = false;
  if (!tRaised && engine->FRaiseThread.load(std::memory_order_relaxed)) {
    tRaised = true;
    int error = 0;
    const TAudioThreadPriority priority = RaiseAudioThreadPriority(error);
    engine->FThreadPriorityError.store(error);
    engine->FThreadPriority.store(priority);
  }
  // One time the device ran dry is flagged on every block until it has caught up: counted once.
  const bool underflow = (AStatusFlags & paOutputUnderflow) != 0;
  if (underflow && !engine->FUnderflowing)
    engine->FUnderruns.fetch_add(1, std::memory_order_relaxed);
  engine->FUnderflowing = underflow;

  int channels;
  double sampleRate;
  {
    std::lock_guard<TAudioMutex> lock(engine->FCrit);
    channels = engine->FStreamChannels;
    sampleRate = engine->FStreamSampleRate;
    MixPlayersToPCM16(std::span<TPlayerContext *const>(engine->FPlayers).first(engine->FRole.PlayerSlots),
                      engine->FMix, output, frameCount, channels, sampleRate, engine->FMixedFrames);
    const bool timed = ATimeInfo != nullptr && ATimeInfo->currentTime > 0 && ATimeInfo->outputBufferDacTime > 0;
    if (timed) {
      // The mix's lead after this block: its frames, and how long before its first is heard.
      const double leadSec = ATimeInfo->outputBufferDacTime - ATimeInfo->currentTime;
      const double lead = frameCount + leadSec * sampleRate;
      engine->FTopLeadFrames = engine->FTimed ? std::max(lead, engine->FTopLeadFrames - TOP_LEAD_DECAY_FRAMES) : lead;
      engine->FTimed = true;
      engine->FTimedEvenFrame =
          static_cast<double>(engine->FMixedFrames) - leadSec * sampleRate + engine->FTopLeadFrames;
      engine->FTimedAtNs = SteadyNowNs();
    }
    ++engine->FMixedBlocks;
    engine->FMixedFrames += static_cast<std::uint64_t>(frameCount);
    // The block's first frame reaches the listener at its DAC time; where each player now
    // stands is heard the block's length later (and a delayed start's frames later still).
    if (timed)
      for (int slot = 0; slot < engine->FRole.PlayerSlots; ++slot) {
        const TPlayerContext *player = engine->FPlayers[static_cast<std::size_t>(slot)];
        engine->FHeardKnown[static_cast<std::size_t>(slot)] = player != nullptr;
        if (player == nullptr)
          continue;
        THeardPosition &heard = engine->FHeard[static_cast<std::size_t>(slot)];
        heard.FileSec = player->GetFileSeconds();
        heard.HeardAt = ATimeInfo->outputBufferDacTime + (frameCount + player->StartDelayFrames()) / sampleRate;
        heard.Rate = player->PlaybackRate();
        heard.Playing = player->GetIsPlaying();
        heard.MixedAt = ATimeInfo->currentTime;
        heard.Block = engine->FMixedBlocks;
      }
  }

  // After the engine lock: the listener may take locks of its own (the stream client's).
  {
    std::lock_guard<TAudioMutex> lock(engine->FListenerCrit);
    if (engine->FOnPlayoutPCM)
      engine->FOnPlayoutPCM(output, frameCount, channels, sampleRate);
  }
  engine->FLastReturnNs.store(SteadyNowNs(), std::memory_order_relaxed);
  return paContinue;
}

} // namespace tarvo
