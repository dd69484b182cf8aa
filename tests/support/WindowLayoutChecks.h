#pragma once
// What a user sees of a window's layout at once: every button and field whole, readable and
// clear of the others, so that each can be reached with the mouse; every text whole or cut
// with "…" and whole in its tooltip (labels, the cells of lists and grids, the texts painted
// on a drawing), and no painted text over another or over a line of its drawing.

#include "TextPaintRecorder.h"
#include "uPaintedLabels.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QImage>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRadioButton>
#include <QRect>
#include <QScrollArea>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QToolTip>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace tarvo::test {

namespace detail {

constexpr int FRAME_ALLOWANCE = 4; // pixels around a control's face

// Buttons (a painted one shows the pointing hand), fields, lists and the texts of labels; what
// lies inside one of them (a combo box's edit, a table's header) belongs to it.
inline bool IsControl(const QWidget *AWidget)
{
  if (const auto *label = qobject_cast<const QLabel *>(AWidget))
    return !label->text().isEmpty();
  if (AWidget->testAttribute(Qt::WA_SetCursor) && AWidget->cursor().shape() == Qt::PointingHandCursor)
    return true;
  return qobject_cast<const QAbstractButton *>(AWidget) || qobject_cast<const QLineEdit *>(AWidget) ||
         qobject_cast<const QComboBox *>(AWidget) || qobject_cast<const QAbstractSpinBox *>(AWidget) ||
         qobject_cast<const QAbstractScrollArea *>(AWidget);
}

// The content widget of a scroll area: what lies in it is reached by scrolling.
inline bool IsScrolledContent(const QWidget *AWidget)
{
  const QWidget *viewport = AWidget->parentWidget();
  const auto *area = viewport ? qobject_cast<const QScrollArea *>(viewport->parentWidget()) : nullptr;
  return area != nullptr && area->widget() == AWidget;
}

inline QString ControlName(const QWidget *AWidget)
{
  QString text;
  if (const auto *button = qobject_cast<const QAbstractButton *>(AWidget))
    text = button->text();
  else if (const auto *label = qobject_cast<const QLabel *>(AWidget))
    text = label->text();
  else if (const auto *edit = qobject_cast<const QLineEdit *>(AWidget))
    text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
  else if (const auto *combo = qobject_cast<const QComboBox *>(AWidget))
    text = combo->currentText();
  QString kind = QString::fromLatin1(AWidget->metaObject()->className());
  if (!AWidget->objectName().isEmpty())
    kind += QLatin1Char(' ') + AWidget->objectName();
  if (text.isEmpty()) {
    const QRect at(AWidget->mapTo(AWidget->window(), QPoint(0, 0)), AWidget->size());
    return kind + QStringLiteral(" at %1,%2 %3x%4").arg(at.x()).arg(at.y()).arg(at.width()).arg(at.height());
  }
  return kind + QStringLiteral(" \"") + text.left(40) + QStringLiteral("\"");
}

// Where a control draws: a label only where the ink of its text lies (its lines when they
// wrap), anything else its whole rectangle.
inline QRect DrawnRect(const QWidget *AWidget)
{
  const auto *label = qobject_cast<const QLabel *>(AWidget);
  if (label == nullptr)
    return AWidget->rect();
  const QRect inside = label->contentsRect();
  const QFontMetrics metrics = label->fontMetrics();
  int flags = static_cast<int>(label->alignment());
  if (label->wordWrap())
    flags |= Qt::TextWordWrap;
  const QRect lines = metrics.boundingRect(inside, flags, label->text());
  if (label->wordWrap() || label->text().contains(QLatin1Char('\n')))
    return lines & inside;
  const QRect ink = metrics.tightBoundingRect(label->text());
  const QPoint baseline(lines.left(), lines.top() + metrics.ascent());
  return ink.translated(baseline) & inside;
}

// A label's text is cut when it needs more room than the label has: wider than a one-line
// label, more lines than a wrapping one holds. A text cut on purpose ends in "…" (it then
// fits) and keeps its whole text in the tooltip. Rich text is laid out by the label itself.
inline QString LabelTextProblem(const QLabel *ALabel)
{
  const QString text = ALabel->text();
  if (text.isEmpty() || ALabel->textFormat() == Qt::RichText ||
      (ALabel->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
    return QString();
  if (text.endsWith(QChar(0x2026)) && ALabel->toolTip().size() <= text.size() - 1)
    return QStringLiteral(" ends in \"…\" without its whole text in the tooltip");
  const QRect inside = ALabel->contentsRect();
  const QFontMetrics metrics = ALabel->fontMetrics();
  if (ALabel->wordWrap()) {
    const QRect needed = metrics.boundingRect(QRect(0, 0, inside.width(), 1 << 20),
                                              static_cast<int>(ALabel->alignment()) | Qt::TextWordWrap, text);
    // Too many lines, or a word too long for a line.
    return needed.height() > inside.height() || needed.width() > inside.width()
               ? QStringLiteral(" is cut without \"…\"")
               : QString();
  }
  for (const QString &line : text.split(QLatin1Char('\n')))
    if (metrics.horizontalAdvance(line) > inside.width())
      return QStringLiteral(" is cut without \"…\"");
  return QString();
}

// A push button is whole when its caption fits; a check box or radio button when its box
// and caption do.
inline bool CaptionFits(const QWidget *AWidget)
{
  if (const auto *button = qobject_cast<const QPushButton *>(AWidget))
    return button->width() >= button->fontMetrics().horizontalAdvance(button->text()) + 8;
  if (qobject_cast<const QCheckBox *>(AWidget) || qobject_cast<const QRadioButton *>(AWidget))
    return AWidget->width() >= AWidget->sizeHint().width();
  return true;
}

// A spin box (a date, time or number field) with buttons shows its up and down arrows: each
// button holds a few pixels that stand out from its face.
inline bool ArrowsShown(QAbstractSpinBox *ABox)
{
  // A date field with a calendar drops its calendar down from one arrow, as a list does.
  const auto *dates = qobject_cast<const QDateTimeEdit *>(ABox);
  if (ABox->buttonSymbols() == QAbstractSpinBox::NoButtons || (dates != nullptr && dates->calendarPopup()))
    return true;
  QStyleOptionSpinBox option;
  option.initFrom(ABox);
  option.buttonSymbols = ABox->buttonSymbols();
  option.frame = ABox->hasFrame();
  option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField | QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
  const QImage image = ABox->grab().toImage();
  const auto gray = [](QRgb APixel) { return qGray(APixel); };
  for (const QStyle::SubControl button : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
    // Inside the button's edges, which are lines of the frame.
    const QRect face =
        ABox->style()->subControlRect(QStyle::CC_SpinBox, &option, button, ABox).adjusted(2, 1, -2, -1) & image.rect();
    if (face.isEmpty())
      return false;
    // The face is the button's most common shade; the arrow is what differs from it clearly
    // (a greyed arrow, at the end of the range, too).
    QMap<int, int> shades;
    for (int y = face.top(); y <= face.bottom(); ++y)
      for (int x = face.left(); x <= face.right(); ++x)
        ++shades[gray(image.pixel(x, y))];
    int faceShade = 0;
    for (auto it = shades.cbegin(); it != shades.cend(); ++it)
      if (it.value() > shades.value(faceShade))
        faceShade = it.key();
    int ink = 0;
    for (auto it = shades.cbegin(); it != shades.cend(); ++it)
      if (std::abs(it.key() - faceShade) >= 32)
        ink += it.value();
    if (ink < 4)
      return false;
  }
  return true;
}

constexpr QChar ELLIPSIS(0x2026);

// The tooltip AWidget shows at APoint (empty for none).
inline QString ToolTipShownAt(QWidget *AWidget, QPoint APoint)
{
  QToolTip::hideText();
  QHelpEvent help(QEvent::ToolTip, APoint, AWidget->mapToGlobal(APoint));
  QApplication::sendEvent(AWidget, &help);
  const QString text = QToolTip::isVisible() ? QToolTip::text() : QString();
  QToolTip::hideText();
  return text;
}

// A text cut with "…" must show its beginning, whole, in the tooltip.
inline bool ToolTipHoldsCutText(const QString &AToolTip, const QString &ACut)
{
  return !AToolTip.isEmpty() && AToolTip.contains(ACut.chopped(1)) && AToolTip.size() >= ACut.size();
}

// The texts painted in the visible cells of a list or grid: each within its cell, or cut
// with "…" and whole in the cell's tooltip.
inline QStringList CellTextProblems(QAbstractItemView *AView, const QString &AName)
{
  QStringList problems;
  QWidget *viewport = AView->viewport();
  TTextPaintRecorder recorder(viewport->size(), viewport);
  viewport->render(&recorder);
  for (const TPaintedText &text : recorder.Texts()) {
    const QModelIndex index = AView->indexAt(QPoint(int(text.Rect.left()) + 1, int(text.Rect.center().y())));
    if (!index.isValid())
      continue;
    const QRect cell = AView->visualRect(index);
    const QString where = AName + QStringLiteral(" cell %1,%2 \"").arg(index.row()).arg(index.column()) +
                          text.Text.left(40) + QLatin1Char('"');
    if (text.Rect.right() > cell.right() + 1 || text.Rect.left() < cell.left() - 1)
      problems << where + QStringLiteral(" runs past its cell");
    if (text.Text.endsWith(ELLIPSIS) &&
        !ToolTipHoldsCutText(ToolTipShownAt(viewport, cell.center()), text.Text))
      problems << where + QStringLiteral(" is cut without its whole text in the tooltip");
  }
  return problems;
}

// Inside ARect of AImage, pixels that are neither the background (the shade most common
// there) nor a blend of it with AInk, the colour of the text: a line or a waveform drawn
// across the text.
inline int ForeignPixels(const QImage &AImage, const QRect &ARect, const QColor &AInk)
{
  const QRect area = ARect & AImage.rect();
  QMap<QRgb, int> shades;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      ++shades[AImage.pixel(x, y) & 0xFFFFFF];
  QRgb background = 0;
  for (auto it = shades.cbegin(); it != shades.cend(); ++it)
    if (it.value() > shades.value(background))
      background = it.key();
  const double b[3] = {double(qRed(background)), double(qGreen(background)), double(qBlue(background))};
  const double d[3] = {AInk.red() - b[0], AInk.green() - b[1], AInk.blue() - b[2]};
  const double length2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  int foreign = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb pixel = AImage.pixel(x, y);
      const double p[3] = {qRed(pixel) - b[0], qGreen(pixel) - b[1], qBlue(pixel) - b[2]};
      const double t = length2 > 0 ? std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / length2, 0.0, 1.0) : 0.0;
      for (int c = 0; c < 3; ++c)
        if (std::abs(p[c] - t * d[c]) > 48) {
          ++foreign;
          break;
        }
    }
  return foreign;
}

// A drawing that lays its texts out with TPaintedLabels: what it paints is what its layout
// says, every text inside its band and inside the drawing, none over another or over a line
// of the drawing nor crossed by anything drawn under it, and a text cut with "…" or left out
// whole in the tooltip over its place (a text with a tooltip of its own: that one).
inline QStringList PaintedCaptionProblems(TCaptionedBox *ABox, const QString &AName)
{
  QStringList problems;
  TTextPaintRecorder recorder(ABox->size(), ABox);
  ABox->render(&recorder); // paints, and so lays the texts out anew
  const TPaintedLabels &layout = ABox->PaintedCaptions();
  const QList<TPaintedLabel> &labels = layout.Labels();
  for (const TPaintedText &text : recorder.Texts()) {
    const bool laidOut = std::any_of(labels.cbegin(), labels.cend(), [&text](const TPaintedLabel &ALabel) {
      return ALabel.Shown == text.Text && std::abs(ALabel.Rect.left() - text.Rect.left()) <= 1 &&
             std::abs(ALabel.Rect.top() - text.Rect.top()) <= 1;
    });
    if (!laidOut)
      problems << AName + QStringLiteral(" paints \"") + text.Text + QStringLiteral("\" outside its layout");
  }
  // As painted, whatever the layout knows: no text over another, and none crossed by a
  // vertical line as tall as the text (a mark, a block's edge) that nothing covers since.
  const QList<TPaintedText> &texts = recorder.Texts();
  for (qsizetype i = 0; i < texts.size(); ++i) {
    const QRectF ink = texts[i].Rect.adjusted(0.5, 0.5, -0.5, -0.5);
    for (qsizetype j = 0; j < i; ++j)
      if (ink.intersects(texts[j].Rect.adjusted(0.5, 0.5, -0.5, -0.5)))
        problems << AName + QStringLiteral(" paints \"") + texts[i].Text + QStringLiteral("\" over \"") +
                        texts[j].Text + QLatin1Char('"');
    for (qsizetype l = 0; l < recorder.Lines().size(); ++l)
      if (const QLineF &line = recorder.Lines()[l];
          line.x1() == line.x2() && ink.left() <= line.x1() && line.x1() <= ink.right() &&
          std::min(line.y1(), line.y2()) <= ink.top() && std::max(line.y1(), line.y2()) >= ink.bottom() &&
          !recorder.LineCoveredAt(l, ink))
        problems << AName + QStringLiteral(" paints \"") + texts[i].Text +
                        QStringLiteral("\" over a line at x %1").arg(line.x1());
  }
  // The pixels: what lies under a text (a waveform, a line of any slope) is kept off it.
  QImage picture(ABox->size(), QImage::Format_RGB32);
  picture.fill(Qt::black);
  ABox->render(&picture);
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const TPaintedLabel &label = labels[i];
    const QString name = AName + QStringLiteral(" text \"") + label.Text + QLatin1Char('"');
    const QString wholeText = label.ToolTip.isEmpty() ? label.Text : label.ToolTip;
    if (label.Shown != label.Text || !label.ToolTip.isEmpty()) {
      const QRect place = label.Shown.isEmpty() ? label.Wanted : label.Rect;
      if (!ToolTipShownAt(ABox, place.center()).contains(wholeText))
        problems << name + QStringLiteral(" is cut without its whole text in the tooltip");
    }
    if (label.Shown.isEmpty())
      continue;
    if (label.Shown != label.Text && !label.Shown.endsWith(ELLIPSIS))
      problems << name + QStringLiteral(" is cut without \"…\"");
    if (!label.Band.contains(label.Rect))
      problems << name + QStringLiteral(" leaves its place");
    if (!ABox->rect().contains(label.Rect))
      problems << name + QStringLiteral(" lies outside the drawing");
    else if (const int foreign = ForeignPixels(picture, label.Rect, label.Colour); foreign > 0)
      problems << name + QStringLiteral(" is crossed by %1 pixels of the drawing").arg(foreign);
    for (qsizetype j = 0; j < i; ++j)
      if (!labels[j].Shown.isEmpty() && label.Rect.intersects(labels[j].Rect))
        problems << name + QStringLiteral(" is drawn over \"") + labels[j].Text + QLatin1Char('"');
    for (const QRect &line : layout.Obstacles())
      if (label.Rect.intersects(line))
        problems << name + QStringLiteral(" is drawn over a line at x %1").arg(line.x());
  }
  return problems;
}

