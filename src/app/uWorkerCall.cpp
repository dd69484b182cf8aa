/*
 * Start runs the work on a new thread, keeps any exception, and queues Finish to the thread
 * FContext lives on. Finish joins the worker, clears the busy flag and then runs the completion.
 */
#include "uWorkerCall.h"

#include <QMetaObject>

namespace tarvo {

TWorkerCall::TWorkerCall() = default;

TWorkerCall::~TWorkerCall()
{
  // The completion queued to FContext goes with it, unrun.
  if (FThread.joinable())
    FThread.join();
}

bool TWorkerCall::Start(std::function<void()> AWork, std::function<void()> ADone)
{
  if (FBusy)
    return false;
  if (FThread.joinable())
    FThread.join();
  FBusy = true;
  FFailure = nullptr;
  FDone = std::move(ADone);
  FThread = std::thread([this, work = std::move(AWork)] {
    try {
      work();
    } catch (...) {
      FFailure = std::current_exception();
    }
    QMetaObject::invokeMethod(&FContext, [this] { Finish(); }, Qt::QueuedConnection);
  });
  return true;
}

void TWorkerCall::Finish()
{
  FThread.join();
  const std::function<void()> done = std::move(FDone);
  FDone = nullptr;
  // The completion is moved out and busy cleared before it runs, so the completion itself may call
  // Start again.
  FBusy = false;
  if (done)
    done();
}

void TWorkerCall::RethrowFailure() const
{
  if (FFailure)
    std::rethrow_exception(FFailure);
}

} // namespace tarvo
