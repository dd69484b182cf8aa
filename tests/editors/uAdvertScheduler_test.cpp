// labels: db mariadb asan
// The advert dialog's model on SQLite and MariaDB: captions of the list, the rule shown for
// the preselected cart and stored from the editor's values, the hourly capacity check, the
// requested grid's cell actions, presets, and a failed save.

#include "AdvertTestSupport.h"
#include "uAdvertScheduler.h"
#include "uCartStore.h"
#include "uPlayoutSettings.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const TDateTime NOW = ADVERT_TEST_NOW;

class AdvertScheduler : public TAdvertCartsTest {
protected:
  // The model as the dialog opens it.
  static std::unique_ptr<TAdvertSchedulerModel> Make(int ACartID = 0)
  {
    auto model = std::make_unique<TAdvertSchedulerModel>(ACartID);
    model->Initialise();
    return model;
  }
};

} // namespace

TEST(AdvertDialogCaptions, RunPositionAndHourlyCapacity)
{
  TFixedClock clock(NOW);
  TScopedClock scope(&clock);
  const auto rule = [](TDateTime AStart, TDateTime AEnd, bool ARemoved = false) {
    TAdvertRuleDef r;
    r.RunStart = AStart;
    r.RunEnd = AEnd;
    r.Removed = ARemoved;
    return r;
  };
  const TDateTime future = TDateTime::FromParts(2024, 3, 10, 8, 30);
  const TDateTime past = TDateTime::FromParts(2024, 3, 1, 18, 0);
  EXPECT_EQ(RunCaption(rule({}, {})), QStringLiteral("Always"));
  EXPECT_EQ(RunCaption(rule(future, {})), QStringLiteral("Starts 10 Mar 08:30"));
  EXPECT_EQ(RunCaption(rule({}, past)), QStringLiteral("Ended 01 Mar"));
  EXPECT_EQ(RunCaption(rule(past, future)), QStringLiteral("In run"));
  EXPECT_EQ(RunCaption(rule(NOW, {})), QStringLiteral("In run")) << "the start itself is inside the run";
  EXPECT_EQ(RunCaption(rule({}, NOW)), QStringLiteral("In run")) << "so is the end";
  EXPECT_EQ(RunCaption(rule(future, past, true)), QStringLiteral("Removed"));

  const QList<QPair<int, int>> capacities = {{-5, 99}, {0, 99}, {1, 60}, {15, 4}, {20, 3}, {30, 2}, {59, 2}, {60, 1}, {240, 1}};
  for (const auto &[delay, plays] : capacities)
    EXPECT_EQ(HourlyAdvertCapacity(delay), plays) << delay;

  EXPECT_EQ(PositionCaption(QStringLiteral(" First in break")), QStringLiteral("First"));
  EXPECT_EQ(PositionCaption(QStringLiteral("LAST")), QStringLiteral("Last"));
  EXPECT_EQ(PositionCaption(QStringLiteral("middle")), QStringLiteral("Anywhere"));
}

