// labels: gui asan
#include "uLongOperation.h"
#include "uErrors.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;

// The work waits for something only the user-interface thread's timer does, so the call can
// only return if that thread kept handling its events while the window waited.
TEST(LongOperation, TheWindowWaitsDisabledWhileItsTimersRunAndTheWorkRunsElsewhere)
{
  QWidget window;
  window.show();
  std::atomic<bool> timerRan{false};
  bool disabledMeanwhile = false;
  bool closeRefused = false;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    disabledMeanwhile = !window.isEnabled();
    closeRefused = !window.close();
    timerRan.store(true);
  });
  timer.start();

  const std::thread::id uiThread = std::this_thread::get_id();
  std::thread::id workThread;
  RunWhileWindowWaits(&window, [&] {
    workThread = std::this_thread::get_id();
    // Ends the test run (not its verdict) should the events never be handled.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!timerRan.load() && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_TRUE(timerRan.load());
  EXPECT_NE(workThread, uiThread);
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(closeRefused);
  EXPECT_TRUE(window.isEnabled());
  EXPECT_TRUE(window.isVisible());
  EXPECT_TRUE(window.close()); // closes again once the wait is over
}

TEST(LongOperation, AnExceptionOfTheWorkReachesTheCaller)
{
  QWidget window;
  window.setEnabled(false); // stays as it was
  try {
    RunWhileWindowWaits(&window, [] { throw ETarvoError(QStringLiteral("The converter failed.")); });
    FAIL() << "no exception";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("The converter failed."));
  }
  EXPECT_FALSE(window.isEnabled());
  bool ran = false;
  RunWhileWindowWaits(nullptr, [&] { ran = true; });
  EXPECT_TRUE(ran);
}
