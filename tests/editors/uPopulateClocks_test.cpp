// labels: unit asan
// The log generation dialog's model: the proposed range (from the next whole hour), the
// refusal of an empty or reversed range, the question before rebuilding the hour on air, the
// build's summary shown, the refresh day it returns, and a failed build passed through.

#include "TestPrompter.h"
#include "uErrors.h"
#include "uPopulateClocks.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Saturday 12 December 2026.
TDateTime Sat(int AHour, int AMinute = 0, int ASecond = 0)
{
  // Every test date falls on this one Saturday, and neighbouring days come from AddDays, so
  // Sat(0).AddDays(1) is the midnight that starts the following Sunday.
  return TDateTime::FromParts(2026, 12, 12, AHour, AMinute, ASecond);
}

// A build that put rows into AHours hours.
TScheduleBuildSummary Built(int AHours)
{
  TScheduleBuildSummary summary;
  summary.HoursRequested = AHours;
  summary.HoursBuilt = AHours;
  // Twenty rows per hour keeps the row count easy to check: Built(2) reports 40 rows, which is the
  // figure in the summary sentence that the range test expects.
  summary.RowsWritten = 20 * AHours;
  return summary;
}

namespace {

// The fields of the range as a person types them.
void TypeRange(TPopulateClocksModel &AModel, const TDateTime &AFrom, const TDateTime &ATo)
{
  AModel.FromDate = DateEntryText(AFrom.Date());
  // Milliseconds of the day are truncated to whole seconds before TimeEntryText, so Sat(10, 29,
  // 59) passes 37799.
  AModel.FromTime = TimeEntryText(int(AFrom.MSecsOfDay() / 1000));
  AModel.ToDate = DateEntryText(ATo.Date());
  AModel.ToTime = TimeEntryText(int(ATo.MSecsOfDay() / 1000));
}

} // namespace

TEST(PopulateClocksModel, ProposesTheRestOfTheDayFromTheNextWholeHour)
{
  // The hour on air is not proposed.
  const TPopulateClocksModel model(Sat(14, 37, 25));
  // At 14:37:25 the next whole hour is 15:00:00, and the range runs to 23:59:00 on the same day.
  EXPECT_EQ((QStringList{model.FromDate, model.FromTime, model.ToDate, model.ToTime}),
            (QStringList{"2026-12-12", "15:00:00", "2026-12-12", "23:59:00"}));
  // At 23:59:30 the next whole hour is midnight, so both ends of the proposal move to the
  // following day.
  const TPopulateClocksModel lastHour(Sat(23, 59, 30));
  TDateTime from, to;
  ASSERT_TRUE(lastHour.ReadRange(from, to));
  EXPECT_EQ(from, Sat(0).AddDays(1));
  EXPECT_EQ(to, Sat(23, 59).AddDays(1));
}

