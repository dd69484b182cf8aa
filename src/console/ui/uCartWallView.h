#pragma once
// The cart wall on the console's "Carts" tab: the range bar (range list, paging buttons, page
// label), the 4 x 6 grid of painted tiles and the popup menu that the library list shares.
// It mirrors TCartWallModel and forwards every press, click and menu choice to it or to
// TCartActions; it holds no state of its own.

#include "uCartActions.h"
#include "uCartWall.h"

#include <QTableView>
#include <QWidget>
#include <functional>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QMimeData;
class QMouseEvent;
class QPushButton;

namespace tarvo {

// Starts a drag from ASource carrying AData (the drag owns it) with APicture under the
// pointer (none when null), and returns when it ends. Replaceable, so a test can press
// without a desktop's drag loop.
using TDragStarter = std::function<void(QWidget *ASource, QMimeData *AData, const QPixmap &APicture)>;
void ExecConsoleDrag(QWidget *ASource, QMimeData *AData, const QPixmap &APicture);

TCartPressButton CartPressButton(const QMouseEvent *AEvent);
// The 38-pixel #202020 bar on top of the Carts and Library tabs; its controls sit at fixed
// positions.
QWidget *NewConsoleTopBar(QWidget *AParent);

// A grid whose presses and double clicks go to its view. A left press that the view arms
// (OnPress returns true) becomes a drag as soon as the held pointer moves by the desktop's drag
// distance, so a press and a release in place (a tap on a touch screen) start no drag at all:
// a drag begun inside the press itself would miss a release that came before it took the
// pointer, and stay on screen until Escape. One press starts at most one drag.
class TConsoleDragGrid : public QTableView {
public:
  using QTableView::QTableView;
  std::function<bool(QMouseEvent *AEvent)> OnPress;
  std::function<void()> OnStartDrag;
  std::function<void()> OnDoubleClick;
  std::function<void()> OnResize;

protected:
  void mousePressEvent(QMouseEvent *AEvent) override;
  void mouseMoveEvent(QMouseEvent *AEvent) override;
  void mouseReleaseEvent(QMouseEvent *AEvent) override;
  void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  bool FDragArmed = false;
  QPoint FPressPos;
};

// Which of the later dialogs the popup menu can open.
struct TCartWallEntries {
  bool Import = false;
  bool Edit = false;
  bool AdvertRunTimes = false;
};

class TCartWallView : public QWidget {
public:
  TCartWallView(QWidget *AParent, TCartWallModel &AModel, TCartActions &AActions, TCartWallEntries AEntries);

  // The range list and the page label as the model holds them.
  void ShowRangeList();
  // The range list, the page label and the tiles.
  void ShowPage();
  // Row height: the grid's client height divided by 6, at least 60 pixels.
  void ResizeCartGrid();

  // Sets the popup entries for the current press; false when none of them shows.
  bool PrepareCartPopupMenu();
  // The popup for the current press at a screen position (the library list uses it too).
  void PopupCartMenu(const QPoint &AGlobalPos);

  TDragStarter StartDrag = ExecConsoleDrag;

  QWidget *pnlCartTop = nullptr;
  QLabel *lblCartRange = nullptr;
  QComboBox *cmbCartRange = nullptr;
  QPushButton *btnCartPrev = nullptr;
  QPushButton *btnCartNext = nullptr;
  QLabel *lblCartPage = nullptr;
  TConsoleDragGrid *CartGrid = nullptr;
  QMenu *CartPopupMenu = nullptr;
  QAction *mnuCartPopupImport = nullptr;
  QAction *mnuCartPopupEdit = nullptr;
  QAction *mnuCartPopupAdvertRunTimes = nullptr;
  QAction *mnuCartPopupDelete = nullptr;

  // Event handlers.
  void CartRangeChange(int AIndex);
  void CartPrevClick();
  void CartNextClick();
  // Records the pressed number; true when a held move from here drags that cart.
  bool CartGridMouseDown(QMouseEvent *AEvent);
  void CartGridDblClick();
  void CartGridStartDrag();

private:
  void BuildCartRangeBar();
  void BuildCartPopupMenu();

  TCartWallModel &FModel;
  TCartActions &FActions;
  TCartWallEntries FEntries;
};

} // namespace tarvo
