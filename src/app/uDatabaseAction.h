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
// closes its own connections. A database failure comes back as a sentence that names the
// action, with the driver's text after it ("Could not save the clock: Lost connection to
// server"); a validation sentence comes back as it was raised. RunDatabaseWork leaves every
// failure as raised, for a handler whose own prefix names the action already.
//
// Actions do not nest: one started inside another's work runs in place as part of it.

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

// "Could not " + AAction + ": " + the driver's text.
QString DatabaseActionFailure(const QString &AAction, const QString &ADriverText);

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
