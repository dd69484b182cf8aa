// labels: db mariadb asan
// The clock manager's model on SQLite and MariaDB: the prompt chains of clocks, items and
// goals, what each action stores, the store's refusals, and the current rows after a reload.
// Prompts are answered by a test prompter.

#include "EditorTestSupport.h"
#include "uCartRanges.h"
#include "uClockManager.h"
#include "uClockStore.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// This fixture runs each clock-manager test on every engine. It adds helpers that read clocks back
// from the store, not from the model.
class ClockManager : public TStationDbTest {
protected:
  // The clock is found by name among all stored clocks. If it is missing, the test is marked
  // failed and a default clock is returned so the test can go on.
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

  // Opens the model as the dialog does.
  static TClockManagerModel Opened()
  {
    TClockManagerModel model;
    model.RefreshClocks();
    return model;
  }

  // Adds a clock with automatic jingles off and selects its row.
  void AddAndSelectClock(TClockManagerModel &AModel, const QString &AName)
  {
    FPrompter.InputAnswers = {AName, QStringLiteral("simple"), QString("")}; // and No to the jingles
    RunAction([&] { AModel.AddClock(); });
    const TClockArray &clocks = AModel.Clocks;
    // The list is sorted by name, so the new clock's row is found by searching rather than assumed
    // to be last.
    const auto found = std::find_if(clocks.begin(), clocks.end(), [&](const TClockDef &C) { return C.Name == AName; });
    // Selecting the row must load the clock whose ID the store gave it.
    AModel.ClocksSelectCell(static_cast<int>(found - clocks.begin()));
    ASSERT_EQ(AModel.SelectedClockID, StoredClock(AName).ID);
    // Clearing here means the caller's checks see only their own prompts.
    FPrompter.Clear();
  }

  TEditorPrompter FPrompter;
};

TEST_P(ClockManager, AddingAClockWithJinglesOffStopsAfterFourPrompts)
{
  TClockManagerModel model = Opened();
  ASSERT_EQ(model.Clocks.size(), 1); // the default "Auto Music"
  // The fourth typed answer is never used. A No at the jingle switch ends the chain after four
  // prompts.
  FPrompter.InputAnswers = {QStringLiteral(" Late Night "), QStringLiteral("ADVANCED"), QStringLiteral(" Quiet hours "),
                            QStringLiteral("never asked")};
  FPrompter.YesNoAnswers = {false};
  RunAction([&] { model.AddClock(); });

  EXPECT_EQ(FPrompter.PromptHeads(),
            (QStringList{"Name", "Mode (`simple` or `advanced`)", "Description",
                         "Automatically insert jingles?"}));
  EXPECT_EQ(FPrompter.Captions, (QStringList{"Clock", "Clock", "Clock", "Clock Auto Links"}));
  // The mode prefill is "simple" and the jingle switch is prefilled "No".
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "simple", "", "No"}));
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();

  const TClockDef clock = StoredClock(QStringLiteral("Late Night"));
  // "ADVANCED" is stored lower case and the description is trimmed.
  EXPECT_EQ(clock.Mode, QStringLiteral("advanced"));
  EXPECT_EQ(clock.Description, QStringLiteral("Quiet hours"));
  EXPECT_FALSE(clock.AutoLinksEnabled);
  // With jingles off, the jingle settings are stored with their defaults: per_hour, count 0,
  // interval 3 and repeat 20.
  EXPECT_EQ(clock.AutoLinkMode, QStringLiteral("per_hour"));
  EXPECT_EQ(clock.AutoLinkCount, 0);
  EXPECT_EQ(clock.AutoLinkSongInterval, 3);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 20);

  ASSERT_EQ(model.Clocks.size(), 2);
  // In the row, the mode shows capitalized and the jingle cell shows "Off".
  EXPECT_EQ(TClockManagerModel::ClockRowTexts(model.Clocks[1]), (QStringList{"Late Night", "Advanced", "Off", "Quiet hours"}));
  EXPECT_TRUE(model.Saved());
}

