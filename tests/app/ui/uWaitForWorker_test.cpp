// labels: gui asan
// Not in the thread sanitizer pass: results come back through Qt's event queue, whose locks
// the sanitizer cannot see in the uninstrumented Qt library, so it reports the hand-over.
#include "uDatabaseAction.h"
#include "uErrors.h"
#include "uWaitForWorker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <mutex>
#include <optional>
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

// The console's database waiter: the work of an action runs on a worker while the dialog in
// front waits, deaf to clicks but not greyed at first; a wait that goes on greys it and shows
// what it waits for with the busy cursor; afterwards everything is as before.
TEST(WaitForWorker, ADatabaseActionWaitsOffTheWindowsThreadAndShowsWhatItWaitsFor)
{
  TWindowDatabaseWaiter waiter;
  const TScopedDatabaseActionWaiter scope(&waiter);
  QDialog dialog;
  auto *button = new QPushButton(QStringLiteral("Save"), &dialog);
  int clicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.show();

  std::atomic<bool> released{false};
  bool greyAtFirst = true;
  QString shown;
  bool greyWhileShown = false;
  QTimer::singleShot(0, [&] {
    greyAtFirst = !dialog.isEnabled();
    // A click on the dialog goes nowhere while it waits.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
  });
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (const auto *sign = dialog.findChild<QLabel *>(WORKING_SIGN_OBJECT_NAME); sign != nullptr && sign->isVisible()) {
      shown = sign->text();
      greyWhileShown = !dialog.isEnabled() && QApplication::overrideCursor() != nullptr;
      released = true;
    }
  });
  poll.start(20);
  QThread *workThread = nullptr;
  const int answer = RunDatabaseAction(QStringLiteral("save the clock"), [&] {
    workThread = QThread::currentThread();
    WaitFor(released);
    return 42;
  });
  poll.stop();
  EXPECT_EQ(answer, 42);
  EXPECT_NE(workThread, QThread::currentThread());
  EXPECT_FALSE(greyAtFirst);
  EXPECT_EQ(clicks, 0);
  EXPECT_EQ(shown, QStringLiteral("Waiting for the database to save the clock\u2026"));
  EXPECT_TRUE(greyWhileShown);
  EXPECT_TRUE(dialog.isEnabled());
  EXPECT_EQ(dialog.findChild<QLabel *>(WORKING_SIGN_OBJECT_NAME), nullptr);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  button->click();
  EXPECT_EQ(clicks, 1);
}

// An action started from the event loop while another waits (a timer, a second window) runs
// its work after the first's, as it would have on one thread, never beside it.
TEST(WaitForWorker, AnActionStartedWhileAnotherWaitsRunsAfterIt)
{
  TWindowDatabaseWaiter waiter;
  const TScopedDatabaseActionWaiter scope(&waiter);
  QWidget window;
  window.show();
  std::mutex steps;
  QStringList order;
  const auto step = [&](const char *AStep) {
    const std::lock_guard<std::mutex> lock(steps);
    order << QString::fromLatin1(AStep);
  };
  QTimer::singleShot(50, [&] {
    RunDatabaseAction(QStringLiteral("load the clocks"), [&] {
      step("second begins");
      step("second ends");
    });
  });
  RunDatabaseAction(QStringLiteral("save the clock"), [&] {
    step("first begins");
    QThread::msleep(300);
    step("first ends");
  });
  QApplication::processEvents();
  EXPECT_EQ(order, (QStringList{"first begins", "first ends", "second begins", "second ends"}));
}

// A database failure is told once, as what became of the outer action, also from an action
// inside another one (which runs in place on the same worker); a validation sentence, and any
// failure of work whose caller shows the driver's text itself, come back as raised. Without a
// waiter the work runs in place.
TEST(WaitForWorker, ADatabaseFailureIsToldOnceInPlainWords)
{
  const auto message = [](const std::function<void()> &AAction) {
    try {
      AAction();
    } catch (const ETarvoError &E) {
      return QString::fromLatin1(E.ClassName()) + QStringLiteral(": ") + E.Message();
    }
    return QString();
  };
  const auto failAtDriver = [] { throw EDatabaseError(QStringLiteral("Lost connection to server")); };
  const auto failValidation = [] { throw ETarvoError(QStringLiteral("Clock name cannot be blank.")); };
  for (const bool withWaiter : {true, false}) {
    SCOPED_TRACE(withWaiter ? "with the console's waiter" : "without a waiter");
    TWindowDatabaseWaiter waiter;
    std::optional<TScopedDatabaseActionWaiter> scope;
    if (withWaiter)
      scope.emplace(&waiter);
    EXPECT_EQ(message([&] { RunDatabaseAction(QStringLiteral("save the clock"), failAtDriver); }),
              QStringLiteral("EDatabaseFailure: The clock was not saved: the station database did not answer. Try again."));
    QThread *inner = nullptr;
    QThread *outer = nullptr;
    EXPECT_EQ(message([&] {
                RunDatabaseAction(QStringLiteral("save the clock"), [&] {
                  outer = QThread::currentThread();
                  RunDatabaseAction(QStringLiteral("load the clocks"), [&] {
                    inner = QThread::currentThread();
                    failAtDriver();
                  });
                });
              }),
              QStringLiteral("EDatabaseFailure: The clock was not saved: the station database did not answer. Try again."));
    EXPECT_EQ(inner, outer);
    EXPECT_EQ(outer == QThread::currentThread(), !withWaiter);
    EXPECT_EQ(message([&] { RunDatabaseAction(QStringLiteral("save the clock"), failValidation); }),
              QStringLiteral("ETarvoError: Clock name cannot be blank."));
    EXPECT_EQ(message([&] { RunDatabaseWork(QStringLiteral("save the advert rule"), failAtDriver); }),
              QStringLiteral("EDatabaseError: Lost connection to server"));
  }
}
