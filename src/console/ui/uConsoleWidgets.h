#pragma once
// Small widgets of the console's panels: plain coloured panels and labels, and the painted
// push-buttons (a panel with a bold white caption, drawn in the colour style of the console: a
// flat colour with a grey outline in the dark style, a yellow-to-pink gradient with a cyan
// outline in the light style, clicked with the left mouse button).

#include "uDisplayStyle.h"
#include "uElidedText.h"

#include <QWidget>
#include <functional>

class QLabel;
class QPainter;

namespace tarvo {

// Fills AWidget's background with ARgb (0xRRGGBB).
void SetPanelColor(QWidget *AWidget, unsigned ARgb);
// A label with text of colour ARgb.
QLabel *NewColorLabel(QWidget *AParent, const QString &AText, unsigned ARgb, bool ABold = false);

// Paints a button of ARect's size: AFill is its own colour (used in the dark style only).
void GradientButtonPaint(QPainter &APainter, const QRect &ARect, const QColor &AFill, const QString &ACaption,
                         TDisplayStyle AStyle);

class TPanelButton : public QWidget {
public:
  TPanelButton(const QString &ACaption, QWidget *AParent);

  QString Caption() const { return FCaption; }
  void SetCaption(const QString &ACaption);
  // 0xRRGGBB; an invalid colour keeps the toolkit's panel colour.
  void SetColor(unsigned ARgb);
  QColor Color() const;

  std::function<void()> OnClick;        // run guarded: its exception is shown
  std::function<TDisplayStyle()> Style; // the console's style; dark without it

protected:
  void paintEvent(QPaintEvent *AEvent) override;
  void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
  QString FCaption;
  QColor FColor;
};

} // namespace tarvo
