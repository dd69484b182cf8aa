// labels: gui audio
// The "Audio Settings" dialog on the PulseAudio test server with a second sink: a preview output
// that is another name of the output the station airs on is said to be so when chosen, and one
// that plays apart is not.

#include "../AudioTestSupport.h"
#include "TestPrompter.h"
#include "uAudioEngine.h"
#include "uAudioSettingsForm.h"

#include <QComboBox>
#include <QLabel>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

const bool SECOND_SINK_SETTINGS = UseSecondSinkAlsaSettings();

TEST(AudioSettingsSinks, ChoosingAnotherNameOfTheAirOutputSaysItPlaysThroughTheAir)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  ASSERT_TRUE(SECOND_SINK_SETTINGS);
  TSecondSink second;
  ASSERT_TRUE(second.Loaded());
  TScopedDataRoot root;
  TTestPrompter prompter;
  CreateAudioEngineObjects(); // the station airs on the system's default output
  {
    TAudioSettingsForm form;
    EXPECT_EQ(form.cmbOutput->findText(QStringLiteral("default")), -1) << "the on-air device is offered";
    const QString sameOutput = QStringLiteral("plays through the same output as the air");
    const struct {
      const char *Choice;
      bool Same;
    } cases[] = {{"pulse", true}, {"tarvo_second", false}, {"pulse", true}};
    for (const auto &c : cases) {
      SCOPED_TRACE(c.Choice);
      const int at = form.cmbOutput->findText(QString::fromLatin1(c.Choice));
      ASSERT_GE(at, 0);
      form.cmbOutput->setCurrentIndex(at);
      EXPECT_EQ(form.lblOutput->text().contains(sameOutput), c.Same) << form.lblOutput->text().toStdString();
      EXPECT_EQ(form.lblOutput->text().contains(QString::fromLatin1(c.Choice)), c.Same);
    }
    form.cmbOutput->setCurrentIndex(0); // none
    EXPECT_FALSE(form.lblOutput->text().contains(sameOutput));
  }
  FreeAudioEngineObjects();
  AudioEngineDone();
}

} // namespace
