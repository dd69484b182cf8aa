#pragma once
// A user's action that needs the station database (an editor loading its list, a save, a
// delete) names what it does and hands over its database work:
//
//   Clocks = RunDatabaseAction(QStringLiteral("load the clocks"), [] {
//     TClockArray clocks;
//     GetClocks(clocks);
//     return clocks;
//   });
//
// Where the work runs is the installed waiter's choice. The console installs one that runs it
// on a worker thread while the active window waits, repainting, with the playback timer
// ticking: a slow or stopped database server never holds the thread that keeps the station on
// time. Without a waiter (the models' tests, the command line) the work runs in place. Either
// way the call returns when the work has ended, so the steps around it keep their order.
//
// The work reaches only what it was given and hands back its result; it asks the user nothing
// (questions and messages come before and after it, on the caller's thread), and it opens and
// closes its own connections. A database failure comes back as EDatabaseFailure, a sentence
// that says in plain words what became of the user's change ("The clock was not saved: the
// station database did not answer. Try again."), with the driver's text in the log only; a
// validation sentence comes back as it was raised. RunDatabaseWork leaves every failure as
// raised, for the few callers that tell it in words of their own (the database settings
// dialog's connection test, the login, the start-up; see TellDatabaseOpenProblem).
//
// Actions do not nest: one started inside another's work runs in place as part of it.

#include "uErrors.h"

#include <QString>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace tarvo {

class IDatabaseActionWaiter {
public:
  virtual ~IDatabaseActionWaiter() = default;
  // Runs AWork and returns when it has ended, rethrowing what it raised. AAction says what
  // the user waits for ("save the clock").
  virtual void Wait(const QString &AAction, const std::function<void()> &AWork) = 0;
};

// Installs a waiter for its lifetime (user-interface thread); the one before comes back after.
class TScopedDatabaseActionWaiter {
public:
  explicit TScopedDatabaseActionWaiter(IDatabaseActionWaiter *AWaiter);
  ~TScopedDatabaseActionWaiter();
  TScopedDatabaseActionWaiter(const TScopedDatabaseActionWaiter &) = delete;
  TScopedDatabaseActionWaiter &operator=(const TScopedDatabaseActionWaiter &) = delete;

private:
  IDatabaseActionWaiter *FPrevious;
};

// The one sentence for a database failure of the action AAction, a verb and its object as
// the code names the action ("delete the row", "load the clocks"): what became of it ("The
// row was not deleted", "The clocks could not be loaded"), why in plain words, judged from
// the driver's error (JudgeDatabaseProblem: "the station database did not answer", "... was
// busy"), and what to do.
QString DatabaseActionFailure(const QString &AAction, const QString &ADriverText, int AErrorNumber = 0);
// E as the user is told it: the driver's text is logged with the action, and the failure
// comes back as that sentence (a failure told already comes back as it is).
EDatabaseFailure TellDatabaseFailure(const QString &AAction, const EDatabaseError &E);

void RunDatabaseStep(const QString &AAction, bool ANameTheAction, const std::function<void()> &AWork);

template <class TWork>
auto RunDatabaseStepOf(const QString &AAction, bool ANameTheAction, TWork &&AWork) -> std::invoke_result_t<TWork &>
{
  using TResult = std::invoke_result_t<TWork &>;
  if constexpr (std::is_void_v<TResult>) {
    RunDatabaseStep(AAction, ANameTheAction, [&AWork] { AWork(); });
  } else {
    // Filled on the worker; read here after the waiter has seen the worker end.
    std::optional<TResult> result;
    RunDatabaseStep(AAction, ANameTheAction, [&AWork, &result] { result.emplace(AWork()); });
    return std::move(*result);
  }
}

template <class TWork> auto RunDatabaseAction(const QString &AAction, TWork &&AWork)
{
  return RunDatabaseStepOf(AAction, true, std::forward<TWork>(AWork));
}

template <class TWork> auto RunDatabaseWork(const QString &AAction, TWork &&AWork)
{
  return RunDatabaseStepOf(AAction, false, std::forward<TWork>(AWork));
}

} // namespace tarvo
