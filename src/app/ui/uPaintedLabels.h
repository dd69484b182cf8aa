#pragma once
// Texts painted beside the marks of a drawing (a timeline's marker names, a block's caption),
// kept from covering one another: each is placed in turn against those placed before it. One
// that would cover another moves a line down or up within its band; where no line is free it
// is cut with "…" to the room left before the next text, and left out when not even the
// ellipsis fits. Where a text is cut, its whole text is what ToolTipAt gives.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

class QFontMetrics;
class QPainter;

namespace tarvo {

struct TPaintedLabel {
  QString Text;  // whole
  QPoint At;     // wanted top-left corner
  QRect Band;    // the area it may take, moved a line at a time
  QColor Colour;
  QString Shown; // as drawn; empty when left out
  QRect Rect;    // where it is drawn; empty when left out
};

class TPaintedLabels {
public:
  void Clear() { FLabels.clear(); }
  void Add(const QString &AText, QPoint AAt, const QRect &ABand, const QColor &AColour);
  // Places every label in the order added.
  void Place(const QFontMetrics &AMetrics);
  // Draws the placed labels with APainter's font.
  void Paint(QPainter &APainter) const;
  const QList<TPaintedLabel> &Labels() const { return FLabels; }
  // The whole text of a label drawn cut that APoint lies on; else empty.
  QString ToolTipAt(QPoint APoint) const;

private:
  QList<TPaintedLabel> FLabels;
};

} // namespace tarvo
