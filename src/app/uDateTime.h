#pragma once
// A naive local wall-clock date-time, the way the day log stores it: "2024-03-31 02:30:00"
// is simply that reading of the studio clock, never shifted by daylight saving or a time
// zone. Internally: milliseconds since 1899-12-30 00:00:00.000, so the zero value is the
// "nothing readable" value that database readers return.
//
// "Now" comes from a replaceable clock, so tests and the scheduler can fix the time.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <compare>
#include <cstdint>

namespace tarvo {

class TDateTime {
public:
  TDateTime() = default;

  static TDateTime FromParts(int AYear, int AMonth, int ADay, int AHour = 0, int AMinute = 0,
                             int ASecond = 0, int AMilliSecond = 0);
  static TDateTime FromDate(const QDate &ADate);
  static TDateTime FromDateAndTime(const QDate &ADate, const QTime &ATime);
  // The wall-clock reading of AValue in its own time spec.
  static TDateTime FromQDateTime(const QDateTime &AValue);
  static TDateTime FromMSecs(std::int64_t AMSecs) { TDateTime r; r.FMSecs = AMSecs; return r; }

  std::int64_t MSecs() const { return FMSecs; }
  bool IsZero() const { return FMSecs == 0; }

  QDate Date() const;
  QTime Time() const;
  // The same wall-clock reading as a QDateTime in UTC, so Qt never applies a DST rule.
  QDateTime ToQDateTime() const;

  int Year() const { return Date().year(); }
  int Month() const { return Date().month(); }
  int Day() const { return Date().day(); }
  int Hour() const;
  int Minute() const;
  int Second() const;
  int MilliSecond() const;
  // 1 = Monday ... 7 = Sunday.
  int DayOfTheWeek() const { return Date().dayOfWeek(); }
  // Milliseconds since midnight of the same day.
  std::int64_t MSecsOfDay() const;

  TDateTime DateOnly() const;
  TDateTime AddMSecs(std::int64_t AMSecs) const { return FromMSecs(FMSecs + AMSecs); }
  TDateTime AddSecs(std::int64_t ASecs) const { return FromMSecs(FMSecs + ASecs * 1000); }
  TDateTime AddDays(std::int64_t ADays) const { return FromMSecs(FMSecs + ADays * 86400000LL); }
  // Whole seconds from this to AOther, truncated toward zero.
  std::int64_t SecsTo(const TDateTime &AOther) const { return (AOther.FMSecs - FMSecs) / 1000; }
  std::int64_t MSecsTo(const TDateTime &AOther) const { return AOther.FMSecs - FMSecs; }

  // "yyyy-mm-dd hh:nn:ss" and "yyyy-mm-dd" with literal separators, whatever the locale.
  QString ToISOText() const;
  QString ToISODateText() const;
  // Reads "yyyy-mm-dd", "yyyy-mm-dd hh:nn", "yyyy-mm-dd hh:nn:ss[.zzz]" (also with "T").
  static bool TryParseISO(const QString &AText, TDateTime &AResult);

  auto operator<=>(const TDateTime &) const = default;

private:
  std::int64_t FMSecs = 0;
};

class IClock {
public:
  virtual ~IClock() = default;
  virtual TDateTime Now() const = 0;
};

// The current local wall-clock time from the active clock.
TDateTime Now();
TDateTime Today();

// Replaces the process clock while the guard lives (tests, simulations).
class TScopedClock {
public:
  explicit TScopedClock(const IClock *AClock);
  ~TScopedClock();
  TScopedClock(const TScopedClock &) = delete;
  TScopedClock &operator=(const TScopedClock &) = delete;

private:
  const IClock *FPrevious;
};

// A clock that stands still at a set time until moved.
class TFixedClock : public IClock {
public:
  explicit TFixedClock(TDateTime AValue) : FValue(AValue) {}
  TDateTime Now() const override { return FValue; }
  void Set(TDateTime AValue) { FValue = AValue; }

private:
  TDateTime FValue;
};

} // namespace tarvo
