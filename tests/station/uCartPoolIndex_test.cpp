// labels: db mariadb asan
// The pool index changes no pick: with the same seed on the same database, a week built
// through the index is, row for row, the week built by walking the whole pool for every
// lookup. The station mixes what the index's keys must treat as the walk does: categories
// and artists that differ only in letter case or surrounding blanks, blank ones, jingles
// asked for by category, range name and range id, adverts asked for by category and
// position, fixed carts, and goals whose category has no songs. Three clocks share the week,
// so the clocks a build reads once serve every hour with the right one.
//
// The same holds for the songs a block takes to be made exact: a week of a station set up as
// real ones are (five clocks with anchored news and breaks, songs that may not stretch, a
// library small enough that categories run out of new songs) takes them by a search by length
// and is, row for row, the week that takes them by a pass over the whole pool.

#include "ScheduleWeekSupport.h"
#include "StationDbFixture.h"
#include "uAdvertGrid.h"
#include "uAdvertStore.h"
#include "uClockStore.h"
#include "uScheduleItems.h"
#include "uScheduleRandom.h"
#include "uShowStore.h"
#include "uStationSchema.h"
#include "uscheduleengine.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr int SONGS = 240;
constexpr int FIRST_ADVERT = 100001; // the default ranges give adverts, news and jingles
constexpr int ADVERTS = 12;
constexpr int FIRST_NEWS = 105001;
constexpr int FIRST_LINK = 110001;
constexpr int FIRST_JINGLE = 120001;
constexpr int MEDIA_CART = 200000; // outside every range

// Monday 6 May 2024.
const TDateTime WEEK = TDateTime::FromParts(2024, 5, 6);

void InsertCarts(TDbConnection &ADb)
{
  TDbQuery insert(ADb, QStringLiteral("INSERT INTO carts (id, title, artist, category, item_type, duration_sec) "
                                      "VALUES (:id, :title, :artist, :category, :item_type, :duration_sec)"));
  const auto add = [&](int AID, const QString &AType, const QString &ACategory, const QString &AArtist, int ASec) {
    insert.Bind(QStringLiteral(":id"), AID)
        .Bind(QStringLiteral(":title"), QStringLiteral("Title %1").arg(AID))
        .Bind(QStringLiteral(":artist"), AArtist)
        .Bind(QStringLiteral(":category"), ACategory)
        .Bind(QStringLiteral(":item_type"), AType)
        .Bind(QStringLiteral(":duration_sec"), ASec)
        .Exec();
  };
  const char *const categories[] = {"Pop", "POP", " pop", "Rock", "ROCK ", "Dance", "Jazz"};
  const char *const artists[] = {"Artist %1", "ARTIST %1", " artist %1 "};
  for (int id = 1; id <= SONGS; ++id) {
    const QString category = id % 23 == 0 ? QString() : QString::fromLatin1(categories[id % 7]);
    const QString artist = id % 29 == 0 ? QString() : QString::fromLatin1(artists[id % 3]).arg(id % 30);
    add(id, id % 11 == 0 ? QStringLiteral("Song") : QStringLiteral("song"), category, artist,
        60 + (id * 7919) % 271);
  }
  for (int id = FIRST_NEWS; id < FIRST_NEWS + 2; ++id)
    add(id, QString(), QString(), QString(), 240 + id % 2 * 60);
  for (int id = FIRST_LINK; id < FIRST_LINK + 3; ++id)
    add(id, QString(), QString(), QString(), 20 + id % 3);
  const char *const jingleCategories[] = {"IDs", "ids ", "Sweepers"};
  for (int id = FIRST_JINGLE; id < FIRST_JINGLE + 6; ++id)
    add(id, QString(), QString::fromLatin1(jingleCategories[id % 3]), QString(), 5 + id % 7);
  const char *const advertCategories[] = {"", "Promo", "PROMO "};
  for (int id = FIRST_ADVERT; id < FIRST_ADVERT + ADVERTS; ++id)
    add(id, QString(), QString::fromLatin1(advertCategories[id % 3]), QString(), 20 + id % 4 * 10);
  add(MEDIA_CART, QStringLiteral("media"), QString(), QString(), 200);
}

