// labels: unit external asan tsan
// The Internet track lookup against a fixture web server that stands for all seven services,
// each under its own path prefix. The answers are written here in the shape the services
// give; the requests the lookup made are read back in order.
#include "HttpFixtureServer.h"
#include "TestEnv.h"
#include "uAppPaths.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uInternetMetadata.h"
#include "uMetadataFetch.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSet>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// RELEASE_1 is the one release named in RECORDINGS and the only release the Cover Art Archive is
// asked about in the merge; RELEASE_2 is used only in the release-by-release cover test, where it
// is the release that finally has a cover.
const QString RELEASE_1 = QStringLiteral("11111111-2222-3333-4444-555555555555");
const QString RELEASE_2 = QStringLiteral("aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee");

// The paths the lookup asks for "Wonderwall" by "Oasis".
const QString PATH_RECORDINGS =
    QStringLiteral("/mb/ws/2/recording/?query=recording%3A%22Wonderwall%22%20AND%20artist%3A%22Oasis%22&fmt=json&limit=5");
// The release-group search uses the same title and artist phrase as the recording search, with
// releasegroup as the field and a limit of 10 instead of 5.
const QString PATH_GROUPS =
    QStringLiteral("/mb/ws/2/release-group/?query=releasegroup%3A%22Wonderwall%22%20AND%20artist%3A%22Oasis%22&fmt=json&limit=10");
// The Wikipedia search adds the word song after the title and artist and asks for six hits.
const QString PATH_WIKI_SEARCH =
    QStringLiteral("/wp/w/api.php?action=query&list=search&srsearch=Wonderwall%20Oasis%20song&srlimit=6&format=json");
// Page 1234 is the second hit in WIKI_SEARCH, not the first hit 99, so this path being asked for
// shows which hit the lookup chose.
const QString PATH_WIKI_PAGE = QStringLiteral(
    "/wp/w/api.php?action=query&prop=pageprops%7Cextracts&exintro=1&explaintext=1&pageids=1234&format=json");
// The Wikidata item is the wikibase_item that WIKI_PAGE gives in its pageprops.
const QString PATH_WIKIDATA = QStringLiteral("/wd/wiki/Special:EntityData/Q1142838.json");
// The chart search is by title alone; the artist is matched on the result page.
const QString PATH_CHARTS = QStringLiteral("/oc/search/singles/Wonderwall/");
// No token parameter appears because each test here that answers this path unsets DISCOGS_TOKEN
// first.
const QString PATH_DISCOGS = QStringLiteral("/dg/database/search?artist=Oasis&track=Wonderwall&type=master&per_page=8");
// Id 555 comes from the chosen search result in DiscogsSearch, whose master_id is 0, so its own id
// serves as the master id (ReadDiscogsSearch below does the same with id 7).
const QString PATH_DISCOGS_MASTER = QStringLiteral("/dg/masters/555");
// The iTunes search joins the title and artist in one term and fixes the country to GB.
const QString PATH_ITUNES = QStringLiteral("/it/search?term=Wonderwall%20Oasis&media=music&entity=song&limit=20&country=GB");

// Only the first recording names a release, and it is the only release whose cover is asked for,
// as the path list in the merge test shows.
const QByteArray RECORDINGS = R"({"created":"2024-01-01T00:00:00.000Z","count":3,"offset":0,"recordings":[
  {"id":"r1","score":100,"title":"Wonderwall","length":258000,"artist-credit":[{"name":"Oasis","artist":{"name":"Oasis"}}],
   "first-release-date":"1991-10-02","releases":[{"id":")" "11111111-2222-3333-4444-555555555555" R"js(","title":"Morning Glory","date":"1995-10-02"}]},
  {"id":"r2","score":90,"title":"Wonderwall (live)","artist-credit":[{"name":"Oasis"}],"first-release-date":"1990-01-01"},
  {"id":"r3","score":80,"title":"Wonderwall","artist-credit":[{"name":"Mike Flowers Pops"}],"first-release-date":"1985-01-01"}]})js";

// The single g2 gives 1989, the earliest year any source offers here, which is why the merged
// ReleaseYear is 1989.
const QByteArray GROUPS = R"({"release-groups":[
  {"id":"g1","title":"(What's the Story) Morning Glory?","primary-type":"Album","first-release-date":"1995-10-02",
   "artist-credit":[{"name":"Oasis"}]},
  {"id":"g2","title":"Wonderwall","primary-type":"Single","first-release-date":"1989-10-30","artist-credit":[{"name":"Oasis"}]}]})";

// The first hit is another page and is passed over. The snippet keeps the HTML entities and
// search-match spans of a real search answer.
const QByteArray WIKI_SEARCH = R"js({"batchcomplete":"","query":{"searchinfo":{"totalhits":2},"search":[
  {"ns":0,"title":"Wonderwall Music","pageid":99,"snippet":"the first solo album by George Harrison"},
  {"ns":0,"title":"Wonderwall (Oasis song)","pageid":1234,
   "snippet":"&quot;<span class=\"searchmatch\">Wonderwall</span>&quot; is a song by the English rock band <span class=\"searchmatch\">Oasis</span>"}]}})js";

// The extract mentions 1995, but the year Wikipedia reports (1990) comes from the Wikidata item
// named in wikibase_item.
const QByteArray WIKI_PAGE = R"js({"batchcomplete":"","query":{"pages":{"1234":{"pageid":1234,"ns":0,
  "title":"Wonderwall (Oasis song)","pageprops":{"wikibase_item":"Q1142838"},
  "extract":"\"Wonderwall\" is a song by Oasis. It was released on 30 October 1995."}}}})js";

// Three P577 claims: 1995 with a precision, one somevalue claim with no datavalue, and 1990 with
// no precision. The expected 1990 shows the earlier dated claim is taken and that the claim
// without a value does not stop the read.
const QByteArray WIKIDATA = R"({"entities":{"Q1142838":{"id":"Q1142838","claims":{"P577":[
  {"mainsnak":{"snaktype":"value","property":"P577","datavalue":{"value":{"time":"+1995-10-30T00:00:00Z","precision":11},
   "type":"time"}},"rank":"normal"},
  {"mainsnak":{"snaktype":"somevalue","property":"P577"},"rank":"normal"},
  {"mainsnak":{"snaktype":"value","property":"P577","datavalue":{"value":{"time":"+1990-10-30T00:00:00Z"},"type":"time"}}}]}}}})";

