// labels: db mariadb
// Editing the day log through the prompts, on both database engines. The prompter answers
// from the test's queues (a null answer is Cancel) and records every prompt and message.
#include "../station/ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uScheduleEditing.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// The texts must match the editor's questions exactly, since the tests compare the ordered list of
// questions asked. START_PROMPT names Monday 04 Mar 2024, the day Show loads, so it holds only
// while that day is shown.
const QString START_PROMPT = QStringLiteral("Start time for Monday 04 Mar 2024 (hh:mm:ss)");
const QString CART_PROMPT = QStringLiteral("Cart number (0 = non-cart item)\r\n(a whole number from 0 to 9999999)");
const QString TYPE_PROMPT = QStringLiteral("Item type (break, advert_break, marker)");
const QString TITLE_PROMPT = QStringLiteral("Title / label");
const QString DURATION_PROMPT = QStringLiteral("Duration in seconds\r\n(a whole number from 1 to 3600)");
const QString MARKER_PROMPT = QStringLiteral("Marker type (absolute, soft, reset)");
const QString NOTES_PROMPT = QStringLiteral("Notes (optional)");

// Each test gets a clock fixed at 09:00 on 2024-03-04 and an editor whose services only record. In
// order: the first counts runs of the live engine in LiveRuns, the second collects the item ids
// sent to voice tracking and returns VoiceTrackSaves, and the last two report whether a cart is
// dragged and which one (DraggedCart, 0 meaning none).
class ScheduleEditing : public TStationDbTest {
protected:
  // The base set-up runs first, then the clock data and the grid height that every test here
  // relies on.
  void SetUp() override
  {
    TStationDbTest::SetUp();
    EnsureDefaultClockData();
    Grid.SetClientHeight(800);
  }
  // Always the day the prompts name; tests that need another day refresh the grid themselves.
  void Show() { Grid.RefreshScheduleForDate(At("2024-03-04")); }
  // Opens its own connection, so it counts only what the editor has committed.
  int CountItems()
  {
    TDbConnection db = Open();
    return QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM schedule_items"));
  }
  // A row that cannot be loaded fails the test without stopping it, with the id in the message;
  // the item is then returned as the lookup left it.
  TScheduleItemDef Stored(int AID)
  {
    TScheduleItemDef item;
    EXPECT_TRUE(TryGetScheduleItem(AID, item)) << AID;
    return item;
  }

  TFixedClock Clock{At("2024-03-04 09:00:00")};
  TScopedClock ClockScope{&Clock};
  TTestPrompter Prompter;
  TScheduleGridModel Grid;
  int LiveRuns = 0;
  QList<int> VoiceTracked;
  bool VoiceTrackSaves = true;
  int DraggedCart = 0;
  TScheduleEditor Editor{Grid, {[this] { ++LiveRuns; },
                                [this](int AItemID) {
                                  VoiceTracked << AItemID;
                                  return VoiceTrackSaves;
                                },
                                [this] { return DraggedCart > 0; }, [this] { return DraggedCart; }}};
};

} // namespace

