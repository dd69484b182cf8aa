#pragma once
// Runs the built program as a separate process with the test's data root (the environment is
// inherited) and collects what it logged during the run.

#include "uAppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <functional>

namespace tarvo::test {

struct TRun {
  int ExitCode = -1; // -1 after a crash or a hang
  QString Log;       // the lines logged during this run
  qint64 EndedAfterSignalMs = -1; // from SIGTERM to the process's end; -1 without a signal
};

// Every log file of the data root, in name order.
inline QString ReadProgramLog()
{
  QString text;
  QDir logs(AppLogFolder());
  for (const QString &name : logs.entryList({QStringLiteral("tarvo-*.log")}, QDir::Files, QDir::Name)) {
    QFile file(logs.filePath(name));
    if (file.open(QIODevice::ReadOnly))
      text += QString::fromUtf8(file.readAll());
  }
  return text;
}

// Runs the program with AArgs until it ends. With AStopWhen, the program is asked to end
// (SIGTERM, as a service manager would) as soon as its log of this run satisfies AStopWhen;
// ABeforeSignal, when given, runs just before the signal is sent. The time limits only turn a
// hang into a failure; the time the program took to end after the signal is measured.
inline TRun RunProgram(const QStringList &AArgs, const std::function<bool(const QString &)> &AStopWhen = {},
                       const std::function<void()> &ABeforeSignal = {})
{
  const qsizetype logBefore = ReadProgramLog().size();
  const auto logOfRun = [logBefore] { return ReadProgramLog().mid(logBefore); };
  QProcess process;
  process.start(QStringLiteral(TARVO_BINARY), AArgs);
  TRun run;
  QElapsedTimer sinceSignal;
  if (AStopWhen) {
    QElapsedTimer guard;
    guard.start();
    while (process.state() != QProcess::NotRunning && !process.waitForFinished(20) && guard.elapsed() < 120000)
      if (AStopWhen(logOfRun())) {
        if (ABeforeSignal)
          ABeforeSignal();
        process.terminate();
        sinceSignal.start();
        break;
      }
  }
  const bool finished = process.waitForFinished(120000);
  if (sinceSignal.isValid())
    run.EndedAfterSignalMs = sinceSignal.elapsed();
  if (!finished) {
    process.kill();
    process.waitForFinished();
  } else if (process.exitStatus() == QProcess::NormalExit) {
    run.ExitCode = process.exitCode();
  }
  run.Log = logOfRun();
  return run;
}

} // namespace tarvo::test