// Three song cards: another artist with peak 2, the right artist with no peak, and the right
// artist in capitals with peak 3, a 1991 date and a large image. An albums section with peak 1
// follows. The expected 3, 1991 and /img/wonderwall.jpg show that the artist is matched regardless
// of case, a card without a peak is passed by and only the songs section counts.
const QByteArray CHART_PAGE = R"(<html><head><title>Search</title></head><body>
<section class="songs-results"><h2>Songs</h2>
 <div class="chart-item">
  <div class="chart-image"><img class="chart-image-small" src="/fallback/placeholder.png"></div>
  <a class="chart-name" href="/songs/a"><span>Wonderwall</span></a><a class="chart-artist" href="/artist/b">Mike Flowers Pops</a>
  <ul><li>Peak: <strong>2</strong></li><li><time datetime="1995-12-23">23 Dec 1995</time></li></ul>
 </div>
 <div class="chart-item">
  <a class="chart-name" href="/songs/c"><span>Wonderwall</span></a><a class="chart-artist" href="/artist/oasis">Oasis</a>
 </div>
 <div class="chart-item">
  <div class="chart-image"><img alt="" class="chart-image-large" src="/img/wonderwall.jpg"></div>
  <a class="chart-name" href="/songs/d"><span>Wonderwall</span></a><a class="chart-artist" href="/artist/oasis">OASIS</a>
  <ul><li>Peak: <strong>3</strong></li><li><time datetime="1991-11-04">4 Nov 1991</time></li></ul>
 </div>
</section>
<section class="albums-results">
 <div class="chart-item"><a class="chart-name" href="/x"><span>Wonderwall</span></a><a class="chart-artist" href="/y">Oasis</a>
  <ul><li>Peak: <strong>1</strong></li></ul></div>
</section></body></html>)";

// Each test gets its own data root and fixture server. Members are destroyed in reverse order, so
// the server goes before the data root.
class InternetMetadataTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Every test in this fixture needs the fixture web server running; the text names what it
    // depends on.
    TARVO_REQUIRE_SERVER(Web.Started(), "The fixture web server (python3)");
    // Each service is pointed at its own path prefix on the one server, so one server can answer
    // all of them and the recorded paths show which service was asked.
    TIniFile ini(AppSettingsFileName());
    const QString base = Web.BaseURL();
    for (const auto &[key, prefix] : {std::pair{"MusicBrainzURL", "/mb/"}, std::pair{"CoverArtArchiveURL", "/caa"},
                                      std::pair{"WikipediaURL", "/wp"}, std::pair{"WikidataURL", "/wd"},
                                      std::pair{"OfficialChartsURL", "/oc"}, std::pair{"DiscogsURL", "/dg"},
                                      std::pair{"ITunesURL", "/it"}})
      ini.WriteString("Metadata", key, base + prefix);
    // Writes the settings out, so the lookups, which take no service addresses as arguments, find
    // these addresses.
    ini.UpdateFile();
  }

  // Built at run time because the cover URL must carry this server's address. The first result is
  // another song and is not chosen. The chosen one gives the year 1992 and a search cover that the
  // master's primary image replaces.
  QByteArray DiscogsSearch() const
  {
    return (R"({"pagination":{"page":1,"pages":1,"items":2},"results":[
      {"id":554,"master_id":0,"type":"master","title":"Oasis - Champagne Supernova","year":"1996"},
      {"id":555,"master_id":0,"type":"master","title":"Oasis - Wonderwall","year":"1992","thumb":"",
       "cover_image":")" + Web.BaseURL() + R"(/dg/img/search.jpg"}]})")
        .toUtf8();
  }
  // The master's year 1993 is later than the search's 1992, and 1992 is the expected Discogs year.
  // The Primary image has an empty uri, so its resource_url becomes the cover, ahead of the
  // secondary image listed first.
  QByteArray DiscogsMaster() const
  {
    return (R"({"id":555,"title":"Wonderwall","year":1993,"images":[
      {"type":"secondary","uri":")" + Web.BaseURL() + R"(/dg/img/secondary.jpg"},
      {"type":"Primary","uri":"","resource_url":")" + Web.BaseURL() + R"(/dg/img/primary.jpg"}]})")
        .toUtf8();
  }
  // The expected iTunes year 1994 belongs to the middle result, so neither the music video's 1980
  // nor the remastered track's 1970 is used. The middle result has kind Song in another case and
  // an empty trackName that falls back to trackCensoredName. Its 100x100 artwork is raised to
  // 1200x1200.
  QByteArray ITunes() const
  {
    return (R"({"resultCount":3,"results":[
      {"wrapperType":"track","kind":"music-video","artistName":"Oasis","trackName":"Wonderwall","releaseDate":"1980-01-01T00:00:00Z"},
      {"wrapperType":"track","kind":"Song","artistName":"Oasis","trackName":"","trackCensoredName":"Wonderwall",
       "releaseDate":"1994-10-02T07:00:00Z","artworkUrl100":")" + Web.BaseURL() + R"js(/it/image/Music/v4/ab/100x100bb.jpg"},
      {"wrapperType":"track","kind":"song","artistName":"Oasis","trackName":"Wonderwall (Remastered)","releaseDate":"1970-01-01T00:00:00Z"}]})js")
        .toUtf8();
  }

  // Every service answers as for "Wonderwall" by "Oasis"; the Cover Art Archive has nothing.
  void AnswerEverything()
  {
    // A route answers one exact path with its query, unless it is marked Prefix as the silent
    // route below is. Any change in how a lookup builds its URL therefore leaves that request
    // unanswered.
    Web.Answer("GET", PATH_RECORDINGS, 200, RECORDINGS);
    // The 404 for the only release leaves the merge without an archive cover, so the chart card's
    // image becomes the cover.
    Web.Answer("GET", "/caa/release/" + RELEASE_1, 404, "Not Found", "text/html");
    Web.Answer("GET", PATH_GROUPS, 200, GROUPS);
    Web.Answer("GET", PATH_WIKI_SEARCH, 200, WIKI_SEARCH);
    Web.Answer("GET", PATH_WIKI_PAGE, 200, WIKI_PAGE);
    Web.Answer("GET", PATH_WIKIDATA, 200, WIKIDATA);
    Web.Answer("GET", PATH_CHARTS, 200, CHART_PAGE, "text/html; charset=utf-8");
    Web.Answer("GET", PATH_DISCOGS, 200, DiscogsSearch());
    Web.Answer("GET", PATH_DISCOGS_MASTER, 200, DiscogsMaster());
    Web.Answer("GET", PATH_ITUNES, 200, ITunes());
  }

  TScopedDataRoot Root;
  THttpFixtureServer Web;
};

