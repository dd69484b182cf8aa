#include "uElidedText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>

namespace tarvo {

namespace {

const QChar ELLIPSIS(0x2026);

// Whether AText laid out as ALabel lays it out (its alignment, word wrap) needs no more room
// than ARoom.
bool FitsInLabel(const QLabel *ALabel, const QRect &ARoom, const QString &AText)
{
  const QRect needed = ALabel->fontMetrics().boundingRect(QRect(0, 0, ARoom.width(), 1 << 20),
                                                          static_cast<int>(ALabel->alignment()) | Qt::TextWordWrap, AText);
  return needed.width() <= ARoom.width() && needed.height() <= ARoom.height();
}

// A word-wrapping label's text in as many lines as the room holds: the longest beginning that
// fits with "…" after it.
QString ElidedToLines(const QLabel *ALabel, const QRect &ARoom, const QString &AText)
{
  if (FitsInLabel(ALabel, ARoom, AText))
    return AText;
  qsizetype fits = 0; // characters known to fit with the ellipsis
  qsizetype tooMany = AText.size();
  while (tooMany - fits > 1) {
    const qsizetype middle = (fits + tooMany) / 2;
    if (FitsInLabel(ALabel, ARoom, AText.left(middle) + ELLIPSIS))
      fits = middle;
    else
      tooMany = middle;
  }
  if (fits == 0 && !FitsInLabel(ALabel, ARoom, QString(ELLIPSIS)))
    return QString();
  return AText.left(fits) + ELLIPSIS;
}

} // namespace

QString ElidedText(const QFontMetrics &AMetrics, const QString &AText, int AWidth)
{
  if (AMetrics.horizontalAdvance(AText) <= AWidth)
    return AText;
  if (AMetrics.horizontalAdvance(ELLIPSIS) > AWidth)
    return QString();
  return AMetrics.elidedText(AText, Qt::ElideRight, AWidth);
}

bool DrawElidedText(QPainter &APainter, const QRect &ARect, int AFlags, const QString &AText)
{
  const QString shown = ElidedText(APainter.fontMetrics(), AText, ARect.width());
  APainter.drawText(ARect, AFlags | Qt::TextSingleLine, shown);
  return shown != AText;
}

void SetElidedText(QLabel *ALabel, const QString &AText)
{
  ALabel->setToolTip(AText);
  const QRect room = ALabel->contentsRect();
  if (ALabel->wordWrap())
    ALabel->setText(ElidedToLines(ALabel, room, AText));
  else
    ALabel->setText(ElidedText(ALabel->fontMetrics(), AText, room.width()));
}

void ElideAgain(QLabel *ALabel)
{
  // A label whose text was set whole (no tooltip yet) is cut from that text.
  SetElidedText(ALabel, ALabel->toolTip().isEmpty() ? ALabel->text() : ALabel->toolTip());
}

bool TElidingDelegate::helpEvent(QHelpEvent *AEvent, QAbstractItemView *AView, const QStyleOptionViewItem &AOption,
                                 const QModelIndex &AIndex)
{
  // A tooltip of the model's own is shown as the model gives it.
  if (AEvent->type() != QEvent::ToolTip || !AIndex.isValid() || AIndex.data(Qt::ToolTipRole).isValid())
    return QStyledItemDelegate::helpEvent(AEvent, AView, AOption, AIndex);
  QStyleOptionViewItem option = AOption;
  initStyleOption(&option, AIndex);
  const QString text = CellText(AIndex);
  if (ElidedText(option.fontMetrics, text, TextRect(option, AIndex).width()) == text) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(AEvent->globalPos(), text, AView->viewport(), AView->visualRect(AIndex));
  }
  return true;
}

QRect TElidingDelegate::TextRect(const QStyleOptionViewItem &AOption, const QModelIndex &) const
{
  const QWidget *widget = AOption.widget;
  QStyle *style = widget != nullptr ? widget->style() : QApplication::style();
  // The style keeps this much room free at either side of an item's text.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  return style->subElementRect(QStyle::SE_ItemViewItemText, &AOption, widget).adjusted(margin, 0, -margin, 0);
}

QString TElidingDelegate::CellText(const QModelIndex &AIndex) const { return AIndex.data(Qt::DisplayRole).toString(); }

void UseElidingDelegate(QAbstractItemView *AView)
{
  AView->setTextElideMode(Qt::ElideRight);
  AView->setItemDelegate(new TElidingDelegate(AView));
}

} // namespace tarvo
