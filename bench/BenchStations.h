#pragma once
// The made-up stations of the scheduling benchmarks, each with a library of any number of
// songs, on an SQLite file or on a MariaDB database (BenchDatabase.h):
// - "starter": the songs in four categories, 60 to 330 s long, about thirteen to an artist;
//   100 news carts, 400 jingles and 500 adverts whose rules ask for plays in a third of the
//   hours. Every hour takes the starter clock (news at 0, a music fill) with an advert break
//   at 30 minutes and two automatic links.
// - "clocks": a station as one is really set up. Songs in five categories of very different
//   sizes (from 45 % of the library down to 3 %, the small ones weighted heavily in the
//   goals), 150 to 360 s long, with cue points and smart-cut, fade or play-full ends; one in
//   25 may stretch neither way (limits 0/0) and one in 25 may not stretch at all. Jingles,
//   news, two fixed carts (a station id and a sponsor) and 40 adverts with tight requested
//   grids, repeat delays, groups, tags, first and last positions and a tail. Five clocks:
//   three advanced ones (news anchored at 0, advert breaks of fixed length at 15, 30 and 45
//   minutes, jingles and fixed carts between flexible music blocks, automatic links per hour
//   or per songs) and two simple ones, laid out over the week by a grid of shows.
//
// A benchmark takes its library with StationLibrary (arguments: engine, songs, station); the
// program's main runs them with RunStationBenchmarks.

#include "BenchDatabase.h"
#include "ClockWriter.h"
#include "StableHash.h"
#include "uDatabaseConfig.h"
#include "uShowSlots.h"
#include "uStationSchema.h"

#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>

namespace tarvo::bench {

inline constexpr int NEWS = 100;
inline constexpr int JINGLES = 400;
inline constexpr int ADVERTS = 500;
inline constexpr int SONGS_PER_ARTIST = 13;
inline constexpr int FIRST_ADVERT = 100001; // the default cart ranges give each kind its numbers
inline constexpr int FIRST_NEWS = 105001;
inline constexpr int FIRST_JINGLE = 120001;
inline constexpr int ROWS_PER_INSERT = 200;
inline constexpr int FIRST_LINK = 110001;

enum TStation { stStarter, stClocks };
inline const char *const STATION_NAMES[] = {"starter", "clocks"};

// Monday 6 May 2024, 00:00.
inline const TDateTime WEEK_START = TDateTime::FromParts(2024, 5, 6);

// A requested grid asking for one play in every third hour of the week, shifted per advert.
inline QString AdvertGrid(int AID)
{
  QStringList cells;
  for (int i = 0; i < 168; ++i)
    cells.append((i + AID) % 3 == 0 ? QStringLiteral("1") : QString());
  return cells.join(QLatin1Char(','));
}

// Inserts ACount rows into ATable, many to a statement; ABindRow(i, query) adds the values of
// row i in the order of AColumns.
inline void InsertRows(TDbConnection &ADb, const QString &ATable, const QStringList &AColumns, int ACount,
                const std::function<void(int, QSqlQuery &)> &ABindRow)
{
  const QString row = QLatin1Char('(') + QStringList(AColumns.size(), QStringLiteral("?")).join(QLatin1Char(',')) +
                      QLatin1Char(')');
  for (int start = 0; start < ACount; start += ROWS_PER_INSERT) {
    const int rows = std::min(ROWS_PER_INSERT, ACount - start);
    TDbQuery insert(ADb, QStringLiteral("INSERT INTO %1 (%2) VALUES ")
                             .arg(ATable, AColumns.join(QLatin1Char(','))) +
                             QStringList(rows, row).join(QLatin1Char(',')));
    for (int i = start; i < start + rows; ++i)
      ABindRow(i, insert.Raw());
    insert.Exec();
  }
}

class TStationLibrary {
public:
  TStationLibrary(TDatabaseEngine AEngine, int ASongs, TStation AStation) : FDatabase(AEngine)
  {
    if (!FDatabase.Ready())
      return;
    if (AStation == stClocks)
      FillClocks(ASongs);
    else
      Fill(ASongs);
  }

