#pragma once
// Stations made at random from a seed for building weeks of log, and a check of every hour
// such a build writes against the clock that owns it.
//
// A station (MakeRandomStation): 300 to 6,000 songs in three to five categories, of ordinary
// lengths with a few long ones, stretch limits from 0 to 10 % and some songs that may not
// stretch at all; jingles; news; a station promo; adverts with requested grids, repeat delays
// and clashing groups. Its clocks are drawn from a handful of shapes: news at :00, advert breaks
// anchored at :15, :30, :45 and :55, presenter links and traffic markers (items without a
// length), a station-promo break, single advert items, a fixed cart that must play, and a
// simple clock; the weekly grid gives every hour one of them.
//
// The check (CheckRandomWeek) counts what airs wrong, by class: every hour tiles from its
// first second to the next hour; every anchored row starts on its second; a clock item that
// names a cart airs that cart; every clock item of the hour's clock has its row, in the
// clock's order, unless the build said in its notes that it left the item out (and a marker,
// a link or an item that must play is never left out that way); every rate stays within its
// cart's limits and every row plays as long as it is planned (a song cut to end on the next
// row's time plays to its cut); adverts air where their rules allow; and no song the rotation
// picked airs again while a song of its category that could have played in its row's time
// (within its own stretch limits) had not aired at all.

#include "ClockWriter.h"
#include "ScheduleWeekSupport.h"
#include "uAdvertGrid.h"
#include "uCartPool.h"
#include "uClockStore.h"
#include "uClockTypes.h"
#include "uScheduleHourPlan.h"
#include "uScheduleItems.h"
#include "uScheduleReflow.h"
#include "uShowSlots.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <random>

