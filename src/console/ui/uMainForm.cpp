/*
 * Builds the main console window and connects it to a TConsole that holds the station's models.
 * The constructor runs in a fixed order: it makes the menu and the console services, checks that
 * the database opens, builds the frame and each panel over the console's models, and starts the
 * console. Only after that does it start the playback and cloud timers and show the tray icon.
 * Menu and tray handlers each run inside GuardedCall, and after a dialog has changed data they
 * reload the affected views. A close request only hides the window unless TrayExitClick set
 * FAllowClose. Teardown stops the timers and detaches the console before shutting it down.
 */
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
#include "uScreenFit.h"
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
#include <QPushButton>
#include <QScopeGuard>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvo {

// Starts null.
TMainForm *MainForm = nullptr;

namespace {

// The log area tag for this window's messages.
const QString AREA_APP = QStringLiteral("app");

// SetPanelColor gives the panel its background colour. With a null parent the panel belongs to
// whatever later takes it; BuildLayout hands such pages to addTab, which reparents them.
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
  // Leaves the icon null when no icon file is found, which selects the fallback below.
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
  // With no icon anywhere, a 32 by 32 picture is drawn: a framed square with a centred letter.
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
  // Painting is ended before the pixmap is copied into the icon, so the icon gets the finished
  // picture.
  painter.end();
  return QIcon(pixmap);
}

} // namespace

bool OpenDatabaseConfigDialog(QWidget *AOwner)
{
  // The unique_ptr frees the dialog on return, including when exec throws. Changed is read after
  // the dialog has closed.
  const std::unique_ptr<TDatabaseConfigForm> form = std::make_unique<TDatabaseConfigForm>(AOwner);
  form->exec();
  return form->Changed();
}

