#include "uWaitForWorker.h"

#include "uWorkerWait.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>

namespace tarvo {

namespace {

bool IsUserInput(QEvent::Type AType)
{
  switch (AType) {
  case QEvent::MouseButtonPress:
  case QEvent::MouseButtonRelease:
  case QEvent::MouseButtonDblClick:
  case QEvent::KeyPress:
  case QEvent::KeyRelease:
  case QEvent::Shortcut:
  case QEvent::ShortcutOverride:
  case QEvent::Wheel:
  case QEvent::ContextMenu:
  case QEvent::TouchBegin:
  case QEvent::TouchUpdate:
  case QEvent::TouchEnd:
  case QEvent::DragEnter:
  case QEvent::DragMove:
  case QEvent::Drop:
    return true;
  default:
    return false;
  }
}

// Refuses the window's close while the work runs and, while the window is not greyed, the
// user's input to it and its controls.
class TInputBlocker : public QObject {
public:
  explicit TInputBlocker(QWidget *AWindow) : FWindow(AWindow) {}
  bool BlockInput = false;

  bool eventFilter(QObject *AReceiver, QEvent *AEvent) override
  {
    if (FWindow.isNull())
      return false;
    if (AEvent->type() == QEvent::Close && AReceiver == FWindow) {
      AEvent->ignore();
      return true;
    }
    if (!BlockInput || !IsUserInput(AEvent->type()) || !AReceiver->isWidgetType())
      return false;
    auto *widget = static_cast<QWidget *>(AReceiver);
    return widget == FWindow || FWindow->isAncestorOf(widget);
  }

private:
  QPointer<QWidget> FWindow;
};

// The window's state while the work runs, restored afterwards, also when the work raised.
class TWindowWait {
public:
  TWindowWait(QWidget *AWindow, const TWaitSigns &ASigns) : FWindow(AWindow), FSigns(ASigns), FBlocker(AWindow)
  {
    if (FWindow == nullptr)
      return;
    // On the application, so the controls' input is seen before they get it.
    QCoreApplication::instance()->installEventFilter(&FBlocker);
    if (FSigns.GreyAtOnce)
      Grey();
    else
      FBlocker.BlockInput = true;
    FSignTimer.setSingleShot(true);
    FSignTimer.setInterval(WORKING_SIGN_DELAY_MS);
    QObject::connect(&FSignTimer, &QTimer::timeout, &FBlocker, [this] { ShowWorking(); });
    FSignTimer.start();
  }
  ~TWindowWait()
  {
    FSignTimer.stop();
    if (FCursorSet)
      QApplication::restoreOverrideCursor();
    delete FSign.data();
    if (FWindow.isNull())
      return;
    QCoreApplication::instance()->removeEventFilter(&FBlocker);
    // Only a window greyed here is given back its state: one enabled meanwhile by the work's
    // own steps (a login shows the console) stays as they left it.
    if (FGreyed)
      FWindow->setEnabled(FWasEnabled);
  }
  TWindowWait(const TWindowWait &) = delete;
  TWindowWait &operator=(const TWindowWait &) = delete;

private:
  void Grey()
  {
    FBlocker.BlockInput = false;
    FWasEnabled = FWindow->isEnabled();
    FWindow->setEnabled(false);
    FGreyed = true;
  }

  void ShowWorking()
  {
    if (FWindow.isNull())
      return;
    Grey();
    auto *sign = new QLabel(FSigns.Working.isEmpty() ? WORKING_SIGN_DEFAULT : FSigns.Working, FWindow);
    sign->setObjectName(WORKING_SIGN_OBJECT_NAME);
    sign->setAlignment(Qt::AlignCenter);
    sign->setWordWrap(true);
    sign->setStyleSheet(QStringLiteral("QLabel { background-color: #303030; color: #FFFFFF; "
                                       "border: 1px solid #808080; padding: 12px; }"));
    sign->setMaximumWidth(std::max(120, FWindow->width() - 40));
    sign->adjustSize();
    sign->move((FWindow->width() - sign->width()) / 2, (FWindow->height() - sign->height()) / 2);
    sign->raise();
    sign->show();
    FSign = sign;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    FCursorSet = true;
  }

  QPointer<QWidget> FWindow;
  TWaitSigns FSigns;
  TInputBlocker FBlocker;
  QTimer FSignTimer;
  QPointer<QLabel> FSign;
  bool FWasEnabled = true;
  bool FGreyed = false;
  bool FCursorSet = false;
};

} // namespace

void RunWhileWindowWaits(QWidget *AWindow, const std::function<void()> &AWork, const std::function<bool()> &AReady,
                         const TWaitSigns &ASigns)
{
  const TWindowWait wait(AWindow, ASigns);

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

  QEventLoop loop;
  TWorkerWait worker(AWork, [&loop] {
    QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  // The loop runs until the worker's quit arrives, even when the work was quick, so events
  // posted before the wait are always handled while the window waits. exec() returns at once
  // when the application is ending; the worker is then awaited, which its own time-outs
  // bound, unless a termination signal ends the start (the signal's handler raises its flag
  // before it wakes the loop that the signal ends).
  loop.exec();
  worker.Finish(ASigns.EndsOnTermination);
}

void TWindowDatabaseWaiter::Wait(const QString &AAction, const std::function<void()> &AWork)
{
  if (QCoreApplication::instance() == nullptr || QThread::currentThread() != QCoreApplication::instance()->thread()) {
    AWork();
    return;
  }
  QWidget *window = QApplication::activeModalWidget();
  if (window == nullptr)
    window = QApplication::activeWindow();
  TWaitSigns signs;
  signs.Working = QStringLiteral("Waiting for the database to %1\u2026").arg(AAction);
  signs.GreyAtOnce = false;
  signs.EndsOnTermination = true;
  RunWhileWindowWaits(window, AWork, {}, signs);
}

} // namespace tarvo
