/*
 * This file holds trimming, ASCII case folding, strict integer and dot-decimal reading and
 * writing, and file-name splitting. The readers refuse empty text, any character outside Latin-1
 * and any trailing character. Each Def variant returns its default exactly where its Try variant
 * returns false.
 */
#include "uTextUtils.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

namespace tarvo {

QStringView TrimmedView(QStringView AValue)
{
  qsizetype first = 0;
  qsizetype last = AValue.size() - 1;
  // Codes 0 to 32 (controls and space) are cut from both ends. In an all-blank text first passes
  // last, so mid gets length 0 and returns an empty view.
  while (first <= last && AValue.at(first).unicode() <= 32)
    ++first;
  while (last >= first && AValue.at(last).unicode() <= 32)
    --last;
  return AValue.mid(first, last - first + 1);
}

QString TrimText(const QString &AValue)
{
  const QStringView trimmed = TrimmedView(AValue);
  // When nothing was cut, the original is returned and keeps its shared buffer instead of being
  // copied.
  if (trimmed.size() == AValue.size())
    return AValue;
  return trimmed.toString();
}

namespace {

// AValue with the letters AFirst to ALast moved by AShift; a text with none of them is
// returned as it is, and a text of its own is changed in place, without a copy (keys are made
// of texts that mostly are keys already, or were just made).
QString ShiftAsciiLetters(QString AValue, char16_t AFirst, char16_t ALast, int AShift)
{
  const auto has = [&](QChar AChar) { return AChar.unicode() >= AFirst && AChar.unicode() <= ALast; };
  // Looping over a QString through non-const iterators detaches a shared buffer. Returning early
  // here lets a text with no letter to change keep its shared buffer.
  if (!AValue.isNull() && std::none_of(AValue.cbegin(), AValue.cend(), has))
    return AValue;
  for (QChar &c : AValue)
    if (has(c))
      c = QChar(char16_t(c.unicode() + AShift));
  return AValue;
}

} // namespace

QString AsciiLower(QString AValue) { return ShiftAsciiLetters(std::move(AValue), 'A', 'Z', 32); }

QString AsciiUpper(QString AValue) { return ShiftAsciiLetters(std::move(AValue), 'a', 'z', -32); }

bool SameTextAscii(const QString &A, const QString &B) { return SameTextAscii(QStringView(A), QStringView(B)); }

// Unlike SameTextAscii, Qt's case-insensitive compare folds non-ASCII letters as well.
bool SameNameInAnyCase(const QString &A, const QString &B) { return QString::compare(A, B, Qt::CaseInsensitive) == 0; }

bool SameTextAscii(QStringView A, QStringView B)
{
  if (A.size() != B.size())
    return false;
  for (qsizetype i = 0; i < A.size(); ++i) {
    char16_t a = A.at(i).unicode();
    char16_t b = B.at(i).unicode();
    // Only 'A' to 'Z' are lowered on each side before comparing, so "É" and "é" count as
    // different.
    if (a >= 'A' && a <= 'Z')
      a = char16_t(a + 32);
    if (b >= 'A' && b <= 'Z')
      b = char16_t(b + 32);
    if (a != b)
      return false;
  }
  return true;
}

bool StartsTextAscii(const QString &APrefix, const QString &AValue)
{
  // Only the first APrefix.size() characters of AValue are compared, so an empty prefix matches
  // every text.
  return AValue.size() >= APrefix.size() && SameTextAscii(AValue.left(APrefix.size()), APrefix);
}

std::int64_t RoundHalfEven(double AValue)
{
  // nearbyint follows the current rounding mode, which is to-nearest-even unless someone
  // changed it; rint/nearbyint never use std::round's ties-away rule.
  return static_cast<std::int64_t>(std::nearbyint(AValue));
}

bool TryStrToInt64Strict(const QString &AValue, std::int64_t &AResult)
{
  const QByteArray bytes = AValue.toLatin1();
  // toLatin1 turns a character outside Latin-1 into '?', which the digit check below refuses.
  if (bytes.isEmpty() || AValue.size() != bytes.size())
    return false;
  const char *begin = bytes.constData();
  const char *end = begin + bytes.size();
  bool negative = false;
  if (*begin == '+' || *begin == '-') {
    negative = *begin == '-';
    ++begin;
  }
  if (begin == end)
    return false;
  std::uint64_t magnitude = 0;
  for (const char *p = begin; p != end; ++p) {
    if (*p < '0' || *p > '9')
      return false;
    const unsigned digit = unsigned(*p - '0');
    // The check comes before the multiply: magnitude 1844674407370955161 followed by digit 6 would
    // pass 2^64 - 1, so it is refused, while digit 5 still fits.
    if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
      return false;
    magnitude = magnitude * 10 + digit;
  }
  // A negative number may reach 2^63, so "-9223372036854775808" is read while
  // "9223372036854775808" is refused.
  const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                       : std::uint64_t(std::numeric_limits<std::int64_t>::max());
  if (magnitude > limit)
    return false;
  // 0 - magnitude negates in unsigned arithmetic. The cast then gives -magnitude, including the
  // int64 minimum for 2^63.
  AResult = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
  return true;
}

bool TryStrToIntStrict(const QString &AValue, int &AResult)
{
  std::int64_t wide = 0;
  // "2147483648" reads as a 64-bit value but is refused here for lying outside int.
  if (!TryStrToInt64Strict(AValue, wide) || wide < std::numeric_limits<int>::min() ||
      wide > std::numeric_limits<int>::max())
    return false;
  AResult = static_cast<int>(wide);
  return true;
}

int StrToIntDef(const QString &AValue, int ADefault)
{
  int result = 0;
  return TryStrToIntStrict(AValue, result) ? result : ADefault;
}

QString FloatToStrDot(double AValue)
{
  // 'g' with FloatingPointShortest writes the fewest digits that read back to the same double (0.1
  // gives "0.1"). The C locale gives "." and no grouping.
  return QLocale::c().toString(AValue, 'g', QLocale::FloatingPointShortest);
}

QString FloatToStrFixed(double AValue, int ADecimals)
{
  // to_chars rounds the exact binary value to nearest, ties to even, like the C library's
  // printf, and never looks at the locale.
  char buffer[512];
  const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof(buffer), AValue, std::chars_format::fixed, ADecimals);
  // to_chars fails only when the digits do not fit in the buffer. In that case Qt's C-locale fixed
  // formatting writes the number instead.
  if (ec != std::errc())
    return QLocale::c().toString(AValue, 'f', ADecimals);
  return QString::fromLatin1(buffer, ptr - buffer);
}

