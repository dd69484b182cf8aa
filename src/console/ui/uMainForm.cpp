#include "uMainForm.h"

#include "uCartStore.h"
#include "uCartWallView.h"
#include "uConsoleMenuStyle.h"
#include "uConsoleWidgets.h"
#include "uDatabaseConfigForm.h"
#include "uExceptionGuard.h"
#include "uLibraryView.h"
#include "uLogger.h"
#include "uPlayerPanels.h"
#include "uPrompter.h"
#include "uScheduleView.h"
#include "uStationSchema.h"
#include "uStreamBarView.h"
#include "uTextUtils.h"
#include "uWaitForWorker.h"
#include "uWindowHiding.h"

#include <QActionGroup>
#include <QLabel>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvo {

TMainForm *MainForm = nullptr;

namespace {

const QString AREA_APP = QStringLiteral("app");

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

QWidget *NewPanel(QWidget *AParent, unsigned ARgb)
{
  auto *panel = new QWidget(AParent);
  SetPanelColor(panel, ARgb);
  return panel;
}

// The window's icon: "Tarvo.ico" beside the program, else the application's icon.
QIcon ConsoleWindowIcon()
{
  QIcon icon;
  LoadIconFromExeFolder(&icon);
  if (icon.isNull())
    icon = QApplication::windowIcon();
  return icon;
}

// A tray icon must have a picture, or the desktop shows nothing to click: without an icon
// file the console draws a plain one.
QIcon TrayIconPicture()
{
  QIcon icon = ConsoleWindowIcon();
  if (!icon.isNull())
    return icon;
  QPixmap pixmap(32, 32);
  pixmap.fill(QColor::fromRgb(0x202020));
  QPainter painter(&pixmap);
  painter.setPen(QPen(QColor::fromRgb(0xFF1F93), 3));
  painter.drawRect(2, 2, 27, 27);
  QFont font = painter.font();
  font.setBold(true);
  font.setPixelSize(20);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(0, 0, 32, 32), Qt::AlignCenter, QStringLiteral("T"));
  painter.end();
  return QIcon(pixmap);
}

} // namespace

bool OpenDatabaseConfigDialog(QWidget *AOwner)
{
  const std::unique_ptr<TDatabaseConfigForm> form = std::make_unique<TDatabaseConfigForm>(AOwner);
  form->exec();
  return form->Changed();
}

