// labels: gui db mariadb asan
// The day log in the console window: its panel and grid in the right-hand pane, the live
// button switching live mode by a click, the row on air marked in the grid, and presses and
// buttons reaching the grid model and the editor.
#include "../../editors/ui/EditorTestSupport.h"
#include "../../station/ScheduleTestRows.h"
#include "ConsoleUiFixture.h"
#include "uAppPaths.h"
#include "uScheduleView.h"
#include "uStationSchema.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Sends one mouse event of the given type. A release carries no held buttons; a press or
// double-click carries the left button.
void ClickAt(QWidget *AWidget, const QPoint &AAt, QEvent::Type AType = QEvent::MouseButtonRelease)
{
  QMouseEvent event(AType, AAt, AWidget->mapToGlobal(AAt), Qt::LeftButton,
                    AType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &event);
}

// Fixture run once per database engine (SQLite and MySQL). The clock is pinned at 10:01:00 so the
// day's rows fall before, at and after the present.
class ScheduleViewTest : public TConsoleUiTest {
protected:
  void SetUp() override
  {
    TConsoleUiTest::SetUp();
    // Default clock data is ensured before each test builds the main form.
    EnsureDefaultClockData();
  }
  TMainForm &Make()
  {
    MainForm = new TMainForm();
    MainForm->resize(1920, 1080);
    MainForm->show();
    // Lets pending layout and startup events run, so geometry and text are final before the
    // checks.
    QApplication::processEvents();
    return *MainForm;
  }
  // The colour of the grid's painted cell at (AX, middle of data row ARow).
  QColor CellPixel(TScheduleGridWidget *AGrid, int ARow, int AX)
  {
    // Grabs the viewport, where cells are painted. ARow is 1-based, so data row 1 is model index
    // 0.
    const QImage image = AGrid->viewport()->grab().toImage();
    const QRect rect = AGrid->visualRect(AGrid->model()->index(ARow - 1, 0));
    return image.pixelColor(AX, rect.center().y());
  }

  TFixedClock Clock{At("2024-03-04 10:01:00")};
  // Installs the fixed clock for as long as the fixture lives.
  TScopedClock ClockScope{&Clock};
};

} // namespace

TEST_P(ScheduleViewTest, ThePanelAndGridFillTheRightHandPane)
{
  TMainForm &form = Make();
  TScheduleView *view = form.ScheduleView;
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->btnScheduleAdd->parentWidget(), form.pnlScheduleTop);
  EXPECT_EQ(view->btnScheduleAdd->text(), QStringLiteral("Add Item"));
  EXPECT_EQ(view->btnScheduleNextDay->geometry(), QRect(310, 31, 76, 22));
  EXPECT_FALSE(view->btnScheduleVoiceTrack->isEnabled()); // no voice-track editor in this program
  // "Home:" plus the clock's date means the grid follows the present day.
  EXPECT_EQ(view->lblScheduleBrowse->text(), QStringLiteral("Home: Mon 04 Mar 2024"));
  EXPECT_EQ(view->lblNowTitle->text(), QStringLiteral("(none)"));
  EXPECT_EQ(view->btnLive->size(), QSize(116, 116));

  TScheduleGridWidget *grid = view->ScheduleGrid;
  EXPECT_EQ(grid->parentWidget(), form.pnlRight);
  EXPECT_GT(grid->height(), 400);
  // An empty day shows one placeholder row per hour. Row 14 reads 14:00:00 with "---" as its
  // content.
  EXPECT_EQ(grid->rowCount(), 24);
  EXPECT_EQ(grid->item(14, 0)->text(), QStringLiteral("14:00:00"));
  EXPECT_EQ(grid->item(14, 1)->text(), QStringLiteral("---"));
  EXPECT_EQ(grid->columnWidth(0), 90);
  EXPECT_EQ(grid->columnWidth(2), 90);
  EXPECT_EQ(grid->rowHeight(3), 80);
  // Row 1 is selected: lighter than the odd and even rows around it.
  EXPECT_EQ(CellPixel(grid, 1, 40), QColor::fromRgb(0x505050));
  EXPECT_EQ(CellPixel(grid, 2, 40), QColor::fromRgb(0x282828));
  EXPECT_EQ(CellPixel(grid, 3, 40), QColor::fromRgb(0x242424));

  // A press in the grid leaves follow-live mode and selects the row; "Next Day" browses.
  ClickAt(grid->viewport(), grid->visualRect(grid->model()->index(2, 1)).center(), QEvent::MouseButtonPress);
  EXPECT_EQ(view->lblScheduleBrowse->text(), QStringLiteral("Browse: Mon 04 Mar 2024"));
  EXPECT_EQ(form.ScheduleGridModel().SelectedRow(), 3);
  view->btnScheduleNextDay->click();
  EXPECT_EQ(view->lblScheduleBrowse->text(), QStringLiteral("Browse: Tue 05 Mar 2024"));
  EXPECT_EQ(form.VisibleScheduleDate(), At("2024-03-05"));
  // The current row index 2 stays the same after browsing to the next day.
  EXPECT_EQ(grid->currentRow(), 2);
}