TEST_P(ClockManager, JingleChainPerSongsThenPerHourThenOffKeepingTheRest)
{
  TClockManagerModel model = Opened();
  // "SONGS" is read as per_songs. The next answers are an interval of 3, a repeat of 20 minutes
  // and the category "Jingles", and the padding is trimmed.
  FPrompter.InputAnswers = {QStringLiteral("Drive"), QStringLiteral("Simple"), QString(""), QStringLiteral("SONGS"),
                            QStringLiteral("3"), QStringLiteral(" 20 "), QStringLiteral(" Jingles ")};
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.AddClock(); });
  // The jingle prompts are prefilled with the defaults: per_hour, 3, 20 and a blank category.
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "simple", "", "No", "per_hour", "3", "20", ""}));
  // From the jingle switch on, every prompt carries the "Clock Auto Links" caption.
  EXPECT_EQ(FPrompter.Captions.mid(3), QStringList(5, QStringLiteral("Clock Auto Links")));
  ASSERT_EQ(FPrompter.Questions.size(), 8);
  EXPECT_EQ(FPrompter.Questions[4], QStringLiteral("Mode (`per_hour` or `per_songs`)"));
  // A number's prompt names its range on the line under it.
  EXPECT_EQ(FPrompter.Questions[5],
            QStringLiteral("Insert one jingle after how many songs?\r\n(a whole number from 1 to 100)"));
  EXPECT_EQ(FPrompter.Questions[6], QStringLiteral("Do not automatically reuse the same jingle within how many "
                                                   "minutes?\r\n(a whole number from 0 to 1440)"));
  EXPECT_EQ(FPrompter.Questions[7], QStringLiteral("Jingle category / range hint (blank = any jingle)\r\n\r\n") +
                                        ListCartRangeChoices());
  TClockDef clock = StoredClock(QStringLiteral("Drive"));
  EXPECT_TRUE(clock.AutoLinksEnabled);
  EXPECT_EQ(clock.AutoLinkMode, QStringLiteral("per_songs"));
  EXPECT_EQ(clock.AutoLinkSongInterval, 3);
  EXPECT_EQ(clock.AutoLinkCount, 0);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 20);
  EXPECT_EQ(clock.AutoLinkCategory, QStringLiteral("Jingles"));
  // The jingle cell sums up the mode, interval, category and repeat in one line.
  EXPECT_EQ(TClockManagerModel::ClockRowTexts(model.Clocks[1])[2],
            QStringLiteral("Every 3 song(s) from Jingles, repeat 20 min"));

  // "Drive" sorts after "Auto Music", on row 1.
  model.ClocksSelectCell(1);
  FPrompter.Clear();
  // This switches to per hour, with a count of 2, a repeat of 15 and a blank category.
  FPrompter.InputAnswers = {QStringLiteral("Drive"), QStringLiteral("simple"), QString(""),
                            QStringLiteral("PER_HOUR"), QStringLiteral("2"), QStringLiteral("15"), QString("")};
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.EditClock(); });
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"Drive", "simple", "", "Yes", "per_songs", "2", "20", "Jingles"}));
  // The sixth prompt follows the mode just typed, so per hour asks for the count instead of the
  // song interval.
  EXPECT_EQ(FPrompter.PromptHeads()[5], QStringLiteral("Jingles to insert per hour"));
  clock = StoredClock(QStringLiteral("Drive"));
  EXPECT_EQ(clock.AutoLinkMode, QStringLiteral("per_hour"));
  EXPECT_EQ(clock.AutoLinkCount, 2);
  // The song interval of 3 is kept even while per_hour is in use.
  EXPECT_EQ(clock.AutoLinkSongInterval, 3);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 15);
  EXPECT_EQ(clock.AutoLinkCategory, QString());

  // Switched off, the jingle settings stay for a later switch on.
  FPrompter.Clear();
  FPrompter.InputAnswers = {QStringLiteral("Drive"), QStringLiteral("simple"), QString("")};
  FPrompter.YesNoAnswers = {false};
  RunAction([&] { model.EditClock(); });
  // The chain is name, mode, description and the switch; answering No ends it there.
  EXPECT_EQ(FPrompter.Questions.size(), 4);
  clock = StoredClock(QStringLiteral("Drive"));
  EXPECT_FALSE(clock.AutoLinksEnabled);
  // Switching off keeps the count and repeat stored earlier.
  EXPECT_EQ(clock.AutoLinkCount, 2);
  EXPECT_EQ(clock.AutoLinkRepeatMinutes, 15);
}

