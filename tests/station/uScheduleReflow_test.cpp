// labels: db mariadb
// The two reflows on both engines. The live reflow re-times the rest of an hour from a row's
// real start; the voice-track reflow moves a voice-tracked row to the outgoing row's start
// plus its offsets. Both keep the notes of the rows they move.

#include "ScheduleTestRows.h"
#include "uClockStore.h"
#include "StationDbFixture.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uScheduleHourRefill.h"
#include "uScheduleReflow.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Songs 1 to 9 of the Music range (stretch 3 %, shrink 5 %); a jingle; a voice track; news.
constexpr int JINGLE = 120001;
constexpr int VOICE_TRACK = 110001;
constexpr int NEWS = 130001;

class ScheduleReflow : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureDefaultClockData();
    MakeCart(1, 900);
    MakeCart(2, 1200);
    MakeCart(3, 700);
    MakeCart(4, 600);
    MakeCart(5, 1180);
    MakeCart(JINGLE, 10, QStringLiteral("jingle"));
    MakeCart(VOICE_TRACK, 20, QStringLiteral("link"));
    MakeCart(NEWS, 300, QStringLiteral("news"));
  }

  // The row is due at ASecond of its hour (the clock's anchor).
  void Anchor(int AID, int ASecond)
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE schedule_items SET target_time_sec = :s WHERE id = :id"),
            {{QStringLiteral(":s"), ASecond}, {QStringLiteral(":id"), AID}});
    db.Commit();
  }

  // The build or a fill picked these rows: a re-timing may take them out.
  void Picked(const QList<int> &AIDs)
  {
    TDbConnection db = Open();
    for (const int id : AIDs)
      db.Exec(QStringLiteral("UPDATE schedule_items SET can_drop = 1 WHERE id = :id"), {{QStringLiteral(":id"), id}});
    db.Commit();
  }

  // Every row from AFrom on, in the log's order: no two start together, and each starts where
  // the one before it ends, or later (open time) only before a row of AAnchored.
  void ExpectInOrderBackToBack(const char *AFrom, const QSet<int> &AAnchored = {})
  {
    TDbConnection db = Open();
    TScheduleItemArray rows;
    LoadScheduleItemsInRangeInternal(db, At(AFrom), At(AFrom).AddDays(1), rows);
    for (qsizetype i = 1; i < rows.size(); ++i) {
      const TScheduleItemDef &previous = rows.at(i - 1);
      const TDateTime end = previous.StartTime.AddSecs(previous.DurationSec);
      SCOPED_TRACE(DateTimeToISO(rows.at(i).StartTime).toStdString());
      EXPECT_LT(previous.StartTime, rows.at(i).StartTime);
      if (AAnchored.contains(rows.at(i).ID))
        EXPECT_LE(end, rows.at(i).StartTime);
      else
        EXPECT_EQ(end, rows.at(i).StartTime);
    }
  }

  QStringList Dump()
  {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }

  // Each row as "start length rate notes", in the order of AIDs.
  QStringList Timing(const QList<int> &AIDs)
  {
    QStringList result;
    for (const int id : AIDs) {
      TScheduleItemDef item;
      if (!TryGetScheduleItem(id, item)) {
        result.append(QStringLiteral("gone"));
        continue;
      }
      result.append(QStringLiteral("%1 %2 %3 %4")
                        .arg(DateTimeToISO(item.StartTime).mid(11))
                        .arg(item.DurationSec)
                        .arg(QString::number(item.PlaybackRate, 'f', 4), item.Notes)
                        .trimmed());
    }
    return result;
  }

  // Where the row AID ends.
  TDateTime EndOf(int AID)
  {
    TScheduleItemDef item;
    EXPECT_TRUE(TryGetScheduleItem(AID, item));
    return item.StartTime.AddSecs(item.DurationSec);
  }
};

} // namespace

TEST_P(ScheduleReflow, LiveReflowFitsTheRestOfTheHourAndKeepsNotes)
{
  MakeCart(6, 120);
  int before = 0, a = 0, link = 0, b = 0, marker = 0, padding = 0, c = 0, d = 0, next = 0;
  {
    TDbConnection db = Open();
    before = StoreRow(db, {"2024-05-01 09:58:00", "song", 6, 120});
    a = StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 900});
    link = StoreRow(db, {"2024-05-01 10:15:00", "jingle", JINGLE, 10, "Auto link"});
    b = StoreRow(db, {"2024-05-01 10:15:10", "song", 1, 900, "Dedication for Sam"});
    marker = StoreRow(db, {"2024-05-01 10:30:10", "marker", 0, 0});
    padding = StoreRow(db, {"2024-05-01 10:30:10", "advert_break", 0, 180, "Advert break padding"});
    c = StoreRow(db, {"2024-05-01 10:33:10", "song", 1, 910, "Time stretch +1.1%", 900.0 / 910.0, 900});
    d = StoreRow(db, {"2024-05-01 10:48:20", "song", 3, 700});
    next = StoreRow(db, {"2024-05-01 11:00:00", "song", 4, 600});
    db.Commit();
  }
  const QStringList untouched = Timing({before, next});

  // The first song really started 30.4 s late: the rest shrinks by one factor to end at 11:00.
  ReflowScheduleHourFromItem(a, At("2024-05-01 10:00:30").AddMSecs(400));
  EXPECT_EQ(Timing({a, link, b, marker, padding, c, d}),
            (QStringList{"10:00:30 895 1.0056 Time shrink -0.6%", "10:15:25 10 1.0000 Auto link",
                         "10:15:35 895 1.0056 Dedication for Sam", "10:30:30 0 1.0000",
                         "10:30:30 180 1.0000 Advert break padding", "10:33:30 895 1.0056 Time shrink -0.6%",
                         "10:48:25 695 1.0072 Time shrink -0.7%"}));
  EXPECT_EQ(EndOf(d), At("2024-05-01 11:00:00"));
  EXPECT_EQ(Timing({before, next}), untouched);

}

TEST_P(ScheduleReflow, RowsStartedBeforeTheirHourKeepTheTimesTheyAiredAt)
{
  // The hour before ran short: the first three rows of 10:00 air one after the other from
  // 09:57:00 on, each before 10:00. Each is stored where it aired, and the rows after it
  // follow it in order, never two at one time.
  MakeCart(6, 150);
  int before = 0, a = 0, b = 0, c = 0, d = 0, e = 0;
  {
    TDbConnection db = Open();
    before = StoreRow(db, {"2024-05-01 09:47:00", "song", 4, 600});
    a = StoreRow(db, {"2024-05-01 10:00:00", "song", 6, 150});
    b = StoreRow(db, {"2024-05-01 10:02:30", "jingle", JINGLE, 10, "Auto link"});
    c = StoreRow(db, {"2024-05-01 10:02:40", "song", 1, 910, "Time stretch +1.1%", 900.0 / 910.0, 900});
    d = StoreRow(db, {"2024-05-01 10:17:50", "song", 2, 1200});
    e = StoreRow(db, {"2024-05-01 10:37:50", "song", 5, 1180});
    db.Commit();
  }
  ReflowScheduleHourFromItem(a, At("2024-05-01 09:57:00"));
  ReflowScheduleHourFromItem(b, At("2024-05-01 09:59:30"));
  ReflowScheduleHourFromItem(c, At("2024-05-01 09:59:39").AddMSecs(400)); // rounds to 09:59:39
  // Too short for a common factor to reach 11:00: the rows keep their lengths and rates.
  EXPECT_EQ(Timing({before, a, b, c, d, e}),
            (QStringList{"09:47:00 600 1.0000", "09:57:00 150 1.0000", "09:59:30 10 1.0000 Auto link",
                         "09:59:39 910 0.9890 Time stretch +1.1%", "10:14:49 1200 1.0000",
                         "10:34:49 1180 1.0000"}));

  // The first row that starts inside the hour re-times the rest of it as usual.
  ReflowScheduleHourFromItem(d, At("2024-05-01 10:20:00"));
  EXPECT_EQ(Timing({d, e}), (QStringList{"10:20:00 1210 0.9917 Time stretch +0.8%",
                                         "10:40:10 1190 0.9916 Time stretch +0.8%"}));
  EXPECT_EQ(EndOf(e), At("2024-05-01 11:00:00"));
}

