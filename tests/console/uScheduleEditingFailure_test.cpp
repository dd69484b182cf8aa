// labels: db mariadb
// A delete from the day-log grid that the station database fails is told as what became of
// the row, in plain words, and the driver's own text goes to the log only: once for a
// database that refuses it (both engines), once for a MariaDB server that has stopped
// answering.
#include "../station/ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uLogger.h"
#include "uScheduleEditing.h"
#include "uStationSchema.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

QString LogText()
{
  QFile log(CurrentLogFileName());
  return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The grid and its editor on the day of a stored row, with that row selected.
struct TDeleteFromTheGrid {
  TDeleteFromTheGrid()
  {
    EnsureDefaultClockData();
    MakeCart(7, 200);
    TDbConnection db = OpenConfiguredDatabase();
    RowID = StoreRow(db, {"2024-03-04 10:00:00", "song", 7, 200});
    db.Commit();
    Grid.SetClientHeight(800);
    Grid.RefreshScheduleForDate(At("2024-03-04"));
  }
  // Deletes the selected row, answering Yes.
  void Delete()
  {
    Prompter.YesNoAnswers << true;
    Editor.DeleteScheduleItemClick();
  }
  bool RowStored() const
  {
    TScheduleItemDef item;
    return TryGetScheduleItem(RowID, item);
  }

  TFixedClock Clock{At("2024-03-04 09:00:00")};
  TScopedClock ClockScope{&Clock};
  TTestPrompter Prompter;
  TScheduleGridModel Grid;
  TScheduleEditor Editor{Grid, {[] {}, [](int) { return false; }, [] { return false; }, [] { return 0; }}};
  int RowID = 0;
};

class ScheduleEditingFailure : public TStationDbTest {};

} // namespace

TEST_P(ScheduleEditingFailure, ARefusedDeleteSaysTheRowWasNotDeleted)
{
  TDeleteFromTheGrid grid;
  ASSERT_EQ(grid.Grid.SelectedScheduleItemID(), grid.RowID);
  {
    TDbConnection db = Open();
    db.Exec(IsMySQL() ? QStringLiteral("CREATE TRIGGER keep_rows BEFORE DELETE ON schedule_items FOR EACH ROW "
                                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'rows are kept'")
                      : QStringLiteral("CREATE TRIGGER keep_rows BEFORE DELETE ON schedule_items "
                                       "BEGIN SELECT RAISE(ABORT, 'rows are kept'); END"));
    db.Commit();
  }
  grid.Delete();
  EXPECT_EQ(grid.Prompter.Errors,
            QStringList{QStringLiteral(
                "The row was not deleted: the station database refused it (the details are in the log).")});
  EXPECT_TRUE(grid.RowStored());
  const QString log = LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("Could not delete the row: ")) && log.contains(QStringLiteral("rows are kept")))
      << log.toStdString();
}

TARVO_DB_TEST_SUITE(ScheduleEditingFailure);

TEST(ScheduleEditingStall, ADeleteWhileTheServerDoesNotAnswerSaysTheRowWasNotDeleted)
{
  TMariaDBAddress server;
  qint64 pid = 0;
  TARVO_REQUIRE_SERVER(PausableMariaDBAvailable(server, pid), "the pausable MariaDB server");
  const TScopedDataRoot root;
  const TScopedTestDatabase database(deMySQL, &server);
  TDeleteFromTheGrid grid;
  ASSERT_EQ(grid.Grid.SelectedScheduleItemID(), grid.RowID);
  {
    // The server takes the connection and never answers; the delete gives up at the
    // connection's time-out.
    const TScopedServerStop stop(pid);
    ASSERT_TRUE(stop.Stopped());
    grid.Delete();
  }
  EXPECT_EQ(grid.Prompter.Errors,
            QStringList{QStringLiteral("The row was not deleted: the station database did not answer. Try again.")});
  EXPECT_TRUE(grid.RowStored());
  const QString log = LogText();
  EXPECT_TRUE(log.contains(QStringLiteral("Could not delete the row: ")) && log.contains(QStringLiteral("QMYSQL")))
      << log.toStdString();
}
