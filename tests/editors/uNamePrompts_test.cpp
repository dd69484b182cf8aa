// labels: db mariadb
// Every prompt chain that asks for a record's name, on SQLite and MariaDB: a name another
// record holds in any letter case, and a name or text longer than its column, is refused with
// its sentence right after its own prompt, before the next question, and nothing is stored.
// A name that differs from a stored one only in its accents is another name on both engines.

#include "EditorTestSupport.h"
#include "uAdvertiserManager.h"
#include "uCartRangeManager.h"
#include "uClockManager.h"
#include "uClockStore.h"
#include "uShowManager.h"
#include "uShowStore.h"
#include "uAdvertStore.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class NamePrompts : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped())
      return;
    EnsureDefaultClockData(); // the clock "Auto Music" with its goal "Music", the range "Music"
    TAdvertiserDef advertiser{0, QStringLiteral("\u00C9t\u00E9 Ads"), QString()};
    SaveAdvertiser(advertiser);
    TShowDef show;
    show.Name = QStringLiteral("Morning");
    SaveShow(show);
    TClockArray clocks;
    GetClocks(clocks);
    ClockID = clocks.first().ID;
  }

  // Each chain with the answer to its name prompt (a chain of one prompt after it: the next
  // question shows whether the name was let through).
  struct TChain {
    const char *What;
    std::function<void()> Add;
    QString NamePrompt, NextPrompt;
  };
  QList<TChain> Chains()
  {
    return {
        {"cart range", [] { TCartRangeManagerModel().AddRange(); }, "Range name", "Start cart ID"},
        {"advertiser", [] { TAdvertiserManagerModel().AddClick(); }, "Advertiser name", "Notes"},
        {"clock", [] { TClockManagerModel().AddClock(); }, "Name", "Mode (`simple` or `advanced`)"},
        {"show", [] { TShowManagerModel().AddShow(); }, "Name", "Host / Presenter"},
        {"goal of one clock", [this] { AddGoal(); }, "Category", "Weight"},
    };
  }

  void AddGoal() const
  {
    TClockManagerModel model;
    model.RefreshClocks();
    model.SelectedClockID = ClockID;
    model.AddGoal();
  }

  int ClockID = 0;
  TEditorPrompter FPrompter;
};

} // namespace

TEST_P(NamePrompts, ATakenOrTooLongNameIsRefusedBeforeTheNextPrompt)
{
  struct TAnswer {
    const char *What;
    QString Name;
    QStringList Refusals; // per chain, in the order of Chains(); empty: taken as typed
  };
  const QString tooLong(256, QLatin1Char('n'));
  const QList<TAnswer> answers = {
      // The refusal names the record as it is stored, which is what the user will find.
      {"taken in another letter case", QString(),
       {"A cart range named \"Music\" already exists.", "An advertiser named \"\u00C9t\u00E9 Ads\" already exists.",
        "A clock named \"Auto Music\" already exists.", "A show named \"Morning\" already exists.",
        "This clock already has a goal for the category \"Music\"."}},
      {"longer than its column", tooLong,
       {"A range name can be at most 255 characters long.", "An advertiser name can be at most 255 characters long.",
        "A clock name can be at most 255 characters long.", "A show name can be at most 255 characters long.",
        "A goal's category can be at most 255 characters long."}},
      {"another name only by its accents", QString(), {}},
  };
  const QStringList taken = {"MUSIC", "\u00C9T\u00C9 ADS", "AUTO MUSIC", "MORNING", "MUSIC"};
  const QStringList accents = {"M\u00FAsic", "Ete Ads", "Auto M\u00FAsic", "M\u00F3rning", "M\u00FAsic"};
  const QList<TChain> chains = Chains();
  for (int a = 0; a < answers.size(); ++a)
    for (int c = 0; c < chains.size(); ++c) {
      const TAnswer &answer = answers[a];
      SCOPED_TRACE(std::string(answer.What) + ", " + chains[c].What);
      const QStringList before = DumpStation();
      FPrompter.Clear();
      const QString name = a == 0 ? taken[c] : a == 1 ? answer.Name : accents[c];
      FPrompter.InputAnswers = {name, QString()}; // then Cancel at the next prompt
      RunAction(chains[c].Add);
      if (answer.Refusals.isEmpty()) {
        EXPECT_EQ(FPrompter.PromptHeads(), (QStringList{chains[c].NamePrompt, chains[c].NextPrompt}));
        EXPECT_TRUE(FPrompter.Messages.isEmpty()) << FPrompter.Messages.join('\n').toStdString();
      } else {
        EXPECT_EQ(FPrompter.PromptHeads(), QStringList{chains[c].NamePrompt});
        EXPECT_EQ(FPrompter.Messages, QStringList{answer.Refusals[c]});
      }
      EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
      EXPECT_EQ(DumpStation(), before);
    }
}

TEST_P(NamePrompts, ANameThatDiffersOnlyByItsAccentsIsStoredAsANewRecord)
{
  FPrompter.InputAnswers = {"Ete Ads", "notes"};
  RunAction([] { TAdvertiserManagerModel().AddClick(); });
  FPrompter.InputAnswers = {"Jazz", "3"};
  RunAction([this] { AddGoal(); });
  FPrompter.InputAnswers = {"J\u00E1zz", "2"};
  RunAction([this] { AddGoal(); });
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  EXPECT_TRUE(FPrompter.Messages.isEmpty()) << FPrompter.Messages.join('\n').toStdString();
  TAdvertiserArray advertisers;
  GetAdvertisers(advertisers);
  QStringList names;
  for (const TAdvertiserDef &advertiser : advertisers)
    names << advertiser.Name;
  names.sort();
  EXPECT_EQ(names, (QStringList{"Ete Ads", "\u00C9t\u00E9 Ads"}));
  TClockGoalArray goals;
  GetClockGoals(ClockID, goals);
  EXPECT_EQ(goals.size(), 3);
}

TARVO_DB_TEST_SUITE(NamePrompts);
