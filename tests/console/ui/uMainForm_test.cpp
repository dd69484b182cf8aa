// labels: gui db mariadb asan
#include "../../station/ScheduleTestRows.h"
#include "ConsoleUiFixture.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uLibraryView.h"
#include "uStationSchema.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Collects each action's text in menu order, so a whole menu can be compared with one expected
// list.
QStringList Captions(const QList<QAction *> &AActions)
{
  QStringList captions;
  for (const QAction *action : AActions)
    captions << action->text();
  return captions;
}

// Keeps only the texts of disabled actions, in menu order; an empty result means every action is
// enabled.
QStringList DisabledCaptions(const QList<QAction *> &AActions)
{
  QStringList captions;
  for (const QAction *action : AActions)
    if (!action->isEnabled())
      captions << action->text();
  return captions;
}

// Each dialog hook appends its name to Opened when it runs, so a test can see which dialogs a menu
// entry reached and in what order.
class MainFormTest : public TConsoleUiTest {
protected:
  void SetUp() override
  {
    TConsoleUiTest::SetUp();
    // Set before the skip check so that every run has it. It records the acting user and returns
    // false, as a dialog that saved nothing.
    Dialogs.Users = [this](QWidget *, int AActingUserID) {
      Opened << QStringLiteral("users");
      ActingUserID = AActingUserID;
      return false;
    };
    // A skipped engine or a failed base set-up leaves no database to write the user row into.
    if (IsSkipped() || HasFatalFailure())
      return;
    // Ann is an administrator in the station database, which every admin action asks. Her
    // stored value is of a scheme that never logs in, so nothing is hashed here.
    TDbConnection db = Open();
    EnsureUserSchema(db);
    // Role 1 makes Ann an administrator; the demotion test moves her to role 2 and back to 1
    // through this same column.
    db.Exec(QStringLiteral("INSERT INTO users (username, password_hash, role_id) VALUES ('Ann', '$none', 1)"));
    db.Commit();
    // Checks the owner is the main form. It returns DatabaseSaved, so a test chooses whether the
    // form reloads and shows DATABASE_SAVED_MESSAGE.
    Dialogs.DatabaseConfig = [this](QWidget *AOwner) {
      Opened << QStringLiteral("database");
      EXPECT_EQ(AOwner, MainForm);
      return DatabaseSaved;
    };
  }
  // Keeps the pointer in MainForm. Tests that change Dialogs delete the form and call this again
  // before relying on the change.
  TMainForm &Make()
  {
    MainForm = new TMainForm(Dialogs);
    return *MainForm;
  }

  TConsoleDialogs Dialogs;
  QStringList Opened;
  int ActingUserID = 0;
  // True by default, so a database dialog reports a save unless a test clears it.
  bool DatabaseSaved = true;
};

} // namespace

TEST_P(MainFormTest, ConstructionPreparesTheStationStartsTheOutputAndStaysHidden)
{
  TMainForm &form = Make();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarvo \u2013 Playout"));
  EXPECT_EQ(ReadStoredDatabaseSchemaVersion(), DB_SCHEMA_VERSION);
  ASSERT_NE(Mode2, nullptr);
  EXPECT_TRUE(Mode2->Running());
  ASSERT_EQ(Lib.Opens.size(), 1u);
  // The single library open uses a stereo output at 44100 Hz.
  EXPECT_EQ(Lib.Opens[0].Output.channelCount, 2);
  EXPECT_EQ(Lib.Opens[0].SampleRate, 44100.0);
  // Each of the four player slots, 1 to 4, has a context once construction returns.
  for (int slot = 1; slot <= 4; ++slot)
    EXPECT_NE(form.Playout().PlayerCtx(slot), nullptr);

  EXPECT_GE(LogIndex(QStringLiteral("Main form creating. Log file: ") + CurrentLogFileName()), 0);
  EXPECT_GE(LogIndex(QStringLiteral("Loaded visible schedule date 2024-03-04.")), 0);
  // The date the form holds matches the date its log line reports.
  EXPECT_EQ(form.VisibleScheduleDate(), TDateTime::FromParts(2024, 3, 4));

  EXPECT_TRUE(form.PlaybackTimer->isActive());
  EXPECT_EQ(form.PlaybackTimer->interval(), 50);
  EXPECT_TRUE(form.CloudTimer->isActive());
  EXPECT_EQ(form.CloudTimer->interval(), 5000);
  EXPECT_EQ(form.TrayIcon->toolTip(), QStringLiteral("Tarvo Playout"));
  EXPECT_FALSE(form.TrayIcon->icon().isNull());
  // The tray menu holds these three entries in this order.
  EXPECT_EQ(Captions(form.TrayMenu->actions()), (QStringList{"Restore Tarvo", "Logout Presenter", "Exit Tarvo"}));
  EXPECT_EQ(form.LeftPages->tabText(0), QStringLiteral("Carts"));
  EXPECT_EQ(form.LeftPages->tabText(1), QStringLiteral("Library"));
  EXPECT_EQ(form.pnlBottom->height(), 250);
}