TEST_P(ScheduleReflow, LiveReflowThatChangesNothing)
{
  int row = 0;
  {
    TDbConnection db = Open();
    row = StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 900});
    StoreRow(db, {"2024-05-01 10:15:00", "song", 3, 700});
    db.Commit();
  }
  const QStringList before = Dump();
  ReflowScheduleHourFromItem(row, At("2024-05-01 12:00:00")); // an old row started an hour after its hour
  ReflowScheduleHourFromItem(row, At("2024-05-01 12:30:00"));
  ReflowScheduleHourFromItem(row, TDateTime());
  ReflowScheduleHourFromItem(0, At("2024-05-01 10:00:10"));
  ReflowScheduleHourFromItem(row + 100, At("2024-05-01 10:00:10"));
  EXPECT_EQ(Dump(), before);
}

TEST_P(ScheduleReflow, AnAnchoredRowIsNeverMovedAheadOfItsTimeAndTheTimeBeforeItIsFilled)
{
  // Rows were taken out before the news anchored at 10:30: the two songs left before it end
  // long before it, beyond what a common factor can stretch.
  MakeCart(7, 230);
  MakeCart(8, 250);
  MakeCart(9, 270);
  struct TCase {
    TRetimeMode Mode;
    bool Filled;
  };
  for (const TCase &c : {TCase{rmReflow, false}, TCase{rmFill, true}}) {
    SCOPED_TRACE(c.Mode);
    int a = 0, b = 0, news = 0, after = 0, last = 0, next = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      a = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
      b = StoreRow(db, {"2024-05-01 10:10:00", "song", 3, 700});
      news = StoreRow(db, {"2024-05-01 10:30:00", "news", NEWS, 300});
      after = StoreRow(db, {"2024-05-01 10:35:00", "song", 1, 900});
      last = StoreRow(db, {"2024-05-01 10:50:00", "song", 4, 600});
      next = StoreRow(db, {"2024-05-01 11:00:00", "news", NEWS, 300});
      db.Commit();
    }
    Anchor(news, 1800);
    Anchor(next, 0);
    const THourShortfall open = ScheduleHourShortfall(a, At("2024-05-01 10:00:05"));
    EXPECT_EQ(open.Seconds, 495);
    EXPECT_EQ(open.ShortOf, At("2024-05-01 10:30:00"));

    {
      TDbConnection db = Open();
      ASSERT_TRUE(RetimeScheduleFromItemInternal(db, a, At("2024-05-01 10:00:05"), c.Mode));
      db.Commit();
    }
    EXPECT_EQ(Timing({a, news, after, last, next}),
              (QStringList{"10:00:05 600 1.0000", "10:30:00 300 1.0000", "10:35:00 900 1.0000",
                           "10:50:00 600 1.0000", "11:00:00 300 1.0000"}))
        << "the news keeps its time, the row on air its length";
    TScheduleItemArray hour;
    {
      TDbConnection db = Open();
      LoadScheduleItemsInRangeInternal(db, At("2024-05-01 10:10:05"), At("2024-05-01 10:30:00"), hour);
    }
    if (c.Filled) {
      // Songs of the clock follow the rows left, and the block ends on the news.
      ASSERT_GE(hour.size(), 2);
      EXPECT_EQ(hour.first().ID, b);
      EXPECT_EQ(hour.last().StartTime.AddSecs(hour.last().DurationSec), At("2024-05-01 10:30:00"));
      for (const TScheduleItemDef &row : hour.mid(1)) {
        EXPECT_EQ(row.ItemType, QStringLiteral("song"));
        EXPECT_GT(row.CartID, 0);
      }
      ExpectInOrderBackToBack("2024-05-01 10:00:05");
    } else {
      EXPECT_EQ(Timing({b}), QStringList{"10:10:05 700 1.0000"});
      EXPECT_EQ(hour.size(), 1) << "the time before the news stays open";
      ExpectInOrderBackToBack("2024-05-01 10:00:05", {news});
    }
  }
}

TEST_P(ScheduleReflow, ARowWithoutACartTakesNoAirTimeWhenTheHourOnAirIsFilled)
{
  // A break that found no adverts left its padding (no cart, 180 s) before the news anchored
  // at 10:13. Live mode plays only rows with a cart: when the song on air ends the padding is
  // passed over, so counted as filled it would leave the news waiting 3 minutes in silence.
  MakeCart(6, 180);
  MakeCart(7, 2520);
  int a = 0, padding = 0, news = 0;
  {
    TDbConnection db = Open();
    a = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    padding = StoreRow(db, {"2024-05-01 10:10:00", "advert_break", 0, 180, "Advert break padding"});
    news = StoreRow(db, {"2024-05-01 10:13:00", "news", NEWS, 300});
    StoreRow(db, {"2024-05-01 10:18:00", "song", 7, 2520}); // to the end of the hour
    db.Commit();
  }
  Anchor(news, 780);
  const THourShortfall open = ScheduleHourShortfall(a, At("2024-05-01 10:00:00"));
  EXPECT_EQ(open.Seconds, 180);
  EXPECT_EQ(open.ShortOf, At("2024-05-01 10:13:00"));

  RefillScheduleHourFromItem(a, At("2024-05-01 10:00:00"));
  EXPECT_EQ(Timing({a, padding, news}), (QStringList{"10:00:00 600 1.0000", "10:10:00 0 1.0000 Advert break padding",
                                                     "10:13:00 300 1.0000"}));
  TScheduleItemArray filled;
  {
    TDbConnection db = Open();
    LoadScheduleItemsInRangeInternal(db, At("2024-05-01 10:10:00"), At("2024-05-01 10:13:00"), filled);
  }
  ASSERT_GE(filled.size(), 2);
  EXPECT_EQ(filled.first().ID, padding);
  TDateTime cursor = At("2024-05-01 10:10:00");
  for (const TScheduleItemDef &row : filled.mid(1)) {
    EXPECT_GT(row.CartID, 0);
    EXPECT_EQ(row.StartTime, cursor);
    cursor = row.StartTime.AddSecs(row.DurationSec);
  }
  EXPECT_EQ(cursor, At("2024-05-01 10:13:00")) << "the songs filled in reach the news";
}

TEST_P(ScheduleReflow, APaddingRowTheStartedRowPassedTakesNoTimeAndTheHourStillEndsOnTime)
{
  // The first song ends at 10:10 and live mode, which plays only rows with a cart, starts
  // the next song at once, passing the padding of a break that found no adverts: the padding
  // aired for no time, and the rest of the hour is stretched to end at 11:00.
  MakeCart(8, 840);
  int padding = 0, b = 0, d = 0;
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    padding = StoreRow(db, {"2024-05-01 10:10:00", "advert_break", 0, 60, "Advert break padding"});
    b = StoreRow(db, {"2024-05-01 10:11:00", "song", 1, 900});
    StoreRow(db, {"2024-05-01 10:26:00", "song", 2, 1200});
    d = StoreRow(db, {"2024-05-01 10:46:00", "song", 8, 840});
    db.Commit();
  }
  ReflowScheduleHourFromItem(b, At("2024-05-01 10:10:00"));
  EXPECT_EQ(Timing({padding}), QStringList{"10:10:00 0 1.0000 Advert break padding"});
  EXPECT_EQ(Timing({b}).first().left(8), QStringLiteral("10:10:00"));
  EXPECT_EQ(EndOf(d), At("2024-05-01 11:00:00"));
}