TEST_P(AdvertScheduler, OpensOnThePreselectedCartAndComesBackToItAfterSaveAndRefresh)
{
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 501);
  rule.Advertiser = QStringLiteral("Acme");
  rule.VariationGroup = QStringLiteral("cars");
  rule.RunStart = TDateTime::FromParts(2024, 4, 1, 6, 0);
  SaveAdvertRule(rule);
  {
    // A band letter and a word stored by an older version of the program.
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE advert_rules SET requested_grid = :g WHERE cart_id = 501"),
            {{QStringLiteral(":g"), GridWith({{0, QStringLiteral("B")}, {29, QStringLiteral("yes")}})}});
    db.Commit();
  }

  auto model = Make(501);
  ASSERT_EQ(model->Rules.size(), 3);
  EXPECT_EQ(AdvertListRow(model->Rules[1]),
            (QStringList{"501", "Spot B", "Acme", "cars", "Ads", "Anywhere", "Starts 01 Apr 06:00"}));
  EXPECT_EQ(model->AdvertRow, 1);
  EXPECT_EQ(model->Form.Selected, QStringLiteral("Cart 501  Spot B"));
  EXPECT_EQ(model->Form.Advertiser, QStringLiteral("Acme"));
  EXPECT_EQ(model->Form.VariationGroup, QStringLiteral("cars"));
  EXPECT_EQ(model->CellText(1, 0), QStringLiteral("1")) << "a band letter opens as one play";
  EXPECT_EQ(model->CellText(2, 5), QStringLiteral("1"));

  // Another row shows its own rule; "Save" stores it and returns to the preselected cart.
  model->AdvertSelectCell(0);
  EXPECT_EQ(model->Form.Selected, QStringLiteral("Cart 500  Spot A"));
  EXPECT_EQ(model->Form.Advertiser, QString());
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(model->AdvertRow, 1);
  EXPECT_EQ(model->Form.Selected, QStringLiteral("Cart 501  Spot B"));
  model->AdvertSelectCell(2);
  model->RefreshAdvertList();
  EXPECT_EQ(model->AdvertRow, 1);

  // Saved unchanged, the old cells are stored in the normal form.
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(StoredRule(501).RequestedGrid, GridWith({{0, "1"}, {29, "1"}}));

  // Without a cart, or for a cart that is no advert, the first row is chosen.
  for (int cart : {0, 10}) {
    auto other = Make(cart);
    EXPECT_EQ(other->AdvertRow, 0) << cart;
    EXPECT_EQ(other->Form.Selected, QStringLiteral("Cart 500  Spot A")) << cart;
  }
  EXPECT_EQ(Prompter.Messages, (QStringList{AdvertRuleSavedMessage(StoredRule(500), true),
                                            AdvertRuleSavedMessage(StoredRule(501), true)}));
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertScheduler, SaveStoresTheEditorAndClearsWhatTheDialogDoesNotEdit)
{
  TAdvertiserDef acme{0, QStringLiteral("Acme"), QString()};
  SaveAdvertiser(acme);
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 500);
  rule.BandPlays = {1, 2, 3, 4, 5, 6};
  rule.PlayTargetCount = 7;
  rule.PlayTargetPeriod = ADVERT_TARGET_WEEK;
  rule.AllowSameInBreak = true;
  rule.RunEnd = TDateTime::FromParts(2024, 5, 1, 10, 0);
  SaveAdvertRule(rule);
  SetAutoAdvertPlacementEnabled(true);
  {
    TCartMetaDef tail;
    InitCartMetaDef(tail);
    tail.ID = 42;
    tail.Title = QStringLiteral("Tail");
    SaveCartMeta(tail);
  }

  auto model = Make(500);
  TAdvertRuleFormValues &form = model->Form;
  EXPECT_TRUE(form.AutoPlace);
  EXPECT_TRUE(form.RunEndOn);
  EXPECT_EQ(form.RunStartDate, DateEntryText(NOW.Date())) << "an open start shows today at 00:00";
  EXPECT_EQ(form.RunStartTime, QStringLiteral("00:00"));
  EXPECT_EQ(form.RunEndDate, QStringLiteral("2024-05-01"));
  EXPECT_EQ(form.RunEndTime, QStringLiteral("10:00"));
  form.Advertiser = QStringLiteral("Acme");
  form.VariationGroup = QStringLiteral(" promo ");
  form.CollisionTags = QStringLiteral(" cars ");
  form.PositionIndex = 2;
  form.TailCart = QStringLiteral(" 42 ");
  form.RepeatDelay = QStringLiteral("20");
  form.Removed = true;
  form.RunStartOn = true;
  form.RunStartDate = QStringLiteral(" 2024-03-09 ");
  form.RunStartTime = QStringLiteral("7:15");
  form.RunEndOn = false;
  form.AutoPlace = false;
  model->SetCellText(3, 9, QStringLiteral("3"));
  EXPECT_TRUE(model->SaveAdvertClick());
  ASSERT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join(" | ").toStdString();

  const TAdvertRuleDef saved = StoredRule(500);
  EXPECT_EQ(saved.Advertiser, QStringLiteral("Acme"));
  EXPECT_EQ(saved.VariationGroup, QStringLiteral("promo"));
  EXPECT_EQ(saved.CollisionTags, QStringLiteral("cars"));
  EXPECT_EQ(saved.PositionInBreak, QStringLiteral("last"));
  EXPECT_EQ(saved.TailCartID, 42);
  EXPECT_EQ(saved.RepeatDelayMinutes, 20);
  EXPECT_TRUE(saved.Removed);
  EXPECT_EQ(saved.RunStart, TDateTime::FromParts(2024, 3, 9, 7, 15));
  EXPECT_TRUE(saved.RunEnd.IsZero());
  EXPECT_EQ(saved.RequestedGrid, GridWith({{2 * 24 + 9, "3"}}));
  EXPECT_EQ(saved.BandPlays, TAdvertBandPlays{});
  EXPECT_EQ(saved.PlayTargetCount, 0);
  EXPECT_EQ(saved.PlayTargetPeriod, ADVERT_TARGET_DAY);
  EXPECT_FALSE(saved.AllowSameInBreak);
  EXPECT_FALSE(GetAutoAdvertPlacementEnabled());
  EXPECT_EQ(model->VariationGroupItems.indexOf(QStringLiteral("promo")), 0) << "the groups are reloaded after a save";
  EXPECT_EQ(AdvertListRow(model->Rules[0])[6], QStringLiteral("Removed"));

  // The tail cart and the repeat delay are stored as typed, or refused with a sentence that
  // names what the field takes (a blank, letters, a sign or too many digits are never stored
  // as a default or as no tail cart); the advert as its own tail is refused by the store.
  struct TCase {
    QString Delay;
    QString Tail;
    int WantDelay = 0;
    int WantTail = 0;
    QString Refusal; // set: the save is refused with this sentence
    bool ByStore = false; // the store's refusal, shown as an error of the save
  };
  const QList<TCase> cases = {
      {" 0 ", "+42", 0, 42, ""},
      {"15", " 0 ", 15, 0, ""},
      {"", "0", 0, 0, ADVERT_REPEAT_DELAY_MESSAGE},
      {"x", "0", 0, 0, ADVERT_REPEAT_DELAY_MESSAGE},
      {"-7", "0", 0, 0, ADVERT_REPEAT_DELAY_MESSAGE},
      {"1441", "0", 0, 0, ADVERT_REPEAT_DELAY_MESSAGE},
      {"20", "abc", 0, 0, ADVERT_TAIL_CART_MESSAGE},
      {"20", "", 0, 0, ADVERT_TAIL_CART_MESSAGE},
      {"20", "-1", 0, 0, ADVERT_TAIL_CART_MESSAGE},
      {"20", "99999999999", 0, 0, ADVERT_TAIL_CART_MESSAGE},
      {"20", "500", 0, 0, ADVERT_OWN_TAIL_MESSAGE, true},
  };
  for (const TCase &test : cases) {
    SCOPED_TRACE(testing::Message() << "delay \"" << test.Delay.toStdString() << "\", tail \""
                                    << test.Tail.toStdString() << "\"");
    form.RepeatDelay = test.Delay;
    form.TailCart = test.Tail;
    Prompter.Errors.clear();
    Prompter.Messages.clear();
    const QStringList before = Dump();
    if (test.Refusal.isEmpty()) {
      EXPECT_TRUE(model->SaveAdvertClick()) << Prompter.Errors.join('|').toStdString();
      EXPECT_EQ(StoredRule(500).RepeatDelayMinutes, test.WantDelay);
      EXPECT_EQ(StoredRule(500).TailCartID, test.WantTail);
      EXPECT_EQ(Prompter.Messages, QStringList{AdvertRuleSavedMessage(StoredRule(500), false)});
    } else {
      EXPECT_FALSE(model->SaveAdvertClick());
      if (test.ByStore) {
        EXPECT_EQ(Prompter.Errors, QStringList{QStringLiteral("Could not save advert rules: ") + test.Refusal});
      } else {
        EXPECT_EQ(Prompter.Messages, QStringList{test.Refusal});
        EXPECT_TRUE(Prompter.Errors.isEmpty());
      }
      EXPECT_EQ(Dump(), before);
    }
  }
  EXPECT_EQ(AdvertRuleSavedMessage(StoredRule(500), true),
            QStringLiteral("Saved the advert rule of cart 500 \"") + StoredRule(500).Title +
                QStringLiteral("\". Automatic advert placement is on."));
}

