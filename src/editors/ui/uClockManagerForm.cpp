/*
 * Builds the "Manage Clocks" window around a TClockManagerModel with three lists: clocks across
 * the top, and below them the selected clock's items and category goals side by side.
 * BuildListPanel builds each list as a title, a grid and a button strip, and every add, edit or
 * delete button runs the model action of the same name through RunModelAction. When the clock
 * grid's current row moves, the model is asked to select that clock and only the items and goals
 * are redrawn; when the item or goal grid moves, its row is just recorded in the model. ShowModel
 * redraws all three grids, ShowDetails only the lower two.
 */
#include "uClockManagerForm.h"

#include "uEditorWidgets.h"
#include "uExceptionGuard.h"
#include "uScreenFit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tarvo {

namespace {

// Height of every button in the three strips; a strip is BUTTON_STRIP_HEIGHT (38) tall, so a
// button placed at y 6 leaves 6 pixels above and 6 below (6 + 26 + 6 = 38).
constexpr int BUTTON_HEIGHT = 26;

} // namespace

TClockManagerForm::TClockManagerForm(QWidget *AOwner) : TEditorDialog(AOwner)
{
  PrepareEditorDialog(this, QStringLiteral("Manage Clocks"), FORM_WIDTH, FORM_HEIGHT, true, QApplication::windowIcon());
  BuildLayout();
  RefreshClocks();
}

// The grid is the return value, so the strip is handed back through AStrip for the caller to place
// buttons on. The top margin GRID_TOP (28) leaves room for the title label, which sits at (8, 8)
// outside the layout.
QTableWidget *TClockManagerForm::BuildListPanel(QWidget *APanel, const QString &ATitle, QWidget *&AStrip)
{
  auto *layout = new QVBoxLayout(APanel);
  layout->setContentsMargins(0, GRID_TOP, 0, 0);
  layout->setSpacing(0);
  NewEditorLabel(APanel, ATitle, 8, 8, true);
  auto *grid = new QTableWidget(APanel);
  layout->addWidget(grid, 1);
  AStrip = NewEditorPanel(APanel, EDITOR_WINDOW_COLOR);
  AStrip->setFixedHeight(BUTTON_STRIP_HEIGHT);
  layout->addWidget(AStrip);
  return grid;
}

void TClockManagerForm::BuildLayout()
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // One pointer serves all three panels: each BuildListPanel call overwrites it, so a panel's
  // buttons must be created before the next panel is built.
  QWidget *strip = nullptr;
  pnlClocks = NewEditorPanel(this, EDITOR_WINDOW_COLOR);
  // The clocks list keeps a fixed 220 pixels of height; pnlDetails is added with stretch 1 and
  // takes all the remaining height.
  pnlClocks->setFixedHeight(CLOCKS_PANEL_HEIGHT);
  layout->addWidget(pnlClocks);
  GridClocks = BuildListPanel(pnlClocks, QStringLiteral("Clocks"), strip);
  BtnAddClock = NewEditorButton(strip, QStringLiteral("Add Clock"), 8, 6, 90, BUTTON_HEIGHT);
  BtnEditClock = NewEditorButton(strip, QStringLiteral("Edit Clock"), 106, 6, 90, BUTTON_HEIGHT);
  BtnDeleteClock = NewEditorButton(strip, QStringLiteral("Delete Clock"), 204, 6, 95, BUTTON_HEIGHT);
  HoldChildrenInWidth(strip, 8);

  pnlDetails = NewEditorPanel(this, EDITOR_WINDOW_COLOR);
  layout->addWidget(pnlDetails, 1);
  auto *details = new QHBoxLayout(pnlDetails);
  details->setContentsMargins(0, 0, 0, 0);
  details->setSpacing(0);
  // The items take ITEMS_PANEL_WIDTH of the designed width and never more; on a narrower
  // window both panels give way in that proportion, each down to what its buttons need.
  pnlItems = NewEditorPanel(pnlDetails, EDITOR_WINDOW_COLOR);
  pnlItems->setMaximumWidth(ITEMS_PANEL_WIDTH);
  details->addWidget(pnlItems, ITEMS_PANEL_WIDTH);
  pnlGoals = NewEditorPanel(pnlDetails, EDITOR_WINDOW_COLOR);
  // FORM_WIDTH - ITEMS_PANEL_WIDTH is 1180 - 760 = 420, so the two stretch factors, 760 and 420,
  // add up to the designed width.
  details->addWidget(pnlGoals, FORM_WIDTH - ITEMS_PANEL_WIDTH);

  GridItems = BuildListPanel(pnlItems, QStringLiteral("Clock Items"), strip);
  BtnAddItem = NewEditorButton(strip, QStringLiteral("Add Item"), 8, 6, 90, BUTTON_HEIGHT);
  BtnEditItem = NewEditorButton(strip, QStringLiteral("Edit Item"), 106, 6, 90, BUTTON_HEIGHT);
  BtnDeleteItem = NewEditorButton(strip, QStringLiteral("Delete Item"), 204, 6, 95, BUTTON_HEIGHT);
  HoldChildrenInWidth(strip, 8);

  GridGoals = BuildListPanel(pnlGoals, QStringLiteral("Category Goals"), strip);
  BtnAddGoal = NewEditorButton(strip, QStringLiteral("Add Goal"), 8, 6, 90, BUTTON_HEIGHT);
  BtnEditGoal = NewEditorButton(strip, QStringLiteral("Edit Goal"), 106, 6, 90, BUTTON_HEIGHT);
  BtnDeleteGoal = NewEditorButton(strip, QStringLiteral("Delete Goal"), 204, 6, 95, BUTTON_HEIGHT);
  // Close sits in the goals strip after Delete Goal, which ends at 204 + 95 = 299, so starting at
  // 310 leaves an 11-pixel gap.
  BtnClose = NewEditorButton(strip, QStringLiteral("Close"), 310, 6, 85, BUTTON_HEIGHT);
  HoldChildrenInWidth(strip, 8);

  SetupClockGrid();
  SetupItemGrid();
  SetupGoalGrid();

  connect(BtnAddClock, &QPushButton::clicked, this, &TClockManagerForm::AddClock);
  connect(BtnEditClock, &QPushButton::clicked, this, &TClockManagerForm::EditClock);
  connect(BtnDeleteClock, &QPushButton::clicked, this, &TClockManagerForm::DeleteClockClick);
  connect(BtnAddItem, &QPushButton::clicked, this, &TClockManagerForm::AddItem);
  connect(BtnEditItem, &QPushButton::clicked, this, &TClockManagerForm::EditItem);
  connect(BtnDeleteItem, &QPushButton::clicked, this, &TClockManagerForm::DeleteItemClick);
  connect(BtnAddGoal, &QPushButton::clicked, this, &TClockManagerForm::AddGoal);
  connect(BtnEditGoal, &QPushButton::clicked, this, &TClockManagerForm::EditGoal);
  connect(BtnDeleteGoal, &QPushButton::clicked, this, &TClockManagerForm::DeleteGoalClick);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);

  // Only the clock grid's row change does model work; the item and goal grids just store their row
  // in the model.
  connect(GridClocks, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { ClocksSelectCell(ARow); });
  connect(GridItems, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { FModel.ItemRow = ARow; });
  connect(GridGoals, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) { FModel.GoalRow = ARow; });
}

