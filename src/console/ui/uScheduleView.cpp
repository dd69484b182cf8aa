/*
 * Builds the schedule header's buttons, Now and Next labels, live-status line and live button,
 * plus a three-column day log grid, and keeps them in step with TScheduleGridModel and TLiveMode.
 * TScheduleView registers as the view of both; they then call its ...Changed methods, which copy
 * texts into labels or make the grid reload its rows, move its position or repaint. Clicks,
 * double-clicks, wheel turns and drops are sent back to the model, the live mode or
 * TScheduleEditor through GuardedCall. The grid's rows sit one below the model's, since the model
 * counts its header as row 0. An FShowing flag keeps the grid's own programmatic updates from
 * being echoed back into the model.
 */
#include "uScheduleView.h"

#include "uConsoleWidgets.h"
#include "uElidedText.h"
#include "uExceptionGuard.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvo {

namespace {

// Pixel sizes for the header widgets and the grid's two fixed columns.
constexpr int BUTTON_HEIGHT = 22;
constexpr int LIVE_SIZE = 116;
constexpr int HELD_BUTTON_WIDTH = 84;
constexpr int TIME_COL_WIDTH = 90;
constexpr int LENGTH_COL_WIDTH = 90;

QColor Rgb(unsigned ARgb) { return QColor::fromRgb(ARgb); }

// Buttons take no keyboard focus and share one dark style sheet. The click callback is moved into
// the slot lambda and run through GuardedCall.
QPushButton *NewButton(QWidget *AParent, const QString &ACaption, int ALeft, int ATop, int AWidth,
                       std::function<void()> AClick)
{
  auto *button = new QPushButton(ACaption, AParent);
  button->setGeometry(ALeft, ATop, AWidth, BUTTON_HEIGHT);
  button->setFocusPolicy(Qt::NoFocus);
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: #3A3A3A; color: white; border: 1px solid #505050; }"
                                       "QPushButton:pressed { background-color: #505050; }"));
  // Using the button as the connection context ties the lambda, and the callback it owns, to the
  // button's lifetime.
  QObject::connect(button, &QPushButton::clicked, button, [AClick = std::move(AClick)] { GuardedCall(QString(), AClick); });
  return button;
}

// Every label gets a bold font at the given point size and its colour through the WindowText
// palette role; vertical centring is always added to the requested alignment.
QLabel *NewLabel(QWidget *AParent, const QString &ACaption, const QRect &AGeometry, int APointSize, unsigned AColor,
                 Qt::Alignment AAlign = Qt::AlignLeft)
{
  auto *label = new QLabel(ACaption, AParent);
  label->setGeometry(AGeometry);
  QFont font = label->font();
  font.setPointSize(APointSize);
  font.setBold(true);
  label->setFont(font);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, Rgb(AColor));
  label->setPalette(pal);
  label->setAlignment(AAlign | Qt::AlignVCenter);
  return label;
}

// One cell as the day log paints it: alternating dark rows, the selected row lighter, a green
// bar before the time of the row on air; a text wider than its cell is cut with "…" and shown
// whole in the cell's tooltip.
class TScheduleCellDelegate : public TElidingDelegate {
public:
  TScheduleCellDelegate(TScheduleGridModel &AGrid, QObject *AParent) : TElidingDelegate(AParent), FGrid(AGrid) {}