TEST_P(MainFormTest, MenuHoldsEveryEntryAndDisablesThoseWithoutTheirDialog)
{
  TMainForm &form = Make();
  const QList<QAction *> menus = form.MainMenu->actions();
  ASSERT_EQ(Captions(menus), (QStringList{"&File", "&Audio", "&Display", "&Cloud", "&Scheduling"}));
  // Indexed in parallel with menus, so the loop below requires the same menu order as the check
  // above it.
  const QStringList entries[] = {
      {"&Users", "&Database Config", "&Logout Presenter", "E&xit Tarvo"},
      {"Audio &Settings", "&Batch Import", "&Set Metadata"},
      {"&Original dark style", "&Light style with Zivuzeraz colours"},
      {"Cloud &Settings", "&Send Heartbeat Now", "&Open Cloud Portal"},
      {"&Scheduler", "&Adverts", "Ad&vertisers", "&Populate Clocks", "Manage &Shows", "Manage &Clocks", "Cart &Ranges",
       "&Edit Selected Cart", "&Voice Track Selected Song"},
  };
  for (int i = 0; i < menus.size(); ++i)
    EXPECT_EQ(Captions(menus[i]->menu()->actions()), entries[i]);
  // No dialog of the audio or scheduling menus is given here; the cloud menu is the console's
  // own; the admin entries wait for an administrator.
  EXPECT_EQ(DisabledCaptions(menus[0]->menu()->actions()), (QStringList{"&Users", "&Database Config"}));
  // None of the audio dialogs is set in Dialogs, so every audio entry is disabled.
  EXPECT_EQ(DisabledCaptions(menus[1]->menu()->actions()), entries[1]);
  EXPECT_TRUE(DisabledCaptions(menus[2]->menu()->actions()).isEmpty());
  EXPECT_TRUE(DisabledCaptions(menus[3]->menu()->actions()).isEmpty());
  EXPECT_EQ(DisabledCaptions(menus[4]->menu()->actions()), entries[4]);

  // A dialog that is given switches its entry on.
  delete MainForm;
  Dialogs.Scheduler = [this](QWidget *) {
    Opened << QStringLiteral("scheduler");
    return false;
  };
  TMainForm &second = Make();
  EXPECT_TRUE(second.mnuScheduler->isEnabled());
  // Triggering runs the hook, which records "scheduler" as the only dialog opened.
  second.mnuScheduler->trigger();
  EXPECT_EQ(Opened, QStringList{"scheduler"});
}

