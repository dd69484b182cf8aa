// labels: db mariadb asan
// The cart range manager's model on SQLite and MariaDB: its rows, the range prompt chain
// with its defaults and bounds, deletion, and the store's refusals leaving the list as it
// was.

#include "EditorTestSupport.h"
#include "uCartRangeManager.h"
#include "uStationSchema.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Runs once, with no database and no engine parameter. It checks the caption for each item type
// and the six cells of a range row.
TEST(CartRangeRows, CaptionsAndStretchCells)
{
  // The table expects the lookup to ignore case, since "JINGLE" and "jingle" give the same
  // caption. An empty type reads as "Song", the same as "song".
  const std::pair<const char *, const char *> captions[] = {
      {"link", "Voice Link"}, {"JINGLE", "Jingle"}, {"News", "News"},
      {"advert", "Advert"},   {"Media", "Media"},   {"song", "Song"},  {"", "Song"},
  };
  for (const auto &[type, caption] : captions)
    EXPECT_EQ(ItemTypeCaptionLocal(QString::fromUtf8(type)), QString::fromUtf8(caption)) << type;

  TCartRangeDef range;
  range.Name = QStringLiteral("Links");
  range.StartID = 110001;
  range.EndID = 120000;
  range.DefaultItemType = QStringLiteral("link");
  range.DefaultCategory = QStringLiteral("Links");
  range.AllowTimeStretch = false;
  range.MaxStretchPct = 4;
  range.MaxShrinkPct = 6;
  // A row's cells are name, "start - end", type caption, category, stretch and shrink. With
  // stretch off, the stretch cell reads "Off" even though MaxStretchPct holds 4. The shrink cell
  // always shows its percentage.
  EXPECT_EQ(TCartRangeManagerModel::RangeRowTexts(range),
            (QStringList{"Links", "110001 - 120000", "Voice Link", "Links", "Off", "6%"}));
  range.AllowTimeStretch = true;
  // Once stretch is switched on, cell 4 shows the stored 4 instead of "Off".
  EXPECT_EQ(TCartRangeManagerModel::RangeRowTexts(range)[4], QStringLiteral("4%"));
}

// The fixture runs each test on every engine. FPrompter answers prompts from its queued
// InputAnswers and YesNoAnswers. It records the captions, prefills, questions, messages and errors
// it sees.
class CartRangeManager : public TStationDbTest {
protected:
  TEditorPrompter FPrompter;
};

