#pragma once
// Bringing audio files into the media folder as carts: one file into one cart number, and
// the batch grid of the import dialog (its rows, the hand-out of free cart numbers, the
// import of the marked rows).
//
// Every import writes "<cart number>.wav" in the media folder (a ".wav" source the player
// can load copied byte for byte, anything else converted by ffmpeg), measures it, and saves
// the cart with its metadata flag set, so it shows on the metadata setup list. The audio is
// written beside the destination and must be a sound the player plays, with a length above
// 0, before it takes the destination's name; the cart row is saved only after that, so no
// cart ever points at a missing, half-written or silent file, and a failed import leaves an
// existing cart's file as it was.
//
// The batch grid is kept as rows of cell texts exactly as the dialog shows them; the dialog
// hands its cells to these functions and takes them back. Row numbers are those of the
// grid: its header is row 0, so the first data row is row 1 (Rows[0]).

#include "uCartStore.h"
#include "uErrors.h"

#include <QList>
#include <QSet>
#include <QString>
#include <array>
#include <functional>

namespace tarvo {

// Runs a long step (converter, measuring, cover download) while the window that started it
// waits; empty: the step runs here. Database work stays on the calling thread.
using TLongStepRunner = std::function<void(const std::function<void()> &AWork)>;

// --- One file into one cart ------------------------------------------------------------

// The media folder, created with its missing parents.
QString ImportUtilMediaFolder();
// The media folder + "/" + cart number + ".wav".
QString ImportUtilDestinationFileName(int ACartID);
// "music" and "song" -> "song"; "jingle", "link", "advert", "news" as they are; anything
// else (also empty) -> "media". Trimmed, case ignored.
QString ImportUtilNormalizeItemType(const QString &AValue);
bool ImportUtilCartExists(int ACartID);
// Writes the WAV of a cart: copies a ".wav" source (any case) that the player can load, and
// converts anything else, a ".wav" the player refuses included (another sample format,
// compressed audio inside, an empty file). When that conversion fails the message also says
// why the player refused the file.
void ImportUtilWriteCartAudio(const QString &ASource, const QString &ADest);

// Imports ASourceFile into cart ACartID and returns the saved cart's length in seconds.
// Throws ETarvoError with a sentence for the user (a result the player cannot play:
// "\"<source name>\" cannot be played. " and why); the cart row is written last. An existing
// cart keeps its album and cover path; every other field is set afresh.
int ImportAudioFileToCart(const QString &ASourceFile, int ACartID, const QString &ATitle, const QString &AArtist,
                          const QString &ACategory, const QString &AItemType, bool AOverwrite,
                          const TLongStepRunner &ARunLong = {});

// --- The batch grid ----------------------------------------------------------------------

enum TImportGridColumn {
  COL_USE = 0,
  COL_SOURCE = 1,
  COL_CART = 2,
  COL_TYPE = 3,
  COL_TITLE = 4,
  COL_ARTIST = 5,
  COL_CATEGORY = 6,
  COL_YEAR = 7,
  COL_RATING = 8,
  COL_UK_CHART = 9,
  COL_US_CHART = 10,
  COL_COVER_URL = 11,
  COL_DURATION = 12,
};
inline constexpr int IMPORT_GRID_COLUMNS = 13;

using TImportGridRow = std::array<QString, IMPORT_GRID_COLUMNS>;
using TImportGridRows = QList<TImportGridRow>; // data rows; grid row r is Rows[r - 1]

struct TImportColumnDef {
  const char *Caption;
  int Width;
};
inline constexpr std::array<TImportColumnDef, IMPORT_GRID_COLUMNS> IMPORT_GRID_COLUMN_DEFS{{
    {"Use", 46}, {"Source File", 360}, {"Cart", 70}, {"Type", 95}, {"Title", 260}, {"Artist", 190},
    {"Category", 140}, {"Year", 58}, {"Rating", 58}, {"UK", 42}, {"US", 42}, {"Cover URL", 220}, {"Length", 70},
}};

// The row a newly added file gets (title and artist split from the file name as the cart
// wall's import does); ADurationSec is the source's measured length.
TImportGridRow NewImportGridRow(const QString &AFileName, int ADurationSec);
// The trimmed Use cell equals "Y", case ignored.
bool ImportRowMarked(const TImportGridRow &ARow);
// The Cart cell as a cart number, 0 when it is not one.
int ImportRowCartID(const TImportGridRow &ARow);
// The first typed cell of a row that does not read as its column takes it: its sentence, with
// ACol its column; "" when every cell reads. The Use cell takes Y, N (any case) or nothing;
// a marked row's cart number, type, year, rating and chart peaks must read as the import
// stores them (a cart number from 1 to 9999999; music, song, jingle, link, advert, news or
// media; the cart editor's year and chart peaks; a rating A to F), never as a fallback.
QString CheckImportGridRow(const TImportGridRow &ARow, int &ACol);
// The same over every row: "Row 2: The year must be ...", with ARow the grid row.
QString CheckImportGridRows(const TImportGridRows &ARows, int &ARow, int &ACol);

// True when a marked row other than AExceptRow (a grid row number; 0 = none) holds ACartID.
bool CartAlreadyAssigned(const TImportGridRows &ARows, int ACartID, int AExceptRow);

// The "Assign Free Carts" button: reads the range texts (cart numbers, the last not below the
// first; a text that is no such number is refused with its sentence) and writes free numbers
// into the Cart cells of the marked rows, top to bottom. Returns the message to show when
// nothing was assigned, else "".
QString AssignFreeCarts(TImportGridRows &ARows, const QString &AStartText, const QString &AEndText);

// What the import of a row needs from its window.
struct TImportRowServices {
  TLongStepRunner RunLong;
  // Told of every row whose cart was stored (grid row number), also on a walk that a later
  // row stops.
  std::function<void(int ARow)> RowImported;
};

// The cart of one batch row, before its cover and its length are known.
TCartMetaDef ImportGridRowCart(const TImportGridRow &ARow, int ACartID);
// Imports grid row ARow (1-based). False when the row is not marked; throws ETarvoError
// with a sentence for the user on any failure (a cell that does not read first, as
// CheckImportGridRow words it after "Row <n>: "), and then stores nothing. The cart is stored
// with an insert only: a number another console took since the row was checked is refused as
// in use, and its cart and audio file stay untouched.
bool ImportGridRow(const TImportGridRows &ARows, int ARow, const TImportRowServices &AServices);
// The failure that stopped a batch import: its message is the failure's own, Row the grid row
// (1-based) it came from.
class EImportStopped : public ETarvoError {
public:
  EImportStopped(int ARow, const QString &AMessage) : ETarvoError(AMessage), Row(ARow) {}
  const char *ClassName() const noexcept override { return "EImportStopped"; }
  const int Row;
};

// Imports every marked row in order and returns how many were imported. Each imported row is
// unmarked in ARows at once (Use "N"), so a second import never repeats it. The first
// failure stops the walk and is thrown as EImportStopped; the rows before it stay imported.
int ImportMarkedGridRows(TImportGridRows &ARows, const TImportRowServices &AServices);

// The dialog's message after a completed import.
QString ImportedItemsMessage(int ACount);
// The dialog's message after an import that AStop ended: why, the file of the row that
// stopped it, and which files (grid rows AImportedRows of ARows) were imported before it,
// named up to a handful.
QString ImportStoppedMessage(const TImportGridRows &ARows, const QList<int> &AImportedRows, const EImportStopped &AStop);

// Writes a lookup's findings into a row (year, UK chart peak, cover address) and returns
// the lines of its summary.
QStringList ApplyLookupToGridRow(TImportGridRow &ARow, int AReleaseYear, int AUKChartPosition,
                                 const QString &ACoverURL);

} // namespace tarvo
