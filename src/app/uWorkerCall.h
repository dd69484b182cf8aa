#pragma once
// One blocking call on a worker thread, with its completion back on the thread that owns
// the object (the user-interface thread), so the caller never waits and never sees the
// result from another thread.
//
//   FHeartbeat.Start([..] { blocking request; }, [..] { apply the result, log; });
//
// Busy() stays true from Start until the completion has run. The completion runs only from
// that thread's event loop. Destroying the object waits for a running work item to end and
// drops its completion.

#include <QObject>
#include <exception>
#include <functional>
#include <thread>

namespace tarvo {

class TWorkerCall {
public:
  TWorkerCall();
  ~TWorkerCall();
  TWorkerCall(const TWorkerCall &) = delete;
  TWorkerCall &operator=(const TWorkerCall &) = delete;

  // Refused (false) while busy. An exception of AWork is kept: the completion reads it
  // with Failure() (or rethrows it with RethrowFailure()).
  bool Start(std::function<void()> AWork, std::function<void()> ADone);
  bool Busy() const { return FBusy; }
  std::exception_ptr Failure() const { return FFailure; }
  void RethrowFailure() const;

private:
  void Finish();

  QObject FContext; // lives on the owner's thread; the completion is queued to it
  std::thread FThread;
  std::function<void()> FDone;
  std::exception_ptr FFailure;
  bool FBusy = false;
};

} // namespace tarvo
