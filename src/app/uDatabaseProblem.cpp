#include "uDatabaseProblem.h"

#include "uLogger.h"

#include <QRegularExpression>
#include <cerrno>
#include <initializer_list>
#include <optional>

namespace tarvo {

namespace {

// MySQL's numbers (server errors below 2000, client library errors from 2000).
constexpr int MYSQL_TOO_MANY_CONNECTIONS = 1040;
constexpr int MYSQL_DATABASE_ACCESS_DENIED = 1044;
constexpr int MYSQL_ACCESS_DENIED = 1045;
constexpr int MYSQL_UNKNOWN_DATABASE = 1049;
constexpr int MYSQL_LOCK_WAIT_TIMEOUT = 1205;
constexpr int MYSQL_DEADLOCK = 1213;
constexpr int MYSQL_ACCESS_DENIED_NO_PASSWORD = 1698;
constexpr int MYSQL_CONNECTION_ERROR = 2002; // the local socket, and with MariaDB's library also TCP
constexpr int MYSQL_CONN_HOST_ERROR = 2003;
constexpr int MYSQL_UNKNOWN_HOST = 2005;
constexpr int MYSQL_SERVER_GONE = 2006;
constexpr int MYSQL_SERVER_LOST = 2013;

bool ContainsAny(const QString &AText, std::initializer_list<const char *> AWords)
{
  for (const char *word : AWords)
    if (AText.contains(QLatin1String(word)))
      return true;
  return false;
}

// A connection the client library could not make: the system's error number it names in
// brackets says whether the other side refused it (ECONNREFUSED, a socket file that is not
// there; MariaDB's library reports a refusal as EINPROGRESS) or never answered.
TDatabaseProblem JudgeFailedConnect(const QString &AText)
{
  if (AText.contains(DATABASE_NO_ANSWER_NOTE))
    return dpNoAnswer;
  // The last number in brackets: a socket's path before it may hold brackets of its own.
  static const QRegularExpression ERRNO(QStringLiteral("\\((\\d+)\\)"));
  int number = -1;
  for (QRegularExpressionMatchIterator it = ERRNO.globalMatch(AText); it.hasNext();)
    number = it.next().captured(1).toInt();
  return number < 0 || number == ECONNREFUSED || number == EINPROGRESS || number == ENOENT ? dpRefused : dpNoAnswer;
}

// A connection that broke: during the greeting the server never answered; later it went away.
TDatabaseProblem JudgeLostConnection(const QString &AText)
{
  return ContainsAny(AText, {"handshake", "initial communication packet"}) ? dpNoAnswer : dpConnectionLost;
}

// Nothing for a number that says no more than the text (0, or one not listed here).
std::optional<TDatabaseProblem> JudgeByNumber(int ANumber, const QString &AText)
{
  switch (ANumber) {
  case MYSQL_TOO_MANY_CONNECTIONS:
  case MYSQL_LOCK_WAIT_TIMEOUT:
  case MYSQL_DEADLOCK:
    return dpBusy;
  case MYSQL_DATABASE_ACCESS_DENIED:
    return dpDatabaseRefused;
  case MYSQL_ACCESS_DENIED:
  case MYSQL_ACCESS_DENIED_NO_PASSWORD:
    return dpLoginRefused;
  case MYSQL_UNKNOWN_DATABASE:
    return dpNoDatabase;
  case MYSQL_CONNECTION_ERROR:
  case MYSQL_CONN_HOST_ERROR:
    return JudgeFailedConnect(AText);
  case MYSQL_UNKNOWN_HOST:
    return dpUnknownHost;
  case MYSQL_SERVER_GONE:
  case MYSQL_SERVER_LOST:
    return JudgeLostConnection(AText);
  default:
    return std::nullopt;
  }
}

TDatabaseProblem JudgeByText(const QString &AText)
{
  if (AText.contains(QLatin1String("driver not loaded")))
    return dpNoDriver;
  // Busy first: a lock's wait also ends in a time-out.
  if (ContainsAny(AText, {"database is locked", "database table is locked", "busy", "deadlock", "lock wait",
                          "too many connections"}))
    return dpBusy;
  if (AText.contains(QLatin1String("access denied for user")))
    return AText.contains(QLatin1String(" to database ")) ? dpDatabaseRefused : dpLoginRefused;
  if (AText.contains(QLatin1String("unknown database")))
    return dpNoDatabase;
  if (ContainsAny(AText, {"unknown mysql server host", "unknown server host"}))
    return dpUnknownHost;
  if (ContainsAny(AText, {"can't connect", "cannot connect", "connection refused"}))
    return JudgeFailedConnect(AText);
  if (ContainsAny(AText, {"lost connection", "gone away", "server closed the connection", "connection reset"}))
    return JudgeLostConnection(AText);
  if (ContainsAny(AText, {"timed out", "timeout", "no route to host", "network is unreachable", "unable to connect"}))
    return dpNoAnswer;
  if (ContainsAny(AText, {"unable to open database", "not a database"}))
    return dpFileUnopenable;
  if (ContainsAny(AText, {"disk i/o", "readonly", "read-only", "disk is full", "disk full"}))
    return dpNotWritable;
  return dpOther;
}

} // namespace

TDatabaseProblem JudgeDatabaseProblem(const QString &ADriverText, int AErrorNumber)
{
  const QString text = ADriverText.toLower();
  if (const std::optional<TDatabaseProblem> byNumber = JudgeByNumber(AErrorNumber, text))
    return *byNumber;
  return JudgeByText(text);
}

TDatabaseProblem JudgeDatabaseProblem(const EDatabaseError &E)
{
  return JudgeDatabaseProblem(E.Message(), E.ErrorNumber());
}

QString DatabaseOpenProblemText(TDatabaseProblem AProblem)
{
  switch (AProblem) {
  case dpRefused:
    return QStringLiteral("the server refused the connection. Check that the database server is running and that "
                          "the host and port are right.");
  case dpNoAnswer:
    return QStringLiteral("the server did not answer. Check the host and port, the network, and that the database "
                          "server is running.");
  case dpUnknownHost:
    return QStringLiteral("the server's host name is not known. Check the host.");
  case dpLoginRefused:
    return QStringLiteral("the server refused the user name or password. Check the username and password.");
  case dpDatabaseRefused:
    return QStringLiteral("the server does not let this user use the database. Check the database name and the "
                          "user's rights on the server.");
  case dpNoDatabase:
    return QStringLiteral("the database does not exist on the server, and this user may not create it. Check the "
                          "database name, or create the database on the server.");
  case dpConnectionLost:
    return QStringLiteral("the server closed the connection. Try again.");
  case dpBusy:
    return QStringLiteral("the database was busy. Try again.");
  case dpFileUnopenable:
    return QStringLiteral("the file could not be opened as an SQLite database. Check that the path names a "
                          "database file, or a new one in a folder the program may write to.");
  case dpNotWritable:
    return QStringLiteral("the database could not be written (it is read-only, the disk is full or failed).");
  case dpNoDriver:
    return QStringLiteral("the database driver for this engine is not installed on this computer.");
  case dpOther:
    break;
  }
  return QStringLiteral("the database reported an error (the details are in the log).");
}

QString TellDatabaseOpenProblem(const QString &AContext, const std::exception &E)
{
  // The driver's text is for whoever looks into the failure, not for the user.
  LogException(QStringLiteral("app"), AContext, &E);
  const auto *failure = dynamic_cast<const EDatabaseError *>(&E);
  if (failure == nullptr || dynamic_cast<const EDatabaseFailure *>(&E) != nullptr)
    return ExceptionMessage(E);
  return DatabaseOpenProblemText(JudgeDatabaseProblem(*failure));
}

} // namespace tarvo
