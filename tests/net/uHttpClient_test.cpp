// labels: unit external asan tsan
#include "HttpFixtureServer.h"
#include "TestEnv.h"
#include "uHttpClient.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <atomic>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Builds a route that answers APath with status AStatus and a single Location header of ALocation,
// so each redirect test only has to state the hop it wants.
THttpFixtureRoute Redirect(const QString &APath, int AStatus, const QString &ALocation)
{
  THttpFixtureRoute route;
  route.Path = APath;
  route.Status = AStatus;
  route.Headers << qMakePair(QStringLiteral("Location"), ALocation);
  return route;
}

// A port on this machine where nothing listens.
int ClosedPort()
{
  // Listening on LocalHost without a port lets the system pick a free one; closing the probe again
  // leaves that port with no listener, so a connection to it is refused.
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  const int port = probe.serverPort();
  probe.close();
  return port;
}

class HttpClientTest : public ::testing::Test {
protected:
  // Every test of this fixture needs the fixture web server, so this check runs before each test
  // body.
  void SetUp() override { TARVO_REQUIRE_SERVER(Web.Started(), "The fixture web server (python3)"); }

  // Sends a default request to APath on the fixture server and returns whatever came back; the
  // boolean result of HttpPerform is dropped because callers inspect Failure, Status and Body
  // instead.
  THttpResponse Get(const QString &APath)
  {
    THttpRequest request;
    request.URL = Web.BaseURL() + APath;
    THttpResponse response;
    HttpPerform(request, response);
    return response;
  }

  THttpFixtureServer Web;
};

} // namespace

TEST(HttpAddresses, OnlyWebSchemesWithAHostCountAndLoopbackIsThisMachine)
{
  const struct {
    const char *URL;
    bool Web;
    bool Loopback;
  } cases[] = {
      {"https://example.org/a", true, false}, {"HTTP://example.org", true, false}, {"http://127.0.0.1:8080/x", true, true},
      {"http://127.9.9.9/", true, true},      {"http://[::1]/", true, true},       {"http://LOCALHOST/", true, true},
      {"ftp://example.org/a", false, false},  {"file:///etc/passwd", false, false}, {"javascript:alert(1)", false, false},
      {"/relative/path", false, false},       {"", false, false},                   {"http://", false, false},
      {"http://10.0.0.1/", true, false},      {"http://localhost.example.org/", true, false},
  };
  for (const auto &c : cases) {
    const QString url = QString::fromUtf8(c.URL);
    EXPECT_EQ(IsWebAddress(url), c.Web) << c.URL;
    if (c.Web) {
      EXPECT_EQ(IsLoopbackURL(QUrl(url)), c.Loopback) << c.URL;
    }
  }
  EXPECT_TRUE(SameOrigin(QUrl("https://Example.org/a"), QUrl("https://example.org:443/b")));
  EXPECT_FALSE(SameOrigin(QUrl("https://example.org/a"), QUrl("http://example.org/a")));
  EXPECT_FALSE(SameOrigin(QUrl("http://127.0.0.1:80/a"), QUrl("http://127.0.0.1:81/a")));
  EXPECT_FALSE(SameOrigin(QUrl("http://127.0.0.1/a"), QUrl("http://localhost/a")));
}

TEST_F(HttpClientTest, GetReturnsStatusTypeAndBodyAndSendsItsHeaders)
{
  // The content type is expected back exactly as the server sent it, mixed case included.
  Web.Answer("GET", "/a?q=x%20y", 200, "hello", "Text/Plain; charset=UTF-8");
  Web.Answer("GET", "/missing", 404, "gone", "text/plain");
  THttpRequest request;
  request.URL = Web.BaseURL() + "/a?q=x%20y";
  request.UserAgent = "Agent/1.0";
  request.Headers = {"X-Test: one"};
  request.NoCache = true;
  THttpResponse response;
  ASSERT_TRUE(HttpPerform(request, response)) << response.Error.toStdString();
  EXPECT_EQ(response.Failure, hfNone);
  EXPECT_EQ(response.Status, 200);
  EXPECT_EQ(response.ContentType, "Text/Plain; charset=UTF-8");
  EXPECT_EQ(response.Body, "hello");

  // Any status is an answer; what it means is the caller's business.
  const THttpResponse missing = Get("/missing");
  EXPECT_EQ(missing.Failure, hfNone);
  EXPECT_EQ(missing.Status, 404);
  EXPECT_EQ(missing.Body, "gone");

  // The server records requests in arrival order, and their header names are looked up in lower
  // case.
  const QList<THttpRecordedRequest> seen = Web.Requests();
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].Method, "GET");
  EXPECT_EQ(seen[0].Path, "/a?q=x%20y");
  EXPECT_EQ(seen[0].Headers.value("user-agent"), "Agent/1.0");
  EXPECT_EQ(seen[0].Headers.value("x-test"), "one");
  EXPECT_EQ(seen[0].Headers.value("cache-control"), "no-cache");
  EXPECT_EQ(seen[0].Headers.value("pragma"), "no-cache");
}

