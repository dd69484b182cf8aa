#include "uConsole.h"

#include "uCartStore.h"
#include "uCloudClient.h"
#include "uDatabaseAction.h"
#include "uLogger.h"
#include "uStationSchema.h"
#include "uTextUtils.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <algorithm>

namespace tarvo {

namespace {

const QString AREA_PLAYER = QStringLiteral("player");

// Sound files read at once: a slow disk holding one never keeps the next row from loading.
constexpr int SOUND_READERS = 3;

// The player slots as the cart wall and library see them: a deleted cart empties every slot
// that holds it.
class TSlotCartsAdapter : public IPlayerSlotCarts {
public:
  explicit TSlotCartsAdapter(TPlayerSlots &ASlots) : FSlots(ASlots) {}
  int PlayerCart(int ASlot) const override { return FSlots.Slot(ASlot).PlayerCart; }
  int PlayerAttachedVoiceTrackCart(int ASlot) const override { return FSlots.Slot(ASlot).PlayerAttachedVoiceTrackCart; }
  void ResetPlayerSlot(int ASlot) override { FSlots.ResetPlayerSlot(ASlot); }

private:
  TPlayerSlots &FSlots;
};

} // namespace

TConsole::TConsole(TConsoleServices AServices) : FServices(std::move(AServices))
{
  FDatabaseWork = std::make_unique<TBackgroundWork>("tarvo-database");
  FSoundWork = std::make_unique<TBackgroundWork>("tarvo-sound", SOUND_READERS);
  FPlayout = std::make_unique<TConsolePlayout>(FServices.PlayerFactory);
  FSlots = std::make_unique<TPlayerSlots>(*FPlayout, TPlayerSlots::TCartReader(), FSoundWork.get(), FDatabaseWork.get());
  FSlots->OnStreamStatusDue = [this] {
    if (FWindow != nullptr)
      FWindow->StreamStatusDue();
  };
  TStreamBarServices streamServices;
  streamServices.WaitForStreamThread = FServices.WaitForStreamThread;
  FStreamBar = std::make_unique<TStreamBar>(*FPlayout, streamServices);

  // Live mode joins the slots here; without it nothing follows a finished slot.
  FLive = std::make_unique<TLiveMode>(*FSlots, [this] { return FNewsBedCartID; }, TLiveMode::TRowsReader(),
                                      TLiveMode::TReflow(), FDatabaseWork.get());
  FSlots->SetLive(FLive.get());
  FScheduleGrid = std::make_unique<TScheduleGridModel>(TScheduleGridModel::TDayReader(), FDatabaseWork.get());
  FScheduleGrid->UpdateNowNextFromDB = [this] { UpdateNowNextFromDB(); };
  FLive->SetGrid(FScheduleGrid.get());

  FCartActions = std::make_unique<TCartActions>(*this, FServices.CartOpeners);
  FSlotCarts = std::make_unique<TSlotCartsAdapter>(*FSlots);
  FCartActions->SetPlayerSlots(FSlotCarts.get());

  TScheduleEditorServices editorServices;
  editorServices.UpdateNowNextFromDB = [this] { UpdateNowNextFromDB(); };
  editorServices.ExecuteVoiceTrackDialog = FServices.ExecuteVoiceTrackDialog;
  // A drag from the cart wall or the library drops onto the day log as onto a player.
  editorServices.DragActive = [this] { return DragActive(); };
  editorServices.ResolveDraggedCart = [this] { return ResolveDraggedCart(); };
  editorServices.RowOnAir = [this](TRowOnAir &AOnAir) { return FLive->RowOnAir(AOnAir); };
  FScheduleEditor = std::make_unique<TScheduleEditor>(*FScheduleGrid, std::move(editorServices));

  FCloud = std::make_unique<TCloudHeartbeatTimer>();
}

TConsole::~TConsole() { Shutdown(); }

void TConsole::Start()
{
  RunDatabaseAction(QStringLiteral("prepare the station data"), [] { EnsureDefaultClockData(); });
  RefreshCartRangeList();
  FStreamBar->LoadStreamIni();
  RefreshScheduleForDate(Today());
  LogInfo(QStringLiteral("schedule"), QStringLiteral("Loaded visible schedule date ") +
                                          FScheduleGrid->VisibleScheduleDate().ToISODateText() + QStringLiteral("."));
  RefreshNewsBedCartID();
  // Without an output device the start ends here; the players are released at Shutdown.
  FPlayout->StartOnAirOutput();
  LoadCartDataFromSQLite();
}

void TConsole::Shutdown()
{
  if (FShutDown)
    return;
  FShutDown = true;
  // The slots and live mode hear nothing more, so nothing follows what is cut off below.
  FSlots->SetLive(nullptr);
  FSlots->SetView(nullptr);
  FLive->SetView(nullptr);
  FScheduleGrid->SetView(nullptr);
  FWindow = nullptr;
  // A heartbeat on its way is cut off; nobody waits for the portal on the way out.
  FCloud.reset();
  // Stream client, then the on-air output, then the players, then the sound library.
  FPlayout->Shutdown();
  // Reads and writes under way end (a database that does not answer is waited for up to its
  // time-out); their results are dropped.
  if (FDatabaseWork->Busy() > 0)
    LogInfo(QStringLiteral("app"), QStringLiteral("Waiting for the station database to finish before closing."));
  FSoundWork->Close();
  FDatabaseWork->Close();
}

TPlaybackTickOutcome TConsole::PlaybackTimerTick(bool AModalOpen)
{
  if (FShutDown)
    return TPlaybackTickOutcome();
  QElapsedTimer took;
  took.start();
  TPlaybackTickOutcome outcome;
  outcome.IntervalMs = AModalOpen ? TPlayerSlots::INTERVAL_DIALOG_MS : TPlayerSlots::INTERVAL_MS;
  // A failing tick is logged, never shown: the next one comes 50 ms later.
  try {
    outcome = FSlots->PlaybackTimerTick(AModalOpen);
  } catch (const std::exception &E) {
    LogException(AREA_PLAYER, QStringLiteral("Playback timer tick failed"), &E);
  }
  if (FSlots->UiTick() % OUTPUT_HEALTH_TICKS == 0)
    FPlayout->ReportOutputHealth();
  FLongestTickMs = std::max(FLongestTickMs, took.nsecsElapsed() / 1e6);
  return outcome;
}

void TConsole::CloudTimerTick()
{
  if (FCloud)
    FCloud->CloudTimerTick();
}

void TConsole::SendHeartbeatNow(std::function<void(const QString &AText)> AShow)
{
  if (!FCloud)
    return;
  TCloudSettings settings;
  LoadCloudSettings(settings);
  if (TrimText(settings.ApiToken).isEmpty()) {
    AShow(QStringLiteral("Pair this station in Cloud Settings before sending a heartbeat."));
    return;
  }
  FCloud->SendHeartbeatNow([show = std::move(AShow)](bool AOK, const QString &AMessage) {
    show((AOK ? QStringLiteral("Cloud heartbeat sent.\r\n") : QStringLiteral("Cloud heartbeat failed.\r\n")) + AMessage);
  });
}

void TConsole::RefreshCartRangeList()
{
  FCartWall.RefreshCartRangeList();
  if (FWindow != nullptr)
    FWindow->CartRangesChanged();
}

void TConsole::RefreshScheduleForDate(const TDateTime &ADate) { FScheduleGrid->RefreshScheduleForDate(ADate); }

void TConsole::UpdateNowNextFromDB() { FLive->UpdateNowNextFromDB(); }

void TConsole::LoadCartDataFromSQLite()
{
  // The wall shows what the model holds also when the read failed (then the page it showed).
  const auto show = qScopeGuard([this] {
    if (FWindow != nullptr)
      FWindow->CartPageChanged();
  });
  FCartWall.LoadCartDataFromSQLite();
}

void TConsole::RefreshLibraryGrid()
{
  if (FWindow != nullptr)
    FWindow->LibraryChanged();
}

void TConsole::RefreshNewsBedCartID()
{
  FNewsBedCartID = RunDatabaseAction(QStringLiteral("read the news bed"), [] { return GetNewsBedCartID(); });
}

void TConsole::RefreshScheduleAfterCartChange()
{
  if (FScheduleGrid->VisibleScheduleDate() > TDateTime())
    RefreshScheduleForDate(FScheduleGrid->VisibleScheduleDate());
  UpdateNowNextFromDB();
}

bool TConsole::DragActive() const
{
  return FCartActions->DragCartNo() > 0 || !FCartActions->LibraryDragFile().isEmpty();
}

int TConsole::ResolveDraggedCart()
{
  int cartID = 0;
  return FCartActions->ResolveDraggedCart(cartID) ? cartID : 0;
}

} // namespace tarvo