// Unsets DISCOGS_TOKEN (a null value) or sets it while it lives.
class TScopedDiscogsToken : public TScopedEnv {
public:
  explicit TScopedDiscogsToken(const QByteArray &AValue) : TScopedEnv("DISCOGS_TOKEN", AValue) {}
};

} // namespace

TEST_F(InternetMetadataTest, FetchGivesTheBodyOrOneOfItsMessages)
{
  // Mixed-case content type and non-ASCII body bytes: the type comes back lowercased and the bytes
  // come back untouched.
  Web.Answer("GET", "/ok", 200, "body bytes \xC3\xA9", "Application/JSON");
  Web.Answer("GET", "/missing", 404, "not here", "text/html");
  Web.Answer("GET", "/empty", 204, "", "");
  Web.Answer("GET", "/blank", 200, "", "text/plain");

  // Filled in advance to show that the body is appended to the stream rather than replacing it.
  QByteArray stream = "kept:";
  QString type;
  QString message;
  EXPECT_TRUE(FetchURLToStream(Web.BaseURL() + "/ok", stream, type, message));
  EXPECT_EQ(stream, "kept:body bytes \xC3\xA9");
  EXPECT_EQ(type, "application/json");
  EXPECT_EQ(message, "");
  // Header names are read in lower case. The lookup identifies itself and asks caches not to
  // answer for the service.
  const THttpRecordedRequest request = Web.Requests().first();
  EXPECT_EQ(request.Headers.value("user-agent"), "TarvoPlayout/1.0 (metadata lookup)");
  EXPECT_EQ(request.Headers.value("cache-control"), "no-cache");

  QByteArray text;
  const struct {
    QString URL;
    const char *Message;
  } failures[] = {
      {Web.BaseURL() + "/missing", "The metadata service returned HTTP 404."},
      {Web.BaseURL() + "/empty", "The metadata service returned an empty response."},
      {Web.BaseURL() + "/blank", "The metadata service returned an empty response."},
      {"file:///etc/passwd", "Could not connect to the metadata service."},
      {"ftp://127.0.0.1/", "Could not connect to the metadata service."},
  };
  // Each failure must also leave the text empty. A 204 with no body and a 200 with an empty body
  // give the same message, and schemes other than HTTP are reported as connection failures.
  for (const auto &c : failures) {
    EXPECT_FALSE(FetchURLText(c.URL, text, message)) << c.URL.toStdString();
    EXPECT_EQ(message, c.Message) << c.URL.toStdString();
    EXPECT_TRUE(text.isEmpty());
  }
  // Listening and then closing again finds a local port that nothing listens on, so the connection
  // is refused rather than left waiting.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const QString closed = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
  probe.close();
  EXPECT_FALSE(FetchURLText(closed, text, message));
  EXPECT_EQ(message, "Could not connect to the metadata service.");
}

TEST_F(InternetMetadataTest, CoversAreStoredUnderTheMediaFolderByCartNumber)
{
  // Only this image path is answered; /img/none.jpg later gets the server's 404.
  Web.Answer("GET", "/img/new.jpg", 200, "JPEGDATA", "image/jpeg");
  QString relative = "old";
  QString message;
  // Cart 0 is refused before any fetch, and the old relative path is cleared.
  EXPECT_FALSE(DownloadInternetCoverForCart(Web.BaseURL() + "/img/new.jpg", 0, relative, message));
  EXPECT_EQ(message, "A cart number is needed before downloading cover art.");
  EXPECT_EQ(relative, "");
  // A URL made only of spaces counts as missing.
  EXPECT_FALSE(DownloadInternetCoverForCart("  ", 12, relative, message));
  EXPECT_EQ(message, "No cover URL was found.");
  // Neither refusal reached the server.
  EXPECT_TRUE(Web.Requests().isEmpty());

  // The cover is named by cart number with a .jpg extension in a covers folder under the media
  // folder. Only the path relative to the media folder is handed back.
  const QString file = AppMediaFolder() + "/covers/12.jpg";
  // Spaces around the URL are trimmed before fetching.
  ASSERT_TRUE(DownloadInternetCoverForCart(" " + Web.BaseURL() + "/img/new.jpg ", 12, relative, message)) << message.toStdString();
  EXPECT_EQ(relative, "covers/12.jpg");
  EXPECT_EQ(message, "");
  QFile stored(file);
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), "JPEGDATA");
  stored.close();

  // A failed download leaves the cover there was.
  EXPECT_FALSE(DownloadInternetCoverForCart(Web.BaseURL() + "/img/none.jpg", 12, relative, message));
  // Relative is cleared even though the earlier file stays in place.
  EXPECT_EQ(message, "The metadata service returned HTTP 404.");
  EXPECT_EQ(relative, "");
  ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
  EXPECT_EQ(stored.readAll(), "JPEGDATA");

  // A covers folder that cannot be made is a failure with its reason, never an exception.
  QFile::remove(file);
  // Replacing the folder with a plain file of the same name makes creating the covers folder fail.
  QDir(AppMediaFolder()).rmdir("covers");
  QFile blocker(AppMediaFolder() + "/covers");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(DownloadInternetCoverForCart(Web.BaseURL() + "/img/new.jpg", 13, relative, message));
  EXPECT_FALSE(message.isEmpty());
  EXPECT_EQ(relative, "");
  // The same target through DownloadURLToFile throws ETarvoError, which the cart-level call above
  // reports as a message instead.
  EXPECT_THROW(DownloadURLToFile(Web.BaseURL() + "/img/new.jpg", AppMediaFolder() + "/covers/13.jpg", message), ETarvoError);
}