TEST_P(ScheduleViewTest, TheLiveButtonSwitchesLiveModeAndTheRowOnAirIsMarked)
{
  MakeCart(2, 180);
  // 180 s of constant level-500 samples at 8000 Hz, matching the cart's 180-second length.
  ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/2.wav"),
                         Pcm16Wav(std::vector<std::int16_t>(180 * 8000, 500), 1, 8000)));
  int id = 0;
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-03-04 09:00:00", "break", 0, 180});
    // The 10:00:00 song is the row on air at 10:01:00; its id is kept to check which row the
    // player took.
    id = StoreRow(db, {"2024-03-04 10:00:00", "song", 2, 180});
    db.Commit();
  }
  TMainForm &form = Make();
  TScheduleView *view = form.ScheduleView;
  ASSERT_EQ(view->ScheduleGrid->rowCount(), 2);
  // Selecting the break row first shows that live mode moves the selection to row 2, the one on
  // air.
  form.ScheduleGridModel().SelectRow(1);

  // (50, 50) is well inside the 116-pixel live button.
  ClickAt(view->btnLive, QPoint(50, 50));
  ASSERT_TRUE(form.Live().LiveModeOn());
  // The day log is read on the database worker, and the row's sound on its own.
  EXPECT_TRUE(ProcessUntil([&] { return form.Slots().SlotLoaded(1); }));
  EXPECT_TRUE(form.Slots().Slot(1).PlayerIsPlaying);
  EXPECT_EQ(form.Slots().Slot(1).PlayerScheduleID, id);
  EXPECT_EQ(view->lblNowTitle->text(), QStringLiteral("Row at 10:00:00"));
  EXPECT_EQ(view->lblNowTime->text(), QStringLiteral("10:00:00"));
  EXPECT_EQ(view->lblNextTitle->text(), QStringLiteral("(none)"));
  // The live row is selected and carries the green bar before its time.
  EXPECT_EQ(form.ScheduleGridModel().SelectedRow(), 2);
  // x = 3 lies in the bar before the time. It is green on the live row and plain background on row
  // 1.
  EXPECT_EQ(CellPixel(view->ScheduleGrid, 2, 3), QColor::fromRgb(0x00FF00));
  EXPECT_EQ(CellPixel(view->ScheduleGrid, 1, 3), QColor::fromRgb(0x242424));
  const QImage live = view->btnLive->grab().toImage();
  // The live button's left edge is green while live mode is on and red after it is switched off.
  EXPECT_EQ(live.pixelColor(2, 60), QColor::fromRgb(0x008000));

  ClickAt(view->btnLive, QPoint(50, 50));
  EXPECT_FALSE(form.Live().LiveModeOn());
  EXPECT_EQ(view->btnLive->grab().toImage().pixelColor(2, 60), QColor::fromRgb(0xFF0000));
  EXPECT_TRUE(form.Slots().Slot(1).PlayerIsPlaying); // what plays goes on
  // With live mode off the row loses its green bar.
  EXPECT_NE(CellPixel(view->ScheduleGrid, 2, 3), QColor::fromRgb(0x00FF00));
}