  void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
  {
    const int row = AIndex.row() + 1; // the model counts the header as row 0
    const int col = AIndex.column();
    const QRect rect = AOption.rect;
    // Odd model rows get one shade and even rows the other; the model's selected row overrides
    // both, whatever Qt's own selection says.
    unsigned background = (row % 2 != 0) ? 0x242424 : 0x282828;
    if (row == FGrid.SelectedRow())
      background = 0x505050;
    APainter->save();
    APainter->fillRect(rect, Rgb(background));
    // The live marker is a 7-pixel bar at the left of the time cell only.
    if (col == TScheduleGridModel::TIME_COL && LiveRow(row))
      APainter->fillRect(QRect(rect.left(), rect.top(), 7, rect.height()), Rgb(0x00FF00));
    // Clipping keeps long text inside its cell even before eliding.
    APainter->setClipRect(rect);
    APainter->setPen(Qt::white);
    APainter->setFont(AOption.font);
    DrawElidedText(*APainter, TextRect(AOption, AIndex),
                   (col == TScheduleGridModel::LENGTH_COL ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop,
                   CellText(AIndex));
    APainter->restore();
  }

protected:
  // Left-aligned 4 pixels in (12 beside the live bar), the length right-aligned 4 pixels
  // from the right edge; 2 pixels below the top.
  QRect TextRect(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
  {
    // For a 90-wide time cell starting at x 0, the text box starts 2 pixels down and is 86 wide. A
    // normal row moves its left edge to 4; the live row moves it to 12, clear of the 7-pixel bar.
    // Length cells skip the left shift and keep the 4-pixel right inset.
    const QRect text = AOption.rect.adjusted(0, 2, -4, 0);
    if (AIndex.column() == TScheduleGridModel::LENGTH_COL)
      return text;
    return text.adjusted(AIndex.column() == TScheduleGridModel::TIME_COL && LiveRow(AIndex.row() + 1) ? 12 : 4, 0, 0, 0);
  }
  // Text comes straight from the model, not from the QTableWidgetItem, so a paint always shows the
  // model's current cell.
  QString CellText(const QModelIndex &AIndex) const override { return FGrid.Cell(AIndex.column(), AIndex.row() + 1); }

private:
  bool LiveRow(int ARow) const
  {
    // A row is live only when the model reports a positive live item ID and the row's item ID
    // equals it; an ID of 0 or below marks no row.
    return FGrid.CurrentLiveScheduleItemID() > 0 && FGrid.RowItemID(ARow) == FGrid.CurrentLiveScheduleItemID();
  }

  TScheduleGridModel &FGrid;
};

} // namespace

TLiveButton::TLiveButton(TLiveMode &ALive, std::function<TDisplayStyle()> AStyle, QWidget *AParent)
    : QWidget(AParent), FLive(ALive), FStyle(std::move(AStyle))
{
  setCursor(Qt::PointingHandCursor);
  // If the logo file does not load, paintEvent falls back to the application's window icon.
  FLiveLogo.load(LiveLogoFileName());
  UpdateLiveButtonAppearance();
}

void TLiveButton::UpdateLiveButtonAppearance() { update(); }

void TLiveButton::paintEvent(QPaintEvent *)
{
  // With no style function the original dark look is used.
  const TLiveButtonLook look = LiveButtonLook(FLive.LiveModeOn(), FStyle ? FStyle() : dsOriginalDark);
  QPainter painter(this);
  painter.fillRect(rect(), Rgb(look.Color));
  painter.setPen(QPen(Rgb(look.Outline), 6));
  painter.setBrush(Qt::NoBrush);
  // The 6-pixel outline is drawn 4 pixels in from each edge.
  painter.drawRect(QRect(QPoint(4, 4), QPoint(width() - 4, height() - 4)));

  QFont font = painter.font();
  font.setPointSize(10);
  font.setBold(true);
  painter.setFont(font);
  const QFontMetrics metrics(font);
  // The caption is centred horizontally but starts at least 8 pixels in, and sits 16 pixels above
  // the bottom: a 116-high button with a 16-pixel text height puts it at y = 84.
  const int x = std::max(8, (width() - metrics.horizontalAdvance(look.Caption)) / 2);
  const int y = std::max(8, height() - metrics.height() - 16);
  painter.setPen(Qt::white);
  painter.drawText(QRect(x, y, width() - x, metrics.height()), Qt::AlignLeft | Qt::AlignTop, look.Caption);

  // The logo fills from y 10 down to 4 pixels above the caption, but never ends above 26; with the
  // caption at 84 it ends at 80.
  const int bottom = std::max(26, y - 4);
  if (!FLiveLogo.isNull()) {
    painter.drawPixmap(QRect(QPoint(14, 10), QPoint(width() - 14, bottom)), FLiveLogo);
  } else if (!QApplication::windowIcon().isNull()) {
    const QRect iconRect(QPoint(18, 10), QPoint(width() - 18, bottom));
    painter.drawPixmap(iconRect, QApplication::windowIcon().pixmap(iconRect.size()));
  }
}

void TLiveButton::mouseReleaseEvent(QMouseEvent *AEvent)
{
  // The click acts only on a left release inside the button, so pressing and then dragging off it
  // does nothing.
  if (AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
    GuardedCall(QString(), [this] { FLive.btnLiveClick(); });
}

TScheduleGridWidget::TScheduleGridWidget(TScheduleGridModel &AGrid, TScheduleEditor &AEditor, QWidget *AParent)
    : QTableWidget(AParent), FGrid(AGrid), FEditor(AEditor)
{
  setColumnCount(3);
  // The header captions are the model's row-0 cells.
  setHorizontalHeaderLabels({FGrid.Cell(0, 0), FGrid.Cell(1, 0), FGrid.Cell(2, 0)});
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(TScheduleGridModel::DEFAULT_ROW_HEIGHT);
  horizontalHeader()->setFixedHeight(TScheduleGridModel::HEADER_ROW_HEIGHT);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setHighlightSections(false);
  setFrameShape(QFrame::NoFrame);
  setShowGrid(true);
  // One row at a time is selected as a whole, and cells cannot be edited.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Per-item scrolling makes the scroll bar's value a row index, which the valueChanged handler
  // maps to model row value + 1.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  setStyleSheet(QStringLiteral("QTableWidget { background-color: #202020; color: white; gridline-color: #404040; }"
                               "QHeaderView::section { background-color: #303030; color: white; border: 1px solid #404040; }"));
  setItemDelegate(new TScheduleCellDelegate(FGrid, this));
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);

  // Changes made while ShowRows or ShowPosition run are not sent back, and row −1 (no current
  // cell) is skipped. The viewport is repainted because the delegate draws the selection shading
  // from the model.
  connect(this, &QTableWidget::currentCellChanged, this, [this](int ARow, int, int, int) {
    if (!FShowing && ARow >= 0)
      FGrid.SelectRow(ARow + 1);
    viewport()->update();
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int AValue) {
    if (!FShowing)
      FGrid.SetTopRow(AValue + 1);
  });
  ShowRows();
}