TEST_P(AdvertScheduler, AnHourAskingForMorePlaysThanTheRepeatDelayAllowsStopsTheSave)
{
  auto model = Make(500);
  const QStringList before = Dump();

  model->Form.AutoPlace = false;
  model->Form.RepeatDelay = QStringLiteral("15");
  model->SetCellText(4, 10, QStringLiteral("5"));
  EXPECT_FALSE(model->SaveAdvertClick());
  EXPECT_EQ(Prompter.Messages,
            QStringList{"Thu 10:00 asks for 5 advert play(s), but the 15 minute repeat delay only allows 4 in that hour."});
  EXPECT_EQ(Dump(), before) << "nothing is written, not even the placement switch";

  model->SetCellText(4, 10, QStringLiteral("4"));
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(StoredRule(500).RequestedGrid, GridWith({{3 * 24 + 10, "4"}}));

  // Only the first offending hour of the week is named; no delay allows every count.
  Prompter.Messages.clear();
  model->Form.RepeatDelay = QStringLiteral("60");
  model->SetCellText(7, 23, QStringLiteral("2"));
  model->SetCellText(1, 0, QStringLiteral("99"));
  EXPECT_FALSE(model->SaveAdvertClick());
  EXPECT_EQ(Prompter.Messages,
            QStringList{"Mon 00:00 asks for 99 advert play(s), but the 60 minute repeat delay only allows 1 in that hour."});
  model->Form.RepeatDelay = QStringLiteral("0");
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(Prompter.Messages.size(), 2);
  EXPECT_EQ(Prompter.Messages.last(), AdvertRuleSavedMessage(StoredRule(500), false));
  EXPECT_EQ(StoredRule(500).RequestedGrid, GridWith({{0, "99"}, {3 * 24 + 10, "4"}, {6 * 24 + 23, "2"}}));
}