TEST_P(MainFormTest, OnlyAnAdministratorReachesUsersAndDatabaseConfig)
{
  TMainForm &form = Make();
  // Disabling the form first proves that logging in enables it again.
  form.setEnabled(false);
  // The padded, capitalised role still reads as "admin", as the check two lines down shows.
  form.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral(" Admin "));
  EXPECT_TRUE(form.isEnabled());
  EXPECT_FALSE(form.isVisible()); // the login window shows it
  EXPECT_EQ(form.Presenter().UserRole(), QStringLiteral("admin"));
  EXPECT_TRUE(form.mnuUsers->isEnabled());
  EXPECT_TRUE(form.mnuDatabaseConfig->isEnabled());
  form.mnuUsers->trigger();
  form.mnuDatabaseConfig->trigger();
  EXPECT_EQ(Opened, (QStringList{"users", "database"}));
  // The users dialog receives the presenter's own user ID, which is positive because it comes from
  // Ann's stored row.
  EXPECT_EQ(ActingUserID, form.Presenter().UserID());
  EXPECT_GT(ActingUserID, 0);
  // DatabaseSaved is true, so the database dialog's save produces exactly one message.
  EXPECT_EQ(Prompter.Messages, QStringList{DATABASE_SAVED_MESSAGE});

  // A dialog that saved nothing reloads nothing and says nothing.
  DatabaseSaved = false;
  form.mnuDatabaseConfig->trigger();
  // With DatabaseSaved false the count stays at 1: no reload and no new message.
  EXPECT_EQ(Prompter.Messages.size(), 1);

  // Another role closes both entries, and the handlers refuse even when reached directly.
  Opened.clear();
  form.SetLoggedInUser(QStringLiteral("Bob"), QStringLiteral("standard"));
  EXPECT_FALSE(form.mnuUsers->isEnabled());
  EXPECT_FALSE(form.mnuDatabaseConfig->isEnabled());
  Prompter.Messages.clear();
  // Calling the handlers directly bypasses the disabled menu entries; each one still refuses and
  // shows its own message, in call order.
  form.mnuUsersClick();
  form.mnuDatabaseConfigClick();
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_EQ(Prompter.Messages, (QStringList{ADMIN_ONLY_USERS_MESSAGE, ADMIN_ONLY_DATABASE_MESSAGE}));
}

TEST_P(MainFormTest, AnAdministratorDemotedInTheDatabaseLosesTheAdminEntriesAtOnce)
{
  // Commits at once so that the form's next role check reads the new value.
  const auto setAnnRole = [this](int ARoleID) {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE users SET role_id = :r WHERE username = 'Ann'"), {{QStringLiteral(":r"), ARoleID}});
    db.Commit();
  };
  TMainForm &form = Make();
  // Demoted meanwhile, at another station: the next admin action is refused.
  form.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral("admin"));
  setAnnRole(2);
  // The entry is still enabled when triggered. The handler re-reads Ann's role, refuses, and
  // disables both admin entries.
  form.mnuUsers->trigger();
  form.mnuDatabaseConfigClick();
  EXPECT_TRUE(Opened.isEmpty());
  EXPECT_EQ(Prompter.Messages, (QStringList{ADMIN_ONLY_USERS_MESSAGE, ADMIN_ONLY_DATABASE_MESSAGE}));
  EXPECT_FALSE(form.mnuUsers->isEnabled());
  EXPECT_FALSE(form.mnuDatabaseConfig->isEnabled());

  // Demoting herself in the user manager closes the entries as soon as it is closed.
  setAnnRole(1);
  form.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral("admin"));
  // This dialog demotes Ann and returns true, so when it closes the form re-reads her role and
  // drops admin.
  Dialogs.Users = [&](QWidget *, int) {
    setAnnRole(2);
    return true;
  };
  // Rebuilt so that the new Users hook is the one the form calls.
  delete MainForm;
  TMainForm &second = Make();
  second.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral("admin"));
  second.mnuUsers->trigger();
  EXPECT_FALSE(second.Presenter().IsAdmin());
  EXPECT_FALSE(second.mnuUsers->isEnabled());
  EXPECT_FALSE(second.mnuDatabaseConfig->isEnabled());

  // When the database cannot be read, the session's role stands, so an administrator can
  // still reach the database settings to repair them.
  setAnnRole(1);
  second.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral("admin"));
  // The role cannot be read now, so the session's admin role decides and the database dialog still
  // opens.
  ConfigureUnreachableDatabase();
  Opened.clear();
  // Reporting no save means the form does not reload from the unreachable database.
  DatabaseSaved = false;
  second.mnuDatabaseConfigClick();
  EXPECT_EQ(Opened, QStringList{"database"});
}