TEST_F(InternetMetadataTest, TheMergeAsksAllSixServicesInOrderAndKeepsTheEarliestYearAndFirstCover)
{
  // DISCOGS_TOKEN is unset for this test so the Discogs paths carry no token parameter.
  const TScopedDiscogsToken noToken(QByteArray{});
  AnswerEverything();
  TInternetTrackMeta meta;
  // The message starts out stale to show that a success clears it.
  QString message = "stale";
  ASSERT_TRUE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(meta.Found);
  // Recordings 1991, release group 1989, Wikipedia 1990, chart 1991, Discogs 1992, iTunes 1994.
  EXPECT_EQ(meta.ReleaseYear, 1989);
  // The chart position is the matching card's peak 3, not the other artist's 2 or the albums
  // section's 1.
  EXPECT_EQ(meta.UKChartPosition, 3);
  // No cover from the Cover Art Archive: the chart card's comes next; later ones are ignored.
  EXPECT_EQ(meta.CoverURL, Web.BaseURL() + "/img/wonderwall.jpg");
  // Every source that gave something is listed in a fixed order and joined by " / ". Cover Art
  // Archive stands next to MusicBrainz even though the archive answered 404.
  EXPECT_EQ(meta.Source, "MusicBrainz / Cover Art Archive / MusicBrainz Release Group / Wikipedia / Wikidata / "
                         "Official Charts / Discogs / iTunes Search API");
  // The requests go one after another in this order, each depending on the answer before it: the
  // archive on the recording's release, the Wikipedia page on the search hit, Wikidata on the
  // page, and the Discogs master on the search result.
  EXPECT_EQ(Web.Paths(), (QStringList{PATH_RECORDINGS, "/caa/release/" + RELEASE_1, PATH_GROUPS, PATH_WIKI_SEARCH,
                                      PATH_WIKI_PAGE, PATH_WIKIDATA, PATH_CHARTS, PATH_DISCOGS, PATH_DISCOGS_MASTER,
                                      PATH_ITUNES}));
}

TEST_F(InternetMetadataTest, EachSourceGivesItsOwnFindings)
{
  const TScopedDiscogsToken noToken(QByteArray{});
  AnswerEverything();
  int year = 0;
  QString message;
  EXPECT_TRUE(FetchWikipediaReleaseYear("Wonderwall", "Oasis", year, message));
  // The Wikipedia year is the one from the Wikidata item, not the 1995 in the page extract.
  EXPECT_EQ(year, 1990);
  // Spaces around the item id are trimmed.
  EXPECT_TRUE(FetchWikidataReleaseYear(" Q1142838 ", year, message));
  EXPECT_EQ(year, 1990);

  int position = 0;
  QString cover;
  EXPECT_TRUE(FetchOfficialChartsTrackMetadata("Wonderwall", "Oasis", position, year, cover, message));
  EXPECT_EQ(position, 3);
  // The chart year 1991 comes from the matching card's time datetime.
  EXPECT_EQ(year, 1991);

  TInternetTrackMeta meta;
  EXPECT_TRUE(FetchDiscogsTrackMetadata("Wonderwall", "Oasis", meta, message));
  EXPECT_EQ(meta.ReleaseYear, 1992);
  EXPECT_EQ(meta.CoverURL, Web.BaseURL() + "/dg/img/primary.jpg");
  EXPECT_EQ(meta.Source, "Discogs");

  EXPECT_TRUE(FetchITunesTrackMetadata("Wonderwall", "Oasis", meta, message));
  // Meta is reused: iTunes overwrites the year, cover and Source left by Discogs rather than
  // merging with them.
  EXPECT_EQ(meta.ReleaseYear, 1994);
  EXPECT_EQ(meta.CoverURL, Web.BaseURL() + "/it/image/Music/v4/ab/1200x1200bb.jpg");
  EXPECT_EQ(meta.Source, "iTunes Search API");

  // The Wikidata id comes from an answer: one that is not an item id is never requested.
  Web.ClearRequests();
  // An id that is not in item form is refused with an empty message and no request.
  EXPECT_FALSE(FetchWikidataReleaseYear("Q1/../../admin", year, message));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(Web.Requests().isEmpty());
}

