#pragma once
// The network side of the Internet track lookup: one HTTP GET with its status rules and
// messages, the escaping of addresses and search terms, the addresses of the services, and
// the Cover Art Archive.
//
// A fetch blocks until the answer is complete or a time-out ends it: callers run it on a
// worker while their window waits. Nothing here keeps state or touches a window. Fetches
// report failures only through their result and message; the few things that raise are
// named below.

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>

namespace tarvo {

inline const QByteArray USER_AGENT = QByteArrayLiteral("TarvoPlayout/1.0 (metadata lookup)");
inline constexpr int HTTP_OK_MIN = 200;
inline constexpr int HTTP_OK_MAX = 299;
inline constexpr int METADATA_CONNECT_TIMEOUT_MS = 15000;
// The longest a service may stay silent, before its answer begins or within it.
inline constexpr int METADATA_READ_TIMEOUT_MS = 30000;

inline const QString FETCH_SESSION_MESSAGE = QStringLiteral("Could not open an internet session.");
inline const QString FETCH_CONNECT_MESSAGE = QStringLiteral("Could not connect to the metadata service.");
inline const QString FETCH_READ_MESSAGE = QStringLiteral("The internet response could not be read.");
inline const QString FETCH_EMPTY_MESSAGE = QStringLiteral("The metadata service returned an empty response.");

// --- Bounds of a lookup ---------------------------------------------------------------------
// One lookup asks up to a few dozen addresses one after the other; it gets one deadline for
// all of them, and the window that waits for it may cancel it.
inline constexpr int METADATA_LOOKUP_DEADLINE_MS = 60000;
inline const QString LOOKUP_CANCELLED_MESSAGE = QStringLiteral("The metadata lookup was cancelled.");
// "The metadata lookup was stopped at its time limit of 60 seconds."
QString LookupDeadlineMessage(int ADeadlineMs);
// "The metadata service did not answer within 30 seconds.": it took the connection and then
// stayed silent.
QString NoAnswerMessage(int ASilenceMs);

// Raised by the waiting window (any thread); read by the lookup's fetches.
class TMetaLookupCancel {
public:
  void Cancel() { FCancelled.store(true); }
  bool Cancelled() const { return FCancelled.load(); }

private:
  std::atomic<bool> FCancelled{false};
};

// While it lives, every fetch made on this thread ends (or is not started) once ACancel
// (may be null) is raised or ADeadlineMs have passed since the scope began, and a service
// may stay silent for ASilenceMs at most. Scopes nest: every cancel flag, the earliest
// deadline and the shortest silence count.
class TMetaLookupLimits {
public:
  TMetaLookupLimits(const TMetaLookupCancel *ACancel, int ADeadlineMs, int ASilenceMs = METADATA_READ_TIMEOUT_MS);
  ~TMetaLookupLimits();
  TMetaLookupLimits(const TMetaLookupLimits &) = delete;
  TMetaLookupLimits &operator=(const TMetaLookupLimits &) = delete;

private:
  friend QString MetaLookupEndMessage();
  friend qint64 MetaLookupRemainingMs();
  friend int MetaLookupSilenceMs();
  const TMetaLookupCancel *FCancel;
  int FDeadlineMs;
  std::chrono::steady_clock::time_point FDeadline;
  int FSilenceMs;
  TMetaLookupLimits *FOuter;
};

// Why the lookup on this thread has to end: LOOKUP_CANCELLED_MESSAGE, the LookupDeadlineMessage
// of the deadline that passed, or empty while it may go on.
QString MetaLookupEndMessage();
// Milliseconds left before this thread's earliest deadline; a large number without one.
qint64 MetaLookupRemainingMs();
// The longest a service may stay silent on this thread, in milliseconds.
int MetaLookupSilenceMs();

// The base addresses (scheme, host, optional port and path; no trailing slash) of the
// services. They come from the main settings file, section "Metadata" (keys MusicBrainzURL,
// CoverArtArchiveURL, WikipediaURL, WikidataURL, OfficialChartsURL, DiscogsURL, ITunesURL);
// a missing key, or a value that is not an http or https address, gives the public service.
struct TMetadataServices {
  QString MusicBrainz = QStringLiteral("https://musicbrainz.org");
  QString CoverArtArchive = QStringLiteral("https://coverartarchive.org");
  QString Wikipedia = QStringLiteral("https://en.wikipedia.org");
  QString Wikidata = QStringLiteral("https://www.wikidata.org");
  QString OfficialCharts = QStringLiteral("https://www.officialcharts.com");
  QString Discogs = QStringLiteral("https://api.discogs.com");
  QString ITunes = QStringLiteral("https://itunes.apple.com");
};
TMetadataServices MetadataServices();
// Scheme, host and port of the chart site, for its site-relative addresses.
QString OfficialChartsOrigin();

// GET AURL and append the body to AStream. False with one of the fetch messages, or with
// "The metadata service returned HTTP <status>." for a status outside 200..299, or with the
// NoAnswerMessage when the service stayed silent, or with the empty-response message when no
// byte arrived, or with the message of this thread's lookup limits when they end it.
// AContentType is the lower-cased content type.
bool FetchURLToStream(const QString &AURL, QByteArray &AStream, QString &AContentType, QString &AMessage);
// The body's bytes unchanged (UTF-8 for every service here).
bool FetchURLText(const QString &AURL, QByteArray &AText, QString &AMessage);
// Stores the body in AFileName (folders created, an existing file replaced only once the new
// one is complete). False with the fetch's message; a file that cannot be written raises
// ETarvoError.
bool DownloadURLToFile(const QString &AURL, const QString &AFileName, QString &AMessage);

// RFC 3986 unreserved: A-Z a-z 0-9 - . _ ~
bool URLSafeByte(char ACh);
// Every byte of the UTF-8 text that is not safe becomes %XX (upper-case hex): "a b&c" ->
// "a%20b%26c", "é" -> "%C3%A9".
QString UrlEncode(const QString &AValue);
// A term for a Lucene search query: trimmed, double quotes and backslashes made blanks.
QString LuceneText(const QString &AValue);

// The front image's large thumbnail (else 500, else small, else the image itself) of a
// Cover Art Archive release document; the first image when none is marked front. Only an
// http or https address counts. A text that is not JSON raises ETarvoError.
bool BestCoverURLFromCAAJSON(const QByteArray &AJSON, QString &ACoverURL);
// Asks the Cover Art Archive for a MusicBrainz release id (a UUID; anything else is not
// requested). False when the fetch fails or the answer cannot be read; never raises.
bool TryFindCoverForRelease(const QString &AReleaseID, QString &ACoverURL);
// A MusicBrainz id: 8-4-4-4-12 hexadecimal digits.
bool IsMusicBrainzID(const QString &AValue);

// Where downloaded covers go: the application's media folder.
QString MediaFolder();

} // namespace tarvo
