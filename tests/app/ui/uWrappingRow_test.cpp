// labels: gui
// The wrapping row: six groups of 100 to 200 pixels with 20 between them stand on one line
// while that line fits, then wrap into even lines, and the height follows the width.
#include "uWrappingRow.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace tarvo;

TEST(WrappingRow, GroupsStandOnOneLineWhileTheyFitAndThenWrapIntoEvenLines)
{
  QWidget panel;
  auto *row = new TWrappingRow(&panel, 20, 10);
  row->setContentsMargins(5, 5, 5, 5);
  QList<QWidget *> groups;
  for (int i = 0; i < 6; ++i) {
    auto *group = new QWidget(&panel);
    group->setMinimumSize(100, 30);
    group->setMaximumWidth(200);
    row->addWidget(group);
    groups << group;
  }

  const struct {
    int Width;
    int PerLine;
    int GroupWidth; // of each group
    int Height;
  } cases[] = {
      {2000, 6, 200, 40}, // room to spare: the designed widths, from the left
      {1010, 6, 150, 40}, // less room: each gives way evenly
      {710, 6, 100, 40},  // every group at its least
      {638, 3, 196, 80},  // five would fit at their least: three and three, not five and one
      {300, 2, 135, 120}, // two to a line
      {80, 1, 100, 240},  // narrower than one group: one to a line, at its least
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Width);
    EXPECT_EQ(row->GroupsPerLine(c.Width), c.PerLine);
    EXPECT_EQ(row->heightForWidth(c.Width), c.Height);
    row->setGeometry(QRect(0, 0, c.Width, c.Height));
    for (int i = 0; i < groups.size(); ++i) {
      const int line = i / c.PerLine;
      const int column = i % c.PerLine;
      EXPECT_EQ(groups[i]->geometry(), QRect(5 + column * (c.GroupWidth + 20), 5 + line * 40, c.GroupWidth, 30)) << i;
    }
  }
  EXPECT_EQ(row->minimumSize(), QSize(110, 240));
  EXPECT_EQ(row->sizeHint(), QSize(10 + 6 * 200 + 5 * 20, 40));
}