TEST_F(InternetMetadataTest, WhenNothingIsFoundTheMessageHoldsEachFailingSourceInOrder)
{
  const TScopedDiscogsToken noToken(QByteArray{});
  // Every source answers but finds nothing. Wikidata is never reached because no page is found.
  Web.Answer("GET", PATH_RECORDINGS, 200, R"({"recordings":[]})");
  Web.Answer("GET", PATH_GROUPS, 200, R"({"release-groups":[]})");
  Web.Answer("GET", PATH_WIKI_SEARCH, 200, R"({"query":{"search":[]}})");
  Web.Answer("GET", PATH_CHARTS, 200, "<html><body>Service unavailable</body></html>", "text/html");
  // The 401 is reported with the general HTTP message, not the text of the body.
  Web.Answer("GET", PATH_DISCOGS, 401, R"({"message":"You must authenticate to access this resource."})");
  Web.Answer("GET", PATH_ITUNES, 200, "<html>maintenance</html>", "text/html");
  TInternetTrackMeta meta;
  QString message;
  EXPECT_FALSE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message));
  EXPECT_FALSE(meta.Found);
  // Lines are joined by CRLF. With an empty recording list the first line is the general sentence,
  // and the other sources follow in order.
  EXPECT_EQ(message.split("\r\n"), (QStringList{"No matching year or cover art was found.",
                                                "No matching MusicBrainz original release group year was found.",
                                                "No matching Wikipedia song page was found.",
                                                "The Official Charts search results could not be read.",
                                                "The metadata service returned HTTP 401.",
                                                "The iTunes metadata service returned an unexpected response."}));

  // Answers in another shape (an error page, a changed format) name their service.
  Web.ClearRoutes();
  // JSON that is not an object turns the recordings line into the unexpected-response sentence. A
  // songs section with no cards and a resultCount with no results count only as no match, while
  // Discogs pagination without results counts as unexpected.
  Web.Answer("GET", PATH_RECORDINGS, 200, "[]");
  Web.Answer("GET", PATH_GROUPS, 200, "[]");
  Web.Answer("GET", PATH_WIKI_SEARCH, 200, R"({"query":{}})");
  Web.Answer("GET", PATH_CHARTS, 200, R"(<section class="songs"></section>)", "text/html");
  Web.Answer("GET", PATH_DISCOGS, 200, R"({"pagination":{}})");
  Web.Answer("GET", PATH_ITUNES, 200, R"({"resultCount":0})");
  EXPECT_FALSE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message));
  EXPECT_EQ(message.split("\r\n"), (QStringList{"The metadata service returned an unexpected response.",
                                                "The MusicBrainz release group search returned an unexpected response.",
                                                "The Wikipedia search returned an unexpected response.",
                                                "No matching Official Charts UK Singles peak was found.",
                                                "The Discogs search returned an unexpected response.",
                                                "No matching iTunes metadata was found."}));

  // Further down: the Wikipedia page and the Wikidata item.
  const auto wikipedia = [&](const QByteArray &APage, const QByteArray &AWikidata) {
    // Each call resets the routes so that only the Wikipedia chain answers. It returns the message
    // of the failed Wikipedia read.
    Web.ClearRoutes();
    Web.Answer("GET", PATH_WIKI_SEARCH, 200, WIKI_SEARCH);
    Web.Answer("GET", PATH_WIKI_PAGE, 200, APage);
    Web.Answer("GET", PATH_WIKIDATA, 200, AWikidata);
    int year = 0;
    EXPECT_FALSE(FetchWikipediaReleaseYear("Wonderwall", "Oasis", year, message));
    return message;
  };
  const QByteArray page = R"({"query":{"pages":{"1234":{"pageprops":{"wikibase_item":"Q1142838"},"extract":"A song."}}}})";
  // The page answer lacks page 1234, the one the search chose.
  EXPECT_EQ(wikipedia(R"({"query":{"pages":{"99":{}}}})", WIKIDATA), "The Wikipedia page returned an unexpected response.");
  // Text that is not JSON from Wikidata is reported under Wikidata's name, even through the
  // Wikipedia read.
  EXPECT_EQ(wikipedia(page, "<html>Bad gateway</html>"), "Wikidata returned an unexpected response.");
  // An item without a publication date is an answer, not a spoiled one.
  EXPECT_EQ(wikipedia(page, R"({"entities":{"Q1142838":{"claims":[]}}})"), "No Wikipedia release year was found.");
  int year = 0;
  // The routes from the last call still answer. Asked directly, Wikidata gives its own sentence
  // for the same empty claims.
  EXPECT_FALSE(FetchWikidataReleaseYear("Q1142838", year, message));
  EXPECT_EQ(message, "No Wikidata release date was found.");

  // A blank title asks nobody.
  Web.ClearRequests();
  // Tabs and spaces are trimmed, so the title counts as empty.
  EXPECT_FALSE(FetchInternetTrackMetadata(" \t ", "Oasis", meta, message));
  EXPECT_EQ(message, "Enter a title before getting metadata.");
  EXPECT_TRUE(Web.Requests().isEmpty());
}

TEST_F(InternetMetadataTest, ALookupEndsAtItsDeadlineOrWhenCancelledAndAsksNoFurtherSource)
{
  // The first service holds its answer far longer than the lookup may take.
  THttpFixtureRoute held;
  held.Method = "GET";
  held.Path = PATH_RECORDINGS;
  held.Body = RECORDINGS;
  // The held route answers only after 30 seconds.
  held.DelaySeconds = 30;
  Web.AddRoute(held);
  TInternetTrackMeta meta;
  QString message;
  {
    // A 300 ms lookup limit with no cancel flag, in force while the object is in scope.
    const TMetaLookupLimits limits(nullptr, 300);
    EXPECT_FALSE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message));
  }
  // 300 ms is written as 0.3 seconds.
  EXPECT_EQ(message, "The metadata lookup was stopped at its time limit of 0.3 seconds.");
  // On a busy machine the deadline may pass before the first request goes out; either way
  // no further source is asked.
  EXPECT_TRUE(Web.Paths().isEmpty() || Web.Paths() == QStringList{PATH_RECORDINGS})
      << Web.Paths().join(' ').toStdString();

  // Cancelled from another thread once the request is at the server.
  Web.ClearRequests();
  TMetaLookupCancel cancel;
  // The canceller waits until the request is recorded at the server, so the cancel comes while the
  // fetch is in flight.
  std::thread canceller([&] {
    while (Web.Paths().isEmpty())
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    cancel.Cancel();
  });
  {
    // Ten minutes, so only the cancel can end this lookup.
    const TMetaLookupLimits limits(&cancel, 10 * 60 * 1000);
    EXPECT_FALSE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message));
    EXPECT_EQ(message, LOOKUP_CANCELLED_MESSAGE);
    EXPECT_FALSE(meta.Found);
    // Nothing more is fetched under a raised flag.
    QByteArray text;
    // While the flag stays raised, a new fetch fails at once with the cancel message. The path
    // list checked after the join shows it never reached the server.
    EXPECT_FALSE(FetchURLText(Web.BaseURL() + "/img/x.jpg", text, message));
    EXPECT_EQ(message, LOOKUP_CANCELLED_MESSAGE);
  }
  // Joined before the paths are read, so the canceller's loop has finished.
  canceller.join();
  EXPECT_EQ(Web.Paths(), QStringList{PATH_RECORDINGS});
}

