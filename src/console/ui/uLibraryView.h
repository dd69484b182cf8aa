#pragma once
// The console's "Library" tab: the search box, "Refresh", "Delete Selected" and the list of
// every cart and loose WAV file. It shows the rows of LoadLibraryRows and forwards presses,
// double clicks and deletions to TCartActions; the cart wall's popup menu serves its rows.
//
// A search is read on a worker while the presenter types: no keystroke waits for the server
// (nor is lost to a wait), and the newest text wins.

#include "uCartWallView.h"
#include "uLibraryList.h"
#include "uWorkerCall.h"

#include <QAbstractTableModel>
#include <QWidget>
#include <optional>

class QLineEdit;
class QPushButton;

namespace tarvo {

class TLibraryTableModel : public QAbstractTableModel {
public:
  using QAbstractTableModel::QAbstractTableModel;
  void SetRows(TLibraryRows ARows);
  const TLibraryRows &Rows() const { return FRows; }

  int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
  int columnCount(const QModelIndex &AParent = QModelIndex()) const override;
  QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;
  QVariant headerData(int ASection, Qt::Orientation AOrientation, int ARole = Qt::DisplayRole) const override;

private:
  TLibraryRows FRows;
  QStringList FHeaders = LibraryColumnHeaders();
};

class TLibraryView : public QWidget {
public:
  TLibraryView(QWidget *AParent, TCartActions &AActions, TCartWallView &ACartWall);

  // Refills the list for the search text now. Throws what LoadLibraryRows throws (the list
  // then keeps its rows). A search read under way is dropped when it ends.
  void RefreshLibraryGrid();
  void ResizeLibraryGrid();
  // The selected data row, if any (a copy: the list may be refilled by what it starts).
  std::optional<TLibraryRow> SelectedRow() const;
  // The cart number of the selected row; 0 for a loose file or no selection.
  int SelectedLibraryCartID() const;
  void SelectRow(int ARow);

  TDragStarter StartDrag = ExecConsoleDrag;

  QWidget *pnlLibraryTop = nullptr;
  QLineEdit *edtLibrarySearch = nullptr;
  QPushButton *btnLibraryRefresh = nullptr;
  QPushButton *btnLibraryDelete = nullptr;
  TConsoleDragGrid *LibraryGrid = nullptr;
  TLibraryTableModel *LibraryRows = nullptr;

  // Event handlers.
  void LibrarySearchChange();
  void LibraryRefreshClick();
  void LibraryDeleteClick();
  // Selects and records the pressed row; true when a held move from here drags it.
  bool LibraryGridMouseDown(QMouseEvent *AEvent);
  void LibraryGridDblClick();
  void LibraryGridStartDrag();

private:
  void StartSearch();

  TCartActions &FActions;
  TCartWallView &FCartWall;
  TWorkerCall FSearch;
  bool FSearchAgain = false;   // the text changed while a search was read
  bool FSearchDropped = false; // a Refresh read the list while a search was read
};

} // namespace tarvo
