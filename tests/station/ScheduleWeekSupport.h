#pragma once
// A station made in the test for building whole weeks of log, and a check of every row such a
// build writes.
//
// The station: songs in five categories with cue points, smart-cut, fade and play-full ends
// and a few songs whose stretch limits are tight or off; jingles; news; adverts with
// advertisers, variation groups, collision tags, requested grids, repeat delays, run dates,
// first and last positions and a tail; five clocks (the starter clock, two advanced clocks
// with anchored news and advert breaks, a jingle stored at 60:00 and a song that must play
// named by its cart among the music, two simple clocks) and a weekly grid of shows that uses
// them all.
//
// The check (CheckBuiltRange) walks the rows of a built range in order and counts what airs
// wrong: gaps and overlaps inside each hour, rows outside the range, planned lengths that are
// not what the player plays, rates beyond their cart's stretch limits, rows of a clock item
// that names a cart airing another cart, adverts outside their requested hours, over their
// counts, inside their repeat delay, clashing or out of place within a run of adverts,
// automatic links that are not in a gap between two songs (right after a song, or after the
// advert slipped in behind it) or come too early, and songs that the rotation repeated while a
// song of their category had not played yet.

#include "ClockWriter.h"
#include "StableHash.h"
#include "uAdvertGrid.h"
#include "uAdvertPlacement.h"
#include "uCartPool.h"
#include "uScheduleItems.h"
#include "uScheduleRotation.h"
#include "uShowSlots.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace tarvo::test {

inline constexpr int WEEK_FIRST_ADVERT = 100001;
inline constexpr int WEEK_ADVERT_TAIL = 100099; // the tail of the first "first" advert
inline constexpr int WEEK_FIRST_NEWS = 105001;
inline constexpr int WEEK_FIRST_JINGLE = 120001;
// A song (Rock, 278 s) that the daytime clock names by its cart: the show's theme.
inline constexpr int WEEK_THEME_SONG = 42;

struct TWeekStationOptions {
  int Songs = 600;
  int Adverts = 40;
  bool News = true;
};

inline QString WeekGrid(const std::function<QString(int ACell)> &ACell)
{
  QStringList cells;
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    cells.append(ACell(i));
  return cells.join(QLatin1Char(','));
}

