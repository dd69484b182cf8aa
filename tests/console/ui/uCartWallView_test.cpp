// labels: gui db mariadb asan
// The cart wall and the library tab inside the console, offscreen on both engines: the range
// bar pages the wall, tiles are painted in their colours, presses start drags with the right
// data, the popup follows the pressed number and the later dialogs' availability, and every
// change of carts reloads both tabs.

#include "../CartTestSupport.h"
#include "ConsoleUiFixture.h"
#include "uAdvertStore.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uCartTilePainter.h"
#include "uCartWallView.h"
#include "uLibraryView.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QHelpEvent>
#include <QToolTip>
#include <QPushButton>
#include <QSqlQuery>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <limits>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

struct TStartedDrag {
  QWidget *Source = nullptr;
  QByteArray Cart;
  QString File;
  QSize Picture;
};

void Press(QWidget *AViewport, const QPoint &APos, Qt::MouseButton AButton)
{
  QMouseEvent press(QEvent::MouseButtonPress, APos, AViewport->mapToGlobal(APos), AButton, AButton, Qt::NoModifier);
  QApplication::sendEvent(AViewport, &press);
}

void SendMouse(QWidget *AViewport, QEvent::Type AType, const QPoint &APos, Qt::MouseButton AButton,
               Qt::MouseButtons AHeld)
{
  QMouseEvent event(AType, APos, AViewport->mapToGlobal(APos), AButton, AHeld, Qt::NoModifier);
  QApplication::sendEvent(AViewport, &event);
}

// Lets AMilliseconds pass with the event loop running, as between a finger's press and lift.
void Pause(int AMilliseconds)
{
  QElapsedTimer timer;
  timer.start();
  while (!timer.hasExpired(AMilliseconds))
    QApplication::processEvents(QEventLoop::AllEvents, 1);
}

