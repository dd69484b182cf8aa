#pragma once
// The end of a desktop session (SIGHUP), a service stop (SIGTERM) and Ctrl+C (SIGINT) run the
// program's own exit path instead of killing it, so its shutdown order still holds.
//
// The signal handler only writes one byte to a pipe and raises a flag; the byte wakes a socket
// notifier on the thread that created the watcher, which calls the callback from its event
// loop. A signal that arrives before the loop runs is delivered when it starts.
//
// While the program starts, a thread may be waiting for something with no event loop running
// (the station database, whose server may not answer for seconds). Waits of that kind look at
// TerminationEndsWaits instead: while SetWaitsEndOnTermination(true) holds, a signal ends them
// at once, and the program goes no further than its way out.

#include "uErrors.h" // ETerminating, which the waits that a signal ends raise

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tarvo {

// Whether waits end on a termination signal (the start of the program), and whether one has
// come while they do (read from any thread).
void SetWaitsEndOnTermination(bool AEnds);
bool WaitsEndOnTermination();
bool TerminationEndsWaits();
// How long a wait that a signal ends still gives its work to end by itself (milliseconds):
// work that is merely busy ends within it and is awaited as usual; only work stuck on a
// server that does not answer is left behind, still blocked in its connection when the
// program has gone.
inline constexpr int TERMINATION_GRACE_MS = 150;

class TTerminationSignalWatcher : public QObject {
public:
  // Installs the handlers; ACallback runs once per signal received, on this thread.
  explicit TTerminationSignalWatcher(std::function<void(int ASignal)> ACallback, QObject *AParent = nullptr);
  // Restores the default handlers.
  ~TTerminationSignalWatcher() override;

  TTerminationSignalWatcher(const TTerminationSignalWatcher &) = delete;
  TTerminationSignalWatcher &operator=(const TTerminationSignalWatcher &) = delete;

  // Runs the callback now for every signal that arrived and has not been handled, for a caller
  // that has not run the event loop for a while (a long construction).
  void DeliverPending() { Drain(); }

private:
  void Drain();

  std::function<void(int)> FCallback;
  QSocketNotifier *FNotifier = nullptr;
};

} // namespace tarvo
