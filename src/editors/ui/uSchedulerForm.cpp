/*
 * Draws and drives the Scheduler dialog: a grid of day columns and hour rows whose header
 * sections, corner and cells are all painted by TSchedulerForm::DrawCell from the model's texts.
 * The model counts the title row and hour column as index 0, so every view index is shifted by one
 * when a cell is asked for. Moving the current cell writes Row and Col back into the model. The
 * slot buttons run model actions through RunModelAction, whose ShowModel repaints the viewport.
 */
#include "uSchedulerForm.h"

#include "uEditorWidgets.h"
#include "uElidedText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <QTableWidget>

namespace tarvo {

namespace {

constexpr int TEXT_OFFSET = 8;       // plain texts: from the cell's corner, right and down
constexpr int BLOCK_INSET = 4;       // a slot's block inside its cell, on each side
constexpr int BLOCK_RADIUS = 6;
constexpr int BLOCK_TEXT_LEFT = 6;   // a slot's text from the block's corner
constexpr int BLOCK_TEXT_TOP = 7;

// A title row or hour column of the grid, painted as cells of the string grid.
class TSchedulerHeader : public QHeaderView {
public:
  TSchedulerHeader(Qt::Orientation AOrientation, const TSchedulerForm *AForm, QWidget *AParent)
      : QHeaderView(AOrientation, AParent), FForm(AForm)
  {
  }

protected:
  void paintSection(QPainter *APainter, const QRect &ARect, int ALogicalIndex) const override
  {
    // Saving and restoring keeps DrawCell's font, pen and fill from reaching the next section.
    APainter->save();
    if (orientation() == Qt::Horizontal)
      FForm->DrawCell(*APainter, ARect, ALogicalIndex + 1, 0, false);
    else
      FForm->DrawCell(*APainter, ARect, 0, ALogicalIndex + 1, false);
    APainter->restore();
  }

private:
  const TSchedulerForm *FForm;
};

class TSchedulerCellDelegate : public TElidingDelegate {
public:
  TSchedulerCellDelegate(const TSchedulerForm *AForm, QObject *AParent) : TElidingDelegate(AParent), FForm(AForm) {}

  void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
  {
    APainter->save();
    // The selected flag passes through so DrawCell can fill the chosen cell with SELECTED_COLOR.
    FForm->DrawCell(*APainter, AOption.rect, AIndex.column() + 1, AIndex.row() + 1,
                    AOption.state.testFlag(QStyle::State_Selected));
    APainter->restore();
  }

protected:
  QRect TextRect(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
  {
    // The same rectangle DrawCell puts its text in, with the view index shifted into model
    // coordinates.
    return TSchedulerForm::CellTextRect(AOption.rect, AIndex.column() + 1, AIndex.row() + 1);
  }
  QString CellText(const QModelIndex &AIndex) const override
  {
    // The text comes from the model, like the painted text, not from any item of the grid.
    return FForm->Model().Cell(AIndex.column() + 1, AIndex.row() + 1);
  }

private:
  const TSchedulerForm *FForm;
};

// The table's corner button is the title cell of the hour column.
class TSchedulerCornerPainter : public QObject {
public:
  // Parented to the corner button, so the filter is destroyed with it.
  TSchedulerCornerPainter(const TSchedulerForm *AForm, QWidget *ACorner) : QObject(ACorner), FForm(AForm), FCorner(ACorner)
  {
    ACorner->installEventFilter(this);
  }

  bool eventFilter(QObject *AWatched, QEvent *AEvent) override
  {
    // Only paint events of the corner are taken; returning true suppresses the button's own
    // painting.
    if (AWatched != FCorner || AEvent->type() != QEvent::Paint)
      return false;
    QPainter painter(FCorner);
    FForm->DrawCell(painter, FCorner->rect(), 0, 0, false);
    return true;
  }

private:
  const TSchedulerForm *FForm;
  QWidget *FCorner;
};

QColor Rgb(unsigned ARgb) { return QColor::fromRgb(ARgb); }

} // namespace

TSchedulerForm::TSchedulerForm(QWidget *AOwner) : TListEditorForm(AOwner)
{
  PrepareEditorDialog(this, QStringLiteral("Scheduler"), FORM_WIDTH, FORM_HEIGHT, true, QApplication::windowIcon());
  SetEditorBackground(this, FORM_COLOR);
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, Qt::black);
  setPalette(pal);

  // Buttons sit side by side on a BOTTOM_PANEL_HEIGHT panel; Edit Slot and a double click on the
  // grid both call GridDblClick.
  BuildListLayout({QStringLiteral("Add Slot"), QStringLiteral("Edit Slot"), QStringLiteral("Delete Slot"),
                   QStringLiteral("Close")},
                  {.PanelHeight = BOTTOM_PANEL_HEIGHT, .PanelColor = FORM_COLOR}, [this] { AddSlot(); },
                  [this] { GridDblClick(); }, [this] { DeleteSlotClick(); });
  SetupGrid();
  connect(Grid, &QTableWidget::currentCellChanged, this, [this](int ARow, int ACol, int, int) {
    // The headers are never current, so a current cell is always a day cell.
    if (ARow >= 0 && ACol >= 0) {
      // The model counts the title row and hour column as 0, so view cell (0, 0) is model row 1,
      // column 1.
      FModel.Row = ARow + 1;
      FModel.Col = ACol + 1;
    }
  });