TEST_P(ScheduleReflow, EveryRowIsStoredAsItAiredAndTheRowsAfterItKeepTheirTimes)
{
  // Song 4 is stopped by hand after 590 s; at 10:10 live mode starts song 2, passing over song
  // 1, whose cart could not be played. Each is stored as it aired: song 4 for 590 s, song 1 at
  // 10:10:00 for no time, and the rows after song 2 follow it without song 1's 900 s.
  MakeCart(8, 1800);
  int a = 0, skipped = 0, b = 0, c = 0;
  {
    TDbConnection db = Open();
    a = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    skipped = StoreRow(db, {"2024-05-01 10:10:00", "song", 1, 900});
    b = StoreRow(db, {"2024-05-01 10:25:00", "song", 2, 1200});
    c = StoreRow(db, {"2024-05-01 10:45:00", "song", 8, 1800});
    db.Commit();
  }
  const QStringList planned = Timing({skipped, b, c});
  StoreRowAired({a, At("2024-05-01 10:00:00"), 590});
  EXPECT_EQ(Timing({a}), QStringList{"10:00:00 590 1.0000"});
  EXPECT_EQ(Timing({skipped, b, c}), planned) << "the rows after it keep their times";

  TRowOnAir started{b, At("2024-05-01 10:10:00"), 1.0, 1200};
  started.PassedOverIDs = {skipped};
  ReflowScheduleHourFromRowOnAir(started);
  EXPECT_EQ(Timing({a, skipped, b, c}), (QStringList{"10:00:00 590 1.0000", "10:10:00 0 1.0000",
                                                     "10:10:00 1200 1.0000", "10:30:00 1800 1.0000"}));
  StoreRowAired({skipped + c, At("2024-05-01 10:10:00"), 1}); // no such row: nothing
  EXPECT_EQ(Timing({a, skipped, b, c}).size(), 4);
}

TEST_P(ScheduleReflow, AFewSecondsOpenBeforeAnAnchoredRowAreToppedUpWithAJingleNotASong)
{
  // The song on air ends 10 s before the news anchored at 10:10:10, and no song is that
  // short: a whole song would hold the news back by minutes.
  MakeCart(10, 610);
  int a = 0, news = 0;
  {
    TDbConnection db = Open();
    a = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    news = StoreRow(db, {"2024-05-01 10:10:10", "news", NEWS, 300});
    StoreRow(db, {"2024-05-01 10:15:10", "song", 1, 900});
    StoreRow(db, {"2024-05-01 10:30:10", "song", 5, 1180});
    StoreRow(db, {"2024-05-01 10:49:50", "song", 10, 610}); // to the end of the hour
    db.Commit();
  }
  Anchor(news, 610);
  RefillScheduleHourFromItem(a, At("2024-05-01 10:00:00"));
  EXPECT_EQ(Timing({a, news}), (QStringList{"10:00:00 600 1.0000", "10:10:10 300 1.0000"}));
  TScheduleItemArray filled;
  {
    TDbConnection db = Open();
    LoadScheduleItemsInRangeInternal(db, At("2024-05-01 10:10:00"), At("2024-05-01 10:10:10"), filled);
  }
  ASSERT_EQ(filled.size(), 1);
  EXPECT_EQ(filled.first().CartID, JINGLE);
  EXPECT_EQ(filled.first().StartTime, At("2024-05-01 10:10:00"));
}

TEST_P(ScheduleReflow, ARowStartedAfterItsHourPushesTheNextHourInOrderOnlyByWhatItsSongsCannotShrink)
{
  // The hour ran long: its last song starts 30 s into the next hour, where the news is
  // anchored at 11:00 and the hour after has a song at 12:00. Nothing may be taken out (every
  // row is the presenter's): each run shrinks as far as its songs allow, and the rest is late.
  int last = 0, news = 0, s1 = 0, s2 = 0, s3 = 0, noon = 0;
  {
    TDbConnection db = Open();
    last = StoreRow(db, {"2024-05-01 10:50:00", "song", 4, 600});
    news = StoreRow(db, {"2024-05-01 11:00:00", "news", NEWS, 300});
    s1 = StoreRow(db, {"2024-05-01 11:05:00", "song", 1, 900});
    s2 = StoreRow(db, {"2024-05-01 11:20:00", "song", 2, 1200});
    s3 = StoreRow(db, {"2024-05-01 11:40:00", "song", 2, 1200});
    noon = StoreRow(db, {"2024-05-01 12:00:00", "song", 3, 700});
    db.Commit();
  }
  Anchor(news, 0);
  ReflowScheduleHourFromItem(last, At("2024-05-01 11:00:30"));
  EXPECT_EQ(Timing({last, news, s1, s2, s3, noon}),
            (QStringList{"11:00:30 570 1.0526 Time shrink -5.0%", "11:10:00 300 1.0000",
                         "11:15:00 855 1.0526 Time shrink -5.0%", "11:29:15 1140 1.0526 Time shrink -5.0%",
                         "11:48:15 1140 1.0526 Time shrink -5.0%", "12:07:15 700 1.0000"}));
  ExpectInOrderBackToBack("2024-05-01 11:00:30");
}

TEST_P(ScheduleReflow, ARunTooLongForARowDueAtItsTimeShrinksThenLosesTheRowsTheBuildPickedLatestFirst)
{
  // The 10:00 hour ends exactly on the news anchored at 11:00; the 11:00 hour on a break news
  // anchored at 11:30, and noon is the next hour. The song on air started late: the songs
  // shrink first; what they cannot absorb takes out rows the build picked, latest first, and
  // only what nothing absorbs makes the news late, which the next hour then absorbs before
  // 11:30. Noon never moves.
  MakeCart(6, 200);
  struct TCase {
    const char *Name;
    const char *Started;
    bool Picked;
    QStringList Hour10;  // on, p1, x, y, z
    const char *News;    // where the news at 11:00 is stored
    QStringList Hour11;  // a1, a2 ("gone" when taken out)
    QList<int> Removed;  // the carts taken out
  };
  const TCase cases[] = {
      {"a minute late: the songs shrink", "2024-05-01 10:01:00", true,
       {"10:01:00 590 1.0169 Time shrink -1.7%", "10:10:50 885 1.0169 Time shrink -1.7%",
        "10:25:35 688 1.0174 Time shrink -1.7%", "10:37:03 1180 1.0169 Time shrink -1.7%",
        "10:56:43 197 1.0152 Time shrink -1.5%"},
       "11:00:00", {"11:05:00 900 1.0000", "11:20:00 600 1.0000"}, {}},
      {"400 s late: the latest picked rows go", "2024-05-01 10:06:40", true,
       {"10:06:40 600 1.0000", "10:16:40 900 1.0000", "gone", "10:31:40 1200 1.0000", "gone"},
       "11:00:00", {"11:05:00 900 1.0000", "11:20:00 600 1.0000"}, {3, 6}},
      {"400 s late, nothing may go: the news is late and the next hour takes it up", "2024-05-01 10:06:40", false,
       {"10:06:40 570 1.0526 Time shrink -5.0%", "10:16:10 855 1.0526 Time shrink -5.0%",
        "10:30:25 665 1.0526 Time shrink -5.0%", "10:41:30 1140 1.0526 Time shrink -5.0%",
        "11:00:30 190 1.0526 Time shrink -5.0%"},
       "11:03:40", {"11:08:40 900 1.0000", "gone"}, {4}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    int on = 0, p1 = 0, x = 0, y = 0, z = 0, news = 0, a1 = 0, a2 = 0, brk = 0, b1 = 0, noon = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      db.Exec(QStringLiteral("DELETE FROM schedule_removed_carts"));
      on = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
      p1 = StoreRow(db, {"2024-05-01 10:10:00", "song", 1, 900});
      x = StoreRow(db, {"2024-05-01 10:25:00", "song", 3, 700});
      y = StoreRow(db, {"2024-05-01 10:36:40", "song", 2, 1200});
      z = StoreRow(db, {"2024-05-01 10:56:40", "song", 6, 200});
      news = StoreRow(db, {"2024-05-01 11:00:00", "news", NEWS, 300});
      a1 = StoreRow(db, {"2024-05-01 11:05:00", "song", 1, 900});
      a2 = StoreRow(db, {"2024-05-01 11:20:00", "song", 4, 600});
      brk = StoreRow(db, {"2024-05-01 11:30:00", "news", NEWS, 300});
      b1 = StoreRow(db, {"2024-05-01 11:35:00", "song", 2, 1200});
      noon = StoreRow(db, {"2024-05-01 12:00:00", "song", 3, 700});
      db.Commit();
    }
    Anchor(news, 0);
    Anchor(brk, 1800);
    Picked({a2});
    if (c.Picked)
      Picked({on, x, z}); // the row on air never goes, whatever it is
    const QStringList later = Timing({brk, b1, noon});

    ReflowScheduleHourFromItem(on, At(c.Started));
    EXPECT_EQ(Timing({on, p1, x, y, z}), c.Hour10);
    EXPECT_EQ(Timing({news}).first().left(8), QString::fromLatin1(c.News));
    EXPECT_EQ(Timing({a1, a2}), c.Hour11);
    EXPECT_EQ(Timing({brk, b1, noon}), later) << "the 11:30 news and noon keep their times";
    ExpectInOrderBackToBack(c.Started, {news, brk, noon});
    // The rows taken out stay out of their hour's fill.
    TDbConnection db = Open();
    QList<int> removed = LoadRemovedCartsInternal(db, At("2024-05-01 10:00:00"));
    removed += LoadRemovedCartsInternal(db, At("2024-05-01 11:00:00"));
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, c.Removed);
  }
}