namespace tarvo::test {

inline constexpr int RANDOM_FIRST_JINGLE = 200001;
inline constexpr int RANDOM_FIRST_NEWS = 210001;
inline constexpr int RANDOM_PROMO = 220001;
inline constexpr int RANDOM_FIRST_ADVERT = 230001;

struct TRandomStation {
  std::uint32_t Seed = 1;
  int Songs = 0;       // 0: drawn from the seed (300 to 6,000)
  QList<int> Shapes;   // the clock shapes used (0..4)
  QString Text() const
  {
    QStringList shapes;
    for (const int shape : Shapes)
      shapes.append(QString::number(shape));
    return QStringLiteral("station %1 (%2 songs, clocks %3)").arg(Seed).arg(Songs).arg(shapes.join(QLatin1Char('/')));
  }
};

// One clock item as the random station writes it.
struct TRandomItem {
  QString Type;
  int Target = -1;
  QString Category;
  int Duration = 0;
  int CanDrop = 1;
  int CartID = 0;
  QString MarkerType;
};

inline TRandomItem RandomItem(const QString &AType, int ATarget = -1, const QString &ACategory = QString(),
                              int ADuration = 0, int ACanDrop = 1, int ACartID = 0,
                              const QString &AMarkerType = QString())
{
  return {AType, ATarget, ACategory, ADuration, ACanDrop, ACartID, AMarkerType};
}

// Makes the station of ASeed after EnsureDefaultClockData, in the caller's transaction, and
// returns what it drew. ASongs above 0 sets the library's size instead of drawing it.
inline TRandomStation MakeRandomStation(TDbConnection &ADb, std::uint32_t ASeed, int ASongs = 0)
{
  std::mt19937 rng(ASeed * 2654435761u + 17u);
  const auto draw = [&rng](int ALow, int AHigh) { return int(ALow + rng() % std::uint32_t(AHigh - ALow + 1)); };
  TRandomStation station;
  station.Seed = ASeed;
  station.Songs = ASongs > 0 ? ASongs : draw(300, 6000);

  TDbQuery cart(ADb, QStringLiteral("INSERT INTO carts (id, title, artist, category, item_type, duration_sec, "
                                    "end_mode, allow_time_stretch, max_stretch_pct, max_shrink_pct, "
                                    "allow_scheduling) VALUES (:id, :title, :artist, :category, :item_type, "
                                    ":duration_sec, 'play_full', :allow, :stretch, :shrink, 1)"));
  const auto add = [&](int AID, const QString &AType, const QString &ACategory, int ASec, const QString &AArtist,
                       int AAllow = 1, int AStretch = 3, int AShrink = 5) {
    cart.Bind(QStringLiteral(":id"), AID)
        .Bind(QStringLiteral(":title"), QStringLiteral("Title %1").arg(AID))
        .Bind(QStringLiteral(":artist"), AArtist)
        .Bind(QStringLiteral(":category"), ACategory)
        .Bind(QStringLiteral(":item_type"), AType)
        .Bind(QStringLiteral(":duration_sec"), ASec)
        .Bind(QStringLiteral(":allow"), AAllow)
        .Bind(QStringLiteral(":stretch"), AStretch)
        .Bind(QStringLiteral(":shrink"), AShrink)
        .Exec();
  };

  const QStringList allCategories = {QStringLiteral("Pop"), QStringLiteral("Rock"), QStringLiteral("Dance"),
                                     QStringLiteral("Oldies"), QStringLiteral("Ballads")};
  const QStringList categories = allCategories.mid(0, draw(3, 5));
  const int artists = std::max(station.Songs / draw(3, 8), 2);
  const int stretchCap = draw(0, 10); // the station's usual stretch limit, per cent
  for (int id = 1; id <= station.Songs; ++id) {
    // Most songs 2:30 to 5:00; a few short ones and a few of up to 11 minutes.
    const int kind = draw(0, 99);
    const int seconds = kind < 4 ? draw(90, 150) : kind < 96 ? draw(150, 300) : draw(400, 684);
    const int allow = draw(0, 19) == 0 ? 0 : 1;
    add(id, QStringLiteral("song"), categories.at(draw(0, int(categories.size()) - 1)), seconds,
        QStringLiteral("Artist %1").arg(draw(1, artists)), allow, draw(0, stretchCap), draw(0, 10));
  }
  for (int i = 0; i < 12; ++i)
    add(RANDOM_FIRST_JINGLE + i, QStringLiteral("jingle"), QStringLiteral("Jingles"), draw(4, 14), QString());
  for (int i = 0; i < 3; ++i)
    add(RANDOM_FIRST_NEWS + i, QStringLiteral("news"), QStringLiteral("News"), draw(120, 240), QString());
  add(RANDOM_PROMO, QStringLiteral("jingle"), QStringLiteral("Promos"), draw(20, 40), QString());

  TDbQuery rule(ADb, QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser, variation_group, "
                                    "collision_tags, requested_grid, repeat_delay_minutes, position_in_break) "
                                    "VALUES (:cart_id, :advertiser, :group, :tags, :grid, :delay, 'any')"));
  const int adverts = draw(10, 40);
  for (int i = 0; i < adverts; ++i) {
    const int id = RANDOM_FIRST_ADVERT + i;
    add(id, QStringLiteral("advert"), QString(), 10 * draw(1, 6), QString());
    QStringList cells;
    for (int c = 0; c < ADVERT_GRID_CELL_COUNT; ++c)
      cells.append(draw(0, 2) == 0 ? QString::number(draw(1, 2)) : QString());
    rule.Bind(QStringLiteral(":cart_id"), id)
        .Bind(QStringLiteral(":advertiser"), QStringLiteral("Advertiser %1").arg(i % 9))
        .Bind(QStringLiteral(":group"), i % 6 == 0 ? QStringLiteral("Group A") : QString())
        .Bind(QStringLiteral(":tags"), i % 5 == 0 ? QStringLiteral("car") : QString())
        .Bind(QStringLiteral(":grid"), cells.join(QLatin1Char(',')))
        .Bind(QStringLiteral(":delay"), 15 * draw(0, 2))
        .Exec();
  }

