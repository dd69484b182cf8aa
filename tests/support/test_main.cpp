// The main function of every test program: one application object for the whole run and
// a private data folder, so no test touches the user's settings or depends on the machine's
// locale or time zone.

#include "TestEnv.h"

#include <gtest/gtest.h>

#ifdef TARVO_TEST_GUI
#include "uToolTipStyle.h"

#include <QApplication>
using TTestApplication = QApplication;
#else
#include <QCoreApplication>
using TTestApplication = QCoreApplication;
#endif

int main(int argc, char **argv)
{
  ::testing::InitGoogleTest(&argc, argv);
  tarvo::test::PrepareTestProcess();
  TTestApplication app(argc, argv);
#ifdef TARVO_TEST_GUI
  tarvo::UseReadableToolTips(app); // as the program does at start-up
#endif
  return RUN_ALL_TESTS();
}
