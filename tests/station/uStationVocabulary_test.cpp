// labels: unit
#include "uStationVocabulary.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

// One row of the normaliser table: the function under test, a label printed on failure, the raw
// input and the text expected back. Inputs are plain C strings, so the table stays a constant
// aggregate and each is turned into a QString only when its row runs.
struct NormCase {
  QString (*fn)(const QString &);
  const char *name;
  const char *input;
  const char *expected;
};

} // namespace

TEST(Vocabulary, Normalisers)
{
  // Each normaliser trims and ignores case, but it maps only the spellings it knows and sends
  // everything else to one default per function. For example, "adv" becomes "simple", "non stop"
  // becomes "standard" while "NonStop" becomes "non-stop", and "voice_track" becomes "category" as
  // an item type but "song" as a media type. Likewise "fade_out" becomes "smart_cut" while "Fade
  // Out" becomes "fade".
  const NormCase cases[] = {
      {NormalizeClockMode, "clock", " ADVANCED ", "advanced"},
      {NormalizeClockMode, "clock", "adv", "simple"},
      {NormalizeAutoLinkMode, "link", "Songs", "per_songs"},
      {NormalizeAutoLinkMode, "link", " per songs ", "per_songs"},
      {NormalizeAutoLinkMode, "link", "per hour", "per_hour"},
      {NormalizeShowType, "show", "NonStop", "non-stop"},
      {NormalizeShowType, "show", "non stop", "standard"},
      {NormalizeItemType, "item", "  ADVERT BREAK  ", "advert_break"},
      {NormalizeItemType, "item", "Marker", "marker"},
      {NormalizeItemType, "item", "voice_track", "category"},
      {NormalizeItemType, "item", "", "category"},
      {NormalizeMarkerType, "marker", "", "absolute"},
      {NormalizeMarkerType, "marker", " Soft", "soft"},
      {NormalizeMarkerType, "marker", "RESET", "reset"},
      {NormalizeAdvertPosition, "position", "First in Break", "first"},
      {NormalizeAdvertPosition, "position", "LAST", "last"},
      {NormalizeAdvertPosition, "position", "middle", "any"},
      {NormalizeAdvertPlayTargetPeriod, "period", "Weekly", "week"},
      {NormalizeAdvertPlayTargetPeriod, "period", "per week", "week"},
      {NormalizeAdvertPlayTargetPeriod, "period", "month", "day"},
      {NormalizeMediaItemType, "media", "voice_track", "song"},
      {NormalizeMediaItemType, "media", "category", "song"},
      {NormalizeMediaItemType, "media", " JINGLE ", "jingle"},
      {NormalizeSongRating, "rating", " b+ ", "B"},
      {NormalizeSongRating, "rating", "G", "C"},
      {NormalizeSongRating, "rating", "", "C"},
      {NormalizeCartEndMode, "end", "  Fade Out ", "fade"},
      {NormalizeCartEndMode, "end", "fade_out", "smart_cut"},
      {NormalizeCartEndMode, "end", "HOOK", "hook_out"},
      {NormalizeCartEndMode, "end", "play full", "play_full"},
      {NormalizeCartEndMode, "end", "", "smart_cut"},
  };
  // The failure text gives the label and the raw input, so a failing row can be found in the table
  // without an index.
  for (const NormCase &c : cases)
    EXPECT_EQ(c.fn(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.name << "(" << c.input << ")";
}

TEST(Vocabulary, TypeTestsAndCaptions)
{
  // Case is ignored here but blanks are not: "SONG" passes and " song" fails.
  EXPECT_TRUE(IsMusicItemType(QStringLiteral("SONG")));
  EXPECT_FALSE(IsMusicItemType(QStringLiteral(" song")));
  // "Advert" with a capital checks that case is also ignored for cart-backed types.
  for (const char *t : {"cart", "song", "link", "jingle", "news", "Advert", "media"})
    EXPECT_TRUE(IsCartBackedItemType(QString::fromLatin1(t))) << t;
  // The empty type counts as not cart-backed.
  for (const char *t : {"category", "marker", "break", "advert_break", ""})
    EXPECT_FALSE(IsCartBackedItemType(QString::fromLatin1(t))) << t;
  EXPECT_EQ(MediaItemTypeCaption(QStringLiteral("link")), QStringLiteral("Voice Link"));
  EXPECT_EQ(MediaItemTypeCaption(QStringLiteral("advert_break")), QStringLiteral("Advert Break"));
  // "category" has no media caption of its own and falls back to "Song", in line with
  // NormalizeMediaItemType turning "category" into "song".
  EXPECT_EQ(MediaItemTypeCaption(QStringLiteral("category")), QStringLiteral("Song"));
  EXPECT_EQ(ClockModeCaption(QStringLiteral("ADVANCED")), QStringLiteral("Advanced"));
  EXPECT_EQ(ShowTypeCaption(QStringLiteral("non-stop")), QStringLiteral("Non-Stop"));
  // 167 commas, which split into 168 empty fields.
  EXPECT_EQ(EmptyAdvertRequestedGrid(), QString(167, QLatin1Char(',')));
}

TEST(Vocabulary, ClockTimeText)
{
  // Two parts read as minutes:seconds and three as hours:minutes:seconds. Minutes and seconds must
  // be below 60, but hours may pass 24 (25:00:00 gives 90000). Blanks around a part are allowed;
  // signs, empty parts and any other count of parts give -1. The upper limit is INT_MAX:
  // 596523*3600 + 14*60 + 7 = 2147483647 is accepted, and one second more gives -1.
  const std::pair<const char *, int> cases[] = {
      {"5:30", 330}, {"1:00:00", 3600}, {"25:00:00", 90000}, {"0:60", -1}, {"0:00:60", -1},
      {"12", -1}, {"1:2:3:4", -1}, {"a:10", -1}, {"12::30", -1}, {"00:10:", -1}, {":05:30", -1}, {"+1:00", -1}, {" 00 : 05 ", 5}, {"", -1},
      {"-1:00", -1}, {"596524:00:00", -1}, {"596523:14:08", -1}, {"596523:14:07", 2147483647}, {"99999999999:00:00", -1},
  };
  for (const auto &[text, expected] : cases)
    EXPECT_EQ(ParseClockTimeText(QString::fromLatin1(text)), expected) << text;

  // -1 formats as an empty string.
  EXPECT_EQ(ScheduleTimeToText(-1), QString());
  EXPECT_EQ(ScheduleTimeToText(0), QStringLiteral("00:00:00"));
  // Hours do not wrap at 24: 25*3600 + 61 = 90061 is written as 25:01:01.
  EXPECT_EQ(ScheduleTimeToText(25 * 3600 + 61), QStringLiteral("25:01:01"));
  // A negative input is clamped to 00:00, and minutes may pass 59: 3725 = 62*60 + 5 gives 62:05.
  EXPECT_EQ(SecToMMSS(-3), QStringLiteral("00:00"));
  EXPECT_EQ(SecToMMSS(3725), QStringLiteral("62:05"));
}

TEST(Vocabulary, Descriptions)
{
  TClockItemDef news;
  news.ItemType = QStringLiteral("news");
  news.TargetTimeSec = 0;
  news.Title = QStringLiteral(" Top of Hour News ");
  // The title is trimmed. The time prefix appears because TargetTimeSec is set here; the shared
  // item below never sets it, and none of its descriptions carry a time.
  EXPECT_EQ(DescribeClockItem(news), QStringLiteral("00:00:00  News  Top of Hour News"));

  // One item is reused for every row, so each row sets all six fields it varies and no value leaks
  // from the row before.
  TClockItemDef item;
  struct Case { const char *type; int cart; const char *title; const char *category; int duration; const char *marker; const char *expected; };
  // Category and song with no name show "(goal-led)". A duration shows as "(Ns)" only when there
  // is no title. An advert puts its cart number straight after its caption. The marker type is
  // upper-cased before "marker".
  const Case cases[] = {
      {"category", 0, "", "", 0, "", "Category  (goal-led)"},
      {"category", 0, "", "Pop", 0, "", "Category  Pop"},
      {"cart", 12, "Ident", "", 0, "", "Cart #12  Ident"},
      {"advert_break", 0, "", "", 120, "", "Advert Break  (120s)"},
      {"advert_break", 0, "Mid", "", 0, "", "Advert Break  Mid"},
      {"advert", 7, "", "", 0, "", "Advert Cart #7"},
      {"break", 0, "", "", 30, "", "Break  (30s)"},
      {"marker", 0, "Top", "", 0, "soft", "SOFT marker  Top"},
      {"song", 0, "", "", 0, "", "Song  (goal-led)"},
      {"jingle", 0, "", "", 0, "", "Jingle"},
      {"link", 0, "", "Links", 0, "", "Voice Link  Links"},
  };
  for (const Case &c : cases) {
    item.ItemType = QString::fromLatin1(c.type);
    item.CartID = c.cart;
    item.Title = QString::fromLatin1(c.title);
    item.Category = QString::fromLatin1(c.category);
    item.DurationSec = c.duration;
    item.MarkerType = QString::fromLatin1(c.marker);
    EXPECT_EQ(DescribeClockItem(item), QString::fromLatin1(c.expected)) << c.type;
  }

  TClockDef clock;
  EXPECT_EQ(DescribeClockAutoLinks(clock), QStringLiteral("Off"));
  clock.AutoLinksEnabled = true;
  clock.AutoLinkCount = 2;
  // With only the switch and the count set, the text gives the per-hour mode, "any jingle" and 20
  // minutes for the fields the test leaves alone.
  EXPECT_EQ(DescribeClockAutoLinks(clock), QStringLiteral("2 per hour from any jingle, repeat 20 min"));
  clock.AutoLinkMode = QStringLiteral("songs");
  clock.AutoLinkSongInterval = 0;
  clock.AutoLinkCategory = QStringLiteral(" Idents ");
  clock.AutoLinkRepeatMinutes = -4;
  // "songs" is read as the per-songs mode; an interval of 0 is shown as 1, a negative repeat as 0,
  // and the category is trimmed.
  EXPECT_EQ(DescribeClockAutoLinks(clock), QStringLiteral("Every 1 song(s) from Idents, repeat 0 min"));

  TShowSlot slot;
  slot.ShowName = QStringLiteral(" Breakfast ");
  EXPECT_EQ(DescribeShowSlot(slot), QStringLiteral("Breakfast"));
  slot.ClockName = QStringLiteral("Morning");
  // The clock name is added in brackets only once it is set, and the show name is trimmed.
  EXPECT_EQ(DescribeShowSlot(slot), QStringLiteral("Breakfast [Morning]"));
}

TEST(Vocabulary, DateTextIgnoresLocaleSeparators)
{
  // Only EXPECT checks follow, so the reset at the end always runs and later tests in the process
  // get the C locale back.
  QLocale::setDefault(QLocale(QLocale::Finnish, QLocale::Finland)); // "." between hours and minutes
  const TDateTime t = TDateTime::FromParts(2024, 3, 1, 14, 5, 9, 500);
  EXPECT_EQ(DateTimeToISO(t), QStringLiteral("2024-03-01 14:05:09"));
  EXPECT_EQ(DateToISO(t), QStringLiteral("2024-03-01"));
  // Flooring drops the minutes, the seconds and the 500 ms.
  EXPECT_EQ(FloorToHour(t), TDateTime::FromParts(2024, 3, 1, 14));
  QLocale::setDefault(QLocale::c());
}