  // Clocks.
  TDbQuery item(ADb, QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, marker_type, category, "
                                    "title, target_time_sec, duration_sec, can_drop, cart_id) VALUES (:clock_id, "
                                    ":position, :type, :marker, :category, :title, :target, :duration, :can_drop, "
                                    ":cart_id)"));
  TDbQuery goal(ADb, QStringLiteral("INSERT INTO clock_goals (clock_id, category, weight) VALUES (:clock_id, "
                                    ":category, :weight)"));
  int itemNumber = 0;
  const auto clock = [&](const QString &AName, const QString &AMode, const QList<TRandomItem> &AItems) {
    ADb.Exec(QStringLiteral("INSERT INTO clocks (name, mode, auto_links_enabled, auto_link_mode, auto_link_count, "
                            "auto_link_song_interval, auto_link_repeat_minutes, auto_link_category) VALUES (:name, "
                            ":mode, :links, :link_mode, :count, :count, 20, 'Jingles')"),
             {{QStringLiteral(":name"), AName},
              {QStringLiteral(":mode"), AMode},
              {QStringLiteral(":links"), draw(0, 1)},
              {QStringLiteral(":link_mode"), draw(0, 1) ? QStringLiteral("per_songs") : QStringLiteral("per_hour")},
              {QStringLiteral(":count"), draw(1, 4)}});
    const int id = GetInsertID(ADb);
    int position = 0;
    for (const TRandomItem &one : AItems) {
      item.Bind(QStringLiteral(":clock_id"), id)
          .Bind(QStringLiteral(":position"), ++position)
          .Bind(QStringLiteral(":type"), one.Type)
          .Bind(QStringLiteral(":marker"), one.MarkerType)
          .Bind(QStringLiteral(":category"), one.Category)
          .Bind(QStringLiteral(":title"), QStringLiteral("Item %1").arg(++itemNumber))
          .Bind(QStringLiteral(":target"), one.Target < 0 ? SqlNull() : QVariant(one.Target))
          .Bind(QStringLiteral(":duration"), one.Duration)
          .Bind(QStringLiteral(":can_drop"), one.CanDrop)
          .Bind(QStringLiteral(":cart_id"), one.CartID > 0 ? QVariant(one.CartID) : SqlNull())
          .Exec();
    }
    for (const QString &category : categories)
      goal.Bind(QStringLiteral(":clock_id"), id)
          .Bind(QStringLiteral(":category"), category)
          .Bind(QStringLiteral(":weight"), draw(1, 4))
          .Exec();
    return id;
  };

  const auto song = [&](bool AOwnCategory = false) {
    return RandomItem(QStringLiteral("category"), -1,
                      AOwnCategory ? categories.at(draw(0, int(categories.size()) - 1)) : QString());
  };
  const auto songs = [&](int ACount) {
    QList<TRandomItem> items;
    for (int i = 0; i < ACount; ++i)
      items.append(song(draw(0, 2) == 0));
    return items;
  };
  const TRandomItem news = RandomItem(QStringLiteral("news"), 0, QStringLiteral("News"), 0, 0);
  const auto advertBreak = [&](int ATarget, int ASec) {
    return RandomItem(QStringLiteral("advert_break"), ATarget, QString(), ASec, draw(0, 1));
  };
  const TRandomItem link = RandomItem(QStringLiteral("break"), -1, QString(), 0, 1);
  const TRandomItem traffic = RandomItem(QStringLiteral("marker"), -1, QString(), 0, 1, 0, QStringLiteral("soft"));
  const TRandomItem promo = RandomItem(QStringLiteral("cart"), -1, QString(), 0, 1, RANDOM_PROMO);
  const TRandomItem advert = RandomItem(QStringLiteral("advert"), -1, QString(), 0, 1);
  const TRandomItem jingle = RandomItem(QStringLiteral("jingle"), -1, QStringLiteral("Jingles"), 0, 1);
  const TRandomItem fixedSong = RandomItem(QStringLiteral("cart"), -1, QString(), 0, 0, draw(1, station.Songs));

  QList<int> clocks;
  station.Shapes.clear();
  const int shapes = draw(2, 4);
  const int firstShape = draw(0, 4);
  for (int s = 0; s < shapes; ++s) {
    const int shape = (firstShape + s) % 5;
    station.Shapes.append(shape);
    QList<TRandomItem> items;
    const auto more = [&](const QList<TRandomItem> &AMore) { items += AMore; };
    switch (shape) {
    case 0: // breaks at :15, :30, :45 and :55, with links, markers and a promo in every stretch
      more({news});
      more(songs(2));
      more({link});
      more({advertBreak(900, draw(60, 150)), jingle});
      more(songs(3));
      more({link, advertBreak(1800, draw(60, 150)), advert, traffic});
      more(songs(2));
      more({promo});
      more(songs(1));
      more({advertBreak(2700, draw(60, 150))});
      more(songs(2));
      more({link, advertBreak(3300, draw(60, 150))});
      more(songs(1));
      break;
    case 1: // a must-play song named by its cart, a break at :30 and a late one at :55
      more({news});
      more(songs(3));
      more({fixedSong});
      more(songs(2));
      more({advertBreak(1800, draw(90, 180)), traffic});
      more(songs(4));
      more({link});
      more({advertBreak(draw(3240, 3330), draw(60, 120))});
      more(songs(1));
      break;
    case 2: // few items: the blocks fill from the goals
      more({news, song(), advertBreak(1800, 120), song()});
      break;
    case 3: // breaks at :15 and :45, an anchored promo at :30, items in every stretch
      more({news});
      more(songs(2));
      more({traffic, advertBreak(900, draw(90, 180))});
      more(songs(3));
      more({link});
      more({RandomItem(QStringLiteral("cart"), 1800, QString(), 0, 0, RANDOM_PROMO)});
      more(songs(3));
      more({advert, advertBreak(2700, draw(90, 180)), jingle});
      more(songs(3));
      more({link});
      break;
    default:
      break;
    }
    clocks.append(items.isEmpty() ? clock(QStringLiteral("Simple %1").arg(s), QStringLiteral("simple"), {})
                                  : clock(QStringLiteral("Clock %1").arg(s), QStringLiteral("advanced"), items));
  }

  ADb.Exec(QStringLiteral("DELETE FROM show_slots"));
  for (int c = 0; c < clocks.size(); ++c) {
    ADb.Exec(QStringLiteral("INSERT INTO shows (name, host, default_clock_id) VALUES (:name, 'Host', :clock)"),
             {{QStringLiteral(":name"), QStringLiteral("Show %1").arg(c)}, {QStringLiteral(":clock"), clocks.at(c)}});
    const int show = GetInsertID(ADb);
    // Each show takes turns of a few hours through every day.
    for (int day = 1; day <= 7; ++day)
      for (int hour = (c + day) % int(clocks.size()) * 2; hour < 24; hour += int(clocks.size()) * 2)
        InsertShowSlotRaw(ADb, show, clocks.at(c), day, hour, 2);
  }
  return station;
}