void TClockManagerForm::SetupClockGrid()
{
  SetupRowSelectGrid(GridClocks,
                     {QStringLiteral("Name"), QStringLiteral("Mode"), QStringLiteral("Auto Jingles"),
                      QStringLiteral("Description")},
                     {220, 90, 300, 460});
  StyleEditorGrid(GridClocks, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
}

void TClockManagerForm::SetupItemGrid()
{
  // These widths add up to 40 + 90 + 90 + 80 + 430 = 730, which fits inside the 760-pixel items
  // panel.
  SetupRowSelectGrid(GridItems,
                     {QStringLiteral("#"), QStringLiteral("Type"), QStringLiteral("Target"), QStringLiteral("Duration"),
                      QStringLiteral("Definition")},
                     {40, 90, 90, 80, 430});
  StyleEditorGrid(GridItems, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
}

void TClockManagerForm::SetupGoalGrid()
{
  SetupRowSelectGrid(GridGoals, {QStringLiteral("Category"), QStringLiteral("Weight")}, {220, 90});
  StyleEditorGrid(GridGoals, EDITOR_GRID_COLOR, EDITOR_GRID_FIXED_COLOR, EDITOR_GRID_LINE_COLOR);
}

void TClockManagerForm::ShowModel()
{
  ShowListRows(GridClocks, ListRowTexts(FModel.Clocks, &TClockManagerModel::ClockRowTexts), FModel.ClockRow);
  ShowDetails();
}

void TClockManagerForm::ShowDetails()
{
  ShowListRows(GridItems, ListRowTexts(FModel.Items, &TClockManagerModel::ItemRowTexts), FModel.ItemRow);
  ShowListRows(GridGoals, ListRowTexts(FModel.Goals, &TClockManagerModel::GoalRowTexts), FModel.GoalRow);
}

void TClockManagerForm::RefreshClocks()
{
  // The whole model is reloaded and all three grids are redrawn, the clocks included.
  FModel.RefreshClocks();
  ShowModel();
}

void TClockManagerForm::RefreshDetails()
{
  // Reloads through the model and redraws only the item and goal grids, so the clock grid and its
  // current row stay as they are.
  FModel.RefreshDetails();
  ShowDetails();
}

void TClockManagerForm::ClocksSelectCell(int ARow)
{
  // Only the details change; the clock grid is in the middle of moving its current row.
  GuardedCall(QString(), [this, ARow] { FModel.ClocksSelectCell(ARow); });
  ShowDetails();
}

void TClockManagerForm::AddClock() { RunModelAction([this] { FModel.AddClock(); }); }
void TClockManagerForm::EditClock() { RunModelAction([this] { FModel.EditClock(); }); }
void TClockManagerForm::DeleteClockClick() { RunModelAction([this] { FModel.DeleteClockClick(); }); }
void TClockManagerForm::AddItem() { RunModelAction([this] { FModel.AddItem(); }); }
void TClockManagerForm::EditItem() { RunModelAction([this] { FModel.EditItem(); }); }
void TClockManagerForm::DeleteItemClick() { RunModelAction([this] { FModel.DeleteItemClick(); }); }
void TClockManagerForm::AddGoal() { RunModelAction([this] { FModel.AddGoal(); }); }
void TClockManagerForm::EditGoal() { RunModelAction([this] { FModel.EditGoal(); }); }
void TClockManagerForm::DeleteGoalClick() { RunModelAction([this] { FModel.DeleteGoalClick(); }); }

bool OpenClockManagerDialog(QWidget *AOwner) { return ExecEditorDialog<TClockManagerForm>(AOwner); }

} // namespace tarvo
