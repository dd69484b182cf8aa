#include "uCloudHeartbeat.h"

#include "uCloudClient.h"
#include "uErrors.h"
#include "uHttpClient.h"
#include "uLogger.h"
#include "uTextUtils.h"

#include <QTimer>
#include <algorithm>

namespace tarvo {

namespace {
const QString AREA_CLOUD = QStringLiteral("cloud");
} // namespace

bool CloudHeartbeatDue(const TDateTime &ALast, const TDateTime &ANow, int AIntervalSec)
{
  if (ALast.IsZero())
    return true;
  const std::int64_t elapsed = ALast.SecsTo(ANow);
  return elapsed < 0 || elapsed >= std::max(CLOUD_MIN_INTERVAL_SEC, AIntervalSec);
}

TCloudHeartbeatTimer::TCloudHeartbeatTimer() = default;

TCloudHeartbeatTimer::~TCloudHeartbeatTimer()
{
  // On the way out nobody waits for the portal: the request ends at once and its answer is
  // dropped.
  if (FCall.Busy())
    AbortHttpTransfers();
}

void TCloudHeartbeatTimer::CloudTimerTick()
{
  try {
    if (FCall.Busy() || CloudRequestInProgress())
      return;
    TCloudSettings settings;
    LoadCloudSettings(settings);
    if (!settings.Enabled || TrimText(settings.ApiToken).isEmpty())
      return;
    const TDateTime now = Now();
    if (!CloudHeartbeatDue(FCloudLastHeartbeat, now, settings.SyncIntervalSec))
      return;
    // Set before sending, so a failure also waits a full interval.
    FCloudLastHeartbeat = now;
    Send(settings, [](bool AOK, const QString &AMessage) {
      if (AOK)
        LogInfo(AREA_CLOUD, QStringLiteral("Heartbeat OK: ") + AMessage);
      else
        LogWarn(AREA_CLOUD, QStringLiteral("Heartbeat failed: ") + AMessage);
    });
  } catch (const std::exception &E) {
    FScope.reset();
    LogException(AREA_CLOUD, QStringLiteral("Cloud heartbeat"), &E);
  }
}

void TCloudHeartbeatTimer::SendHeartbeatNow(std::function<void(bool AOK, const QString &AMessage)> ADone)
{
  if (FCall.Busy() || CloudRequestInProgress()) {
    // Another request (the timer's, the settings dialog's) is on its way: this one follows it.
    QTimer::singleShot(50, &FContext, [this, done = std::move(ADone)]() mutable { SendHeartbeatNow(std::move(done)); });
    return;
  }
  try {
    TCloudSettings settings;
    LoadCloudSettings(settings);
    Send(settings, [this, done = std::move(ADone)](bool AOK, const QString &AMessage) {
      if (AOK)
        FCloudLastHeartbeat = Now();
      if (done)
        done(AOK, AMessage);
    });
  } catch (const std::exception &E) {
    FScope.reset();
    LogException(AREA_CLOUD, QStringLiteral("Cloud heartbeat"), &E);
    if (ADone)
      ADone(false, ExceptionMessage(E));
  }
}

void TCloudHeartbeatTimer::Send(TCloudSettings &ASettings, std::function<void(bool AOK, const QString &AMessage)> AAfter)
{
  const TCloudRequest request = CloudHeartbeatRequest(ASettings);
  auto result = std::make_shared<TCloudResult>();
  auto ok = std::make_shared<bool>(false);
  FScope = std::make_unique<TCloudRequestScope>();
  FCall.Start([request, result, ok] { *ok = CloudPost(request, *result); },
              [this, result, ok, after = std::move(AAfter)] {
                FScope.reset();
                try {
                  // The settings are read again: the dialog may have saved changes while the
                  // request was on its way, and they must not be overwritten.
                  TCloudSettings current;
                  LoadCloudSettings(current);
                  ApplyCloudHeartbeatResult(current, *ok, *result);
                } catch (const std::exception &E) {
                  LogException(AREA_CLOUD, QStringLiteral("Could not save the cloud status"), &E);
                }
                if (after)
                  after(*ok, result->Message);
              });
}

} // namespace tarvo