// A service that takes the connection and then says nothing did not fail to connect; a
// lookup stopped at its time limit says so on its first line, whatever its sources said.
TEST_F(InternetMetadataTest, ASilentServiceIsToldFromAnUnreachableOneAndTheTimeLimitComesFirst)
{
  // One prefix route on / catches every path and holds each answer for 30 seconds, so connections
  // are accepted but never answered.
  THttpFixtureRoute silent;
  silent.Path = "/";
  silent.Prefix = true;
  silent.DelaySeconds = 30;
  Web.AddRoute(silent);
  QByteArray text;
  QString message;
  {
    // The third argument limits each request to 1000 ms, well under the 60 s lookup limit, so the
    // request limit ends the fetch; 1000 ms is written as 1 second, in the singular.
    const TMetaLookupLimits limits(nullptr, 60000, 1000);
    EXPECT_FALSE(FetchURLText(Web.BaseURL() + "/mb/anything", text, message));
  }
  EXPECT_EQ(message, "The metadata service did not answer within 1 second.");

  // Every source silent: the sources' sentences (each once) follow the time limit. How many
  // sources were asked before the limit depends on the machine.
  TInternetTrackMeta meta;
  {
    // A 3 s lookup with 1 s per request: a few sources can time out before the lookup limit, and
    // each of them gives the same sentence.
    const TMetaLookupLimits limits(nullptr, 3000, 1000);
    EXPECT_FALSE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message));
  }
  const QStringList lines = message.split("\r\n");
  EXPECT_EQ(lines.first(), "The metadata lookup was stopped at its time limit of 3 seconds.");
  for (const QString &line : lines.mid(1))
    EXPECT_EQ(line, "The metadata service did not answer within 1 second.");
  // Comparing the size with the set's size proves no line repeats, so the timeout sentence appears
  // at most once after the first line.
  EXPECT_EQ(lines.size(), QSet<QString>(lines.begin(), lines.end()).size());
}

TEST_F(InternetMetadataTest, AChartPeakAloneIsAFind)
{
  // A songs section in a simpler shape, with plain Peak text and no strong tag. No other route
  // exists, so every other source fails.
  Web.Answer("GET", PATH_CHARTS, 200,
             R"(<section class="songs"><div class="chart-item"><a class="chart-name" href="/a">Wonderwall</a>
                <a class="chart-artist" href="/b">Oasis</a><li>Peak: 3</li></div></section>)",
             "text/html");
  TInternetTrackMeta meta;
  QString message;
  // The peak alone makes the lookup succeed. Year and cover stay empty, and Source names only the
  // charts.
  ASSERT_TRUE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message));
  EXPECT_EQ(meta.UKChartPosition, 3);
  EXPECT_EQ(meta.ReleaseYear, 0);
  EXPECT_EQ(meta.CoverURL, "");
  EXPECT_EQ(meta.Source, "Official Charts");
}

TEST_F(InternetMetadataTest, RecordingsAskTheCoverArchiveReleaseByReleaseUntilOneHasACover)
{
  // In order, the releases are an id that is not a release id, RELEASE_1, RELEASE_2 without a
  // date, and a fourth id. The path list shows the first is never requested and the fourth is not
  // reached once RELEASE_2 gives a cover.
  const QByteArray answer = R"({"recordings":[
    {"title":"Wonderwall","artist-credit":[{"name":"Oasis"}],"releases":[
      {"id":"../../etc/passwd","date":"1996"},{"id":")" "11111111-2222-3333-4444-555555555555" R"(","date":"1995-10-02"},
      {"id":")" "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee" R"("},{"id":"bbbbbbbb-bbbb-cccc-dddd-eeeeeeeeeeee"}]}]})";
  Web.Answer("GET", PATH_RECORDINGS, 200, answer);
  Web.Answer("GET", "/caa/release/" + RELEASE_1, 404, "Not Found", "text/html");
  // The cover is the front image's large thumbnail, not its image field.
  Web.Answer("GET", "/caa/release/" + RELEASE_2, 200,
             (R"({"images":[{"front":true,"image":"x","thumbnails":{"large":")" + Web.BaseURL() + R"(/caa/large.jpg"}}]})").toUtf8());
  TInternetTrackMeta meta;
  QString message;
  ASSERT_TRUE(FetchMusicBrainzTrackMetadata("Wonderwall", "Oasis", meta, message)) << message.toStdString();
  // 1995 is the earlier of the release dates 1996 and 1995; the recording has no
  // first-release-date here.
  EXPECT_EQ(meta.ReleaseYear, 1995);
  EXPECT_EQ(meta.CoverURL, Web.BaseURL() + "/caa/large.jpg");
  EXPECT_EQ(Web.Paths(), (QStringList{PATH_RECORDINGS, "/caa/release/" + RELEASE_1, "/caa/release/" + RELEASE_2}));

  // A Cover Art Archive answer that cannot be read costs that release's cover only: the next
  // release is asked, and the year stands when none has a cover.
  const QByteArray goodCover = (R"({"images":[{"front":true,"thumbnails":{"large":")" + Web.BaseURL() + R"(/caa/large.jpg"}}]})").toUtf8();
  const auto answerCovers = [&](const QByteArray &AFirst, const QByteArray &ASecond) {
    Web.ClearRoutes();
    Web.ClearRequests();
    Web.Answer("GET", PATH_RECORDINGS, 200, answer);
    Web.Answer("GET", "/caa/release/" + RELEASE_1, 200, AFirst, "text/html");
    Web.Answer("GET", "/caa/release/" + RELEASE_2, 200, ASecond);
  };
  // RELEASE_1 answers 200 with HTML, which cannot be read, and RELEASE_2 is still asked.
  answerCovers("<html>502 Bad Gateway</html>", goodCover);
  ASSERT_TRUE(FetchMusicBrainzTrackMetadata("Wonderwall", "Oasis", meta, message)) << message.toStdString();
  EXPECT_EQ(meta.ReleaseYear, 1995);
  EXPECT_EQ(meta.CoverURL, Web.BaseURL() + "/caa/large.jpg");
  EXPECT_EQ(Web.Paths(), (QStringList{PATH_RECORDINGS, "/caa/release/" + RELEASE_1, "/caa/release/" + RELEASE_2}));
  // With both answers unreadable, the read still succeeds with its year and no cover.
  answerCovers("<html>502 Bad Gateway</html>", "{\"images\":[");
  ASSERT_TRUE(FetchMusicBrainzTrackMetadata("Wonderwall", "Oasis", meta, message)) << message.toStdString();
  EXPECT_EQ(meta.ReleaseYear, 1995);
  EXPECT_EQ(meta.CoverURL, "");
}

