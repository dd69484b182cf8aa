// labels: unit asan
#include "TestEnv.h"
#include "uErrors.h"
#include "uMetadataFetch.h"
#include "uMetadataMatching.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {
QJsonObject Json(const char *AText) { return QJsonDocument::fromJson(AText).object(); }
} // namespace

// Both year readers get the same inputs. Per the table, a date text takes only its first four
// characters after trimming, so "11985" gives 1198 and "+1985-…" gives 0. A Wikidata time finds a
// year anywhere, skipping 1799 in "in 1799 and 1801" to give 1801 and refusing 2150, which a date
// text still accepts.
TEST(MetadataYears, DatesWikidataTimesAndFreeTextGiveTheirYears)
{
  const struct {
    const char *Text;
    int Date;     // YearFromDateText
    int Wikidata; // YearFromWikidataTime
  } cases[] = {
      {"0999-01-01", 0, 0},        {"2001", 2001, 2001},     {"199", 0, 0},         {"  1985-06-17 ", 1985, 1985},
      {"+1985-06-17T00:00:00Z", 0, 1985}, {"abcd-01", 0, 0}, {"in 1799 and 1801", 0, 1801}, {"2150", 2150, 0},
      {"11985", 1198, 1985},       {"", 0, 0},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(YearFromDateText(c.Text), c.Date) << c.Text;
    EXPECT_EQ(YearFromWikidataTime(c.Text), c.Wikidata) << c.Text;
  }

  // After "released" within 240 characters, else the first year anywhere.
  EXPECT_EQ(ExtractReleaseYearFromText("Recorded in 1964, the song was Released in 1965 as a single."), 1965);
  // "release" without the d also counts here, since 1971 wins over the earlier 1970.
  EXPECT_EQ(ExtractReleaseYearFromText("Written 1970. A release followed in 1971."), 1971);
  // The 240 filler characters push 1975 out of the window after "released", so the fallback picks
  // the first year in the text, 1970.
  const QString far = "Written in 1970. It was released " + QString(240, 'x') + " in 1975.";
  EXPECT_EQ(ExtractReleaseYearFromText(far), 1970);
  EXPECT_EQ(ExtractReleaseYearFromText("No year at all"), 0);

  // The target stays unless it is unset (0 or -1) or the source is earlier. 1799 and 2101 are
  // never taken: 1990 with 1799 stays 1990, and 0 with 2101 stays 0.
  const struct {
    int Target, Source, Result;
  } earlier[] = {{0, 1990, 1990}, {1995, 1990, 1990}, {1985, 1990, 1985}, {1990, 1799, 1990},
                 {0, 2101, 0},    {-1, 1800, 1800},   {2000, 2100, 2000}};
  for (const auto &c : earlier) {
    int target = c.Target;
    UseEarlierReleaseYear(target, c.Source);
    EXPECT_EQ(target, c.Result) << c.Target << " " << c.Source;
  }
}

TEST(MetadataEscaping, AddressesEscapeEveryUnsafeByteAndLuceneTermsLoseQuotes)
{
  // Only letters, digits and -_.~ pass through; everything else is escaped byte by byte in UTF-8,
  // so é becomes %C3%A9.
  EXPECT_EQ(UrlEncode("a b&c"), "a%20b%26c");
  EXPECT_EQ(UrlEncode("A-z_0.9~"), "A-z_0.9~");
  EXPECT_EQ(UrlEncode("é/?+"), "%C3%A9%2F%3F%2B");
  // Quotes and the backslash each turn into a space and the inner spaces are kept, only the ends
  // are trimmed, which leaves two spaces before "hi" and four before "now".
  EXPECT_EQ(LuceneText("  say \"hi\" \\ now "), "say  hi    now");
}

