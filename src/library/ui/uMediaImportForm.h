#pragma once
// The "Batch Import Audio" dialog: source files in a grid with their per-row metadata, free
// cart numbers handed out from a range, a preview of the selected file, an Internet lookup
// for one row, and the import of the marked rows into the media folder as carts.
//
// The grid's cells are the state; the rules live in uMediaImport and work on a copy of the
// cells that the dialog reads before and writes back after each action. Long steps (the
// converter, measuring, the web lookup and the cover download) run on a worker while the
// dialog waits, so the console's playback timer keeps ticking. While a lookup runs, "Stop"
// and "Close" (Escape, the close box) stay usable and cancel it at once; the row is then
// left as it was.

#include "uLibraryWidgets.h"
#include "uMediaImport.h"
#include "uMediaPreview.h"
#include "uUnsavedWork.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvo {

class TMediaImportForm : public QDialog {
public:
  explicit TMediaImportForm(QWidget *AOwner = nullptr);
  ~TMediaImportForm() override;

  QWidget *pnlTop = nullptr;
  QWidget *pnlBottom = nullptr;
  QTableWidget *gridItems = nullptr;
  QPushButton *btnAddFiles = nullptr;
  QPushButton *btnAssignRange = nullptr;
  QPushButton *btnPreview = nullptr;
  QPushButton *btnStop = nullptr;
  QPushButton *btnGetMeta = nullptr;
  QPushButton *btnTopImport = nullptr;
  QPushButton *btnImport = nullptr;
  QPushButton *btnClose = nullptr;
  QLineEdit *edtStartCart = nullptr;
  QLineEdit *edtEndCart = nullptr;
  QLabel *lblRange = nullptr;

  void AddFilesClick();
  // Appends one row for AFileName, its length measured while the dialog waits.
  void AddFileToGrid(const QString &AFileName);
  void AssignRangeClick();
  void PreviewClick();
  // Cancels a running lookup and stops the preview.
  void StopClick();
  void StopPreview();
  void GetMetaClick();
  void ImportClick();

  bool PreviewOpen() const { return FPreviewOpen; }
  // True while "Get Meta" waits for the Internet lookup.
  bool LookupRunning() const { return FLookup.Running(); }
  // The carts made by this dialog so far, over every import it ran.
  int ImportedCount() const { return FImportedCount; }
  // The grid's data rows as cell texts, and back.
  TImportGridRows GridRows() const;
  void SetGridRows(const TImportGridRows &ARows);

  // Close, Escape and the close box: a running lookup is cancelled; files marked for import
  // and not imported are asked about (Import, Discard, Cancel) before the dialog closes.
  void reject() override;

protected:
  void closeEvent(QCloseEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void BuildLayout();
  void AppendGridRow(const TImportGridRow &ARow);
  void PlaceBottomButtons();
  // While a lookup runs only Stop and Close stay usable.
  void ShowLookupRunning(bool ARunning);
  int MarkedRowCount() const;
  // Imports the marked rows; false, with the refusal or the failure shown, when not all were.
  bool ImportMarkedRows();

  std::unique_ptr<IMediaPreview> FPreview; // this dialog's own preview "device"
  bool FPreviewOpen = false;
  TSilentPreviewNotice FSilentPreview;
  int FImportedCount = 0;
  TCancellableLookup FLookup;
  bool FCloseAfterLookup = false; // a close asked while the lookup ran
  TUnsavedWork FUnsaved;
};

// Shows the dialog modally with AOwner as owner; true when it closed after an import, or
// when any cart was made (an import that stopped part-way), so the caller reloads its carts.
bool ExecuteMediaImportDialog(QWidget *AOwner);

// ImportAudioFileToCart run while the active window waits (the converter can take a while
// and the console's timers must keep ticking).
int ImportAudioFileToCartWaiting(const QString &ASourceFile, int ACartID, const QString &ATitle,
                                 const QString &AArtist, const QString &ACategory, const QString &AItemType,
                                 bool AOverwrite);

} // namespace tarvo
