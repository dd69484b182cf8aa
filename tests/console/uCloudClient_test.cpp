// labels: unit external
#include "HttpFixtureServer.h"
#include "TestEnv.h"
#include "uAppPaths.h"
#include "uCloudClient.h"
#include "uDateTime.h"
#include "uIniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Reads one raw value from the Cloud section of the settings file; the default "<missing>" keeps
// an absent key apart from a stored empty value.
QString ReadCloudKey(const QString &AKey) { return TIniFile(AppSettingsFileName()).ReadString("Cloud", AKey, "<missing>"); }

class CloudClientTest : public ::testing::Test {
protected:
  // Each test needs the fixture web server; the macro is given whether it started.
  void SetUp() override { TARVO_REQUIRE_SERVER(Web.Started(), "The fixture web server (python3)"); }

  // Paired-looking settings that point at the fixture server.
  TCloudSettings Settings()
  {
    // Padded values let tests see what is trimmed: the pairing body carries "Studio A" and
    // "123-456", the heartbeat body "tok-secret", and the endpoint's trailing slash is gone once a
    // request has run.
    TCloudSettings s;
    InitCloudSettings(s);
    s.Endpoint = Web.BaseURL() + "/cloud/";
    s.StationID = "STATION-1";
    s.StationName = " Studio A ";
    s.PairingCode = " 123-456 ";
    s.ApiToken = " tok-secret ";
    return s;
  }

  // A private data root for each test, so each starts without a settings file, as the
  // failed-pairing test checks.
  TScopedDataRoot Root;
  // The fixed time is what the heartbeat sends as local_time.
  TFixedClock Clock{TDateTime::FromParts(2024, 5, 6, 7, 8, 9)};
  // Declared after Clock because members are built in declaration order and the scope takes
  // Clock's address.
  TScopedClock ClockScope{&Clock};
  // Gives the machine name PLAYOUT-PC that both request bodies carry.
  TScopedEnv Computer{"COMPUTERNAME", "PLAYOUT-PC"};
  THttpFixtureServer Web;
};

} // namespace

