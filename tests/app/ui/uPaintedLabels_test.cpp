// labels: gui
// Texts painted beside marks: a text that would cover another goes to a free line of its
// band, or further along its line, or is cut with "…" to the room left and shows whole in its
// tooltip.

#include "uPaintedLabels.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

TEST(PaintedLabels, ATextNeverCoversAnotherAndACutOneEndsInAnEllipsis)
{
  const QFontMetrics metrics(QApplication::font());
  const int line = metrics.height();
  const int wide = metrics.horizontalAdvance(QStringLiteral("Incoming Song (next @ 0:00)")) + 1;
  const struct {
    const char *What;
    QRect Band;
    QStringList Shown;     // as drawn, in the order added
    QList<QPoint> Corners; // where drawn
  } cases[] = {
      // Two lines: the second text goes a line down, beside its mark.
      {"a free line", QRect(0, 0, 2 * wide, 2 * line),
       {"Incoming Song (next @ 0:00)", "Intro End"},
       {{0, 0}, {10, line}}},
      // One line with room further along: the second text follows the first.
      {"further along", QRect(0, 0, 3 * wide, line),
       {"Incoming Song (next @ 0:00)", "Intro End"},
       {{0, 0}, {wide + 4, 0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TPaintedLabels labels;
    labels.Add(QStringLiteral("Incoming Song (next @ 0:00)"), QPoint(0, 0), c.Band, Qt::white);
    labels.Add(QStringLiteral("Intro End"), QPoint(10, 0), c.Band, Qt::yellow);
    labels.Place(metrics);
    ASSERT_EQ(labels.Labels().size(), 2);
    for (int i = 0; i < 2; ++i) {
      EXPECT_EQ(labels.Labels()[i].Shown, c.Shown[i]);
      EXPECT_EQ(labels.Labels()[i].Rect.topLeft(), c.Corners[i]);
    }
    EXPECT_FALSE(labels.Labels()[0].Rect.intersects(labels.Labels()[1].Rect));
    EXPECT_EQ(labels.ToolTipAt(labels.Labels()[1].Rect.center()), QString()) << "whole, so no tooltip";
  }

  // One line with less room than the text: it is cut to the room, ends in "…", and its
  // tooltip is the whole text.
  const QString second = QStringLiteral("Intro End of a long song");
  const int room = metrics.horizontalAdvance(QStringLiteral("Intro E")) + 1;
  TPaintedLabels labels;
  const QRect band(0, 0, wide + 4 + room, line);
  labels.Add(QStringLiteral("Incoming Song (next @ 0:00)"), QPoint(0, 0), band, Qt::white);
  labels.Add(second, QPoint(10, 0), band, Qt::yellow);
  labels.Place(metrics);
  const TPaintedLabel &cut = labels.Labels()[1];
  EXPECT_TRUE(cut.Shown.endsWith(QChar(0x2026))) << cut.Shown.toStdString();
  EXPECT_TRUE(band.contains(cut.Rect));
  EXPECT_FALSE(cut.Rect.intersects(labels.Labels()[0].Rect));
  EXPECT_EQ(labels.ToolTipAt(cut.Rect.center()), second);
}

} // namespace