TMainForm::TMainForm(TConsoleDialogs ADialogs, QWidget *AOwner) : QMainWindow(AOwner), FDialogs(std::move(ADialogs))
{
  // The station data the console is built with is read in place: nothing is on air yet, and
  // a wait's event loop would hand queued events to a window still being built.
  const TScopedDatabaseActionWaiter readInPlace(nullptr);
  setWindowTitle(QStringLiteral("Tarvo \u2013 Playout"));
  setWindowIcon(ConsoleWindowIcon());

  // On a smaller screen both are bounded by it when the window is shown.
  setMinimumSize(FORM_WIDTH, FORM_HEIGHT);
  // The full size is set first so that FitWindowToScreen has something to shrink on a smaller
  // screen.
  resize(FORM_WIDTH, FORM_HEIGHT);
  FitWindowToScreen(this);
  SetPanelColor(this, 0x202020);
  // White window text over the dark panel colour.
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  setPalette(pal);

  // Must come before BuildMainMenu, which ticks the Display entry from FDisplayStyle; in the other
  // order the default style would be ticked instead of the saved one.
  LoadDisplayStyle();
  BuildMainMenu();
  LogInfo(AREA_APP, QStringLiteral("Main form creating. Log file: ") + CurrentLogFileName());

  // The console's core: models only, no station and no sound device yet.
  TConsoleServices services;
  // Waiting for the stream thread to end keeps the playback timer going.
  services.WaitForStreamThread = [this](const std::function<void()> &AWork) { RunWhileWindowWaits(this, AWork); };
  // Each opener is wrapped only when the program supplied it, and it passes this window as owner.
  // A missing opener leaves the service empty.
  if (FDialogs.EditCart)
    services.CartOpeners.EditCart = [this](int ACartID) { return FDialogs.EditCart(this, ACartID); };
  if (FDialogs.AdvertRunTimes)
    services.CartOpeners.AdvertRunTimes = [this](int ACartID) { FDialogs.AdvertRunTimes(this, ACartID); };
  // Passed on unchanged, because this opener takes no owner.
  services.CartOpeners.ImportAudioFileToCart = FDialogs.ImportAudioFileToCart;
  if (FDialogs.VoiceTrack)
    services.ExecuteVoiceTrackDialog = [this](int AItemID) { return FDialogs.VoiceTrack(this, AItemID); };
  // The console must exist before the views, since BuildCartsGrid, BuildSchedulerGrid and
  // BuildPlayers read its models.
  FConsole = std::make_unique<TConsole>(std::move(services));
  // The console reports changes through IConsoleWindow (CartRangesChanged, LibraryChanged and so
  // on); FormDestroyHandler clears this link again.
  FConsole->SetWindow(this);

  // An unreachable station database ends the construction here, with a sentence that says
  // so and where the database was looked for (not as the first step that happened to need it).
  RunDatabaseWork(QStringLiteral("open the station database"), [] { CheckStationDatabaseOpens(); });
  // The order matters. BuildLayout makes the panels the others fill. The library tab dereferences
  // CartWallView, so the cart grid comes first. The schedule view must exist before the stream bar
  // view copies its controls.
  BuildLayout();
  BuildCartsGrid();
  BuildLibraryTab();
  BuildSchedulerGrid();
  // The style is read through the lambda on each use, so a style change needs only a repaint.
  StreamBarView = new TStreamBarView(StreamBar(), pnlScheduleTop, [this] { return FDisplayStyle; });
  // The stream bar view gets the day log header's controls, so it updates the live button and
  // Now/Next labels that ScheduleView created.
  StreamBarView->btnLive = ScheduleView->btnLive;
  StreamBarView->lblNowTitle = ScheduleView->lblNowTitle;
  StreamBarView->lblNowTime = ScheduleView->lblNowTime;
  StreamBarView->lblNextTitle = ScheduleView->lblNextTitle;
  StreamBarView->lblNextTime = ScheduleView->lblNextTime;
  StreamBarView->btnRowEnd = ScheduleView->btnScheduleVoiceTrack;
  StreamBarView->lblScheduleBrowse = ScheduleView->lblScheduleBrowse;
  StreamBarView->lblLiveStatus = ScheduleView->lblLiveStatus;
  BuildPlayers();
  // A drop on a player slot takes what the cart wall or the library is dragging (a loose
  // file becomes a cart first).
  pnlPlayers->DropSource.DragActive = [this] { return FConsole->DragActive(); };
  pnlPlayers->DropSource.ResolveDraggedCart = [this] { return FConsole->ResolveDraggedCart(); };

  // Station data, the views' contents and the on-air output. Without an output device the
  // construction ends here; the players are released again when the console goes.
  FConsole->Start();
  UpdateMicUI();
  UpdateStreamUI();
  ApplyDisplayStyle();

  // The timers start only after Start has returned, so no tick reaches a console whose start
  // failed. A tick may change this interval.
  PlaybackTimer = new QTimer(this);
  PlaybackTimer->setInterval(PLAYBACK_INTERVAL_MS);
  connect(PlaybackTimer, &QTimer::timeout, this, [this] { PlaybackTimerTick(); });
  PlaybackTimer->start();
  CloudTimer = new QTimer(this);
  CloudTimer->setInterval(CLOUD_INTERVAL_MS);
  connect(CloudTimer, &QTimer::timeout, this, [this] { CloudTimerTick(); });
  CloudTimer->start();

  // The tray comes last. FormResizeHandler then sets the splitter halves and grid sizes once
  // before the window is first shown.
  BuildTray();
  FormResizeHandler();
}

// FormDestroyHandler guards itself with FDestroyed, so it runs only once.
TMainForm::~TMainForm() { FormDestroyHandler(); }

