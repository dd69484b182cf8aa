#pragma once
// An output engine: players mixed in the sound library's callback on one output device,
// 16-bit, 256 frames per buffer, with the device buffer its role asks for and an optional
// listener that receives every mixed block. The on-air engine (Mode2: four slots, the system's default
// device, the stream client as listener) and the voice-track preview (three slots, the device
// chosen in the audio settings, no listener) are this one engine with other parameters. An
// engine mixes its players but never owns them.
//
// Locks: the engine lock guards the slots and the format; the callback holds it while it
// mixes and takes each player's own lock inside (engine, then player; never the other way).
// Both are priority-inheriting (TAudioMutex), and the callback's thread raises itself to a
// real-time priority on its first block where the system allows it, so that a busy machine
// keeps neither the callback nor a lock it waits for off a processor past its deadline.
// The listener is called after the engine lock is released, under a hand-over lock of its
// own. The sound library's open, start, stop and close calls are made without the engine
// lock, since stopping a stream waits for a callback that takes it.

#include "uAudioThread.h"
#include "uPlayerContext.h"
#include "uSilentOutput.h"
#include "uSoundLibrary.h"
#include "uSoundStreams.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tarvo {

// When a slot's player is heard, on the clock of the sound library's stream (seconds): the
// second FileSec of its file reaches the listener at HeardAt and, while Playing, the file
// moves on at Rate seconds per second from there. Taken after every mixed block whose
// stream gives its timing; Block counts the blocks mixed since the engine was made.
struct THeardPosition {
  double FileSec = 0;
  double HeardAt = 0;
  double Rate = 1;
  bool Playing = false;
  double MixedAt = 0;      // the stream's time when that block was mixed
  std::uint64_t Block = 0;

  // The second of the file heard at AStreamTime (held where it stands unless playing).
  double FileSecAt(double AStreamTime) const { return Playing ? FileSec + (AStreamTime - HeardAt) * Rate : FileSec; }
  // When the second AFileSec of the file is heard (meaningful while playing).
  double HeardAtFileSec(double AFileSec) const { return HeardAt + (AFileSec - FileSec) / Rate; }
};

// One mixed block on the audio thread: interleaved signed 16-bit samples, valid only during
// the call. The listener must return quickly and must not call back into the engine.
using TPlayoutPCMEvent =
    std::function<void(const std::int16_t *PCM, int FrameCount, int Channels, double SampleRate)>;

// What sets one engine apart from another.
struct TOutputEngineRole {
  const char *Name;        // in its log lines: "<Name> audio engine running."
  int PlayerSlots;         // 1..TOutputEngine::MAX_PLAYER_SLOTS
  const char *OpenFailure; // what Start raises when no stream opens
  // Seconds of sound the device buffer holds ahead of what is heard (the sound library's
  // suggested latency): what a late callback can be late by before the device runs dry.
  double DeviceLatency = STREAM_SUGGESTED_LATENCY;
};

class TOutputEngine {
public:
  static constexpr int MAX_PLAYER_SLOTS = 4;
  static constexpr unsigned long FRAMES_PER_BUFFER = 256;

  explicit TOutputEngine(const TOutputEngineRole &ARole);
  virtual ~TOutputEngine(); // stops the output first

  TOutputEngine(const TOutputEngine &) = delete;
  TOutputEngine &operator=(const TOutputEngine &) = delete;

  // Applies when the stream is next opened: a rate <= 0 means 44100 Hz; channels are
  // clamped to 1..2. Logged.
  void Configure(double ASampleRate, int AOutChannels);
  // Slot AIndex (1..slot count) mixes ACtx from the next buffer on; null empties the slot;
  // other indexes are ignored. Once this returns the audio thread never touches the old
  // player again, so its owner may free it.
  void RegisterPlayer(int AIndex, TPlayerContext *ACtx);
  // Stops every registered player; positions stay.
  void StopPlayers();
  // The device for the next Start; negative (the default): the system's default output.
  void SetOutputDevice(int ADeviceIndex);

  // Opens and starts the output stream unless running. Throws ETarvoError with the role's
  // open failure when no usable device opens (the reason is logged), or "PortAudio init
  // failed: ..." when the sound library cannot start.
  void Start();
  // Runs without a device: the callback is called at the pace of a sound card on a silent
  // output (TSilentOutput) and what it mixes is heard nowhere. Nothing when running.
  void StartSilent();
  // Stops and closes the output stream (or the silent output); errors are logged as warnings,
  // never raised.
  void Stop();
  bool Running() const;
  // Running on a silent output.
  bool Silent() const;
  // The sound library's index of the device the open stream plays on; paNoDevice when no
  // stream is open (stopped, or silent).
  int StreamDevice() const;

