#pragma once
// What a widget or an item delegate paints, recorded instead of drawn: every text run with
// where it stands, every straight line and every filled rectangle, in the order painted, so a
// test learns which texts were painted where (whether one runs past its room, or over another
// or a line not covered since) without reading pixels. Everything else painted is dropped.

#include <QLineF>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>

namespace tarvo::test {

struct TPaintedText {
  QString Text;
  QRectF Rect; // device pixels: from the pen's start, the run's advance wide, its ascent and descent high
};

class TTextPaintRecorder : public QPaintDevice {
public:
  // A device of ASize pixels with the resolution of ALike (a widget on the screen), so texts
  // measure as they do there.
  TTextPaintRecorder(QSize ASize, const QPaintDevice *ALike) : FSize(ASize), FDpiX(ALike->logicalDpiX()), FDpiY(ALike->logicalDpiY()) {}
  ~TTextPaintRecorder() override = default;
  TTextPaintRecorder(const TTextPaintRecorder &) = delete;
  TTextPaintRecorder &operator=(const TTextPaintRecorder &) = delete;

  QPaintEngine *paintEngine() const override { return &FEngine; }
  const QList<TPaintedText> &Texts() const { return FEngine.Texts; }
  // Device pixels.
  const QList<QLineF> &Lines() const { return FEngine.Lines; }
  // True when a rectangle filled after line ALine (an index of Lines) covers AArea: what the
  // line drew there is hidden.
  bool LineCoveredAt(qsizetype ALine, const QRectF &AArea) const
  {
    for (qsizetype i = FEngine.FillsBeforeLine[ALine]; i < FEngine.Fills.size(); ++i)
      if (FEngine.Fills[i].contains(AArea))
        return true;
    return false;
  }

protected:
  int metric(PaintDeviceMetric AMetric) const override
  {
    switch (AMetric) {
    case PdmWidth: return FSize.width();
    case PdmHeight: return FSize.height();
    case PdmWidthMM: return FSize.width() * 254 / (10 * FDpiX);
    case PdmHeightMM: return FSize.height() * 254 / (10 * FDpiY);
    case PdmNumColors: return 1 << 24;
    case PdmDepth: return 32;
    case PdmDpiX:
    case PdmPhysicalDpiX: return FDpiX;
    case PdmDpiY:
    case PdmPhysicalDpiY: return FDpiY;
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
    default: return 0;
    }
  }

private:
  class TEngine : public QPaintEngine {
  public:
    TEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState &) override {}
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
    void drawImage(const QRectF &, const QImage &, const QRectF &, Qt::ImageConversionFlags) override {}
    void drawTiledPixmap(const QRectF &, const QPixmap &, const QPointF &) override {}
    void drawPath(const QPainterPath &) override {}
    void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
    void drawPolygon(const QPoint *, int, PolygonDrawMode) override {}
    void drawLines(const QLineF *ALines, int ACount) override
    {
      for (int i = 0; i < ACount; ++i)
        AddLine(ALines[i]);
    }
    void drawLines(const QLine *ALines, int ACount) override
    {
      for (int i = 0; i < ACount; ++i)
        AddLine(QLineF(ALines[i]));
    }
    void drawRects(const QRectF *ARects, int ACount) override
    {
      if (painter()->brush().style() != Qt::SolidPattern)
        return;
      for (int i = 0; i < ACount; ++i)
        Fills.append(painter()->combinedTransform().mapRect(ARects[i]));
    }
    void drawRects(const QRect *ARects, int ACount) override
    {
      for (int i = 0; i < ACount; ++i) {
        const QRectF rect(ARects[i]);
        drawRects(&rect, 1);
      }
    }
    void AddLine(const QLineF &ALine)
    {
      Lines.append(painter()->combinedTransform().map(ALine));
      FillsBeforeLine.append(Fills.size());
    }
    void drawTextItem(const QPointF &APosition, const QTextItem &AItem) override
    {
      const QRectF run(APosition.x(), APosition.y() - AItem.ascent(), AItem.width(), AItem.ascent() + AItem.descent());
      Texts.append({AItem.text(), painter()->combinedTransform().mapRect(run)});
    }
    Type type() const override { return QPaintEngine::User; }

    QList<TPaintedText> Texts;
    QList<QLineF> Lines;
    QList<qsizetype> FillsBeforeLine; // per line
    QList<QRectF> Fills;
  };

  QSize FSize;
  int FDpiX;
  int FDpiY;
  mutable TEngine FEngine;
};

} // namespace tarvo::test