// Fills the station after EnsureDefaultClockData (which made the starter clock, the ranges
// and the Automation show), in the caller's transaction.
inline void MakeWeekStation(TDbConnection &ADb, const TWeekStationOptions &AOptions = {})
{
  TDbQuery cart(ADb, QStringLiteral(
                         "INSERT INTO carts (id, title, artist, category, item_type, duration_sec, intro_start_sec, "
                         "outro_marker_sec, outro_end_sec, end_mode, allow_time_stretch, max_stretch_pct, "
                         "max_shrink_pct, allow_scheduling) VALUES (:id, :title, :artist, :category, :item_type, "
                         ":duration_sec, :intro_start_sec, :outro_marker_sec, :outro_end_sec, :end_mode, "
                         ":allow_time_stretch, :max_stretch_pct, :max_shrink_pct, :allow_scheduling)"));
  struct TCart {
    int ID;
    QString Type;
    QString Category;
    int Seconds;
    double Cue = 0;
    double OutroMarker = 0;
    double OutroEnd = 0;
    QString EndMode = QStringLiteral("play_full");
    int AllowStretch = 1;
    int Stretch = 3;
    int Shrink = 5;
    int Schedulable = 1;
    QString Artist = QString();
  };
  const auto add = [&](const TCart &A) {
    cart.Bind(QStringLiteral(":id"), A.ID)
        .Bind(QStringLiteral(":title"), QStringLiteral("Title %1").arg(A.ID))
        .Bind(QStringLiteral(":artist"), A.Artist)
        .Bind(QStringLiteral(":category"), A.Category)
        .Bind(QStringLiteral(":item_type"), A.Type)
        .Bind(QStringLiteral(":duration_sec"), A.Seconds)
        .Bind(QStringLiteral(":intro_start_sec"), A.Cue)
        .Bind(QStringLiteral(":outro_marker_sec"), A.OutroMarker)
        .Bind(QStringLiteral(":outro_end_sec"), A.OutroEnd)
        .Bind(QStringLiteral(":end_mode"), A.EndMode)
        .Bind(QStringLiteral(":allow_time_stretch"), A.AllowStretch)
        .Bind(QStringLiteral(":max_stretch_pct"), A.Stretch)
        .Bind(QStringLiteral(":max_shrink_pct"), A.Shrink)
        .Bind(QStringLiteral(":allow_scheduling"), A.Schedulable)
        .Exec();
  };

  const QString categories[] = {QStringLiteral("Pop"),    QStringLiteral("Pop"),   QStringLiteral("Pop"),
                                QStringLiteral("Pop"),    QStringLiteral("Rock"),  QStringLiteral("Rock"),
                                QStringLiteral("Rock"),   QStringLiteral("Dance"), QStringLiteral("Oldies"),
                                QStringLiteral("Ballads")};
  const int artists = std::max(AOptions.Songs / 4, 1);
  for (int id = 1; id <= AOptions.Songs; ++id) {
    TCart song{id, QStringLiteral("song"), categories[StableHash(id, 1) % 10], int(150 + StableHash(id, 2) % 181)};
    song.Artist = QStringLiteral("Artist %1").arg(StableHash(id, 3) % artists);
    const std::uint32_t end = StableHash(id, 4) % 20;
    if (end < 12) {
      song.EndMode = QStringLiteral("smart_cut");
      song.OutroMarker = song.Seconds - 4 - double(StableHash(id, 5) % 15) - 0.4;
    } else if (end < 15) {
      song.EndMode = QStringLiteral("fade");
      song.OutroMarker = song.Seconds - 12;
      song.OutroEnd = song.Seconds - 2.5;
    }
    if (StableHash(id, 6) % 3 == 0)
      song.Cue = 0.5 + double(StableHash(id, 7) % 5);
    const std::uint32_t stretch = StableHash(id, 8) % 25;
    if (stretch == 0) {
      song.Stretch = 0; // allowed, but tight: no longer and no shorter
      song.Shrink = 0;
    } else if (stretch == 1) {
      song.AllowStretch = 0;
    }
    song.Schedulable = StableHash(id, 9) % 97 == 0 ? 0 : 1;
    add(song);
  }
  for (int i = 0; i < 30; ++i) {
    TCart jingle{WEEK_FIRST_JINGLE + i, QString(), QString(), int(5 + StableHash(i, 10) % 11)};
    if (i % 4 == 0) {
      jingle.OutroEnd = jingle.Seconds - 1.5; // trimmed out before its end
      jingle.EndMode = QStringLiteral("smart_cut");
    }
    add(jingle);
  }
  if (AOptions.News)
    for (int i = 0; i < 6; ++i)
      add({WEEK_FIRST_NEWS + i, QString(), QString(), 150 + 30 * i});

  TDbQuery rule(ADb, QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser, variation_group, "
                                    "collision_tags, requested_grid, repeat_delay_minutes, run_start, run_end, "
                                    "position_in_break, tail_cart_id) VALUES (:cart_id, :advertiser, :group, :tags, "
                                    ":grid, :delay, :run_start, :run_end, :position, :tail)"));
  const QString tags[] = {QStringLiteral("car"), QStringLiteral("Car; finance"), QStringLiteral("food|drink"),
                          QString(), QString()};
  const int lengths[] = {10, 20, 30, 30, 40, 60};
  for (int i = 0; i < AOptions.Adverts; ++i) {
    const int id = WEEK_FIRST_ADVERT + i;
    add({id, QString(), QString(), lengths[StableHash(i, 11) % 6]});
    QString group;
    if (i % 7 == 0)
      group = QStringLiteral("Group A");
    else if (i % 7 == 1)
      group = QStringLiteral("group a ");
    const QString position = i % 10 == 0 ? QStringLiteral("first") : i % 10 == 5 ? QStringLiteral("last")
                                                                                  : QStringLiteral("any");
    rule.Bind(QStringLiteral(":cart_id"), id)
        .Bind(QStringLiteral(":advertiser"), QStringLiteral("Advertiser %1").arg(i % 15))
        .Bind(QStringLiteral(":group"), group)
        .Bind(QStringLiteral(":tags"), tags[i % 5])
        .Bind(QStringLiteral(":grid"), WeekGrid([i](int ACell) {
                const std::uint32_t h = StableHash(ACell * 131 + i, 12);
                return h % 4 == 0 ? QString::number(1 + int(h % 3 == 0)) : QString();
              }))
        .Bind(QStringLiteral(":delay"), (i % 4) * 15)
        .Bind(QStringLiteral(":run_start"), i == 38 ? QStringLiteral("2024-05-10") : QString())
        .Bind(QStringLiteral(":run_end"), i == 39 ? QStringLiteral("2024-05-08") : QString())
        .Bind(QStringLiteral(":position"), position)
        .Bind(QStringLiteral(":tail"), i == 0 ? WEEK_ADVERT_TAIL : 0)
        .Exec();
  }
  if (AOptions.Adverts > 0) {
    add({WEEK_ADVERT_TAIL, QString(), QString(), 5});
    rule.Bind(QStringLiteral(":cart_id"), WEEK_ADVERT_TAIL)
        .Bind(QStringLiteral(":advertiser"), QStringLiteral("Advertiser 0"))
        .Bind(QStringLiteral(":group"), QString())
        .Bind(QStringLiteral(":tags"), QString())
        .Bind(QStringLiteral(":grid"), EmptyAdvertRequestedGrid())
        .Bind(QStringLiteral(":delay"), 0)
        .Bind(QStringLiteral(":run_start"), QString())
        .Bind(QStringLiteral(":run_end"), QString())
        .Bind(QStringLiteral(":position"), QStringLiteral("any"))
        .Bind(QStringLiteral(":tail"), 0)
        .Exec();
  }

  // Clocks, their items and goals.
  TClockWriter clocks(ADb);
  const int breakfast =
      clocks.Clock(QStringLiteral("Breakfast"), QStringLiteral("advanced"), 1, QStringLiteral("per_hour"), 2);
  clocks.Items(breakfast, {{"news", 0, "News", 0, 0},
                           {"category", -1, "Pop"},
                           {"category", -1, "Rock"},
                           {"advert_break", 900, "", 120},
                           {"category"},
                           {"jingle", -1, "Jingles"},
                           {"category", -1, "Dance"},
                           {"advert_break", 1800, "", 120, 0},
                           {"category", -1, "Pop"},
                           {"advert", -1, "", 0, 0},
                           {"category"},
                           {"advert_break", 2700, "", 90},
                           {"category"},
                           {"jingle", 3600, "Jingles", 0, 0}}); // stored data past 59:59
  clocks.Goals(breakfast, {{"Pop", 3}, {"Rock", 1}, {"Dance", 1}});

  const int daytime =
      clocks.Clock(QStringLiteral("Daytime"), QStringLiteral("advanced"), 1, QStringLiteral("per_songs"), 3);
  clocks.Items(daytime, {{"news", 0, "News", 0, 0},
                         {"category"},
                         {"category"},
                         {"category"},
                         {"cart", -1, "", 0, 0, WEEK_THEME_SONG},
                         {"category"},
                         {"advert_break", 1200, "", 150},
                         {"category", -1, "Oldies"},
                         {"category"},
                         {"marker"},
                         {"category"},
                         {"advert_break", 2400, "", 150},
                         {"category"},
                         {"category", -1, "Rock"},
                         {"category"}});
  clocks.Goals(daytime, {{"Pop", 2}, {"Rock", 2}, {"Oldies", 1}});

  const int evening =
      clocks.Clock(QStringLiteral("Evening"), QStringLiteral("simple"), 1, QStringLiteral("per_hour"), 3);
  clocks.Goals(evening, {{"Rock", 2}, {"Pop", 1}, {"Ballads", 1}});
  const int overnight =
      clocks.Clock(QStringLiteral("Overnight"), QStringLiteral("simple"), 0, QStringLiteral("per_hour"), 0);
  clocks.Goals(overnight, {{"Oldies", 1}, {"Ballads", 1}, {"Pop", 1}});

  // The weekly grid: breakfast and daytime on weekdays, evening and overnight every day, the
  // Automation show (the starter clock) on weekend days.
  ADb.Exec(QStringLiteral("DELETE FROM show_slots"));
  const int automation = GetAutomationShowID(ADb);
  const auto show = [&](const QString &AName, int AClockID) {
    ADb.Exec(QStringLiteral("INSERT INTO shows (name, host, default_clock_id) VALUES (:name, 'Host', :clock)"),
             {{QStringLiteral(":name"), AName}, {QStringLiteral(":clock"), AClockID}});
    return GetInsertID(ADb);
  };
  const int breakfastShow = show(QStringLiteral("Breakfast Show"), breakfast);
  const int dayShow = show(QStringLiteral("Daytime Show"), daytime);
  const int eveningShow = show(QStringLiteral("Evening Show"), evening);
  const int nightShow = show(QStringLiteral("Overnight"), overnight);
  for (int day = 1; day <= 7; ++day) {
    InsertShowSlotRaw(ADb, nightShow, 0, day, 0, 6);
    if (day <= 5) {
      InsertShowSlotRaw(ADb, breakfastShow, 0, day, 6, 4);
      InsertShowSlotRaw(ADb, dayShow, 0, day, 10, 8);
    } else {
      InsertShowSlotRaw(ADb, automation, 0, day, 6, 12);
    }
    InsertShowSlotRaw(ADb, eveningShow, 0, day, 18, 6);
  }
}

