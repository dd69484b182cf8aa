// labels: db mariadb asan
// The show manager's model on SQLite and MariaDB: its rows, the show prompt chain, deletion
// with its question, and the store's refusals leaving the shows as they were.

#include "EditorTestSupport.h"
#include "uClockStore.h"
#include "uShowManager.h"
#include "uShowStore.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Checks how a show becomes the texts of a grid row, then drives the model's add, edit and delete
// actions through a recording TEditorPrompter that answers inputs and yes/no questions from queued
// lists in order. The fixture opens the model with RefreshGrid over a station whose only show is
// "Automation". Each action runs through RunAction, and DumpStation snapshots are compared before
// and after refusals and cancels to prove nothing was stored.
TEST(ShowManagerRows, DefaultClockCellFallsBackToTheKey)
{
  TShowDef show;
  show.Name = QStringLiteral("Late");
  show.Host = QStringLiteral("Ann");
  show.MusicType = QStringLiteral("Chill");
  show.ShowType = QStringLiteral("NON-STOP");
  // A show type of "NON-STOP" is shown as "Non-Stop", and DefaultClockID left at zero shows
  // "(fallback)".
  EXPECT_EQ(TShowManagerModel::ShowRowTexts(show), (QStringList{"Late", "Ann", "Chill", "Non-Stop", "(fallback)"}));
  show.ShowType = QStringLiteral("anything");
  show.DefaultClockID = 7;
  // A clock name of only blanks counts as missing, so ID 7 is shown as "Clock #7". A type other
  // than non-stop, such as "anything", reads "Standard".
  show.DefaultClockName = QStringLiteral("  ");
  EXPECT_EQ(TShowManagerModel::ShowRowTexts(show)[3], QStringLiteral("Standard"));
  EXPECT_EQ(TShowManagerModel::ShowRowTexts(show)[4], QStringLiteral("Clock #7"));
  show.DefaultClockName = QStringLiteral("Drive Clock");
  EXPECT_EQ(TShowManagerModel::ShowRowTexts(show)[4], QStringLiteral("Drive Clock"));

  // Without shows: no selection, so Edit and Delete ask nothing.
  TEditorPrompter prompter;
  TShowManagerModel model;
  // A model that was never refreshed has no rows, so there is no selection.
  EXPECT_EQ(model.SelectedShowIndex(), -1);
  model.EditShow();
  model.DeleteShowClick();
  EXPECT_TRUE(prompter.Questions.isEmpty());
}

class ShowManager : public TStationDbTest {
protected:
  static TShowManagerModel Opened()
  {
    TShowManagerModel model;
    model.RefreshGrid();
    return model;
  }

  // This member records captions, prompts, prefills, messages and errors for the whole test; Clear
  // empties them between steps.
  TEditorPrompter FPrompter;
};

TEST_P(ShowManager, AddEditAndDeleteThroughThePrompts)
{
  TShowManagerModel model = Opened();
  ASSERT_EQ(model.Shows.size(), 1);
  EXPECT_EQ(model.Shows[0].Name, QStringLiteral("Automation"));

  // The padded answers are stored trimmed, the type is read without regard to letter case, and " 0
  // " means the fallback clock.
  FPrompter.InputAnswers = {" Breakfast ", " Ann ", " Pop ", " NON-STOP ", " 0 "};
  RunAction([&] { model.AddShow(); });
  EXPECT_EQ(FPrompter.Captions, QStringList(5, QStringLiteral("Show")));
  EXPECT_EQ(FPrompter.PromptHeads(), (QStringList{"Name", "Host / Presenter", "Music / format note",
                                                  "Type (`standard` or `non-stop`)",
                                                  "Default Clock ID (0 = use fallback)"}));
  // The clock prompt lists the clocks to choose from after a blank line.
  EXPECT_EQ(FPrompter.Questions[4], QStringLiteral("Default Clock ID (0 = use fallback)\r\n\r\n") + ListClockChoices());
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "", "", "standard", "0"}));
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  ASSERT_EQ(model.Shows.size(), 2);
  EXPECT_EQ(TShowManagerModel::ShowRowTexts(model.Shows[1]), (QStringList{"Breakfast", "Ann", "Pop", "Non-Stop", "(fallback)"}));

  TClockArray clocks;
  GetClocks(clocks);
  model.Row = 1;
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Breakfast", "Bob", "Pop", "standard", QString::number(clocks[0].ID)};
  RunAction([&] { model.EditShow(); });
  // Prefills hold the stored values: the type in lower case, and 0 for the fallback clock.
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"Breakfast", "Ann", "Pop", "non-stop", "0"}));
  EXPECT_EQ(TShowManagerModel::ShowRowTexts(model.Shows[1]), (QStringList{"Breakfast", "Bob", "Pop", "Standard", clocks[0].Name}));

  FPrompter.Clear();
  // The first delete is answered No and keeps both shows; the second is answered Yes.
  FPrompter.YesNoAnswers = {false, true};
  RunAction([&] { model.DeleteShowClick(); });
  EXPECT_EQ(model.Shows.size(), 2);
  RunAction([&] { model.DeleteShowClick(); });
  EXPECT_EQ(FPrompter.Questions, QStringList(2, QStringLiteral("Delete \"Breakfast\"?")));
  EXPECT_EQ(FPrompter.Captions, QStringList(2, QStringLiteral("Delete Show")));
  EXPECT_EQ(model.Shows.size(), 1);
  // The current row was the second; the shorter list puts it on the last row.
  EXPECT_EQ(model.Row, 0);
  EXPECT_EQ(model.SelectedShowIndex(), 0);
  EXPECT_TRUE(model.Saved());
}

TEST_P(ShowManager, RefusalsAndCancelLeaveTheShowsAsTheyWere)
{
  TShowManagerModel model = Opened();
  const QStringList before = DumpStation();

  // With "Automation" as the only show, deletion is refused even after a Yes.
  FPrompter.YesNoAnswers = {true};
  RunAction([&] { model.DeleteShowClick(); });
  EXPECT_EQ(FPrompter.Errors, QStringList{"At least one show must remain."});

  FPrompter.Clear();
  FPrompter.InputAnswers = {"Automation", "", "", "standard", "0"};
  RunAction([&] { model.AddShow(); });
  // A reserved name is a message rather than an error, and the chain stops after the Name prompt.
  EXPECT_EQ(FPrompter.Messages, QStringList{AUTOMATION_NAME_RESERVED_MESSAGE});
  EXPECT_EQ(FPrompter.PromptHeads(), QStringList{"Name"});
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Night", "", "", "standard", "999"};
  RunAction([&] { model.AddShow(); });
  EXPECT_EQ(FPrompter.Errors, QStringList{"Clock 999 does not exist."});

  // A null answer at position answered cancels the chain, so exactly answered + 1 questions are
  // asked. With 0, only Name is asked.
  for (int answered = 0; answered < 5; ++answered) {
    FPrompter.Clear();
    FPrompter.InputAnswers = QStringList{"Night", "Host", "Jazz", "standard", "0"}.mid(0, answered);
    FPrompter.InputAnswers << QString();
    RunAction([&] { model.AddShow(); });
    EXPECT_EQ(FPrompter.Questions.size(), answered + 1);
  }
  EXPECT_EQ(DumpStation(), before);
  EXPECT_EQ(model.Shows.size(), 1);
  // Refused and cancelled actions leave the model unsaved.
  EXPECT_FALSE(model.Saved());
}

TARVO_DB_TEST_SUITE(ShowManager);

} // namespace
