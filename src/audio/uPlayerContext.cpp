/*
 * Holds one decoded 16-bit sound and its playback state, and mixes it into the engine's 32-bit
 * buffer on the audio thread. Loading swaps the samples in under FCrit and frees the old ones
 * outside it; the start, stop, seek, loop, rate, gain and fade calls set fields under the same
 * lock, and MixInto reads them once per block under it. Starts and stops are placed on the
 * engine's count of output frames: MixInto moves FNextFrame on by each block it is given, and the
 * scheduling calls measure from it. The position advances by a fractional step per output frame
 * with linear interpolation, and the gain ramps frame by frame toward the output gain times the
 * fades.
 */
#include "uPlayerContext.h"

#include "uErrors.h"
#include "uTextUtils.h"
#include "uWavFile.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

TPlayerContext::TPlayerContext() = default;

TPlayerContext::~TPlayerContext() = default;

// Caller holds FCrit. The samples are swapped into AOldBuffer so the caller can free them after
// unlocking; file name, sample rate, channels and FNextFrame are left as they were.
void TPlayerContext::ClearLocked(std::vector<std::int16_t> &AOldBuffer)
{
  FLoaded = false;
  FPlaying = false;
  FFramePos = 0.0;
  FFramesTotal = 0;
  FPlaybackRate = 1.0;
  FOutputGain = 1.0;
  FStartAt = 0;
  FStopAt = NO_OUTPUT_FRAME;
  FLoopStart = 0;
  FLoopEnd = 0;
  FFades = TPlayerFades();
  FGainPrimed = false;
  AOldBuffer.swap(FBuffer);
}

bool TPlayerContext::LoadWav(const QString &AFileName, QString *AReason)
{
  // The old sound goes at once; its memory is freed outside the lock, when oldBuffer ends.
  std::vector<std::int16_t> oldBuffer;
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    ClearLocked(oldBuffer);
  }
  // Frees the old sound before the file is read, so the two sounds are never held at once.
  oldBuffer = {};

  TWavPcm16 wav;
  QString reason;
  const TWavFileResult result = ReadWavFile(AFileName, wav, reason);
  if (AReason != nullptr)
    *AReason = reason;
  switch (result) {
  case wfrRead:
    break;
  // On these results the player stays cleared and the caller gets false plus the reason; a file
  // that cannot be opened throws instead.
  case wfrMissing:
  case wfrRefused:
    return false;
  case wfrCannotOpen:
    throw ETarvoError(reason);
  }
  InstallSound(std::move(wav), AFileName);
  return true;
}

void TPlayerContext::InstallSound(TWavPcm16 &&AWav, const QString &AFileName)
{
  const int channels = std::max(1, AWav.Channels);
  // Frames are whole frames only, and capped to 32 bits: 88201 stereo samples give 44100 frames.
  const auto frames = static_cast<std::uint32_t>(
      std::min<std::size_t>(AWav.Samples.size() / static_cast<std::size_t>(channels), UINT32_MAX));
  {
    std::lock_guard<TAudioMutex> lock(FCrit);
    FBuffer.swap(AWav.Samples);
    FFileName = AFileName;
    FSampleRate = AWav.SampleRate;
    FChannels = channels;
    FFramesTotal = frames;
    FFramePos = 0.0;
    FPlaying = false;
    FPlaybackRate = 1.0;
    FOutputGain = 1.0;
    FStartAt = 0;
    FStopAt = NO_OUTPUT_FRAME;
    FLoopStart = 0;
    FLoopEnd = 0;
    FFades = TPlayerFades();
    FGainPrimed = false;
    FLoaded = true;
  }
  // The sound this player held before is freed here, outside the lock.
  AWav.Samples = {};
}

void TPlayerContext::Start() { StartAfter(0); }

void TPlayerContext::StartAfter(std::uint32_t ADelayFrames)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  // The delay counts from the frame after the last block mixed: FNextFrame 5000 and a delay of 441
  // start on output frame 5441.
  StartLocked(FNextFrame + ADelayFrames);
}

void TPlayerContext::StartAtOutputFrame(std::uint64_t AFrame)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  StartLocked(AFrame);
}

void TPlayerContext::StartLocked(std::uint64_t AFrame)
{
  if (!FLoaded)
    return;
  // A sound played to its end restarts from the top; a position inside it is kept, so a start
  // after Stop resumes. Any pending stop is dropped and the gain is primed afresh.
  if (FFramePos >= static_cast<double>(FFramesTotal))
    FFramePos = 0.0;
  FStartAt = AFrame;
  FStopAt = NO_OUTPUT_FRAME;
  FPlaying = true;
  FGainPrimed = false;
}

