/*
 * The library pane: a top bar with a search field and Refresh and Delete buttons, above a
 * read-only, single-selection table. TLibraryTableModel holds the rows from LoadLibraryRows or
 * SearchLibraryRows. It shows each row's cells and answers the row's CartID under Qt::UserRole.
 * Typing starts a search through FSearch. While one runs, later typing only sets FSearchAgain, so
 * one search runs at a time and the newest text is searched once it ends. Refresh reads at once
 * and marks any running search dropped. Presses, double clicks, Delete and drags go to
 * TCartActions with a copy of the row; the context menu opens the cart wall's popup.
 */
#include "uLibraryView.h"

#include "uCartTilePainter.h"
#include "uElidedText.h"
#include "uExceptionGuard.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tarvo {

namespace {

constexpr int SEARCH_WIDTH = 320;     // pixels, where the pane allows it
constexpr int SEARCH_MIN_WIDTH = 120; // the least it gives way to

QPushButton *TopButton(QWidget *AParent, const QString &ACaption, int AWidth)
{
  auto *button = new QPushButton(ACaption, AParent);
  button->setFixedSize(AWidth, 26);
  button->setStyleSheet(QStringLiteral("QPushButton { background-color: #3A3A3A; color: white; }"));
  return button;
}

} // namespace

void TLibraryTableModel::SetRows(TLibraryRows ARows)
{
  // The row swap sits between the reset calls so views drop the old indexes and selection before
  // reading the new rows.
  beginResetModel();
  FRows = std::move(ARows);
  endResetModel();
}

// A valid parent has no children here, so the model is a flat table.
int TLibraryTableModel::rowCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : int(FRows.size()); }

int TLibraryTableModel::columnCount(const QModelIndex &AParent) const { return AParent.isValid() ? 0 : LIBRARY_COLUMN_COUNT; }

QVariant TLibraryTableModel::data(const QModelIndex &AIndex, int ARole) const
{
  // An index past the current rows or columns gets an empty value instead of reading out of range.
  if (!AIndex.isValid() || AIndex.row() >= FRows.size() || AIndex.column() >= LIBRARY_COLUMN_COUNT)
    return {};
  const TLibraryRow &row = FRows[AIndex.row()];
  if (ARole == Qt::DisplayRole)
    return row.Cells.value(AIndex.column());
  if (ARole == Qt::UserRole)
    return row.CartID;
  return {};
}

QVariant TLibraryTableModel::headerData(int ASection, Qt::Orientation AOrientation, int ARole) const
{
  if (AOrientation == Qt::Horizontal && ARole == Qt::DisplayRole)
    return FHeaders.value(ASection);
  return {};
}