bool TryStrToFloatDot(const QString &AValue, double &AResult)
{
  const QByteArray bytes = AValue.toLatin1();
  if (bytes.isEmpty() || AValue.size() != bytes.size())
    return false;
  const char *begin = bytes.constData();
  const char *end = begin + bytes.size();
  // from_chars takes a leading '-' but not '+', so a plus sign is stepped over here.
  if (*begin == '+')
    ++begin;
  double value = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
  // ptr != end refuses trailing text such as "1.5x". A value out of double's range fails with an
  // error code, and isfinite refuses "inf" and "nan".
  if (ec != std::errc() || ptr != end || !std::isfinite(value))
    return false;
  AResult = value;
  return true;
}

double StrToFloatDotDef(const QString &AValue, double ADefault)
{
  double result = 0;
  return TryStrToFloatDot(AValue, result) ? result : ADefault;
}

QString ReplaceCrLf(const QString &AValue, const QString &ARepl)
{
  QString result = AValue;
  result.replace(QStringLiteral("\r\n"), ARepl);
  return result;
}

QString FileNameOfPath(const QString &APath)
{
  // Whichever separator comes last wins. With neither present, the cut is -1 and mid(0) returns
  // the whole path, so "C:\a/b.wav" gives "b.wav".
  const qsizetype cut = std::max(APath.lastIndexOf(QLatin1Char('/')), APath.lastIndexOf(QLatin1Char('\\')));
  return APath.mid(cut + 1);
}

QString FileNameWithoutExtension(const QString &APath)
{
  const QString name = FileNameOfPath(APath);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  // Only the last dot is cut, so a name that starts with its only dot, like ".profile", gives an
  // empty text.
  return dot < 0 ? name : name.left(dot);
}

void SplitArtistTitleFromFileName(const QString &AFileName, QString &AArtist, QString &ATitle)
{
  const QString baseName = FileNameWithoutExtension(AFileName);
  const QString separator = QStringLiteral(" - ");
  // For "Band - Song - Live.mp3" the first " - " is at 4, which gives artist "Band" and title
  // "Song - Live".
  const qsizetype at = baseName.indexOf(separator);
  if (at >= 0) {
    AArtist = TrimText(baseName.left(at));
    ATitle = TrimText(baseName.mid(at + separator.size()));
  } else {
    AArtist.clear();
    ATitle = baseName;
  }
}

} // namespace tarvo