TMainForm::TMainForm(TConsoleDialogs ADialogs, QWidget *AOwner) : QMainWindow(AOwner), FDialogs(std::move(ADialogs))
{
  setWindowTitle(QStringLiteral("Tarvo \u2013 Playout"));
  setWindowIcon(ConsoleWindowIcon());

  // A minimum larger than the screen would push the window off it.
  QSize minimum(FORM_WIDTH, FORM_HEIGHT);
  if (const QScreen *screen = QApplication::primaryScreen())
    minimum = minimum.boundedTo(screen->availableGeometry().size());
  setMinimumSize(minimum);
  resize(minimum);
  SetPanelColor(this, 0x202020);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  LoadDisplayStyle();
  BuildMainMenu();
  LogInfo(AREA_APP, QStringLiteral("Main form creating. Log file: ") + CurrentLogFileName());

  // The players and what drives them exist from here on; the output starts further down.
  FPlayout = std::make_unique<TConsolePlayout>();
  // Live mode joins with FSlots->SetLive; without it nothing follows a finished slot.
  FSlots = std::make_unique<TPlayerSlots>(*FPlayout);
  FSlots->OnStreamStatusDue = [this] {
    UpdateStreamUI();
    UpdateMicUI();
  };
  TStreamBarServices streamServices;
  // Waiting for the stream thread to end keeps the playback timer going.
  streamServices.WaitForStreamThread = [this](const std::function<void()> &AWork) { RunWhileWindowWaits(this, AWork); };
  FStreamBar = std::make_unique<TStreamBar>(*FPlayout, streamServices);
  BuildLiveMode();

  BuildLayout();
  // The library lists the station's carts as it is built: an unreachable database ends the
  // construction here.
  BuildCartsGrid();
  BuildLibraryTab();
  BuildSchedulerGrid();
  StreamBarView = new TStreamBarView(*FStreamBar, pnlScheduleTop, [this] { return FDisplayStyle; });
  StreamBarView->btnLive = ScheduleView->btnLive;
  StreamBarView->lblNowTitle = ScheduleView->lblNowTitle;
  StreamBarView->lblNowTime = ScheduleView->lblNowTime;
  StreamBarView->lblNextTitle = ScheduleView->lblNextTitle;
  StreamBarView->lblNextTime = ScheduleView->lblNextTime;

  EnsureDefaultClockData();
  RefreshCartRangeList();
  LoadStreamIni();
  BuildPlayers();
  // A drop on a player slot takes what the cart wall or the library is dragging (a loose
  // file becomes a cart first).
  FSlotCarts = std::make_unique<TSlotCartsAdapter>(*FSlots);
  FCartActions->SetPlayerSlots(FSlotCarts.get());
  pnlPlayers->DropSource.DragActive = [this] {
    return FCartActions->DragCartNo() > 0 || !FCartActions->LibraryDragFile().isEmpty();
  };
  pnlPlayers->DropSource.ResolveDraggedCart = [this] {
    int cartID = 0;
    return FCartActions->ResolveDraggedCart(cartID) ? cartID : 0;
  };

  RefreshScheduleForDate(Today());
  LogInfo(QStringLiteral("schedule"),
          QStringLiteral("Loaded visible schedule date ") + VisibleScheduleDate().ToISODateText() + QStringLiteral("."));

  FNewsBedCartID = GetNewsBedCartID();
  // Without an output device the construction ends here; the players are released again
  // when FPlayout goes.
  FPlayout->StartOnAirOutput();
  UpdateMicUI();
  UpdateStreamUI();

  ApplyDisplayStyle();
  LoadCartDataFromSQLite();

  PlaybackTimer = new QTimer(this);
  PlaybackTimer->setInterval(PLAYBACK_INTERVAL_MS);
  connect(PlaybackTimer, &QTimer::timeout, this, [this] { PlaybackTimerTick(); });
  PlaybackTimer->start();
  CloudTimer = new QTimer(this);
  CloudTimer->setInterval(CLOUD_INTERVAL_MS);
  connect(CloudTimer, &QTimer::timeout, this, [this] { CloudTimerTick(); });
  CloudTimer->start();

  BuildTray();
  FormResizeHandler();
}

TMainForm::~TMainForm() { FormDestroyHandler(); }

