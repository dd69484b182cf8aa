/*
 * Asks six web services for a track's release year, UK chart peak and cover address, and merges
 * the answers. Each service has a Fetch function that checks the title, builds the query address
 * and downloads synchronously through FetchURLText. It then hands the bytes to a Read function
 * that only parses, so the parsing can run without a network. Each reader scores candidates
 * against the requested title and artist and keeps the best one. FetchInternetTrackMetadata calls
 * the sources in a fixed order and stops once MetaLookupEndMessage reports an end. The download
 * functions store a chosen cover under the media folder.
 */
#include "uInternetMetadata.h"

#include "uErrors.h"
#include "uHttpClient.h"
#include "uMetadataFetch.h"
#include "uTextUtils.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QStringList>

namespace tarvo {

namespace {

// The artist part of a MusicBrainz search query, when an artist is given.
QString MusicBrainzArtistClause(const QString &AArtist)
{
  // A blank artist adds no clause, so the search matches on the title alone.
  if (TrimText(AArtist).isEmpty())
    return QString();
  // The artist, passed through LuceneText, is quoted as a phrase and joined with AND. For example,
  // artist David Bowie appends ` AND artist:"David Bowie"` to the recording or release group
  // clause.
  return QStringLiteral(" AND artist:\"") + LuceneText(AArtist) + QLatin1Char('"');
}

// An address taken from an answer is kept only when it is an http or https address.
QString WebAddressOrEmpty(const QString &AURL)
{
  // Returns the trimmed copy. Anything that is not a web address becomes empty, which callers
  // treat as no cover.
  const QString url = TrimText(AURL);
  return IsWebAddress(url) ? url : QString();
}

// The earliest year above 0 (any value the reader gives, unlike the merge's range rule).
void CollectEarliestYear(int &AYear, int ACandidate)
{
  // A year of 0 means none has been collected yet. Example: AYear 1977 with candidates 0, 1978 and
  // 1975 stays 1977, stays 1977, then becomes 1975.
  if (ACandidate > 0 && (AYear == 0 || ACandidate < AYear))
    AYear = ACandidate;
}

// AFound tells a missing or non-array member apart from a present but empty array. A null object
// gives an empty array and false.
QJsonArray ArrayMember(const TJsonObjectOpt &AObject, const QString &AName, bool &AFound)
{
  AFound = false;
  if (!AObject)
    return QJsonArray();
  const QJsonValue value = AObject->value(AName);
  AFound = value.isArray();
  return value.toArray();
}

const QString NO_TITLE_MESSAGE = QStringLiteral("Enter a title before getting metadata.");
const QString NO_COVER_URL_MESSAGE = QStringLiteral("No cover URL was found.");
// An answer without the levels its reader needs (an error page, a changed format) names its
// service, so the user sees which one failed.
const QString RELEASE_GROUP_UNEXPECTED = QStringLiteral("The MusicBrainz release group search returned an unexpected response.");
const QString WIKIPEDIA_SEARCH_UNEXPECTED = QStringLiteral("The Wikipedia search returned an unexpected response.");
const QString WIKIPEDIA_PAGE_UNEXPECTED = QStringLiteral("The Wikipedia page returned an unexpected response.");
const QString WIKIDATA_UNEXPECTED = QStringLiteral("Wikidata returned an unexpected response.");
const QString DISCOGS_UNEXPECTED = QStringLiteral("The Discogs search returned an unexpected response.");

} // namespace

// Joins source names with " / ", skipping a blank name or one already contained in the text.
// Example: "MusicBrainz" then "Discogs" gives "MusicBrainz / Discogs". Adding "Discogs" again
// changes nothing. The check is a substring match, so a name found inside an existing entry is
// skipped too.
void AddMetaSource(QString &ASource, const QString &ANewSource)
{
  if (TrimText(ANewSource).isEmpty())
    return;
  if (ASource.isEmpty()) {
    ASource = ANewSource;
    return;
  }
  if (ASource.contains(ANewSource))
    return;
  ASource += QStringLiteral(" / ") + ANewSource;
}

bool IsWikidataItemID(const QString &AValue)
{
  // The pattern is anchored: "Q42" matches, while "Q", "q42" and "Q42x" do not. The digit count is
  // limited to 1–12.
  static const QRegularExpression ITEM(QStringLiteral("^Q[0-9]{1,12}$"));
  return ITEM.match(AValue).hasMatch();
}

// --- MusicBrainz recordings ----------------------------------------------------------------

bool ReadMusicBrainzRecordings(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist,
                               const TReleaseCoverLookup &ACoverLookup, TInternetTrackMeta &AMeta, QString &AMessage)
{
  // Outputs are reset first, so every failing return leaves an empty result behind.
  AMeta = TInternetTrackMeta();
  AMessage.clear();
  const TJsonObjectOpt root = ParseJSONObject(AAnswer);
  // Text that is not a JSON object gets the generic service message.
  if (!root) {
    AMessage = QStringLiteral("The metadata service returned an unexpected response.");
    return false;
  }
  bool found = false;
  const QJsonArray recordings = ArrayMember(root, QStringLiteral("recordings"), found);
  // An object without a "recordings" array is reported as no match rather than as a broken answer.
  if (!found) {
    AMessage = QStringLiteral("No matching song metadata was found.");
    return false;
  }

  // Recordings with the best score pool their years and releases; a better one starts over.
  int best = -1;
  // year 0 and an empty cover mean nothing has been taken yet from the current best score.
  int year = 0;
  QString cover;
  for (const QJsonValue &item : recordings) {
    if (!item.isObject())
      continue;
    const QJsonObject recording = item.toObject();
    // The scorer compares the requested title and artist with the recording's title and artist
    // credit. A negative score means the recording is rejected.
    const int score = OfficialChartsCardScore(ATitle, AArtist, JSONString(recording, QStringLiteral("title")),
                                              MusicBrainzArtistCreditText(recording));
    // Equal scores are pooled. Example: scores 40, 55 and 55 drop the 40 recording's data when the
    // first 55 arrives, then merge both 55 recordings.
    if (score < 0 || score < best)
      continue;
    if (score > best) {
      best = score;
      year = 0;
      cover.clear();
    }
    // The earliest year comes from the recording's first-release-date and each of its releases'
    // dates.
    CollectEarliestYear(year, YearFromDateText(JSONString(recording, QStringLiteral("first-release-date"))));
    bool hasReleases = false;
    const QJsonArray releases = ArrayMember(recording, QStringLiteral("releases"), hasReleases);
    for (const QJsonValue &releaseItem : releases) {
      if (!releaseItem.isObject())
        continue;
      const QJsonObject release = releaseItem.toObject();
      CollectEarliestYear(year, YearFromDateText(JSONString(release, QStringLiteral("date"))));
      QString releaseCover;
      // Only the first release whose cover lookup succeeds supplies the cover. Once a cover is
      // held, the && stops further lookup calls for later releases. The lookup may be absent, in
      // which case no cover is taken.
      if (cover.isEmpty() && ACoverLookup && ACoverLookup(JSONString(release, QStringLiteral("id")), releaseCover))
        cover = releaseCover;
    }
  }

  AMeta.ReleaseYear = year;
  AMeta.CoverURL = cover;
  // A result needs at least a year or a cover to count as found.
  AMeta.Found = year > 0 || !cover.isEmpty();
  if (!AMeta.Found) {
    AMessage = QStringLiteral("No matching year or cover art was found.");
    return false;
  }
  // The source name is set only on success, so a failed result carries none.
  AMeta.Source = SOURCE_MUSICBRAINZ;
  return true;
}

bool FetchMusicBrainzTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta,
                                   QString &AMessage)
{
  AMeta = TInternetTrackMeta();
  AMessage.clear();
  if (TrimText(ATitle).isEmpty()) {
    AMessage = NO_TITLE_MESSAGE;
    return false;
  }
  // Example query: recording:"Heroes" AND artist:"David Bowie". It is URL-encoded and limited to
  // five recordings below.
  const QString query = QStringLiteral("recording:\"") + LuceneText(ATitle) + QLatin1Char('"') + MusicBrainzArtistClause(AArtist);
  QByteArray answer;
  // On a download failure, FetchURLText has already written its own text into AMessage.
  if (!FetchURLText(MetadataServices().MusicBrainz + QStringLiteral("/ws/2/recording/?query=") + UrlEncode(query) +
                        QStringLiteral("&fmt=json&limit=5"),
                    answer, AMessage))
    return false;
  // Any exception while reading becomes a message. The result is reset because the reader may have
  // partly filled it.
  try {
    return ReadMusicBrainzRecordings(answer, ATitle, AArtist, TryFindCoverForRelease, AMeta, AMessage);
  } catch (const std::exception &E) {
    AMeta = TInternetTrackMeta();
    AMessage = QStringLiteral("Could not read internet metadata: ") + ExceptionMessage(E);
    return false;
  }
}

