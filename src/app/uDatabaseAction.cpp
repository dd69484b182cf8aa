#include "uDatabaseAction.h"

#include "uErrors.h"

#include <atomic>
#include <mutex>

namespace tarvo {

namespace {

std::atomic<IDatabaseActionWaiter *> GWaiter{nullptr};
// One action's work at a time. While one waits, the event loop runs and may start another (a
// timer, a second window); its work follows the first, in the order they came, as it would
// have on one thread.
std::mutex GActionLock;
// True on a thread while it runs an action's work: an action started there is part of it.
thread_local bool GInAction = false;

class TInActionScope {
public:
  TInActionScope() : FWas(GInAction) { GInAction = true; }
  ~TInActionScope() { GInAction = FWas; }
  TInActionScope(const TInActionScope &) = delete;
  TInActionScope &operator=(const TInActionScope &) = delete;

private:
  bool FWas;
};

} // namespace

TScopedDatabaseActionWaiter::TScopedDatabaseActionWaiter(IDatabaseActionWaiter *AWaiter)
    : FPrevious(GWaiter.exchange(AWaiter))
{
}

TScopedDatabaseActionWaiter::~TScopedDatabaseActionWaiter() { GWaiter.store(FPrevious); }

QString DatabaseActionFailure(const QString &AAction, const QString &ADriverText)
{
  return QStringLiteral("Could not %1: %2").arg(AAction, ADriverText);
}

void RunDatabaseStep(const QString &AAction, bool ANameTheAction, const std::function<void()> &AWork)
{
  if (GInAction) {
    AWork();
    return;
  }
  const auto work = [&AWork] {
    const std::lock_guard<std::mutex> lock(GActionLock);
    const TInActionScope scope;
    AWork();
  };
  try {
    if (IDatabaseActionWaiter *waiter = GWaiter.load())
      waiter->Wait(AAction, work);
    else
      work();
  } catch (const EDatabaseError &E) {
    if (!ANameTheAction)
      throw;
    throw EDatabaseError(DatabaseActionFailure(AAction, E.Message()));
  }
}

} // namespace tarvo
