#pragma once
// The cart wall: one page of 24 consecutive cart numbers of one cart range, shown as a grid of
// 4 columns by 6 rows of painted tiles, paged through the range.
//
// TCartWallModel holds everything the wall shows and every rule of its paging; the window
// only mirrors it (the range list, the page label, the tiles) and forwards clicks. Also here:
// TCartInfo, the record in which the console holds one cart (the player slots read it too),
// the texts, colours and geometry of a tile, and the media path rules that decide which audio
// files the console may delete.

#include "uCartRanges.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>

class QMimeData;

namespace tarvo {

inline constexpr int CART_WALL_COLUMNS = 4;
inline constexpr int CART_WALL_ROWS = 6;
inline constexpr int CART_PAGE_SIZE = CART_WALL_COLUMNS * CART_WALL_ROWS;

// One cart as the console needs it, read from table carts only. The default value (every text
// empty, HasData false) is the empty value of a number that holds no cart. Markers are
// seconds from the start of the file, as in TCartMetaDef.
struct TCartInfo {
  bool HasData = false;
  int CartID = 0;
  QString ItemType;   // as stored, not normalised
  QString Title;
  QString FilePath;   // as stored: relative to the media folder, or absolute
  QString CoverPath;  // as stored
  QString Album;
  QString Artist;
  QString Category;
  int ReleaseYear = 0;
  QString SongRating; // one letter A-F
  int UKChartPosition = 0;
  int USChartPosition = 0;
  double IntroStartSec = 0;
  double IntroSec = 0;     // intro end
  double OutroSec = 0;     // extro start
  double OutroEndSec = 0;
  double HookStartSec = 0;
  double HookEndSec = 0;
  QString EndMode;         // normalised
  int DurationSec = 0;     // whole-file length
  int PlayoutDurationSec = 0; // on-air length by item type and end mode

  bool operator==(const TCartInfo &) const = default;
};

// Reads one cart. False (AInfo empty but for CartID) for a number below 1 or without a cart.
// Throws EDatabaseError.
bool TryLoadCartInfoFromSQLite(int ACartID, TCartInfo &AInfo);

// The band colour of a tile (0xRRGGBB) by item type, ignoring ASCII case.
unsigned CartItemColor(const QString &AItemType);
// A marker time on a tile: whole seconds without decimals, else up to three decimals with a
// point ("12", "12.5", "3.125"); a negative value shows as 0.
QString FormatMarkerSeconds(double ASeconds);
// The fourth line of a tile: year, rating, UK and US peaks, the present ones joined by two
// blanks.
QString CartDetailLine(const TCartInfo &AInfo);
// The bottom line of a tile: the intro length (intro end minus cue) and the extro start.
QString CartIntroText(const TCartInfo &AInfo);
QString CartExtroText(const TCartInfo &AInfo);
// Everything a tile with data shows, each text whole, one line each (empty lines left out):
// the tile's tooltip, since a narrow tile cuts its lines.
QString CartTileToolTip(const TCartInfo &AInfo, int ACartNo);

// Where the parts of a tile go inside its grid cell, in pixels. Edges are counted like the
// painter's: Right and Bottom lie just past the last pixel (Right = x + width).
struct TCartTileGeometry {
  QRect Tile;       // the rounded tile: the cell inset by 6
  QRect Content;    // the dark inside of a tile with data: 6 in at the sides, 5 at top and bottom
  int LineHeight = 0;
  int TextLeft = 0;
  int TextRight = 0; // text lines are clipped here; moves left of a cover
  int BottomY = 0;   // top of the bottom line
  int TextLines = 0; // how many of the five text lines end above the bottom line
  QRect Cover;       // the cover square, empty when there is no room (or no cover file)
};
// ALineHeight: the text height of "Hg" in the tile font plus 2. ACoverFileExists: the cart
// names a cover file that exists; the square is drawn only when it gets at least 36 pixels.
TCartTileGeometry CartTileGeometry(const QRect &ACell, int ALineHeight, bool ACoverFileExists);
// The same for the 150 x 80 drag picture: the tile inside a 4-pixel margin, content 5 in on
// every side, never a cover.
TCartTileGeometry CartDragTileGeometry(int ALineHeight);
inline constexpr int CART_DRAG_PICTURE_WIDTH = 150;
inline constexpr int CART_DRAG_PICTURE_HEIGHT = 80;
inline constexpr int CART_TILE_MIN_COVER = 36;
inline constexpr int CART_TILE_MAX_COVER = 128;

// The cart wall's state: the ranges, the chosen range, the first number of the visible page
// and the 24 tiles of that page. Its reads are database actions: while one waits for the
// server the window waits with it and the playback timer keeps ticking.
class TCartWallModel {
public:
  // Reloads the ranges. The chosen range and page survive; they are reset only when the
  // chosen range is gone (first range chosen) or the page start lies outside the range (back
  // to its start). Without ranges the page starts at 1 and nothing is chosen.
  void RefreshCartRangeList();
  // Reads the visible page into the tiles. The page is not clipped to the range: on a short
  // last page the tiles past its end show the carts of those numbers. Throws EDatabaseError;
  // the wall then keeps the page and tiles it showed, so its carts stay at hand through an
  // outage.
  void LoadCartDataFromSQLite();