void SaveAdvertRules()
{
  const char *const positions[] = {"any", "first", "any", "last"};
  for (int id = FIRST_ADVERT; id < FIRST_ADVERT + ADVERTS; ++id) {
    TAdvertRuleDef rule;
    InitAdvertRuleDef(rule, id);
    QStringList cells;
    for (int cell = 0; cell < ADVERT_GRID_CELL_COUNT; ++cell)
      cells.append((cell + id) % 3 == 0 ? QString() : QString::number(1 + (cell + id) % 2));
    rule.RequestedGrid = JoinAdvertRequestedGrid(&cells);
    rule.PositionInBreak = QString::fromLatin1(positions[id % 4]);
    rule.VariationGroup = id % 5 == 0 ? QStringLiteral("G1") : id % 5 == 1 ? QStringLiteral("g1") : QString();
    rule.CollisionTags = id % 2 ? QStringLiteral("a; b") : QStringLiteral("B|c");
    rule.RepeatDelayMinutes = id % 3 * 10;
    if (id == FIRST_ADVERT + 1)
      rule.TailCartID = FIRST_ADVERT + ADVERTS - 1;
    SaveAdvertRule(rule);
  }
}

TClockItemDef Item(int AClockID, const char *AType, const char *ACategory, int AAnchor = -1, int ACartID = 0,
                   int ADurationSec = 0, bool ACanDrop = true)
{
  TClockItemDef item;
  item.ClockID = AClockID;
  item.ItemType = QString::fromLatin1(AType);
  item.Category = QString::fromLatin1(ACategory);
  item.TargetTimeSec = AAnchor;
  item.CartID = ACartID;
  item.DurationSec = ADurationSec;
  item.CanDrop = ACanDrop;
  SaveClockItem(item);
  return item;
}

void SaveGoals(int AClockID, std::initializer_list<std::pair<const char *, int>> AGoals)
{
  for (const auto &[category, weight] : AGoals) {
    TClockGoal goal;
    goal.ClockID = AClockID;
    goal.Category = QString::fromLatin1(category);
    goal.Weight = weight;
    SaveClockGoal(goal);
  }
}

