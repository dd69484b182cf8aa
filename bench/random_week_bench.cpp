// Weeks of log built on many stations made at random (tests/station/RandomStationSupport.h),
// each hour checked against its clock; run by hand, as the test of the same name runs only a
// few. Prints, per station, its findings when it has any, and at the end the number of
// station-seeds and hours checked and the findings by class. With "digest" as the fourth
// argument it prints, per station, the number of rows and a digest of the built week (every
// column of every row but the key, in log order, and the build's notes): a change that is
// meant to leave the built log as it was is checked by comparing this output before and after.
//
// Run: build/bench/b_random_week_bench [first seed] [count] [sqlite|mariadb]
// [hour to print, or "notes", or "digest"] (defaults 1, 300, sqlite; MariaDB through
// TARVO_TEST_MYSQL_HOST/PORT/USER/PASSWORD).
#include "BenchDatabase.h"
#include "RandomStationSupport.h"
#include "uScheduleRandom.h"
#include "uscheduleengine.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QSqlRecord>
#include <QElapsedTimer>
#include <cstdio>

using namespace tarvo;
using namespace tarvo::bench;
using namespace tarvo::test;

namespace {

void DumpHour(TDbConnection &ADb, const TDateTime &AHour)
{
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(ADb, AHour, AHour.AddSecs(SECONDS_PER_HOUR), rows);
  if (rows.isEmpty())
    return;
  TClockItemArray items;
  LoadClockItemsByID(ADb, rows.first().ClockID, items);
  for (const TClockItemDef &item : items)
    std::printf("  item %d %s %s cat=%s target=%d dur=%d drop=%d cart=%d\n", item.ID, qPrintable(item.Title),
                qPrintable(item.ItemType), qPrintable(item.Category), item.TargetTimeSec, item.DurationSec,
                int(item.CanDrop), item.CartID);
  for (const TScheduleItemDef &row : rows)
    std::printf("  %s %4d %-12s item=%d cart=%d cat=%s target=%d rate=%.4f %s\n",
                qPrintable(row.StartTime.ToISOText()), row.DurationSec, qPrintable(row.ItemType),
                row.SourceClockItemID, row.CartID, qPrintable(row.Category), row.TargetTimeSec, row.PlaybackRate,
                qPrintable(row.Notes));
}

// The digest of every row of the log in [AFrom, ATo) and of ANotes; ARows gets the number of
// rows.
QByteArray WeekDigest(TDbConnection &ADb, const TDateTime &AFrom, const TDateTime &ATo, const QStringList &ANotes,
                      int &ARows)
{
  QCryptographicHash hash(QCryptographicHash::Sha1);
  TDbQuery query(ADb);
  query.Exec(QStringLiteral("SELECT * FROM schedule_items WHERE start_time >= :from AND start_time < :to "
                            "ORDER BY start_time, id"),
             {{QStringLiteral(":from"), DateTimeToISO(AFrom)}, {QStringLiteral(":to"), DateTimeToISO(ATo)}});
  ARows = 0;
  const QSqlRecord record = query.Raw().record();
  const int idColumn = record.indexOf(QStringLiteral("id"));
  while (query.Next()) {
    ++ARows;
    for (int column = 0; column < record.count(); ++column)
      if (column != idColumn)
        hash.addData((query.Value(column).toString() + QLatin1Char('\x1f')).toUtf8());
    hash.addData("\n");
  }
  for (const QString &note : ANotes)
    hash.addData((note + QLatin1Char('\n')).toUtf8());
  return hash.result().toHex().left(16);
}

} // namespace

int main(int argc, char **argv)
{
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const std::uint32_t first = args.size() > 1 ? args.at(1).toUInt() : 1;
  const int count = args.size() > 2 ? args.at(2).toInt() : 300;
  const TDatabaseEngine engine = args.size() > 3 && args.at(3) == QStringLiteral("mariadb") ? deMySQL : deSQLite;
  const TDateTime week = TDateTime::FromParts(2024, 5, 6); // a Monday
  // An hour to print row by row with its clock's items, as "2024-05-06T01:00:00".
  const QString dumpHour = args.size() > 4 ? args.at(4) : QString();

  TRandomWeekFindings all;
  for (const QString &name : RANDOM_WEEK_CLASSES)
    all.Count(name, 0);
  int stations = 0;
  int faulty = 0;
  QElapsedTimer timer;
  timer.start();
  for (std::uint32_t seed = first; seed < first + std::uint32_t(count); ++seed) {
    TBenchDatabase database(engine);
    if (!database.Ready()) {
      std::fprintf(stderr, "no database of that engine is configured\n");
      return 1;
    }
    TRandomStation station;
    {
      TDbConnection db = database.Open();
      station = MakeRandomStation(db, seed);
      db.Commit();
    }
    TFixedSeedScheduleRandom random(seed);
    TScopedScheduleRandom scope(&random);
    QStringList notes = AutoGenerateSchedule(week, week.AddDays(5)).Notes;
    notes += AutoGenerateSchedule(week.AddDays(5), week.AddDays(7)).Notes;
    TDbConnection db = database.Open();
    const TRandomWeekFindings findings = CheckRandomWeek(db, week, week.AddDays(7), notes);
    db.Commit();
    all.Add(findings);
    if (dumpHour == QStringLiteral("digest")) {
      int rows = 0;
      const QByteArray digest = WeekDigest(db, week, week.AddDays(7), notes, rows);
      std::printf("seed %u: %d rows, digest %s\n", seed, rows, digest.constData());
    }
    const bool hourDump = !dumpHour.isEmpty() && dumpHour != QStringLiteral("notes") &&
                          dumpHour != QStringLiteral("digest");
    if (hourDump)
      for (const QString &note : notes)
        if (note.startsWith(dumpHour.left(13).replace(QLatin1Char('T'), QLatin1Char(' '))))
          std::printf("  note: %s\n", qPrintable(note));
    if (hourDump)
      DumpHour(db, TDateTime::FromQDateTime(QDateTime::fromString(dumpHour, Qt::ISODate)));
    ++stations;
    if (dumpHour == QStringLiteral("notes"))
      for (const QString &note : notes.mid(0, 30))
        std::printf("  note: %s\n", qPrintable(note));
    if (findings.Total() > 0) {
      ++faulty;
      std::printf("%s: %s\n", qPrintable(station.Text()), qPrintable(findings.Summary()));
      for (const QString &example : findings.Examples.mid(0, 6))
        std::printf("    %s\n", qPrintable(example));
      std::fflush(stdout);
    }
  }
  std::printf("\n%d station-seeds (%d with findings), %lld hours, %lld rows checked in %.0f s; %lld clock items "
              "left out by rule\n",
              stations, faulty, static_cast<long long>(all.Hours), static_cast<long long>(all.Rows),
              double(timer.elapsed()) / 1000.0, static_cast<long long>(all.NotedLeftOut));
  std::printf("  songs cut to end on the next row's time: %lld (shortest %d s)\n",
              static_cast<long long>(all.CutSongs), all.ShortestCutSec);
  for (auto it = all.LeftOutReasons.cbegin(); it != all.LeftOutReasons.cend(); ++it)
    std::printf("  left out: %-60s %lld\n", qPrintable(it.key()), static_cast<long long>(it.value()));
  for (auto it = all.Classes.cbegin(); it != all.Classes.cend(); ++it)
    std::printf("  %-14s %lld\n", qPrintable(it.key()), static_cast<long long>(it.value()));
  return all.Total() == 0 ? 0 : 2;
}
