/*
 * The constructor opens a socket pair and installs one handler for SIGTERM, SIGINT and SIGHUP. The
 * handler raises the termination flag and writes the signal number as one byte into the write end.
 * The notifier on the read end calls Drain, which reads the bytes and calls the callback once per
 * byte. The destructor restores the default handlers and closes both ends.
 */
#include "uTerminationSignals.h"

#include "uLogger.h"

#include <QSocketNotifier>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tarvo {

namespace {

constexpr std::array<int, 3> WATCHED_SIGNALS{SIGTERM, SIGINT, SIGHUP};

// [0] is read by the notifier, [1] written by the handler. Only one watcher lives at a time.
int GSignalPipe[2] = {-1, -1};

// Lock-free, so the handler may set them.
std::atomic<bool> GTerminationRequested{false};
std::atomic<bool> GTerminationEndsWaits{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void TerminationSignalHandler(int ASignal)
{
  // write may change errno while the interrupted code is using it, so the handler puts the old
  // value back.
  const int savedErrno = errno;
  GTerminationRequested.store(true);
  // The watched signal numbers fit in one byte, so Drain hands the callback the same number the
  // handler received.
  const unsigned char byte = static_cast<unsigned char>(ASignal);
  // A full pipe already holds a wake-up; the lost byte changes nothing.
  [[maybe_unused]] const ssize_t written = ::write(GSignalPipe[1], &byte, 1);
  errno = savedErrno;
}

} // namespace

void SetWaitsEndOnTermination(bool AEnds) { GTerminationEndsWaits.store(AEnds); }

bool WaitsEndOnTermination() { return GTerminationEndsWaits.load(); }

bool TerminationEndsWaits() { return GTerminationEndsWaits.load() && GTerminationRequested.load(); }

TTerminationSignalWatcher::TTerminationSignalWatcher(std::function<void(int)> ACallback, QObject *AParent)
    : QObject(AParent), FCallback(std::move(ACallback))
{
  // Non-blocking ends keep the handler's write from stalling on a full buffer. They also let
  // Drain's loop stop once read finds nothing left.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, GSignalPipe) != 0) {
    LogWarn(QStringLiteral("app"), QStringLiteral("Termination signals cannot be watched; they end the program at once."));
    GSignalPipe[0] = GSignalPipe[1] = -1;
    return;
  }
  FNotifier = new QSocketNotifier(GSignalPipe[0], QSocketNotifier::Read, this);
  connect(FNotifier, &QSocketNotifier::activated, this, [this] { Drain(); });

  struct sigaction action {};
  action.sa_handler = TerminationSignalHandler;
  sigemptyset(&action.sa_mask);
  // SA_RESTART makes system calls interrupted by these signals resume instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  for (const int sig : WATCHED_SIGNALS)
    ::sigaction(sig, &action, nullptr);
}

TTerminationSignalWatcher::~TTerminationSignalWatcher()
{
  for (const int sig : WATCHED_SIGNALS)
    ::signal(sig, SIG_DFL);
  delete FNotifier;
  for (int &fd : GSignalPipe) {
    if (fd >= 0)
      ::close(fd);
    fd = -1;
  }
}

void TTerminationSignalWatcher::Drain()
{
  unsigned char bytes[16];
  ssize_t got;
  while ((got = ::read(GSignalPipe[0], bytes, sizeof bytes)) > 0)
    for (ssize_t i = 0; i < got; ++i)
      if (FCallback)
        FCallback(bytes[i]);
}

} // namespace tarvo