// --- MusicBrainz release groups ------------------------------------------------------------

bool ReadMusicBrainzReleaseGroups(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist, int &AYear,
                                  QString &AMessage)
{
  AYear = 0;
  AMessage.clear();
  bool found = false;
  // An answer that does not parse yields a null object. ArrayMember then reports the array as not
  // found, which gives the release group "unexpected response" message.
  const QJsonArray groups = ArrayMember(ParseJSONObject(AAnswer), QStringLiteral("release-groups"), found);
  if (!found) {
    AMessage = RELEASE_GROUP_UNEXPECTED;
    return false;
  }

  int best = -1;
  int bestYear = 0;
  for (const QJsonValue &item : groups) {
    if (!item.isObject())
      continue;
    const QJsonObject group = item.toObject();
    const int score =
        OfficialChartsCardScore(ATitle, AArtist, JSONString(group, QStringLiteral("title")), MusicBrainzArtistCreditText(group));
    // Groups the scorer rejects are ignored whatever their type or year.
    if (score < 0)
      continue;
    // The original single beats the album it was later put on.
    const QString type = AsciiLower(JSONString(group, QStringLiteral("primary-type")));
    // Example: a single and an album that both score 50 become 70 and 55, so the single's year
    // wins. An EP gets 10, and any other type gets nothing.
    const int boost = type == QLatin1String("single") ? 20 : type == QLatin1String("ep") ? 10 : type == QLatin1String("album") ? 5 : 0;
    const int year = YearFromDateText(JSONString(group, QStringLiteral("first-release-date")));
    // A group without a readable first-release year cannot win, however well it scores.
    if (year == 0)
      continue;
    const int boosted = score + boost;
    // On equal boosted scores the earlier year is kept. Example: two 70s dated 1983 and 1981 give
    // 1981.
    if (boosted > best || (boosted == best && (bestYear == 0 || year < bestYear))) {
      best = boosted;
      bestYear = year;
    }
  }
  // bestYear stays 0 when no group had both a non-negative score and a year.
  if (bestYear <= 0) {
    AMessage = QStringLiteral("No matching MusicBrainz original release group year was found.");
    return false;
  }
  AYear = bestYear;
  return true;
}