TLibraryView::TLibraryView(QWidget *AParent, TCartActions &AActions, TCartWallView &ACartWall)
    : QWidget(AParent), FActions(AActions), FCartWall(ACartWall)
{
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The search field is 320 pixels wide where the pane allows it and gives way on a narrow
  // one; the buttons keep their widths.
  pnlLibraryTop = NewConsoleTopBar(this);
  auto *bar = new QHBoxLayout(pnlLibraryTop);
  bar->setContentsMargins(8, 0, 8, 0);
  bar->setSpacing(0);
  edtLibrarySearch = new QLineEdit(pnlLibraryTop);
  edtLibrarySearch->setFixedHeight(24);
  edtLibrarySearch->setMinimumWidth(SEARCH_MIN_WIDTH);
  edtLibrarySearch->setMaximumWidth(SEARCH_WIDTH);
  edtLibrarySearch->setPlaceholderText(QStringLiteral("Search library"));
  edtLibrarySearch->setStyleSheet(QStringLiteral("QLineEdit { background-color: #303030; color: white; }"));
  // Every change of the text, typed or set, goes through LibrarySearchChange.
  connect(edtLibrarySearch, &QLineEdit::textChanged, this, [this] { LibrarySearchChange(); });
  btnLibraryRefresh = TopButton(pnlLibraryTop, QStringLiteral("Refresh"), 82);
  btnLibraryDelete = TopButton(pnlLibraryTop, QStringLiteral("Delete Selected"), 118);
  // Stretch factor 1 gives the spare width to the field up to its maximum. The trailing stretch
  // then takes the rest, so the buttons stay beside the field.
  bar->addWidget(edtLibrarySearch, 1);
  bar->addSpacing(10);
  bar->addWidget(btnLibraryRefresh);
  bar->addSpacing(8);
  bar->addWidget(btnLibraryDelete);
  bar->addStretch(0);
  connect(btnLibraryRefresh, &QPushButton::clicked, this, [this] { LibraryRefreshClick(); });
  connect(btnLibraryDelete, &QPushButton::clicked, this, [this] { LibraryDeleteClick(); });
  layout->addWidget(pnlLibraryTop);

  LibraryGrid = new TConsoleDragGrid(this);
  // The model is parented to the grid and is freed with it.
  LibraryRows = new TLibraryTableModel(LibraryGrid);
  LibraryGrid->setModel(LibraryRows);
  LibraryGrid->verticalHeader()->hide();
  LibraryGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  LibraryGrid->horizontalHeader()->setHighlightSections(false);
  LibraryGrid->verticalHeader()->setDefaultSectionSize(22);
  LibraryGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  LibraryGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  LibraryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LibraryGrid->setWordWrap(false);
  LibraryGrid->setFrameShape(QFrame::NoFrame);
  LibraryGrid->setStyleSheet(QStringLiteral(
      "QTableView { background-color: #202020; color: white; gridline-color: #404040; border: none; }"
      "QHeaderView::section { background-color: #303030; color: white; border: 1px solid #404040; }"));
  UseElidingDelegate(LibraryGrid);
  LibraryGrid->setContextMenuPolicy(Qt::CustomContextMenu);
  // Presses, drag starts, double clicks and resizes of the grid all come back into this view
  // through these callbacks.
  LibraryGrid->OnPress = [this](QMouseEvent *AEvent) { return LibraryGridMouseDown(AEvent); };
  LibraryGrid->OnStartDrag = [this] { LibraryGridStartDrag(); };
  LibraryGrid->OnDoubleClick = [this] { LibraryGridDblClick(); };
  // Column widths are recomputed from the viewport width on every resize of the grid.
  LibraryGrid->OnResize = [this] { ResizeLibraryGrid(); };
  connect(LibraryGrid, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &APos) { FCartWall.PopupCartMenu(LibraryGrid->viewport()->mapToGlobal(APos)); });
  layout->addWidget(LibraryGrid, 1);
}

void TLibraryView::RefreshLibraryGrid()
{
  // This read answers the text as it stands: a search still under way is dropped when it
  // ends, its rows or its failure (one message for one outage).
  FSearchDropped = FSearch.Busy();
  FSearchAgain = false;
  // This read runs in the caller, and a failure propagates. LibraryRefreshClick guards it.
  LibraryRows->SetRows(LoadLibraryRows(edtLibrarySearch->text()));
}

void TLibraryView::ResizeLibraryGrid()
{
  // Only the columns the list covers are set; any column past it keeps its width.
  const QList<int> widths = LibraryColumnWidths(LibraryGrid->viewport()->width());
  for (int column = 0; column < widths.size(); ++column)
    LibraryGrid->setColumnWidth(column, widths[column]);
}

std::optional<TLibraryRow> TLibraryView::SelectedRow() const
{
  const QModelIndexList selected = LibraryGrid->selectionModel()->selectedRows();
  // An empty selection, or one past the model's rows, answers no row.
  if (selected.isEmpty() || selected.first().row() >= LibraryRows->Rows().size())
    return std::nullopt;
  return LibraryRows->Rows()[selected.first().row()];
}

