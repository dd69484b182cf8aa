// labels: unit
#include "uTerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <csignal>
#include <gtest/gtest.h>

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