bool FetchMusicBrainzReleaseGroupYear(const QString &ATitle, const QString &AArtist, int &AYear, QString &AMessage)
{
  AYear = 0;
  AMessage.clear();
  if (TrimText(ATitle).isEmpty()) {
    AMessage = QStringLiteral("Enter a title before checking MusicBrainz release groups.");
    return false;
  }
  // Same query shape as the recording search, but on release groups and with up to ten results.
  const QString query = QStringLiteral("releasegroup:\"") + LuceneText(ATitle) + QLatin1Char('"') + MusicBrainzArtistClause(AArtist);
  QByteArray answer;
  if (!FetchURLText(MetadataServices().MusicBrainz + QStringLiteral("/ws/2/release-group/?query=") + UrlEncode(query) +
                        QStringLiteral("&fmt=json&limit=10"),
                    answer, AMessage))
    return false;
  try {
    return ReadMusicBrainzReleaseGroups(answer, ATitle, AArtist, AYear, AMessage);
  } catch (const std::exception &E) {
    AYear = 0;
    AMessage = QStringLiteral("Could not read MusicBrainz release group data: ") + ExceptionMessage(E);
    return false;
  }
}

// --- Wikipedia and Wikidata ----------------------------------------------------------------

bool ReadWikipediaSearch(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist, int &APageID)
{
  APageID = 0;
  bool found = false;
  // The hits sit at query.search. A missing level makes the answer unreadable.
  const QJsonArray hits = ArrayMember(JSONObj(ParseJSONObject(AAnswer), QStringLiteral("query")), QStringLiteral("search"), found);
  if (!found)
    return false;
  int best = -1;
  for (const QJsonValue &item : hits) {
    if (!item.isObject())
      continue;
    const QJsonObject hit = item.toObject();
    const int score = WikipediaPageScore(ATitle, AArtist, JSONString(hit, QStringLiteral("title")),
                                         StripHTMLTags(JSONString(hit, QStringLiteral("snippet"))));
    // best starts at -1, so negative scores never win, and the strict comparison keeps the first
    // of equal scores. APageID stays 0 when no hit qualifies.
    if (score > best) {
      best = score;
      APageID = JSONInt(hit, QStringLiteral("pageid"));
    }
  }
  // true only says the answer had the search array. The caller tells "no page" apart by APageID 0.
  return true;
}

bool ReadWikipediaPage(const QByteArray &AAnswer, int APageID, QString &AExtract, QString &AItemID)
{
  AExtract.clear();
  AItemID.clear();
  const TJsonObjectOpt pages = JSONObj(JSONObj(ParseJSONObject(AAnswer), QStringLiteral("query")), QStringLiteral("pages"));
  // The pages object is keyed by the page id written as text.
  const TJsonObjectOpt page = JSONObj(pages, QString::number(APageID));
  if (!page)
    return false;
  AExtract = JSONString(page, QStringLiteral("extract"));
  // An absent wikibase_item leaves AItemID empty, and the caller then skips Wikidata.
  AItemID = JSONString(JSONObj(page, QStringLiteral("pageprops")), QStringLiteral("wikibase_item"));
  return true;
}

bool ReadWikidataEntity(const QByteArray &AAnswer, const QString &AItemID, int &AYear)
{
  AYear = 0;
  // The entity is looked up under the same id that was requested.
  const TJsonObjectOpt entity = JSONObj(JSONObj(ParseJSONObject(AAnswer), QStringLiteral("entities")), AItemID);
  if (!entity)
    return false;
  // An item without a publication date is a valid answer with no year (its empty "claims"
  // may even come as an array).
  bool found = false;
  // Only the P577 claims are read. If they are missing or not an array, the loop sees nothing and
  // the function still returns true with AYear 0.
  const QJsonArray claims = ArrayMember(JSONObj(entity, QStringLiteral("claims")), QStringLiteral("P577"), found);
  for (const QJsonValue &item : claims) {
    if (!item.isObject())
      continue;
    const TJsonObjectOpt value = JSONObj(
        JSONObj(JSONObj(item.toObject(), QStringLiteral("mainsnak")), QStringLiteral("datavalue")), QStringLiteral("value"));
    // Several dated claims reduce to the earliest year through UseEarlierReleaseYear.
    UseEarlierReleaseYear(AYear, YearFromWikidataTime(JSONString(value, QStringLiteral("time"))));
  }
  return true;
}

