// labels: db mariadb asan
// The log build on both engines: which hours it rebuilds, the rows it writes (back to back,
// each hour ending exactly on the next), shows, clocks and anchors from the weekly grid, the
// rotation memories and advert plays read from the log, the older table "schedule", and that
// a failure or an empty pool leaves the day log as it was.

#include "ScheduleEngineTestSupport.h"
#include "ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "uAdvertGrid.h"
#include "uAdvertStore.h"
#include "uCartPool.h"
#include "uCartStore.h"
#include "uClockStore.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uShowStore.h"
#include "uStationSchema.h"
#include "uscheduleengine.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr int SONG_COUNT = 200;
constexpr int NEWS_CART = 105001;   // the News range gives type and category
constexpr int ADVERT_CART = 100001; // the Adverts range
constexpr int FIRST_JINGLE = 120001;
constexpr int MEDIA_CART = 200000;  // outside every range

// Tuesday 7 May 2024.
TDateTime Tue(int AHour, int AMinute = 0) { return TDateTime::FromParts(2024, 5, 7, AHour, AMinute); }

// Songs 1..SONG_COUNT of 60 to 330 s in two categories by 25 artists, a 300 s news cart, three
// jingles, a 30 s advert and a 200 s media cart, all in one transaction.
void InsertLibrary(TDbConnection &ADb)
{
  TDbQuery insert(ADb, QStringLiteral("INSERT INTO carts (id, title, artist, category, item_type, duration_sec) "
                                      "VALUES (:id, :title, :artist, :category, :item_type, :duration_sec)"));
  const auto add = [&](int AID, const QString &AType, const QString &ACategory, int ASec) {
    insert.Bind(QStringLiteral(":id"), AID)
        .Bind(QStringLiteral(":title"), QStringLiteral("Title %1").arg(AID))
        .Bind(QStringLiteral(":artist"), QStringLiteral("Artist %1").arg(AID % 25))
        .Bind(QStringLiteral(":category"), ACategory)
        .Bind(QStringLiteral(":item_type"), AType)
        .Bind(QStringLiteral(":duration_sec"), ASec)
        .Exec();
  };
  for (int id = 1; id <= SONG_COUNT; ++id)
    add(id, QStringLiteral("song"), id % 2 ? QStringLiteral("Pop") : QStringLiteral("Rock"), 60 + (id * 7919) % 271);
  add(NEWS_CART, QString(), QString(), 300);
  for (int id = FIRST_JINGLE; id < FIRST_JINGLE + 3; ++id)
    add(id, QString(), QString(), 8 + id % 3);
  add(ADVERT_CART, QString(), QString(), 30);
  add(MEDIA_CART, QStringLiteral("media"), QString(), 200);
}

TScheduleItemArray Rows(const TDateTime &AFrom, const TDateTime &ATo)
{
  TDbConnection db = OpenConfiguredDatabase();
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(db, AFrom, ATo, rows);
  return rows;
}

// The rows of the hour run back to back from its start to the next hour exactly.
void ExpectHourExact(const TDateTime &AHourStart)
{
  const TScheduleItemArray rows = Rows(AHourStart, AHourStart.AddSecs(SECONDS_PER_HOUR));
  ASSERT_FALSE(rows.isEmpty()) << AHourStart.ToISOText().toStdString();
  TDateTime cursor = AHourStart;
  for (const TScheduleItemDef &row : rows) {
    EXPECT_EQ(row.StartTime, cursor) << row.Title.toStdString() << " at " << row.StartTime.ToISOText().toStdString();
    cursor = row.StartTime.AddSecs(row.DurationSec);
  }
  EXPECT_EQ(cursor, AHourStart.AddSecs(SECONDS_PER_HOUR)) << AHourStart.ToISOText().toStdString();
}

// What a rebuilt range holds, row by row: start, cart and length.
QStringList Outline(const TDateTime &AFrom, const TDateTime &ATo)
{
  QStringList lines;
  for (const TScheduleItemDef &row : Rows(AFrom, ATo))
    lines.append(QStringLiteral("%1 %2 %3").arg(row.StartTime.ToISOText()).arg(row.CartID).arg(row.DurationSec));
  return lines;
}

