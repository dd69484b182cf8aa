/*
 * Builds and runs the Adverts dialog. The advert list is on the left; on the right are the rule
 * editor, the auto-place checkbox, the preset row, a 7 by 24 grid of requested cells and the
 * action buttons. Data and decisions live in FModel: handlers that need the editor's values copy
 * them in with ReadControls, call the model, then show its state again through the Show methods.
 * FUnsaved watches the editor and asks before a different rule, a refresh or closing would replace
 * unsaved edits; it can store them through StoreAdvert. Button and grid signals run through
 * Guarded.
 */
#include "uAdvertSchedulerForm.h"

#include "uAdvertiserManagerForm.h"
#include "uCartRanges.h"
#include "uEditorWidgets.h"
#include "uElidedText.h"
#include "uExceptionGuard.h"
#include "uShrinkingRow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace tarvo {

namespace {

// Background colour given to the details' edit, date and time fields.
constexpr unsigned ADVERT_EDIT_COLOR = 0x303030;
constexpr int LEFT_PANEL_WIDTH = 380;
constexpr int LEFT_PANEL_MIN_WIDTH = 200;
// Space kept to the right of the details' fields, both by the shrinking first line and in the
// panel's minimum width.
constexpr int DETAILS_RIGHT_MARGIN = 14;

// A handler run from a Qt signal: no exception may leave it.
template <typename TWork> void Guarded(TWork AWork) { GuardedCall(QString(), AWork); }

// Fills the combo with its signals blocked, so rebuilding it does not count as a user change. An
// editable combo keeps AText even when it is not among the items. A fixed combo selects AText's
// entry, or the first item when AText is missing, because indexOf's -1 becomes 0.
void SetComboItems(QComboBox *ACombo, const QStringList &AItems, const QString &AText)
{
  const QSignalBlocker blocker(ACombo);
  ACombo->clear();
  ACombo->addItems(AItems);
  if (ACombo->isEditable())
    ACombo->setEditText(AText);
  else
    ACombo->setCurrentIndex(std::max<int>(0, static_cast<int>(AItems.indexOf(AText))));
}

} // namespace

TAdvertSchedulerForm::TAdvertSchedulerForm(QWidget *AOwner, int AInitialCartID)
    : QDialog(AOwner), FModel(AInitialCartID),
      FUnsaved(this, QStringLiteral("Adverts"), QStringLiteral("Save"),
               [this] {
                 // The unsaved-changes question names the rule being edited.
                 return QStringLiteral("The advert rule of %1 has changes that are not saved.").arg(FModel.Form.Selected);
               },
               [this] { return StoreAdvert(); })
{
  // A replaceable opener; ManageAdvertisersClick calls it only when it is set.
  OpenAdvertiserManager = [](QWidget *AOwner) { OpenAdvertiserManagerDialog(AOwner); };
  InitialiseForm();
}

void TAdvertSchedulerForm::InitialiseForm()
{
  PrepareEditorDialog(this, QStringLiteral("Adverts"), FORM_WIDTH, FORM_HEIGHT, true, QApplication::windowIcon());
  BuildLayout();
  FUnsaved.Ignore(cmbPreset); // a preset chosen is not applied until Load
  // Without an advert cart the fields belong to no rule: Save has nowhere to store them.
  FUnsaved.OnlyWhile([this] { return FModel.SelectedAdvertIndex() >= 0; });
  // The model is loaded and shown first. MarkStored comes last, so the values just shown count as
  // stored and raise no question.
  FModel.Initialise();
  ShowAll();
  FUnsaved.MarkStored();
}

