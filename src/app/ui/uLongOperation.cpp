#include "uLongOperation.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <exception>
#include <thread>

namespace tarvo {

namespace {

// Refuses every close request of the window it watches.
class TCloseRefuser : public QObject {
public:
  bool eventFilter(QObject *, QEvent *AEvent) override
  {
    if (AEvent->type() != QEvent::Close)
      return false;
    AEvent->ignore();
    return true;
  }
};

} // namespace

void RunWhileWindowWaits(QWidget *AWindow, const std::function<void()> &AWork)
{
  QCoreApplication *app = QCoreApplication::instance();
  if (app == nullptr || QThread::currentThread() != app->thread()) {
    AWork();
    return;
  }

  QPointer<QWidget> window = AWindow;
  TCloseRefuser refuser;
  const bool wasEnabled = window != nullptr && window->isEnabled();
  if (window != nullptr) {
    window->installEventFilter(&refuser);
    window->setEnabled(false);
  }

  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      AWork();
    } catch (...) {
      error = std::current_exception();
    }
    done.store(true);
    // Queued, so a quit posted before the loop runs is still seen by it.
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  if (!done.load())
    loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The loop also ends when the application is told to quit; the work is then awaited here.
  worker.join();

  if (window != nullptr) {
    window->removeEventFilter(&refuser);
    if (wasEnabled)
      window->setEnabled(true);
  }
  if (error)
    std::rethrow_exception(error);
}

} // namespace tarvo