// Findings of one or more checked ranges, by class.
struct TRandomWeekFindings {
  std::int64_t Hours = 0;
  std::int64_t Rows = 0;
  std::int64_t NotedLeftOut = 0; // clock items the build said it left out, by the rule
  std::int64_t CutSongs = 0;     // songs cut to end on the row due after them
  int ShortestCutSec = -1;
  QMap<QString, std::int64_t> Classes;
  QStringList Examples; // the first few, in words
  QMap<QString, std::int64_t> LeftOutReasons;

  void Count(const QString &AClass, std::int64_t ACount = 1) { Classes[AClass] += ACount; }
  void Example(const QString &AText)
  {
    if (Examples.size() < 40)
      Examples.append(AText);
  }
  std::int64_t Total() const
  {
    std::int64_t total = 0;
    for (const std::int64_t count : Classes)
      total += count;
    return total;
  }
  void Add(const TRandomWeekFindings &AOther)
  {
    Hours += AOther.Hours;
    Rows += AOther.Rows;
    NotedLeftOut += AOther.NotedLeftOut;
    CutSongs += AOther.CutSongs;
    if (AOther.ShortestCutSec >= 0 && (ShortestCutSec < 0 || AOther.ShortestCutSec < ShortestCutSec))
      ShortestCutSec = AOther.ShortestCutSec;
    for (auto it = AOther.Classes.cbegin(); it != AOther.Classes.cend(); ++it)
      Classes[it.key()] += it.value();
    for (const QString &example : AOther.Examples)
      Example(example);
    for (auto it = AOther.LeftOutReasons.cbegin(); it != AOther.LeftOutReasons.cend(); ++it)
      LeftOutReasons[it.key()] += it.value();
  }
  QString Summary() const
  {
    QStringList classes;
    for (auto it = Classes.cbegin(); it != Classes.cend(); ++it)
      classes.append(QStringLiteral("%1 %2").arg(it.key()).arg(it.value()));
    return QStringLiteral("%1 hours, %2 rows, %3 items left out by rule; findings: %4")
        .arg(Hours)
        .arg(Rows)
        .arg(NotedLeftOut)
        .arg(classes.isEmpty() ? QStringLiteral("none") : classes.join(QStringLiteral(", ")));
  }
};

// The classes every check counts, so that a summary shows the zeros too.
inline const QStringList RANDOM_WEEK_CLASSES = {
    QStringLiteral("tiling"),        QStringLiteral("anchors"),       QStringLiteral("fixed carts"),
    QStringLiteral("clock items"),   QStringLiteral("item order"),    QStringLiteral("rates"),
    QStringLiteral("lengths"),       QStringLiteral("adverts"),       QStringLiteral("links"),
    QStringLiteral("song repeats")};