// A left press and a release AGap milliseconds later; the pointer moves AMoved pixels to the
// right in between, with the button held.
void Tap(QWidget *AViewport, const QPoint &APos, int AGap, int AMoved = 0)
{
  SendMouse(AViewport, QEvent::MouseButtonPress, APos, Qt::LeftButton, Qt::LeftButton);
  Pause(AGap);
  const QPoint end = APos + QPoint(AMoved, 0);
  if (AMoved != 0)
    SendMouse(AViewport, QEvent::MouseMove, end, Qt::NoButton, Qt::LeftButton);
  SendMouse(AViewport, QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

// A held left press moved by the desktop's drag distance, then a few pixels more.
void HeldDrag(QWidget *AViewport, const QPoint &APos)
{
  SendMouse(AViewport, QEvent::MouseButtonPress, APos, Qt::LeftButton, Qt::LeftButton);
  const QPoint step(QApplication::startDragDistance(), 0);
  SendMouse(AViewport, QEvent::MouseMove, APos + step, Qt::NoButton, Qt::LeftButton);
  SendMouse(AViewport, QEvent::MouseMove, APos + step * 2, Qt::NoButton, Qt::LeftButton);
  SendMouse(AViewport, QEvent::MouseButtonRelease, APos + step * 2, Qt::LeftButton, Qt::NoButton);
}

void DoubleClick(QWidget *AViewport, const QPoint &APos)
{
  QMouseEvent click(QEvent::MouseButtonDblClick, APos, AViewport->mapToGlobal(APos), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(AViewport, &click);
}

QStringList VisibleEntries(const QMenu *AMenu)
{
  QStringList entries;
  for (const QAction *action : AMenu->actions())
    if (action->isVisible())
      entries << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (disabled)"));
  return entries;
}

// A paint device that keeps the texts drawn on it, where they start and how wide they are.
class TTextRecorder : public QPaintEngine {
public:
  struct TText {
    QString Text;
    int Left;
    int Right;
    int Baseline;
  };
  TTextRecorder() : QPaintEngine(QPaintEngine::AllFeatures) {}
  bool begin(QPaintDevice *) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState &) override {}
  void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
  void drawTextItem(const QPointF &APos, const QTextItem &AItem) override
  {
    const QPointF at = painter()->transform().map(APos);
    Texts.append({AItem.text(), qRound(at.x()), qRound(at.x() + AItem.width()), qRound(at.y())});
  }
  Type type() const override { return QPaintEngine::User; }
  QList<TText> Texts;
};

class TTextDevice : public QPaintDevice {
public:
  explicit TTextDevice(const QSize &ASize) : FSize(ASize) {}
  QPaintEngine *paintEngine() const override { return &Recorder; }
  mutable TTextRecorder Recorder;

protected:
  int metric(PaintDeviceMetric AMetric) const override
  {
    switch (AMetric) {
    case PdmWidth:
      return FSize.width();
    case PdmHeight:
      return FSize.height();
    case PdmDevicePixelRatioScaled:
      return static_cast<int>(devicePixelRatioFScale());
    case PdmWidthMM:
      return FSize.width() * 254 / 960;
    case PdmHeightMM:
      return FSize.height() * 254 / 960;
    case PdmDpiX:
    case PdmDpiY:
    case PdmPhysicalDpiX:
    case PdmPhysicalDpiY:
      return 96;
    case PdmDepth:
      return 32;
    case PdmNumColors:
      return std::numeric_limits<int>::max();
    case PdmDevicePixelRatio:
      return 1;
    default:
      return QPaintDevice::metric(AMetric);
    }
  }

private:
  QSize FSize;
};

class CartWallViewTest : public TConsoleUiTest {
protected:
  TMainForm &Make()
  {
    MainForm = new TMainForm(Dialogs);
    MainForm->show();
    QApplication::processEvents();
    Wall = MainForm->CartWallView;
    Library = MainForm->LibraryView;
    const auto record = [this](QWidget *ASource, QMimeData *AData, const QPixmap &APicture) {
      TStartedDrag drag;
      drag.Source = ASource;
      drag.Cart = AData->data(CART_DRAG_MIME_TYPE);
      drag.File = QString::fromUtf8(AData->data(LIBRARY_FILE_DRAG_MIME_TYPE));
      drag.Picture = APicture.size();
      Drags << drag;
      delete AData;
    };
    Wall->StartDrag = record;
    Library->StartDrag = record;
    return *MainForm;
  }

  // The centre of the wall's cell (column, row).
  QPoint Cell(int ACol, int ARow) const
  {
    return Wall->CartGrid->visualRect(Wall->CartGrid->model()->index(ARow, ACol)).center();
  }
  QRect CellRect(int ACol, int ARow) const
  {
    return Wall->CartGrid->visualRect(Wall->CartGrid->model()->index(ARow, ACol));
  }

  TConsoleDialogs Dialogs;
  TCartWallView *Wall = nullptr;
  TLibraryView *Library = nullptr;
  QList<TStartedDrag> Drags;
};

} // namespace

TEST_P(CartWallViewTest, RangeBarListsTheRangesAndPagesTheWall)
{
  Dialogs.CartRanges = [](QWidget *) { return true; };
  TMainForm &form = Make();
  EXPECT_EQ(Wall->pnlCartTop->height(), 38);
  EXPECT_EQ(Wall->lblCartRange->text(), QStringLiteral("Range"));
  EXPECT_EQ(Wall->btnCartPrev->geometry(), QRect(252, 6, 30, 26));
  EXPECT_EQ(Wall->btnCartNext->geometry(), QRect(286, 6, 30, 26));
  ASSERT_GE(Wall->cmbCartRange->count(), 2);
  EXPECT_EQ(Wall->cmbCartRange->itemText(0), QStringLiteral("Music [1-100000]"));
  EXPECT_EQ(Wall->cmbCartRange->currentIndex(), 0);
  EXPECT_EQ(Wall->lblCartPage->text(), QStringLiteral("SHOWING 1-24"));

  Wall->btnCartNext->click();
  EXPECT_EQ(Wall->lblCartPage->text(), QStringLiteral("SHOWING 25-48"));
  EXPECT_EQ(form.CartWall().VisibleCartIDFromCell(1, 0), 26);
  Wall->cmbCartRange->setCurrentIndex(1);
  Q_EMIT Wall->cmbCartRange->activated(1);
  EXPECT_EQ(Wall->lblCartPage->text(), QStringLiteral("SHOWING 100001-100024"));
  Wall->btnCartPrev->click();
  EXPECT_EQ(Wall->lblCartPage->text(), QStringLiteral("SHOWING 100001-100024"));

  // Rows share the grid's height, never below 60 pixels.
  EXPECT_EQ(Wall->CartGrid->rowHeight(0), std::max(60, Wall->CartGrid->viewport()->height() / 6));
  // A new range reaches the list when the ranges are reloaded; the choice stays.
  TCartRangeDef range;
  range.Name = QStringLiteral("Beds");
  range.StartID = 200000;
  range.EndID = 200010;
  SaveCartRange(range);
  form.mnuManageCartRangesClick();
  EXPECT_EQ(Wall->cmbCartRange->itemText(Wall->cmbCartRange->count() - 1), QStringLiteral("Beds [200000-200010]"));
  EXPECT_EQ(Wall->cmbCartRange->currentIndex(), 1);
}

TEST_P(CartWallViewTest, TilesArePaintedInTheirTypeColourWithTheCoverInItsSquare)
{
  QImage cover(40, 40, QImage::Format_RGB32);
  cover.fill(QColor(0x10, 0x20, 0xF0));
  QDir().mkpath(AppMediaFolder() + QStringLiteral("/covers"));
  ASSERT_TRUE(cover.save(AppMediaFolder() + QStringLiteral("/covers/2.png")));
  AddTestCart(1, QStringLiteral("Advert"));
  AddTestCart(2, QStringLiteral("With cover"), QString(), QString(), QString(), QStringLiteral("jingle"));
  {
    TDbConnection db = OpenConfiguredDatabase();
    db.Exec(QStringLiteral("UPDATE carts SET item_type = 'ADVERT' WHERE id = 1"));
    db.Exec(QStringLiteral("UPDATE carts SET cover_path = 'covers/2.png' WHERE id = 2"));
    db.Commit();
  }
  Make();
  const QImage shot = Wall->CartGrid->viewport()->grab().toImage();
  const QRect advert = CellRect(0, 0);
  EXPECT_EQ(shot.pixelColor(advert.center().x(), advert.y() + 8), QColor(0xC8, 0x40, 0x40));
  const QRect jingle = CellRect(1, 0);
  EXPECT_EQ(shot.pixelColor(jingle.center().x(), jingle.y() + 8), QColor(0x20, 0x70, 0xC0));

  // A tile large enough for its cover shows the picture in the square of its geometry.
  TCartInfo info;
  ASSERT_TRUE(TryLoadCartInfoFromSQLite(2, info));
  QImage tile(300, 200, QImage::Format_RGB32);
  tile.fill(Qt::magenta);
  QPainter painter(&tile);
  QFont font = painter.font();
  font.setPointSize(8);
  const int lineHeight = QFontMetrics(font, &tile).height() + 2;
  PaintCartTile(painter, tile.rect(), info, 2);
  painter.end();
  const QRect square = CartTileGeometry(tile.rect(), lineHeight, true).Cover;
  ASSERT_GE(square.width(), 36);
  EXPECT_EQ(tile.pixelColor(square.center()), QColor(0x10, 0x20, 0xF0));
  EXPECT_EQ(tile.pixelColor(1, 1), QColor(0x18, 0x18, 0x18));
  // A cover that cannot be decoded leaves the tile without art.
  QFile::resize(AppMediaFolder() + QStringLiteral("/covers/2.png"), 10);
  tile.fill(Qt::magenta);
  painter.begin(&tile);
  PaintCartTile(painter, tile.rect(), info, 2);
  painter.end();
  EXPECT_EQ(tile.pixelColor(square.center()), QColor(0x20, 0x20, 0x20));

  const QRect empty = CellRect(2, 0);
  EXPECT_EQ(shot.pixelColor(empty.x() + 20, empty.y() + 20), QColor(0x1B, 0x1B, 0x1B));

  const QImage picture = CartDragPicture(1).toImage();
  EXPECT_EQ(picture.size(), QSize(150, 80));
  EXPECT_EQ(picture.pixelColor(75, 6), QColor(0xC8, 0x40, 0x40));
  EXPECT_EQ(CartDragPicture(3).toImage().pixelColor(20, 20), QColor(0x1B, 0x1B, 0x1B));
}

// A tile narrower than its texts cuts each line with an ellipsis, draws no text over another,
// and shows everything whole in its tooltip; an empty tile has no tooltip.
TEST_P(CartWallViewTest, TextsTooLongForATileAreCutWithAnEllipsisAndWholeInTheTooltip)
{
  const QString title = QStringLiteral("Wonderwall With A Rather Long Title Indeed");
  AddTestCart(1, title, QString(), QStringLiteral("Oasis And Friends Of The Band"), QStringLiteral("Nineties Rock"));
  Make();
  TCartInfo info;
  ASSERT_TRUE(TryLoadCartInfoFromSQLite(1, info));

  // Cells as a laptop's and a small screen's wall gives them, and the drag picture.
  for (const QSize cell : {QSize(165, 90), QSize(114, 71)}) {
    SCOPED_TRACE(cell.width());
    TTextDevice device(cell);
    QPainter painter(&device);
    QFont font = painter.font();
    font.setPointSize(8);
    const int lineHeight = QFontMetrics(font, &device).height() + 2;
    PaintCartTile(painter, QRect(QPoint(0, 0), cell), info, 1);
    painter.end();
    const TCartTileGeometry geometry = CartTileGeometry(QRect(QPoint(0, 0), cell), lineHeight, false);
    const QList<TTextRecorder::TText> &texts = device.Recorder.Texts;
    ASSERT_FALSE(texts.isEmpty());
    const QString drawnTitle = texts.first().Text;
    EXPECT_TRUE(drawnTitle.endsWith(QChar(0x2026))) << drawnTitle.toStdString();
    EXPECT_TRUE(title.startsWith(drawnTitle.chopped(1))) << drawnTitle.toStdString();
    for (int i = 0; i < texts.size(); ++i) {
      EXPECT_GE(texts[i].Left, geometry.Content.x()) << texts[i].Text.toStdString();
      EXPECT_LE(texts[i].Right, geometry.Content.x() + geometry.Content.width()) << texts[i].Text.toStdString();
      for (int j = 0; j < i; ++j) {
        if (texts[j].Baseline != texts[i].Baseline)
          continue;
        EXPECT_TRUE(texts[j].Right <= texts[i].Left || texts[i].Right <= texts[j].Left)
            << texts[i].Text.toStdString() << " over " << texts[j].Text.toStdString();
      }
    }
  }

  const QPoint tile = Cell(0, 0);
  QHelpEvent help(QEvent::ToolTip, tile, Wall->CartGrid->viewport()->mapToGlobal(tile));
  QApplication::sendEvent(Wall->CartGrid->viewport(), &help);
  EXPECT_EQ(QToolTip::text(), title + "\nOasis And Friends Of The Band\nRating C\nNineties Rock\nIntro 0  Cart 1  Extro 0");
  const QPoint empty = Cell(1, 0);
  QHelpEvent none(QEvent::ToolTip, empty, Wall->CartGrid->viewport()->mapToGlobal(empty));
  QApplication::sendEvent(Wall->CartGrid->viewport(), &none);
  EXPECT_TRUE(ProcessUntil([] { return !QToolTip::isVisible(); }));
}

TEST_P(CartWallViewTest, PressesStartDragsAndThePopupFollowsThePressedNumber)
{
  AddTestCart(5, QStringLiteral("Five"));
  AddTestCart(6, QStringLiteral("Advert"), QString(), QString(), QString(), QStringLiteral("advert"));
  TAdvertRuleDef rule;
  rule.CartID = 6;
  SaveAdvertRule(rule);
  Dialogs.EditCart = [](QWidget *, int) { return false; };
  QList<int> advertDialogs;
  Dialogs.AdvertRunTimes = [&advertDialogs](QWidget *AOwner, int ACartID) {
    EXPECT_EQ(AOwner, MainForm);
    advertDialogs << ACartID;
    return false;
  };
  TMainForm &form = Make();

  HeldDrag(Wall->CartGrid->viewport(), Cell(0, 1)); // cart 5
  ASSERT_EQ(Drags.size(), 1);
  EXPECT_EQ(Drags[0].Source, Wall->CartGrid);
  EXPECT_EQ(Drags[0].Cart, QByteArray("5"));
  EXPECT_EQ(Drags[0].Picture, QSize(150, 80));
  int cartID = 0;
  ASSERT_TRUE(form.ResolveDraggedCart(cartID));
  EXPECT_EQ(cartID, 5);

  // The right button only records the number; the entries of missing dialogs stay disabled.
  Press(Wall->CartGrid->viewport(), Cell(3, 5), Qt::RightButton);
  EXPECT_EQ(Drags.size(), 1);
  EXPECT_EQ(form.CartActions().DragCartNo(), 24);
  ASSERT_TRUE(Wall->PrepareCartPopupMenu());
  EXPECT_EQ(VisibleEntries(Wall->CartPopupMenu), (QStringList{"Import Audio (disabled)", "Edit Cart", "Delete Cart"}));
  Wall->mnuCartPopupDelete->trigger();
  EXPECT_EQ(Prompter.Messages, QStringList{"Cart 24 is already empty."});
  Press(Wall->CartGrid->viewport(), Cell(1, 1), Qt::RightButton); // the advert
  ASSERT_TRUE(Wall->PrepareCartPopupMenu());
  EXPECT_EQ(VisibleEntries(Wall->CartPopupMenu),
            (QStringList{"Import Audio (disabled)", "Edit Cart", "Advert Run Times", "Delete Cart"}));
  Wall->mnuCartPopupAdvertRunTimes->trigger();
  EXPECT_EQ(advertDialogs, QList<int>{6});

  // A press on a loose file of the library leaves nothing for the popup.
  QFile(AppMediaFolder() + QStringLiteral("/Loose.wav")).open(QIODevice::WriteOnly);
  form.LeftPages->setCurrentIndex(1);
  form.RefreshLibraryGrid();
  QApplication::processEvents();
  ASSERT_EQ(Library->LibraryRows->Rows().size(), 3);
  const QPoint looseRow = Library->LibraryGrid->visualRect(Library->LibraryRows->index(2, 2)).center();
  Press(Library->LibraryGrid->viewport(), looseRow, Qt::RightButton);
  EXPECT_EQ(Library->SelectedRow()->Cell(lcFile), QStringLiteral("Loose.wav"));
  EXPECT_FALSE(Wall->PrepareCartPopupMenu());
  HeldDrag(Library->LibraryGrid->viewport(), looseRow);
  ASSERT_EQ(Drags.size(), 2);
  EXPECT_EQ(Drags[1].Source, Library->LibraryGrid);
  EXPECT_EQ(Drags[1].File, QStringLiteral("Loose.wav"));
  EXPECT_TRUE(Drags[1].Cart.isEmpty());
  EXPECT_TRUE(Drags[1].Picture.isEmpty());
  DoubleClick(Library->LibraryGrid->viewport(), looseRow);
  EXPECT_EQ(Prompter.Messages.last(),
            QStringLiteral("Drag this loose WAV file to a player or the schedule to allocate it to the next free cart."));

  // The drop makes it a cart: both tabs reload and the file is no longer loose.
  ASSERT_TRUE(form.ResolveDraggedCart(cartID));
  EXPECT_EQ(cartID, 1);
  ASSERT_EQ(Library->LibraryRows->Rows().size(), 3);
  EXPECT_EQ(Library->LibraryRows->Rows()[0].CartID, 1);
  EXPECT_EQ(Library->LibraryRows->Rows()[0].Cell(lcType), QStringLiteral("media"));
  EXPECT_FALSE(Library->LibraryRows->Rows()[2].IsLooseFile());
  EXPECT_TRUE(form.CartWall().CartData(1).HasData);
}

// A touch screen's tap is a press and a release in place a few milliseconds apart: it must
// start no drag (one begun in the press outlives a release it never saw and holds the pointer),
// it still records and selects what it touched, a double tap still edits, and the next click
// reaches the menu bar. A press that moves less than the drag distance is a tap too.
TEST_P(CartWallViewTest, ATapStartsNoDragAndTheNextClickReachesItsTarget)
{
  AddTestCart(5, QStringLiteral("Five"));
  QList<int> edited;
  Dialogs.EditCart = [&edited](QWidget *, int ACartID) {
    edited << ACartID;
    return false;
  };
  TMainForm &form = Make();
  QFile(AppMediaFolder() + QStringLiteral("/Loose.wav")).open(QIODevice::WriteOnly);
  form.RefreshLibraryGrid();
  ASSERT_TRUE(ProcessUntil([&] { return Library->LibraryRows->rowCount() == 2; }));

  struct TCase {
    const char *Name;
    int Page;
    std::function<QWidget *()> Viewport;
    std::function<QPoint()> Pos;
    int DragCartNo;
  };
  const QList<TCase> cases = {
      {"wall tile", 0, [&] { return Wall->CartGrid->viewport(); }, [&] { return Cell(0, 1); }, 5},
      {"library cart row", 1, [&] { return Library->LibraryGrid->viewport(); },
       [&] { return Library->LibraryGrid->visualRect(Library->LibraryRows->index(0, 2)).center(); }, 5},
      {"library loose file", 1, [&] { return Library->LibraryGrid->viewport(); },
       [&] { return Library->LibraryGrid->visualRect(Library->LibraryRows->index(1, 2)).center(); }, 0},
  };
  QMenuBar *menuBar = form.MainMenu;
  QAction *firstMenu = menuBar->actions().value(0);
  ASSERT_NE(firstMenu, nullptr);
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    form.LeftPages->setCurrentIndex(c.Page);
    QApplication::processEvents();
    Library->LibraryGrid->clearSelection();
    for (const int gap : {0, 5, 40}) {
      Drags.clear();
      Tap(c.Viewport(), c.Pos(), gap);
      Tap(c.Viewport(), c.Pos(), gap, QApplication::startDragDistance() - 1);
      EXPECT_TRUE(Drags.isEmpty()) << "gap " << gap << " ms";
      EXPECT_EQ(form.CartActions().DragCartNo(), c.DragCartNo);
      EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    if (c.Page == 1) {
      EXPECT_TRUE(Library->SelectedRow().has_value());
    }

    // The next click on the menu bar opens its first menu.
    const QPoint menuPos = menuBar->actionGeometry(firstMenu).center();
    SendMouse(menuBar, QEvent::MouseButtonPress, menuPos, Qt::LeftButton, Qt::LeftButton);
    SendMouse(menuBar, QEvent::MouseButtonRelease, menuPos, Qt::LeftButton, Qt::NoButton);
    EXPECT_TRUE(firstMenu->menu()->isVisible());
    firstMenu->menu()->hide();
    QApplication::processEvents();

    // A held press that moves drags once, however far it goes on.
    HeldDrag(c.Viewport(), c.Pos());
    ASSERT_EQ(Drags.size(), 1);
    EXPECT_EQ(Drags[0].Cart, c.DragCartNo > 0 ? QByteArray::number(c.DragCartNo) : QByteArray());
  }

  // A double tap on a tile still opens its editor and starts no drag.
  form.LeftPages->setCurrentIndex(0);
  QApplication::processEvents();
  Drags.clear();
  Tap(Wall->CartGrid->viewport(), Cell(0, 1), 5);
  DoubleClick(Wall->CartGrid->viewport(), Cell(0, 1));
  SendMouse(Wall->CartGrid->viewport(), QEvent::MouseButtonRelease, Cell(0, 1), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(edited, QList<int>{5});
  EXPECT_TRUE(Drags.isEmpty());
}

TEST_P(CartWallViewTest, LibrarySearchesDeletesAndEditsThroughTheConsole)
{
  AddTestCart(1, QStringLiteral("Alpha"));
  AddTestCart(2, QStringLiteral("Beta"));
  QStringList edited;
  Dialogs.EditCart = [&edited](QWidget *AOwner, int ACartID) {
    EXPECT_EQ(AOwner, MainForm);
    edited << QString::number(ACartID);
    TCartMetaDef cart;
    TryGetCartMeta(ACartID, cart);
    cart.Title = QStringLiteral("Edited");
    SaveCartMeta(cart);
    return true;
  };
  TMainForm &form = Make();
  form.LeftPages->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(Library->pnlLibraryTop->height(), 38);
  EXPECT_EQ(Library->edtLibrarySearch->placeholderText(), QStringLiteral("Search library"));
  EXPECT_EQ(Library->LibraryRows->headerData(10, Qt::Horizontal).toString(), QStringLiteral("Length"));
  EXPECT_EQ(Library->LibraryGrid->columnWidth(lcCart), 58);
  ASSERT_EQ(Library->LibraryRows->rowCount(), 2);

  Library->edtLibrarySearch->setText(QStringLiteral("BET"));
  ASSERT_TRUE(ProcessUntil([&] { return Library->LibraryRows->rowCount() == 1; }));
  EXPECT_EQ(Library->LibraryRows->Rows()[0].CartID, 2);
  Library->btnLibraryDelete->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Select a library item to delete."});

  // The Scheduling menu's entry edits the pressed cart; both tabs show the change.
  ASSERT_TRUE(form.mnuEditSelectedCart->isEnabled());
  const QPoint row = Library->LibraryGrid->visualRect(Library->LibraryRows->index(0, 0)).center();
  Press(Library->LibraryGrid->viewport(), row, Qt::RightButton);
  form.mnuEditSelectedCart->trigger();
  EXPECT_EQ(edited, QStringList{"2"});
  EXPECT_EQ(form.CartWall().CartData(2).Title, QStringLiteral("Edited"));
  Library->edtLibrarySearch->clear();
  ASSERT_TRUE(ProcessUntil([&] { return Library->LibraryRows->rowCount() == 2; }));
  EXPECT_EQ(Library->LibraryRows->Rows()[1].Cell(lcTitle), QStringLiteral("Edited"));

  // Deleting a selected cart row empties its tile and drops its row.
  Library->SelectRow(0);
  Prompter.YesNoAnswers << true;
  Library->btnLibraryDelete->click();
  EXPECT_EQ(Prompter.Messages.last(), QStringLiteral("Cart 1 deleted."));
  EXPECT_FALSE(form.CartWall().CartData(1).HasData);
  ASSERT_EQ(Library->LibraryRows->rowCount(), 1);
  EXPECT_EQ(Library->LibraryRows->Rows()[0].CartID, 2);
}

// While the database cannot be reached the wall and the library keep what they showed (the
// carts stay at hand), each failed step says so once, and both are whole again at the next
// read once the server answers.
TEST_P(CartWallViewTest, AnOutageKeepsTheWallAndLibraryAndSaysSoOnce)
{
  AddTestCart(1, QStringLiteral("Alpha"));
  AddTestCart(2, QStringLiteral("Beta"));
  const auto failingDialog = [](QWidget *) -> bool {
    throw EDatabaseError(QStringLiteral("Could not load the dialog: Can't connect to server"));
  };
  Dialogs.CartRanges = failingDialog;
  Dialogs.SetMetadata = failingDialog;
  TMainForm &form = Make();
  form.LeftPages->setCurrentIndex(1);
  ASSERT_TRUE(ProcessUntil([&] { return Library->LibraryRows->rowCount() == 2; }));
  ASSERT_GE(Wall->cmbCartRange->count(), 2);
  ConfigureUnreachableDatabase();

  struct TCase {
    const char *Name;
    std::function<void()> Act;
  };
  const TCase cases[] = {
      {"next page", [&] { Wall->btnCartNext->click(); }},
      {"another range",
       [&] {
         Wall->cmbCartRange->setCurrentIndex(1);
         Q_EMIT Wall->cmbCartRange->activated(1);
       }},
      {"library search",
       [&] {
         const qsizetype before = Prompter.Errors.size();
         Library->edtLibrarySearch->setText(QStringLiteral("alp"));
         ProcessUntil([&] { return Prompter.Errors.size() > before; });
       }},
      {"library refresh", [&] { Library->btnLibraryRefresh->click(); }},
      {"cart ranges editor", [&] { form.mnuManageCartRangesClick(); }},
      {"set metadata", [&] { form.mnuSetMetadataClick(); }},
  };
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.Name);
    const qsizetype before = Prompter.Errors.size();
    test.Act();
    QApplication::processEvents();
    EXPECT_EQ(Prompter.Errors.size(), before + 1) << Prompter.Errors.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(Wall->lblCartPage->text(), QStringLiteral("SHOWING 1-24"));
    EXPECT_EQ(Wall->cmbCartRange->currentIndex(), 0);
    EXPECT_EQ(form.CartWall().CartData(1).Title, QStringLiteral("Alpha"));
    EXPECT_EQ(Library->LibraryRows->rowCount(), 2);
  }

  SaveDatabaseSettings(Settings());
  Library->edtLibrarySearch->setText(QStringLiteral("bet"));
  ASSERT_TRUE(ProcessUntil([&] { return Library->LibraryRows->rowCount() == 1; }));
  Wall->btnCartNext->click();
  EXPECT_EQ(Wall->lblCartPage->text(), QStringLiteral("SHOWING 25-48"));
  EXPECT_FALSE(form.CartWall().CartData(1).HasData);
}

