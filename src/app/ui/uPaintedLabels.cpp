#include "uPaintedLabels.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace tarvo {

void TPaintedLabels::Add(const QString &AText, QPoint AAt, const QRect &ABand, const QColor &AColour)
{
  FLabels.append({AText, AAt, ABand, AColour, QString(), QRect()});
}

void TPaintedLabels::Place(const QFontMetrics &AMetrics)
{
  constexpr int GAP = 4; // pixels between two texts on one line
  const int lineHeight = AMetrics.height();
  const int ellipsis = AMetrics.horizontalAdvance(QChar(0x2026)) + 1;
  for (qsizetype i = 0; i < FLabels.size(); ++i) {
    TPaintedLabel &label = FLabels[i];
    label.Shown.clear();
    label.Rect = QRect();
    const QRect band = label.Band;
    const int width = AMetrics.horizontalAdvance(label.Text) + 1;
    // Kept inside the band's right edge where it fits at all.
    const int wantedX = std::max(band.left(), std::min(label.At.x(), band.right() + 1 - width));
    // The wanted line (moved into the band), then the lines below and above it in turn.
    const int wanted = std::max(band.top(), std::min(label.At.y(), band.bottom() + 1 - lineHeight));
    QList<int> tops{wanted};
    for (int step = 1; step <= band.height() / std::max(1, lineHeight) + 1; ++step)
      for (const int top : {wanted + step * lineHeight, wanted - step * lineHeight})
        if (top >= band.top() && top + lineHeight - 1 <= band.bottom())
          tops << top;

    // On the line at ATop, the first x from AX on that no label placed before covers, and the
    // room from there to the next one (or the band's edge).
    const auto freeFrom = [&](int ATop, int AX, bool AShift) -> std::pair<int, int> {
      int x = AX;
      for (bool moved = true; moved;) {
        moved = false;
        for (qsizetype j = 0; j < i; ++j) {
          const QRect &other = FLabels[j].Rect;
          if (!other.isEmpty() && other.top() < ATop + lineHeight && ATop < other.bottom() + 1 &&
              other.left() <= x && x <= other.right() + GAP) {
            if (!AShift)
              return {x, 0};
            x = other.right() + 1 + GAP;
            moved = true;
          }
        }
      }
      int right = band.right() + 1;
      for (qsizetype j = 0; j < i; ++j) {
        const QRect &other = FLabels[j].Rect;
        if (!other.isEmpty() && other.top() < ATop + lineHeight && ATop < other.bottom() + 1 && other.left() > x)
          right = std::min(right, other.left() - GAP);
      }
      return {x, right - x};
    };
    const auto place = [&](int ATop, int AX, const QString &AShown) {
      label.Shown = AShown;
      label.Rect = QRect(AX, ATop, AMetrics.horizontalAdvance(AShown) + 1, lineHeight);
    };
    // Whole beside its mark on some line; else whole further right on some line; else cut to
    // the room on the first line that has room for more than the ellipsis.
    for (const bool shift : {false, true}) {
      for (const int top : tops) {
        const auto [x, room] = freeFrom(top, wantedX, shift);
        if (room >= width) {
          place(top, x, label.Text);
          break;
        }
      }
      if (!label.Shown.isEmpty())
        break;
    }
    if (!label.Shown.isEmpty())
      continue;
    for (const int top : tops) {
      const auto [x, room] = freeFrom(top, wantedX, true);
      if (room >= ellipsis) {
        place(top, x, AMetrics.elidedText(label.Text, Qt::ElideRight, room - 1));
        break;
      }
    }
  }
}

void TPaintedLabels::Paint(QPainter &APainter) const
{
  const int ascent = APainter.fontMetrics().ascent();
  for (const TPaintedLabel &label : FLabels) {
    if (label.Shown.isEmpty())
      continue;
    APainter.setPen(label.Colour);
    APainter.drawText(label.Rect.left(), label.Rect.top() + ascent, label.Shown);
  }
}

QString TPaintedLabels::ToolTipAt(QPoint APoint) const
{
  for (const TPaintedLabel &label : FLabels)
    if (label.Shown != label.Text && label.Rect.contains(APoint))
      return label.Text;
  return QString();
}

} // namespace tarvo