TEST_P(AdvertScheduler, CellActionsEditTheRequestedGrid)
{
  auto model = Make(500);
  // Wednesday 07:00: five left presses, then a right press.
  for (int i = 0; i < 5; ++i)
    model->RequestedGridMouseDown(3, 7, false);
  EXPECT_EQ(model->CellText(3, 7), QStringLiteral("5"));
  model->RequestedGridMouseDown(3, 7, true);
  EXPECT_EQ(model->CellText(3, 7), QString());
  model->SetCellText(1, 0, QStringLiteral("98"));
  model->RequestedGridMouseDown(1, 0, false);
  model->RequestedGridMouseDown(1, 0, false);
  EXPECT_EQ(model->CellText(1, 0), QStringLiteral("99"));
  // Presses outside the week do nothing.
  model->RequestedGridMouseDown(0, 5, false);
  model->RequestedGridMouseDown(8, 5, false);
  model->RequestedGridMouseDown(1, 24, false);

  // "Add 1 Selected" over Mon-Tue 00-01 and a press count on what the cells hold: a cell typed
  // as no play count ("abc", "+5", "150") is refused by "Add 1 Selected" with its sentence and
  // no cell changes, and a press on it asks whether to clear it (No keeps it, Yes clears it);
  // a mark the grid takes as allowed is one play; 99 stays.
  const auto block = [&model] {
    return QStringList{model->CellText(1, 0), model->CellText(1, 1), model->CellText(2, 0), model->CellText(2, 1)};
  };
  model->SetCellText(2, 1, QStringLiteral("3"));
  for (const char *typed : {"abc", "+5", "150"}) {
    SCOPED_TRACE(typed);
    const QString refusal =
        QStringLiteral("The plays asked for Mon 01:00 must be a whole number from 1 to 99, X for one play, or left empty.");
    Prompter.Messages.clear();
    Prompter.Questions.clear();
    model->SetCellText(1, 1, QString::fromLatin1(typed));
    model->SetCellsClick({TRequestedCellRange{1, 2, 0, 1}});
    Prompter.YesNoAnswers = {false};
    model->RequestedGridMouseDown(1, 1, false);
    EXPECT_EQ(Prompter.Messages, QStringList{refusal});
    EXPECT_EQ(Prompter.Questions, QStringList{refusal + QStringLiteral("\r\n\r\nClear this cell?")});
    EXPECT_EQ(block(), (QStringList{"99", QString::fromLatin1(typed), "", "3"}));
    Prompter.YesNoAnswers = {true};
    model->RequestedGridMouseDown(1, 1, false);
    EXPECT_EQ(block(), (QStringList{"99", "", "", "3"}));
  }
  Prompter.Messages.clear();
  model->SetCellText(1, 1, QStringLiteral("x"));
  model->SetCellsClick({TRequestedCellRange{1, 2, 0, 1}});
  EXPECT_EQ(block(), (QStringList{"99", "2", "1", "4"}));
  // Typed cells are stored as typed when the rule is saved.
  model->SetCellText(5, 12, QStringLiteral(" 7 "));
  model->SetCellText(5, 14, QStringLiteral(""));
  model->Form.RepeatDelay = QStringLiteral("0");
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(StoredRule(500).RequestedGrid,
            GridWith({{0, "99"}, {1, "2"}, {24, "1"}, {25, "4"}, {4 * 24 + 12, "7"}}));

  model->ClearCellsClick({TRequestedCellRange{1, 7, 0, 23}});
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(StoredRule(500).RequestedGrid, EmptyAdvertRequestedGrid());
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertScheduler, WithoutAdvertCartsNothingIsSelectedAndSaveSaysWhyItDoesNothing)
{
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM carts WHERE id >= 500"));
    db.Commit();
  }
  auto model = Make(500);
  EXPECT_TRUE(model->Rules.isEmpty());
  EXPECT_EQ(model->Form.Selected, QStringLiteral("No advert carts found"));
  EXPECT_EQ(model->SelectedAdvertIndex(), -1);
  const QStringList before = Dump();
  model->SetCellText(1, 0, QStringLiteral("2"));
  EXPECT_FALSE(model->SaveAdvertClick());
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(Prompter.Messages, QStringList{"There is no advert cart to save a rule for. Set a cart's item type to Advert "
                                           "in the cart editor first."});
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_P(AdvertScheduler, PresetsAreSavedUnderTheirNameLoadedAndDeleted)
{
  const auto presetGrid = [](const QString &AName) {
    TAdvertPresetArray presets;
    GetAdvertPresets(presets);
    for (const TAdvertPresetDef &preset : presets)
      if (preset.Name == AName)
        return preset.RequestedGrid;
    return QStringLiteral("<none>");
  };
  const auto selectPreset = [](TAdvertSchedulerModel &AModel, const QString &AName) {
    for (int i = 0; i < AModel.Presets.size(); ++i)
      if (AModel.Presets[i].Name == AName)
        AModel.PresetRow = i;
  };
  auto model = Make(500);
  EXPECT_TRUE(model->Presets.isEmpty());
  // Without a preset, "Load" and "Delete" say why they do nothing.
  model->LoadPresetClick();
  model->DeletePresetClick();
  EXPECT_EQ(Prompter.Messages, QStringList(2, "There are no presets yet. Save the grid as one with \"Save\"."));
  Prompter.Messages.clear();
  model->SetCellText(1, 8, QStringLiteral("2"));
  Prompter.InputAnswers << QStringLiteral("  Weekday ");
  model->SavePresetClick();
  EXPECT_EQ(Prompter.Questions, QStringList{"Preset name"});
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), GridWith({{8, "2"}}));
  ASSERT_EQ(model->SelectedPresetIndex(), 0);
  EXPECT_EQ(model->Presets[0].Name, QStringLiteral("Weekday"));

  // A new name makes a new preset; the selected one keeps its grid.
  model->SetCellText(7, 20, QStringLiteral("1"));
  Prompter.InputAnswers << QStringLiteral("Weekend");
  model->SavePresetClick();
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), GridWith({{8, "2"}}));
  EXPECT_EQ(presetGrid(QStringLiteral("Weekend")), GridWith({{8, "2"}, {6 * 24 + 20, "1"}}));
  // The name of another preset, or of one in another letter case, replaces that preset only
  // after a question: No stores nothing, Yes replaces the grid (and the name's letter case).
  model->SetCellText(1, 8, QString());
  const QStringList beforeReplace = Dump();
  Prompter.Questions.clear();
  Prompter.InputAnswers << QStringLiteral("WEEKEND") << QStringLiteral("Weekend");
  Prompter.YesNoAnswers << false << false;
  model->SavePresetClick();
  selectPreset(*model, QStringLiteral("Weekday"));
  model->SavePresetClick();
  EXPECT_EQ(Prompter.Questions,
            (QStringList{"Preset name", "A preset named \"Weekend\" already exists. Replace it with this grid and rename it "
                                        "\"WEEKEND\"?",
                         "Preset name", "A preset named \"Weekend\" already exists. Replace it with this grid?"}));
  EXPECT_EQ(Dump(), beforeReplace);
  Prompter.InputAnswers << QStringLiteral("WEEKEND");
  Prompter.YesNoAnswers << true;
  model->SavePresetClick();
  EXPECT_EQ(presetGrid(QStringLiteral("WEEKEND")), GridWith({{6 * 24 + 20, "1"}}));
  ASSERT_EQ(model->Presets.size(), 2);
  // The selected preset saved under its own name is simply stored.
  selectPreset(*model, QStringLiteral("WEEKEND"));
  Prompter.Questions.clear();
  Prompter.InputAnswers << QStringLiteral("WEEKEND");
  model->SetCellText(7, 21, QStringLiteral("1"));
  model->SavePresetClick();
  EXPECT_EQ(Prompter.Questions, QStringList{"Preset name"});
  EXPECT_EQ(presetGrid(QStringLiteral("WEEKEND")), GridWith({{6 * 24 + 20, "1"}, {6 * 24 + 21, "1"}}));
  // Cancel and a blank name store nothing.
  Prompter.InputAnswers << QString() << QStringLiteral("   ");
  model->SavePresetClick();
  model->SavePresetClick();
  EXPECT_EQ(Prompter.Errors, QStringList{"Could not save preset: Preset name cannot be blank."});
  EXPECT_EQ(model->Presets.size(), 2);

  // "Load" fills the grid only: the rule is written by "Save".
  selectPreset(*model, QStringLiteral("Weekday"));
  model->LoadPresetClick();
  EXPECT_EQ(model->CellText(1, 8), QStringLiteral("2"));
  EXPECT_EQ(model->CellText(7, 20), QString());
  EXPECT_EQ(StoredRule(500).RequestedGrid, EmptyAdvertRequestedGrid());

  Prompter.Questions.clear();
  Prompter.YesNoAnswers << false << true;
  model->DeletePresetClick();
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), GridWith({{8, "2"}}));
  model->DeletePresetClick();
  EXPECT_EQ(Prompter.Questions, (QStringList{"Delete \"Weekday\"?", "Delete \"Weekday\"?"}));
  EXPECT_EQ(presetGrid(QStringLiteral("Weekday")), QStringLiteral("<none>"));
  EXPECT_EQ(model->Presets.size(), 1);

  // Every letter's case is one name, not only ASCII's (MySQL's key folds them all): "ÉTÉ"
  // replaces "Été" after the question, never a second preset or a refusal in the driver's words.
  Prompter.Questions.clear();
  Prompter.Errors.clear();
  Prompter.InputAnswers << QStringLiteral("Été") << QStringLiteral("ÉTÉ");
  Prompter.YesNoAnswers << true;
  model->SavePresetClick();
  model->SavePresetClick();
  EXPECT_EQ(Prompter.Questions,
            (QStringList{"Preset name", "Preset name",
                         "A preset named \"Été\" already exists. Replace it with this grid and rename it \"ÉTÉ\"?"}));
  EXPECT_EQ(model->Presets.size(), 2);
  EXPECT_EQ(presetGrid(QStringLiteral("Été")), QStringLiteral("<none>"));
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join('\n').toStdString();
}

