// labels: unit asan
// TPlayerContext: the mix of one player sample by sample, the transport and the clock values.

#include "AudioTestSupport.h"
#include "ToneTestSupport.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Mixes AFrames frames into a fresh mix of AOutChannels; the mix has room for AFrames.
std::vector<std::int32_t> Mix(TPlayerContext &APlayer, int AOutChannels, int AFrames)
{
  std::vector<std::int32_t> mix(static_cast<std::size_t>(AFrames) * AOutChannels, 0);
  APlayer.MixInto(mix, AOutChannels, AFrames);
  return mix;
}

using TMix = std::vector<std::int32_t>;

TEST(PlayerMix, InterpolatesWithTiesToEvenAndGainBeforeRounding)
{
  struct TCase {
    const char *Name;
    std::vector<std::int16_t> Samples; // mono
    double Rate;
    double Gain;
    TMix Expected; // mono engine
  };
  const std::vector<TCase> cases = {
      // Rate 0.5: a source frame, then the average of it and the next.
      {"rate 0.5", {0, 100, 200, 300}, 0.5, 1.0, {0, 50, 100, 150, 200, 250, 300, 300}},
      {"rate 2 skips every second frame", {0, 10, 20, 30, 40, 50}, 2.0, 1.0, {0, 20, 40, 0}},
      // Halves go to the even neighbour, on both signs: 0.5->0, 1.5->2, 2.5->2, -1.5->-2, -2.5->-2.
      {"halves to even", {0, 1, 2, 3, -1, -2, -3}, 0.5, 1.0, {0, 0, 1, 2, 2, 2, 3, 1, -1, -2, -2, -2, -3, -3}},
      // The gain applies to the interpolated value before rounding: 3 x 0.5 = 1.5 -> 2,
      // 5 x 0.5 = 2.5 -> 2, -7 x 0.5 = -3.5 -> -4.
      {"gain before rounding", {3, 5, -7}, 1.0, 0.5, {2, 2, -4, 0}},
      {"rate 0.75 fractions", {0, 1000, -1000}, 0.75, 1.0, {0, 750, 0, -1000, 0, 0}},
      {"full scale at unity", {32767, -32768}, 1.0, 1.0, {32767, -32768, 0}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TLoadedPlayer player(c.Samples, 1);
    player.SetPlaybackRate(c.Rate);
    player.SetOutputGain(c.Gain);
    EXPECT_EQ(Mix(player, 1, static_cast<int>(c.Expected.size())), c.Expected);
  }
}

TEST(PlayerMix, ChannelMappingAndAccumulation)
{
  {
    SCOPED_TRACE("mono source into stereo: both channels the same");
    TLoadedPlayer player({100, -3}, 1);
    EXPECT_EQ(Mix(player, 2, 2), (TMix{100, 100, -3, -3}));
  }
  {
    SCOPED_TRACE("stereo source into mono: exact average, then halves to even");
    TLoadedPlayer player({1, 2, 3, 2, 1000, -1000, -3, -2}, 2);
    EXPECT_EQ(Mix(player, 1, 4), (TMix{2, 2, 0, -2}));
  }
  {
    SCOPED_TRACE("stereo into stereo keeps the channels apart");
    TLoadedPlayer player({10, -10, 20, -20}, 2);
    player.SetPlaybackRate(0.5);
    EXPECT_EQ(Mix(player, 2, 3), (TMix{10, -10, 15, -15, 20, -20}));
  }
  {
    SCOPED_TRACE("the player adds to what the mix holds");
    TLoadedPlayer player({30000, -30000}, 1);
    TMix mix = {5000, -5000};
    player.MixInto(mix, 1, 2);
    EXPECT_EQ(mix, (TMix{35000, -35000}));
  }
  {
    SCOPED_TRACE("a mix shorter than the block gets only what fits");
    TLoadedPlayer player({1, 2, 3, 4, 5, 6}, 1);
    TMix backing = {0, 0, 0, 0, 77};
    player.MixInto(std::span<std::int32_t>(backing.data(), 4), 2, 3); // 2 frames fit
    EXPECT_EQ(backing, (TMix{1, 1, 2, 2, 77}));
    EXPECT_EQ(player.GetFramePos(), 2u);
  }
}

TEST(PlayerMix, EndOfSoundHoldsTheLastFrameAndStopsThePlayer)
{
  TLoadedPlayer player({10, 20, 30}, 1);
  player.SetPlaybackRate(0.5);
  // Positions 0, 0.5, ... 2.5 then 3.0 = end: frame 2 is held at 2.5, never blended with
  // anything beyond it, and the rest of the block stays empty.
  EXPECT_EQ(Mix(player, 1, 8), (TMix{10, 15, 20, 25, 30, 30, 0, 0}));
  EXPECT_FALSE(player.GetIsPlaying());
  EXPECT_EQ(player.GetFramePos(), 3u);
  EXPECT_EQ(Mix(player, 1, 2), (TMix{0, 0})); // stopped: adds nothing

  player.Start(); // at the end: rewinds
  EXPECT_EQ(player.GetFramePos(), 0u);
  EXPECT_EQ(Mix(player, 1, 1), (TMix{10}));
}

TEST(PlayerMix, ALoopGoesOnFromItsStartInsideTheBlockWithoutAHoleOrAJump)
{
  struct TCase {
    const char *Name;
    std::vector<std::int16_t> Samples; // mono
    double Rate;
    std::uint32_t LoopStart, LoopEnd;
    TMix Expected; // two blocks of the same length, one after the other
  };
  const std::vector<TCase> cases = {
      {"a region inside the sound", {1, 2, 3, 4, 5}, 1.0, 1, 4, {1, 2, 3, 4, 2, 3, 4, 2, 3, 4}},
      // Between the last frame and the first the value is blended with the first, never held.
      {"rate 0.5 blends across the wrap", {0, 100, 200, 300}, 0.5, 0, 0, {0, 50, 100, 150, 200, 250, 300, 150, 0, 50}},
      {"rate 1.5 keeps the fraction over the wrap", {0, 10, 20, 30}, 1.5, 0, 4, {0, 15, 30, 5, 20, 15, 10, 25, 0, 15}},
      {"an end past the sound is its end", {7, 8}, 1.0, 0, 99, {7, 8, 7, 8, 7, 8}},
      // A region without a frame loops nothing: the sound plays to its end and stops.
      {"an empty region", {7, 8}, 1.0, 2, 2, {7, 8, 0, 0}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TLoadedPlayer player(c.Samples, 1);
    player.SetPlaybackRate(c.Rate);
    player.SetLoop(c.LoopStart, c.LoopEnd);
    const int half = static_cast<int>(c.Expected.size() / 2);
    TMix heard = Mix(player, 1, half);
    const TMix second = Mix(player, 1, half);
    heard.insert(heard.end(), second.begin(), second.end());
    EXPECT_EQ(heard, c.Expected);
    EXPECT_EQ(player.GetIsPlaying(), player.Looping());
  }

  TLoadedPlayer reloaded({1, 2}, 1);
  reloaded.SetLoop(0, 0);
  ASSERT_TRUE(reloaded.Looping());
  ASSERT_TRUE(reloaded.LoadWav(WriteTempWav({1, 2}, 1, 44100)));
  EXPECT_FALSE(reloaded.Looping()) << "a load forgets the loop";
}

TEST(PlayerMix, ADelayedStartIsSilentForExactlyItsFramesThenPlaysFromItsPosition)
{
  TLoadedPlayer player({1, 2, 3, 4}, 1);
  player.Stop();
  player.SeekToFrame(1);
  player.StartAfter(5);
  EXPECT_TRUE(player.GetIsPlaying());
  EXPECT_EQ(Mix(player, 1, 3), (TMix{0, 0, 0}));
  EXPECT_EQ(player.GetFramePos(), 1u) << "the position holds while it waits";
  EXPECT_EQ(player.StartDelayFrames(), 2u);
  EXPECT_EQ(Mix(player, 1, 3), (TMix{0, 0, 2}));
  EXPECT_EQ(Mix(player, 1, 3), (TMix{3, 4, 0}));

  // Stopped while it waits, a later start is heard at once.
  player.SeekToFrame(0);
  player.StartAfter(100);
  player.Stop();
  EXPECT_EQ(player.StartDelayFrames(), 0u);
  player.Start();
  EXPECT_EQ(Mix(player, 1, 2), (TMix{1, 2}));
}

// Two players of one engine share its output frames: one stops and the other starts on the
// same frame, the first frame of the second following the last of the first, wherever in a
// block it falls and at any rate; a frame the mix has passed means the next block.
TEST(PlayerMix, PlayersOfOneEngineHandOverOnOneOutputFrame)
{
  struct TCase {
    const char *Name;
    double Rate;
    std::uint64_t AtFrame; // of the engine's output
  };
  const TCase cases[] = {{"inside a block", 1.0, 300}, {"on a block's first frame", 1.0, 256}, {"at a rate", 0.97, 413}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TLoadedPlayer outgoing(std::vector<std::int16_t>(4000, 100), 1);
    TLoadedPlayer incoming(std::vector<std::int16_t>(4000, 7), 1);
    outgoing.SetPlaybackRate(c.Rate);
    incoming.Stop();
    TMix mix(256);
    std::vector<int> heard; // per output frame: 100, 7, 107 (both) or 0 (neither)
    std::uint64_t frame = 0;
    const auto block = [&] {
      std::fill(mix.begin(), mix.end(), 0);
      outgoing.MixInto(mix, 1, 256, 44100, frame);
      incoming.MixInto(mix, 1, 256, 44100, frame);
      heard.insert(heard.end(), mix.begin(), mix.end());
      frame += 256;
    };
    block();
    // Placed from the outgoing sound's position: the frame at which it reaches source frame X.
    const std::uint64_t at = outgoing.OutputFrameAtSourceFrame(outgoing.GetFramePos() + (c.AtFrame - 256) * c.Rate);
    EXPECT_NEAR(static_cast<double>(at), static_cast<double>(c.AtFrame), 1.0);
    incoming.StartAtOutputFrame(at);
    outgoing.StopAtOutputFrame(at);
    EXPECT_EQ(incoming.HeardFromOutputFrame(), at);
    EXPECT_EQ(incoming.StartDelayFrames(), at - 256);
    for (int i = 0; i < 3; ++i)
      block();
    for (std::size_t f = 0; f < heard.size(); ++f)
      ASSERT_EQ(heard[f], f < at ? 100 : 7) << "output frame " << f;
    EXPECT_FALSE(outgoing.GetIsPlaying());
    EXPECT_EQ(outgoing.StopOutputFrame(), TPlayerContext::NO_OUTPUT_FRAME);
  }

  // Placed on a frame the mix has passed: both change on the next block.
  TLoadedPlayer outgoing(std::vector<std::int16_t>(4000, 100), 1);
  TLoadedPlayer incoming(std::vector<std::int16_t>(4000, 7), 1);
  incoming.Stop();
  TMix mix(256);
  outgoing.MixInto(mix, 1, 256, 44100, 1000);
  incoming.MixInto(mix, 1, 256, 44100, 1000);
  incoming.StartAtOutputFrame(1100);
  outgoing.StopAtOutputFrame(1100);
  std::fill(mix.begin(), mix.end(), 0);
  outgoing.MixInto(mix, 1, 256, 44100, 1256);
  incoming.MixInto(mix, 1, 256, 44100, 1256);
  EXPECT_EQ(mix, TMix(256, 7));
}

TEST(PlayerMix, NothingWhenStoppedEmptyOrGivenNoRoom)
{
  TLoadedPlayer player({1000, 1000}, 1);
  player.Stop();
  EXPECT_EQ(Mix(player, 2, 2), (TMix{0, 0, 0, 0}));
  EXPECT_EQ(player.GetFramePos(), 0u);
  player.Start();
  TMix mix = {7};
  player.MixInto(mix, 1, 0);
  player.MixInto(mix, 0, 1);
  player.MixInto(mix, -1, 1);
  EXPECT_EQ(mix, TMix{7});

  TPlayerContext empty;
  empty.Start();
  EXPECT_FALSE(empty.GetIsPlaying());
  EXPECT_EQ(Mix(empty, 2, 4), TMix(8, 0));
}

TEST(PlayerTransport, StopResumesAndSeekClamps)
{
  TLoadedPlayer player({1, 2, 3, 4, 5, 6, 7, 8}, 1);
  Mix(player, 1, 3);
  player.Stop();
  EXPECT_EQ(player.GetFramePos(), 3u);
  player.Start();
  EXPECT_EQ(Mix(player, 1, 1), TMix{4}); // resumes where it stopped

  player.SeekToFrame(6);
  EXPECT_TRUE(player.GetIsPlaying()); // seeking leaves the playing flag alone
  EXPECT_EQ(Mix(player, 1, 1), TMix{7});
  player.SeekToFrame(1000);
  EXPECT_EQ(player.GetFramePos(), 8u);
  player.Stop();
  player.Start(); // from the end: frame 0
  EXPECT_EQ(Mix(player, 1, 1), TMix{1});

  TPlayerContext empty;
  empty.SeekToFrame(5);
  EXPECT_EQ(empty.GetFramePos(), 0u);
}

TEST(PlayerTransport, RateAndGainLimits)
{
  TPlayerContext player;
  const std::vector<std::pair<double, double>> rates = {
      {0.0, 1.0}, {-1.0, 1.0}, {0.01, 1.0}, {0.011, 0.011}, {2.5, 2.5}, {NAN, 1.0}, {INFINITY, 1.0}};
  for (const auto &[given, kept] : rates) {
    player.SetPlaybackRate(given);
    EXPECT_EQ(player.PlaybackRate(), kept) << "rate " << given;
  }
  const std::vector<std::pair<double, double>> gains = {
      {1.5, 1.0}, {-0.2, 0.0}, {0.25, 0.25}, {NAN, 0.0}, {INFINITY, 1.0}};
  for (const auto &[given, kept] : gains) {
    player.SetOutputGain(given);
    EXPECT_EQ(player.OutputGain(), kept) << "gain " << given;
  }
}

TEST(PlayerClock, DurationPositionAndRounding)
{
  {
    TLoadedPlayer player(std::vector<std::int16_t>(441000, 0), 1, 44100);
    EXPECT_DOUBLE_EQ(player.GetDurationSeconds(), 10.0);
    player.SetPlaybackRate(1.25);
    EXPECT_DOUBLE_EQ(player.GetDurationSeconds(), 8.0);
    player.SeekToFrame(44100);
    EXPECT_DOUBLE_EQ(player.GetCurrentSeconds(), 0.8);
    EXPECT_DOUBLE_EQ(player.GetFileSeconds(), 1.0) << "the file's own second, whatever the rate";
  }
  {
    // The fractional position rounds halves to even: 1.5 -> 2, 2.5 -> 2.
    TLoadedPlayer player({0, 0, 0, 0, 0, 0}, 1);
    player.SetPlaybackRate(0.5);
    Mix(player, 1, 3);
    EXPECT_EQ(player.GetFramePos(), 2u);
    Mix(player, 1, 2);
    EXPECT_EQ(player.GetFramePos(), 2u);
  }
  TPlayerContext empty;
  EXPECT_EQ(empty.GetDurationSeconds(), 0.0);
  EXPECT_EQ(empty.GetCurrentSeconds(), 0.0);
}

// A sound at another rate than the output keeps its pitch and its length, and the clock
// values stay seconds on air: a one-second 1000 Hz tone at the file's rate, mixed at the
// output's rate, lasts one second of output frames (divided by the playback rate) and
// crosses zero a thousand times a second of output (times the playback rate).
TEST(PlayerMix, AFileAtAnotherRateKeepsItsPitchAndLength)
{
  struct TCase {
    int FileRate;
    double OutRate;
    double PlaybackRate;
  };
  const TCase cases[] = {{48000, 44100, 1.0}, {22050, 44100, 1.0}, {96000, 44100, 1.0},
                         {44100, 48000, 1.0}, {48000, 44100, 1.25}, {44100, 44100, 1.0}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.FileRate << " Hz file at " << c.OutRate << " Hz, rate " << c.PlaybackRate);
    TLoadedPlayer player(MakeTone(c.FileRate, 1, 1000.0, 16000.0, c.FileRate), 1, static_cast<std::uint32_t>(c.FileRate));
    player.SetPlaybackRate(c.PlaybackRate);
    const double expectedSeconds = 1.0 / c.PlaybackRate;
    EXPECT_DOUBLE_EQ(player.GetDurationSeconds(), expectedSeconds);

    // Half-way through on air, the clock says half the length.
    const int half = static_cast<int>(c.OutRate * expectedSeconds / 2);
    std::vector<std::int32_t> out(static_cast<std::size_t>(c.OutRate * expectedSeconds) + 64, 0);
    player.MixInto(std::span<std::int32_t>(out).first(static_cast<std::size_t>(half)), 1, half, c.OutRate);
    EXPECT_NEAR(player.GetCurrentSeconds(), expectedSeconds / 2, 1.0 / c.OutRate);
    const int rest = static_cast<int>(out.size()) - half;
    player.MixInto(std::span<std::int32_t>(out).subspan(static_cast<std::size_t>(half)), 1, rest, c.OutRate);
    EXPECT_FALSE(player.GetIsPlaying());

    std::size_t played = out.size();
    while (played > 0 && out[played - 1] == 0)
      --played;
    EXPECT_NEAR(static_cast<double>(played), c.OutRate * expectedSeconds, 2.0) << "output frames of sound";
    long crossings = 0;
    for (std::size_t i = 1; i < played; ++i)
      if (out[i - 1] < 0 && out[i] >= 0)
        ++crossings;
    EXPECT_NEAR(crossings / (played / c.OutRate), 1000.0 * c.PlaybackRate, 2.0 * c.PlaybackRate) << "Hz on air";
  }
}

} // namespace

