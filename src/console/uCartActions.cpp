/*
 * Carries out the cart wall and library actions for the console. A press records the drag state (a
 * cart number or a loose file name), and the popup items, double clicks, deletions and drops read
 * it afterwards. Database work runs through RunDatabaseAction, dialogs and the importer through
 * the optional openers, and each change ends by asking the views to reload. Deleting a cart resets
 * the player slots that hold it, then removes its row, then removes its media file only when that
 * file lies in the media folder and no other cart uses it.
 */
#include "uCartActions.h"

#include "uAdvertStore.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uCartWall.h"
#include "uDatabaseAction.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

#include <QFile>
#include <QFileInfo>

namespace tarvo {

namespace {

// Joins the paragraphs of the longer messages.
const QString CRLF = QStringLiteral("\r\n");

// For example 12 gives "Cart 12", the wording shared by every cart message.
QString CartText(int ACartID) { return QStringLiteral("Cart ") + QString::number(ACartID); }

// True when the cart has a metadata row, which is copied into ACart; import and delete use it to
// tell an occupied cart from an empty number.
bool ReadCart(int ACartID, TCartMetaDef &ACart)
{
  return RunDatabaseAction(QStringLiteral("read the cart"), [ACartID, &ACart] { return TryGetCartMeta(ACartID, ACart); });
}

// The name a deletion asks about: "Artist - Title", or whichever of the two is set, or the
// cart's number.
QString CartDisplayName(const TCartMetaDef &ACart, int ACartID)
{
  // Example: Artist "Joe", Title "" first gives "Joe -", so the fallback uses "Joe" alone; with
  // both empty, cart 7 shows as "Cart 7".
  QString name = TrimText(ACart.Artist + QStringLiteral(" - ") + ACart.Title);
  if (TrimText(ACart.Artist).isEmpty() || TrimText(ACart.Title).isEmpty())
    name = TrimText(ACart.Artist + ACart.Title);
  if (name.isEmpty())
    name = CartText(ACartID);
  return name;
}

} // namespace

TCartActions::TCartActions(IConsoleCartViews &AViews, TCartActionOpeners AOpeners)
    : FViews(AViews), FOpeners(std::move(AOpeners))
{
}

bool TCartActions::CartGridMouseDown(TCartPressButton AButton, int ACartNo)
{
  // A negative number counts as outside the cells (0). The library file is cleared so a wall press
  // always replaces an earlier library press.
  FDragCartNo = std::max(0, ACartNo);
  FLibraryDragFile.clear();
  return AButton == cpbLeft && FDragCartNo > 0;
}

bool TCartActions::LibraryGridMouseDown(TCartPressButton AButton, const TLibraryRow *ARow)
{
  // State is cleared before the button check, so a press with another button, or below the rows,
  // leaves no drag behind.
  FDragCartNo = 0;
  FLibraryDragFile.clear();
  if (AButton == cpbOther || ARow == nullptr)
    return false;
  FDragCartNo = std::max(0, ARow->CartID);
  // A row without a cart number is a loose file, dragged by the name in its file cell.
  if (FDragCartNo < 1)
    FLibraryDragFile = TrimText(ARow->Cell(lcFile));
  return AButton == cpbLeft && (FDragCartNo > 0 || !FLibraryDragFile.isEmpty());
}

bool TCartActions::CartIsAdvert(int ACartID) const
{
  // Empty numbers are answered without a database read.
  if (ACartID < 1)
    return false;
  TAdvertRuleDef rule;
  return TryGetAdvertRule(ACartID, rule);
}

bool TCartActions::EditCartMetadata(int ACartID)
{
  // Without an editor opener this is false, so the callers reload nothing.
  return FOpeners.EditCart && FOpeners.EditCart(ACartID);
}

TCartPopupState TCartActions::CartPopupMenuPopup() const
{
  TCartPopupState state;
  // Import, edit and delete show for any recorded number, an empty tile included. Only the advert
  // entry needs a lookup, and that lookup is a database read on each popup.
  state.ImportVisible = state.EditVisible = state.DeleteVisible = FDragCartNo > 0;
  state.AdvertRunTimesVisible = CartIsAdvert(FDragCartNo);
  return state;
}

void TCartActions::ReloadAfterCartEdit()
{
  // The news-bed number is refreshed before the wall reloads, since an edit may have changed that
  // cart.
  FViews.RefreshNewsBedCartID();
  FViews.LoadCartDataFromSQLite();
  FViews.RefreshLibraryGrid();
}

void TCartActions::CartGridDblClick()
{
  if (FDragCartNo > 0 && EditCartMetadata(FDragCartNo))
    ReloadAfterCartEdit();
}

void TCartActions::mnuImportSelectedCartClick()
{
  if (!FOpeners.ImportAudioFileToCart)
    return;
  const int cartID = FDragCartNo;
  if (cartID < 1) {
    Prompter().ShowMessage(QStringLiteral("Right-click the cart you want to import into."));
    return;
  }
  QString category;
  TCartMetaDef existing;
  // An occupied cart must be confirmed and keeps its category under the new audio. An empty number
  // imports with an empty category and asks nothing.
  if (ReadCart(cartID, existing)) {
    if (!Prompter().AskYesNo(QStringLiteral("Import Audio"),
                             CartText(cartID) + QStringLiteral(" already contains audio. Replace it?")))
      return;
    category = existing.Category;
  }
  const QString fileName =
      Prompter().OpenFileName(QStringLiteral("Import Audio To Cart ") + QString::number(cartID), QString(), IMPORT_AUDIO_FILTER);
  if (fileName.isEmpty())
    return;
  QString artist;
  QString title;
  // Artist and title are taken from the file name and passed as the new cart's text.
  SplitArtistTitleFromFileName(fileName, artist, title);
  try {
    // Always a song and always over the old cart: the replacement was confirmed above.
    FOpeners.ImportAudioFileToCart(fileName, cartID, title, artist, category, QStringLiteral("song"), true);
    // The wall and list show the new audio before the editor opens. The reload after it runs
    // whether or not the editor saved.
    FViews.LoadCartDataFromSQLite();
    FViews.RefreshLibraryGrid();
    EditCartMetadata(cartID);
    ReloadAfterCartEdit();
  } catch (const std::exception &E) {
    Prompter().ShowError(FailureMessageForUser(QStringLiteral("Could not import audio: "), E));
  }
}

void TCartActions::mnuEditSelectedCartClick()
{
  if (FDragCartNo < 1) {
    Prompter().ShowMessage(QStringLiteral("Select a cart on the cart wall first."));
    return;
  }
  // Shares the double-click path, so a missing editor opener silently does nothing here too.
  CartGridDblClick();
}

void TCartActions::mnuAdvertRunTimesClick()
{
  if (FDragCartNo < 1) {
    Prompter().ShowMessage(QStringLiteral("Right-click an advert cart first."));
    return;
  }
  // The advert rule is checked again at click time instead of trusting the popup's visibility.
  if (!CartIsAdvert(FDragCartNo)) {
    Prompter().ShowMessage(QStringLiteral("Advert run times are only available for advert carts."));
    return;
  }
  if (FOpeners.AdvertRunTimes)
    FOpeners.AdvertRunTimes(FDragCartNo);
}

void TCartActions::mnuDeleteSelectedCartClick()
{
  if (FDragCartNo < 1) {
    Prompter().ShowMessage(QStringLiteral("Right-click the cart you want to delete."));
    return;
  }
  DeleteCartAndRefresh(FDragCartNo);
}

void TCartActions::DeleteCartAndRefresh(int ACartID)
{
  if (ACartID < 1) {
    Prompter().ShowMessage(QStringLiteral("Select a cart to delete."));
    return;
  }
  TCartMetaDef cart;
  if (!ReadCart(ACartID, cart)) {
    Prompter().ShowMessage(CartText(ACartID) + QStringLiteral(" is already empty."));
    return;
  }
  const QString question =
      QStringLiteral("Delete cart ") + QString::number(ACartID) + QStringLiteral(" \"") + CartDisplayName(cart, ACartID) +
      QStringLiteral("\" from the cart wall and library?") + CRLF + CRLF +
      QStringLiteral("Clock and schedule references to this cart will be cleared. If the copied audio file is in this "
                     "app's media folder and no other cart uses it, it will also be deleted.");
  if (!Prompter().AskYesNo(QStringLiteral("Delete Cart"), question))
    return;

  // The file may be deleted only if it resolves, exists and passes the media-folder check. The
  // sharing query runs only then, so files outside the folder cost no read.
  const QString mediaFile = ResolveLibraryMediaPath(cart.FilePath);
  const bool canDelete = !mediaFile.isEmpty() && QFileInfo::exists(mediaFile) && LibraryMediaPathCanBeDeleted(mediaFile);
  const bool shared = canDelete && RunDatabaseAction(QStringLiteral("read the carts"), [ACartID, &cart] {
                        return CartFileUsedByAnotherCart(ACartID, cart.FilePath);
                      });

  try {
    // Slots playing the cart, or carrying it as an attached voice track, are stopped and emptied
    // before the row disappears beneath them.
    if (FPlayerSlots != nullptr)
      for (int slot = 1; slot <= CONSOLE_PLAYER_SLOTS; ++slot)
        if (FPlayerSlots->PlayerCart(slot) == ACartID || FPlayerSlots->PlayerAttachedVoiceTrackCart(slot) == ACartID)
          FPlayerSlots->ResetPlayerSlot(slot);

    // The row goes first: a failed delete must not leave a cart without its audio.
    RunDatabaseAction(QStringLiteral("delete the cart"), [ACartID] { DeleteCartMeta(ACartID); });

    bool fileDeleted = false;
    QString note;
    // Four outcomes: file removed, which adds no note; removal failed, which logs a warning and
    // adds a note; file shared, which adds a note; file outside the folder or missing, which adds
    // nothing.
    if (canDelete && !shared) {
      fileDeleted = QFile::remove(mediaFile);
      if (!fileDeleted) {
        LogWarn(QStringLiteral("app"), QStringLiteral("Could not delete the audio file of deleted cart %1: %2")
                                           .arg(ACartID)
                                           .arg(mediaFile));
        note = CRLF + CRLF + QStringLiteral("The cart was removed, but the audio file could not be deleted. It may still be open.");
      }
    } else if (shared) {
      note = CRLF + CRLF + QStringLiteral("The audio file was left in place because another cart also uses it.");
    }

    // Clearing the number sends later popup actions to their "right-click first" message instead
    // of the deleted cart.
    if (FDragCartNo == ACartID)
      FDragCartNo = 0;
    FViews.RefreshNewsBedCartID();
    FViews.LoadCartDataFromSQLite();
    FViews.RefreshLibraryGrid();
    // The schedule reloads last, after the wall and library, because clock and schedule entries
    // for the cart change with the deletion.
    FViews.RefreshScheduleAfterCartChange();

    if (fileDeleted)
      Prompter().ShowMessage(CartText(ACartID) + QStringLiteral(" deleted, including its media file."));
    else
      Prompter().ShowMessage(CartText(ACartID) + QStringLiteral(" deleted.") + note);
  } catch (const std::exception &E) {
    Prompter().ShowError(FailureMessageForUser(QStringLiteral("Could not delete cart: "), E));
  }
}

void TCartActions::LibraryDeleteClick(const TLibraryRow *ASelected)
{
  if (ASelected == nullptr) {
    Prompter().ShowMessage(QStringLiteral("Select a library item to delete."));
    return;
  }
  // Rows with a cart number delete the cart; the others delete the loose file named in their file
  // cell.
  if (ASelected->CartID >= 1)
    DeleteCartAndRefresh(ASelected->CartID);
  else
    DeleteLooseLibraryFile(TrimText(ASelected->Cell(lcFile)));
}

void TCartActions::DeleteLooseLibraryFile(const QString &AFileName)
{
  if (TrimText(AFileName).isEmpty()) {
    Prompter().ShowMessage(QStringLiteral("Select a library file to delete."));
    return;
  }
  const QString path = ResolveLibraryMediaPath(AFileName);
  if (path.isEmpty() || !QFileInfo::exists(path)) {
    Prompter().ShowMessage(QStringLiteral("That library file could not be found."));
    return;
  }
  // Files resolved outside the media folder are refused before any question is asked.
  if (!LibraryMediaPathCanBeDeleted(path)) {
    Prompter().ShowMessage(QStringLiteral("Only files inside this app's media folder can be deleted from the library."));
    return;
  }
  if (!Prompter().AskYesNo(QStringLiteral("Delete Library File"),
                           QStringLiteral("Delete \"") + QFileInfo(path).fileName() + QStringLiteral("\" from the library?")))
    return;
  if (!QFile::remove(path)) {
    Prompter().ShowError(QStringLiteral("Could not delete the audio file. Check it is not currently open in another program."));
    return;
  }
  // Only the list reloads, because a loose file has no cart on the wall.
  FViews.RefreshLibraryGrid();
}

void TCartActions::LibraryGridDblClick(const TLibraryRow *ASelected)
{
  if (ASelected == nullptr)
    return;
  // A loose file has no cart and so no editor; it gets a cart number only when dropped.
  if (ASelected->IsLooseFile()) {
    Prompter().ShowMessage(
        QStringLiteral("Drag this loose WAV file to a player or the schedule to allocate it to the next free cart."));
    return;
  }
  if (EditCartMetadata(ASelected->CartID))
    ReloadAfterCartEdit();
}

bool TCartActions::ResolveDraggedCart(int &ACartID)
{
  // ACartID is 0 on every early false return.
  ACartID = 0;
  if (FDragCartNo >= 1) {
    ACartID = FDragCartNo;
    return true;
  }
  if (FLibraryDragFile.isEmpty())
    return false;
  const QString file = FLibraryDragFile;
  // When the allocation returns false, the drag state keeps the file, so a later drop tries again.
  if (!RunDatabaseAction(QStringLiteral("make a cart of the file"),
                         [&file, &ACartID] { return AllocateLibraryFileToCart(file, ACartID); }))
    return false;
  FDragCartNo = ACartID;
  FLibraryDragFile.clear();
  FViews.LoadCartDataFromSQLite();
  FViews.RefreshLibraryGrid();
  return true;
}

} // namespace tarvo