TEST_P(AdvertScheduler, AFailedSaveShowsTheErrorAndKeepsTheList)
{
  SetAutoAdvertPlacementEnabled(true);
  auto model = Make(501);
  {
    // The cart goes while the dialog is open: its rule can no longer be stored.
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM carts WHERE id = 501"));
    db.Commit();
  }
  model->Form.AutoPlace = false;
  EXPECT_FALSE(model->SaveAdvertClick());
  ASSERT_EQ(Prompter.Errors.size(), 1);
  EXPECT_EQ(Prompter.Errors[0],
            QStringLiteral("The advert rule was not saved: the station database refused it (the details are in the log)."));
  EXPECT_EQ(model->Rules.size(), 3) << "the list is not reloaded after a failure";
  EXPECT_TRUE(GetAutoAdvertPlacementEnabled()) << "a refused rule leaves the switch as it was";
}

TEST_P(AdvertScheduler, RefusedValuesGiveASentenceAndStoreNothing)
{
  SetAutoAdvertPlacementEnabled(true);
  auto model = Make(500);
  const QStringList before = Dump();
  const QString tooLong(256, QLatin1Char('x'));
  struct TCase {
    const char *What;
    std::function<void(TAdvertRuleFormValues &)> Set;
    QString Message;
  };
  const TCase cases[] = {
      {"end before start",
       [](TAdvertRuleFormValues &AForm) {
         AForm.RunStartOn = AForm.RunEndOn = true;
         AForm.RunStartDate = QStringLiteral("2024-05-02");
         AForm.RunEndDate = QStringLiteral("2024-05-01");
       },
       ADVERT_RUN_ENDS_BEFORE_START_MESSAGE},
      {"missing tail", [](TAdvertRuleFormValues &AForm) { AForm.TailCart = QStringLiteral("4242"); },
       QStringLiteral("Tail cart 4242 does not exist.")},
      {"long tags", [&](TAdvertRuleFormValues &AForm) { AForm.CollisionTags = tooLong; },
       QStringLiteral("The collision tags can be at most 255 characters long.")},
      {"long group", [&](TAdvertRuleFormValues &AForm) { AForm.VariationGroup = tooLong; },
       QStringLiteral("A variation group can be at most 255 characters long.")},
  };
  for (const TCase &c : cases) {
    Prompter.Errors.clear();
    model->LoadSelectedRule();
    c.Set(model->Form);
    model->Form.AutoPlace = false;
    EXPECT_FALSE(model->SaveAdvertClick()) << c.What;
    EXPECT_EQ(Prompter.Errors, QStringList{QStringLiteral("Could not save advert rules: ") + c.Message}) << c.What;
    EXPECT_EQ(Dump(), before) << c.What << ": nothing stored, not even the placement switch";
  }
  // An end on the start's own moment is a run of one instant, not a reversed one.
  model->LoadSelectedRule();
  model->Form.RunStartOn = model->Form.RunEndOn = true;
  model->Form.RunStartDate = model->Form.RunEndDate = QStringLiteral("2024-05-02");
  model->Form.RunStartTime = model->Form.RunEndTime = QStringLiteral("06:00");
  EXPECT_TRUE(model->SaveAdvertClick());
}

