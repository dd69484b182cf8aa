#include "uConsoleStartup.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTerminationSignals.h"

#include <QApplication>

namespace tarvo {

namespace {

void FreeStartWindows()
{
  delete LoginForm;
  LoginForm = nullptr;
  delete MainForm;
  MainForm = nullptr;
}

} // namespace

int RunConsoleStartSequence(const TConsoleDialogs &ADialogs)
{
  QApplication::setQuitOnLastWindowClosed(false);
  // Installed first, so a signal during the console's construction ends the program as soon as
  // the loop runs, through the same exit command.
  const TTerminationSignalWatcher watcher([](int ASignal) {
    LogInfo(QStringLiteral("app"), QStringLiteral("Signal %1 received; exiting.").arg(ASignal));
    if (MainForm != nullptr)
      MainForm->TrayExitClick();
    else
      QCoreApplication::quit();
  });

  try {
    MainForm = new TMainForm(ADialogs);
  } catch (const std::exception &E) {
    MainForm = nullptr;
    LogException(QStringLiteral("app"), QStringLiteral("Main form creation failed"), &E);
    Prompter().ShowError(QStringLiteral("Tarvo Playout cannot start: ") + ExceptionMessage(E));
    return 1;
  } catch (...) {
    MainForm = nullptr;
    LogError(QStringLiteral("app"), QStringLiteral("Main form creation failed: unknown error"));
    Prompter().ShowError(QStringLiteral("Tarvo Playout cannot start: an unexpected error occurred."));
    return 1;
  }
  MainForm->setEnabled(false);
  MainForm->hide();

  LoginForm = new TLoginForm(MainForm);
  LoginForm->show();

  LogInfo(QStringLiteral("app"), START_UP_COMPLETE_MESSAGE);
  QApplication::exec();

  FreeStartWindows();
  LogInfo(QStringLiteral("app"), SHUTDOWN_COMPLETE_MESSAGE);
  return 0;
}

} // namespace tarvo