  RefreshGrid();
}

void TSchedulerForm::SetupGrid()
{
  FModel.SetupGrid();
  Grid->setHorizontalHeader(new TSchedulerHeader(Qt::Horizontal, this, Grid));
  Grid->setVerticalHeader(new TSchedulerHeader(Qt::Vertical, this, Grid));
  // One column and one row fewer than the model, whose index 0 is painted by the headers.
  Grid->setColumnCount(TSchedulerGridModel::COL_COUNT - 1);
  Grid->setRowCount(TSchedulerGridModel::ROW_COUNT - 1);
  Grid->setItemDelegate(new TSchedulerCellDelegate(this, Grid));
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setSelectionBehavior(QAbstractItemView::SelectItems);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setShowGrid(true);
  // A disabled corner does not select the whole grid when pressed; its look comes from
  // TSchedulerCornerPainter.
  Grid->setCornerButtonEnabled(false);

  QHeaderView *titles = Grid->horizontalHeader();
  titles->setSectionResizeMode(QHeaderView::Fixed);
  titles->setDefaultSectionSize(DAY_COL_WIDTH);
  titles->setFixedHeight(ROW_HEIGHT);
  titles->setSectionsClickable(false);
  QHeaderView *hours = Grid->verticalHeader();
  hours->setSectionResizeMode(QHeaderView::Fixed);
  hours->setDefaultSectionSize(ROW_HEIGHT);
  hours->setFixedWidth(TIME_COL_WIDTH);
  hours->setSectionsClickable(false);

  QPalette pal = Grid->palette();
  pal.setColor(QPalette::Base, Qt::white);
  pal.setColor(QPalette::Window, Qt::white);
  Grid->setPalette(pal);
  // The first button child is taken as the corner; if none is found the corner keeps its default
  // look.
  if (auto *corner = Grid->findChild<QAbstractButton *>())
    new TSchedulerCornerPainter(this, corner);
}

QRect TSchedulerForm::CellTextRect(const QRect &ARect, int ACol, int ARow)
{
  // Header text sits 8 pixels in from the corner; day text sits inside the block, 4 + 6 = 10 from
  // the left and 4 + 7 = 11 from the top.
  if (ARow == 0 || ACol == 0)
    return ARect.adjusted(TEXT_OFFSET, TEXT_OFFSET, -2, 0);
  return ARect.adjusted(BLOCK_INSET + BLOCK_TEXT_LEFT, BLOCK_INSET + BLOCK_TEXT_TOP, -BLOCK_INSET - 2, -BLOCK_INSET);
}

void TSchedulerForm::DrawCell(QPainter &APainter, const QRect &ARect, int ACol, int ARow, bool ASelected) const
{
  const QString text = FModel.Cell(ACol, ARow);
  QFont font = Grid->font();
  if (ARow == 0 || ACol == 0) {
    // The title row gets TITLE_COLOR in bold, the hour column FORM_COLOR in normal weight.
    APainter.fillRect(ARect, Rgb(ARow == 0 ? TITLE_COLOR : FORM_COLOR));
    font.setBold(ARow == 0);
    APainter.setFont(font);
    APainter.setPen(Qt::black);
    DrawElidedText(APainter, CellTextRect(ARect, ACol, ARow), Qt::AlignLeft | Qt::AlignTop, text);
    return;
  }
  APainter.fillRect(ARect, ASelected ? Rgb(SELECTED_COLOR) : QColor(Qt::white));
  // An empty slot shows only its background, with no block.
  if (text.isEmpty())
    return;
  const QRect block = ARect.adjusted(BLOCK_INSET, BLOCK_INSET, -BLOCK_INSET, -BLOCK_INSET);
  QPainterPath path;
  path.addRoundedRect(block, BLOCK_RADIUS, BLOCK_RADIUS);
  APainter.setRenderHint(QPainter::Antialiasing, true);
  APainter.fillPath(path, Rgb(BLOCK_COLOR));
  font.setBold(false);
  APainter.setFont(font);
  APainter.setPen(Qt::white);
  // Clipping to the block keeps the text inside the rounded shape.
  APainter.setClipRect(block);
  DrawElidedText(APainter, CellTextRect(ARect, ACol, ARow), Qt::AlignLeft | Qt::AlignTop, text);
}

void TSchedulerForm::ShowModel() { Grid->viewport()->update(); }

void TSchedulerForm::RefreshGrid()
{
  FModel.RefreshGrid();
  // Row counts the title row, so Row - 1 is the grid row: model row 1 is grid row 0.
  SelectCell(FModel.Col, FModel.Row - 1);
  ShowModel();
}

void TSchedulerForm::SelectCell(int ADayOfWeek, int AHour)
{
  // Not blocked, so the currentCellChanged handler writes the clamped position back into the
  // model; day 1 is grid column 0, and an out-of-range position selects the nearest edge cell.
  Grid->setCurrentCell(std::clamp(AHour, 0, Grid->rowCount() - 1), std::clamp(ADayOfWeek - 1, 0, Grid->columnCount() - 1));
}

// Each slot action runs guarded, and the grid is repainted whether it succeeds or raises.
void TSchedulerForm::AddSlot() { RunModelAction([this] { FModel.AddSlot(); }); }
void TSchedulerForm::EditSlot() { RunModelAction([this] { FModel.EditSlot(); }); }
void TSchedulerForm::DeleteSlotClick() { RunModelAction([this] { FModel.DeleteSlotClick(); }); }

// True when the model of the closed dialog reports that something was saved.
bool OpenSchedulerDialog(QWidget *AOwner) { return ExecEditorDialog<TSchedulerForm>(AOwner); }

} // namespace tarvo