int HandRow(const char *AStart)
{
  TDbConnection db = OpenConfiguredDatabase();
  const int id = StoreRow(db, {AStart, "break", 0, 60});
  db.Commit();
  return id;
}

// An advert's rule: the plays it asks for in hours of Tuesday, its repeat delay, its tags and
// its place in a break.
void SaveTuesdayAdvertRule(std::initializer_list<std::pair<int, int>> AHourPlays, int ARepeatDelayMinutes,
                           int ACartID = ADVERT_CART, const QString &ATags = QString(),
                           const QString &APosition = ADVERT_POSITION_ANY)
{
  TAdvertRuleDef rule;
  InitAdvertRuleDef(rule, ACartID);
  rule.CollisionTags = ATags;
  rule.PositionInBreak = APosition;
  QStringList cells;
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    cells.append(QString());
  for (const auto &[hour, plays] : AHourPlays)
    cells[AdvertCellIndex(2, hour)] = QString::number(plays);
  rule.RequestedGrid = JoinAdvertRequestedGrid(&cells);
  rule.RepeatDelayMinutes = ARepeatDelayMinutes;
  SaveAdvertRule(rule);
}

// A show on the clock AClockID that takes Tuesday 11:00.
void SaveTuesdayShowAt11(const QString &AName, int AClockID)
{
  TShowDef show;
  show.Name = AName;
  show.DefaultClockID = AClockID;
  SaveShow(show);
  TShowSlot slot;
  slot.ShowID = show.ID;
  slot.DayOfWeek = 2;
  slot.StartHour = 11;
  SaveShowSlot(slot);
}

class LogBuild : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureDefaultClockData(); // the starter clock: news at 0 and a music fill, every hour
    TDbConnection db = Open();
    InsertLibrary(db);
    db.Commit();
  }

  TFixedSeedScheduleRandom FRandom{42};
};

} // namespace

TEST_P(LogBuild, RebuildsTheWholeHoursOfTheRange)
{
  TScopedScheduleRandom scope(&FRandom);
  const int before = HandRow("2024-05-07 09:59:00");
  const int inside = HandRow("2024-05-07 10:30:00");
  const int after = HandRow("2024-05-07 12:00:00");
  AutoGenerateSchedule(Tue(10, 20), Tue(12));

  TScheduleItemDef row;
  EXPECT_TRUE(TryGetScheduleItem(before, row));
  EXPECT_FALSE(TryGetScheduleItem(inside, row));
  EXPECT_TRUE(TryGetScheduleItem(after, row));
  ExpectHourExact(Tue(10));
  ExpectHourExact(Tue(11));

  TDbConnection db = Open();
  const int clockID = GetDefaultClockID(db);
  TClockItemArray items;
  LoadClockItemsByID(db, clockID, items);
  ASSERT_EQ(items.size(), 2); // news at 0, music fill
  const TScheduleItemArray hour = Rows(Tue(10), Tue(11));
  const TScheduleItemDef &news = hour.at(0);
  EXPECT_EQ(news.CartID, NEWS_CART);
  EXPECT_EQ(news.ItemType, QStringLiteral("news"));
  EXPECT_EQ(news.TargetTimeSec, 0);
  EXPECT_EQ(news.SourceClockItemID, items.at(0).ID);
  EXPECT_EQ(news.ShowName, QStringLiteral("Automation"));
  EXPECT_EQ(news.ShowID, GetAutomationShowID(db));
  EXPECT_EQ(news.ClockID, clockID);
  EXPECT_EQ(news.ClockName, QStringLiteral("Auto Music"));
  EXPECT_EQ(hour.at(1).SourceClockItemID, items.at(1).ID); // the fill item's song
  for (int i = 1; i < hour.size(); ++i) {
    EXPECT_EQ(hour.at(i).ItemType, QStringLiteral("song"));
    EXPECT_EQ(hour.at(i).TargetTimeSec, -1);
    EXPECT_EQ(hour.at(i).ShowName, QStringLiteral("Automation"));
  }

  // A range inside one hour rebuilds that hour only; an empty or reversed range nothing.
  const QStringList eleven = Outline(Tue(11), Tue(12));
  QList<int> elevenIDs;
  for (const TScheduleItemDef &item : Rows(Tue(11), Tue(12)))
    elevenIDs.append(item.ID);
  db.Commit(); // an SQLite reader would hold off the build's commit
  AutoGenerateSchedule(Tue(10, 20), Tue(10, 40));
  ExpectHourExact(Tue(10));
  QList<int> idsAfter;
  for (const TScheduleItemDef &item : Rows(Tue(11), Tue(12)))
    idsAfter.append(item.ID);
  EXPECT_EQ(idsAfter, elevenIDs);
  const QStringList dump = DumpDatabase(db);
  AutoGenerateSchedule(Tue(11), Tue(11));
  AutoGenerateSchedule(Tue(12), Tue(11));
  EXPECT_EQ(DumpDatabase(db), dump);
}

