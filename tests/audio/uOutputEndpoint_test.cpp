// labels: audio realtime
// Where an output's sound goes, on the PulseAudio test server with a second sink: "pulse" and
// "default" are two names of its default sink and end on one output; a PCM of ALSA's settings
// that names the second sink ends apart. While the station is on air, a preview on another name
// of the air's sink stays silent, and one on the second sink plays there with none of it on air.

#include "AudioTestSupport.h"
#include "uAudioEngine.h"
#include "uOutputEndpoint.h"
#include "uPreviewAudioEngine.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <optional>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const bool SECOND_SINK_SETTINGS = UseSecondSinkAlsaSettings();

// Each test runs with the second sink loaded and ALSA's settings naming it.
class OutputEndpointTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
    ASSERT_TRUE(SECOND_SINK_SETTINGS);
    FSecond.emplace();
    ASSERT_TRUE(FSecond->Loaded());
  }
  ~OutputEndpointTest() override
  {
    FreeAudioEngineObjects();
    AudioEngineDone();
  }
  TAudioTestLog FLog;
  std::optional<TSecondSink> FSecond;
};

int Peak(const std::vector<std::int16_t> &ASamples)
{
  int peak = 0;
  for (const std::int16_t sample : ASamples)
    peak = std::max(peak, std::abs(static_cast<int>(sample)));
  return peak;
}

TEST_F(OutputEndpointTest, TwoNamesOfOneSinkShareItsOutputAndASecondSinkIsApart)
{
  AudioEngineInit();
  const PaDeviceIndex pulse = DeviceNamed(QStringLiteral("pulse"));
  const PaDeviceIndex system = DeviceNamed(QStringLiteral("default"));
  const PaDeviceIndex apart = DeviceNamed(SECOND_SINK_PCM);
  ASSERT_GE(pulse, 0);
  ASSERT_GE(system, 0);
  ASSERT_GE(apart, 0);
  ASSERT_NE(pulse, system) << "two devices of the sound library";

  const TSoundServerSinks server = QuerySoundServerSinks();
  ASSERT_TRUE(server.Reached);
  EXPECT_EQ(server.DefaultSink, QStringLiteral("vsink"));
  const struct {
    PaDeviceIndex Device;
    QString Sink;
  } ends[] = {{pulse, QStringLiteral("vsink")}, {system, QStringLiteral("vsink")}, {apart, SECOND_SINK}};
  for (const auto &end : ends) {
    const TOutputEndpoint endpoint = DeviceEndpoint(end.Device, server);
    EXPECT_TRUE(endpoint.ThroughServer) << PaDeviceName(end.Device).toStdString();
    EXPECT_EQ(endpoint.Sink, end.Sink) << PaDeviceName(end.Device).toStdString();
  }
  EXPECT_TRUE(DevicesShareOutput(pulse, system));
  EXPECT_TRUE(DevicesShareOutput(system, system));
  EXPECT_FALSE(DevicesShareOutput(apart, system));
  EXPECT_FALSE(DevicesShareOutput(apart, pulse));
  // A name ALSA does not know cannot be traced: it is one output only with itself.
  EXPECT_FALSE(AlsaPcmEndpoint(QStringLiteral("no_such_pcm"), server).Known());
}

TEST_F(OutputEndpointTest, OnAirAPreviewOnAnotherNameOfTheAirSinkIsSilentAndOneOnASecondSinkPlaysOffTheAir)
{
  CreateAudioEngineObjects();
  Mode2->Configure(44100, 2);
  Mode2->Start(); // the system's default output, nothing registered: the air is silent
  Mode2->SetStationOnAir(true);

  const struct {
    const char *Device;
    bool Silent;
  } cases[] = {{"pulse", true}, {"tarvo_second", false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Device);
    const PaDeviceIndex device = DeviceNamed(QString::fromLatin1(c.Device));
    ASSERT_GE(device, 0);
    TSinkCapture air(2);
    TSinkCapture apart(2, SECOND_SINK + QStringLiteral(".monitor"));
    ASSERT_TRUE(air.Error().isEmpty()) << air.Error().toStdString();
    ASSERT_TRUE(apart.Error().isEmpty()) << apart.Error().toStdString();

    TPreviewAudioEngine preview;
    preview.Configure(44100, 2);
    preview.SetOutputDevice(device);
    TLoadedPlayer tone(StereoTone(44100, 44100, 440, 16000, 440, 16000), 2);
    preview.RegisterPlayer(1, &tone);
    const QString reason = preview.StartOffAir();
    EXPECT_EQ(reason, c.Silent ? MSG_PREVIEW_SILENT_ON_AIR_OUTPUT : QString());
    ASSERT_TRUE(air.CaptureUntil([&] { return !tone.GetIsPlaying(); }));
    ASSERT_TRUE(apart.CaptureUntil([] { return true; }));
    preview.Stop();
    preview.RegisterPlayer(1, nullptr);

    EXPECT_EQ(Peak(air.Samples()), 0) << "the preview reached the air";
    if (c.Silent)
      EXPECT_EQ(Peak(apart.Samples()), 0);
    else
      EXPECT_GT(Peak(apart.Samples()), 8000) << "the preview is not heard on its own output";
  }
}

} // namespace
