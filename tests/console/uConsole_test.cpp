// labels: db mariadb
// The console's core without a window: what starting it reads and starts, in which order the
// way out ends things, and what a tick does afterwards.
#include "../station/ScheduleTestRows.h"
#include "ConsoleTestSupport.h"
#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uConsole.h"
#include "uStationSchema.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ConsoleCore : public TStationDbTest, public IConsoleWindow {
protected:
  ~ConsoleCore() override { FreeAudioEngineObjects(); }

  TConsoleServices Services()
  {
    TConsoleServices services;
    services.PlayerFactory = [this] { return std::make_unique<TRecordingPlayer>(Record); };
    return services;
  }

  void CartRangesChanged() override { Record.Add(QStringLiteral("range list shown")); }
  void CartPageChanged() override { Record.Add(QStringLiteral("cart page shown")); }
  void LibraryChanged() override {}
  void StreamStatusDue() override { ++StatusRefreshes; }

  TAudioTestLog Log;
  TFixedClock Clock{At("2024-03-04 10:00:00")};
  TScopedClock ClockScope{&Clock};
  TTestPrompter Prompter;
  TEventRecord Record;
  TRecordingSoundLibrary Lib{Record};
  TScopedSoundLibrary LibScope{&Lib};
  std::shared_ptr<TStreamClientProbe> Probe = std::make_shared<TStreamClientProbe>();
  int StatusRefreshes = 0;
};

} // namespace

TEST_P(ConsoleCore, StartReadsTheStationBeforeTheOutputAndTheWayOutEndsInOrder)
{
  // A blank station database: starting makes its tables and default data.
  TConsole console(Services());
  console.SetWindow(this);
  // Made, not started: the station and the sound device are untouched.
  EXPECT_TRUE(Lib.Opens.empty());
  EXPECT_TRUE(console.ScheduleGrid().VisibleScheduleDate().IsZero());

  console.Start();
  // The station's default data was made first (the seeded ranges show), then what the views
  // show, then the output.
  EXPECT_FALSE(console.CartWall().CartRanges().isEmpty());
  EXPECT_EQ(console.ScheduleGrid().VisibleScheduleDate(), At("2024-03-04 00:00:00"));
  EXPECT_EQ(Log.Count(QStringLiteral("Loaded visible schedule date 2024-03-04.")), 1);
  ASSERT_EQ(Lib.Opens.size(), 1u);
  EXPECT_EQ(Record.Events(), (QStringList{"range list shown", "cart page shown"}));

  // The timer's decision: 50 ms, 150 ms while a dialog is open; the stream status every 5th.
  EXPECT_EQ(console.PlaybackTimerTick(true).IntervalMs, 150);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(console.PlaybackTimerTick(false).IntervalMs, 50);
  EXPECT_EQ(StatusRefreshes, 1);

  console.Playout().InstallStreamer(std::make_unique<TRecordingStreamClient>(Record, Probe));
  console.Shutdown();
  EXPECT_EQ(Record.Events().mid(2), (QStringList{"stream client disconnected", "last callback mixed", "stream stopped",
                                                 "stream closed", "player freed", "player freed", "player freed",
                                                 "player freed", "sound library ended"}));
  // Afterwards a tick does nothing, and the way out runs once.
  for (int i = 0; i < 10; ++i)
    console.PlaybackTimerTick(false);
  EXPECT_EQ(StatusRefreshes, 1);
  console.Shutdown();
  EXPECT_EQ(Record.Events().size(), 11);
}

TEST_P(ConsoleCore, AStartWithoutAnOutputDeviceRaisesAndTheWayOutStillFreesThePlayers)
{
  TRecordingSoundLibrary noOutput{Record, false};
  TScopedSoundLibrary scope{&noOutput};
  TConsole console(Services());
  EXPECT_THROW(console.Start(), std::exception);
  console.Shutdown();
  EXPECT_EQ(Record.Events().count(QStringLiteral("player freed")), 4);
  EXPECT_TRUE(Record.Events().contains(QStringLiteral("sound library ended")));
}

TARVO_DB_TEST_SUITE(ConsoleCore);