void TAdvertSchedulerForm::BuildLayout()
{
  auto *main = new QHBoxLayout(this);
  main->setContentsMargins(0, 0, 0, 0);
  main->setSpacing(0);

  // The advert list is LEFT_PANEL_WIDTH wide at the designed width and never wider; on a
  // narrower window it gives way first (the details keep their fields whole), down to
  // LEFT_PANEL_MIN_WIDTH.
  pnlLeft = NewEditorPanel(this, 0x252525);
  pnlLeft->setMinimumWidth(LEFT_PANEL_MIN_WIDTH);
  pnlLeft->setMaximumWidth(LEFT_PANEL_WIDTH);
  // The stretch factors follow the designed widths: LEFT_PANEL_WIDTH for the list and FORM_WIDTH
  // minus that for the right side.
  main->addWidget(pnlLeft, LEFT_PANEL_WIDTH);
  auto *left = new QVBoxLayout(pnlLeft);
  left->setContentsMargins(10, 8, 18, 66);
  left->setSpacing(8);
  auto *leftTop = new QHBoxLayout();
  leftTop->setContentsMargins(2, 0, 0, 0);
  leftTop->addWidget(NewEditorLabel(pnlLeft, QStringLiteral("Advert Carts"), 12, 10, true));
  leftTop->addStretch(1);
  btnRefresh = NewEditorButton(pnlLeft, QStringLiteral("Refresh"), 0, 0, 92, 28);
  btnRefresh->setFixedSize(92, 28);
  leftTop->addWidget(btnRefresh);
  left->addLayout(leftTop);
  GridAdverts = new QTableWidget(pnlLeft);
  left->addWidget(GridAdverts, 1);
  connect(btnRefresh, &QPushButton::clicked, this, [this] { Guarded([this] { RefreshClick(); }); });
  SetupAdvertGrid();
  // Never narrower than its title and button need, whatever the font makes of them.
  pnlLeft->setMinimumWidth(std::max(LEFT_PANEL_MIN_WIDTH, left->minimumSize().width()));

  pnlRight = NewEditorPanel(this, EDITOR_WINDOW_COLOR);
  main->addWidget(pnlRight, FORM_WIDTH - LEFT_PANEL_WIDTH);
  auto *right = new QVBoxLayout(pnlRight);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(0);

  pnlDetails = NewEditorPanel(pnlRight, EDITOR_WINDOW_COLOR);
  pnlDetails->setFixedHeight(184);
  right->addWidget(pnlDetails);
  BuildDetails();

  pnlBands = NewEditorPanel(pnlRight, 0x242424);
  pnlBands->setFixedHeight(44);
  right->addWidget(pnlBands);
  chkAutoPlace = NewEditorCheckBox(pnlBands, QStringLiteral("Automatically place allowed adverts between songs"), 14, 11);
  // Checked at the start; ShowAll later sets it from the model.
  chkAutoPlace->setChecked(true);

  pnlPreset = NewEditorPanel(pnlRight, EDITOR_WINDOW_COLOR);
  pnlPreset->setFixedHeight(48);
  right->addWidget(pnlPreset);
  NewEditorLabel(pnlPreset, QStringLiteral("Presets"), 14, 14);
  cmbPreset = NewEditorCombo(pnlPreset, 82, 12, 220, 24, false);
  btnLoadPreset = NewEditorButton(pnlPreset, QStringLiteral("Load"), 314, 10, 70, 28);
  btnSavePreset = NewEditorButton(pnlPreset, QStringLiteral("Save"), 392, 10, 70, 28);
  btnDeletePreset = NewEditorButton(pnlPreset, QStringLiteral("Delete"), 470, 10, 70, 28);
  connect(btnLoadPreset, &QPushButton::clicked, this, [this] { Guarded([this] { LoadPresetClick(); }); });
  connect(btnSavePreset, &QPushButton::clicked, this, [this] { Guarded([this] { SavePresetClick(); }); });
  connect(btnDeletePreset, &QPushButton::clicked, this, [this] { Guarded([this] { DeletePresetClick(); }); });

  GridRequested = new QTableWidget(pnlRight);
  // The panels above and below keep fixed heights, so the requested grid takes all the spare
  // height.
  right->addWidget(GridRequested, 1);
  SetupRequestedGrid();

  pnlButtons = NewEditorPanel(pnlRight, EDITOR_WINDOW_COLOR);
  pnlButtons->setFixedHeight(52);
  right->addWidget(pnlButtons);
  btnSetCells = NewEditorButton(pnlButtons, QStringLiteral("Add 1 Selected"), 14, 10, 110, 30);
  btnClearCells = NewEditorButton(pnlButtons, QStringLiteral("Clear Selected"), 134, 10, 110, 30);
  btnSaveAdvert = NewEditorButton(pnlButtons, QStringLiteral("Save"), 256, 10, 90, 30);
  btnClose = NewEditorButton(pnlButtons, QStringLiteral("Close"), 356, 10, 90, 30);
  connect(btnSetCells, &QPushButton::clicked, this, [this] { Guarded([this] { SetCellsClick(); }); });
  connect(btnClearCells, &QPushButton::clicked, this, [this] { Guarded([this] { ClearCellsClick(); }); });
  connect(btnSaveAdvert, &QPushButton::clicked, this, [this] { Guarded([this] { SaveAdvertClick(); }); });
  // Close goes through reject, which asks about unsaved changes first.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TAdvertSchedulerForm::BuildDetails()
{
  QWidget *panel = pnlDetails;
  lblSelected = NewEditorLabel(panel, ADVERT_DIALOG_NO_SELECTION, 14, 10, true);
  lblSelected->resize(500, 20);

  QLabel *advertiserCaption = NewEditorLabel(panel, QStringLiteral("Advertiser"), 14, 42);
  cmbAdvertiser = NewEditorCombo(panel, 14, 62, 176, 24, false);
  btnManageAdvertisers = NewEditorButton(panel, QStringLiteral("Manage"), 198, 60, 74, 28);
  connect(btnManageAdvertisers, &QPushButton::clicked, this, [this] { Guarded([this] { ManageAdvertisersClick(); }); });
  QLabel *variationCaption = NewEditorLabel(panel, QStringLiteral("Variation Group"), 292, 42);
  // Editable, so a group can be typed that is not in the list; SetComboItems keeps that typed
  // text.
  cmbVariationGroup = NewEditorCombo(panel, 292, 62, 206, 24, true);
  QLabel *tagsCaption = NewEditorLabel(panel, QStringLiteral("Collision Tags"), 518, 42);
  edtCollisionTags = NewEditorEdit(panel, 518, 62, 220, ADVERT_EDIT_COLOR);
  QLabel *positionCaption = NewEditorLabel(panel, QStringLiteral("Position"), 758, 42);
  cmbPosition = NewEditorCombo(panel, 758, 62, 150, 24, false);
  cmbPosition->addItems(ADVERT_POSITION_ENTRIES);
  cmbPosition->setCurrentIndex(0);
  QLabel *tailCaption = NewEditorLabel(panel, QStringLiteral("Tail Cart"), 928, 42);
  edtTailCart = NewEditorEdit(panel, 928, 62, 90, ADVERT_EDIT_COLOR);
  // On a narrow screen the first line's fields give way; the lines below fit as designed.
  auto *firstLine = new TShrinkingRow(panel, DETAILS_RIGHT_MARGIN);
  // The numbers are the widths each field may shrink to on a narrow screen; the position combo
  // never goes below what its entries need.
  firstLine->Add(cmbAdvertiser, 100, advertiserCaption);
  firstLine->Add(btnManageAdvertisers);
  firstLine->Add(cmbVariationGroup, 110, variationCaption);
  firstLine->Add(edtCollisionTags, 110, tagsCaption);
  firstLine->Add(cmbPosition, cmbPosition->minimumSizeHint().width(), positionCaption);
  firstLine->Add(edtTailCart, 60, tailCaption);

  chkRemoved = NewEditorCheckBox(panel, QStringLiteral("Remove from scheduling"), 14, 102);
  NewEditorLabel(panel, QStringLiteral("Repeat delay (mins)"), 238, 104);
  edtRepeatDelay = NewEditorEdit(panel, 382, 100, 58, ADVERT_EDIT_COLOR);
  // Only a starting text; ShowRuleEditor replaces it with the model's value.
  edtRepeatDelay->setText(QStringLiteral("15"));

  const auto newDate = [panel](int ALeft) { return NewEditorDateField(panel, QRect(ALeft, 138, 120, 24), ADVERT_EDIT_COLOR); };
  const auto newTime = [panel](int ALeft) {
    return NewEditorTimeField(panel, QRect(ALeft, 138, 80, 24), false, ADVERT_EDIT_COLOR);
  };
  chkRunStart = NewEditorCheckBox(panel, QStringLiteral("Start"), 214, 140);
  deRunStart = newDate(282);
  teRunStart = newTime(408);
  chkRunEnd = NewEditorCheckBox(panel, QStringLiteral("End"), 504, 140);
  deRunEnd = newDate(564);
  teRunEnd = newTime(690);
  // The panel's minimum width reaches the end-time field plus the right margin, so the last line
  // is never clipped.
  panel->setMinimumWidth(std::max(panel->minimumWidth(), teRunEnd->geometry().right() + 1 + DETAILS_RIGHT_MARGIN));
}

int TAdvertSchedulerForm::CartColumnWidth() const
{
  // Wide enough for the largest cart number, never narrower than the layout's 52 pixels.
  return std::max(52, fontMetrics().horizontalAdvance(QString::number(MAX_CART_ID)) + 14);
}

void TAdvertSchedulerForm::SetupAdvertGrid()
{
  SetupRowSelectGrid(GridAdverts,
                     {QStringLiteral("Cart"), QStringLiteral("Title"), QStringLiteral("Advertiser"),
                      QStringLiteral("Variation"), QStringLiteral("Category"), QStringLiteral("Position"),
                      QStringLiteral("Run")},
                     {CartColumnWidth(), 112, 78, 78, 0, 0, 74});
  // Category and position are carried in the rows but not shown.
  GridAdverts->setColumnHidden(4, true);
  GridAdverts->setColumnHidden(5, true);
  StyleEditorGrid(GridAdverts, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
  connect(GridAdverts, &QTableWidget::currentCellChanged, this,
          [this](int ARow, int ACol, int, int) { Guarded([&] { AdvertSelectCell(ACol, ARow + 1); }); });
}

void TAdvertSchedulerForm::SetupRequestedGrid()
{
  // Hours are columns and days are rows. The model counts days from 1, so grid row r is day r + 1.
  GridRequested->setColumnCount(24);
  GridRequested->setRowCount(7);
  QStringList hours;
  for (int hour = 0; hour < 24; ++hour)
    hours << QStringLiteral("%1").arg(hour, 2, 10, QLatin1Char('0'));
  GridRequested->setHorizontalHeaderLabels(hours);
  GridRequested->setVerticalHeaderLabels(ADVERT_DAY_CAPTIONS);
  QHeaderView *top = GridRequested->horizontalHeader();
  top->setSectionResizeMode(QHeaderView::Fixed);
  top->setDefaultSectionSize(34);
  top->setMinimumSectionSize(1);
  top->setFixedHeight(24);
  top->setSectionsClickable(false);
  QHeaderView *side = GridRequested->verticalHeader();
  side->setSectionResizeMode(QHeaderView::Fixed);
  side->setDefaultSectionSize(48);
  side->setFixedWidth(56);
  side->setSectionsClickable(false);
  // The corner cell names the header column.
  auto *corner = new QLabel(QStringLiteral("Day"), GridRequested);
  corner->setStyleSheet(QStringLiteral("color: #FFFFFF; background-color: #303030; padding-left: 3px;"));
  // Placed inside the frame at 56 by 24, matching the side header's width and the top header's
  // height.
  corner->setGeometry(GridRequested->frameWidth(), GridRequested->frameWidth(), 56, 24);
  // Every cell gets an item up front, so ShowCells can call item() on any of them.
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 24; ++col)
      GridRequested->setItem(row, col, new QTableWidgetItem());
  // One contiguous block of cells is selected at a time; RequestedSelection still reads each
  // range.
  GridRequested->setSelectionMode(QAbstractItemView::ContiguousSelection);
  GridRequested->setSelectionBehavior(QAbstractItemView::SelectItems);
  // Cells are edited only by typing. Mouse clicks are counted by the event filter instead, since a
  // double click opens no editor.
  GridRequested->setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed);
  StyleEditorGrid(GridRequested, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
  // Mouse events on the cells arrive at the viewport, not at the table itself.
  GridRequested->viewport()->installEventFilter(this);
  // Typed text goes to the model as typed; it is read through the cell rules.
  connect(GridRequested, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *AItem) {
    // While ShowCells writes the model's own texts, FShowingCells keeps them from being sent back
    // as typing.
    if (!FShowingCells)
      FModel.SetCellText(AItem->row() + 1, AItem->column(), AItem->text());
  });
}