bool FetchWikidataReleaseYear(const QString &AQID, int &AYear, QString &AMessage)
{
  AYear = 0;
  AMessage.clear();
  // The id is trimmed before it is checked, so surrounding spaces from the page answer do not make
  // it fail.
  const QString id = TrimText(AQID);
  // The id comes from a Wikipedia answer: only a real item id is put into an address.
  if (id.isEmpty() || !IsWikidataItemID(id))
    return false;
  QByteArray answer;
  // The entity's JSON form is fetched by its item id under Special:EntityData.
  if (!FetchURLText(MetadataServices().Wikidata + QStringLiteral("/wiki/Special:EntityData/") + id + QStringLiteral(".json"),
                    answer, AMessage))
    return false;
  try {
    // false means the entity was missing from the answer. A year of 0 means the entity had no
    // usable date, and the two get different messages.
    if (!ReadWikidataEntity(answer, id, AYear)) {
      AMessage = WIKIDATA_UNEXPECTED;
      return false;
    }
    if (AYear <= 0) {
      AMessage = QStringLiteral("No Wikidata release date was found.");
      return false;
    }
    return true;
  } catch (const std::exception &E) {
    AYear = 0;
    AMessage = QStringLiteral("Could not read Wikidata release date: ") + ExceptionMessage(E);
    return false;
  }
}

bool FetchWikipediaReleaseYear(const QString &ATitle, const QString &AArtist, int &AYear, QString &AMessage)
{
  AYear = 0;
  AMessage.clear();
  if (TrimText(ATitle).isEmpty()) {
    AMessage = QStringLiteral("Enter a title before checking Wikipedia.");
    return false;
  }
  const QString wikipedia = MetadataServices().Wikipedia;
  // The search text is title, artist and the word "song", for example "Heroes David Bowie song".
  const QString search = TrimText(ATitle + QLatin1Char(' ') + AArtist + QStringLiteral(" song"));
  QByteArray answer;
  // Up to six hits are asked for. Each is scored on its title and its snippet with the HTML tags
  // removed.
  if (!FetchURLText(wikipedia + QStringLiteral("/w/api.php?action=query&list=search&srsearch=") + UrlEncode(search) +
                        QStringLiteral("&srlimit=6&format=json"),
                    answer, AMessage))
    return false;
  try {
    int pageID = 0;
    // false means the search array was missing. A readable answer without a matching hit falls
    // through to the page-id check.
    if (!ReadWikipediaSearch(answer, ATitle, AArtist, pageID)) {
      AMessage = WIKIPEDIA_SEARCH_UNEXPECTED;
      return false;
    }
    if (pageID <= 0) {
      AMessage = QStringLiteral("No matching Wikipedia song page was found.");
      return false;
    }
    QByteArray page;
    // A second request by page id fetches the page properties and a plain-text intro extract. %7C
    // is the encoded "|" joining the two props.
    if (!FetchURLText(wikipedia + QStringLiteral("/w/api.php?action=query&prop=pageprops%7Cextracts&exintro=1&explaintext=1&pageids=") +
                          QString::number(pageID) + QStringLiteral("&format=json"),
                      page, AMessage))
      return false;
    QString extract;
    QString itemID;
    if (!ReadWikipediaPage(page, pageID, extract, itemID)) {
      AMessage = WIKIPEDIA_PAGE_UNEXPECTED;
      return false;
    }
    // The Wikidata call shares the message: a success may still carry its text.
    int wikidataYear = 0;
    // Wikidata is asked only when the page names an item. A failure leaves its message in
    // AMessage, which is checked below.
    if (!itemID.isEmpty() && FetchWikidataReleaseYear(itemID, wikidataYear, AMessage))
      UseEarlierReleaseYear(AYear, wikidataYear);
    // The extract text is used only when Wikidata gave no year, so a Wikidata date beats one read
    // from prose.
    if (AYear <= 0)
      UseEarlierReleaseYear(AYear, ExtractReleaseYearFromText(extract));
    if (AYear <= 0) {
      // A spoiled Wikidata answer says more than "no year".
      if (AMessage != WIKIDATA_UNEXPECTED)
        AMessage = QStringLiteral("No Wikipedia release year was found.");
      return false;
    }
    return true;
  } catch (const std::exception &E) {
    AYear = 0;
    AMessage = QStringLiteral("Could not read Wikipedia release year: ") + ExceptionMessage(E);
    return false;
  }
}

// --- Official Charts -----------------------------------------------------------------------

