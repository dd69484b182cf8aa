#pragma once
// What the presenter does to carts from the cart wall and the library: the press that starts a
// drag, the popup menu (import audio, edit, advert run times, delete), the library's delete and
// double click, and the turning of a drag into a cart number at the drop.
//
// The drag state is the one pair FDragCartNo / FLibraryDragFile: the number (or loose file) of
// the last press on the wall or the library list. Every popup action, the double click and
// every drop read it, so an empty tile works like a full one: it stands for its number.
//
// Every message goes through the prompter. A working step that fails ends the action with one
// message, a prefix naming the action and the error's text; database errors of the reading
// steps are not caught here and reach the window's own error report.

#include "uLibraryList.h"

#include <QString>
#include <functional>

namespace tarvo {

// The views the console reloads after the cart actions changed something.
class IConsoleCartViews {
public:
  virtual ~IConsoleCartViews() = default;
  virtual void LoadCartDataFromSQLite() = 0; // the visible cart-wall page
  virtual void RefreshLibraryGrid() = 0;
  virtual void RefreshNewsBedCartID() = 0;   // the cached news-bed cart number
  // The shown day of the day log (when one is shown) and the live engine's now and next.
  virtual void RefreshScheduleAfterCartChange() = 0;
};

// What the cart actions need of the console's four player slots (numbered 1 to 4).
class IPlayerSlotCarts {
public:
  virtual ~IPlayerSlotCarts() = default;
  virtual int PlayerCart(int ASlot) const = 0;                   // loaded cart, 0 = empty
  virtual int PlayerAttachedVoiceTrackCart(int ASlot) const = 0; // 0 = none
  virtual void ResetPlayerSlot(int ASlot) = 0;                   // stops and empties the slot
};
inline constexpr int CONSOLE_PLAYER_SLOTS = 4;

// Imports one audio file into a cart number (copied when it is a WAV file, else converted) and
// returns the cart's length in seconds; throws with a sentence for the user.
using TImportAudioFileToCart =
    std::function<int(const QString &ASourceFile, int ACartID, const QString &ATitle, const QString &AArtist,
                      const QString &ACategory, const QString &AItemType, bool AOverwrite)>;

// The dialogs and the importer of later libraries. A missing one makes its action do nothing.
struct TCartActionOpeners {
  std::function<bool(int ACartID)> EditCart;       // the cart editor; true when it saved
  std::function<void(int ACartID)> AdvertRunTimes; // the advert rule dialog of one cart
  TImportAudioFileToCart ImportAudioFileToCart;
};

// Which popup entries show for the current press.
struct TCartPopupState {
  bool ImportVisible = false;
  bool EditVisible = false;
  bool DeleteVisible = false;
  bool AdvertRunTimesVisible = false; // and enabled
};

enum TCartPressButton { cpbLeft, cpbRight, cpbOther };


class TCartActions {
public:
  explicit TCartActions(IConsoleCartViews &AViews, TCartActionOpeners AOpeners = {});

  // The player slots whose carts a deletion resets; none until they are set.
  void SetPlayerSlots(IPlayerSlotCarts *ASlots) { FPlayerSlots = ASlots; }
  const TCartActionOpeners &Openers() const { return FOpeners; }

  int DragCartNo() const { return FDragCartNo; }
  const QString &LibraryDragFile() const { return FLibraryDragFile; }

  // A press on the wall: ACartNo is the number of the cell under the pointer, 0 outside the
  // cells. Every button records it (the right one then opens the popup); true when a left
  // press may start a drag (once the held pointer moves).
  bool CartGridMouseDown(TCartPressButton AButton, int ACartNo);
  // A press on the library list: ARow is the data row under the pointer, or null. Only the left
  // and right buttons record it; true when a left press may start a drag (once the held
  // pointer moves).
  bool LibraryGridMouseDown(TCartPressButton AButton, const TLibraryRow *ARow);

  // False below 1, else whether the cart has an advert rule. Throws EDatabaseError.
  bool CartIsAdvert(int ACartID) const;
  // The cart editor on ACartID; true when it saved.
  bool EditCartMetadata(int ACartID);
  TCartPopupState CartPopupMenuPopup() const;

  void CartGridDblClick();
  void mnuImportSelectedCartClick();
  void mnuEditSelectedCartClick();
  void mnuAdvertRunTimesClick();
  void mnuDeleteSelectedCartClick();
  // Confirmed deletion of a cart, then of its audio file when that lies in the media folder
  // and no other cart uses it. The file goes only after the cart row is gone; the cover file
  // is never deleted.
  void DeleteCartAndRefresh(int ACartID);

  // ASelected: the selected data row of the library list, or null.
  void LibraryDeleteClick(const TLibraryRow *ASelected);
  void DeleteLooseLibraryFile(const QString &AFileName);
  void LibraryGridDblClick(const TLibraryRow *ASelected);

  // The cart number of the current drag, at the drop: the dragged cart, or a loose file turned
  // into a new cart (the wall and the list are then reloaded, and the drag state names the
  // new cart, so a second drop cannot make a second cart of the same file). False when there
  // is nothing to drop or the file is gone. Throws what the allocation throws.
  bool ResolveDraggedCart(int &ACartID);

private:
  // After the cart editor saved: the news bed may have changed with the cart.
  void ReloadAfterCartEdit();

  IConsoleCartViews &FViews;
  TCartActionOpeners FOpeners;
  IPlayerSlotCarts *FPlayerSlots = nullptr;
  int FDragCartNo = 0;
  QString FLibraryDragFile;
};

} // namespace tarvo