TEST_P(LogBuild, EachBuildIsSeededOnceFromTheClock)
{
  TFixedClock clock(TDateTime::FromParts(2024, 5, 1, 9, 30));
  TScopedClock clockScope(&clock);
  AutoGenerateSchedule(Tue(10), Tue(12));
  const QStringList first = Outline(Tue(10), Tue(12));
  AutoGenerateSchedule(Tue(10), Tue(12));
  EXPECT_EQ(Outline(Tue(10), Tue(12)), first);
  clock.Set(TDateTime::FromParts(2024, 5, 1, 9, 31));
  AutoGenerateSchedule(Tue(10), Tue(12));
  EXPECT_NE(Outline(Tue(10), Tue(12)), first);
}

TEST_P(LogBuild, ShowsClocksAnchorsAndLinksFromTheWeeklyGrid)
{
  TScopedScheduleRandom scope(&FRandom);
  TClockDef anchors;
  anchors.Name = QStringLiteral("Anchors");
  anchors.Mode = QStringLiteral("advanced");
  anchors.AutoLinksEnabled = true;
  anchors.AutoLinkMode = QStringLiteral("per_hour");
  anchors.AutoLinkCount = 1;
  anchors.AutoLinkCategory = QStringLiteral("jingles"); // the range's name
  SaveClock(anchors);
  TClockItemDef news;
  news.ClockID = anchors.ID;
  news.ItemType = QStringLiteral("news");
  news.TargetTimeSec = 0;
  news.CanDrop = false;
  SaveClockItem(news);
  TClockItemDef fixed = news;
  fixed.ID = 0;
  fixed.ItemType = QStringLiteral("cart");
  fixed.CartID = MEDIA_CART;
  fixed.TargetTimeSec = 1800;
  SaveClockItem(fixed);
  TShowDef morning;
  morning.Name = QStringLiteral("Morning");
  morning.DefaultClockID = anchors.ID;
  SaveShow(morning);
  TShowSlot slot;
  slot.ShowID = morning.ID;
  slot.DayOfWeek = 2;
  slot.StartHour = 11;
  SaveShowSlot(slot); // no clock of its own: the show's default clock

  {
    TDbConnection db = Open();
    THourContext context;
    ASSERT_TRUE(ResolveHourContext(db, Tue(11), context));
    EXPECT_EQ(context.ShowID, morning.ID);
    EXPECT_EQ(context.ShowName, QStringLiteral("Morning"));
    EXPECT_EQ(context.ClockID, anchors.ID);
    EXPECT_EQ(context.ClockName, QStringLiteral("Anchors"));
    // An hour no slot covers falls to the Automation show and the default clock.
    db.Exec(QStringLiteral("DELETE FROM show_slots WHERE day_of_week = 2 AND start_hour = 10"));
    ASSERT_TRUE(ResolveHourContext(db, Tue(10), context));
    EXPECT_EQ(context.ShowID, GetAutomationShowID(db));
    EXPECT_EQ(context.ShowName, QStringLiteral("Automation"));
    EXPECT_EQ(context.ClockID, GetDefaultClockID(db));
  }

  AutoGenerateSchedule(Tue(11), Tue(12));
  ExpectHourExact(Tue(11));
  const TScheduleItemArray hour = Rows(Tue(11), Tue(12));
  int links = 0;
  bool fixedAtAnchor = false;
  for (const TScheduleItemDef &row : hour) {
    EXPECT_EQ(row.ShowName, QStringLiteral("Morning"));
    EXPECT_EQ(row.ClockID, anchors.ID);
    if (row.CartID == MEDIA_CART) {
      fixedAtAnchor = row.StartTime == Tue(11, 30) && row.TargetTimeSec == 1800 && row.SourceClockItemID == fixed.ID;
    }
    if (row.Notes == QStringLiteral("Auto link")) {
      ++links;
      EXPECT_EQ(row.ItemType, QStringLiteral("jingle"));
      EXPECT_GE(row.CartID, FIRST_JINGLE);
    }
  }
  EXPECT_EQ(hour.at(0).CartID, NEWS_CART);
  EXPECT_TRUE(fixedAtAnchor);
  EXPECT_EQ(links, 1);
}