namespace {

constexpr int FADE_RATE = 44100;
constexpr double DC = 30000; // a constant sound: every mixed sample is DC times its gain

// Mixes APlayer (mono) in engine blocks of 256 frames until it stops or AFrames are mixed,
// and gives the gain every frame was heard at.
std::vector<double> MixedGains(TPlayerContext &APlayer, int AFrames)
{
  std::vector<double> gains;
  std::vector<std::int32_t> block(256);
  while (static_cast<int>(gains.size()) < AFrames && APlayer.GetIsPlaying()) {
    std::fill(block.begin(), block.end(), 0);
    APlayer.MixInto(block, 1, 256);
    for (std::int32_t v : block)
      gains.push_back(v / DC);
  }
  gains.resize(std::min<std::size_t>(gains.size(), static_cast<std::size_t>(AFrames)));
  return gains;
}

// The largest move of the gain from one frame to the next.
double LargestStep(const std::vector<double> &AGains, std::size_t AFrom = 0, std::size_t ATo = SIZE_MAX)
{
  double largest = 0;
  for (std::size_t i = std::max<std::size_t>(AFrom, 1); i < std::min(ATo, AGains.size()); ++i)
    largest = std::max(largest, std::abs(AGains[i] - AGains[i - 1]));
  return largest;
}

} // namespace

