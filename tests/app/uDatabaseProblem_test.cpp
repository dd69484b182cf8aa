// labels: unit
// What went wrong with the station database, judged from the errors the drivers really give:
// MariaDB's client library with its numbers (or the text alone, where it was passed on
// without one) and SQLite's texts.

#include "uDatabaseProblem.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(DatabaseProblem, IsJudgedFromTheNumberElseFromTheText)
{
  const QString unable = QStringLiteral(" QMYSQL: Unable to connect");
  const QString refused = QStringLiteral("Can't connect to server on '127.0.0.1' (115)") + unable;
  const QString denied = QStringLiteral("Access denied for user 'tarvo'@'localhost' (using password: YES)") + unable;
  const QString silent =
      QStringLiteral("Lost connection to server at 'handshake: reading initial communication packet', system "
                     "error: 110") +
      unable;
  struct TCase {
    QString Text;
    int Number;
    TDatabaseProblem Problem;
  };
  const TCase cases[] = {
      // MariaDB's library reports a refusal as EINPROGRESS, the kernel's own word as ECONNREFUSED.
      {refused, 2002, dpRefused},
      {refused, 0, dpRefused},
      {QStringLiteral("Can't connect to MySQL server on 'db' (111)"), 2003, dpRefused},
      // The same report once the connect time-out had passed: nobody answered.
      {refused + QStringLiteral(" (") + DATABASE_NO_ANSWER_NOTE + QLatin1Char(')'), 2002, dpNoAnswer},
      {QStringLiteral("Can't connect to MySQL server on 'db' (113)"), 2003, dpNoAnswer},
      // The number that counts is the last one: a socket's path may hold brackets.
      {QStringLiteral("Can't connect to local server through socket '/run/db (1)/sock' (2)"), 2002, dpRefused},
      {QStringLiteral("Unknown server host 'radio.invalid' (-2)") + unable, 2005, dpUnknownHost},
      {denied, 1045, dpLoginRefused},
      {denied, 0, dpLoginRefused},
      {QStringLiteral("Access denied for user 'dj'@'localhost' to database 'station'") + unable, 1044,
       dpDatabaseRefused},
      {QStringLiteral("Unknown database 'station'; creating it failed: Access denied for user 'dj'@'localhost' to "
                      "database 'station'"),
       1049, dpNoDatabase},
      {silent, 2013, dpNoAnswer},
      {silent, 0, dpNoAnswer},
      {QStringLiteral("Lost connection to server during query QMYSQL: Unable to execute query"), 2013,
       dpConnectionLost},
      {QStringLiteral("MySQL server has gone away QMYSQL: Unable to execute query"), 0, dpConnectionLost},
      {QStringLiteral("Too many connections") + unable, 1040, dpBusy},
      {QStringLiteral("Lock wait timeout exceeded; try restarting transaction"), 1205, dpBusy},
      {QStringLiteral("Cannot delete or update a parent row: a foreign key constraint fails"), 1451, dpOther},
      {QStringLiteral("Driver not loaded Driver not loaded"), 0, dpNoDriver},
      // SQLite's texts.
      {QStringLiteral("unable to open database file Error opening database"), 0, dpFileUnopenable},
      {QStringLiteral("file is not a database Unable to execute statement"), 0, dpFileUnopenable},
      {QStringLiteral("database is locked Unable to fetch row"), 0, dpBusy},
      {QStringLiteral("attempt to write a readonly database Unable to fetch row"), 0, dpNotWritable},
      {QStringLiteral("FOREIGN KEY constraint failed Unable to fetch row"), 0, dpOther},
  };
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.Text.toStdString() + " / " + std::to_string(test.Number));
    EXPECT_EQ(JudgeDatabaseProblem(test.Text, test.Number), test.Problem);
    EXPECT_EQ(JudgeDatabaseProblem(EDatabaseError(test.Text, test.Number)), test.Problem);
  }
}