TEST_P(ScheduleEditing, AddingOnAnEmptyDayAsksFieldByFieldAndLandsOnTheShownDay)
{
  // An empty day shows only hour rows, so the add starts from the first of them.
  Show();
  // With no other choice the first row (00:00:00) is selected.
  Prompter.InputAnswers << "14:00:00" << "0" << "Advert Break" << " Top of hour " << " 240 " << "Hold";
  // Cart 0 makes a non-cart item, so type, title and length are all asked. The answers show the
  // reading: "Advert Break" is stored as advert_break, and " Top of hour " and " 240 " are
  // trimmed.
  Editor.AddScheduleItemClick();
  EXPECT_EQ(Prompter.Questions,
            (QStringList{START_PROMPT, CART_PROMPT, TYPE_PROMPT, TITLE_PROMPT, DURATION_PROMPT, NOTES_PROMPT}));
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(" | ").toStdString();
  // Header plus the one stored row: once the day has a row, its hour rows are no longer shown.
  ASSERT_EQ(Grid.RowCount(), 2);
  const TScheduleItemDef item = Stored(Grid.RowItemID(1));
  EXPECT_EQ(item.StartTime, At("2024-03-04 14:00:00"));
  EXPECT_EQ(item.ItemType, QStringLiteral("advert_break"));
  EXPECT_EQ(item.Title, QStringLiteral("Top of hour"));
  EXPECT_EQ(item.DurationSec, 240);
  EXPECT_EQ(item.Notes, QStringLiteral("Hold"));
  // One live-engine run for the one saved add.
  EXPECT_EQ(LiveRuns, 1);

  // A marker is asked for its marker type instead of a length.
  Prompter.Questions.clear();
  // The empty last answer is empty notes, not Cancel; only a null answer cancels.
  Prompter.InputAnswers << "15:00:00" << "0" << "marker" << "Hard top" << "soft" << "";
  Editor.AddScheduleItemClick();
  EXPECT_EQ(Prompter.Questions,
            (QStringList{START_PROMPT, CART_PROMPT, TYPE_PROMPT, TITLE_PROMPT, MARKER_PROMPT, NOTES_PROMPT}));
  ASSERT_EQ(Grid.RowCount(), 3);
  const TScheduleItemDef marker = Stored(Grid.RowItemID(2));
  EXPECT_EQ(marker.MarkerType, QStringLiteral("soft"));
  // A marker stores no length.
  EXPECT_EQ(marker.DurationSec, 0);
}

