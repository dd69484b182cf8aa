// labels: unit
// The one reading of typed text: a time of day, a date, a decimal and a word of a list are
// taken only when they are one; anything else does not read, so its field refuses it.

#include "uFieldEntry.h"

#include <gtest/gtest.h>

using namespace tarvo;

namespace {

QString Word(const QString &AValue)
{
  // A store's reading: "B" for anything starting with b, else its default "A".
  return AValue.startsWith(QLatin1Char('b'), Qt::CaseInsensitive) ? QStringLiteral("B") : QStringLiteral("A");
}

} // namespace

TEST(FieldEntry, TimesAndDatesReadOnlyWhenTheyAreOne)
{
  const TTimeOfDayField time{QStringLiteral("The start time")};
  const struct {
    const char *Text;
    int Seconds; // -1: does not read
  } times[] = {{"14:00:00", 50400}, {" 09:05 ", 32700}, {"9:05", 32700},  {"23:59:59", 86399}, {"00:00", 0},
               {"25:00:00", -1},    {"25:61:00", -1},   {"12:60:00", -1}, {"24:00", -1},       {"010000", -1},
               {"12", -1},          {"", -1},           {"a:b:c", -1},    {"-1:00", -1},       {"9:5", -1},
               {"10:00:00:00", -1}, {"+9:00", -1}};
  for (const auto &c : times) {
    int seconds = -1;
    EXPECT_EQ(time.Read(QString::fromLatin1(c.Text), seconds) ? seconds : -1, c.Seconds) << c.Text;
  }
  EXPECT_EQ(time.Message(), "The start time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  EXPECT_EQ(TimeEntryText(50400 + 65), "14:01:05");
  EXPECT_EQ(TimeEntryText(50400 + 65, false), "14:01");

  const TDateField date{QStringLiteral("The From date")};
  const struct {
    const char *Text;
    QDate Date; // invalid: does not read
  } dates[] = {{"2026-03-31", QDate(2026, 3, 31)}, {" 2024-2-29 ", QDate(2024, 2, 29)}, {"2026-02-29", {}},
               {"2026-13-01", {}},                 {"20260301", {}},                      {"31/03/2026", {}},
               {"", {}}};
  for (const auto &c : dates) {
    QDate read;
    EXPECT_EQ(date.Read(QString::fromLatin1(c.Text), read) ? read : QDate(), c.Date) << c.Text;
  }
  EXPECT_EQ(DateEntryText(QDate(2026, 3, 1)), "2026-03-01");
}

TEST(FieldEntry, NumbersDecimalsAndWordsReadOnlyWithinWhatTheFieldTakes)
{
  const TNumberField year = TNumberField(QStringLiteral("The year"), 1, 9999).WithBlank(0);
  int number = -1;
  EXPECT_TRUE(year.Read(QStringLiteral("  "), number));
  EXPECT_EQ(number, 0);
  for (const char *text : {"0", "10000", "-5", "abc", "99999999999", "1e3", "12.0"})
    EXPECT_FALSE(year.Read(QString::fromLatin1(text), number)) << text;
  EXPECT_EQ(year.Message(), "The year must be a whole number from 1 to 9999, or left empty.");
  EXPECT_EQ(year.Hint(), "(a whole number from 1 to 9999, or empty)");

  TDecimalField marker;
  marker.Field = QStringLiteral("The marker in seconds");
  marker.Max = 60;
  const struct {
    const char *Text;
    double Value; // -1: does not read
  } decimals[] = {{"12,5", 12.5}, {" 7.25 ", 7.25}, {".5", 0.5},  {"60", 60},    {"60.0004", 60}, {"60.001", -1},
                  {"-0.1", -1},   {"", -1},         {"abc", -1},  {"1e3", -1},   {"nan", -1},     {"inf", -1},
                  {"1,2,3", -1},  {"1.", 1}};
  for (const auto &c : decimals) {
    double value = -1;
    EXPECT_EQ(marker.Read(QString::fromLatin1(c.Text), value) ? value : -1.0, c.Value) << c.Text;
  }
  EXPECT_EQ(marker.Message(), "The marker in seconds must be a number from 0.000 to 60.000.");

  // With the store's reading, its default reads only as itself, and only listed words count.
  const TChoiceField read{QStringLiteral("The kind"), {QStringLiteral("A"), QStringLiteral("B")}, Word};
  const TChoiceField plain{QStringLiteral("The letter"), {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")}};
  QString word;
  EXPECT_TRUE(read.Read(QStringLiteral(" bee "), word));
  EXPECT_EQ(word, "B");
  EXPECT_TRUE(read.Read(QStringLiteral("a"), word));
  EXPECT_FALSE(read.Read(QStringLiteral("c"), word));
  EXPECT_FALSE(read.Read(QString(), word));
  EXPECT_TRUE(plain.Read(QStringLiteral(" y "), word));
  EXPECT_EQ(word, "Y");
  EXPECT_FALSE(plain.Read(QStringLiteral("yes"), word));
  EXPECT_EQ(plain.Message(), "The letter must be one of X, Y, Z.");
  EXPECT_EQ(read.Message(), "The kind must be A or B.");
}
