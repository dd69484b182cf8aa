// labels: unit
// What the user is told of a failed database action: what became of the change, why in plain
// words, and what to do, whatever the driver said; the driver's text goes to the log.

#include "TestPrompter.h"
#include "uDatabaseAction.h"
#include "uErrors.h"
#include "uLogger.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tarvo;

TEST(DatabaseActionFailure, SaysWhatBecameOfTheChangeAndWhy)
{
  // The driver text of a stalled connection is reused for several actions, showing that only the
  // action changes the subject of the sentence.
  const QString stalled = QStringLiteral("Lost connection to server at 'handshake: reading initial communication "
                                         "packet', system error: 110 QMYSQL: Unable to connect");
  struct TCase {
    const char *Action;
    QString Driver;
    const char *Told;
  };
  // The driver text decides the reason and the advice: no answer, busy, could not be written,
  // refused, or could not be opened. The action's verb phrase becomes the subject, so "delete the
  // row" gives "The row was not deleted". "Access denied" is reported as "could not be opened"
  // with advice to tell the administrator.
  const TCase cases[] = {
      {"delete the row", stalled, "The row was not deleted: the station database did not answer. Try again."},
      {"save the clock's items and goals", QStringLiteral("MySQL server has gone away QMYSQL: Unable to execute query"),
       "The clock's items and goals were not saved: the station database did not answer. Try again."},
      {"load the clocks", QStringLiteral("Can't connect to server on '127.0.0.1' (111) QMYSQL: Unable to connect"),
       "The clocks could not be loaded: the station database did not answer. Try again."},
      {"delete the cart range", QStringLiteral("database is locked Unable to fetch row"),
       "The cart range was not deleted: the station database was busy. Try again."},
      {"save the show", QStringLiteral("Lock wait timeout exceeded; try restarting transaction QMYSQL: Unable to execute query"),
       "The show was not saved: the station database was busy. Try again."},
      {"save cart 12", QStringLiteral("disk I/O error Unable to fetch row"),
       "Cart 12 was not saved: the station database could not be written. Tell the station's administrator."},
      {"save the advert rule", QStringLiteral("FOREIGN KEY constraint failed Unable to fetch row"),
       "The advert rule was not saved: the station database refused it (the details are in the log)."},
      {"load the users",
       QStringLiteral("Access denied for user 'tarvo'@'localhost' (using password: YES) QMYSQL: Unable to connect"),
       "The users could not be loaded: the station database could not be opened (the details are in the log). Tell "
       "the station's administrator."},
      {"load the carts waiting for metadata", stalled,
       "The carts waiting for metadata could not be loaded: the station database did not answer. Try again."},
      {"find free cart numbers", stalled, "Free cart numbers could not be found: the station database did not answer. Try again."},
      {"make a cart of the file", stalled, "A cart of the file was not made: the station database did not answer. Try again."},
      // A verb the sentence does not know still says what failed, without the driver's text.
      {"reflow the hour", stalled, "Could not reflow the hour: the station database did not answer. Try again."},
  };
  for (const TCase &test : cases) {
    // One loop runs every case, so the trace names the action in any failure.
    SCOPED_TRACE(test.Action);
    EXPECT_EQ(DatabaseActionFailure(QString::fromLatin1(test.Action), test.Driver), QString::fromLatin1(test.Told));
  }
}

TEST(DatabaseActionFailure, TheBoxShowsTheSentenceAndTheLogTheDriversText)
{
  tarvo::test::TTestPrompter prompter;
  const QString driver = QStringLiteral("Lost connection to server during query QMYSQL: Unable to execute query");
  // The log's size is noted first so that only the text this call appends is read back; the offset
  // is clamped at zero before seeking.
  const qint64 logBefore = QFileInfo(CurrentLogFileName()).size();
  // GuardedCall returns false because the action throws. RunDatabaseAction turns the
  // EDatabaseError into the plain sentence, which the prompter records as its only error.
  EXPECT_FALSE(GuardedCall(QStringLiteral("Could not delete schedule item: "), [&] {
    RunDatabaseAction(QStringLiteral("delete the row"), [&] { throw EDatabaseError(driver); });
  }));
  EXPECT_EQ(prompter.Errors,
            QStringList{QStringLiteral("The row was not deleted: the station database did not answer. Try again.")});
  QFile log(CurrentLogFileName());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  log.seek(std::max<qint64>(0, logBefore));
  const QString logged = QString::fromUtf8(log.readAll());
  // The log line starts "Could not delete the row: " followed by the raw driver text, which the
  // box never shows.
  EXPECT_TRUE(logged.contains(QStringLiteral("Could not delete the row: ") + driver)) << logged.toStdString();
}