// Every answer is read by its field: what the field does not take is refused with a sentence
// naming what it takes (the chain stops there), a cart that does not exist is reported with
// the action's prefix, and nothing is stored; Add and Edit alike, on both engines.
TEST_P(ScheduleEditing, AnAnswerItsFieldDoesNotTakeIsRefusedAndNothingIsSaved)
{
  // Cart 7 exists, so the answer "7" passes the cart field; cart 999 does not.
  MakeCart(7, 200);
  int id = 0;
  {
    TDbConnection db = Open();
    id = StoreRow(db, {"2024-03-04 10:00:00", "break", 0, 120, "Old note"});
    db.Commit();
  }
  Show();
  ASSERT_EQ(Grid.SelectedScheduleItemID(), id);
  const QString start = QStringLiteral("The start time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  const QString cart = QStringLiteral("The cart number must be a whole number from 0 to 9999999.");
  const QString type = QStringLiteral("The item type must be one of break, advert_break, marker.");
  const QString duration = QStringLiteral("The duration in seconds must be a whole number from 1 to 3600.");
  const QString marker = QStringLiteral("The marker type must be one of absolute, soft, reset.");
  struct Case {
    QStringList Answers;
    QString Refusal; // the sentence shown
    QString Error;   // or the error reported with the action's prefix
  };
  // Each answer list ends at the answer under test. Cart 7 skips type, title and length, so the
  // null third answer in the last case is the notes answer, a Cancel that shows nothing.
  const Case cases[] = {
      {{"25:00:00"}, start, {}},
      {{"010000"}, start, {}},
      {{"10:61"}, start, {}},
      {{"10:00:00", "abc"}, cart, {}},
      {{"10:00:00", "-5"}, cart, {}},
      {{"10:00:00", "99999999999"}, cart, {}},
      {{"10:00:00", ""}, cart, {}},
      {{"10:00:00", "999"}, {}, QStringLiteral("Cart 999 was not found.")},
      {{"10:00:00", "0", "xyz"}, type, {}},
      {{"10:00:00", "0", "song"}, type, {}},
      {{"10:00:00", "0", ""}, type, {}},
      {{"10:00:00", "0", "break", "A break", "abc"}, duration, {}},
      {{"10:00:00", "0", "break", "A break", "-1"}, duration, {}},
      {{"10:00:00", "0", "break", "A break", "0"}, duration, {}},
      {{"10:00:00", "0", "break", "A break", "99999999999"}, duration, {}},
      {{"10:00:00", "0", "marker", "Top", "xyz"}, marker, {}},
      {{"10:00:00", "7", QString()}, {}, {}}, // Cancel at the notes
  };
  // A dump of the whole database taken before any attempt; every refused or cancelled attempt must
  // leave it unchanged.
  const QStringList before = [this] {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }();
  for (const Case &c : cases)
    for (const bool add : {true, false}) {
      // The trace names the answers and the action, so a failure points to its case.
      SCOPED_TRACE(c.Answers.join(",").toStdString() + (add ? " (add)" : " (edit)"));
      Prompter.Errors.clear();
      Prompter.Messages.clear();
      Prompter.Questions.clear();
      Prompter.InputAnswers = c.Answers;
      // A spare answer: if the editor asked past the refused one, it would take this answer, and
      // the count of questions would exceed the count of answers.
      Prompter.InputAnswers << QStringLiteral("never asked");
      if (add)
        Editor.AddScheduleItemClick();
      else
        Editor.EditScheduleItemClick();
      EXPECT_EQ(Prompter.Questions.size(), c.Answers.size()) << "the chain stops at the refused answer";
      EXPECT_EQ(Prompter.Messages, c.Refusal.isEmpty() ? QStringList() : QStringList{c.Refusal});
      // The prefix shows which action failed; the refusal sentences carry none.
      const QString prefix = add ? QStringLiteral("Could not add schedule item: ")
                                 : QStringLiteral("Could not update schedule item: ");
      EXPECT_EQ(Prompter.Errors, c.Error.isEmpty() ? QStringList() : QStringList{prefix + c.Error});
      TDbConnection db = Open();
      EXPECT_EQ(DumpDatabase(db), before);
    }
  // No refused or cancelled attempt ran the live engine.
  EXPECT_EQ(LiveRuns, 0);

  // The same fields take what they name, as typed.
  Prompter.InputAnswers = {"10:05", "0", "MARKER", "Top", " Soft ", ""};
  Editor.EditScheduleItemClick();
  const TScheduleItemDef stored = Stored(id);
  EXPECT_EQ(stored.StartTime, At("2024-03-04 10:05:00"));
  EXPECT_EQ(stored.ItemType, QStringLiteral("marker"));
  EXPECT_EQ(stored.MarkerType, QStringLiteral("soft"));
}

TEST_P(ScheduleEditing, EditingAndDeletingTheSelectedRow)
{
  MakeCart(7, 200);
  int id = 0;
  {
    TDbConnection db = Open();
    id = StoreRow(db, {"2024-03-04 10:00:00", "song", 7, 200, "Old note"});
    db.Commit();
  }
  // Only a row of the log can be edited or deleted.
  Grid.RefreshScheduleForDate(At("2024-03-05"));
  Editor.EditScheduleItemClick();
  Editor.DeleteScheduleItemClick();
  EXPECT_EQ(Prompter.Messages,
            (QStringList{"Select a scheduled row to edit.", "Select a scheduled row to delete."}));

  Show();
  ASSERT_EQ(Grid.SelectedScheduleItemID(), id);
  // Cart 7 is a cart item, so only start, cart and notes are asked.
  Prompter.InputAnswers << "10:30:00" << "7" << "New note";
  Editor.EditScheduleItemClick();
  EXPECT_EQ(Prompter.Questions, (QStringList{START_PROMPT, CART_PROMPT, NOTES_PROMPT}));
  TScheduleItemDef item = Stored(id);
  EXPECT_EQ(item.StartTime, At("2024-03-04 10:30:00"));
  EXPECT_EQ(item.Notes, QStringLiteral("New note"));
  // Cell takes the column first: column 0 of row 1 is the start time of the first stored row.
  EXPECT_EQ(Grid.Cell(0, 1), QStringLiteral("10:30:00"));

  // No keeps the row; Yes deletes it.
  Prompter.Questions.clear();
  // Read before the delete, as the question quotes the row's text from column 1.
  const QString text = Grid.Cell(1, 1);
  // No Yes is queued, so this delete is declined and the count stays at 1.
  Editor.DeleteScheduleItemClick();
  EXPECT_EQ(Prompter.Questions, QStringList{QStringLiteral("Delete \"%1\" from the log?").arg(text)});
  EXPECT_EQ(CountItems(), 1);
  Prompter.YesNoAnswers << true;
  Editor.DeleteScheduleItemClick();
  EXPECT_EQ(CountItems(), 0);
  // With its last row gone the day is empty again, and row 1 is an hour row.
  EXPECT_EQ(Grid.Cell(1, 1), QStringLiteral("---"));
  // The edit and the confirmed delete each ran the live engine once; the declined delete ran none.
  EXPECT_EQ(LiveRuns, 2);

  // A row deleted elsewhere since the grid was loaded.
  {
    TDbConnection db = Open();
    id = StoreRow(db, {"2024-03-04 11:00:00", "song", 7, 200});
    db.Commit();
  }
  Show();
  // The row is removed behind the grid's back; the grid still lists it, so the edit that loads it
  // by id fails.
  DeleteScheduleItem(id);
  Editor.EditScheduleItemClick();
  EXPECT_EQ(Prompter.Errors,
            QStringList{QStringLiteral("Could not update schedule item: That schedule row could not be loaded.")});
}

// A row with nothing to show reads "(scheduled item)" in the grid; the questions about it do
// not quote that stand-in as if it were the row's name.
TEST_P(ScheduleEditing, QuestionsAboutARowWithoutTextDoNotNameItByItsStandIn)
{
  MakeCart(8, 200);
  int id = 0;
  {
    TDbConnection db = Open();
    // Type "other" and, after the update, an empty title give the grid nothing to show for the
    // row.
    id = StoreRow(db, {"2024-03-04 11:00:00", "other", 0, 120});
    db.Exec(QStringLiteral("UPDATE schedule_items SET title = '' WHERE id = :id"), {{QStringLiteral(":id"), id}});
    db.Commit();
  }
  Show();
  const int row = Grid.FindScheduleRowByItemID(id);
  ASSERT_EQ(Grid.Cell(1, row), QStringLiteral("(scheduled item)"));
  Grid.SelectRow(row);
  // Nothing is answered Yes, so neither the delete nor the drop changes the row.
  Editor.DeleteScheduleItemClick();
  DraggedCart = 8;
  Editor.ScheduleGridDragDrop(row);
  EXPECT_EQ(Prompter.Questions, (QStringList{"Delete \"this schedule row\" from the log?",
                                             "Replace the row at 11:00:00 with cart 8?"}));
  EXPECT_EQ(Stored(id).CartID, 0);
}

TEST_P(ScheduleEditing, DeletingRowsFromTheHourOnAirSaysHowShortItEndsAndOffersToFillIt)
{
  // On air since 09:40: three songs lead to the news anchored at 09:50, which ends the hour;
  // the middle song goes.
  for (const bool fill : {false, true}) {
    // Each pass rebuilds the rows from scratch, as the first pass deletes b.
    SCOPED_TRACE(fill);
    MakeCart(1, 200);
    MakeCart(2, 200);
    MakeCart(3, 200);
    MakeCart(4, 190);
    MakeCart(5, 210);
    MakeCart(9, 600, QStringLiteral("news"));
    int a = 0, b = 0, c = 0, news = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      a = StoreRow(db, {"2024-03-04 09:40:00", "song", 1, 200});
      b = StoreRow(db, {"2024-03-04 09:43:20", "song", 2, 200});
      c = StoreRow(db, {"2024-03-04 09:46:40", "song", 3, 200});
      news = StoreRow(db, {"2024-03-04 09:50:00", "news", 9, 600});
      // 3000 seconds is 50 minutes into the hour: the news is anchored at 09:50:00.
      db.Exec(QStringLiteral("UPDATE schedule_items SET target_time_sec = 3000 WHERE id = :id"),
              {{QStringLiteral(":id"), news}});
      db.Commit();
    }
    // At 09:41 the clock is inside the hour that a started.
    Clock.Set(At("2024-03-04 09:41:00"));
    TScheduleEditorServices services;
    // a is reported as the row on air since 09:40, which makes this the hour on air.
    services.RowOnAir = [&](TRowOnAir &AOnAir) {
      AOnAir.ItemID = a;
      AOnAir.StartTime = At("2024-03-04 09:40:00");
      return true;
    };
    TScheduleEditor editor(Grid, services);
    Show();
    Grid.SelectRow(Grid.FindScheduleRowByItemID(b));
    Prompter.Questions.clear();
    // The first Yes confirms the delete; the second answers whether to fill.
    Prompter.YesNoAnswers << true << fill;
    editor.DeleteScheduleItemClick();
    ASSERT_EQ(Prompter.Questions.size(), 2);
    // b lasted 200 s, so the hour now ends 03:20 before the news.
    EXPECT_EQ(Prompter.Questions.last(),
              QStringLiteral("The hour on air now ends 03:20 short of 09:50:00. Fill it from the hour's clock now?\n\n"
                             "If not, the time still open is filled from the clock shortly before it airs."));
    EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(" | ").toStdString();
    // The anchored news keeps its time either way.
    EXPECT_EQ(Stored(news).StartTime, At("2024-03-04 09:50:00"));
    if (fill) {
      // Songs of the clock follow the rows left, back to back, and end on the news.
      EXPECT_EQ(Stored(c).StartTime, At("2024-03-04 09:43:20"));
      TDbConnection db = Open();
      TScheduleItemArray rows;
      LoadScheduleItemsInRangeInternal(db, At("2024-03-04 09:43:20"), At("2024-03-04 09:50:00"), rows);
      ASSERT_GE(rows.size(), 2);
      EXPECT_EQ(rows.first().ID, c);
      for (qsizetype i = 1; i < rows.size(); ++i) {
        EXPECT_EQ(rows.at(i).ItemType, QStringLiteral("song"));
        // Each row starts where the one before ends (start plus length), so nothing overlaps and
        // no gap is left.
        EXPECT_EQ(rows.at(i - 1).StartTime.AddSecs(rows.at(i - 1).DurationSec), rows.at(i).StartTime);
      }
      EXPECT_EQ(rows.last().StartTime.AddSecs(rows.last().DurationSec), At("2024-03-04 09:50:00"));
    } else {
      // Without filling, a, c and news remain, and c keeps its old time.
      EXPECT_EQ(CountItems(), 3);
      EXPECT_EQ(Stored(c).StartTime, At("2024-03-04 09:46:40"));
    }
    // The grid shows what was stored.
    EXPECT_EQ(Grid.RowCount(), CountItems() + 1);
  }
}