void TScheduleGridWidget::ResizeSchedulerCols()
{
  setColumnWidth(TScheduleGridModel::TIME_COL, TIME_COL_WIDTH);
  setColumnWidth(TScheduleGridModel::LENGTH_COL, LENGTH_COL_WIDTH);
  // The item column takes what the fixed columns leave, with a minimum of 150: a 600-pixel
  // viewport gives it 416, and a 300-pixel one gets 150.
  setColumnWidth(TScheduleGridModel::ITEM_COL, std::max(viewport()->width() - 184, 150));
}

void TScheduleGridWidget::ShowRows()
{
  FShowing = true;
  // The widget row count excludes the model's header row. Existing items are reused and missing
  // ones created, and each time cell also stores the row's item ID under Qt::UserRole.
  const int rows = FGrid.RowCount() - 1;
  setRowCount(rows);
  for (int row = 0; row < rows; ++row)
    for (int col = 0; col < 3; ++col) {
      QTableWidgetItem *cell = item(row, col);
      if (cell == nullptr) {
        cell = new QTableWidgetItem();
        setItem(row, col, cell);
      }
      cell->setText(FGrid.Cell(col, row + 1));
      if (col == TScheduleGridModel::TIME_COL)
        cell->setData(Qt::UserRole, FGrid.RowItemID(row + 1));
    }
  // FShowing is cleared before ShowPosition, which sets and clears it again itself.
  FShowing = false;
  ShowPosition();
}

void TScheduleGridWidget::ShowPosition()
{
  FShowing = true;
  // The current cell moves only when the model's selected row is a data row and differs from it.
  // The current column is kept, or column 0 is used when there is none (−1).
  if (FGrid.IsDataRow(FGrid.SelectedRow()) && currentRow() != FGrid.SelectedRow() - 1)
    setCurrentCell(FGrid.SelectedRow() - 1, std::max(0, currentColumn()));
  verticalScrollBar()->setValue(FGrid.TopRow() - 1);
  FShowing = false;
  viewport()->update();
}

void TScheduleGridWidget::mousePressEvent(QMouseEvent *AEvent)
{
  // The model is told about the press before the base class changes the current cell.
  GuardedCall(QString(), [this] { FGrid.ScheduleGridMouseDown(); });
  QTableWidget::mousePressEvent(AEvent);
}

void TScheduleGridWidget::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
  // The base class handles the double-click first; only a left double-click then opens the editor
  // for the selected item.
  QTableWidget::mouseDoubleClickEvent(AEvent);
  if (AEvent->button() == Qt::LeftButton)
    GuardedCall(QString(), [this] { FEditor.EditScheduleItemClick(); });
}

void TScheduleGridWidget::wheelEvent(QWheelEvent *AEvent)
{
  // The model hears about the wheel before the base class scrolls, and that scroll comes back
  // through valueChanged into SetTopRow.
  GuardedCall(QString(), [this] { FGrid.ScheduleGridMouseWheel(); });
  QTableWidget::wheelEvent(AEvent);
}

void TScheduleGridWidget::resizeEvent(QResizeEvent *AEvent)
{
  QTableWidget::resizeEvent(AEvent);
  // The height passed to the model includes the header.
  FGrid.SetClientHeight(viewport()->height() + horizontalHeader()->height());
  ResizeSchedulerCols();
}