void TMainForm::BuildMainMenu()
{
  FMenuStyle = std::make_unique<TConsoleMenuStyle>();
  MainMenu = new QMenuBar(this);
  MainMenu->setStyle(FMenuStyle.get());
  setMenuBar(MainMenu);

  const auto addMenu = [this](const QString &ACaption) {
    QMenu *menu = MainMenu->addMenu(ACaption);
    menu->setStyle(FMenuStyle.get());
    return menu;
  };
  // Every handler runs guarded: no exception may leave a Qt slot.
  const auto addEntry = [this](QMenu *AMenu, const QString &ACaption, void (TMainForm::*AHandler)()) {
    QAction *action = AMenu->addAction(ACaption);
    connect(action, &QAction::triggered, this, [this, AHandler] { GuardedCall(QString(), [this, AHandler] { (this->*AHandler)(); }); });
    return action;
  };
  // An entry whose dialog is not part of the program stays present and disabled.
  const auto addDialogEntry = [&](QMenu *AMenu, const QString &ACaption, void (TMainForm::*AHandler)(), bool AAvailable) {
    QAction *action = addEntry(AMenu, ACaption, AHandler);
    action->setEnabled(AAvailable);
    return action;
  };

  mnuFile = addMenu(QStringLiteral("&File"));
  mnuUsers = addDialogEntry(mnuFile, QStringLiteral("&Users"), &TMainForm::mnuUsersClick, false);
  mnuDatabaseConfig = addDialogEntry(mnuFile, QStringLiteral("&Database Config"), &TMainForm::mnuDatabaseConfigClick, false);
  mnuLogout = addEntry(mnuFile, QStringLiteral("&Logout Presenter"), &TMainForm::TrayLogoutClick);
  mnuExit = addEntry(mnuFile, QStringLiteral("E&xit Tarvo"), &TMainForm::TrayExitClick);

  QMenu *audio = addMenu(QStringLiteral("&Audio"));
  addDialogEntry(audio, QStringLiteral("Audio &Settings"), &TMainForm::mnuAudioSettingsClick, bool(FDialogs.AudioSettings));
  addDialogEntry(audio, QStringLiteral("&Batch Import"), &TMainForm::mnuBatchImportClick, bool(FDialogs.BatchImport));
  addDialogEntry(audio, QStringLiteral("&Set Metadata"), &TMainForm::mnuSetMetadataClick, bool(FDialogs.SetMetadata));

  mnuDisplay = addMenu(QStringLiteral("&Display"));
  auto *styleGroup = new QActionGroup(this);
  styleGroup->setExclusive(true);
  mnuDisplayOriginal = addEntry(mnuDisplay, QStringLiteral("&Original dark style"), &TMainForm::mnuDisplayOriginalClick);
  mnuDisplayFlashback = addEntry(mnuDisplay, QStringLiteral("&Light style with Zivuzeraz colours"),
                                 &TMainForm::mnuDisplayFlashbackClick);
  for (QAction *entry : {mnuDisplayOriginal, mnuDisplayFlashback}) {
    entry->setCheckable(true);
    styleGroup->addAction(entry);
  }
  mnuDisplayOriginal->setChecked(FDisplayStyle == dsOriginalDark);
  mnuDisplayFlashback->setChecked(FDisplayStyle == dsFlashbackLight);

  mnuCloud = addMenu(QStringLiteral("&Cloud"));
  mnuCloudSettings = addDialogEntry(mnuCloud, QStringLiteral("Cloud &Settings"), &TMainForm::mnuCloudSettingsClick,
                                    bool(FDialogs.CloudSettings));
  mnuCloudConnect = addEntry(mnuCloud, QStringLiteral("&Send Heartbeat Now"), &TMainForm::mnuCloudConnectClick);
  mnuCloudPortal = addEntry(mnuCloud, QStringLiteral("&Open Cloud Portal"), &TMainForm::mnuCloudPortalClick);

  mnuScheduling = addMenu(QStringLiteral("&Scheduling"));
  mnuScheduler = addDialogEntry(mnuScheduling, QStringLiteral("&Scheduler"), &TMainForm::mnuSchedulerClick, bool(FDialogs.Scheduler));
  mnuAdverts = addDialogEntry(mnuScheduling, QStringLiteral("&Adverts"), &TMainForm::mnuAdvertsClick, bool(FDialogs.Adverts));
  mnuAdvertisers =
      addDialogEntry(mnuScheduling, QStringLiteral("Ad&vertisers"), &TMainForm::mnuAdvertisersClick, bool(FDialogs.Advertisers));
  mnuPopulateClocks = addDialogEntry(mnuScheduling, QStringLiteral("&Populate Clocks"), &TMainForm::mnuPopulateClocksClick,
                                     bool(FDialogs.PopulateClocks));
  mnuManageShows =
      addDialogEntry(mnuScheduling, QStringLiteral("Manage &Shows"), &TMainForm::mnuManageShowsClick, bool(FDialogs.ManageShows));
  mnuManageClocks = addDialogEntry(mnuScheduling, QStringLiteral("Manage &Clocks"), &TMainForm::mnuManageClocksClick,
                                   bool(FDialogs.ManageClocks));
  mnuManageCartRanges = addDialogEntry(mnuScheduling, QStringLiteral("Cart &Ranges"), &TMainForm::mnuManageCartRangesClick,
                                       bool(FDialogs.CartRanges));
  mnuEditSelectedCart = addDialogEntry(mnuScheduling, QStringLiteral("&Edit Selected Cart"), &TMainForm::mnuEditSelectedCartClick,
                                       bool(FDialogs.EditCart));
  mnuVoiceTrackSelected = addDialogEntry(mnuScheduling, QStringLiteral("&Voice Track Selected Song"),
                                         &TMainForm::VoiceTrackSelectedClick, bool(FDialogs.VoiceTrack));
}

