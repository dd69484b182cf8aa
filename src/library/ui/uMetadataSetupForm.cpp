/*
 * Runs the Set Metadata dialog: a read-only grid of the carts waiting for metadata, loaded line
 * for line from FRows, with editing, marking done and Internet lookups for the selected cart or
 * for every cart lacking year, UK chart or cover data. Each action takes its cart number from
 * FRows by the selected row and reloads the grid afterwards. Lookups run through FLookup while
 * SetBusy disables everything but Stop; Stop and Close set FStopRequested or FCloseAfterLookup and
 * cancel, and the running handler restores the controls, reloads, and then closes the dialog
 * itself when a close was asked.
 */
#include "uMetadataSetupForm.h"

#include "uCartEditForm.h"
#include "uDatabaseAction.h"
#include "uExceptionGuard.h"
#include "uLibraryWidgets.h"
#include "uPrompter.h"
#include "uScreenFit.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <exception>

namespace tarvo {

namespace {

constexpr unsigned WINDOW_COLOR = 0x202020;
constexpr unsigned PANEL_COLOR = 0x181818;
constexpr int DESIGN_WIDTH = 1120;
constexpr int CLOSE_RIGHT_GAP = 20; // between Close and the window's right edge
constexpr int CLOSE_LEFT_GAP = 10;  // at the least, between Stop and Close

} // namespace

// EditCart starts as EditCartDialog; EditClick calls it only when it is set.
TMetadataSetupForm::TMetadataSetupForm(QWidget *AOwner) : QDialog(AOwner), EditCart(EditCartDialog)
{
  setWindowTitle(QStringLiteral("Set Metadata"));
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  setSizeGripEnabled(true);
  resize(DESIGN_WIDTH, 680);
  FitWindowToScreen(this);
  SetDarkBackground(this, WINDOW_COLOR);
  BuildLayout();
  LoadItems();
}

void TMetadataSetupForm::BuildLayout()
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  pnlTop = NewDarkPanel(this, PANEL_COLOR);
  // The top panel holds the button row at y 8 and the status line at y 46.
  pnlTop->setFixedHeight(74);
  gridItems = new QTableWidget(0, TMetadataSetupRow::COLUMN_COUNT, this);
  layout->addWidget(pnlTop);
  layout->addWidget(gridItems, 1);

  QStringList headers;
  for (int c = 0; c < TMetadataSetupRow::COLUMN_COUNT; ++c)
    headers << QString::fromLatin1(METADATA_SETUP_COLUMNS[c].Caption);
  SetUpDarkGrid(gridItems, headers);
  for (int c = 0; c < TMetadataSetupRow::COLUMN_COUNT; ++c)
    gridItems->setColumnWidth(c, METADATA_SETUP_COLUMNS[c].Width);
  // No cell is typed into, which keeps the grid matching FRows row for row.
  gridItems->setEditTriggers(QAbstractItemView::NoEditTriggers);

  btnRefresh = NewButton(pnlTop, QStringLiteral("Refresh"), 8, 8, 82, 30);
  btnEdit = NewButton(pnlTop, QStringLiteral("Edit Metadata"), 100, 8, 112, 30);
  btnDone = NewButton(pnlTop, QStringLiteral("Mark Done"), 222, 8, 96, 30);
  btnGetSelectedMeta = NewButton(pnlTop, QStringLiteral("Get Selected Meta"), 328, 8, 130, 30);
  btnGetMissingMeta = NewButton(pnlTop, QStringLiteral("Get Missing Meta"), 468, 8, 130, 30);
  btnStop = NewButton(pnlTop, QStringLiteral("Stop"), 608, 8, 82, 30);
  btnStop->setEnabled(false);
  // At the design width Close sits at x 1120 - 20 - 82 = 1018; resizeEvent keeps it at the right
  // edge afterwards.
  btnClose = NewButton(pnlTop, QStringLiteral("Close"), DESIGN_WIDTH - CLOSE_RIGHT_GAP - 82, 8, 82, 30);
  // Narrower, Close would come over Stop; the grid below gives way in height.
  pnlTop->setMinimumWidth(btnStop->geometry().right() + 1 + CLOSE_LEFT_GAP + btnClose->width() + CLOSE_RIGHT_GAP);
  lblStatus = NewWhiteLabel(pnlTop, METADATA_SETUP_STATUS, 8, 46, DESIGN_WIDTH - 32, 20);
  QPalette pal = lblStatus->palette();
  pal.setColor(QPalette::Active, QPalette::WindowText, QColor(0xC8, 0xC8, 0xC8));
  pal.setColor(QPalette::Inactive, QPalette::WindowText, QColor(0xC8, 0xC8, 0xC8));
  // The status line stays readable while a single lookup holds the whole dialog.
  pal.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xC8, 0xC8, 0xC8));
  lblStatus->setPalette(pal);

  ConnectGuarded(btnRefresh, &QPushButton::clicked, this, &TMetadataSetupForm::RefreshClick);
  ConnectGuarded(btnEdit, &QPushButton::clicked, this, &TMetadataSetupForm::EditClick);
  ConnectGuarded(btnDone, &QPushButton::clicked, this, &TMetadataSetupForm::DoneClick);
  ConnectGuarded(btnGetSelectedMeta, &QPushButton::clicked, this, &TMetadataSetupForm::GetSelectedMetaClick);
  ConnectGuarded(btnGetMissingMeta, &QPushButton::clicked, this, &TMetadataSetupForm::GetMissingMetaClick);
  ConnectGuarded(btnStop, &QPushButton::clicked, this, &TMetadataSetupForm::StopClick);
  // A double-click edits as the Edit button does; the handler reads the selection, not the clicked
  // cell's position.
  ConnectGuarded(gridItems, &QTableWidget::cellDoubleClicked, this, &TMetadataSetupForm::EditClick);
  connect(btnClose, &QPushButton::clicked, this, &TMetadataSetupForm::reject);
}