TEST_P(ScheduleReflow, ARowTheReTimingMayNotTakeOutStaysAndTheRowAfterItIsLateInstead)
{
  // The song on air started five minutes late before the news anchored at 10:20; the one
  // row after it that the build picked may not be taken out, so the news is late.
  TClockDef clock;
  clock.Name = QStringLiteral("Fixed");
  SaveClock(clock);
  TClockItemDef theme;
  theme.ClockID = clock.ID;
  theme.ItemType = QStringLiteral("cart");
  theme.CartID = 3;
  SaveClockItem(theme);
  MakeCart(70, 600, QStringLiteral("advert"));
  struct TCase {
    const char *Name;
    int CartID;
    const char *Type;
    std::function<void(TDbConnection &, int AOn, int ARow, int ANews)> Make;
  };
  const auto exec = [](TDbConnection &ADb, const char *ASQL, int AID) {
    ADb.Exec(QString::fromLatin1(ASQL), {{QStringLiteral(":id"), AID}});
  };
  const TCase cases[] = {
      {"an advert", 70, "advert", {}},
      {"a voice track leads into it", 3, "song",
       [&](TDbConnection &ADb, int, int ARow, int) {
         exec(ADb, "UPDATE schedule_items SET voice_track_cart_id = 110001, voice_track_start_sec = 590 WHERE id = :id",
              ARow);
       }},
      {"a voice track leads out of it", 3, "song",
       [&](TDbConnection &ADb, int, int, int ANews) {
         exec(ADb, "UPDATE schedule_items SET voice_track_cart_id = 110001, voice_track_start_sec = 590 WHERE id = :id",
              ANews);
       }},
      {"its clock item names its cart", 3, "song",
       [&](TDbConnection &ADb, int, int ARow, int) {
         ADb.Exec(QStringLiteral("UPDATE schedule_items SET source_clock_item_id = :item WHERE id = :id"),
                  {{QStringLiteral(":item"), theme.ID}, {QStringLiteral(":id"), ARow}});
       }},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    int on = 0, row = 0, news = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      on = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
      row = StoreRow(db, {"2024-05-01 10:10:00", c.Type, c.CartID, 600});
      news = StoreRow(db, {"2024-05-01 10:20:00", "news", NEWS, 300});
      if (c.Make)
        c.Make(db, on, row, news);
      db.Commit();
    }
    Anchor(news, 1200);
    Picked({on, row});
    ReflowScheduleHourFromItem(on, At("2024-05-01 10:05:00"));
    EXPECT_NE(Timing({row}).first(), QStringLiteral("gone"));
    EXPECT_GT(EndOf(row), At("2024-05-01 10:20:02"));
    EXPECT_EQ(Timing({news}).first().left(8), DateTimeToISO(EndOf(row)).mid(11));
  }
}

TEST_P(ScheduleReflow, TakingOutASongTakesOutTheAutomaticLinkItLeavesBesideANonSong)
{
  int on = 0, advert = 0, song = 0, link = 0, kept = 0, news = 0;
  MakeCart(70, 60, QStringLiteral("advert"));
  {
    TDbConnection db = Open();
    on = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    advert = StoreRow(db, {"2024-05-01 10:10:00", "advert", 70, 60});
    song = StoreRow(db, {"2024-05-01 10:11:00", "song", 3, 700});
    link = StoreRow(db, {"2024-05-01 10:22:40", "jingle", JINGLE, 10, "Auto link"});
    kept = StoreRow(db, {"2024-05-01 10:22:50", "song", 2, 1200});
    news = StoreRow(db, {"2024-05-01 10:42:50", "news", NEWS, 300});
    db.Commit();
  }
  Anchor(news, 2570);
  Picked({song});
  ReflowScheduleHourFromItem(on, At("2024-05-01 10:05:00"));
  EXPECT_EQ(Timing({on, advert, song, link, kept, news}),
            (QStringList{"10:05:00 600 1.0000", "10:15:00 60 1.0000", "gone", "gone", "10:16:00 1200 1.0000",
                         "10:42:50 300 1.0000"}));
}

TEST_P(ScheduleReflow, AGapBeforeARowDueAtItsTimeIsClosedWithShortItemsOrByASongFadedAtItsTime)
{
  // The song on air ends 41 s before the news anchored at 10:10:41. The station's other carts
  // are long songs, the 10 s jingle and the 20 s link: what closes the gap depends on what a
  // case adds. A jingle that leaves a second open leaves it silent: the news still starts on
  // its second. A song cut for the news is cut again to wherever the rows before it leave it.
  struct TCase {
    const char *Name;
    QList<std::pair<int, int>> Jingles; // cart, seconds
    QList<std::pair<int, int>> Songs;
    QList<int> Expected;                // the carts filled in, in order
    const char *NewsAt;
  };
  const TCase cases[] = {
      {"a jingle", {{40, 40}}, {}, {40}, "10:10:41"},
      {"a song stretched", {{40, 33}}, {{41, 42}}, {41}, "10:10:41"},
      {"a jingle and a song", {{40, 25}}, {{41, 16}}, {41, 40}, "10:10:41"},
      {"nothing fits: a song faded at the news", {{40, 25}}, {}, {3}, "10:10:41"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    int on = 0, news = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      db.Exec(QStringLiteral("DELETE FROM carts WHERE id BETWEEN 40 AND 49"));
      on = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
      news = StoreRow(db, {"2024-05-01 10:10:41", "news", NEWS, 300});
      StoreRow(db, {"2024-05-01 10:15:41", "song", 2, 1200});
      StoreRow(db, {"2024-05-01 10:35:41", "song", 5, 1180});
      db.Commit();
    }
    for (const auto &[cart, seconds] : c.Jingles)
      MakeCart(cart, seconds, QStringLiteral("jingle"));
    for (const auto &[cart, seconds] : c.Songs)
      MakeCart(cart, seconds);
    Anchor(news, 641);
    RefillScheduleHourFromItem(on, At("2024-05-01 10:00:00"));

    TScheduleItemArray filled;
    {
      TDbConnection db = Open();
      LoadScheduleItemsInRangeInternal(db, At("2024-05-01 10:10:00"), At("2024-05-01 10:10:41"), filled);
    }
    filled.removeIf([news](const TScheduleItemDef &ARow) { return ARow.ID == news; });
    QList<int> carts;
    for (const TScheduleItemDef &row : filled)
      carts.append(row.CartID);
    EXPECT_EQ(carts, c.Expected);
    EXPECT_EQ(Timing({news}).first().left(8), QString::fromLatin1(c.NewsAt));
    ExpectInOrderBackToBack("2024-05-01 10:00:00", {news});
    if (c.Expected == QList<int>{3}) {
      // Cut to end on the news: live mode fades it out there.
      EXPECT_EQ(Timing({filled.first().ID}), QStringList{"10:10:00 41 1.0000 Fades out for the next row"});
      // Started two seconds late, it still ends on the news; with time enough before the news
      // to play whole, it is a song like any other again.
      ReflowScheduleHourFromItem(filled.first().ID, At("2024-05-01 10:10:02"));
      EXPECT_EQ(Timing({filled.first().ID, news}),
                (QStringList{"10:10:02 39 1.0000 Fades out for the next row", "10:10:41 300 1.0000"}));
      {
        TDbConnection db = Open();
        db.Exec(QStringLiteral("UPDATE schedule_items SET start_time = '2024-05-01 10:30:00' WHERE id = :id"),
                {{QStringLiteral(":id"), news}});
        db.Exec(QStringLiteral("DELETE FROM schedule_items WHERE start_time > '2024-05-01 10:10:02' AND "
                               "start_time < '2024-05-01 10:30:00'"));
        db.Commit();
      }
      Anchor(news, 1800);
      ReflowScheduleHourFromItem(filled.first().ID, At("2024-05-01 10:10:02"));
      EXPECT_EQ(Timing({filled.first().ID}), QStringList{"10:10:02 700 1.0000"});
    }
  }
}

