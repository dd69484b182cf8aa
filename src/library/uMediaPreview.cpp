/*
 * Plays a media file for listening: a worker thread runs ffmpeg and moves its raw 16-bit stereo
 * PCM into a ring buffer, while an output callback takes sound from the ring and counts the frames
 * it played. The callback is driven either by a sound-library stream or, when the route is silent,
 * by a TSilentOutput at the same pace. The position is FStartMs plus the counted frames, so Pause,
 * Stop and Seek all end playback and set a new start, and Play launches a fresh decoder from that
 * start. The two threads share only the mutex-guarded ring and atomic flags and counters.
 * CreateMediaPreview returns this preview unless a TScopedMediaPreviewFactory has installed
 * another factory, which it puts back when it goes out of scope.
 */
#include "uMediaPreview.h"

#include "uAudioEngine.h"
#include "uLogger.h"
#include "uMediaTools.h"
#include "uPCMRingBuffer.h"
#include "uPrompter.h"
#include "uSilentOutput.h"
#include "uSoundStreams.h"
#include "uTextUtils.h"

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <mutex>
#include <thread>

namespace tarvo {

namespace {

const QString LOG_AREA = QStringLiteral("audio");

constexpr int PREVIEW_RATE = 44100;
constexpr int PREVIEW_CHANNELS = 2;
// Four bytes, one 16-bit sample for each of the two channels; the decoder and the callback move
// only whole frames.
constexpr std::size_t FRAME_BYTES = PREVIEW_CHANNELS * sizeof(std::int16_t);
// Two seconds of decoded sound wait ahead of the output; the decoder pauses when it is full.
constexpr std::size_t RING_BYTES = 2 * PREVIEW_RATE * FRAME_BYTES;
// The decoder reads from ffmpeg only when at least 16 KiB (about 93 ms at 176400 bytes per second)
// is free, so it does not wake for tiny reads.
constexpr std::size_t MIN_READ_BYTES = 16 * 1024;

// An empty function here means no test factory is in place.
TMediaPreviewFactory &ActiveFactory()
{
  static TMediaPreviewFactory factory;
  return factory;
}

class TFfmpegMediaPreview : public IMediaPreview {
public:
  TFfmpegMediaPreview() : FRing(RING_BYTES, RING_BYTES) {}
  // Destroying the preview closes it, which stops the output and joins the decoder thread.
  ~TFfmpegMediaPreview() override { Close(); }

  bool Open(const QString &AFileName) override
  {
    // Closing first means a failed open leaves nothing open and LengthMs returns -1.
    Close();
    // For files that are not WAV this runs ffprobe, so Open can block; a negative length means the
    // file is refused.
    const std::int64_t length = MediaDurationMs(AFileName);
    if (length < 0)
      return false;
    FFileName = AFileName;
    FLengthMs = length;
    FOpened = true;
    return true;
  }

  std::int64_t LengthMs() const override { return FOpened ? FLengthMs : -1; }

  bool Play(std::int64_t AFromMs) override
  {
    if (!FOpened)
      return false;
    // Earlier playback is ended before the counters and ring are reset, so no old callback or
    // decoder touches the new run.
    EndPlayback();
    FStartMs = std::max<std::int64_t>(0, AFromMs);
    FFramesPlayed.store(0);
    {
      const std::lock_guard lock(FRingCrit);
      // Sound decoded for an earlier position must not be heard after the new start.
      FRing.Clear();
    }
    // Set before the thread starts, so the new decoder does not see the stop left by EndPlayback
    // and the callback does not take the old finished decoder as the end.
    FDecoderDone.store(false);
    FStopDecoder.store(false);
    FPlaying.store(true);
    // The thread gets its own copies of the file name and start, so it never reads FFileName or
    // FStartMs.
    FDecoder = std::thread([this, file = FFileName, from = FStartMs] { DecodeLoop(file, from); });
    // If no output starts, EndPlayback stops the decoder just launched, and Play returns false
    // with IsPlaying false.
    if (!StartOutput()) {
      EndPlayback();
      return false;
    }
    return true;
  }

  // Both end playback and keep the current position as the next start: a start of 10000 ms with
  // 88200 frames played gives 12000 ms.
  void Pause() override { Seek(PositionMs()); }
  void Stop() override { Seek(PositionMs()); }

  void Seek(std::int64_t AMs) override
  {
    EndPlayback();
    FStartMs = std::max<std::int64_t>(0, AMs);
    FFramesPlayed.store(0);
  }

  std::int64_t PositionMs() const override
  {
    // 44100 counted frames add 1000 ms; the result is held at the known length so it never passes
    // the end.
    std::int64_t ms = FStartMs + FFramesPlayed.load() * 1000 / PREVIEW_RATE;
    if (FLengthMs > 0)
      ms = std::min(ms, FLengthMs);
    return ms;
  }

  bool IsPlaying() const override { return FPlaying.load(); }

