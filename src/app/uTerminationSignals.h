#pragma once
// The end of a desktop session (SIGHUP), a service stop (SIGTERM) and Ctrl+C (SIGINT) run the
// program's own exit path instead of killing it, so its shutdown order still holds.
//
// The signal handler only writes one byte to a pipe; the byte wakes a socket notifier on the
// thread that created the watcher, which calls the callback from its event loop. A signal that
// arrives before the loop runs is delivered when it starts.

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tarvo {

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