// A run limit's date and time and every requested cell are read as typed: what is no real
// date, no time of day or no number of plays from 1 to 99 is refused with a sentence naming
// the field, and nothing is stored (not even the placement switch). An unticked limit is not
// read at all.
TEST_P(AdvertScheduler, TypedRunLimitsAndRequestedCellsAreTakenAsTypedOrRefused)
{
  SetAutoAdvertPlacementEnabled(true);
  auto model = Make(500);
  const QStringList before = Dump();
  const QString startDate = QStringLiteral("The run's start date must be a real date written yyyy-mm-dd, like 2026-03-31.");
  const QString endTime =
      QStringLiteral("The run's end time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  const QString tuesday =
      QStringLiteral("The plays asked for Tue 03:00 must be a whole number from 1 to 99, X for one play, or left empty.");
  struct TCase {
    const char *Typed;
    std::function<void(TAdvertRuleFormValues &, const QString &)> Set;
    QString Refusal;
  };
  const auto startOn = [](TAdvertRuleFormValues &AForm, const QString &AText) {
    AForm.RunStartOn = true;
    AForm.RunStartDate = AText;
  };
  const auto endOn = [](TAdvertRuleFormValues &AForm, const QString &AText) {
    AForm.RunEndOn = true;
    AForm.RunEndTime = AText;
  };
  const auto cell = [](TAdvertRuleFormValues &AForm, const QString &AText) { AForm.Cells[AdvertCellIndex(2, 3)] = AText; };
  const TCase cases[] = {
      {"2024-02-30", startOn, startDate}, {"20240301", startOn, startDate}, {"01/03/2024", startOn, startDate},
      {"", startOn, startDate},           {"25:61", endOn, endTime},        {"0100", endOn, endTime},
      {"24:00", endOn, endTime},          {"abc", cell, tuesday},           {"150", cell, tuesday},
      {"-3", cell, tuesday},              {"0", cell, tuesday},             {"xx", cell, tuesday},
      {"G", cell, tuesday},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Typed);
    Prompter.Messages.clear();
    model->LoadSelectedRule();
    c.Set(model->Form, QString::fromUtf8(c.Typed));
    model->Form.AutoPlace = false;
    EXPECT_FALSE(model->SaveAdvertClick());
    EXPECT_EQ(Prompter.Messages, QStringList{c.Refusal});
    EXPECT_TRUE(Prompter.Errors.isEmpty());
    EXPECT_EQ(Dump(), before);
  }
  // A limit left unticked is not read; a ticked one is stored as typed.
  model->LoadSelectedRule();
  model->Form.RunStartDate = QStringLiteral("never read");
  model->Form.RunEndOn = true;
  model->Form.RunEndDate = QStringLiteral("2024-12-31");
  model->Form.RunEndTime = QStringLiteral("18:30");
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_TRUE(StoredRule(500).RunStart.IsZero());
  EXPECT_EQ(StoredRule(500).RunEnd, TDateTime::FromParts(2024, 12, 31, 18, 30));
  // A mark the grid has always taken for "allowed" is one play.
  for (const char *mark : {"x", " On ", "b"}) {
    SCOPED_TRACE(mark);
    model->Form.Cells[AdvertCellIndex(2, 3)] = QString::fromLatin1(mark);
    EXPECT_TRUE(model->SaveAdvertClick());
    QStringList cells;
    SplitAdvertRequestedGrid(StoredRule(500).RequestedGrid, &cells);
    EXPECT_EQ(cells.at(AdvertCellIndex(2, 3)), QStringLiteral("1"));
  }
  // A preset is a requested grid too: it is not saved from a cell that does not read.
  Prompter.Messages.clear();
  model->Form.Cells[AdvertCellIndex(2, 3)] = QStringLiteral("lots");
  Prompter.InputAnswers << QStringLiteral("Anything");
  model->SavePresetClick();
  EXPECT_EQ(Prompter.Messages, QStringList{tuesday});
  EXPECT_TRUE(model->Presets.isEmpty());
}