bool TAdvertSchedulerForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
  const QEvent::Type type = AEvent->type();
  // A click counts when the button goes up on the cell it went down on: a press that starts
  // dragging a selection over other cells changes none of them. A double click is two clicks.
  if (GridRequested != nullptr && AWatched == GridRequested->viewport() &&
      (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick || type == QEvent::MouseButtonRelease)) {
    const auto *mouse = static_cast<QMouseEvent *>(AEvent);
    const QModelIndex index = GridRequested->indexAt(mouse->position().toPoint());
    // Only the left and right buttons count; the right one reaches the model as ARightButton true.
    const bool counted = mouse->button() == Qt::LeftButton || mouse->button() == Qt::RightButton;
    if (type != QEvent::MouseButtonRelease) {
      // A press or double click records the cell under it. Any other button clears the record, so
      // its release does nothing.
      FPressedCell = counted ? QPersistentModelIndex(index) : QPersistentModelIndex();
    } else if (counted && index.isValid() && index == FPressedCell) {
      FPressedCell = QPersistentModelIndex();
      Guarded([&] { RequestedGridMouseDown(index.row() + 1, index.column(), mouse->button() == Qt::RightButton); });
    }
  }
  // The event is never swallowed, so the grid still selects and edits as usual.
  return QDialog::eventFilter(AWatched, AEvent);
}