TEST(MetadataJson, AccessorsConvertLikeAReaderAndANullIsAbsent)
{
  const QJsonObject o = Json(R"({"s":"text","n":1991,"f":1.5,"ns":" 1992 ","b":true,"o":{"x":1},"z":null})");
  EXPECT_EQ(JSONString(o, "s"), "text");
  // Numbers and booleans are rendered as text rather than treated as missing.
  EXPECT_EQ(JSONString(o, "n"), "1991");
  EXPECT_EQ(JSONString(o, "b"), "true");
  EXPECT_EQ(JSONString(o, "missing"), "");
  EXPECT_EQ(JSONString(std::nullopt, "s"), "");
  EXPECT_EQ(JSONInt(o, "n"), 1991);
  // A numeric string is trimmed and read, but a fractional number such as 1.5 gives 0, like plain
  // text.
  EXPECT_EQ(JSONInt(o, "ns"), 1992);
  EXPECT_EQ(JSONInt(o, "f"), 0);
  EXPECT_EQ(JSONInt(o, "s"), 0);
  EXPECT_TRUE(JSONBool(o, "b"));
  EXPECT_FALSE(JSONBool(o, "s"));
  EXPECT_TRUE(JSONObj(o, "o").has_value());
  EXPECT_FALSE(JSONObj(o, "s").has_value());
  EXPECT_FALSE(JSONObj(o, "z").has_value());
  // The services write null for "not known": it reads as a missing member.
  EXPECT_EQ(JSONString(o, "z"), "");
  EXPECT_EQ(JSONInt(o, "z"), 0);
  EXPECT_FALSE(JSONBool(o, "z"));

  // Names without their join phrases; elements that are not objects or have no name skipped.
  EXPECT_EQ(MusicBrainzArtistCreditText(Json(R"({"artist-credit":[{"name":"Queen","joinphrase":" & "},"x",{"name":""},
                                                 {"name":"David Bowie"}]})")),
            "Queen David Bowie");
  // A credit that is a string rather than an array yields empty text.
  EXPECT_EQ(MusicBrainzArtistCreditText(Json(R"({"artist-credit":"Queen"})")), "");
  EXPECT_FALSE(ParseJSONObject("[1]").has_value());
  EXPECT_FALSE(ParseJSONObject("<html>").has_value());
}