TEST_P(MainFormTest, DialogsThatSavedSomethingReloadWhatTheConsoleHolds)
{
  // Saves a range of 100 IDs; for example, a start of 200000 gives 200000 to 200099.
  const auto addRange = [](const QString &AName, int AStart) {
    TCartRangeDef range;
    range.Name = AName;
    range.StartID = AStart;
    range.EndID = AStart + 99;
    SaveCartRange(range);
  };
  Dialogs.DatabaseConfig = [&](QWidget *) {
    addRange(QStringLiteral("Station IDs"), 200000);
    return true;
  };
  Dialogs.CartRanges = [&](QWidget *) {
    addRange(QStringLiteral("Beds"), 201000);
    SetNewsBedCartID(201005);
    return true;
  };
  TMainForm &form = Make();
  // The ranges loaded at construction; the count only grows when a dialog that saved something
  // triggers a reload.
  const qsizetype seeded = form.CartRanges().size();
  EXPECT_GT(seeded, 0);
  EXPECT_EQ(form.NewsBedCartID(), 0);
  form.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral("admin"));
  form.mnuDatabaseConfig->trigger();
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(QStringLiteral("; ")).toStdString();
  // The database dialog reported a save, so the form reloaded and now holds the new range.
  EXPECT_EQ(form.CartRanges().size(), seeded + 1);
  EXPECT_EQ(Prompter.Messages, QStringList{DATABASE_SAVED_MESSAGE});
  form.mnuManageCartRanges->trigger();
  EXPECT_EQ(form.CartRanges().size(), seeded + 2);
  // The cart-ranges reload also brings in the news bed cart ID that the dialog stored.
  EXPECT_EQ(form.NewsBedCartID(), 201005);
}

TEST_P(MainFormTest, SetMetadataReloadsTheTilesAndLibraryWhateverItAnswers)
{
  int cartID = 0;
  // Saves a title and then reports no save. The test shows that tiles and library reload anyway.
  Dialogs.SetMetadata = [&](QWidget *) {
    TCartMetaDef cart;
    cart.ID = cartID;
    cart.Title = QStringLiteral("Looked up");
    SaveCartMeta(cart);
    return false;
  };
  TMainForm &form = Make();
  // Set after Make; the hook captures cartID by reference, so it writes this value when it runs.
  cartID = form.CartWall().CartPageStartID();
  ASSERT_GT(cartID, 0);
  // The third entry of the second (Audio) menu; the next line confirms its text.
  QAction *entry = form.MainMenu->actions()[1]->menu()->actions()[2];
  ASSERT_EQ(entry->text(), QStringLiteral("&Set Metadata"));
  EXPECT_TRUE(entry->isEnabled());
  entry->trigger();
  // Tile 1 shows the page's first cart, whose ID is cartID, now with the new title.
  EXPECT_EQ(form.CartWall().CartData(1).Title, QStringLiteral("Looked up"));
  const TLibraryRows &rows = form.LibraryView->LibraryRows->Rows();
  EXPECT_TRUE(std::any_of(rows.cbegin(), rows.cend(), [&](const TLibraryRow &ARow) {
    return ARow.CartID == cartID && ARow.Cell(lcTitle) == QStringLiteral("Looked up");
  }));
}

TEST_P(MainFormTest, PopulateClocksOnAirBringsTheLiveRowToTheMiddle)
{
  // On air at 10:00 over the empty day, the view shows the placeholder hours around 10:00.
  // The dialog then builds a row every ten minutes from 08:50, which puts the 10:00 row
  // near the top of that view: it must come to the middle.
  Dialogs.PopulateClocks = [this](QWidget *, TDateTime &ARefreshDate) {
    TDbConnection db = Open();
    for (int row = 0; row < 30; ++row) {
      // The 30 stored rows run every ten minutes, from 08:50 to 13:40.
      const QByteArray start = Today().AddSecs(8 * 3600 + 50 * 60 + row * 600).ToISOText().toLatin1();
      StoreRow(db, {start.constData(), "break", 0, 60});
    }
    db.Commit();
    ARefreshDate = Today();
    return true;
  };
  TMainForm &form = Make();
  TScheduleGridModel &grid = form.ScheduleGridModel();
  // Without a client height there is no visible-row count to centre against.
  grid.SetClientHeight(800); // a hidden window has no height of its own
  form.Live().btnLiveClick();
  ASSERT_TRUE(form.Live().LiveModeOn());
  const int topBefore = grid.TopRow();
  form.mnuPopulateClocks->trigger();
  // The grid holds 31 rows, and the 10:00 row sits at index 8.
  ASSERT_EQ(grid.RowCount(), 31);
  const int liveRow = 8;
  ASSERT_EQ(grid.Cell(TScheduleGridModel::TIME_COL, liveRow), QStringLiteral("10:00:00"));
  ASSERT_GT(grid.VisibleRows(), 4);
  ASSERT_LE(topBefore, liveRow) << "the row starts in view";
  // Rules out a pass where the row was already centred before the dialog ran.
  ASSERT_NE(liveRow - topBefore, grid.VisibleRows() / 2) << "the row starts off the middle";
  EXPECT_EQ(grid.SelectedRow(), liveRow);
  // Centred means the live row is half the visible rows below the top; with 10 visible rows, the
  // top becomes row 3.
  EXPECT_EQ(liveRow - grid.TopRow(), grid.VisibleRows() / 2);
}