void TAdvertSchedulerForm::ReadControls()
{
  TAdvertRuleFormValues &form = FModel.Form;
  form.Advertiser = cmbAdvertiser->currentText();
  form.VariationGroup = cmbVariationGroup->currentText();
  form.CollisionTags = edtCollisionTags->text();
  form.PositionIndex = cmbPosition->currentIndex();
  form.TailCart = edtTailCart->text();
  form.Removed = chkRemoved->isChecked();
  form.RepeatDelay = edtRepeatDelay->text();
  form.RunStartOn = chkRunStart->isChecked();
  form.RunStartDate = deRunStart->text();
  form.RunStartTime = teRunStart->text();
  form.RunEndOn = chkRunEnd->isChecked();
  form.RunEndDate = deRunEnd->text();
  form.RunEndTime = teRunEnd->text();
  form.AutoPlace = chkAutoPlace->isChecked();
  // The preset and list rows go to the model as well, so it sees the choices as they are shown.
  FModel.PresetRow = cmbPreset->currentIndex();
  FModel.AdvertRow = GridAdverts->currentRow();
}

void TAdvertSchedulerForm::ShowAll()
{
  ShowAdvertList();
  ShowAdvertisers();
  ShowVariationGroups();
  ShowPresets();
  ShowRuleEditor();
  // ShowRuleEditor does not touch this checkbox, so ShowAll sets it here.
  chkAutoPlace->setChecked(FModel.Form.AutoPlace);
}

