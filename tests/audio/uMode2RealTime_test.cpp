// labels: unit
// The audio callback allocates nothing: this program counts every operator new made on the
// thread that runs the callback, over blocks that mix four players (one of them reaching
// its end), clip and call the listener.

#include "AudioTestSupport.h"
#include "uAudioEngine.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
thread_local bool GCounting = false;
thread_local long GAllocations = 0;
} // namespace

void *operator new(std::size_t ASize)
{
  if (GCounting)
    ++GAllocations;
  if (void *p = std::malloc(ASize == 0 ? 1 : ASize))
    return p;
  throw std::bad_alloc();
}
void operator delete(void *APtr) noexcept { std::free(APtr); }
void operator delete(void *APtr, std::size_t) noexcept { std::free(APtr); }

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(Mode2RealTime, TheCallbackAllocatesNothing)
{
  TMode2Engine engine;
  std::vector<std::unique_ptr<TLoadedPlayer>> players;
  players.push_back(std::make_unique<TLoadedPlayer>(StereoTone(44100, 44100, 440, 8000, 550, 8000), 2));
  players.push_back(std::make_unique<TLoadedPlayer>(StereoTone(300, 44100, 440, 8000, 550, 8000), 2)); // ends soon
  players.push_back(std::make_unique<TLoadedPlayer>(std::vector<std::int16_t>(44100, 1234), 1));
  players.push_back(std::make_unique<TLoadedPlayer>(std::vector<std::int16_t>(44100, -99), 1));
  const double rates[] = {1.25, 0.5, 1.0, 0.97};
  for (int i = 0; i < 4; ++i) {
    players[i]->SetPlaybackRate(rates[i]);
    engine.RegisterPlayer(i + 1, players[i].get());
  }
  long heard = 0;
  engine.SetOnPlayoutPCM([&heard](const std::int16_t *APCM, int AFrames, int AChannels, double) {
    heard += APCM[AFrames * AChannels - 1];
  });

  std::vector<std::int16_t> out(256 * 2);
  GCounting = true;
  for (int block = 0; block < 20; ++block)
    TMode2Engine::Mode2Callback(nullptr, out.data(), 256, nullptr, 0, &engine);
  GCounting = false;

  EXPECT_EQ(GAllocations, 0);
  EXPECT_FALSE(players[1]->GetIsPlaying()); // the end was reached inside the counted blocks
  EXPECT_NE(heard, 0);
}

} // namespace