TEST_P(LogBuild, RotationMemoriesAndAdvertPlaysComeFromTheLog)
{
  const TDateTime from = Tue(10);
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE carts SET allow_scheduling = 0 WHERE id = 2"));
    const TRowSpec rows[] = {
        {"2024-05-01 10:00:00", "song", 3, 200},   // 6 days before the build
        {"2024-05-05 10:00:00", "song", 3, 200},   // again, later
        {"2024-04-29 09:00:00", "song", 4, 200},   // 8 days before: forgotten
        {"2024-05-06 10:00:00", "song", 5, 200},
        {"2024-05-07 10:00:00", "song", 6, 200},   // at the start itself: not before it
        {"2024-05-06 12:00:00", "jingle", FIRST_JINGLE, 9},
        {"2024-05-07 09:00:00", "jingle", FIRST_JINGLE, 9},
        {"2024-05-06 00:00:00", "advert", ADVERT_CART, 30},  // Monday 00:00 of the week
        {"2024-05-05 23:00:00", "advert", ADVERT_CART, 30},  // the week before
        {"2024-05-07 09:10:00", "Advert", ADVERT_CART, 30},
        {"2024-05-07 09:20:00", "advert", ADVERT_CART, 30},
        {"2024-05-07 09:30:00", "advert", 2, 30},             // not in the pool
        {"2024-05-07 10:00:00", "advert", ADVERT_CART, 30},  // at the start itself
    };
    for (const TRowSpec &spec : rows)
      StoreRow(db, spec);
    db.Exec(QStringLiteral("UPDATE schedule_items SET artist = 'Zed' WHERE cart_id = 3 AND start_time LIKE '2024-05-05%'"));
    db.Commit();
  }
  TDbConnection db = Open();
  THistoryState history;
  LoadRecentHistory(db, from, history);
  EXPECT_EQ(history.CartIDs, (QList<int>{3, 5})); // oldest first by their latest play
  EXPECT_TRUE(IsRecentArtist(history, QStringLiteral("Zed")));
  EXPECT_FALSE(IsRecentCart(history, 4));

  TLinkRotationState links;
  LoadRecentLinkHistory(db, from, links);
  ASSERT_EQ(links.Plays.size(), 1);
  EXPECT_EQ(LastLinkPlayTime(links, FIRST_JINGLE), Tue(9));

  TCartArray pool;
  LoadCartLibrary(db, pool);
  TAdvertDeliveryState adverts;
  LoadExistingAdvertDeliveryState(db, pool, from, from.AddSecs(3600), adverts);
  const int monday = AdvertDayKey(Tue(0)) - 1;
  EXPECT_EQ(AdvertPlayCount(adverts, ADVERT_CART, monday, 0), 1);
  EXPECT_EQ(AdvertPlayCount(adverts, ADVERT_CART, monday - 1, 23), 0);
  EXPECT_EQ(AdvertPlayCount(adverts, ADVERT_CART, AdvertDayKey(Tue(0)), 9), 2);
  EXPECT_EQ(AdvertPlayCount(adverts, ADVERT_CART, AdvertDayKey(Tue(0)), 10), 0);
  EXPECT_EQ(AdvertPlayCount(adverts, 2, AdvertDayKey(Tue(0)), 9), 0);
  EXPECT_EQ(AdvertLastPlayTime(adverts, ADVERT_CART, TDateTime()), Tue(9, 20));
}