TEST(MetadataHtml, TheToolkitReadsTagsEntitiesAndAttributes)
{
  // Positions are 1-based and the search starts at the given offset: from 3 in "abcb" the next "b"
  // is at 4. Past the end, or with an empty needle, the result is 0.
  EXPECT_EQ(PosFrom("b", "abcb", 0), 2);
  EXPECT_EQ(PosFrom("b", "abcb", 3), 4);
  EXPECT_EQ(PosFrom("b", "abcb", 5), 0);
  EXPECT_EQ(PosFrom("", "abcb", 1), 0);
  EXPECT_EQ(CollapseWhitespace(" \t a \r\n\n b  "), "a b");
  // &AMP; decodes regardless of case, and "&amp;quot;" ends as a plain quote. &lt; is left as it
  // stands and &ndash; becomes a hyphen.
  EXPECT_EQ(DecodeHTMLText("Tom &AMP; Jerry &amp;quot;x&quot; &#39;y&apos; &ndash; &lt;"), "Tom & Jerry \"x\" 'y' - &lt;");
  // The <br/> between "Hello" and "world" leaves a single space, and the &amp; is decoded after
  // the tags are removed.
  EXPECT_EQ(StripHTMLTags("<p>Hello<br/>world</p> &amp; <b>more</b>"), "Hello world & more");
  // The name is matched without regard to case, and it is found inside "data-src" before the real
  // src, so the first "/a.jpg" is returned.
  EXPECT_EQ(ExtractHTMLAttribute(R"(<img data-src="/a.jpg" src="/b.jpg">)", "SRC"), "/a.jpg");
  EXPECT_EQ(ExtractHTMLAttribute(R"(<a title="A &amp; B">)", "title"), "A & B");
  EXPECT_EQ(ExtractHTMLAttribute(R"(<a title="">)", "title"), "");
  // A value whose closing quote never comes gives empty text.
  EXPECT_EQ(ExtractHTMLAttribute(R"(<a title="open)", "title"), "");

  const QString card = R"(<div class="chart-item"><a class="chart-name-link" href="/x"><span>Wonderwall</span> </a>
      <a class="Chart-Artist" href="/y">Oasis &amp; Co</a><li>Peak: <strong>12</strong></li>
      <time datetime="1995-11-11">11 Nov</time><img alt="" class="chart-image-large" src="/img/w.jpg"></div>)";
  // "chart-name" finds the "chart-name-link" anchor, whose inner span is stripped and trimmed.
  // "Chart-Artist" matches in any case and its entity is decoded.
  EXPECT_EQ(ExtractChartCardField(card, "chart-name"), "Wonderwall");
  EXPECT_EQ(ExtractChartCardField(card, "chart-artist"), "Oasis & Co");
  EXPECT_EQ(ExtractChartCardField(card, "chart-title"), "");
  // The peak is the number inside the strong after "Peak:"; text that is not a number gives 0.
  EXPECT_EQ(ExtractPeakFromChartCard(card), 12);
  EXPECT_EQ(ExtractPeakFromChartCard("<li>Peak: none</li>"), 0);
  EXPECT_EQ(ExtractYearFromChartCardDate(card), 1995);
  // The large or small image's src is made absolute: a root path is joined to the base, and a path
  // starting with // gets https:.
  EXPECT_EQ(ExtractCoverURLFromChartCard(card, "https://charts.example"), "https://charts.example/img/w.jpg");
  EXPECT_EQ(ExtractCoverURLFromChartCard(R"(<img class="chart-image-small" src="//cdn.example/s.jpg">)", "x"),
            "https://cdn.example/s.jpg");

  const struct {
    const char *In, *Out;
  } absolute[] = {{"", ""},
                  {"  /img/a.jpg ", "https://charts.example/img/a.jpg"},
                  {"//cdn.example/a.jpg", "https://cdn.example/a.jpg"},
                  {"https://cdn.example/images/FALLBACK/none.png", ""},
                  {"https://cdn.example/a.jpg", "https://cdn.example/a.jpg"}};
  // Each address is trimmed and made absolute in the same way. An address holding the FALLBACK
  // image path counts as no cover, and full addresses pass unchanged.
  for (const auto &c : absolute)
    EXPECT_EQ(AbsoluteOfficialChartsURL(c.In, "https://charts.example"), QString::fromUtf8(c.Out)) << c.In;
}

TEST(MetadataMatching, TextsAreNormalisedAndTokensComparedWhole)
{
  const struct {
    const char *In, *Out;
  } normal[] = {{"Guns N' Roses", "guns n roses"}, {"Simon & Garfunkel", "simon and garfunkel"}, {"AC/DC", "ac dc"},
                {"Beyoncé", "beyonc"},             {"  The &amp; End!! ", "the and end"},          {"", ""}};
  // Text is lowercased, & and &amp; become "and", the apostrophe vanishes, other punctuation
  // splits words, é is dropped, and spaces are collapsed and trimmed.
  for (const auto &c : normal)
    EXPECT_EQ(NormalizeChartMatchText(QString::fromUtf8(c.In)), QString::fromUtf8(c.Out)) << c.In;

  EXPECT_TRUE(IsIgnoredMatchToken(""));
  EXPECT_TRUE(IsIgnoredMatchToken("feat"));
  EXPECT_FALSE(IsIgnoredMatchToken("The"));
  EXPECT_TRUE(ContainsWholeToken("beatles for sale", "for"));
  EXPECT_FALSE(ContainsWholeToken("beatles for sale", "sal"));
  // "the a" has no significant token, so it never matches. "the beatles" matches "beatles for
  // sale" because "the" is not required there.
  EXPECT_FALSE(ContainsAllSignificantTokens("the a", "the a"));
  EXPECT_TRUE(ContainsAllSignificantTokens("the beatles", "beatles for sale"));
  EXPECT_FALSE(ContainsAllSignificantTokens("the beatles story", "beatles for sale"));

  // Every significant token of the wanted artist must appear in the found one, so a duet credit
  // satisfies "Queen" but not the reverse. An empty wanted artist accepts anyone; an empty found
  // artist accepts no one.
  EXPECT_TRUE(ArtistMatchesStrict("Queen", "Queen & David Bowie"));
  EXPECT_FALSE(ArtistMatchesStrict("Queen & David Bowie", "Queen"));
  EXPECT_TRUE(ArtistMatchesStrict("", "anyone"));
  EXPECT_FALSE(ArtistMatchesStrict("Queen", ""));
}

TEST(MetadataMatching, PagesAndCardsAreScoredByTitleThenArtist)
{
  EXPECT_EQ(WikipediaPageScore("Yesterday", "The Beatles", "Yesterday (Beatles song)",
                               "\"Yesterday\" is a song by the English rock band the Beatles"),
            150);
  const struct {
    const char *Title, *Artist, *Page, *Snippet;
    int Score;
  } pages[] = {
      {"Yesterday", "", "Yesterday", "", 111},
      {"Yesterday", "The Beatles", "Yesterday", "a single by the Beatles", 180},
      {"Yesterday", "", "Help", "the song Yesterday", 46},
      {"Yesterday", "Oasis", "Yesterday (Beatles song)", "", -1},
      {"Yesterday", "", "Today", "nothing", -1},
      {"", "", "Yesterday", "", -1},
  };
  // A score of -1 rejects the page. A title found only in the snippet still scores 46. A named
  // artist that the page contradicts ("Oasis" against "Beatles song") rejects it.
  for (const auto &c : pages)
    EXPECT_EQ(WikipediaPageScore(c.Title, c.Artist, c.Page, c.Snippet), c.Score) << c.Title << " / " << c.Page;

  const struct {
    const char *Title, *Artist, *CardTitle, *CardArtist;
    int Score;
  } cards[] = {
      {"Hello", "Adele", "Hello Again", "Adele", -1},
      {"Wonderwall", "Oasis", "Wonderwall (Remastered)", "Oasis", 120},
      {"Wonderwall", "", "Wonderwall", "Oasis", 101},
      {"Wonderwall", "Oasis", "WONDERWALL", "Oasis", 180},
      {"Under Pressure", "Queen", "Under Pressure", "Queen & David Bowie", 135},
      {"Under Pressure", "Queen & David Bowie", "Under Pressure", "Queen", -1},
      {"Wonderwall", "Oasis", "Wonderwall", "Mike Flowers Pops", -1},
      {"Wonderwall", "Oasis", "", "Oasis", -1},
  };
  // Extra words in the card title reject it ("Hello Again"), yet a bracketed suffix such as
  // "(Remastered)" still scores 120. Case is ignored, and a different artist rejects the card.
  for (const auto &c : cards)
    EXPECT_EQ(OfficialChartsCardScore(c.Title, c.Artist, c.CardTitle, c.CardArtist), c.Score)
        << c.Title << " / " << c.CardTitle << " / " << c.CardArtist;
}

TEST(MetadataCoverArt, TheFrontImagesLargestThumbnailIsChosenAndOnlyWebAddressesCount)
{
  QString url;
  // The front image is preferred over earlier ones. Its empty "large" thumbnail is passed over for
  // the "500" one.
  EXPECT_TRUE(BestCoverURLFromCAAJSON(R"({"images":[{"front":false,"image":"http://caa.example/back.jpg"},
      {"front":true,"image":"http://caa.example/front.jpg","thumbnails":{"large":"","500":"http://caa.example/f-500.jpg"}}]})",
                                      url));
  EXPECT_EQ(url, "http://caa.example/f-500.jpg");
  // Entries that are not objects are skipped. With no thumbnails the image itself is used, and
  // with no image a thumbnail.
  EXPECT_TRUE(BestCoverURLFromCAAJSON(R"({"images":[1,{"image":"https://caa.example/first.jpg","thumbnails":{}}]})", url));
  EXPECT_EQ(url, "https://caa.example/first.jpg");
  EXPECT_TRUE(BestCoverURLFromCAAJSON(R"({"images":[{"thumbnails":{"small":"https://caa.example/s.jpg"}}]})", url));
  EXPECT_EQ(url, "https://caa.example/s.jpg");
  for (const char *answer : {R"({"images":[]})", R"({"images":{}})", "[]",
                             R"js({"images":[{"image":"javascript:alert(1)"}]})js", R"({"images":[{"image":"file:///etc/passwd"}]})"}) {
    // Empty or wrongly shaped lists, and addresses that are not http or https, return false and
    // leave the url cleared.
    EXPECT_FALSE(BestCoverURLFromCAAJSON(answer, url)) << answer;
    EXPECT_EQ(url, "") << answer;
  }
  // A body that is not JSON throws instead of returning false.
  EXPECT_THROW(BestCoverURLFromCAAJSON("<html>404</html>", url), ETarvoError);
  // Null members read as absent, so the image address is still taken.
  EXPECT_TRUE(BestCoverURLFromCAAJSON(R"({"images":[{"front":null,"image":"https://caa.example/n.jpg","thumbnails":null}]})", url));
  EXPECT_EQ(url, "https://caa.example/n.jpg");
}