// The station in the configured database, with the default data it builds on.
inline void SetUpWeekStation(const TWeekStationOptions &AOptions)
{
  EnsureDefaultClockData();
  TDbConnection db = OpenConfiguredDatabase();
  MakeWeekStation(db, AOptions);
  db.Commit();
}

// What a built range airs wrong, counted row by row.
struct TWeekCheck {
  int Hours = 0;
  int Rows = 0;
  int SongRows = 0;
  int AdvertRows = 0;
  int LinkRows = 0;
  int Gaps = 0;
  std::int64_t GapSec = 0;
  std::int64_t LongestGapSec = 0;
  int LateHours = 0;        // the first row after hh:00:00
  int Overlaps = 0;         // a row starting before the one before it ends, or running into the next hour
  int OutsideRows = 0;      // a row outside the built range
  int LengthMismatches = 0; // planned length is not what the player plays
  std::int64_t LengthOffSec = 0;
  int RatesPastLimit = 0;   // a rate beyond its cart's stretch limits (1.0 for a cart that may not stretch)
  int FixedCartRows = 0;    // rows of clock items that name a cart
  int FixedCartsMoved = 0;  // of those, rows that air another cart
  int FixedCartHours = 0;   // hours with such a row
  int AdvertEmptyCell = 0;
  int AdvertOverCount = 0;
  int AdvertRepeatDelay = 0;
  int AdvertInactive = 0;
  int AdvertConflicts = 0;
  int AdvertPositions = 0;
  int LinksMisplaced = 0;
  int LinksAfterNonSong = 0; // of those, links that do not follow a song (or its automatic advert)
  // Songs that the rotation picked (a clock's fixed cart is not judged, but counts as played):
  int SongRepeats = 0;             // a song again within 7 days
  int SongRepeatsWhileUnplayed = 0; // ... while a song of its category had not played
  int SongRepeatsWithinHour = 0;    // a song again within the hour while another of its category was not
  std::int64_t ShortestRepeatSec = -1;
  QStringList Faults; // the first few, in words

