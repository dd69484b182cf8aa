// labels: db mariadb
// The day view: the Item text of every kind of row, and one calendar day as grid rows with
// their ids, on both engines.

#include "ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "uScheduleDayView.h"
#include "uStationSchema.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace tarvo {
// Defined in the tarvo namespace so googletest finds it by argument-dependent lookup and prints a
// failing row as its five fields.
void PrintTo(const TScheduleDayRow &ARow, std::ostream *AOut)
{
  *AOut << '{' << ARow.Time.toStdString() << " | " << ARow.Item.toStdString() << " | " << ARow.Length.toStdString()
        << " | " << ARow.ItemID << " | " << ARow.StartTime.ToISOText().toStdString() << '}';
}
} // namespace tarvo

// The type is matched trimmed and without regard to case. A song shows "Title - Artist", its title
// alone, or "Cart N" when it has no title. News, advert, jingle and link get an uppercase
// bracketed tag. Trimmed notes are appended as two spaces and "{notes}", except on break, which
// drops them. A marker shows its trimmed type in capitals. A category shows its notes if any, else
// "[category]". Unknown types show "(scheduled item)".
TEST(ScheduleDisplayText, EachKindOfRow)
{
  struct TCase {
    const char *Type, *Marker, *Title, *Artist, *Category, *Notes;
    int Cart;
    const char *Expected;
  };
  const TCase cases[] = {
      {"song", "", " Title ", " Artist ", "Pop", "", 5, "Title - Artist"},
      {"SONG", "", "Title", "", "", " Time stretch +1.0% ", 5, "Title  {Time stretch +1.0%}"},
      {"song", "", "", "Artist only", "", "", 5, "Cart 5"},
      {" news ", "", "Headlines", "", "", "", 105001, "[NEWS] Headlines"},
      {"advert", "", "Shop", "Town", "", "Auto advert", 100001, "[AD] Shop - Town  {Auto advert}"},
      {"Jingle", "", "", "", "", "Auto link", 120001, "[JINGLE] Cart 120001  {Auto link}"},
      {"link", "", "Weather", "", "", "", 110001, "[LINK] Weather"},
      {"cart", "", "Bed", "", "", "", 9, "Bed"},
      {"media", "", "", "", "", "", 0, "Cart 0"},
      {"advert_break", "", "", "", "Adverts", "Advert break padding", 0, "[AD BREAK]  {Advert break padding}"},
      {"advert_break", "", " Mid ", "", "", "", 0, "[AD BREAK] Mid"},
      {"break", "", "", "", "", "a note", 0, "[BREAK]"},
      {"Break", "", "Top", "", "", "", 0, "[BREAK] Top"},
      {"marker", " soft ", "", "", "", "", 0, "[SOFT]"},
      {"marker", "absolute", "News at the top", "", "", "", 0, "[ABSOLUTE] News at the top"},
      {"category", "", "", "", " Gold ", " Fill here ", 0, "Fill here"},
      {"category", "", "", "", " Gold ", "", 0, "[Gold]"},
      {"something else", "", "Title", "", "", "", 0, "(scheduled item)"},
  };
  for (const TCase &c : cases)
    EXPECT_EQ(BuildScheduleDisplayText(QString::fromLatin1(c.Type), QString::fromLatin1(c.Marker),
                                       QString::fromLatin1(c.Title), QString::fromLatin1(c.Artist),
                                       QString::fromLatin1(c.Category), QString::fromLatin1(c.Notes), c.Cart),
              QString::fromLatin1(c.Expected))
        << c.Type << " / " << c.Title;
}

namespace {

class ScheduleDayView : public TStationDbTest {};

} // namespace

// A day with no rows gives 24 placeholders: one per hour, showing "---", with empty length, id 0
// and a start on the hour. Rows at 23:59:59 the day before and at midnight the day after are
// excluded. The time of the date passed in does not narrow the day.
TEST_P(ScheduleDayView, EmptyDayShowsTheHours)
{
  EnsureDefaultClockData();
  {
    TDbConnection db = Open();
    // Rows either side of the day are not on it.
    db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, item_type, title) VALUES "
                           "('2024-04-30 23:59:59', 60, 'break', 'before'), ('2024-05-02 00:00:00', 60, 'break', 'after')"));
    db.Commit();
  }
  const TScheduleDayRows rows = LoadScheduleForDate(At("2024-05-01 15:30:00"));
  ASSERT_EQ(rows.size(), 24);
  for (int hour = 0; hour < 24; ++hour)
    EXPECT_EQ(rows.at(hour), (TScheduleDayRow{QString::asprintf("%02d:00:00", hour), QStringLiteral("---"), {}, 0,
                                              At("2024-05-01 00:00:00").AddSecs(hour * 3600)}));
}

// The rows receive ids 1 to 5 in insert order. The day lists them by start time, and the two at
// 06:00 appear as 2 then 4. Lengths are shown as minutes and seconds: 180 gives "03:00", 200 gives
// "03:20" and 59 gives "00:59". The zero-length marker shows no length. Voice track 7 adds "  [VT
// 7]", and the next day's row is left out.
TEST_P(ScheduleDayView, DayWithRowsShowsTimeTextLengthAndId)
{
  EnsureDefaultClockData();
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO carts (id, title) VALUES (5, 'Cart five')"));
    const char *const rows[] = {
        "('2024-05-01 07:03:09', 200, 'song', '', 5, 'Title', 'Artist', '', 7, '')",
        "('2024-05-01 06:00:00', 0, 'Marker', 'soft', NULL, '', '', '', 0, '')",
        "('2024-05-01', 180, 'break', '', NULL, 'Date alone', '', '', 0, '')",
        "('2024-05-01 06:00:00', 59, 'advert_break', '', NULL, '', '', 'Adverts', 0, 'Advert break padding')",
        "('2024-05-02 00:00:00', 60, 'break', '', NULL, 'next day', '', '', 0, '')",
    };
    for (const char *row : rows)
      db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, item_type, marker_type, cart_id, "
                             "title, artist, category, voice_track_cart_id, notes) VALUES ") +
              QString::fromLatin1(row));
    db.Commit();
  }
  // Once the day has rows, no hour placeholders appear among them.
  const TScheduleDayRows rows = LoadScheduleForDate(At("2024-05-01 23:59:59"));
  // Each row carries its start as a date-time, a date alone as midnight.
  EXPECT_EQ(rows, (TScheduleDayRows{{"00:00:00", "[BREAK] Date alone", "03:00", 3, At("2024-05-01 00:00:00")},
                                    {"06:00:00", "[SOFT]", "", 2, At("2024-05-01 06:00:00")},
                                    {"06:00:00", "[AD BREAK]  {Advert break padding}", "00:59", 4,
                                     At("2024-05-01 06:00:00")},
                                    {"07:03:09", "Title - Artist  [VT 7]", "03:20", 1, At("2024-05-01 07:03:09")}}));
}

// Runs the day-view tests on both engines.
TARVO_DB_TEST_SUITE(ScheduleDayView);