TEST_P(ScheduleReflow, AFillNeverRepeatsASongOfItsHourNorAirsAPieceOfASongUnderFifteenSeconds)
{
  // Song 3 aired at the start of the hour, song 4 is on air and ends 10:21:40; the news is due
  // 3 s or 40 s after it. Every song of the station aired yesterday, so none is fresher than
  // another; the only short carts are the 10 s jingle and, in one case, a 3 s jingle.
  struct TCase {
    const char *Name;
    int GapSec;
    bool ShortJingle;
    QList<int> Expected; // the carts filled in; song 1 cut to end on the news when it is there
  };
  const TCase cases[] = {
      {"3 s, a jingle that fits", 3, true, {42}},
      {"3 s, nothing fits: left open, not a piece of a song", 3, false, {}},
      {"40 s: a song not yet heard this hour, cut to end on the news", 40, false, {1}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    const QByteArray newsAt = At("2024-05-01 10:21:40").AddSecs(c.GapSec).ToISOText().toLatin1();
    int on = 0, news = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      db.Exec(QStringLiteral("DELETE FROM carts WHERE id = 42"));
      for (const int cart : {1, 2, 3, 4, 5})
        StoreRow(db, {"2024-04-30 12:00:00", "song", cart, 100});
      StoreRow(db, {"2024-05-01 10:00:00", "song", 3, 700});
      on = StoreRow(db, {"2024-05-01 10:11:40", "song", 4, 600});
      news = StoreRow(db, {newsAt.constData(), "news", NEWS, 300});
      db.Commit();
    }
    if (c.ShortJingle)
      MakeCart(42, 3, QStringLiteral("jingle"));
    Anchor(news, 1300 + c.GapSec);
    RefillScheduleHourFromItem(on, At("2024-05-01 10:11:40"));

    TScheduleItemArray hour;
    {
      TDbConnection db = Open();
      LoadScheduleItemsInRangeInternal(db, At("2024-05-01 10:00:00"), At("2024-05-01 11:00:00"), hour);
    }
    SCOPED_TRACE(Timing({news}).join(QLatin1Char(' ')).toStdString());
    QList<int> filled;
    QSet<int> songs;
    for (const TScheduleItemDef &row : hour) {
      if (row.ItemType == QStringLiteral("song")) {
        EXPECT_FALSE(songs.contains(row.CartID)) << "song " << row.CartID << " twice in the hour";
        songs.insert(row.CartID);
        EXPECT_GE(row.DurationSec, MIN_FILL_SONG_PIECE_SEC) << "song " << row.CartID;
      }
      if (row.StartTime >= At("2024-05-01 10:21:40") && row.StartTime < At(newsAt.constData()))
        filled.append(row.CartID);
    }
    EXPECT_EQ(filled, c.Expected);
    EXPECT_EQ(Timing({news}).first().left(8), QString::fromLatin1(newsAt.mid(11)));
    if (c.Expected == QList<int>{1}) {
      // The song on air started 30 s late: 10 s would be left of the cut song, which then goes.
      ReflowScheduleHourFromItem(on, At("2024-05-01 10:12:10"));
      TScheduleItemArray after;
      TDbConnection db = Open();
      LoadScheduleItemsInRangeInternal(db, At("2024-05-01 10:21:40"), At("2024-05-01 10:22:20"), after);
      for (const TScheduleItemDef &row : after)
        EXPECT_NE(row.CartID, 1) << "a piece of " << row.DurationSec << " s";
    }
  }
}

TEST_P(ScheduleReflow, TheFillOfAnHourNeverBringsBackACartDeletedFromIt)
{
  // Deleting the song before the news leaves 300 s: cart 60 would fill them exactly, cart 61
  // by a stretch of 1.7 %. The presenter deleted cart 60 from this hour, so cart 61 airs.
  MakeCart(60, 300);
  MakeCart(61, 295);
  int on = 0, deleted = 0, news = 0;
  {
    TDbConnection db = Open();
    on = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    deleted = StoreRow(db, {"2024-05-01 10:10:00", "song", 60, 300});
    news = StoreRow(db, {"2024-05-01 10:15:00", "news", NEWS, 300});
    StoreRow(db, {"2024-05-01 10:20:00", "song", 2, 1200});
    db.Commit();
  }
  Anchor(news, 900);
  DeleteScheduleItem(deleted);
  RefillScheduleHourFromItem(on, At("2024-05-01 10:00:00"));
  TScheduleItemArray filled;
  {
    TDbConnection db = Open();
    LoadScheduleItemsInRangeInternal(db, At("2024-05-01 10:10:00"), At("2024-05-01 10:15:00"), filled);
  }
  ASSERT_EQ(filled.size(), 1);
  EXPECT_EQ(filled.first().CartID, 61);
  EXPECT_EQ(Timing({filled.first().ID, news}),
            (QStringList{"10:10:00 300 0.9833 Time stretch +1.7%", "10:15:00 300 1.0000"}));
}

TEST_P(ScheduleReflow, ARowThePresenterAddsInTheHourOnAirPushesOutPickedRowsNotTheNews)
{
  // Two songs added at the time of a later row while the first song plays: at once the hour
  // holds no two rows at one time, the news at 11:00 keeps its time, the song on air its
  // timing, and the rows the build picked go, latest first. The next hour does not move.
  int on = 0, x = 0, y = 0, z = 0, news = 0, after = 0;
  {
    TDbConnection db = Open();
    on = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600, "", 600.0 / 590.0, 600});
    x = StoreRow(db, {"2024-05-01 10:09:50", "song", 1, 900});
    y = StoreRow(db, {"2024-05-01 10:24:50", "song", 2, 1200});
    z = StoreRow(db, {"2024-05-01 10:44:50", "song", 5, 910});
    news = StoreRow(db, {"2024-05-01 11:00:00", "news", NEWS, 300});
    after = StoreRow(db, {"2024-05-01 11:05:00", "song", 3, 700});
    db.Commit();
  }
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE schedule_items SET duration_sec = 590 WHERE id = :id"), {{QStringLiteral(":id"), on}});
    db.Commit();
  }
  Anchor(news, 0);
  Picked({x, y, z});
  const QStringList onAir = Timing({on});
  const QStringList later = Timing({after});
  TRowOnAir playing{on, At("2024-05-01 10:00:00")};
  QList<int> added;
  for (const int cart : {60, 61}) {
    MakeCart(cart, cart == 60 ? 295 : 285);
    TScheduleItemDef item;
    item.StartTime = At("2024-05-01 10:24:50");
    item.CartID = cart;
    SaveScheduleItem(item, playing);
    added.append(item.ID);
    ExpectInOrderBackToBack("2024-05-01 10:00:00", {news});
  }
  EXPECT_EQ(Timing({on}), onAir);
  EXPECT_EQ(Timing({x, y, z}), (QStringList{"10:09:50 900 1.0000", "10:34:30 1200 1.0000", "gone"}))
      << "each row added goes where it was put, the row that stood there after it";
  EXPECT_EQ(Timing(added), (QStringList{"10:29:35 295 1.0000", "10:24:50 285 1.0000"}));
  EXPECT_EQ(Timing({news, after}), (QStringList{"11:00:00 300 1.0000", later.first()}));
}

