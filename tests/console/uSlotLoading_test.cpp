// labels: unit
// Loading a cart on the real background runners while the playback timer ticks: a sound
// that takes seconds to read, or a named pipe that would never give one, holds up no tick.
// The verdict is what each tick call itself took (the time the tick held the thread), not the
// gaps between ticks, which a loaded machine's scheduler decides.
#include "ConsoleTestSupport.h"
#include "uPlayerSlots.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The tick's own bound: it must never hold the thread anywhere near a fade step.
constexpr double TICK_BOUND_MS = 100;

class SlotLoadingTest : public ::testing::Test, protected TConsolePlayoutBase {
protected:
  SlotLoadingTest() { Slots.ReadSound = [this](const QString &AFile, TWavPcm16 &AOut, QString &AReason) {
      QThread::msleep(static_cast<unsigned long>(ReadDelayMs));
      return ReadWavFile(AFile, AOut, AReason);
    };
  }

  TCartMetaDef &AddCart(int ACartID, double ASeconds)
  {
    TCartMetaDef &cart = Carts[ACartID];
    cart.ID = ACartID;
    cart.Title = QStringLiteral("Title %1").arg(ACartID);
    cart.ItemType = QStringLiteral("jingle");
    cart.EndMode = QStringLiteral("play_full");
    cart.DurationSec = static_cast<int>(ASeconds);
    cart.FilePath = WriteTempWav(std::vector<std::int16_t>(static_cast<std::size_t>(ASeconds * 44100), 500), 1, 44100);
    return cart;
  }

  // Ticks every 50 ms with the event loop running until ADone holds; the longest tick call.
  double TickUntil(const std::function<bool()> &ADone)
  {
    double longest = 0;
    QTimer timer;
    timer.setInterval(TPlayerSlots::INTERVAL_MS);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      QElapsedTimer took;
      took.start();
      Slots.PlaybackTimerTick(false);
      longest = std::max(longest, took.nsecsElapsed() / 1e6);
      ++Ticks;
    });
    timer.start();
    const QDeadlineTimer limit(30000); // bounds a broken build only
    while (!ADone() && !limit.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return longest;
  }

  QMap<int, TCartMetaDef> Carts;
  int ReadDelayMs = 0;
  int Ticks = 0;
  TBackgroundWork Sounds{"test-sound", 2};
  TBackgroundWork Database{"test-database"};
  TPlayerSlots Slots{Playout,
                     [this](int ACartID, TCartMetaDef &AInfo) {
                       AInfo = Carts.value(ACartID);
                       return Carts.contains(ACartID);
                     },
                     &Sounds, &Database};
};

} // namespace

TEST_F(SlotLoadingTest, ASoundThatTakesSecondsToReadHoldsUpNoTick)
{
  AddCart(1, 240); // four minutes
  ReadDelayMs = 2000;
  QElapsedTimer loading;
  loading.start();
  Slots.LoadCartIntoPlayer(1, {.CartNo = 1});
  Slots.StartPlayerAtOffset(1, 0);
  EXPECT_EQ(Slots.Slot(1).InfoText, QStringLiteral("loading"));
  const double longest = TickUntil([&] { return Slots.SlotLoaded(1); });
  const qint64 loadMs = loading.elapsed();
  RecordProperty("load_ms", static_cast<int>(loadMs));
  RecordProperty("longest_tick_us", static_cast<int>(longest * 1000));
  ASSERT_TRUE(Slots.SlotLoaded(1));
  EXPECT_GE(loadMs, 2000);
  EXPECT_LT(longest, TICK_BOUND_MS);
  EXPECT_GT(Ticks, 5); // the timer went on while the sound was read
  EXPECT_EQ(Slots.Slot(1).InfoText, QStringLiteral("Title 1"));
  EXPECT_TRUE(Slots.PlayerCtx(1)->GetIsPlaying());
}

TEST_F(SlotLoadingTest, ANamedPipeFailsAtOnceInsteadOfWaitingForAWriter)
{
  const QString pipe = NewTempFolder() + QStringLiteral("/pipe.wav");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  AddCart(2, 1).FilePath = pipe;
  Slots.LoadCartIntoPlayer(2, {.CartNo = 2});
  const double longest = TickUntil([&] { return !Slots.Slot(2).PlayerLoading; });
  EXPECT_EQ(Slots.Slot(2).PlayerCart, 0);
  EXPECT_LT(longest, TICK_BOUND_MS);
  EXPECT_EQ(Prompter.Messages,
            QStringList{"Failed to load: " + pipe + QStringLiteral("\n\"%1\" is not a regular file.").arg(pipe)});
}
