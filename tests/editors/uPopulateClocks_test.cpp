// labels: unit asan
// The log generation dialog's model: the proposed range, the refusal of an empty or reversed
// range, the refresh day it returns, and a failed build passed through.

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
  return TDateTime::FromParts(2026, 12, 12, AHour, AMinute, ASecond);
}

TEST(PopulateClocksModel, ProposesTheRestOfTheDayFromTheWholeHour)
{
  const TPopulateClocksModel model(Sat(14, 37, 25));
  EXPECT_EQ(model.From(), Sat(14));
  EXPECT_EQ(model.To(), Sat(23, 59));
  const TPopulateClocksModel lastHour(Sat(23, 59, 30));
  EXPECT_EQ(lastHour.From(), Sat(23));
  EXPECT_TRUE(lastHour.RangeIsValid());
}

TEST(PopulateClocksModel, BuildsOnlyARangeThatEndsAfterItStarts)
{
  struct TCase {
    const char *Name;
    TDateTime From, To;
    bool Built;
  };
  const TCase cases[] = {
      {"equal", Sat(10), Sat(10), false},
      {"one second later", Sat(10), Sat(10, 0, 1), true},
      {"reversed by the time", Sat(10, 30), Sat(10, 29, 59), false},
      {"reversed by the date", Sat(10), Sat(11).AddDays(-1), false},
      {"across midnight", Sat(22, 15), Sat(1).AddDays(1), true},
  };
  for (const TCase &c : cases) {
    TTestPrompter prompter;
    TPopulateClocksModel model(Sat(8));
    model.FromDate = c.From.Date();
    model.FromTime = c.From.Time();
    model.ToDate = c.To.Date();
    model.ToTime = c.To.Time();
    QList<QPair<TDateTime, TDateTime>> runs;
    EXPECT_EQ(model.Generate([&](const TDateTime &AFrom, const TDateTime &ATo) { runs.append({AFrom, ATo}); }),
              c.Built)
        << c.Name;
    if (c.Built) {
      EXPECT_EQ(runs, (QList<QPair<TDateTime, TDateTime>>{{c.From, c.To}})) << c.Name;
      EXPECT_EQ(model.RefreshDate(), c.From.DateOnly()) << c.Name; // that day at midnight
      EXPECT_TRUE(prompter.Messages.isEmpty()) << c.Name;
    } else {
      EXPECT_TRUE(runs.isEmpty()) << c.Name;
      EXPECT_TRUE(model.RefreshDate().IsZero()) << c.Name;
      EXPECT_EQ(prompter.Messages, QStringList{QStringLiteral("\"To\" must be later than \"From\".")}) << c.Name;
    }
  }
}

TEST(PopulateClocksModel, AFailedBuildPassesThroughWithoutARefreshDay)
{
  TPopulateClocksModel model(Sat(14, 5));
  const auto fail = [](const TDateTime &, const TDateTime &) { throw EDatabaseError(QStringLiteral("gone")); };
  EXPECT_THROW(model.Generate(fail), EDatabaseError);
  EXPECT_TRUE(model.RefreshDate().IsZero());
}

} // namespace