TEST(CloudSettings, EndpointsAreTrimmedRewrittenAndLoseTrailingSlashes)
{
  const struct {
    const char *In;
    const char *Out;
  } cases[] = {
      {"  https://cloud.example.com/api///  ", "https://cloud.example.com/api"},
      {"", "https://portal.tarvo.example/cloud"},
      {" \t ", "https://portal.tarvo.example/cloud"},
      {"https://WWW.TarvoPlayout.example/cloud/", "https://portal.tarvo.example/cloud"},
      {"http://tarvoplayout.example/cloud", "http://portal.tarvo.example/cloud"},
      {"https://portal.tarvo.example/cloud", "https://portal.tarvo.example/cloud"},
      {"/", ""},
  };
  // Blank input gets the default endpoint, but "/" is not blank, and dropping its slash leaves an
  // empty string; a www or bare host of the default's domain is rewritten to the portal host,
  // keeping http or https.
  for (const auto &c : cases)
    EXPECT_EQ(NormalizeCloudEndpoint(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;
}

TEST(CloudSettings, StationIDsAreKeptTrimmedOrMadeAsUpperCaseGuids)
{
  EXPECT_EQ(CloudEnsureStationID("  AB12 "), "AB12");
  const QString made = CloudEnsureStationID("  ");
  // 36 is the length of a GUID written with dashes and no braces.
  EXPECT_EQ(made.size(), 36);
  EXPECT_EQ(made, made.toUpper());
  EXPECT_FALSE(made.contains('{'));
  // Each blank call makes a new id.
  EXPECT_NE(made, CloudEnsureStationID(QString()));
}

TEST(CloudSettings, LoadFillsDefaultsRaisesTheIntervalAndSaveWritesCleanValues)
{
  const TScopedDataRoot root;
  // COMPUTERNAME is blank and HOSTNAME is set, yet the default station name does not come from
  // HOSTNAME, unlike CloudMachineName further down.
  const TScopedEnv computer("COMPUTERNAME", "  ");
  const TScopedEnv hostName("HOSTNAME", "ignored-for-the-station-name");

  TCloudSettings fresh;
  LoadCloudSettings(fresh);
  EXPECT_FALSE(fresh.Enabled);
  EXPECT_EQ(fresh.Endpoint, CLOUD_DEFAULT_ENDPOINT);
  EXPECT_EQ(fresh.SyncIntervalSec, 60);
  EXPECT_EQ(fresh.LastStatus, "Not connected");
  EXPECT_FALSE(fresh.StationName.isEmpty());
  EXPECT_NE(fresh.StationName, "ignored-for-the-station-name");
  // An id that was never saved is made again at every load.
  TCloudSettings again;
  LoadCloudSettings(again);
  EXPECT_NE(fresh.StationID, again.StationID);

  {
    // The block writes padded values and ends the ini object after UpdateFile has put them on
    // disk, before the load reads the file.
    TIniFile ini(AppSettingsFileName());
    ini.WriteString("Cloud", "Enabled", "1");
    ini.WriteString("Cloud", "Endpoint", " https://c.example.com/x/ ");
    ini.WriteString("Cloud", "StationID", " ID-7 ");
    ini.WriteString("Cloud", "ApiToken", "  tok ");
    ini.WriteString("Cloud", "SyncIntervalSec", "5");
    ini.WriteString("Cloud", "LastMessage", " kept as stored ");
    ini.UpdateFile();
  }
  TCloudSettings loaded;
  LoadCloudSettings(loaded);
  EXPECT_TRUE(loaded.Enabled);
  EXPECT_EQ(loaded.Endpoint, "https://c.example.com/x");
  EXPECT_EQ(loaded.StationID, "ID-7");
  EXPECT_EQ(loaded.ApiToken, "tok");
  // A stored interval of 5 is raised to 15; the endpoint, ID and token come back trimmed while
  // LastMessage keeps its blanks.
  EXPECT_EQ(loaded.SyncIntervalSec, 15);
  EXPECT_EQ(loaded.LastMessage, " kept as stored ");

  loaded.Endpoint = "https://c.example.com/y//";
  loaded.StationID = "";
  loaded.PairingCode = " code ";
  loaded.SyncIntervalSec = 3;
  // Save cleans what it writes: the endpoint loses its slashes, the empty station ID becomes a new
  // 36-character one, the code is trimmed and the interval 3 is written as 15.
  SaveCloudSettings(loaded);
  EXPECT_EQ(ReadCloudKey("Endpoint"), "https://c.example.com/y");
  EXPECT_EQ(ReadCloudKey("StationID").size(), 36);
  EXPECT_EQ(ReadCloudKey("PairingCode"), "code");
  EXPECT_EQ(ReadCloudKey("SyncIntervalSec"), "15");
  EXPECT_EQ(ReadCloudKey("Enabled"), "1");
  // The file holds the token: only its owner may read it.
  EXPECT_EQ(QFileInfo(AppSettingsFileName()).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST(CloudSettings, RepliesAreReadAsObjectsWithTheirFallbacks)
{
  TCloudResult r;
  EXPECT_TRUE(ParseCloudResponse(R"({"ok":true,"message":"Welcome","api_token":"T1","station_name":"S",
                                     "server_time_utc":"2024-05-06 07:08:09"})",
                                 "fallback", r));
  // ok true makes the call return true and fills the message, token, station name and server time.
  EXPECT_TRUE(r.OK);
  EXPECT_EQ(r.Message, "Welcome");
  EXPECT_EQ(r.ApiToken, "T1");
  EXPECT_EQ(r.StationName, "S");
  EXPECT_EQ(r.ServerTimeUTC, "2024-05-06 07:08:09");

  EXPECT_FALSE(ParseCloudResponse(R"({"ok":false,"message":"Bad code"})", "fallback", r));
  EXPECT_EQ(r.Message, "Bad code");
  // Null members give the fallback message and an empty token, and a missing ok counts as false.
  EXPECT_FALSE(ParseCloudResponse(R"({"message":null,"api_token":null})", "fallback", r));
  EXPECT_FALSE(r.OK);
  EXPECT_EQ(r.Message, "fallback");
  EXPECT_EQ(r.ApiToken, "");
  // ok must be a JSON true; the string "yes" fails.
  EXPECT_FALSE(ParseCloudResponse(R"({"ok":"yes"})", "", r));

  // Empty text, an HTML error page, an array, a bare string and broken JSON all fail with one
  // fixed message instead of the fallback.
  for (const char *reply : {"", "<html><body>502 Bad Gateway</body></html>", "[1,2]", "\"text\"", "{broken"}) {
    EXPECT_FALSE(ParseCloudResponse(reply, "fallback", r)) << reply;
    EXPECT_EQ(r.Message, "The cloud server response was not an object.") << reply;
  }
}

TEST(CloudSettings, PortalAddressNamesTheStationWhenThereIsOne)
{
  TCloudSettings s;
  s.Endpoint = "https://c.example.com/cloud/";
  s.StationID = " AB12 ";
  // With an ID the address keeps a slash before the query and carries the trimmed ID
  // percent-encoded, & as %26 and a blank as %20; without one it is the endpoint without its
  // trailing slash.
  EXPECT_EQ(CloudPortalURL(s), "https://c.example.com/cloud/?station=AB12");
  s.StationID = "";
  EXPECT_EQ(CloudPortalURL(s), "https://c.example.com/cloud");
  s.StationID = "A&B C";
  EXPECT_EQ(CloudPortalURL(s), "https://c.example.com/cloud/?station=A%26B%20C");
}

TEST(CloudSettings, MachineNameFallsBackFromComputerNameToHostName)
{
  {
    // The braces end this override before the next one sets COMPUTERNAME empty, which sends the
    // lookup on to HOSTNAME; both values are trimmed.
    const TScopedEnv computer("COMPUTERNAME", " PC-1 ");
    EXPECT_EQ(CloudMachineName(), "PC-1");
  }
  const TScopedEnv computer("COMPUTERNAME", "");
  const TScopedEnv host("HOSTNAME", " host-2 ");
  EXPECT_EQ(CloudMachineName(), "host-2");
}

TEST_F(CloudClientTest, PairingPostsItsMembersInOrderAndStoresTheToken)
{
  // The route is the endpoint ".../cloud/" joined with "api/station/pair.php" without a doubled
  // slash.
  Web.Answer("POST", "/cloud/api/station/pair.php", 200,
             R"({"ok":true,"message":"Paired with Studio","api_token":" NEWTOKEN ","station_name":" Portal Name ",
                "server_time_utc":"2024-05-06T07:08:10Z"})");
  TCloudSettings s = Settings();
  // Pairing starts without a token, and the body carries none.
  s.ApiToken.clear();
  TCloudResult r;
  ASSERT_TRUE(CloudPairStation(s, r)) << r.Message.toStdString();

  const QList<THttpRecordedRequest> seen = Web.Requests();
  ASSERT_EQ(seen.size(), 1);
  EXPECT_EQ(seen[0].Method, "POST");
  // The body is compared as exact text, so member order and the trimmed values both count.
  EXPECT_EQ(seen[0].Body, R"({"station_uuid":"STATION-1","station_name":"Studio A","pairing_code":"123-456",)"
                          R"("machine_name":"PLAYOUT-PC"})");
  EXPECT_EQ(seen[0].Headers.value("content-type"), "application/json");
  EXPECT_EQ(seen[0].Headers.value("accept"), "application/json");
  EXPECT_EQ(seen[0].Headers.value("user-agent"), "Tarvo Playout Cloud");

  // The reply's padded token and station name are stored trimmed; the status, message and server
  // time are recorded, and the endpoint in s is rewritten without its slash.
  EXPECT_EQ(s.ApiToken, "NEWTOKEN");
  EXPECT_EQ(s.StationName, "Portal Name");
  EXPECT_EQ(s.LastStatus, "Paired");
  EXPECT_EQ(s.LastMessage, "Paired with Studio");
  EXPECT_EQ(s.LastSeenUTC, "2024-05-06T07:08:10Z");
  EXPECT_EQ(s.Endpoint, Web.BaseURL() + "/cloud");
  // The token and status are also saved to the settings file.
  EXPECT_EQ(ReadCloudKey("ApiToken"), "NEWTOKEN");
  EXPECT_EQ(ReadCloudKey("LastStatus"), "Paired");
}

TEST_F(CloudClientTest, APairingThatIsRefusedOrGivesNoTokenFailsAndChangesNothing)
{
  // An ok without a token is no pairing: it fails with a sentence, never as "Paired".
  const struct {
    QByteArray Reply;
    QString Message;
  } cases[] = {
      {R"({"ok":false,"message":"Unknown pairing code"})", "Unknown pairing code"},
      {R"({"ok":true,"message":"Nothing to give","api_token":"  "})",
       "The cloud server answered without an API token. Nothing to give"},
      {R"({"ok":true})", "The cloud server answered without an API token."},
  };
  for (const auto &c : cases) {
    // Routes are cleared so each case's reply replaces the previous one.
    Web.ClearRoutes();
    Web.Answer("POST", "/cloud/api/station/pair.php", 200, c.Reply);
    TCloudSettings s = Settings();
    s.ApiToken.clear();
    // Kept to show that a failed pairing leaves LastStatus as it was.
    const TCloudSettings before = s;
    TCloudResult r;
    EXPECT_FALSE(CloudPairStation(s, r)) << c.Reply.constData();
    EXPECT_FALSE(r.OK);
    // A blank token counts as none; the server's message follows the fixed sentence after a blank,
    // and with no message the sentence stands alone.
    EXPECT_EQ(r.Message, c.Message);
    EXPECT_EQ(s.ApiToken, "");
    EXPECT_EQ(s.LastStatus, before.LastStatus);
    // No settings file exists afterwards, so nothing was saved.
    EXPECT_FALSE(QFile::exists(AppSettingsFileName())) << c.Reply.constData();
  }
}

TEST_F(CloudClientTest, HeartbeatReportsTheStationAndRecordsTheOutcome)
{
  Web.Answer("POST", "/cloud/api/station/heartbeat.php", 200,
             R"({"ok":true,"message":"Seen","server_time_utc":"2024-05-06 06:08:09"})");
  TCloudSettings s = Settings();
  TCloudResult r;
  ASSERT_TRUE(CloudSendHeartbeat(s, r)) << r.Message.toStdString();
  ASSERT_EQ(Web.Requests().size(), 1);
  // The body carries the trimmed token and name, the machine name, the fixed clock's time as
  // local_time and the status "online".
  EXPECT_EQ(Web.Requests()[0].Body,
            R"({"station_uuid":"STATION-1","api_token":"tok-secret","station_name":"Studio A","machine_name":"PLAYOUT-PC",)"
            R"("app_version":"Tarvo Playout desktop","local_time":"2024-05-06 07:08:09","status":"online"})");
  EXPECT_EQ(s.LastStatus, "Online");
  EXPECT_EQ(s.LastMessage, "Seen");
  // The reply's server time is saved as LastSeenUTC.
  EXPECT_EQ(ReadCloudKey("LastSeenUTC"), "2024-05-06 06:08:09");

  // A server error page: the status says so and the last good time stays.
  Web.ClearRoutes();
  // A 500 with an HTML page fails on its body, which is not a JSON object; the status Error is
  // saved while LastSeenUTC keeps the last good time.
  Web.Answer("POST", "/cloud/api/station/heartbeat.php", 500, "<html>Internal Server Error</html>", "text/html");
  EXPECT_FALSE(CloudSendHeartbeat(s, r));
  EXPECT_EQ(r.Message, "The cloud server response was not an object.");
  EXPECT_EQ(ReadCloudKey("LastStatus"), "Error");
  EXPECT_EQ(ReadCloudKey("LastMessage"), "The cloud server response was not an object.");
  EXPECT_EQ(ReadCloudKey("LastSeenUTC"), "2024-05-06 06:08:09");

  // No server at all: the transport's own message.
  QTcpServer probe;
  // The probe takes a free local port and closes it, so the endpoint names a port where nothing
  // listens.
  probe.listen(QHostAddress::LocalHost);
  s.Endpoint = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
  probe.close();
  EXPECT_FALSE(CloudSendHeartbeat(s, r));
  // The transport's text is not fixed by the test; it must be non-empty and is saved as
  // LastMessage.
  EXPECT_FALSE(r.Message.isEmpty());
  EXPECT_EQ(ReadCloudKey("LastStatus"), "Error");
  EXPECT_EQ(ReadCloudKey("LastMessage"), r.Message);
}

TEST_F(CloudClientTest, TheTokenNeverTravelsInClearTextOrToAnotherHost)
{
  // Plain http to another machine is refused before anything is sent.
  TCloudSettings s = Settings();
  // The host name cannot resolve, so a request that was really sent would fail with another
  // message; the exact HTTPS-only text shows the refusal came first, for pairing and heartbeat
  // alike.
  s.Endpoint = "http://portal.example.invalid/cloud";
  TCloudResult r;
  EXPECT_FALSE(CloudSendHeartbeat(s, r));
  EXPECT_EQ(r.Message, CLOUD_HTTPS_ONLY_MESSAGE);
  EXPECT_FALSE(CloudPairStation(s, r));
  EXPECT_EQ(r.Message, CLOUD_HTTPS_ONLY_MESSAGE);

  // A redirect to another host is not followed.
  THttpFixtureRoute away;
  away.Path = "/cloud/api/station/heartbeat.php";
  // A followed 307 repeats the POST with its body, token included; the Location points at the
  // fixture's own /collect route, which would answer ok.
  away.Status = 307;
  away.Headers << qMakePair(QStringLiteral("Location"), QStringLiteral("http://localhost:%1/collect").arg(Web.Port()));
  Web.AddRoute(away);
  Web.Answer("", "/collect", 200, R"({"ok":true})");
  s = Settings();
  EXPECT_FALSE(CloudSendHeartbeat(s, r));
  EXPECT_TRUE(r.Message.contains("another host")) << r.Message.toStdString();
  // Only the first path reached the server, so the redirect was not followed.
  EXPECT_EQ(Web.Paths(), QStringList{"/cloud/api/station/heartbeat.php"});
}