TEST_P(ScheduleViewTest, AfterAStopTheHeaderSaysTheLogIsHeldAndStartNowStartsTheNextRow)
{
  for (const int cart : {2, 3}) {
    MakeCart(cart, 180);
    ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/%1.wav").arg(cart),
                           Pcm16Wav(std::vector<std::int16_t>(180 * 8000, 500), 1, 8000)));
  }
  int next = 0;
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-03-04 10:00:00", "song", 2, 180});
    // The second row starts at 10:03:00; its id should end up in slot 2 after Start Now.
    next = StoreRow(db, {"2024-03-04 10:03:00", "song", 3, 180});
    db.Commit();
  }
  TMainForm &form = Make();
  TScheduleView *view = form.ScheduleView;
  ClickAt(view->btnLive, QPoint(50, 50));
  ASSERT_TRUE(ProcessUntil([&] { return form.Slots().SlotLoaded(1) && form.Slots().Slot(1).PlayerIsPlaying; }));
  EXPECT_FALSE(view->btnStartHeld->isVisible());

  // Stopping the live player holds the log until the next row's start time, which shows the Start
  // Now button.
  form.Slots().PlayerStopClick(1);
  EXPECT_TRUE(ProcessUntil([&] { return view->btnStartHeld->isVisible(); }));
  EXPECT_EQ(view->lblLiveStatus->toolTip(), QStringLiteral("Log held until 10:03:00 for Row at 10:03:00"));
  // On a laptop screen too, the button and the line lie clear of the rest of the header.
  form.resize(1366, 768);
  QApplication::processEvents();
  for (QWidget *mine : {static_cast<QWidget *>(view->btnStartHeld), static_cast<QWidget *>(view->lblLiveStatus)}) {
    // Each visible direct child of the header is checked, except the two widgets under test.
    for (QWidget *other : view->pnlScheduleTop->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
      if (other == view->btnStartHeld || other == view->lblLiveStatus || !other->isVisible())
        continue;
      EXPECT_FALSE(mine->geometry().intersects(other->geometry()))
          << mine->metaObject()->className() << " under " << other->metaObject()->className();
    }
  }

  // Start Now plays the held row at once in slot 2, before its 10:03:00 start.
  view->btnStartHeld->click();
  EXPECT_TRUE(ProcessUntil([&] { return form.Slots().Slot(2).PlayerIsPlaying; }));
  EXPECT_EQ(form.Slots().Slot(2).PlayerScheduleID, next);
  // Once that row plays the log is no longer held, and the button hides.
  EXPECT_TRUE(ProcessUntil([&] { return !view->btnStartHeld->isVisible(); }));
}

TEST_P(ScheduleViewTest, ADoubleClickEditsTheRowAndTheEditReachesTheGrid)
{
  MakeCart(2, 180);
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-03-04 10:00:00", "song", 2, 180});
    db.Commit();
  }
  TMainForm &form = Make();
  TScheduleGridWidget *grid = form.ScheduleView->ScheduleGrid;
  // Answers in order: start time, cart, and an empty third answer. Exactly three questions are
  // expected.
  Prompter.InputAnswers << "10:15:00" << "2" << "";
  // A double-click on row 0's second column opens the edit prompts for that row.
  ClickAt(grid->viewport(), grid->visualRect(grid->model()->index(0, 1)).center(), QEvent::MouseButtonDblClick);
  EXPECT_EQ(Prompter.Questions.size(), 3);
  EXPECT_TRUE(Prompter.Errors.isEmpty());
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("10:15:00"));
}