inline QStringList ControlsNotFullyVisibleOnce(QWidget *AWindow)
{
  struct TPlaced {
    QString Name;
    QRect Rect;
    const QWidget *Context;
    bool Text; // the ink of a label's text
  };
  // A label's text may reach into the frame and margin around another control's face (the
  // tall glyphs of a large title under a row of buttons), never into the face itself.
  const auto overlap = [](const TPlaced &A, const TPlaced &B) {
    if (A.Text == B.Text)
      return A.Rect.intersects(B.Rect);
    const QRect face = (A.Text ? B.Rect : A.Rect).adjusted(FRAME_ALLOWANCE, FRAME_ALLOWANCE, -FRAME_ALLOWANCE, -FRAME_ALLOWANCE);
    return face.intersects(A.Text ? A.Rect : B.Rect);
  };
  QStringList problems;
  QList<TPlaced> placed;
  for (QWidget *widget : AWindow->findChildren<QWidget *>()) {
    // A window of its own (a tooltip) is no part of this one.
    if (widget->isWindow() || !IsControl(widget) || !widget->isVisibleTo(AWindow))
      continue;
    // Up to the window, or to the content of a scroll area: what an ancestor cuts off is lost.
    QRect at = DrawnRect(widget);
    QRect seen = at;
    const QWidget *context = AWindow;
    bool owned = false;
    for (const QWidget *w = widget; w != AWindow; w = w->parentWidget()) {
      at.translate(w->pos());
      seen.translate(w->pos());
      const QWidget *parent = w->parentWidget();
      if (parent == nullptr)
        break;
      if (parent != AWindow && IsControl(parent) && !qobject_cast<const QScrollArea *>(parent))
        owned = true;
      if (IsScrolledContent(w)) {
        at.translate(-w->pos());
        seen.translate(-w->pos());
        context = w;
        break;
      }
      seen &= parent->rect();
    }
    if (owned || at.isEmpty())
      continue;
    const QString name = ControlName(widget);
    if (seen != at)
      problems << name + QStringLiteral(" lies outside the window");
    if (!CaptionFits(widget))
      problems << name + QStringLiteral(" is narrower than its caption");
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(widget); spin != nullptr && !ArrowsShown(spin))
      problems << name + QStringLiteral(" shows no up and down arrows");
    if (const auto *label = qobject_cast<const QLabel *>(widget))
      if (const QString problem = LabelTextProblem(label); !problem.isEmpty())
        problems << name + problem;
    if (auto *view = qobject_cast<QAbstractItemView *>(widget))
      problems << CellTextProblems(view, name);
    const TPlaced here{name, at, context, qobject_cast<const QLabel *>(widget) != nullptr};
    for (const TPlaced &other : placed)
      if (other.Context == context && overlap(here, other))
        problems << name + QStringLiteral(" overlaps ") + other.Name;
    placed.append(here);
  }
  for (QWidget *widget : AWindow->findChildren<QWidget *>())
    if (auto *box = dynamic_cast<TCaptionedBox *>(widget); box != nullptr && box->isVisibleTo(AWindow) &&
                                                           !box->size().isEmpty()) {
      const QPoint at = box->mapTo(AWindow, QPoint(0, 0));
      problems << PaintedCaptionProblems(box, QStringLiteral("drawing at %1,%2").arg(at.x()).arg(at.y()));
    }
  return problems;
}

} // namespace detail

// The buttons, fields, lists and texts of AWindow that cannot be seen whole: lying partly
// outside the window (a scroll area's content counts as reachable), a button narrower than its
// caption, a label's or a cell's text cut without "…" and its tooltip, two of them
// overlapping, or a text painted on a drawing over another or over a line. Every page of every
// tab control is looked at. Empty when all are whole.
inline QStringList ControlsNotFullyVisible(QWidget *AWindow)
{
  QStringList problems = detail::ControlsNotFullyVisibleOnce(AWindow);
  for (QTabWidget *tabs : AWindow->findChildren<QTabWidget *>()) {
    const int shown = tabs->currentIndex();
    for (int page = 0; page < tabs->count(); ++page) {
      if (page == shown)
        continue;
      tabs->setCurrentIndex(page);
      for (const QString &problem : detail::ControlsNotFullyVisibleOnce(AWindow))
        if (!problems.contains(problem))
          problems << problem;
    }
    tabs->setCurrentIndex(shown);
  }
  return problems;
}

} // namespace tarvo::test
