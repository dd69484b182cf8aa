#pragma once
// Work that must not hold up the user-interface thread (a database read, a sound file) runs
// on worker threads, and each result comes back on the thread that made the runner, from its
// event loop: the caller never waits and never sees a result from another thread.
//
//   FDatabase.Post([result] { *result = read the rows; },   // a worker thread
//                  [this, result] { show *result; });        // the owner's thread, later
//
// A work item must not throw (a runner logs what escapes and drops it), and reaches what it
// shares with its completion only through what it was given (a shared result), never through
// the caller's objects, which may have changed by the time it runs.

#include <QObject>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {

class IBackgroundRunner {
public:
  virtual ~IBackgroundRunner() = default;
  // AWork runs away from the caller; ADone (may be empty) runs afterwards on the caller's
  // thread.
  virtual void Post(std::function<void()> AWork, std::function<void()> ADone) = 0;
};

// Runs work in place: AWork, then ADone, before Post returns. What a caller does without a
// runner of its own, and what a test uses to see every step at once.
class TInPlaceRunner : public IBackgroundRunner {
public:
  void Post(std::function<void()> AWork, std::function<void()> ADone) override;
};
TInPlaceRunner &InPlaceRunner();

// Posts AWork on ARunner, catching what it throws: ADone gets that failure on the caller's
// thread (null when the work went through).
void PostCatching(IBackgroundRunner &ARunner, std::function<void()> AWork,
                  std::function<void(const std::exception_ptr &AFailure)> ADone);

class TBackgroundWork : public IBackgroundRunner {
public:
  // AThreads work items run at once; with 1 they run one after another in the order posted.
  // AName names the threads (for a debugger and the log).
  explicit TBackgroundWork(const char *AName, int AThreads = 1);
  // Close, then the runner goes.
  ~TBackgroundWork() override;
  TBackgroundWork(const TBackgroundWork &) = delete;
  TBackgroundWork &operator=(const TBackgroundWork &) = delete;

  // After Close, work is dropped unrun.
  void Post(std::function<void()> AWork, std::function<void()> ADone) override;
  // Items posted whose completion has not run yet (owner's thread).
  int Busy() const { return FBusy; }
  // Takes no more work: items not started are dropped, running ones are awaited, and no
  // completion runs any more. Owner's thread; runs once.
  void Close();

private:
  struct TItem {
    std::function<void()> Work;
    std::function<void()> Done;
  };
  void Run();

  const char *FName;
  QObject FContext; // lives on the owner's thread; completions are queued to it
  std::mutex FCrit;
  std::condition_variable FWake;
  std::deque<TItem> FQueue; // guarded by FCrit
  bool FStopping = false;   // guarded by FCrit
  std::vector<std::thread> FThreads;
  int FBusy = 0;
  bool FClosed = false;     // owner's thread
};

} // namespace tarvo
