/*
 * Turns audio files into carts, for one file at a time and for the import dialog's batch grid.
 * Each import creates a staged file beside "<cart>.wav", writes or converts the audio into it on
 * the caller's long-step runner, and checks that the player can play it and that it has a length.
 * Only then does the file take the cart's name and the cart row get saved. For a batch row, that
 * rename happens inside the insert that claims the number. Batch rows stay as cell texts: they are
 * checked, given free numbers, imported top to bottom and unmarked as each one succeeds, and any
 * cover is fetched only after the cart is stored.
 */
#include "uMediaImport.h"

#include "uAppPaths.h"
#include "uCartRanges.h"
#include "uDatabaseAction.h"
#include "uErrors.h"
#include "uInternetMetaLookup.h"
#include "uMediaTools.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"
#include "uWavFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <memory>

namespace tarvo {

namespace {

// The fields every import sets the same way, whatever the source of the values.
void SetImportedCartFields(TCartMetaDef &ACart, int ACartID)
{
  ACart.ID = ACartID;
  // The stored path is relative and bare, matching the name ImportUtilDestinationFileName builds
  // under the media folder: cart 42 gets "42.wav".
  ACart.FilePath = QString::number(ACartID) + QStringLiteral(".wav");
  ACart.EndMode = CART_END_MODE_SMART_CUT;
  // Every marker starts at 0 on each import, an overwrite included, because the saved cart is
  // always a fresh TCartMetaDef and is never copied from the old one.
  ACart.IntroStartSec = ACart.IntroMarkerSec = ACart.OutroMarkerSec = 0.0;
  ACart.OutroEndSec = ACart.HookStartSec = ACart.HookEndSec = 0.0;
  ACart.AllowTimeStretch = true;
  ACart.MaxStretchPct = 3;
  ACart.MaxShrinkPct = 5;
  ACart.AllowScheduling = true;
  ACart.NeedsMetadata = true;
}

// What the typed cells and the range edits take.
const TNumberField CART_CELL_FIELD{QStringLiteral("The cart number"), 1, MAX_CART_ID};
// Only the start is fixed here; AssignFreeCarts builds the end field per call, with the start as
// its lower bound.
const TNumberField RANGE_START_FIELD{QStringLiteral("The first cart of the range"), 1, MAX_CART_ID};
const TChoiceField TYPE_CELL_FIELD{QStringLiteral("The type"),
                                   {QStringLiteral("music"), ITEM_TYPE_SONG, ITEM_TYPE_JINGLE, ITEM_TYPE_LINK,
                                    ITEM_TYPE_ADVERT, ITEM_TYPE_NEWS, ITEM_TYPE_MEDIA},
                                   ImportUtilNormalizeItemType};
const TChoiceField RATING_CELL_FIELD{QStringLiteral("The rating"), {"A", "B", "C", "D", "E", "F"}};
const QString USE_CELL_MESSAGE = QStringLiteral("The Use cell must be Y or N, or left empty.");

// A cell the import reads as a number: its column and its field.
struct TNumberCell {
  int Column;
  const TNumberField *Field;
};
// CheckImportGridRow walks this table in order and slots the type check after the cart and the
// rating check after the year. The first failing cell it reports therefore follows the grid's
// column order.
const TNumberCell NUMBER_CELLS[] = {{COL_CART, &CART_CELL_FIELD},
                                    {COL_YEAR, &CART_YEAR_FIELD},
                                    {COL_UK_CHART, &CART_UK_CHART_FIELD},
                                    {COL_US_CHART, &CART_US_CHART_FIELD}};

int CellNumber(const TImportGridRow &ARow, int AColumn)
{
  for (const TNumberCell &cell : NUMBER_CELLS)
    if (cell.Column == AColumn) {
      int value = 0;
      // A cell that does not read, or a column missing from the table, yields 0, the value the
      // cart uses for none.
      return cell.Field->Read(ARow[AColumn], value) ? value : 0;
    }
  return 0;
}

// For example, row 3 with "The rating ..." gives "Row 3: The rating ...".
QString RowRefusal(int ARow, const QString &AMessage) { return QStringLiteral("Row %1: %2").arg(ARow).arg(AMessage); }

// The default runner, used when the caller passes none: the long step simply runs on the calling
// thread.
void RunHere(const std::function<void()> &AWork) { AWork(); }

// An empty file beside ADest, where a cart's audio is written and checked before it takes
// ADest's name, so a failed import never touches the file a cart already plays.
std::unique_ptr<QTemporaryFile> NewStagedCartAudio(const QString &ADest)
{
  // The staged name lives in ADest's own folder, so the later rename stays within one folder.
  // QTemporaryFile fills in the Xs, and on any throw before the rename its destructor removes the
  // staged file.
  auto staged = std::make_unique<QTemporaryFile>(QFileInfo(ADest).absolutePath() + QStringLiteral("/.tarvo-import-XXXXXX.wav"));
  if (!staged->open())
    throw ETarvoError(QStringLiteral("Could not write the file ") + ADest + QStringLiteral(": ") + staged->errorString());
  // The file is opened only to create it under a unique name. It is closed so the copier or
  // converter can write it by name.
  staged->close();
  // QTemporaryFile creates files readable by their owner only. Group and others are given read
  // access so the file stays readable once it is renamed to the cart's name.
  staged->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                         QFileDevice::ReadOther);
  return staged;
}

// Writes the cart audio of ASource into AStaged (ImportUtilWriteCartAudio) and returns its
// length in whole seconds. What was written must be a sound the player plays, with a length:
// the converter turns a WAV header without samples into another one, and a copied WAV may
// hold less than one frame. Such a file is refused with the reason, as the player would.
int WritePlayableCartAudio(const QString &ASource, const QString &AStaged)
{
  ImportUtilWriteCartAudio(ASource, AStaged);
  const int seconds = ImportUtilAudioDurationSec(AStaged);
  QString why;
  QFile written(AStaged);
  if (!written.open(QIODevice::ReadOnly))
    why = written.errorString();
  else if (CheckWavPcm16(written, &why) && seconds <= 0)
    why = QStringLiteral("Its length is 0 seconds.");
  if (!why.isEmpty())
    throw ETarvoError(QStringLiteral("\"%1\" cannot be played. ").arg(QFileInfo(ASource).fileName()) + why);
  return seconds;
}

} // namespace