// What the console reads for its wall, library and day log while another session of the
// MariaDB server holds the tables (LOCK TABLES ... WRITE, as a maintenance job does) waits off
// the window's thread: the playback timer keeps its pace, and the read ends with the lock.
class CartWallViewLockTest : public CartWallViewTest {};

// Another session of the server holds ATables (LOCK TABLES ... WRITE) for AHoldMs from the
// moment the constructor returns.
class TTableLock {
public:
  TTableLock(const TDatabaseSettings &ASettings, const char *ATables, int AHoldMs)
  {
    std::atomic<bool> tried{false};
    FHolder = std::thread([&ASettings, ATables, AHoldMs, &tried, this] {
      // On the driver's own query: a transaction begun after LOCK TABLES would release it.
      TDbConnection lock = OpenConnectionForSettings(ASettings);
      QSqlQuery query(lock.Database());
      FLocked = query.exec(QStringLiteral("LOCK TABLES %1 WRITE").arg(QString::fromLatin1(ATables)));
      tried = true;
      QThread::msleep(AHoldMs);
      query.exec(QStringLiteral("UNLOCK TABLES"));
    });
    while (!tried)
      QThread::msleep(5);
    EXPECT_TRUE(FLocked);
  }
  ~TTableLock() { Join(); }
  TTableLock(const TTableLock &) = delete;
  TTableLock &operator=(const TTableLock &) = delete;

