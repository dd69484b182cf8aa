#pragma once
// What tests share: a private data root, the addresses of the test servers that ./test.sh
// starts, and small helpers.

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <ostream>

namespace tarvo::test {

// Called once before the application object exists: a temporary data root (LOCALAPPDATA),
// the C locale, UTC, and the offscreen platform with one screen of 1920 x 1080, the desktop
// the console is designed for.
void PrepareTestProcess();

// Gives the offscreen platform the screens of AScreensJson (a JSON array of objects with
// "name", "x", "y", "width" and "height"); to be called before the application object exists.
// The platform makes the first by name the primary screen.
void UseOffscreenScreens(const char *AScreensJson);

// The process's temporary folder, removed at exit.
QString ProcessTempFolder();

// A fresh, empty folder inside the process's temporary folder.
QString NewTempFolder(const QString &APrefix = QStringLiteral("t"));

// Points the data root at a fresh folder while it lives; restores the old one afterwards.
class TScopedDataRoot {
public:
  TScopedDataRoot();
  ~TScopedDataRoot();
  const QString &Root() const { return FRoot; }

private:
  QByteArray FOldLocal;
  QString FRoot;
};

// Sets an environment variable of the test process while it lives (a null AValue removes it)
// and gives it back its old value, or removes it again, afterwards.
class TScopedEnv {
public:
  TScopedEnv(const char *AName, const QByteArray &AValue);
  ~TScopedEnv();
  TScopedEnv(const TScopedEnv &) = delete;
  TScopedEnv &operator=(const TScopedEnv &) = delete;

private:
  const char *FName;
  QByteArray FOld;
  bool FHad;
};

// True when ./test.sh runs the suite: then a missing server is a failure, not a skip.
bool ServersRequired();

struct TMariaDBAddress {
  QString Host;
  int Port = 0;
  QString User;
  QString Password;
  QString Socket;
};
// The test MariaDB server, or false when none is configured (TARVO_TEST_MYSQL_PORT).
bool MariaDBAvailable(TMariaDBAddress &AAddress);
// The test MariaDB server as its user that may read and write every database but create none
// (TARVO_TEST_MYSQL_NOCREATE_USER), or false when there is none.
bool MariaDBNoCreateUserAvailable(TMariaDBAddress &AAddress);
// The second MariaDB server of ./test.sh, which a test may stop (SIGSTOP) and resume
// (SIGCONT): its address and the server's process id, or false when there is none
// (TARVO_TEST_PAUSABLE_MYSQL_PORT).
bool PausableMariaDBAvailable(TMariaDBAddress &AAddress, qint64 &AServerPid);

// A server process stopped (SIGSTOP) while this lives, and resumed whatever happens to the
// test.
class TScopedServerStop {
public:
  explicit TScopedServerStop(qint64 APid);
  ~TScopedServerStop() { Resume(); }
  TScopedServerStop(const TScopedServerStop &) = delete;
  TScopedServerStop &operator=(const TScopedServerStop &) = delete;
  bool Stopped() const { return FStopped; }
  void Resume();

private:
  qint64 FPid;
  bool FStopped = false;
};

struct TIcecastAddress {
  QString Host;
  int Port = 0;
  QString SourcePassword;
  QString AdminUser;
  QString AdminPassword;
};
bool IcecastAvailable(TIcecastAddress &AAddress);

// True when a PulseAudio test server was started (PULSE_SERVER is set).
bool SoundServerAvailable();

} // namespace tarvo::test

// Skips the test when a server is missing, unless the suite is run by ./test.sh, where a
// missing server fails the test.
#define TARVO_REQUIRE_SERVER(available, what)                                                       \
  do {                                                                                              \
    if (!(available)) {                                                                             \
      if (::tarvo::test::ServersRequired())                                                         \
        FAIL() << what << " is not running, but ./test.sh should have started it";                  \
      GTEST_SKIP() << what << " is not running (start it with scripts/test-servers.sh start)";     \
    }                                                                                               \
  } while (0)

// Readable Qt texts in test failure messages.
inline void PrintTo(const QString &AValue, std::ostream *AOut) { *AOut << '"' << AValue.toStdString() << '"'; }
inline void PrintTo(const QStringList &AValue, std::ostream *AOut)
{
  *AOut << '{';
  for (qsizetype i = 0; i < AValue.size(); ++i)
    *AOut << (i ? ", " : "") << '"' << AValue[i].toStdString() << '"';
  *AOut << '}';
}
