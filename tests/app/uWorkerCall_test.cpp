// labels: unit asan
// Not in the thread sanitizer pass: results come back through Qt's event queue, whose locks
// the sanitizer cannot see in the uninstrumented Qt library, so it reports the hand-over.
#include "uErrors.h"
#include "uWorkerCall.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

void ProcessEventsUntil(const std::function<bool()> &ADone)
{
  const QDeadlineTimer guard(30000);
  while (!ADone() && !guard.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

TEST(WorkerCall, WorkRunsElsewhereAndItsCompletionBackOnTheOwnersThreadOnlyFromTheEventLoop)
{
  TWorkerCall call;
  std::atomic<bool> workDone{false};
  QThread *workThread = nullptr;
  QThread *doneThread = nullptr;
  ASSERT_TRUE(call.Start(
      [&] {
        workThread = QThread::currentThread();
        workDone = true;
      },
      [&] { doneThread = QThread::currentThread(); }));
  EXPECT_TRUE(call.Busy());
  // A second call waits its turn.
  EXPECT_FALSE(call.Start([] {}, [] {}));
  const QDeadlineTimer guard(30000);
  while (!workDone && !guard.hasExpired())
    QThread::msleep(1);
  // The work has ended, but nothing is applied until the event loop runs.
  EXPECT_TRUE(call.Busy());
  EXPECT_EQ(doneThread, nullptr);
  ProcessEventsUntil([&] { return !call.Busy(); });
  EXPECT_EQ(doneThread, QThread::currentThread());
  EXPECT_NE(workThread, QThread::currentThread());
  EXPECT_FALSE(call.Failure());
}

TEST(WorkerCall, AnExceptionOfTheWorkReachesTheCompletion)
{
  TWorkerCall call;
  QString message;
  call.Start([] { throw ETarvoError("It broke."); },
             [&] {
               try {
                 call.RethrowFailure();
               } catch (const ETarvoError &E) {
                 message = E.Message();
               }
             });
  ProcessEventsUntil([&] { return !call.Busy(); });
  EXPECT_EQ(message, "It broke.");
  // The object is free for the next call.
  bool ran = false;
  EXPECT_TRUE(call.Start([] {}, [&] { ran = true; }));
  ProcessEventsUntil([&] { return !call.Busy(); });
  EXPECT_TRUE(ran);
}

TEST(WorkerCall, DestroyingItWaitsForTheWorkAndDropsTheCompletion)
{
  bool completed = false;
  std::atomic<bool> finished{false};
  {
    TWorkerCall call;
    call.Start(
        [&] {
          QThread::msleep(50);
          finished = true;
        },
        [&] { completed = true; });
  }
  EXPECT_TRUE(finished);
  QCoreApplication::processEvents();
  EXPECT_FALSE(completed);
}