  bool Ready() const { return FDatabase.Ready(); }
  const TDatabaseSettings &Settings() const { return FDatabase.Settings(); }
  TDbConnection Open() const { return FDatabase.Open(); }

private:
  void Fill(int ASongs)
  {
    TDbConnection db = Open();
    const QStringList cartColumns = {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("artist"),
                                     QStringLiteral("category"), QStringLiteral("duration_sec")};
    const int artists = std::max(ASongs / SONGS_PER_ARTIST, 1);
    const auto addCarts = [&](int AFirst, int ACount, const std::function<QString(int)> &ACategory,
                              const std::function<int(int)> &ASeconds) {
      InsertRows(db, QStringLiteral("carts"), cartColumns, ACount, [&](int AIndex, QSqlQuery &AQuery) {
        const int id = AFirst + AIndex;
        AQuery.addBindValue(id);
        AQuery.addBindValue(QStringLiteral("Title %1").arg(id));
        AQuery.addBindValue(QStringLiteral("Artist %1").arg(id % artists));
        AQuery.addBindValue(ACategory(id));
        AQuery.addBindValue(ASeconds(id));
      });
    };
    const QString categories[] = {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Dance"),
                                  QStringLiteral("Oldies")};
    addCarts(1, ASongs, [&](int AID) { return categories[AID % 4]; }, [](int AID) { return 60 + (AID * 7919) % 271; });
    addCarts(FIRST_NEWS, NEWS, [](int) { return QStringLiteral(""); }, [](int) { return 300; });
    addCarts(FIRST_JINGLE, JINGLES, [](int) { return QStringLiteral(""); }, [](int AID) { return 5 + AID % 10; });
    addCarts(FIRST_ADVERT, ADVERTS, [](int) { return QStringLiteral(""); }, [](int AID) { return 20 + (AID % 4) * 10; });
    InsertRows(db, QStringLiteral("advert_rules"),
               {QStringLiteral("cart_id"), QStringLiteral("advertiser"), QStringLiteral("variation_group"),
                QStringLiteral("collision_tags"), QStringLiteral("requested_grid"),
                QStringLiteral("repeat_delay_minutes")},
               ADVERTS, [](int AIndex, QSqlQuery &AQuery) {
                 const int id = FIRST_ADVERT + AIndex;
                 AQuery.addBindValue(id);
                 AQuery.addBindValue(QStringLiteral("Advertiser %1").arg(id % 60));
                 AQuery.addBindValue(QStringLiteral("Group %1").arg(id % 120));
                 AQuery.addBindValue(QStringLiteral("tag%1;tag%2").arg(id % 30).arg(id % 45));
                 AQuery.addBindValue(AdvertGrid(id));
                 AQuery.addBindValue(20);
               });
    // The starter clock of every hour, with goals, links and an advert break.
    const int clockID = GetDefaultClockID(db);
    db.Exec(QStringLiteral("UPDATE clocks SET auto_links_enabled = 1, auto_link_mode = 'per_hour', "
                           "auto_link_count = 2 WHERE id = :id"),
            {{QStringLiteral(":id"), clockID}});
    db.Exec(QStringLiteral("DELETE FROM clock_goals WHERE clock_id = :id"), {{QStringLiteral(":id"), clockID}});
    for (const auto &goal : {std::pair{"Pop", 3}, std::pair{"Rock", 2}, std::pair{"Dance", 1}, std::pair{"Oldies", 1}})
      db.Exec(QStringLiteral("INSERT INTO clock_goals (clock_id, category, weight) VALUES (:id, :category, :weight)"),
              {{QStringLiteral(":id"), clockID},
               {QStringLiteral(":category"), QString::fromLatin1(goal.first)},
               {QStringLiteral(":weight"), goal.second}});
    db.Exec(QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, title, target_time_sec, "
                           "duration_sec, can_drop) VALUES (:id, 3, 'advert_break', 'Half past', 1800, 120, 0)"),
            {{QStringLiteral(":id"), clockID}});
    db.Commit();
  }