  void Join()
  {
    if (FHolder.joinable())
      FHolder.join();
  }

private:
  std::atomic<bool> FLocked{false};
  std::thread FHolder;
};

TEST_P(CartWallViewLockTest, AReadHeldByALockedTableKeepsTheTimerTicking)
{
  AddTestCart(1, QStringLiteral("Alpha"));
  AddTestCart(2, QStringLiteral("Beta"));
  Dialogs.EditCart = [](QWidget *, int) { return true; };
  Dialogs.CartRanges = [](QWidget *) { return true; };
  TMainForm &form = Make();
  const TDatabaseSettings settings = LoadDatabaseSettings();

  struct TCase {
    const char *Name;
    const char *Tables;
    std::function<void()> Act;
    std::function<void()> Check;
  };
  const TCase cases[] = {
      {"next page of the wall", "carts", [&] { Wall->btnCartNext->click(); },
       [&] { EXPECT_EQ(Wall->lblCartPage->text(), QStringLiteral("SHOWING 25-48")); }},
      {"library search", "carts",
       [&] {
         Library->edtLibrarySearch->setText(QStringLiteral("alp"));
         ProcessUntil([&] { return Library->LibraryRows->rowCount() == 1; });
       },
       [&] {
         ASSERT_EQ(Library->LibraryRows->rowCount(), 1);
         EXPECT_EQ(Library->LibraryRows->Rows()[0].CartID, 1);
       }},
      {"reload after a cart edit", "carts WRITE, playout_settings",
       [&] {
         Wall->btnCartPrev->click();
         Press(Wall->CartGrid->viewport(), Cell(1, 0), Qt::RightButton);
         form.mnuEditSelectedCart->trigger();
       },
       [&] { EXPECT_EQ(form.CartWall().CartData(2).Title, QStringLiteral("Beta")); }},
      {"reload after the ranges editor", "cart_ranges", [&] { form.mnuManageCartRangesClick(); },
       [&] { EXPECT_GE(Wall->cmbCartRange->count(), 2); }},
      {"day log", "schedule_items", [&] { form.Console().RefreshScheduleForDate(Today()); }, [] {}},
  };
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.Name);
    TTableLock lock(settings, test.Tables, 1200);

    QElapsedTimer took;
    took.start();
    qint64 lastTick = 0, longestGap = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      longestGap = std::max(longestGap, took.elapsed() - lastTick);
      lastTick = took.elapsed();
    });
    tick.start(20);
    test.Act();
    tick.stop();
    const qint64 acted = took.elapsed();
    longestGap = std::max(longestGap, acted - lastTick);
    lock.Join();
    EXPECT_GE(acted, 1000) << "the read did not wait for the lock";
    EXPECT_LT(longestGap, 300);
    test.Check();
  }
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(QLatin1Char('\n')).toStdString();
}

