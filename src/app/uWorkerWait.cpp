#include "uWorkerWait.h"

#include "uTerminationSignals.h"

#include <chrono>

namespace tarvo {

TWorkerWait::TWorkerWait(std::function<void()> AWork, std::function<void()> AOnEnded)
    : FShared(std::make_shared<TShared>())
{
  FShared->Work = std::move(AWork);
  FShared->OnEnded = std::move(AOnEnded);
  // The thread holds the shared state, so work left behind never touches this object.
  FWorker = std::thread([shared = FShared] {
    std::exception_ptr failure;
    try {
      shared->Work();
    } catch (...) {
      failure = std::current_exception();
    }
    const std::lock_guard<std::mutex> lock(shared->Crit);
    shared->Failure = failure;
    shared->Done = true;
    shared->Ended.notify_all();
    if (shared->OnEnded)
      shared->OnEnded();
  });
}

TWorkerWait::~TWorkerWait()
{
  if (FWorker.joinable())
    FWorker.join();
}

void TWorkerWait::WaitUntilEnded(bool AEndsOnTermination)
{
  std::unique_lock<std::mutex> lock(FShared->Crit);
  // The signal handler can only raise a flag, so the wait looks at it every few milliseconds.
  while (!FShared->Done && !(AEndsOnTermination && TerminationEndsWaits()))
    FShared->Ended.wait_for(lock, std::chrono::milliseconds(10));
}

void TWorkerWait::Finish(bool AEndsOnTermination)
{
  {
    std::unique_lock<std::mutex> lock(FShared->Crit);
    FShared->OnEnded = nullptr;
    if (!FShared->Done && AEndsOnTermination && TerminationEndsWaits() &&
        !FShared->Ended.wait_for(lock, std::chrono::milliseconds(TERMINATION_GRACE_MS),
                                 [this] { return FShared->Done; })) {
      lock.unlock();
      FWorker.detach();
      throw ETerminating();
    }
  }
  FWorker.join();
  if (FShared->Failure)
    std::rethrow_exception(FShared->Failure);
}

} // namespace tarvo
