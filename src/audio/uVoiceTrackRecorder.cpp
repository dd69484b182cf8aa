/*
 * Records an input stream into memory and writes it as a 16-bit WAV file when recording stops. The
 * audio callback appends each block whole to a bounded ring under the short FQueueCrit lock. A
 * writer thread drains the ring into FCapture under FCrit every WRITER_INTERVAL_MS, and every
 * reader of the capture drains it first. Where both locks are taken, FCrit comes first.
 * StartRecording stops any running recording, resets state, opens the stream and starts the
 * writer; stopping closes the stream, stops the writer, drains once more and writes the file.
 */
#include "uVoiceTrackRecorder.h"

#include "uLogger.h"
#include "uSoundStreams.h"
#include "uTextUtils.h"
#include "uWavWriter.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <new>

namespace tarvo {

namespace {

const QString AREA = QStringLiteral("audio");

} // namespace

// The default writer saves a PCM16 WAV file. FQueueBytes keeps the ring's capacity for the
// callback's room check.
TVoiceTrackRecorder::TVoiceTrackRecorder(std::size_t AQueueBytes)
    : FWavFileWriter([](const QString &AFileName, const std::int16_t *ASamples, std::int32_t ADataSize,
                        std::int32_t ASampleRate, std::uint16_t AChannels) {
        WritePCM16WavFile(AFileName, ASamples, ADataSize, ASampleRate, AChannels);
      }),
      FQueue(AQueueBytes, AQueueBytes), FQueueBytes(AQueueBytes)
{
}

void TVoiceTrackRecorder::SetWavFileWriter(TWavFileWriter AWriter)
{
  // Taken under FCrit, the lock WriteCapturedWav holds while it calls the writer, so a swap never
  // races a write.
  std::lock_guard<TAudioMutex> lock(FCrit);
  FWavFileWriter = std::move(AWriter);
}

TVoiceTrackRecorder::~TVoiceTrackRecorder()
{
  // StopRecording may write a file and throw; a destructor must not let that escape, so it is
  // logged instead.
  try {
    StopRecording();
  } catch (const std::exception &E) {
    LogException(AREA, QStringLiteral("The running recording could not be saved"), &E);
  }
}

void TVoiceTrackRecorder::SetInputDevice(int ADeviceIndex)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  FInputDevice = ADeviceIndex;
}

bool TVoiceTrackRecorder::IsRecording() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FRecording;
}

double TVoiceTrackRecorder::DurationSeconds() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  if (FSampleRate <= 0 || FChannels <= 0)
    return 0;
  // FCapture holds 16-bit samples, so its bytes are size * 2; undrained ring bytes are added and
  // frames still owed to a negative shift are subtracted. For stereo at 44100 Hz, 176400 bytes
  // with 22050 frames owed gives 88200 bytes, or 0.5 s.
  std::size_t bytes = FCapture.size() * 2;
  {
    std::lock_guard<TAudioMutex> queueLock(FQueueCrit);
    bytes += FQueue.Size();
  }
  const std::size_t dropping = static_cast<std::size_t>(FFramesToDrop) * static_cast<std::size_t>(FChannels) * 2;
  bytes = bytes > dropping ? bytes - dropping : 0;
  return static_cast<double>(bytes) / (FChannels * FSampleRate * 2.0);
}

bool TVoiceTrackRecorder::FirstFrameCapturedAt(double &AStreamTime) const
{
  const double at = FFirstFrameAt.load(std::memory_order_acquire);
  // 0 means no first block with usable times has arrived; StartRecording stores 0, and the
  // callback stores only positive times.
  if (at <= 0)
    return false;
  AStreamTime = at;
  return true;
}

void TVoiceTrackRecorder::ShiftStart(std::int64_t AFrames)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  // Draining first applies the shift to everything delivered so far.
  DrainQueueLocked();
  const std::size_t channels = static_cast<std::size_t>(std::max(FChannels, 1));
  if (AFrames > 0) {
    // A positive shift pads silence at the front: 100 frames in stereo insert 200 zero samples.
    FCapture.insert(FCapture.begin(), static_cast<std::size_t>(AFrames) * channels, 0);
    return;
  }
  // A negative shift removes frames from the front, and what is not yet held is owed to later
  // drains. For example, -500 with 300 frames held erases 300 and leaves 200 in FFramesToDrop.
  const std::uint64_t drop = static_cast<std::uint64_t>(-AFrames);
  const std::uint64_t held = FCapture.size() / channels;
  const std::uint64_t now = std::min(drop, held);
  FCapture.erase(FCapture.begin(), FCapture.begin() + static_cast<std::ptrdiff_t>(now * channels));
  FFramesToDrop += drop - now;
}

void TVoiceTrackRecorder::GetCapturedSamples(TSmallIntArray &ASamples, double &ASampleRate, int &AChannels)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  DrainQueueLocked();
  ASampleRate = FSampleRate;
  AChannels = FChannels;
  // The caller gets a copy, so the capture keeps growing independently.
  ASamples = FCapture;
}