TEST_P(CartRangeManager, AddOffersTheDefaults)
{
  EnsureDefaultClockData(); // the console seeds the default ranges before any dialog opens
  TCartRangeManagerModel model;
  model.RefreshGrid();
  const qsizetype seeded = model.Ranges.size();
  // Later tests rely on exactly these five seeded rows. Row 1 is "Adverts" and row 2 is "News".
  ASSERT_EQ(seeded, 5);

  // The answers are the name, start, end, type, category, stretch and shrink, in that order. The
  // stretch switch is the Yes/No asked between category and stretch, so eight prompts are asked in
  // all. Padding is trimmed and "JINGLE" is stored lower case.
  FPrompter.InputAnswers = {" Specials ", "200001", "200001", "JINGLE", " Sweepers ", "3", " 5 "};
  FPrompter.YesNoAnswers = {false};
  RunAction([&] { model.AddRange(); });
  EXPECT_EQ(FPrompter.Captions, QStringList(8, QStringLiteral("Cart Range")));
  EXPECT_EQ(FPrompter.PromptHeads(),
            (QStringList{"Range name", "Start cart ID", "End cart ID",
                         "Default item type (`song`, `jingle`, `link`, `advert`, `news`, `media`)",
                         "Default category (optional)", "Allow time stretch for this range?",
                         "Maximum stretch % (slower / longer)", "Maximum shrink % (faster / shorter)"}));
  // The end is offered from the start just typed.
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "1", "200001", "song", "", "No", "3", "5"}));
  // Each number's prompt names its range on the line under it.
  EXPECT_EQ(FPrompter.Questions[2], QStringLiteral("End cart ID\r\n(a whole number from 200001 to 9999999)"));
  // The stretch percentage is still asked when the switch is answered No.
  EXPECT_EQ(FPrompter.Questions[6], QStringLiteral("Maximum stretch % (slower / longer)\r\n(a whole number from 0 to 50)"));
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  // A refused answer would leave no new range, so the size is checked before reading last().
  ASSERT_EQ(model.Ranges.size(), seeded + 1);
  const TCartRangeDef stored = model.Ranges.last();
  // The stretch cell reads "Off" because the switch was No. MaxStretchPct still keeps the typed 3.
  EXPECT_EQ(TCartRangeManagerModel::RangeRowTexts(stored),
            (QStringList{"Specials", "200001 - 200001", "Jingle", "Sweepers", "Off", "5%"}));
  EXPECT_EQ(stored.DefaultItemType, QStringLiteral("jingle"));
  EXPECT_EQ(stored.MaxStretchPct, 3);
  EXPECT_FALSE(stored.AllowTimeStretch);

  // Editing offers the stored values.
  model.Row = static_cast<int>(seeded);
  FPrompter.Clear();
  // The end rises to 200500, the switch turns on, and stretch and shrink become 8 and 9.
  FPrompter.InputAnswers = {"Specials", "200001", "200500", "jingle", "Sweepers", "8", "9"};
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.EditRange(); });
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  // Every prefill is the stored value. This includes the end 200001, the "No" of the switch, and
  // the 3 and 5 kept while stretch was off.
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"Specials", "200001", "200001", "jingle", "Sweepers", "No", "3", "5"}));
  EXPECT_EQ(TCartRangeManagerModel::RangeRowTexts(model.Ranges.last()),
            (QStringList{"Specials", "200001 - 200500", "Jingle", "Sweepers", "8%", "9%"}));

  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  // Row still selects the edited range, so this deletes "Specials".
  RunAction([&] { model.DeleteRangeClick(); });
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  EXPECT_EQ(FPrompter.Questions, QStringList{"Delete \"Specials\"?"});
  EXPECT_EQ(FPrompter.Captions, QStringList{"Delete Range"});
  EXPECT_EQ(model.Ranges.size(), seeded);
  // Saved() turns true once an action has stored a change. The refusal tests expect false.
  EXPECT_TRUE(model.Saved());
}

TEST_P(CartRangeManager, RefusalsAndCancelLeaveTheRangesAsTheyWere)
{
  TCartRangeManagerModel model;
  model.RefreshGrid();
  // No ranges yet: nothing selected, and Edit and Delete ask nothing.
  EXPECT_EQ(model.SelectedRangeIndex(), -1);
  FPrompter.YesNoAnswers = {true};
  // With no rows, neither action asks anything, so the queued Yes stays unused.
  RunAction([&] {
    model.EditRange();
    model.DeleteRangeClick();
  });
  EXPECT_TRUE(FPrompter.Questions.isEmpty());

  EnsureDefaultClockData();
  model.RefreshGrid();
  FPrompter.Clear();
  // The station dump and a copy of the rows are taken here. After every refused and cancelled
  // attempt, both must still match.
  const QStringList before = DumpStation();
  const TCartRangeArray rangesBefore = model.Ranges;

  // The store refuses 50 to 60 as overlapping a seeded range. Store refusals land in Errors,
  // unlike entry refusals, which land in Messages.
  FPrompter.InputAnswers = {"Overlap", "50", "60", "song", "", "3", "5"};
  RunAction([&] { model.AddRange(); });
  EXPECT_EQ(FPrompter.Errors, QStringList{"Cart ranges cannot overlap."});

  // The stretch switch, a Yes/No question, comes after the fifth answer and has no Cancel.
  const QStringList full = {"New", "300001", "300100", "song", "", "3", "5"};
  // Each pass gives the first "answered" answers and then cancels. For example, answered = 5 asks
  // five typed prompts, then the switch, then the cancelled stretch: 5 + 1 + 1 = 7 questions.
  for (int answered = 0; answered < full.size(); ++answered) {
    FPrompter.Clear();
    FPrompter.InputAnswers = full.mid(0, answered);
    FPrompter.InputAnswers << QString();
    FPrompter.YesNoAnswers = {true};
    RunAction([&] { model.AddRange(); });
    EXPECT_EQ(FPrompter.Questions.size(), answered + 1 + (answered >= 5 ? 1 : 0));
  }
  // A cancel at any point must leave the database untouched.
  EXPECT_EQ(DumpStation(), before);
  EXPECT_EQ(model.Ranges.size(), rangesBefore.size());
  for (qsizetype i = 0; i < rangesBefore.size(); ++i)
    EXPECT_EQ(TCartRangeManagerModel::RangeRowTexts(model.Ranges[i]),
              TCartRangeManagerModel::RangeRowTexts(rangesBefore[i]));
  // Saved() stays false because nothing was stored.
  EXPECT_FALSE(model.Saved());
}