TEST_P(ScheduleReflow, TheRowOnAirIsStoredAsItsPlayerPlaysItAndTheRestOfTheHourFollowsIt)
{
  // Song 4 is stored at its own speed (600 s), but its player was loaded before a re-timing
  // and plays it 1.7 % fast, for 590 s. Its start, and an edit of the hour while it plays,
  // store it so; the rows after it take up the 10 s, and the news keeps 10:45.
  struct TCase {
    const char *Name;
    bool Edit; // else the live re-timing of its start
  };
  for (const TCase &c : {TCase{"its start", false}, TCase{"an edit while it plays", true}}) {
    SCOPED_TRACE(c.Name);
    int on = 0, x = 0, news = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      on = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
      x = StoreRow(db, {"2024-05-01 10:10:00", "song", 1, 900});
      StoreRow(db, {"2024-05-01 10:25:00", "song", 2, 1200});
      news = StoreRow(db, {"2024-05-01 10:45:00", "news", NEWS, 300});
      StoreRow(db, {"2024-05-01 10:50:00", "song", 3, 600});
      db.Commit();
    }
    Anchor(news, 2700);
    const TRowOnAir plays{on, At("2024-05-01 10:00:00"), 600.0 / 590.0, 590};
    if (c.Edit) {
      TScheduleItemDef note;
      ASSERT_TRUE(TryGetScheduleItem(x, note));
      note.Notes = QStringLiteral("Requested");
      SaveScheduleItem(note, plays);
    } else {
      ReflowScheduleHourFromRowOnAir(plays);
    }
    EXPECT_EQ(Timing({on}), QStringList{"10:00:00 590 1.0169 Time shrink -1.7%"});
    EXPECT_EQ(Timing({x}).first().left(8), QStringLiteral("10:09:50"));
    EXPECT_EQ(Timing({news}), QStringList{"10:45:00 300 1.0000"});
    ExpectInOrderBackToBack("2024-05-01 10:00:00", {news});
  }
}

TEST_P(ScheduleReflow, AVoiceTrackOrAHeldRowStartedEarlyLeavesTheNextRowDueAtItsTimeOnIt)
{
  // A voice track brings the incoming song in 5 s early before the news anchored at 10:25;
  // a presenter starts the jingle of the 10:30 break 36 s early (Start Now). Each time the
  // rows after it take up the difference and the next row due at its time keeps it.
  MakeCart(7, 600);
  MakeCart(70, 60, QStringLiteral("advert"));
  MakeCart(80, 530);
  int incoming = 0, news = 0, jingle = 0, advert = 0, b2 = 0, top = 0;
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    incoming = StoreRow(db, {"2024-05-01 10:10:00", "song", 1, 900});
    news = StoreRow(db, {"2024-05-01 10:25:00", "news", NEWS, 300});
    jingle = StoreRow(db, {"2024-05-01 10:30:00", "jingle", JINGLE, 10});
    advert = StoreRow(db, {"2024-05-01 10:30:10", "advert", 70, 60});
    StoreRow(db, {"2024-05-01 10:31:10", "song", 2, 1200});
    b2 = StoreRow(db, {"2024-05-01 10:51:10", "song", 80, 530});
    top = StoreRow(db, {"2024-05-01 11:00:00", "news", NEWS, 300});
    // The break's jingle and advert are one item of the clock, anchored at 10:30.
    db.Exec(QStringLiteral("UPDATE schedule_items SET target_time_sec = 1800 WHERE id IN (:a, :b)"),
            {{QStringLiteral(":a"), jingle}, {QStringLiteral(":b"), advert}});
    db.Commit();
  }
  Anchor(news, 1500);
  Anchor(top, 0);

  TScheduleItemDef item;
  ASSERT_TRUE(TryGetScheduleItem(incoming, item));
  item.VoiceTrackCartID = VOICE_TRACK;
  item.VoiceTrackStartSec = 590;
  item.VoiceTrackNextStartSec = 5;
  SaveScheduleItem(item);
  EXPECT_EQ(Timing({incoming, news}),
            (QStringList{"10:09:55 905 0.9945 Time stretch +0.6%", "10:25:00 300 1.0000"}));

  ReflowScheduleHourFromItem(jingle, At("2024-05-01 10:29:24"));
  EXPECT_EQ(Timing({jingle, advert, top}),
            (QStringList{"10:29:24 10 1.0000", "10:29:34 60 1.0000", "11:00:00 300 1.0000"}));
  EXPECT_EQ(EndOf(b2), At("2024-05-01 11:00:00"));
  // The news aired until the jingle was started (the voice track leads into its song while
  // the song before it still plays).
  EXPECT_EQ(EndOf(news), At("2024-05-01 10:29:24"));
  ExpectInOrderBackToBack("2024-05-01 10:09:55", {news});
}

TEST_P(ScheduleReflow, ADelayNothingAbsorbsMovesEveryLaterHourItReaches)
{
  // Six hours of songs that may not shrink or be taken out: a first song five minutes late
  // moves every later row by five minutes, also past the hours the re-timing reads first.
  MakeCart(50, 1800, QStringLiteral("song"), 0);
  QList<int> ids;
  {
    TDbConnection db = Open();
    for (int hour = 10; hour < 16; ++hour)
      for (const char *minute : {"00", "30"}) {
        const QByteArray start = QStringLiteral("2024-05-01 %1:%2:00").arg(hour).arg(QLatin1String(minute)).toLatin1();
        ids.append(StoreRow(db, {start.constData(), "song", 50, 1800}));
      }
    db.Commit();
  }
  ReflowScheduleHourFromItem(ids.first(), At("2024-05-01 10:05:00"));
  EXPECT_EQ(Timing({ids.at(10), ids.at(11)}), (QStringList{"15:05:00 1800 1.0000", "15:35:00 1800 1.0000"}));
  ExpectInOrderBackToBack("2024-05-01 10:05:00");
}

TEST_P(ScheduleReflow, ARowDueAtItsTimeIsStoredOnItsSecondAfterARunThatEndsASecondOrTwoShort)
{
  // A 600 s song starts a second or two too early to end on the news anchored at 10:30, or at
  // 11:00 as the first row of the next hour. It is stretched to end on the news when it may
  // be; when it may not, the news is still stored on its second and the gap stays open. The
  // same whether the hour is only re-timed from the song or its open time filled from the
  // clock from the song before it, on air (which plays as it was started).
  struct TCase {
    const char *Name;
    bool Fill;
    bool Stretches;
    int GapSec;
    int AnchorSec;
  };
  const TCase cases[] = {
      {"re-timed, stretched, 1 s", false, true, 1, 1800},
      {"re-timed, stretched, 2 s, at the hour", false, true, 2, 3600},
      {"re-timed, fixed, 1 s", false, false, 1, 1800},
      {"re-timed, fixed, 2 s", false, false, 2, 1800},
      {"re-timed, fixed, 1 s, at the hour", false, false, 1, 3600},
      {"filled, stretched, 2 s", true, true, 2, 1800},
      {"filled, fixed, 1 s", true, false, 1, 1800},
      {"filled, fixed, 2 s, at the hour", true, false, 2, 3600},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    MakeCart(40, 600);
    // The hour goes on from the news to its end.
    MakeCart(41, c.AnchorSec < 3600 ? 3600 - c.AnchorSec - 300 : 600);
    const TDateTime due = At("2024-05-01 10:00:00").AddSecs(c.AnchorSec);
    const TDateTime songAt = due.AddSecs(-600 - c.GapSec);
    const TDateTime onAt = songAt.AddSecs(-600);
    int on = 0, song = 0, news = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      db.Exec(QStringLiteral("UPDATE carts SET allow_time_stretch = :a WHERE id = 40"),
              {{QStringLiteral(":a"), c.Stretches ? 1 : 0}});
      const QByteArray times[] = {DateTimeToISO(onAt).toLatin1(), DateTimeToISO(songAt).toLatin1(),
                                  DateTimeToISO(due).toLatin1(), DateTimeToISO(due.AddSecs(300)).toLatin1()};
      on = StoreRow(db, {times[0].constData(), "song", 4, 600});
      song = StoreRow(db, {times[1].constData(), "song", 40, 600});
      news = StoreRow(db, {times[2].constData(), "news", NEWS, 300});
      StoreRow(db, {times[3].constData(), "song", 41, c.AnchorSec < 3600 ? 3600 - c.AnchorSec - 300 : 600});
      db.Commit();
    }
    Anchor(news, c.AnchorSec % 3600);
    if (c.Fill)
      RefillScheduleHourFromItem(on, onAt);
    else
      ReflowScheduleHourFromItem(song, songAt);
    const QString songTiming = Timing({song}).first();
    EXPECT_EQ(songTiming.left(8), DateTimeToISO(songAt).mid(11));
    if (c.Stretches) {
      EXPECT_EQ(EndOf(song), due) << songTiming.toStdString();
      EXPECT_TRUE(songTiming.contains(QStringLiteral(" Time stretch +"))) << songTiming.toStdString();
    } else {
      EXPECT_EQ(songTiming.mid(9), QStringLiteral("600 1.0000"));
    }
    EXPECT_EQ(Timing({news}).first(), DateTimeToISO(due).mid(11) + QStringLiteral(" 300 1.0000"));
    ExpectInOrderBackToBack(DateTimeToISO(onAt).toLatin1().constData(), {news});
  }
}

