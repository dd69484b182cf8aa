/*
 * Runs one blocking HTTP request per call through libcurl and follows redirects itself, one hop at
 * a time. HttpPerform keeps a single easy handle, resets and configures it for each hop, and hands
 * it to PerformTransfer. PerformTransfer drives it through a private multi handle so the cancel
 * question is asked every 50 ms. WriteBody collects the body up to the request's cap.
 * TransferProgress ends a transfer when the caller cancels, or when AbortHttpTransfers has raised
 * the shared generation since the request began; that counter and the one-time library setup are
 * the only state shared between calls.
 */
#include "uHttpClient.h"

#include <QHostAddress>
#include <algorithm>
#include <atomic>
#include <curl/curl.h>
#include <mutex>

namespace tarvo {

namespace {

// Each request records this value when it starts; any later increment makes the two differ, and
// every transfer that sees the difference stops.
std::atomic<unsigned> GAbortGeneration{0};

// call_once runs the library's global setup exactly once, even when several threads make their
// first request together; its outcome is kept, so a failed setup makes every later request fail
// with hfSession.
bool CurlReady()
{
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// The state one hop shares with curl's callbacks; its pointers lead to HttpPerform's locals and to
// the request, so it is used only while PerformTransfer runs.
struct TTransfer {
  QByteArray *Body = nullptr;
  qint64 MaxBytes = 0;
  bool TooLarge = false;
  unsigned Generation = 0;
  const std::function<bool()> *Cancelled = nullptr;
};

size_t WriteBody(char *AData, size_t ASize, size_t ACount, void *AUser)
{
  auto *transfer = static_cast<TTransfer *>(AUser);
  const size_t bytes = ASize * ACount;
  // Reaching the cap exactly is allowed. Example: MaxBytes 100 with 90 bytes held and a 20-byte
  // chunk gives 110 > 100, so TooLarge is set and none of the chunk is kept.
  if (transfer->Body->size() + static_cast<qint64>(bytes) > transfer->MaxBytes) {
    transfer->TooLarge = true;
    return 0; // ends the transfer with CURLE_WRITE_ERROR
  }
  transfer->Body->append(AData, static_cast<qsizetype>(bytes));
  return bytes;
}

// Nonzero ends the transfer; curl calls this as its progress callback, and PerformTransfer calls
// it itself between waits.
int TransferProgress(void *AUser, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
  const auto *transfer = static_cast<const TTransfer *>(AUser);
  if (GAbortGeneration.load() != transfer->Generation)
    return 1;
  // An empty Cancelled function is tested first, as calling an empty std::function throws.
  return *transfer->Cancelled && (*transfer->Cancelled)() ? 1 : 0;
}

bool IsRedirectStatus(long AStatus)
{
  return AStatus == 301 || AStatus == 302 || AStatus == 303 || AStatus == 307 || AStatus == 308;
}

// How often a transfer asks whether it is cancelled while nothing arrives, in milliseconds.
// curl's own progress callback then comes only once a second, too late for a window whose
// Stop must be heard at once.
constexpr int CANCEL_POLL_MS = 50;

struct TCurlMulti {
  CURLM *Handle = curl_multi_init();
  ~TCurlMulti()
  {
    if (Handle != nullptr)
      curl_multi_cleanup(Handle);
  }
};

// curl_easy_perform, but asking ATransfer's cancel question every CANCEL_POLL_MS also while
// the server is silent.
CURLcode PerformTransfer(CURL *AHandle, TTransfer &ATransfer)
{
  TCurlMulti multi;
  if (multi.Handle == nullptr || curl_multi_add_handle(multi.Handle, AHandle) != CURLM_OK)
    return CURLE_FAILED_INIT;
  CURLcode code = CURLE_OK;
  for (;;) {
    int running = 0;
    if (curl_multi_perform(multi.Handle, &running) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
    if (running == 0) {
      int queued = 0;
      while (const CURLMsg *message = curl_multi_info_read(multi.Handle, &queued))
        if (message->msg == CURLMSG_DONE && message->easy_handle == AHandle)
          code = message->data.result;
      break;
    }
    // Asked before each wait, so a Stop is seen within one CANCEL_POLL_MS even when no byte
    // arrives.
    if (TransferProgress(&ATransfer, 0, 0, 0, 0) != 0) {
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (curl_multi_poll(multi.Handle, nullptr, 0, CANCEL_POLL_MS, nullptr) != CURLM_OK) {
      code = CURLE_RECV_ERROR;
      break;
    }
  }
  // The easy handle leaves the multi handle before the latter is destroyed, so HttpPerform can
  // reset it for the next hop and free it itself.
  curl_multi_remove_handle(multi.Handle, AHandle);
  return code;
}

struct TCurlHandle {
  CURL *Handle = curl_easy_init();
  ~TCurlHandle()
  {
    if (Handle != nullptr)
      curl_easy_cleanup(Handle);
  }
};

struct TCurlHeaders {
  curl_slist *List = nullptr;
  ~TCurlHeaders() { curl_slist_free_all(List); }
  bool Add(const QByteArray &ALine)
  {
    curl_slist *next = curl_slist_append(List, ALine.constData());
    if (next == nullptr)
      return false;
    List = next;
    return true;
  }
};

void Fail(THttpResponse &AResponse, THttpFailure AFailure, const QString &AError)
{
  AResponse.Failure = AFailure;
  AResponse.Error = AError;
}

} // namespace

bool IsWebAddress(const QUrl &AURL)
{
  if (!AURL.isValid() || AURL.isRelative() || AURL.host().isEmpty())
    return false;
  const QString scheme = AURL.scheme().toLower();
  return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool IsWebAddress(const QString &AURL) { return IsWebAddress(QUrl(AURL, QUrl::TolerantMode)); }

bool IsLoopbackURL(const QUrl &AURL)
{
  const QString host = AURL.host().toLower();
  if (host == QLatin1String("localhost"))
    return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

bool SameOrigin(const QUrl &A, const QUrl &B)
{
  const auto defaultPort = [](const QUrl &AUrl) { return AUrl.scheme().toLower() == QLatin1String("https") ? 443 : 80; };
  return A.scheme().toLower() == B.scheme().toLower() && A.host().toLower() == B.host().toLower() &&
         A.port(defaultPort(A)) == B.port(defaultPort(B));
}

void AbortHttpTransfers() { GAbortGeneration.fetch_add(1); }

bool HttpPerform(const THttpRequest &ARequest, THttpResponse &AResponse)
{
  // Clears every field of an earlier answer, so a failure leaves no stale status, body or address.
  AResponse = THttpResponse();
  if (!CurlReady()) {
    Fail(AResponse, hfSession, QStringLiteral("The HTTP library could not be initialised."));
    return false;
  }
  TCurlHandle curl;
  if (curl.Handle == nullptr) {
    Fail(AResponse, hfSession, QStringLiteral("The HTTP library could not be initialised."));
    return false;
  }

  const QUrl first(ARequest.URL, QUrl::TolerantMode);
  QUrl url = first;
  // Only POST sends a body; any other method is sent as a GET.
  QByteArray method = ARequest.Method.toUpper();
  bool sendBody = method == "POST";
  // Taken once, before the first hop: an abort during any hop ends the request, while a request
  // begun after the abort is unaffected.
  const unsigned generation = GAbortGeneration.load();

  for (int hop = 0;; ++hop) {
    if (!IsWebAddress(url)) {
      Fail(AResponse, hop == 0 ? hfConnect : hfRedirect, QStringLiteral("The address is not an http or https address."));
      return false;
    }
    CURL *h = curl.Handle;
    curl_easy_reset(h);
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray body;
    TTransfer transfer{&body, ARequest.MaxResponseBytes, false, generation, &ARequest.Cancelled};
    TCurlHeaders headers;
    bool headersOk = true;
    for (const QByteArray &line : ARequest.Headers)
      headersOk = headersOk && headers.Add(line);
    if (ARequest.NoCache)
      headersOk = headersOk && headers.Add("Cache-Control: no-cache") && headers.Add("Pragma: no-cache");
    // No "Expect: 100-continue" round trip before a body.
    headersOk = headersOk && headers.Add("Expect:");
    if (!headersOk) {
      Fail(AResponse, hfSession, QStringLiteral("The HTTP library could not be initialised."));
      return false;
    }

    const QByteArray address = url.toEncoded();
    // The read time-out rounded up to whole seconds, at least 1: 15000 ms gives 15, 1500 gives 2,
    // 0 gives 1.
    const long readSeconds = std::max(1L, static_cast<long>((ARequest.ReadTimeoutMs + 999) / 1000));
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // curl only reports the Location target in CURLINFO_REDIRECT_URL; the loop below checks it and
    // follows it.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ARequest.ConnectTimeoutMs));
    // Less than 1 byte a second for readSeconds ends the transfer with a time-out; this is how the
    // read time-out is enforced.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, readSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(ARequest.TotalTimeoutMs));
    // An empty string offers every encoding curl can decode; WriteBody receives decoded bytes, so
    // the cap applies to the decoded answer.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, TransferProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.List);
    if (!ARequest.UserAgent.isEmpty())
      curl_easy_setopt(h, CURLOPT_USERAGENT, ARequest.UserAgent.constData());
    if (IsLoopbackURL(url))
      curl_easy_setopt(h, CURLOPT_PROXY, "");
    if (sendBody) {
      curl_easy_setopt(h, CURLOPT_POST, 1L);
      // curl does not copy this buffer; ARequest.Body outlives the transfer.
      curl_easy_setopt(h, CURLOPT_POSTFIELDS, ARequest.Body.constData());
      curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(ARequest.Body.size()));
    } else {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const CURLcode code = PerformTransfer(h, transfer);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (code != CURLE_OK) {
      QString text = QString::fromUtf8(errorText).trimmed();
      // WriteBody's refusal shows as a write error, so the size message takes precedence over
      // curl's own text.
      if (transfer.TooLarge)
        text = QStringLiteral("The answer is larger than %1 bytes.").arg(ARequest.MaxResponseBytes);
      else if (code == CURLE_ABORTED_BY_CALLBACK)
        text = QStringLiteral("The request was cancelled.");
      else if (text.isEmpty())
        text = QString::fromUtf8(curl_easy_strerror(code));
      // An answer had begun when a status line arrived; a time-out on a connection that was
      // made is a server that stayed silent, not one that could not be reached.
      long connects = 0;
      curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &connects);
      THttpFailure failure = hfConnect;
      // Example: a server that accepts the connection and then stays silent past the read time-out
      // gives a time-out with status 0 and one connect, so hfNoAnswer.
      if (status > 0 || transfer.TooLarge)
        failure = hfRead;
      else if (code == CURLE_OPERATION_TIMEDOUT && connects > 0)
        failure = hfNoAnswer;
      Fail(AResponse, failure, text);
      AResponse.Status = static_cast<int>(status);
      return false;
    }

    char *redirect = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &redirect);
    if (IsRedirectStatus(status) && redirect != nullptr && redirect[0] != '\0') {
      const QUrl next(QString::fromUtf8(redirect), QUrl::TolerantMode);
      // Hops count from 0: with MaxRedirects 10, up to ten redirects are followed and the eleventh
      // fails; with 0, the first one fails.
      if (hop >= ARequest.MaxRedirects) {
        Fail(AResponse, hfRedirect, QStringLiteral("The server redirected too many times."));
        return false;
      }
      if (!IsWebAddress(next)) {
        Fail(AResponse, hfRedirect, QStringLiteral("The server redirected to an address that is not http or https."));
        return false;
      }
      // Each hop is compared with the one before it; as every earlier hop passed, all of them stay
      // at the first address's origin.
      if (ARequest.SameOriginRedirectsOnly && !SameOrigin(url, next)) {
        Fail(AResponse, hfRedirect, QStringLiteral("The server redirected to another host: ") + next.host() + QLatin1Char('.'));
        return false;
      }
      // As browsers do: 303 always, and 301/302 after a POST, continue with a GET; 307 and
      // 308 repeat the request as it was.
      if (status == 303 || ((status == 301 || status == 302) && method == "POST")) {
        method = "GET";
        sendBody = false;
      }
      url = next;
      continue;
    }

    char *contentType = nullptr;
    // The type text belongs to the handle and is copied before the handle is reset or freed.
    curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    AResponse.Status = static_cast<int>(status);
    AResponse.ContentType = contentType != nullptr ? QByteArray(contentType) : QByteArray();
    AResponse.Body = std::move(body);
    AResponse.FinalURL = url.toString(QUrl::FullyEncoded);
    return true;
  }
}

} // namespace tarvo
