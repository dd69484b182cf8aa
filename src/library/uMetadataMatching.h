#pragma once
// The text side of the Internet track lookup: small readers over parsed JSON, years found in
// dates and free text, a minimal HTML toolkit for the chart site's search page, and the text
// matching that decides whether a found page or chart card is the requested song.
//
// Everything here is a pure function of its arguments: no state, no window, no network, so
// any thread may call it. Case folding is ASCII only, as the services' markers are ASCII.

#include <QJsonObject>
#include <QString>
#include <optional>

namespace tarvo {

inline constexpr int MIN_RELEASE_YEAR = 1800;
inline constexpr int MAX_RELEASE_YEAR = 2100;

// --- JSON accessors -------------------------------------------------------------------
// AObject may be absent. A missing member, or one whose value is null, gives "", false or 0.
// Conversions: a number or a Boolean reads as text; a whole number, or a text that
// is one, reads as an integer (anything else 0); only a Boolean reads as a Boolean.
using TJsonObjectOpt = std::optional<QJsonObject>;
QString JSONString(const TJsonObjectOpt &AObject, const QString &AName);
bool JSONBool(const TJsonObjectOpt &AObject, const QString &AName);
int JSONInt(const TJsonObjectOpt &AObject, const QString &AName);
// The member when it is an object.
TJsonObjectOpt JSONObj(const TJsonObjectOpt &AObject, const QString &AName);
// The "name" of every object in the "artist-credit" array, non-empty ones, joined by a blank.
QString MusicBrainzArtistCreditText(const TJsonObjectOpt &AObject);
// The root of a JSON text when it is an object; none for anything else, invalid text included.
TJsonObjectOpt ParseJSONObject(const QByteArray &AText);

// --- Years ------------------------------------------------------------------------------
// The first four characters of the trimmed text as a year of 1000..9999, else 0.
int YearFromDateText(const QString &AValue);
// The first year of 1800..2100 in the trimmed value ("+1985-06-17T00:00:00Z" -> 1985).
int YearFromWikidataTime(const QString &AValue);
// The first "1" or "2" followed by three digits that reads as 1800..2100, else 0. The four
// digits need not stand alone: "11985" gives 1985.
int FirstYearInText(const QString &AText);
// The first year within 240 characters after "released" (else "release"), else the first
// year anywhere.
int ExtractReleaseYearFromText(const QString &AText);
// Earliest year wins: ASourceYear replaces ATargetYear when it lies in 1800..2100 and the
// target is not above 0 or later.
void UseEarlierReleaseYear(int &ATargetYear, int ASourceYear);

// --- HTML toolkit -----------------------------------------------------------------------
// 1-based position of ASubText in AText at or after AOffset (below 1 counts as 1), else 0.
int PosFrom(const QString &ASubText, const QString &AText, int AOffset);
// Runs of characters with codes 0..32 become one blank; leading and trailing ones go.
QString CollapseWhitespace(const QString &AValue);
// &amp; first, then &nbsp; &#160; &quot; &apos; &#039; &#39; &ndash; &mdash;, ignoring case.
QString DecodeHTMLText(const QString &AValue);
QString StripHTMLTags(const QString &AHTML);
// The value of the first `name="` (ignoring case; "data-src" also answers "src"), decoded.
QString ExtractHTMLAttribute(const QString &AHTML, const QString &AName);
QString ExtractChartCardField(const QString &ABlock, const QString &AClassName);
int ExtractPeakFromChartCard(const QString &ABlock);
int ExtractYearFromChartCardDate(const QString &ABlock);
// The "src" of the tag marked chart-image-large (else chart-image-small), made absolute
// against AOrigin (the chart site's scheme and host, no trailing slash).
QString ExtractCoverURLFromChartCard(const QString &ABlock, const QString &AOrigin);
// "" for the site's placeholder images (a path with "/fallback/"), "https:" before "//...",
// AOrigin before "/...", anything else unchanged.
QString AbsoluteOfficialChartsURL(const QString &AURL, const QString &AOrigin);

// --- Matching ---------------------------------------------------------------------------
// Entities decoded, lower case, "&" as " and ", every character but a-z and 0-9 a blank,
// blanks collapsed: "Simon & Garfunkel" -> "simon and garfunkel", "AC/DC" -> "ac dc".
QString NormalizeChartMatchText(const QString &AValue);
// Empty, or one of: a an and the feat ft featuring with vs x.
bool IsIgnoredMatchToken(const QString &AToken);
bool ContainsWholeToken(const QString &AText, const QString &AToken);
// Every token of ANeedle that is not ignored is a whole token of AHaystack, and there is at
// least one such token.
bool ContainsAllSignificantTokens(const QString &ANeedle, const QString &AHaystack);
// Not symmetric: the request "Queen" matches the candidate "Queen and David Bowie".
bool ArtistMatchesStrict(const QString &ARequestedArtist, const QString &ACandidateArtist);
// -1 when the page is not the requested song; otherwise higher is better.
int WikipediaPageScore(const QString &ATitle, const QString &AArtist, const QString &APageTitle, const QString &ASnippet);
// -1 when the card (or any candidate title and artist) is not the requested song.
int OfficialChartsCardScore(const QString &ATitle, const QString &AArtist, const QString &ACardTitle,
                            const QString &ACardArtist);

} // namespace tarvo
