/*
 * Turns any exception into the texts the program logs and shows the user. GuardedCall runs a piece
 * of work and routes whatever it throws to a log line and, except on shutdown, a message box.
 * ExceptionMessage and ExceptionClassName prefer the accessors of the program's own ETarvoError
 * and fall back to what() and the demangled type name. IsValidationError picks the log level, and
 * FailureMessageForUser picks the box text.
 */
#include "uErrors.h"

#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace tarvo {

QString ExceptionMessage(const std::exception &E)
{
  if (const auto *own = dynamic_cast<const ETarvoError *>(&E))
    return own->Message();
  return QString::fromUtf8(E.what());
}

QString ExceptionClassName(const std::exception &E)
{
  if (const auto *own = dynamic_cast<const ETarvoError *>(&E))
    return QString::fromLatin1(own->ClassName());
  int status = 0;
  // __cxa_demangle returns a malloc'd buffer, so std::free releases it; on a nonzero status or a
  // null result the mangled name is shown instead.
  std::unique_ptr<char, void (*)(void *)> name(
      abi::__cxa_demangle(typeid(E).name(), nullptr, nullptr, &status), std::free);
  return QString::fromLatin1(status == 0 && name ? name.get() : typeid(E).name());
}

QString FailureMessageForUser(const QString &APrefix, const std::exception &E)
{
  // An EDatabaseFailure already is a whole sentence, so putting "Could not delete cart: " in front
  // of it would read wrong.
  if (dynamic_cast<const EDatabaseFailure *>(&E) != nullptr)
    return ExceptionMessage(E);
  return APrefix + ExceptionMessage(E);
}

bool IsValidationError(const std::exception &E)
{
  // EDatabaseFailure derives from EDatabaseError, so it is excluded here too.
  return dynamic_cast<const ETarvoError *>(&E) != nullptr && dynamic_cast<const EDatabaseError *>(&E) == nullptr;
}

bool GuardedCall(const QString &APrefix, const std::function<void()> &AWork)
{
  try {
    AWork();
    return true;
  } catch (const ETerminating &E) {
    // This clause comes before std::exception, which ETerminating derives from; shutdown is logged
    // as info and no box is shown.
    LogInfo(QStringLiteral("app"), APrefix + ExceptionMessage(E));
  } catch (const std::exception &E) {
    // The prefix ends with ": " for the message box; the log line adds its own.
    QString context = APrefix.isEmpty() ? QStringLiteral("Operation failed") : TrimText(APrefix);
    // For example, "Could not delete cart: " is trimmed to "Could not delete cart:" and chopped to
    // "Could not delete cart", and the log line then adds ": " itself.
    if (context.endsWith(QLatin1Char(':')))
      context.chop(1);
    // A sentence of ours that is no database error is a refused input, not a fault.
    if (IsValidationError(E))
      LogWarn(QStringLiteral("app"), context + QStringLiteral(": ") + ExceptionMessage(E));
    else
      LogException(QStringLiteral("app"), context, &E);
    Prompter().ShowError(FailureMessageForUser(APrefix, E));
  } catch (...) {
    LogError(QStringLiteral("app"), APrefix + QStringLiteral("unknown error"));
    Prompter().ShowError(APrefix + QStringLiteral("An unexpected error occurred."));
  }
  // Each catch clause falls through to here.
  return false;
}

} // namespace tarvo
