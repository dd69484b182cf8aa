/*
 * Fetches metadata over HTTP within limits that scopes set up. Each TMetaLookupLimits makes itself
 * the innermost link of a per-thread chain, and the free functions read the whole chain for the
 * tightest read time-out, the time left until the earliest deadline, and whether a cancel or a
 * passed deadline ends the lookup. FetchURLToStream applies those limits to one request and turns
 * any failure into a sentence for the user; FetchURLText and DownloadURLToFile build on it.
 * Service addresses come from the settings file, falling back to built-in defaults. The remaining
 * helpers encode query text, check MusicBrainz ids and pick a cover address from a Cover Art
 * Archive answer.
 */
#include "uMetadataFetch.h"

#include "uAppPaths.h"
#include "uErrors.h"
#include "uHttpClient.h"
#include "uIniFile.h"
#include "uMetadataMatching.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>
#include <algorithm>
#include <limits>

namespace tarvo {

namespace {

// Per thread, so each worker sees only its own scopes; scopes must end in the reverse order they
// began, because each destructor restores the outer one.
thread_local TMetaLookupLimits *GInnermostLimits = nullptr;
// Milliseconds a request's own time-out runs past the lookup's deadline (more than the cancel
// question's period of 50 ms).
constexpr qint64 DEADLINE_BACKSTOP_MS = 100;

QString ServiceAddress(const TIniFile &AIni, const QString &AKey, const QString &ADefault)
{
  // Trailing slashes are cut so a path starting with "/" can be appended; an empty or non-web
  // value keeps the default.
  QString value = TrimText(AIni.ReadString(QStringLiteral("Metadata"), AKey, QString()));
  while (value.endsWith(QLatin1Char('/')))
    value.chop(1);
  return IsWebAddress(value) ? value : ADefault;
}

// "60 seconds", "1 second", "0.3 seconds".
QString SecondsText(int AMilliseconds)
{
  // Whole seconds print as integers, others with up to three significant digits: 300 gives "0.3
  // seconds" and 1500 gives "1.5 seconds".
  const QString number = AMilliseconds % 1000 == 0 ? QString::number(AMilliseconds / 1000)
                                                   : QString::number(AMilliseconds / 1000.0, 'g', 3);
  // Only exactly 1000 ms takes the singular.
  return number + (AMilliseconds == 1000 ? QStringLiteral(" second") : QStringLiteral(" seconds"));
}

} // namespace

QString LookupDeadlineMessage(int ADeadlineMs)
{
  return QStringLiteral("The metadata lookup was stopped at its time limit of ") + SecondsText(ADeadlineMs) +
         QLatin1Char('.');
}

QString NoAnswerMessage(int ASilenceMs)
{
  return QStringLiteral("The metadata service did not answer within ") + SecondsText(ASilenceMs) + QLatin1Char('.');
}

// The deadline is fixed at construction on the steady clock, so changes to the wall clock do not
// move it.
TMetaLookupLimits::TMetaLookupLimits(const TMetaLookupCancel *ACancel, int ADeadlineMs, int ASilenceMs)
    : FCancel(ACancel), FDeadlineMs(ADeadlineMs),
      FDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ADeadlineMs)), FSilenceMs(ASilenceMs),
      FOuter(GInnermostLimits)
{
  GInnermostLimits = this;
}

TMetaLookupLimits::~TMetaLookupLimits() { GInnermostLimits = FOuter; }

QString MetaLookupEndMessage()
{
  // A cancel in any enclosing scope wins over every deadline.
  for (const TMetaLookupLimits *limits = GInnermostLimits; limits != nullptr; limits = limits->FOuter)
    if (limits->FCancel != nullptr && limits->FCancel->Cancelled())
      return LOOKUP_CANCELLED_MESSAGE;
  // The scope whose deadline passed first names its limit. Counted in whole milliseconds, as
  // the fetches' time-outs are: one ended by the deadline finds it passed.
  const TMetaLookupLimits *ended = nullptr;
  const auto now = std::chrono::steady_clock::now();
  for (const TMetaLookupLimits *limits = GInnermostLimits; limits != nullptr; limits = limits->FOuter)
    if (std::chrono::duration_cast<std::chrono::milliseconds>(limits->FDeadline - now).count() <= 0 &&
        (ended == nullptr || limits->FDeadline < ended->FDeadline))
      ended = limits;
  return ended != nullptr ? LookupDeadlineMessage(ended->FDeadlineMs) : QString();
}

int MetaLookupSilenceMs()
{
  // The tightest silence of all scopes, never above METADATA_READ_TIMEOUT_MS; with no scope that
  // default applies.
  int silence = METADATA_READ_TIMEOUT_MS;
  for (const TMetaLookupLimits *limits = GInnermostLimits; limits != nullptr; limits = limits->FOuter)
    silence = std::min(silence, limits->FSilenceMs);
  return silence;
}

