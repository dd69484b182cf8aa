// labels: gui db mariadb asan
#include "ConsoleUiFixture.h"
#include "uConsoleStartup.h"
#include "uDatabaseProblem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <csignal>
#include <optional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class StartSequenceTest : public TConsoleUiTest {
protected:
  // The way out in the log: console, on-air output, sound library, then the shutdown line.
  void ExpectOrderedWayOut()
  {
    FreeAudioEngineObjects(); // what main does after the sequence
    const QStringList order = {"Main form destroying.", "Mode2 audio engine stopped.", "PortAudio terminating.",
                               SHUTDOWN_COMPLETE_MESSAGE};
    int previous = -1;
    for (const QString &message : order) {
      const int at = LogIndex(message);
      EXPECT_GT(at, previous) << message.toStdString();
      previous = at;
    }
    EXPECT_EQ(Log.Count(QStringLiteral("PortAudio terminating.")), 1);
    EXPECT_EQ(Lib.TerminateCalls, 1);
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(LoginForm, nullptr);
  }
};

} // namespace

TEST_P(StartSequenceTest, LoginShowsTheConsoleCloseHidesItAndOnlyExitEndsTheLoop)
{
  QStringList seen;
  QTimer::singleShot(0, [&] {
    if (MainForm == nullptr || LoginForm == nullptr) {
      seen << QStringLiteral("windows missing");
      QCoreApplication::quit();
      return;
    }
    if (!MainForm->isVisible() && !MainForm->isEnabled() && LoginForm->isVisible())
      seen << QStringLiteral("login window first");
    LoginForm->edtUser->setText(QStringLiteral("boss"));
    LoginForm->edtPass->setText(QStringLiteral("pw"));
    LoginForm->btnLogin->click();
    if (MainForm->isVisible() && MainForm->isEnabled() && !LoginForm->isVisible())
      seen << QStringLiteral("console after login");
    MainForm->close();
    LoginForm->close();
    // The loop goes on with both windows hidden; the exit command ends it.
    QTimer::singleShot(0, [&] {
      if (!MainForm->isVisible())
        seen << QStringLiteral("closed console still running");
      MainForm->mnuExit->trigger();
    });
  });
  EXPECT_EQ(RunConsoleStartSequence(), 0);
  EXPECT_EQ(seen, (QStringList{"login window first", "console after login", "closed console still running"}));
  ExpectOrderedWayOut();
}

TEST_P(StartSequenceTest, TerminationSignalRunsTheExitCommand)
{
  QTimer::singleShot(0, [] { std::raise(SIGTERM); });
  EXPECT_EQ(RunConsoleStartSequence(), 0);
  EXPECT_GE(LogIndex(QStringLiteral("Signal %1 received; exiting.").arg(SIGTERM)), 0);
  ExpectOrderedWayOut();
}

TEST_P(StartSequenceTest, WithoutAnOutputDeviceTheErrorIsShownAndNoLoginWindowAppears)
{
  Lib.DefaultOutput = paNoDevice;
  EXPECT_EQ(RunConsoleStartSequence(), 1);
  EXPECT_EQ(Prompter.Errors, QStringList{"Tarvo Playout cannot start: Failed to open PortAudio output stream."});
  EXPECT_EQ(LoginForm, nullptr);
  EXPECT_EQ(MainForm, nullptr);
  EXPECT_FALSE(Log.LineOf(QStringLiteral("Main form creation failed: ETarvoError: Failed to open PortAudio output stream."))
                   .isEmpty());
}

TARVO_DB_TEST_SUITE(StartSequenceTest);

