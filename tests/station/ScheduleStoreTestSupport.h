#pragma once
// Small helpers of the clock and show store tests: counting rows, day-log rows that name
// clocks and shows, and checking the sentence an operation raises.

#include "StationDbFixture.h"
#include "uDatabaseConfig.h"
#include "uErrors.h"

#include <gtest/gtest.h>

namespace tarvo::test {

inline int CountRows(const QString &ASQL, const TSqlParams &AParams = {})
{
  TDbConnection db = OpenConfiguredDatabase();
  return QuerySingleInt(db, ASQL, AParams);
}

// One day-log row naming a show, a clock and a clock item (0 = none); returns its key.
inline int InsertDayLogRow(int AShowID, int AClockID, int AClockItemID)
{
  TDbConnection db = OpenConfiguredDatabase();
  db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, item_type, show_id, show_name, "
                         "clock_id, clock_name, source_clock_item_id) VALUES ('2026-03-02 10:00:00', 180, "
                         "'category', :show_id, 'Show text', :clock_id, 'Clock text', :item_id)"),
          {{QStringLiteral(":show_id"), KeyOrNull(AShowID)},
           {QStringLiteral(":clock_id"), KeyOrNull(AClockID)},
           {QStringLiteral(":item_id"), KeyOrNull(AClockItemID)}});
  const int id = GetInsertID(db);
  db.Commit();
  return id;
}

// The message of the ETarvoError that AAction raises, or "(nothing raised)".
template <typename TAction> QString RaisedMessage(TAction AAction)
{
  try {
    AAction();
  } catch (const EDatabaseError &E) {
    return QStringLiteral("(database error) ") + E.Message();
  } catch (const ETarvoError &E) {
    return E.Message();
  }
  return QStringLiteral("(nothing raised)");
}

} // namespace tarvo::test