QString ImportUtilMediaFolder()
{
  const QString folder = AppMediaFolder();
  EnsureFolderExists(folder);
  return folder;
}

QString ImportUtilDestinationFileName(int ACartID)
{
  // For cart 42 this gives "<media folder>/42.wav". WithTrailingSlash keeps the separator single.
  return WithTrailingSlash(ImportUtilMediaFolder()) + QString::number(ACartID) + QStringLiteral(".wav");
}

QString ImportUtilNormalizeItemType(const QString &AValue)
{
  // For example, " Music " becomes "music", which maps to the song type. A value matching none of
  // the known types falls through to media.
  const QString value = AsciiLower(TrimText(AValue));
  if (value == QStringLiteral("music") || value == ITEM_TYPE_SONG)
    return ITEM_TYPE_SONG;
  for (const QString *word : {&ITEM_TYPE_JINGLE, &ITEM_TYPE_LINK, &ITEM_TYPE_ADVERT, &ITEM_TYPE_NEWS})
    if (value == *word)
      return *word;
  return ITEM_TYPE_MEDIA;
}

bool ImportUtilCartExists(int ACartID)
{
  // Only whether the cart exists matters; the cart that was read is discarded.
  return RunDatabaseAction(QStringLiteral("look up cart %1").arg(ACartID), [ACartID] {
    TCartMetaDef cart;
    return TryGetCartMeta(ACartID, cart);
  });
}

