#pragma once
// A long operation started from a window (a web request, a log build, the converter) runs
// on a worker thread while that window waits for it: disabled (or, for work that is usually
// over at once, deaf to the user until it greys after a second), its close refused, and the
// event loop running, so the console's playback timer keeps ticking. For the window the call
// is synchronous: it returns when the work has ended, and the steps after it keep their
// order. A wait that lasts over a second shows that it is working: a note over the window and
// the busy cursor.

#include "uDatabaseAction.h"

#include <QString>
#include <functional>

class QWidget;

namespace tarvo {

// How the window waits.
struct TWaitSigns {
  // The note shown over the window once the wait has lasted WORKING_SIGN_DELAY_MS; "Working..."
  // when empty.
  QString Working;
  // False: for the first second the window keeps its look and only ignores the user (most
  // waits are over by then, and greying it for a moment would flicker); then it greys.
  bool GreyAtOnce = true;
  // True: a termination signal while the program starts ends the wait at once with
  // ETerminating, and the work is left to end by itself (see TerminationEndsWaits). Only for
  // work that leaves nothing half done for the way out (a database read or transaction).
  bool EndsOnTermination = false;
};

inline constexpr int WORKING_SIGN_DELAY_MS = 1000;
inline const QString WORKING_SIGN_DEFAULT = QStringLiteral("Working\u2026");
// The object name of the note, for whoever looks for it among the window's children.
inline const QString WORKING_SIGN_OBJECT_NAME = QStringLiteral("tarvoWorkingSign");

// Runs AWork on a worker thread; AWindow (may be null) waits. Rethrows AWork's exception on
// the calling thread. AReady, when given, is asked (with the window waiting the same way)
// until it first answers true, and the work starts after that; it may take hold of what it
// waited for, since it is not asked again.
void RunWhileWindowWaits(QWidget *AWindow, const std::function<void()> &AWork,
                         const std::function<bool()> &AReady = {}, const TWaitSigns &ASigns = {});

// The console's database waiter: on the user-interface thread an action's work runs on a
// worker while the window in front (the modal dialog, else the active window) waits without
// greying for the first second, then shows "Waiting for the database to <action>...". Work
// asked for from any other thread runs in place. A termination signal during the start ends
// the wait at once.
class TWindowDatabaseWaiter : public IDatabaseActionWaiter {
public:
  void Wait(const QString &AAction, const std::function<void()> &AWork) override;
};

} // namespace tarvo