// The starter clock with goals and links, an advanced clock and a simple one, and a weekly
// grid that gives each of them hours on every day.
void SaveClocksAndShows()
{
  int defaultClock = 0;
  int jinglesRange = 0;
  {
    TDbConnection db = OpenConfiguredDatabase();
    defaultClock = GetDefaultClockID(db);
    jinglesRange = QuerySingleInt(db, QStringLiteral("SELECT id FROM cart_ranges WHERE name = 'Jingles'"));
    db.Exec(QStringLiteral("DELETE FROM clock_goals"));
    db.Commit();
  }
  ASSERT_GT(jinglesRange, 0);
  TClockDef starter;
  TClockArray clocks;
  GetClocks(clocks);
  for (const TClockDef &clock : clocks)
    if (clock.ID == defaultClock)
      starter = clock;
  starter.AutoLinksEnabled = true;
  starter.AutoLinkMode = QStringLiteral("per_hour");
  starter.AutoLinkCount = 2;
  starter.AutoLinkCategory = QStringLiteral("IDS");
  SaveClock(starter);
  SaveGoals(defaultClock, {{"pop", 3}, {" ROCK ", 2}, {"jazz", 1}, {"Missing", 1}});

  TClockDef advanced;
  advanced.Name = QStringLiteral("Advanced");
  advanced.Mode = QStringLiteral("advanced");
  advanced.AutoLinksEnabled = true;
  advanced.AutoLinkMode = QStringLiteral("per_songs");
  advanced.AutoLinkSongInterval = 3;
  advanced.AutoLinkCategory = QStringLiteral("jingles"); // the range's name
  SaveClock(advanced);
  SaveGoals(advanced.ID, {{"Dance", 1}, {"POP", 2}});
  Item(advanced.ID, "news", "", 0, 0, 0, false);
  Item(advanced.ID, "category", "");
  Item(advanced.ID, "category", " dance ");
  Item(advanced.ID, "song", "POP");
  Item(advanced.ID, "jingle", "sweepers");
  Item(advanced.ID, "link", "");
  Item(advanced.ID, "advert", "PROMO", -1, 0, 0, false);
  Item(advanced.ID, "category", "");
  Item(advanced.ID, "advert_break", "", 1800, 0, 90, false);
  Item(advanced.ID, "media", "");
  Item(advanced.ID, "category", "rock");
  Item(advanced.ID, "cart", "", 2700, MEDIA_CART, 0, false);
  Item(advanced.ID, "category", "");
  Item(advanced.ID, "song", "");

  TClockDef simple;
  simple.Name = QStringLiteral("Simple");
  simple.AutoLinksEnabled = true;
  simple.AutoLinkMode = QStringLiteral("per_hour");
  simple.AutoLinkCount = 1;
  simple.AutoLinkCategory = QString::number(jinglesRange); // the range's id
  SaveClock(simple);
  SaveGoals(simple.ID, {{"Rock", 1}, {"dance", 1}});

  TShowDef morning;
  morning.Name = QStringLiteral("Morning");
  morning.DefaultClockID = advanced.ID;
  SaveShow(morning);
  TShowDef evening;
  evening.Name = QStringLiteral("Evening");
  SaveShow(evening);
  for (int day = 1; day <= 7; ++day) {
    TShowSlot slot;
    slot.ShowID = morning.ID;
    slot.DayOfWeek = day;
    slot.StartHour = 6;
    slot.DurationHours = 5;
    SaveShowSlot(slot);
    TShowSlot late;
    late.ShowID = evening.ID;
    late.ClockID = simple.ID;
    late.DayOfWeek = day;
    late.StartHour = 18;
    late.DurationHours = 4;
    SaveShowSlot(late);
  }
}

TScheduleItemArray WeekRows()
{
  TDbConnection db = OpenConfiguredDatabase();
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(db, WEEK, WEEK.AddDays(7), rows);
  return rows;
}

// Every column but the key, row by row.
QStringList Lines(const TScheduleItemArray &ARows)
{
  QStringList lines;
  for (const TScheduleItemDef &r : ARows)
    lines.append(QStringLiteral("%1 %2s %3/%4 cart %5 \"%6\" \"%7\" \"%8\" show %9 %10 clock %11 %12 item %13 at %14 "
                                "rate %15 of %16s vt %17 \"%18\"")
                     .arg(r.StartTime.ToISOText())
                     .arg(r.DurationSec)
                     .arg(r.ItemType, r.MarkerType)
                     .arg(r.CartID)
                     .arg(r.Title, r.Artist, r.Category)
                     .arg(r.ShowID)
                     .arg(r.ShowName)
                     .arg(r.ClockID)
                     .arg(r.ClockName)
                     .arg(r.SourceClockItemID)
                     .arg(r.TargetTimeSec)
                     .arg(r.PlaybackRate, 0, 'g', 17)
                     .arg(r.SourceDurationSec)
                     .arg(r.VoiceTrackCartID)
                     .arg(r.Notes));
  return lines;
}

class CartPoolIndex : public TStationDbTest {};

} // namespace

