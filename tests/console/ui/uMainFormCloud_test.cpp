// labels: gui db mariadb external
#include "ConsoleUiFixture.h"
#include "HttpFixtureServer.h"
#include "uAppPaths.h"
#include "uIniFile.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMenu>
#include <QTimer>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Adds the fixture web server and the dialog hooks handed to the main form, so a test can put a
// callback in place of the cloud settings dialog.
class MainFormCloudTest : public TConsoleUiTest {
protected:
  void SetUp() override
  {
    TConsoleUiTest::SetUp();
    // Runs after the base SetUp, so the console fixture is in place even when the server check
    // fails.
    TARVO_REQUIRE_SERVER(Web.Started(), "The fixture web server (python3)");
  }

  // The endpoint is the server root, so the heartbeat goes to /api/station/heartbeat.php without a
  // /cloud prefix.
  void WriteCloudSettings(bool AEnabled, const QString &AToken)
  {
    TIniFile ini(AppSettingsFileName());
    ini.WriteBool("Cloud", "Enabled", AEnabled);
    ini.WriteString("Cloud", "Endpoint", Web.BaseURL());
    ini.WriteString("Cloud", "StationID", "ST-5");
    ini.WriteString("Cloud", "ApiToken", AToken);
    ini.UpdateFile();
  }

  TMainForm &Make()
  {
    // The form gets this fixture's Dialogs and a logged-in user before any menu entry is used.
    MainForm = new TMainForm(Dialogs);
    MainForm->SetLoggedInUser("ann", "standard");
    return *MainForm;
  }

  TConsoleDialogs Dialogs;
  THttpFixtureServer Web;
};

} // namespace

TEST_P(MainFormCloudTest, SendHeartbeatNowAsksForPairingFirstThenSendsAndReports)
{
  TMainForm &form = Make();
  // With no token stored, the entry asks for pairing and sends nothing.
  form.mnuCloudConnect->trigger();
  EXPECT_EQ(Prompter.Messages, QStringList{"Pair this station in Cloud Settings before sending a heartbeat."});
  EXPECT_TRUE(Web.Requests().isEmpty());

  // Sent even with the timer's heartbeats switched off, on a worker: the portal takes a
  // second to answer, and meanwhile the console stays usable and its timer ticks.
  WriteCloudSettings(false, "tok");
  // This route holds its answer for one second, long enough to see the console stay enabled and
  // its timer tick.
  THttpFixtureRoute slow;
  slow.Method = "POST";
  slow.Path = "/api/station/heartbeat.php";
  slow.Body = R"({"ok":true,"message":"Seen"})";
  slow.DelaySeconds = 1;
  Web.AddRoute(slow);
  form.mnuCloudConnect->trigger();
  // trigger() returns before the answer, with the form still enabled.
  EXPECT_TRUE(form.isEnabled());
  const int messages = Prompter.Messages.size();
  int ticks = 0;
  QObject::connect(form.PlaybackTimer, &QTimer::timeout, [&] { ++ticks; });
  // The wait only bounds a broken build; the verdict is what was shown and when.
  const QDeadlineTimer limit(30000);
  // Waits for the new message while checking, each round, that the form stays enabled.
  while (Prompter.Messages.size() == messages && !limit.hasExpired()) {
    EXPECT_TRUE(form.isEnabled());
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  EXPECT_GT(ticks, 0);
  EXPECT_EQ(Prompter.Messages.last(), "Cloud heartbeat sent.\r\nSeen");
  // The heartbeat time recorded is the fixture clock's Now().
  EXPECT_EQ(form.Cloud().LastHeartbeat(), Now());
  EXPECT_EQ(Web.Paths(), QStringList{"/api/station/heartbeat.php"});

  Web.ClearRoutes();
  Web.Answer("POST", "/api/station/heartbeat.php", 200, R"({"ok":false,"message":"Station unknown"})");
  form.mnuCloudConnect->trigger();
  // Waits until the shown message is no longer the previous success.
  while (Prompter.Messages.last() == "Cloud heartbeat sent.\r\nSeen" && !limit.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Prompter.Messages.last(), "Cloud heartbeat failed.\r\nStation unknown");
}

TEST_P(MainFormCloudTest, PortalAndSettingsEntriesOpenThePageAndTheDialog)
{
  QWidget *owner = nullptr;
  // Stands in for the settings dialog and records which window it was opened for.
  Dialogs.CloudSettings = [&](QWidget *AOwner) {
    owner = AOwner;
    return true;
  };
  TMainForm &form = Make();
  WriteCloudSettings(false, "");
  form.mnuCloudPortal->trigger();
  // The portal address is the server root followed by "/?station=" and the stored station ID.
  EXPECT_EQ(Prompter.Urls, QStringList{Web.BaseURL() + "/?station=ST-5"});
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  Prompter.UrlOpens = false;
  form.mnuCloudPortal->trigger();
  EXPECT_EQ(Prompter.Messages, QStringList{"No web browser could be opened for the cloud portal. Open this address in a "
                                           "browser: " + Web.BaseURL() + "/?station=ST-5"});
  form.mnuCloudSettings->trigger();
  EXPECT_EQ(owner, &form);
}

TEST_P(MainFormCloudTest, TheCloudTimerSendsHeartbeatsWhenEnabledAndPaired)
{
  WriteCloudSettings(true, "tok");
  Web.Answer("POST", "/api/station/heartbeat.php", 200, R"({"ok":true,"message":"Seen"})");
  TMainForm &form = Make();
  // A 1 ms interval makes the first tick come almost at once.
  form.CloudTimer->setInterval(1);
  // The wait only bounds a broken build; the verdict is the request and its logged outcome.
  const QDeadlineTimer limit(30000);
  while (Log.Count("Heartbeat OK: Seen") == 0 && !limit.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(Log.Count("Heartbeat OK: Seen"), 1);
  // The clock stands still, so the interval never passes again.
  EXPECT_EQ(Web.Paths(), QStringList{"/api/station/heartbeat.php"});
}

TARVO_DB_TEST_SUITE(MainFormCloudTest);
