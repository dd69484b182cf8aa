// labels: gui db mariadb asan
// The "Manage Clocks" dialog, offscreen, on SQLite and MariaDB: the prompt chains of clocks,
// items and goals, what each button stores, and the store's messages shown while the dialog
// stays open. Prompts are answered by a test prompter.

#include "EditorTestSupport.h"
#include "uCartRanges.h"
#include "uClockManagerForm.h"
#include "uClockStore.h"

#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class ClockManagerForm : public TStationDbTest {
protected:
  static TClockDef StoredClock(const QString &AName)
  {
    TClockArray clocks;
    GetClocks(clocks);
    for (const TClockDef &clock : clocks)
      if (clock.Name == AName)
        return clock;
    ADD_FAILURE() << "no clock " << AName.toStdString();
    return {};
  }

  // Adds a clock with automatic jingles off and selects its row.
  void AddAndSelectClock(TClockManagerForm &AForm, const QString &AName)
  {
    FPrompter.InputAnswers = {AName, QString(""), QString(""), QStringLiteral("0")};
    AForm.BtnAddClock->click();
    const TClockArray &clocks = AForm.Model().Clocks;
    const auto found = std::find_if(clocks.begin(), clocks.end(), [&](const TClockDef &C) { return C.Name == AName; });
    AForm.GridClocks->setCurrentCell(static_cast<int>(found - clocks.begin()), 0);
    ASSERT_EQ(AForm.Model().SelectedClockID, StoredClock(AName).ID);
    FPrompter.Clear();
  }

  TEditorPrompter FPrompter;
};

TEST_P(ClockManagerForm, AddingAClockWithJinglesOffStopsAfterFourPrompts)
{
  TClockManagerForm form;
  ASSERT_EQ(form.Model().Clocks.size(), 1); // the default "Auto Music"
  FPrompter.InputAnswers = {QStringLiteral(" Late Night "), QStringLiteral("ADVANCED"), QStringLiteral(" Quiet hours "),
                            QStringLiteral("0"), QStringLiteral("never asked")};
  form.BtnAddClock->click();

  EXPECT_EQ(FPrompter.PromptHeads(),
            (QStringList{"Name", "Mode (`simple` or `advanced`)", "Description",
                         "Automatically insert jingles? (1=yes, 0=no)"}));
  EXPECT_EQ(FPrompter.Captions, (QStringList{"Clock", "Clock", "Clock", "Clock Auto Links"}));
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "simple", "", "0"}));
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();

  const TClockDef clock = StoredClock(QStringLiteral("Late Night"));
  EXPECT_EQ(clock.Mode, QStringLiteral("advanced"));
  EXPECT_EQ(clock.Description, QStringLiteral("Quiet hours"));
  EXPECT_FALSE(clock.AutoLinksEnabled);
  EXPECT_EQ(clock.AutoLinkMode, QStringLiteral("per_hour"));
  EXPECT_EQ(clock.AutoLinkCount, 0);
  EXPECT_EQ(clock.AutoLinkSongInterval, 3);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 20);

  ASSERT_EQ(form.GridClocks->rowCount(), 2);
  EXPECT_EQ(GridRow(form.GridClocks, 1), (QStringList{"Late Night", "Advanced", "Off", "Quiet hours"}));
  EXPECT_TRUE(form.Model().Saved());
}