TEST_P(ScheduleEditing, ADropFillsAnEmptyHourOrReplacesARowAfterAsking)
{
  MakeCart(7, 200);
  MakeCart(8, 150);
  Show();
  // Nothing is dragged while DraggedCart is 0.
  ASSERT_FALSE(Editor.ScheduleGridDragOver());
  DraggedCart = 7;
  ASSERT_TRUE(Editor.ScheduleGridDragOver());
  // The 14:00:00 hour of the empty day: a new row there, without a question.
  Editor.ScheduleGridDragDrop(15);
  EXPECT_TRUE(Prompter.Questions.isEmpty());
  ASSERT_EQ(Grid.RowCount(), 2);
  const int id = Grid.RowItemID(1);
  TScheduleItemDef item = Stored(id);
  EXPECT_EQ(item.StartTime, At("2024-03-04 14:00:00"));
  EXPECT_EQ(item.CartID, 7);
  // A cart dropped on an hour row is stored as a song.
  EXPECT_EQ(item.ItemType, QStringLiteral("song"));

  // A filled row is replaced in place, and only after a Yes. The question names the row
  // under the pointer, not the selected one.
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE schedule_items SET notes = 'Keep me' WHERE id = :id"), {{QStringLiteral(":id"), id}});
    db.Commit();
  }
  TScheduleItemDef later;
  // The 15:00 row is made through the library, not the editor, so the editor's counts stay as they
  // were.
  InitScheduleItemDef(later);
  ASSERT_TRUE(ApplyCartDefaultsToScheduleItem(later, 8));
  later.StartTime = At("2024-03-04 15:00:00");
  SaveScheduleItem(later);
  Show();
  ASSERT_EQ(Grid.RowCount(), 3);
  // The 15:00 row is selected, but the drop lands on row 1, the 14:00 row.
  Grid.SelectRow(2);
  DraggedCart = 8;
  Editor.ScheduleGridDragDrop(1);
  EXPECT_EQ(Prompter.Questions, QStringList{QStringLiteral("Replace the row at 14:00:00, \"Cart 7\", with cart 8?")});
  // No Yes was queued for the first drop, so the cart is unchanged.
  EXPECT_EQ(Stored(id).CartID, 7);
  Prompter.YesNoAnswers << true;
  Editor.ScheduleGridDragDrop(1);
  item = Stored(id);
  EXPECT_EQ(item.CartID, 8);
  EXPECT_EQ(item.StartTime, At("2024-03-04 14:00:00"));
  EXPECT_EQ(item.Notes, QStringLiteral("Keep me"));
  // The length follows the new cart, while the start and the notes stay those of the row.
  EXPECT_EQ(item.DurationSec, 150);
  EXPECT_EQ(Stored(later.ID).StartTime, At("2024-03-04 15:00:00"));
  // The empty-hour drop and the confirmed replace; the declined drop ran nothing.
  EXPECT_EQ(LiveRuns, 2);

  // A cart that does not exist is reported with the drop's prefix.
  DraggedCart = 99;
  Prompter.YesNoAnswers << true;
  Editor.ScheduleGridDragDrop(1);
  EXPECT_EQ(Prompter.Errors,
            QStringList{QStringLiteral("Could not update schedule from the cart wall: Cart 99 was not found.")});

  // The new cart plays at its own speed: the stretch note written for the old one goes too.
  {
    TDbConnection db = Open();
    // The rate and the stretch note belong to the old cart; the replace below resets the rate to
    // 1.0 and clears the note.
    db.Exec(QStringLiteral("UPDATE schedule_items SET notes = 'Time stretch +1.4%', playback_rate = 0.986 WHERE id = :id"),
            {{QStringLiteral(":id"), id}});
    db.Commit();
  }
  DraggedCart = 7;
  Prompter.YesNoAnswers << true;
  Editor.ScheduleGridDragDrop(1);
  item = Stored(id);
  EXPECT_EQ(item.CartID, 7);
  EXPECT_DOUBLE_EQ(item.PlaybackRate, 1.0);
  EXPECT_EQ(item.Notes, QString());
}