// Fades follow the exact position, frame by frame inside every block: the gain at each whole
// second is the value a per-second fade gives there, and between seconds it moves by no more
// than the ramp's slope. A 3 s fade over a 3 s sound comes down to nothing at its end.
TEST(PlayerFades, TheGainFollowsThePositionSampleBySampleAndHoldsItsValuesAtWholeSeconds)
{
  constexpr double QUANTUM = 1.0 / DC; // one step of the mixed samples
  struct TCase {
    const char *Name;
    int Seconds;       // length of the sound
    TPlayerFades Fades; // in seconds, scaled to frames below
    double Rate;
    std::vector<std::pair<int, double>> AtSecond; // gain at whole seconds of the file
  };
  const TCase cases[] = {
      {"fade-in from the trim-in at 1 s to 4 s", 6, {true, 1, 4, false, 0, 0}, 1.0,
       {{0, 0.0}, {1, 0.0}, {2, 1.0 / 3}, {3, 2.0 / 3}, {4, 1.0}, {5, 1.0}}},
      {"fade-out from 2 s to 5 s", 6, {false, 0, 0, true, 2, 5}, 1.0,
       {{0, 1.0}, {2, 1.0}, {3, 2.0 / 3}, {4, 1.0 / 3}}},
      {"a 3 s fade over a 3 s sound", 3, {false, 0, 0, true, 0, 3}, 1.0, {{0, 1.0}, {1, 2.0 / 3}, {2, 1.0 / 3}}},
      {"stretched: the fade is on the file's own frames", 5, {false, 0, 0, true, 1, 4}, 0.9,
       {{1, 1.0}, {2, 2.0 / 3}, {3, 1.0 / 3}}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TLoadedPlayer player(std::vector<std::int16_t>(static_cast<std::size_t>(c.Seconds) * FADE_RATE, DC), 1);
    TPlayerFades fades = c.Fades;
    fades.InFrom *= FADE_RATE, fades.InTo *= FADE_RATE, fades.OutFrom *= FADE_RATE, fades.OutTo *= FADE_RATE;
    player.SetFades(fades);
    player.SetPlaybackRate(c.Rate);
    player.Start(); // from frame 0: the gain there at once
    std::vector<double> gains = MixedGains(player, c.Seconds * FADE_RATE * 2);
    const auto played = static_cast<std::size_t>(c.Seconds * FADE_RATE / c.Rate);
    ASSERT_NEAR(static_cast<double>(gains.size()), static_cast<double>(played), 256);
    gains.resize(played); // the rest of the last block is past the end of the sound
    for (const auto &[second, gain] : c.AtSecond) {
      const auto frame = static_cast<std::size_t>(std::lround(second * FADE_RATE / c.Rate));
      EXPECT_NEAR(gains[frame], gain, QUANTUM) << "second " << second;
    }
    // Never more than the fade's own slope (3 s of output) plus the samples' rounding.
    EXPECT_LE(LargestStep(gains), c.Rate / (3.0 * FADE_RATE) + QUANTUM);
    if (c.Fades.FadeOut) {
      EXPECT_LE(gains.back(), 0.001) << "the fade ends at nothing";
    }
  }
}

// Whatever moves the gain at once (a new output gain, fades set anew behind the position) is
// ramped over one block, never a jump; a start takes the gain at its position at once.
TEST(PlayerFades, AChangeOfGainRampsOverOneBlockAndAStartTakesItsGainAtOnce)
{
  TLoadedPlayer player(std::vector<std::int16_t>(4 * FADE_RATE, DC), 1);
  std::vector<double> gains = MixedGains(player, 512);
  EXPECT_EQ(gains.front(), 1.0);
  player.SetOutputGain(0.0);
  const std::vector<double> down = MixedGains(player, 512);
  EXPECT_NEAR(LargestStep(down), 1.0 / 256, 1.0 / DC);
  EXPECT_NEAR(down[127], 0.5, 0.01) << "half way through the block";
  EXPECT_EQ(down[255], 0.0);
  EXPECT_EQ(down[511], 0.0);

  // Fades set with the position already past the fade's start: down to the fade's value
  // over a block, then along the fade.
  player.SetOutputGain(1.0);
  MixedGains(player, 512);
  const double at = player.GetFramePos();
  player.SetFades({false, 0, 0, true, at - FADE_RATE, at + FADE_RATE}); // half way: 0.5
  const std::vector<double> ramped = MixedGains(player, 1024);
  EXPECT_LE(LargestStep(ramped), 1.0 / 256 + 1.0 / DC);
  EXPECT_NEAR(ramped[300], 0.5 - 300.0 / (2 * FADE_RATE), 0.001);

  // A start (and a seek) is not a change of gain: the first frame has the fade's gain.
  player.Stop();
  player.SeekToFrame(static_cast<std::uint32_t>(at + FADE_RATE / 2)); // 0.25
  player.Start();
  EXPECT_NEAR(MixedGains(player, 1).front(), 0.25, 0.001);
  player.SetFades({});
  player.SetOutputGain(0.5);
  player.SeekToFrame(0);
  EXPECT_NEAR(MixedGains(player, 1).front(), 0.5, 1.0 / DC);
}
