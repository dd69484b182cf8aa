#pragma once
// The voice-track recorder: 16-bit PCM captured from an input device into memory, written as
// a WAV file when the recording stops. The voice-track dialog creates, owns and frees it.
//
// The input stream's callback runs on a real-time thread, so it only copies each block into
// a ring of fixed size under a short lock of its own (no allocation, no log, no file). A
// writer thread of the recorder moves the ring's contents into the growing capture every
// few milliseconds; the capture and everything else are guarded by the recorder lock, which
// the callback never takes. Stopping closes the stream (which waits for the callback's last
// block), ends the writer thread, moves what is left, and only then writes the file, so no
// append can race with the write.
//
// The stream's timing places the capture: the time its first frame was captured is kept, on
// the stream's clock, and the capture's start can be moved by whole frames (silence before
// it, or frames dropped from its front) so that its first sample falls on a chosen instant.
//
// A block that does not fit into the ring, or that would take the capture past what one
// WAV file can describe, is dropped whole and counted; the count is logged when the
// recording stops, so a damaged take is never reported as a good one.

#include "uPCMRingBuffer.h"
#include "uSoundStreams.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {

// Interleaved signed 16-bit samples.
using TSmallIntArray = std::vector<std::int16_t>;

// Writes a finished capture as a WAV file (file name, samples, size in bytes, rate in Hz,
// channels); throws ETarvoError when it cannot.
using TWavFileWriter = std::function<void(const QString &AFileName, const std::int16_t *ASamples,
                                          std::int32_t ADataSize, std::int32_t ASampleRate, std::uint16_t AChannels)>;

class TVoiceTrackRecorder {
public:
  static constexpr unsigned long FRAMES_PER_BUFFER = STREAM_FRAMES_PER_BUFFER;
  // The hand-over ring between the callback and the writer thread: about 23 s of stereo at
  // 44100 Hz, far beyond any pause of the writer thread.
  static constexpr std::size_t QUEUE_BYTES = 4194304;
  static constexpr int WRITER_INTERVAL_MS = 20;

  // AQueueBytes: the ring's size (tests make it small to show a block that does not fit).
  explicit TVoiceTrackRecorder(std::size_t AQueueBytes = QUEUE_BYTES);
  // Stops a running recording and writes it; a file error is logged, since nothing can be
  // raised from here (call StopRecording first to see it).
  virtual ~TVoiceTrackRecorder();

  TVoiceTrackRecorder(const TVoiceTrackRecorder &) = delete;
  TVoiceTrackRecorder &operator=(const TVoiceTrackRecorder &) = delete;

  // The input device of the next StartRecording; negative: the system's default input.
  void SetInputDevice(int ADeviceIndex);
  // False for a blank file name (a running capture goes on untouched) and when the input
  // cannot be opened. Otherwise a running capture is first stopped and written, then a new
  // one starts: a rate <= 0 means 44100 Hz, channels below 1 mean 1, and the channels are
  // limited to what the device delivers. Throws what writing the previous take throws, and
  // "PortAudio init failed: ..." when the sound library cannot start.
  bool StartRecording(const QString &AFileName, double ASampleRate, int AChannels);
  // Ends the capture and writes it to the file named at the start when it holds a sample.
  // The samples stay in memory until the next StartRecording or Discard. Throws ETarvoError
  // when the file cannot be written.
  void StopRecording();
  // Ends the capture and forgets it; no file is written.
  void Discard();
  bool IsRecording() const;
  // Seconds captured so far (also while recording); 0 for an invalid format.
  double DurationSeconds() const;
  // A copy of the samples with their format; empty when nothing was captured.
  void GetCapturedSamples(TSmallIntArray &ASamples, double &ASampleRate, int &AChannels);
  // When the capture's first frame was taken, on the input stream's clock (seconds); false
  // before it arrives or when the sound library gives no timing.
  bool FirstFrameCapturedAt(double &AStreamTime) const;
  // Moves the start of the running (or just stopped, not yet written) capture: AFrames > 0
  // puts that many frames of silence before it, AFrames < 0 drops that many frames from its
  // front, also frames still to come. Everything else (duration, samples, file) follows.
  void ShiftStart(std::int64_t AFrames);

  // How the capture becomes a file; the WAV writer unless replaced (a test's slow disk).
  // Set before a recording starts.
  void SetWavFileWriter(TWavFileWriter AWriter);

  // The stream callback (PortAudio's signature; the recorder is the user data).
  static int RecorderCallback(const void *AInput, void *AOutput, unsigned long AFrameCount,
                              const PaStreamCallbackTimeInfo *ATimeInfo, PaStreamCallbackFlags AStatusFlags,
                              void *AUserData);

private:
  void EnsurePortAudio();
  bool OpenStream();
  void CloseStream();
  void WriteCapturedWav();
  void StartWriter();
  void StopWriter();
  void WriterLoop();
  // Moves the ring's contents to the capture; the recorder lock is held.
  void DrainQueueLocked();
  void ReportDroppedFrames();

  mutable TAudioMutex FCrit; // the recorder lock
  PaStream *FStream = nullptr;
  TSmallIntArray FCapture;
  double FSampleRate = 44100.0;
  int FChannels = 1;
  int FInputDevice = -1;
  QString FFileName;
  bool FRecording = false;
  TWavFileWriter FWavFileWriter;

  // The hand-over from the audio thread. Lock order: recorder lock, then queue lock.
  mutable TAudioMutex FQueueCrit;
  TPCMRingBuffer FQueue;
  const std::size_t FQueueBytes;
  std::atomic<int> FStreamChannels{1};       // the channel count the stream was opened with
  std::atomic<std::uint64_t> FDroppedFrames{0};
  // The first block of a capture: seen, and its first frame's time (0: no timing).
  std::atomic<bool> FFirstBlockSeen{false};
  std::atomic<double> FFirstFrameAt{0.0};
  std::uint64_t FFramesToDrop = 0; // from the front of frames still to come (recorder lock)

  std::thread FWriter;
  std::mutex FWriterCrit;
  std::condition_variable FWriterWake;
  bool FWriterStop = false;
};

} // namespace tarvo