TEST(ScheduleReflowAnchors, AnAnchorIsTheLatestOfItsSecondNotAfterTheRowsStart)
{
  struct TCase {
    const char *Start;
    int Second;
    const char *Due; // "" for none
  };
  const TCase cases[] = {
      {"2024-05-01 10:00:00", 0, "2024-05-01 10:00:00"},
      {"2024-05-01 10:59:58", 0, "2024-05-01 11:00:00"}, // stored within the tolerance ahead
      {"2024-05-01 11:00:40", 3590, "2024-05-01 10:59:50"}, // pushed past its hour
      {"2024-05-01 10:31:10", 1800, "2024-05-01 10:30:00"},
      {"2024-05-01 11:05:00", 1800, "2024-05-01 10:30:00"}, // pushed more than half an hour
      {"2024-05-01 10:30:00", -1, ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Start);
    const TDateTime due = AnchorTimeOf(At(c.Start), c.Second);
    EXPECT_EQ(due, *c.Due ? At(c.Due) : TDateTime());
  }
}

// The songs before the hour are shrunk to end on it only within their limits, to whole
// seconds rounded towards them: a song of 235 s at 5 % lasts 224 s at the least (rate
// 1.0491), never 223 s (5.1 % short, rate 1.0538), and the song before it takes the second.
TEST_P(ScheduleReflow, LastSongShrinksOnlyWithinItsLimit)
{
  struct TCase {
    int FirstSec; // a song before the last one; 0: none
    int LastSec;
    int ShrinkPct;
    const char *Start;
    QStringList Expected;
  };
  const QList<TCase> cases{
      {0, 200, 5, "2024-05-01 10:57:30", {"10:57:30 190 1.0526 On request"}},
      {0, 200, 30, "2024-05-01 10:57:30", {"10:57:30 150 1.3333 On request"}},
      {1000, 235, 5, "2024-05-01 10:40:26", {"10:40:26 950 1.0526 Time shrink -5.0%", "10:56:16 224 1.0491 On request"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(std::to_string(c.LastSec) + " s at " + std::to_string(c.ShrinkPct) + " %");
    MakeCart(8, std::max(c.FirstSec, 1), QStringLiteral("song"), c.ShrinkPct);
    MakeCart(9, c.LastSec, QStringLiteral("song"), c.ShrinkPct);
    QList<int> rows;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      if (c.FirstSec > 0)
        rows.append(StoreRow(db, {"2024-05-01 10:30:00", "song", 8, c.FirstSec}));
      rows.append(StoreRow(db, {"2024-05-01 10:56:40", "song", 9, c.LastSec, "On request"}));
      db.Commit();
    }
    ReflowScheduleHourFromItem(rows.first(), At(c.Start));
    EXPECT_EQ(Timing(rows), c.Expected);
  }
}

// A run too long for the row due after it by a second even at its songs' limits is shrunk as far
// as they allow: that row is a second late, not late by the whole of the run's natural length.
TEST_P(ScheduleReflow, ARunASecondTooLongAtItsLimitsMakesTheRowDueAfterItOnlyThatLate)
{
  MakeCart(40, 1200, QStringLiteral("song"), 5); // 1140 s at the least
  int song = 0, news = 0;
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM schedule_items"));
    song = StoreRow(db, {"2024-05-01 10:10:00", "song", 40, 1200});
    news = StoreRow(db, {"2024-05-01 10:30:00", "news", NEWS, 300});
    db.Commit();
  }
  Anchor(news, 1800);
  ReflowScheduleHourFromItem(song, At("2024-05-01 10:11:01")); // 1139 s before the news
  const QStringList timing = Timing({song, news});
  EXPECT_EQ(timing.first().left(19), QStringLiteral("10:11:01 1140 1.052")) << timing.join(" / ").toStdString();
  EXPECT_EQ(timing.last(), QStringLiteral("10:30:01 300 1.0000"));
}

// Each row is laid out from its cart as the pool holds it (its current length, its own
// stretch limits or its range's), a cart the pool leaves out from the row as stored, never
// stretched; after a hand-over and after a voice-track save alike.
TEST_P(ScheduleReflow, EachRowIsLaidOutFromItsCartAsThePoolHoldsIt)
{
  MakeCart(6, 500); // kept out of scheduling
  MakeCart(8, 300); // may not stretch
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE carts SET allow_scheduling = 0 WHERE id = 6"));
    db.Exec(QStringLiteral("UPDATE carts SET allow_time_stretch = 0 WHERE id = 8"));
    db.Commit();
  }
  struct TCase {
    const char *Name;
    bool VoiceTrack; // on row b, over row a; else a hand-over: row a started 20 s late
    QStringList Expected;
  };
  const TCase cases[] = {
      {"hand-over",
       false,
       {"10:00:20 862 1.0441 Time shrink -4.2%", "10:14:42 575 1.0435 Time shrink -4.2%", "10:24:17 300 1.0000",
        "10:29:17 862 1.0441 Time shrink -4.2%", "10:43:39 10 1.0000", "10:43:49 671 1.0432 Time shrink -4.1%",
        "10:55:00 300 1.0000", "11:00:00 1200 1.0000"}},
      {"voice track",
       true,
       {"10:00:00 900 1.0000", "10:14:46 574 1.0453 Time shrink -4.3%", "10:24:20 300 1.0000",
        "10:29:20 861 1.0453 Time shrink -4.3%", "10:43:41 10 1.0000", "10:43:51 669 1.0463 Time shrink -4.4%",
        "10:55:00 300 1.0000", "11:00:00 1200 1.0000"}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    int a = 0, b = 0, keptOut = 0, again = 0, jingle = 0, longer = 0, noStretch = 0, next = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      a = StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 900});
      b = StoreRow(db, {"2024-05-01 10:15:00", "song", 4, 600});
      keptOut = StoreRow(db, {"2024-05-01 10:25:00", "song", 6, 300});
      again = StoreRow(db, {"2024-05-01 10:30:00", "song", 1, 900});
      jingle = StoreRow(db, {"2024-05-01 10:45:00", "jingle", JINGLE, 10});
      longer = StoreRow(db, {"2024-05-01 10:45:10", "song", 3, 650}); // the cart now plays 700 s
      noStretch = StoreRow(db, {"2024-05-01 10:56:00", "song", 8, 290}); // the cart now plays 300 s
      next = StoreRow(db, {"2024-05-01 11:00:00", "song", 2, 1200});
      db.Commit();
    }
    if (c.VoiceTrack) {
      TScheduleItemDef item;
      ASSERT_TRUE(TryGetScheduleItem(b, item));
      item.VoiceTrackCartID = VOICE_TRACK;
      item.VoiceTrackStartSec = 880;
      item.VoiceTrackNextStartSec = 6;
      SaveScheduleItem(item);
    } else {
      ReflowScheduleHourFromItem(a, At("2024-05-01 10:00:20"));
    }
    EXPECT_EQ(Timing({a, b, keptOut, again, jingle, longer, noStretch, next}), c.Expected);
    EXPECT_EQ(EndOf(noStretch), At("2024-05-01 11:00:00"));
  }
}

