#include "uCartTilePainter.h"

#include "uElidedText.h"
#include "uTextUtils.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>
#include <QPainter>

namespace tarvo {

namespace {

QColor Rgb(unsigned ARgb) { return QColor::fromRgb(ARgb); }

int RightEdge(const QRect &ARect) { return ARect.x() + ARect.width(); }
int BottomEdge(const QRect &ARect) { return ARect.y() + ARect.height(); }

void SetPointSize(QPainter &APainter, int ASize)
{
  QFont font = APainter.font();
  font.setPointSize(ASize);
  APainter.setFont(font);
}

// Text whose top-left corner is at (AX, AY).
void TextOut(QPainter &APainter, int AX, int AY, const QString &AText)
{
  APainter.drawText(QPoint(AX, AY + APainter.fontMetrics().ascent()), AText);
}

void RoundedTile(QPainter &APainter, const QRect &ATile, unsigned ABrush, unsigned APen)
{
  APainter.setBrush(Rgb(ABrush));
  APainter.setPen(Rgb(APen));
  APainter.drawRoundedRect(QRectF(ATile).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

// An empty tile: the number alone, in size 10, centred.
void PaintEmptyTile(QPainter &APainter, const QRect &ATile, int ACartNo)
{
  RoundedTile(APainter, ATile, 0x1B1B1B, 0x333333);
  SetPointSize(APainter, 10);
  APainter.setPen(Qt::white);
  const QString text = QStringLiteral("Cart ") + QString::number(ACartNo);
  const QFontMetrics metrics = APainter.fontMetrics();
  TextOut(APainter, (ATile.x() + RightEdge(ATile) - metrics.horizontalAdvance(text)) / 2,
          (ATile.y() + BottomEdge(ATile) - metrics.height()) / 2, text);
}

// The coloured band, the dark inside and the outline of a tile with data.
void PaintTileFrame(QPainter &APainter, const TCartTileGeometry &AGeometry, const TCartInfo &AInfo)
{
  const unsigned band = CartItemColor(AInfo.ItemType);
  RoundedTile(APainter, AGeometry.Tile, band, band);
  APainter.fillRect(AGeometry.Content, Rgb(0x202020));
  APainter.setBrush(Qt::NoBrush);
  APainter.setPen(Rgb(0x3A3A3A));
  APainter.drawRoundedRect(QRectF(AGeometry.Tile).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
  APainter.setPen(Qt::white);
}

// Line k of the text block, cut with "..." where it is wider than the text column, so that no
// line ends mid-word unmarked (the tooltip holds the whole). On a tile a line is drawn only
// when it ends above the bottom line; AAllLines draws it regardless (the drag picture).
void PaintTextLine(QPainter &APainter, const TCartTileGeometry &AGeometry, int ALine, const QString &AText,
                   bool AAllLines, bool ABold = false)
{
  if (!AAllLines && ALine >= AGeometry.TextLines)
    return;
  const int y = AGeometry.Content.y() + 4 + ALine * AGeometry.LineHeight;
  const QFont previous = APainter.font();
  if (ABold) {
    QFont bold = previous;
    bold.setBold(true);
    APainter.setFont(bold);
  }
  const int width = std::max(0, AGeometry.TextRight - AGeometry.TextLeft);
  TextOut(APainter, AGeometry.TextLeft, y, ElidedText(APainter.fontMetrics(), AText, width));
  APainter.setFont(previous);
}

// Intro length at the left, the number in the middle, the extro start at the right. Texts
// never run over each other: the number is left out where it would touch either, and on a
// tile too narrow for both figures they share the line, cut with "...".
void PaintBottomLine(QPainter &APainter, const TCartTileGeometry &AGeometry, const TCartInfo &AInfo, int ACartNo)
{
  constexpr int GAP = 6; // pixels between two texts of the line
  const QFontMetrics metrics = APainter.fontMetrics();
  const int left = AGeometry.Content.x() + 6;
  const int right = RightEdge(AGeometry.Content) - 6;
  QString intro = CartIntroText(AInfo);
  QString extro = CartExtroText(AInfo);
  const int room = right - left - GAP;
  const int introWidth = metrics.horizontalAdvance(intro);
  const int extroWidth = metrics.horizontalAdvance(extro);
  if (introWidth + extroWidth > room) {
    // The shorter keeps its width when it needs no more than half; the other gets the rest.
    const int introRoom = introWidth <= room / 2 ? introWidth : extroWidth <= room / 2 ? room - extroWidth : room / 2;
    intro = ElidedText(metrics, intro, introRoom);
    extro = ElidedText(metrics, extro, room - introRoom);
  }
  const int introRight = left + metrics.horizontalAdvance(intro);
  const int extroLeft = right - metrics.horizontalAdvance(extro);
  TextOut(APainter, left, AGeometry.BottomY, intro);
  TextOut(APainter, extroLeft, AGeometry.BottomY, extro);
  const QString cart = QStringLiteral("Cart ") + QString::number(ACartNo);
  const int cartLeft = (AGeometry.Content.x() + RightEdge(AGeometry.Content)) / 2 - metrics.horizontalAdvance(cart) / 2;
  if (cartLeft >= introRight + GAP && cartLeft + metrics.horizontalAdvance(cart) + GAP <= extroLeft)
    TextOut(APainter, cartLeft, AGeometry.BottomY, cart);
}

// A JPEG is decoded as JPEG whatever its content says; any other picture by its extension.
QImage ReadCoverImage(const QString &AFileName)
{
  const QString suffix = AsciiLower(QFileInfo(AFileName).suffix());
  QImageReader reader(AFileName, suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ? "JPEG" : QByteArray());
  return reader.read();
}

int LineHeight(const QPainter &APainter) { return APainter.fontMetrics().height() + 2; }

} // namespace

void PaintCartTile(QPainter &APainter, const QRect &ACell, const TCartInfo &AInfo, int ACartNo)
{
  APainter.save();
  APainter.setRenderHint(QPainter::Antialiasing, true);
  APainter.fillRect(ACell, Rgb(0x181818));
  if (!AInfo.HasData) {
    PaintEmptyTile(APainter, ACell.adjusted(6, 6, -6, -6), ACartNo);
    APainter.restore();
    return;
  }

  SetPointSize(APainter, 8);
  const QString coverFile = ResolveLibraryMediaPath(AInfo.CoverPath);
  TCartTileGeometry geometry = CartTileGeometry(ACell, LineHeight(APainter), !coverFile.isEmpty() && QFileInfo(coverFile).isFile());
  PaintTileFrame(APainter, geometry, AInfo);

  if (!geometry.Cover.isEmpty()) {
    const QImage cover = ReadCoverImage(coverFile);
    if (cover.isNull()) {
      geometry.TextRight = RightEdge(geometry.Content) - 6;
    } else {
      APainter.fillRect(geometry.Cover, Qt::black);
      APainter.drawImage(geometry.Cover, cover);
      APainter.setBrush(Qt::NoBrush);
      APainter.setPen(Rgb(0x202020));
      APainter.drawRect(geometry.Cover.adjusted(0, 0, -1, -1));
      APainter.setPen(Qt::white);
    }
  }

  PaintTextLine(APainter, geometry, 0, AInfo.Title, false, true);
  PaintTextLine(APainter, geometry, 1, AInfo.Album, false);
  PaintTextLine(APainter, geometry, 2, AInfo.Artist, false);
  PaintTextLine(APainter, geometry, 3, CartDetailLine(AInfo), false);
  PaintTextLine(APainter, geometry, 4, AInfo.Category, false);
  PaintBottomLine(APainter, geometry, AInfo, ACartNo);
  APainter.restore();
}

QPixmap CartDragPicture(int ACartNo)
{
  TCartInfo info;
  try {
    TryLoadCartInfoFromSQLite(ACartNo, info);
  } catch (const std::exception &) {
    // The picture is only decoration: a database that cannot be read gives the plain number.
    info = TCartInfo();
  }

  QPixmap picture(CART_DRAG_PICTURE_WIDTH, CART_DRAG_PICTURE_HEIGHT);
  picture.fill(Rgb(0x181818));
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing, true);
  SetPointSize(painter, 8);
  painter.setPen(Qt::white);
  const TCartTileGeometry geometry = CartDragTileGeometry(LineHeight(painter));
  if (!info.HasData) {
    PaintEmptyTile(painter, geometry.Tile, ACartNo);
  } else {
    PaintTileFrame(painter, geometry, info);
    PaintTextLine(painter, geometry, 0, info.Title, true, true);
    PaintTextLine(painter, geometry, 1, info.Album, true);
    PaintTextLine(painter, geometry, 2, info.Artist, true);
    PaintTextLine(painter, geometry, 4, info.Category, true);
    PaintBottomLine(painter, geometry, info, ACartNo);
  }
  painter.end();
  return picture;
}

} // namespace tarvo