// Whichever engine is configured, the box says that the station database could not be
// opened, names where it was looked for and says in plain words what failed; the driver's own
// text is in the log only.
TEST(StartSequenceDatabase, AnUnreachableDatabaseIsNamedAndStopsTheStartBeforeTheOutputOpens)
{
  struct TCase {
    const char *What;
    std::function<TDatabaseSettings()> Configure;
    TDatabaseProblem Problem;
    const char *Logged; // of the driver's text
  };
  const auto mariadb = [](const std::function<void(TDatabaseSettings &)> &AChange) {
    return [AChange] {
      TMariaDBAddress address;
      EXPECT_TRUE(MariaDBAvailable(address));
      TDatabaseSettings settings = MariaDBSettings(address, QStringLiteral("tarvo_playout"));
      AChange(settings);
      SaveDatabaseSettings(settings);
      return settings;
    };
  };
  QList<TCase> cases = {
      {"SQLite", [] {
         TDatabaseSettings settings;
         InitDefaultDatabaseSettings(settings);
         settings.SQLitePath = NewTempFolder(QStringLiteral("notafile")); // a folder cannot be opened as a database
         SaveDatabaseSettings(settings);
         return settings;
       }, dpFileUnopenable, "unable to open database"},
      {"nothing listens", [] {
         ConfigureUnreachableDatabase();
         return LoadDatabaseSettings();
       }, dpRefused, "Can't connect"},
  };
  TMariaDBAddress noCreate;
  const bool withServer = MariaDBNoCreateUserAvailable(noCreate);
  if (withServer) {
    cases.append({"wrong password", mariadb([](TDatabaseSettings &A) { A.MySQLPassword = QStringLiteral("wrong"); }),
                  dpLoginRefused, "Access denied"});
    cases.append({"missing database", mariadb([noCreate](TDatabaseSettings &A) {
                    A.MySQLUser = noCreate.User;
                    A.MySQLDatabase = UniqueMariaDBName();
                  }),
                  dpNoDatabase, "Unknown database"});
  }
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.What);
    const TAudioTestLog log;
    const TDatabaseSettings settings = test.Configure();
    const QString place =
        settings.Engine == deMySQL
            ? QStringLiteral("The station database %1 on the MySQL server %2:%3")
                  .arg(settings.MySQLDatabase, settings.MySQLHost)
                  .arg(settings.MySQLPort)
            : QStringLiteral("The station database file ") + settings.SQLitePath;
    TEventRecord record;
    TRecordingSoundLibrary lib(record);
    {
      const TScopedSoundLibrary libScope(&lib);
      TTestPrompter prompter;
      EXPECT_EQ(RunConsoleStartSequence(), 1);
      EXPECT_EQ(prompter.Errors, QStringList{QStringLiteral("Tarvo Playout cannot start: ") + place +
                                             QStringLiteral(" could not be opened: ") +
                                             DatabaseOpenProblemText(test.Problem)});
      EXPECT_EQ(LoginForm, nullptr);
      FreeAudioEngineObjects();
    }
    EXPECT_TRUE(lib.Opens.empty());
    EXPECT_TRUE(log.Messages().join(QLatin1Char('\n')).contains(QLatin1String(test.Logged)))
        << log.Messages().join(QLatin1Char('\n')).toStdString();
  }
  TARVO_REQUIRE_SERVER(withServer, "MariaDB with its user that may create no database");
}

// Until the first login nothing is on air and nothing of a presenter's can be lost: a signal
// while the login is checked against a server that has stopped answering ends the program at
// once, without a box about the check, not after the connection's time-out.
TEST(StartSequenceDatabase, ASignalWhileALoginIsCheckedOnAStoppedServerEndsTheProgramAtOnce)
{
  TMariaDBAddress server;
  qint64 pid = 0;
  TARVO_REQUIRE_SERVER(PausableMariaDBAvailable(server, pid), "the pausable MariaDB server");
  const TAudioTestLog log;
  const TScopedDataRoot root;
  const TScopedTestDatabase database(deMySQL, &server);
  TEventRecord record;
  TRecordingSoundLibrary lib(record);
  const TScopedSoundLibrary libScope(&lib);
  TTestPrompter prompter;
  std::optional<TScopedServerStop> stop;
  QElapsedTimer sinceSignal;
  // Once the message loop runs: the login window's own read before it is another stage.
  QTimer started;
  started.setInterval(20);
  QObject::connect(&started, &QTimer::timeout, [&] {
    if (!log.Messages().contains(START_UP_COMPLETE_MESSAGE))
      return;
    started.stop();
    ASSERT_NE(LoginForm, nullptr);
    stop.emplace(pid);
    // Sent while the check below waits for the server.
    QTimer::singleShot(100, [&] {
      sinceSignal.start();
      std::raise(SIGTERM);
    });
    LoginForm->edtUser->setText(QStringLiteral("boss"));
    LoginForm->edtPass->setText(QStringLiteral("pw"));
    LoginForm->btnLogin->click();
  });
  started.start();
  EXPECT_EQ(RunConsoleStartSequence(), 0);
  const qint64 endedAfterSignalMs = sinceSignal.isValid() ? sinceSignal.elapsed() : -1;
  stop.reset();
  FreeAudioEngineObjects();
  RecordProperty("EndedAfterSignalMs", static_cast<int>(endedAfterSignalMs));
  EXPECT_GE(endedAfterSignalMs, 0);
  // The connection's time-out is ten times as long.
  EXPECT_LT(endedAfterSignalMs, 500);
  EXPECT_TRUE(prompter.Errors.isEmpty()) << prompter.Errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(prompter.Messages.isEmpty()) << prompter.Messages.join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(log.Messages().contains(QStringLiteral("Signal %1 received; exiting.").arg(SIGTERM)));
  EXPECT_TRUE(log.Messages().contains(SHUTDOWN_COMPLETE_MESSAGE));
}