// Add Item and Edit Item, answered key by key in the input dialog: every answer a field does
// not take is refused with its sentence, the chain stops there and the database and the
// grid stay as they were; the answers the fields take are stored as typed.
TEST_P(ScheduleViewTest, TheItemPromptsRefuseWhatTheirFieldsDoNotTakeAndStoreNothing)
{
  MakeCart(2, 180);
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-03-04 10:00:00", "break", 0, 120});
    db.Commit();
  }
  TMainForm &form = Make();
  TScheduleView &view = *form.ScheduleView;
  // Row 0 is made current so Edit Item has a row to edit.
  view.ScheduleGrid->setCurrentCell(0, 0);
  TKeyboardPrompter keyboard;
  const QString start = QStringLiteral("The start time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  const QString cart = QStringLiteral("The cart number must be a whole number from 0 to 9999999.");
  const QString type = QStringLiteral("The item type must be one of break, advert_break, marker.");
  const QString duration = QStringLiteral("The duration in seconds must be a whole number from 1 to 3600.");
  const QString marker = QStringLiteral("The marker type must be one of absolute, soft, reset.");
  QList<TRefusedChain> chains;
  // The same chains run for Add and Edit. Each lists the answers in order and the sentence
  // expected at the last one: "25:61:00" and "100000" fail the time, "99999999999" exceeds 9999999
  // carts, and a fourth-answer title "Break" passes before the duration is refused.
  for (QPushButton *button : {view.btnScheduleAdd, view.btnScheduleEdit})
    chains << TRefusedChain{button, {"25:61:00"}, start} << TRefusedChain{button, {"100000"}, start}
           << TRefusedChain{button, {"10:00:00", "abc"}, cart} << TRefusedChain{button, {"10:00:00", "-5"}, cart}
           << TRefusedChain{button, {"10:00:00", "99999999999"}, cart}
           << TRefusedChain{button, {"10:00:00", "0", "xyz"}, type}
           << TRefusedChain{button, {"10:00:00", "0", "break", "Break", "abc"}, duration}
           << TRefusedChain{button, {"10:00:00", "0", "break", "Break", "-1"}, duration}
           << TRefusedChain{button, {"10:00:00", "0", "break", "Break", "99999999999"}, duration}
           << TRefusedChain{button, {"10:00:00", "0", "marker", "Top", "xyz"}, marker};
  // Snapshot of each row's first three cells, taken so the grid can be compared before and after
  // each refused chain.
  ExpectRefusedChains(keyboard, chains, [&view] {
    QList<QStringList> rows;
    for (int row = 0; row < view.ScheduleGrid->rowCount(); ++row)
      rows << QStringList{view.ScheduleGrid->item(row, 0)->text(), view.ScheduleGrid->item(row, 1)->text(),
                          view.ScheduleGrid->item(row, 2)->text()};
    return rows;
  });

  keyboard.Clear();
  // Six answers: time, cart, type, title, duration and notes. "advert break" with a space is
  // stored as "advert_break".
  keyboard.InputAnswers = {"10:00:00", "0", "advert break", "Spots", "240", "Hold"};
  view.btnScheduleEdit->click();
  EXPECT_TRUE(keyboard.Messages.isEmpty()) << keyboard.Messages.join('|').toStdString();
  TScheduleItemDef item;
  // Only one row exists, because Edit changed the break row in place, so the single id query finds
  // it.
  const int id = [this] {
    TDbConnection db = Open();
    return QuerySingleInt(db, QStringLiteral("SELECT id FROM schedule_items"));
  }();
  ASSERT_TRUE(TryGetScheduleItem(id, item));
  EXPECT_EQ(item.ItemType, QStringLiteral("advert_break"));
  EXPECT_EQ(item.DurationSec, 240);
  EXPECT_EQ(item.Notes, QStringLiteral("Hold"));
}

TEST_P(ScheduleViewTest, ACartDraggedFromTheCartWallFillsAnEmptyHour)
{
  MakeCart(7, 200);
  TMainForm &form = Make();
  TScheduleEditor &editor = form.ScheduleEditor();
  // No drag is on before the cart wall is pressed.
  EXPECT_FALSE(editor.ScheduleGridDragOver());
  // A left press on cart 7 in the cart wall starts the drag the schedule grid then reports.
  form.CartActions().CartGridMouseDown(cpbLeft, 7);
  ASSERT_TRUE(editor.ScheduleGridDragOver());
  editor.ScheduleGridDragDrop(15); // 14:00:00
  TScheduleGridWidget *grid = form.ScheduleView->ScheduleGrid;
  // The hour placeholders give way to the one stored row.
  ASSERT_EQ(grid->rowCount(), 1);
  EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("14:00:00"));
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

// Each test runs once on SQLite and once on MySQL, named by the engine.
INSTANTIATE_TEST_SUITE_P(Db, ScheduleViewTest, ::testing::Values(deSQLite, deMySQL), DbEngineTestName);
