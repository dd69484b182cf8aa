// The readers of the web services' JSON answers, and the cloud portal's reply, on arbitrary
// bytes. A reader may refuse an answer; only the cover document's reader may raise, and only
// ETarvoError (a text that is not JSON). Anything else (a crash, an exception from another
// reader, an address that is not http or https) is a fault.

#include "FuzzSeeds.h"
#include "uCloudClient.h"
#include "uErrors.h"
#include "uHttpClient.h"
#include "uInternetMetadata.h"
#include "uMetadataFetch.h"

#include <cstdlib>

using namespace tarvo;

// Each seed follows the shape of one reader's answer. The last one has nulls, values of the wrong
// type and a number too large for a double, so mutation also starts from malformed values.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  tarvo::fuzz::WriteFuzzSeeds({
      R"js({"recordings":[{"title":"Wonderwall","artist-credit":[{"name":"Oasis"}],"first-release-date":"1995",
          "releases":[{"id":"11111111-2222-3333-4444-555555555555","date":"1994-01-01"}]}]})js",
      R"js({"release-groups":[{"title":"Wonderwall","primary-type":"Single","first-release-date":"1995-10-30"}]})js",
      R"js({"query":{"search":[{"title":"Wonderwall (Oasis song)","pageid":1234,"snippet":"a <b>song</b> by Oasis"}],
          "pages":{"1234":{"extract":"released in 1995","pageprops":{"wikibase_item":"Q1"}}}}})js",
      R"js({"entities":{"Q1":{"claims":{"P577":[{"mainsnak":{"datavalue":{"value":{"time":"+1995-10-30T00:00:00Z"}}}}]}}}})js",
      R"js({"results":[{"title":"Oasis - Wonderwall","master_id":5,"year":"1995","cover_image":"https://d/x.jpg",
          "kind":"song","trackName":"Wonderwall","artistName":"Oasis","artworkUrl100":"https://i/100x100bb.jpg"}],
          "images":[{"type":"primary","uri":"https://d/p.jpg"}]})js",
      R"js({"images":[{"front":true,"thumbnails":{"large":"http://caa/l.jpg"}}],"ok":true,"message":null,"api_token":7})js",
      R"js({"results":[{"title":null}],"recordings":[null,1,{"title":1e400}]})js",
  });
  return 0;
}

namespace {

// An empty address means no cover was found. Any other text must pass IsWebAddress, or the run
// aborts and libFuzzer keeps the input as a crash.
void RequireWebOrEmpty(const QString &AURL)
{
  if (!AURL.isEmpty() && !IsWebAddress(AURL))
    std::abort();
}

// Runs one reader; nothing may come out of it.
template <typename F> void Read(F AReader)
{
  // Turning any exception into an abort makes libFuzzer report a reader that raises the same way
  // as one that crashes.
  try {
    AReader();
  } catch (...) {
    std::abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *AData, std::size_t ASize)
{
  const QByteArray answer(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
  const QString title = QStringLiteral("Wonderwall");
  const QString artist = QStringLiteral("Oasis");
  // Several readers share and overwrite this message; its text is never checked.
  QString message;

  Read([&] {
    TInternetTrackMeta meta;
    // The cover lookup always answers "none" without doing any work. The only check left on the
    // recordings reader is that its result matches meta.Found.
    const TReleaseCoverLookup noCovers = [](const QString &, QString &ACover) {
      ACover.clear();
      return false;
    };
    if (ReadMusicBrainzRecordings(answer, title, artist, noCovers, meta, message) != meta.Found)
      std::abort();
  });
  Read([&] {
    int year = 0;
    // An accepted release group must come with a positive year.
    if (ReadMusicBrainzReleaseGroups(answer, title, artist, year, message) && year <= 0)
      std::abort();
  });
  Read([&] {
    int pageID = 0;
    ReadWikipediaSearch(answer, title, artist, pageID);
    QString extract;
    QString item;
    // Id 1234 matches the seed's page, so mutated seeds still reach the extract reading. The
    // second call uses whatever id the search left, which is 0 if the search never set it.
    ReadWikipediaPage(answer, 1234, extract, item);
    ReadWikipediaPage(answer, pageID, extract, item);
  });
  Read([&] {
    // Success with year 0 is allowed; any other year must lie in the release-year range.
    int year = 0;
    if (ReadWikidataEntity(answer, QStringLiteral("Q1"), year) && year != 0 &&
        (year < MIN_RELEASE_YEAR || year > MAX_RELEASE_YEAR))
      std::abort();
  });
  Read([&] {
    int masterID = 0;
    int year = 0;
    QString cover;
    ReadDiscogsSearch(answer, title, artist, masterID, year, cover);
    RequireWebOrEmpty(cover);
    // The image choice is discarded; it only has to return without crashing.
    BestDiscogsImageURL(ParseJSONObject(answer));
  });
  Read([&] {
    TInternetTrackMeta meta;
    ReadITunesSearch(answer, title, artist, meta, message);
    RequireWebOrEmpty(meta.CoverURL);
  });
  // This call is not wrapped in Read, because ETarvoError is allowed here. Any other exception is
  // left uncaught and ends in std::terminate.
  try {
    QString cover;
    // True with an empty cover, or false with a cover, both abort.
    if (BestCoverURLFromCAAJSON(answer, cover) == cover.isEmpty())
      std::abort();
    RequireWebOrEmpty(cover);
  } catch (const ETarvoError &) {
  }

  // The parse result must agree with result.OK.
  TCloudResult result;
  if (ParseCloudResponse(answer, QStringLiteral("fallback"), result) != result.OK)
    std::abort();
  return 0;
}
