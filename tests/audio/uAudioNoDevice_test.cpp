// labels: audio
// The real sound library on a system without any sound device: the sound server is out of
// reach (PULSE_SERVER names a socket that does not exist, set before PortAudio first
// starts), and these machines have no sound card, so PortAudio lists nothing. On a machine
// with a card of its own the test cannot make that so and skips.

#include "AudioTestSupport.h"
#include "uAudioEngine.h"
#include "uErrors.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class NoDeviceTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    AudioEngineDone();
    qputenv("PULSE_SERVER", "unix:/nonexistent/tarvo-no-sound-server");
    qputenv("JACK_NO_START_SERVER", "1");
    AudioEngineInit();
    if (Pa_GetDeviceCount() > 0)
      GTEST_SKIP() << "this machine has sound devices of its own";
  }
  void TearDown() override { AudioEngineDone(); }

  TAudioTestLog FLog;
};

TEST_F(NoDeviceTest, StartLogsThatThereIsNoOutputAndRaises)
{
  TMode2Engine engine;
  try {
    engine.Start();
    ADD_FAILURE() << "Start did not raise";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("Failed to open PortAudio output stream."));
  }
  EXPECT_FALSE(engine.Running());
  const QString line = FLog.LineOf(QStringLiteral("No PortAudio default output device is available."));
  EXPECT_TRUE(line.contains(QStringLiteral(" ERROR [audio] "))) << FLog.Messages().join('\n').toStdString();
  EXPECT_EQ(FLog.Count(QStringLiteral("Opening default output device: index -1 ((default)).")), 1);
}

TEST_F(NoDeviceTest, DeviceListsAreEmpty)
{
  TAudioEngineFacade facade;
  EXPECT_EQ(facade.GetOutputDeviceCount(), 0);
  EXPECT_EQ(facade.GetInputDeviceCount(), 0);
  EXPECT_EQ(facade.GetOutputDeviceName(0), QString());
  EXPECT_EQ(facade.GetInputDeviceName(0), QString());
  FreeAudioEngineObjects();
}

} // namespace