void ImportUtilWriteCartAudio(const QString &ASource, const QString &ADest)
{
  // Any non-".wav" source goes straight to the converter. A ".wav" is copied only when
  // CanPlayWavFile accepts it; otherwise it is converted too.
  if (!HasWavExtension(ASource)) {
    ImportUtilConvertToWav(ASource, ADest);
    return;
  }
  QString refusal;
  if (CanPlayWavFile(ASource, refusal)) {
    ImportUtilCopyFileBytes(ASource, ADest);
    return;
  }
  try {
    ImportUtilConvertToWav(ASource, ADest);
  } catch (const ETarvoError &E) {
    // The converter's message gets the player's refusal appended, so the user sees both why the
    // copy was skipped and why the conversion failed.
    throw ETarvoError(E.Message() + QLatin1Char(' ') + refusal);
  }
}

int ImportAudioFileToCart(const QString &ASourceFile, int ACartID, const QString &ATitle, const QString &AArtist,
                          const QString &ACategory, const QString &AItemType, bool AOverwrite,
                          const TLongStepRunner &ARunLong)
{
  // The cheap checks come before any database work or any file creation.
  if (ACartID < 1)
    throw ETarvoError(QStringLiteral("Select a cart before importing audio."));
  if (!QFileInfo(ASourceFile).isFile())
    throw ETarvoError(QStringLiteral("The selected audio file could not be found."));
  // With AOverwrite set, the existence check is skipped, and the save below updates the cart in
  // place.
  if (!AOverwrite && ImportUtilCartExists(ACartID))
    throw ETarvoError(QStringLiteral("Cart ") + QString::number(ACartID) + QStringLiteral(" is already in use."));

  const QString dest = ImportUtilDestinationFileName(ACartID);
  const auto staged = NewStagedCartAudio(dest);
  int durationSec = 0;
  const TLongStepRunner runLong = ARunLong ? ARunLong : TLongStepRunner(RunHere);
  // Only the audio write and the measuring go through the runner. The rename and the database save
  // stay on the calling thread.
  runLong([&] { durationSec = WritePlayableCartAudio(ASourceFile, staged->fileName()); });
  // The audio is renamed over the destination before the cart row is written, so a saved row
  // always refers to a complete file.
  RenameFileOver(staged->fileName(), dest);

  return RunDatabaseAction(QStringLiteral("save cart %1").arg(ACartID), [&] {
    // An existing cart (only reached when overwriting) keeps its album and cover.
    TCartMetaDef cart;
    TCartMetaDef existing;
    if (TryGetCartMeta(ACartID, existing)) {
      cart.Album = existing.Album;
      cart.CoverPath = existing.CoverPath;
    }
    SetImportedCartFields(cart, ACartID);
    cart.Title = TrimText(ATitle);
    cart.Artist = TrimText(AArtist);
    cart.Category = TrimText(ACategory);
    // The single-file import carries no year, chart peaks or rating, so these are reset to none
    // and the default rating.
    cart.ReleaseYear = 0;
    cart.SongRating = DEFAULT_SONG_RATING;
    cart.UKChartPosition = cart.USChartPosition = 0;
    cart.ItemType = ImportUtilNormalizeItemType(AItemType);
    cart.DurationSec = durationSec;
    SaveCartMeta(cart);
    return cart.DurationSec;
  });
}

TImportGridRow NewImportGridRow(const QString &AFileName, int ADurationSec)
{
  TImportGridRow row;
  row[COL_USE] = QStringLiteral("Y");
  row[COL_SOURCE] = AFileName;
  row[COL_TYPE] = QStringLiteral("Music");
  // The artist and title cells are filled in place from the file name; the user can edit them
  // afterwards.
  SplitArtistTitleFromFileName(AFileName, row[COL_ARTIST], row[COL_TITLE]);
  row[COL_RATING] = DEFAULT_SONG_RATING;
  // A negative measured length is shown as "0".
  row[COL_DURATION] = QString::number(std::max(0, ADurationSec));
  return row;
}

// Both " y " and "Y" count as marked; anything else, an empty cell included, does not.
bool ImportRowMarked(const TImportGridRow &ARow) { return SameTextAscii(TrimText(ARow[COL_USE]), QStringLiteral("Y")); }