void TMainForm::BuildLayout()
{
  pnlDisplayFrame = NewPanel(this, 0x202020);
  setCentralWidget(pnlDisplayFrame);
  auto *frameLayout = new QVBoxLayout(pnlDisplayFrame);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  pnlDisplayContent = NewPanel(pnlDisplayFrame, 0x202020);
  frameLayout->addWidget(pnlDisplayContent);

  auto *content = new QVBoxLayout(pnlDisplayContent);
  content->setContentsMargins(0, 0, 0, 0);
  content->setSpacing(0);
  pnlTop = NewPanel(pnlDisplayContent, 0x2B2B2B);
  pnlTop->setFixedHeight(0);
  pnlCenter = NewPanel(pnlDisplayContent, 0x202020);
  pnlBottom = NewPanel(pnlDisplayContent, 0x1E1E1E);
  pnlBottom->setFixedHeight(BOTTOM_BAND_HEIGHT);
  content->addWidget(pnlTop);
  content->addWidget(pnlCenter, 1);
  content->addWidget(pnlBottom);

  auto *center = new QVBoxLayout(pnlCenter);
  center->setContentsMargins(0, 0, 0, 0);
  splVertical = new QSplitter(Qt::Horizontal, pnlCenter);
  splVertical->setHandleWidth(4);
  splVertical->setChildrenCollapsible(false);
  splVertical->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: #2B2B2B; }"));
  center->addWidget(splVertical);
  pnlLeft = NewPanel(splVertical, 0x181818);
  pnlRight = NewPanel(splVertical, 0x202020);
  splVertical->addWidget(pnlLeft);
  splVertical->addWidget(pnlRight);

  // The day log's header panel across the top of the right-hand pane.
  auto *right = new QVBoxLayout(pnlRight);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);
  pnlScheduleTop = NewPanel(pnlRight, 0x252525);
  pnlScheduleTop->setFixedHeight(SCHEDULE_TOP_HEIGHT);
  right->addWidget(pnlScheduleTop);

  auto *left = new QVBoxLayout(pnlLeft);
  left->setContentsMargins(0, 0, 0, 0);
  LeftPages = new QTabWidget(pnlLeft);
  LeftPages->setTabPosition(QTabWidget::North);
  tabCarts = NewPanel(nullptr, 0x181818);
  tabLibrary = NewPanel(nullptr, 0x181818);
  LeftPages->addTab(tabCarts, QStringLiteral("Carts"));
  LeftPages->addTab(tabLibrary, QStringLiteral("Library"));
  left->addWidget(LeftPages);
}

void TMainForm::BuildPlayers()
{
  auto *bottom = new QVBoxLayout(pnlBottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  pnlPlayers = new TPlayerPanels(*FSlots, [this] { return FDisplayStyle; }, pnlBottom);
  bottom->addWidget(pnlPlayers);
}

void TMainForm::BuildTray()
{
  TrayMenu = new QMenu(this);
  miRestore = TrayMenu->addAction(QStringLiteral("Restore Tarvo"));
  miLogout = TrayMenu->addAction(QStringLiteral("Logout Presenter"));
  miExit = TrayMenu->addAction(QStringLiteral("Exit Tarvo"));
  connect(miRestore, &QAction::triggered, this, [this] { GuardedCall(QString(), [this] { TrayRestoreClick(); }); });
  connect(miLogout, &QAction::triggered, this, [this] { GuardedCall(QString(), [this] { TrayLogoutClick(); }); });
  connect(miExit, &QAction::triggered, this, [this] { GuardedCall(QString(), [this] { TrayExitClick(); }); });

  TrayIcon = new QSystemTrayIcon(TrayIconPicture(), this);
  TrayIcon->setToolTip(QStringLiteral("Tarvo Playout"));
  TrayIcon->setContextMenu(TrayMenu);
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
    if (AReason == QSystemTrayIcon::Trigger)
      GuardedCall(QString(), [this] { TrayIconClick(); });
  });
  if (SystemTrayAvailable())
    TrayIcon->show();
}