  QString SilentReason() const override { return FSilentReason; }

  void Close() override
  {
    EndPlayback();
    FOpened = false;
    FFileName.clear();
    FLengthMs = -1;
    FStartMs = 0;
    FFramesPlayed.store(0);
  }

private:
  bool StartOutput()
  {
    TPreviewRoute route;
    try {
      // With no audio engine -1 is passed as the selected device; a throw from ResolvePreviewRoute
      // fails only this start.
      route = ResolvePreviewRoute(AudioEngine != nullptr ? AudioEngine->GetSelectedOutputDeviceIndex() : -1);
    } catch (const std::exception &E) {
      LogError(LOG_AREA, QStringLiteral("Preview output: ") + QString::fromUtf8(E.what()));
      return false;
    }
    // Stored on every start, so SilentReason describes the latest Play.
    FSilentReason = route.Reason;
    if (route.Silent) {
      // Kept off the air: the sound is taken from the decoder at the pace it would be heard.
      LogInfo(LOG_AREA, route.Reason);
      FSilent = std::make_unique<TSilentOutput>(&TFfmpegMediaPreview::OutputCallback, this, PREVIEW_RATE,
                                                PREVIEW_CHANNELS, STREAM_FRAMES_PER_BUFFER);
      return true;
    }
    const PaDeviceIndex device = route.Device;
    const PaDeviceInfo *info = device >= 0 ? SoundLibrary().GetDeviceInfo(device) : nullptr;
    // A negative device, or one without output channels, cannot carry the preview.
    if (info == nullptr || info->maxOutputChannels <= 0) {
      LogError(LOG_AREA, QStringLiteral("Preview output: no output device."));
      return false;
    }
    const PaStreamParameters out = Int16StreamParameters(device, PREVIEW_CHANNELS);
    PaStream *stream = nullptr;
    PaError err = SoundLibrary().OpenStream(&stream, nullptr, &out, PREVIEW_RATE, STREAM_FRAMES_PER_BUFFER, paNoFlag,
                                            &TFfmpegMediaPreview::OutputCallback, this);
    if (err != paNoError) {
      LogError(LOG_AREA, QStringLiteral("Preview output on ") + PaDeviceName(device) + QStringLiteral(": ") +
                             PaErrorText(err));
      return false;
    }
    // Stored before starting, so EndPlayback closes the opened stream even when the start below
    // fails.
    FStream = stream;
    err = SoundLibrary().StartStream(stream);
    if (err != paNoError) {
      LogError(LOG_AREA, QStringLiteral("Preview output did not start: ") + PaErrorText(err));
      return false;
    }
    return true;
  }

  // Stops the output (after its last callback) and then the decoder; the position counted
  // so far stays.
  void EndPlayback()
  {
    FSilent.reset();
    if (FStream != nullptr) {
      StopAndCloseStreamQuietly(FStream);
      FStream = nullptr;
    }
    // The decoder checks this flag on each loop turn, at most about 50 ms apart while it waits for
    // ffmpeg.
    FStopDecoder.store(true);
    if (FDecoder.joinable())
      FDecoder.join();
    // Also cleared here when the callback has not already done so.
    FPlaying.store(false);
  }

  // The decoder thread: ffmpeg's output is moved into the ring in whole frames while there
  // is room, until ffmpeg ends or the preview stops it.
  void DecodeLoop(const QString &AFileName, std::int64_t AFromMs)
  {
    QProcess proc;
    proc.setProgram(ImportUtilFfmpegPath());
    proc.setArguments(PreviewDecoderArguments(AFileName, AFromMs));
    // Only standard output carries PCM; input is empty and error output is discarded.
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    proc.start();
    if (!proc.waitForStarted(-1)) {
      LogError(LOG_AREA, QStringLiteral("Could not start ffmpeg for the preview: ") + proc.errorString());
      // Set so the callback can end playback once the ring is empty.
      FDecoderDone.store(true);
      return;
    }
    QByteArray partial; // bytes of a frame that is not complete yet
    while (!FStopDecoder.load()) {
      std::size_t room = 0;
      {
        const std::lock_guard lock(FRingCrit);
        // Used after the lock is released; meanwhile the callback only removes bytes, so the room
        // can only grow.
        room = RING_BYTES - FRing.Size();
      }
      // A full ring waits 10 ms and looks again, which keeps the decoder at most two seconds
      // ahead.
      if (room < MIN_READ_BYTES) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        continue;
      }
      if (proc.bytesAvailable() == 0) {
        // Ends only when nothing arrived within 50 ms, ffmpeg has exited and nothing is left to
        // read; otherwise the loop turns again and rechecks the stop flag.
        if (!proc.waitForReadyRead(50) && proc.state() == QProcess::NotRunning && proc.bytesAvailable() == 0)
          break;
        continue;
      }
      // Reads no more than the room minus the bytes held back, so both fit the ring: with 20000
      // bytes of room and 2 held back, at most 19998 are read.
      partial += proc.read(static_cast<qint64>(room) - partial.size());
      // Rounded down to whole frames: 19999 bytes give 19996, and 3 wait for the next turn.
      const std::size_t whole = static_cast<std::size_t>(partial.size()) / FRAME_BYTES * FRAME_BYTES;
      if (whole > 0) {
        const std::lock_guard lock(FRingCrit);
        FRing.Append(partial.constData(), whole);
      }
      partial.remove(0, static_cast<qsizetype>(whole));
    }
    // A stopped preview kills ffmpeg and waits for it, so the process does not outlive the thread.
    if (proc.state() != QProcess::NotRunning) {
      proc.kill();
      proc.waitForFinished(-1);
    }
    FDecoderDone.store(true);
  }