TEST_P(ClockManager, CancelAtAnyPromptStoresNothing)
{
  TClockManagerModel model = Opened();
  ASSERT_GT(model.Items.size(), 0); // the default clock's starter items
  // The jingles switch, a Yes/No question after the clock's third answer, has no Cancel; an
  // item's can-drop switch comes after its last typed answer.
  struct TChain {
    const char *Name;
    // This is a pointer to a member function. Each pass calls it on the model through the .*
    // operator.
    void (TClockManagerModel::*Action)();
    QStringList Answers; // a full chain
    int SwitchAfter;     // typed answers before the switch; -1: none before the last
  };
  const TChain chains[] = {
      {"add clock", &TClockManagerModel::AddClock, {"New", "simple", "d", "per_hour", "4", "10", "Jingles"}, 3},
      {"edit clock", &TClockManagerModel::EditClock, {"Renamed", "advanced", "d", "per_songs", "2", "5", ""}, 3},
      {"add item", &TClockManagerModel::AddItem, {"1", "song", "Rock", "0", "t", "00:10", "30"}, -1},
      {"edit item", &TClockManagerModel::EditItem, {"2", "news", "News", "0", "t", "", "0"}, -1},
      {"add goal", &TClockManagerModel::AddGoal, {"Jazz", "3"}, -1},
      {"edit goal", &TClockManagerModel::EditGoal, {"Blues", "2"}, -1},
  };
  const QStringList before = DumpStation();
  for (const TChain &chain : chains)
    for (int answered = 0; answered < chain.Answers.size(); ++answered) {
      FPrompter.Clear();
      FPrompter.InputAnswers = chain.Answers.mid(0, answered);
      FPrompter.InputAnswers << QString(); // Cancel
      FPrompter.YesNoAnswers = {true};
      RunAction([&] { (model.*chain.Action)(); });
      // The switch is counted only once the cancelled prompt comes after it.
      const int switches = chain.SwitchAfter >= 0 && answered >= chain.SwitchAfter ? 1 : 0;
      EXPECT_EQ(FPrompter.Questions.size(), answered + 1 + switches) << chain.Name << " cancelled at " << answered;
      EXPECT_TRUE(FPrompter.Errors.isEmpty()) << chain.Name;
    }
  // Across all six chains and every cancel point, nothing reaches the database.
  EXPECT_EQ(DumpStation(), before);
  EXPECT_FALSE(model.Saved());
}

