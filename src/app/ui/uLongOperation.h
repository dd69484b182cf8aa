#pragma once
// A long operation started from a window (waiting for a stream thread to end, a log build, a
// converter run, a web request) is synchronous for that window: the window waits, disabled
// and refusing to close, while the work runs on a worker thread. The user-interface thread
// goes on handling its timers meanwhile, so the playback timer keeps the air going.

#include <functional>

class QWidget;

namespace tarvo {

// Runs AWork on a worker thread and returns when it has ended; an exception AWork throws is
// raised again here. AWindow (may be null) is disabled for the while and refuses to close.
// Input meant for the program's windows waits until the work is done. Without an application
// object, or when called off the user-interface thread, AWork simply runs here.
void RunWhileWindowWaits(QWidget *AWindow, const std::function<void()> &AWork);

} // namespace tarvo
