/*
 * Converts TDateTime's milliseconds from the 1899-12-30 epoch to and from Qt dates and times,
 * writes and reads ISO-style text, and supplies the current time. Dates pass through Julian day
 * numbers. Splitting a value into day and time uses floor division, so values before the epoch
 * still get a time of day in range. Now and Today read the clock a TScopedClock installed, else
 * the system clock.
 */
#include "uDateTime.h"

#include <QRegularExpression>
#include <atomic>

namespace tarvo {

namespace {

constexpr std::int64_t kMSecsPerDay = 86400000LL;

std::int64_t EpochJulianDay()
{
  static const std::int64_t day = QDate(1899, 12, 30).toJulianDay();
  return day;
}

// Rounds toward minus infinity, where C++ division truncates: FloorDiv(-1, 86400000) is -1, so one
// millisecond before the epoch falls on 1899-12-29.
std::int64_t FloorDiv(std::int64_t A, std::int64_t B)
{
  std::int64_t q = A / B;
  if ((A % B != 0) && ((A < 0) != (B < 0)))
    --q;
  return q;
}

class TSystemClock : public IClock {
public:
  TDateTime Now() const override { return TDateTime::FromQDateTime(QDateTime::currentDateTime()); }
};

const TSystemClock GSystemClock;
// Read by Now from any thread; TScopedClock swaps it and later stores back the clock it replaced.
std::atomic<const IClock *> GClock{&GSystemClock};

} // namespace

TDateTime TDateTime::FromDateAndTime(const QDate &ADate, const QTime &ATime)
{
  const std::int64_t days = ADate.toJulianDay() - EpochJulianDay();
  // An invalid time counts as midnight.
  const std::int64_t ms = ATime.isValid() ? ATime.msecsSinceStartOfDay() : 0;
  return FromMSecs(days * kMSecsPerDay + ms);
}

TDateTime TDateTime::FromParts(int AYear, int AMonth, int ADay, int AHour, int AMinute, int ASecond,
                               int AMilliSecond)
{
  const QDate date(AYear, AMonth, ADay);
  const std::int64_t days = date.toJulianDay() - EpochJulianDay();
  // The parts are not range-checked here: AHour 25 simply carries into 01:00 of the next day.
  const std::int64_t ms =
      ((std::int64_t(AHour) * 60 + AMinute) * 60 + ASecond) * 1000 + AMilliSecond;
  return FromMSecs(days * kMSecsPerDay + ms);
}

TDateTime TDateTime::FromDate(const QDate &ADate) { return FromDateAndTime(ADate, QTime(0, 0)); }

TDateTime TDateTime::FromQDateTime(const QDateTime &AValue)
{
  return FromDateAndTime(AValue.date(), AValue.time());
}

QDate TDateTime::Date() const
{
  return QDate::fromJulianDay(EpochJulianDay() + FloorDiv(FMSecs, kMSecsPerDay));
}

std::int64_t TDateTime::MSecsOfDay() const
{
  // Lies in 0..86399999: for -1 ms this is -1 - (-1 * 86400000) = 86399999, which is 23:59:59.999.
  return FMSecs - FloorDiv(FMSecs, kMSecsPerDay) * kMSecsPerDay;
}

QTime TDateTime::Time() const { return QTime::fromMSecsSinceStartOfDay(int(MSecsOfDay())); }

QDateTime TDateTime::ToQDateTime() const { return QDateTime(Date(), Time(), Qt::UTC); }

int TDateTime::Hour() const { return int(MSecsOfDay() / 3600000); }
int TDateTime::Minute() const { return int(MSecsOfDay() / 60000 % 60); }
int TDateTime::Second() const { return int(MSecsOfDay() / 1000 % 60); }
int TDateTime::MilliSecond() const { return int(MSecsOfDay() % 1000); }

TDateTime TDateTime::DateOnly() const { return FromMSecs(FloorDiv(FMSecs, kMSecsPerDay) * kMSecsPerDay); }

QString TDateTime::ToISODateText() const
{
  const QDate d = Date();
  return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day());
}

QString TDateTime::ToISOText() const
{
  const QDate d = Date();
  // Years outside 0..9999 do not fit the four fixed digit slots below, so asprintf formats them.
  if (d.year() < 0 || d.year() > 9999)
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(), Hour(), Minute(),
                             Second());
  // The digits written one by one: a log's rows are stored with thousands of these.
  char16_t text[] = u"0000-00-00 00:00:00";
  // Writes ADigits digits right to left from AAt: put(0, 2024, 4) stores 4, 2, 0, 2 at positions
  // 3, 2, 1, 0.
  const auto put = [&text](int AAt, int AValue, int ADigits) {
    for (int n = ADigits - 1; n >= 0; --n, AValue /= 10)
      text[AAt + n] = char16_t(u'0' + AValue % 10);
  };
  put(0, d.year(), 4);
  put(5, d.month(), 2);
  put(8, d.day(), 2);
  put(11, Hour(), 2);
  put(14, Minute(), 2);
  put(17, Second(), 2);
  return QString(reinterpret_cast<const QChar *>(text), 19);
}

bool TDateTime::TryParseISO(const QString &AText, TDateTime &AResult)
{
  static const QRegularExpression re(QStringLiteral(
      R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})(?:[ T](\d{1,2}):(\d{1,2})(?::(\d{1,2})(?:\.(\d{1,3})\d*)?)?)?\s*$)"));
  const auto m = re.match(AText);
  if (!m.hasMatch())
    return false;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid())
    return false;
  const int h = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  const int n = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
  const int s = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
  int ms = 0;
  if (!m.captured(7).isEmpty())
    ms = m.captured(7).leftJustified(3, QLatin1Char('0')).toInt();
  // QDate checked the date; this rejects times such as 24:00 or 12:60.
  if (h > 23 || n > 59 || s > 59)
    return false;
  AResult = FromDateAndTime(date, QTime(h, n, s, ms));
  return true;
}

TDateTime Now() { return GClock.load()->Now(); }

TDateTime Today() { return Now().DateOnly(); }

TScopedClock::TScopedClock(const IClock *AClock) : FPrevious(GClock.exchange(AClock)) {}

TScopedClock::~TScopedClock() { GClock.store(FPrevious); }

} // namespace tarvo
