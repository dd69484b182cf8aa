/*
 * Reads loosely typed service JSON, pulls years out of dates and prose, scrapes fields from
 * chart-site HTML cards, and scores whether a found page or card is the requested song. The
 * chart-card extractors each take one card's markup and share StripHTMLTags, DecodeHTMLText and
 * CollapseWhitespace. The scorers pass both sides through NormalizeChartMatchText before
 * comparing, so they compare only normalized tokens. Positions found in an AsciiLower copy are
 * used to slice the original text, which relies on that lowering keeping every character's
 * position.
 */
#include "uMetadataMatching.h"

#include "uJsonValues.h"
#include "uTextUtils.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <cmath>
#include <limits>

namespace tarvo {

namespace {

// The services write null for "not known" (a release without a date, a result without a
// year): such a member reads as a missing one, never as a spoiled answer.
QJsonValue MemberOrAbsent(const TJsonObjectOpt &AObject, const QString &AName)
{
  if (!AObject)
    return QJsonValue(QJsonValue::Undefined);
  const QJsonValue value = AObject->value(AName);
  return value.isNull() ? QJsonValue(QJsonValue::Undefined) : value;
}

bool IsAsciiDigit(QChar ACh) { return ACh >= QLatin1Char('0') && ACh <= QLatin1Char('9'); }

bool InReleaseRange(int AYear) { return AYear >= MIN_RELEASE_YEAR && AYear <= MAX_RELEASE_YEAR; }

} // namespace

// --- JSON accessors -------------------------------------------------------------------

QString JSONString(const TJsonObjectOpt &AObject, const QString &AName)
{
  return JsonScalarText(MemberOrAbsent(AObject, AName));
}

bool JSONBool(const TJsonObjectOpt &AObject, const QString &AName)
{
  const QJsonValue value = MemberOrAbsent(AObject, AName);
  // Only a JSON true counts: the text "true" or the number 1 gives false.
  return value.isBool() && value.toBool();
}

int JSONInt(const TJsonObjectOpt &AObject, const QString &AName)
{
  const QJsonValue value = MemberOrAbsent(AObject, AName);
  if (value.isDouble()) {
    const double number = value.toDouble();
    // Fractions such as 3.5 and values beyond int, such as 3e10, give 0; the range test also keeps
    // the cast below within int.
    if (number != std::trunc(number) || number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max())
      return 0;
    return static_cast<int>(number);
  }
  if (value.isString()) {
    int number = 0;
    // The text is trimmed first, so " 42 " gives 42; anything the strict parser rejects gives 0.
    return TryStrToIntStrict(TrimText(value.toString()), number) ? number : 0;
  }
  return 0;
}

TJsonObjectOpt JSONObj(const TJsonObjectOpt &AObject, const QString &AName)
{
  if (!AObject)
    return std::nullopt;
  const QJsonValue value = AObject->value(AName);
  if (!value.isObject())
    return std::nullopt;
  return value.toObject();
}

QString MusicBrainzArtistCreditText(const TJsonObjectOpt &AObject)
{
  if (!AObject)
    return QString();
  const QJsonValue credits = AObject->value(QStringLiteral("artist-credit"));
  if (!credits.isArray())
    return QString();
  QStringList names;
  // Only each credit's "name" is read, so two credited artists come out as "A B" whatever phrase
  // joined them.
  for (const QJsonValue &credit : credits.toArray()) {
    if (!credit.isObject())
      continue;
    const QString name = JSONString(credit.toObject(), QStringLiteral("name"));
    if (!name.isEmpty())
      names << name;
  }
  return names.join(QLatin1Char(' '));
}

TJsonObjectOpt ParseJSONObject(const QByteArray &AText)
{
  const QJsonDocument document = QJsonDocument::fromJson(AText);
  if (!document.isObject())
    return std::nullopt;
  return document.object();
}

// --- Years ------------------------------------------------------------------------------

int YearFromDateText(const QString &AValue)
{
  const QString value = TrimText(AValue);
  if (value.size() < 4)
    return 0;
  int year = 0;
  // Only the first four characters are read: "1985-06-17" gives 1985, while "85-06" or "c. 1985"
  // give 0.
  if (!TryStrToIntStrict(value.left(4), year) || year < 1000 || year > 9999)
    return 0;
  return year;
}

int FirstYearInText(const QString &AText)
{
  // The bound keeps four characters in reach. Requiring a leading 1 or 2 limits candidates to
  // 1000..2999 before the 1800..2100 test, and a rejected one does not stop the scan: "1750,
  // reissued 1985" gives 1985.
  for (qsizetype i = 0; i + 3 < AText.size(); ++i) {
    const QChar first = AText[i];
    if (first != QLatin1Char('1') && first != QLatin1Char('2'))
      continue;
    if (!IsAsciiDigit(AText[i + 1]) || !IsAsciiDigit(AText[i + 2]) || !IsAsciiDigit(AText[i + 3]))
      continue;
    // Four ASCII digits were checked above, so this conversion cannot fail.
    const int year = AText.mid(i, 4).toInt();
    if (InReleaseRange(year))
      return year;
  }
  return 0;
}

int YearFromWikidataTime(const QString &AValue) { return FirstYearInText(TrimText(AValue)); }

int ExtractReleaseYearFromText(const QString &AText)
{
  const QString lower = AsciiLower(AText);
  // "released" is tried first so that "was released in 1975" wins over an earlier bare "release"
  // in the text. The 240-character window then keeps a distant year from being taken, and the
  // whole text is the fallback.
  qsizetype at = lower.indexOf(QLatin1String("released"));
  if (at < 0)
    at = lower.indexOf(QLatin1String("release"));
  if (at >= 0) {
    const int year = FirstYearInText(AText.mid(at, 240));
    if (year > 0)
      return year;
  }
  return FirstYearInText(AText);
}

void UseEarlierReleaseYear(int &ATargetYear, int ASourceYear)
{
  // A target of 0 or below means no year yet. Target 1990 with source 1985 gives 1985; a source of
  // 1700 is ignored.
  if (InReleaseRange(ASourceYear) && (ATargetYear <= 0 || ASourceYear < ATargetYear))
    ATargetYear = ASourceYear;
}

// --- HTML toolkit -----------------------------------------------------------------------

int PosFrom(const QString &ASubText, const QString &AText, int AOffset)
{
  const int offset = AOffset < 1 ? 1 : AOffset;
  if (ASubText.isEmpty() || offset > AText.size())
    return 0;
  // indexOf gives -1 when absent, so the +1 yields 0. PosFrom("b", "abcb", 3) searches from index
  // 2, finds 3 and returns 4.
  return static_cast<int>(AText.indexOf(ASubText, offset - 1)) + 1;
}

QString CollapseWhitespace(const QString &AValue)
{
  QString result;
  result.reserve(AValue.size());
  bool pendingBlank = false;
  for (const QChar ch : AValue) {
    if (ch.unicode() <= 32) {
      // A blank is only remembered after some text and only written before the next visible
      // character, so leading and trailing runs vanish.
      pendingBlank = !result.isEmpty();
      continue;
    }
    if (pendingBlank)
      result += QLatin1Char(' ');
    pendingBlank = false;
    result += ch;
  }
  return result;
}

QString DecodeHTMLText(const QString &AValue)
{
  static const std::pair<const char *, const char *> ENTITIES[] = {
      {"&amp;", "&"},   {"&nbsp;", " "}, {"&#160;", " "}, {"&quot;", "\""},  {"&apos;", "'"},
      {"&#039;", "'"}, {"&#39;", "'"},  {"&ndash;", "-"}, {"&mdash;", "-"},
  };
  QString result = AValue;
  // Replacements run in table order over the whole text; both dashes become a plain hyphen, and
  // entities not listed stay as they are.
  for (const auto &[entity, text] : ENTITIES)
    result.replace(QLatin1String(entity), QLatin1String(text), Qt::CaseInsensitive);
  return result;
}

QString StripHTMLTags(const QString &AHTML)
{
  QString text;
  text.reserve(AHTML.size());
  bool inTag = false;
  for (const QChar ch : AHTML) {
    if (ch == QLatin1Char('<')) {
      inTag = true;
    } else if (ch == QLatin1Char('>')) {
      inTag = false;
      // Each closing '>' leaves a blank, so "<td>a</td><td>b</td>" reads "a b", not "ab".
      text += QLatin1Char(' ');
    } else if (!inTag) {
      text += ch;
    }
  }
  return CollapseWhitespace(DecodeHTMLText(text));
}

QString ExtractHTMLAttribute(const QString &AHTML, const QString &AName)
{
  const QString needle = AsciiLower(AName) + QStringLiteral("=\"");
  const qsizetype at = AsciiLower(AHTML).indexOf(needle);
  if (at < 0)
    return QString();
  const qsizetype start = at + needle.size();
  const qsizetype end = AHTML.indexOf(QLatin1Char('"'), start);
  // A missing closing quote (end -1) or an empty value (end equal to start) both give "".
  if (end <= start)
    return QString();
  return DecodeHTMLText(AHTML.mid(start, end - start));
}

QString ExtractChartCardField(const QString &ABlock, const QString &AClassName)
{
  const QString lower = AsciiLower(ABlock);
  // AClassName must begin the class attribute's value: a class listed second is not found, and a
  // longer class name starting with it also matches.
  const qsizetype at = lower.indexOf(QStringLiteral("class=\"") + AsciiLower(AClassName));
  if (at < 0)
    return QString();
  const qsizetype tagEnd = lower.indexOf(QLatin1Char('>'), at);
  if (tagEnd < 0)
    return QString();
  const qsizetype linkEnd = lower.indexOf(QLatin1String("</a>"), tagEnd);
  if (linkEnd < 0)
    return QString();
  // The field is everything from the end of that opening tag to the next "</a>", with tags
  // stripped.
  return StripHTMLTags(ABlock.mid(tagEnd + 1, linkEnd - tagEnd - 1));
}

int ExtractPeakFromChartCard(const QString &ABlock)
{
  const qsizetype at = AsciiLower(ABlock).indexOf(QLatin1String("peak:"));
  if (at < 0)
    return 0;
  // The 300 characters from the raw label are stripped of tags before reading, so "Peak:
  // <span>3</span>" becomes "peak: 3" and yields 3.
  const QString part = AsciiLower(StripHTMLTags(ABlock.mid(at, 300)));
  const qsizetype label = part.indexOf(QLatin1String("peak:"));
  if (label < 0)
    return 0;
  qsizetype i = label + 5;
  while (i < part.size() && !IsAsciiDigit(part[i]))
    ++i;
  const qsizetype start = i;
  while (i < part.size() && IsAsciiDigit(part[i]))
    ++i;
  int peak = 0;
  // Non-digits after the label are skipped and the first digit run is read; when there is none,
  // whatever the strict parser rejects gives 0.
  return TryStrToIntStrict(part.mid(start, i - start), peak) ? peak : 0;
}

int ExtractYearFromChartCardDate(const QString &ABlock)
{
  const QString needle = QStringLiteral("datetime=\"");
  const qsizetype at = AsciiLower(ABlock).indexOf(needle);
  if (at < 0)
    return 0;
  // Ten characters cover an ISO date such as "2019-03-08"; only its first four are used.
  return YearFromDateText(ABlock.mid(at + needle.size(), 10));
}

QString ExtractCoverURLFromChartCard(const QString &ABlock, const QString &AOrigin)
{
  const QString lower = AsciiLower(ABlock);
  qsizetype at = lower.indexOf(QLatin1String("chart-image-large"));
  if (at < 0)
    at = lower.indexOf(QLatin1String("chart-image-small"));
  if (at < 0)
    return QString();
  // The src is read only from the tag that carries the marker, found by going back to its '<', so
  // another image's src in the card is not taken.
  const qsizetype tagStart = std::max<qsizetype>(0, ABlock.lastIndexOf(QLatin1Char('<'), at));
  const qsizetype tagEnd = ABlock.indexOf(QLatin1Char('>'), at);
  if (tagEnd < 0)
    return QString();
  const QString tag = ABlock.mid(tagStart, tagEnd - tagStart + 1);
  return AbsoluteOfficialChartsURL(ExtractHTMLAttribute(tag, QStringLiteral("src")), AOrigin);
}

QString AbsoluteOfficialChartsURL(const QString &AURL, const QString &AOrigin)
{
  const QString url = TrimText(AURL);
  // Placeholder images give "" so no cover is used.
  if (url.isEmpty() || url.contains(QLatin1String("/fallback/"), Qt::CaseInsensitive))
    return QString();
  if (url.startsWith(QLatin1String("//")))
    return QStringLiteral("https:") + url;
  if (url.startsWith(QLatin1Char('/')))
    return AOrigin + url;
  return url;
}

// --- Matching ---------------------------------------------------------------------------

QString NormalizeChartMatchText(const QString &AValue)
{
  QString text = AsciiLower(DecodeHTMLText(AValue));
  text.replace(QLatin1Char('&'), QLatin1String(" and "));
  for (QChar &ch : text) {
    const bool letter = ch >= QLatin1Char('a') && ch <= QLatin1Char('z');
    // Non-ASCII letters become blanks too: "Beyoncé" normalizes to "beyonc".
    if (!letter && !IsAsciiDigit(ch))
      ch = QLatin1Char(' ');
  }
  return CollapseWhitespace(text);
}

bool IsIgnoredMatchToken(const QString &AToken)
{
  static const QStringList IGNORED = {QStringLiteral("a"),    QStringLiteral("an"),        QStringLiteral("and"),
                                      QStringLiteral("the"),  QStringLiteral("feat"),      QStringLiteral("ft"),
                                      QStringLiteral("featuring"), QStringLiteral("with"), QStringLiteral("vs"),
                                      QStringLiteral("x")};
  // Empty tokens come from consecutive blanks in the split.
  return AToken.isEmpty() || IGNORED.contains(AToken);
}

bool ContainsWholeToken(const QString &AText, const QString &AToken)
{
  const QString blank = QStringLiteral(" ");
  // Padding both sides with blanks makes only whole tokens match: "on" is not found in "song one".
  return (blank + AText + blank).contains(blank + AToken + blank);
}

bool ContainsAllSignificantTokens(const QString &ANeedle, const QString &AHaystack)
{
  bool seen = false;
  for (const QString &token : TrimText(ANeedle).split(QLatin1Char(' '))) {
    if (IsIgnoredMatchToken(token))
      continue;
    if (!ContainsWholeToken(AHaystack, token))
      return false;
    seen = true;
  }
  // A needle made only of ignored words, such as "The", matches nothing rather than everything.
  return seen;
}

bool ArtistMatchesStrict(const QString &ARequestedArtist, const QString &ACandidateArtist)
{
  const QString requested = NormalizeChartMatchText(ARequestedArtist);
  const QString candidate = NormalizeChartMatchText(ACandidateArtist);
  // An empty request accepts any candidate, even an empty one.
  if (requested.isEmpty())
    return true;
  if (candidate.isEmpty())
    return false;
  return requested == candidate || ContainsAllSignificantTokens(requested, candidate);
}

int WikipediaPageScore(const QString &ATitle, const QString &AArtist, const QString &APageTitle, const QString &ASnippet)
{
  const QString title = NormalizeChartMatchText(ATitle);
  const QString artist = NormalizeChartMatchText(AArtist);
  const QString page = NormalizeChartMatchText(APageTitle);
  const QString snippet = NormalizeChartMatchText(ASnippet);
  const QString context = CollapseWhitespace(page + QLatin1Char(' ') + snippet);
  if (title.isEmpty() || page.isEmpty())
    return -1;

  int score = 0;
  // Tiers: exact page title 110, title tokens in the page title 80, in page title plus snippet 35.
  // Example: "Yesterday" by "The Beatles" against the page "Yesterday (Beatles song)" scores 80 +
  // 60 for "beatles" in the context + 10 for "song" = 150.
  if (title == page)
    score = 110;
  else if (ContainsAllSignificantTokens(title, page))
    score = 80;
  else if (ContainsAllSignificantTokens(title, context))
    score = 35;
  else
    return -1;

  // A requested artist absent from both page title and snippet rejects the page outright.
  if (artist.isEmpty())
    score += 1;
  else if (ContainsAllSignificantTokens(artist, context))
    score += 60;
  else
    return -1;

  if (ContainsWholeToken(context, QStringLiteral("song")) || ContainsWholeToken(context, QStringLiteral("single")))
    score += 10;
  return score;
}

int OfficialChartsCardScore(const QString &ATitle, const QString &AArtist, const QString &ACardTitle,
                            const QString &ACardArtist)
{
  const QString title = NormalizeChartMatchText(ATitle);
  const QString artist = NormalizeChartMatchText(AArtist);
  const QString cardTitle = NormalizeChartMatchText(ACardTitle);
  const QString cardArtist = NormalizeChartMatchText(ACardArtist);
  if (title.isEmpty() || cardTitle.isEmpty())
    return -1;

  int score = 0;
  // Partial title matches need at least six normalized characters, so a short title like "Help"
  // must match exactly.
  if (title == cardTitle)
    score = 100;
  else if (title.size() >= 6 && ContainsAllSignificantTokens(title, cardTitle))
    score = 40;
  else
    return -1;

  if (artist.isEmpty())
    return score + 1;
  if (artist == cardArtist)
    return score + 80;
  // The raw arguments are passed because ArtistMatchesStrict normalizes them itself. The request
  // "Queen" against the card artist "Queen and David Bowie" scores +35, and a card with no artist
  // for a named request is rejected.
  if (ArtistMatchesStrict(AArtist, ACardArtist))
    return score + 35;
  return -1;
}

} // namespace tarvo
