/*
 * Builds the cart wall widget: the range bar, a table whose cells are painted by a delegate from
 * TCartWallModel, and the popup menu. TConsoleDragGrid sends presses, double clicks and resizes to
 * the view through the callbacks the constructor sets. It turns an armed left press plus a held
 * move into one call of OnStartDrag. The view's handlers pass each action to the model or to
 * TCartActions inside GuardedCall. The paging handlers then refresh the range list, the label and
 * the tiles through ShowPage.
 */
#include "uCartWallView.h"

#include "uCartTilePainter.h"
#include "uExceptionGuard.h"

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>

namespace tarvo {

namespace {

// Every tile is painted from the model; selection and focus are never shown.
class TCartTileDelegate : public QStyledItemDelegate {
public:
  TCartTileDelegate(const TCartWallModel &AModel, QObject *AParent) : QStyledItemDelegate(AParent), FModel(AModel) {}
  void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override
  {
    // The slot is 1-based and counted row by row; row 1, column 0 is slot CART_WALL_COLUMNS + 1.
    // The cart data comes by slot, while the number shown comes from VisibleCartIDFromCell.
    const int slot = AIndex.row() * CART_WALL_COLUMNS + AIndex.column() + 1;
    // PaintCartTile changes only the point size, so tiles keep the view's font family.
    APainter->setFont(AOption.font);
    PaintCartTile(*APainter, AOption.rect, FModel.CartData(slot), FModel.VisibleCartIDFromCell(AIndex.column(), AIndex.row()));
  }
  // A tile cuts what does not fit; its tooltip shows every text whole.
  bool helpEvent(QHelpEvent *AEvent, QAbstractItemView *AView, const QStyleOptionViewItem &AOption,
                 const QModelIndex &AIndex) override
  {
    // Help events other than tooltips, and events on no cell, keep the base behaviour.
    if (AEvent->type() != QEvent::ToolTip || !AIndex.isValid())
      return QStyledItemDelegate::helpEvent(AEvent, AView, AOption, AIndex);
    const int slot = AIndex.row() * CART_WALL_COLUMNS + AIndex.column() + 1;
    const QString tip = CartTileToolTip(FModel.CartData(slot), FModel.VisibleCartIDFromCell(AIndex.column(), AIndex.row()));
    // An empty tip hides any tip still showing from another tile. Returning true marks the event
    // handled either way.
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(AEvent->globalPos(), tip, AView->viewport(), AView->visualRect(AIndex));
    return true;
  }

private:
  // Held by reference, so the model must outlive the grid that owns this delegate.
  const TCartWallModel &FModel;
};

QPushButton *BarButton(QWidget *AParent, const QString &ACaption, int ALeft)
{
  auto *button = new QPushButton(ACaption, AParent);
  // A fixed position inside the 38-pixel bar, 6 pixels from its top.
  button->setGeometry(ALeft, 6, 30, 26);
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: #3A3A3A; color: white; }"));
  return button;
}

QLabel *BarLabel(QWidget *AParent, const QString &ACaption, int ALeft)
{
  auto *label = new QLabel(ACaption, AParent);
  label->move(ALeft, 11);
  label->setStyleSheet(QStringLiteral("QLabel { color: white; }"));
  return label;
}

} // namespace

void ExecConsoleDrag(QWidget *ASource, QMimeData *AData, const QPixmap &APicture)
{
  // The drag is parented to the source and offers only a copy. exec returns only once the drop or
  // the cancel is over.
  auto *drag = new QDrag(ASource);
  drag->setMimeData(AData);
  if (!APicture.isNull())
    drag->setPixmap(APicture);
  drag->exec(Qt::CopyAction);
}

QWidget *NewConsoleTopBar(QWidget *AParent)
{
  auto *bar = new QWidget(AParent);
  bar->setFixedHeight(38);
  bar->setAutoFillBackground(true);
  QPalette pal = bar->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(0x202020));
  bar->setPalette(pal);
  return bar;
}

TCartPressButton CartPressButton(const QMouseEvent *AEvent)
{
  switch (AEvent->button()) {
  case Qt::LeftButton:
    return cpbLeft;
  case Qt::RightButton:
    return cpbRight;
  default:
    return cpbOther;
  }
}

void TConsoleDragGrid::mousePressEvent(QMouseEvent *AEvent)
{
  // Cleared before the callback, so a press whose callback throws or is missing leaves no arm from
  // an earlier press.
  FDragArmed = false;
  const bool armed = OnPress && OnPress(AEvent);
  // A right press still reaches OnPress, so the press is recorded for the menu, but only a left
  // press can lead to a drag.
  FDragArmed = armed && AEvent->button() == Qt::LeftButton;
  // The base press handler is not called, so a press never changes the table's current index.
  FPressPos = AEvent->position().toPoint();
}

