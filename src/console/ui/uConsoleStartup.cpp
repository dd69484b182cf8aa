#include "uConsoleStartup.h"

#include "uErrors.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uTerminationSignals.h"

#include <QApplication>
#include <QScopeGuard>

namespace tarvo {

namespace {

void FreeStartWindows()
{
  delete LoginForm;
  LoginForm = nullptr;
  delete MainForm;
  MainForm = nullptr;
}

// The console as the start's login window sees it. The first login ends the start: until
// then nothing has been put on air and no presenter has changed anything, so a signal may
// leave the station database's work behind; from then on the way out is the console's own,
// which lets that work finish.
class TFirstLogin : public ILoginConsole {
public:
  void SetLoggedInUser(const QString &AUser, const QString &ARole) override
  {
    SetWaitsEndOnTermination(false);
    MainForm->SetLoggedInUser(AUser, ARole);
  }
  void ShowAfterLogin() override { MainForm->ShowAfterLogin(); }
};

} // namespace

int RunConsoleStartSequence(const TConsoleDialogs &ADialogs)
{
  QApplication::setQuitOnLastWindowClosed(false);
  // A termination signal ends the program at every stage. Once the message loop runs it takes
  // the console's exit command. Before, it ends whatever local loop runs (the box that says
  // the program cannot start, a wait inside the console's construction), makes every later one
  // return at once, and the start goes no further.
  bool terminating = false;
  bool looping = false;
  TFirstLogin firstLogin; // outlives the login window, freed before the return
  // Until the first login, a signal also ends a wait for the station database at once (a
  // stopped server would hold it until the connection's time-out): the start goes no further,
  // and the work left behind ends by itself.
  SetWaitsEndOnTermination(true);
  // After a signal they stay ended: work it left behind must still find the program ending
  // when its server answers, and go no further.
  const auto waitsEnd = qScopeGuard([] {
    if (!TerminationEndsWaits())
      SetWaitsEndOnTermination(false);
  });
  TTerminationSignalWatcher watcher([&terminating, &looping](int ASignal) {
    LogInfo(QStringLiteral("app"), QStringLiteral("Signal %1 received; exiting.").arg(ASignal));
    terminating = true;
    if (looping && MainForm != nullptr)
      MainForm->TrayExitClick();
    else
      QCoreApplication::exit(0);
  });
  const auto cannotStart = [&](const QString &AReason) {
    MainForm = nullptr;
    // A signal that came while the console was being built is not kept waiting behind a box.
    watcher.DeliverPending();
    if (!terminating)
      Prompter().ShowError(QStringLiteral("Tarvo Playout cannot start: ") + AReason);
    return 1;
  };

  try {
    MainForm = new TMainForm(ADialogs);
  } catch (const std::exception &E) {
    LogException(QStringLiteral("app"), QStringLiteral("Main form creation failed"), &E);
    return cannotStart(ExceptionMessage(E));
  } catch (...) {
    LogError(QStringLiteral("app"), QStringLiteral("Main form creation failed: unknown error"));
    return cannotStart(QStringLiteral("an unexpected error occurred."));
  }
  watcher.DeliverPending();
  if (!terminating) {
    MainForm->setEnabled(false);
    MainForm->hide();
    LoginForm = new TLoginForm(&firstLogin);
    // Showing it asks the database (in a local loop, where a signal may arrive).
    LoginForm->show();
    watcher.DeliverPending();
  }
  // The message loop would forget an exit asked before it runs (by a signal, or by the exit
  // command from a local loop while the login window asked the database): it is not started
  // then.
  if (!terminating && !MainForm->ExitRequested()) {
    LogInfo(QStringLiteral("app"), START_UP_COMPLETE_MESSAGE);
    looping = true;
    QApplication::exec();
  }

  FreeStartWindows();
  LogInfo(QStringLiteral("app"), SHUTDOWN_COMPLETE_MESSAGE);
  return 0;
}

} // namespace tarvo
