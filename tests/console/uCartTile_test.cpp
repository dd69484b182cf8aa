// labels: unit
// The pure rules of the cart wall and the library: tile texts, colours and geometry, the
// library's column widths, the title and artist taken from a file name, and the drag data.

#include "TestEnv.h"
#include "uCartActions.h"
#include "uCartWall.h"
#include "uLibraryList.h"

#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvo;
using namespace tarvo::test;

TEST(CartTile, BandColourFollowsTheItemTypeIgnoringCase)
{
  const struct {
    const char *Type;
    unsigned Colour;
  } cases[] = {
      {"link", 0x2070C0},  {"JINGLE", 0x2070C0}, {"advert", 0xC84040}, {"ADVERT", 0xC84040},
      {"News", 0xC860C8},  {"media", 0x808080},  {"song", 0x049A04},   {"", 0x049A04},
      {"voice_track", 0x049A04},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CartItemColor(QString::fromLatin1(c.Type)), c.Colour) << c.Type;
}

TEST(CartTile, MarkerSecondsShowWholeNumbersBareAndOtherwiseUpToThreeDecimals)
{
  const struct {
    double Seconds;
    const char *Text;
  } cases[] = {
      {12, "12"},     {12.5, "12.5"}, {3.1254, "3.125"}, {7.25, "7.25"}, {0.1, "0.1"},
      {11.9996, "12"}, {-4, "0"},     {0, "0"},          {1234.0004, "1234"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(FormatMarkerSeconds(c.Seconds), QString::fromLatin1(c.Text)) << c.Seconds;
}

TEST(CartTile, DetailLineJoinsThePresentPartsWithTwoBlanks)
{
  const auto line = [](int AYear, const char *ARating, int AUK, int AUS) {
    TCartInfo info;
    info.ReleaseYear = AYear;
    info.SongRating = QString::fromLatin1(ARating);
    info.UKChartPosition = AUK;
    info.USChartPosition = AUS;
    return CartDetailLine(info);
  };
  EXPECT_EQ(line(0, "C", 0, 0), QStringLiteral("Rating C"));
  EXPECT_EQ(line(1999, "A", 5, 0), QStringLiteral("1999  Rating A  UK 5"));
  EXPECT_EQ(line(1984, "B", 3, 12), QStringLiteral("1984  Rating B  UK 3  US 12"));
  EXPECT_EQ(line(0, " ", 0, 7), QStringLiteral("US 7"));
  EXPECT_EQ(line(0, "", 0, 0), QString());

  TCartInfo markers;
  markers.IntroStartSec = 2.5;
  markers.IntroSec = 14;
  markers.OutroSec = 181.25;
  EXPECT_EQ(CartIntroText(markers), QStringLiteral("Intro 11.5"));
  EXPECT_EQ(CartExtroText(markers), QStringLiteral("Extro 181.25"));
  markers.IntroSec = 1; // an intro end before the cue is no intro
  EXPECT_EQ(CartIntroText(markers), QStringLiteral("Intro 0"));
}

TEST(CartTile, CoverSquareIsDrawnOnlyWhenItGetsAtLeast36PixelsAndThenNarrowsTheText)
{
  // Cell 300 wide: tile 6 in, content 6 further in at the sides and 5 at top and bottom.
  TCartTileGeometry g = CartTileGeometry(QRect(0, 0, 300, 100), 14, true);
  EXPECT_EQ(g.Tile, QRect(6, 6, 288, 88));
  EXPECT_EQ(g.Content, QRect(12, 11, 276, 78));
  EXPECT_EQ(g.TextLeft, 18);
  EXPECT_EQ(g.BottomY, 89 - 14 - 2);
  EXPECT_EQ(g.Cover, QRect(288 - 36 - 8, 11 + 14 + 8, 36, 36)); // exactly the smallest square
  EXPECT_EQ(g.TextRight, g.Cover.x() - 6);

  g = CartTileGeometry(QRect(0, 0, 300, 99), 14, true); // one pixel less: no square
  EXPECT_TRUE(g.Cover.isEmpty());
  EXPECT_EQ(g.TextRight, 288 - 6);

  g = CartTileGeometry(QRect(10, 20, 600, 400), 14, true); // never above 128
  EXPECT_EQ(g.Cover.size(), QSize(128, 128));
  EXPECT_EQ(g.Cover.x() + g.Cover.width(), 10 + 600 - 12 - 8);

  g = CartTileGeometry(QRect(0, 0, 300, 400), 14, false); // no cover file
  EXPECT_TRUE(g.Cover.isEmpty());
  EXPECT_EQ(g.TextRight, 282);

  const TCartTileGeometry drag = CartDragTileGeometry(14);
  EXPECT_EQ(drag.Tile, QRect(4, 4, 142, 72));
  EXPECT_EQ(drag.Content, QRect(9, 9, 132, 62));
  EXPECT_TRUE(drag.Cover.isEmpty());
}

TEST(CartTile, TextLinesStopAboveTheBottomLine)
{
  // Line height 15 (13 of text): a tile of a desktop's wall (cell 117 high) holds all five
  // lines, one of a laptop's (72) two; the bottom line starts 17 above the content's bottom.
  const struct {
    int CellHeight;
    int Lines;
  } cases[] = {{124, 5}, {116, 5}, {115, 4}, {72, 2}, {55, 0}};
  for (const auto &c : cases)
    EXPECT_EQ(CartTileGeometry(QRect(0, 0, 300, c.CellHeight), 15, false).TextLines, c.Lines) << c.CellHeight;
}

TEST(LibraryList, ColumnWidthsGiveTheFileColumnWhatRemains)
{
  EXPECT_EQ(LibraryColumnWidths(1600), (QList<int>{58, 76, 500, 240, 110, 58, 58, 42, 42, 1600 - 1184 - 78, 64}));
  // A rest of 257 or less gives the File column 180.
  EXPECT_EQ(LibraryColumnWidths(1000), (QList<int>{58, 76, 200, 120, 110, 58, 58, 42, 42, 180, 64}));
  // Narrow grids count as 400 wide.
  EXPECT_EQ(LibraryColumnWidths(120), LibraryColumnWidths(400));
  EXPECT_EQ(LibraryColumnWidths(400)[lcTitle], 150);
  EXPECT_EQ(LibraryColumnHeaders().size(), LIBRARY_COLUMN_COUNT);
}

TEST(CartDrag, OnlyDataOfTheWallOrTheLibraryCountsAsAConsoleDrag)
{
  const std::unique_ptr<QMimeData> cart(TCartDragObject(42).CreateMimeData());
  EXPECT_TRUE(IsConsoleCartDrag(cart.get()));
  EXPECT_EQ(cart->data(CART_DRAG_MIME_TYPE), QByteArray("42"));
  const std::unique_ptr<QMimeData> file(CreateLibraryFileDragData(QStringLiteral("Loose \u00e9.wav")));
  EXPECT_TRUE(IsConsoleCartDrag(file.get()));
  EXPECT_EQ(QString::fromUtf8(file->data(LIBRARY_FILE_DRAG_MIME_TYPE)), QStringLiteral("Loose \u00e9.wav"));

  QMimeData foreign;
  foreign.setText(QStringLiteral("42"));
  foreign.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/x.wav"))});
  EXPECT_FALSE(IsConsoleCartDrag(&foreign));
  EXPECT_FALSE(IsConsoleCartDrag(nullptr));
}