int TLibraryView::SelectedLibraryCartID() const
{
  const std::optional<TLibraryRow> row = SelectedRow();
  // Both "nothing selected" and a loose file answer 0, so callers cannot tell the two apart.
  return row && !row->IsLooseFile() ? row->CartID : 0;
}

void TLibraryView::SelectRow(int ARow) { LibraryGrid->selectRow(ARow); }

void TLibraryView::LibrarySearchChange()
{
  // Changes during a search collapse into one more search. If "abc" and "abcd" are typed while
  // "ab" runs, only "abcd" is searched next.
  if (FSearch.Busy())
    FSearchAgain = true;
  else
    StartSearch();
}

void TLibraryView::StartSearch()
{
  FSearchAgain = false;
  FSearchDropped = false;
  // The rows buffer is shared by both functions and lives until the last one is gone. The text is
  // copied in, so later typing does not change a search already started.
  auto rows = std::make_shared<TLibraryRows>();
  FSearch.Start([rows, text = edtLibrarySearch->text()] { *rows = SearchLibraryRows(text); },
                [this, rows] {
                  // This is checked first, so newer text always wins over this result, a failure
                  // or a drop. StartSearch clears the drop.
                  if (FSearchAgain) {
                    StartSearch();
                    return;
                  }
                  if (FSearchDropped)
                    return;
                  // A failed search keeps the rows shown: the library stays usable through
                  // an outage and is whole again at the next search or Refresh.
                  if (const std::exception_ptr failure = FSearch.Failure()) {
                    // Rethrowing hands the stored failure to GuardedCall to be reported.
                    GuardedCall(QString(), [failure] { std::rethrow_exception(failure); });
                    return;
                  }
                  // The result is moved out of the shared buffer instead of copied.
                  LibraryRows->SetRows(std::move(*rows));
                });
}

void TLibraryView::LibraryRefreshClick()
{
  GuardedCall(QString(), [this] { RefreshLibraryGrid(); });
}

void TLibraryView::LibraryDeleteClick()
{
  const std::optional<TLibraryRow> row = SelectedRow();
  // The pointer is null when nothing is selected. It points at the local copy and is valid only
  // during this call.
  GuardedCall(QString(), [&] { FActions.LibraryDeleteClick(row ? &*row : nullptr); });
}

bool TLibraryView::LibraryGridMouseDown(QMouseEvent *AEvent)
{
  const TCartPressButton button = CartPressButton(AEvent);
  const QModelIndex index = LibraryGrid->indexAt(AEvent->position().toPoint());
  std::optional<TLibraryRow> row;
  // A cpbOther press, or a press off the rows, selects nothing, and the actions get a null row.
  if (button != cpbOther && index.isValid()) {
    SelectRow(index.row());
    // The row is copied, so what is handed on does not point into the model's list.
    row = LibraryRows->Rows()[index.row()];
  }
  return FActions.LibraryGridMouseDown(button, row ? &*row : nullptr);
}

void TLibraryView::LibraryGridStartDrag()
{
  // A cart being dragged takes precedence over a file. When neither is set, no drag starts.
  if (FActions.DragCartNo() > 0) {
    const TCartDragObject dragObject(FActions.DragCartNo());
    StartDrag(LibraryGrid, dragObject.CreateMimeData(), CartDragPicture(dragObject.CartNo()));
  } else if (!FActions.LibraryDragFile().isEmpty()) {
    // A file drag carries no picture.
    StartDrag(LibraryGrid, CreateLibraryFileDragData(FActions.LibraryDragFile()), QPixmap());
  }
}

void TLibraryView::LibraryGridDblClick()
{
  const std::optional<TLibraryRow> row = SelectedRow();
  // As with Delete, a null row means nothing is selected.
  GuardedCall(QString(), [&] { FActions.LibraryGridDblClick(row ? &*row : nullptr); });
}

} // namespace tarvo