TEST_F(InternetMetadataTest, ANullMemberCountsAsAbsentInEverySource)
{
  const TScopedDiscogsToken noToken(QByteArray{});
  // The services write null for what they do not know; the rest of each answer still counts.
  Web.Answer("GET", PATH_RECORDINGS, 200, R"({"recordings":[{"title":"Wonderwall","artist-credit":[{"name":"Oasis"}],
    "first-release-date":null,"disambiguation":null,"releases":[{"id":null,"date":null},{"id":"x","date":"1995-10-02"}]}]})");
  // A null primary-type still lets the group count. Its 1993 becomes the merged year, below 1995
  // from the recordings and 1994 from Discogs.
  Web.Answer("GET", PATH_GROUPS, 200, R"({"release-groups":[{"title":"Wonderwall","primary-type":null,
    "first-release-date":"1993","artist-credit":[{"name":"Oasis","joinphrase":null}]}]})");
  // Master_id is null and id is 0; the result still gives Discogs its place in Source.
  Web.Answer("GET", PATH_DISCOGS, 200, R"({"results":[{"title":"Oasis - Wonderwall","master_id":null,"id":0,"year":"1994",
    "cover_image":null,"thumb":null}]})");
  // A null trackName falls back to trackCensoredName. A null releaseDate gives no year, but the
  // artwork still becomes the cover at 1200x1200, since no earlier source offers one.
  Web.Answer("GET", PATH_ITUNES, 200, (R"({"results":[{"kind":"song","trackName":null,"trackCensoredName":"Wonderwall",
    "artistName":"Oasis","releaseDate":null,"artworkUrl100":")" + Web.BaseURL() + R"(/it/a/100x100bb.jpg"}]})").toUtf8());
  TInternetTrackMeta meta;
  QString message;
  ASSERT_TRUE(FetchInternetTrackMetadata("Wonderwall", "Oasis", meta, message)) << message.toStdString();
  EXPECT_EQ(meta.ReleaseYear, 1993);
  EXPECT_EQ(meta.CoverURL, Web.BaseURL() + "/it/a/1200x1200bb.jpg");
  // Wikipedia and the charts have no routes here, so they are absent from Source.
  EXPECT_EQ(meta.Source, "MusicBrainz / Cover Art Archive / MusicBrainz Release Group / Discogs / iTunes Search API");
}

TEST(MetadataReaders, RecordingsWithTheBestScorePoolTheirYearsAndABetterOneStartsOver)
{
  QStringList asked;
  // Records every release id it is asked about and never finds a cover, so each release of each
  // counted recording is asked.
  const TReleaseCoverLookup lookup = [&](const QString &AID, QString &ACover) {
    asked << AID;
    ACover.clear();
    return false;
  };
  TInternetTrackMeta meta;
  QString message;
  // Two equal best recordings (title only: 40 + 1) both count; the lower one is skipped.
  ASSERT_TRUE(ReadMusicBrainzRecordings(R"js({"recordings":[
      {"title":"Wonderwall (Live)","first-release-date":"1999","releases":[{"id":"a","date":"1997-01-01"}]},
      {"title":"Hello","first-release-date":"1950"},
      {"title":"Wonderwall (Demo)","first-release-date":"1998","releases":[{"id":"b","date":"2001"}]}]})js",
                                        "Wonderwall", "", lookup, meta, message));
  // 1997 is the earliest of 1999, 1997, 1998 and 2001 from the two counted recordings; the 1950 of
  // the unmatched title plays no part.
  EXPECT_EQ(meta.ReleaseYear, 1997);
  EXPECT_EQ(asked, (QStringList{"a", "b"}));

  // A later, better recording discards what the earlier ones gave.
  asked.clear();
  ASSERT_TRUE(ReadMusicBrainzRecordings(R"js({"recordings":[
      {"title":"Wonderwall (Live)","first-release-date":"1960"},
      {"title":"Wonderwall","first-release-date":"1995","releases":[{"id":"c"}]}]})js",
                                        "Wonderwall", "", lookup, meta, message));
  // The exact title scores higher than the live take, so its 1995 replaces the 1960 gathered
  // before it; release c carries no date.
  EXPECT_EQ(meta.ReleaseYear, 1995);

  EXPECT_FALSE(ReadMusicBrainzRecordings("<html>", "Wonderwall", "", lookup, meta, message));
  EXPECT_EQ(message, "The metadata service returned an unexpected response.");
  // An object without a recordings list is only no match, while text that is not JSON is an
  // unexpected response.
  EXPECT_FALSE(ReadMusicBrainzRecordings(R"({"count":0})", "Wonderwall", "", lookup, meta, message));
  EXPECT_EQ(message, "No matching song metadata was found.");
}

