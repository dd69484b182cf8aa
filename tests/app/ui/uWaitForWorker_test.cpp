// labels: gui asan
// Not in the thread sanitizer pass: results come back through Qt's event queue, whose locks
// the sanitizer cannot see in the uninstrumented Qt library, so it reports the hand-over.
#include "uErrors.h"
#include "uWaitForWorker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// Waits on the worker until the user-interface thread has done its part.
void WaitFor(const std::atomic<bool> &AFlag)
{
  const QDeadlineTimer guard(30000);
  while (!AFlag && !guard.hasExpired())
    QThread::msleep(1);
}

} // namespace

TEST(WaitForWorker, TheWindowWaitsDisabledWithItsCloseRefusedWhileTimersKeepTicking)
{
  QWidget window;
  window.show();
  std::atomic<int> ticks{0};
  QTimer timer;
  timer.setInterval(1);
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start();

  std::atomic<bool> checked{false};
  bool enabledDuring = true;
  bool closedDuring = true;
  QThread *workThread = nullptr;
  QTimer::singleShot(0, [&] {
    enabledDuring = window.isEnabled();
    closedDuring = window.close();
    checked = true;
  });
  RunWhileWindowWaits(&window, [&] {
    workThread = QThread::currentThread();
    WaitFor(checked);
    // The event loop goes on while the work runs.
    const int start = ticks;
    const QDeadlineTimer guard(30000);
    while (ticks < start + 3 && !guard.hasExpired())
      QThread::msleep(1);
  });
  EXPECT_NE(workThread, QThread::currentThread());
  EXPECT_FALSE(enabledDuring);
  EXPECT_FALSE(closedDuring);
  EXPECT_GE(ticks.load(), 3);
  EXPECT_TRUE(window.isEnabled());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.close()); // closes again afterwards
}

TEST(WaitForWorker, TheWorksExceptionReachesTheCallerAndADisabledWindowStaysDisabled)
{
  QWidget window;
  window.setEnabled(false);
  EXPECT_THROW(RunWhileWindowWaits(&window, [] { throw ETarvoError("Failed on the worker."); }), ETarvoError);
  EXPECT_FALSE(window.isEnabled());
  // Without a window the call waits just the same.
  int value = 0;
  RunWhileWindowWaits(nullptr, [&] { value = 7; });
  EXPECT_EQ(value, 7);
}

TEST(WaitForWorker, TheWorkStartsOnlyOnceItsPreconditionHolds)
{
  QWidget window;
  bool ready = false;
  int asked = 0;
  bool readyWhenRun = false;
  QTimer::singleShot(0, [&] { ready = true; });
  RunWhileWindowWaits(&window, [&] { readyWhenRun = ready; }, [&] {
    ++asked;
    return ready;
  });
  EXPECT_TRUE(readyWhenRun);
  EXPECT_GE(asked, 2);
  // Once it said yes it is not asked again: it may take hold of what it waited for.
  const int before = asked;
  ready = true;
  RunWhileWindowWaits(&window, [] {}, [&] {
    ++asked;
    return true;
  });
  EXPECT_EQ(asked, before + 1);
}