void TConsoleDragGrid::mouseMoveEvent(QMouseEvent *AEvent)
{
  // Without the left button held there is no drag. Moves with another button held are swallowed,
  // and only plain hover goes to the base handler.
  if (!(AEvent->buttons() & Qt::LeftButton)) {
    FDragArmed = false;
    if (AEvent->buttons() == Qt::NoButton)
      QTableView::mouseMoveEvent(AEvent); // hover only
    return;
  }
  // For example, with a drag distance of 10, a move of (6, 5) from the press has a Manhattan
  // length of 11 and starts the drag.
  if (!FDragArmed ||
      (AEvent->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance())
    return;
  // Disarmed before the drag starts, so moves arriving while or after the drag runs cannot start a
  // second one from the same press.
  FDragArmed = false;
  if (OnStartDrag)
    OnStartDrag();
}

void TConsoleDragGrid::mouseReleaseEvent(QMouseEvent *AEvent)
{
  FDragArmed = false;
  QTableView::mouseReleaseEvent(AEvent);
}

// The base handler is skipped, so a double click opens no editor.
void TConsoleDragGrid::mouseDoubleClickEvent(QMouseEvent *)
{
  if (OnDoubleClick)
    OnDoubleClick();
}

void TConsoleDragGrid::resizeEvent(QResizeEvent *AEvent)
{
  // The base runs first so the viewport already has its new height when ResizeCartGrid reads it.
  QTableView::resizeEvent(AEvent);
  if (OnResize)
    OnResize();
}

// BuildCartRangeBar must run before pnlCartTop is added to the layout, because it creates that
// widget. ResizeCartGrid runs last, once the grid and its model exist.
TCartWallView::TCartWallView(QWidget *AParent, TCartWallModel &AModel, TCartActions &AActions, TCartWallEntries AEntries)
    : QWidget(AParent), FModel(AModel), FActions(AActions), FEntries(AEntries)
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  BuildCartRangeBar();
  layout->addWidget(pnlCartTop);

  CartGrid = new TConsoleDragGrid(this);
  // This model only supplies valid cell indexes. Every tile's content comes from FModel through
  // the delegate.
  CartGrid->setModel(new QStandardItemModel(CART_WALL_ROWS, CART_WALL_COLUMNS, CartGrid));
  CartGrid->setItemDelegate(new TCartTileDelegate(FModel, CartGrid));
  CartGrid->horizontalHeader()->hide();
  CartGrid->verticalHeader()->hide();
  CartGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // A starting height only; ResizeCartGrid replaces it once the viewport has a size.
  CartGrid->verticalHeader()->setDefaultSectionSize(80);
  CartGrid->setShowGrid(false);
  CartGrid->setFrameShape(QFrame::NoFrame);
  CartGrid->setSelectionMode(QAbstractItemView::NoSelection);
  CartGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  CartGrid->setFocusPolicy(Qt::NoFocus);
  CartGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  CartGrid->setStyleSheet(QStringLiteral("QTableView { background-color: #181818; color: white; border: none; }"));
  CartGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  CartGrid->OnPress = [this](QMouseEvent *AEvent) { return CartGridMouseDown(AEvent); };
  CartGrid->OnStartDrag = [this] { CartGridStartDrag(); };
  CartGrid->OnDoubleClick = [this] { CartGridDblClick(); };
  CartGrid->OnResize = [this] { ResizeCartGrid(); };
  // The reported position is in viewport coordinates, so it is mapped from the viewport to the
  // screen.
  connect(CartGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &APos) { PopupCartMenu(CartGrid->viewport()->mapToGlobal(APos)); });
  layout->addWidget(CartGrid, 1);

  BuildCartPopupMenu();
  ResizeCartGrid();
}

void TCartWallView::BuildCartRangeBar()
{
  pnlCartTop = NewConsoleTopBar(this);

  lblCartRange = BarLabel(pnlCartTop, QStringLiteral("Range"), 8);
  cmbCartRange = new QComboBox(pnlCartTop);
  cmbCartRange->setGeometry(54, 7, 190, 24);
  cmbCartRange->setEditable(false);
  // The open list is dark too: white text on the style's light list could not be read.
  cmbCartRange->setStyleSheet(QStringLiteral(
      "QComboBox { background-color: #303030; color: white; }"
      "QComboBox QAbstractItemView { background-color: #303030; color: white;"
      " selection-background-color: #505050; selection-color: white; }"));
  // Only a choice of the user pages: a refill of the list never does.
  connect(cmbCartRange, &QComboBox::activated, this, [this](int AIndex) { CartRangeChange(AIndex); });
  btnCartPrev = BarButton(pnlCartTop, QStringLiteral("<"), 252);
  btnCartNext = BarButton(pnlCartTop, QStringLiteral(">"), 286);
  connect(btnCartPrev, &QPushButton::clicked, this, [this] { CartPrevClick(); });
  connect(btnCartNext, &QPushButton::clicked, this, [this] { CartNextClick(); });
  lblCartPage = BarLabel(pnlCartTop, QString(), 326);
  lblCartPage->setMinimumWidth(200);
}