  // The "clocks" station (see the top of the file).
  void FillClocks(int ASongs)
  {
    TDbConnection db = Open();
    const int artists = std::max(ASongs / 8, 1);
    // Category sizes in per cent of the library, largest first.
    const std::pair<const char *, int> categories[] = {
        {"Current", 45}, {"Recurrent", 30}, {"Gold", 15}, {"Power", 7}, {"Specials", 3}};
    const auto categoryOf = [&](int AID) {
      int at = int(test::StableHash(AID, 1) % 100);
      for (const auto &[name, share] : categories) {
        if (at < share)
          return QString::fromLatin1(name);
        at -= share;
      }
      return QString::fromLatin1(categories[0].first);
    };
    InsertRows(db, QStringLiteral("carts"),
               {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("artist"), QStringLiteral("category"),
                QStringLiteral("duration_sec"), QStringLiteral("intro_start_sec"), QStringLiteral("outro_marker_sec"),
                QStringLiteral("outro_end_sec"), QStringLiteral("end_mode"), QStringLiteral("allow_time_stretch"),
                QStringLiteral("max_stretch_pct"), QStringLiteral("max_shrink_pct")},
               ASongs, [&](int AIndex, QSqlQuery &AQuery) {
                 const int id = 1 + AIndex;
                 const int seconds = 150 + int(test::StableHash(id, 2) % 211);
                 double cue = test::StableHash(id, 3) % 3 == 0 ? 0.5 + double(test::StableHash(id, 4) % 5) : 0.0;
                 double outroMarker = 0;
                 double outroEnd = 0;
                 QString endMode = QStringLiteral("play_full");
                 const std::uint32_t end = test::StableHash(id, 5) % 20;
                 if (end < 12) {
                   endMode = QStringLiteral("smart_cut");
                   outroMarker = seconds - 4 - double(test::StableHash(id, 6) % 15) - 0.4;
                 } else if (end < 15) {
                   endMode = QStringLiteral("fade");
                   outroMarker = seconds - 12;
                   outroEnd = seconds - 2.5;
                 }
                 const std::uint32_t stretch = test::StableHash(id, 7) % 25;
                 AQuery.addBindValue(id);
                 AQuery.addBindValue(QStringLiteral("Title %1").arg(id));
                 AQuery.addBindValue(QStringLiteral("Artist %1").arg(test::StableHash(id, 8) % artists));
                 AQuery.addBindValue(categoryOf(id));
                 AQuery.addBindValue(seconds);
                 AQuery.addBindValue(cue);
                 AQuery.addBindValue(outroMarker);
                 AQuery.addBindValue(outroEnd);
                 AQuery.addBindValue(endMode);
                 AQuery.addBindValue(stretch == 1 ? 0 : 1);
                 AQuery.addBindValue(stretch == 0 ? 0 : 3); // 0/0: may be neither longer nor shorter
                 AQuery.addBindValue(stretch == 0 ? 0 : 5);
               });
    const QStringList cartColumns = {QStringLiteral("id"), QStringLiteral("title"), QStringLiteral("duration_sec"),
                                     QStringLiteral("outro_end_sec"), QStringLiteral("end_mode")};
    const auto addCarts = [&](int AFirst, int ACount, const std::function<int(int)> &ASeconds) {
      InsertRows(db, QStringLiteral("carts"), cartColumns, ACount, [&](int AIndex, QSqlQuery &AQuery) {
        const int id = AFirst + AIndex;
        const int seconds = ASeconds(AIndex);
        AQuery.addBindValue(id);
        AQuery.addBindValue(QStringLiteral("Title %1").arg(id));
        AQuery.addBindValue(seconds);
        AQuery.addBindValue(AIndex % 4 == 0 ? seconds - 1.5 : 0.0); // some trimmed before their end
        AQuery.addBindValue(QStringLiteral("smart_cut"));
      });
    };
    const int jingles = 30;
    addCarts(FIRST_JINGLE, jingles, [](int AIndex) { return 5 + int(test::StableHash(AIndex, 10) % 11); });
    addCarts(FIRST_NEWS, 6, [](int AIndex) { return 150 + 30 * AIndex; });
    const int stationID = FIRST_LINK;
    const int sponsor = FIRST_LINK + 1;
    addCarts(FIRST_LINK, 2, [](int AIndex) { return AIndex == 0 ? 8 : 25; });

    // Adverts: tight grids (one or two plays in about a quarter of the hours), delays, groups,
    // tags, first and last positions, and a tail for the first one.
    const int adverts = 40;
    const int tail = FIRST_ADVERT + adverts;
    const int lengths[] = {10, 20, 30, 30, 40, 60};
    addCarts(FIRST_ADVERT, adverts + 1,
             [&](int AIndex) { return AIndex == adverts ? 5 : lengths[test::StableHash(AIndex, 11) % 6]; });
    const QString tags[] = {QStringLiteral("car"), QStringLiteral("Car; finance"), QStringLiteral("food|drink"),
                            QStringLiteral(""), QStringLiteral("")};
    InsertRows(db, QStringLiteral("advert_rules"),
               {QStringLiteral("cart_id"), QStringLiteral("advertiser"), QStringLiteral("variation_group"),
                QStringLiteral("collision_tags"), QStringLiteral("requested_grid"),
                QStringLiteral("repeat_delay_minutes"), QStringLiteral("position_in_break"),
                QStringLiteral("tail_cart_id")},
               adverts + 1, [&](int AIndex, QSqlQuery &AQuery) {
                 const bool isTail = AIndex == adverts;
                 QStringList cells;
                 for (int cell = 0; cell < 168; ++cell) {
                   const std::uint32_t h = test::StableHash(cell * 131 + AIndex, 12);
                   cells.append(!isTail && h % 4 == 0 ? QString::number(1 + int(h % 3 == 0)) : QStringLiteral(""));
                 }
                 AQuery.addBindValue(FIRST_ADVERT + AIndex);
                 AQuery.addBindValue(QStringLiteral("Advertiser %1").arg(AIndex % 15));
                 AQuery.addBindValue(AIndex % 7 == 0   ? QStringLiteral("Group A")
                                     : AIndex % 7 == 1 ? QStringLiteral("group a ")
                                                       : QStringLiteral(""));
                 AQuery.addBindValue(isTail ? QStringLiteral("") : tags[AIndex % 5]);
                 AQuery.addBindValue(cells.join(QLatin1Char(',')));
                 AQuery.addBindValue(isTail ? 0 : (AIndex % 4) * 15);
                 AQuery.addBindValue(AIndex % 10 == 0   ? QStringLiteral("first")
                                     : AIndex % 10 == 5 ? QStringLiteral("last")
                                                        : QStringLiteral("any"));
                 AQuery.addBindValue(AIndex == 0 ? tail : 0);
               });

    // Five clocks, their items and goals.
    test::TClockWriter clocks(db);
    const int breakfast =
        clocks.Clock(QStringLiteral("Breakfast"), QStringLiteral("advanced"), 1, QStringLiteral("per_songs"), 3);
    clocks.Items(breakfast, {{"news", 0, "News", 0, 0},
                             {"cart", -1, "", 0, 0, stationID},
                             {"category", -1, "Power"},
                             {"category", -1, "Current"},
                             {"category", -1, "Recurrent"},
                             {"advert_break", 900, "", 120, 0},
                             {"jingle", -1, "Jingles"},
                             {"category", -1, "Current"},
                             {"category", -1, "Gold"},
                             {"category", -1, "Power"},
                             {"advert_break", 1800, "", 150, 0},
                             {"cart", -1, "", 0, 0, sponsor},
                             {"category", -1, "Current"},
                             {"category"},
                             {"category", -1, "Power"},
                             {"advert_break", 2700, "", 120, 0},
                             {"jingle", -1, "Jingles"},
                             {"category", -1, "Current"},
                             {"category", -1, "Gold"},
                             {"category"}});
    clocks.Goals(breakfast, {{"Current", 3}, {"Power", 3}, {"Recurrent", 2}, {"Gold", 1}});

    const int daytime =
        clocks.Clock(QStringLiteral("Daytime"), QStringLiteral("advanced"), 1, QStringLiteral("per_hour"), 2);
    clocks.Items(daytime, {{"news", 0, "News", 0, 0},
                           {"category"},
                           {"category"},
                           {"category"},
                           {"advert_break", 900, "", 90, 0},
                           {"cart", -1, "", 0, 0, sponsor},
                           {"category"},
                           {"category", -1, "Specials"},
                           {"category"},
                           {"advert_break", 1800, "", 180, 0},
                           {"jingle", -1, "Jingles"},
                           {"category"},
                           {"category", -1, "Gold"},
                           {"category"},
                           {"advert_break", 2700, "", 120, 0},
                           {"category"},
                           {"category"}});
    clocks.Goals(daytime, {{"Current", 3}, {"Recurrent", 2}, {"Gold", 2}, {"Power", 2}, {"Specials", 1}});

    const int drive =
        clocks.Clock(QStringLiteral("Drive"), QStringLiteral("advanced"), 1, QStringLiteral("per_songs"), 2);
    clocks.Items(drive, {{"news", 0, "News", 0, 0},
                         {"cart", -1, "", 0, 0, stationID},
                         {"category", -1, "Power"},
                         {"category", -1, "Current"},
                         {"category"},
                         {"advert_break", 900, "", 120, 0},
                         {"category"},
                         {"category", -1, "Power"},
                         {"category"},
                         {"advert_break", 1800, "", 120, 0},
                         {"jingle", -1, "Jingles"},
                         {"category"},
                         {"category", -1, "Recurrent"},
                         {"category"},
                         {"advert_break", 2700, "", 150, 0},
                         {"cart", -1, "", 0, 0, sponsor},
                         {"category"},
                         {"category", -1, "Power"}});
    clocks.Goals(drive, {{"Power", 3}, {"Current", 3}, {"Recurrent", 1}, {"Gold", 1}});

    const int evening =
        clocks.Clock(QStringLiteral("Evening"), QStringLiteral("simple"), 1, QStringLiteral("per_hour"), 3);
    clocks.Goals(evening, {{"Current", 2}, {"Recurrent", 1}, {"Specials", 1}, {"Gold", 1}});
    const int overnight =
        clocks.Clock(QStringLiteral("Overnight"), QStringLiteral("simple"), 0, QStringLiteral("per_hour"), 0);
    clocks.Goals(overnight, {{"Gold", 2}, {"Recurrent", 1}, {"Specials", 1}, {"Current", 1}});

    // The weekly grid: breakfast, daytime and drive on weekdays, daytime all day at weekends,
    // evening and overnight every day.
    db.Exec(QStringLiteral("DELETE FROM show_slots"));
    const auto show = [&](const char *AName, int AClockID) {
      db.Exec(QStringLiteral("INSERT INTO shows (name, host, default_clock_id) VALUES (:name, 'Host', :clock)"),
              {{QStringLiteral(":name"), QString::fromLatin1(AName)}, {QStringLiteral(":clock"), AClockID}});
      return GetInsertID(db);
    };
    const int breakfastShow = show("Breakfast Show", breakfast);
    const int dayShow = show("Daytime Show", daytime);
    const int driveShow = show("Drive Show", drive);
    const int eveningShow = show("Evening Show", evening);
    const int nightShow = show("Overnight", overnight);
    for (int day = 1; day <= 7; ++day) {
      if (day <= 5) {
        InsertShowSlotRaw(db, nightShow, 0, day, 0, 6);
        InsertShowSlotRaw(db, breakfastShow, 0, day, 6, 4);
        InsertShowSlotRaw(db, dayShow, 0, day, 10, 5);
        InsertShowSlotRaw(db, driveShow, 0, day, 15, 4);
      } else {
        InsertShowSlotRaw(db, nightShow, 0, day, 0, 7);
        InsertShowSlotRaw(db, dayShow, 0, day, 7, 12);
      }
      InsertShowSlotRaw(db, eveningShow, 0, day, 19, 5);
    }
    db.Commit();
  }

