// labels: gui
// The console's owner-drawn menus as a real menu paints them: a disabled entry must not look
// like one that can be chosen.
#include "uConsoleMenuStyle.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QSet>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// The colours painted inside one entry's rectangle.
QSet<QRgb> ColoursIn(const QImage &AImage, const QRect &ARect)
{
  QSet<QRgb> colours;
  for (int y = ARect.top(); y <= ARect.bottom(); ++y)
    for (int x = ARect.left(); x <= ARect.right(); ++x)
      colours.insert(AImage.pixel(x, y) & 0xFFFFFF);
  return colours;
}

// The colour of most of the entry: its background.
QRgb Background(const QImage &AImage, const QRect &ARect) { return AImage.pixel(ARect.right() - 1, ARect.top() + 1) & 0xFFFFFF; }

} // namespace

TEST(ConsoleMenuStyle, DisabledEntriesAreDrawnDimmedOnThePlainBackground)
{
  TConsoleMenuStyle style;
  QMenu menu;
  menu.setStyle(&style);
  QAction *users = menu.addAction(QStringLiteral("&Users"));
  QAction *database = menu.addAction(QStringLiteral("&Database Config"));
  QAction *logout = menu.addAction(QStringLiteral("&Logout Presenter"));
  users->setEnabled(false);
  database->setEnabled(false);
  menu.adjustSize();
  const QImage image = menu.grab().toImage();

  const QRect enabledRect = menu.actionGeometry(logout);
  const QSet<QRgb> enabled = ColoursIn(image, enabledRect);
  ASSERT_TRUE(enabled.contains(0xFFFFFF)) << "an enabled entry has white text";
  for (QAction *action : {users, database}) {
    const QRect rect = menu.actionGeometry(action);
    const QSet<QRgb> disabled = ColoursIn(image, rect);
    EXPECT_FALSE(disabled.contains(0xFFFFFF)) << action->text().toStdString();
    EXPECT_GT(disabled.size(), 1) << "the caption is still drawn: " << action->text().toStdString();
    // Not the highlighted look: the same background as a plain entry.
    EXPECT_EQ(Background(image, rect), Background(image, enabledRect)) << action->text().toStdString();
  }
}