TEST_P(CartRangeManager, NumbersOutsideTheirBoundsAreRefusedAsTheyAreTyped)
{
  EnsureDefaultClockData();
  TCartRangeManagerModel model;
  model.RefreshGrid();
  const QStringList before = DumpStation();
  // Each case lists its answers up to and including the refused one. The message is the one that
  // refusal must show.
  const struct {
    QStringList Answers;
    QString Message;
  } cases[] = {
      {{"New", "0"}, "The start cart ID must be a whole number from 1 to 9999999."},
      {{"New", "10000000"}, "The start cart ID must be a whole number from 1 to 9999999."},
      {{"New", "300001", "99999999999999999999999"}, "The end cart ID must be a whole number from 300001 to 9999999."},
      {{"New", "300001", "300100", "song", "", "100000"},
       "The maximum stretch in per cent must be a whole number from 0 to 50."},
      {{"New", "300001", "300100", "song", "", "3", "100"},
       "The maximum shrink in per cent must be a whole number from 0 to 50."},
      {{"New", "300001", "300100", "song", "", "-1"},
       "The maximum stretch in per cent must be a whole number from 0 to 50."},
  };
  for (const auto &c : cases) {
    FPrompter.Clear();
    FPrompter.InputAnswers = c.Answers;
    // These two extra answers would finish the chain if a refusal failed to stop it.
    FPrompter.InputAnswers << QStringLiteral("5") << QStringLiteral("5"); // never asked
    FPrompter.YesNoAnswers = {true};
    RunAction([&] { model.AddRange(); });
    EXPECT_EQ(FPrompter.Messages, QStringList{c.Message}) << c.Answers.join('/').toStdString();
    // The chain stops at the refused answer; the stretch switch was asked after the fifth.
    EXPECT_EQ(FPrompter.Questions.size(), c.Answers.size() + (c.Answers.size() > 5 ? 1 : 0));
  }
  // Refusals at entry store nothing.
  EXPECT_EQ(DumpStation(), before);
  EXPECT_FALSE(model.Saved());
}

TEST_P(CartRangeManager, DeletingARangeInUseSaysWhatItHoldsAndAsksFirst)
{
  EnsureDefaultClockData();
  {
    // The braces close the connection once the rows are committed, before the model reads them.
    TDbConnection db = OpenConfiguredDatabase();
    // Carts 100001 and 100002 lie inside the Adverts range, and cart 5 does not. The single advert
    // rule points at 100002.
    db.Exec(QStringLiteral("INSERT INTO carts (id, title) VALUES (100001, 'Spot A'), (100002, 'Spot B'), (5, 'Song')"));
    db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id) VALUES (100002)"));
    db.Commit();
  }
  TCartRangeManagerModel model;
  model.RefreshGrid();
  model.Row = 1; // "Adverts" 100001-105000
  FPrompter.YesNoAnswers = {false};
  RunAction([&] { model.DeleteRangeClick(); });
  ASSERT_EQ(FPrompter.Questions.size(), 1);
  // The counts come from the carts and rules inside the range, here 2 and 1. The plain question
  // follows after a blank line.
  EXPECT_EQ(FPrompter.Questions[0],
            QStringLiteral("The range \"Adverts\" holds 2 cart(s) and 1 advert rule(s). They keep their numbers and "
                           "data, but no longer show on the cart wall.\r\n\r\nDelete \"Adverts\"?"));
  // Answering No keeps all five ranges.
  EXPECT_EQ(model.Ranges.size(), 5) << "No deletes nothing";
  // An empty range is asked the plain question.
  model.Row = 2; // "News"
  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.DeleteRangeClick(); });
  EXPECT_EQ(FPrompter.Questions, QStringList{"Delete \"News\"?"});
  // Answering Yes deletes the empty "News" range, leaving four.
  EXPECT_EQ(model.Ranges.size(), 4);
}

TARVO_DB_TEST_SUITE(CartRangeManager);

} // namespace
