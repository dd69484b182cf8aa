#include "uLogger.h"

#include "uAppPaths.h"
#include "uErrors.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <mutex>

namespace tarvo {

namespace {

// The log lock. A std::mutex is constant-initialised, so it exists before any code of the
// program runs and stays usable until the process ends: every part may log from start-up
// to shutdown whatever order other objects are created and destroyed in.
constinit std::mutex GLogCrit;

} // namespace

QString TimestampText(const TDateTime &AWhen)
{
  return AWhen.ToISOText() + QString::asprintf(".%03d", AWhen.MilliSecond());
}

QString TimestampText() { return TimestampText(Now()); }

QString FormatLogLine(const TDateTime &AStamp, const QString &ALevel, const QString &AArea,
                      const QString &AMessage)
{
  const QString level = AsciiUpper(TrimText(ALevel));
  return TimestampText(AStamp) + QLatin1Char(' ') + level.leftJustified(5, QLatin1Char(' ')) +
         QStringLiteral(" [") + TrimText(AArea) + QStringLiteral("] ") +
         ReplaceCrLf(AMessage, QStringLiteral(" | "));
}

QString LogFolderName() { return AppLogFolder(); }

QString LogFileNameForDate(const TDateTime &AWhen)
{
  const QDate d = AWhen.Date();
  return LogFolderName() + QLatin1Char('/') +
         QString::asprintf("tarvo-%04d%02d%02d.log", d.year(), d.month(), d.day());
}

QString CurrentLogFileName() { return LogFileNameForDate(Now()); }

void AppendLineToFile(const QString &AFileName, const QString &ALine)
{
  const QFileInfo info(AFileName);
  QDir().mkpath(info.absolutePath());
  QFile file(AFileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
    throw ETarvoError(QStringLiteral("Could not open %1: %2").arg(AFileName, file.errorString()));
  QByteArray bytes = ALine.toUtf8();
  bytes.append("\r\n");
  if (file.write(bytes) != bytes.size() || !file.flush())
    throw ETarvoError(QStringLiteral("Could not write %1: %2").arg(AFileName, file.errorString()));
  file.close();
}

void LogMessage(const QString &ALevel, const QString &AArea, const QString &AMessage)
{
  // One clock reading names both the stamp and the day's file, so a line always lands in
  // the file of its own date.
  const TDateTime stamp = Now();
  const QString line = FormatLogLine(stamp, ALevel, AArea, AMessage);
  std::lock_guard<std::mutex> lock(GLogCrit);
  try {
    AppendLineToFile(LogFileNameForDate(stamp), line);
  } catch (...) {
    // A lost log line must never disturb the caller; the next line tries again.
  }
}

void LogInfo(const QString &AArea, const QString &AMessage) { LogMessage(QStringLiteral("info"), AArea, AMessage); }
void LogWarn(const QString &AArea, const QString &AMessage) { LogMessage(QStringLiteral("warn"), AArea, AMessage); }
void LogError(const QString &AArea, const QString &AMessage) { LogMessage(QStringLiteral("error"), AArea, AMessage); }

void LogException(const QString &AArea, const QString &AContext, const std::exception *E)
{
  if (E == nullptr) {
    LogError(AArea, AContext);
    return;
  }
  LogError(AArea, AContext + QStringLiteral(": ") + ExceptionClassName(*E) + QStringLiteral(": ") +
                      ExceptionMessage(*E));
}

} // namespace tarvo