int ImportRowCartID(const TImportGridRow &ARow) { return CellNumber(ARow, COL_CART); }

QString CheckImportGridRow(const TImportGridRow &ARow, int &ACol)
{
  const QString use = TrimText(ARow[COL_USE]);
  // An empty Use cell is accepted but leaves the row unmarked.
  if (!use.isEmpty() && !SameTextAscii(use, QStringLiteral("Y")) && !SameTextAscii(use, QStringLiteral("N"))) {
    ACol = COL_USE;
    return USE_CELL_MESSAGE;
  }
  // Unmarked rows skip every other check, so their cells may hold anything.
  if (!ImportRowMarked(ARow))
    return QString();
  QString word;
  for (const TNumberCell &cell : NUMBER_CELLS) {
    int value = 0;
    if (!cell.Field->Read(ARow[cell.Column], value)) {
      ACol = cell.Column;
      return cell.Field->Message();
    }
    // The type and the rating follow the cart number, as the columns run.
    if (cell.Column == COL_CART && !TYPE_CELL_FIELD.Read(ARow[COL_TYPE], word)) {
      ACol = COL_TYPE;
      return TYPE_CELL_FIELD.Message();
    }
    if (cell.Column == COL_YEAR && !RATING_CELL_FIELD.Read(ARow[COL_RATING], word)) {
      ACol = COL_RATING;
      return RATING_CELL_FIELD.Message();
    }
  }
  return QString();
}

QString CheckImportGridRows(const TImportGridRows &ARows, int &ARow, int &ACol)
{
  // r is the grid row number (1-based), so the refusal names the row the dialog shows.
  for (int r = 1; r <= ARows.size(); ++r) {
    const QString message = CheckImportGridRow(ARows[r - 1], ACol);
    if (!message.isEmpty()) {
      ARow = r;
      return RowRefusal(r, message);
    }
  }
  return QString();
}

bool CartAlreadyAssigned(const TImportGridRows &ARows, int ACartID, int AExceptRow)
{
  for (qsizetype i = 0; i < ARows.size(); ++i) {
    // Converted to a grid row number to compare with AExceptRow. With AExceptRow 0, every marked
    // row is compared.
    const int gridRow = static_cast<int>(i) + 1;
    if (gridRow != AExceptRow && ImportRowMarked(ARows[i]) && ImportRowCartID(ARows[i]) == ACartID)
      return true;
  }
  return false;
}

QString AssignFreeCarts(TImportGridRows &ARows, const QString &AStartText, const QString &AEndText)
{
  int start = 0;
  int end = 0;
  if (!RANGE_START_FIELD.Read(AStartText, start))
    return RANGE_START_FIELD.Message();
  // The range runs upwards from its first cart.
  const TNumberField endField{QStringLiteral("The last cart of the range"), start, MAX_CART_ID};
  if (!endField.Read(AEndText, end))
    return endField.Message();
  QList<qsizetype> marked;
  for (qsizetype i = 0; i < ARows.size(); ++i)
    if (ImportRowMarked(ARows[i]))
      marked.append(i);
  if (marked.isEmpty())
    return QStringLiteral("Add files before assigning carts.");

  // The numbers the marked rows already hold count as taken, so a second press moves them on.
  QSet<int> held;
  for (const qsizetype i : marked)
    held.insert(ImportRowCartID(ARows[i]));
  const QList<int> carts = RunDatabaseAction(QStringLiteral("find free cart numbers"), [&] {
    return FindFreeCartIDs(start, end, static_cast<int>(marked.size()), fcoNone, held);
  });
  // Too few free numbers leaves every Cart cell untouched, because the writes below come only
  // after this check.
  if (carts.size() < marked.size())
    return QStringLiteral("Only found %1 free carts in that range.").arg(carts.size());
  for (qsizetype k = 0; k < marked.size(); ++k)
    ARows[marked[k]][COL_CART] = QString::number(carts[k]);
  return QString();
}

