#include "uPaintedLabels.h"

#include "uElidedText.h"

#include <QFont>
#include <QHelpEvent>
#include <QToolTip>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace tarvo {

namespace {

constexpr int TEXT_GAP = 4; // pixels kept free between two texts on one line
constexpr int LINE_GAP = 2; // pixels kept free between a text and a line

// What a text may not come near on its line: a text placed before it or an obstacle, with the
// room kept free beside it.
struct TBlocker {
  QRect Rect;
  int Gap;
};

bool OnLine(const QRect &ARect, int ATop, int AHeight) { return ARect.top() < ATop + AHeight && ATop <= ARect.bottom(); }

bool Blocked(const QList<TBlocker> &ABlockers, const QRect &ARect)
{
  return std::any_of(ABlockers.cbegin(), ABlockers.cend(), [&ARect](const TBlocker &ABlocker) {
    return ARect.intersects(ABlocker.Rect.adjusted(-ABlocker.Gap, 0, ABlocker.Gap, 0));
  });
}

// On the line at ATop, the first x from AX on where nothing blocks a text AWidth wide, moving
// past what is in the way; -1 when that leaves the band.
int FreeXFrom(const QList<TBlocker> &ABlockers, const QRect &ABand, int ATop, int AHeight, int AX, int AWidth)
{
  int x = AX;
  for (bool moved = true; moved;) {
    moved = false;
    for (const TBlocker &blocker : ABlockers)
      if (OnLine(blocker.Rect, ATop, AHeight) && QRect(x, ATop, AWidth, AHeight).intersects(blocker.Rect.adjusted(-blocker.Gap, 0, blocker.Gap, 0))) {
        x = blocker.Rect.right() + 1 + blocker.Gap;
        moved = true;
      }
    if (x + AWidth - 1 > ABand.right())
      return -1;
  }
  return x;
}

// The room on the line at ATop from AX rightwards (AToRight) or leftwards up to AX (excluded),
// as far as the band and the nearest blocker allow; empty when a blocker covers AX.
QRect RoomAt(const QList<TBlocker> &ABlockers, const QRect &ABand, int ATop, int AHeight, int AX, bool AToRight)
{
  int left = AToRight ? AX : ABand.left();
  int right = AToRight ? ABand.right() : AX - 1;
  for (const TBlocker &blocker : ABlockers) {
    if (!OnLine(blocker.Rect, ATop, AHeight))
      continue;
    const int from = blocker.Rect.left() - blocker.Gap;
    const int to = blocker.Rect.right() + blocker.Gap;
    if (AToRight) {
      if (from <= AX && AX <= to)
        return QRect();
      if (from > AX)
        right = std::min(right, from - 1);
    } else {
      if (from <= AX - 1 && AX - 1 <= to)
        return QRect();
      if (to < AX - 1)
        left = std::max(left, to + 1);
    }
  }
  left = std::max(left, ABand.left());
  return right >= left ? QRect(left, ATop, right - left + 1, AHeight) : QRect();
}

TPaintedLabel NewLabel(const QString &AText, QPoint AAt, const QRect &ABand, const QColor &AColour)
{
  TPaintedLabel label;
  label.Text = AText;
  label.At = AAt;
  label.Band = ABand;
  label.Colour = AColour;
  return label;
}

// The tooltip line of a line's name: what it stands for, else the name.
QString MarkToolTipLine(const TPaintedLabel &ALabel) { return ALabel.ToolTip.isEmpty() ? ALabel.Text : ALabel.ToolTip; }

} // namespace

void TPaintedLabels::Clear()
{
  FLabels.clear();
  FObstacles.clear();
  FPlate = QColor();
}

void TPaintedLabels::AddFixed(const QString &AText, QPoint AAt, const QRect &ARoom, const QColor &AColour)
{
  TPaintedLabel label = NewLabel(AText, AAt, ARoom, AColour);
  label.Plate = FPlate;
  label.Movable = false;
  FLabels.append(label);
}

void TPaintedLabels::Add(const QString &AText, QPoint AAt, const QRect &ABand, const QColor &AColour, bool ABold)
{
  TPaintedLabel label = NewLabel(AText, AAt, ABand, AColour);
  label.Plate = FPlate;
  label.Bold = ABold;
  FLabels.append(label);
}

void TPaintedLabels::AddMarkName(const QString &AText, int AMarkX, int AGap, int ATop, const QRect &ABand,
                                 const QColor &AColour, bool ALeftFirst, const QString &AToolTip)
{
  TPaintedLabel label = NewLabel(AText, QPoint(AMarkX + AGap, ATop), ABand, AColour);
  label.Plate = FPlate;
  label.MarkX = AMarkX;
  label.Gap = AGap;
  label.LeftFirst = ALeftFirst;
  label.ToolTip = AToolTip;
  // Names of lines at one point would all want the same room; one text lists them.
  for (TPaintedLabel &other : FLabels)
    if (other.MarkX == AMarkX && other.At.y() == ATop && other.Band == ABand) {
      other.ToolTip = MarkToolTipLine(other) + QLatin1Char('\n') + MarkToolTipLine(label);
      other.Text += QStringLiteral(", ") + AText;
      other.Colour = AColour;
      return;
    }
  FLabels.append(label);
}

void TPaintedLabels::AddObstacle(const QRect &AArea) { FObstacles.append(AArea); }