TEST_F(HttpClientTest, PostSendsItsBodyAndA303ContinuesWithAGetWithoutIt)
{
  // After a 303 the client must switch to a GET with no body; FinalURL then names the last hop,
  // /done, and not the URL first asked for.
  Web.AddRoute(Redirect("/post", 303, "/done"));
  Web.Answer("GET", "/done", 200, "{}");
  THttpRequest request;
  request.Method = "POST";
  request.URL = Web.BaseURL() + "/post";
  request.Body = QByteArray(5000, 'b'); // large enough that a client might wait for "100 Continue"
  request.Headers = {"Content-Type: application/json"};
  THttpResponse response;
  ASSERT_TRUE(HttpPerform(request, response)) << response.Error.toStdString();
  EXPECT_EQ(response.Body, "{}");
  EXPECT_EQ(response.FinalURL, Web.BaseURL() + "/done");
  const QList<THttpRecordedRequest> seen = Web.Requests();
  ASSERT_EQ(seen.size(), 2);
  EXPECT_EQ(seen[0].Method, "POST");
  EXPECT_EQ(seen[0].Body, QByteArray(5000, 'b'));
  EXPECT_EQ(seen[0].Headers.value("content-type"), "application/json");
  // No Expect header is sent, so the client never waits for a 100 Continue before sending the
  // 5000-byte body.
  EXPECT_FALSE(seen[0].Headers.contains("expect"));
  EXPECT_EQ(seen[1].Method, "GET");
  EXPECT_TRUE(seen[1].Body.isEmpty());
}

TEST_F(HttpClientTest, A307RepeatsThePostAndRedirectsAreFollowedHopByHop)
{
  // A 307 and a 308 each keep both method and body, so all three recorded requests are POSTs
  // carrying "payload".
  Web.AddRoute(Redirect("/one", 307, "/two"));
  Web.AddRoute(Redirect("/two", 308, "/three"));
  Web.Answer("POST", "/three", 200, "ok");
  THttpRequest request;
  request.Method = "POST";
  request.URL = Web.BaseURL() + "/one";
  request.Body = "payload";
  THttpResponse response;
  ASSERT_TRUE(HttpPerform(request, response)) << response.Error.toStdString();
  EXPECT_EQ(response.Body, "ok");
  const QList<THttpRecordedRequest> seen = Web.Requests();
  ASSERT_EQ(seen.size(), 3);
  for (const THttpRecordedRequest &r : seen) {
    EXPECT_EQ(r.Method, "POST") << r.Path.toStdString();
    EXPECT_EQ(r.Body, "payload") << r.Path.toStdString();
  }

  // A loop ends at the limit instead of going round for ever.
  Web.ClearRequests();
  // With MaxRedirects 3 the client makes the first request and follows three hops, four requests
  // in all, and the fourth 302 ends the call with hfRedirect.
  Web.AddRoute(Redirect("/loop", 302, "/loop"));
  request.Method = "GET";
  request.URL = Web.BaseURL() + "/loop";
  request.MaxRedirects = 3;
  EXPECT_FALSE(HttpPerform(request, response));
  EXPECT_EQ(response.Failure, hfRedirect);
  EXPECT_EQ(Web.Requests().size(), 4);
}

TEST_F(HttpClientTest, RedirectsThatLeaveTheWebOrTheOriginAreRefusedBeforeTheyAreRequested)
{
  // This names the same server port under the host name localhost, which the test expects to count
  // as a different origin.
  const QString otherHost = QStringLiteral("http://localhost:%1/stolen").arg(Web.Port());
  Web.AddRoute(Redirect("/to-file", 302, "file:///etc/passwd"));
  Web.AddRoute(Redirect("/to-ftp", 301, "ftp://127.0.0.1/x"));
  Web.AddRoute(Redirect("/to-other-host", 307, otherHost));
  Web.AddRoute(Redirect("/same-host", 302, "/fine"));
  Web.Answer("", "/fine", 200, "fine");
  Web.Answer("", "/stolen", 200, "stolen");

  // A Location that is not a web address ends the call with hfRedirect and a non-empty error
  // message.
  for (const char *path : {"/to-file", "/to-ftp"}) {
    const THttpResponse response = Get(QString::fromUtf8(path));
    EXPECT_EQ(response.Failure, hfRedirect) << path;
    EXPECT_FALSE(response.Error.isEmpty()) << path;
  }

  THttpRequest request;
  request.Method = "POST";
  request.Body = "secret";
  // With SameOriginRedirectsOnly set, a cross-origin hop is refused before it is requested, so
  // /stolen never appears in the server's paths, and the error names the refused host.
  request.SameOriginRedirectsOnly = true;
  request.URL = Web.BaseURL() + "/to-other-host";
  THttpResponse response;
  EXPECT_FALSE(HttpPerform(request, response));
  EXPECT_EQ(response.Failure, hfRedirect);
  EXPECT_TRUE(response.Error.contains("localhost")) << response.Error.toStdString();
  request.URL = Web.BaseURL() + "/same-host";
  EXPECT_TRUE(HttpPerform(request, response));
  EXPECT_EQ(response.Body, "fine");
  EXPECT_FALSE(Web.Paths().contains("/stolen"));

  // Without the restriction another host is fine.
  request.SameOriginRedirectsOnly = false;
  request.URL = Web.BaseURL() + "/to-other-host";
  EXPECT_TRUE(HttpPerform(request, response));
  EXPECT_EQ(response.Body, "stolen");
}