void TAdvertSchedulerForm::ShowAdvertList()
{
  const QSignalBlocker blocker(GridAdverts);
  GridAdverts->clearContents();
  // One empty row stands in for a list without adverts.
  GridAdverts->setRowCount(std::max<int>(1, static_cast<int>(FModel.Rules.size())));
  for (int row = 0; row < FModel.Rules.size(); ++row) {
    const QStringList cells = AdvertListRow(FModel.Rules[row]);
    for (int col = 0; col < cells.size(); ++col)
      GridAdverts->setItem(row, col, new QTableWidgetItem(cells[col]));
  }
  // A model row outside the grid, such as -1, sets no current cell. Signals are blocked, so this
  // does not reach AdvertSelectCell.
  if (FModel.AdvertRow >= 0 && FModel.AdvertRow < GridAdverts->rowCount())
    GridAdverts->setCurrentCell(FModel.AdvertRow, 0);
}

void TAdvertSchedulerForm::ShowAdvertisers() { SetComboItems(cmbAdvertiser, FModel.AdvertiserItems, FModel.Form.Advertiser); }

void TAdvertSchedulerForm::ShowVariationGroups()
{
  SetComboItems(cmbVariationGroup, FModel.VariationGroupItems, FModel.Form.VariationGroup);
}

void TAdvertSchedulerForm::ShowPresets()
{
  const QSignalBlocker blocker(cmbPreset);
  cmbPreset->clear();
  for (const TAdvertPresetDef &preset : FModel.Presets)
    cmbPreset->addItem(preset.Name);
  cmbPreset->setCurrentIndex(FModel.PresetRow);
}