namespace {

// Does what happens elsewhere while a question is open, then answers from the queue.
class TPrompterWhileAsking : public TTestPrompter {
public:
  // The action runs each time a yes-or-no question is asked, before the queued answer is given, as
  // if someone changed the row while the question was open.
  explicit TPrompterWhileAsking(std::function<void()> AMeanwhile) : FMeanwhile(std::move(AMeanwhile)) {}
  bool AskYesNo(const QString &ACaption, const QString &AText) override
  {
    FMeanwhile();
    return TTestPrompter::AskYesNo(ACaption, AText);
  }

private:
  std::function<void()> FMeanwhile;
};

} // namespace

TEST_P(ScheduleEditing, ADropChangesOnlyTheCartOfTheRowAsItIsWhenTheQuestionIsAnswered)
{
  MakeCart(7, 200);
  MakeCart(8, 150);
  int id = 0;
  {
    TDbConnection db = Open();
    id = StoreRow(db, {"2024-03-04 14:00:00", "song", 7, 200});
    db.Commit();
  }
  Show();
  int row = -1;
  // Finds the row by scanning the item ids of every grid row.
  for (int r = 0; r < Grid.RowCount(); ++r)
    if (Grid.RowItemID(r) == id)
      row = r;
  ASSERT_GE(row, 0);
  // While the presenter reads the question the live engine re-times the row.
  TPrompterWhileAsking prompter([&] {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE schedule_items SET start_time = :start, notes = 'Re-timed' WHERE id = :id"),
            {{QStringLiteral(":start"), DateTimeToISO(At("2024-03-04 14:00:30"))}, {QStringLiteral(":id"), id}});
    db.Commit();
  });
  prompter.YesNoAnswers << true;
  DraggedCart = 8;
  Editor.ScheduleGridDragDrop(row);
  EXPECT_EQ(prompter.Questions,
            QStringList{QStringLiteral("Replace the row at 14:00:00, \"Row at 14:00:00\", with cart 8?")});
  EXPECT_TRUE(prompter.Errors.isEmpty()) << prompter.Errors.join(" | ").toStdString();
  const TScheduleItemDef item = Stored(id);
  EXPECT_EQ(item.CartID, 8);
  // The start and the notes set while the question was open survive: only the cart is written.
  EXPECT_EQ(item.StartTime, At("2024-03-04 14:00:30"));
  EXPECT_EQ(item.Notes, QStringLiteral("Re-timed"));
}

