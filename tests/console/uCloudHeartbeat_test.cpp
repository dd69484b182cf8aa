// labels: unit external asan
// Not in the thread sanitizer pass: results come back through Qt's event queue, whose locks
// the sanitizer cannot see in the uninstrumented Qt library, so it reports the hand-over.
#include "../audio/AudioTestSupport.h"
#include "HttpFixtureServer.h"
#include "TestEnv.h"
#include "uAppPaths.h"
#include "uCloudClient.h"
#include "uCloudHeartbeat.h"
#include "uIniFile.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class CloudHeartbeatTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TARVO_REQUIRE_SERVER(Web.Started(), "The fixture web server (python3)");
    Web.Answer("POST", "/api/station/heartbeat.php", 200, R"({"ok":true,"message":"Seen","server_time_utc":"T1"})");
  }

  void WriteSettings(bool AEnabled, const QString &AToken, int AInterval = 60)
  {
    TIniFile ini(AppSettingsFileName());
    ini.WriteBool("Cloud", "Enabled", AEnabled);
    ini.WriteString("Cloud", "Endpoint", Web.BaseURL());
    ini.WriteString("Cloud", "StationID", "ST-1");
    ini.WriteString("Cloud", "ApiToken", AToken);
    ini.WriteInteger("Cloud", "SyncIntervalSec", AInterval);
    ini.UpdateFile();
  }

  // The heartbeat's answer is applied by the event loop.
  void WaitForHeartbeat(TCloudHeartbeatTimer &ATimer)
  {
    const QDeadlineTimer guard(30000);
    while (ATimer.Busy() && !guard.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(ATimer.Busy());
  }

  int Heartbeats() const { return static_cast<int>(Web.Paths().count("/api/station/heartbeat.php")); }

  void SetNow(int ASecond) { Clock.Set(TDateTime::FromParts(2024, 3, 4, 10, 0, 0).AddSecs(ASecond)); }

  TAudioTestLog Log; // a private data root and log
  TFixedClock Clock{TDateTime::FromParts(2024, 3, 4, 10, 0, 0)};
  TScopedClock ClockScope{&Clock};
  THttpFixtureServer Web;
};

} // namespace

TEST(CloudHeartbeatDue, WaitsAWholeIntervalOfAtLeastFifteenSecondsUnlessTheClockWentBack)
{
  const TDateTime last = TDateTime::FromParts(2024, 3, 4, 10, 0, 0);
  const struct {
    int ElapsedMs;
    int Interval;
    bool Due;
  } cases[] = {
      {14999, 15, false}, {15000, 15, true}, {14000, 5, false}, {15000, 5, true},
      {59999, 60, false}, {60000, 60, true}, {-1000, 60, true},  {-3600000, 60, true},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CloudHeartbeatDue(last, last.AddMSecs(c.ElapsedMs), c.Interval), c.Due) << c.ElapsedMs << " " << c.Interval;
  EXPECT_TRUE(CloudHeartbeatDue(TDateTime(), last, 60));
}

TEST_F(CloudHeartbeatTest, NothingIsSentUnlessEnabledAndPaired)
{
  TCloudHeartbeatTimer timer;
  timer.CloudTimerTick(); // no settings at all
  WriteSettings(false, "tok");
  timer.CloudTimerTick();
  WriteSettings(true, "   ");
  timer.CloudTimerTick();
  EXPECT_FALSE(timer.Busy());
  EXPECT_TRUE(timer.LastHeartbeat().IsZero());
  EXPECT_EQ(Heartbeats(), 0);
}

TEST_F(CloudHeartbeatTest, SendsOncePerIntervalAndLogsAndStoresEachOutcome)
{
  WriteSettings(true, "tok", 5); // read as 15
  SetNow(0);
  TCloudHeartbeatTimer timer;
  timer.CloudTimerTick();
  EXPECT_TRUE(timer.Busy());
  EXPECT_TRUE(CloudRequestInProgress());
  // One request at a time: a tick while it is on its way sends nothing.
  timer.CloudTimerTick();
  WaitForHeartbeat(timer);
  EXPECT_FALSE(CloudRequestInProgress());
  EXPECT_EQ(Heartbeats(), 1);
  EXPECT_EQ(timer.LastHeartbeat(), TDateTime::FromParts(2024, 3, 4, 10, 0, 0));
  EXPECT_EQ(Log.Count("Heartbeat OK: Seen"), 1);
  TCloudSettings s;
  LoadCloudSettings(s);
  EXPECT_EQ(s.LastStatus, "Online");
  EXPECT_EQ(s.LastSeenUTC, "T1");

  SetNow(14);
  timer.CloudTimerTick();
  EXPECT_FALSE(timer.Busy());

  // A failure waits a full interval too, and is a warning.
  Web.ClearRoutes();
  Web.Answer("POST", "/api/station/heartbeat.php", 200, R"({"ok":false,"message":"Token revoked"})");
  SetNow(15);
  timer.CloudTimerTick();
  WaitForHeartbeat(timer);
  EXPECT_EQ(Heartbeats(), 2);
  EXPECT_TRUE(Log.LineOf("Heartbeat failed: Token revoked").contains("WARN"));
  LoadCloudSettings(s);
  EXPECT_EQ(s.LastStatus, "Error");
  EXPECT_EQ(s.LastSeenUTC, "T1");
  SetNow(29);
  timer.CloudTimerTick();
  EXPECT_EQ(Heartbeats(), 2);
  // No token ever reaches the log.
  EXPECT_FALSE(Log.Messages().join('\n').contains("tok"));
}

TEST_F(CloudHeartbeatTest, SettingsSavedWhileAHeartbeatIsOnItsWayAreKept)
{
  WriteSettings(true, "old-token");
  TCloudHeartbeatTimer timer;
  timer.CloudTimerTick();
  ASSERT_TRUE(timer.Busy());
  // The dialog unpairs the station before the answer is applied.
  TCloudSettings s;
  LoadCloudSettings(s);
  s.ApiToken.clear();
  s.StationName = "Renamed";
  SaveCloudSettings(s);
  WaitForHeartbeat(timer);
  LoadCloudSettings(s);
  EXPECT_EQ(s.ApiToken, "");
  EXPECT_EQ(s.StationName, "Renamed");
  EXPECT_EQ(s.LastStatus, "Online");
}

TEST_F(CloudHeartbeatTest, ARequestOfTheDialogHoldsTheTimerBack)
{
  WriteSettings(true, "tok");
  TCloudHeartbeatTimer timer;
  {
    const TCloudRequestScope dialogRequest;
    timer.CloudTimerTick();
    EXPECT_FALSE(timer.Busy());
  }
  timer.CloudTimerTick();
  EXPECT_TRUE(timer.Busy());
  WaitForHeartbeat(timer);
  EXPECT_EQ(Heartbeats(), 1);
}