void TPlayerContext::StopAtOutputFrame(std::uint64_t AFrame)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  // Ignored while stopped; a later StartLocked clears FStopAt anyway.
  if (FPlaying)
    FStopAt = AFrame;
}

void TPlayerContext::Stop()
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  FPlaying = false;
  FStartAt = 0;
  FStopAt = NO_OUTPUT_FRAME;
}

std::uint32_t TPlayerContext::StartDelayFrames() const
{
  const std::uint64_t next = FNextFrame.load(std::memory_order_relaxed);
  const std::uint64_t start = FStartAt.load(std::memory_order_relaxed);
  // Lock-free read of the two frame counters: start 6000 with next 5000 gives 1000; a start
  // already reached gives 0.
  if (!FPlaying || start <= next)
    return 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(start - next, UINT32_MAX));
}

std::uint64_t TPlayerContext::HeardFromOutputFrame() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FPlaying ? std::max(FNextFrame.load(), FStartAt.load()) : NO_OUTPUT_FRAME;
}

std::uint64_t TPlayerContext::OutputFrameAtSourceFrame(double ASourceFrame) const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  // A loop wraps the position, so no single output frame can be named for a source frame.
  if (!FLoaded || !FPlaying || FLoopEnd > FLoopStart)
    return NO_OUTPUT_FRAME;
  const double step = SourceStep(FOutRate);
  const std::uint64_t from = std::max(FNextFrame.load(), FStartAt.load());
  // Output frames until the position reaches ASourceFrame, rounded up: position 1000, target 1500
  // and step 0.5 give 1000 frames. The small tolerance keeps an exact quotient from rounding up by
  // one.
  const double frames = std::ceil((ASourceFrame - FFramePos) / step - 1e-9);
  return frames <= 0 ? from : from + static_cast<std::uint64_t>(std::min(frames, 1e15));
}

double TPlayerContext::SourceStep(double AOutSampleRate) const
{
  // The playback rate, times the file's rate over the output's, so a sound at another rate than
  // the device keeps its pitch and length.
  double step = FPlaybackRate > 0 ? FPlaybackRate.load() : 1.0;
  const double fileRate = FSampleRate;
  if (fileRate > 0 && AOutSampleRate > 0)
    step *= fileRate / AOutSampleRate;
  return step;
}

void TPlayerContext::SetLoop(std::uint32_t AStartFrame, std::uint32_t AEndFrame)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  const std::uint32_t frames = FFramesTotal;
  // With 1000 frames, SetLoop(200, 0) loops 200..1000; a start not before the end, as
  // SetLoop(1200, 500), leaves no loop.
  const std::uint32_t end = (AEndFrame == 0 || AEndFrame > frames) ? frames : AEndFrame;
  FLoopStart = AStartFrame < end ? AStartFrame : 0;
  FLoopEnd = AStartFrame < end ? end : 0;
}

void TPlayerContext::ClearLoop()
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  FLoopStart = 0;
  FLoopEnd = 0;
}

bool TPlayerContext::Looping() const { return FLoopEnd > FLoopStart; }

void TPlayerContext::SeekToFrame(std::uint32_t AFrame)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  if (!FLoaded)
    return;
  FFramePos = static_cast<double>(std::min(AFrame, FFramesTotal.load()));
  FGainPrimed = false;
}

void TPlayerContext::SetPlaybackRate(double ARate)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  // A rate that is not a finite number would leave the mixer's position undefined.
  FPlaybackRate = (ARate > 0.01 && std::isfinite(ARate)) ? ARate : 1.0;
}

void TPlayerContext::SetOutputGain(double AGain)
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  // NaN becomes silence; anything else is held to 0..1.
  FOutputGain = std::isnan(AGain) ? 0.0 : std::clamp(AGain, 0.0, 1.0);
}

void TPlayerContext::SetFades(const TPlayerFades &AFades)
{
  TPlayerFades fades = AFades;
  // A fade-in needs a real span; a fade-out may be zero-length, which MixInto treats as a drop to
  // zero at that frame, still ramped.
  fades.FadeIn = fades.FadeIn && fades.InTo > fades.InFrom;
  fades.FadeOut = fades.FadeOut && fades.OutTo >= fades.OutFrom;
  std::lock_guard<TAudioMutex> lock(FCrit);
  FFades = fades;
}

TPlayerFades TPlayerContext::Fades() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  return FFades;
}

double TPlayerContext::GainAtPosition() const
{
  std::lock_guard<TAudioMutex> lock(FCrit);
  // The gain the fades ask for here, not the ramped gain MixInto last applied.
  return FOutputGain * FFades.GainAt(FFramePos);
}

bool TPlayerContext::GetIsLoaded() const { return FLoaded; }

bool TPlayerContext::GetIsPlaying() const { return FPlaying; }