void TMainForm::BuildMainMenu()
{
  // Each menu bar and drop-down takes this style by pointer; FMenuStyle holds the object.
  FMenuStyle = std::make_unique<TConsoleMenuStyle>();
  MainMenu = new QMenuBar(this);
  MainMenu->setStyle(FMenuStyle.get());
  setMenuBar(MainMenu);

  const auto addMenu = [this](const QString &ACaption) {
    // A widget's style does not pass to its child widgets, so each drop-down menu gets the style
    // too.
    QMenu *menu = MainMenu->addMenu(ACaption);
    menu->setStyle(FMenuStyle.get());
    return menu;
  };
  // Every handler runs guarded: no exception may leave a Qt slot.
  const auto addEntry = [this](QMenu *AMenu, const QString &ACaption, void (TMainForm::*AHandler)()) {
    QAction *action = AMenu->addAction(ACaption);
    // An empty caption is passed to GuardedCall. AHandler is a pointer to member, called on this
    // window.
    connect(action, &QAction::triggered, this, [this, AHandler] { GuardedCall(QString(), [this, AHandler] { (this->*AHandler)(); }); });
    return action;
  };
  // An entry whose dialog is not part of the program stays present and disabled.
  const auto addDialogEntry = [&](QMenu *AMenu, const QString &ACaption, void (TMainForm::*AHandler)(), bool AAvailable) {
    // Built on addEntry, so these entries are guarded as well.
    QAction *action = addEntry(AMenu, ACaption, AHandler);
    action->setEnabled(AAvailable);
    return action;
  };

  mnuFile = addMenu(QStringLiteral("&File"));
  // Both admin entries start disabled. UpdateAdminEntries enables them after an admin logs in, and
  // Database Config only if its dialog is present.
  mnuUsers = addDialogEntry(mnuFile, QStringLiteral("&Users"), &TMainForm::mnuUsersClick, false);
  mnuDatabaseConfig = addDialogEntry(mnuFile, QStringLiteral("&Database Config"), &TMainForm::mnuDatabaseConfigClick, false);
  mnuLogout = addEntry(mnuFile, QStringLiteral("&Logout Presenter"), &TMainForm::TrayLogoutClick);
  mnuExit = addEntry(mnuFile, QStringLiteral("E&xit Tarvo"), &TMainForm::TrayExitClick);

  QMenu *audio = addMenu(QStringLiteral("&Audio"));
  // bool() of a std::function is true only when an opener was supplied.
  addDialogEntry(audio, QStringLiteral("Audio &Settings"), &TMainForm::mnuAudioSettingsClick, bool(FDialogs.AudioSettings));
  addDialogEntry(audio, QStringLiteral("&Batch Import"), &TMainForm::mnuBatchImportClick, bool(FDialogs.BatchImport));
  addDialogEntry(audio, QStringLiteral("&Set Metadata"), &TMainForm::mnuSetMetadataClick, bool(FDialogs.SetMetadata));

  mnuDisplay = addMenu(QStringLiteral("&Display"));
  // An exclusive group, so ticking one style unticks the other.
  auto *styleGroup = new QActionGroup(this);
  styleGroup->setExclusive(true);
  mnuDisplayOriginal = addEntry(mnuDisplay, QStringLiteral("&Original dark style"), &TMainForm::mnuDisplayOriginalClick);
  mnuDisplayFlashback = addEntry(mnuDisplay, QStringLiteral("&Light style with Zivuzeraz colours"),
                                 &TMainForm::mnuDisplayFlashbackClick);
  for (QAction *entry : {mnuDisplayOriginal, mnuDisplayFlashback}) {
    entry->setCheckable(true);
    styleGroup->addAction(entry);
  }
  // Ticked from the style that LoadDisplayStyle read.
  mnuDisplayOriginal->setChecked(FDisplayStyle == dsOriginalDark);
  mnuDisplayFlashback->setChecked(FDisplayStyle == dsFlashbackLight);

  mnuCloud = addMenu(QStringLiteral("&Cloud"));
  mnuCloudSettings = addDialogEntry(mnuCloud, QStringLiteral("Cloud &Settings"), &TMainForm::mnuCloudSettingsClick,
                                    bool(FDialogs.CloudSettings));
  // Heartbeat and portal need no dialog, so they are always enabled.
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
  // The frame's layout margins become the visible border that ApplyDisplayStyle sizes and colours
  // around the content panel.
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
  // Height 0: the top panel is in the layout but takes no space.
  pnlTop->setFixedHeight(0);
  pnlCenter = NewPanel(pnlDisplayContent, 0x202020);
  pnlBottom = NewPanel(pnlDisplayContent, 0x1E1E1E);
  pnlBottom->setFixedHeight(BOTTOM_BAND_HEIGHT);
  content->addWidget(pnlTop);
  // Stretch 1 gives the centre all the height left between the top and the fixed bottom band of
  // BOTTOM_BAND_HEIGHT pixels.
  content->addWidget(pnlCenter, 1);
  content->addWidget(pnlBottom);

  auto *center = new QVBoxLayout(pnlCenter);
  center->setContentsMargins(0, 0, 0, 0);
  // A horizontal splitter places the left and right panes side by side. Because children can't
  // collapse, neither pane can be dragged to zero width.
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
  // Made without a parent; addTab below reparents them into LeftPages.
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
  // The players draw the console's slots and read the current style through the lambda.
  pnlPlayers = new TPlayerPanels(Slots(), [this] { return FDisplayStyle; }, pnlBottom);
  bottom->addWidget(pnlPlayers);
}

void TMainForm::BuildTray()
{
  // Each tray action runs its handler through GuardedCall, like the main menu.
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
  // Only a plain click (Trigger) is handled here. Other activation reasons are ignored, and the
  // context menu opens on its own.
  connect(TrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason AReason) {
    if (AReason == QSystemTrayIcon::Trigger)
      GuardedCall(QString(), [this] { TrayIconClick(); });
  });
  // The icon and its menu are created either way, but shown only where a system tray exists.
  if (SystemTrayAvailable())
    TrayIcon->show();
}