bool TVoiceTrackRecorder::StartRecording(const QString &AFileName, double ASampleRate, int AChannels)
{
  const QString fileName = TrimText(AFileName);
  if (fileName.isEmpty())
    return false;
  // A running recording is stopped and its file written before the new one resets the state.
  StopRecording();
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FFileName = fileName;
    // A rate of 0 or less falls back to 44100 and fewer than 1 channel to 1; OpenStream may then
    // replace the channel count with the device's.
    FSampleRate = ASampleRate > 0 ? ASampleRate : 44100.0;
    FChannels = AChannels >= 1 ? AChannels : 1;
    // Swapping with an empty array releases the memory, not just the contents.
    TSmallIntArray().swap(FCapture);
    FFramesToDrop = 0;
    FFirstBlockSeen.store(false, std::memory_order_relaxed);
    FFirstFrameAt.store(0.0, std::memory_order_relaxed);
    std::lock_guard<TAudioMutex> queueLock(FQueueCrit);
    FQueue.Clear();
    FDroppedFrames.store(0, std::memory_order_relaxed);
  }
  // On failure FRecording stays false and no writer thread runs.
  if (!OpenStream())
    return false;
  StartWriter();
  std::lock_guard<TAudioMutex> lock(FCrit);
  FRecording = true;
  return true;
}

void TVoiceTrackRecorder::StopRecording()
{
  bool wasRecording;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    // FRecording is cleared first, so IsRecording reads false during the slow close and join
    // below.
    wasRecording = FRecording;
    FRecording = false;
  }
  // Closing waits for the callback's last block; the writer then moves what is left.
  CloseStream();
  StopWriter();
  bool write;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    DrainQueueLocked();
    // A file is written only if a recording was running and captured something, so stopping an
    // idle recorder writes nothing.
    write = wasRecording && !FCapture.empty();
  }
  if (wasRecording)
    ReportDroppedFrames();
  if (write)
    WriteCapturedWav();
}

void TVoiceTrackRecorder::Discard()
{
  {
    // Goes through the same stopping order as StopRecording, but the capture and ring are thrown
    // away instead of written.
    std::lock_guard<TAudioMutex> lock(FCrit);
    FRecording = false;
  }
  CloseStream();
  StopWriter();
  std::lock_guard<TAudioMutex> lock(FCrit);
  TSmallIntArray().swap(FCapture);
  FFramesToDrop = 0;
  std::lock_guard<TAudioMutex> queueLock(FQueueCrit);
  FQueue.Clear();
}

void TVoiceTrackRecorder::EnsurePortAudio() { AudioEngineInit(); }

bool TVoiceTrackRecorder::OpenStream()
{
  EnsurePortAudio();
  TStreamRequest request;
  request.Direction = TStreamDirection::Input;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    // A stream that is already open is kept, and no new one is requested.
    if (FStream != nullptr)
      return true;
    request.Device = FInputDevice;
    request.Channels = std::max(FChannels, 1);
    request.SampleRate = FSampleRate;
  }
  // The capture, its duration and the file's header all use what the stream delivers.
  request.UpToDeviceChannels = true;
  request.Callback = &TVoiceTrackRecorder::RecorderCallback;
  request.UserData = this;
  // The caller reports a failed open; the reason goes nowhere else.
  TOpenedStream opened;
  QString reason;
  if (!ChooseStreamDevice(request, opened, reason))
    return false;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FChannels = opened.Channels;
  }
  // Set before the stream starts, so its first block is read whole.
  FStreamChannels.store(opened.Channels, std::memory_order_relaxed);
  if (!OpenStartedStream(request, opened, reason))
    return false;
  std::lock_guard<TAudioMutex> lock(FCrit);
  // FStream is published only once the stream has started, and CloseGuardedStream reads it under
  // the same FCrit.
  FStream = opened.Stream;
  return true;
}

void TVoiceTrackRecorder::CloseStream() { CloseGuardedStream(FCrit, FStream); }

void TVoiceTrackRecorder::WriteCapturedWav()
{
  // The stream and the writer have ended, so the capture no longer changes.
  std::lock_guard<TAudioMutex> lock(FCrit);
  if (TrimText(FFileName).isEmpty() || FCapture.empty())
    return;
  // DrainQueueLocked caps the capture so this byte count fits in int32; the rate is rounded
  // half-even, so 44100.0 gives 44100.
  FWavFileWriter(FFileName, FCapture.data(), static_cast<std::int32_t>(FCapture.size() * 2),
                 static_cast<std::int32_t>(RoundHalfEven(FSampleRate)), static_cast<std::uint16_t>(FChannels));
}

void TVoiceTrackRecorder::StartWriter()
{
  {
    std::lock_guard<std::mutex> lock(FWriterCrit);
    // Reset before the thread starts, so a stop left from the last recording cannot end the new
    // loop at once.
    FWriterStop = false;
  }
  FWriter = std::thread([this] { WriterLoop(); });
}

void TVoiceTrackRecorder::StopWriter()
{
  // Without a running writer there is nothing to stop, which lets StopRecording and Discard run
  // repeatedly.
  if (!FWriter.joinable())
    return;
  {
    std::lock_guard<std::mutex> lock(FWriterCrit);
    FWriterStop = true;
  }
  FWriterWake.notify_all();
  FWriter.join();
}

