// labels: db mariadb audio
// Stations left by older versions (layouts 5 and 6, one with day-log rows naming a deleted
// clock and clock item), on both engines: the built program upgrades them keeping every row,
// copies an SQLite file once, and then starts its windows (offscreen, on the test sound
// server) and ends cleanly when asked. A failed upgrade leaves the file as it was and is
// copied once however often the program is started.

#include "ProgramTestSupport.h"
#include "StationDbFixture.h"
#include "StationDbOldLayouts.h"
#include "uStationSchema.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Started: the login window is up and the message loop runs; from there the program is asked
// to end. A failed start shows a message box, which offscreen nobody closes: it is stopped too.
bool ConsoleCameUp(const QString &ALog)
{
  return ALog.contains(QStringLiteral("Start-up complete; waiting for a login.")) ||
         ALog.contains(QStringLiteral("Main form creation failed"));
}

class OldStation : public TStationDbTest {
protected:
  QStringList Backups() const
  {
    return QDir(QFileInfo(Settings().SQLitePath).absolutePath() + QStringLiteral("/backups")).entryList(QDir::Files);
  }

  void UpgradesAndStarts(int AVersion, bool ADangling)
  {
    TARVO_REQUIRE_SERVER(SoundServerAvailable(), "The PulseAudio test server");
    QStringList keys;
    {
      TDbConnection db = Open();
      BuildOldStation(db, AVersion, ADangling);
      keys = OldStationRowKeys(db);
    }
    const TRun upgrade = RunProgram({QStringLiteral("-init-db")});
    ASSERT_EQ(upgrade.ExitCode, 0) << upgrade.Log.toStdString();
    EXPECT_EQ(upgrade.Log.contains(QStringLiteral("cleared 2 reference(s) in schedule_items.clock_id")), ADangling);
    {
      TDbConnection db = Open();
      EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT value FROM playout_settings WHERE `key` = 'db_schema_version'")), 7);
      const QStringList after = OldStationRowKeys(db);
      ASSERT_EQ(after.size(), keys.size());
      for (int i = 0; i < keys.size(); ++i)
        EXPECT_TRUE(after[i] == keys[i] || after[i].startsWith(keys[i] + QLatin1Char(','))) << keys[i].toStdString();
    }
    if (!IsMySQL()) {
      EXPECT_EQ(Backups().size(), 1);
    }

    const TRun start = RunProgram({}, ConsoleCameUp);
    EXPECT_EQ(start.ExitCode, 0) << start.Log.toStdString();
    EXPECT_FALSE(start.Log.contains(QStringLiteral("Main form creation failed"))) << start.Log.toStdString();
    EXPECT_TRUE(start.Log.contains(QStringLiteral("Application shutdown complete."))) << start.Log.toStdString();
    if (!IsMySQL()) {
      EXPECT_EQ(Backups().size(), 1);
    }
  }
};

} // namespace

TEST_P(OldStation, Version5UpgradesAndTheProgramStarts) { UpgradesAndStarts(5, false); }

TEST_P(OldStation, Version6WithDayLogRowsOfADeletedClockUpgradesAndTheProgramStarts) { UpgradesAndStarts(6, true); }

TARVO_DB_TEST_SUITE(OldStation);

TEST(OldStationFile, AFailedUpgradeChangesNothingAndIsCopiedOnce)
{
  TScopedDataRoot root;
  TScopedTestDatabase database(deSQLite);
  QStringList before;
  {
    TDbConnection db = OpenConfiguredDatabase();
    BuildOldStation(db, 6, true);
    // A view where the upgrade rebuilds a table: the rebuild, and so the upgrade, fails.
    db.Exec(QStringLiteral("CREATE VIEW schedule_items_rebuilt AS SELECT 1 AS x"));
    db.Commit();
    before = DumpDatabase(db);
  }
  // Each attempt is a program start of its own, as when a presenter tries again.
  for (int attempt = 1; attempt <= 2; ++attempt) {
    const TRun run = RunProgram({QStringLiteral("-init-db")});
    EXPECT_EQ(run.ExitCode, 1) << attempt;
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Initial database creation failed"))) << run.Log.toStdString();
  }
  TDbConnection db = OpenConfiguredDatabase();
  EXPECT_EQ(DumpDatabase(db), before);
  const QString backups = QFileInfo(database.Settings().SQLitePath).absolutePath() + QStringLiteral("/backups");
  EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), 1);
}
