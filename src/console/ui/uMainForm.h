#pragma once
// The on-air console: the one main window from which a presenter runs the station.
//
// Created once at start-up, hidden and disabled, and shown by the login window. The console
// itself (players, live mode, day log, cart wall, stream bar, cloud heartbeat) is TConsole;
// this window makes it, builds the frame, the menu and the panels over its models, starts it
// (station data, on-air output: the sound device runs from then on, whether or not anybody
// logs in), forwards the playback and cloud timers to it and shows the tray icon. Closing the
// window only hides it; "Exit Tarvo" ends the program.
//
// The panels of the cart wall, the library, the day log, the players and the stream bar drop
// into the frame built here (pnlLeft's two pages, pnlRight, pnlBottom).
//
// Dialogs that live in libraries built on top of this one are reached through
// TConsoleDialogs, filled by the program's entry; an entry whose dialog is missing stays
// present and disabled.

#include "uCartRanges.h"
#include "uCloudSettingsForm.h"
#include "uConsole.h"
#include "uConsoleShell.h"
#include "uDateTime.h"
#include "uDisplayStyle.h"
#include "uLoginForm.h"
#include "uWaitForWorker.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QSplitter;
class QSystemTrayIcon;
class QTabWidget;
class QTimer;

namespace tarvo {

class TCartWallView;
class TConsoleMenuStyle;
class TLibraryView;
class TPlayerPanels;
class TScheduleView;
class TStreamBarView;

// The "Database Config" dialog, modal with AOwner as owner; true when it saved settings.
bool OpenDatabaseConfigDialog(QWidget *AOwner);

// Each opens its modal dialog with the console as owner and answers whether it saved something.
struct TConsoleDialogs {
  using TOpener = std::function<bool(QWidget *AOwner)>;
  // The user manager acts for the administrator logged in (his key in the users table).
  std::function<bool(QWidget *AOwner, int AActingUserID)> Users;
  TOpener DatabaseConfig = OpenDatabaseConfigDialog;
  TOpener AudioSettings;
  TOpener BatchImport;
  TOpener SetMetadata;
  TOpener Scheduler;
  TOpener Adverts;
  TOpener Advertisers;
  // The advert dialog with the advert cart ACartID preselected (the cart wall's "Advert Run Times").
  std::function<bool(QWidget *AOwner, int ACartID)> AdvertRunTimes;
  // ARefreshDate: the day the console shows again when the dialog built something.
  std::function<bool(QWidget *AOwner, TDateTime &ARefreshDate)> PopulateClocks;
  TOpener ManageShows;
  TOpener ManageClocks;
  TOpener CartRanges;
  TOpener CloudSettings = ExecuteCloudSettingsDialog;
  // The cart editor on one cart number (an empty number opens it on new-cart defaults).
  std::function<bool(QWidget *AOwner, int ACartID)> EditCart;
  // The single-file import behind the cart wall's "Import Audio".
  TImportAudioFileToCart ImportAudioFileToCart;
  // The voice-track editor for the day-log row AItemID (the row after the voice track).
  std::function<bool(QWidget *AOwner, int AItemID)> VoiceTrack;
};

inline const QString DATABASE_SAVED_MESSAGE = QStringLiteral(
    "Database configuration saved. Restart Tarvo Playout before using live playout from the new database.");

class TMainForm : public QMainWindow, public ILoginConsole, public IConsoleWindow {
public:
  static constexpr int PLAYBACK_INTERVAL_MS = 50;
  static constexpr int PLAYBACK_INTERVAL_DIALOG_MS = 150;
  static constexpr int CLOUD_INTERVAL_MS = 5000;
  static constexpr int FORM_WIDTH = 1920;
  static constexpr int FORM_HEIGHT = 1080;
  static constexpr int BOTTOM_BAND_HEIGHT = 250;
  static constexpr int SCHEDULE_TOP_HEIGHT = 128;

  // Raises what the first database access or the start of the on-air output raises; the
  // players are then released again and the sound library ended.
  explicit TMainForm(TConsoleDialogs ADialogs = {}, QWidget *AOwner = nullptr);
  ~TMainForm() override;

