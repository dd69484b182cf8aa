#pragma once
// What a window does with a value typed into one of its fields: it is taken as typed, or it
// is refused with a sentence that names the field and what the field takes, and nothing is
// stored. A value is never quietly stored as something else (a default, the nearest bound,
// the value the field held before).
//
// Every field that reads typed text as a number, a decimal, a time of day, a date or a word
// of a list is described by one of the field types below and read through its Read (the
// caller shows the sentence itself) or through ReadEntry (the sentence is shown here). A
// field's name starts its sentence: "The weight", "The MySQL port".

#include "uDateTime.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarvo {

// A server's TCP port: 16 bits, and 0 names none.
inline constexpr int MIN_NETWORK_PORT = 1;
inline constexpr int MAX_NETWORK_PORT = 65535;

// AText, trimmed, as a strict decimal integer from AMin to AMax; false for anything else
// (blank, letters, a fraction, a number out of range however many digits it has).
bool ReadWholeNumber(const QString &AText, int AMin, int AMax, int &AResult);

// "The weight must be a whole number from 1 to 2147483647."
QString WholeNumberRangeMessage(const QString &AField, int AMin, int AMax);
// What a number's field takes, shown beside it: "(a whole number from 1 to 1000)".
QString WholeNumberRangeHint(int AMin, int AMax);
// "The show type must be standard or non-stop." (three or more words: "must be one of ...").
QString ChoiceMessage(const QString &AField, const QStringList &AWords);
// "The mount cannot be empty." followed by AHint when it is given.
QString EmptyFieldMessage(const QString &AField, const QString &AHint = QString());

// A field that takes a whole number from Min to Max. Refusal, when given, is the whole
// sentence instead (for a key, whose range is a list rather than two bounds). A field made
// WithBlank also takes an empty text, which stands for Blank ("no year").
struct TNumberField {
  TNumberField(const QString &AField, int AMin, int AMax, const QString &ARefusal = QString())
      : Field(AField), Min(AMin), Max(AMax), Refusal(ARefusal)
  {
  }
  TNumberField WithBlank(int ABlank) const;

  bool Read(const QString &AText, int &AResult) const;
  // "The year must be a whole number from 1 to 9999, or left empty."
  QString Message() const;
  // "(a whole number from 1 to 9999, or empty)"
  QString Hint() const;

  QString Field;
  int Min;
  int Max;
  QString Refusal;
  bool BlankAllowed = false;
  int Blank = 0;
};

// A field that takes a decimal number from Min to Max, shown with Decimals places; "," is
// read as the decimal separator too ("12,5" is 12.5), whatever the desktop's language.
struct TDecimalField {
  bool Read(const QString &AText, double &AResult) const;
  // "The Intro Start marker in seconds must be a number from 0.000 to 60.000."
  QString Message() const;

  QString Field;
  double Min = 0;
  double Max = 0;
  int Decimals = 3;
};

// A field that takes a time of day, "hh:mm:ss" or "hh:mm", from 00:00:00 to 23:59:59. The
// colons are part of it: "010000" is no time, and neither is 25:61:00.
struct TTimeOfDayField {
  // ASeconds: seconds since midnight.
  bool Read(const QString &AText, int &ASeconds) const;
  // "The From time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00."
  QString Message() const;

  QString Field;
};

// A date and a time of day as a field shows them for typing over: "2026-03-31" and
// "14:05:00" (or "14:05" without AWithSeconds).
QString DateEntryText(const QDate &ADate);
QString TimeEntryText(int ASeconds, bool AWithSeconds = true);

// A field that takes a calendar date written "yyyy-mm-dd", the way every date field of the
// program shows it.
struct TDateField {
  bool Read(const QString &AText, QDate &ADate) const;
  // "The From date must be a real date written yyyy-mm-dd, like 2026-03-31."
  QString Message() const;

  QString Field;
};

// A field that takes one word of a list, in any letter case. Normalize, when given, is the
// store's reading of the word (so "advert break" is the advert break): the answer is taken
// when it reads as one of Words and is either recognised by the reading or is, in any case,
// the reading's default for unknown text itself. Without Normalize the answer must be one of
// Words, and the word as listed comes back.
struct TChoiceField {
  bool Read(const QString &AText, QString &AResult) const;
  // "The item type must be one of break, advert_break, marker."
  QString Message() const;

  QString Field;
  QStringList Words; // as named in the refusal
  QString (*Normalize)(const QString &) = nullptr;
};

// The length of AText in characters as both database engines count a text column's length:
// code points, so a letter outside the Basic Multilingual Plane (two UTF-16 units) is one.
qsizetype TextLengthInCharacters(const QString &AText);
// "The title can be at most 255 characters long."
QString TextTooLongMessage(const QString &AField, int AMax);

// A field that takes free text (trimmed) of at most MaxLength characters (0: any length).
// Check, when given, raises ETarvoError with its sentence for a text the record cannot take
// (a name another record holds); it runs only on text of a length the field takes.
struct TTextField {
  // False with ARefusal set when the text is refused; else AResult is the trimmed text.
  bool Read(const QString &AText, QString &AResult, QString &ARefusal) const;

  QString Field; // "The title"
  int MaxLength = 0;
  std::function<void(const QString &)> Check;
};

// A value refused at entry: the sentence is shown (and logged as a warning), and false comes
// back so the caller abandons the edit with nothing stored.
bool RefuseEntry(const QString &AMessage);

// AText read by AField into AResult; else the field's sentence is refused (RefuseEntry) and
// AResult is left as it was.
bool ReadEntry(const TNumberField &AField, const QString &AText, int &AResult);
bool ReadEntry(const TDecimalField &AField, const QString &AText, double &AResult);
bool ReadEntry(const TTimeOfDayField &AField, const QString &AText, int &ASeconds);
bool ReadEntry(const TDateField &AField, const QString &AText, QDate &ADate);
bool ReadEntry(const TChoiceField &AField, const QString &AText, QString &AResult);
bool ReadEntry(const TTextField &AField, const QString &AText, QString &AResult);
// A moment typed as a date and a time of day in two fields: the date's whole day plus the
// time; else the first of the two that does not read is refused.
bool ReadEntry(const TDateField &ADateField, const QString &ADate, const TTimeOfDayField &ATimeField,
               const QString &ATime, TDateTime &AResult);

} // namespace tarvo
