// labels: unit asan
// Not in the thread sanitizer pass: results come back through Qt's event queue, whose locks
// the sanitizer cannot see in the uninstrumented Qt library, so it reports the hand-over.
#include "uBackgroundWork.h"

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
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(BackgroundWork, OneThreadRunsItemsInOrderAndHandsEachResultBackOnTheOwnersThread)
{
  TBackgroundWork work("test-serial");
  QThread *const owner = QThread::currentThread();
  std::vector<int> ran;       // by the workers, one at a time
  QList<int> done;            // on the owner's thread
  std::atomic<bool> workOnOwner{false};
  bool doneElsewhere = false;
  for (int i = 0; i < 20; ++i)
    work.Post(
        [&, i] {
          workOnOwner = workOnOwner || QThread::currentThread() == owner;
          ran.push_back(i);
        },
        [&, i] {
          doneElsewhere = doneElsewhere || QThread::currentThread() != owner;
          done << i;
        });
  EXPECT_EQ(work.Busy(), 20);
  ProcessEventsUntil([&] { return done.size() == 20; });
  ASSERT_EQ(done.size(), 20);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    EXPECT_EQ(done[i], i);
  }
  EXPECT_FALSE(workOnOwner);
  EXPECT_FALSE(doneElsewhere);
  EXPECT_EQ(work.Busy(), 0);
}

TEST(BackgroundWork, AnItemThatThrowsIsDroppedAndGoingAwayWaitsForTheRunningOneOnly)
{
  std::atomic<int> finished{0};
  std::atomic<bool> started{false};
  int completions = 0;
  {
    TBackgroundWork work("test-going");
    work.Post([] { throw std::runtime_error("broken"); }, [&] { ++completions; });
    work.Post(
        [&] {
          started = true;
          QThread::msleep(200);
          ++finished;
        },
        [&] { ++completions; });
    for (int i = 0; i < 5; ++i)
      work.Post([&] { ++finished; }, [&] { ++completions; });
    while (!started)
      QThread::msleep(1);
  }
  // The running item ended before the runner went; the waiting ones never ran, and no
  // completion runs after the runner is gone.
  EXPECT_EQ(finished, 1);
  QCoreApplication::processEvents();
  EXPECT_EQ(completions, 0);
}

TEST(BackgroundWork, SeveralThreadsRunItemsAtOnce)
{
  TBackgroundWork work("test-pool", 3);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  int done = 0;
  for (int i = 0; i < 3; ++i)
    work.Post(
        [&] {
          const int now = ++running;
          most = std::max(most.load(), now);
          // Each waits for the others, which only works when all three run at once.
          const QDeadlineTimer guard(10000);
          while (most < 3 && !guard.hasExpired())
            QThread::msleep(1);
          --running;
        },
        [&] { ++done; });
  ProcessEventsUntil([&] { return done == 3; });
  EXPECT_EQ(most, 3);
}
