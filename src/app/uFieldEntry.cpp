/*
 * Reads text typed into a window's fields into numbers, decimals, times, dates, list words or free
 * text. Each field struct's Read trims the text, checks it and yields a value or false, without
 * showing anything. Message gives the refusal sentence for that field. ReadEntry wraps Read
 * through ReadOrRefuse: on false, RefuseEntry logs the sentence as a warning and shows it. The
 * result is written only after a successful read. TTextField builds its refusal sentence inside
 * Read itself, from the length limit or from the ETarvoError its Check throws.
 */
#include "uFieldEntry.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tarvo {

bool ReadWholeNumber(const QString &AText, int AMin, int AMax, int &AResult)
{
  int value = 0;
  // The range is checked after the strict parse, so "  42 " with bounds 1 to 10 fails on the
  // range, not the format.
  if (!TryStrToIntStrict(TrimText(AText), value) || value < AMin || value > AMax)
    return false;
  AResult = value;
  return true;
}

QString WholeNumberRangeMessage(const QString &AField, int AMin, int AMax)
{
  return QStringLiteral("%1 must be a whole number from %2 to %3.").arg(AField).arg(AMin).arg(AMax);
}

QString WholeNumberRangeHint(int AMin, int AMax)
{
  return QStringLiteral("(a whole number from %1 to %2)").arg(AMin).arg(AMax);
}

QString ChoiceMessage(const QString &AField, const QStringList &AWords)
{
  // Two words are joined with "or"; any other count becomes a comma list, so a single word reads
  // "must be one of x.".
  if (AWords.size() == 2)
    return QStringLiteral("%1 must be %2 or %3.").arg(AField, AWords[0], AWords[1]);
  return QStringLiteral("%1 must be one of %2.").arg(AField, AWords.join(QStringLiteral(", ")));
}

QString EmptyFieldMessage(const QString &AField, const QString &AHint)
{
  const QString sentence = QStringLiteral("%1 cannot be empty.").arg(AField);
  return AHint.isEmpty() ? sentence : sentence + QLatin1Char(' ') + AHint;
}

TNumberField TNumberField::WithBlank(int ABlank) const
{
  TNumberField field = *this;
  field.BlankAllowed = true;
  field.Blank = ABlank;
  return field;
}

bool TNumberField::Read(const QString &AText, int &AResult) const
{
  // Blank is tested before the number, so "" yields Blank. Without WithBlank, blank text fails in
  // ReadWholeNumber.
  if (BlankAllowed && TrimText(AText).isEmpty()) {
    AResult = Blank;
    return true;
  }
  return ReadWholeNumber(AText, Min, Max, AResult);
}

QString TNumberField::Message() const
{
  if (!Refusal.isEmpty())
    return Refusal;
  const QString sentence = WholeNumberRangeMessage(Field, Min, Max);
  // chopped(1) drops the final period: "... from 1 to 9999." becomes "... from 1 to 9999, or left
  // empty.". A given Refusal overrides both forms.
  return BlankAllowed ? sentence.chopped(1) + QStringLiteral(", or left empty.") : sentence;
}

QString TNumberField::Hint() const
{
  const QString hint = WholeNumberRangeHint(Min, Max);
  // chopped(1) drops the closing ")" so that ", or empty)" can close the hint instead.
  return BlankAllowed ? hint.chopped(1) + QStringLiteral(", or empty)") : hint;
}

bool TDecimalField::Read(const QString &AText, double &AResult) const
{
  // Digits with one separator at most: no exponent, no "inf", no grouping.
  static const QRegularExpression DECIMAL(QStringLiteral("^-?(\\d+([.,]\\d*)?|[.,]\\d+)$"));
  QString text = TrimText(AText);
  if (!DECIMAL.match(text).hasMatch())
    return false;
  // The comma becomes a dot only after the pattern has matched, so "12,5" reads as 12.5; "5." and
  // ".5" also pass the pattern.
  text.replace(QLatin1Char(','), QLatin1Char('.'));
  double value = 0;
  if (!TryStrToFloatDot(text, value))
    return false;
  // The bounds are shown with Decimals places: what reads as the bound shown is inside.
  const double slack = 0.5 * std::pow(10.0, -Decimals);
  if (value < Min - slack || value > Max + slack)
    return false;
  // The clamp keeps a value inside the slack from ever being stored beyond Min or Max; 60.0004 is
  // stored as 60.
  AResult = std::clamp(value, Min, Max);
  return true;
}

QString TDecimalField::Message() const
{
  return QStringLiteral("%1 must be a number from %2 to %3.")
      .arg(Field, FloatToStrFixed(Min, Decimals), FloatToStrFixed(Max, Decimals));
}

bool TTimeOfDayField::Read(const QString &AText, int &ASeconds) const
{
  static const QRegularExpression TIME(QStringLiteral("^(\\d{1,2}):(\\d{2})(?::(\\d{2}))?$"));
  const QRegularExpressionMatch m = TIME.match(TrimText(AText));
  if (!m.hasMatch())
    return false;
  const int h = m.captured(1).toInt();
  const int n = m.captured(2).toInt();
  // The seconds group is optional, so "14:05" reads as 14:05:00.
  const int s = m.capturedLength(3) > 0 ? m.captured(3).toInt() : 0;
  if (h > 23 || n > 59 || s > 59)
    return false;
  // For example, 14:05:30 gives 14*3600 + 5*60 + 30 = 50730.
  ASeconds = h * 3600 + n * 60 + s;
  return true;
}

QString TTimeOfDayField::Message() const
{
  return QStringLiteral("%1 must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.").arg(Field);
}