  double SampleRate() const;
  int OutChannels() const;
  int OutputDevice() const;
  int PlayerSlots() const { return FRole.PlayerSlots; }
  // Where slot ASlot's player was heard after the last mixed block; false before the first
  // block with the stream's timing (a sound library that gives none, no output).
  bool HeardPosition(int ASlot, THeardPosition &APosition) const;
  // Blocks mixed so far: a HeardPosition with a higher Block was taken after this call.
  std::uint64_t MixedBlocks() const;
  // The output frame the mix stands at this moment, evened out (fractional, on the same count):
  // the frame heard now, from the stream's timing of the last block, plus the most the mix runs
  // ahead of what is heard. The mix itself runs ahead of the device in bursts of up to a device
  // period, never past this; this moves on with the clock. False while no block with timing has
  // been mixed (no output, or a sound library that gives none).
  bool EvenMixFrameNow(double &AFrame) const;
  // The output frame heard at this moment (fractional, on the same count): EvenMixFrameNow less
  // the most the mix runs ahead of what is heard. That lead is the whole path to the listener as
  // the sound library times it (the device's buffer, and what a sound server holds for the
  // stream and its sink): a frame mixed now is heard that much later. False as EvenMixFrameNow.
  bool HeardFrameNow(double &AFrame) const;
  // Times the device ran dry since the engine was made: the sound library flagged an output
  // underflow before a block, one time for a run of flagged blocks (a silent output counts none).
  std::uint64_t Underruns() const { return FUnderruns.load(std::memory_order_relaxed); }
  // How the callback's thread was raised (atpNotYet before the first block), and the errno of
  // what was refused.
  TAudioThreadPriority ThreadPriority(int &AError) const;
  // Logs what the user-interface thread should know of the output (call it every second or
  // so): once, the callback thread's priority; whenever the device ran dry since the last
  // report, at most every UNDERRUN_REPORT_SEC, how often; and when the sound library asked
  // for no sound for longer than the device buffer holds (a stalled device or sound server,
  // told apart from a late start and from a callback held up in the program), once, for the
  // longest such wait since the last report.
  void ReportOutputHealth();
  static constexpr double UNDERRUN_REPORT_SEC = 10;

  // Set before Start. A change while the engine runs waits for a listener call in progress.
  void SetOnPlayoutPCM(TPlayoutPCMEvent AListener);
  TPlayoutPCMEvent OnPlayoutPCM() const;

  // The stream callback (PortAudio's signature; the engine is the user data). Mixes the
  // slots in their order into the output buffer as 16-bit samples clipped to
  // -32768..32767, then calls the listener once for the block. Returns paContinue on every
  // path. Allocates nothing, opens nothing, logs nothing.
  static int OutputCallback(const void *AInput, void *AOutput, unsigned long AFrameCount,
                            const PaStreamCallbackTimeInfo *ATimeInfo, PaStreamCallbackFlags AStatusFlags,
                            void *AUserData);

private:
  bool OpenStream();
  // The stall part of ReportOutputHealth.
  void ReportCallbackStall();
  // A new stream's first callback follows no wait (nor the last one of the stream before).
  void ForgetCallbackGaps();

  const TOutputEngineRole FRole;
  mutable TAudioMutex FCrit;
  std::array<TPlayerContext *, MAX_PLAYER_SLOTS> FPlayers{};
  double FSampleRate = 44100.0;
  int FOutChannels = 2;
  // The format the callback works with: that of the open stream, or of the last Configure
  // while no stream is open, so a Configure during playback can never make the callback
  // write more samples than the stream's buffer holds.
  double FStreamSampleRate = 44100.0;
  int FStreamChannels = 2;
  PaStream *FStream = nullptr;
  PaDeviceIndex FStreamDevice = paNoDevice;
  std::unique_ptr<TSilentOutput> FSilent;
  bool FRunning = false;
  int FOutputDevice = -1;
  // The 32-bit mix, allocated once; blocks longer than it are mixed in pieces.
  std::vector<std::int32_t> FMix;
  // Where each slot was heard after the last timed block, and the blocks mixed.
  std::array<THeardPosition, MAX_PLAYER_SLOTS> FHeard{};
  std::array<bool, MAX_PLAYER_SLOTS> FHeardKnown{};
  std::uint64_t FMixedBlocks = 0;
  std::uint64_t FMixedFrames = 0;
  // The stream's timing of the last block that had it: the evened-out frame of the moment its
  // callback ran (the frame heard then plus the mix's top lead), and when that was (steady
  // clock, ns).
  bool FTimed = false;
  double FTimedEvenFrame = 0;
  std::int64_t FTimedAtNs = 0;
  double FTopLeadFrames = 0; // the most the mix ran ahead of what is heard, lately
  // Written by the callback, read by anyone.
  std::atomic<std::uint64_t> FUnderruns{0};
  // When the last callback returned (steady clock, ns; 0 before the stream's first), and the
  // longest wait from a return to the next call since the last report (the reader takes it).
  std::atomic<std::int64_t> FLastReturnNs{0};
  std::atomic<std::int64_t> FLongestCallbackGapNs{0};
  bool FUnderflowing = false; // the callback's own: the last block was flagged
  std::atomic<bool> FRaiseThread{false}; // the open stream's callback thread is the library's
  std::atomic<int> FThreadPriority{atpNotYet};
  std::atomic<int> FThreadPriorityError{0};
  // The user-interface thread's side of ReportOutputHealth.
  bool FPriorityReported = false;
  std::uint64_t FUnderrunsReported = 0;
  std::int64_t FUnderrunReportedMs = 0; // steady clock

  // The listener has a hand-over lock of its own, never held together with the engine lock.
  mutable TAudioMutex FListenerCrit;
  TPlayoutPCMEvent FOnPlayoutPCM;
};

} // namespace tarvo
