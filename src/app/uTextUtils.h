#pragma once
// Text and number primitives shared by the whole program. Each rule is defined once here:
// - a trimmed text loses leading and trailing characters with codes 0 to 32 (not Unicode
//   white space, which QString::trimmed would also remove);
// - case folding is ASCII only, so stored words compare the same in every locale;
// - rounding is to nearest with ties to even;
// - numbers are written and read with "." whatever the user's locale.

#include <QString>
#include <cstdint>

namespace tarvo {

QString TrimText(const QString &AValue);
QStringView TrimmedView(QStringView AValue); // the same without a copy
QString AsciiLower(QString AValue); // a text of the caller's own is changed without a copy
QString AsciiUpper(QString AValue);
bool SameTextAscii(const QString &A, const QString &B);
bool SameTextAscii(QStringView A, QStringView B); // the same without copies
bool StartsTextAscii(const QString &APrefix, const QString &AValue);
// Two names of the station that are one in any letter case, every letter folded (as MySQL's
// collation folds it, not only ASCII): the rule for names that must be unique.
bool SameNameInAnyCase(const QString &A, const QString &B);

// Nearest integer, ties to even (2.5 -> 2, 3.5 -> 4).
std::int64_t RoundHalfEven(double AValue);

// A strict decimal integer: an optional sign then digits only, no blanks, no hex, within
// 32 bits. Callers trim first where blanks are allowed.
bool TryStrToIntStrict(const QString &AValue, int &AResult);
bool TryStrToInt64Strict(const QString &AValue, std::int64_t &AResult);
int StrToIntDef(const QString &AValue, int ADefault);

// Locale-independent decimals: "." as separator, no grouping.
QString FloatToStrDot(double AValue);                 // shortest form that reads back exactly
QString FloatToStrFixed(double AValue, int ADecimals); // fixed decimals, ties to even
bool TryStrToFloatDot(const QString &AValue, double &AResult);
double StrToFloatDotDef(const QString &AValue, double ADefault);

// Replaces every CR LF pair by ARepl; lone CR or LF stay.
QString ReplaceCrLf(const QString &AValue, const QString &ARepl);

// The file name of a path without its folders; "/" and "\\" both separate folders (paths
// stored on Windows use backslashes).
QString FileNameOfPath(const QString &APath);

// The file name of a path without folders and without its last extension ("a/b.c.wav" gives
// "b.c"); "/" and "\\" both separate folders (paths stored on Windows use backslashes).
QString FileNameWithoutExtension(const QString &APath);

// "Artist - Title.ext": the artist before the first " - " and the title after it, both
// trimmed; without " - " the whole name (no folder, no extension) is the title.
void SplitArtistTitleFromFileName(const QString &AFileName, QString &AArtist, QString &ATitle);

} // namespace tarvo