TEST_P(LogBuild, AdvertsFollowTheirGridThroughTheBuild)
{
  TScopedScheduleRandom scope(&FRandom);
  SaveTuesdayAdvertRule({{14, 2}}, 0);

  const auto advertsIn = [](int AHour) {
    int count = 0;
    for (const TScheduleItemDef &row : Rows(Tue(AHour), Tue(AHour + 1)))
      if (row.CartID == ADVERT_CART) {
        EXPECT_EQ(row.Notes, QStringLiteral("Auto advert"));
        ++count;
      }
    return count;
  };
  AutoGenerateSchedule(Tue(13), Tue(16));
  EXPECT_EQ(advertsIn(13), 0);
  EXPECT_EQ(advertsIn(14), 2);
  EXPECT_EQ(advertsIn(15), 0);
  for (int hour = 13; hour < 16; ++hour)
    ExpectHourExact(Tue(hour));

  SetAutoAdvertPlacementEnabled(false);
  AutoGenerateSchedule(Tue(14), Tue(15));
  EXPECT_EQ(advertsIn(14), 0);
  ExpectHourExact(Tue(14));
}

// An advert the log plays just after the rebuilt range keeps its repeat delay from the
// range's plays as well.
TEST_P(LogBuild, AdvertsKeepTheirRepeatDelayFromThePlaysAfterTheRange)
{
  TScopedScheduleRandom scope(&FRandom);
  SaveTuesdayAdvertRule({{13, 1}, {14, 1}}, 90);
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-05-07 14:20:00", "advert", ADVERT_CART, 30});
    db.Commit();
  }
  const auto advertsIn = [](int AHour) {
    int count = 0;
    for (const TScheduleItemDef &row : Rows(Tue(AHour), Tue(AHour + 1)))
      count += row.CartID == ADVERT_CART ? 1 : 0;
    return count;
  };
  // The whole of 13:00-14:00 lies within 90 minutes before 14:20.
  AutoGenerateSchedule(Tue(13), Tue(14));
  EXPECT_EQ(advertsIn(13), 0);
  ExpectHourExact(Tue(13));
  // Plays that stay further off than the delay leave the hour's request to be met.
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE schedule_items SET start_time = :start WHERE cart_id = :cart"),
            {{QStringLiteral(":start"), DateTimeToISO(Tue(15, 40))}, {QStringLiteral(":cart"), ADVERT_CART}});
    db.Commit();
  }
  AutoGenerateSchedule(Tue(13), Tue(14));
  EXPECT_EQ(advertsIn(13), 1);
}