void TMainForm::FormResizeHandler()
{
  if (pnlCenter == nullptr || pnlLeft == nullptr || splVertical == nullptr)
    return;
  // Any drag of the splitter is undone: the left pane is always half of the centre.
  const int width = pnlCenter->contentsRect().width();
  const int half = width / 2;
  splVertical->setSizes({half, std::max(0, width - half - splVertical->handleWidth())});
  ResizeCartGrid();
  ResizeLibraryGrid();
  if (pnlPlayers != nullptr)
    pnlPlayers->ResizePlayers();
  LayoutStreamUI();
}

void TMainForm::resizeEvent(QResizeEvent *AEvent)
{
  QMainWindow::resizeEvent(AEvent);
  FormResizeHandler();
}

void TMainForm::LoadDisplayStyle() { FDisplayStyle = ReadDisplayStyle(); }

void TMainForm::SaveDisplayStyle() { WriteDisplayStyle(FDisplayStyle); }

void TMainForm::ApplyDisplayStyle()
{
  if (mnuDisplayOriginal != nullptr)
    mnuDisplayOriginal->setChecked(FDisplayStyle == dsOriginalDark);
  if (mnuDisplayFlashback != nullptr)
    mnuDisplayFlashback->setChecked(FDisplayStyle == dsFlashbackLight);
  if (pnlDisplayFrame != nullptr && pnlDisplayContent != nullptr) {
    const TDisplayFrameLook look = DisplayFrameLook(FDisplayStyle);
    SetPanelColor(pnlDisplayFrame, look.Color);
    pnlDisplayFrame->layout()->setContentsMargins(look.Spacing, look.Spacing, look.Spacing, look.Spacing);
    pnlDisplayFrame->update();
    pnlDisplayContent->update();
  }
  if (StreamBarView != nullptr)
    StreamBarView->Repaint();
  if (pnlPlayers != nullptr)
    pnlPlayers->RepaintAll();
  if (ScheduleView != nullptr)
    ScheduleView->RepaintLive();
  UpdateMicUI();
  UpdateStreamUI();
}

void TMainForm::mnuDisplayOriginalClick()
{
  FDisplayStyle = dsOriginalDark;
  SaveDisplayStyle();
  ApplyDisplayStyle();
}

void TMainForm::mnuDisplayFlashbackClick()
{
  FDisplayStyle = dsFlashbackLight;
  SaveDisplayStyle();
  ApplyDisplayStyle();
}

void TMainForm::UpdateAdminEntries()
{
  const bool admin = FLogin.IsAdmin();
  if (mnuUsers != nullptr)
    mnuUsers->setEnabled(admin && FDialogs.Users);
  if (mnuDatabaseConfig != nullptr)
    mnuDatabaseConfig->setEnabled(admin && FDialogs.DatabaseConfig);
}

void TMainForm::SetLoggedInUser(const QString &AUser, const QString &ARole)
{
  FLogin.SetLoggedInUser(AUser, ARole);
  UpdateAdminEntries();
  setEnabled(true);
}

void TMainForm::ShowAfterLogin()
{
  showMaximized();
  raise();
  activateWindow();
}

void TMainForm::LogoutUser()
{
  FLogin.LogoutUser();
  UpdateAdminEntries();
  // The login window stays reachable, so the console may hide even without a tray.
  hide();
  ShowLoginWindow();
}

void TMainForm::ShowLoginWindow()
{
  if (LoginForm == nullptr)
    LoginForm = new TLoginForm(this);
  LoginForm->showNormal();
  LoginForm->raise();
  LoginForm->activateWindow();
}

void TMainForm::TrayIconClick()
{
  switch (TrayIconClickAction(FLogin.LoggedIn(), isVisible() && !isMinimized())) {
  case taHideConsole:
    hide();
    break;
  case taRestoreConsole:
    showNormal();
    raise();
    activateWindow();
    break;
  case taShowLogin:
    ShowLoginWindow();
    break;
  }
}

void TMainForm::TrayRestoreClick()
{
  if (TrayRestoreAction(FLogin.LoggedIn()) == taShowLogin) {
    ShowLoginWindow();
    return;
  }
  showNormal();
  raise();
  activateWindow();
}

void TMainForm::TrayLogoutClick() { LogoutUser(); }

