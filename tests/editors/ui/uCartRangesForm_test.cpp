// labels: gui db mariadb asan
// The "Manage Cart Ranges" dialog, offscreen, on SQLite and MariaDB: its rows, the range
// prompt chain with its defaults and fallbacks, deletion, and the store's refusals shown
// while the list stays.

#include "EditorTestSupport.h"
#include "uCartRangesForm.h"
#include "uEditorWidgets.h"
#include "uStationSchema.h"

#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

TEST(CartRangeRows, CaptionsAndStretchCells)
{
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
  EXPECT_EQ(TCartRangeManagerModel::RangeRowTexts(range),
            (QStringList{"Links", "110001 - 120000", "Voice Link", "Links", "Off", "6%"}));
  range.AllowTimeStretch = true;
  EXPECT_EQ(TCartRangeManagerModel::RangeRowTexts(range)[4], QStringLiteral("4%"));
}

class CartRangesForm : public TStationDbTest {
protected:
  TEditorPrompter FPrompter;
};

TEST_P(CartRangesForm, AddOffersTheDefaultsAndUnreadableNumbersFallBack)
{
  EnsureDefaultClockData(); // the console seeds the default ranges before any dialog opens
  TCartRangesForm form;
  const int seeded = form.Grid->rowCount();
  ASSERT_EQ(seeded, 5);
  // The name column is the grid's fixed column.
  EXPECT_EQ(form.Grid->item(0, 0)->background().color(), QColor::fromRgb(EDITOR_GRID_FIXED_COLOR));

  FPrompter.InputAnswers = {" Specials ", "200001", "x", "JINGLE", " Sweepers ", "yes", "", "-"};
  form.BtnAdd->click();
  EXPECT_EQ(FPrompter.Captions, QStringList(8, QStringLiteral("Cart Range")));
  EXPECT_EQ(FPrompter.PromptHeads(),
            (QStringList{"Range name", "Start cart ID", "End cart ID",
                         "Default item type (`song`, `jingle`, `link`, `advert`, `news`, `media`)",
                         "Default category (optional)", "Allow time stretch for this range? (1=yes, 0=no)",
                         "Maximum stretch % (slower / longer)", "Maximum shrink % (faster / shorter)"}));
  // The end is offered from the start just typed.
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"", "1", "200001", "song", "", "0", "3", "5"}));
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('\n').toStdString();
  ASSERT_EQ(form.Grid->rowCount(), seeded + 1);
  EXPECT_EQ(GridRow(form.Grid, seeded), (QStringList{"Specials", "200001 - 200001", "Jingle", "Sweepers", "Off", "5%"}));
  const TCartRangeDef stored = form.Model().Ranges.last();
  EXPECT_EQ(stored.DefaultItemType, QStringLiteral("jingle"));
  EXPECT_EQ(stored.MaxStretchPct, 3);
  EXPECT_FALSE(stored.AllowTimeStretch);

  // Editing offers the stored values; a double click is the same as "Edit Range".
  form.Grid->setCurrentCell(seeded, 0);
  FPrompter.Clear();
  FPrompter.InputAnswers = {"Specials", "200001", "200500", "jingle", "Sweepers", "2", "8", "9"};
  Q_EMIT form.Grid->cellDoubleClicked(seeded, 1);
  EXPECT_EQ(FPrompter.Prefills, (QStringList{"Specials", "200001", "200001", "jingle", "Sweepers", "0", "3", "5"}));
  EXPECT_EQ(GridRow(form.Grid, seeded), (QStringList{"Specials", "200001 - 200500", "Jingle", "Sweepers", "8%", "9%"}));

  FPrompter.Clear();
  FPrompter.YesNoAnswers = {true};
  form.BtnDelete->click();
  EXPECT_EQ(FPrompter.Questions, QStringList{"Delete \"Specials\"?"});
  EXPECT_EQ(FPrompter.Captions, QStringList{"Delete Range"});
  EXPECT_EQ(form.Grid->rowCount(), seeded);
  EXPECT_TRUE(form.Model().Saved());
}

TEST_P(CartRangesForm, RefusalsAndCancelLeaveTheRangesAsTheyWere)
{
  TCartRangesForm form;
  // No ranges yet: one empty row, and Edit and Delete ask nothing.
  ASSERT_EQ(form.Grid->rowCount(), 1);
  EXPECT_EQ(GridRow(form.Grid, 0), QStringList(6, QString()));
  FPrompter.YesNoAnswers = {true};
  form.BtnEdit->click();
  form.BtnDelete->click();
  EXPECT_TRUE(FPrompter.Questions.isEmpty());

  EnsureDefaultClockData();
  form.RefreshGrid();
  FPrompter.Clear();
  const QStringList before = DumpStation();
  const QList<QStringList> rowsBefore = ListRowTexts(form.Model().Ranges, &TCartRangeManagerModel::RangeRowTexts);

  FPrompter.InputAnswers = {"Overlap", "50", "60", "song", "", "1", "3", "5"};
  form.BtnAdd->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"Cart ranges cannot overlap."});

  const QStringList full = {"New", "300001", "300100", "song", "", "1", "3", "5"};
  for (int answered = 0; answered < full.size(); ++answered) {
    FPrompter.Clear();
    FPrompter.InputAnswers = full.mid(0, answered);
    FPrompter.InputAnswers << QString();
    form.BtnAdd->click();
    EXPECT_EQ(FPrompter.Questions.size(), answered + 1);
  }
  EXPECT_EQ(DumpStation(), before);
  EXPECT_EQ(ListRowTexts(form.Model().Ranges, &TCartRangeManagerModel::RangeRowTexts), rowsBefore);
  for (int row = 0; row < rowsBefore.size(); ++row)
    EXPECT_EQ(GridRow(form.Grid, row), rowsBefore[row]);
  EXPECT_FALSE(form.Model().Saved());
}

INSTANTIATE_TEST_SUITE_P(Db, CartRangesForm, ::testing::Values(deSQLite, deMySQL), DbEngineTestName);

} // namespace