bool ReadOfficialChartsPage(const QString &APage, const QString &ATitle, const QString &AArtist, const QString &AOrigin,
                            int &APosition, int &AFirstChartYear, QString &ACoverURL, QString &AMessage)
{
  APosition = 0;
  AFirstChartYear = 0;
  ACoverURL.clear();
  AMessage.clear();
  // Markers are searched in a lowercased copy, and the offsets found there are then applied to
  // APage. This relies on AsciiLower keeping every character at its position.
  const QString lower = AsciiLower(APage);
  // The cards are read only from the songs section of the search page.
  const qsizetype start = lower.indexOf(QLatin1String("<section class=\"songs"));
  if (start < 0) {
    AMessage = QStringLiteral("The Official Charts search results could not be read.");
    return false;
  }
  qsizetype end = -1;
  // The section's end is taken from the first marker in this list that appears, checked in list
  // order, not from whichever marker comes first on the page. Example: when both albums and aside
  // follow, the albums marker ends the section.
  for (const char *next : {"<section class=\"albums", "<section class=\"films", "<aside"}) {
    end = lower.indexOf(QLatin1String(next), start + 1);
    if (end >= 0)
      break;
  }
  // With none of the markers present, the section runs to the end of the page.
  if (end < 0)
    end = lower.size();
  const QString section = APage.mid(start, end - start);
  const QString lowerSection = lower.mid(start, end - start);

  const QString cardMarker = QStringLiteral("<div class=\"chart-item");
  int best = -1;
  int bestPeak = 0;
  int bestYear = 0;
  QString bestCover;
  // Each card runs from one chart-item marker to the next, or to the end of the section. `at`
  // moves on before any `continue`, so skipped cards cannot stall the loop.
  for (qsizetype at = lowerSection.indexOf(cardMarker); at >= 0;) {
    const qsizetype next = lowerSection.indexOf(cardMarker, at + 1);
    const QString card = section.mid(at, (next < 0 ? section.size() : next) - at);
    at = next;
    const int peak = ExtractPeakFromChartCard(card);
    const int year = ExtractYearFromChartCardDate(card);
    const QString cover = WebAddressOrEmpty(ExtractCoverURLFromChartCard(card, AOrigin));
    // A card with no peak, year or web cover is skipped before it is scored.
    if (peak <= 0 && year <= 0 && cover.isEmpty())
      continue;
    const int score = OfficialChartsCardScore(ATitle, AArtist, ExtractChartCardField(card, QStringLiteral("chart-name")),
                                              ExtractChartCardField(card, QStringLiteral("chart-artist")));
    // best starts at -1, so rejected cards (negative scores) never win, and the first of equal
    // scores is kept. Peak, year and cover are taken together from that one card.
    if (score > best) {
      best = score;
      bestPeak = peak;
      bestYear = year;
      bestCover = cover;
    }
  }
  if (bestPeak > 0)
    APosition = bestPeak;
  if (bestYear > 0)
    AFirstChartYear = bestYear;
  ACoverURL = bestCover;
  // A winning card always has one of the three values, so this failure mostly means no card
  // qualified.
  if (APosition <= 0 && AFirstChartYear <= 0 && ACoverURL.isEmpty()) {
    AMessage = QStringLiteral("No matching Official Charts UK Singles peak was found.");
    return false;
  }
  return true;
}

bool FetchOfficialChartsTrackMetadata(const QString &ATitle, const QString &AArtist, int &APosition,
                                      int &AFirstChartYear, QString &ACoverURL, QString &AMessage)
{
  APosition = 0;
  AFirstChartYear = 0;
  ACoverURL.clear();
  AMessage.clear();
  if (TrimText(ATitle).isEmpty()) {
    AMessage = QStringLiteral("Enter a title before getting Official Charts data.");
    return false;
  }
  // Only the title goes into the address; the artist only scores the cards.
  QByteArray page;
  // Example address: the trimmed, encoded title followed by a trailing slash, under
  // /search/singles/.
  if (!FetchURLText(MetadataServices().OfficialCharts + QStringLiteral("/search/singles/") + UrlEncode(TrimText(ATitle)) +
                        QLatin1Char('/'),
                    page, AMessage))
    return false;
  // The page is decoded as UTF-8. The chart site's origin is passed so card covers given as
  // relative paths can be made absolute.
  return ReadOfficialChartsPage(QString::fromUtf8(page), ATitle, AArtist, OfficialChartsOrigin(), APosition,
                                AFirstChartYear, ACoverURL, AMessage);
}

// --- Discogs -------------------------------------------------------------------------------

void SplitDiscogsTitle(const QString &ADiscogsTitle, QString &AArtist, QString &ATrack)
{
  // Splits at the first " - ". Example: "Queen - Bohemian Rhapsody" gives artist "Queen" and track
  // "Bohemian Rhapsody". A title with no " - " is taken whole as the track, with no artist.
  const QString text = TrimText(ADiscogsTitle);
  const qsizetype at = text.indexOf(QLatin1String(" - "));
  if (at < 0) {
    AArtist.clear();
    ATrack = text;
    return;
  }
  AArtist = TrimText(text.left(at));
  ATrack = TrimText(text.mid(at + 3));
}

QString DiscogsURLWithToken(const QString &AURL)
{
  // The token comes from the environment on every call. Without one, the address is returned
  // unchanged.
  const QString token = TrimText(qEnvironmentVariable("DISCOGS_TOKEN"));
  if (token.isEmpty())
    return AURL;
  // The separator depends on whether the address already has a query. Example: ".../masters/7"
  // becomes ".../masters/7?token=…", and a search address gets "&token=…".
  return AURL + (AURL.contains(QLatin1Char('?')) ? QStringLiteral("&token=") : QStringLiteral("?token=")) + UrlEncode(token);
}

// Prefers the first image whose type is "primary" (ASCII case ignored), otherwise the first image
// object. From it, uri is taken first, then resource_url, then uri150, using the first that is
// non-empty.
QString BestDiscogsImageURL(const TJsonObjectOpt &AObject)
{
  bool found = false;
  const QJsonArray images = ArrayMember(AObject, QStringLiteral("images"), found);
  TJsonObjectOpt chosen;
  for (const QJsonValue &image : images)
    if (image.isObject() && SameTextAscii(JSONString(image.toObject(), QStringLiteral("type")), QStringLiteral("primary"))) {
      chosen = image.toObject();
      break;
    }
  if (!chosen)
    for (const QJsonValue &image : images)
      if (image.isObject()) {
        chosen = image.toObject();
        break;
      }
  if (!chosen)
    return QString();
  for (const QString &name : {QStringLiteral("uri"), QStringLiteral("resource_url"), QStringLiteral("uri150")}) {
    const QString url = JSONString(chosen, name);
    if (!url.isEmpty())
      return url;
  }
  return QString();
}