TEST_P(ClockManagerForm, JingleChainPerSongsThenPerHourThenOffKeepingTheRest)
{
  TClockManagerForm form;
  FPrompter.InputAnswers = {QStringLiteral("Drive"), QString(""), QString(""), QStringLiteral("1"), QStringLiteral("SONGS"),
                            QString(""), QStringLiteral("soon"), QStringLiteral(" Jingles ")};
  form.BtnAddClock->click();
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "simple", "", "0", "per_hour", "3", "20", ""}));
  EXPECT_EQ(FPrompter.Captions.mid(3), QStringList(5, QStringLiteral("Clock Auto Links")));
  ASSERT_EQ(FPrompter.Questions.size(), 8);
  EXPECT_EQ(FPrompter.Questions[4], QStringLiteral("Mode (`per_hour` or `per_songs`)"));
  EXPECT_EQ(FPrompter.Questions[5], QStringLiteral("Insert one jingle after how many songs?"));
  EXPECT_EQ(FPrompter.Questions[6],
            QStringLiteral("Do not automatically reuse the same jingle within how many minutes?"));
  EXPECT_EQ(FPrompter.Questions[7], QStringLiteral("Jingle category / range hint (blank = any jingle)\r\n\r\n") +
                                        ListCartRangeChoices());
  TClockDef clock = StoredClock(QStringLiteral("Drive"));
  EXPECT_TRUE(clock.AutoLinksEnabled);
  EXPECT_EQ(clock.AutoLinkMode, QStringLiteral("per_songs"));
  EXPECT_EQ(clock.AutoLinkSongInterval, 3); // blank answer: the fallback
  EXPECT_EQ(clock.AutoLinkCount, 0);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 20);
  EXPECT_EQ(clock.AutoLinkCategory, QStringLiteral("Jingles"));
  EXPECT_EQ(GridRow(form.GridClocks, 1)[2], QStringLiteral("Every 3 song(s) from Jingles, repeat 20 min"));

  // "Drive" sorts after "Auto Music", on row 1.
  form.GridClocks->setCurrentCell(1, 0);
  FPrompter.Clear();
  FPrompter.InputAnswers = {QStringLiteral("Drive"), QStringLiteral("simple"), QString(""), QStringLiteral("1"),
                            QStringLiteral("hourly"), QStringLiteral("x"), QStringLiteral("15"), QString("")};
  form.BtnEditClock->click();
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"Drive", "simple", "", "1", "per_songs", "2", "20", "Jingles"}));
  EXPECT_EQ(FPrompter.Questions[5], QStringLiteral("Jingles to insert per hour"));
  clock = StoredClock(QStringLiteral("Drive"));
  EXPECT_EQ(clock.AutoLinkMode, QStringLiteral("per_hour"));
  EXPECT_EQ(clock.AutoLinkCount, 2);
  EXPECT_EQ(clock.AutoLinkSongInterval, 3);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 15);
  EXPECT_EQ(clock.AutoLinkCategory, QString());

  // Switched off, the jingle settings stay for a later switch on.
  FPrompter.Clear();
  FPrompter.InputAnswers = {QStringLiteral("Drive"), QStringLiteral("simple"), QString(""), QStringLiteral("no")};
  form.BtnEditClock->click();
  EXPECT_EQ(FPrompter.Questions.size(), 4);
  clock = StoredClock(QStringLiteral("Drive"));
  EXPECT_FALSE(clock.AutoLinksEnabled);
  EXPECT_EQ(clock.AutoLinkCount, 2);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 15);
}

TEST_P(ClockManagerForm, CancelAtAnyPromptStoresNothing)
{
  TClockManagerForm form;
  ASSERT_GT(form.Model().Items.size(), 0); // the default clock's starter items
  struct TChain {
    const char *Name;
    QPushButton *Button;
    QStringList Answers; // a full chain
  };
  const TChain chains[] = {
      {"add clock", form.BtnAddClock, {"New", "simple", "d", "1", "per_hour", "4", "10", "Jingles"}},
      {"edit clock", form.BtnEditClock, {"Renamed", "advanced", "d", "1", "per_songs", "2", "5", ""}},
      {"add item", form.BtnAddItem, {"1", "song", "Rock", "0", "t", "00:10", "30", "0"}},
      {"edit item", form.BtnEditItem, {"2", "news", "News", "0", "t", "", "0", "1"}},
      {"add goal", form.BtnAddGoal, {"Jazz", "3"}},
      {"edit goal", form.BtnEditGoal, {"Blues", "2"}},
  };
  const QStringList before = DumpStation();
  for (const TChain &chain : chains)
    for (int answered = 0; answered < chain.Answers.size(); ++answered) {
      FPrompter.Clear();
      FPrompter.InputAnswers = chain.Answers.mid(0, answered);
      FPrompter.InputAnswers << QString(); // Cancel
      chain.Button->click();
      EXPECT_EQ(FPrompter.Questions.size(), answered + 1) << chain.Name << " cancelled at " << answered;
      EXPECT_TRUE(FPrompter.Errors.isEmpty()) << chain.Name;
    }
  EXPECT_EQ(DumpStation(), before);
  EXPECT_FALSE(form.Model().Saved());
}

