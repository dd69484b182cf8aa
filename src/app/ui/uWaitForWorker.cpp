#include "uWaitForWorker.h"

#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <exception>
#include <thread>

namespace tarvo {

namespace {

// Refuses the window's close while the work runs.
class TCloseBlocker : public QObject {
public:
  bool eventFilter(QObject *, QEvent *AEvent) override
  {
    if (AEvent->type() == QEvent::Close) {
      AEvent->ignore();
      return true;
    }
    return false;
  }
};

// Restores the window afterwards, also when the work raised.
class TWindowWait {
public:
  explicit TWindowWait(QWidget *AWindow) : FWindow(AWindow)
  {
    if (FWindow == nullptr)
      return;
    FWasEnabled = FWindow->isEnabled();
    FWindow->installEventFilter(&FBlocker);
    FWindow->setEnabled(false);
  }
  ~TWindowWait()
  {
    if (FWindow.isNull())
      return;
    FWindow->removeEventFilter(&FBlocker);
    FWindow->setEnabled(FWasEnabled);
  }

private:
  QPointer<QWidget> FWindow;
  TCloseBlocker FBlocker;
  bool FWasEnabled = true;
};

} // namespace

void RunWhileWindowWaits(QWidget *AWindow, const std::function<void()> &AWork, const std::function<bool()> &AReady)
{
  const TWindowWait wait(AWindow);

  if (AReady && !AReady()) {
    // What the work waits for is released by the event loop (another request's completion),
    // so the loop runs and asks again now and then, until the first "yes".
    bool ready = false;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (!ready && AReady()) {
        ready = true;
        loop.quit();
      }
    });
    poll.start();
    while (!ready)
      if (loop.exec() != 0)
        break; // the application is ending; go on without the event loop
  }

  std::exception_ptr failure;
  QEventLoop loop;
  std::thread worker([&] {
    try {
      AWork();
    } catch (...) {
      failure = std::current_exception();
    }
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // The loop runs until the worker's quit arrives, even when the work was quick, so events
  // posted before the wait are always handled while the window waits. exec() returns at once
  // when the application is ending; the worker is then simply awaited, which its own
  // time-outs bound.
  loop.exec();
  worker.join();
  if (failure)
    std::rethrow_exception(failure);
}

} // namespace tarvo
