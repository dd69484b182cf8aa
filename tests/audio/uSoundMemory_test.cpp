// labels: unit
// Sounds that players let go of go back to the system: over many loads of carts of the sizes
// a station plays, the process holds little more than the sounds loaded at the end.
#include "WavBytes.h"
#include "uPlayerContext.h"

#include <QBuffer>
#include <array>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The resident size of this process in bytes.
std::int64_t ResidentBytes()
{
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

constexpr std::int64_t MiB = 1024 * 1024;

} // namespace

// Four players take one cart after another, each read by the WAV reader on a worker thread
// as the console reads them. The carts run from a short jingle to a song of 3 minutes, all
// below the size from which the C library would map every block of its own.
TEST(SoundMemory, ACartLetGoOfGoesBackToTheSystem)
{
  const int sizesMiB[] = {31, 24, 2, 12, 28, 8, 20, 16, 30, 4, 26, 18, 1, 22, 10, 29};
  // One file's bytes serve every cart: its data chunk states how much of them the cart has.
  QByteArray file = Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), Chunk("data", QByteArray(), 0)});
  const qsizetype dataSizeAt = file.size() - 4;
  file.append(QByteArray(31 * MiB, '\x11'));
  std::array<std::unique_ptr<TPlayerContext>, 4> players;
  for (auto &p : players)
    p = std::make_unique<TPlayerContext>();

  const std::int64_t before = ResidentBytes();
  // Three times the carts above, then four jingles: at the end little is loaded.
  constexpr int rounds = 3 * std::size(sizesMiB) + 4;
  for (int round = 0; round < rounds; ++round) {
    const int mib = round < rounds - 4 ? sizesMiB[round % std::size(sizesMiB)] : 2;
    file.replace(dataSizeAt, 4, Le32(static_cast<std::uint32_t>(mib * MiB)));
    TWavPcm16 wav;
    bool read = false;
    std::thread reader([&] {
      QBuffer in(&file);
      in.open(QIODevice::ReadOnly);
      read = ReadWavPcm16(in, wav);
    });
    reader.join();
    ASSERT_TRUE(read);
    players[static_cast<std::size_t>(round) % players.size()]->InstallSound(std::move(wav), QStringLiteral("cart.wav"));
  }
  std::int64_t loaded = 0;
  for (const auto &p : players)
    loaded += static_cast<std::int64_t>(p->FramesTotal()) * p->Channels() * 2;
  const std::int64_t held = ResidentBytes() - before;
  std::printf("Loaded %.1f MiB; the process grew by %.1f MiB\n", static_cast<double>(loaded) / MiB,
              static_cast<double>(held) / MiB);
  EXPECT_LE(held, loaded + 30 * MiB);

  // Emptied players leave nothing behind.
  for (auto &p : players)
    p.reset();
  const std::int64_t left = ResidentBytes() - before;
  std::printf("With the players gone: %.1f MiB\n", static_cast<double>(left) / MiB);
  EXPECT_LE(left, 30 * MiB);
}
