// labels: gui db mariadb asan
// What the four schedule editors share, offscreen, on SQLite and MariaDB: caption and size,
// the fixed positions of their controls, and closing with the Cancel result by "Close",
// Escape or the close box, from the opener the console calls.

#include "EditorTestSupport.h"
#include "uAdvertiserManagerForm.h"
#include "uCartRangesForm.h"
#include "uClockStore.h"
#include "uClockManagerForm.h"
#include "uSchedulerForm.h"
#include "uShowManagerForm.h"
#include "uStationSchema.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ScheduleEditorDialogs : public TStationDbTest {
protected:
  TEditorPrompter FPrompter;
};

QList<int> ColumnWidths(const QTableWidget *AGrid)
{
  QList<int> widths;
  for (int col = 0; col < AGrid->columnCount(); ++col)
    widths << AGrid->columnWidth(col);
  return widths;
}

QStringList Headers(const QTableWidget *AGrid)
{
  QStringList headers;
  for (int col = 0; col < AGrid->columnCount(); ++col)
    headers << AGrid->horizontalHeaderItem(col)->text();
  return headers;
}

TEST_P(ScheduleEditorDialogs, OpenersCloseWithCancelAndReportNothingSaved)
{
  // How the running dialog is closed: its "Close" button, Escape, or the close box.
  const std::function<void(QDialog *)> closers[] = {
      [](QDialog *ADialog) {
        // Clicks every button captioned "Close"; a dialog without one is left open by this closer.
        for (QPushButton *button : ADialog->findChildren<QPushButton *>())
          if (button->text() == QStringLiteral("Close"))
            button->click();
      },
      [](QDialog *ADialog) {
        // Sent straight to the dialog with sendEvent rather than queued, so the key press is
        // handled before the lambda returns.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(ADialog, &escape);
      },
      [](QDialog *ADialog) { ADialog->close(); },
  };
  // One row per editor: the caption and size the running dialog must show, and the opener the
  // console calls.
  const struct {
    const char *Caption;
    QSize Size;
    bool (*Open)(QWidget *);
  } dialogs[] = {
      {"Manage Clocks", {1180, 760}, OpenClockManagerDialog},
      {"Manage Shows", {860, 420}, OpenShowManagerDialog},
      {"Scheduler", {1260, 720}, OpenSchedulerDialog},
      {"Manage Cart Ranges", {980, 460}, OpenCartRangesDialog},
  };
  // Four dialogs times three closers gives twelve rounds, each opening a fresh dialog.
  for (const auto &dialog : dialogs)
    for (const auto &closer : closers) {
      QString caption;
      QSize size;
      int result = -1;
      // Each opener blocks in the dialog's modal loop, so the check and the closing are queued
      // with a zero timer and run from inside that loop; the captures are written there and read
      // once the opener has returned.
      QTimer::singleShot(0, [&] {
        auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        ASSERT_NE(modal, nullptr);
        caption = modal->windowTitle();
        size = modal->size();
        // The finished signal gives the result code each closer ends with; it stays -1 if the
        // dialog never finishes.
        QObject::connect(modal, &QDialog::finished, [&](int AResult) { result = AResult; });
        closer(modal);
      });
      // Every opener returns false here because nothing was saved before the dialog was closed.
      EXPECT_FALSE(dialog.Open(nullptr)) << dialog.Caption;
      EXPECT_EQ(caption, QString::fromUtf8(dialog.Caption));
      EXPECT_EQ(size, dialog.Size) << dialog.Caption;
      EXPECT_EQ(result, QDialog::Rejected) << dialog.Caption;
      // No modal widget may be left over, or the next round's timer would find the previous
      // dialog.
      EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
}

TEST_P(ScheduleEditorDialogs, ControlsStandAtTheirPositions)
{
  TClockManagerForm clocks;
  clocks.show();
  EXPECT_EQ(clocks.pnlClocks->geometry(), QRect(0, 0, 1180, 220));
  EXPECT_EQ(clocks.pnlItems->geometry(), QRect(0, 0, 760, 540));
  EXPECT_EQ(clocks.pnlGoals->geometry(), QRect(760, 0, 420, 540));
  // The grid starts below the 28-pixel button row and leaves 38 pixels at the bottom of the
  // 220-pixel panel: 220 - 28 - 38 = 154 pixels high.
  EXPECT_EQ(clocks.GridClocks->geometry(), QRect(0, 28, 1180, 220 - 28 - 38));
  EXPECT_EQ(clocks.BtnDeleteClock->geometry(), QRect(204, 6, 95, clocks.BtnDeleteClock->height()));
  EXPECT_EQ(clocks.BtnClose->geometry(), QRect(310, 6, 85, clocks.BtnClose->height()));
  // Two parents up, because the button sits in a row widget inside the goals panel.
  EXPECT_EQ(clocks.BtnClose->parentWidget()->parentWidget(), clocks.pnlGoals);
  EXPECT_EQ(Headers(clocks.GridClocks), (QStringList{"Name", "Mode", "Auto Jingles", "Description"}));
  EXPECT_EQ(ColumnWidths(clocks.GridClocks), (QList<int>{220, 90, 300, 460}));
  EXPECT_EQ(Headers(clocks.GridItems), (QStringList{"#", "Type", "Target", "Duration", "Definition"}));
  EXPECT_EQ(ColumnWidths(clocks.GridItems), (QList<int>{40, 90, 90, 80, 430}));
  EXPECT_EQ(ColumnWidths(clocks.GridGoals), (QList<int>{220, 90}));

  TShowManagerForm shows;
  shows.show();
  EXPECT_EQ(Headers(shows.Grid), (QStringList{"Name", "Host", "Music", "Type", "Default Clock"}));
  EXPECT_EQ(ColumnWidths(shows.Grid), (QList<int>{190, 140, 140, 100, 230}));
  // Four 34-pixel buttons are stacked at the foot of the 420-pixel window, so Add, the first of
  // them, starts at 420 - 136 = 284 and Close, the last, at 386.
  EXPECT_EQ(shows.BtnAdd->geometry(), QRect(0, 420 - 4 * 34, 860, 34));
  EXPECT_EQ(shows.BtnClose->geometry(), QRect(0, 420 - 34, 860, 34));

  TSchedulerForm scheduler;
  scheduler.show();
  // A 44-pixel strip across the full width at the bottom: it starts at y = 720 - 44 = 676.
  EXPECT_EQ(scheduler.BottomPanel->geometry(), QRect(0, 720 - 44, 1260, 44));
  EXPECT_EQ(scheduler.Grid->verticalHeader()->width(), 70);
  EXPECT_EQ(scheduler.Grid->horizontalHeader()->height(), 36);
  EXPECT_EQ(scheduler.Grid->columnWidth(6), 165);
  EXPECT_EQ(scheduler.Grid->rowHeight(23), 36);
  EXPECT_EQ(scheduler.palette().color(QPalette::Window), QColor(0xF3, 0xF3, 0xF3));

  TCartRangesForm ranges;
  ranges.show();
  EXPECT_EQ(ranges.BottomPanel->geometry(), QRect(0, 460 - 42, 980, 42));
  EXPECT_EQ(Headers(ranges.Grid), (QStringList{"Name", "Range", "Type", "Category", "Stretch", "Shrink"}));
  EXPECT_EQ(ColumnWidths(ranges.Grid), (QList<int>{170, 150, 90, 170, 90, 90}));
}

// A button whose action has nothing to act on says why instead of doing nothing: a clock
// without items or goals, and lists that are empty.
TEST_P(ScheduleEditorDialogs, AnActionWithNothingToActOnSaysWhy)
{
  struct TCase {
    QPushButton *Button;
    QString Message;
  };
  // Each click must give exactly one message, and no question or error; the prompter is cleared
  // first, so what is checked comes only from that click.
  const auto expectSaid = [this](const QList<TCase> &ACases) {
    for (const TCase &c : ACases) {
      SCOPED_TRACE(c.Button->text().toStdString());
      FPrompter.Clear();
      c.Button->click();
      EXPECT_EQ(FPrompter.Messages, QStringList{c.Message});
      EXPECT_TRUE(FPrompter.Questions.isEmpty());
      EXPECT_TRUE(FPrompter.Errors.isEmpty());
    }
  };
  {
    // No ranges before the station's defaults are made.
    TCartRangesForm ranges;
    // Checked before EnsureDefaultClockData, while the station has no ranges.
    expectSaid({{ranges.BtnEdit, "There are no cart ranges to edit."},
                {ranges.BtnDelete, "There are no cart ranges to delete."}});
  }
  TAdvertiserManagerForm advertisers(nullptr);
  expectSaid({{advertisers.btnEdit, "There are no advertisers to edit."},
              {advertisers.btnDelete, "There are no advertisers to delete."}});

  // A clock with only a name, so it has neither items nor goals.
  TClockDef bare;
  bare.Name = QStringLiteral("Bare");
  EnsureDefaultClockData();
  SaveClock(bare);
  TClockManagerForm clocks;
  // Row 1, after "Auto Music", because the clocks grid sorts by name.
  ASSERT_EQ(clocks.GridClocks->item(1, 0)->text(), QStringLiteral("Bare"));
  clocks.GridClocks->setCurrentCell(1, 0);
  // A dump of the station taken before the clicks; comparing it afterwards shows that no click
  // wrote anything.
  const QStringList before = DumpStation();
  expectSaid({{clocks.BtnEditItem, "This clock has no items to edit. Add one with \"Add Item\"."},
              {clocks.BtnDeleteItem, "This clock has no items to delete."},
              {clocks.BtnEditGoal, "This clock has no category goals to edit. Add one with \"Add Goal\"."},
              {clocks.BtnDeleteGoal, "This clock has no category goals to delete."}});
  EXPECT_EQ(DumpStation(), before);
}

// Runs every test of this fixture once on SQLite and once on MariaDB, naming each run after its
// engine.
INSTANTIATE_TEST_SUITE_P(Db, ScheduleEditorDialogs, ::testing::Values(deSQLite, deMySQL), DbEngineTestName);

} // namespace