TEST_F(HttpClientTest, FailuresTellAConnectionProblemFromAnAnswerThatBrokeOff)
{
  THttpRequest request;
  THttpResponse response;

  // Not a web address: nothing is requested.
  for (const char *url : {"file:///etc/passwd", "gopher://127.0.0.1/", "not an address"}) {
    request.URL = QString::fromUtf8(url);
    EXPECT_FALSE(HttpPerform(request, response)) << url;
    EXPECT_EQ(response.Failure, hfConnect) << url;
  }

  // Refused connections and a server that closes the connection without answering both count as
  // hfConnect rather than as a broken answer.
  request.URL = QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort());
  EXPECT_FALSE(HttpPerform(request, response));
  EXPECT_EQ(response.Failure, hfConnect);
  EXPECT_FALSE(response.Error.isEmpty());

  THttpFixtureRoute drop;
  drop.Path = "/drop";
  drop.Close = true;
  Web.AddRoute(drop);
  request.URL = Web.BaseURL() + "/drop";
  EXPECT_FALSE(HttpPerform(request, response));
  EXPECT_EQ(response.Failure, hfConnect);

  // The connection is taken, then nothing comes back within the read time-out.
  QTcpServer silent;
  // The listener accepts the connection but never reads or replies, so only the 1000 ms read
  // time-out can end the call, and it reports hfNoAnswer.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  request.URL = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
  request.ReadTimeoutMs = 1000;
  EXPECT_FALSE(HttpPerform(request, response));
  EXPECT_EQ(response.Failure, hfNoAnswer) << response.Error.toStdString();
  // Puts back the default time-out, taken from a freshly made request, so later cases are not cut
  // short.
  request.ReadTimeoutMs = THttpRequest().ReadTimeoutMs;

  // An answer larger than the caller allows is cut off, not kept.
  Web.Answer("GET", "/big", 200, QByteArray(100000, 'x'), "application/octet-stream");
  request.URL = Web.BaseURL() + "/big";
  // The 100000-byte answer exceeds the 1000-byte limit, so the call fails with hfRead and leaves
  // Body empty instead of holding a partial answer.
  request.MaxResponseBytes = 1000;
  EXPECT_FALSE(HttpPerform(request, response));
  EXPECT_EQ(response.Failure, hfRead);
  EXPECT_TRUE(response.Body.isEmpty());
}

TEST_F(HttpClientTest, AbortEndsARequestInProgressAndLaterRequestsRunNormally)
{
  THttpFixtureRoute slow;
  slow.Path = "/slow";
  // A sixty-second delay keeps the transfer open long enough for the abort to reach it.
  slow.DelaySeconds = 60;
  slow.Body = "late";
  Web.AddRoute(slow);
  Web.Answer("GET", "/quick", 200, "quick");

  THttpResponse response;
  bool ok = true;
  THttpRequest request;
  request.URL = Web.BaseURL() + "/slow";
  // ok and response are written only by the worker and are read only after join.
  std::thread worker([&] { ok = HttpPerform(request, response); });
  // Once the server has the request, the transfer is under way.
  const QDeadlineTimer guard(30000);
  // Polls every 10 ms, for at most 30 s, until the server has recorded /slow, so the abort hits a
  // transfer that is already in progress.
  while (!Web.Paths().contains("/slow") && !guard.hasExpired())
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The abort comes from another thread; the Get of /quick afterwards shows that it does not block
  // later requests.
  AbortHttpTransfers();
  worker.join();
  EXPECT_FALSE(ok);
  EXPECT_NE(response.Failure, hfNone);
  EXPECT_NE(response.Body, "late");

  EXPECT_EQ(Get("/quick").Body, "quick");
}

TEST(HttpClient, ACancelEndsARequestToASilentServerAtOnce)
{
  // The connection is taken and the request sent, but no answer ever comes.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  // Raised at several points of the wait, so none falls just before a check that comes
  // only now and then.
  for (const int afterMs : {150, 450, 750}) {
    // Each round gets a fresh flag, and it is atomic because the worker reads it through Cancelled
    // while this thread sets it.
    std::atomic<bool> cancelled{false};
    THttpRequest request;
    request.URL = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
    request.Cancelled = [&] { return cancelled.load(); };
    THttpResponse response;
    bool ok = true;
    std::thread worker([&] { ok = HttpPerform(request, response); });
    std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
    QElapsedTimer heard;
    heard.start();
    cancelled = true;
    worker.join();
    // The call must return within 300 ms of the flag being raised, well short of any read
    // time-out, and report the cancellation message.
    EXPECT_LT(heard.elapsed(), 300) << "cancelled after " << afterMs << " ms";
    EXPECT_FALSE(ok);
    EXPECT_EQ(response.Error, "The request was cancelled.");
  }
}
