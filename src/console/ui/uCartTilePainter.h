#pragma once
// Painting of one cart-wall tile and of the picture that follows the pointer while a cart is
// dragged. Where each part goes is decided by CartTileGeometry; this only draws.

#include "uCartWall.h"

#include <QPixmap>

class QPainter;

namespace tarvo {

// Paints the tile of cart number ACartNo into the grid cell ACell (AInfo.HasData false: an
// empty tile that shows only the number). The cover file is read at every paint; one that
// cannot be read or decoded leaves the tile without art.
void PaintCartTile(QPainter &APainter, const QRect &ACell, const TCartInfo &AInfo, int ACartNo);

// The 150 x 80 picture of a dragged cart. The cart is read from the database; when it cannot
// be read the picture shows only its number.
QPixmap CartDragPicture(int ACartNo);

} // namespace tarvo