  // The user picked entry AIndex of the range list: its first page is loaded. False (nothing
  // done) for an index outside the list.
  bool CartRangeChange(int AIndex);
  // One page back, not before the range's start; one page on, the last page always showing the
  // range's final 24 numbers. False without a chosen entry.
  bool CartPrevClick();
  bool CartNextClick();
  // All three move only once the new page was read: a failed read leaves range, page and
  // tiles as they were.

  // The cart number a cell stands for (also on an empty tile); 0 outside the grid.
  int VisibleCartIDFromCell(int ACol, int ARow) const;
  // Tile 1..24 of the page; the empty value outside.
  const TCartInfo &CartData(int ASlot) const;

  // "SHOWING first-last", or empty while no range is chosen.
  QString PageLabel() const;
  // One entry per range: "Name [start-end]".
  QStringList RangeListEntries() const;
  // The chosen entry of the range list, -1 for none.
  int SelectedRangeIndex() const { return FSelectedRangeIndex; }
  const TCartRangeArray &CartRanges() const { return FCartRanges; }
  int CartPageStartID() const { return FCartPageStartID; }
  int CurrentCartRangeID() const { return FCurrentCartRangeID; }

private:
  bool SelectedRangeValid() const;
  // Reads the page of range entry ARangeIndex that starts at APageStart (its first page when
  // APageStart lies outside it) and shows it.
  void LoadPage(int ARangeIndex, int APageStart);

  TCartRangeArray FCartRanges;
  int FCartPageStartID = 1;
  int FCurrentCartRangeID = 0; // ID of the chosen range, 0 = none chosen yet
  int FSelectedRangeIndex = -1;
  std::array<TCartInfo, CART_PAGE_SIZE> FCartData;
};

// The absolute file name of a stored cart or cover path (relative paths are looked for in the
// install folder first, then the media folder); empty for a blank path.
QString ResolveLibraryMediaPath(const QString &APath);
// True when the file lies inside the media folder (or a folder below it). Symbolic links in
// the folders are followed first, so a link in the media folder to a folder elsewhere does
// not make the files there deletable.
bool LibraryMediaPathCanBeDeleted(const QString &APath);
// True when another cart than ACartID uses the same audio file: the same stored path
// (ignoring ASCII case), or another stored path that resolves to the same file on disk.
// False for a blank path. Throws EDatabaseError.
bool CartFileUsedByAnotherCart(int ACartID, const QString &AFilePath);

// What the cart wall and the library carry during a drag: a cart number, or the file name of
// a loose media file. Drop targets accept only data that carries one of the two.
inline const QString CART_DRAG_MIME_TYPE = QStringLiteral("application/x-tarvo-cart");
inline const QString LIBRARY_FILE_DRAG_MIME_TYPE = QStringLiteral("application/x-tarvo-library-file");

class TCartDragObject {
public:
  explicit TCartDragObject(int ACartNo) : FCartNo(ACartNo) {}
  int CartNo() const { return FCartNo; }
  // New drag data carrying the cart number; the caller (the drag) owns it.
  QMimeData *CreateMimeData() const;

private:
  int FCartNo;
};

// Drag data of a loose media file of the library.
QMimeData *CreateLibraryFileDragData(const QString &AFileName);
// True for drag data made by the cart wall or the library.
bool IsConsoleCartDrag(const QMimeData *AData);

} // namespace tarvo