  int AdvertFaults() const
  {
    return AdvertEmptyCell + AdvertOverCount + AdvertRepeatDelay + AdvertInactive + AdvertConflicts + AdvertPositions;
  }
  void Fault(const TScheduleItemDef &ARow, const QString &AWhat)
  {
    if (Faults.size() < 400)
      Faults.append(QStringLiteral("%1 cart %2 (%3): %4")
                        .arg(ARow.StartTime.ToISOText())
                        .arg(ARow.CartID)
                        .arg(ARow.ItemType, AWhat));
  }
  QString Summary() const
  {
    return QStringLiteral("%1 hours, %2 rows (%3 songs, %4 adverts, %5 links); gaps %6 totalling %7 s (longest %8 s), "
                          "%9 hours late, %10 overlaps, %11 rows outside; %12 lengths off by %13 s; adverts: %14 in "
                          "empty cells, %15 over count, %16 inside repeat delay, %17 inactive, %18 clashes, %19 out "
                          "of place; %20 links misplaced; %21 song repeats within 7 days, %22 while unplayed songs "
                          "were left, %24 within the hour (shortest %23 s); %25 rates past their limits; %26 fixed "
                          "carts out of their slot in %27 hours; %28 links after a non-song")
        .arg(Hours).arg(Rows).arg(SongRows).arg(AdvertRows).arg(LinkRows).arg(Gaps).arg(GapSec).arg(LongestGapSec)
        .arg(LateHours).arg(Overlaps).arg(OutsideRows).arg(LengthMismatches).arg(LengthOffSec)
        .arg(AdvertEmptyCell).arg(AdvertOverCount).arg(AdvertRepeatDelay).arg(AdvertInactive).arg(AdvertConflicts)
        .arg(AdvertPositions).arg(LinksMisplaced).arg(SongRepeats).arg(SongRepeatsWhileUnplayed)
        .arg(ShortestRepeatSec)
        .arg(SongRepeatsWithinHour)
        .arg(RatesPastLimit).arg(FixedCartsMoved).arg(FixedCartHours).arg(LinksAfterNonSong);
  }
};

