#pragma once
// A long operation started from a window (a web request, a log build, the converter) runs
// on a worker thread while that window waits for it: disabled, its close refused, and the
// event loop running, so the console's playback timer keeps ticking. For the window the call
// is synchronous: it returns when the work has ended, and the steps after it keep their
// order.

#include <functional>

class QWidget;

namespace tarvo {

// Runs AWork on a worker thread; AWindow (may be null) waits. Rethrows AWork's exception on
// the calling thread. AReady, when given, is asked (with the window waiting the same way)
// until it first answers true, and the work starts after that; it may take hold of what it
// waited for, since it is not asked again.
void RunWhileWindowWaits(QWidget *AWindow, const std::function<void()> &AWork,
                         const std::function<bool()> &AReady = {});

} // namespace tarvo
