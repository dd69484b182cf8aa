// labels: gui external asan
#include "HttpFixtureServer.h"
#include "KeyTyping.h"
#include "TestEnv.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uCloudHeartbeat.h"
#include "uCloudSettingsForm.h"
#include "uDateTime.h"
#include "uIniFile.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

QStringList MemoLines(const TCloudSettingsForm &AForm) { return AForm.memoStatus->toPlainText().split('\n'); }

class CloudSettingsFormTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TARVO_REQUIRE_SERVER(Web.Started(), "The fixture web server (python3)");
    // Seeds the Cloud section that the form reads when it is built. The endpoint points at the
    // fixture server under /cloud, so pair and heartbeat requests go to /cloud/api/station/...
    // routes. LastStatus, LastMessage and LastSeenUTC become the memo's first three lines.
    TIniFile ini(AppSettingsFileName());
    ini.WriteString("Cloud", "Endpoint", Web.BaseURL() + "/cloud");
    ini.WriteString("Cloud", "StationID", "ST-9");
    ini.WriteString("Cloud", "StationName", "Studio B");
    ini.WriteString("Cloud", "LastStatus", "Online");
    ini.WriteString("Cloud", "LastMessage", "All good");
    ini.WriteString("Cloud", "LastSeenUTC", "2024-01-01 00:00:00");
    // Writes the seeded keys to disk; the form and Stored() both read the file, not this object.
    ini.UpdateFile();
  }

  // Reads one key back from the settings file, so assertions check what was persisted rather than
  // what a field shows.
  QString Stored(const QString &AKey) const { return TIniFile(AppSettingsFileName()).ReadString("Cloud", AKey, "<missing>"); }

  TScopedDataRoot Root;
  TFixedClock Clock{TDateTime::FromParts(2024, 5, 6, 13, 14, 15)};
  // Members are built in declaration order, so Clock exists before ClockScope takes its address,
  // and ClockScope is destroyed first. Every timestamped status entry therefore reads "13:14:15".
  TScopedClock ClockScope{&Clock};
  TTestPrompter Prompter;
  THttpFixtureServer Web;
};

} // namespace

TEST_F(CloudSettingsFormTest, ShowsTheStoredSettingsWithTheTokenMaskedAndTheStatusLines)
{
  TCloudSettingsForm form;
  EXPECT_EQ(form.windowTitle(), "Tarvo Cloud");
  EXPECT_EQ(form.size(), QSize(760, 560));
  EXPECT_EQ(form.chkEnabled->text(), "Enable cloud connection from this playout machine");
  EXPECT_EQ(form.edtEndpoint->geometry().topLeft(), QPoint(170, 54));
  EXPECT_EQ(form.edtEndpoint->text(), Web.BaseURL() + "/cloud");
  EXPECT_EQ(form.edtStationID->text(), "ST-9");
  EXPECT_TRUE(form.edtStationID->isReadOnly());
  EXPECT_EQ(form.edtApiToken->echoMode(), QLineEdit::Password);
  // SetUp writes no SyncIntervalSec, so 60 is what the form shows when the key is absent.
  EXPECT_EQ(form.edtInterval->text(), "60");
  EXPECT_EQ(form.memoStatus->geometry(), QRect(18, 292, 692, 160));
  // The memo opens with the stored status as "Status: Online", then the stored message, then "Last
  // cloud time:" with LastSeenUTC.
  EXPECT_EQ(MemoLines(form), (QStringList{"Status: Online", "All good", "Last cloud time: 2024-01-01 00:00:00"}));
  const QStringList buttons = {form.btnSave->text(), form.btnPair->text(), form.btnHeartbeat->text(),
                               form.btnPortal->text(), form.btnClose->text()};
  EXPECT_EQ(buttons, (QStringList{"Save", "Pair", "Test", "Open Portal", "Close"}));
  // Close sits 12 pixels into a 56-pixel band at the foot of the 560-high dialog: 560 - 56 + 12 =
  // 516.
  EXPECT_EQ(form.btnClose->mapTo(&form, QPoint(0, 0)), QPoint(622, 560 - 56 + 12));
}

