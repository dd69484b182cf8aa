/*
 * Helpers for the console's coloured panels and labels, and the painting of its custom buttons.
 * TPanelButton is a plain QWidget, not a QPushButton. It keeps a caption and a colour, repaints
 * only when one of them changes, and draws itself through GradientButtonPaint in the style its
 * Style callback answers. It runs OnClick when the left button is released inside it.
 */
#include "uConsoleWidgets.h"

#include "uConsoleRoutines.h"
#include "uExceptionGuard.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tarvo {

void SetPanelColor(QWidget *AWidget, unsigned ARgb)
{
  // A plain QWidget does not paint its Window colour unless auto-fill is on, so the palette change
  // alone would show nothing.
  AWidget->setAutoFillBackground(true);
  QPalette pal = AWidget->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(ARgb));
  AWidget->setPalette(pal);
}

QLabel *NewColorLabel(QWidget *AParent, const QString &AText, unsigned ARgb, bool ABold)
{
  auto *label = new QLabel(AText, AParent);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, QColor::fromRgb(ARgb));
  label->setPalette(pal);
  if (ABold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  return label;
}

void GradientButtonPaint(QPainter &APainter, const QRect &ARect, const QColor &AFill, const QString &ACaption,
                         TDisplayStyle AStyle)
{
  const int width = ARect.width();
  const int height = ARect.height();
  APainter.save();
  // The light style draws one vertical line per pixel column and ignores AFill.
  if (AStyle == dsFlashbackLight) {
    for (int x = 0; x < width; ++x) {
      // pos runs from 0 at the left column to 1 at the right: column 50 of 101 gives 0.5. The
      // width check keeps a 1-pixel button from dividing by zero.
      const double pos = width > 1 ? static_cast<double>(x) / (width - 1) : 0.0;
      APainter.setPen(QColor::fromRgb(BlendColor(0xFFD71D, 0xFF1F93, pos)));
      APainter.drawLine(ARect.left() + x, ARect.top(), ARect.left() + x, ARect.bottom());
    }
    APainter.setPen(QColor::fromRgb(0x0ED7FF));
  } else {
    APainter.fillRect(ARect, AFill);
    APainter.setPen(QColor::fromRgb(0x606060));
  }
  APainter.setBrush(Qt::NoBrush);
  // A 1-pixel pen's rectangle reaches one pixel past the right and bottom edges, so the rectangle
  // is shrunk to keep the outline inside ARect.
  APainter.drawRect(ARect.adjusted(0, 0, -1, -1));

  QFont font = APainter.font();
  font.setBold(true);
  APainter.setFont(font);
  APainter.setPen(Qt::white);
  const QFontMetrics metrics(font);
  const int textWidth = metrics.horizontalAdvance(ACaption);
  const int textHeight = metrics.height();
  // The caption is centred but starts at least 4 pixels in. Width 100 with 60-pixel text gives an
  // offset of 20. With 120-pixel text, (100-120)/2 = -10 becomes 4, and the text runs past the
  // right edge.
  const int x = ARect.left() + std::max(4, (width - textWidth) / 2);
  const int y = ARect.top() + std::max(1, (height - textHeight) / 2);
  APainter.drawText(QRect(x, y, textWidth, textHeight), Qt::AlignLeft | Qt::AlignTop, ACaption);
  APainter.restore();
}

TPanelButton::TPanelButton(const QString &ACaption, QWidget *AParent) : QWidget(AParent), FCaption(ACaption)
{
  setCursor(Qt::PointingHandCursor);
  QFont bold = font();
  bold.setBold(true);
  setFont(bold);
}

void TPanelButton::SetCaption(const QString &ACaption)
{
  // An unchanged caption costs no repaint; the same holds for the colour below.
  if (FCaption == ACaption)
    return;
  FCaption = ACaption;
  update();
}

void TPanelButton::SetColor(unsigned ARgb)
{
  const QColor color = QColor::fromRgb(ARgb);
  if (FColor == color)
    return;
  FColor = color;
  update();
}

// FColor starts as an invalid QColor, so until SetColor is called the button paints in the
// widget's palette Window colour.
QColor TPanelButton::Color() const { return FColor.isValid() ? FColor : palette().color(QPalette::Window); }

void TPanelButton::paintEvent(QPaintEvent *)
{
  QPainter painter(this);
  // A button with no Style callback paints in the dark style.
  GradientButtonPaint(painter, rect(), Color(), FCaption, Style ? Style() : dsOriginalDark);
}

void TPanelButton::mouseReleaseEvent(QMouseEvent *AEvent)
{
  // A press that is dragged off the button before release does not click, and neither does any
  // button other than the left one. A button with no OnClick ignores the release.
  if (AEvent->button() != Qt::LeftButton || !rect().contains(AEvent->position().toPoint()) || !OnClick)
    return;
  GuardedCall(QString(), OnClick);
}

} // namespace tarvo
