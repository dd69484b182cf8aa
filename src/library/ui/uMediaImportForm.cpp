/*
 * Runs the batch import dialog, whose grid cell texts are its only state: GridRows reads them out
 * and SetGridRows writes them back around every action. Add Files measures each file on a worker
 * and appends a row; Assign Free Carts, Get Meta and Import each take a copy of the rows, let the
 * import rules change it, and write it back, so the grid shows what the rules produced.
 * FPreviewOpen, FLookup and FCloseAfterLookup tie the preview, the lookup and closing together:
 * Stop and Close cancel a running lookup, and the handler that ran it does the close once the
 * lookup returns.
 */
#include "uMediaImportForm.h"

#include "uAppPaths.h"
#include "uErrors.h"
#include "uFieldEntry.h"
#include "uExceptionGuard.h"
#include "uInternetMetaLookup.h"
#include "uLibraryWidgets.h"
#include "uMediaTools.h"
#include "uPrompter.h"
#include "uScreenFit.h"
#include "uTextUtils.h"
#include "uWaitForWorker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace tarvo {

namespace {

constexpr unsigned WINDOW_COLOR = 0x202020;
constexpr unsigned PANEL_COLOR = 0x181818;

} // namespace

// FUnsaved gets the dialog's title, the name of its saving action, a message counting the marked
// rows (1 gives the singular wording, 3 gives "3 files are marked for import and not imported
// yet.") and ImportMarkedRows as the save run when Import is chosen on closing.
TMediaImportForm::TMediaImportForm(QWidget *AOwner)
    : QDialog(AOwner), FPreview(CreateMediaPreview()),
      FUnsaved(this, QStringLiteral("Batch Import Audio"), QStringLiteral("Import"),
               [this] {
                 const int marked = MarkedRowCount();
                 return marked == 1 ? QStringLiteral("1 file is marked for import and not imported yet.")
                                    : QStringLiteral("%1 files are marked for import and not imported yet.").arg(marked);
               },
               [this] { return ImportMarkedRows(); })
{
  // The work is the files marked for import: what is typed into their rows goes with them.
  FUnsaved.AlsoHeld([this] { return MarkedRowCount() > 0; });
  setWindowTitle(QStringLiteral("Batch Import Audio"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  resize(1320, 760);
  FitWindowToScreen(this);
  SetDarkBackground(this, WINDOW_COLOR);
  BuildLayout();
}

// Stops and closes a preview that is still open; StopPreview does nothing when none is.
TMediaImportForm::~TMediaImportForm() { StopPreview(); }

void TMediaImportForm::BuildLayout()
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  pnlTop = NewDarkPanel(this, PANEL_COLOR);
  pnlTop->setFixedHeight(46);
  gridItems = new QTableWidget(0, IMPORT_GRID_COLUMNS, this);
  pnlBottom = NewDarkPanel(this, PANEL_COLOR);
  pnlBottom->setFixedHeight(52);
  layout->addWidget(pnlTop);
  // Only the grid takes a stretch factor, so the two panels keep their fixed heights and the grid
  // gives or takes all the height.
  layout->addWidget(gridItems, 1);
  layout->addWidget(pnlBottom);

  QStringList headers;
  for (int c = 0; c < IMPORT_GRID_COLUMNS; ++c) {
    headers << QString::fromLatin1(IMPORT_GRID_COLUMN_DEFS[c].Caption);
    gridItems->setColumnWidth(c, IMPORT_GRID_COLUMN_DEFS[c].Width);
  }
  SetUpDarkGrid(gridItems, headers);
  // Unlike the Set Metadata grid, these cells are typed into: a double-click, the platform's edit
  // key or any key starts an edit.
  gridItems->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);

  btnAddFiles = NewButton(pnlTop, QStringLiteral("Add Files"), 8, 8, 90, 30);
  lblRange = NewWhiteLabel(pnlTop, QStringLiteral("Free cart range"), 116, 14, 92, 22);
  edtStartCart = NewDarkEdit(pnlTop, QStringLiteral("1"), 212, 10, 70, 0x303030);
  edtEndCart = NewDarkEdit(pnlTop, QStringLiteral("99999"), 288, 10, 70, 0x303030);
  btnAssignRange = NewButton(pnlTop, QStringLiteral("Assign Free Carts"), 370, 8, 130, 30);
  btnPreview = NewButton(pnlTop, QStringLiteral("Play"), 518, 8, 70, 30);
  btnStop = NewButton(pnlTop, QStringLiteral("Stop"), 596, 8, 70, 30);
  btnGetMeta = NewButton(pnlTop, QStringLiteral("Get Meta"), 674, 8, 90, 30);
  btnTopImport = NewButton(pnlTop, QStringLiteral("Import Selected"), 772, 8, 120, 30);
  // Placed at x 0 for now; PlaceBottomButtons moves Import and Close to the right edge on each
  // resize.
  btnImport = NewButton(pnlBottom, QStringLiteral("Import Selected"), 0, 10, 120, 32);
  btnClose = NewButton(pnlBottom, QStringLiteral("Close"), 0, 10, 90, 32);
  // Every control stays whole down to the smallest size: the top row fits, and the bottom
  // buttons keep right of the grid's edge without meeting.
  HoldChildrenInWidth(pnlTop, 8);
  // Leaves 120 pixels for the grid between the two fixed-height panels at the smallest window
  // height.
  setMinimumHeight(pnlTop->minimumHeight() + pnlBottom->minimumHeight() + 120);

  ConnectGuarded(btnAddFiles, &QPushButton::clicked, this, &TMediaImportForm::AddFilesClick);
  ConnectGuarded(btnAssignRange, &QPushButton::clicked, this, &TMediaImportForm::AssignRangeClick);
  ConnectGuarded(btnPreview, &QPushButton::clicked, this, &TMediaImportForm::PreviewClick);
  ConnectGuarded(btnStop, &QPushButton::clicked, this, &TMediaImportForm::StopClick);
  ConnectGuarded(btnGetMeta, &QPushButton::clicked, this, &TMediaImportForm::GetMetaClick);
  ConnectGuarded(btnTopImport, &QPushButton::clicked, this, &TMediaImportForm::ImportClick);
  ConnectGuarded(btnImport, &QPushButton::clicked, this, &TMediaImportForm::ImportClick);
  // Close goes straight to reject, not through ConnectGuarded, so it takes the same path as Escape
  // and the close box.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TMediaImportForm::resizeEvent(QResizeEvent *AEvent)
{
  QDialog::resizeEvent(AEvent);
  PlaceBottomButtons();
}

// Import and Close keep to the right edge, 20 pixels in, 10 apart.
void TMediaImportForm::PlaceBottomButtons()
{
  // Covers a resize event handled before BuildLayout has created the buttons.
  if (btnImport == nullptr)
    return;
  // With a window 1320 wide, Close (90 wide) goes to x 1210 and Import (120 wide) to 1210 - 10 -
  // 120 = 1080.
  btnClose->move(width() - 20 - btnClose->width(), 10);
  btnImport->move(btnClose->x() - 10 - btnImport->width(), 10);
}

void TMediaImportForm::closeEvent(QCloseEvent *AEvent)
{
  // The preview stops whenever the dialog closes, not only on Stop.
  StopPreview();
  QDialog::closeEvent(AEvent);
}

TImportGridRows TMediaImportForm::GridRows() const
{
  TImportGridRows rows;
  for (int r = 0; r < gridItems->rowCount(); ++r) {
    TImportGridRow row;
    for (int c = 0; c < IMPORT_GRID_COLUMNS; ++c) {
      const QTableWidgetItem *item = gridItems->item(r, c);
      // A cell with no item reads as empty text, so every row holds IMPORT_GRID_COLUMNS texts.
      row[c] = item != nullptr ? item->text() : QString();
    }
    rows.append(row);
  }
  return rows;
}

void TMediaImportForm::SetGridRows(const TImportGridRows &ARows)
{
  // Setting the count first drops surplus rows and adds new rows without items, which the loop
  // then creates.
  gridItems->setRowCount(static_cast<int>(ARows.size()));
  for (int r = 0; r < ARows.size(); ++r)
    for (int c = 0; c < IMPORT_GRID_COLUMNS; ++c) {
      QTableWidgetItem *item = gridItems->item(r, c);
      if (item == nullptr) {
        item = new QTableWidgetItem(ARows[r][c]);
        // The length is the file's, read at import; it is shown, not typed.
        if (c == COL_DURATION)
          item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        gridItems->setItem(r, c, item);
      }
      else if (item->text() != ARows[r][c])
        item->setText(ARows[r][c]);
    }
}

void TMediaImportForm::AppendGridRow(const TImportGridRow &ARow)
{
  // Appending goes through a full read and write-back, so the new row gets its items and its
  // read-only length cell from SetGridRows.
  TImportGridRows rows = GridRows();
  rows.append(ARow);
  SetGridRows(rows);
}

void TMediaImportForm::AddFilesClick()
{
  const QStringList files = Prompter().OpenFileNames(QString(), QString(), IMPORT_AUDIO_FILTER);
  for (const QString &file : files)
    AddFileToGrid(file);
}

void TMediaImportForm::AddFileToGrid(const QString &AFileName)
{
  int seconds = 0;
  // The length is measured on a worker while the window waits, then the row is built from the file
  // name and that length.
  RunWhileWindowWaits(this, [&] { seconds = ImportUtilAudioDurationSec(AFileName); });
  AppendGridRow(NewImportGridRow(AFileName, seconds));
}

void TMediaImportForm::AssignRangeClick()
{
  TImportGridRows rows = GridRows();
  // AssignFreeCarts works on the copy; a non-empty answer is a refusal and leaves the grid as it
  // was.
  const QString message = AssignFreeCarts(rows, edtStartCart->text(), edtEndCart->text());
  if (!message.isEmpty()) {
    Prompter().ShowMessage(message);
    return;
  }
  SetGridRows(rows);
}

void TMediaImportForm::PreviewClick()
{
  const int row = gridItems->currentRow();
  if (row < 0)
    return (void)CannotAct(QStringLiteral("Select a row to play."));
  // The preview plays the source path as the grid's cell holds it, typed changes included.
  const QString source = GridRows().at(row)[COL_SOURCE];
  if (!QFileInfo(source).isFile()) {
    Prompter().ShowMessage(QStringLiteral("The selected source file could not be found."));
    return;
  }
  // Any preview already open is stopped and closed first, so one file at most is open at a time.
  StopPreview();
  bool opened = false;
  // Opening runs on a worker while the window waits; FPreviewOpen is set only after a successful
  // open, so StopPreview never closes what failed to open.
  RunWhileWindowWaits(this, [&] { opened = FPreview->Open(source); });
  if (!opened) {
    Prompter().ShowMessage(QStringLiteral("Could not preview this file."));
    return;
  }
  FPreviewOpen = true;
  FPreview->Play(0);
  // Hands the preview's SilentReason to the notice once playback has started.
  FSilentPreview.PreviewStarted(FPreview->SilentReason());
}

void TMediaImportForm::StopClick()
{
  // Stop serves both the lookup and the preview: a running lookup is cancelled first, then
  // playback ends.
  FLookup.Cancel();
  StopPreview();
}

void TMediaImportForm::StopPreview()
{
  if (!FPreviewOpen)
    return;
  FPreview->Stop();
  FPreview->Close();
  FPreviewOpen = false;
}

void TMediaImportForm::GetMetaClick()
{
  // A second click while a lookup runs is ignored.
  if (FLookup.Running())
    return;
  const int row = gridItems->currentRow();
  // currentRow is -1 when there is no current cell; a row past the end is refused as well.
  if (row < 0 || row >= gridItems->rowCount()) {
    Prompter().ShowMessage(QStringLiteral("Select a row to get metadata for."));
    return;
  }
  TImportGridRows rows = GridRows();
  TInternetTrackMeta meta;
  bool found = false;
  {
    ShowLookupRunning(true);
    // The guard re-enables the controls however the lookup call leaves, an exception included.
    const auto restore = qScopeGuard([this] { ShowLookupRunning(false); });
    found = LookUpTrackWhileWaiting(FLookup, TrimText(rows[row][COL_TITLE]), TrimText(rows[row][COL_ARTIST]), meta);
  }
  // A close asked during the lookup was held until now; exchange clears the flag in the same step
  // so a later close is asked normally.
  if (std::exchange(FCloseAfterLookup, false)) {
    reject(); // what the cancelled lookup found is not used
    return;
  }
  if (!found)
    return;
  // The findings go into the copy of the row read before the lookup; the grid was disabled
  // meanwhile, so writing the copy back loses no typing.
  const QStringList lines = ApplyLookupToGridRow(rows[row], meta.ReleaseYear, meta.UKChartPosition, meta.CoverURL);
  SetGridRows(rows);
  Prompter().ShowMessage(JoinLookupSummary(lines));
}

void TMediaImportForm::ShowLookupRunning(bool ARunning)
{
  // The grid waits too, so no edit is lost when the row's findings are written back.
  for (QWidget *control : std::initializer_list<QWidget *>{gridItems, btnAddFiles, edtStartCart, edtEndCart,
                                                           btnAssignRange, btnPreview, btnGetMeta, btnTopImport,
                                                           btnImport})
    control->setEnabled(!ARunning);
}

// Cancelling does not close by itself: GetMetaClick, still inside the lookup, sees
// FCloseAfterLookup when it returns and calls reject again, which then asks about unimported rows.
void TMediaImportForm::reject()
{
  // A running lookup is ended first; the close is asked for once it has.
  if (FLookup.Running()) {
    FCloseAfterLookup = true;
    FLookup.Cancel();
    return;
  }
  switch (FUnsaved.AskBeforeClose()) {
  case ccClose: QDialog::reject(); break;
  case ccSaved: accept(); break; // as after Import
  // Cancel in the question keeps the dialog open.
  case ccStayOpen: break;
  }
}

void TMediaImportForm::ImportClick()
{
  // After a refusal or failure the dialog stays open, its grid showing what was imported.
  if (ImportMarkedRows())
    accept();
}

int TMediaImportForm::MarkedRowCount() const
{
  const TImportGridRows rows = GridRows();
  return static_cast<int>(std::count_if(rows.cbegin(), rows.cend(), ImportRowMarked));
}

bool TMediaImportForm::ImportMarkedRows()
{
  TImportGridRows rows = GridRows();
  // A cell typed as something its column does not take stops the import before any row is.
  int refusedRow = 0;
  int refusedColumn = 0;
  if (const QString refusal = CheckImportGridRows(rows, refusedRow, refusedColumn); !refusal.isEmpty()) {
    gridItems->setCurrentCell(refusedRow - 1, refusedColumn);
    RefuseEntry(refusal);
    return false;
  }
  TImportRowServices services;
  // Each long step of the import runs on a worker while this window waits.
  services.RunLong = [this](const std::function<void()> &AWork) { RunWhileWindowWaits(this, AWork); };
  QList<int> imported;
  // Called for each imported row: FImportedCount grows over every import this dialog runs, while
  // imported collects this run's rows for the failure message.
  services.RowImported = [this, &imported](int ARow) {
    ++FImportedCount;
    imported << ARow;
  };
  try {
    ImportMarkedGridRows(rows, services);
  } catch (const EImportStopped &E) {
    SetGridRows(rows); // the rows imported before the failure show unmarked
    Prompter().ShowError(ImportStoppedMessage(rows, imported, E));
    return false;
  }
  SetGridRows(rows);
  // The message counts every cart this dialog has made so far, not only this run's.
  Prompter().ShowMessage(ImportedItemsMessage(FImportedCount));
  return true;
}

bool ExecuteMediaImportDialog(QWidget *AOwner)
{
  TMediaImportForm form(AOwner);
  const bool completed = form.exec() == QDialog::Accepted;
  // Carts made by an import that stopped part-way are new carts all the same.
  return completed || form.ImportedCount() > 0;
}

int ImportAudioFileToCartWaiting(const QString &ASourceFile, int ACartID, const QString &ATitle,
                                 const QString &AArtist, const QString &ACategory, const QString &AItemType,
                                 bool AOverwrite)
{
  // The window active at the call is the one that waits; activeWindow gives null when no window of
  // the application is active.
  QWidget *window = QApplication::activeWindow();
  return ImportAudioFileToCart(ASourceFile, ACartID, ATitle, AArtist, ACategory, AItemType, AOverwrite,
                               [window](const std::function<void()> &AWork) { RunWhileWindowWaits(window, AWork); });
}

} // namespace tarvo
