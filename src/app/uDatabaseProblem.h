#pragma once
// What went wrong with the station database, judged in one place from the driver's error: its
// MySQL error number where it gave one, else the words of its text (SQLite's, or a text
// passed on without its number). Everything that tells a user of a database failure starts
// from this judgement: the start-up box, the database settings dialog, the login and every
// editor's failed action. The driver's own text is for the log only.

#include "uErrors.h"

#include <QString>

namespace tarvo {

enum TDatabaseProblem {
  dpRefused,         // nothing took the connection at that host and port (no server running there)
  dpNoAnswer,        // the host or the server did not answer within the connect time-out
  dpUnknownHost,     // the host name is not known
  dpLoginRefused,    // wrong user name or password
  dpDatabaseRefused, // the user may not use that database
  dpNoDatabase,      // the database does not exist on the server (and could not be made)
  dpConnectionLost,  // the server went away while it worked
  dpBusy,            // other work held a lock
  dpFileUnopenable,  // an SQLite file that cannot be opened or made, or is no database
  dpNotWritable,     // read-only, disk full, an I/O error
  dpNoDriver,        // the program's SQL driver for the engine is not installed
  dpOther,
};

// Added to the driver's text of a connection that failed only when the connect time-out had
// passed: the client library then reports the same error as for a refused connection.
inline const QString DATABASE_NO_ANSWER_NOTE = QStringLiteral("no answer within the connect time-out");

TDatabaseProblem JudgeDatabaseProblem(const QString &ADriverText, int AErrorNumber = 0);
TDatabaseProblem JudgeDatabaseProblem(const EDatabaseError &E);

// What failed when a connection was opened, in plain words with what to check, for a sentence
// that has said which database it was ("... could not be opened: " + these words).
QString DatabaseOpenProblemText(TDatabaseProblem AProblem);

// E as the user is told it where the station database was being opened or tested: the words
// of its problem. E, with the driver's text, is logged after AContext ("Login failed"). A
// failure already told in a sentence, and an exception that is no database error, come back
// as their message.
QString TellDatabaseOpenProblem(const QString &AContext, const std::exception &E);

} // namespace tarvo
