#pragma once
// Shared by the tests of the advert dialog's model and window: a station with three advert
// carts, a fixed "now", and helpers to write and read requested grids.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAdvertStore.h"
#include "uDateTime.h"
#include "uStationSchema.h"

#include <gtest/gtest.h>

namespace tarvo::test {

inline const TDateTime ADVERT_TEST_NOW = TDateTime::FromParts(2024, 3, 6, 12, 0); // a Wednesday

// A grid text with the given cells set (index = (day - 1) * 24 + hour) and all others empty.
inline QString GridWith(const QList<QPair<int, QString>> &ACells)
{
  QStringList cells(ADVERT_GRID_CELL_COUNT);
  for (const auto &[index, value] : ACells)
    cells[index] = value;
  return cells.join(QLatin1Char(','));
}

inline TAdvertRuleDef StoredRule(int ACartID)
{
  TAdvertRuleDef rule;
  EXPECT_TRUE(TryGetAdvertRule(ACartID, rule));
  return rule;
}

// Adverts are the carts 500-599: 500 "Spot A", 501 "Spot B", 502 "Spot C"; cart 10 is a song.
class TAdvertCartsTest : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureSchedulerSchema();
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO cart_ranges (name, start_id, end_id, default_item_type) VALUES "
                           "('Music', 1, 499, 'song'), ('Adverts', 500, 599, 'advert')"));
    db.Exec(QStringLiteral("INSERT INTO carts (id, title, category, item_type) VALUES (10, 'Song', 'Pop', ''), "
                           "(500, 'Spot A', 'Ads', ''), (501, 'Spot B', 'Ads', ''), (502, 'Spot C', 'Ads', '')"));
    db.Commit();
  }

  QStringList Dump()
  {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }

  TTestPrompter Prompter;
  TFixedClock Clock{ADVERT_TEST_NOW};
  TScopedClock ClockScope{&Clock};
};

} // namespace tarvo::test
