/*
 * Starts a python3 HTTP server as a child process and talks to it only through files in a private
 * temporary folder. Routes live in FRoutes and are rewritten whole to routes.json on every change,
 * and requests are read back from requests.jsonl, one JSON line each. A gate counts as open while
 * a file named gate-<name> exists. The constructor learns the port from the first line the server
 * prints; if that fails, FPort stays 0.
 */
#include "HttpFixtureServer.h"

#include "TestEnv.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSaveFile>

namespace tarvo::test {

THttpFixtureServer::THttpFixtureServer() : FProcess(std::make_unique<QProcess>())
{
  FFolder = NewTempFolder(QStringLiteral("web"));
  FRoutesFile = FFolder + QStringLiteral("/routes.json");
  FLogFile = FFolder + QStringLiteral("/requests.jsonl");
  // routes.json and an empty requests.jsonl both exist before python3 is started with their paths.
  WriteRoutes();
  QFile(FLogFile).open(QIODevice::WriteOnly | QIODevice::Truncate);

  // The server's stderr passes through to the test's own, so only stdout is read for the port
  // line.
  FProcess->setProcessChannelMode(QProcess::ForwardedErrorChannel);
  FProcess->start(QStringLiteral("python3"), {QStringLiteral(TARVO_TEST_SUPPORT_DIR "/http_fixture_server.py"),
                                              FRoutesFile, FLogFile});
  // A process that cannot start leaves FPort at 0, so Started() reports false.
  if (!FProcess->waitForStarted(10000))
    return;
  // The first line names the port; a server that does not come up within a generous bound
  // counts as missing.
  const QDeadlineTimer deadline(20000);
  QByteArray line;
  // Collects output until one whole line has arrived. Each wait gets only the time left, and a
  // wait that ends with no data stops the loop.
  while (!deadline.hasExpired() && !line.endsWith('\n')) {
    if (!FProcess->canReadLine() && !FProcess->waitForReadyRead(static_cast<int>(deadline.remainingTime())))
      break;
    line += FProcess->readLine();
  }
  // For example "PORT 8123\n" gives 8123. Any other first line, or text toInt cannot read, leaves
  // the port at 0.
  if (line.startsWith("PORT "))
    FPort = line.mid(5).trimmed().toInt();
}

THttpFixtureServer::~THttpFixtureServer()
{
  if (FProcess->state() != QProcess::NotRunning) {
    // The server is killed rather than asked to stop, then given up to five seconds to exit.
    FProcess->kill();
    FProcess->waitForFinished(5000);
  }
}

QString THttpFixtureServer::BaseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(FPort); }

void THttpFixtureServer::SetRoutes(const QList<THttpFixtureRoute> &ARoutes)
{
  FRoutes = ARoutes;
  WriteRoutes();
}

void THttpFixtureServer::AddRoute(const THttpFixtureRoute &ARoute)
{
  FRoutes << ARoute;
  WriteRoutes();
}

void THttpFixtureServer::Answer(const QString &AMethod, const QString &APath, int AStatus, const QByteArray &ABody,
                                const QString &AContentType)
{
  THttpFixtureRoute route;
  route.Method = AMethod;
  route.Path = APath;
  route.Status = AStatus;
  route.Body = ABody;
  if (!AContentType.isEmpty())
    route.Headers << qMakePair(QStringLiteral("Content-Type"), AContentType);
  // The route is appended, so an earlier route that fits the same request still answers first.
  AddRoute(route);
}

void THttpFixtureServer::WriteRoutes()
{
  QJsonArray routes;
  for (const THttpFixtureRoute &route : FRoutes) {
    QJsonObject o;
    if (!route.Method.isEmpty())
      o.insert(QStringLiteral("method"), route.Method);
    o.insert(QStringLiteral("path"), route.Path);
    o.insert(QStringLiteral("prefix"), route.Prefix);
    o.insert(QStringLiteral("status"), route.Status);
    QJsonArray headers;
    for (const auto &header : route.Headers)
      headers.append(QJsonArray{header.first, header.second});
    o.insert(QStringLiteral("headers"), headers);
    // Base64 lets any bytes pass through JSON text; Requests() decodes bodies the same way.
    o.insert(QStringLiteral("body_b64"), QString::fromLatin1(route.Body.toBase64()));
    o.insert(QStringLiteral("close"), route.Close);
    o.insert(QStringLiteral("delay"), route.DelaySeconds);
    if (!route.Gate.isEmpty())
      o.insert(QStringLiteral("gate"), route.Gate);
    routes.append(o);
  }
  // Replaced whole, so the server never reads half a file.
  QSaveFile file(FRoutesFile);
  if (file.open(QIODevice::WriteOnly)) {
    file.write(QJsonDocument(routes).toJson(QJsonDocument::Compact));
    file.commit();
  }
}

QList<THttpRecordedRequest> THttpFixtureServer::Requests() const
{
  QList<THttpRecordedRequest> requests;
  QFile file(FLogFile);
  if (!file.open(QIODevice::ReadOnly))
    return requests;
  // The whole log is read again on each call. The empty piece after the last newline, and any line
  // that is not a JSON object, are skipped.
  for (const QByteArray &line : file.readAll().split('\n')) {
    const QJsonObject o = QJsonDocument::fromJson(line).object();
    if (o.isEmpty())
      continue;
    THttpRecordedRequest request;
    request.Method = o.value(QStringLiteral("method")).toString();
    request.Path = o.value(QStringLiteral("path")).toString();
    const QJsonObject headers = o.value(QStringLiteral("headers")).toObject();
    for (auto it = headers.begin(); it != headers.end(); ++it)
      request.Headers.insert(it.key(), it.value().toString());
    request.Body = QByteArray::fromBase64(o.value(QStringLiteral("body_b64")).toString().toLatin1());
    requests << request;
  }
  return requests;
}

QStringList THttpFixtureServer::Paths() const
{
  QStringList paths;
  for (const THttpRecordedRequest &request : Requests())
    paths << request.Path;
  return paths;
}

void THttpFixtureServer::OpenGate(const QString &AName)
{
  // Creating the empty file gate-<name> opens the gate; CloseGate deletes it again.
  QFile(FFolder + QStringLiteral("/gate-") + AName).open(QIODevice::WriteOnly);
}

void THttpFixtureServer::CloseGate(const QString &AName) { QFile::remove(FFolder + QStringLiteral("/gate-") + AName); }

// Empties the log and leaves the routes as they are.
void THttpFixtureServer::ClearRequests() { QFile(FLogFile).open(QIODevice::WriteOnly | QIODevice::Truncate); }

} // namespace tarvo::test