void TAdvertSchedulerForm::ShowRuleEditor()
{
  const TAdvertRuleFormValues &form = FModel.Form;
  SetElidedText(lblSelected, form.Selected);
  // The two lists are rebuilt here too, because they select the rule's advertiser and group.
  ShowAdvertisers();
  ShowVariationGroups();
  edtCollisionTags->setText(form.CollisionTags);
  cmbPosition->setCurrentIndex(form.PositionIndex);
  edtTailCart->setText(form.TailCart);
  chkRemoved->setChecked(form.Removed);
  edtRepeatDelay->setText(form.RepeatDelay);
  chkRunStart->setChecked(form.RunStartOn);
  deRunStart->setText(form.RunStartDate);
  teRunStart->setText(form.RunStartTime);
  chkRunEnd->setChecked(form.RunEndOn);
  deRunEnd->setText(form.RunEndDate);
  teRunEnd->setText(form.RunEndTime);
  ShowCells();
}

void TAdvertSchedulerForm::ShowCells()
{
  FShowingCells = true;
  for (int day = 1; day <= 7; ++day)
    for (int hour = 0; hour < 24; ++hour)
      GridRequested->item(day - 1, hour)->setText(FModel.CellText(day, hour));
  FShowingCells = false;
}

QList<TRequestedCellRange> TAdvertSchedulerForm::RequestedSelection() const
{
  QList<TRequestedCellRange> ranges;
  for (const QTableWidgetSelectionRange &range : GridRequested->selectedRanges())
    ranges << TRequestedCellRange{range.topRow() + 1, range.bottomRow() + 1, range.leftColumn(), range.rightColumn()};
  return ranges;
}

void TAdvertSchedulerForm::RefreshAdvertList()
{
  // ReadControls first, so the list row and the editor's values are in the model before it
  // reloads.
  ReadControls();
  FModel.RefreshAdvertList();
  ShowAdvertList();
  ShowRuleEditor();
  // After the reload the editor shows stored values, so they count as unchanged.
  FUnsaved.MarkStored();
}

void TAdvertSchedulerForm::RefreshAdvertiserList()
{
  ReadControls();
  FModel.RefreshAdvertiserList();
  // Only the advertiser choices are shown again; the list and the rest of the editor are left as
  // they are.
  ShowAdvertisers();
}

