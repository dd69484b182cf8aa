#pragma once
// One sound loaded whole into memory and played by the output engines.
//
// The user-interface thread loads and controls a player; an engine's audio callback calls
// MixInto to add the player's next frames into its 32-bit mix. Engines mix players but never
// own them. FCrit guards everything MixInto reads or writes; the values that other readers
// take without the lock (position, playing flag, lengths) are atomics, so such a reader
// always sees a whole value. The sample buffer changes only inside LoadWav, which runs on
// the user-interface thread, so painters walking BufferPtr on that thread never race a load.
// A sound may be read on another thread (ReadWavFile) and handed over with InstallSound.
//
// The gain of every sample is the output gain times the fades at the exact position being
// mixed (TPlayerFades), so a fade ramps sample by sample inside the block. Whatever changes the
// gain from one frame to the next (a new output gain, fades set anew) is ramped too: the gain
// never moves by more than MAX_GAIN_STEP_PER_FRAME between two frames, a whole swing taking
// one output block. A start, a seek or a load takes the gain at its position at once.
//
// The playback rate sets speed and pitch together (varispeed). A file at another sample rate
// than its engine is stepped through at file rate / output rate on top of that, so it plays
// at its own pitch and length; every time value here (duration, position) is therefore
// seconds on air: file seconds divided by the playback rate.

#include "uAudioThread.h"
#include "uWavLoader.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace tarvo {

// Fades on a sound's own frames (source frames, whatever the playback rate): the gain rises
// linearly from 0 at InFrom to 1 at InTo (0 before InFrom), and falls linearly from 1 at
// OutFrom to 0 at OutTo (0 from OutTo on; OutFrom = OutTo cuts the sound there). Where both
// apply the lower gain holds, so the gain is continuous in the position.
struct TPlayerFades {
  bool FadeIn = false;  // only when InTo > InFrom
  double InFrom = 0;
  double InTo = 0;
  bool FadeOut = false; // only when OutTo >= OutFrom
  double OutFrom = 0;
  double OutTo = 0;

  bool operator==(const TPlayerFades &) const = default;
  // 0..1 at source frame AFrame.
  double GainAt(double AFrame) const
  {
    double gain = 1.0;
    if (FadeIn)
      gain = AFrame <= InFrom ? 0.0 : AFrame >= InTo ? 1.0 : (AFrame - InFrom) / (InTo - InFrom);
    if (FadeOut && AFrame > OutFrom) {
      const double out = AFrame >= OutTo ? 0.0 : 1.0 - (AFrame - OutFrom) / (OutTo - OutFrom);
      gain = out < gain ? out : gain;
    }
    return gain;
  }
};

class TPlayerContext {
public:
  TPlayerContext();
  virtual ~TPlayerContext();
  TPlayerContext(const TPlayerContext &) = delete;
  TPlayerContext &operator=(const TPlayerContext &) = delete;

  // Replaces the sound with the named 16-bit PCM WAV file. The player is empty (not
  // loaded, rate and gain 1.0, position 0) from the start of the call; on success it is
  // loaded and stopped at frame 0 with rate and gain 1.0. A refused or missing file (or one
  // that is not a regular file) gives false, and AReason (when given) says why in a sentence
  // that names the file; a file that exists but cannot be opened throws ETarvoError. The file
  // is read outside the lock, so a load never stalls the mix of other players.
  bool LoadWav(const QString &AFileName, QString *AReason = nullptr);
  // Replaces the sound with one read elsewhere (ReadWavFile on a worker thread): the player is
  // then loaded and stopped at frame 0 with rate and gain 1.0. AWav is left empty; the sound
  // the player held before is freed outside the lock.
  void InstallSound(TWavPcm16 &&AWav, const QString &AFileName);

  // Transport. All do nothing on an empty player except Stop.
  void Start();                            // rewinds to 0 first when at the end
  // Start, but the first ADelayFrames output frames mixed from now on get nothing from this
  // player and its position holds: a start placed on an exact frame of the output. The
  // player counts as playing meanwhile.
  void StartAfter(std::uint32_t ADelayFrames);
  // Start, heard from output frame AFrame of its engine on (see NextOutputFrame); a frame
  // already mixed means the next block. Players of one engine share its frames, so one row
  // can start on the very frame another ends on.
  void StartAtOutputFrame(std::uint64_t AFrame);
  // The mixer stops the player at output frame AFrame: that frame and those after it get
  // nothing, the position stays where the last frame mixed left it and the player stops as
  // at its sound's end. A frame already mixed means the next block. Stop or a start clear it.
  void StopAtOutputFrame(std::uint64_t AFrame);
  void Stop();                             // the position stays; a pending start or stop is dropped
  void SeekToFrame(std::uint32_t AFrame);  // clamped to FramesTotal
  void SetPlaybackRate(double ARate);      // <= 0.01 means 1.0
  void SetOutputGain(double AGain);        // clamped to 0..1
  // The fades from the next frame mixed on (ramped to, when they change the gain there). A
  // fade-in without InTo > InFrom, or a fade-out with OutTo < OutFrom, is dropped. A load
  // clears them.
  void SetFades(const TPlayerFades &AFades);
  TPlayerFades Fades() const;
  // What the next frame mixed is heard at, the ramp aside: the output gain times the fades at
  // the position.
  double GainAtPosition() const;
  // Once the position reaches AEndFrame it goes on from AStartFrame, within the block being
  // mixed, so the loop has neither a hole nor a jump: the frame before AEndFrame is followed
  // by AStartFrame (interpolation included) and the player never ends by itself. AEndFrame 0
  // or beyond the sound means the sound's end; a region that holds no frame loops nothing.
  // A load clears it.
  void SetLoop(std::uint32_t AStartFrame, std::uint32_t AEndFrame);
  void ClearLoop();
  bool Looping() const;