void TMetadataSetupForm::resizeEvent(QResizeEvent *AEvent)
{
  QDialog::resizeEvent(AEvent);
  if (btnClose == nullptr)
    return;
  // Close keeps to the right edge and the status line widens with the window.
  btnClose->move(width() - CLOSE_RIGHT_GAP - btnClose->width(), 8);
  // The status line is never made narrower than 100 pixels.
  lblStatus->resize(std::max(100, width() - 32), 20);
}

void TMetadataSetupForm::LoadItems()
{
  // Emptying the grid first drops every old item before the new rows are made.
  gridItems->setRowCount(0);
  FRows = RunDatabaseAction(QStringLiteral("load the carts waiting for metadata"), LoadMetadataSetupRows);
  gridItems->setRowCount(static_cast<int>(FRows.size()));
  for (int r = 0; r < FRows.size(); ++r)
    for (int c = 0; c < TMetadataSetupRow::COLUMN_COUNT; ++c)
      gridItems->setItem(r, c, new QTableWidgetItem(FRows[r].Cells[c]));
}

int TMetadataSetupForm::RowCartID(int ARow) const
{
  // The grid shows FRows line for line: it is neither sorted nor edited.
  return ARow >= 0 && ARow < FRows.size() ? FRows[ARow].CartID : 0;
}

int TMetadataSetupForm::SelectedCartID() const
{
  const QList<QTableWidgetItem *> selected = gridItems->selectedItems();
  // With single-row selection all selected items share one row, so the first item's row decides;
  // no selection gives 0.
  return selected.isEmpty() ? 0 : RowCartID(selected.first()->row());
}

bool TMetadataSetupForm::RowNeedsInternetMeta(int ARow) const
{
  // Checks the row range before handing the row to the namespace function of the same name.
  return ARow >= 0 && ARow < FRows.size() && tarvo::RowNeedsInternetMeta(FRows[ARow]);
}

void TMetadataSetupForm::SetBusy(bool AValue)
{
  for (QWidget *control : std::initializer_list<QWidget *>{btnRefresh, btnEdit, btnDone, btnGetSelectedMeta,
                                                           btnGetMissingMeta, btnClose, gridItems})
    control->setEnabled(!AValue);
  btnStop->setEnabled(AValue);
  // The override cursor is pushed and popped only on a real change, so repeated calls with the
  // same value keep Qt's cursor stack balanced.
  if (AValue != FBusy) {
    if (AValue)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  }
  FBusy = AValue;
}

void TMetadataSetupForm::RefreshClick() { LoadItems(); }

int TMetadataSetupForm::SelectedCartOrSay() const
{
  const int cartID = SelectedCartID();
  // A number of 0 or below counts as no selection: the message is shown and the number is still
  // returned for the caller to test.
  if (cartID <= 0)
    Prompter().ShowMessage(QStringLiteral("Select an item first."));
  return cartID;
}

void TMetadataSetupForm::EditClick()
{
  const int cartID = SelectedCartOrSay();
  if (cartID <= 0)
    return;
  // The grid reloads only when the editor reports a save.
  if (EditCart && EditCart(this, cartID))
    LoadItems();
}

void TMetadataSetupForm::DoneClick()
{
  const int cartID = SelectedCartOrSay();
  if (cartID <= 0)
    return;
  MarkCartDone(cartID);
  LoadItems();
}