// Checks the rows of [AFrom, ATo), built on an empty log (in one or more builds whose notes
// are ANotes), against the clocks of the station.
inline TRandomWeekFindings CheckRandomWeek(TDbConnection &ADb, const TDateTime &AFrom, const TDateTime &ATo,
                                           const QStringList &ANotes)
{
  TRandomWeekFindings findings;
  for (const QString &name : RANDOM_WEEK_CLASSES)
    findings.Count(name, 0);

  // A song cut to end on the next row's time plays until its cut.
  const auto playing = [](const TScheduleItemDef &ARow, const TCartRow &ACart) {
    return ARow.Notes == FADE_FOR_NEXT_ROW_NOTE ? ARow.DurationSec : PlayedSec(ARow, ACart);
  };
  const TWeekCheck week = CheckBuiltRange(ADb, AFrom, ATo, playing);
  findings.Hours = week.Hours;
  findings.Rows = week.Rows;
  findings.Count(QStringLiteral("tiling"), week.Gaps + week.Overlaps + week.OutsideRows);
  findings.Count(QStringLiteral("fixed carts"), week.FixedCartsMoved);
  findings.Count(QStringLiteral("rates"), week.RatesPastLimit);
  findings.Count(QStringLiteral("lengths"), week.LengthMismatches);
  findings.Count(QStringLiteral("adverts"), week.AdvertFaults());
  findings.Count(QStringLiteral("links"), week.LinksMisplaced);
  if (week.Gaps + week.Overlaps + week.OutsideRows + week.FixedCartsMoved + week.RatesPastLimit +
          week.LengthMismatches + week.AdvertFaults() + week.LinksMisplaced >
      0)
    for (const QString &fault : week.Faults.mid(0, 10))
      findings.Example(fault);

  TCartArray pool;
  LoadCartLibrary(ADb, pool);
  QHash<int, int> poolIndex;
  for (int i = 0; i < pool.size(); ++i)
    poolIndex.insert(pool.at(i).ID, i);
  QHash<int, TClockItemArray> clockItems;
  {
    TDbQuery query(ADb);
    query.Exec(QStringLiteral("SELECT id FROM clocks"));
    while (query.Next())
      clockItems.insert(query.AsInt(0), {});
  }
  for (auto it = clockItems.begin(); it != clockItems.end(); ++it)
    LoadClockItemsByID(ADb, it.key(), it.value());

  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(ADb, AFrom, ATo.AddSecs(1), rows);
  QHash<QString, QSet<int>> played; // category -> songs aired so far
  QHash<int, TDateTime> lastPlay;
  // The rows of each hour (the hour a row was built for: a row without a length that ends an
  // hour starts on the next hour's first second), and the clock that owns it (the clock of
  // most of its rows).
  const int hourCount = int(AFrom.SecsTo(ATo) / SECONDS_PER_HOUR);
  QList<TScheduleItemArray> byHour(hourCount);
  QList<int> hourClock(hourCount, 0);
  for (const TScheduleItemDef &row : rows) {
    const std::int64_t h = AFrom.SecsTo(row.HourStart) / SECONDS_PER_HOUR;
    if (h >= 0 && h < hourCount)
      byHour[int(h)].append(row);
    // Such a row of the range's last hour lies on the range's end: it is no row outside.
    if (row.StartTime == ATo && h == hourCount - 1)
      findings.Count(QStringLiteral("tiling"), -1);
  }
  for (int h = 0; h < hourCount; ++h) {
    QHash<int, int> clocks;
    for (const TScheduleItemDef &row : byHour.at(h))
      ++clocks[row.ClockID];
    for (auto it = clocks.cbegin(); it != clocks.cend(); ++it)
      if (hourClock.at(h) == 0 || it.value() > clocks.value(hourClock.at(h)))
        hourClock[h] = it.key();
  }
  for (int h = 0; h < hourCount; ++h) {
    const TDateTime hour = AFrom.AddSecs(std::int64_t(h) * SECONDS_PER_HOUR);
    const TScheduleItemArray &hourRows = byHour.at(h);
    const QString hourText = HourText(hour);

    // Anchored rows start on their second.
    for (const TScheduleItemDef &row : hourRows)
      if (row.TargetTimeSec >= 0 && row.StartTime != hour.AddSecs(row.TargetTimeSec)) {
        findings.Count(QStringLiteral("anchors"));
        findings.Example(QStringLiteral("%1: %2 anchored at %3 s starts at %4")
                             .arg(hourText, row.Title)
                             .arg(row.TargetTimeSec)
                             .arg(row.StartTime.ToISOText()));
      }

    // Every clock item has its row, in the clock's order.
    const TClockItemArray &items = clockItems[hourClock.at(h)];
    QHash<int, int> firstRow; // clock item -> its first row in the hour
    for (int r = 0; r < hourRows.size(); ++r)
      if (hourRows.at(r).SourceClockItemID > 0 && !firstRow.contains(hourRows.at(r).SourceClockItemID))
        firstRow.insert(hourRows.at(r).SourceClockItemID, r);
    int lastRow = -1;
    for (const TClockItemDef &item : items) {
      const auto found = firstRow.constFind(item.ID);
      if (found == firstRow.cend()) {
        const QString title = QStringLiteral("\"%1\"").arg(item.Title);
        const auto note = std::find_if(ANotes.cbegin(), ANotes.cend(), [&](const QString &ANote) {
          return ANote.startsWith(hourText) && ANote.contains(title);
        });
        const bool noted = note != ANotes.cend();
        const QString type = NormalizeItemType(item.ItemType);
        // Items without a length never make an hour too long, and an item that must play is
        // never dropped for length.
        const bool lengthless = type == ITEM_TYPE_MARKER || (type == ITEM_TYPE_BREAK && item.DurationSec < 1);
        if (!noted || lengthless || (!item.CanDrop && type != ITEM_TYPE_ADVERT)) {
          findings.Count(QStringLiteral("clock items"));
          findings.Example(QStringLiteral("%1: clock item %2 %3 (%4) has no row%5")
                               .arg(hourText, title)
                               .arg(item.ID)
                               .arg(type, noted ? QStringLiteral(" (noted)") : QString()));
        } else {
          ++findings.NotedLeftOut;
          ++findings.LeftOutReasons[NormalizeItemType(item.ItemType) + QStringLiteral(": ") +
                                    note->mid(note->indexOf(QStringLiteral("left out, ")) + 10)];
        }
        continue;
      }
      if (found.value() < lastRow) {
        findings.Count(QStringLiteral("item order"));
        findings.Example(QStringLiteral("%1: clock item \"%2\" airs before the item ahead of it").arg(hourText, item.Title));
      }
      lastRow = std::max(lastRow, found.value());
    }

    // Songs: a repeat while a song of its category that fits the row had not aired (nor airs
    // in the same hour).
    QSet<int> fixedItems;
    for (const TClockItemDef &item : items)
      if (item.CartID > 0)
        fixedItems.insert(item.ID);
    // A song the hour plays later is taken too.
    QSet<int> hourSongs;
    for (const TScheduleItemDef &row : hourRows)
      if (row.ItemType == ITEM_TYPE_SONG)
        hourSongs.insert(row.CartID);
    for (const TScheduleItemDef &row : hourRows) {
      const int index = poolIndex.value(row.CartID, -1);
      if (row.ItemType != ITEM_TYPE_SONG || index < 0)
        continue;
      if (row.Notes == FADE_FOR_NEXT_ROW_NOTE) {
        ++findings.CutSongs;
        if (findings.ShortestCutSec < 0 || row.DurationSec < findings.ShortestCutSec)
          findings.ShortestCutSec = row.DurationSec;
      }
      const TCartRow &cart = pool.at(index);
      const QString category = AsciiLower(TrimText(cart.Category));
      QSet<int> &heard = played[category];
      const bool fixed = fixedItems.contains(row.SourceClockItemID);
      if (!fixed && lastPlay.contains(cart.ID)) {
        const TCartRow *fresh = nullptr;
        // A song that fits: one that plays the row's time within its own limits.
        for (const TCartRow &other : pool) {
          if (other.ItemType != ITEM_TYPE_SONG || heard.contains(other.ID) || hourSongs.contains(other.ID) ||
              AsciiLower(TrimText(other.Category)) != category)
            continue;
          TBuildEntry entry;
          InitEntryFromCart(entry, other, 0, true, -1);
          if (entry.DurationSec == row.DurationSec ||
              (IsStretchEligibleEntry(entry) && StretchShortestLength(entry) <= row.DurationSec &&
               row.DurationSec <= StretchLongestLength(entry))) {
            fresh = &other;
            break;
          }
        }
        if (fresh) {
          findings.Count(QStringLiteral("song repeats"));
          findings.Example(QStringLiteral("%1: song %2 again after %3 s while song %4 of its category never aired")
                               .arg(row.StartTime.ToISOText())
                               .arg(cart.ID)
                               .arg(lastPlay.value(cart.ID).SecsTo(row.StartTime))
                               .arg(fresh->ID));
        }
      }
      heard.insert(cart.ID);
      lastPlay.insert(cart.ID, row.StartTime);
    }
  }
  return findings;
}

} // namespace tarvo::test