void TMainForm::TrayExitClick()
{
  // No question asked, also while players are on air.
  FAllowClose = true;
  if (TrayIcon != nullptr)
    TrayIcon->hide();
  close();
  // exit, not quit: quit asks every window to close first, and the login window, which hides
  // rather than closes, would cancel it.
  QCoreApplication::exit(0);
}

void TMainForm::FormCloseQueryHandler(bool &ACanClose)
{
  ACanClose = FAllowClose;
  if (!FAllowClose) {
    HideToTrayOrMinimize(this);
    return;
  }
  if (TrayIcon != nullptr)
    TrayIcon->hide();
}

void TMainForm::closeEvent(QCloseEvent *AEvent)
{
  bool canClose = false;
  FormCloseQueryHandler(canClose);
  if (canClose)
    AEvent->accept();
  else
    AEvent->ignore();
}

void TMainForm::FormDestroyHandler()
{
  if (FDestroyed)
    return;
  FDestroyed = true;
  LogInfo(AREA_APP, QStringLiteral("Main form destroying."));
  if (PlaybackTimer != nullptr)
    PlaybackTimer->stop();
  if (CloudTimer != nullptr)
    CloudTimer->stop();
  // The panels are freed with the window, after the slots, live mode and the day log: they
  // must not reach them.
  if (FSlots) {
    FSlots->SetView(nullptr);
    FSlots->SetLive(nullptr);
  }
  if (FLive)
    FLive->SetView(nullptr);
  if (FScheduleGrid)
    FScheduleGrid->SetView(nullptr);
  if (ScheduleView != nullptr && ScheduleView->ScheduleGrid != nullptr)
    ScheduleView->ScheduleGrid->blockSignals(true);
  // A heartbeat on its way is cut off; nobody waits for the portal on the way out.
  FCloud.reset();
  // Stream client, then the on-air output, then the players, then the sound library.
  if (FPlayout)
    FPlayout->Shutdown();
  FPlayout.reset();
}

bool TMainForm::HasModalDialogOpen() const
{
  if (QApplication::activeModalWidget() != nullptr)
    return true;
  return LoginForm != nullptr && LoginForm->isActiveWindow();
}

void TMainForm::PlaybackTimerTick()
{
  if (!FSlots)
    return;
  // A dialog keeps its share of the user-interface thread: the tick slows while one is active.
  // A failing tick is logged, never shown: the next one comes 50 ms later.
  try {
    const TPlaybackTickOutcome outcome = FSlots->PlaybackTimerTick(HasModalDialogOpen());
    if (PlaybackTimer->interval() != outcome.IntervalMs)
      PlaybackTimer->setInterval(outcome.IntervalMs);
  } catch (const std::exception &E) {
    LogException(QStringLiteral("player"), QStringLiteral("Playback timer tick failed"), &E);
  }
}

void TMainForm::CloudTimerTick()
{
  if (FCloud)
    FCloud->CloudTimerTick();
}

void TMainForm::mnuCloudSettingsClick() { OpenDialog(FDialogs.CloudSettings); }

void TMainForm::mnuCloudConnectClick()
{
  TCloudSettings settings;
  LoadCloudSettings(settings);
  if (TrimText(settings.ApiToken).isEmpty()) {
    Prompter().ShowMessage(QStringLiteral("Pair this station in Cloud Settings before sending a heartbeat."));
    return;
  }
  // Sent even when the timer's heartbeats are switched off.
  TCloudResult result;
  if (CloudSendHeartbeat(settings, result, CloudRequestRunner(this))) {
    if (FCloud)
      FCloud->SetLastHeartbeat(Now());
    Prompter().ShowMessage(QStringLiteral("Cloud heartbeat sent.\r\n") + result.Message);
  } else {
    Prompter().ShowMessage(QStringLiteral("Cloud heartbeat failed.\r\n") + result.Message);
  }
}

void TMainForm::mnuCloudPortalClick()
{
  TCloudSettings settings;
  LoadCloudSettings(settings);
  OpenCloudPortal(settings);
}

