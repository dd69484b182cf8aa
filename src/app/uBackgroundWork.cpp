/*
 * Posted work runs either in place or on a pool of threads that take items from FQueue under
 * FCrit. Each completion is sent back through a queued call on FContext, so it runs on the owner's
 * event loop. FBusy counts items from Post until their completion runs. Close stops the workers,
 * drops queued items, and through FClosed turns completions that are still queued into no-ops.
 * PostCatching wraps any runner and passes a failure from the work to the completion through a
 * shared exception_ptr.
 */
#include "uBackgroundWork.h"

#include "uLogger.h"

#include <QMetaObject>
#include <algorithm>
#include <memory>
#include <pthread.h>

namespace tarvo {

void TInPlaceRunner::Post(std::function<void()> AWork, std::function<void()> ADone)
{
  if (AWork)
    AWork();
  if (ADone)
    ADone();
}

TInPlaceRunner &InPlaceRunner()
{
  static TInPlaceRunner runner;
  return runner;
}

void PostCatching(IBackgroundRunner &ARunner, std::function<void()> AWork,
                  std::function<void(const std::exception_ptr &AFailure)> ADone)
{
  // Both lambdas own this pointer, so it lives until the later of the two is destroyed, and the
  // completion reads it only after the work has run.
  auto failure = std::make_shared<std::exception_ptr>();
  ARunner.Post(
      [work = std::move(AWork), failure] {
        try {
          work();
        } catch (...) {
          *failure = std::current_exception();
        }
      },
      [done = std::move(ADone), failure] { done(*failure); });
}

TBackgroundWork::TBackgroundWork(const char *AName, int AThreads) : FName(AName)
{
  // A count of zero or less still gives one thread.
  for (int i = 0; i < std::max(1, AThreads); ++i) {
    // Run starts at once, but every member it uses is declared before FThreads and so is already
    // constructed.
    FThreads.emplace_back([this] { Run(); });
    // Linux allows 15 characters.
    pthread_setname_np(FThreads.back().native_handle(), QByteArray(AName).left(15).constData());
  }
}

TBackgroundWork::~TBackgroundWork() { Close(); }

void TBackgroundWork::Close()
{
  if (FClosed)
    return;
  FClosed = true;
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FStopping = true;
    // Dropped items never run their Done.
    FQueue.clear();
  }
  FWake.notify_all();
  for (std::thread &thread : FThreads)
    thread.join();
  FThreads.clear();
  // Completions that were dropped or are still pending will never decrement FBusy, so it is reset
  // here.
  FBusy = 0;
}

void TBackgroundWork::Post(std::function<void()> AWork, std::function<void()> ADone)
{
  if (FClosed)
    return;
  ++FBusy;
  {
    std::lock_guard<std::mutex> lock(FCrit);
    FQueue.push_back({std::move(AWork), std::move(ADone)});
  }
  FWake.notify_one();
}

void TBackgroundWork::Run()
{
  for (;;) {
    TItem item;
    {
      std::unique_lock<std::mutex> lock(FCrit);
      // The predicate covers spurious wakeups.
      FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
      // Stopping is checked before taking an item, so a worker exits even when items remain.
      if (FStopping)
        return;
      item = std::move(FQueue.front());
      FQueue.pop_front();
    }
    try {
      if (item.Work)
        item.Work();
    } catch (const std::exception &E) {
      // After a failure the completion is still queued, so Done runs whether or not the work
      // threw.
      LogException(QStringLiteral("app"), QStringLiteral("Background work of %1 failed").arg(QLatin1String(FName)), &E);
    } catch (...) {
      LogError(QStringLiteral("app"), QStringLiteral("Background work of %1 failed").arg(QLatin1String(FName)));
    }
    QMetaObject::invokeMethod(
        &FContext,
        [this, done = std::move(item.Done)] {
          // Completions queued before Close are dropped with the runner's closing.
          if (FClosed)
            return;
          // Only the owner's thread decrements FBusy, the same thread that increments it in Post.
          --FBusy;
          if (done)
            done();
        },
        Qt::QueuedConnection);
  }
}

} // namespace tarvo