  TBenchDatabase FDatabase;
};

// Filling a library takes a while and Google Benchmark calls a benchmark function more than
// once: each library is made once and kept until main ends.
inline std::map<std::tuple<int, int, int>, std::shared_ptr<TStationLibrary>> GStationLibraries;
inline QTemporaryDir *GStationRoot = nullptr; // the data root whose Tarvo.ini names the library in use

// The library of the benchmark's arguments: engine, songs, station.
inline std::shared_ptr<TStationLibrary> StationLibrary(benchmark::State &AState)
{
  const auto engine = static_cast<TDatabaseEngine>(AState.range(0));
  const int songs = int(AState.range(1));
  const auto station = static_cast<TStation>(AState.range(2));
  AState.SetLabel(std::string(STATION_NAMES[station]) + (engine == deMySQL ? " MariaDB" : " SQLite"));
  AState.counters["songs"] = songs;
  const std::tuple<int, int, int> key(engine, songs, station);
  auto &library = GStationLibraries[key];
  if (!library)
    library = std::make_shared<TStationLibrary>(engine, songs, station);
  if (!library->Ready()) {
    AState.SkipWithError("MariaDB is not configured (TARVO_TEST_MYSQL_PORT)");
    return nullptr;
  }
  // The scheduler opens the configured database: point Tarvo.ini at this library.
  qputenv("LOCALAPPDATA", GStationRoot->path().toLocal8Bit());
  SaveDatabaseSettings(library->Settings());
  return library;
}

// Whether a table reports the run: a single run, or the median of repeated ones.
inline bool IsReportedRun(const benchmark::BenchmarkReporter::Run &ARun)
{
  using TRun = benchmark::BenchmarkReporter::Run;
  return !ARun.error_occurred && ((ARun.run_type == TRun::RT_Iteration && ARun.repetitions <= 1) ||
                                  (ARun.run_type == TRun::RT_Aggregate && ARun.aggregate_name == "median"));
}

// Runs the program's benchmarks (through AReporter when given) with a private data root whose
// Tarvo.ini names the library in use; the MariaDB databases are dropped while the application
// still stands.
inline int RunStationBenchmarks(int argc, char **argv, benchmark::BenchmarkReporter *AReporter = nullptr)
{
  QTemporaryDir root;
  GStationRoot = &root;
  return RunDatabaseBenchmarks(argc, argv, [] { GStationLibraries.clear(); }, AReporter);
}

} // namespace tarvo::bench
