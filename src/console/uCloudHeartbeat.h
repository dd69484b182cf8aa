#pragma once
// The console's cloud heartbeat: every tick of its 5-second cloud timer, logged in or not,
// a heartbeat is sent when the station is enabled and paired and the interval has passed.
// The request runs on a worker, so the console never waits for the portal; its answer is
// applied to the settings and the log on the user-interface thread.

#include "uDateTime.h"
#include "uWorkerCall.h"

#include <memory>

namespace tarvo {

class TCloudRequestScope;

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
  // A heartbeat is on its way (its answer not applied yet).
  bool Busy() const { return FCall.Busy(); }

  // The time of the last heartbeat attempt; zero before the first.
  TDateTime LastHeartbeat() const { return FCloudLastHeartbeat; }
  void SetLastHeartbeat(const TDateTime &AWhen) { FCloudLastHeartbeat = AWhen; }

private:
  TDateTime FCloudLastHeartbeat;
  std::unique_ptr<TCloudRequestScope> FScope;
  TWorkerCall FCall;
};

} // namespace tarvo
