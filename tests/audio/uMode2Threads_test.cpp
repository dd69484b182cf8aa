// labels: unit asan tsan
// The audio callback running on its own thread while the interface thread loads, seeks,
// changes rates and gains, starts and stops, and unregisters and frees players. Under the
// thread sanitizer any unguarded access is reported; under the address sanitizer a callback
// that touched a player after RegisterPlayer(i, nullptr) returned reads freed memory.

#include "AudioTestSupport.h"
#include "uAudioEngine.h"

#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(Mode2Threads, CallbackAndInterfaceThreadShareThePlayersSafely)
{
  std::vector<std::int16_t> mono(3000);
  for (std::size_t i = 0; i < mono.size(); ++i)
    mono[i] = static_cast<std::int16_t>((i * 37) % 20000 - 10000);
  const QString files[] = {WriteTempWav(mono, 1, 44100), WriteTempWav(mono, 2, 48000)};

  TMode2Engine engine;
  std::array<std::unique_ptr<TPlayerContext>, TMode2Engine::PLAYER_SLOTS> players;
  for (int slot = 1; slot <= TMode2Engine::PLAYER_SLOTS; ++slot) {
    players[slot - 1] = std::make_unique<TPlayerContext>();
    ASSERT_TRUE(players[slot - 1]->LoadWav(files[slot % 2]));
    players[slot - 1]->Start();
    engine.RegisterPlayer(slot, players[slot - 1].get());
  }

  std::atomic<long> listenerSum{0};
  engine.SetOnPlayoutPCM([&](const std::int16_t *APCM, int AFrames, int AChannels, double) {
    long sum = 0;
    for (int i = 0; i < AFrames * AChannels; ++i)
      sum += APCM[i];
    listenerSum.fetch_add(sum, std::memory_order_relaxed);
  });

  std::atomic<bool> stop{false};
  std::atomic<long> blocks{0};
  std::thread audio([&] {
    std::vector<std::int16_t> out(256 * 2);
    while (!stop.load()) {
      TMode2Engine::Mode2Callback(nullptr, out.data(), 256, nullptr, 0, &engine);
      blocks.fetch_add(1);
    }
  });

  std::mt19937 random(12345);
  auto pick = [&](int AMax) { return static_cast<int>(random() % static_cast<unsigned>(AMax)); };
  for (int step = 0; step < 3000; ++step) {
    const int slot = 1 + pick(TMode2Engine::PLAYER_SLOTS);
    TPlayerContext &p = *players[slot - 1];
    switch (pick(10)) {
    case 0: ASSERT_TRUE(p.LoadWav(files[pick(2)])); p.Start(); break;
    case 1: p.Start(); break;
    case 2: p.Stop(); break;
    case 3: p.SeekToFrame(static_cast<std::uint32_t>(pick(4000))); break;
    case 4: p.SetPlaybackRate(0.5 + pick(300) / 100.0); break;
    case 5: p.SetOutputGain(pick(101) / 100.0); break;
    case 6: {
      // Unregister, free, and put a fresh player in the slot.
      engine.RegisterPlayer(slot, nullptr);
      players[slot - 1] = std::make_unique<TPlayerContext>();
      ASSERT_TRUE(players[slot - 1]->LoadWav(files[pick(2)]));
      players[slot - 1]->Start();
      engine.RegisterPlayer(slot, players[slot - 1].get());
      break;
    }
    case 7: engine.StopPlayers(); break;
    case 8: engine.Configure(44100, 1 + pick(2)); break;
    default: {
      // The readers that take no lock.
      const std::uint32_t pos = p.GetFramePos();
      EXPECT_LE(pos, p.FramesTotal());
      EXPECT_GE(p.GetCurrentSeconds(), 0.0);
      (void)p.GetIsPlaying();
      (void)p.GetDurationSeconds();
      break;
    }
    }
    // Let the callback run between every few steps, so the two threads truly interleave.
    if (step % 8 == 0) {
      const long seen = blocks.load();
      while (blocks.load() == seen)
        std::this_thread::yield();
    }
  }

  for (int slot = 1; slot <= TMode2Engine::PLAYER_SLOTS; ++slot)
    engine.RegisterPlayer(slot, nullptr);
  players = {}; // freed while the callback keeps running
  const long seen = blocks.load();
  while (blocks.load() < seen + 2)
    std::this_thread::yield();
  stop = true;
  audio.join();
  EXPECT_GT(blocks.load(), 3000 / 8);

  std::vector<std::int16_t> out(512, 1);
  engine.Configure(44100, 2);
  TMode2Engine::Mode2Callback(nullptr, out.data(), 256, nullptr, 0, &engine);
  EXPECT_EQ(out, std::vector<std::int16_t>(512, 0));
}

} // namespace