TEST(MetadataReaders, ReleaseGroupsPreferTheSingleAndThenTheEarlierYear)
{
  int year = 0;
  QString message;
  // A single with a title-only match (40 + 1 + 20) beats an album with the same match (40 + 1 + 5).
  ASSERT_TRUE(ReadMusicBrainzReleaseGroups(R"js({"release-groups":[
      {"title":"Wonderwall (Remix)","primary-type":"Album","first-release-date":"1994"},
      {"title":"Wonderwall (Remix)","primary-type":"SINGLE","first-release-date":"1996-02-01"},
      {"title":"Wonderwall (Remix)","primary-type":"single","first-release-date":""}]})js",
                                           "Wonderwall", "", year, message));
  // SINGLE counts in any case. The single with an empty date gives no year, so 1996 stands, and
  // the album's earlier 1994 loses on type.
  EXPECT_EQ(year, 1996);
  ASSERT_TRUE(ReadMusicBrainzReleaseGroups(R"({"release-groups":[
      {"title":"Wonderwall","primary-type":"EP","first-release-date":"1997"},
      {"title":"Wonderwall","primary-type":"Other","first-release-date":"1993"},
      {"title":"Wonderwall","primary-type":"ep","first-release-date":"1995"}]})",
                                           "Wonderwall", "", year, message));
  // With no single, the EPs beat Other, and of the EPs the earlier 1995 wins. Other's 1993 is not
  // used despite being earlier.
  EXPECT_EQ(year, 1995);
  EXPECT_FALSE(ReadMusicBrainzReleaseGroups(R"({"release-groups":[{"title":"Other"}]})", "Wonderwall", "", year, message));
  EXPECT_EQ(message, "No matching MusicBrainz original release group year was found.");
  // Unlike the recordings reader, an object without the expected list is an unexpected response
  // here.
  EXPECT_FALSE(ReadMusicBrainzReleaseGroups("{}", "Wonderwall", "", year, message));
  EXPECT_EQ(message, "The MusicBrainz release group search returned an unexpected response.");
}

TEST(MetadataReaders, TheChartPageIsReadFromItsSongsSectionOnly)
{
  int position = 0;
  int year = 0;
  QString cover;
  QString message;
  // The base URL turns the card's relative image path into a full address.
  ASSERT_TRUE(ReadOfficialChartsPage(QString::fromUtf8(CHART_PAGE), "Wonderwall", "Oasis", "https://charts.example",
                                     position, year, cover, message));
  EXPECT_EQ(position, 3);
  EXPECT_EQ(year, 1991);
  EXPECT_EQ(cover, "https://charts.example/img/wonderwall.jpg");
  // Another artist's card is not the song; the albums section is not read.
  EXPECT_FALSE(ReadOfficialChartsPage(QString::fromUtf8(CHART_PAGE), "Wonderwall", "Noel Gallagher", "https://charts.example",
                                      position, year, cover, message));
  EXPECT_EQ(message, "No matching Official Charts UK Singles peak was found.");
  // A page with no songs section cannot be read at all, which gives a different message from a
  // section with no matching card.
  EXPECT_FALSE(ReadOfficialChartsPage("<html></html>", "Wonderwall", "", "https://charts.example", position, year, cover, message));
  EXPECT_EQ(message, "The Official Charts search results could not be read.");
}

TEST(MetadataReaders, DiscogsAndITunesHelpers)
{
  QString artist;
  QString track;
  // Splits at the first " - " and trims both parts; later dashes stay in the track.
  SplitDiscogsTitle("  Oasis -  Wonderwall - Live ", artist, track);
  EXPECT_EQ(artist, "Oasis");
  EXPECT_EQ(track, "Wonderwall - Live");
  // With no separator, the whole string is the track.
  SplitDiscogsTitle("Wonderwall", artist, track);
  EXPECT_EQ(artist, "");
  EXPECT_EQ(track, "Wonderwall");

  {
    const TScopedDiscogsToken none(QByteArray{});
    EXPECT_EQ(DiscogsURLWithToken("https://d.example/masters/1"), "https://d.example/masters/1");
  }
  {
    // A token made only of spaces counts as none.
    const TScopedDiscogsToken blank("   ");
    EXPECT_EQ(DiscogsURLWithToken("https://d.example/masters/1"), "https://d.example/masters/1");
  }
  const TScopedDiscogsToken token(" a b&c ");
  // The token is trimmed and percent-encoded, and appended after ? or & depending on whether the
  // URL already has a query.
  EXPECT_EQ(DiscogsURLWithToken("https://d.example/masters/1"), "https://d.example/masters/1?token=a%20b%26c");
  EXPECT_EQ(DiscogsURLWithToken("https://d.example/search?q=x"), "https://d.example/search?q=x&token=a%20b%26c");

  const auto image = [](const char *AJson) { return BestDiscogsImageURL(QJsonDocument::fromJson(AJson).object()); };
  // PRIMARY in any case beats a secondary image listed first.
  EXPECT_EQ(image(R"({"images":[{"type":"secondary","uri":"s"},{"type":"PRIMARY","uri":"p"}]})"), "p");
  // An empty uri falls back to resource_url.
  EXPECT_EQ(image(R"({"images":[{"type":"secondary","uri":"","resource_url":"r"}]})"), "r");
  // With neither field, uri150 is used; an empty list gives an empty string.
  EXPECT_EQ(image(R"({"images":[{"uri150":"u"}]})"), "u");
  EXPECT_EQ(image(R"({"images":[]})"), "");

  int masterID = 0;
  int year = 0;
  QString cover;
  // The first matching result is taken. With no master_id its id 7 is the master id, and an empty
  // cover_image falls back to thumb. The second result, with master_id 9, is not used.
  ASSERT_TRUE(ReadDiscogsSearch(R"({"results":[{"id":7,"title":"Oasis - Wonderwall","year":"1995","cover_image":"",
                                  "thumb":"https://d.example/t.jpg"},{"id":8,"master_id":9,"title":"Oasis - Wonderwall"}]})",
                                "Wonderwall", "Oasis", masterID, year, cover));
  EXPECT_EQ(masterID, 7);
  EXPECT_EQ(year, 1995);
  EXPECT_EQ(cover, "https://d.example/t.jpg");

  // Spaces are trimmed, and only the 100x100 size is raised to 1200x1200; other sizes are left as
  // they are.
  EXPECT_EQ(HighResITunesArtworkURL(" https://i.example/a/100x100bb.jpg "), "https://i.example/a/1200x1200bb.jpg");
  EXPECT_EQ(HighResITunesArtworkURL("https://i.example/a/60x60bb.jpg"), "https://i.example/a/60x60bb.jpg");
}
