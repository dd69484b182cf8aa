#include "uScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace tarvo {

namespace {

// Before the window manager has framed a window its frame is unknown: room is kept for a
// title bar and thin borders, in pixels.
const QMargins ASSUMED_FRAME(4, 30, 4, 4);

QMargins FrameAround(const QWidget *AWindow)
{
  if (AWindow->windowFlags().testFlag(Qt::FramelessWindowHint))
    return {};
  if (const QWindow *window = AWindow->windowHandle()) {
    const QMargins frame = window->frameMargins();
    if (!frame.isNull())
      return frame;
  }
  return ASSUMED_FRAME;
}

// A dialog opens on its owner's screen; a window without an owner where it stands.
const QWidget *OwnerWindow(const QWidget *AWindow)
{
  const QWidget *parent = AWindow->parentWidget();
  return parent != nullptr ? parent->window() : nullptr;
}

QRect AvailableArea(const QWidget *AWindow)
{
  const QWidget *owner = OwnerWindow(AWindow);
  const QScreen *screen = owner != nullptr ? owner->screen() : AWindow->screen();
  if (screen == nullptr)
    screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect();
}

void Fit(QWidget *AWindow)
{
  const QSize limit = AvailableWindowSize(AWindow);
  if (limit.isEmpty())
    return;
  AWindow->setMinimumSize(AWindow->minimumSize().boundedTo(limit));
  if (AWindow->isMaximized() || AWindow->isFullScreen())
    return;
  AWindow->resize(AWindow->size().boundedTo(limit));
  // A window placed before keeps its place; one placed by nobody is centred on its owner, or
  // on the screen. Either way, frame and all, it lies within the available area.
  const QRect area = AvailableArea(AWindow);
  QRect outer(AWindow->pos(), AWindow->size().grownBy(FrameAround(AWindow)));
  if (!AWindow->testAttribute(Qt::WA_Moved)) {
    const QWidget *owner = OwnerWindow(AWindow);
    outer.moveCenter(owner != nullptr && owner->isVisible() ? owner->frameGeometry().center() : area.center());
  }
  outer.moveLeft(std::clamp(outer.left(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
  outer.moveTop(std::clamp(outer.top(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  AWindow->move(outer.topLeft());
}

class TScreenFit : public QObject {
public:
  explicit TScreenFit(QWidget *AWindow) : QObject(AWindow), FWindow(AWindow) { AWindow->installEventFilter(this); }

  bool eventFilter(QObject *AWatched, QEvent *AEvent) override
  {
    // The show event comes before the window is mapped; a dialog placed here is not centred
    // again by the toolkit.
    if (AWatched == FWindow && AEvent->type() == QEvent::Show && !AEvent->spontaneous())
      Fit(FWindow);
    return false;
  }

private:
  QWidget *FWindow;
};

} // namespace

QSize AvailableWindowSize(const QWidget *AWindow)
{
  const QRect area = AvailableArea(AWindow);
  if (area.isEmpty())
    return {};
  const QMargins frame = FrameAround(AWindow);
  return area.size().shrunkBy(frame);
}

void HoldChildrenInWidth(QWidget *APanel, int ARightMargin)
{
  int right = 0;
  for (const QWidget *child : APanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!child->isHidden())
      right = std::max(right, child->geometry().right() + 1 + ARightMargin);
  APanel->setMinimumWidth(std::max(APanel->minimumWidth(), right));
}

void FitWindowToScreen(QWidget *AWindow) { new TScreenFit(AWindow); }

} // namespace tarvo
