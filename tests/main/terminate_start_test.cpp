// labels: gui mariadb
// An unattended restart with the station's MySQL server out of reach: the built program is
// asked to end (SIGTERM, as a service manager does) while it builds its console, and again
// once it shows that it cannot start. Either way it ends by itself, having logged the signal;
// nobody has to click the box away. A server that has stopped answering does not keep it
// waiting for the connection's time-out either, from the console's construction to the login
// window's first read.

#include "ProgramTestSupport.h"
#include "StationDbFixture.h"
#include "TcpRelay.h"
#include "uAppPaths.h"
#include "uDatabaseConfig.h"

#include <QTcpServer>
#include <gtest/gtest.h>
#include <optional>

using namespace tarvo;
using namespace tarvo::test;

TEST(TerminateAtStart, ASignalEndsTheProgramWhileTheConsoleIsBuiltAndBehindTheCannotStartBox)
{
  TScopedDataRoot root;
  // A server that takes the connection and never says a word: the console's construction
  // waits for it until the connection's time-out.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
  struct TCase {
    const char *Stage;
    quint16 Port;      // where the station's server is said to be
    const char *When;  // the log line after which the signal is sent
  };
  const TCase cases[] = {
      {"while the console is built", silent.serverPort(), "Main form creating."},
      // Port 1: nothing listens, the connection is refused at once and the box shows.
      {"behind the cannot-start box", 1, "Main form creation failed"},
  };
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.Stage);
    TDatabaseSettings settings;
    InitDefaultDatabaseSettings(settings);
    settings.Engine = deMySQL;
    settings.MySQLHost = QStringLiteral("127.0.0.1");
    settings.MySQLPort = test.Port;
    SaveDatabaseSettings(settings);
    const QString when = QString::fromLatin1(test.When);
    const TRun run = RunProgram({}, [&when](const QString &ALog) { return ALog.contains(when); });
    EXPECT_EQ(run.ExitCode, 1) << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Signal 15 received; exiting."))) << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Main form creation failed"))) << run.Log.toStdString();
    EXPECT_FALSE(run.Log.contains(QStringLiteral("Start-up complete"))) << run.Log.toStdString();
  }
}

TEST(TerminateAtStart, ASignalEndsTheStartAtOnceWhileTheDatabaseServerIsStopped)
{
  TMariaDBAddress server;
  qint64 pid = 0;
  TARVO_REQUIRE_SERVER(PausableMariaDBAvailable(server, pid), "the pausable MariaDB server");
  TScopedDataRoot root;
  TScopedTestDatabase database(deMySQL, &server);
  struct TCase {
    const char *Stage;
    bool StoppedFromTheStart; // else stopped just before the signal
    const char *When;         // the log line after which the signal is sent, or null:
    const char *Statement;    // the server stops as the program sends this, then the signal
    int ExitCode;             // 1 while the console is built, 0 once it stands
  };
  const TCase cases[] = {
      {"while the station database is opened", true, "Main form creating.", nullptr, 1},
      {"while the console reads the station data", false, "Loaded visible schedule date", nullptr, 1},
      // Nothing is logged between the console's last read and this one.
      {"while the login window looks for users", false, nullptr, "FROM users", 0},
  };
  // The program is to end well within this after the signal; the server's connection
  // time-out is ten times as long.
  constexpr qint64 ENDED_WITHIN_MS = 500;
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.Stage);
    std::optional<TScopedServerStop> stop;
    if (test.StoppedFromTheStart) {
      stop.emplace(pid);
      ASSERT_TRUE(stop->Stopped());
    }
    // The program reaches the server through the relay, which sees what it asks.
    TTcpRelay relay(server.Port, test.Statement != nullptr ? QByteArray(test.Statement) : QByteArray(),
                    [&] { stop.emplace(pid); });
    ASSERT_GT(relay.Port(), 0);
    TDatabaseSettings settings = database.Settings();
    settings.MySQLPort = relay.Port();
    SaveDatabaseSettings(settings);
    const QString when = QString::fromLatin1(test.When);
    const TRun run = RunProgram(
        {}, [&](const QString &ALog) { return test.When != nullptr ? ALog.contains(when) : relay.MarkerSeen(); },
        [&] {
          if (!stop)
            stop.emplace(pid);
        });
    stop.reset();
    RecordProperty(test.Stage, static_cast<int>(run.EndedAfterSignalMs));
    EXPECT_GE(run.EndedAfterSignalMs, 0);
    EXPECT_LT(run.EndedAfterSignalMs, ENDED_WITHIN_MS) << run.Log.toStdString();
    EXPECT_EQ(run.ExitCode, test.ExitCode) << run.Log.toStdString();
    EXPECT_TRUE(run.Log.contains(QStringLiteral("Signal 15 received; exiting."))) << run.Log.toStdString();
    EXPECT_FALSE(run.Log.contains(QStringLiteral("Start-up complete"))) << run.Log.toStdString();
  }
}
