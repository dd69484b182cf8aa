// labels: gui
// Texts painted on a drawing: a text that would cover another goes to a free line of its band,
// or further along its line, or is cut with "…" to the room left and shows whole in its
// tooltip; a line's name stands beside its line, on the other side where that is taken, and
// no text is drawn over a line.

#include "uPaintedLabels.h"

#include <QApplication>
#include <QFontMetrics>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

const QChar ELLIPSIS(0x2026);

// What must hold of every layout: each text inside its band, none over another or a line, a
// cut one ending in "…" with its whole text in the tooltip over it.
void ExpectClearLayout(const TPaintedLabels &ALabels)
{
  const QList<TPaintedLabel> &labels = ALabels.Labels();
  for (qsizetype i = 0; i < labels.size(); ++i) {
    const TPaintedLabel &label = labels[i];
    SCOPED_TRACE(label.Text.toStdString());
    const QRect where = label.Shown.isEmpty() ? label.Wanted : label.Rect;
    if (label.Shown != label.Text) {
      EXPECT_TRUE(ALabels.ToolTipAt(where.center()).split(QLatin1Char('\n')).contains(label.Text));
    }
    if (label.Shown.isEmpty())
      continue;
    EXPECT_TRUE(label.Band.contains(label.Rect));
    if (label.Shown != label.Text) {
      EXPECT_TRUE(label.Shown.endsWith(ELLIPSIS)) << label.Shown.toStdString();
    }
    for (qsizetype j = 0; j < i; ++j)
      EXPECT_FALSE(label.Rect.intersects(labels[j].Rect)) << "covers " << labels[j].Text.toStdString();
    for (const QRect &line : ALabels.Obstacles())
      EXPECT_FALSE(label.Rect.intersects(line)) << "over the line at " << line.x();
  }
}