// A second, optional request for the master release. Every failure returns false without a
// message, so the search result still stands.
bool TryFetchDiscogsMasterMeta(int AMasterID, int &AYear, QString &ACoverURL)
{
  AYear = 0;
  ACoverURL.clear();
  // An id of 0 or below means the search gave none, and no request is made.
  if (AMasterID <= 0)
    return false;
  try {
    QByteArray answer;
    QString message;
    if (!FetchURLText(DiscogsURLWithToken(MetadataServices().Discogs + QStringLiteral("/masters/") + QString::number(AMasterID)),
                      answer, message))
      return false;
    const TJsonObjectOpt root = ParseJSONObject(answer);
    AYear = JSONInt(root, QStringLiteral("year"));
    ACoverURL = WebAddressOrEmpty(BestDiscogsImageURL(root));
    // The master data counts only if it gave a year or a web cover.
    return AYear > 0 || !ACoverURL.isEmpty();
  } catch (const std::exception &) {
    AYear = 0;
    ACoverURL.clear();
    return false;
  }
}

bool ReadDiscogsSearch(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist, int &AMasterID,
                       int &AYear, QString &ACoverURL)
{
  AMasterID = 0;
  AYear = 0;
  ACoverURL.clear();
  bool found = false;
  const QJsonArray results = ArrayMember(ParseJSONObject(AAnswer), QStringLiteral("results"), found);
  if (!found)
    return false;
  int best = -1;
  for (const QJsonValue &item : results) {
    if (!item.isObject())
      continue;
    const QJsonObject result = item.toObject();
    QString artist;
    QString track;
    SplitDiscogsTitle(JSONString(result, QStringLiteral("title")), artist, track);
    const int score = OfficialChartsCardScore(ATitle, AArtist, track, artist);
    // Only a strictly higher score replaces the earlier pick, so the first of equal results wins.
    // The id, year and cover are all taken from that one result.
    if (score <= best)
      continue;
    best = score;
    // When master_id is missing or 0, the result's own id is used for the master request.
    AMasterID = JSONInt(result, QStringLiteral("master_id"));
    if (AMasterID <= 0)
      AMasterID = JSONInt(result, QStringLiteral("id"));
    AYear = JSONInt(result, QStringLiteral("year"));
    QString cover = JSONString(result, QStringLiteral("cover_image"));
    if (cover.isEmpty())
      cover = JSONString(result, QStringLiteral("thumb"));
    // cover_image is preferred and thumb is used only when it is empty. Either is kept only if it
    // is a web address.
    ACoverURL = WebAddressOrEmpty(cover);
  }
  return true;
}

bool FetchDiscogsTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta, QString &AMessage)
{
  AMeta = TInternetTrackMeta();
  AMessage.clear();
  if (TrimText(ATitle).isEmpty()) {
    AMessage = QStringLiteral("Enter a title before checking Discogs.");
    return false;
  }
  // Without DISCOGS_TOKEN the service normally refuses, and its HTTP status is the message.
  QByteArray answer;
  // Asks for masters matching the artist and track separately, eight per page, with the token
  // appended when set.
  if (!FetchURLText(DiscogsURLWithToken(MetadataServices().Discogs + QStringLiteral("/database/search?artist=") +
                                        UrlEncode(TrimText(AArtist)) + QStringLiteral("&track=") + UrlEncode(TrimText(ATitle)) +
                                        QStringLiteral("&type=master&per_page=8")),
                    answer, AMessage))
    return false;
  try {
    int masterID = 0;
    int year = 0;
    QString cover;
    if (!ReadDiscogsSearch(answer, ATitle, AArtist, masterID, year, cover)) {
      AMessage = DISCOGS_UNEXPECTED;
      return false;
    }
    // The search year comes first. A master year can only move it earlier through
    // UseEarlierReleaseYear.
    UseEarlierReleaseYear(AMeta.ReleaseYear, year);
    int masterYear = 0;
    QString masterCover;
    // A master cover, when present, replaces the cover from the search result.
    if (TryFetchDiscogsMasterMeta(masterID, masterYear, masterCover)) {
      UseEarlierReleaseYear(AMeta.ReleaseYear, masterYear);
      if (!masterCover.isEmpty())
        cover = masterCover;
    }
    AMeta.CoverURL = cover;
    AMeta.Found = AMeta.ReleaseYear > 0 || !AMeta.CoverURL.isEmpty();
    if (!AMeta.Found) {
      AMessage = QStringLiteral("No matching Discogs year or cover art was found.");
      return false;
    }
    AMeta.Source = SOURCE_DISCOGS;
    return true;
  } catch (const std::exception &E) {
    AMeta = TInternetTrackMeta();
    AMessage = QStringLiteral("Could not read Discogs metadata: ") + ExceptionMessage(E);
    return false;
  }
}

// --- iTunes --------------------------------------------------------------------------------