void TMainForm::FormResizeHandler()
{
  // Returns until the frame is built, since a resize can arrive before BuildLayout has run.
  if (pnlCenter == nullptr || pnlLeft == nullptr || splVertical == nullptr)
    return;
  // Any drag of the splitter is undone: the left pane is always half of the centre.
  const int width = pnlCenter->contentsRect().width();
  const int half = width / 2;
  // Example: centre width 1000 and handle 4 give sizes 500 and 496. At width 0 the max keeps the
  // right pane at 0 instead of -4.
  splVertical->setSizes({half, std::max(0, width - half - splVertical->handleWidth())});
  // The grids, players and stream bar are fitted only after the panes have their new widths.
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

// Only reads the saved style. ApplyDisplayStyle shows it.
void TMainForm::LoadDisplayStyle() { FDisplayStyle = ReadDisplayStyle(); }

void TMainForm::SaveDisplayStyle() { WriteDisplayStyle(FDisplayStyle); }

void TMainForm::ApplyDisplayStyle()
{
  if (mnuDisplayOriginal != nullptr)
    mnuDisplayOriginal->setChecked(FDisplayStyle == dsOriginalDark);
  if (mnuDisplayFlashback != nullptr)
    mnuDisplayFlashback->setChecked(FDisplayStyle == dsFlashbackLight);
  if (pnlDisplayFrame != nullptr && pnlDisplayContent != nullptr) {
    // The look gives a colour and a spacing. The spacing becomes equal margins on all four sides,
    // so a larger spacing shows a wider border in the frame colour.
    const TDisplayFrameLook look = DisplayFrameLook(FDisplayStyle);
    SetPanelColor(pnlDisplayFrame, look.Color);
    pnlDisplayFrame->layout()->setContentsMargins(look.Spacing, look.Spacing, look.Spacing, look.Spacing);
    pnlDisplayFrame->update();
    pnlDisplayContent->update();
  }
  // Each view reads the style through its lambda, so repainting is enough. Each is null-checked
  // because this also runs from the constructor.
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
  // The style is saved before it is applied, so it persists even if applying it fails.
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
  // Each admin entry is enabled only for an admin and only when its dialog exists. Database Config
  // defaults to OpenDatabaseConfigDialog.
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
  // The window starts disabled and becomes usable only once a presenter is logged in.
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
  // The admin entries are disabled before the window hides, so the next presenter starts without
  // them.
  FLogin.LogoutUser();
  UpdateAdminEntries();
  // The login window stays reachable, so the console may hide even without a tray.
  hide();
  ShowLoginWindow();
}

void TMainForm::ShowLoginWindow()
{
  // The login window is created on first need as a child of this window and reused afterwards.
  if (LoginForm == nullptr)
    LoginForm = new TLoginForm(this);
  LoginForm->showNormal();
  LoginForm->raise();
  LoginForm->activateWindow();
}

void TMainForm::TrayIconClick()
{
  // The action depends on whether someone is logged in and whether the console is on screen,
  // meaning visible and not minimized.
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
  // Without a logged-in presenter, Restore brings up the login window instead of the console.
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
  // Without FAllowClose the close is refused and the window hides to the tray or minimizes.
  ACanClose = FAllowClose;
  if (!FAllowClose) {
    HideToTrayOrMinimize(this);
    return;
  }
  // On a real close the tray icon is hidden so it does not stay behind the ended program.
  if (TrayIcon != nullptr)
    TrayIcon->hide();
}

void TMainForm::closeEvent(QCloseEvent *AEvent)
{
  // Starts refused; only FormCloseQueryHandler can allow the close.
  bool canClose = false;
  FormCloseQueryHandler(canClose);
  if (canClose)
    AEvent->accept();
  else
    AEvent->ignore();
}

void TMainForm::FormDestroyHandler()
{
  // Runs at most once, whichever path calls it first.
  if (FDestroyed)
    return;
  FDestroyed = true;
  LogInfo(AREA_APP, QStringLiteral("Main form destroying."));
  // The timers stop first so that no tick reaches a console that is shutting down.
  if (PlaybackTimer != nullptr)
    PlaybackTimer->stop();
  if (CloudTimer != nullptr)
    CloudTimer->stop();
  if (ScheduleView != nullptr && ScheduleView->ScheduleGrid != nullptr)
    ScheduleView->ScheduleGrid->blockSignals(true);
  // The panels are freed with the window, after the console: it must not reach them. Then
  // the stream client, the on-air output, the players and the sound library, in that order.
  if (FConsole) {
    FConsole->SetWindow(nullptr);
    FConsole->Shutdown();
  }
}

bool TMainForm::HasModalDialogOpen() const
{
  // activeModalWidget is non-null while any application-modal dialog is open. The login form
  // counts only while it is the active window.
  if (QApplication::activeModalWidget() != nullptr)
    return true;
  return LoginForm != nullptr && LoginForm->isActiveWindow();
}

void TMainForm::PlaybackTimerTick()
{
  if (!FConsole)
    return;
  // A dialog keeps its share of the user-interface thread: the tick slows while one is active.
  const TPlaybackTickOutcome outcome = FConsole->PlaybackTimerTick(HasModalDialogOpen());
  if (PlaybackTimer->interval() != outcome.IntervalMs)
    PlaybackTimer->setInterval(outcome.IntervalMs);
}

void TMainForm::CloudTimerTick()
{
  // A no-op once there is no console.
  if (FConsole)
    FConsole->CloudTimerTick();
}

void TMainForm::mnuCloudSettingsClick() { OpenDialog(FDialogs.CloudSettings); }

void TMainForm::mnuCloudConnectClick()
{
  // The request runs on a worker and the console stays usable; its answer is shown when it
  // comes, from the event loop.
  FConsole->SendHeartbeatNow([](const QString &AText) { Prompter().ShowMessage(AText); });
}

void TMainForm::mnuCloudPortalClick()
{
  // The saved settings are read fresh on each click, so the portal follows the latest Cloud
  // Settings.
  TCloudSettings settings;
  LoadCloudSettings(settings);
  OpenCloudPortal(settings);
}

bool TMainForm::OpenDialog(const TConsoleDialogs::TOpener &AOpener)
{
  // An absent opener returns false without showing anything.
  if (!AOpener)
    return false;
  bool saved = false;
  // If the opener throws, GuardedCall shows the error and saved stays false.
  GuardedCall(QString(), [&] { saved = AOpener(this); });
  return saved;
}

bool TMainForm::RunEditingDialog(const TConsoleDialogs::TOpener &AOpener)
{
  if (!AOpener)
    return false;
  // ran becomes true only if the opener returns; its own answer is ignored.
  bool ran = false;
  GuardedCall(QString(), [&] {
    AOpener(this);
    ran = true;
  });
  return ran;
}

void TMainForm::mnuUsersClick()
{
  // On refusal, or without a Users dialog, the entries are re-synced to the current role.
  if (!RequireAdminRole(FLogin, ADMIN_ONLY_USERS_MESSAGE) || !FDialogs.Users) {
    UpdateAdminEntries();
    return;
  }
  // The logged-in user's ID is passed as the acting user.
  GuardedCall(QString(), [this] { FDialogs.Users(this, FLogin.UserID()); });
  // Demoting or deleting oneself there ends the admin rights at once.
  FLogin.RefreshRole();
  UpdateAdminEntries();
}

void TMainForm::mnuDatabaseConfigClick()
{
  if (!RequireAdminRole(FLogin, ADMIN_ONLY_DATABASE_MESSAGE)) {
    UpdateAdminEntries();
    return;
  }
  // The views reload only when the dialog saved. They reload in this order: ranges, carts,
  // library, the visible day, and then the restart notice.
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
  // The stream settings are reloaded whether or not the dialog saved.
  OpenDialog(FDialogs.AudioSettings);
  LoadStreamIni();
  LayoutStreamUI();
  UpdateStreamUI();
  UpdateMicUI();
}

void TMainForm::mnuBatchImportClick()
{
  // A batch import adds carts, so ranges, the cart wall and the library reload.
  if (!OpenDialog(FDialogs.BatchImport))
    return;
  RefreshCartRangeList();
  LoadCartDataFromSQLite();
  RefreshLibraryGrid();
}

void TMainForm::mnuSetMetadataClick()
{
  // Reloads unless the dialog failed, even when it reports nothing saved.
  if (!RunEditingDialog(FDialogs.SetMetadata))
    return;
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
  // Starts as the visible day; the dialog may set another day to show.
  TDateTime refreshDate = VisibleScheduleDate();
  bool built = false;
  GuardedCall(QString(), [&] { built = FDialogs.PopulateClocks(this, refreshDate); });
  // If nothing was built, the day log and Now/Next stay as they were.
  if (!built)
    return;
  RefreshScheduleForDate(refreshDate);
  UpdateNowNextFromDB();
  // A rebuilt log moves every row: on air, the row now playing comes back to the middle.
  if (Live().LiveModeOn())
    ScheduleGridModel().UpdateScheduleGridLiveFocus(Now(), true);
}

void TMainForm::mnuManageShowsClick() { OpenDialog(FDialogs.ManageShows); }

void TMainForm::mnuManageClocksClick() { OpenDialog(FDialogs.ManageClocks); }

void TMainForm::mnuManageCartRangesClick()
{
  // Reloads unless the dialog failed.
  if (!RunEditingDialog(FDialogs.CartRanges))
    return;
  RefreshCartRangeList();
  LoadCartDataFromSQLite();
  // The news bed cart number is read again after the ranges change.
  FConsole->RefreshNewsBedCartID();
}

void TMainForm::mnuEditSelectedCartClick() { CartActions().mnuEditSelectedCartClick(); }

void TMainForm::BuildCartsGrid()
{
  // A cart wall entry is offered only when its dialog was supplied.
  TCartWallEntries entries;
  entries.Import = bool(FDialogs.ImportAudioFileToCart);
  entries.Edit = bool(FDialogs.EditCart);
  entries.AdvertRunTimes = bool(FDialogs.AdvertRunTimes);
  auto *layout = new QVBoxLayout(tabCarts);
  layout->setContentsMargins(0, 0, 0, 0);
  // The view draws the console's cart wall model and sends its actions to CartActions.
  CartWallView = new TCartWallView(tabCarts, FConsole->CartWall(), CartActions(), entries);
  layout->addWidget(CartWallView);
}

void TMainForm::BuildSchedulerGrid()
{
  // The view builds its header in pnlScheduleTop and its grid in pnlRight.
  ScheduleView = new TScheduleView(ScheduleGridModel(), ScheduleEditor(), Live(), pnlScheduleTop, pnlRight,
                                   [this] { return FDisplayStyle; });
}

void TMainForm::VoiceTrackSelectedClick() { ScheduleEditor().VoiceTrackSelectedClick(); }

void TMainForm::RefreshScheduleForDate(const TDateTime &ADate) { FConsole->RefreshScheduleForDate(ADate); }

void TMainForm::UpdateNowNextFromDB() { FConsole->UpdateNowNextFromDB(); }

void TMainForm::BuildLibraryTab()
{
  auto *layout = new QVBoxLayout(tabLibrary);
  layout->setContentsMargins(0, 0, 0, 0);
  // Needs CartWallView, whose popup menu serves library rows.
  LibraryView = new TLibraryView(tabLibrary, CartActions(), *CartWallView);
  layout->addWidget(LibraryView);
  ResizeLibraryGrid();
  // The first fill; an error from reading the list ends the constructor.
  RefreshLibraryGrid();
}

void TMainForm::ResizeCartGrid()
{
  // Null before BuildCartsGrid, since a resize may come first.
  if (CartWallView != nullptr)
    CartWallView->ResizeCartGrid();
}

void TMainForm::ResizeLibraryGrid()
{
  // Null before BuildLibraryTab.
  if (LibraryView != nullptr)
    LibraryView->ResizeLibraryGrid();
}

void TMainForm::RefreshCartRangeList() { FConsole->RefreshCartRangeList(); }

void TMainForm::CartRangesChanged()
{
  // Called by the console when its cart ranges change.
  if (CartWallView != nullptr)
    CartWallView->ShowRangeList();
}

void TMainForm::CartPageChanged()
{
  // Called by the console when the shown cart page changes.
  if (CartWallView != nullptr)
    CartWallView->ShowPage();
}

void TMainForm::LibraryChanged()
{
  // Both the console's notice and the menu handlers' reloads refresh through this method.
  if (LibraryView != nullptr)
    LibraryView->RefreshLibraryGrid();
}

void TMainForm::RefreshLibraryGrid() { LibraryChanged(); }

void TMainForm::StreamStatusDue()
{
  // Both the stream and microphone displays follow the stream status.
  UpdateStreamUI();
  UpdateMicUI();
}

// Reloads the stream settings after the audio settings dialog.
void TMainForm::LoadStreamIni() { StreamBar().LoadStreamIni(); }

void TMainForm::LayoutStreamUI()
{
  // Null until the constructor makes the stream bar view.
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