TEST_P(ClockManagerForm, ItemPromptsFollowTheTypedType)
{
  TClockManagerForm form;
  AddAndSelectClock(form, QStringLiteral("Test"));
  // A clock without items or goals shows one empty row in each grid, and editing or deleting
  // there does nothing.
  ASSERT_EQ(form.GridItems->rowCount(), 1);
  EXPECT_EQ(GridRow(form.GridItems, 0), QStringList(5, QString()));
  ASSERT_EQ(form.GridGoals->rowCount(), 1);
  FPrompter.YesNoAnswers = {true, true};
  form.BtnEditItem->click();
  form.BtnDeleteItem->click();
  form.BtnEditGoal->click();
  form.BtnDeleteGoal->click();
  EXPECT_TRUE(FPrompter.Questions.isEmpty());

  const QString position = QStringLiteral("Position");
  const QString type = QStringLiteral("Type (`category`, `song`, `jingle`, `link`, `news`, `advert`, `advert_break`, "
                                      "`media`, `cart`, `marker`, `break`)");
  const QString marker = QStringLiteral("Marker type (`absolute`, `soft`, `reset`)");
  const QString category = QStringLiteral("Category / range hint (optional)");
  const QString cart = QStringLiteral("Cart ID (0 = choose from the matching range/category automatically)");
  const QString title = QStringLiteral("Label / title (optional)");
  const QString target = QStringLiteral("Target time within hour (`hh:mm:ss`, blank = floating)");
  const QString fixed = QStringLiteral("Fixed duration override in seconds (0 = auto)");
  const QString canDrop = QStringLiteral("Can drop if the block overruns? (1=yes, 0=no)");
  struct TCase {
    QStringList Answers;
    QStringList Prompts;
    QStringList Row; // position, type, target, duration cells
    QString MarkerType; // stored empty for other types, read back as "absolute"
    QString Category;
    bool CanDrop;
  };
  const TCase cases[] = {
      {{"", "cart", "0", "Top ID", "05:00", "0", "0"},
       {position, type, cart, title, target, fixed, canDrop},
       {"1", "cart", "00:05:00", ""},
       "absolute",
       "",
       false},
      {{"", "Category", " Rock ", "", "", "x", ""},
       {position, type, category, title, target, fixed, canDrop},
       {"2", "category", "", ""},
       "absolute",
       "Rock",
       true},
      {{"", "break", "", "", "0", "1"},
       {position, type, title, target, "Break duration in seconds", canDrop},
       {"3", "break", "", "180s"},
       "absolute",
       "",
       true},
      {{"", "MARKER", "soft", "Soft stop", "00:50:00", "0", "1"},
       {position, type, marker, title, target, fixed, canDrop},
       {"4", "marker", "00:50:00", ""},
       "soft",
       "",
       true},
      {{"", "advert_break", "Adverts", "", "", "abc", "1"},
       {position, type, category, title, target, "Advert break duration in seconds", canDrop},
       {"5", "advert_break", "", "180s"},
       "absolute",
       "Adverts",
       true},
  };
  for (const TCase &c : cases) {
    FPrompter.Clear();
    FPrompter.InputAnswers = c.Answers;
    form.BtnAddItem->click();
    const QString what = c.Answers[1];
    EXPECT_EQ(FPrompter.PromptHeads(), c.Prompts) << what.toStdString();
    EXPECT_EQ(FPrompter.Captions, QStringList(c.Prompts.size(), QStringLiteral("Clock Item"))) << what.toStdString();
    EXPECT_EQ(FPrompter.Prefills.mid(0, 2), (QStringList{c.Row[0], "category"})) << what.toStdString();
    EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
    const TClockItemArray &items = form.Model().Items;
    ASSERT_EQ(items.size(), c.Row[0].toInt()) << what.toStdString();
    const TClockItemDef &item = items.last();
    EXPECT_EQ(GridRow(form.GridItems, static_cast<int>(items.size()) - 1).mid(0, 4), c.Row) << what.toStdString();
    EXPECT_EQ(item.MarkerType, c.MarkerType) << what.toStdString();
    EXPECT_EQ(item.Category, c.Category) << what.toStdString();
    EXPECT_EQ(item.CartID, 0) << what.toStdString();
    EXPECT_EQ(item.CanDrop, c.CanDrop) << what.toStdString();
  }
  // The category prompt lists the cart ranges under its first line.
  EXPECT_EQ(FPrompter.Questions[2], category + QStringLiteral("\r\n\r\n") + ListCartRangeChoices());
  EXPECT_EQ(form.Model().Items[0].TargetTimeSec, 300);
  EXPECT_EQ(form.Model().Items[1].TargetTimeSec, -1);

  // Editing shows the item's own values; a floating target shows as an empty prefill.
  form.GridItems->setCurrentCell(1, 0);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"2", "song", "Pop", "0", "", "00:30", "0", "1"};
  form.BtnEditItem->click();
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"2", "category", "Rock", "0", "", "", "0", "1"}));
  const TClockItemDef edited = form.Model().Items[1];
  EXPECT_EQ(edited.ItemType, QStringLiteral("song"));
  EXPECT_EQ(edited.Category, QStringLiteral("Pop"));
  EXPECT_EQ(edited.TargetTimeSec, 30); // "00:30" reads as mm:ss
}