// The getters from here take no lock and read each field once.
double TPlayerContext::GetDurationSeconds() const
{
  const double rate = FSampleRate;
  const std::uint32_t frames = FFramesTotal;
  if (rate <= 0 || frames == 0)
    return 0;
  const double speed = FPlaybackRate;
  const double seconds = frames / rate;
  // Seconds of output, not of the file: 441000 frames at 44100 Hz played at rate 2 give 5 seconds.
  return speed > 0 ? seconds / speed : seconds;
}

double TPlayerContext::GetCurrentSeconds() const
{
  const double rate = FSampleRate;
  if (rate <= 0 || FFramesTotal == 0)
    return 0;
  const double speed = FPlaybackRate;
  const double seconds = FFramePos / rate;
  return speed > 0 ? seconds / speed : seconds;
}

double TPlayerContext::GetFileSeconds() const
{
  const double rate = FSampleRate;
  return rate > 0 ? FFramePos / rate : 0;
}

std::uint32_t TPlayerContext::GetFramePos() const
{
  const double pos = FFramePos;
  const std::uint32_t frames = FFramesTotal;
  if (pos <= 0)
    return 0;
  if (pos >= frames)
    return frames;
  return static_cast<std::uint32_t>(RoundHalfEven(pos));
}

const std::int16_t *TPlayerContext::BufferPtr() const { return FBuffer.empty() ? nullptr : FBuffer.data(); }

QString TPlayerContext::FileName() const { return FFileName; }