// The four fields keep what was typed and are read only when it is a date or a time of day:
// 25:61:00 or 010000 is refused with a sentence naming the field, and nothing is built.
TEST(PopulateClocksModel, ATypedDateOrTimeThatIsNoneIsRefusedWithASentence)
{
  // The four refusals differ only in the field they name, and each refused case expects exactly
  // one of them.
  const QString fromTime =
      QStringLiteral("The From time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  const QString toTime = QStringLiteral("The To time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  const QString fromDate = QStringLiteral("The From date must be a real date written yyyy-mm-dd, like 2026-03-31.");
  const QString toDate = QStringLiteral("The To date must be a real date written yyyy-mm-dd, like 2026-03-31.");
  TFixedClock clock(Sat(8).AddDays(-30)); // no range here touches the hour on air
  TScopedClock clockScope(&clock);
  const struct {
    // A pointer to member picks which text field a case overwrites. The other three fields keep
    // the proposal made from Sat(2), which is 03:00:00 to 23:59:00 that day, so a good To value
    // like 09:05 still ends after From.
    QString TPopulateClocksModel::*Field;
    const char *Typed;
    QString Refusal; // empty: read as ATo below
    TDateTime Read;
  } cases[] = {
      {&TPopulateClocksModel::FromTime, "25:61:00", fromTime, {}},
      {&TPopulateClocksModel::FromTime, "010000", fromTime, {}},
      {&TPopulateClocksModel::FromTime, "24:00", fromTime, {}},
      {&TPopulateClocksModel::FromTime, "9:5", fromTime, {}},
      {&TPopulateClocksModel::FromTime, "", fromTime, {}},
      {&TPopulateClocksModel::ToTime, "23:60", toTime, {}},
      {&TPopulateClocksModel::ToTime, "12:00:00 pm", toTime, {}},
      {&TPopulateClocksModel::FromDate, "2026-13-01", fromDate, {}},
      {&TPopulateClocksModel::FromDate, "12/12/2026", fromDate, {}},
      {&TPopulateClocksModel::ToDate, "2026-02-29", toDate, {}},
      {&TPopulateClocksModel::ToDate, "", toDate, {}},
      {&TPopulateClocksModel::ToTime, " 9:05 ", {}, Sat(9, 5)},
      {&TPopulateClocksModel::ToTime, "23:59:59", {}, Sat(23, 59, 59)},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    // A fresh prompter for each case means Messages holds only this case's refusal.
    TTestPrompter prompter;
    TPopulateClocksModel model(Sat(2));
    model.*c.Field = QString::fromUtf8(c.Typed);
    int runs = 0;
    // Generate is given the build as a function, and runs counts its calls to show that a refused
    // field never reaches the build.
    const bool built = model.Generate([&](const TDateTime &, const TDateTime &) {
      ++runs;
      return Built(1);
    });
    TDateTime from, to;
    if (c.Refusal.isEmpty()) {
      // Spaces around the text and missing seconds are accepted, so " 9:05 " reads as 09:05:00 on
      // the proposed day.
      EXPECT_TRUE(model.ReadRange(from, to));
      EXPECT_EQ(to, c.Read);
      EXPECT_TRUE(built);
    } else {
      EXPECT_FALSE(built);
      EXPECT_EQ(runs, 0);
      EXPECT_EQ(prompter.Messages, QStringList{c.Refusal});
      // A refusal leaves no refresh day set.
      EXPECT_TRUE(model.RefreshDate().IsZero());
    }
  }
}

TEST(PopulateClocksModel, BuildsOnlyARangeThatEndsAfterItStarts)
{
  struct TCase {
    const char *Name;
    TDateTime From, To;
    bool Built;
  };
  // The comparison is strict: equal ends are refused and one second later is built. "Reversed by
  // the date" is Friday 11:00, which is earlier than Saturday 10:00 even though its hour is later,
  // so the date and the time are compared together.
  const TCase cases[] = {
      {"equal", Sat(10), Sat(10), false},
      {"one second later", Sat(10), Sat(10, 0, 1), true},
      {"reversed by the time", Sat(10, 30), Sat(10, 29, 59), false},
      {"reversed by the date", Sat(10), Sat(11).AddDays(-1), false},
      {"across midnight", Sat(22, 15), Sat(1).AddDays(1), true},
  };
  TFixedClock clock(Sat(8).AddDays(-30)); // no range here touches the hour on air
  TScopedClock clockScope(&clock);
  for (const TCase &c : cases) {
    TTestPrompter prompter;
    // The constructor's proposal is replaced entirely by the typed range.
    TPopulateClocksModel model(Sat(8));
    TypeRange(model, c.From, c.To);
    QList<QPair<TDateTime, TDateTime>> runs;
    EXPECT_EQ(model.Generate([&](const TDateTime &AFrom, const TDateTime &ATo) {
      runs.append({AFrom, ATo});
      return Built(2);
    }),
              c.Built)
        << c.Name;
    if (c.Built) {
      // The build is called exactly once, with the typed range unchanged.
      EXPECT_EQ(runs, (QList<QPair<TDateTime, TDateTime>>{{c.From, c.To}})) << c.Name;
      EXPECT_EQ(model.RefreshDate(), c.From.DateOnly()) << c.Name; // that day at midnight
      // Built(2) supplies 2 of 2 hours and 40 rows, which appear in this sentence.
      EXPECT_EQ(prompter.Messages, QStringList{QStringLiteral("Built 2 of 2 hours (40 rows).")}) << c.Name;
      EXPECT_TRUE(prompter.Questions.isEmpty()) << c.Name;
    } else {
      EXPECT_TRUE(runs.isEmpty()) << c.Name;
      EXPECT_TRUE(model.RefreshDate().IsZero()) << c.Name;
      // Every refused case gets this one sentence, whether the range is equal or reversed.
      EXPECT_EQ(prompter.Messages, QStringList{QStringLiteral("\"To\" must be later than \"From\".")}) << c.Name;
    }
  }
}

TEST(PopulateClocksModel, AFailedBuildPassesThroughWithoutARefreshDay)
{
  TPopulateClocksModel model(Sat(14, 5));
  // The return type is spelled out because the body only throws and so cannot deduce one.
  const auto fail = [](const TDateTime &, const TDateTime &) -> TScheduleBuildSummary {
    throw EDatabaseError(QStringLiteral("gone"));
  };
  // The exception leaves Generate as it is, rather than becoming a message, and no refresh day is
  // set.
  EXPECT_THROW(model.Generate(fail), EDatabaseError);
  EXPECT_TRUE(model.RefreshDate().IsZero());
}

TEST(PopulateClocksModel, AsksBeforeRebuildingTheHourOnAir)
{
  // At 14:20 the hour on air is 14:00 to 15:00, and a range overlapping that span triggers the
  // question.
  TFixedClock clock(Sat(14, 20));
  TScopedClock clockScope(&clock);
  const QString question = QStringLiteral("The range includes the hour now on air (14:00). Rebuilding it replaces what "
                                          "is playing. Rebuild it anyway?");
  struct TCase {
    const char *Name;
    TDateTime From, To;
    bool Asked;
    bool Answer;
    bool Built;
  };
  // A range ending exactly at 14:00, or starting at 15:00, only touches the hour on air and is
  // built without asking. A start of 14:59:59 or an end of 14:00:01 overlaps it.
  const TCase cases[] = {
      {"from an earlier hour, answered no", Sat(13, 30), Sat(16), true, false, false},
      {"from an earlier hour, answered yes", Sat(13, 30), Sat(16), true, true, true},
      {"from within the hour on air", Sat(14, 59, 59), Sat(16), true, false, false},
      {"ending one second into it", Sat(12), Sat(14, 0, 1), true, false, false},
      {"ending when it begins", Sat(12), Sat(14), false, false, true},
      {"from the next hour", Sat(15), Sat(16), false, false, true},
  };
  for (const TCase &c : cases) {
    TTestPrompter prompter;
    // One answer is queued per case; cases that are never asked leave it unused.
    prompter.YesNoAnswers << c.Answer;
    TPopulateClocksModel model(Sat(14, 20));
    TypeRange(model, c.From, c.To);
    int runs = 0;
    EXPECT_EQ(model.Generate([&](const TDateTime &, const TDateTime &) {
      ++runs;
      return Built(1);
    }),
              c.Built)
        << c.Name;
    EXPECT_EQ(prompter.Questions, c.Asked ? QStringList{question} : QStringList()) << c.Name;
    EXPECT_EQ(runs, c.Built ? 1 : 0) << c.Name;
    // A refresh day is set exactly when the build ran.
    EXPECT_EQ(model.RefreshDate().IsZero(), !c.Built) << c.Name;
  }
}

TEST(PopulateClocksModel, ABuildThatBuiltNothingSaysWhyAndIsNoSuccess)
{
  TFixedClock clock(Sat(8));
  TScopedClock clockScope(&clock);
  TTestPrompter prompter;
  TPopulateClocksModel model(Sat(8));
  TScheduleBuildSummary nothing;
  // Fifteen hours were requested, but a non-empty NothingBuilt makes the result a failure, and its
  // text is the only message shown.
  nothing.HoursRequested = 15;
  nothing.NothingBuilt = QStringLiteral("Nothing was built: no cart may be scheduled.");
  EXPECT_FALSE(model.Generate([&](const TDateTime &, const TDateTime &) { return nothing; }));
  EXPECT_EQ(prompter.Messages, QStringList{nothing.NothingBuilt});
  EXPECT_TRUE(model.RefreshDate().IsZero());

  // A build whose every hour came out empty kept the old rows: it names the hours and why,
  // and the day is not shown again.
  TScheduleBuildSummary allEmpty;
  allEmpty.HoursRequested = 1;
  allEmpty.NothingBuilt = QStringLiteral("Nothing was built: no hour found anything to place. The old log was kept.");
  allEmpty.EmptyHours = {QStringLiteral("2026-12-12 09:00 (clock \"Hour\" found nothing to place)")};
  prompter.Messages.clear();
  EXPECT_FALSE(model.Generate([&](const TDateTime &, const TDateTime &) { return allEmpty; }));
  // The empty hours follow the NothingBuilt sentence after a "Left empty:" line, each indented by
  // two spaces.
  EXPECT_EQ(prompter.Messages, QStringList{allEmpty.NothingBuilt + QStringLiteral("\nLeft empty:\n  ") +
                                           allEmpty.EmptyHours.first()});
  EXPECT_TRUE(model.RefreshDate().IsZero());

  // Hours left empty are named with their reason.
  TScheduleBuildSummary someEmpty = Built(1);
  someEmpty.HoursRequested = 2;
  someEmpty.EmptyHours = {QStringLiteral("2026-12-12 10:00 (no clock)")};
  // Some hours left empty do not undo success as long as one hour was built.
  EXPECT_TRUE(model.Generate([&](const TDateTime &, const TDateTime &) { return someEmpty; }));
  // Index 1 is used because Messages was cleared only before the previous Generate, whose message
  // stays at index 0.
  EXPECT_EQ(prompter.Messages.value(1),
            QStringLiteral("Built 1 of 2 hours (20 rows).\nLeft empty:\n  2026-12-12 10:00 (no clock)"));
}

} // namespace
