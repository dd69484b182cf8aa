/*
 * Implements a QLayout that owns its items in FItems and measures and places them through one
 * routine, Arrange. With APlace false, Arrange only returns the height; heightForWidth, sizeHint
 * and minimumSize all measure this way. setGeometry runs Arrange with placing after the base class
 * has recorded the rectangle. GroupsPerLine picks the count per line from the widest minimum
 * width, so every line divides its room into equal shares.
 */
#include "uWrappingRow.h"

#include <QWidget>
#include <algorithm>

namespace tarvo {

TWrappingRow::TWrappingRow(QWidget *AParent, int AHorizontalSpacing, int AVerticalSpacing)
    : QLayout(AParent), FHorizontalSpacing(AHorizontalSpacing), FVerticalSpacing(AVerticalSpacing)
{
}

TWrappingRow::~TWrappingRow()
{
  // takeAt answers null once the list is empty, which ends the loop; each item taken is deleted
  // here.
  while (QLayoutItem *item = takeAt(0))
    delete item;
}

void TWrappingRow::addItem(QLayoutItem *AItem) { FItems.append(AItem); }

int TWrappingRow::count() const { return static_cast<int>(FItems.size()); }

// QList::value gives null for an index out of range, which QLayout expects from itemAt when
// walking the items.
QLayoutItem *TWrappingRow::itemAt(int AIndex) const { return FItems.value(AIndex); }

QLayoutItem *TWrappingRow::takeAt(int AIndex)
{
  return AIndex >= 0 && AIndex < FItems.size() ? FItems.takeAt(AIndex) : nullptr;
}

Qt::Orientations TWrappingRow::expandingDirections() const { return {}; }

bool TWrappingRow::hasHeightForWidth() const { return true; }

// The rectangle starts at y 0, so the value Arrange returns is the whole height.
int TWrappingRow::heightForWidth(int AWidth) const { return Arrange(QRect(0, 0, AWidth, 0), false); }

int TWrappingRow::WidestMinimum() const
{
  int widest = 0;
  for (const QLayoutItem *item : FItems)
    widest = std::max(widest, item->minimumSize().width());
  return widest;
}

int TWrappingRow::GroupsPerLine(int AWidth) const
{
  const int groups = count();
  if (groups == 0)
    return 0;
  const QMargins margins = contentsMargins();
  const int room = AWidth - margins.left() - margins.right();
  // The max(1, …) keeps the divisor above zero, and the clamp gives at least one group per line
  // even when not one fits. Example: room 480, spacing 6, widest minimum 110 gives 486 / 116 = 4.
  const int fitting = std::clamp((room + FHorizontalSpacing) / std::max(1, WidestMinimum() + FHorizontalSpacing), 1, groups);
  // As few lines as the fitting number needs, the groups spread evenly over them.
  const int lines = (groups + fitting - 1) / fitting;
  // With 5 groups and 4 fitting, lines = 2 and the result is 3, so the lines hold 3 and 2 rather
  // than 4 and 1.
  return (groups + lines - 1) / lines;
}

int TWrappingRow::Arrange(const QRect &ARect, bool APlace) const
{
  const QMargins margins = contentsMargins();
  const int perLine = GroupsPerLine(ARect.width());
  if (perLine == 0)
    return margins.top() + margins.bottom();
  const int room = ARect.width() - margins.left() - margins.right();
  // Room 480, 3 per line, spacing 6: (480 − 12) / 3 = 156 pixels each.
  const int share = (room - (perLine - 1) * FHorizontalSpacing) / perLine;
  int y = ARect.y() + margins.top();
  for (int first = 0; first < count(); first += perLine) {
    const int last = std::min(count(), first + perLine);
    int lineHeight = 0;
    for (int i = first; i < last; ++i)
      lineHeight = std::max(lineHeight, FItems[i]->sizeHint().height());
    int x = ARect.x() + margins.left();
    for (int i = first; i < last; ++i) {
      QLayoutItem *item = FItems[i];
      // The share is cut to the maximum first and then raised to the minimum, so the minimum wins
      // over both.
      const int width = std::max(item->minimumSize().width(), std::min(share, item->maximumSize().width()));
      if (APlace)
        item->setGeometry(QRect(x, y, width, lineHeight));
      x += width + FHorizontalSpacing;
    }
    // Spacing is added only between lines, not after the last.
    y += lineHeight + (last < count() ? FVerticalSpacing : 0);
  }
  // Subtracting ARect.y() turns the bottom edge into a height.
  return y + margins.bottom() - ARect.y();
}

QSize TWrappingRow::sizeHint() const
{
  // All groups on one line at their designed widths.
  const QMargins margins = contentsMargins();
  int width = margins.left() + margins.right() + std::max(0, count() - 1) * FHorizontalSpacing;
  for (const QLayoutItem *item : FItems) {
    const int most = item->maximumSize().width();
    // A maximum of QWIDGETSIZE_MAX means none was set, so the group counts at its hint or its
    // minimum, whichever is larger.
    width += most < QWIDGETSIZE_MAX ? most : std::max(item->sizeHint().width(), item->minimumSize().width());
  }
  return {width, heightForWidth(width)};
}

QSize TWrappingRow::minimumSize() const
{
  const QMargins margins = contentsMargins();
  // At this width (room + spacing) / (widest + spacing) is exactly 1, so every group gets a line
  // of its own.
  const int width = WidestMinimum() + margins.left() + margins.right();
  return {width, heightForWidth(width)};
}

void TWrappingRow::setGeometry(const QRect &ARect)
{
  QLayout::setGeometry(ARect);
  Arrange(ARect, true);
}

} // namespace tarvo