TEST_P(AdvertScheduler, AnAdvertiserRenamedInTheManagerStaysOnTheRule)
{
  TAdvertiserDef acme{0, QStringLiteral("Acme"), QString()};
  SaveAdvertiser(acme);
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, 500);
  rule.Advertiser = QStringLiteral("Acme");
  SaveAdvertRule(rule);
  SaveAdvertRule([] {
    TAdvertRuleDef other;
    InitAdvertRuleDef(other, 501);
    other.Advertiser = QStringLiteral("Acme");
    return other;
  }());

  auto model = Make(500);
  ASSERT_EQ(model->Form.Advertiser, QStringLiteral("Acme"));
  // What "Manage" does: the advertisers dialog renames, then the list is read again.
  acme.Name = QStringLiteral("Acme Group");
  SaveAdvertiser(acme);
  model->RefreshAdvertiserList();
  EXPECT_EQ(model->Form.Advertiser, QStringLiteral("Acme Group"));
  EXPECT_EQ(AdvertListRow(model->Rules[1])[2], QStringLiteral("Acme Group")) << "the other rows follow too";
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(StoredRule(500).Advertiser, QStringLiteral("Acme Group"));
  model->AdvertSelectCell(1);
  EXPECT_EQ(model->Form.Advertiser, QStringLiteral("Acme Group"));
  EXPECT_TRUE(model->SaveAdvertClick());
  EXPECT_EQ(StoredRule(501).Advertiser, QStringLiteral("Acme Group"));
}

TARVO_DB_TEST_SUITE(AdvertScheduler);