TEST_P(MainFormTest, DisplayStyleIsReadAtStartAndEachMenuChoiceIsSavedAndDrawn)
{
  {
    TIniFile ini(AppSettingsFileName());
    // Written padded and capitalised, yet it is read at start as dsFlashbackLight.
    ini.WriteString(QStringLiteral("Display"), QStringLiteral("Style"), QStringLiteral(" Light "));
    // Written before Make, because the style is read during construction.
    ini.UpdateFile();
  }
  TMainForm &form = Make();
  const auto frameColor = [&] { return form.pnlDisplayFrame->palette().color(QPalette::Window); };
  EXPECT_EQ(form.DisplayStyle(), dsFlashbackLight);
  EXPECT_TRUE(form.mnuDisplayFlashback->isChecked());
  // The light style draws a coloured frame with a 4-pixel margin; the dark style below has none.
  EXPECT_EQ(frameColor(), QColor(0xFF, 0x1F, 0x93));
  EXPECT_EQ(form.pnlDisplayFrame->layout()->contentsMargins(), QMargins(4, 4, 4, 4));

  form.mnuDisplayOriginal->trigger();
  EXPECT_EQ(form.DisplayStyle(), dsOriginalDark);
  EXPECT_TRUE(form.mnuDisplayOriginal->isChecked());
  EXPECT_FALSE(form.mnuDisplayFlashback->isChecked());
  EXPECT_EQ(frameColor(), QColor(0x20, 0x20, 0x20));
  EXPECT_EQ(form.pnlDisplayFrame->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
  EXPECT_EQ(ReadDisplayStyle(), dsOriginalDark);
  form.mnuDisplayFlashback->trigger();
  // The flashback choice is stored under Display/Style as "flashback".
  EXPECT_EQ(TIniFile(AppSettingsFileName()).ReadString(QStringLiteral("Display"), QStringLiteral("Style"), {}),
            QStringLiteral("flashback"));
}

TEST_P(MainFormTest, ClosingOnlyHidesOrMinimisesAndExitLetsItClose)
{
  TMainForm &form = Make();
  form.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral("standard"));
  form.ShowAfterLogin();
  EXPECT_TRUE(form.isVisible());
  // Close is refused and the window only hides; playout keeps running.
  EXPECT_FALSE(form.close());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(Mode2->Running()); // playout goes on
  {
    // With no tray available, close minimises instead of hiding. The scope restores availability
    // afterwards.
    const TScopedTrayAvailability noTray(false);
    form.showNormal();
    EXPECT_FALSE(form.close());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.isMinimized());
  }
  // After Exit, both the window and the tray icon hide, and the next close is allowed through.
  form.TrayExitClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_FALSE(form.TrayIcon->isVisible());
  form.show();
  EXPECT_TRUE(form.close()); // once exit was chosen, a close goes through
}