TEST_P(ScheduleEditing, AddingAtARowTakesItsShowAndClockAndTheVoiceTrackOpensOnTheRow)
{
  MakeCart(7, 200);
  int id = 0;
  {
    TDbConnection db = Open();
    id = StoreRow(db, {"2024-03-04 10:00:00", "song", 7, 200});
    db.Exec(QStringLiteral("UPDATE schedule_items SET clock_id = (SELECT MIN(id) FROM clocks), clock_name = 'Hour' "
                           "WHERE id = :id"),
            {{QStringLiteral(":id"), id}});
    db.Commit();
  }
  Show();
  // Start, cart 7 and empty notes; a cart item is not asked its type, title or length.
  Prompter.InputAnswers << "10:03:20" << "7" << "";
  Editor.AddScheduleItemClick();
  // The start offered is the selected row's.
  ASSERT_EQ(Prompter.Questions.size(), 3);
  // The header, the stored row, and the row just added after it.
  ASSERT_EQ(Grid.RowCount(), 3);
  const TScheduleItemDef added = Stored(Grid.RowItemID(2));
  EXPECT_EQ(added.StartTime, At("2024-03-04 10:03:20"));
  EXPECT_EQ(added.ClockName, QStringLiteral("Hour"));
  // The new row takes the clock id and clock name of the row selected when the add began.
  EXPECT_EQ(added.ClockID, Stored(id).ClockID);

  Grid.SelectRow(1);
  Editor.VoiceTrackSelectedClick();
  // Voice tracking is asked for the selected row's id.
  EXPECT_EQ(VoiceTracked, QList<int>{id});
  // Two runs: the add and the voice track that saved. A voice track that reports no save runs the
  // live engine no more.
  EXPECT_EQ(LiveRuns, 2);
  VoiceTrackSaves = false;
  Editor.VoiceTrackSelectedClick();
  EXPECT_EQ(LiveRuns, 2);
}

// The parameterised tests above run only once instantiated here.
TARVO_DB_TEST_SUITE(ScheduleEditing);