TEST_P(ScheduleReflow, VoiceTrackMovesTheIncomingRowAndDeletesOnlyAutomaticLinks)
{
  int outgoingSong = 0, sameSecond = 0, manual = 0, autoLink = 0, incoming = 0, r1 = 0, r2 = 0;
  {
    TDbConnection db = Open();
    outgoingSong = StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    // Only "jingle" with exactly "Auto link" is an automatic link: this one is the outgoing row.
    manual = StoreRow(db, {"2024-05-01 10:09:50", "jingle", JINGLE, 10, "auto link"});
    sameSecond = StoreRow(db, {"2024-05-01 10:09:50", "jingle", JINGLE, 10, "Auto link"});
    autoLink = StoreRow(db, {"2024-05-01 10:10:00", "jingle", JINGLE, 10, "Auto link"});
    incoming = StoreRow(db, {"2024-05-01 10:10:10", "song", 4, 600});
    r1 = StoreRow(db, {"2024-05-01 10:20:10", "song", 2, 1200, "Listener request"});
    r2 = StoreRow(db, {"2024-05-01 10:40:10", "song", 5, 1180});
    db.Commit();
  }
  TScheduleItemDef item;
  ASSERT_TRUE(TryGetScheduleItem(incoming, item));
  item.VoiceTrackCartID = VOICE_TRACK;
  item.VoiceTrackStartSec = 4;
  item.VoiceTrackNextStartSec = 6;
  SaveScheduleItem(item);

  EXPECT_EQ(item.ID, incoming);
  EXPECT_EQ(item.StartTime, At("2024-05-01 10:10:00")) << "the outgoing row's start plus both offsets";
  EXPECT_EQ(item.VoiceTrackCartID, VOICE_TRACK);
  EXPECT_EQ(Timing({outgoingSong, manual, sameSecond, autoLink}),
            (QStringList{"10:00:00 600 1.0000", "10:09:50 10 1.0000 auto link", "10:09:50 10 1.0000 Auto link",
                         "gone"}));
  EXPECT_EQ(Timing({incoming, r1, r2}),
            (QStringList{"10:10:00 604 0.9934 Time stretch +0.7%", "10:20:04 1208 0.9934 Listener request",
                         "10:40:12 1188 0.9933 Time stretch +0.7%"}));
  EXPECT_EQ(EndOf(r2), At("2024-05-01 11:00:00"));
}

TEST_P(ScheduleReflow, VoiceTrackPlacesTheIncomingRowWhereLiveModeHearsTheVoiceTrack)
{
  // The voice track's start is a second of the outgoing item's file at normal speed; on air
  // the outgoing row starts at its cue and reaches that second at its own rate.
  TCartMetaDef cued;
  cued.ID = 7;
  cued.Title = QStringLiteral("Cued");
  cued.DurationSec = 600;
  cued.IntroStartSec = 2;
  cued.EndMode = QStringLiteral("play_full");
  SaveCartMeta(cued);
  struct TCase {
    const char *Name;
    int OutgoingCart;
    double Rate;
    int StartSec;
    const char *Expected; // the outgoing row starts at 10:09:00; the next-start is 6 s
  };
  const TCase cases[] = {
      {"normal speed", 4, 1.0, 100, "10:10:46"},
      {"stretched by 3 %", 4, 1 / 1.03, 100, "10:10:49"},     // 100 s of file take 103 s
      {"shrunk, from its cue", 7, 1.25, 100, "10:10:24"},     // 80 s, less the cue of 2 s
      {"placed before the cue", 7, 1.0, 1, "10:09:06"},       // heard as the row starts
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    int incoming = 0;
    {
      TDbConnection db = Open();
      db.Exec(QStringLiteral("DELETE FROM schedule_items"));
      StoreRow(db, {"2024-05-01 10:09:00", "song", c.OutgoingCart, 600, "", c.Rate});
      incoming = StoreRow(db, {"2024-05-01 10:19:00", "song", 4, 600});
      StoreRow(db, {"2024-05-01 10:29:00", "song", 2, 1200});
      StoreRow(db, {"2024-05-01 10:49:00", "song", 5, 1180});
      db.Commit();
    }
    TScheduleItemDef item;
    ASSERT_TRUE(TryGetScheduleItem(incoming, item));
    item.VoiceTrackCartID = VOICE_TRACK;
    item.VoiceTrackStartSec = c.StartSec;
    item.VoiceTrackNextStartSec = 6;
    SaveScheduleItem(item);
    EXPECT_EQ(DateTimeToISO(item.StartTime).mid(11), QString::fromLatin1(c.Expected));
  }
}

TEST_P(ScheduleReflow, VoiceTrackErrorsUndoTheWholeSave)
{
  int incoming = 0;
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-05-01 10:00:00", "song", 4, 600});
    StoreRow(db, {"2024-05-01 10:10:00", "jingle", JINGLE, 10, "Auto link"});
    incoming = StoreRow(db, {"2024-05-01 10:10:10", "song", 4, 600});
    StoreRow(db, {"2024-05-01 10:20:10", "song", 2, 1200});
    StoreRow(db, {"2024-05-01 10:40:10", "song", 5, 1180});
    db.Commit();
  }
  const QStringList before = Dump();
  struct TCase {
    int StartSec, NextStartSec;
    QString Error;
  };
  for (const TCase &c : {TCase{3590, 10, MSG_VOICE_TRACK_PAST_HOUR}, TCase{1500, 0, MSG_VOICE_TRACK_CANNOT_FIT}}) {
    SCOPED_TRACE(c.Error.toStdString());
    TScheduleItemDef item;
    ASSERT_TRUE(TryGetScheduleItem(incoming, item));
    item.Title = QStringLiteral("Edited");
    item.VoiceTrackCartID = VOICE_TRACK;
    item.VoiceTrackStartSec = c.StartSec;
    item.VoiceTrackNextStartSec = c.NextStartSec;
    try {
      SaveScheduleItem(item);
      ADD_FAILURE() << "saved";
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), c.Error);
    }
    EXPECT_EQ(Dump(), before) << "the row, the link and the hour are as before";
  }
}

TEST(ScheduleReflowEntries, RowWithoutAPoolCartKeepsItsStoredTiming)
{
  TCartRow song;
  song.ID = 1;
  song.ItemType = QStringLiteral("song");
  song.Title = QStringLiteral("From the cart");
  song.DurationSec = 191;
  song.SourceDurationSec = 200;
  song.AllowTimeStretch = true;
  song.MaxStretchPct = 3;
  song.MaxShrinkPct = 5;
  const TCartArray carts{song};

  TScheduleItemDef row;
  row.CartID = 1;
  row.ItemType = QStringLiteral("song");
  row.Title = QStringLiteral("Stored title");
  row.DurationSec = 150;
  row.SourceDurationSec = 150;
  row.TargetTimeSec = 120;
  row.SourceClockItemID = 4;
  row.Notes = QStringLiteral("kept on the row, not the entry");
  TBuildEntry entry;
  InitEntryFromScheduleItem(carts, row, entry);
  EXPECT_EQ(entry.Title, QStringLiteral("From the cart")) << "a pool cart gives its current data";
  EXPECT_EQ(entry.DurationSec, 191);
  EXPECT_EQ(entry.SourceDurationSec, 191) << "unstretched, a song is as long as it plays, not its whole file";
  EXPECT_TRUE(entry.CanTimeStretch);
  EXPECT_FALSE(entry.CanDrop);
  EXPECT_EQ(entry.TargetTimeSec, 120);
  EXPECT_EQ(entry.SourceClockItemID, 4);

  row.CartID = 2; // not in the pool (kept out of scheduling)
  row.ItemType = QStringLiteral("Category");
  row.SourceDurationSec = 0;
  row.VoiceTrackCartID = 7;
  InitEntryFromScheduleItem(carts, row, entry);
  EXPECT_EQ(entry.ItemType, QStringLiteral("break"));
  EXPECT_EQ(entry.Title, QStringLiteral("Stored title"));
  EXPECT_EQ(entry.DurationSec, 150);
  EXPECT_EQ(entry.SourceDurationSec, 150);
  EXPECT_FALSE(entry.CanTimeStretch);
  EXPECT_EQ(entry.VoiceTrackCartID, 7);
  EXPECT_TRUE(entry.Notes.isEmpty());
}

TARVO_DB_TEST_SUITE(ScheduleReflow);