TEST_P(ClockManager, ItemPromptsFollowTheTypedType)
{
  TClockManagerModel model = Opened();
  AddAndSelectClock(model, QStringLiteral("Test"));
  // A clock without items or goals: editing or deleting there does nothing.
  EXPECT_EQ(model.Items.size(), 0);
  EXPECT_EQ(model.SelectedItemIndex(), -1);
  // Two Yes answers are queued, but an empty clock lets no action ask.
  FPrompter.YesNoAnswers = {true, true};
  RunAction([&] {
    model.EditItem();
    model.DeleteItemClick();
    model.EditGoal();
    model.DeleteGoalClick();
  });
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
  const QString canDrop = QStringLiteral("Can drop if the block overruns?");
  struct TCase {
    QStringList Answers;
    QStringList Prompts;
    QStringList Row; // position, type, target, duration cells
    QString MarkerType; // stored empty for other types, read back as "absolute"
    QString Category;
    bool CanDrop;
  };
  // The prompts depend on the type just typed. "cart" asks for a cart ID, "category" and
  // "advert_break" ask for a category hint, and "marker" asks for a marker type. "break" and
  // "advert_break" ask for a duration instead of the fixed override.
  const TCase cases[] = {
      {{"1", "cart", "0", "Top ID", "05:00", "0"},
       {position, type, cart, title, target, fixed, canDrop},
       {"1", "cart", "00:05:00", ""},
       "absolute",
       "",
       false},
      {{"2", "Category", " Rock ", "", "", "0"},
       {position, type, category, title, target, fixed, canDrop},
       {"2", "category", "", ""},
       "absolute",
       "Rock",
       true},
      {{"3", "break", "", "", "180"},
       {position, type, title, target, "Break duration in seconds", canDrop},
       {"3", "break", "", "180s"},
       "absolute",
       "",
       true},
      {{"4", "MARKER", "soft", "Soft stop", "00:50:00", "0"},
       {position, type, marker, title, target, fixed, canDrop},
       {"4", "marker", "00:50:00", ""},
       "soft",
       "",
       true},
      {{" 5 ", "advert_break", "Adverts", "", "", "180"},
       {position, type, category, title, target, "Advert break duration in seconds", canDrop},
       {"5", "advert_break", "", "180s"},
       "absolute",
       "Adverts",
       true},
  };
  for (const TCase &c : cases) {
    FPrompter.Clear();
    FPrompter.InputAnswers = c.Answers;
    FPrompter.YesNoAnswers = {c.CanDrop};
    RunAction([&] { model.AddItem(); });
    const QString what = c.Answers[1];
    EXPECT_EQ(FPrompter.PromptHeads(), c.Prompts) << what.toStdString();
    EXPECT_EQ(FPrompter.Captions, QStringList(c.Prompts.size(), QStringLiteral("Clock Item"))) << what.toStdString();
    // The position prefill is the next position, which is the item count plus one. The type
    // prefill is always "category".
    EXPECT_EQ(FPrompter.Prefills.mid(0, 2), (QStringList{c.Row[0], "category"})) << what.toStdString();
    EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
    // Each add appends one item, so the count matches the typed position, from 1 to 5.
    ASSERT_EQ(model.Items.size(), c.Row[0].toInt()) << what.toStdString();
    const TClockItemDef &item = model.Items.last();
    EXPECT_EQ(TClockManagerModel::ItemRowTexts(item).mid(0, 4), c.Row) << what.toStdString();
    EXPECT_EQ(item.MarkerType, c.MarkerType) << what.toStdString();
    EXPECT_EQ(item.Category, c.Category) << what.toStdString();
    // The cart case typed 0, and every other type stores 0.
    EXPECT_EQ(item.CartID, 0) << what.toStdString();
    EXPECT_EQ(item.CanDrop, c.CanDrop) << what.toStdString();
  }
  // The category prompt lists the cart ranges under its first line.
  EXPECT_EQ(FPrompter.Questions[2], category + QStringLiteral("\r\n\r\n") + ListCartRangeChoices());
  // "05:00" reads as minutes and seconds: 5 × 60 = 300. A blank target is stored as -1, which
  // means floating.
  EXPECT_EQ(model.Items[0].TargetTimeSec, 300);
  EXPECT_EQ(model.Items[1].TargetTimeSec, -1);

  // Editing shows the item's own values; a floating target shows as an empty prefill.
  model.ItemRow = 1;
  FPrompter.Clear();
  FPrompter.InputAnswers = {"2", "song", "Pop", "0", "", "00:30", "0"};
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.EditItem(); });
  // The typed "song" asks for category, cart, title, target and fixed, and each prefill shows the
  // stored value. The stored category is "Rock", the cart "0", the fixed "0" and the can-drop
  // "Yes".
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"2", "category", "Rock", "0", "", "", "0", "Yes"}));
  const TClockItemDef edited = model.Items[1];
  EXPECT_EQ(edited.ItemType, QStringLiteral("song"));
  EXPECT_EQ(edited.Category, QStringLiteral("Pop"));
  EXPECT_EQ(edited.TargetTimeSec, 30); // "00:30" reads as mm:ss
}

TEST_P(ClockManager, AnswersAreReadAsStoredBeforeTheNextPromptIsChosen)
{
  TClockManagerModel model = Opened();
  // "per songs" asks the song interval and stores per_songs.
  FPrompter.InputAnswers = {"Drive", "simple", "", "per songs", "4", "20", ""};
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.AddClock(); });
  // value(5) returns an empty string if fewer prompts were asked, so a shorter chain fails the
  // check instead of indexing out of range.
  EXPECT_EQ(FPrompter.PromptHeads().value(5), QStringLiteral("Insert one jingle after how many songs?"));
  const TClockDef clock = StoredClock(QStringLiteral("Drive"));
  EXPECT_EQ(clock.AutoLinkMode, QStringLiteral("per_songs"));
  EXPECT_EQ(clock.AutoLinkSongInterval, 4);

  // "advert break" asks the category and the break length, and keeps the length typed.
  AddAndSelectClock(model, QStringLiteral("Items"));
  // "advert break" is read as advert_break, which asks for a category and a break duration.
  FPrompter.InputAnswers = {"1", "advert break", "Adverts", "", "", "90"};
  RunAction([&] { model.AddItem(); });
  EXPECT_EQ(FPrompter.PromptHeads().value(2), QStringLiteral("Category / range hint (optional)"));
  EXPECT_EQ(FPrompter.PromptHeads().value(5), QStringLiteral("Advert break duration in seconds"));
  ASSERT_EQ(model.Items.size(), 1);
  EXPECT_EQ(model.Items[0].ItemType, QStringLiteral("advert_break"));
  EXPECT_EQ(model.Items[0].Category, QStringLiteral("Adverts"));
  EXPECT_EQ(model.Items[0].DurationSec, 90);
}

