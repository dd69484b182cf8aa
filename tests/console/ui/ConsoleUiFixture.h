#pragma once
// The console's window tests: a fresh station database on each engine, a sound library with
// one output device that records what is asked of it, a standing clock with a private log to
// read back, a prompter that records messages, and a desktop with a tray unless a test
// removes it.

#include "../ConsoleTestSupport.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uLoginForm.h"
#include "uMainForm.h"
#include "uWindowHiding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <functional>

namespace tarvo::test {

class TConsoleUiTest : public TStationDbTest {
protected:
  ~TConsoleUiTest() override { FreeAudioEngineObjects(); }

  void TearDown() override
  {
    delete LoginForm;
    LoginForm = nullptr;
    delete MainForm;
    MainForm = nullptr;
    TStationDbTest::TearDown();
  }

  // The position of the first log message equal to AMessage, or -1.
  int LogIndex(const QString &AMessage) const { return static_cast<int>(Log.Messages().indexOf(AMessage)); }

  TAudioTestLog Log; // made before the fixture's data root, whose log it then reads
  TEventRecord Record;
  TRecordingSoundLibrary Lib{Record};
  TScopedSoundLibrary LibScope{&Lib};
  TTestPrompter Prompter;
  TScopedTrayAvailability Tray{true};
};

// Handles events until APredicate holds; the limit only keeps a broken build from hanging.
inline bool ProcessUntil(const std::function<bool()> &APredicate)
{
  const QDeadlineTimer limit(30000);
  while (!APredicate() && !limit.hasExpired())
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  return APredicate();
}

} // namespace tarvo::test