  bool GetIsLoaded() const;
  // Turns false by itself when the mixer reaches the end of the sound.
  bool GetIsPlaying() const;
  // Length and elapsed time on air at the current rate, in seconds.
  double GetDurationSeconds() const;
  double GetCurrentSeconds() const;
  // The position in seconds of the file at normal speed, whatever the playback rate.
  double GetFileSeconds() const;
  // Output frames still to pass before a delayed start is heard (StartAfter); 0 when none.
  std::uint32_t StartDelayFrames() const;
  // The output frame of its engine that the next block mixed starts at: frames count from the
  // engine's first block (a player mixed on its own counts its own). 0 before the first mix.
  std::uint64_t NextOutputFrame() const { return FNextFrame.load(std::memory_order_relaxed); }
  // The output frame at which the position reaches the source frame ASourceFrame, at the
  // present rate (a pending start included): the next block's first frame when the position
  // is there already; NO_OUTPUT_FRAME when the player is not playing or loops.
  std::uint64_t OutputFrameAtSourceFrame(double ASourceFrame) const;
  // The output frame from which the playing player is heard: where a start placed ahead is
  // heard, else the next block's first frame; NO_OUTPUT_FRAME when it does not play.
  std::uint64_t HeardFromOutputFrame() const;
  // The frame the mixer stops the player at (StopAtOutputFrame); NO_OUTPUT_FRAME when none.
  std::uint64_t StopOutputFrame() const { return FStopAt.load(std::memory_order_relaxed); }
  static constexpr std::uint64_t NO_OUTPUT_FRAME = UINT64_MAX;
  // The position in whole source frames (halves to even), within 0..FramesTotal.
  std::uint32_t GetFramePos() const;
  // The first sample, or null when empty; valid until the next LoadWav or destruction.
  const std::int16_t *BufferPtr() const;
  QString FileName() const;

  std::uint32_t FramesTotal() const { return FFramesTotal.load(std::memory_order_relaxed); }
  int Channels() const { return FChannels.load(std::memory_order_relaxed); }
  double SampleRate() const { return FSampleRate.load(std::memory_order_relaxed); }
  double PlaybackRate() const { return FPlaybackRate.load(std::memory_order_relaxed); }
  double OutputGain() const { return FOutputGain.load(std::memory_order_relaxed); }

  // The on-air output's rate, which MixInto assumes when it is not told another.
  static constexpr double DEFAULT_OUTPUT_RATE = 44100.0;
  // The most the gain moves between two output frames: a whole swing over one 256-frame block.
  static constexpr double MAX_GAIN_STEP_PER_FRAME = 1.0 / 256;

  // Adds the next FrameCount output frames of this player into Mix (interleaved,
  // OutChannels per frame, OutSampleRate Hz), when loaded and playing. Each output frame
  // moves the position by the playback rate times file rate / OutSampleRate source frames,
  // with linear interpolation between source frames and the gain of each frame (output gain
  // times the fades at its position, ramped) applied before rounding (halves to even); a mono source feeds the first two output channels, a stereo source on
  // one channel gives (left + right) / 2. The last frame is held, never read past; reaching
  // the end stops the player at FramesTotal. Real-time safe: allocates nothing, holds the
  // player lock for one block. Frames that would not fit into Mix are not mixed.
  // ABlockFrame is the output frame of the block's first frame on the engine's count (every
  // player of an engine is called for every block, playing or not); NO_OUTPUT_FRAME: the block
  // follows the last one this player mixed.
  void MixInto(std::span<std::int32_t> Mix, int OutChannels, int FrameCount,
               double OutSampleRate = DEFAULT_OUTPUT_RATE, std::uint64_t ABlockFrame = NO_OUTPUT_FRAME);

private:
  void ClearLocked(std::vector<std::int16_t> &AOldBuffer);
  void StartLocked(std::uint64_t AFrame);
  // Source frames per output frame at AOutSampleRate Hz.
  double SourceStep(double AOutSampleRate) const;

  std::atomic<bool> FLoaded{false};
  QString FFileName;                         // user-interface thread only
  std::atomic<double> FSampleRate{44100.0};  // Hz, from the file
  std::atomic<int> FChannels{2};
  std::atomic<std::uint32_t> FFramesTotal{0};
  std::atomic<double> FFramePos{0.0};        // source frames, fractional
  std::atomic<double> FPlaybackRate{1.0};    // source frames per output frame
  std::atomic<double> FOutputGain{1.0};      // linear, 0..1
  std::atomic<bool> FPlaying{false};
  // On the engine's output frames: where the next block starts, where a start is heard and
  // where the mixer stops the player (NO_OUTPUT_FRAME: none).
  std::atomic<std::uint64_t> FNextFrame{0};
  std::atomic<std::uint64_t> FStartAt{0};
  std::atomic<std::uint64_t> FStopAt{NO_OUTPUT_FRAME};
  std::atomic<double> FOutRate{DEFAULT_OUTPUT_RATE}; // Hz of the engine that mixed it last
  std::atomic<std::uint32_t> FLoopStart{0};  // loop region in source frames; none when
  std::atomic<std::uint32_t> FLoopEnd{0};    // FLoopEnd <= FLoopStart
  std::vector<std::int16_t> FBuffer;         // frame after frame, channel within frame
  // Guarded by FCrit: the fades, and the gain the last frame mixed had (valid once primed;
  // a start, seek or load unprimes it, so the next frame takes its gain at once).
  TPlayerFades FFades;
  double FAppliedGain = 1.0;
  bool FGainPrimed = false;
  mutable TAudioMutex FCrit;

  static_assert(std::atomic<double>::is_always_lock_free, "positions must be read whole without a lock");
};

} // namespace tarvo
