#pragma once
// The process-wide log: one UTF-8 file per day in the data root's "logs" folder, named
// "tarvo-yyyymmdd.log", CR LF line ends. Each line is opened, appended and closed, so no
// handle stays open and a line that cannot be written is simply lost: logging never fails
// its caller and may be called from any thread except the audio callback.

#include "uDateTime.h"

#include <QString>
#include <exception>

namespace tarvo {

void LogInfo(const QString &AArea, const QString &AMessage);
void LogWarn(const QString &AArea, const QString &AMessage);
void LogError(const QString &AArea, const QString &AMessage);
// With an exception: "context: ClassName: message"; without: the context alone.
void LogException(const QString &AArea, const QString &AContext, const std::exception *E);
void LogMessage(const QString &ALevel, const QString &AArea, const QString &AMessage);

// The whole line for a clock reading, as LogMessage writes it (without the line end).
QString FormatLogLine(const TDateTime &AStamp, const QString &ALevel, const QString &AArea,
                      const QString &AMessage);

QString CurrentLogFileName();
QString LogFileNameForDate(const TDateTime &AWhen);
QString LogFolderName();
// "yyyy-mm-dd hh:nn:ss.zzz" of the current clock reading.
QString TimestampText();
QString TimestampText(const TDateTime &AWhen);
// Creates the folder when missing, appends ALine and CR LF, closes. Throws ETarvoError.
void AppendLineToFile(const QString &AFileName, const QString &ALine);

} // namespace tarvo