QString HighResITunesArtworkURL(const QString &AURL)
{
  // Example: ".../source/100x100bb.jpg" becomes ".../source/1200x1200bb.jpg". The slash is kept
  // and everything after /100x100 is replaced. An address without /100x100 comes back trimmed but
  // otherwise unchanged.
  const QString url = TrimText(AURL);
  const qsizetype at = url.indexOf(QLatin1String("/100x100"));
  if (at < 0)
    return url;
  return url.left(at + 1) + QStringLiteral("1200x1200bb.jpg");
}

bool ReadITunesSearch(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist,
                      TInternetTrackMeta &AMeta, QString &AMessage)
{
  AMeta = TInternetTrackMeta();
  AMessage.clear();
  const TJsonObjectOpt root = ParseJSONObject(AAnswer);
  if (!root) {
    AMessage = QStringLiteral("The iTunes metadata service returned an unexpected response.");
    return false;
  }
  bool found = false;
  const QJsonArray results = ArrayMember(root, QStringLiteral("results"), found);
  if (!found) {
    AMessage = QStringLiteral("No matching iTunes metadata was found.");
    return false;
  }
  int best = -1;
  int year = 0;
  QString cover;
  for (const QJsonValue &item : results) {
    if (!item.isObject())
      continue;
    const QJsonObject result = item.toObject();
    // Results whose kind is not "song" (ASCII case ignored) are skipped.
    if (!SameTextAscii(JSONString(result, QStringLiteral("kind")), QStringLiteral("song")))
      continue;
    QString title = JSONString(result, QStringLiteral("trackName"));
    // Falls back to the censored track name when trackName is empty.
    if (title.isEmpty())
      title = JSONString(result, QStringLiteral("trackCensoredName"));
    const int score = OfficialChartsCardScore(ATitle, AArtist, title, JSONString(result, QStringLiteral("artistName")));
    // The first strictly best result wins, and its year and cover replace the previous ones
    // together. So a best result without a date leaves year 0 even if an earlier result had one.
    if (score <= best)
      continue;
    best = score;
    year = YearFromDateText(JSONString(result, QStringLiteral("releaseDate")));
    cover = WebAddressOrEmpty(HighResITunesArtworkURL(JSONString(result, QStringLiteral("artworkUrl100"))));
  }
  if (year > 0)
    AMeta.ReleaseYear = year;
  AMeta.CoverURL = cover;
  AMeta.Found = AMeta.ReleaseYear > 0 || !AMeta.CoverURL.isEmpty();
  if (!AMeta.Found) {
    AMessage = QStringLiteral("No matching iTunes year or cover art was found.");
    return false;
  }
  AMeta.Source = SOURCE_ITUNES;
  return true;
}

bool FetchITunesTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta, QString &AMessage)
{
  AMeta = TInternetTrackMeta();
  AMessage.clear();
  if (TrimText(ATitle).isEmpty()) {
    AMessage = QStringLiteral("Enter a title before getting iTunes metadata.");
    return false;
  }
  QByteArray answer;
  // The term is title and artist in one string, with up to twenty song results from the GB store.
  if (!FetchURLText(MetadataServices().ITunes + QStringLiteral("/search?term=") + UrlEncode(TrimText(ATitle + QLatin1Char(' ') + AArtist)) +
                        QStringLiteral("&media=music&entity=song&limit=20&country=GB"),
                    answer, AMessage))
    return false;
  try {
    return ReadITunesSearch(answer, ATitle, AArtist, AMeta, AMessage);
  } catch (const std::exception &E) {
    AMeta = TInternetTrackMeta();
    AMessage = QStringLiteral("Could not read iTunes metadata: ") + ExceptionMessage(E);
    return false;
  }
}

// --- Merge and cover download --------------------------------------------------------------