TEST_F(CloudSettingsFormTest, SaveCleansTheFieldsAndReportsIt)
{
  TCloudSettingsForm form;
  form.chkEnabled->setChecked(true);
  form.edtEndpoint->setText("  https://c.example.com/x//  ");
  form.edtStationName->setText("  Studio C ");
  form.edtApiToken->setText(" tok ");
  // Each pass types an interval and saves. " 15 " is trimmed to 15, and 15 and 86400 are the edges
  // accepted (5 and 86401 are refused below). The field is then rewritten with the stored value.
  for (const auto &[typed, stored] : {std::pair{" 15 ", "15"}, std::pair{"86400", "86400"}, std::pair{"90", "90"}}) {
    TypeOver(form.edtInterval, typed);
    form.btnSave->click();
    EXPECT_EQ(Stored("SyncIntervalSec"), stored) << typed;
    EXPECT_EQ(form.edtInterval->text(), stored) << typed;
  }
  EXPECT_EQ(Stored("Enabled"), "1");
  EXPECT_EQ(Stored("Endpoint"), "https://c.example.com/x");
  EXPECT_EQ(Stored("StationName"), "Studio C");
  EXPECT_EQ(Stored("ApiToken"), "tok");
  EXPECT_EQ(form.edtEndpoint->text(), "https://c.example.com/x");
  EXPECT_EQ(MemoLines(form).last(), "13:14:15  Cloud settings saved.");
  EXPECT_TRUE(form.Saved());
  // A successful save raises no message box; the only report is the timestamped memo line.
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

// An interval or an endpoint the settings would hold as something else (a default, the
// shortest interval) is refused with a sentence by every button that saves: the settings file
// keeps its bytes, nothing is sent and the status says nothing was saved.
TEST_F(CloudSettingsFormTest, AValueThatCannotBeTakenIsRefusedAndNothingIsSaved)
{
  // Compares the raw bytes of the settings file, so any rewrite is caught, not just changed keys.
  const auto bytes = [] {
    QFile file(AppSettingsFileName());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  };
  const QByteArray before = bytes();
  const QString interval = QStringLiteral("The sync interval in seconds must be a whole number from 15 to 86400.");
  const QString empty = QStringLiteral("The cloud endpoint cannot be empty. Enter the portal's address, for example "
                                       "https://portal.tarvo.example/cloud.");
  // Each case names its field by pointer to member, so one loop can type into either the interval
  // or the endpoint.
  const struct {
    QLineEdit *TCloudSettingsForm::*Field;
    const char *Typed;
    QString Message;
  } cases[] = {
      {&TCloudSettingsForm::edtInterval, "abc", interval},
      {&TCloudSettingsForm::edtInterval, "", interval},
      {&TCloudSettingsForm::edtInterval, "99999999999", interval},
      {&TCloudSettingsForm::edtInterval, "0", interval},
      {&TCloudSettingsForm::edtInterval, "-1", interval},
      {&TCloudSettingsForm::edtInterval, "5", interval},
      {&TCloudSettingsForm::edtInterval, "86401", interval},
      {&TCloudSettingsForm::edtEndpoint, "", empty},
      {&TCloudSettingsForm::edtEndpoint, "   ", empty},
      {&TCloudSettingsForm::edtEndpoint, "portal.example/cloud",
       "The cloud endpoint must start with http:// or https://."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    TCloudSettingsForm form;
    // With a pairing code present, Pair gets past its code check and reaches the same field
    // validation as the other buttons.
    form.edtPairingCode->setText("ABC123");
    TypeOver(form.*c.Field, QString::fromUtf8(c.Typed));
    const QStringList status = MemoLines(form);
    // Save, Pair and Open Portal each save before acting, so each must refuse with exactly the one
    // sentence. The memo captured before the clicks must be unchanged after them.
    for (QPushButton *button : {form.btnSave, form.btnPair, form.btnPortal}) {
      Prompter.Messages.clear();
      button->click();
      EXPECT_EQ(Prompter.Messages, QStringList{c.Message}) << button->text().toStdString();
    }
    EXPECT_EQ(MemoLines(form), status);
    EXPECT_FALSE(form.Saved());
  }
  EXPECT_TRUE(Prompter.Urls.isEmpty());
  // A refused value stops before any request, so the fixture server saw none across all cases.
  EXPECT_EQ(Web.Requests().size(), 0);
  EXPECT_EQ(bytes(), before);
}

TEST_F(CloudSettingsFormTest, PairingNeedsACodeAndReportsTheServersAnswer)
{
  TCloudSettingsForm form;
  // Without a pairing code, Pair only shows a message and sends nothing.
  form.btnPair->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Enter the pairing code from the Tarvo Cloud website first."});
  EXPECT_TRUE(Web.Requests().isEmpty());

  // Registers the answer the fixture server gives to a POST on the pair path under the /cloud
  // endpoint.
  Web.Answer("POST", "/cloud/api/station/pair.php", 200, R"({"ok":false,"message":"Unknown code"})");
  form.edtPairingCode->setText("111");
  form.btnPair->click();
  EXPECT_EQ(MemoLines(form).mid(MemoLines(form).size() - 2),
            (QStringList{"13:14:15  Pairing with cloud...", "13:14:15  Pairing failed: Unknown code"}));
  // A refused pairing leaves the stored token empty.
  EXPECT_EQ(Stored("ApiToken"), "");

  // An ok without a token is a failure too, never "Paired.".
  Web.ClearRoutes();
  // ClearRoutes drops the previous answer, so this one is the only answer for the path.
  Web.Answer("POST", "/cloud/api/station/pair.php", 200, R"({"ok":true,"message":"Done"})");
  form.btnPair->click();
  EXPECT_EQ(MemoLines(form).last(), "13:14:15  Pairing failed: The cloud server answered without an API token. Done");
  // The failed pairing leaves LastStatus as SetUp wrote it.
  EXPECT_EQ(Stored("LastStatus"), "Online");

  Web.ClearRoutes();
  Web.Answer("POST", "/cloud/api/station/pair.php", 200,
             R"({"ok":true,"message":"Welcome","api_token":"T-42","server_time_utc":"2024-05-06 12:14:15"})");
  form.btnPair->click();
  EXPECT_EQ(form.edtApiToken->text(), "T-42");
  EXPECT_EQ(Stored("ApiToken"), "T-42");
  // On success the whole memo is rebuilt. It holds status Paired, the server's message and its
  // server_time_utc, then one timestamped line; the earlier pairing lines are gone.
  EXPECT_EQ(MemoLines(form),
            (QStringList{"Status: Paired", "Welcome", "Last cloud time: 2024-05-06 12:14:15", "13:14:15  Paired. Welcome"}));
  // The dialog is enabled again once the request has finished.
  EXPECT_TRUE(form.isEnabled());
}

TEST_F(CloudSettingsFormTest, TestSendsAHeartbeatOnlyWhenPairedAndTheDialogWaitsForIt)
{
  TCloudSettingsForm form;
  // With an empty token field, Test refuses and sends nothing.
  form.btnHeartbeat->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Pair this station before testing the cloud connection."});

  Web.Answer("POST", "/cloud/api/station/heartbeat.php", 200, R"({"ok":true,"message":"Seen","server_time_utc":"X"})");
  form.edtApiToken->setText("T-1");
  // The request runs while the dialog waits, disabled.
  bool enabledDuring = true;
  // A zero-delay timer runs only when the event loop does, which happens while click() waits for
  // the request. It records whether the dialog was disabled at that moment.
  QTimer::singleShot(0, &form, [&] { enabledDuring = form.isEnabled(); });
  form.btnHeartbeat->click();
  EXPECT_FALSE(enabledDuring);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(MemoLines(form).last(), "13:14:15  Cloud heartbeat OK. Seen");
  // A successful heartbeat appends a line but leaves the status block as it was.
  EXPECT_EQ(MemoLines(form).first(), "Status: Online");
  // server_time_utc is stored as given, even a value like "X" that is not a date.
  EXPECT_EQ(Stored("LastSeenUTC"), "X");

  Web.ClearRoutes();
  // A 403 with ok false is reported as a failure carrying the server's message, and LastStatus
  // becomes Error.
  Web.Answer("POST", "/cloud/api/station/heartbeat.php", 403, R"({"ok":false,"message":"Token revoked"})");
  form.btnHeartbeat->click();
  EXPECT_EQ(MemoLines(form).last(), "13:14:15  Cloud heartbeat failed: Token revoked");
  EXPECT_EQ(Stored("LastStatus"), "Error");
  // Only the two heartbeats with a token reached the server.
  ASSERT_EQ(Web.Requests().size(), 2);
}

TEST_F(CloudSettingsFormTest, OpenPortalSavesFirstAndOpensTheStationsPage)
{
  TCloudSettingsForm form;
  form.edtEndpoint->setText("https://c.example.com/cloud/");
  form.btnPortal->click();
  // The opened address keeps the endpoint as typed, trailing slash included, and appends ?station=
  // with the station ID. The saved endpoint has the slash removed.
  EXPECT_EQ(Prompter.Urls, QStringList{"https://c.example.com/cloud/?station=ST-9"});
  EXPECT_EQ(Stored("Endpoint"), "https://c.example.com/cloud");
  EXPECT_TRUE(Prompter.Messages.isEmpty());

  // Without a browser the presenter is told, with the address to open by hand.
  Prompter.UrlOpens = false;
  form.btnPortal->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"No web browser could be opened for the cloud portal. Open this address in a "
                                           "browser: https://c.example.com/cloud/?station=ST-9"});
}