qint64 MetaLookupRemainingMs()
{
  // With no scope the largest qint64 comes back; a passed deadline gives zero or less.
  qint64 remaining = std::numeric_limits<qint64>::max();
  const auto now = std::chrono::steady_clock::now();
  for (const TMetaLookupLimits *limits = GInnermostLimits; limits != nullptr; limits = limits->FOuter)
    remaining = std::min<qint64>(
        remaining, std::chrono::duration_cast<std::chrono::milliseconds>(limits->FDeadline - now).count());
  return remaining;
}

TMetadataServices MetadataServices()
{
  const TIniFile ini(AppSettingsFileName());
  TMetadataServices services;
  // Each address may be overridden in the Metadata section of the settings.
  services.MusicBrainz = ServiceAddress(ini, QStringLiteral("MusicBrainzURL"), services.MusicBrainz);
  services.CoverArtArchive = ServiceAddress(ini, QStringLiteral("CoverArtArchiveURL"), services.CoverArtArchive);
  services.Wikipedia = ServiceAddress(ini, QStringLiteral("WikipediaURL"), services.Wikipedia);
  services.Wikidata = ServiceAddress(ini, QStringLiteral("WikidataURL"), services.Wikidata);
  services.OfficialCharts = ServiceAddress(ini, QStringLiteral("OfficialChartsURL"), services.OfficialCharts);
  services.Discogs = ServiceAddress(ini, QStringLiteral("DiscogsURL"), services.Discogs);
  services.ITunes = ServiceAddress(ini, QStringLiteral("ITunesURL"), services.ITunes);
  return services;
}

QString OfficialChartsOrigin()
{
  const QUrl base(MetadataServices().OfficialCharts);
  return base.toString(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                       QUrl::StripTrailingSlash);
}

bool FetchURLToStream(const QString &AURL, QByteArray &AStream, QString &AContentType, QString &AMessage)
{
  AContentType.clear();
  // A lookup that is already cancelled or past its deadline makes no request.
  AMessage = MetaLookupEndMessage();
  if (!AMessage.isEmpty())
    return false;
  THttpRequest request;
  request.URL = AURL;
  request.UserAgent = USER_AGENT;
  request.ConnectTimeoutMs = METADATA_CONNECT_TIMEOUT_MS;
  request.ReadTimeoutMs = MetaLookupSilenceMs();
  // The deadline ends the request through the cancel question; the time-out only backs it up,
  // a little later, so that a request ended at the deadline always finds it passed. Never 0,
  // which would mean no limit at all.
  const qint64 remaining = std::min<qint64>(MetaLookupRemainingMs(), request.TotalTimeoutMs); // no overflow below
  // With 2000 ms left this gives 2100, capped by the request's own total; a deadline 500 ms past
  // gives -400, which is raised to 1.
  request.TotalTimeoutMs =
      static_cast<int>(std::clamp<qint64>(remaining + DEADLINE_BACKSTOP_MS, 1, request.TotalTimeoutMs));
  request.NoCache = true;
  // Asked during the transfer; it checks cancel and deadlines again each time.
  request.Cancelled = [] { return !MetaLookupEndMessage().isEmpty(); };
  THttpResponse response;
  if (!HttpPerform(request, response)) {
    // A failure caused by cancel or the deadline reports that, rather than the transport error.
    AMessage = MetaLookupEndMessage();
    if (!AMessage.isEmpty())
      return false;
    switch (response.Failure) {
    case hfSession:
      AMessage = FETCH_SESSION_MESSAGE;
      break;
    case hfRead:
      AMessage = FETCH_READ_MESSAGE;
      break;
    case hfNoAnswer:
      // Names the silence limit this request actually used.
      AMessage = NoAnswerMessage(request.ReadTimeoutMs);
      break;
    default:
      AMessage = FETCH_CONNECT_MESSAGE;
      break;
    }
    return false;
  }
  // A status of 0 is not treated as an error; anything outside the success range is.
  if (response.Status != 0 && (response.Status < HTTP_OK_MIN || response.Status > HTTP_OK_MAX)) {
    AMessage = QStringLiteral("The metadata service returned HTTP %1.").arg(response.Status);
    return false;
  }
  AContentType = AsciiLower(QString::fromLatin1(response.ContentType));
  // Appended, and the empty check covers the whole stream, so a caller that passes a non-empty
  // stream gets true even for an empty body.
  AStream.append(response.Body);
  if (AStream.isEmpty()) {
    AMessage = FETCH_EMPTY_MESSAGE;
    return false;
  }
  return true;
}

bool FetchURLText(const QString &AURL, QByteArray &AText, QString &AMessage)
{
  AText.clear();
  AMessage.clear();
  QByteArray stream;
  QString contentType;
  if (!FetchURLToStream(AURL, stream, contentType, AMessage) || stream.isEmpty())
    return false;
  AText = stream;
  return true;
}

