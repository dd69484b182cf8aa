#pragma once
// The cloud portal client: a station is paired once with a code from the portal, which
// answers with an API token; from then on the console reports a heartbeat to the portal.
//
// Settings live in the main settings file, section "Cloud". They are read and written on the
// user-interface thread only; the requests themselves (CloudPost, PostJson) touch no settings
// and may run on a worker thread. CloudPairStation and CloudSendHeartbeat run the whole
// sequence (build the body, post, apply the answer, save) and take a runner that decides
// where the blocking post runs.
//
// The token is a secret: it travels only over https (plain http is allowed to this machine
// for tests), a request never follows a redirect to another origin, and it never reaches a
// log line.

#include "uJsonValues.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tarvo {

// The portal's address. The ".example" names never resolve, so a station that was never
// configured cannot send anything anywhere.
inline const QString CLOUD_DEFAULT_ENDPOINT = QStringLiteral("https://portal.tarvo.example/cloud");
inline const QString CLOUD_DOMAIN = QStringLiteral("portal.tarvo.example");
// Earlier names of the portal's domain, rewritten to CLOUD_DOMAIN.
inline const QString CLOUD_OLD_DOMAIN_1 = QStringLiteral("www.tarvoplayout.example");
inline const QString CLOUD_OLD_DOMAIN_2 = QStringLiteral("tarvoplayout.example");

inline const QString CLOUD_PAIR_PATH = QStringLiteral("/api/station/pair.php");
inline const QString CLOUD_HEARTBEAT_PATH = QStringLiteral("/api/station/heartbeat.php");

inline constexpr int CLOUD_MIN_INTERVAL_SEC = 15;
inline constexpr int CLOUD_DEFAULT_INTERVAL_SEC = 60;
inline constexpr int CLOUD_MAX_INTERVAL_SEC = 86400; // seconds: a heartbeat at least once a day
inline constexpr int CLOUD_CONNECT_TIMEOUT_MS = 10000;
inline constexpr int CLOUD_READ_TIMEOUT_MS = 15000;

inline const QString CLOUD_NOT_AN_OBJECT_MESSAGE = QStringLiteral("The cloud server response was not an object.");
inline const QString CLOUD_NO_TOKEN_MESSAGE = QStringLiteral("The cloud server answered without an API token.");
inline const QString CLOUD_NO_BROWSER_MESSAGE =
    QStringLiteral("No web browser could be opened for the cloud portal. Open this address in a browser: ");
inline const QString CLOUD_HTTPS_ONLY_MESSAGE =
    QStringLiteral("The cloud endpoint must be an https address; plain http is allowed only to this computer.");

struct TCloudSettings {
  bool Enabled = false;
  QString Endpoint;
  QString StationID;
  QString StationName;
  QString PairingCode;
  QString ApiToken;
  int SyncIntervalSec = CLOUD_DEFAULT_INTERVAL_SEC;
  QString LastStatus;
  QString LastMessage;
  QString LastSeenUTC;
};

struct TCloudResult {
  bool OK = false;
  QString Message;
  QString ApiToken;
  QString StationName;
  QString ServerTimeUTC;
};

QString CloudSettingsFileName();
void InitCloudSettings(TCloudSettings &ASettings);
// The trimmed id, or a new upper-case GUID without braces (36 characters).
QString CloudEnsureStationID(const QString &AExistingID);
QString NormalizeCloudEndpoint(const QString &AEndpoint);
void LoadCloudSettings(TCloudSettings &ASettings);
// Throws ETarvoError when the file cannot be written.
void SaveCloudSettings(const TCloudSettings &ASettings);

// One JSON POST. True when an answer arrived (whatever its HTTP status): its body is in
// AResponse. False with AError on any failure. Never throws; any thread.
bool PostJson(const QString &AURL, const QByteArray &ABody, QByteArray &AResponse, QString &AError);
// True when the reply is an object whose "ok" is true.
bool ParseCloudResponse(const QByteArray &AResponse, const QString &AFallbackError, TCloudResult &AResult);
QString CloudMachineName();
// POST of ABody to the normalised endpoint + APath, and its reply. Never throws; any thread.
bool CloudPost(const QString &AEndpoint, const QString &APath, const TJsonTextMembers &ABody, TCloudResult &AResult);

// A request prepared on the user-interface thread, to be posted anywhere.
struct TCloudRequest {
  QString Endpoint;
  QString Path;
  TJsonTextMembers Body;
};
// Both normalise the endpoint and ensure the station id in ASettings.
TCloudRequest CloudPairRequest(TCloudSettings &ASettings);
TCloudRequest CloudHeartbeatRequest(TCloudSettings &ASettings);
bool CloudPost(const TCloudRequest &ARequest, TCloudResult &AResult);
// What a reply changes in the settings, then saved (may throw as SaveCloudSettings). Each
// returns whether the request succeeded: a pairing only when the portal said ok and sent a
// token; an ok without a token is turned into a failure with CLOUD_NO_TOKEN_MESSAGE (followed
// by the portal's own message) in AResult and changes nothing.
bool ApplyCloudPairResult(TCloudSettings &ASettings, bool AOK, TCloudResult &AResult);
bool ApplyCloudHeartbeatResult(TCloudSettings &ASettings, bool AOK, TCloudResult &AResult);

// Runs a blocking call; a window passes one that runs it on a worker while it waits. An
// empty runner runs the call in place.
using TBlockingRunner = std::function<void(const std::function<void()> &AWork)>;

bool CloudPairStation(TCloudSettings &ASettings, TCloudResult &AResult, const TBlockingRunner &ARunner = {});
bool CloudSendHeartbeat(TCloudSettings &ASettings, TCloudResult &AResult, const TBlockingRunner &ARunner = {});
QString CloudPortalURL(const TCloudSettings &ASettings);
// Opens the station's portal page in the browser through the prompter; when no browser can
// be started the presenter is told so, with the address. True when a browser was started.
bool OpenCloudPortal(const TCloudSettings &ASettings);

// One cloud request at a time in the whole program. Used on the user-interface thread: a
// request holds the scope from before it starts until its answer has been applied.
bool CloudRequestInProgress();
class TCloudRequestScope {
public:
  TCloudRequestScope();
  ~TCloudRequestScope();
  TCloudRequestScope(const TCloudRequestScope &) = delete;
  TCloudRequestScope &operator=(const TCloudRequestScope &) = delete;
};

} // namespace tarvo