TEST_F(CloudSettingsFormTest, ADialogRequestWaitsForTheTimersHeartbeatToBeApplied)
{
  // Enabled with a token, so the timer's tick really sends a heartbeat.
  TIniFile ini(AppSettingsFileName());
  ini.WriteBool("Cloud", "Enabled", true);
  ini.WriteString("Cloud", "ApiToken", "tok");
  ini.UpdateFile();
  Web.Answer("POST", "/cloud/api/station/heartbeat.php", 200, R"({"ok":true,"message":"Seen"})");
  TCloudHeartbeatTimer timer;
  // The tick returns while its request is still outstanding, which leaves the timer Busy.
  timer.CloudTimerTick();
  ASSERT_TRUE(timer.Busy());

  QWidget window;
  bool timerDoneFirst = false;
  bool gateHeld = false;
  // The function passed to the runner runs only after the timer's heartbeat has finished, and it
  // runs while the cloud request gate is held. The gate is released once it returns.
  CloudRequestRunner(&window)([&] {
    timerDoneFirst = !timer.Busy();
    gateHeld = CloudRequestInProgress();
  });
  EXPECT_TRUE(timerDoneFirst);
  EXPECT_TRUE(gateHeld);
  EXPECT_FALSE(CloudRequestInProgress());
  EXPECT_EQ(Stored("LastStatus"), "Online");
}