// A search reads beside the console's other reads: one waiting for a locked table holds up
// neither a day-log reload nor the wall.
TEST_P(CartWallViewLockTest, ASearchWaitingForALockedTableHoldsUpNoOtherRead)
{
  AddTestCart(1, QStringLiteral("Alpha"));
  AddTestCart(2, QStringLiteral("Beta"));
  TMainForm &form = Make();
  form.LeftPages->setCurrentIndex(1);
  ASSERT_TRUE(ProcessUntil([&] { return Library->LibraryRows->rowCount() == 2; }));
  {
    TTableLock lock(LoadDatabaseSettings(), "carts", 1500);
    Library->edtLibrarySearch->setText(QStringLiteral("bet"));
    QThread::msleep(100); // the search is at the lock
    QElapsedTimer took;
    took.start();
    form.Console().RefreshScheduleForDate(Today());
    form.Console().RefreshCartRangeList();
    EXPECT_LT(took.elapsed(), 700);
    EXPECT_EQ(Library->LibraryRows->rowCount(), 2) << "the search ended before the lock";
  }
  ASSERT_TRUE(ProcessUntil([&] { return Library->LibraryRows->rowCount() == 1; }));
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(QLatin1Char('\n')).toStdString();
}

TARVO_DB_TEST_SUITE(CartWallViewTest);
INSTANTIATE_TEST_SUITE_P(Db, CartWallViewLockTest, ::testing::Values(::tarvo::deMySQL), DbEngineTestName);