bool TMainForm::OpenDialog(const TConsoleDialogs::TOpener &AOpener)
{
  if (!AOpener)
    return false;
  bool saved = false;
  GuardedCall(QString(), [&] { saved = AOpener(this); });
  return saved;
}

void TMainForm::mnuUsersClick()
{
  if (!RequireAdminRole(FLogin, ADMIN_ONLY_USERS_MESSAGE))
    return;
  OpenDialog(FDialogs.Users);
}

void TMainForm::mnuDatabaseConfigClick()
{
  if (!RequireAdminRole(FLogin, ADMIN_ONLY_DATABASE_MESSAGE))
    return;
  if (!OpenDialog(FDialogs.DatabaseConfig))
    return;
  RefreshCartRangeList();
  LoadCartDataFromSQLite();
  RefreshLibraryGrid();
  RefreshScheduleForDate(VisibleScheduleDate());
  Prompter().ShowMessage(DATABASE_SAVED_MESSAGE);
}

void TMainForm::mnuAudioSettingsClick()
{
  OpenDialog(FDialogs.AudioSettings);
  LoadStreamIni();
  LayoutStreamUI();
  UpdateStreamUI();
  UpdateMicUI();
}

void TMainForm::mnuBatchImportClick()
{
  if (!OpenDialog(FDialogs.BatchImport))
    return;
  RefreshCartRangeList();
  LoadCartDataFromSQLite();
  RefreshLibraryGrid();
}

void TMainForm::mnuSetMetadataClick()
{
  OpenDialog(FDialogs.SetMetadata);
  LoadCartDataFromSQLite();
  RefreshLibraryGrid();
}

void TMainForm::mnuSchedulerClick() { OpenDialog(FDialogs.Scheduler); }

void TMainForm::mnuAdvertsClick() { OpenDialog(FDialogs.Adverts); }

void TMainForm::mnuAdvertisersClick() { OpenDialog(FDialogs.Advertisers); }

void TMainForm::mnuPopulateClocksClick()
{
  if (!FDialogs.PopulateClocks)
    return;
  TDateTime refreshDate = VisibleScheduleDate();
  bool built = false;
  GuardedCall(QString(), [&] { built = FDialogs.PopulateClocks(this, refreshDate); });
  if (!built)
    return;
  RefreshScheduleForDate(refreshDate);
  UpdateNowNextFromDB();
  // A rebuilt log moves every row: on air, the row now playing comes back to the middle.
  if (FLive->LiveModeOn())
    FScheduleGrid->UpdateScheduleGridLiveFocus(Now(), true);
}

void TMainForm::mnuManageShowsClick() { OpenDialog(FDialogs.ManageShows); }

void TMainForm::mnuManageClocksClick() { OpenDialog(FDialogs.ManageClocks); }

void TMainForm::mnuManageCartRangesClick()
{
  OpenDialog(FDialogs.CartRanges);
  RefreshCartRangeList();
  LoadCartDataFromSQLite();
  FNewsBedCartID = GetNewsBedCartID();
}

void TMainForm::mnuEditSelectedCartClick() { FCartActions->mnuEditSelectedCartClick(); }

void TMainForm::BuildCartsGrid()
{
  TCartActionOpeners openers;
  if (FDialogs.EditCart)
    openers.EditCart = [this](int ACartID) { return FDialogs.EditCart(this, ACartID); };
  if (FDialogs.AdvertRunTimes)
    openers.AdvertRunTimes = [this](int ACartID) { FDialogs.AdvertRunTimes(this, ACartID); };
  openers.ImportAudioFileToCart = FDialogs.ImportAudioFileToCart;
  FCartActions = std::make_unique<TCartActions>(*this, std::move(openers));

  TCartWallEntries entries;
  entries.Import = bool(FDialogs.ImportAudioFileToCart);
  entries.Edit = bool(FDialogs.EditCart);
  entries.AdvertRunTimes = bool(FDialogs.AdvertRunTimes);
  auto *layout = new QVBoxLayout(tabCarts);
  layout->setContentsMargins(0, 0, 0, 0);
  CartWallView = new TCartWallView(tabCarts, FCartWall, *FCartActions, entries);
  layout->addWidget(CartWallView);
}