// The seconds the player plays a row of a cart: by the play plan, at the row's rate.
inline int PlayedSec(const TScheduleItemDef &ARow, const TCartRow &ACart)
{
  return CartPlayingLengthSec(ARow.ItemType, CartMarkersOf(ACart), ARow.PlaybackRate);
}

// The rate is within the cart's limits: a song that may stretch by t % and shrink by s % plays
// at 1 / (1 + t/100) to 1 / (1 - s/100) of its speed (s held below 100), any other cart at 1.
inline bool RateWithinLimits(double ARate, const TCartRow &ACart)
{
  constexpr double TOLERANCE = 1e-9;
  if (!ACart.AllowTimeStretch || ACart.ItemType != ITEM_TYPE_SONG)
    return std::fabs(ARate - 1.0) <= TOLERANCE;
  const double slowest = 1.0 / (1.0 + std::max(ACart.MaxStretchPct, 0) / 100.0);
  const double fastest = 1.0 / (1.0 - std::clamp(ACart.MaxShrinkPct, 0, 99) / 100.0);
  return ARate >= slowest - TOLERANCE && ARate <= fastest + TOLERANCE;
}

// Checks the rows of [AFrom, ATo) (whole hours) as they will air. The day log held nothing
// before the build, so every row outside the range was written by it, and a song heard
// before in the range is a repeat. APlayingSec gives the seconds the player plays a row.
inline TWeekCheck CheckBuiltRange(
    TDbConnection &ADb, const TDateTime &AFrom, const TDateTime &ATo,
    const std::function<int(const TScheduleItemDef &, const TCartRow &)> &APlayingSec = PlayedSec)
{
  TWeekCheck check;
  TCartArray pool;
  LoadCartLibrary(ADb, pool);
  QHash<int, int> poolIndex;
  QHash<QString, int> categorySongs;
  for (int i = 0; i < pool.size(); ++i) {
    poolIndex.insert(pool.at(i).ID, i);
    if (pool.at(i).ItemType == ITEM_TYPE_SONG)
      ++categorySongs[AsciiLower(TrimText(pool.at(i).Category))];
  }
  struct TClockLinks {
    bool PerSongs = false;
    int Interval = 1;
    int Count = 0;
  };
  QHash<int, TClockLinks> clockLinks;
  {
    TDbQuery query(ADb);
    query.Exec(QStringLiteral("SELECT id, auto_link_mode, auto_link_song_interval, auto_link_count FROM clocks"));
    while (query.Next())
      clockLinks.insert(query.AsInt(0), {NormalizeAutoLinkMode(query.AsString(1)) == AUTO_LINK_MODE_PER_SONGS,
                                         std::max(query.AsInt(2), 1), query.AsInt(3)});
  }

  // The clock items that name the cart they play.
  QHash<int, int> fixedCarts; // clock item -> cart
  {
    TDbQuery query(ADb);
    query.Exec(QStringLiteral("SELECT id, item_type, cart_id FROM clock_items WHERE cart_id > 0"));
    while (query.Next())
      if (IsCartBackedItemType(NormalizeItemType(query.AsString(1))))
        fixedCarts.insert(query.AsInt(0), query.AsInt(2));
  }

  TScheduleItemArray all;
  LoadScheduleItemsInRangeInternal(ADb, AFrom.AddDays(-30), ATo.AddDays(30), all);
  TScheduleItemArray rows;
  for (const TScheduleItemDef &row : all) {
    if (row.StartTime < AFrom || !(row.StartTime < ATo)) {
      ++check.OutsideRows;
      check.Fault(row, QStringLiteral("outside the built range"));
    } else {
      rows.append(row);
    }
  }
  check.Rows = int(rows.size());

  // Tiling of every hour.
  int next = 0;
  for (TDateTime hour = AFrom; hour < ATo; hour = hour.AddSecs(3600)) {
    ++check.Hours;
    const TDateTime hourEnd = hour.AddSecs(3600);
    TDateTime cursor = hour;
    bool first = true;
    for (; next < rows.size() && rows.at(next).StartTime < hourEnd; ++next) {
      const TScheduleItemDef &row = rows.at(next);
      if (row.StartTime < cursor) {
        ++check.Overlaps;
        check.Fault(row, QStringLiteral("starts %1 s before the row before it ends").arg(row.StartTime.SecsTo(cursor)));
      } else if (cursor < row.StartTime) {
        const std::int64_t gap = cursor.SecsTo(row.StartTime);
        check.Fault(row, QStringLiteral("starts after a gap of %1 s").arg(gap));
        ++check.Gaps;
        check.GapSec += gap;
        check.LongestGapSec = std::max(check.LongestGapSec, gap);
        if (first)
          ++check.LateHours;
      }
      first = false;
      cursor = std::max(cursor, row.StartTime.AddSecs(std::max(row.DurationSec, 0)));
    }
    if (hourEnd < cursor) {
      ++check.Overlaps;
      check.Faults.append(QStringLiteral("hour %1 runs %2 s into the next").arg(hour.ToISOText()).arg(hourEnd.SecsTo(cursor)));
    } else if (cursor < hourEnd) {
      check.Faults.append(QStringLiteral("hour %1 ends %2 s early").arg(hour.ToISOText()).arg(cursor.SecsTo(hourEnd)));
      ++check.Gaps;
      check.GapSec += cursor.SecsTo(hourEnd);
      check.LongestGapSec = std::max(check.LongestGapSec, cursor.SecsTo(hourEnd));
      if (first)
        ++check.LateHours;
    }
  }

  // Lengths, adverts, links and songs, row by row in order of play.
  TAdvertDeliveryState plays;
  struct TRunAdvert {
    int Index; // into pool
    bool Tail;
  };
  QList<TRunAdvert> run;
  QSet<int> tailsDue; // tail carts that the run's first advert brings along
  QHash<int, TDateTime> lastSongPlay;
  QHash<QString, QSet<int>> playedByCategory;
  int songsSinceLink = 0;
  int linksInHour = 0;
  TDateTime linkHour;
  QSet<qint64> fixedCartHours;
  for (int i = 0; i < rows.size(); ++i) {
    const TScheduleItemDef &row = rows.at(i);
    const int index = row.CartID > 0 ? poolIndex.value(row.CartID, -1) : -1;
    const TCartRow *cart = index >= 0 ? &pool.at(index) : nullptr;
    if (cart) {
      const int onAir = APlayingSec(row, *cart);
      if (onAir != row.DurationSec) {
        ++check.LengthMismatches;
        check.LengthOffSec += std::abs(onAir - row.DurationSec);
        check.Fault(row, QStringLiteral("planned %1 s, plays %2 s").arg(row.DurationSec).arg(onAir));
      }
      if (!RateWithinLimits(row.PlaybackRate, *cart)) {
        ++check.RatesPastLimit;
        check.Fault(row, QStringLiteral("plays at rate %1, beyond its limits (+%2 %, -%3 %)")
                             .arg(row.PlaybackRate, 0, 'f', 6)
                             .arg(cart->MaxStretchPct)
                             .arg(cart->MaxShrinkPct));
      }
    }

    // A clock item that names a cart airs that cart in its own row.
    const auto fixed = fixedCarts.constFind(row.SourceClockItemID);
    const bool fixedPlay = fixed != fixedCarts.cend() && fixed.value() == row.CartID;
    check.FixedCartRows += fixed != fixedCarts.cend() ? 1 : 0;
    if (fixed != fixedCarts.cend() && !fixedPlay) {
      ++check.FixedCartsMoved;
      fixedCartHours.insert(FloorToHour(row.StartTime).MSecs());
      check.Fault(row, QStringLiteral("row of clock item %1 airs another cart than its cart %2")
                           .arg(row.SourceClockItemID)
                           .arg(fixed.value()));
    }

    // Runs of adverts: consecutive advert rows and the padding of their breaks.
    const bool advertRow = row.ItemType == ITEM_TYPE_ADVERT && cart;
    const bool padding = row.ItemType == ITEM_TYPE_ADVERT_BREAK && row.CartID < 1;
    if (!advertRow && !padding) {
      run.clear();
      tailsDue.clear();
    }
    if (advertRow) {
      ++check.AdvertRows;
      const bool tail = tailsDue.contains(cart->ID);
      if (!tail) {
        const int hourCell = AdvertRequestedCountForHour(cart->AdvertRequestedGrid, row.StartTime);
        if (hourCell <= 0) {
          ++check.AdvertEmptyCell;
          check.Fault(row, QStringLiteral("advert in an hour it did not ask for"));
        } else if (AdvertPlayCount(plays, cart->ID, AdvertDayKey(row.StartTime), row.StartTime.Hour()) >= hourCell) {
          ++check.AdvertOverCount;
          check.Fault(row, QStringLiteral("advert over its count for the hour"));
        }
        if (!AdvertRepeatDelayAllows(plays, *cart, row.StartTime)) {
          ++check.AdvertRepeatDelay;
          check.Fault(row, QStringLiteral("advert inside its repeat delay"));
        }
        if (!AdvertIsActiveForHour(*cart, row.StartTime)) {
          ++check.AdvertInactive;
          check.Fault(row, QStringLiteral("advert outside its run dates"));
        }
        bool clash = false;
        for (const TRunAdvert &other : run) {
          if (other.Tail)
            continue;
          const TCartRow &o = pool.at(other.Index);
          const QString group = TrimText(cart->AdvertVariationGroup);
          clash = clash || o.ID == cart->ID ||
                  (!group.isEmpty() && SameTextAscii(group, TrimText(o.AdvertVariationGroup))) ||
                  TextListOverlap(cart->CollisionTags, o.CollisionTags);
        }
        if (clash) {
          ++check.AdvertConflicts;
          check.Fault(row, QStringLiteral("advert clashes with its run"));
        }
        bool advertsBefore = false;
        for (const TRunAdvert &other : run)
          advertsBefore = advertsBefore || !other.Tail;
        if (cart->AdvertPositionInBreak == ADVERT_POSITION_FIRST && advertsBefore) {
          ++check.AdvertPositions;
          check.Fault(row, QStringLiteral("\"first\" advert not first"));
        }
        for (const TRunAdvert &other : run)
          if (!other.Tail && pool.at(other.Index).AdvertPositionInBreak == ADVERT_POSITION_LAST) {
            ++check.AdvertPositions;
            check.Fault(row, QStringLiteral("advert after a \"last\" advert"));
            break;
          }
        RegisterAdvertPlay(plays, *cart, row.StartTime);
        if (cart->AdvertTailCartID > 0)
          tailsDue.insert(cart->AdvertTailCartID);
      }
      run.append({index, tail});
    }

    // Automatic links: between two songs, and per songs only after enough of them.
    if (FloorToHour(row.StartTime) != linkHour) {
      linkHour = FloorToHour(row.StartTime);
      songsSinceLink = 0;
      linksInHour = 0;
    }
    if (row.ItemType == ITEM_TYPE_JINGLE && row.CartID > 0) {
      if (row.Notes == AUTO_LINK_NOTE) {
        ++check.LinkRows;
        ++linksInHour;
        const TClockLinks links = clockLinks.value(row.ClockID);
        // The gap between two songs may also hold the advert slipped in after the first.
        const auto isSong = [&](int AAt) { return AAt >= 0 && rows.at(AAt).ItemType == ITEM_TYPE_SONG; };
        const bool autoAdvertBefore =
            i > 0 && rows.at(i - 1).ItemType == ITEM_TYPE_ADVERT && rows.at(i - 1).Notes == AUTO_ADVERT_NOTE;
        const bool songBefore = isSong(i - 1) || (autoAdvertBefore && isSong(i - 2));
        const bool songAfter = i + 1 < rows.size() && rows.at(i + 1).ItemType == ITEM_TYPE_SONG &&
                               rows.at(i + 1).VoiceTrackCartID < 1;
        const bool early = links.PerSongs ? songsSinceLink < links.Interval : linksInHour > links.Count;
        if (!songBefore || !songAfter || early) {
          ++check.LinksMisplaced;
          check.Fault(row, QStringLiteral("automatic link misplaced (after %1, before %2)")
                               .arg(i > 0 ? rows.at(i - 1).ItemType : QStringLiteral("nothing"),
                                    i + 1 < rows.size() ? rows.at(i + 1).ItemType : QStringLiteral("nothing")));
        }
        if (!songBefore)
          ++check.LinksAfterNonSong;
      }
      songsSinceLink = 0;
    } else if (row.ItemType == ITEM_TYPE_SONG) {
      ++songsSinceLink;
    }

    // Songs: a repeat within 7 days is a fault while its category still has an unplayed song.
    if (row.ItemType == ITEM_TYPE_SONG && cart) {
      ++check.SongRows;
      const QString category = AsciiLower(TrimText(cart->Category));
      QSet<int> &played = playedByCategory[category];
      const auto last = fixedPlay ? lastSongPlay.cend() : lastSongPlay.constFind(cart->ID);
      if (last != lastSongPlay.cend() && last.value().SecsTo(row.StartTime) < 7 * 86400) {
        ++check.SongRepeats;
        const std::int64_t gap = last.value().SecsTo(row.StartTime);
        if (check.ShortestRepeatSec < 0 || gap < check.ShortestRepeatSec)
          check.ShortestRepeatSec = gap;
        if (played.size() < categorySongs.value(category)) {
          ++check.SongRepeatsWhileUnplayed;
          QStringList unplayed;
          for (const TCartRow &other : pool)
            if (unplayed.size() < 3 && other.ItemType == ITEM_TYPE_SONG && !played.contains(other.ID) &&
                AsciiLower(TrimText(other.Category)) == category)
              unplayed.append(QString::number(other.ID));
          check.Fault(row, QStringLiteral("song again after %1 s while %2 of its category never played (%3)")
                               .arg(gap)
                               .arg(categorySongs.value(category) - played.size())
                               .arg(unplayed.join(QStringLiteral(", "))));
        }
      }
      if (last != lastSongPlay.cend() && last.value().SecsTo(row.StartTime) < 3600) {
        const bool older = std::any_of(pool.cbegin(), pool.cend(), [&](const TCartRow &AOther) {
          if (AOther.ItemType != ITEM_TYPE_SONG || AsciiLower(TrimText(AOther.Category)) != category)
            return false;
          const auto heard = lastSongPlay.constFind(AOther.ID);
          return heard == lastSongPlay.cend() || heard.value().SecsTo(row.StartTime) >= 3600;
        });
        if (older) {
          ++check.SongRepeatsWithinHour;
          check.Fault(row, QStringLiteral("song again within the hour while others of its category were not"));
        }
      }
      played.insert(cart->ID);
      lastSongPlay.insert(cart->ID, row.StartTime);
    }
  }
  check.FixedCartHours = int(fixedCartHours.size());
  return check;
}

} // namespace tarvo::test