bool FetchInternetTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta, QString &AMessage)
{
  AMeta = TInternetTrackMeta();
  AMessage.clear();
  if (TrimText(ATitle).isEmpty()) {
    AMessage = NO_TITLE_MESSAGE;
    return false;
  }
  // Lives until the function returns, so it spans every source call in the loop below.
  const TMetaLookupLimits limits(nullptr, METADATA_LOOKUP_DEADLINE_MS);
  QStringList messages;
  // The first non-empty cover wins, so the recordings' cover outranks those from the chart site,
  // Discogs and iTunes.
  const auto takeCover = [&AMeta](const QString &ACover) {
    if (AMeta.CoverURL.isEmpty() && !ACover.isEmpty())
      AMeta.CoverURL = ACover;
  };

  // Discogs and iTunes: a year under the earlier-year rule and a cover when none yet.
  using TServiceFetch = bool (*)(const QString &, const QString &, TInternetTrackMeta &, QString &);
  // Wraps any fetch with the shared TInternetTrackMeta signature. The inner lambda copies the
  // function and name but reaches AMeta and the title by reference, so its changes land in the
  // merged result.
  const auto fromServiceMeta = [&](TServiceFetch AFetch, const QString &AName) -> std::function<QString()> {
    return [&, AFetch, AName] {
      TInternetTrackMeta found;
      QString message;
      if (AFetch(ATitle, AArtist, found, message)) {
        UseEarlierReleaseYear(AMeta.ReleaseYear, found.ReleaseYear);
        takeCover(found.CoverURL);
        AddMetaSource(AMeta.Source, AName);
      }
      return message;
    };
  };

  // The six sources in their fixed order; each gives its message, empty on success.
  const std::function<QString()> sources[] = {
      // 1. Recordings: their result is the start (its year is taken as it is).
      [&] {
        TInternetTrackMeta found;
        QString message;
        // This source runs first, so replacing the whole of AMeta loses nothing merged so far.
        if (FetchMusicBrainzTrackMetadata(ATitle, AArtist, found, message))
          AMeta = found;
        return message;
      },
      // 2. Release groups.
      [&] {
        int year = 0;
        QString message;
        if (FetchMusicBrainzReleaseGroupYear(ATitle, AArtist, year, message)) {
          // A later source can lower the year but never raise it.
          UseEarlierReleaseYear(AMeta.ReleaseYear, year);
          AddMetaSource(AMeta.Source, SOURCE_RELEASE_GROUP);
        }
        return message;
      },
      // 3. Wikipedia with Wikidata.
      [&] {
        int year = 0;
        QString message;
        if (FetchWikipediaReleaseYear(ATitle, AArtist, year, message)) {
          UseEarlierReleaseYear(AMeta.ReleaseYear, year);
          AddMetaSource(AMeta.Source, SOURCE_WIKIPEDIA);
        }
        return message;
      },
      // 4. The chart site: the only source of the UK peak.
      [&] {
        int position = 0;
        int firstYear = 0;
        QString cover;
        QString message;
        if (FetchOfficialChartsTrackMetadata(ATitle, AArtist, position, firstYear, cover, message)) {
          // A peak of 0 leaves the field as it was.
          if (position > 0)
            AMeta.UKChartPosition = position;
          UseEarlierReleaseYear(AMeta.ReleaseYear, firstYear);
          takeCover(cover);
          AddMetaSource(AMeta.Source, SOURCE_OFFICIAL_CHARTS);
        }
        return message;
      },
      // 5. Discogs and 6. iTunes.
      fromServiceMeta(&FetchDiscogsTrackMetadata, SOURCE_DISCOGS),
      fromServiceMeta(&FetchITunesTrackMetadata, SOURCE_ITUNES),
  };
  // A cancelled or overdue lookup asks no further source.
  QString ended;
  // Every source's message is kept, empty ones included, and the loop stops right after the first
  // source that ends with an end message set.
  for (const auto &source : sources) {
    messages << source();
    ended = MetaLookupEndMessage();
    if (!ended.isEmpty())
      break;
  }
  // Cancelling discards everything found. An overdue lookup, by contrast, keeps its partial result
  // below.
  if (ended == LOOKUP_CANCELLED_MESSAGE) {
    AMeta = TInternetTrackMeta();
    AMessage = ended;
    return false;
  }

  // What was found before the deadline still counts.
  AMeta.Found = AMeta.ReleaseYear > 0 || !AMeta.CoverURL.isEmpty() || AMeta.UKChartPosition > 0;
  if (AMeta.Found)
    return true;
  // A lookup stopped at its time limit says so first (a batch shows only the first line);
  // the sources' own failures follow, each sentence once.
  messages.removeAll(QString());
  // Example: a deadline message and two source failures become the deadline line first, then the
  // failures with duplicates removed.
  if (!ended.isEmpty()) {
    messages.removeAll(ended);
    messages.prepend(ended);
  }
  messages.removeDuplicates();
  // The lines are joined with CR LF. When no source gave any text, the generic sentence is used
  // instead.
  AMessage = messages.isEmpty() ? QStringLiteral("No matching internet metadata was found.") : messages.join(QStringLiteral("\r\n"));
  return false;
}

bool DownloadInternetCoverToFile(const QString &ACoverURL, const QString &AFileName, QString &AMessage)
{
  AMessage.clear();
  // The address is trimmed before use, so one made only of spaces counts as missing.
  const QString url = TrimText(ACoverURL);
  if (url.isEmpty()) {
    AMessage = NO_COVER_URL_MESSAGE;
    return false;
  }
  try {
    // On failure, DownloadURLToFile supplies its own message.
    return DownloadURLToFile(url, AFileName, AMessage);
  } catch (const std::exception &E) {
    // A cover that cannot be stored must not cost the caller the year and peak it found.
    AMessage = ExceptionMessage(E);
    return false;
  }
}

// Needs both a cover address and a cart number above 0. The checks run in that order, so a missing
// address is reported first.
bool DownloadInternetCoverForCart(const QString &ACoverURL, int ACartID, QString &ARelativeCoverPath, QString &AMessage)
{
  ARelativeCoverPath.clear();
  AMessage.clear();
  if (TrimText(ACoverURL).isEmpty()) {
    AMessage = NO_COVER_URL_MESSAGE;
    return false;
  }
  if (ACartID <= 0) {
    AMessage = CART_NUMBER_NEEDED_FOR_COVER;
    return false;
  }
  // The file is written under MediaFolder, and only the relative path is returned for storage with
  // the cart.
  const QString relative = CartCoverRelativePath(ACartID);
  if (!DownloadInternetCoverToFile(ACoverURL, MediaFolder() + QLatin1Char('/') + relative, AMessage))
    return false;
  ARelativeCoverPath = relative;
  return true;
}

// Example: cart 42 gives "covers/42.jpg", so each cart has one cover file that a new download
// overwrites.
QString CartCoverRelativePath(int ACartID)
{
  // Stored with the format's usual name whatever the image's real format.
  return QStringLiteral("covers/%1.jpg").arg(ACartID);
}

} // namespace tarvo