void TPaintedLabels::Place(const QFont &AFont, const QPaintDevice *ADevice)
{
  QFont bold = AFont;
  bold.setBold(true);
  const QFontMetrics plainMetrics(AFont, ADevice);
  const QFontMetrics boldMetrics(bold, ADevice);
  QList<TBlocker> blockers;
  for (const QRect &obstacle : FObstacles)
    blockers.append({obstacle, LINE_GAP});

  for (TPaintedLabel &label : FLabels) {
    const QFontMetrics &metrics = label.Bold ? boldMetrics : plainMetrics;
    const int lineHeight = metrics.height();
    const int width = metrics.horizontalAdvance(label.Text);
    const QRect band = label.Band;
    const bool mark = label.MarkX >= 0;
    label.Shown.clear();
    label.Rect = QRect();

    // The wanted line (moved into the band), then, for a text that may move, the lines below
    // and above it in turn.
    const int wanted = std::max(band.top(), std::min(label.At.y(), band.bottom() + 1 - lineHeight));
    QList<int> tops{wanted};
    if (label.Movable)
      for (int step = 1; step <= band.height() / std::max(1, lineHeight) + 1; ++step)
        for (const int top : {wanted + step * lineHeight, wanted - step * lineHeight})
          if (top >= band.top() && top + lineHeight - 1 <= band.bottom())
            tops << top;
    // A caption is kept inside its band's right edge where it fits at all; a line's name
    // stands on either side of its line.
    const int wantedX = mark ? (label.LeftFirst ? label.MarkX - label.Gap - width : label.MarkX + label.Gap)
                        : !label.Movable ? label.At.x()
                                         : std::max(band.left(), std::min(label.At.x(), band.right() + 1 - width));
    QList<int> xs{wantedX};
    if (mark)
      xs << (label.LeftFirst ? label.MarkX + label.Gap : label.MarkX - label.Gap - width);
    label.Wanted = QRect(wantedX, wanted, width, lineHeight);

    const auto place = [&](const QRect &ARect, const QString &AShown) {
      label.Shown = AShown;
      label.Rect = ARect;
      blockers.append({ARect, TEXT_GAP});
    };
    const auto fits = [&](const QRect &ARect) { return band.contains(ARect) && !Blocked(blockers, ARect); };

    // Whole beside its mark on some line.
    for (const int top : tops) {
      for (const int x : xs)
        if (const QRect rect(x, top, width, lineHeight); fits(rect)) {
          place(rect, label.Text);
          break;
        }
      if (!label.Shown.isEmpty())
        break;
    }
    // Whole further along some line: a caption anywhere, a line's name among the names that
    // stand beside it (no further from its place there than two of its widths or lines).
    if (label.Shown.isEmpty() && label.Movable) {
      const int from = mark ? label.MarkX + label.Gap : wantedX;
      for (const int top : tops)
        if (const int x = FreeXFrom(blockers, band, top, lineHeight, std::max(from, band.left()), width);
            x >= 0 && (!mark || x - from <= 2 * std::max(width, lineHeight))) {
          place(QRect(x, top, width, lineHeight), label.Text);
          break;
        }
    }
    if (!label.Shown.isEmpty())
      continue;

    // Cut to the largest room it can have: beside its mark (either side), or from where the
    // caption's line is free on.
    QRect best;
    bool bestRightAligned = false;
    for (const int top : tops) {
      QList<std::pair<QRect, bool>> rooms;
      if (mark) {
        const std::pair<QRect, bool> right{RoomAt(blockers, band, top, lineHeight, label.MarkX + label.Gap, true), false};
        const std::pair<QRect, bool> left{RoomAt(blockers, band, top, lineHeight, label.MarkX - label.Gap, false), true};
        rooms = label.LeftFirst ? QList<std::pair<QRect, bool>>{left, right} : QList<std::pair<QRect, bool>>{right, left};
      } else {
        const int from = label.Movable ? FreeXFrom(blockers, band, top, lineHeight, wantedX, 1) : wantedX;
        if (from >= 0)
          rooms.append({RoomAt(blockers, band, top, lineHeight, from, true), false});
      }
      for (const auto &[room, rightAligned] : rooms)
        if (room.width() > best.width() && band.contains(room)) {
          best = room;
          bestRightAligned = rightAligned;
        }
    }
    const QString shown = ElidedText(metrics, label.Text, best.width());
    if (shown.isEmpty())
      continue; // left out: its tooltip over its wanted place says it
    const int shownWidth = metrics.horizontalAdvance(shown);
    const int left = bestRightAligned ? best.right() + 1 - shownWidth : best.left();
    place(QRect(left, best.top(), shownWidth, lineHeight), shown);
  }
}

void TPaintedLabels::Paint(QPainter &APainter) const
{
  const QFont plain = APainter.font();
  QFont bold = plain;
  bold.setBold(true);
  for (const TPaintedLabel &label : FLabels) {
    if (label.Shown.isEmpty())
      continue;
    if (label.Plate.isValid())
      APainter.fillRect(label.Rect, label.Plate);
    APainter.setFont(label.Bold ? bold : plain);
    APainter.setPen(label.Colour);
    APainter.drawText(label.Rect.left(), label.Rect.top() + APainter.fontMetrics().ascent(), label.Shown);
  }
  APainter.setFont(plain);
}

QString TPaintedLabels::ToolTipAt(QPoint APoint) const
{
  QStringList texts;
  for (const TPaintedLabel &label : FLabels) {
    if (!(label.Shown.isEmpty() ? label.Wanted : label.Rect).contains(APoint))
      continue;
    if (!label.ToolTip.isEmpty())
      texts << label.ToolTip;
    else if (label.Shown != label.Text)
      texts << label.Text;
  }
  return texts.join(QLatin1Char('\n'));
}

bool TCaptionedBox::event(QEvent *AEvent)
{
  if (AEvent->type() != QEvent::ToolTip)
    return QWidget::event(AEvent);
  const auto *help = static_cast<QHelpEvent *>(AEvent);
  const QString text = PaintedCaptions().ToolTipAt(help->pos());
  if (text.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(help->globalPos(), text, this);
  return true;
}

} // namespace tarvo
