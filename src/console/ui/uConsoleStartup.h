#pragma once
// The windows of a normal start and the ordered way out.
//
// The console is created hidden and disabled, the login window is created and shown, and the
// message loop runs until the console's exit command (or SIGTERM, SIGINT or SIGHUP, which run
// the same command) ends it. A signal before the loop runs (while the console is built, or
// behind the box that says it cannot start) ends the program there. Until the first login, a
// signal also ends at once a wait for the station database that does not answer (the login
// window's own reads and its check of a login). Neither window is the application's main
// window: closing or hiding one never ends the loop. Then the login window and the console
// are freed (the console stops the stream, the on-air output, its players and the sound
// library) and "Application shutdown complete." is logged. The process-wide audio objects and
// the log lock outlive this call.
//
// An exception while the console is created (no output device, database unreachable) is
// logged and shown, no login window appears, and the answer is 1.

#include "uMainForm.h"

namespace tarvo {

// Logged as the message loop starts, with the login window on screen.
inline const QString START_UP_COMPLETE_MESSAGE = QStringLiteral("Start-up complete; waiting for a login.");
inline const QString SHUTDOWN_COMPLETE_MESSAGE = QStringLiteral("Application shutdown complete.");

// Needs the application object. Answers the exit code: 0 after "Exit Tarvo", 1 when the
// console could not be created.
int RunConsoleStartSequence(const TConsoleDialogs &ADialogs = {});

} // namespace tarvo