QString DateEntryText(const QDate &ADate)
{
  // %.4d pads the year with zeros to four digits, so year 5 shows as 0005.
  return QString::asprintf("%.4d-%.2d-%.2d", ADate.year(), ADate.month(), ADate.day());
}

QString TimeEntryText(int ASeconds, bool AWithSeconds)
{
  // 50730 gives "14:05", plus ":30" with seconds; hours are not wrapped at 24.
  const QString hm = QString::asprintf("%.2d:%.2d", ASeconds / 3600, ASeconds / 60 % 60);
  return AWithSeconds ? hm + QString::asprintf(":%.2d", ASeconds % 60) : hm;
}

bool TDateField::Read(const QString &AText, QDate &ADate) const
{
  static const QRegularExpression DATE(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})$"));
  const QRegularExpressionMatch m = DATE.match(TrimText(AText));
  if (!m.hasMatch())
    return false;
  // QDate is invalid for a day that does not exist, such as 2026-02-30, so that text is refused.
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid())
    return false;
  ADate = date;
  return true;
}

QString TDateField::Message() const
{
  return QStringLiteral("%1 must be a real date written yyyy-mm-dd, like 2026-03-31.").arg(Field);
}

bool TChoiceField::Read(const QString &AText, QString &AResult) const
{
  const QString answer = TrimText(AText);
  QString read;
  if (Normalize != nullptr) {
    read = Normalize(answer);
    // Every store reading gives its default for blank text, so an answer that reads as that
    // default was recognised only when it is the default word itself.
    if (read == Normalize(QString()) && !SameTextAscii(answer, read))
      return false;
  } else {
    // Without Normalize the listed spelling comes back, so "BREAK" yields "break"; if several
    // words match, the last one wins.
    for (const QString &word : Words)
      if (SameTextAscii(answer, word))
        read = word;
  }
  // An empty read means nothing matched. contains() compares exactly, so a normalized answer must
  // be spelled like a listed word.
  if (read.isEmpty() || !Words.contains(read))
    return false;
  AResult = read;
  return true;
}

QString TChoiceField::Message() const { return ChoiceMessage(Field, Words); }

qsizetype TextLengthInCharacters(const QString &AText)
{
  qsizetype surrogatePairs = 0;
  // Only a high surrogate followed by a low one counts as a pair, and lone surrogates count as one
  // character each: 'a' plus one letter outside the BMP is 3 units and 2 characters.
  for (qsizetype i = 0; i + 1 < AText.size(); ++i)
    if (AText[i].isHighSurrogate() && AText[i + 1].isLowSurrogate()) {
      ++surrogatePairs;
      ++i;
    }
  return AText.size() - surrogatePairs;
}

QString TextTooLongMessage(const QString &AField, int AMax)
{
  return QStringLiteral("%1 can be at most %2 characters long.").arg(AField).arg(AMax);
}

bool TTextField::Read(const QString &AText, QString &AResult, QString &ARefusal) const
{
  const QString text = TrimText(AText);
  // The length is checked first, so Check only sees text of a length the field takes; MaxLength 0
  // or less skips the length check.
  if (MaxLength > 0 && TextLengthInCharacters(text) > MaxLength) {
    ARefusal = TextTooLongMessage(Field, MaxLength);
    return false;
  }
  if (Check) {
    try {
      Check(text);
    } catch (const ETarvoError &E) {
      // Only ETarvoError becomes a refusal; any other exception from Check leaves Read to the
      // caller.
      ARefusal = E.Message();
      return false;
    }
  }
  AResult = text;
  return true;
}

bool RefuseEntry(const QString &AMessage)
{
  LogWarn(QStringLiteral("app"), AMessage);
  // Always false, so a caller can write return RefuseEntry(...).
  Prompter().ShowMessage(AMessage);
  return false;
}

namespace {

template <typename TField, typename TValue> bool ReadOrRefuse(const TField &AField, const QString &AText, TValue &AResult)
{
  // The read goes into a local copy so that AResult stays as it was when the text is refused.
  TValue value{};
  if (!AField.Read(AText, value))
    return RefuseEntry(AField.Message());
  AResult = value;
  return true;
}

} // namespace

bool ReadEntry(const TNumberField &AField, const QString &AText, int &AResult)
{
  return ReadOrRefuse(AField, AText, AResult);
}

bool ReadEntry(const TDecimalField &AField, const QString &AText, double &AResult)
{
  return ReadOrRefuse(AField, AText, AResult);
}

bool ReadEntry(const TTimeOfDayField &AField, const QString &AText, int &ASeconds)
{
  return ReadOrRefuse(AField, AText, ASeconds);
}

bool ReadEntry(const TDateField &AField, const QString &AText, QDate &ADate)
{
  return ReadOrRefuse(AField, AText, ADate);
}

bool ReadEntry(const TChoiceField &AField, const QString &AText, QString &AResult)
{
  return ReadOrRefuse(AField, AText, AResult);
}

bool ReadEntry(const TTextField &AField, const QString &AText, QString &AResult)
{
  QString refusal;
  // The || short-circuits: RefuseEntry runs only when Read failed, and its false is the result.
  return AField.Read(AText, AResult, refusal) || RefuseEntry(refusal);
}

bool ReadEntry(const TDateField &ADateField, const QString &ADate, const TTimeOfDayField &ATimeField,
               const QString &ATime, TDateTime &AResult)
{
  QDate date;
  int seconds = 0;
  // The date is read first; when it fails the time is never read, so only one sentence is shown.
  if (!ReadEntry(ADateField, ADate, date) || !ReadEntry(ATimeField, ATime, seconds))
    return false;
  // The seconds since midnight read from the time field are added to the moment made from the
  // date.
  AResult = TDateTime::FromDate(date).AddSecs(seconds);
  return true;
}

} // namespace tarvo
