/*
 * Keeps the station's cloud settings in the application settings file and talks to the cloud
 * portal with JSON POST requests. Pairing exchanges a pairing code for an API token, and a
 * heartbeat reports the station as online. Each exchange runs in three steps: build the request,
 * post it, apply the result. Building and applying read and write the settings on the calling
 * thread; only the post goes through the optional blocking runner. The applied result's status
 * fields are saved to the file at once. A process-wide atomic flag, set and cleared by
 * TCloudRequestScope, answers CloudRequestInProgress.
 */
#include "uCloudClient.h"

#include "uAppPaths.h"
#include "uDateTime.h"
#include "uHttpClient.h"
#include "uIniFile.h"
#include "uPrompter.h"
#include "uTextUtils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUrl>
#include <QUuid>
#include <algorithm>
#include <atomic>

namespace tarvo {

namespace {

const QString SECTION = QStringLiteral("Cloud");
const QString STATUS_NOT_CONNECTED = QStringLiteral("Not connected");

// The flag is atomic so that a read on one thread and a write on another do not race.
std::atomic<bool> GCloudRequestInProgress{false};

QString TrimmedEnv(const char *AName) { return TrimText(qEnvironmentVariable(AName)); }

// Only the first match is replaced, ignoring case; without a match the text comes back unchanged.
QString ReplaceFirstIgnoringCase(const QString &AText, const QString &AFind, const QString &AReplacement)
{
  const qsizetype at = AText.indexOf(AFind, 0, Qt::CaseInsensitive);
  if (at < 0)
    return AText;
  QString result = AText;
  result.replace(at, AFind.size(), AReplacement);
  return result;
}

// Without a runner the work runs directly on the calling thread.
void RunBlocking(const TBlockingRunner &ARunner, const std::function<void()> &AWork)
{
  if (ARunner)
    ARunner(AWork);
  else
    AWork();
}

} // namespace

QString CloudSettingsFileName() { return AppSettingsFileName(); }

// Every field is reset, and a new station ID is generated on each call. The station name comes
// from the environment, then the host name, then fixed text.
void InitCloudSettings(TCloudSettings &ASettings)
{
  ASettings = TCloudSettings();
  ASettings.Endpoint = CLOUD_DEFAULT_ENDPOINT;
  ASettings.StationID = CloudEnsureStationID(QString());
  ASettings.StationName = TrimmedEnv("COMPUTERNAME");
  if (ASettings.StationName.isEmpty())
    ASettings.StationName = TrimText(QSysInfo::machineHostName());
  if (ASettings.StationName.isEmpty())
    ASettings.StationName = QStringLiteral("Tarvo Playout");
  ASettings.SyncIntervalSec = CLOUD_DEFAULT_INTERVAL_SEC;
  ASettings.LastStatus = STATUS_NOT_CONNECTED;
}

// A non-blank ID is kept, trimmed. Otherwise a new UUID is used, in upper case and without braces.
// If the UUID comes out null, 16 hex digits are built from two zero-padded 32-bit system random
// numbers.
QString CloudEnsureStationID(const QString &AExistingID)
{
  const QString existing = TrimText(AExistingID);
  if (!existing.isEmpty())
    return existing;
  const QUuid uuid = QUuid::createUuid();
  if (!uuid.isNull())
    return AsciiUpper(uuid.toString(QUuid::WithoutBraces));
  QRandomGenerator *random = QRandomGenerator::system();
  return AsciiUpper(QStringLiteral("%1%2")
                        .arg(random->generate(), 8, 16, QLatin1Char('0'))
                        .arg(random->generate(), 8, 16, QLatin1Char('0')));
}

// A blank endpoint becomes the default, and each listed older domain is replaced once. Trailing
// slashes are removed so that appended paths starting with '/' join cleanly.
QString NormalizeCloudEndpoint(const QString &AEndpoint)
{
  QString endpoint = TrimText(AEndpoint);
  if (endpoint.isEmpty())
    endpoint = CLOUD_DEFAULT_ENDPOINT;
  endpoint = ReplaceFirstIgnoringCase(endpoint, CLOUD_OLD_DOMAIN_1, CLOUD_DOMAIN);
  endpoint = ReplaceFirstIgnoringCase(endpoint, CLOUD_OLD_DOMAIN_2, CLOUD_DOMAIN);
  while (endpoint.endsWith(QLatin1Char('/')))
    endpoint.chop(1);
  return endpoint;
}

// Starting from the defaults means a missing key keeps its default. A missing station ID gets a
// fresh one, which is written only when the settings are next saved. An interval below the minimum
// is raised to it.
void LoadCloudSettings(TCloudSettings &ASettings)
{
  InitCloudSettings(ASettings);
  const TIniFile ini(CloudSettingsFileName());
  ASettings.Enabled = ini.ReadBool(SECTION, QStringLiteral("Enabled"), ASettings.Enabled);
  ASettings.Endpoint = NormalizeCloudEndpoint(ini.ReadString(SECTION, QStringLiteral("Endpoint"), ASettings.Endpoint));
  ASettings.StationID = CloudEnsureStationID(ini.ReadString(SECTION, QStringLiteral("StationID"), QString()));
  ASettings.StationName = TrimText(ini.ReadString(SECTION, QStringLiteral("StationName"), ASettings.StationName));
  ASettings.PairingCode = TrimText(ini.ReadString(SECTION, QStringLiteral("PairingCode"), QString()));
  ASettings.ApiToken = TrimText(ini.ReadString(SECTION, QStringLiteral("ApiToken"), QString()));
  ASettings.SyncIntervalSec =
      std::max(CLOUD_MIN_INTERVAL_SEC, ini.ReadInteger(SECTION, QStringLiteral("SyncIntervalSec"), ASettings.SyncIntervalSec));
  ASettings.LastStatus = ini.ReadString(SECTION, QStringLiteral("LastStatus"), ASettings.LastStatus);
  ASettings.LastMessage = ini.ReadString(SECTION, QStringLiteral("LastMessage"), QString());
  ASettings.LastSeenUTC = ini.ReadString(SECTION, QStringLiteral("LastSeenUTC"), QString());
}

// The endpoint, station ID and interval are normalised on the way out too, so the file never holds
// a blank endpoint or ID, or an interval below the minimum.
void SaveCloudSettings(const TCloudSettings &ASettings)
{
  TIniFile ini(CloudSettingsFileName());
  ini.WriteBool(SECTION, QStringLiteral("Enabled"), ASettings.Enabled);
  ini.WriteString(SECTION, QStringLiteral("Endpoint"), NormalizeCloudEndpoint(ASettings.Endpoint));
  ini.WriteString(SECTION, QStringLiteral("StationID"), CloudEnsureStationID(ASettings.StationID));
  ini.WriteString(SECTION, QStringLiteral("StationName"), TrimText(ASettings.StationName));
  ini.WriteString(SECTION, QStringLiteral("PairingCode"), TrimText(ASettings.PairingCode));
  ini.WriteString(SECTION, QStringLiteral("ApiToken"), TrimText(ASettings.ApiToken));
  ini.WriteInteger(SECTION, QStringLiteral("SyncIntervalSec"), std::max(CLOUD_MIN_INTERVAL_SEC, ASettings.SyncIntervalSec));
  ini.WriteString(SECTION, QStringLiteral("LastStatus"), ASettings.LastStatus);
  ini.WriteString(SECTION, QStringLiteral("LastMessage"), ASettings.LastMessage);
  ini.WriteString(SECTION, QStringLiteral("LastSeenUTC"), ASettings.LastSeenUTC);
  ini.UpdateFile();
}

bool PostJson(const QString &AURL, const QByteArray &ABody, QByteArray &AResponse, QString &AError)
{
  AResponse.clear();
  AError.clear();
  // The body carries the pairing code or the token, and the reply may carry a token.
  const QUrl url(AURL, QUrl::TolerantMode);
  const bool https = url.scheme().toLower() == QLatin1String("https");
  // Plain http to a web address is refused before any connection, unless the address is loopback.
  if (IsWebAddress(url) && !https && !IsLoopbackURL(url)) {
    AError = CLOUD_HTTPS_ONLY_MESSAGE;
    return false;
  }
  THttpRequest request;
  request.Method = "POST";
  request.URL = AURL;
  request.Body = ABody;
  request.Headers = {"Content-Type: application/json", "Accept: application/json"};
  request.UserAgent = "Tarvo Playout Cloud";
  request.ConnectTimeoutMs = CLOUD_CONNECT_TIMEOUT_MS;
  request.ReadTimeoutMs = CLOUD_READ_TIMEOUT_MS;
  request.SameOriginRedirectsOnly = true;
  THttpResponse response;
  // On a transport failure the error text is that of the HTTP response record, and no body is
  // returned.
  if (!HttpPerform(request, response)) {
    AError = response.Error;
    return false;
  }
  AResponse = response.Body;
  return true;
}

// A reply that is not a JSON object, including an empty or malformed one, gives the not-an-object
// message and false. OK is set only for a real JSON true, so the string "true" counts as false. A
// missing or null message keeps the fallback.
bool ParseCloudResponse(const QByteArray &AResponse, const QString &AFallbackError, TCloudResult &AResult)
{
  AResult = TCloudResult();
  AResult.Message = AFallbackError;
  const QJsonDocument document = QJsonDocument::fromJson(AResponse);
  if (!document.isObject()) {
    AResult.Message = CLOUD_NOT_AN_OBJECT_MESSAGE;
    return false;
  }
  const QJsonObject root = document.object();
  const QJsonValue ok = root.value(QStringLiteral("ok"));
  AResult.OK = ok.isBool() && ok.toBool();
  const QJsonValue message = root.value(QStringLiteral("message"));
  if (!message.isUndefined() && !message.isNull())
    AResult.Message = JsonScalarText(message);
  AResult.ApiToken = JsonScalarText(root.value(QStringLiteral("api_token")));
  AResult.StationName = JsonScalarText(root.value(QStringLiteral("station_name")));
  AResult.ServerTimeUTC = JsonScalarText(root.value(QStringLiteral("server_time_utc")));
  return AResult.OK;
}

// Two environment variables are tried first, then the host name, then fixed text.
QString CloudMachineName()
{
  for (const char *name : {"COMPUTERNAME", "HOSTNAME"}) {
    const QString value = TrimmedEnv(name);
    if (!value.isEmpty())
      return value;
  }
  const QString host = TrimText(QSysInfo::machineHostName());
  return host.isEmpty() ? QStringLiteral("Windows playout machine") : host;
}

bool CloudPost(const QString &AEndpoint, const QString &APath, const TJsonTextMembers &ABody, TCloudResult &AResult)
{
  QByteArray response;
  QString error;
  // After a successful post the fallback error is empty, so a reply without a message leaves the
  // message empty.
  if (PostJson(NormalizeCloudEndpoint(AEndpoint) + APath, JsonObjectText(ABody), response, error))
    return ParseCloudResponse(response, error, AResult);
  AResult = TCloudResult();
  AResult.Message = error;
  return false;
}

bool CloudPost(const TCloudRequest &ARequest, TCloudResult &AResult)
{
  return CloudPost(ARequest.Endpoint, ARequest.Path, ARequest.Body, AResult);
}

// The normalised endpoint and the ensured station ID are written back into the settings, so a
// later save keeps exactly what was sent.
TCloudRequest CloudPairRequest(TCloudSettings &ASettings)
{
  ASettings.Endpoint = NormalizeCloudEndpoint(ASettings.Endpoint);
  ASettings.StationID = CloudEnsureStationID(ASettings.StationID);
  return {ASettings.Endpoint,
          CLOUD_PAIR_PATH,
          {{QStringLiteral("station_uuid"), ASettings.StationID},
           {QStringLiteral("station_name"), TrimText(ASettings.StationName)},
           {QStringLiteral("pairing_code"), TrimText(ASettings.PairingCode)},
           {QStringLiteral("machine_name"), CloudMachineName()}}};
}

// Built the same way as the pairing request, but sending the saved token and the local time
// instead of the pairing code.
TCloudRequest CloudHeartbeatRequest(TCloudSettings &ASettings)
{
  ASettings.Endpoint = NormalizeCloudEndpoint(ASettings.Endpoint);
  ASettings.StationID = CloudEnsureStationID(ASettings.StationID);
  return {ASettings.Endpoint,
          CLOUD_HEARTBEAT_PATH,
          {{QStringLiteral("station_uuid"), ASettings.StationID},
           {QStringLiteral("api_token"), TrimText(ASettings.ApiToken)},
           {QStringLiteral("station_name"), TrimText(ASettings.StationName)},
           {QStringLiteral("machine_name"), CloudMachineName()},
           {QStringLiteral("app_version"), QStringLiteral("Tarvo Playout desktop")},
           {QStringLiteral("local_time"), Now().ToISOText()},
           {QStringLiteral("status"), QStringLiteral("online")}}};
}

// When the post failed, nothing is changed or saved. An OK reply without a token is turned into a
// failure, with the portal's own message appended after the no-token text. On success the token,
// any new station name, the status and the server time are saved.
bool ApplyCloudPairResult(TCloudSettings &ASettings, bool AOK, TCloudResult &AResult)
{
  if (!AOK)
    return false;
  const QString token = TrimText(AResult.ApiToken);
  if (token.isEmpty()) {
    // Without a token the station is not paired, whatever the portal called it.
    AResult.OK = false;
    const QString said = TrimText(AResult.Message);
    AResult.Message = said.isEmpty() ? CLOUD_NO_TOKEN_MESSAGE : CLOUD_NO_TOKEN_MESSAGE + QLatin1Char(' ') + said;
    return false;
  }
  ASettings.ApiToken = token;
  const QString name = TrimText(AResult.StationName);
  if (!name.isEmpty())
    ASettings.StationName = name;
  ASettings.LastStatus = QStringLiteral("Paired");
  ASettings.LastMessage = AResult.Message;
  ASettings.LastSeenUTC = AResult.ServerTimeUTC;
  SaveCloudSettings(ASettings);
  return true;
}

// The status and message are saved whether or not the post succeeded. LastSeenUTC moves only on
// success, so it keeps the last good contact.
bool ApplyCloudHeartbeatResult(TCloudSettings &ASettings, bool AOK, TCloudResult &AResult)
{
  ASettings.LastStatus = AOK ? QStringLiteral("Online") : QStringLiteral("Error");
  ASettings.LastMessage = AResult.Message;
  if (AOK)
    ASettings.LastSeenUTC = AResult.ServerTimeUTC;
  SaveCloudSettings(ASettings);
  return AOK;
}

namespace {

// Prepare on this thread, post through the runner, apply the answer here again.
bool RunCloudSequence(TCloudSettings &ASettings, TCloudResult &AResult, const TBlockingRunner &ARunner,
                      TCloudRequest (*ABuild)(TCloudSettings &), bool (*AApply)(TCloudSettings &, bool, TCloudResult &))
{
  const TCloudRequest request = ABuild(ASettings);
  bool ok = false;
  // The work captures locals by reference and ok is read straight after, so the runner must have
  // run the work to completion by the time it returns.
  RunBlocking(ARunner, [&] { ok = CloudPost(request, AResult); });
  return AApply(ASettings, ok, AResult);
}

} // namespace

bool CloudPairStation(TCloudSettings &ASettings, TCloudResult &AResult, const TBlockingRunner &ARunner)
{
  return RunCloudSequence(ASettings, AResult, ARunner, CloudPairRequest, ApplyCloudPairResult);
}

bool CloudSendHeartbeat(TCloudSettings &ASettings, TCloudResult &AResult, const TBlockingRunner &ARunner)
{
  return RunCloudSequence(ASettings, AResult, ARunner, CloudHeartbeatRequest, ApplyCloudHeartbeatResult);
}

QString CloudPortalURL(const TCloudSettings &ASettings)
{
  QString url = NormalizeCloudEndpoint(ASettings.Endpoint);
  const QString id = TrimText(ASettings.StationID);
  // The station ID is percent-encoded so it is safe as a query parameter value.
  if (!id.isEmpty())
    url += QStringLiteral("/?station=") + QString::fromLatin1(QUrl::toPercentEncoding(id));
  return url;
}

bool OpenCloudPortal(const TCloudSettings &ASettings)
{
  const QString url = CloudPortalURL(ASettings);
  // If no browser opens, the message ends with the URL so the user can open it by hand.
  if (Prompter().OpenUrl(url))
    return true;
  Prompter().ShowMessage(CLOUD_NO_BROWSER_MESSAGE + url);
  return false;
}

bool CloudRequestInProgress() { return GCloudRequestInProgress.load(); }

// The flag is set on construction and cleared on destruction; it holds one flag, not a count of
// open scopes.
TCloudRequestScope::TCloudRequestScope() { GCloudRequestInProgress.store(true); }

TCloudRequestScope::~TCloudRequestScope() { GCloudRequestInProgress.store(false); }

} // namespace tarvo
