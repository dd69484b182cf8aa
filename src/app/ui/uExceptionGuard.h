#pragma once
// No exception may leave a Qt slot. Every handler that starts an operation runs it through
// GuardedCall (uErrors.h), which shows the message (after the handler's prefix, when it has
// one) and logs it; TTarvoApplication::notify is the last resort for anything that still
// escapes.

#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"

#include <QApplication>
#include <functional>

namespace tarvo {

class TTarvoApplication : public QApplication {
public:
  TTarvoApplication(int &argc, char **argv);
  bool notify(QObject *AReceiver, QEvent *AEvent) override;
};

// The window icon "Tarvo.ico" beside the program, when it exists; failures are ignored.
void LoadIconFromExeFolder(QIcon *AIcon);
void LoadApplicationIconFromExeFolder();

} // namespace tarvo