TCartMetaDef ImportGridRowCart(const TImportGridRow &ARow, int ACartID)
{
  TCartMetaDef cart;
  SetImportedCartFields(cart, ACartID);
  cart.Title = TrimText(ARow[COL_TITLE]);
  cart.Artist = TrimText(ARow[COL_ARTIST]);
  cart.Category = TrimText(ARow[COL_CATEGORY]);
  // Album and cover start empty. ImportGridRow sets CoverPath only after a cover download
  // succeeds.
  cart.Album.clear();
  cart.CoverPath.clear();
  cart.ReleaseYear = CellNumber(ARow, COL_YEAR);
  cart.SongRating = NormalizeSongRating(ARow[COL_RATING]);
  cart.UKChartPosition = CellNumber(ARow, COL_UK_CHART);
  cart.USChartPosition = CellNumber(ARow, COL_US_CHART);
  cart.ItemType = ImportUtilNormalizeItemType(ARow[COL_TYPE]);
  return cart;
}

bool ImportGridRow(const TImportGridRows &ARows, int ARow, const TImportRowServices &AServices)
{
  const TImportGridRow &row = ARows.at(ARow - 1);
  int column = 0;
  // The row is checked again here even if the dialog checked it before, and its refusal is
  // prefixed "Row <n>: ".
  if (const QString refusal = CheckImportGridRow(row, column); !refusal.isEmpty())
    throw ETarvoError(RowRefusal(ARow, refusal));
  if (!ImportRowMarked(row))
    return false;
  const QString rowText = QString::number(ARow);
  const QString source = TrimText(row[COL_SOURCE]);
  if (source.isEmpty())
    throw ETarvoError(QStringLiteral("Row ") + rowText + QStringLiteral(" has no source file."));
  if (!QFileInfo(source).isFile())
    throw ETarvoError(QStringLiteral("Source file is missing: ") + source);
  const int cartID = ImportRowCartID(row);
  const QString cartText = QString::number(cartID);
  const QString inUse = QStringLiteral("Cart ") + cartText + QStringLiteral(" is already in use.");
  // These two checks catch the common clashes early. A number taken after this point is still
  // caught by the insert below.
  if (ImportUtilCartExists(cartID))
    throw ETarvoError(inUse);
  if (CartAlreadyAssigned(ARows, cartID, ARow))
    throw ETarvoError(QStringLiteral("Cart ") + cartText + QStringLiteral(" is assigned more than once in this import."));

  const TLongStepRunner runLong = AServices.RunLong ? AServices.RunLong : TLongStepRunner(RunHere);
  TCartMetaDef cart = ImportGridRowCart(row, cartID);
  // The audio is written under a name of its own and takes the cart's file name only in the
  // transaction that stores the cart, so a number that another console took meanwhile keeps
  // its audio file.
  const QString dest = ImportUtilDestinationFileName(cartID);
  const auto staged = NewStagedCartAudio(dest);
  runLong([&] { cart.DurationSec = WritePlayableCartAudio(source, staged->fileName()); });
  const int stored = RunDatabaseAction(QStringLiteral("save cart %1").arg(cartID), [&] {
    // The search range is the single number cartID..cartID, so the result is either that number or
    // below 1. The callback renames the staged audio inside the same transaction.
    return FindFirstFreeCartID(cart, cartID, cartID, fcoNone,
                               [&](TDbConnection &, const TCartMetaDef &) { RenameFileOver(staged->fileName(), dest); });
  });
  if (stored < 1)
    throw ETarvoError(inUse);

  const QString coverURL = TrimText(row[COL_COVER_URL]);
  if (!coverURL.isEmpty()) {
    // A cover that cannot be had never stops the import: the cart simply has none. It is
    // fetched once the number is the row's own, so it can never replace another cart's cover.
    const TInternetMetaLookup lookup = InternetMetaLookup();
    QString relative;
    bool downloaded = false;
    try {
      runLong([&] {
        QString message;
        downloaded = lookup.DownloadCoverForCart(coverURL, cartID, relative, message);
      });
    } catch (const std::exception &) {
      downloaded = false;
    }
    if (downloaded && !relative.isEmpty()) {
      cart.CoverPath = relative;
      // A second save, after the insert, adds the cover path to the cart that now exists.
      RunDatabaseAction(QStringLiteral("save cart %1").arg(cartID), [&cart] { SaveCartMeta(cart); });
    }
  }
  return true;
}