TEST_P(ClockManagerForm, StoreMessagesShowWhileTheListsStay)
{
  TClockManagerForm form;
  const int itemCount = static_cast<int>(form.Model().Items.size());

  FPrompter.YesNoAnswers = {true};
  form.BtnDeleteClock->click();
  EXPECT_EQ(FPrompter.Questions, QStringList{"Delete \"Auto Music\"?"});
  EXPECT_EQ(FPrompter.Captions, QStringList{"Delete Clock"});
  EXPECT_EQ(FPrompter.Errors, QStringList{"At least one clock must remain."});
  EXPECT_EQ(form.Model().Clocks.size(), 1);
  EXPECT_EQ(form.GridClocks->item(0, 0)->text(), QStringLiteral("Auto Music"));

  FPrompter.Clear();
  FPrompter.InputAnswers = {"  ", "", "", "0"};
  form.BtnAddClock->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"Clock name cannot be blank."});
  EXPECT_EQ(form.GridClocks->rowCount(), 1);

  // Goals of the default clock: "Music" is seeded.
  FPrompter.Clear();
  FPrompter.InputAnswers = {" Rock ", "x"};
  form.BtnAddGoal->click();
  EXPECT_EQ(FPrompter.Captions, (QStringList{"Category Goal", "Category Goal"}));
  EXPECT_EQ(FPrompter.PromptHeads(), (QStringList{"Category", "Weight"}));
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "1"}));
  ASSERT_EQ(form.GridGoals->rowCount(), 2);
  EXPECT_EQ(GridRow(form.GridGoals, 1), (QStringList{"Rock", "1"}));

  FPrompter.Clear();
  FPrompter.InputAnswers = {"", "2"};
  form.BtnAddGoal->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"Category goal cannot be blank."});
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Rock", "2"};
  form.BtnAddGoal->click();
  EXPECT_EQ(FPrompter.Errors.size(), 1); // the database refuses a second "Rock"
  EXPECT_EQ(form.Model().Goals.size(), 2);

  form.GridGoals->setCurrentCell(1, 0);
  FPrompter.Clear();
  FPrompter.YesNoAnswers = {false, true};
  form.BtnDeleteGoal->click();
  EXPECT_EQ(form.Model().Goals.size(), 2);
  form.BtnDeleteGoal->click();
  EXPECT_EQ(FPrompter.Questions, QStringList(2, QStringLiteral("Delete the \"Rock\" goal?")));
  EXPECT_EQ(FPrompter.Captions, QStringList(2, QStringLiteral("Delete Goal")));
  EXPECT_EQ(form.Model().Goals.size(), 1);

  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  form.BtnDeleteItem->click();
  EXPECT_EQ(FPrompter.Questions, QStringList{"Delete this clock item?"});
  EXPECT_EQ(FPrompter.Captions, QStringList{"Delete Item"});
  EXPECT_EQ(form.GridItems->rowCount(), itemCount - 1);
  EXPECT_TRUE(FPrompter.Errors.isEmpty());
}

TEST_P(ClockManagerForm, AReloadKeepsTheRowNumberNotTheClock)
{
  TClockManagerForm form;
  const int autoMusic = form.Model().SelectedClockID;
  AddAndSelectClock(form, QStringLiteral("Zulu"));
  const int zulu = form.Model().SelectedClockID;
  EXPECT_EQ(form.Model().Items.size(), 0);

  // Renamed to sort first, the clock leaves row 1 to "Auto Music", whose details now show.
  FPrompter.InputAnswers = {"Alpha", "simple", "", "0"};
  form.BtnEditClock->click();
  EXPECT_EQ(GridRow(form.GridClocks, 0)[0], QStringLiteral("Alpha"));
  EXPECT_EQ(form.GridClocks->currentRow(), 1);
  EXPECT_EQ(form.Model().SelectedClockID, autoMusic);
  EXPECT_GT(form.GridItems->rowCount(), 1);

  // Deleting the clock on the last row moves the selection onto the first row.
  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  form.BtnDeleteClock->click();
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  ASSERT_EQ(form.Model().Clocks.size(), 1);
  EXPECT_EQ(form.GridClocks->currentRow(), 0);
  EXPECT_EQ(form.Model().SelectedClockID, zulu);
}

INSTANTIATE_TEST_SUITE_P(Db, ClockManagerForm, ::testing::Values(deSQLite, deMySQL), DbEngineTestName);

} // namespace
