// labels: unit
#include "uDateTime.h"
#include "uTextMemo.h"
#include "uTextUtils.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace tarvo;

TEST(TextUtils, TrimRemovesControlCodesButNotOtherSpace)
{
  // Leading and trailing tab, CR, LF, space and \x01 go.
  EXPECT_EQ(TrimText(QStringLiteral("\t\r\n x y \x01")), QStringLiteral("x y"));
  // U+00A0 is not a control code and stays at both ends.
  EXPECT_EQ(TrimText(QStringLiteral("\u00A0x\u00A0")), QStringLiteral("\u00A0x\u00A0"));
  EXPECT_EQ(TrimText(QStringLiteral("   ")), QString());
}

TEST(TextUtils, AsciiCaseOnly)
{
  // Only A-Z and a-z fold, so Ä and ä stay different and keep their case below.
  EXPECT_TRUE(SameTextAscii(QStringLiteral("Advert_Break"), QStringLiteral("advert_break")));
  EXPECT_FALSE(SameTextAscii(QStringLiteral("Ä"), QStringLiteral("ä")));
  EXPECT_EQ(AsciiLower(QStringLiteral("ÄBC")), QStringLiteral("Äbc"));
  EXPECT_EQ(AsciiUpper(QStringLiteral("äbc")), QStringLiteral("äBC"));
  EXPECT_EQ(AsciiLower(QStringLiteral("abc")), QStringLiteral("abc"));
}

// The memo answers a text by its buffer: a copy of the same text is answered from it, while an
// equal text of another buffer, and a text changed after it was answered, are worked out anew.
TEST(TextUtils, AMemoAnswersOnlyTheTextItWasGiven)
{
  TTextMemo<QString> memo;
  int workedOut = 0;
  const auto key = [&](const QString &AText) {
    ++workedOut;
    return AsciiLower(AText);
  };
  // QString copies share one buffer, so copy is answered from the memo. repeated(2) builds a new
  // buffer of equal text, so that text is worked out again.
  QString text = QStringLiteral("Gold").repeated(2);
  EXPECT_EQ(memo.Value(text, key), QStringLiteral("goldgold"));
  const QString copy = text;
  EXPECT_EQ(memo.Value(copy, key), QStringLiteral("goldgold"));
  EXPECT_EQ(workedOut, 1);
  EXPECT_EQ(memo.Value(QStringLiteral("Gold").repeated(2), key), QStringLiteral("goldgold"));
  EXPECT_EQ(workedOut, 2);
  // Writing to text separates it from the buffer the memo holds: worked out a third time, then a
  // fourth after chop.
  text[0] = QLatin1Char('B'); // the memo's copy keeps the old text
  EXPECT_EQ(memo.Value(text, key), QStringLiteral("boldgold"));
  text.chop(4);
  EXPECT_EQ(memo.Value(text, key), QStringLiteral("bold"));
  // The copied memo is asked for copy's text and works it out again, making five in all.
  EXPECT_EQ(TTextMemo<QString>(memo).Value(copy, key), QStringLiteral("goldgold"));
  EXPECT_EQ(workedOut, 5);
}

TEST(TextUtils, RoundingTiesToEven)
{
  // Exact halves go to the even neighbour (2.5 gives 2, -1.5 gives -2); others go to the nearest
  // value.
  const std::pair<double, std::int64_t> cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {2.4999, 2}, {2.5001, 3}};
  for (const auto &[value, expected] : cases)
    EXPECT_EQ(RoundHalfEven(value), expected) << value;
}

TEST(TextUtils, StrictIntegers)
{
  int v = 0;
  // The lowest int is taken, but 2147483648, one above the highest, is refused.
  EXPECT_TRUE(TryStrToIntStrict(QStringLiteral("-2147483648"), v));
  EXPECT_EQ(v, -2147483648);
  // Refused: empty text, a lone sign, edge spaces, hex, '$', a decimal point and a full-width
  // digit.
  for (const char *bad : {"", "+", " 1", "1 ", "0x10", "$10", "2147483648", "1.0", "１"})
    EXPECT_FALSE(TryStrToIntStrict(QString::fromUtf8(bad), v)) << bad;
  EXPECT_EQ(StrToIntDef(QStringLiteral("abc"), 7), 7);
}

