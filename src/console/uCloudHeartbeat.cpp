#include "uCloudHeartbeat.h"

#include "uCloudClient.h"
#include "uErrors.h"
#include "uHttpClient.h"
#include "uLogger.h"
#include "uTextUtils.h"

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

    const TCloudRequest request = CloudHeartbeatRequest(settings);
    auto result = std::make_shared<TCloudResult>();
    auto ok = std::make_shared<bool>(false);
    FScope = std::make_unique<TCloudRequestScope>();
    FCall.Start([request, result, ok] { *ok = CloudPost(request, *result); },
                [this, result, ok] {
                  FScope.reset();
                  try {
                    // The settings are read again: the dialog may have saved changes while
                    // the request was on its way, and they must not be overwritten.
                    TCloudSettings current;
                    LoadCloudSettings(current);
                    ApplyCloudHeartbeatResult(current, *ok, *result);
                  } catch (const std::exception &E) {
                    LogException(AREA_CLOUD, QStringLiteral("Could not save the cloud status"), &E);
                  }
                  if (*ok)
                    LogInfo(AREA_CLOUD, QStringLiteral("Heartbeat OK: ") + result->Message);
                  else
                    LogWarn(AREA_CLOUD, QStringLiteral("Heartbeat failed: ") + result->Message);
                });
  } catch (const std::exception &E) {
    FScope.reset();
    LogException(AREA_CLOUD, QStringLiteral("Cloud heartbeat"), &E);
  }
}

} // namespace tarvo