TEST_P(MainFormTest, TrayAndLogoutFollowTheLoginState)
{
  TMainForm &form = Make();
  // With no session, tray clicks bring up the login window and never the console.
  form.TrayIconClick(); // nobody logged in: the login window, never the console
  ASSERT_NE(LoginForm, nullptr);
  EXPECT_TRUE(LoginForm->isVisible());
  EXPECT_FALSE(form.isVisible());
  LoginForm->hide();
  form.TrayRestoreClick();
  EXPECT_TRUE(LoginForm->isVisible());
  EXPECT_FALSE(form.isVisible());

  LoginForm->hide();
  form.SetLoggedInUser(QStringLiteral("Ann"), QStringLiteral("admin"));
  form.ShowAfterLogin();
  // After login the console opens maximised; the tray click then toggles it, and it comes back not
  // maximised.
  EXPECT_TRUE(form.isMaximized());
  form.TrayIconClick();
  EXPECT_FALSE(form.isVisible());
  form.TrayIconClick();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMaximized());
  form.showMinimized();
  form.TrayRestoreClick();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.isMinimized());

  // Logout hides the console, shows the login window and closes the admin entries. Output keeps
  // running.
  form.miLogout->trigger();
  EXPECT_FALSE(form.Presenter().LoggedIn());
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(LoginForm->isVisible());
  EXPECT_FALSE(form.mnuDatabaseConfig->isEnabled());
  EXPECT_TRUE(Mode2->Running());
}

TEST_P(MainFormTest, AModalDialogSlowsThePlaybackTimer)
{
  TMainForm &form = Make();
  EXPECT_FALSE(form.HasModalDialogOpen());
  QDialog dialog(&form);
  dialog.setModal(true);
  dialog.show();
  EXPECT_TRUE(form.HasModalDialogOpen());
  // The wait only bounds a broken build; the verdict is the interval the next tick chose.
  const QDeadlineTimer limit(10000);
  // Loops until a tick sees the modal dialog and switches the timer away from the normal interval.
  while (form.PlaybackTimer->interval() == TMainForm::PLAYBACK_INTERVAL_MS && !limit.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(form.PlaybackTimer->interval(), TMainForm::PLAYBACK_INTERVAL_DIALOG_MS);
  dialog.hide();
  EXPECT_FALSE(form.HasModalDialogOpen());
}

TEST_P(MainFormTest, TheLeftPaneReturnsToHalfTheCentreOnEveryResize)
{
  TMainForm &form = Make();
  form.show();
  QApplication::processEvents();
  // Moves the split away from half, so that the resize has something to restore.
  form.splVertical->setSizes({50, 500});
  QResizeEvent resize(form.size(), form.size());
  QApplication::sendEvent(&form, &resize);
  EXPECT_EQ(form.splVertical->sizes().value(0), form.pnlCenter->contentsRect().width() / 2);
}

TEST_P(MainFormTest, DestructionStopsOutputBeforeFreeingPlayersAndEndsTheLibraryOnce)
{
  Make();
  // The streamer installed here reports its disconnect first in the event order checked below.
  MainForm->Playout().InstallStreamer(
      std::make_unique<TRecordingStreamClient>(Record, std::make_shared<TStreamClientProbe>()));
  delete MainForm;
  MainForm = nullptr;
  EXPECT_EQ(Record.Events(), (QStringList{"stream client disconnected", "last callback mixed", "stream stopped",
                                          "stream closed", "sound library ended"}));
  const int destroying = LogIndex(QStringLiteral("Main form destroying."));
  EXPECT_GE(destroying, 0);
  EXPECT_LT(destroying, LogIndex(QStringLiteral("Mode2 audio engine stopped.")));
  EXPECT_LT(LogIndex(QStringLiteral("Mode2 audio engine stopped.")), LogIndex(QStringLiteral("PortAudio terminating.")));
  // The library is terminated exactly once, even after the form's own teardown ran.
  FreeAudioEngineObjects();
  EXPECT_EQ(Lib.TerminateCalls, 1);
}

TEST_P(MainFormTest, NoOutputDeviceEndsTheConstructionAndReleasesThePlayers)
{
  Lib.DefaultOutput = paNoDevice;
  // Construction throws before Make can assign MainForm.
  EXPECT_THROW(Make(), ETarvoError);
  // Cleared so the fixture never deletes a form that was never made.
  MainForm = nullptr;
  EXPECT_EQ(Record.Events(), QStringList{"sound library ended"});
  // The destructor never ran, so its log line is absent and only the library shutdown appears.
  EXPECT_EQ(LogIndex(QStringLiteral("Main form destroying.")), -1);
}

TARVO_DB_TEST_SUITE(MainFormTest);