TEST(TextUtils, DecimalsIgnoreTheLocale)
{
  // German formatting uses a decimal comma; these functions must still write and read a dot.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FloatToStrDot(0.75), QStringLiteral("0.75"));
  // 1.25 at one decimal gives 1.2, the even neighbour.
  EXPECT_EQ(FloatToStrFixed(1.25, 1), QStringLiteral("1.2"));
  double d = 0;
  EXPECT_TRUE(TryStrToFloatDot(QStringLiteral("3.5"), d));
  EXPECT_DOUBLE_EQ(d, 3.5);
  EXPECT_FALSE(TryStrToFloatDot(QStringLiteral("3,5"), d));
  // Restores the default so later tests in the process format as before.
  QLocale::setDefault(QLocale::c());
}

TEST(DateTime, NaiveValueNeverShifts)
{
  // 2024-03-31 02:30 does not exist in central Europe; the naive value keeps it anyway.
  qputenv("TZ", "Europe/Berlin");
  // On 31 March 2024 clocks in Berlin skip from 02:00 to 03:00, yet the naive value keeps 02:30.
  const TDateTime t = TDateTime::FromParts(2024, 3, 31, 2, 30, 0);
  EXPECT_EQ(t.ToISOText(), QStringLiteral("2024-03-31 02:30:00"));
  // Adding an hour gives 03:30, not 04:30, so no time-zone shift is applied.
  EXPECT_EQ(t.AddSecs(3600).ToISOText(), QStringLiteral("2024-03-31 03:30:00"));
  qputenv("TZ", "UTC");
  // A default value prints as 1899-12-30 00:00:00, and the hour before it, 1899-12-29 23:00, keeps
  // its own date.
  EXPECT_EQ(TDateTime().ToISOText(), QStringLiteral("1899-12-30 00:00:00"));
  // 2024-01-01 was a Monday, which counts as day 1.
  EXPECT_EQ(TDateTime::FromParts(2024, 1, 1).DayOfTheWeek(), 1);
  EXPECT_EQ(TDateTime::FromParts(1899, 12, 29, 23).ToISOText(), QStringLiteral("1899-12-29 23:00:00"));
  // Four digits of year, the rest two each; a year of five digits keeps them all.
  EXPECT_EQ(TDateTime::FromParts(999, 2, 3, 4, 5, 6).ToISOText(), QStringLiteral("0999-02-03 04:05:06"));
  EXPECT_EQ(TDateTime::FromParts(9999, 12, 31, 23, 59, 59).ToISOText(), QStringLiteral("9999-12-31 23:59:59"));
  EXPECT_EQ(TDateTime::FromParts(10000, 1, 1).ToISOText(), QStringLiteral("10000-01-01 00:00:00"));
  TDateTime parsed;
  EXPECT_TRUE(TDateTime::TryParseISO(QStringLiteral("2024-02-29 23:59:59"), parsed));
  EXPECT_EQ(parsed, TDateTime::FromParts(2024, 2, 29, 23, 59, 59));
  // 29 February in a non-leap year and hour 24 are both refused.
  EXPECT_FALSE(TDateTime::TryParseISO(QStringLiteral("2023-02-29 00:00:00"), parsed));
  EXPECT_FALSE(TDateTime::TryParseISO(QStringLiteral("2023-01-01 24:00:00"), parsed));
}

TEST(TextUtils, ArtistAndTitleComeFromTheFileNameAroundTheFirstSeparator)
{
  const struct {
    const char *File;
    const char *Artist;
    const char *Title;
  } cases[] = {
      {"/music/Some Artist - Some Title.mp3", "Some Artist", "Some Title"},
      {"/music/Untitled.wav", "", "Untitled"},
      {"A - B - C.flac", "A", "B - C"},
      {" Artist  -  Title .ogg", "Artist", "Title"},
      {"/music/No-Separator.wav", "", "No-Separator"},
      {"/music/two.dots.wav", "", "two.dots"},
  };
  // Artist starts as "old" so that a file with no " - " must clear it to empty. Only the first " -
  // " splits ("A - B - C" gives "A" and "B - C"); a dash without spaces does not. Only the last
  // extension is removed, and spaces around each part are trimmed.
  for (const auto &c : cases) {
    QString artist = QStringLiteral("old");
    QString title;
    SplitArtistTitleFromFileName(QString::fromUtf8(c.File), artist, title);
    EXPECT_EQ(artist, QString::fromUtf8(c.Artist)) << c.File;
    EXPECT_EQ(title, QString::fromUtf8(c.Title)) << c.File;
  }
  // A Windows path with backslashes also gives the bare name.
  EXPECT_EQ(FileNameWithoutExtension(QStringLiteral("C:\\media\\beds\\bed.wav")), QStringLiteral("bed"));
}
