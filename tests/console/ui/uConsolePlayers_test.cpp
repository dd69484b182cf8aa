// labels: gui db mariadb asan
// The console window with its players and stream bar: built into the frame, fed by the
// station's carts and moved by the running playback timer, which keeps ticking while a stream
// stop waits for the stream thread.
#include "ConsoleUiFixture.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uIniFile.h"
#include "uConsoleWidgets.h"
#include "uPlayerPanels.h"
#include "uStreamBarView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

void Click(QWidget *AWidget)
{
  const QPoint at(5, 5);
  QMouseEvent release(QEvent::MouseButtonRelease, at, AWidget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(AWidget, &release);
}

// A stream client whose stop takes until the console's playback timer has ticked a few times.
class TSlowStoppingClient : public IStreamBarClient {
public:
  explicit TSlowStoppingClient(std::atomic<int> &ATicks) : FTicks(ATicks) {}
  void EnqueuePCM(const std::int16_t *, int, int) override {}
  void Disconnect() override
  {
    const int start = FTicks.load();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (FTicks.load() < start + 3 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  TStreamState GetState() const override { return ssConnected; }
  QString GetLastError() const override { return {}; }

private:
  std::atomic<int> &FTicks;
};

class ConsolePlayersTest : public TConsoleUiTest {
protected:
  TMainForm &Make()
  {
    MainForm = new TMainForm();
    return *MainForm;
  }
};

} // namespace

TEST_P(ConsolePlayersTest, PlayersFillTheBottomBandAndTheStreamBarTheDayLogsHeader)
{
  TMainForm &form = Make();
  ASSERT_NE(form.pnlPlayers, nullptr);
  EXPECT_EQ(form.pnlPlayers->parentWidget(), form.pnlBottom);
  EXPECT_EQ(form.pnlPlayers->PlayerInfoLabel[4]->text(), QStringLiteral("Player 4"));
  ASSERT_NE(form.StreamBarView, nullptr);
  EXPECT_EQ(form.StreamBarView->btnStreamToggle->parentWidget(), form.pnlScheduleTop);
  EXPECT_EQ(form.StreamBarView->btnStreamToggle->Caption(), QStringLiteral("STREAM OFF"));
  EXPECT_EQ(form.StreamBarView->btnMic->Caption(), QStringLiteral("MIC OFF"));
  EXPECT_EQ(form.StreamBarView->lblStreamStatus->text(), QStringLiteral("Idle"));
  EXPECT_GE(form.pnlScheduleTop->height(), 124);
  // Nothing has happened to the stream, so the start-up logs no state line for it.
  EXPECT_EQ(Log.Count(QStringLiteral("Stream state: Idle")), 0);
}

TEST_P(ConsolePlayersTest, TheRunningTimerMovesAStationCartLoadedIntoASlot)
{
  TCartMetaDef cart;
  cart.ID = 5;
  cart.Title = QStringLiteral("Station Song");
  cart.ItemType = QStringLiteral("jingle");
  cart.DurationSec = 20;
  cart.FilePath = WriteTempWav(std::vector<std::int16_t>(20 * 8000, 800), 1, 8000);
  SaveCartMeta(cart);

  TMainForm &form = Make();
  // The cart's row and sound are read on workers; the slot shows "loading" meanwhile, and a
  // start asked for then happens once it is loaded.
  form.Slots().LoadCartIntoPlayer(1, {.CartNo = 5});
  EXPECT_EQ(form.pnlPlayers->PlayerInfoLabel[1]->text(), QStringLiteral("loading"));
  form.Slots().StartPlayerAtOffset(1, 0);
  EXPECT_TRUE(ProcessUntil([&] { return form.Slots().SlotLoaded(1); }));
  EXPECT_EQ(form.pnlPlayers->PlayerInfoLabel[1]->text(), QStringLiteral("Station Song"));
  EXPECT_TRUE(form.Slots().PlayerCtx(1)->GetIsPlaying());
  // The test's sound library never calls the mixer, so the position stays where it is put.
  form.Slots().PlayerCtx(1)->SeekToFrame(7 * 8000);
  EXPECT_TRUE(ProcessUntil([&] { return form.pnlPlayers->PlayerTimeLabel[1]->text() == QStringLiteral("00:07"); }));

  form.Slots().PlayerCtx(1)->SeekToFrame(20 * 8000);
  form.Slots().PlayerCtx(1)->Stop(); // the player's own end, as the mixer leaves it
  EXPECT_TRUE(ProcessUntil([&] { return !form.Slots().Slot(1).PlayerIsPlaying; }));
  EXPECT_EQ(Log.Count(QStringLiteral("Player 1 reached file end. cart=5 schedule_id=0 pos=20.000 duration=20.000")), 1);
}

TEST_P(ConsolePlayersTest, StoppingTheStreamWaitsWithTheWindowDisabledWhileTheTimerTicks)
{
  TIniFile ini(AppStreamSettingsFileName());
  ini.WriteString(QStringLiteral("Stream"), QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
  ini.UpdateFile();

  TMainForm &form = Make();
  std::atomic<int> ticks{0};
  std::atomic<bool> disabledWhileWaiting{false};
  bool stopping = false;
  QObject::connect(form.PlaybackTimer, &QTimer::timeout, [&] {
    if (stopping && !form.isEnabled())
      disabledWhileWaiting.store(true);
    ticks.fetch_add(1);
  });
  form.StreamBar().Services().StartClient = [&](const TStreamTarget &) {
    return std::make_unique<TSlowStoppingClient>(ticks);
  };
  form.setEnabled(true);

  Click(form.StreamBarView->btnStreamToggle);
  ASSERT_TRUE(form.StreamBar().StreamEnabled());
  EXPECT_EQ(form.StreamBarView->btnStreamToggle->Caption(), QStringLiteral("STREAMING"));

  stopping = true;
  const int before = ticks.load();
  Click(form.StreamBarView->btnStreamToggle);
  EXPECT_GE(ticks.load(), before + 3);
  EXPECT_TRUE(disabledWhileWaiting.load());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_FALSE(form.StreamBar().StreamEnabled());
  EXPECT_EQ(form.StreamBarView->btnStreamToggle->Caption(), QStringLiteral("STREAM OFF"));
  const QStringList log = Log.Messages();
  EXPECT_EQ(log.indexOf(QStringLiteral("Stream stopped by user.")) + 1,
            log.lastIndexOf(QStringLiteral("Stream state: Idle")));
}

TARVO_DB_TEST_SUITE(ConsolePlayersTest);
