#pragma once
// The program's exception: its message is a sentence for the user. Data operations throw it;
// the handler that started the operation catches it and shows the message.

#include <QString>
#include <exception>
#include <functional>

namespace tarvo {

class ETarvoError : public std::exception {
public:
  explicit ETarvoError(QString AMessage) : FMessage(std::move(AMessage)), FUtf8(FMessage.toUtf8()) {}
  const char *what() const noexcept override { return FUtf8.constData(); }
  const QString &Message() const noexcept { return FMessage; }
  // The class name that log lines show beside the message.
  virtual const char *ClassName() const noexcept { return "ETarvoError"; }

private:
  QString FMessage;
  QByteArray FUtf8;
};

// Errors of the station database: the driver's text becomes the message. AErrorNumber is
// the MySQL error number the driver gave with it (1045, 2002, ...), 0 when there is none.
class EDatabaseError : public ETarvoError {
public:
  explicit EDatabaseError(QString AMessage, int AErrorNumber = 0)
      : ETarvoError(std::move(AMessage)), FErrorNumber(AErrorNumber)
  {
  }
  const char *ClassName() const noexcept override { return "EDatabaseError"; }
  int ErrorNumber() const noexcept { return FErrorNumber; }

private:
  int FErrorNumber;
};

// A database failure as the user is told it: its message is a whole sentence that says what
// became of the user's change and what to do; the driver's text went to the log. A handler
// shows it without its own prefix (see FailureMessageForUser).
class EDatabaseFailure : public EDatabaseError {
public:
  using EDatabaseError::EDatabaseError;
  const char *ClassName() const noexcept override { return "EDatabaseFailure"; }
};

// What a handler shows for E: APrefix (which names the action, "Could not delete cart: ")
// and E's message, or, for a database failure told in a whole sentence, that sentence alone.
QString FailureMessageForUser(const QString &APrefix, const std::exception &E);

// Raised out of a wait that a termination signal ended (uTerminationSignals.h): the program
// is on its way out, and nobody is to be told of it in a box.
class ETerminating : public ETarvoError {
public:
  ETerminating() : ETarvoError(QStringLiteral("The program is ending.")) {}
  const char *ClassName() const noexcept override { return "ETerminating"; }
};

// The message of any exception, for a message box or a log line.
QString ExceptionMessage(const std::exception &E);
// The class name of any exception (ours report their own; others are demangled).
QString ExceptionClassName(const std::exception &E);

// Whether E is a sentence raised by a validation (ours, not a database error).
bool IsValidationError(const std::exception &E);

// Runs AWork; on an exception logs it (a validation as a warning, anything else as an error), shows APrefix + its message through Prompter() and
// returns false. Every handler that starts an operation for the user goes through it.
bool GuardedCall(const QString &APrefix, const std::function<void()> &AWork);

} // namespace tarvo