TEST_P(ClockManager, TargetsOutsideTheHourAndImpossibleLengthsAreRefusedAtEntry)
{
  TClockManagerModel model = Opened();
  AddAndSelectClock(model, QStringLiteral("Items"));
  const QStringList before = DumpStation();
  struct TCase {
    const char *Target, *Duration;
    QString Message;
    int Asked; // prompts asked before the refusal
  };
  // "60:00", "1:00:00", "12:75" and "soon" are all refused at the sixth prompt, the target. "-5"
  // and "3601" pass the target and are refused at the seventh prompt, the duration.
  const TCase cases[] = {
      {"60:00", "0", CLOCK_ITEM_TARGET_MESSAGE, 6},    {"1:00:00", "0", CLOCK_ITEM_TARGET_MESSAGE, 6},
      {"12:75", "0", CLOCK_ITEM_TARGET_MESSAGE, 6},    {"soon", "0", CLOCK_ITEM_TARGET_MESSAGE, 6},
      {"", "-5", CLOCK_ITEM_DURATION_MESSAGE, 7},      {"59:59", "3601", CLOCK_ITEM_DURATION_MESSAGE, 7},
  };
  for (const TCase &c : cases) {
    FPrompter.Clear();
    FPrompter.InputAnswers = {"1", "song", "", "0", "t", QString::fromLatin1(c.Target), QString::fromLatin1(c.Duration)};
    RunAction([&] { model.AddItem(); });
    EXPECT_EQ(FPrompter.Messages, QStringList{c.Message}) << c.Target << " " << c.Duration;
    EXPECT_EQ(FPrompter.Questions.size(), c.Asked) << c.Target << " " << c.Duration;
    EXPECT_TRUE(FPrompter.Errors.isEmpty());
  }
  EXPECT_EQ(DumpStation(), before);

  // The bounds themselves are accepted.
  FPrompter.Clear();
  // 59:59 gives 59 × 60 + 59 = 3599, the last second of the hour. A duration of 3600 is the
  // largest accepted.
  FPrompter.InputAnswers = {"1", "song", "", "0", "t", "59:59", "3600"};
  RunAction([&] { model.AddItem(); });
  ASSERT_EQ(model.Items.size(), 1);
  EXPECT_EQ(model.Items[0].TargetTimeSec, 3599);
  EXPECT_EQ(model.Items[0].DurationSec, 3600);
}

