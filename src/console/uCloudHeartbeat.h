#pragma once
// The console's cloud heartbeat: every tick of its 5-second cloud timer, logged in or not,
// a heartbeat is sent when the station is enabled and paired and the interval has passed.
// The request runs on a worker, so the console never waits for the portal; its answer is
// applied to the settings and the log on the user-interface thread.

#include "uDateTime.h"
#include "uWorkerCall.h"

#include <QObject>
#include <functional>
#include <memory>

namespace tarvo {

class TCloudRequestScope;
struct TCloudSettings;

// A heartbeat is due when none was tried yet, when at least AIntervalSec whole seconds
// (never fewer than 15) have passed since the last try, or when the clock went back past it
// (a change of the clock or the end of summer time must not silence the station).
bool CloudHeartbeatDue(const TDateTime &ALast, const TDateTime &ANow, int AIntervalSec);

class TCloudHeartbeatTimer {
public:
  TCloudHeartbeatTimer();
  ~TCloudHeartbeatTimer();

  // One tick of the cloud timer. Starts at most one heartbeat and never waits for it; does
  // nothing while any cloud request is in progress. Never throws.
  void CloudTimerTick();
  // One heartbeat now, whatever the timer's switch says: sent after any cloud request on its
  // way (one at a time), never waited for. ADone gets whether the portal took it and its
  // message, after the settings have taken the answer. Never throws.
  void SendHeartbeatNow(std::function<void(bool AOK, const QString &AMessage)> ADone);
  // A heartbeat is on its way (its answer not applied yet).
  bool Busy() const { return FCall.Busy(); }

  // The time of the last heartbeat attempt; zero before the first.
  TDateTime LastHeartbeat() const { return FCloudLastHeartbeat; }
  void SetLastHeartbeat(const TDateTime &AWhen) { FCloudLastHeartbeat = AWhen; }

private:
  // Posts the heartbeat of ASettings on the worker; AAfter runs once the answer is applied.
  void Send(TCloudSettings &ASettings, std::function<void(bool AOK, const QString &AMessage)> AAfter);

  TDateTime FCloudLastHeartbeat;
  std::unique_ptr<TCloudRequestScope> FScope;
  QObject FContext; // waits for a cloud request on its way
  TWorkerCall FCall;
};

} // namespace tarvo