void TPlayerContext::MixInto(std::span<std::int32_t> Mix, int OutChannels, int FrameCount, double OutSampleRate,
                             std::uint64_t ABlockFrame)
{
  if (FrameCount <= 0 || OutChannels <= 0)
    return;
  // Keeps every write inside Mix: a span of 512 entries in stereo allows at most 256 frames.
  FrameCount = static_cast<int>(std::min<std::size_t>(FrameCount, Mix.size() / OutChannels));

  std::lock_guard<TAudioMutex> lock(FCrit);
  // The engine's count of output frames moves on whether or not this player plays.
  const std::uint64_t blockFrame = ABlockFrame == NO_OUTPUT_FRAME ? FNextFrame.load() : ABlockFrame;
  // Moved on before the early return below, so a stopped player still tracks the engine's clock
  // for StartAfter and StartDelayFrames.
  FNextFrame = blockFrame + static_cast<std::uint64_t>(FrameCount);
  if (OutSampleRate > 0)
    FOutRate = OutSampleRate;
  if (!FLoaded || FBuffer.empty() || !FPlaying)
    return;

  const int ic = FChannels;
  const std::uint32_t framesTotal = FFramesTotal;
  const double total = framesTotal;
  double p = FFramePos;
  const double r = SourceStep(OutSampleRate);
  const std::int16_t *buf = FBuffer.data();

  auto add = [](std::int32_t &AEntry, double AValue) {
    // Added into the 32-bit mix without clipping, so several players can sum past the 16-bit
    // range.
    AEntry += static_cast<std::int32_t>(RoundHalfEven(AValue));
  };

  // A start on a later frame: the block's frames before it stay this player's silence. A stop
  // on a frame of this block: that frame and the rest get nothing.
  const auto frameInBlock = [&](std::uint64_t AFrame) {
    // Block at 1000 of 256 frames: a start at 1100 mixes from frame 100, one at 900 from 0, one at
    // 2000 not at all.
    return AFrame <= blockFrame ? 0 : static_cast<int>(std::min<std::uint64_t>(AFrame - blockFrame, FrameCount));
  };
  int f = frameInBlock(FStartAt);
  const std::uint64_t stopAt = FStopAt;
  // A stop frame at or before the block's first frame gives a mix end of 0, so nothing of this
  // block is heard.
  const bool stopsHere = stopAt != NO_OUTPUT_FRAME && stopAt < blockFrame + static_cast<std::uint64_t>(FrameCount);
  const int mixEnd = stopsHere ? frameInBlock(stopAt) : FrameCount;
  // A loop wraps the position as soon as it reaches the loop's end, here in the block.
  const std::uint32_t loopStart = FLoopStart;
  const std::uint32_t loopEnd = FLoopEnd;
  const bool looping = loopEnd > loopStart && loopEnd <= framesTotal;
  const double loopLength = static_cast<double>(loopEnd - loopStart);
  const auto wrap = [&](double APos) {
    // Loop 200..1000: a position of 1003.5 becomes 200 + 3.5 = 203.5.
    return (looping && APos >= loopEnd) ? loopStart + std::fmod(APos - loopEnd, loopLength) : APos;
  };
  p = wrap(p);

  // The gain: the output gain times the fades at each frame's position, ramped from the gain
  // the frame before had. Without fades at a settled gain every frame gets the same gain.
  const double outputGain = FOutputGain;
  const TPlayerFades fades = FFades;
  const bool shaped = fades.FadeIn || fades.FadeOut;
  // After a load, start or seek the ramp starts at the wanted gain rather than at a gain left from
  // the previous sound or position.
  double applied = FGainPrimed ? FAppliedGain : outputGain * (shaped ? fades.GainAt(p) : 1.0);
  FGainPrimed = true;

  const auto mixFrames = [&](auto AGainAt) {
    for (; f < mixEnd; ++f) {
      // The sound ends inside the block; its remaining frames stay silent.
      if (p >= total)
        break;
      const double g = AGainAt(p);
      const auto frame0 = static_cast<std::uint32_t>(p);
      // The second frame for interpolation: the last frame repeats itself, and the frame before a
      // loop's end blends toward the loop's start.
      std::uint32_t frame1 = (frame0 + 1 >= framesTotal) ? frame0 : frame0 + 1;
      if (looping && frame0 + 1 == loopEnd)
        frame1 = loopStart;
      // Position 10.25 reads 25% of the way from frame 10 to frame 11.
      const double frac = p - frame0;
      const std::size_t base = static_cast<std::size_t>(f) * OutChannels;
      const std::int16_t *s0 = buf + static_cast<std::size_t>(frame0) * ic;
      const std::int16_t *s1 = buf + static_cast<std::size_t>(frame1) * ic;

      // Mono into two or more channels fills the first two; two or more into mono averages the
      // first two; otherwise channels pair up to the smaller count and the rest are left out.
      if (ic == 1 && OutChannels >= 2) {
        const double v = (s0[0] + (s1[0] - s0[0]) * frac) * g;
        add(Mix[base], v);
        add(Mix[base + 1], v);
      } else if (ic >= 2 && OutChannels == 1) {
        const double a0 = (s0[0] + s0[1]) / 2.0;
        const double a1 = (s1[0] + s1[1]) / 2.0;
        add(Mix[base], (a0 + (a1 - a0) * frac) * g);
      } else {
        const int shared = std::min(ic, OutChannels);
        for (int c = 0; c < shared; ++c)
          add(Mix[base + c], (s0[c] + (s1[c] - s0[c]) * frac) * g);
      }
      p = wrap(p + r);
    }
  };
  // No fade reaches into this block (a song with a fade-out at its end, before the fade): the
  // gain holds for the whole block.
  const double reach = p + r * std::max(0, mixEnd - f);
  const bool flat = !shaped || (!looping && (!fades.FadeIn || p >= fades.InTo) &&
                                (!fades.FadeOut || reach <= fades.OutFrom));
  // Exact equality is needed so that a ramp still under way is finished frame by frame.
  if (flat && applied == outputGain) {
    mixFrames([outputGain](double) { return outputGain; });
  } else {
    // TPlayerFades::GainAt with the divisions taken out of the loop.
    const double inScale = fades.FadeIn ? 1.0 / (fades.InTo - fades.InFrom) : 0.0;
    const double outScale = fades.FadeOut && fades.OutTo > fades.OutFrom ? 1.0 / (fades.OutTo - fades.OutFrom) : 0.0;
    mixFrames([&](double APos) {
      double wanted = outputGain;
      if (fades.FadeIn && APos < fades.InTo)
        wanted = APos <= fades.InFrom ? 0.0 : outputGain * (APos - fades.InFrom) * inScale;
      if (fades.FadeOut && APos > fades.OutFrom)
        wanted = std::min(wanted, APos >= fades.OutTo ? 0.0 : outputGain * (1.0 - (APos - fades.OutFrom) * outScale));
      // The applied gain moves toward the wanted one by at most MAX_GAIN_STEP_PER_FRAME per frame,
      // so a jump in gain becomes a short ramp.
      applied += std::clamp(wanted - applied, -MAX_GAIN_STEP_PER_FRAME, MAX_GAIN_STEP_PER_FRAME);
      return applied;
    });
  }
  // A ramp that has reached its gain settles on it exactly, so a flat stretch after it takes
  // the steady path above.
  if (const double settled = outputGain * (shaped ? fades.GainAt(p) : 1.0); std::abs(applied - settled) < 1e-9)
    applied = settled;
  FAppliedGain = applied;

  // At the end the position is pinned to the total and playback stops; the next start rewinds to
  // 0.
  if (p >= total) {
    FFramePos = total;
    FPlaying = false;
  } else {
    FFramePos = p;
  }
  // The stop frame fell in this block: playback ends here and the pending stop is cleared.
  if (stopsHere) {
    FPlaying = false;
    FStopAt = NO_OUTPUT_FRAME;
  }
}

} // namespace tarvo