void TMetadataSetupForm::GetSelectedMetaClick()
{
  const int cartID = SelectedCartOrSay();
  if (cartID <= 0)
    return;
  SetBusy(true);
  lblStatus->setText(QStringLiteral("Getting internet metadata for cart %1...").arg(cartID));
  bool looked = false;
  bool changed = false;
  QString message;
  // An exception is held until the controls are re-enabled, the cursor restored and the grid
  // reloaded, then rethrown to the guarded slot.
  std::exception_ptr failure;
  try {
    looked = ApplyInternetMetaToCart(cartID, changed, message, LookupRunner());
  } catch (...) {
    failure = std::current_exception();
  }
  SetBusy(false);
  // Read and cleared here, so a close asked during the lookup happens once, after the dialog has
  // been restored.
  const bool close = FCloseAfterLookup;
  FCloseAfterLookup = false;
  LoadItems();
  lblStatus->setText(METADATA_SETUP_STATUS);
  // QDialog::reject rather than this class's, since the lookup has ended and nothing more needs
  // stopping.
  if (close)
    QDialog::reject();
  if (failure)
    std::rethrow_exception(failure);
  // A cancelled lookup stored nothing, and a dialog that closes says nothing more.
  if (close || (!looked && message == LOOKUP_CANCELLED_MESSAGE))
    return;
  // Changed data is reported with any cover note appended; a lookup that ran but changed nothing,
  // or one that could not run, shows its own message.
  if (looked && changed) {
    QString text = QStringLiteral("Metadata updated for cart %1.").arg(cartID);
    if (!message.isEmpty())
      text += QStringLiteral("\r\n") + message; // the cover that could not be stored
    Prompter().ShowMessage(text);
  } else if (looked) {
    Prompter().ShowMessage(message.isEmpty() ? QStringLiteral("No new metadata was available.") : message);
  } else {
    Prompter().ShowMessage(message);
  }
}

void TMetadataSetupForm::GetMissingMetaClick()
{
  // A second batch cannot start while one runs.
  if (FBatchRunning)
    return;
  // The batch works on a snapshot of the rows as loaded; the grid is reloaded only after it ends.
  const TMetadataSetupRows rows = FRows;
  if (CountRowsNeedingInternetMeta(rows) == 0) {
    Prompter().ShowMessage(QStringLiteral("No song rows are waiting for year, UK chart or cover metadata."));
    return;
  }
  FBatchRunning = true;
  FStopRequested = false;
  SetBusy(true);
  TMetadataBatchServices services;
  services.Progress = [this](const QString &AStatus) {
    // Once Stop is asked, progress no longer overwrites the "Stopping..." status.
    if (!FStopRequested)
      lblStatus->setText(AStatus);
  };
  services.StopRequested = [this] { return FStopRequested; };
  services.Apply = [this](int ACartID, bool &AChanged, QString &AMessage) {
    // Each cart's lookup runs through FLookup, so Stop cancels the fetch in flight.
    return ApplyInternetMetaToCart(ACartID, AChanged, AMessage, LookupRunner());
  };
  TMetadataBatchResult result;
  std::exception_ptr failure;
  try {
    result = GetMissingInternetMeta(rows, services);
  } catch (...) {
    failure = std::current_exception();
  }
  FBatchRunning = false;
  SetBusy(false);
  const bool close = FCloseAfterLookup;
  FCloseAfterLookup = false;
  LoadItems();
  lblStatus->setText(METADATA_SETUP_STATUS);
  // The summary shows only when the batch ended without an exception, and before the dialog
  // closes.
  if (!failure)
    Prompter().ShowMessage(MetadataBatchSummary(result));
  if (close)
    QDialog::reject();
  if (failure)
    std::rethrow_exception(failure);
}

TLongStepRunner TMetadataSetupForm::LookupRunner()
{
  // This runner does not pass on Run's cancelled answer.
  return [this](const std::function<void()> &AWork) { FLookup.Run(AWork); };
}

void TMetadataSetupForm::StopClick()
{
  // Does nothing when no lookup is running.
  if (!FBusy)
    return;
  FStopRequested = true;
  FLookup.Cancel();
  // Stop greys out at once so it cannot be pressed twice; SetBusy(false) sets it again when the
  // lookup ends.
  btnStop->setEnabled(false);
  lblStatus->setText(QStringLiteral("Stopping..."));
}

void TMetadataSetupForm::reject()
{
  if (FBusy) {
    // The handler that runs the lookup closes the dialog once the lookup has ended.
    FCloseAfterLookup = true;
    StopClick();
    return;
  }
  QDialog::reject();
}

bool ExecuteMetadataSetupDialog(QWidget *AOwner)
{
  TMetadataSetupForm form(AOwner);
  return form.exec() == QDialog::Accepted;
}

} // namespace tarvo