void TAdvertSchedulerForm::AdvertSelectCell(int, int ARow)
{
  const int row = ARow - 1;
  // Another cell of the rule shown keeps what was typed for it.
  if (row == FModel.AdvertRow)
    return;
  const int cartID = row >= 0 && row < FModel.Rules.size() ? FModel.Rules[row].CartID : 0;
  // While the question is open the list shows the rule in the editor, which a Save stores.
  ShowCurrentListRow(GridAdverts, FModel.AdvertRow);
  // On cancel, the current row goes back to the rule in the editor, and again after pending
  // events.
  if (!FUnsaved.AskBeforeReplacing()) {
    ShowCurrentListRowAfterEvents(GridAdverts, FModel.AdvertRow);
    return;
  }
  // A save reloaded the list: the rule chosen is found again by its cart.
  int chosen = row;
  // The last match wins. With cart 0, or no match, the row number stands. For example, cart 512 on
  // row 3 before a save and on row 2 after it gives 2.
  for (int index = 0; cartID > 0 && index < FModel.Rules.size(); ++index)
    if (FModel.Rules[index].CartID == cartID)
      chosen = index;
  ShowCurrentListRow(GridAdverts, chosen);
  // Read after the row is set, so AdvertRow in the model is the chosen row.
  ReadControls();
  FModel.AdvertSelectCell(chosen);
  ShowRuleEditor();
  FUnsaved.MarkStored();
}

void TAdvertSchedulerForm::RequestedGridMouseDown(int ADay, int AHour, bool ARightButton)
{
  FModel.RequestedGridMouseDown(ADay, AHour, ARightButton);
  // A click changes only cells, so only the cells are shown again.
  ShowCells();
}

void TAdvertSchedulerForm::SetCellsClick()
{
  FModel.SetCellsClick(RequestedSelection());
  ShowCells();
}

void TAdvertSchedulerForm::ClearCellsClick()
{
  FModel.ClearCellsClick(RequestedSelection());
  ShowCells();
}

void TAdvertSchedulerForm::RefreshClick()
{
  // Refreshes only when nothing is unsaved or the user lets the edits go.
  if (FUnsaved.AskBeforeReplacing())
    RefreshAdvertList();
}

void TAdvertSchedulerForm::SaveAdvertClick() { StoreAdvert(); }

// Used by Save and by FUnsaved. It returns false when the model refuses, and the controls keep
// what was typed.
bool TAdvertSchedulerForm::StoreAdvert()
{
  ReadControls();
  if (!FModel.SaveAdvertClick())
    return false;
  // ShowAll, because a save reloads the list, as the selection handler relies on.
  ShowAll();
  FUnsaved.MarkStored();
  return true;
}

void TAdvertSchedulerForm::reject()
{
  // ccStayOpen keeps the dialog open; any other answer closes it.
  if (FUnsaved.AskBeforeClose() != ccStayOpen)
    QDialog::reject();
}

void TAdvertSchedulerForm::SavePresetClick()
{
  ReadControls();
  // Saving a preset changes only the preset list, so only that is shown again.
  FModel.SavePresetClick();
  ShowPresets();
}

void TAdvertSchedulerForm::LoadPresetClick()
{
  ReadControls();
  // Loading a preset changes the requested cells, and only those are shown again.
  FModel.LoadPresetClick();
  ShowCells();
}

void TAdvertSchedulerForm::DeletePresetClick()
{
  ReadControls();
  FModel.DeletePresetClick();
  ShowPresets();
}

void TAdvertSchedulerForm::ManageAdvertisersClick()
{
  if (OpenAdvertiserManager)
    OpenAdvertiserManager(this);
  // Runs even without an opener, so the advertiser choices are read afresh either way.
  RefreshAdvertiserList();
  // A rename reaches the rows of the list too.
  ShowAdvertList();
}

bool OpenAdvertSchedulerDialog(QWidget *AOwner, int ACartID)
{
  // The unique_ptr deletes the dialog on return. Saved() is read before that, after the modal exec
  // ends.
  const auto form = std::make_unique<TAdvertSchedulerForm>(AOwner, ACartID);
  form->exec();
  return form->Model().Saved();
}

} // namespace tarvo
