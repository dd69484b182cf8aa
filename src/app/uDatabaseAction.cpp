#include "uDatabaseAction.h"

#include "uDatabaseProblem.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uTerminationSignals.h"
#include "uWorkerWait.h"

#include <atomic>
#include <mutex>

namespace tarvo {

namespace {

std::atomic<IDatabaseActionWaiter *> GWaiter{nullptr};
// One action's work at a time. While one waits, the event loop runs and may start another (a
// timer, a second window); its work follows the first, in the order they came, as it would
// have on one thread.
std::mutex GActionLock;
// True on a thread while it runs an action's work: an action started there is part of it.
thread_local bool GInAction = false;

class TInActionScope {
public:
  TInActionScope() : FWas(GInAction) { GInAction = true; }
  ~TInActionScope() { GInAction = FWas; }
  TInActionScope(const TInActionScope &) = delete;
  TInActionScope &operator=(const TInActionScope &) = delete;

private:
  bool FWas;
};

// Runs AWork on a thread of its own and waits for it, unless a termination signal ends the
// wait (see WaitsEndOnTermination): then the work is left to end by itself, which it does at
// its next connection (OpenConfiguredDatabase refuses to go on once the program is ending),
// touching only what it shares with this wait.
void RunUnlessTerminated(const std::function<void()> &AWork)
{
  TWorkerWait wait(AWork);
  wait.WaitUntilEnded(true);
  wait.Finish(true);
}

} // namespace

TScopedDatabaseActionWaiter::TScopedDatabaseActionWaiter(IDatabaseActionWaiter *AWaiter)
    : FPrevious(GWaiter.exchange(AWaiter))
{
}

TScopedDatabaseActionWaiter::~TScopedDatabaseActionWaiter() { GWaiter.store(FPrevious); }

namespace {

// The verbs that name database actions, with their past participles. Reads change nothing:
// what they could not do is said as such; a change was not made.
struct TActionVerb {
  const char *Verb;
  const char *Participle;
  bool Change;
};
constexpr TActionVerb ACTION_VERBS[] = {
    {"look up", "looked up", false}, {"look for", "looked for", false}, {"load", "loaded", false},
    {"read", "read", false},         {"count", "counted", false},       {"find", "found", false},
    {"check", "checked", false},     {"measure", "measured", false},    {"open", "opened", false},
    {"test", "tested", false},       {"save", "saved", true},           {"delete", "deleted", true},
    {"add", "added", true},          {"update", "updated", true},       {"make", "made", true},
    {"fill", "filled", true},        {"write", "written", true},        {"move", "moved", true},
};

// Whether the object of an action names more than one thing ("the clocks", "the clock's items
// and goals"): its head word, before a qualifier, ends in a plural s.
bool IsPluralObject(const QString &AObject)
{
  if (AObject.contains(QStringLiteral(" and ")))
    return true;
  QString head = AObject;
  for (const char *qualifier : {" of ", " for ", " on ", " waiting ", " that ", " from ", " in "}) {
    const qsizetype at = head.indexOf(QLatin1String(qualifier));
    if (at > 0)
      head.truncate(at);
  }
  const QString word = head.section(QLatin1Char(' '), -1).toLower();
  return word.size() > 2 && word.endsWith(QLatin1Char('s')) && !word.endsWith(QStringLiteral("'s")) &&
         !word.endsWith(QStringLiteral("ss")) && word != QStringLiteral("news");
}

// Why the database failed, in words for the user, with what to do.
QString DatabaseFailureCause(const QString &ADriverText, int AErrorNumber)
{
  switch (JudgeDatabaseProblem(ADriverText, AErrorNumber)) {
  case dpBusy:
    return QStringLiteral("the station database was busy. Try again.");
  case dpRefused:
  case dpNoAnswer:
  case dpUnknownHost:
  case dpConnectionLost:
    return QStringLiteral("the station database did not answer. Try again.");
  case dpFileUnopenable:
  case dpNotWritable:
    return QStringLiteral("the station database could not be written. Tell the station's administrator.");
  case dpLoginRefused:
  case dpDatabaseRefused:
  case dpNoDatabase:
  case dpNoDriver:
    return QStringLiteral("the station database could not be opened (the details are in the log). Tell the "
                          "station's administrator.");
  case dpOther:
    break;
  }
  return QStringLiteral("the station database refused it (the details are in the log).");
}

} // namespace

QString DatabaseActionFailure(const QString &AAction, const QString &ADriverText, int AErrorNumber)
{
  const QString action = AAction.trimmed();
  const QString cause = DatabaseFailureCause(ADriverText, AErrorNumber);
  for (const TActionVerb &verb : ACTION_VERBS) {
    const QString name = QLatin1String(verb.Verb) + QLatin1Char(' ');
    if (!action.startsWith(name))
      continue;
    QString object = action.mid(name.size()).trimmed();
    if (object.isEmpty())
      break;
    object[0] = object[0].toUpper();
    const QString participle = QLatin1String(verb.Participle);
    const QString outcome = verb.Change ? QStringLiteral("%1 %2 not %3")
                                              .arg(object, IsPluralObject(object) ? QStringLiteral("were")
                                                                                  : QStringLiteral("was"),
                                                   participle)
                                        : QStringLiteral("%1 could not be %2").arg(object, participle);
    return outcome + QStringLiteral(": ") + cause;
  }
  return QStringLiteral("Could not %1: %2").arg(action, cause);
}

EDatabaseFailure TellDatabaseFailure(const QString &AAction, const EDatabaseError &E)
{
  if (const auto *told = dynamic_cast<const EDatabaseFailure *>(&E))
    return *told;
  // The driver's text is for whoever looks into the failure, not for the user.
  LogError(QStringLiteral("app"), QStringLiteral("Could not %1: %2").arg(AAction, E.Message()));
  return EDatabaseFailure(DatabaseActionFailure(AAction, E.Message(), E.ErrorNumber()));
}

void RunDatabaseStep(const QString &AAction, bool ANameTheAction, const std::function<void()> &AWork)
{
  if (GInAction) {
    AWork();
    return;
  }
  // Nothing more is asked of the database once a signal has ended the start.
  if (TerminationEndsWaits())
    throw ETerminating();
  const auto work = [AWork] {
    const std::lock_guard<std::mutex> lock(GActionLock);
    // Work that waited here behind work a signal left behind has been left too: its caller
    // and what it would have touched are gone.
    if (TerminationEndsWaits())
      throw ETerminating();
    const TInActionScope scope;
    AWork();
  };
  try {
    if (IDatabaseActionWaiter *waiter = GWaiter.load())
      waiter->Wait(AAction, work);
    else if (WaitsEndOnTermination())
      RunUnlessTerminated(work);
    else
      work();
  } catch (const EDatabaseError &E) {
    if (!ANameTheAction)
      throw;
    throw TellDatabaseFailure(AAction, E);
  }
}

} // namespace tarvo