int ImportMarkedGridRows(TImportGridRows &ARows, const TImportRowServices &AServices)
{
  int count = 0;
  for (int r = 1; r <= ARows.size(); ++r) {
    bool imported = false;
    try {
      imported = ImportGridRow(ARows, r, AServices);
    } catch (const std::exception &E) {
      // Whatever was thrown is wrapped with its grid row, so the caller can tell which row stopped
      // the batch.
      throw EImportStopped(r, ExceptionMessage(E));
    }
    if (!imported)
      continue;
    ++count;
    // The row is unmarked before RowImported is called and before the next row starts, so a later
    // failure cannot leave an imported row marked.
    ARows[r - 1][COL_USE] = QStringLiteral("N");
    if (AServices.RowImported)
      AServices.RowImported(r);
  }
  return count;
}

QString ImportedItemsMessage(int ACount)
{
  return QStringLiteral("Imported %1 item(s). They have been flagged for metadata setup.").arg(ACount);
}

QString ImportStoppedMessage(const TImportGridRows &ARows, const QList<int> &AImportedRows, const EImportStopped &AStop)
{
  // A long batch names its first files and counts the rest: the box stays readable.
  constexpr int NAMED_FILES = 5;
  // A row number out of range, or a row without a source, is shown as "(no file)".
  const auto fileOf = [&ARows](int ARow) {
    const QString source = ARow >= 1 && ARow <= ARows.size() ? TrimText(ARows[ARow - 1][COL_SOURCE]) : QString();
    return source.isEmpty() ? QStringLiteral("(no file)") : QFileInfo(source).fileName();
  };
  QString text = QStringLiteral("Import stopped: ") + AStop.Message() + QStringLiteral("\r\n\r\n") +
                 QStringLiteral("Stopped at row %1, %2.").arg(AStop.Row).arg(fileOf(AStop.Row)) + QStringLiteral("\r\n");
  const int count = static_cast<int>(AImportedRows.size());
  if (count == 0)
    return text + QStringLiteral("Nothing was imported.");
  QStringList names;
  // With 7 imported rows, the message names the first 5 files and adds "2 more".
  for (int i = 0; i < std::min(count, NAMED_FILES); ++i)
    names << fileOf(AImportedRows[i]);
  if (count > NAMED_FILES)
    names << QStringLiteral("%1 more").arg(count - NAMED_FILES);
  return text + (count == 1 ? QStringLiteral("1 file was imported before it: ")
                            : QStringLiteral("%1 files were imported before it: ").arg(count)) +
         names.join(QStringLiteral(", ")) + QStringLiteral(". They have been flagged for metadata setup.");
}

QStringList ApplyLookupToGridRow(TImportGridRow &ARow, int AReleaseYear, int AUKChartPosition,
                                 const QString &ACoverURL)
{
  QStringList lines;
  // Only positive values are written, so a lookup that found nothing never blanks a cell the user
  // typed.
  if (AReleaseYear > 0) {
    ARow[COL_YEAR] = QString::number(AReleaseYear);
    lines << QStringLiteral("Year set to ") + ARow[COL_YEAR] + QStringLiteral(".");
  }
  if (AUKChartPosition > 0) {
    ARow[COL_UK_CHART] = QString::number(AUKChartPosition);
    lines << QStringLiteral("UK chart peak set to ") + ARow[COL_UK_CHART] + QStringLiteral(".");
  }
  if (!ACoverURL.isEmpty()) {
    ARow[COL_COVER_URL] = ACoverURL;
    lines << QStringLiteral("Cover URL found.");
  }
  return lines;
}

} // namespace tarvo