// The breaks at the edges of a rebuilt hour run on into the kept adverts just before and just
// after it: clashes and first and last places hold across the edge.
TEST_P(LogBuild, AdvertsAtTheEdgesOfTheRangeFollowTheRulesOfTheKeptRunsBesideThem)
{
  TScopedScheduleRandom scope(&FRandom);
  SetAutoAdvertPlacementEnabled(false);
  constexpr int CAR = ADVERT_CART;  // kept before and after the hour
  constexpr int CAR_TOO = ADVERT_CART + 1;
  constexpr int FIRST = ADVERT_CART + 2;
  constexpr int LAST = ADVERT_CART + 3;
  {
    TDbConnection db = Open();
    for (const int id : {CAR_TOO, FIRST, LAST})
      db.Exec(QStringLiteral("INSERT INTO carts (id, title, duration_sec) VALUES (:id, 'Spot', 30)"),
              {{QStringLiteral(":id"), id}});
    StoreRow(db, {"2024-05-07 10:59:30", "advert", CAR, 30});
    StoreRow(db, {"2024-05-07 12:00:00", "advert", CAR, 30});
    StoreRow(db, {"2024-05-07 12:00:30", "song", 1, 200});
    db.Commit();
  }
  SaveTuesdayAdvertRule({}, 0, CAR, QStringLiteral("car"));
  SaveTuesdayAdvertRule({{11, 2}}, 0, CAR_TOO, QStringLiteral("Car"));
  SaveTuesdayAdvertRule({{11, 2}}, 0, FIRST, QString(), ADVERT_POSITION_FIRST);
  SaveTuesdayAdvertRule({{11, 2}}, 0, LAST, QString(), ADVERT_POSITION_LAST);

  TClockDef edges;
  edges.Name = QStringLiteral("Edges");
  edges.Mode = QStringLiteral("advanced");
  SaveClock(edges);
  for (const int target : {0, 3540}) {
    TClockItemDef spots;
    spots.ClockID = edges.ID;
    spots.ItemType = QStringLiteral("advert_break");
    spots.TargetTimeSec = target;
    spots.DurationSec = 60;
    spots.CanDrop = false;
    SaveClockItem(spots);
    if (target == 0) {
      TClockItemDef music;
      music.ClockID = edges.ID;
      SaveClockItem(music);
    }
  }
  SaveTuesdayShowAt11(QStringLiteral("Edges"), edges.ID);

  AutoGenerateSchedule(Tue(11), Tue(12));
  ExpectHourExact(Tue(11));
  QList<int> opening;
  QList<int> closing;
  for (const TScheduleItemDef &row : Rows(Tue(11), Tue(12)))
    if (row.ItemType == QStringLiteral("advert"))
      (row.StartTime < Tue(11, 30) ? opening : closing).append(row.CartID);
  // After the kept "car" advert neither another "car" advert nor one that must come first;
  // before it neither a "car" advert nor one that must come last.
  for (const int id : {CAR, CAR_TOO, FIRST})
    EXPECT_FALSE(opening.contains(id)) << id;
  for (const int id : {CAR, CAR_TOO, LAST})
    EXPECT_FALSE(closing.contains(id)) << id;
  EXPECT_EQ(closing, QList<int>{FIRST}) << "the break keeps what may stay";
}

TEST_P(LogBuild, OlderScheduleTableMirrorsTheRebuiltRange)
{
  TScopedScheduleRandom scope(&FRandom);
  AutoGenerateSchedule(Tue(10), Tue(11));
  {
    TDbConnection db = Open();
    EXPECT_FALSE(TableExists(db, QStringLiteral("schedule"))); // never created
    db.Exec(QStringLiteral("CREATE TABLE schedule (") + SqlAutoIdColumn(db) +
            QStringLiteral(", cart_id INTEGER, start_time VARCHAR(32), duration_sec INTEGER, voice_track_id INTEGER)") +
            SqlTableSuffix(db));
    db.Exec(QStringLiteral("INSERT INTO schedule (cart_id, start_time, duration_sec) VALUES "
                           "(1, '2024-05-07 09:00:00', 100), (1, '2024-05-07 10:10:00', 100)"));
    db.Commit();
  }
  AutoGenerateSchedule(Tue(10), Tue(11));
  QStringList expected{QStringLiteral("1 2024-05-07 09:00:00 100")};
  for (const TScheduleItemDef &row : Rows(Tue(10), Tue(11)))
    if (row.CartID > 0)
      expected.append(QStringLiteral("%1 %2 %3").arg(row.CartID).arg(row.StartTime.ToISOText()).arg(row.DurationSec));
  QStringList mirrored;
  TDbConnection db = Open();
  TDbQuery query(db);
  query.Exec(QStringLiteral("SELECT cart_id, start_time, duration_sec, voice_track_id FROM schedule "
                            "ORDER BY start_time, id"));
  while (query.Next()) {
    mirrored.append(QStringLiteral("%1 %2 %3").arg(query.AsInt(0)).arg(query.AsString(1)).arg(query.AsInt(2)));
    EXPECT_TRUE(query.Value(3).isNull());
  }
  EXPECT_EQ(mirrored, expected);
}

