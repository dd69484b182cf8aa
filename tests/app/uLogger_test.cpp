// labels: unit
#include "TestEnv.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uErrors.h"
#include "uLogger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace tarvo;

namespace {

// A file that cannot be opened gives an empty array, so a missing log fails the comparison instead
// of stopping the test.
QByteArray ReadAll(const QString &AFile)
{
  QFile f(AFile);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Logger, LineFormatPadsLevelsAndJoinsCrLf)
{
  // Seven milliseconds print as ".007".
  const TDateTime stamp = TDateTime::FromParts(2024, 3, 1, 14, 5, 9, 7);
  struct Case { const char *level; const char *message; const char *expected; };
  // The level is trimmed, upper-cased and padded to five characters ("INFO " plus the separating
  // space); the source " app " is trimmed inside the brackets. A CRLF pair becomes " | ", but a
  // lone LF or CR is kept as it is.
  const Case cases[] = {
      {"info", "hello", "2024-03-01 14:05:09.007 INFO  [app] hello"},
      {" warn ", "x", "2024-03-01 14:05:09.007 WARN  [app] x"},
      {"error", "x", "2024-03-01 14:05:09.007 ERROR [app] x"},
      {"info", "one\r\ntwo\r\nthree", "2024-03-01 14:05:09.007 INFO  [app] one | two | three"},
      {"info", "lone\nlf and lone\rcr", "2024-03-01 14:05:09.007 INFO  [app] lone\nlf and lone\rcr"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatLogLine(stamp, QString::fromUtf8(c.level), QStringLiteral(" app "), QString::fromUtf8(c.message)),
              QString::fromUtf8(c.expected));
}

TEST(Logger, EachLineGoesToTheFileOfItsOwnDateWithCrLf)
{
  test::TScopedDataRoot root;
  // One millisecond before midnight, then midnight itself: each line goes to the
  // tarvo-YYYYMMDD.log of its own stamp, not of the first line.
  TFixedClock clock(TDateTime::FromParts(2024, 12, 31, 23, 59, 59, 999));
  TScopedClock scope(&clock);
  LogInfo(QStringLiteral("app"), QStringLiteral("before midnight"));
  clock.Set(TDateTime::FromParts(2025, 1, 1, 0, 0, 0, 0));
  LogWarn(QStringLiteral("live"), QStringLiteral("after midnight – ünïcode"));

  const QString folder = AppLogFolder();
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/tarvo-20241231.log")),
            QByteArray("2024-12-31 23:59:59.999 INFO  [app] before midnight\r\n"));
  EXPECT_EQ(ReadAll(folder + QStringLiteral("/tarvo-20250101.log")),
            QStringLiteral("2025-01-01 00:00:00.000 WARN  [live] after midnight – ünïcode\r\n").toUtf8());
  // The current file name follows the clock, so after midnight it names the new day.
  EXPECT_EQ(CurrentLogFileName(), folder + QStringLiteral("/tarvo-20250101.log"));
}

TEST(Logger, ExceptionLineNamesClassAndMessage)
{
  test::TScopedDataRoot root;
  TFixedClock clock(TDateTime::FromParts(2024, 1, 2, 3, 4, 5, 6));
  TScopedClock scope(&clock);
  const ETarvoError error(QStringLiteral("Clock name cannot be blank."));
  // With an exception, the line is the text, the class name and its message joined by ": ". With
  // nullptr, only the text is written.
  LogException(QStringLiteral("app"), QStringLiteral("Initial database creation failed"), &error);
  LogException(QStringLiteral("app"), QStringLiteral("no exception"), nullptr);
  EXPECT_EQ(ReadAll(CurrentLogFileName()),
            QByteArray("2024-01-02 03:04:05.006 ERROR [app] Initial database creation failed: ETarvoError: "
                       "Clock name cannot be blank.\r\n"
                       "2024-01-02 03:04:05.006 ERROR [app] no exception\r\n"));
}

TEST(Logger, AGuardedActionLogsARefusedInputAsAWarningAndAFaultAsAnError)
{
  test::TScopedDataRoot root;
  test::TTestPrompter prompter; // the boxes the user would see
  TFixedClock clock(TDateTime::FromParts(2024, 1, 2, 3, 4, 5, 6));
  TScopedClock scope(&clock);
  // GuardedCall gives false when the action throws and true when it returns. An ETarvoError is
  // logged as WARN with no class name, while other errors are logged as ERROR with their class.
  EXPECT_FALSE(GuardedCall(QStringLiteral("Could not save clock: "),
                           [] { throw ETarvoError(QStringLiteral("Clock name cannot be blank.")); }));
  EXPECT_FALSE(GuardedCall(QStringLiteral("Could not save clock: "), [] { throw EDatabaseError(QStringLiteral("disk I/O error")); }));
  // With an empty prefix the log line reads "Operation failed: ", but the box shows the bare
  // message "bad".
  EXPECT_FALSE(GuardedCall(QString(), [] { throw std::runtime_error("bad"); }));
  EXPECT_TRUE(GuardedCall(QString(), [] {}));
  EXPECT_EQ(QString::fromUtf8(ReadAll(CurrentLogFileName())).toStdString(),
            std::string("2024-01-02 03:04:05.006 WARN  [app] Could not save clock: Clock name cannot be blank.\r\n"
                        "2024-01-02 03:04:05.006 ERROR [app] Could not save clock: EDatabaseError: disk I/O error\r\n"
                        "2024-01-02 03:04:05.006 ERROR [app] Operation failed: std::runtime_error: bad\r\n"));
  // The test prompter collects the boxes; they carry the prefix and message, but never a class
  // name.
  EXPECT_EQ(prompter.Errors, (QStringList{"Could not save clock: Clock name cannot be blank.",
                                          "Could not save clock: disk I/O error", "bad"}));
}

TEST(Logger, ConcurrentWritersNeverInterleaveWithinALine)
{
  test::TScopedDataRoot root;
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      // Each thread writes 300 copies of its own letter, 'a' to 'h', so a line holding two letters
      // shows mixed writers.
      const QString payload(300, QChar(u'a' + t));
      for (int i = 0; i < kLines; ++i)
        LogInfo(QStringLiteral("stream"), payload);
    });
  for (auto &th : threads)
    th.join();

  const QList<QByteArray> lines = ReadAll(CurrentLogFileName()).split('\n');
  int count = 0;
  for (const QByteArray &line : lines) {
    if (line.isEmpty())
      continue;
    ++count;
    ASSERT_TRUE(line.endsWith('\r'));
    // The payload starts after "] "; chopped(1) drops the '\r' left by splitting at '\n'.
    const QByteArray payload = line.mid(line.indexOf("] ") + 2).chopped(1);
    ASSERT_EQ(payload.size(), 300);
    EXPECT_EQ(payload.count(payload.at(0)), 300) << "a line mixes the text of two writers";
  }
  // 8 threads times 200 lines makes 1600: no line was lost.
  EXPECT_EQ(count, kThreads * kLines);
}

TEST(Logger, UnwritableLogIsDroppedSilently)
{
  test::TScopedDataRoot root;
  // A file where the log folder should be: the folder cannot be created, lines are lost,
  // the caller goes on, and the next line after the obstacle is gone is written.
  const QString dataRoot = AppDataRoot();
  // Removes the folder first, so the file of the same name can take its place.
  QDir(dataRoot + QStringLiteral("logs")).removeRecursively();
  QFile blocker(dataRoot + QStringLiteral("logs"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_NO_THROW(LogError(QStringLiteral("app"), QStringLiteral("lost")));
  // Unlike the logging calls, the lower-level append reports the failure as an ETarvoError.
  EXPECT_THROW(AppendLineToFile(dataRoot + QStringLiteral("logs/x.log"), QStringLiteral("y")), ETarvoError);
  ASSERT_TRUE(QFile::remove(dataRoot + QStringLiteral("logs")));
  // With the blocker gone, this line must create the folder again and be kept.
  LogInfo(QStringLiteral("app"), QStringLiteral("kept"));
  EXPECT_TRUE(ReadAll(CurrentLogFileName()).contains("kept"));
}