TEST_P(CartPoolIndex, AWeekThroughTheIndexIsTheWeekOfAWalkOverThePool)
{
  EnsureDefaultClockData();
  {
    TDbConnection db = Open();
    InsertCarts(db);
    db.Commit();
  }
  SaveAdvertRules();
  SaveClocksAndShows();
  if (HasFatalFailure())
    return;

  TFixedSeedScheduleRandom random(11); // every build starts it again from 11
  TScopedScheduleRandom scope(&random);
  AutoGenerateScheduleWith(WEEK, WEEK.AddDays(7), plWalk);
  const QStringList walked = Lines(WeekRows());
  AutoGenerateScheduleWith(WEEK, WEEK.AddDays(7), plIndexed);
  const TScheduleItemArray rows = WeekRows();
  const QStringList indexed = Lines(rows);

  // Each hour has the clock of its show, read once for the whole build: the advanced clock
  // places its fixed cart on its anchor, the simple clock has no news.
  int fixedCarts = 0;
  for (const TScheduleItemDef &row : rows) {
    const std::string at = row.StartTime.ToISOText().toStdString();
    const QString expected = row.ShowName == QStringLiteral("Morning")   ? QStringLiteral("Advanced")
                             : row.ShowName == QStringLiteral("Evening") ? QStringLiteral("Simple")
                                                                         : QStringLiteral("Auto Music");
    ASSERT_EQ(row.ClockName, expected) << at;
    if (row.CartID == MEDIA_CART) {
      ++fixedCarts;
      EXPECT_EQ(row.ShowName, QStringLiteral("Morning")) << at;
      EXPECT_EQ(row.StartTime.Minute(), 45) << at;
    }
    if (row.ShowName == QStringLiteral("Evening")) {
      EXPECT_NE(row.ItemType, QStringLiteral("news")) << at;
    }
  }
  EXPECT_EQ(fixedCarts, 7 * 5);

  // The week is worth comparing: it holds every kind of row the lookups choose.
  const QString all = walked.join(QLatin1Char('\n'));
  EXPECT_GT(walked.size(), 168 * 12);
  for (const char *wanted : {"/ cart 1", "Auto link", "Auto advert", "advert/ cart", "jingle/ cart", "news/ cart",
                             "link/ cart", "media/ cart", "\"Jazz\""})
    EXPECT_TRUE(all.contains(QString::fromLatin1(wanted))) << wanted;

  ASSERT_EQ(indexed.size(), walked.size());
  for (int i = 0; i < walked.size(); ++i)
    ASSERT_EQ(indexed.at(i).toStdString(), walked.at(i).toStdString()) << "first difference at row " << i;
}

TEST_P(CartPoolIndex, AWeekOfARealStationTakesTheSongsOfAWalkOverThePool)
{
  TWeekStationOptions options;
  options.Songs = 600;
  SetUpWeekStation(options);
  TFixedSeedScheduleRandom random(5);
  TScopedScheduleRandom scope(&random);
  AutoGenerateScheduleWith(WEEK, WEEK.AddDays(7), plWalk);
  const QStringList walked = Lines(WeekRows());
  AutoGenerateScheduleWith(WEEK, WEEK.AddDays(7), plIndexed);
  const QStringList searched = Lines(WeekRows());

  // The week is worth comparing: songs stretched to fit around songs that may not stretch,
  // and songs repeated once their categories ran out of new ones.
  const QString all = walked.join(QLatin1Char('\n'));
  EXPECT_GT(walked.size(), 168 * 20);
  EXPECT_TRUE(all.contains(QStringLiteral("Time stretch"))) << "stretched songs";
  QSet<int> songs;
  int repeats = 0;
  TDbConnection db = Open();
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(db, WEEK, WEEK.AddDays(7), rows);
  for (const TScheduleItemDef &row : rows)
    if (row.ItemType == ITEM_TYPE_SONG && songs.contains(row.CartID))
      ++repeats;
    else if (row.ItemType == ITEM_TYPE_SONG)
      songs.insert(row.CartID);
  EXPECT_GT(repeats, 1000);

  ASSERT_EQ(searched.size(), walked.size());
  for (int i = 0; i < walked.size(); ++i)
    ASSERT_EQ(searched.at(i).toStdString(), walked.at(i).toStdString()) << "first difference at row " << i;
}

TARVO_DB_TEST_SUITE(CartPoolIndex);