TEST(PaintedLabels, ATextNeverCoversAnotherAndACutOneEndsInAnEllipsis)
{
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  const int line = metrics.height();
  const QString caption = QStringLiteral("Incoming Song (next @ 0:00)");
  const int wide = metrics.horizontalAdvance(caption);
  const QString second = QStringLiteral("Intro End of a long song");
  const int room = metrics.horizontalAdvance(QStringLiteral("Intro E"));
  const struct {
    const char *What;
    QRect Band;
    QString Shown;  // the second text as drawn
    QPoint Corner;  // where
  } cases[] = {
      // Two lines: the second text goes a line down, beside its mark.
      {"a free line", QRect(0, 0, 2 * wide, 2 * line), second, {10, line}},
      // One line with room further along: the second text follows the first.
      {"further along", QRect(0, 0, 3 * wide, line), second, {wide + 4, 0}},
      // One line with less room than the text: it is cut to the room.
      {"cut", QRect(0, 0, wide + 4 + room, line), metrics.elidedText(second, Qt::ElideRight, room), {wide + 4, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TPaintedLabels labels;
    labels.Add(caption, QPoint(0, 0), c.Band, Qt::white);
    labels.Add(second, QPoint(10, 0), c.Band, Qt::yellow);
    labels.Place(font, nullptr);
    ASSERT_EQ(labels.Labels().size(), 2);
    EXPECT_EQ(labels.Labels()[0].Shown, caption);
    EXPECT_EQ(labels.Labels()[1].Shown, c.Shown);
    EXPECT_EQ(labels.Labels()[1].Rect.topLeft(), c.Corner);
    ExpectClearLayout(labels);
  }
}

// A narrow block between two lines, a third line through it (the next song), and the names of
// the two edges: neither name fits inside, so each stands outside beside its own line; the
// block's caption is cut to the room inside it, or left out with its tooltip over its place.
TEST(PaintedLabels, ALinesNameStandsBesideItAndNoTextCrossesALine)
{
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  const int line = metrics.height();
  const int trimIn = 300;
  const struct {
    const char *What;
    int BlockWidth;
    bool CaptionShown;
  } cases[] = {
      {"room for a cut caption", metrics.horizontalAdvance(QStringLiteral("VT 0:47")) + 12, true},
      {"no room at all", 6, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    const int trimOut = trimIn + c.BlockWidth;
    const QRect lane(100, 0, 600, 4 * line);
    TPaintedLabels labels;
    labels.AddVerticalLine(trimIn, lane.top(), lane.bottom());
    labels.AddVerticalLine(trimOut, lane.top(), lane.bottom());
    labels.AddVerticalLine(trimIn + c.BlockWidth / 2, lane.top(), lane.bottom()); // the next song
    labels.AddMarkName(QStringLiteral("Trim In"), trimIn, 4, lane.bottom() - line, lane, Qt::gray);
    labels.AddMarkName(QStringLiteral("Trim Out"), trimOut, 4, lane.bottom() - line, lane, Qt::gray, true);
    const QRect block(trimIn + 1, lane.top(), c.BlockWidth - 1, lane.height());
    labels.Add(QStringLiteral("VT 0:47  Trim 0:00 - 0:05"), QPoint(trimIn + 4, lane.top() + 4), block, Qt::white);
    labels.Place(font, nullptr);

    const QList<TPaintedLabel> &placed = labels.Labels();
    ASSERT_EQ(placed.size(), 3);
    EXPECT_EQ(placed[0].Shown, QStringLiteral("Trim In"));
    EXPECT_EQ(placed[0].Rect.right(), trimIn - 5) << "left of its line";
    EXPECT_EQ(placed[1].Shown, QStringLiteral("Trim Out"));
    EXPECT_EQ(placed[1].Rect.left(), trimOut + 4) << "right of its line";
    EXPECT_EQ(!placed[2].Shown.isEmpty(), c.CaptionShown) << placed[2].Shown.toStdString();
    ExpectClearLayout(labels);
  }
}

// A line just left of its band (its name does not fit beside it on either side there) keeps its
// name inside the band, moved along the line, never in the margin beside it.
TEST(PaintedLabels, ANameMovedAlongStaysInsideItsBand)
{
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  const QRect lane(100, 0, 600, metrics.height());
  TPaintedLabels labels;
  labels.AddVerticalLine(90, lane.top(), lane.bottom());
  labels.AddMarkName(QStringLiteral("Fade In"), 90, 4, lane.top(), lane, Qt::gray);
  labels.Place(font, nullptr);
  ASSERT_EQ(labels.Labels().size(), 1);
  EXPECT_EQ(labels.Labels()[0].Shown, QStringLiteral("Fade In"));
  ExpectClearLayout(labels);
}

// Names of lines at one point on one line are one text that lists them, each whole in its
// tooltip; a name at the same point on another line stays apart.
TEST(PaintedLabels, NamesOfLinesAtOnePointAreListedTogether)
{
  const QFont font = QApplication::font();
  const QFontMetrics metrics(font);
  const QRect band(0, 0, 400, 3 * metrics.height());
  TPaintedLabels labels;
  labels.AddVerticalLine(50, band.top(), band.bottom());
  for (const char *name : {"IS", "IE", "HS"})
    labels.AddMarkName(QString::fromLatin1(name), 50, 4, 0, band, Qt::yellow, false,
                       QString::fromLatin1(name) + QStringLiteral(": marker"));
  labels.AddMarkName(QStringLiteral("P"), 50, 4, 2 * metrics.height(), band, Qt::magenta);
  labels.Place(font, nullptr);
  const QList<TPaintedLabel> &placed = labels.Labels();
  ASSERT_EQ(placed.size(), 2);
  EXPECT_EQ(placed[0].Shown, QStringLiteral("IS, IE, HS"));
  EXPECT_EQ(labels.ToolTipAt(placed[0].Rect.center()), QStringLiteral("IS: marker\nIE: marker\nHS: marker"));
  EXPECT_EQ(placed[1].Shown, QStringLiteral("P"));
  ExpectClearLayout(labels);
}

} // namespace
