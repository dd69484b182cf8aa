#pragma once
// A fixture web server for tests of the program's HTTP clients: a small Python server
// (http_fixture_server.py beside this file) on 127.0.0.1 and a free port, started by the
// test itself. The test sets the answers (routes) at any time and reads back every request
// the server received, in order. Answers are written by the tests in the shape of the real
// services; nothing is fetched from the Internet.
//
//   THttpFixtureServer web;
//   TARVO_REQUIRE_SERVER(web.Started(), "The fixture web server (python3)");
//   web.Answer("GET", "/ws/2/recording/?query=...", 200, json, "application/json");
//   ... request web.BaseURL() + "/ws/2/..." ...
//   EXPECT_EQ(web.Paths(), QStringList{"/ws/2/recording/?query=..."});

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;

namespace tarvo::test {

struct THttpFixtureRoute {
  QString Method;        // empty: any method
  QString Path;          // the request target (path and query) exactly as sent
  bool Prefix = false;   // the target only has to start with Path
  int Status = 200;
  QList<QPair<QString, QString>> Headers;
  QByteArray Body;
  bool Close = false;    // drop the connection without an answer
  int DelaySeconds = 0;  // wait before answering
  QString Gate;          // hold the answer until OpenGate(Gate) (at most 60 s)
};

struct THttpRecordedRequest {
  QString Method;
  QString Path;
  QMap<QString, QString> Headers; // names in lower case
  QByteArray Body;
};

class THttpFixtureServer {
public:
  THttpFixtureServer();
  ~THttpFixtureServer();
  THttpFixtureServer(const THttpFixtureServer &) = delete;
  THttpFixtureServer &operator=(const THttpFixtureServer &) = delete;

  bool Started() const { return FPort > 0; }
  int Port() const { return FPort; }
  QString BaseURL() const; // "http://127.0.0.1:<port>", no trailing slash

  // The first route that fits answers; a request no route fits gets 404.
  void SetRoutes(const QList<THttpFixtureRoute> &ARoutes);
  void AddRoute(const THttpFixtureRoute &ARoute);
  void Answer(const QString &AMethod, const QString &APath, int AStatus, const QByteArray &ABody,
              const QString &AContentType = QStringLiteral("application/json"));
  void ClearRoutes() { SetRoutes({}); }

  // Lets the answers held at the gate AName go, now and until CloseGate.
  void OpenGate(const QString &AName);
  void CloseGate(const QString &AName);

  QList<THttpRecordedRequest> Requests() const;
  QStringList Paths() const; // the targets of Requests(), in order
  void ClearRequests();

private:
  void WriteRoutes();

  std::unique_ptr<QProcess> FProcess;
  QString FFolder;
  QString FRoutesFile;
  QString FLogFile;
  QList<THttpFixtureRoute> FRoutes;
  int FPort = 0;
};

} // namespace tarvo::test
