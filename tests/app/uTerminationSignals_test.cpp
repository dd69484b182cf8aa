// labels: unit tsan
#include "uDatabaseAction.h"
#include "uTerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>

using namespace tarvo;

namespace {
bool HandlerIsDefault(int ASignal)
{
  struct sigaction current {};
  sigaction(ASignal, nullptr, &current);
  return current.sa_handler == SIG_DFL;
}
} // namespace

TEST(TerminationSignals, EachSignalRunsTheCallbackFromTheEventLoopAndDefaultsReturnAfterwards)
{
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    QList<int> received;
    {
      const TTerminationSignalWatcher watcher([&](int ASignal) { received << ASignal; });
      EXPECT_FALSE(HandlerIsDefault(sig));
      ASSERT_EQ(std::raise(sig), 0); // the process lives on
      EXPECT_TRUE(received.isEmpty()); // nothing runs inside the signal handler
      // The wait only bounds a broken build; the verdict is whether the callback ran.
      const QDeadlineTimer limit(10000);
      while (received.isEmpty() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(received, QList<int>{sig});
    EXPECT_TRUE(HandlerIsDefault(sig));
  }
}

// While the program starts, a signal ends a wait for database work that does not come back
// (a server that takes the connection and never answers) within the grace, not at the
// work's time-out; work that merely takes a moment is awaited as usual. Afterwards no more
// database work is started.
TEST(TerminationSignals, DuringTheStartASignalEndsAWaitForStuckDatabaseWork)
{
  const TTerminationSignalWatcher watcher([](int) {});
  SetWaitsEndOnTermination(true);
  struct TStuck {
    std::mutex Crit;
    std::condition_variable Released;
    bool Release = false;
  };
  const auto stuck = std::make_shared<TStuck>();
  // Kept alive by the test: the work left behind still runs inside it.
  const auto stuckWork = [stuck] {
    std::unique_lock<std::mutex> lock(stuck->Crit);
    stuck->Released.wait_for(lock, std::chrono::seconds(30), [&] { return stuck->Release; });
  };
  std::thread signaller([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::raise(SIGTERM);
  });
  QElapsedTimer waited;
  waited.start();
  EXPECT_THROW(RunDatabaseAction(QStringLiteral("load the clocks"), stuckWork), ETerminating);
  // Well below the work's own thirty seconds: the grace and a margin for a loaded machine.
  EXPECT_LT(waited.elapsed(), 5000);
  signaller.join();
  EXPECT_THROW(RunDatabaseAction(QStringLiteral("load the shows"), [] {}), ETerminating);
  {
    const std::lock_guard<std::mutex> lock(stuck->Crit);
    stuck->Release = true;
  }
  stuck->Released.notify_all();
  SetWaitsEndOnTermination(false);
  bool ran = false;
  // The work left behind ends and lets go of the database; later work runs again.
  RunDatabaseAction(QStringLiteral("load the shows"), [&ran] { ran = true; });
  EXPECT_TRUE(ran);
}