void TCartWallView::BuildCartPopupMenu()
{
  CartPopupMenu = new QMenu(this);
  // Each entry's enabled state is fixed here from FEntries. Its handler runs inside GuardedCall,
  // so an exception never leaves the Qt slot.
  const auto addEntry = [this](const QString &ACaption, std::function<void()> AHandler, bool AAvailable) {
    QAction *action = CartPopupMenu->addAction(ACaption);
    action->setEnabled(AAvailable);
    connect(action, &QAction::triggered, this, [AHandler] { GuardedCall(QString(), AHandler); });
    return action;
  };
  mnuCartPopupImport = addEntry(
      QStringLiteral("Import Audio"), [this] { FActions.mnuImportSelectedCartClick(); }, FEntries.Import);
  mnuCartPopupEdit = addEntry(
      QStringLiteral("Edit Cart"), [this] { FActions.mnuEditSelectedCartClick(); }, FEntries.Edit);
  mnuCartPopupAdvertRunTimes = addEntry(
      QStringLiteral("Advert Run Times"), [this] { FActions.mnuAdvertRunTimesClick(); }, FEntries.AdvertRunTimes);
  mnuCartPopupDelete = addEntry(
      QStringLiteral("Delete Cart"), [this] { FActions.mnuDeleteSelectedCartClick(); }, true);
}

void TCartWallView::ShowRangeList()
{
  // Blocks the box's signals while it is cleared and refilled, so the refill is not taken as a
  // change by the user.
  const QSignalBlocker blocker(cmbCartRange);
  cmbCartRange->clear();
  cmbCartRange->addItems(FModel.RangeListEntries());
  cmbCartRange->setCurrentIndex(FModel.SelectedRangeIndex());
  lblCartPage->setText(FModel.PageLabel());
}

void TCartWallView::ShowPage()
{
  // The list follows the model too: loading a page may load the ranges.
  ShowRangeList();
  CartGrid->viewport()->update();
}

void TCartWallView::ResizeCartGrid()
{
  // If the viewport height divided by CART_WALL_ROWS is below 60, rows stay 60 tall and the grid
  // becomes taller than its viewport.
  const int height = std::max(60, CartGrid->viewport()->height() / CART_WALL_ROWS);
  for (int row = 0; row < CART_WALL_ROWS; ++row)
    CartGrid->setRowHeight(row, height);
}

void TCartWallView::CartRangeChange(int AIndex)
{
  // ShowPage runs even when the model call fails, so the bar and tiles show whatever state the
  // model was left in.
  GuardedCall(QString(), [&] { FModel.CartRangeChange(AIndex); });
  ShowPage();
}

void TCartWallView::CartPrevClick()
{
  GuardedCall(QString(), [&] { FModel.CartPrevClick(); });
  ShowPage();
}

void TCartWallView::CartNextClick()
{
  GuardedCall(QString(), [&] { FModel.CartNextClick(); });
  ShowPage();
}

bool TCartWallView::CartGridMouseDown(QMouseEvent *AEvent)
{
  const QModelIndex index = CartGrid->indexAt(AEvent->position().toPoint());
  // A press outside any cell passes cart number 0.
  const int cartNo = index.isValid() ? FModel.VisibleCartIDFromCell(index.column(), index.row()) : 0;
  return FActions.CartGridMouseDown(CartPressButton(AEvent), cartNo);
}

void TCartWallView::CartGridStartDrag()
{
  // DragCartNo comes from the CartGridMouseDown of the same press. Zero or less means there is
  // nothing to drag.
  if (FActions.DragCartNo() <= 0)
    return;
  const TCartDragObject dragObject(FActions.DragCartNo());
  // Goes through the replaceable StartDrag, which takes ownership of the mime data.
  StartDrag(CartGrid, dragObject.CreateMimeData(), CartDragPicture(dragObject.CartNo()));
}

void TCartWallView::CartGridDblClick()
{
  GuardedCall(QString(), [this] { FActions.CartGridDblClick(); });
}

bool TCartWallView::PrepareCartPopupMenu()
{
  TCartPopupState state;
  // If the actions throw, the menu entries stay as they were and no menu opens.
  if (!GuardedCall(QString(), [&] { state = FActions.CartPopupMenuPopup(); }))
    return false;
  mnuCartPopupImport->setVisible(state.ImportVisible);
  mnuCartPopupEdit->setVisible(state.EditVisible);
  mnuCartPopupDelete->setVisible(state.DeleteVisible);
  mnuCartPopupAdvertRunTimes->setVisible(state.AdvertRunTimesVisible);
  // Shown but greyed when the dialog for that entry is not available, the same as addEntry left
  // it.
  mnuCartPopupAdvertRunTimes->setEnabled(state.AdvertRunTimesVisible && FEntries.AdvertRunTimes);
  // False when every entry is hidden, so PopupCartMenu opens nothing rather than an empty menu.
  return state.ImportVisible || state.EditVisible || state.DeleteVisible || state.AdvertRunTimesVisible;
}

void TCartWallView::PopupCartMenu(const QPoint &AGlobalPos)
{
  if (PrepareCartPopupMenu())
    CartPopupMenu->popup(AGlobalPos);
}

} // namespace tarvo
