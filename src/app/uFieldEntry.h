#pragma once
// What a window does with a value typed into one of its fields: it is taken as typed, or it
// is refused with a sentence that names the field and what the field takes, and nothing is
// stored. A value is never quietly stored as something else (a default, the nearest bound).
//
// AField is the field's name as it starts a sentence: "The weight", "The MySQL port".

#include <QString>
#include <QStringList>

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

// A value refused at entry: the sentence is shown (and logged as a warning), and false comes
// back so the caller abandons the edit with nothing stored.
bool RefuseEntry(const QString &AMessage);

} // namespace tarvo
