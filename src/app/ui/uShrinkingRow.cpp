/*
 * Controls are added to a row, which is laid out again on every resize of the panel. Add fixes
 * each control's gap, designed width and least width. Place takes the missing width from the
 * fields in proportion to what each can lose.
 */
#include "uShrinkingRow.h"

#include <QEvent>
#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace tarvo {

// Parented to the panel, so the panel deletes it; the filter makes every resize of the panel reach
// eventFilter.
TShrinkingRow::TShrinkingRow(QWidget *APanel, int ARightMargin) : QObject(APanel), FPanel(APanel), FRightMargin(ARightMargin)
{
  APanel->installEventFilter(this);
}

bool TShrinkingRow::eventFilter(QObject *AWatched, QEvent *AEvent)
{
  if (AWatched == FPanel && AEvent->type() == QEvent::Resize)
    Place(FPanel->width() - FRightMargin);
  // False lets the panel handle its own resize as usual.
  return false;
}

void TShrinkingRow::Add(QWidget *AControl, int AMinimumWidth, QWidget *ACaption)
{
  const QRect at = AControl->geometry();
  // right() is left + width - 1, so + 1 gives the first pixel past the previous control.
  const int previousRight = FItems.isEmpty() ? 0 : FItems.last().Control->geometry().right() + 1;
  int minimum = AMinimumWidth > 0 ? std::min(AMinimumWidth, at.width()) : at.width();
  int captionWidth = 0;
  if (ACaption != nullptr) {
    captionWidth = ACaption->width();
    // A label's caption raises the minimum to its text width plus 4, never past the designed
    // width.
    if (const auto *label = qobject_cast<const QLabel *>(ACaption))
      minimum = std::clamp(label->fontMetrics().horizontalAdvance(label->text()) + 4, minimum, at.width());
  }
  FItems.append({AControl, ACaption, at.left() - previousRight, at.width(), minimum, captionWidth});
  FPanel->setMinimumWidth(std::max(FPanel->minimumWidth(), MinimumRight() + FRightMargin));
}

void TShrinkingRow::Place(int ARight) const
{
  int designedRight = 0;
  int slack = 0;
  for (const TItem &item : FItems) {
    designedRight += item.Gap + item.Width;
    slack += item.Width - item.Minimum;
  }
  // Clamped to the slack, so no field goes below its minimum; with room to spare the lack is 0 and
  // every width stands.
  const int lack = std::clamp(designedRight - ARight, 0, slack);
  int given = 0; // of the lack, taken from the fields so far
  int taken = 0; // of the slack, passed so far
  int x = 0;
  for (const TItem &item : FItems) {
    // Each field gives its share of the lack; the shares are rounded so that they add up.
    taken += item.Width - item.Minimum;
    // With slacks of 40 and 20 and a lack of 30, the first share is 30*40/60 = 20 and the second
    // 30*60/60 - 20 = 10; a button adds nothing to taken, so its share is 0.
    const int share = slack > 0 ? static_cast<int>(static_cast<long long>(lack) * taken / slack) - given : 0;
    given += share;
    const int width = item.Width - share;
    x += item.Gap;
    const QRect at = item.Control->geometry();
    item.Control->setGeometry(x, at.top(), width, at.height());
    if (item.Caption != nullptr)
      item.Caption->setGeometry(x, item.Caption->y(), std::min(item.CaptionWidth, std::max(width, item.Minimum)),
                                item.Caption->height());
    x += width;
  }
}

int TShrinkingRow::MinimumRight() const
{
  int right = 0;
  for (const TItem &item : FItems)
    right += item.Gap + item.Minimum;
  return right;
}

} // namespace tarvo