void TScheduleGridWidget::dragEnterEvent(QDragEnterEvent *AEvent)
{
  if (FEditor.ScheduleGridDragOver())
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TScheduleGridWidget::dragMoveEvent(QDragMoveEvent *AEvent)
{
  if (FEditor.ScheduleGridDragOver())
    AEvent->acceptProposedAction();
  else
    AEvent->ignore();
}

void TScheduleGridWidget::dropEvent(QDropEvent *AEvent)
{
  if (!FEditor.ScheduleGridDragOver()) {
    AEvent->ignore();
    return;
  }
  AEvent->acceptProposedAction();
  // A drop below the last row is accepted but has no row (−1), so nothing is placed.
  const int row = rowAt(AEvent->position().toPoint().y());
  if (row < 0)
    return;
  // The editor receives the model row, one more than the widget row.
  GuardedCall(QString(), [this, row] { FEditor.ScheduleGridDragDrop(row + 1); });
}

// The QObject parent is the header panel, so the view goes with it. The widgets are built before
// both SetView calls, and the caption and Now/Next texts are then pulled once.
TScheduleView::TScheduleView(TScheduleGridModel &AGrid, TScheduleEditor &AEditor, TLiveMode &ALive, QWidget *AHeader,
                             QWidget *AGridParent, std::function<TDisplayStyle()> AStyle)
    : QObject(AHeader), pnlScheduleTop(AHeader), FGrid(AGrid), FEditor(AEditor), FLive(ALive), FStyle(std::move(AStyle))
{
  BuildSchedulerGrid(AGridParent);
  FGrid.SetView(this);
  FLive.SetView(this);
  ScheduleCaptionChanged();
  NowNextChanged();
}

void TScheduleView::BuildSchedulerGrid(QWidget *AGridParent)
{
  // The button lambdas capture the editor and model by reference rather than this.
  QWidget *panel = pnlScheduleTop;
  TScheduleEditor &editor = FEditor;
  TScheduleGridModel &grid = FGrid;
  btnScheduleAdd = NewButton(panel, QStringLiteral("Add Item"), 8, 8, 90, [&editor] { editor.AddScheduleItemClick(); });
  btnScheduleEdit = NewButton(panel, QStringLiteral("Edit Item"), 106, 8, 90, [&editor] { editor.EditScheduleItemClick(); });
  btnScheduleDelete =
      NewButton(panel, QStringLiteral("Delete"), 204, 8, 92, [&editor] { editor.DeleteScheduleItemClick(); });
  btnScheduleVoiceTrack =
      NewButton(panel, QStringLiteral("Voice Track"), 304, 8, 96, [&editor] { editor.VoiceTrackSelectedClick(); });
  // Voice-track availability is read once here.
  btnScheduleVoiceTrack->setEnabled(FEditor.VoiceTrackAvailable());

  btnSchedulePrevDay = NewButton(panel, QStringLiteral("Prev Day"), 8, 31, 76, [&grid] { grid.SchedulePrevDayClick(); });
  btnSchedulePrevHour = NewButton(panel, QStringLiteral("Prev Hr"), 90, 31, 70, [&grid] { grid.SchedulePrevHourClick(); });
  btnScheduleHome = NewButton(panel, QStringLiteral("Home"), 166, 31, 62, [&grid] { grid.ScheduleHomeClick(); });
  btnScheduleNextHour = NewButton(panel, QStringLiteral("Next Hr"), 234, 31, 70, [&grid] { grid.ScheduleNextHourClick(); });
  btnScheduleNextDay = NewButton(panel, QStringLiteral("Next Day"), 310, 31, 76, [&grid] { grid.ScheduleNextDayClick(); });
  lblScheduleBrowse = new QLabel(panel);
  lblScheduleBrowse->setGeometry(398, 34, 250, 18);
  QPalette pal = lblScheduleBrowse->palette();
  pal.setColor(QPalette::WindowText, Rgb(0xC0C0C0));
  lblScheduleBrowse->setPalette(pal);

  // The width is read once at build time; the Now and Next time labels are placed 100 pixels from
  // that right edge, and nothing shown here moves them later.
  const int width = panel->width();
  lblNowPrefix = NewLabel(panel, QStringLiteral("Now:"), QRect(8, 53, 54, 18), 11, 0x00FF00);
  lblNowTitle = NewLabel(panel, QStringLiteral("(none)"), QRect(62, 45, 500, 30), 17, 0x00FF00);
  lblNowTime = NewLabel(panel, QString(), QRect(width - 100, 46, 92, 28), 14, 0x00FF00, Qt::AlignRight);
  lblNextPrefix = NewLabel(panel, QStringLiteral("Next:"), QRect(8, 88, 54, 18), 11, 0xFFFF00);
  lblNextTitle = NewLabel(panel, QStringLiteral("(none)"), QRect(62, 80, 500, 28), 16, 0xFFFF00);
  lblNextTime = NewLabel(panel, QString(), QRect(width - 100, 81, 92, 26), 13, 0xFFFF00, Qt::AlignRight);
  // What live mode could not play, or that the log waits for its next row, under Now and
  // Next (the full text in its tooltip); while the log waits, "Start Now" before it starts
  // that row at once.
  lblLiveStatus = NewLabel(panel, QString(), QRect(8, 108, 560, 18), 9, 0xFFA040);
  TLiveMode &live = FLive;
  btnStartHeld = NewButton(panel, QStringLiteral("Start Now"), 8, 108, HELD_BUTTON_WIDTH, [&live] { live.StartHeldRow(); });
  // NewButton makes it 22 high, so it is resized to 18 here.
  btnStartHeld->resize(HELD_BUTTON_WIDTH, 18); // the status line's height, clear of Next above
  btnStartHeld->setVisible(false);

  btnLive = new TLiveButton(FLive, FStyle, panel);
  // The 116-pixel live button sits 128 pixels in from the contents' right edge, leaving 12 pixels
  // beside it.
  btnLive->setGeometry(panel->contentsRect().width() - 128, 4, LIVE_SIZE, LIVE_SIZE);

  ScheduleGrid = new TScheduleGridWidget(FGrid, FEditor, AGridParent);
  // The grid is added to the parent's layout only when the parent has one.
  if (AGridParent->layout() != nullptr)
    AGridParent->layout()->addWidget(ScheduleGrid);
  // Column widths are set now so the grid looks right before its first resize event.
  ScheduleGrid->ResizeSchedulerCols();
}

void TScheduleView::RepaintLive()
{
  if (btnLive != nullptr)
    btnLive->UpdateLiveButtonAppearance();
  if (ScheduleGrid != nullptr)
    ScheduleGrid->viewport()->update();
}

void TScheduleView::ScheduleRowsChanged()
{
  if (ScheduleGrid != nullptr)
    ScheduleGrid->ShowRows();
}

void TScheduleView::ScheduleViewMoved()
{
  if (ScheduleGrid != nullptr)
    ScheduleGrid->ShowPosition();
}

void TScheduleView::ScheduleCaptionChanged()
{
  if (lblScheduleBrowse != nullptr)
    lblScheduleBrowse->setText(FGrid.BrowseCaption());
}

void TScheduleView::ScheduleLiveRowChanged()
{
  if (ScheduleGrid != nullptr)
    ScheduleGrid->viewport()->update();
}

void TScheduleView::NowNextChanged()
{
  // The helper skips missing labels and texts that have not changed.
  const auto set = [](QLabel *ALabel, const QString &AText) {
    if (ALabel != nullptr && ALabel->text() != AText)
      ALabel->setText(AText);
  };
  // A title longer than its line is cut with an ellipsis; the whole of it is the tooltip.
  const auto setTitle = [](QLabel *ALabel, const QString &AText) {
    // The tooltip holds the whole title while the label may show the cut text, so the check
    // compares against the tooltip.
    if (ALabel != nullptr && ALabel->toolTip() != AText)
      SetElidedText(ALabel, AText);
  };
  setTitle(lblNowTitle, FLive.NowTitle());
  set(lblNowTime, FLive.NowTime());
  setTitle(lblNextTitle, FLive.NextTitle());
  set(lblNextTime, FLive.NextTime());
}

void TScheduleView::LiveModeChanged() { RepaintLive(); }

void TScheduleView::LiveStatusChanged()
{
  if (lblLiveStatus == nullptr)
    return;
  // A positive held-row ID means the log is waiting for that row.
  const bool held = FLive.HeldRowID() > 0;
  if (btnStartHeld != nullptr && btnStartHeld->isVisible() != held) {
    btnStartHeld->setVisible(held);
    // The status line moves only when the button's visibility changes: held gives left 8 + 84 + 6
    // = 98 and width 470, otherwise left 8 and width 560.
    const int left = held ? 8 + HELD_BUTTON_WIDTH + 6 : 8;
    lblLiveStatus->setGeometry(left, 108, 568 - left, 18);
  }
  // While a row is held the held line is shown; otherwise the general status line is.
  SetElidedText(lblLiveStatus, held ? FLive.HeldLine() : FLive.StatusLine());
}

} // namespace tarvo
