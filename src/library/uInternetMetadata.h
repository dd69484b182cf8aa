#pragma once
// The Internet track lookup: given a song's title and artist, six public web services are
// asked one after the other and their answers merged into one record: the earliest release
// year, the UK singles chart peak (chart site only) and the first cover address found, in a
// fixed order of services. A found cover can then be stored in the media folder.
//
// A lookup is synchronous and touches no window, so its caller runs it on a worker while
// its window waits. Lookups never raise: each source turns its own failures into a message.
//
// Each source is a fetch followed by a reader of the answer; the readers are separate so
// that any answer can be checked (and fuzzed) without a network.

#include "uMetadataMatching.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace tarvo {

struct TInternetTrackMeta {
  bool Found = false;
  int ReleaseYear = 0;     // 0 = none
  int UKChartPosition = 0; // 0 = none
  QString CoverURL;        // absolute http(s) address; empty = none
  QString Source;          // the services that contributed, joined by " / "
};

inline const QString SOURCE_MUSICBRAINZ = QStringLiteral("MusicBrainz / Cover Art Archive");
inline const QString SOURCE_RELEASE_GROUP = QStringLiteral("MusicBrainz Release Group");
inline const QString SOURCE_WIKIPEDIA = QStringLiteral("Wikipedia / Wikidata");
inline const QString SOURCE_OFFICIAL_CHARTS = QStringLiteral("Official Charts");
inline const QString SOURCE_DISCOGS = QStringLiteral("Discogs");
inline const QString SOURCE_ITUNES = QStringLiteral("iTunes Search API");

// Adds a service name once, after " / ".
void AddMetaSource(QString &ASource, const QString &ANewSource);

// The merge. True exactly when something was found; otherwise AMessage holds the failing
// sources' messages, one per line (CR LF), in the order asked.
bool FetchInternetTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta,
                                QString &AMessage);
// Stores the cover as "covers/<cart>.jpg" under the media folder; ARelativeCoverPath is that
// path on success. Never raises: a file that cannot be written is a failure with its message.
bool DownloadInternetCoverForCart(const QString &ACoverURL, int ACartID, QString &ARelativeCoverPath, QString &AMessage);
// The same into any file (folders made; the file replaced only once the new one is complete).
bool DownloadInternetCoverToFile(const QString &ACoverURL, const QString &AFileName, QString &AMessage);
// "covers/<cart>.jpg": where a cart's downloaded cover lives, relative to the media folder.
QString CartCoverRelativePath(int ACartID);
inline const QString CART_NUMBER_NEEDED_FOR_COVER = QStringLiteral("A cart number is needed before downloading cover art.");

// The sources.
bool FetchMusicBrainzTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta,
                                   QString &AMessage);
bool FetchMusicBrainzReleaseGroupYear(const QString &ATitle, const QString &AArtist, int &AYear, QString &AMessage);
bool FetchWikipediaReleaseYear(const QString &ATitle, const QString &AArtist, int &AYear, QString &AMessage);
bool FetchWikidataReleaseYear(const QString &AQID, int &AYear, QString &AMessage);
bool FetchOfficialChartsTrackMetadata(const QString &ATitle, const QString &AArtist, int &APosition,
                                      int &AFirstChartYear, QString &ACoverURL, QString &AMessage);
bool FetchDiscogsTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta,
                               QString &AMessage);
bool FetchITunesTrackMetadata(const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta,
                              QString &AMessage);

// Discogs and iTunes helpers.
void SplitDiscogsTitle(const QString &ADiscogsTitle, QString &AArtist, QString &ATrack);
// Adds DISCOGS_TOKEN (trimmed, escaped) as the "token" query parameter when it is set.
QString DiscogsURLWithToken(const QString &AURL);
QString BestDiscogsImageURL(const TJsonObjectOpt &AObject);
bool TryFetchDiscogsMasterMeta(int AMasterID, int &AYear, QString &ACoverURL);
QString HighResITunesArtworkURL(const QString &AURL);

// --- Readers of the answers (no network but the cover look-up given) --------------------
// A reader refuses an answer without the levels it needs; a null member reads as a missing
// one. None raises on any answer.
using TReleaseCoverLookup = std::function<bool(const QString &AReleaseID, QString &ACoverURL)>;
bool ReadMusicBrainzRecordings(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist,
                               const TReleaseCoverLookup &ACoverLookup, TInternetTrackMeta &AMeta, QString &AMessage);
bool ReadMusicBrainzReleaseGroups(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist, int &AYear,
                                  QString &AMessage);
// The page id of the best search hit, 0 when none matched; false when the answer lacks its
// levels.
bool ReadWikipediaSearch(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist, int &APageID);
// The page's extract and Wikidata item id; false when a level is missing.
bool ReadWikipediaPage(const QByteArray &AAnswer, int APageID, QString &AExtract, QString &AItemID);
// The earliest P577 year of the item (0 when it has none); false when the answer has no
// entity for the item.
bool ReadWikidataEntity(const QByteArray &AAnswer, const QString &AItemID, int &AYear);
// AOrigin makes the page's site-relative image addresses absolute.
bool ReadOfficialChartsPage(const QString &APage, const QString &ATitle, const QString &AArtist, const QString &AOrigin,
                            int &APosition, int &AFirstChartYear, QString &ACoverURL, QString &AMessage);
// The best search result's master id, year and cover; false when the answer lacks its levels.
bool ReadDiscogsSearch(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist, int &AMasterID,
                       int &AYear, QString &ACoverURL);
bool ReadITunesSearch(const QByteArray &AAnswer, const QString &ATitle, const QString &AArtist,
                      TInternetTrackMeta &AMeta, QString &AMessage);

// A Wikidata item id: "Q" and digits.
bool IsWikidataItemID(const QString &AValue);

} // namespace tarvo