void TMainForm::BuildLiveMode()
{
  FLive = std::make_unique<TLiveMode>(*FSlots, [this] { return FNewsBedCartID; });
  FSlots->SetLive(FLive.get());
  FScheduleGrid = std::make_unique<TScheduleGridModel>();
  FScheduleGrid->UpdateNowNextFromDB = [this] { UpdateNowNextFromDB(); };
  FLive->SetGrid(FScheduleGrid.get());

  TScheduleEditorServices services;
  services.UpdateNowNextFromDB = [this] { UpdateNowNextFromDB(); };
  if (FDialogs.VoiceTrack)
    services.ExecuteVoiceTrackDialog = [this](int AItemID) { return FDialogs.VoiceTrack(this, AItemID); };
  // A drag from the cart wall or the library drops onto the day log as onto a player.
  services.DragActive = [this] {
    return pnlPlayers != nullptr && pnlPlayers->DropSource.DragActive && pnlPlayers->DropSource.DragActive();
  };
  services.ResolveDraggedCart = [this] {
    return pnlPlayers != nullptr && pnlPlayers->DropSource.ResolveDraggedCart ? pnlPlayers->DropSource.ResolveDraggedCart()
                                                                              : 0;
  };
  FScheduleEditor = std::make_unique<TScheduleEditor>(*FScheduleGrid, std::move(services));
}

void TMainForm::BuildSchedulerGrid()
{
  ScheduleView = new TScheduleView(*FScheduleGrid, *FScheduleEditor, *FLive, pnlScheduleTop, pnlRight,
                                   [this] { return FDisplayStyle; });
}

void TMainForm::VoiceTrackSelectedClick() { FScheduleEditor->VoiceTrackSelectedClick(); }

void TMainForm::RefreshScheduleForDate(const TDateTime &ADate) { FScheduleGrid->RefreshScheduleForDate(ADate); }

void TMainForm::UpdateNowNextFromDB() { FLive->UpdateNowNextFromDB(); }

void TMainForm::BuildLibraryTab()
{
  auto *layout = new QVBoxLayout(tabLibrary);
  layout->setContentsMargins(0, 0, 0, 0);
  LibraryView = new TLibraryView(tabLibrary, *FCartActions, *CartWallView);
  layout->addWidget(LibraryView);
  ResizeLibraryGrid();
  RefreshLibraryGrid();
}

void TMainForm::ResizeCartGrid()
{
  if (CartWallView != nullptr)
    CartWallView->ResizeCartGrid();
}

void TMainForm::ResizeLibraryGrid()
{
  if (LibraryView != nullptr)
    LibraryView->ResizeLibraryGrid();
}

void TMainForm::RefreshCartRangeList()
{
  FCartWall.RefreshCartRangeList();
  if (CartWallView != nullptr)
    CartWallView->ShowRangeList();
}

void TMainForm::LoadCartDataFromSQLite()
{
  // The wall shows what the model holds also when the read failed (then the tiles are empty).
  const auto show = qScopeGuard([this] {
    if (CartWallView != nullptr)
      CartWallView->ShowPage();
  });
  FCartWall.LoadCartDataFromSQLite();
}

void TMainForm::RefreshLibraryGrid()
{
  if (LibraryView != nullptr)
    LibraryView->RefreshLibraryGrid();
}

void TMainForm::RefreshNewsBedCartID() { FNewsBedCartID = GetNewsBedCartID(); }

void TMainForm::RefreshScheduleAfterCartChange()
{
  if (VisibleScheduleDate() > TDateTime())
    RefreshScheduleForDate(VisibleScheduleDate());
  UpdateNowNextFromDB();
}

void TMainForm::LoadStreamIni()
{
  if (FStreamBar)
    FStreamBar->LoadStreamIni();
}

void TMainForm::LayoutStreamUI()
{
  if (StreamBarView != nullptr)
    StreamBarView->LayoutStreamUI();
}

void TMainForm::UpdateStreamUI()
{
  if (StreamBarView != nullptr)
    StreamBarView->UpdateStreamUI();
}

void TMainForm::UpdateMicUI()
{
  if (StreamBarView != nullptr)
    StreamBarView->UpdateMicUI();
}

} // namespace tarvo
