#pragma once
// The program's one HTTP client, over libcurl's easy interface: a blocking request that
// returns the whole answer. Callers run it on a worker thread while their window waits;
// nothing here touches a window or keeps state between calls, so any thread may use it.
//
// Rules every request keeps:
// - only http and https, on the first request and on every redirect;
// - connect and read time-outs are always set (the read time-out is the longest silence
//   allowed while the answer is awaited or received), and the whole request has a ceiling;
// - redirects are followed by this wrapper, one hop at a time, so a caller that sends a
//   secret can refuse a hop that leaves the origin (scheme, host and port) it asked;
// - the answer body is capped, so a runaway server cannot fill the memory;
// - requests to this machine never go through a configured proxy.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>

namespace tarvo {

enum THttpFailure {
  hfNone,      // the request completed (whatever its HTTP status)
  hfSession,   // the HTTP library could not be set up
  hfConnect,   // bad address, name resolution, connection, TLS, or a connection dropped before an answer
  hfNoAnswer,  // the server took the connection but sent nothing before the read time-out
  hfRead,      // the answer started but could not be read to its end (or was too large)
  hfRedirect,  // a redirect the request's policy refuses (or too many of them)
};

struct THttpRequest {
  QByteArray Method = "GET"; // "GET" or "POST"
  QString URL;
  QByteArray Body;           // sent with POST
  QList<QByteArray> Headers; // "Name: value" lines
  QByteArray UserAgent;
  int ConnectTimeoutMs = 10000;
  int ReadTimeoutMs = 15000;
  int TotalTimeoutMs = 120000;
  int MaxRedirects = 10;
  // Refuses a redirect to another scheme, host or port (requests that carry a secret).
  bool SameOriginRedirectsOnly = false;
  qint64 MaxResponseBytes = 64 * 1024 * 1024;
  // Asks caches and proxies for a fresh answer.
  bool NoCache = false;
  // Asked during the request, on the calling thread, every 50 ms or sooner (also while the
  // server is silent); true ends it as a failure at once.
  std::function<bool()> Cancelled;
};

struct THttpResponse {
  THttpFailure Failure = hfNone;
  QString Error;          // the failure's text; empty on success
  int Status = 0;         // HTTP status of the last answer
  QByteArray ContentType; // as the server sent it
  QByteArray Body;
  QString FinalURL;       // the address that gave the answer, after redirects
};

// True when the request completed (any status): Failure is hfNone. Never throws.
bool HttpPerform(const THttpRequest &ARequest, THttpResponse &AResponse);

// An absolute http or https address with a host.
bool IsWebAddress(const QString &AURL);
bool IsWebAddress(const QUrl &AURL);
// The host is this machine: "localhost", 127.0.0.0/8 or ::1.
bool IsLoopbackURL(const QUrl &AURL);
// Same scheme, host (ignoring case) and port (the scheme's default when none is written).
bool SameOrigin(const QUrl &A, const QUrl &B);

// Ends every transfer in progress at once with a failure, on any thread; requests started
// afterwards run normally. Used on the way out, so no worker keeps the program waiting.
void AbortHttpTransfers();

} // namespace tarvo