void TVoiceTrackRecorder::WriterLoop()
{
  std::unique_lock<std::mutex> wake(FWriterCrit);
  while (!FWriterStop) {
    FWriterWake.wait_for(wake, std::chrono::milliseconds(WRITER_INTERVAL_MS), [this] { return FWriterStop; });
    // FWriterCrit is released while draining so StopWriter never waits on a drain to set its flag.
    // After a stop is seen, one more drain runs before the loop ends.
    wake.unlock();
    {
      std::lock_guard<TAudioMutex> lock(FCrit);
      DrainQueueLocked();
    }
    wake.lock();
  }
}

void TVoiceTrackRecorder::DrainQueueLocked()
{
  std::size_t bytes;
  {
    std::lock_guard<TAudioMutex> queueLock(FQueueCrit);
    bytes = FQueue.Size();
  }
  if (bytes == 0)
    return;
  // Whole frames only, and never more than a WAV file's 32-bit signed size can describe.
  const int channels = std::max(FStreamChannels.load(std::memory_order_relaxed), 1);
  const std::size_t frameSamples = static_cast<std::size_t>(channels);
  // This is the largest whole-frame sample count whose byte size fits INT32_MAX; for stereo,
  // 1073741823 rounds down to 1073741822 samples.
  const std::size_t maxSamples = static_cast<std::size_t>(INT32_MAX) / 2 / frameSamples * frameSamples;
  const std::size_t old = FCapture.size();
  std::size_t take = std::min(bytes / 2, maxSamples > old ? maxSamples - old : 0);
  // Only whole frames are taken: 1002 bytes of stereo allow 501 samples, trimmed to 500.
  take -= take % frameSamples;
  try {
    FCapture.resize(old + take);
  } catch (const std::bad_alloc &) {
    take = 0;
  }
  std::lock_guard<TAudioMutex> queueLock(FQueueCrit);
  FQueue.Pop(FCapture.data() + old, take * 2);
  if (FFramesToDrop > 0) {
    // Dropped from the front of the capture, which these frames begin.
    const std::uint64_t now = std::min<std::uint64_t>(FFramesToDrop, FCapture.size() / frameSamples);
    FCapture.erase(FCapture.begin(), FCapture.begin() + static_cast<std::ptrdiff_t>(now * frameSamples));
    FFramesToDrop -= now;
  }
  // What did not fit is dropped, so the ring never stalls the callback.
  std::size_t rest = bytes - take * 2;
  if (rest == 0)
    return;
  // Counted in whole frames, so a leftover partial frame is discarded without being counted.
  FDroppedFrames.fetch_add(rest / (frameSamples * 2), std::memory_order_relaxed);
  // The ring is emptied through a stack buffer, so dropping needs no allocation.
  std::uint8_t scrap[4096];
  while (rest > 0) {
    const std::size_t n = FQueue.Pop(scrap, std::min(rest, sizeof scrap));
    if (n == 0)
      break;
    rest -= n;
  }
}

void TVoiceTrackRecorder::ReportDroppedFrames()
{
  // Exchanging with 0 resets the counter, so each recording reports only its own losses.
  const std::uint64_t dropped = FDroppedFrames.exchange(0, std::memory_order_relaxed);
  if (dropped > 0)
    LogError(AREA, QStringLiteral("The recording lost %1 frame(s) that arrived faster than they could be stored.")
                       .arg(dropped));
}

int TVoiceTrackRecorder::RecorderCallback(const void *AInput, void *, unsigned long AFrameCount,
                                          const PaStreamCallbackTimeInfo *ATimeInfo, PaStreamCallbackFlags,
                                          void *AUserData)
{
  auto *recorder = static_cast<TVoiceTrackRecorder *>(AUserData);
  if (recorder == nullptr || AInput == nullptr || AFrameCount == 0)
    return paContinue;
  const std::size_t channels = static_cast<std::size_t>(recorder->FStreamChannels.load(std::memory_order_relaxed));
  // The channel count was stored before the stream started, so every block, including the first,
  // is sized correctly.
  const std::size_t bytes = AFrameCount * channels * 2;
  {
    std::lock_guard<TAudioMutex> lock(recorder->FQueueCrit);
    // A block is stored whole or not at all, so the ring always holds whole frames.
    if (bytes <= recorder->FQueueBytes - recorder->FQueue.Size()) {
      recorder->FQueue.Append(AInput, bytes);
      // The capture's first frame: when the block's first frame was taken at the input.
      if (!recorder->FFirstBlockSeen.exchange(true, std::memory_order_relaxed) && ATimeInfo != nullptr &&
          ATimeInfo->currentTime > 0 && ATimeInfo->inputBufferAdcTime > 0)
        recorder->FFirstFrameAt.store(ATimeInfo->inputBufferAdcTime, std::memory_order_release);
      return paContinue;
    }
  }
  // With the ring too full, the whole block is counted as dropped and reported when recording
  // stops.
  recorder->FDroppedFrames.fetch_add(AFrameCount, std::memory_order_relaxed);
  return paContinue;
}

} // namespace tarvo