  // ILoginConsole
  void SetLoggedInUser(const QString &AUser, const QString &ARole) override;
  void ShowAfterLogin() override;

  void LogoutUser();
  void TrayIconClick();
  void TrayRestoreClick();
  void TrayLogoutClick();
  void TrayExitClick();
  // Whether the exit command ran (it may have, from a local loop, before the message loop ran).
  bool ExitRequested() const { return FAllowClose; }

  void LoadDisplayStyle();
  void SaveDisplayStyle();
  void ApplyDisplayStyle();

  // A modal dialog or the login window is active, so the playback timer slows down.
  bool HasModalDialogOpen() const;

  const TPresenterLogin &Presenter() const { return FLogin; }
  TDisplayStyle DisplayStyle() const { return FDisplayStyle; }
  TConsole &Console() { return *FConsole; }
  TConsolePlayout &Playout() { return FConsole->Playout(); }
  TPlayerSlots &Slots() { return FConsole->Slots(); }
  TStreamBar &StreamBar() { return FConsole->StreamBar(); }
  TDateTime VisibleScheduleDate() const { return FConsole->ScheduleGrid().VisibleScheduleDate(); }
  TLiveMode &Live() { return FConsole->Live(); }
  TScheduleGridModel &ScheduleGridModel() { return FConsole->ScheduleGrid(); }
  TScheduleEditor &ScheduleEditor() { return FConsole->ScheduleEditor(); }
  const TCartRangeArray &CartRanges() const { return FConsole->CartWall().CartRanges(); }
  int NewsBedCartID() const { return FConsole->NewsBedCartID(); }
  const TCartWallModel &CartWall() const { return FConsole->CartWall(); }
  // The cart actions and the drag state (FDragCartNo, FLibraryDragFile) of the wall and the
  // library; drop targets turn a drag into a cart number with ResolveDraggedCart.
  TCartActions &CartActions() { return FConsole->CartActions(); }
  bool ResolveDraggedCart(int &ACartID) { return FConsole->CartActions().ResolveDraggedCart(ACartID); }

  // What is reloaded after any change of carts.
  void LoadCartDataFromSQLite() { FConsole->LoadCartDataFromSQLite(); }
  void RefreshLibraryGrid();

  // IConsoleWindow
  void CartRangesChanged() override;
  void CartPageChanged() override;
  void LibraryChanged() override;
  void StreamStatusDue() override;

  // The frame.
  QWidget *pnlDisplayFrame = nullptr;
  QWidget *pnlDisplayContent = nullptr;
  QWidget *pnlTop = nullptr;
  QWidget *pnlBottom = nullptr;
  QWidget *pnlCenter = nullptr;
  QWidget *pnlLeft = nullptr;
  QWidget *pnlRight = nullptr;
  QSplitter *splVertical = nullptr;
  QTabWidget *LeftPages = nullptr;
  QWidget *tabCarts = nullptr;
  QWidget *tabLibrary = nullptr;
  TCartWallView *CartWallView = nullptr; // the Carts tab
  TLibraryView *LibraryView = nullptr;   // the Library tab
  // The day log's header panel (the stream bar sits at its right-hand end) and the players.
  QWidget *pnlScheduleTop = nullptr;
  TPlayerPanels *pnlPlayers = nullptr;
  TStreamBarView *StreamBarView = nullptr;
  // The day log: header controls, live button, Now/Next labels and the grid.
  TScheduleView *ScheduleView = nullptr;

  QTimer *PlaybackTimer = nullptr;
  QTimer *CloudTimer = nullptr;

  // The tray.
  QSystemTrayIcon *TrayIcon = nullptr;
  QMenu *TrayMenu = nullptr;
  QAction *miRestore = nullptr;
  QAction *miLogout = nullptr;
  QAction *miExit = nullptr;

