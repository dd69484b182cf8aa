#pragma once
// A wait for work run on a thread of its own, which a termination signal may end while the
// program starts (see TerminationEndsWaits): the caller either gets the work's end (its
// exception rethrown on the calling thread) or, when the signal ended the wait and the work
// did not end within TERMINATION_GRACE_MS, ETerminating, with the work left behind to end by
// itself. What the work shares with the wait lives on with the work.
//
//   TWorkerWait wait(AWork);
//   wait.WaitUntilEnded(true);  // or run an event loop that AOnEnded quits
//   wait.Finish(true);

#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tarvo {

class TWorkerWait {
public:
  // Starts AWork. AOnEnded (may be empty) runs on the work's thread as soon as the work has
  // ended, unless the wait has finished before; it must not block (it posts, for example an
  // event loop's quit).
  explicit TWorkerWait(std::function<void()> AWork, std::function<void()> AOnEnded = {});
  // A wait that never finished (its caller raised) still awaits the work.
  ~TWorkerWait();
  TWorkerWait(const TWorkerWait &) = delete;
  TWorkerWait &operator=(const TWorkerWait &) = delete;

  // Blocks until the work has ended or, with AEndsOnTermination, a termination signal ends
  // waits.
  void WaitUntilEnded(bool AEndsOnTermination);
  // Ends the wait: from here AOnEnded no longer runs. With AEndsOnTermination and a signal
  // that ends waits, work still running gets the grace, then is left behind and ETerminating
  // raised; else the work is awaited and its exception rethrown. Once only.
  void Finish(bool AEndsOnTermination);

private:
  struct TShared {
    std::mutex Crit;
    std::condition_variable Ended;
    std::function<void()> Work;
    std::function<void()> OnEnded; // emptied when the wait finishes
    bool Done = false;
    std::exception_ptr Failure;
  };
  std::shared_ptr<TShared> FShared;
  std::thread FWorker;
};

} // namespace tarvo