bool DownloadURLToFile(const QString &AURL, const QString &AFileName, QString &AMessage)
{
  QByteArray stream;
  QString contentType;
  if (!FetchURLToStream(AURL, stream, contentType, AMessage))
    return false;
  const QString folder = QFileInfo(AFileName).absolutePath();
  // A failed fetch only returns false, while a folder or file that cannot be written throws.
  if (!QDir().mkpath(folder))
    throw ETarvoError(QStringLiteral("Could not create the folder ") + folder + QLatin1Char('.'));
  // Written beside the old file and renamed over it only when complete.
  QSaveFile file(AFileName);
  // A short write fails too, and an uncommitted QSaveFile discards its temporary file.
  if (!file.open(QIODevice::WriteOnly) || file.write(stream) != stream.size() || !file.commit())
    throw ETarvoError(QStringLiteral("Could not write the file ") + AFileName + QStringLiteral(": ") + file.errorString());
  return true;
}

bool URLSafeByte(char ACh)
{
  // Letters, digits and - . _ ~ pass unchanged; every other byte is escaped.
  return (ACh >= 'A' && ACh <= 'Z') || (ACh >= 'a' && ACh <= 'z') || (ACh >= '0' && ACh <= '9') || ACh == '-' ||
         ACh == '.' || ACh == '_' || ACh == '~';
}

// Works on UTF-8 bytes, each escaped as %XX in upper-case hex: a space gives %20 and "é" gives
// %C3%A9.
QString UrlEncode(const QString &AValue)
{
  static const char HEX[] = "0123456789ABCDEF";
  QByteArray encoded;
  for (const char ch : AValue.toUtf8()) {
    if (URLSafeByte(ch)) {
      encoded += ch;
    } else {
      const auto byte = static_cast<unsigned char>(ch);
      encoded += '%';
      encoded += HEX[byte >> 4];
      encoded += HEX[byte & 0x0F];
    }
  }
  return QString::fromLatin1(encoded);
}

QString LuceneText(const QString &AValue)
{
  QString text = TrimText(AValue);
  // Quotes and backslashes become spaces, so the value cannot end or escape a quoted term in a
  // Lucene query.
  text.replace(QLatin1Char('"'), QLatin1Char(' '));
  text.replace(QLatin1Char('\\'), QLatin1Char(' '));
  return text;
}

bool BestCoverURLFromCAAJSON(const QByteArray &AJSON, QString &ACoverURL)
{
  ACoverURL.clear();
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(AJSON, &error);
  // Invalid JSON throws; valid JSON of the wrong shape only returns false.
  if (error.error != QJsonParseError::NoError)
    throw ETarvoError(QStringLiteral("The cover art answer is not valid JSON: ") + error.errorString() + QLatin1Char('.'));
  if (!document.isObject())
    return false;
  const QJsonValue images = document.object().value(QStringLiteral("images"));
  if (!images.isArray())
    return false;

  TJsonObjectOpt chosen;
  // The first image marked front is preferred; otherwise the first image object of any kind is
  // used.
  for (const QJsonValue &image : images.toArray())
    if (image.isObject() && JSONBool(image.toObject(), QStringLiteral("front"))) {
      chosen = image.toObject();
      break;
    }
  if (!chosen)
    for (const QJsonValue &image : images.toArray())
      if (image.isObject()) {
        chosen = image.toObject();
        break;
      }
  if (!chosen)
    return false;

  QString url;
  // Thumbnail sizes are tried in the order large, 500, small, and the full image is the last
  // choice.
  if (const TJsonObjectOpt thumbnails = JSONObj(chosen, QStringLiteral("thumbnails")))
    for (const QString &size : {QStringLiteral("large"), QStringLiteral("500"), QStringLiteral("small")}) {
      url = JSONString(thumbnails, size);
      if (!url.isEmpty())
        break;
    }
  if (url.isEmpty())
    url = JSONString(chosen, QStringLiteral("image"));
  // An address from an answer is requested later: only the web's own schemes pass.
  if (!IsWebAddress(TrimText(url)))
    return false;
  ACoverURL = TrimText(url);
  return true;
}

bool IsMusicBrainzID(const QString &AValue)
{
  // Hex digits in either case, grouped 8-4-4-4-12 with hyphens, matching the whole string only.
  static const QRegularExpression MBID(QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
  return MBID.match(AValue).hasMatch();
}

bool TryFindCoverForRelease(const QString &AReleaseID, QString &ACoverURL)
{
  ACoverURL.clear();
  const QString id = TrimText(AReleaseID);
  // Only a well-formed id is put into the address, so anything else makes no request.
  if (id.isEmpty() || !IsMusicBrainzID(id))
    return false;
  QByteArray answer;
  QString message;
  if (!FetchURLText(MetadataServices().CoverArtArchive + QStringLiteral("/release/") + id, answer, message))
    return false;
  // A spoiled cover document costs this release's cover only, never the recording's year.
  try {
    return BestCoverURLFromCAAJSON(answer, ACoverURL);
  } catch (const ETarvoError &) {
    ACoverURL.clear();
    return false;
  }
}

QString MediaFolder() { return AppMediaFolder(); }

} // namespace tarvo
