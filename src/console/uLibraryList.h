#pragma once
// The library list: every cart of the station in cart-number order, then the loose WAV files
// of the media folder that no cart refers to, in name order, filtered by a search text. Also
// the column widths of its grid and the turning of a loose file into a cart.

#include <QList>
#include <QString>
#include <QStringList>

namespace tarvo {

enum TLibraryColumn {
  lcCart = 0,
  lcType,
  lcTitle,
  lcArtist,
  lcCategory,
  lcYear,
  lcRating,
  lcUK,
  lcUS,
  lcFile,
  lcLength,
};
inline constexpr int LIBRARY_COLUMN_COUNT = 11;

// "Cart", "Type", "Title", ... "Length".
QStringList LibraryColumnHeaders();

// One line of the list: a cart (CartID 1 and above) or a loose file (CartID 0, "file" in the
// Type column and the bare file name in the File column).
struct TLibraryRow {
  int CartID = 0;
  QStringList Cells; // LIBRARY_COLUMN_COUNT texts

  bool IsLooseFile() const { return CartID < 1; }
  const QString &Cell(TLibraryColumn AColumn) const { return Cells[AColumn]; }
};
using TLibraryRows = QList<TLibraryRow>;

// The rows for a search text (trimmed; matched ignoring ASCII case anywhere in a cart's
// number, title, artist, category and stored path, or in a loose file's name). A loose file is
// hidden as soon as any cart's stored path ends in the same file name, ignoring case and
// whatever folder the path names, whether or not that cart matches the search. Runs the schema
// pass as a database action ("load the library": the window waits, the playback timer ticks);
// throws EDatabaseError.
TLibraryRows LoadLibraryRows(const QString &ASearchText);
// The same rows read in place on the calling thread (a search's worker), beside whatever
// action runs: a search never waits for an editor's save or reload, nor holds one up. A
// failure names the action as LoadLibraryRows does.
TLibraryRows SearchLibraryRows(const QString &ASearchText);

// The widths of the 11 columns for a grid whose client area is AClientWidth pixels wide.
QList<int> LibraryColumnWidths(int AClientWidth);

// Makes a loose file of the media folder (a bare file name) the new cart of type "media" with
// the lowest cart number that no cart uses, from 1 upwards whatever the cart ranges say, and
// flags it for metadata. False (nothing stored, ACartID 0) for a blank name or a file that is
// no longer there. Throws what the database or SaveCartMeta throws.
bool AllocateLibraryFileToCart(const QString &AFileName, int &ACartID);

} // namespace tarvo
