#pragma once
// Texts painted on a drawing (a timeline's marker names, a block's caption, a lane's title),
// laid out so that none covers another or a line of the drawing: each is placed in turn
// against the texts placed before it and the lines registered as obstacles.
//
// A text is whole where it can be: beside its mark on its wanted line; else on a free line of
// its band above or below; the name of a line may also stand on the line's other side; else
// further along a line (a line's name only among the names close beside it). Where no place holds it whole it is cut with "…" to the
// largest room it can have, and left out when not even the "…" fits. A text cut or left out
// shows whole in the tooltip over its place (ToolTipAt). The names of lines at one point on
// one wanted line are one text, listed, with every name whole in its tooltip. A text never
// leaves its band, and each stands on a plate of the drawing's background, so nothing drawn
// under it (a waveform) crosses it. The layout is a model: a test reads where every text went
// (Labels, Obstacles) without looking at pixels.

#include <QColor>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>

class QFont;
class QPaintDevice;
class QPainter;

namespace tarvo {

struct TPaintedLabel {
  QString Text;    // whole
  QPoint At;       // wanted top-left corner
  QRect Band;      // the area it may take
  QColor Colour;
  bool Bold = false;
  bool Movable = true; // may move to another line of its band or along its line
  int MarkX = -1;      // the line it names (-1: none): it stands Gap beside it, either side
  int Gap = 0;
  bool LeftFirst = false; // its name stands left of the line where it can
  QString ToolTip;     // shown over its place; empty: its whole Text where it is cut
  QColor Plate;        // painted behind it (invalid: nothing)
  QString Shown;       // as drawn; empty when left out
  QRect Rect;          // where drawn; empty when left out
  QRect Wanted;        // where it would be drawn whole at its wanted corner
};

class TPaintedLabels {
public:
  void Clear();
  // The colour behind the texts added from now on: the background they stand on.
  void SetPlate(const QColor &APlate) { FPlate = APlate; }
  // A caption whose place is fixed (an axis's seconds, a status line): at AAt, cut to ARoom when
  // wider.
  void AddFixed(const QString &AText, QPoint AAt, const QRect &ARoom, const QColor &AColour);
  // A caption wanted at AAt within ABand; it may move to another line or further along.
  void Add(const QString &AText, QPoint AAt, const QRect &ABand, const QColor &AColour, bool ABold = false);
  // The name of the line at AMarkX: AGap pixels to its right at ATop, or as far to its left
  // (ALeftFirst: left where it can, else right). AToolTip, when given, says what the name
  // stands for. The name of a line at the point of one named before, on the same line of the
  // same band, joins that one's text ("IS, IE"), in this one's colour (its line is drawn
  // last), and its tooltip lists each.
  void AddMarkName(const QString &AText, int AMarkX, int AGap, int ATop, const QRect &ABand, const QColor &AColour,
                   bool ALeftFirst = false, const QString &AToolTip = QString());
  // A line (or any area) of the drawing that no text may cover.
  void AddObstacle(const QRect &AArea);
  void AddVerticalLine(int AX, int ATop, int ABottom) { AddObstacle(QRect(AX, ATop, 1, ABottom - ATop + 1)); }

  // Places every text in the order added, measured in AFont (bold where a text is) on ADevice.
  void Place(const QFont &AFont, const QPaintDevice *ADevice);
  // Draws the placed texts with APainter's font (bold where a text is).
  void Paint(QPainter &APainter) const;

  const QList<TPaintedLabel> &Labels() const { return FLabels; }
  const QList<QRect> &Obstacles() const { return FObstacles; }
  // The tooltips of the texts at APoint that have one and the whole texts of those cut or
  // left out there, one a line; else empty.
  QString ToolTipAt(QPoint APoint) const;

private:
  QList<TPaintedLabel> FLabels;
  QList<QRect> FObstacles;
  QColor FPlate;
};

// A widget that paints its texts through a TPaintedLabels: PaintedCaptions is the layout of
// its last paint, and a text cut or left out there shows whole in the tooltip over its place.
class TCaptionedBox : public QWidget {
public:
  using QWidget::QWidget;
  virtual const TPaintedLabels &PaintedCaptions() const = 0;

protected:
  bool event(QEvent *AEvent) override;
};

} // namespace tarvo
