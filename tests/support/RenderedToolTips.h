#pragma once
// The tooltips a window shows, as drawn: each one is brought up where a user would rest the
// pointer (a widget with a tooltip, the first cell of a list or grid that shows one, a text
// painted on a drawing whose tooltip holds it whole), then the shown tooltip is grabbed and its
// ground and the ink of its text are read from its pixels. Readable means a contrast ratio of
// at least 4.5:1 between the two (relative luminance as web accessibility rules define it).

#include "uPaintedLabels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMap>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvo::test {

struct TRenderedToolTip {
  QString Where; // what showed it
  QString Text;
  QColor Ground; // the most common colour inside its border
  QColor Ink;    // the pixel of its text that stands out most from the ground
  double Contrast = 0;
};

inline double RelativeLuminance(const QColor &AColour)
{
  const auto channel = [](int AValue) {
    const double c = AValue / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(AColour.red()) + 0.7152 * channel(AColour.green()) + 0.0722 * channel(AColour.blue());
}

inline double ContrastRatio(const QColor &A, const QColor &B)
{
  const double a = RelativeLuminance(A);
  const double b = RelativeLuminance(B);
  return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The tooltip on screen now, read from its pixels; none when no tooltip is shown.
inline std::optional<TRenderedToolTip> RenderedToolTip(const QString &AWhere)
{
  QLabel *tip = nullptr;
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (widget->windowType() == Qt::ToolTip && widget->isVisible())
      tip = qobject_cast<QLabel *>(widget);
  if (tip == nullptr || tip->text().isEmpty())
    return std::nullopt;
  const QImage image = tip->grab().toImage();
  // Inside the border, where only the ground and the text are drawn.
  const QRect inside = image.rect().adjusted(2, 2, -2, -2);
  QMap<QRgb, int> shades;
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      ++shades[image.pixel(x, y) & 0xFFFFFF];
  QRgb ground = shades.firstKey();
  for (auto it = shades.cbegin(); it != shades.cend(); ++it)
    if (it.value() > shades.value(ground))
      ground = it.key();
  TRenderedToolTip rendered{AWhere, tip->text(), QColor::fromRgb(ground), QColor::fromRgb(ground), 1};
  for (auto it = shades.cbegin(); it != shades.cend(); ++it) {
    const QColor shade = QColor::fromRgb(it.key());
    if (const double contrast = ContrastRatio(shade, rendered.Ground); contrast > rendered.Contrast) {
      rendered.Ink = shade;
      rendered.Contrast = contrast;
    }
  }
  return rendered;
}

// The tooltip AWidget shows when the pointer rests at APoint, as drawn.
inline std::optional<TRenderedToolTip> ToolTipRenderedAt(QWidget *AWidget, QPoint APoint, const QString &AWhere)
{
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, APoint, AWidget->mapToGlobal(APoint));
  QApplication::sendEvent(AWidget, &help);
  std::optional<TRenderedToolTip> rendered = RenderedToolTip(AWhere);
  QToolTip::hideText();
  return rendered;
}

inline QString WidgetName(const QWidget *AWidget)
{
  QString name = QString::fromLatin1(AWidget->metaObject()->className());
  if (!AWidget->objectName().isEmpty())
    name += QLatin1Char(' ') + AWidget->objectName();
  return name;
}

// Every kind of tooltip AWindow shows, as drawn: that of each widget with one, of the first
// cell of each list or grid that shows one, and of each text painted on a drawing that has one.
inline QList<TRenderedToolTip> ToolTipsRendered(QWidget *AWindow)
{
  QList<TRenderedToolTip> tips;
  const auto add = [&tips](const std::optional<TRenderedToolTip> &ATip) {
    if (ATip)
      tips << *ATip;
  };
  for (QWidget *widget : AWindow->findChildren<QWidget *>()) {
    if (widget->isWindow() || !widget->isVisibleTo(AWindow))
      continue;
    if (!widget->toolTip().isEmpty())
      add(ToolTipRenderedAt(widget, widget->rect().center(), WidgetName(widget)));
    if (auto *view = qobject_cast<QAbstractItemView *>(widget)) {
      QAbstractItemModel *model = view->model();
      bool found = false;
      for (int row = 0; model != nullptr && row < model->rowCount(view->rootIndex()) && !found; ++row)
        for (int column = 0; column < model->columnCount(view->rootIndex()) && !found; ++column) {
          const QRect cell = view->visualRect(model->index(row, column, view->rootIndex()));
          if (!cell.isEmpty() && view->viewport()->rect().contains(cell.center())) {
            const auto tip = ToolTipRenderedAt(view->viewport(), cell.center(),
                                               WidgetName(view) + QStringLiteral(" cell %1,%2").arg(row).arg(column));
            found = tip.has_value();
            add(tip);
          }
        }
    }
    if (auto *box = dynamic_cast<TCaptionedBox *>(widget))
      for (const TPaintedLabel &label : box->PaintedCaptions().Labels())
        if (label.Shown != label.Text || !label.ToolTip.isEmpty())
          add(ToolTipRenderedAt(box, (label.Shown.isEmpty() ? label.Wanted : label.Rect).center(),
                                WidgetName(box) + QStringLiteral(" text \"") + label.Text.left(30) + QLatin1Char('"')));
  }
  return tips;
}

} // namespace tarvo::test