  // The main menu.
  QMenuBar *MainMenu = nullptr;
  QMenu *mnuFile = nullptr;
  QAction *mnuUsers = nullptr;
  QAction *mnuDatabaseConfig = nullptr;
  QAction *mnuLogout = nullptr;
  QAction *mnuExit = nullptr;
  QMenu *mnuDisplay = nullptr;
  QAction *mnuDisplayOriginal = nullptr;
  QAction *mnuDisplayFlashback = nullptr;
  QMenu *mnuCloud = nullptr;
  QAction *mnuCloudSettings = nullptr;
  QAction *mnuCloudConnect = nullptr;
  QAction *mnuCloudPortal = nullptr;
  QMenu *mnuScheduling = nullptr;
  QAction *mnuScheduler = nullptr;
  QAction *mnuAdverts = nullptr;
  QAction *mnuAdvertisers = nullptr;
  QAction *mnuPopulateClocks = nullptr;
  QAction *mnuManageShows = nullptr;
  QAction *mnuManageClocks = nullptr;
  QAction *mnuManageCartRanges = nullptr;
  QAction *mnuEditSelectedCart = nullptr;
  QAction *mnuVoiceTrackSelected = nullptr;

  // Menu handlers.
  void mnuUsersClick();
  void mnuDatabaseConfigClick();
  void mnuAudioSettingsClick();
  void mnuBatchImportClick();
  void mnuSetMetadataClick();
  void mnuDisplayOriginalClick();
  void mnuDisplayFlashbackClick();
  void mnuSchedulerClick();
  void mnuAdvertsClick();
  void mnuAdvertisersClick();
  void mnuPopulateClocksClick();
  void mnuManageShowsClick();
  void mnuManageClocksClick();
  void mnuManageCartRangesClick();
  void mnuCloudSettingsClick();
  void mnuCloudConnectClick();
  void mnuCloudPortalClick();

  // The cloud heartbeat that the cloud timer drives.
  TCloudHeartbeatTimer &Cloud() { return FConsole->Cloud(); }
  void mnuEditSelectedCartClick();
  void VoiceTrackSelectedClick();

protected:
  void closeEvent(QCloseEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void BuildMainMenu();
  void BuildLayout();
  void BuildTray();
  void BuildCartsGrid();
  void BuildLibraryTab();
  void ResizeCartGrid();
  void ResizeLibraryGrid();
  void BuildPlayers();
  void BuildSchedulerGrid();
  void FormResizeHandler();
  void FormCloseQueryHandler(bool &ACanClose);
  void FormDestroyHandler();
  void PlaybackTimerTick();
  void CloudTimerTick();
  void ShowLoginWindow();
  void UpdateAdminEntries();
  // Runs a dialog opener; its exception is shown, and counts as nothing saved.
  bool OpenDialog(const TConsoleDialogs::TOpener &AOpener);
  // The same for a dialog that edits in place, after which the console reloads what it shows
  // whether or not the dialog says it saved: false only when the dialog failed (its message
  // shown), so that a reload does not fail a second time with a second message.
  bool RunEditingDialog(const TConsoleDialogs::TOpener &AOpener);

  // The views reloaded after a dialog changed what they show.
  void RefreshCartRangeList();
  void RefreshScheduleForDate(const TDateTime &ADate);
  void LoadStreamIni();
  void LayoutStreamUI();
  void UpdateStreamUI();
  void UpdateMicUI();
  void UpdateNowNextFromDB();

  TConsoleDialogs FDialogs;
  // While the console keeps the station on time, the database work of its dialogs runs off
  // the thread of its playback timer.
  TWindowDatabaseWaiter FDatabaseWaiter;
  TScopedDatabaseActionWaiter FDatabaseWaiterScope{&FDatabaseWaiter};
  std::unique_ptr<TConsoleMenuStyle> FMenuStyle;
  std::unique_ptr<TConsole> FConsole;
  TPresenterLogin FLogin;
  TDisplayStyle FDisplayStyle = dsOriginalDark;
  bool FAllowClose = false;
  bool FDestroyed = false;
};

// The one console window of the process, or null before it is made and after it is freed.
extern TMainForm *MainForm;

} // namespace tarvo