  static int OutputCallback(const void *, void *AOutput, unsigned long AFrameCount, const PaStreamCallbackTimeInfo *,
                            PaStreamCallbackFlags, void *AUserData)
  {
    auto *self = static_cast<TFfmpegMediaPreview *>(AUserData);
    // A block of 512 frames needs 2048 bytes.
    const std::size_t want = AFrameCount * FRAME_BYTES;
    // Read before taking sound: when the decoder was done already, a short block means the
    // ring is drained for good.
    const bool decoderDone = self->FDecoderDone.load();
    std::size_t got = 0;
    {
      const std::lock_guard lock(self->FRingCrit);
      got = self->FRing.Pop(AOutput, want);
    }
    // What the ring lacks is filled with silence, so the output always gets a full block.
    std::memset(static_cast<char *>(AOutput) + got, 0, want - got);
    // Only real frames move the position; the silence padding does not.
    self->FFramesPlayed.fetch_add(static_cast<std::int64_t>(got / FRAME_BYTES));
    if (got < want && decoderDone)
      self->FPlaying.store(false);
    // The stream keeps running after the end; only FPlaying tells the owner that the file
    // finished.
    return paContinue;
  }

  QString FFileName;
  bool FOpened = false;
  std::int64_t FLengthMs = -1;
  std::int64_t FStartMs = 0; // where the current or last playback started
  // Added to by the callback, read and reset by the owning thread.
  std::atomic<std::int64_t> FFramesPlayed{0};
  std::atomic<bool> FPlaying{false};
  // True at first, so a preview that never played counts as finished.
  std::atomic<bool> FDecoderDone{true};
  std::atomic<bool> FStopDecoder{false};
  std::mutex FRingCrit; // held only to move bytes in or out, never while waiting
  TPCMRingBuffer FRing;
  std::thread FDecoder;
  PaStream *FStream = nullptr;
  std::unique_ptr<TSilentOutput> FSilent; // in place of FStream while the preview is kept off the air
  QString FSilentReason;
};

} // namespace

std::unique_ptr<IMediaPreview> CreateFfmpegMediaPreview() { return std::make_unique<TFfmpegMediaPreview>(); }

std::unique_ptr<IMediaPreview> CreateMediaPreview()
{
  // An installed factory wins and is called for each new preview.
  if (ActiveFactory())
    return ActiveFactory()();
  return CreateFfmpegMediaPreview();
}

// Saves the factory in place and installs the new one; scopes nest, each destructor restoring what
// it found.
TScopedMediaPreviewFactory::TScopedMediaPreviewFactory(TMediaPreviewFactory AFactory) : FPrevious(ActiveFactory())
{
  ActiveFactory() = std::move(AFactory);
}

TScopedMediaPreviewFactory::~TScopedMediaPreviewFactory() { ActiveFactory() = FPrevious; }

QStringList PreviewDecoderArguments(const QString &AFileName, std::int64_t AFromMs)
{
  // The start goes to ffmpeg before -i as seconds (milliseconds over 1000, at least 0); the rate
  // and channel arguments must match PREVIEW_RATE and PREVIEW_CHANNELS, which the playback
  // assumes.
  return {QStringLiteral("-nostdin"), QStringLiteral("-v"),      QStringLiteral("error"),
          QStringLiteral("-ss"),      FloatToStrFixed(double(std::max<std::int64_t>(0, AFromMs)) / 1000.0, 3),
          QStringLiteral("-i"),       AFileName,                 QStringLiteral("-vn"),
          QStringLiteral("-f"),       QStringLiteral("s16le"),   QStringLiteral("-acodec"),
          QStringLiteral("pcm_s16le"), QStringLiteral("-ar"),    QStringLiteral("44100"),
          QStringLiteral("-ac"),      QStringLiteral("2"),       QStringLiteral("pipe:1")};
}

void TSilentPreviewNotice::PreviewStarted(const QString &ASilentReason)
{
  // At most one message per notice object: an empty reason, or a reason already shown, does
  // nothing.
  if (ASilentReason.isEmpty() || FTold)
    return;
  FTold = true;
  Prompter().ShowMessage(ASilentReason);
}

} // namespace tarvo
