#include "uToolTipStyle.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace tarvo {

// Black on the usual pale ground: a contrast of about 20:1.
const QString TOOLTIP_STYLE =
    QStringLiteral("QToolTip { color: #000000; background-color: #FFFFDC; border: 1px solid #767676; padding: 1px; }");

namespace {

class TToolTipStyleFilter : public QObject {
public:
  using QObject::QObject;

  bool eventFilter(QObject *AWatched, QEvent *AEvent) override
  {
    // The tooltip is the only window of its kind; its class is private to Qt.
    if (AEvent->type() != QEvent::Polish && AEvent->type() != QEvent::StyleChange)
      return false;
    auto *widget = qobject_cast<QWidget *>(AWatched);
    if (widget != nullptr && widget->windowType() == Qt::ToolTip && widget->inherits("QTipLabel") &&
        widget->styleSheet() != TOOLTIP_STYLE)
      widget->setStyleSheet(TOOLTIP_STYLE); // restyles it at once; Qt sizes the tip after this
    return false;
  }
};

} // namespace

void UseReadableToolTips(QApplication &AApp) { AApp.installEventFilter(new TToolTipStyleFilter(&AApp)); }

} // namespace tarvo