TEST_P(LogBuild, NothingChangesWithoutSchedulableCartsOrOnFailure)
{
  TScopedScheduleRandom scope(&FRandom);
  HandRow("2024-05-07 10:30:00");
  TDbConnection db = Open();
  db.Exec(QStringLiteral("UPDATE carts SET allow_scheduling = 0"));
  db.Commit();
  const QStringList dump = DumpDatabase(db);
  db.Commit(); // an SQLite reader would hold off the build's commit
  AutoGenerateSchedule(Tue(10), Tue(12));
  EXPECT_EQ(DumpDatabase(db), dump);

  // A row refused halfway through the range undoes the whole build, deletions included.
  db.Exec(QStringLiteral("UPDATE carts SET allow_scheduling = 1"));
  if (IsMySQL())
    db.Exec(QStringLiteral("CREATE TRIGGER refuse_eleven BEFORE INSERT ON schedule_items FOR EACH ROW BEGIN "
                           "IF NEW.start_time >= '2024-05-07 11:00:00' THEN "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'refused'; END IF; END"));
  else
    db.Exec(QStringLiteral("CREATE TRIGGER refuse_eleven BEFORE INSERT ON schedule_items "
                           "WHEN NEW.start_time >= '2024-05-07 11:00:00' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  db.Commit();
  const QStringList withTrigger = DumpDatabase(db);
  db.Commit();
  EXPECT_THROW(AutoGenerateSchedule(Tue(10), Tue(12)), EDatabaseError);
  EXPECT_EQ(DumpDatabase(db), withTrigger);
}

// A clock item stored at an anchor past the hour (the clock dialog no longer accepts one) ends
// the hour: rebuilding the hour again and again writes nothing into the next one.
TEST_P(LogBuild, RebuildingAnHourWritesNothingIntoTheNext)
{
  TScopedScheduleRandom scope(&FRandom);
  {
    TDbConnection db = Open();
    const int clockID = GetDefaultClockID(db);
    db.Exec(QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, category, title, "
                           "target_time_sec, duration_sec, can_drop) VALUES (:clock, 3, 'jingle', '', 'Top of the hour', "
                           "3600, 0, 0)"),
            {{QStringLiteral(":clock"), clockID}});
    db.Commit();
  }
  for (int build = 0; build < 3; ++build) {
    AutoGenerateSchedule(Tue(10), Tue(11));
    EXPECT_TRUE(Rows(Tue(11), Tue(13)).isEmpty()) << "build " << build;
    ExpectHourExact(Tue(10));
  }
  const TScheduleItemArray hour = Rows(Tue(10), Tue(11));
  EXPECT_GE(hour.last().CartID, FIRST_JINGLE);
  EXPECT_EQ(hour.last().StartTime.AddSecs(hour.last().DurationSec), Tue(11)) << "the jingle ends the hour";
}

// Songs already in the log after a rebuilt range count as heard: a rebuilt hour takes none of
// the songs that play in the hours after it while songs not heard at all are left.
TEST_P(LogBuild, SongsAlreadyPlannedAfterTheRangeCountAsHeard)
{
  TScopedScheduleRandom scope(&FRandom);
  AutoGenerateSchedule(Tue(10), Tue(16));
  QSet<int> later;
  for (const TScheduleItemDef &row : Rows(Tue(11), Tue(16)))
    if (row.ItemType == QStringLiteral("song"))
      later.insert(row.CartID);
  ASSERT_LT(later.size() + 20, SONG_COUNT) << "songs not heard at all are left for the rebuilt hour";
  AutoGenerateSchedule(Tue(10), Tue(11));
  int songs = 0;
  for (const TScheduleItemDef &row : Rows(Tue(10), Tue(11))) {
    if (row.ItemType != QStringLiteral("song"))
      continue;
    ++songs;
    EXPECT_FALSE(later.contains(row.CartID)) << row.CartID << " plays later as well";
  }
  EXPECT_GT(songs, 5);

  // In the history the nearest plays after the range count as the latest heard.
  TDbConnection db = Open();
  THistoryState history;
  LoadRecentHistory(db, Tue(10), history, Tue(11));
  const int first = Rows(Tue(11), Tue(12)).at(1).CartID; // the first song after the news
  const int last = Rows(Tue(15), Tue(16)).last().CartID;
  EXPECT_GT(LastHeardOrder(history, first), LastHeardOrder(history, last));
  EXPECT_FALSE(IsRecentArtist(history, Rows(Tue(11), Tue(12)).at(1).Artist)) << "their artists do not count";
}

// The build says what it built and what it left empty, and why; a build with nothing to build,
// or that places nothing, says so and changes nothing.
TEST_P(LogBuild, TheSummarySaysWhatWasBuiltAndWhy)
{
  TScopedScheduleRandom scope(&FRandom);
  TClockDef music;
  music.Name = QStringLiteral("Music only");
  SaveClock(music);
  SaveTuesdayShowAt11(QStringLiteral("Quiet"), music.ID);
  AutoGenerateSchedule(Tue(11), Tue(12));
  ASSERT_FALSE(Rows(Tue(11), Tue(12)).isEmpty());
  QStringList beforeNothing;
  {
    // No song may be scheduled: the starter clock places its news, and the simple clock of the
    // show at 11:00 finds nothing.
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE carts SET allow_scheduling = 0 WHERE item_type = 'song'"));
    db.Commit();
    beforeNothing = DumpDatabase(db);
    db.Commit();
  }

  // Placing nothing at all, the build keeps the hour's old rows.
  const TScheduleBuildSummary placedNothing = AutoGenerateSchedule(Tue(11), Tue(12));
  EXPECT_EQ(placedNothing.HoursBuilt, 0);
  EXPECT_EQ(placedNothing.Text(), QStringLiteral("Nothing was built: no hour found anything to place. The old log "
                                                 "was kept.\nLeft empty:\n  2024-05-07 11:00 (clock \"Music only\" "
                                                 "found nothing to place)"));
  {
    TDbConnection db = Open();
    EXPECT_EQ(DumpDatabase(db), beforeNothing);
  }

  const TScheduleBuildSummary summary = AutoGenerateSchedule(Tue(10), Tue(13));
  EXPECT_EQ(summary.HoursRequested, 3);
  EXPECT_EQ(summary.HoursBuilt, 2);
  EXPECT_EQ(summary.RowsWritten, Rows(Tue(10), Tue(13)).size());
  EXPECT_EQ(summary.EmptyHours,
            QStringList{QStringLiteral("2024-05-07 11:00 (clock \"Music only\" found nothing to place)")});
  EXPECT_TRUE(summary.Text().startsWith(QStringLiteral("Built 2 of 3 hours (%1 rows).\nLeft empty:\n  2024-05-07 11:00")
                                            .arg(summary.RowsWritten)))
      << summary.Text().toStdString();

  TDbConnection db = Open();
  db.Exec(QStringLiteral("UPDATE carts SET allow_scheduling = 0"));
  db.Commit();
  const QStringList dump = DumpDatabase(db);
  db.Commit();
  const TScheduleBuildSummary nothing = AutoGenerateSchedule(Tue(10), Tue(13));
  EXPECT_EQ(nothing.HoursBuilt, 0);
  EXPECT_EQ(nothing.Text(), QStringLiteral("Nothing was built: no cart may be scheduled. The old log was kept."));
  EXPECT_EQ(DumpDatabase(db), dump);

  // Both are in the program's log, each on its line.
  QFile log(CurrentLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains(QString(summary.Text()).replace(QLatin1Char('\n'), QStringLiteral(" | ")))) << text.toStdString();
  EXPECT_TRUE(text.contains(nothing.Text()));
}

TARVO_DB_TEST_SUITE(LogBuild);