TEST_P(ClockManager, StoreRefusalsLeaveTheListsAsTheyWere)
{
  TClockManagerModel model = Opened();
  const qsizetype itemCount = model.Items.size();

  FPrompter.YesNoAnswers = {true};
  // The question is asked first, and then the store refuses to delete the only clock.
  RunAction([&] { model.DeleteClockClick(); });
  EXPECT_EQ(FPrompter.Questions, QStringList{"Delete \"Auto Music\"?"});
  EXPECT_EQ(FPrompter.Captions, QStringList{"Delete Clock"});
  EXPECT_EQ(FPrompter.Errors, QStringList{"At least one clock must remain."});
  ASSERT_EQ(model.Clocks.size(), 1);
  EXPECT_EQ(model.Clocks[0].Name, QStringLiteral("Auto Music"));

  FPrompter.Clear();
  // A name that is blank after trimming is refused at once, before the mode is asked.
  FPrompter.InputAnswers = {"  ", "simple", ""};
  RunAction([&] { model.AddClock(); });
  // Refused right after the name's prompt.
  EXPECT_EQ(FPrompter.Messages, QStringList{"Clock name cannot be blank."});
  EXPECT_EQ(FPrompter.PromptHeads(), QStringList{"Name"});
  EXPECT_EQ(model.Clocks.size(), 1);

  // Goals of the default clock: "Music" is seeded.
  FPrompter.Clear();
  // The padded answers are trimmed, and the weight is prefilled "1".
  FPrompter.InputAnswers = {" Rock ", " 1 "};
  RunAction([&] { model.AddGoal(); });
  EXPECT_EQ(FPrompter.Captions, (QStringList{"Category Goal", "Category Goal"}));
  EXPECT_EQ(FPrompter.PromptHeads(), (QStringList{"Category", "Weight"}));
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "1"}));
  ASSERT_EQ(model.Goals.size(), 2);
  EXPECT_EQ(TClockManagerModel::GoalRowTexts(model.Goals[1]), (QStringList{"Rock", "1"}));

  FPrompter.Clear();
  FPrompter.InputAnswers = {"", "2"};
  RunAction([&] { model.AddGoal(); });
  EXPECT_EQ(FPrompter.Messages, QStringList{"Category goal cannot be blank."});
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Rock", "2"};
  // A duplicate category is refused at its own prompt, so the weight is never asked.
  RunAction([&] { model.AddGoal(); });
  EXPECT_EQ(FPrompter.Messages, QStringList{"This clock already has a goal for the category \"Rock\"."});
  EXPECT_EQ(FPrompter.PromptHeads(), QStringList{"Category"});
  EXPECT_EQ(model.Goals.size(), 2);

  model.GoalRow = 1;
  FPrompter.Clear();
  // The first No keeps the goal and the second Yes deletes it. Both calls ask the same question.
  FPrompter.YesNoAnswers = {false, true};
  RunAction([&] { model.DeleteGoalClick(); });
  EXPECT_EQ(model.Goals.size(), 2);
  RunAction([&] { model.DeleteGoalClick(); });
  EXPECT_EQ(FPrompter.Questions, QStringList(2, QStringLiteral("Delete the \"Rock\" goal?")));
  EXPECT_EQ(FPrompter.Captions, QStringList(2, QStringLiteral("Delete Goal")));
  EXPECT_EQ(model.Goals.size(), 1);

  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  // ItemRow was never set here, and one of the default clock's items is deleted.
  RunAction([&] { model.DeleteItemClick(); });
  EXPECT_EQ(FPrompter.Questions, QStringList{"Delete this clock item?"});
  EXPECT_EQ(FPrompter.Captions, QStringList{"Delete Item"});
  EXPECT_EQ(model.Items.size(), itemCount - 1);
  EXPECT_TRUE(FPrompter.Errors.isEmpty());
}

TEST_P(ClockManager, AReloadKeepsTheRowNumberNotTheClock)
{
  TClockManagerModel model = Opened();
  const int autoMusic = model.SelectedClockID;
  AddAndSelectClock(model, QStringLiteral("Zulu"));
  const int zulu = model.SelectedClockID;
  EXPECT_EQ(model.Items.size(), 0);

  // Renamed to sort first, the clock leaves row 1 to "Auto Music", whose details now show.
  FPrompter.InputAnswers = {"Alpha", "simple", ""};
  RunAction([&] { model.EditClock(); });
  EXPECT_EQ(model.Clocks[0].Name, QStringLiteral("Alpha"));
  // ClockRow stays 1 after the reload, so the selection moves to the clock now on that row.
  EXPECT_EQ(model.ClockRow, 1);
  EXPECT_EQ(model.SelectedClockID, autoMusic);
  EXPECT_GT(model.Items.size(), 0);

  // Deleting the clock on the last row moves the selection onto the first row.
  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  // "Auto Music" is on row 1, the last row. Deleting it leaves only "Alpha", the former "Zulu", on
  // row 0.
  RunAction([&] { model.DeleteClockClick(); });
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  ASSERT_EQ(model.Clocks.size(), 1);
  EXPECT_EQ(model.ClockRow, 0);
  EXPECT_EQ(model.SelectedClockID, zulu);
}

TARVO_DB_TEST_SUITE(ClockManager);

} // namespace
