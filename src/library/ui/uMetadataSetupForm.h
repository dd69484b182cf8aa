#pragma once
// The "Set Metadata" dialog: every cart flagged for metadata in a grid, to open in the cart
// editor, to mark done, or to fill from the Internet lookup, one song ("Get Selected Meta")
// or all songs still missing a year, UK chart peak or cover ("Get Missing Meta").
//
// The rules live in uMetadataSetup. Lookups run on a worker while the dialog waits, so the
// console's playback timer keeps ticking. While one runs only "Stop" is usable: Stop, Escape
// and the close box cancel the running lookup at once and nothing is stored for its cart; a
// batch then reports its counts so far, and a close closes the dialog.

#include "uLibraryWidgets.h"
#include "uMetadataSetup.h"

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;

namespace tarvo {

class TMetadataSetupForm : public QDialog {
public:
  explicit TMetadataSetupForm(QWidget *AOwner = nullptr);

  QWidget *pnlTop = nullptr;
  QTableWidget *gridItems = nullptr;
  QPushButton *btnRefresh = nullptr;
  QPushButton *btnEdit = nullptr;
  QPushButton *btnDone = nullptr;
  QPushButton *btnGetSelectedMeta = nullptr;
  QPushButton *btnGetMissingMeta = nullptr;
  QPushButton *btnStop = nullptr;
  QPushButton *btnClose = nullptr;
  QLabel *lblStatus = nullptr;

  // Opens the cart editor; true when it saved. Replaceable so a test answers it.
  std::function<bool(QWidget *AOwner, int ACartID)> EditCart;

  void LoadItems();
  // The cart number of a grid row (0-based), 0 when there is none.
  int RowCartID(int ARow) const;
  int SelectedCartID() const;
  bool RowNeedsInternetMeta(int ARow) const;
  // Disables the buttons and the grid (all but Stop, which it enables) and shows the busy
  // cursor, or undoes it.
  void SetBusy(bool AValue);
  bool BatchRunning() const { return FBatchRunning; }

  void RefreshClick();
  void EditClick();
  void DoneClick();
  void GetSelectedMetaClick();
  void GetMissingMetaClick();
  void StopClick();

  // Close, Escape and the close box: a running lookup is cancelled, then the dialog closes.
  void reject() override;

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void BuildLayout();
  // The selected cart, or 0 after saying "Select an item first.".
  int SelectedCartOrSay() const;
  // Runs a cart's network step so that Stop and a close cancel it.
  TLongStepRunner LookupRunner();

  TMetadataSetupRows FRows; // as loaded, in grid order
  bool FBusy = false;
  bool FBatchRunning = false;
  bool FStopRequested = false;
  bool FCloseAfterLookup = false;
  TCancellableLookup FLookup;
};

// Shows the dialog modally with AOwner as owner. True only for the OK result, which no
// control gives; the console reloads its carts whatever it answers.
bool ExecuteMetadataSetupDialog(QWidget *AOwner);

} // namespace tarvo
