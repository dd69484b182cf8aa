// labels: gui asan
// The "Audio Settings" dialog, offscreen, over a sound library made in the test: the device
// lists and the stored choices, the stream fields, Apply with its three messages and the
// files it writes, Close, the format list with and without the AAC library, and failures.

#include "../AudioTestSupport.h"
#include "../FakeSoundLibrary.h"
#include "KeyTyping.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uAudioEngine.h"
#include "uAudioSettingsForm.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uStreamSettings.h"
#include "uVoiceTrackRecorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Collects the combo's texts in index order, so a whole list can be checked with one comparison;
// an empty combo gives an empty list.
QStringList Items(const QComboBox *ACombo)
{
  QStringList items;
  for (int i = 0; i < ACombo->count(); ++i)
    items << ACombo->itemText(i);
  return items;
}

// The tests below rely on the device lists this fixture builds. Speakers appears only among the
// outputs. Mic and Line In appear only among the inputs. The headset appears in both.
class AudioSettingsForm : public ::testing::Test {
protected:
  AudioSettingsForm()
  {
    // Speakers is the default output, the one the station airs on, so the preview list never
    // offers it.
    FLib.DefaultOutput = FLib.AddDevice("Speakers", 0, 2);
    FHeadset = FLib.AddDevice("USB Headset", 1, 2);
    FLib.AddDevice("Mic", 1, 0);
    FLineIn = FLib.AddDevice("Line In", 2, 0);
    // Line In is the default input, while the stored choice written by StartAudio decides what the
    // form selects.
    FLib.DefaultInput = FLineIn;
  }
  // Frees the facade that StartAudio or CreateAudioEngineObjects made, so the next test starts
  // without one.
  ~AudioSettingsForm() override { FreeAudioEngineObjects(); }

  // The remembered devices, then the facade that reads them at its creation.
  void StartAudio(const QString &AOutput, const QString &AInput)
  {
    TIniFile ini(AppSettingsFileName());
    ini.WriteString(QStringLiteral("Audio"), QStringLiteral("OutputDevice"), AOutput);
    ini.WriteString(QStringLiteral("Audio"), QStringLiteral("InputDevice"), AInput);
    // The file is written out before CreateAudioEngineObjects, because the facade reads the stored
    // names only when it is created.
    ini.UpdateFile();
    CreateAudioEngineObjects();
  }

  static QString AudioValue(const QString &AKey)
  {
    return TIniFile(AppSettingsFileName()).ReadString(QStringLiteral("Audio"), AKey, QStringLiteral("<none>"));
  }

  TScopedDataRoot FRoot;
  TTestPrompter FPrompter;
  TFakeSoundLibrary FLib;
  // This member is declared after FLib because it takes FLib's address. Members are destroyed in
  // reverse order, so the scope ends before FLib goes. The constructor body runs after all members
  // exist, so the devices are added while the scope is already in place.
  TScopedSoundLibrary FLibScope{&FLib};
  // These stay paNoDevice until the constructor body stores the indexes that AddDevice returns.
  PaDeviceIndex FHeadset = paNoDevice;
  PaDeviceIndex FLineIn = paNoDevice;
};

TEST_F(AudioSettingsForm, ShowsTheDevicesTheStoredChoicesAndTheStreamSettings)
{
  TStreamSettingsDef stream;
  stream.Host = QStringLiteral("icecast.example");
  stream.Port = 8010;
  stream.Mount = QStringLiteral("/studio");
  stream.UserName = QStringLiteral("dj");
  // The spaces around the password are stored and shown back unchanged (see the edtPass check
  // below).
  stream.Password = QStringLiteral(" secret ");
  // A stored "AAC" is shown as the "AAC+" entry of the format list.
  stream.FormatName = QStringLiteral("AAC");
  stream.Bitrate = 64;
  SaveStreamSettings(stream);
  // The stored input " Line In ", with spaces, still selects "Line In", so the stored name is
  // matched after its outer spaces are dropped.
  StartAudio(QStringLiteral("USB Headset"), QStringLiteral(" Line In "));

  TAudioSettingsForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Audio Settings"));
  EXPECT_EQ(form.minimumSize(), QSize(920, 560));
  EXPECT_EQ(form.size(), QSize(920, 560));
  EXPECT_EQ(form.grpAudio->title(), QStringLiteral("Audio Devices"));
  EXPECT_EQ(form.grpStream->title(), QStringLiteral("Stream Settings"));
  EXPECT_EQ(Items(form.cmbMode), QStringList{QStringLiteral("Mode 2 - Internal Audio Engine")});
  EXPECT_FALSE(form.cmbMode->isEnabled());
  // The preview output: none, or an output other than the default one the station airs on.
  EXPECT_EQ(Items(form.cmbOutput), (QStringList{PREVIEW_OUTPUT_NONE, QStringLiteral("USB Headset")}));
  EXPECT_EQ(Items(form.cmbInput),
            (QStringList{QStringLiteral("USB Headset"), QStringLiteral("Mic"), QStringLiteral("Line In")}));
  EXPECT_EQ(form.cmbOutput->currentText(), QStringLiteral("USB Headset"));
  EXPECT_EQ(form.cmbInput->currentText(), QStringLiteral("Line In"));

  EXPECT_EQ(form.edtHost->text(), QStringLiteral("icecast.example"));
  EXPECT_EQ(form.edtPort->text(), QStringLiteral("8010"));
  EXPECT_EQ(form.edtMount->text(), QStringLiteral("/studio"));
  EXPECT_EQ(form.edtUser->text(), QStringLiteral("dj"));
  EXPECT_EQ(form.edtPass->text(), QStringLiteral(" secret "));
  EXPECT_EQ(form.edtPass->echoMode(), QLineEdit::Password);
  // Eight asterisks, one for each character of " secret ": six letters plus two spaces.
  EXPECT_EQ(form.edtPass->displayText(), QStringLiteral("********"));
  EXPECT_EQ(form.edtBitrate->text(), QStringLiteral("64"));
  EXPECT_EQ(Items(form.cmbFormat), (QStringList{QStringLiteral("MP3"), QStringLiteral("AAC+")}));
  EXPECT_TRUE(form.cmbFormat->isEnabled());
  EXPECT_EQ(form.cmbFormat->currentText(), QStringLiteral("AAC+"));
  EXPECT_EQ(form.cmbFormat->height(), 24);
  EXPECT_TRUE(form.lblFormatHint->isHidden());
  EXPECT_EQ(form.lblBitrate->text(), QStringLiteral("Bitrate (kbps)"));
  EXPECT_EQ(form.btnApply->text(), QStringLiteral("Apply"));
  EXPECT_EQ(form.btnClose->text(), QStringLiteral("Close"));
  // Nothing was written by opening the dialog.
  EXPECT_EQ(AudioValue(QStringLiteral("Mode")), QStringLiteral("<none>"));
}

TEST_F(AudioSettingsForm, TheGroupsAndButtonsFollowTheWindowSize)
{
  StartAudio(QString(), QString());
  TAudioSettingsForm form;
  // At 920 by 560, each group is inset 16 on both sides, so its width is 920 - 32 = 888. The
  // 54-high button panel sits at 560 - 54 = 506. Close is 90 wide with an 8 margin (822 + 90 =
  // 912), and Apply sits 98 to its left, at 724.
  EXPECT_EQ(form.grpAudio->geometry(), QRect(16, 16, 888, 210));
  EXPECT_EQ(form.grpStream->geometry(), QRect(16, 238, 888, 240));
  EXPECT_EQ(form.pnlButtons->geometry(), QRect(0, 506, 920, 54));
  EXPECT_EQ(form.btnApply->geometry(), QRect(724, 12, 90, 30));
  EXPECT_EQ(form.btnClose->geometry(), QRect(822, 12, 90, 30));
  // The form is shown before the resize, so that the resize event, and the layout it drives, is
  // delivered at once rather than held until the widget is shown.
  form.show();
  form.resize(1200, 700);
  // At 1200 by 700 the same rules give 1200 - 32 = 1168, 700 - 54 = 646, Close at 1200 - 98 = 1102
  // and Apply at 1102 - 98 = 1004.
  EXPECT_EQ(form.grpAudio->geometry(), QRect(16, 16, 1168, 210));
  EXPECT_EQ(form.pnlButtons->geometry(), QRect(0, 646, 1200, 54));
  EXPECT_EQ(form.btnApply->geometry(), QRect(1004, 12, 90, 30));
  EXPECT_EQ(form.btnClose->geometry(), QRect(1102, 12, 90, 30));
  // After widening, every stream field must still lie inside its group. A failure prints the
  // field's x to tell which one.
  for (QWidget *field : {static_cast<QWidget *>(form.edtHost), static_cast<QWidget *>(form.edtPort),
                         static_cast<QWidget *>(form.edtBitrate), static_cast<QWidget *>(form.cmbFormat)})
    EXPECT_TRUE(form.grpStream->rect().contains(field->geometry())) << field->geometry().x();
}

TEST_F(AudioSettingsForm, ANameInAnotherLetterCaseIsNotSelectedWhileTheFacadeFindsIt)
{
  // The stored output differs from a listed name only in letter case, and the stored input matches
  // no device at all.
  StartAudio(QStringLiteral("usb headset"), QStringLiteral("No Such Device"));
  TAudioSettingsForm form;
  // The form matches names with case counted, so "usb headset" selects nothing and the combo stays
  // on the none entry.
  EXPECT_EQ(form.cmbOutput->currentText(), PREVIEW_OUTPUT_NONE);
  // With no match, the input combo stays on its first entry.
  EXPECT_EQ(form.cmbInput->currentText(), QStringLiteral("USB Headset"));
  // The facade, unlike the form, finds the headset whatever the case of the stored name.
  EXPECT_EQ(AudioEngine->GetSelectedOutputDeviceIndex(), FHeadset);
  // An input name that matches no device leaves the facade's input at -1.
  EXPECT_EQ(AudioEngine->GetSelectedInputDeviceIndex(), -1);
}

TEST_F(AudioSettingsForm, ApplySavesBothFilesAndSaysWhatTakesEffectWhen)
{
  struct TCase {
    const char *What;
    const char *Output;
    const char *Input;
    QString Message;
  };
  // The message depends on what changed. When both output and input change, the output message is
  // the one shown.
  const TCase cases[] = {
      {"nothing changed", "", "USB Headset", AUDIO_SAVED_MESSAGE},
      {"the input changed", "", "Line In", AUDIO_SAVED_INPUT_MESSAGE},
      {"the output changed", "USB Headset", "USB Headset", AUDIO_SAVED_OUTPUT_MESSAGE},
      {"both changed", "USB Headset", "Mic", AUDIO_SAVED_OUTPUT_MESSAGE},
  };
  // Baseline: no preview output and the headset as input.
  StartAudio(QString(), QStringLiteral("USB Headset"));
  for (const TCase &c : cases) {
    // The stored choices are reset to the baseline before each case, so each case starts from the
    // same file contents.
    SaveAudioDeviceSelections(QString(), QStringLiteral("USB Headset"));
    FPrompter.Messages.clear();
    TAudioSettingsForm form;
    // For the empty Output, findText gives -1, and std::max turns that into index 0, the none
    // entry.
    form.cmbOutput->setCurrentIndex(std::max(0, form.cmbOutput->findText(QString::fromUtf8(c.Output))));
    form.cmbInput->setCurrentText(QString::fromUtf8(c.Input));
    form.btnApply->click();
    EXPECT_EQ(FPrompter.Messages, QStringList{c.Message}) << c.What;
    EXPECT_TRUE(FPrompter.Errors.isEmpty()) << c.What;
    EXPECT_TRUE(form.Applied()) << c.What;
    EXPECT_EQ(AudioValue(QStringLiteral("Mode")), QStringLiteral("2")) << c.What;
    EXPECT_EQ(AudioValue(QStringLiteral("OutputDevice")), QString::fromUtf8(c.Output)) << c.What;
    EXPECT_EQ(AudioValue(QStringLiteral("InputDevice")), QString::fromUtf8(c.Input)) << c.What;
    // A new input reaches the facade right away.
    EXPECT_EQ(AudioEngine->GetInputDeviceByName(), QString::fromUtf8(c.Input)) << c.What;
    // The output reaches the facade only at the next start.
    EXPECT_EQ(AudioEngine->GetOutputDeviceByName(), QString()) << c.What;
    // Apply writes the stream settings file even when no stream field was touched.
    EXPECT_TRUE(QFile::exists(StreamSettingsFileName())) << c.What;

    // A second press compares with what the first one applied.
    FPrompter.Messages.clear();
    form.btnApply->click();
    EXPECT_EQ(FPrompter.Messages, QStringList{AUDIO_SAVED_MESSAGE}) << c.What;
  }
}

// Previews never play on the output the station airs on: the preview output is none (the
// default, stored as an empty name) or another device; a stored name of the on-air device
// shows none.
TEST_F(AudioSettingsForm, ThePreviewOutputIsNoneOrADeviceOtherThanTheOnAirOne)
{
  CreateAudioEngineObjects(); // no settings file: nothing chosen
  {
    TAudioSettingsForm form;
    EXPECT_EQ(form.cmbOutput->currentIndex(), 0);
    EXPECT_EQ(form.cmbOutput->currentText(), PREVIEW_OUTPUT_NONE);
    // The default output, Speakers, must not be offered as a preview output.
    EXPECT_EQ(form.cmbOutput->findText(QStringLiteral("Speakers")), -1) << "the on-air output is offered";
    // The label names the on-air device in quotes.
    EXPECT_TRUE(form.lblOutput->text().contains(QStringLiteral("\"Speakers\""))) << form.lblOutput->text().toStdString();
    form.btnApply->click();
    // Keeping the none entry stores an empty name.
    EXPECT_EQ(AudioValue(QStringLiteral("OutputDevice")), QString());
    form.cmbOutput->setCurrentText(QStringLiteral("USB Headset"));
    form.btnApply->click();
    EXPECT_EQ(AudioValue(QStringLiteral("OutputDevice")), QStringLiteral("USB Headset"));
  }
  FreeAudioEngineObjects();
  // A stored name equal to the on-air device is checked on a fresh facade. The old one is freed
  // first, so the new one reads the new file.
  StartAudio(QStringLiteral("Speakers"), QStringLiteral("Mic"));
  TAudioSettingsForm form;
  EXPECT_EQ(form.cmbOutput->currentText(), PREVIEW_OUTPUT_NONE);
}

TEST_F(AudioSettingsForm, AnInputAppliedIsUsedByTheNextRecordingWithoutARestart)
{
  StartAudio(QStringLiteral("Speakers"), QStringLiteral("Mic"));
  TAudioSettingsForm form;
  form.cmbInput->setCurrentText(QStringLiteral("Line In"));
  form.btnApply->click();
  ASSERT_EQ(FPrompter.Messages, QStringList{AUDIO_SAVED_INPUT_MESSAGE});

  TVoiceTrackRecorder recorder;
  // The recorder takes the index the facade resolved after Apply, not one read at startup.
  recorder.SetInputDevice(AudioEngine->GetSelectedInputDeviceIndex());
  ASSERT_TRUE(recorder.StartRecording(NewTempFolder() + QStringLiteral("/vt.wav"), 44100, 1));
  // The fake library records each open. The last one used Line In, so the applied input took
  // effect without recreating the facade.
  EXPECT_EQ(FLib.Opens.back().Input.device, FLineIn);
  // Ends the recording the test started.
  recorder.Discard();
}

TEST_F(AudioSettingsForm, ApplyStoresTheStreamFieldsAsTyped)
{
  StartAudio(QString(), QString());
  TAudioSettingsForm form;
  // Every field but the password has spaces around it. The loaded values below show those spaces
  // trimmed and the password's spaces kept.
  form.edtHost->setText(QStringLiteral("  radio.example "));
  form.edtPort->setText(QStringLiteral(" 65535 "));
  form.edtMount->setText(QStringLiteral(" /studio "));
  form.edtUser->setText(QStringLiteral(" source2 "));
  form.edtPass->setText(QStringLiteral(" pa ss "));
  form.edtBitrate->setText(QStringLiteral("320"));
  form.cmbFormat->setCurrentText(QStringLiteral("AAC+"));
  form.btnApply->click();
  EXPECT_EQ(FPrompter.Messages, QStringList{AUDIO_SAVED_MESSAGE});

  TStreamSettingsDef s;
  LoadStreamSettings(s);
  EXPECT_EQ(s.Host, QStringLiteral("radio.example"));
  EXPECT_EQ(s.Port, 65535);
  EXPECT_EQ(s.Mount, QStringLiteral("/studio"));
  EXPECT_EQ(s.UserName, QStringLiteral("source2"));
  EXPECT_EQ(s.Password, QStringLiteral(" pa ss "));
  EXPECT_EQ(s.FormatName, QStringLiteral("AAC+"));
  EXPECT_EQ(s.Bitrate, 320);

  // The lowest accepted values, port 1 and bitrate 32, pass. The second Apply replaces what the
  // first stored.
  form.edtPort->setText(QStringLiteral("1"));
  form.edtBitrate->setText(QStringLiteral("32"));
  form.cmbFormat->setCurrentText(QStringLiteral("MP3"));
  form.btnApply->click();
  LoadStreamSettings(s);
  EXPECT_EQ(s.Port, 1);
  EXPECT_EQ(s.Bitrate, 32);
  EXPECT_EQ(s.FormatName, QStringLiteral("MP3"));
}

// A stream field the settings file would hold as something else is refused with a sentence
// naming it, in place of "Audio settings saved.": both settings files keep their bytes and
// the input device stays where it was. Each value is typed key by key, and the field keeps
// every key (a minus sign, letters, too many digits) for the sentence to refuse.
TEST_F(AudioSettingsForm, AStreamValueThatCannotBeTakenIsRefusedAndNothingIsSaved)
{
  StartAudio(QStringLiteral("Speakers"), QStringLiteral("Mic"));
  // Both files are written first, so the byte comparisons after the loop compare real contents.
  SaveStreamSettings(TStreamSettingsDef());
  SaveAudioDeviceSelections(QStringLiteral("Speakers"), QStringLiteral("Mic"));
  const auto bytes = [](const QString &AFileName) {
    QFile file(AFileName);
    // A file that cannot be opened reads as a marker, so a file that goes missing shows up as a
    // change.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
  };
  const QByteArray streamBefore = bytes(StreamSettingsFileName());
  const QByteArray settingsBefore = bytes(AppSettingsFileName());

  const QString port = QStringLiteral("The port must be a whole number from 1 to 65535.");
  const QString bitrate = QStringLiteral("The bitrate in kbps must be a whole number from 32 to 320.");
  // The pointer to member lets one loop type into whichever field a case names.
  const struct {
    QLineEdit *TAudioSettingsForm::*Field;
    const char *Typed;
    QString Message;
  } cases[] = {
      {&TAudioSettingsForm::edtPort, "abc", port},
      {&TAudioSettingsForm::edtPort, "", port},
      {&TAudioSettingsForm::edtPort, "0", port},
      {&TAudioSettingsForm::edtPort, "-1", port},
      {&TAudioSettingsForm::edtPort, "99999999999", port},
      {&TAudioSettingsForm::edtPort, "65536", port},
      {&TAudioSettingsForm::edtPort, "99999999", port},
      {&TAudioSettingsForm::edtBitrate, "-5", bitrate},
      {&TAudioSettingsForm::edtBitrate, "31", bitrate},
      {&TAudioSettingsForm::edtBitrate, "321", bitrate},
      {&TAudioSettingsForm::edtBitrate, "99999", bitrate},
      {&TAudioSettingsForm::edtBitrate, "128k", bitrate},
      {&TAudioSettingsForm::edtHost, " ",
       "The host cannot be empty. Enter the Icecast server's name or address, for example localhost."},
      {&TAudioSettingsForm::edtMount, "", "The mount cannot be empty. Enter the mount point, for example /live."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    TAudioSettingsForm form;
    // Each case also changes the input, so a save that slipped through would show in the settings
    // file and in the facade.
    form.cmbInput->setCurrentText(QStringLiteral("Line In"));
    TypeOver(form.*c.Field, QString::fromUtf8(c.Typed));
    // This checks that the field dropped no key, so the refusal comes from Apply and not from the
    // field itself.
    ASSERT_EQ((form.*c.Field)->text(), QString::fromUtf8(c.Typed)) << "every key is kept";
    form.btnApply->click();
    EXPECT_EQ(FPrompter.Messages, QStringList{c.Message});
    EXPECT_TRUE(FPrompter.Errors.isEmpty());
    EXPECT_FALSE(form.Applied());
    // Cleared per case, so each case expects exactly one message.
    FPrompter.Messages.clear();
  }
  EXPECT_EQ(bytes(StreamSettingsFileName()), streamBefore);
  EXPECT_EQ(bytes(AppSettingsFileName()), settingsBefore);
  EXPECT_EQ(AudioEngine->GetInputDeviceByName(), QStringLiteral("Mic"));
}

// With its library missing, a stored AAC+ stays chosen and is kept by Apply; the hint next
// to the format names the missing library.
TEST_F(AudioSettingsForm, WithoutTheAACLibraryAACPlusStaysAndTheHintNamesTheLibrary)
{
  // Kept alive for the whole test, so the form sees the AAC library as missing.
  const TAacLibraryAbsent absent;
  QFile file(StreamSettingsFileName());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The file is written by hand so that AAC+ is stored without going through SaveStreamSettings.
  file.write("[Stream]\nFormat=AAC+\nBitrate=64\n");
  file.close();
  StartAudio(QString(), QString());
  TAudioSettingsForm form;
  EXPECT_EQ(Items(form.cmbFormat), (QStringList{QStringLiteral("MP3"), QStringLiteral("AAC+")}));
  EXPECT_TRUE(form.cmbFormat->isEnabled());
  EXPECT_EQ(form.cmbFormat->currentText(), QStringLiteral("AAC+"));
  EXPECT_FALSE(form.lblFormatHint->isHidden());
  EXPECT_TRUE(form.lblFormatHint->text().startsWith(QStringLiteral("AAC+ cannot be streamed: libfdk-aac.so.2 is missing")))
      << form.lblFormatHint->text().toStdString();

  // Apply keeps the stored AAC+ even though the library is missing.
  form.btnApply->click();
  TStreamSettingsDef s;
  LoadStreamSettings(s);
  EXPECT_EQ(s.FormatName, QStringLiteral("AAC+"));

  // Choosing MP3 hides the hint at once, without an Apply.
  form.cmbFormat->setCurrentText(QStringLiteral("MP3"));
  EXPECT_TRUE(form.lblFormatHint->isHidden());
}

// A bit rate above what the chosen format delivers for the stereo output is named with the
// rate the stream will really use.
TEST_F(AudioSettingsForm, ABitRateAboveWhatTheFormatDeliversIsSaid)
{
  StartAudio(QString(), QString());
  TAudioSettingsForm form;
  struct TCase {
    const char *Format;
    const char *Bitrate;
    const char *Hint; // "" when none is shown
  };
  // AAC+ in stereo tops out at 265 kbit/s. 320 gives a hint naming 265, while exactly 265 is at
  // the limit and shows none. MP3 has no such hint at 320.
  const TCase cases[] = {
      {"AAC+", "320", "AAC+ delivers at most 265 kbit/s in stereo; the stream will use 265 kbit/s."},
      {"AAC+", "265", ""},
      {"AAC+", "128", ""},
      {"MP3", "320", ""},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Format << " at " << c.Bitrate);
    form.cmbFormat->setCurrentText(QString::fromUtf8(c.Format));
    form.edtBitrate->setText(QString::fromUtf8(c.Bitrate));
    EXPECT_EQ(form.lblFormatHint->text(), QString::fromUtf8(c.Hint));
    // The hint is hidden exactly when its expected text is empty.
    EXPECT_EQ(form.lblFormatHint->isHidden(), *c.Hint == '\0');
  }
}

TEST_F(AudioSettingsForm, CloseSavesNothing)
{
  StartAudio(QStringLiteral("Speakers"), QStringLiteral("Mic"));
  TAudioSettingsForm form;
  form.cmbInput->setCurrentText(QStringLiteral("Line In"));
  form.edtHost->setText(QStringLiteral("elsewhere"));
  form.btnClose->click();
  // Close rejects the dialog. The checks below show that no stream file was created and that the
  // stored and live input are still Mic.
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(form.Applied());
  EXPECT_FALSE(QFile::exists(StreamSettingsFileName()));
  EXPECT_EQ(AudioValue(QStringLiteral("InputDevice")), QStringLiteral("Mic"));
  EXPECT_EQ(AudioEngine->GetInputDeviceByName(), QStringLiteral("Mic"));
  EXPECT_TRUE(FPrompter.Messages.isEmpty());
}

TEST_F(AudioSettingsForm, AFileThatCannotBeWrittenIsShownAndTheDialogStaysOpen)
{
  StartAudio(QString(), QString());
  // A folder at the stream file's path makes its write fail.
  ASSERT_TRUE(QDir().mkpath(StreamSettingsFileName())); // a folder where the file should be
  TAudioSettingsForm form;
  form.show();
  form.btnApply->click();
  ASSERT_EQ(FPrompter.Errors.size(), 1);
  EXPECT_TRUE(FPrompter.Errors[0].contains(QStringLiteral("tarvo_stream.ini"))) << FPrompter.Errors[0].toStdString();
  EXPECT_TRUE(FPrompter.Messages.isEmpty());
  EXPECT_FALSE(form.Applied());
  // After the failure the dialog remains shown, so the user can try again.
  EXPECT_TRUE(form.isVisible());
}

TEST_F(AudioSettingsForm, ASoundLibraryThatCannotStartIsRaisedFromTheConstructor)
{
  // This is set before StartAudio, so the failure comes when the form starts the library. The
  // message below carries that library's own error text.
  FLib.InitializeError = paUnanticipatedHostError;
  StartAudio(QString(), QString());
  try {
    TAudioSettingsForm form;
    ADD_FAILURE() << "the dialog opened without a sound library";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("PortAudio init failed: Unanticipated host error"));
  }
}

TEST_F(AudioSettingsForm, TheOpenerTellsWhetherApplySavedSomething)
{
  StartAudio(QString(), QString());
  // ExecuteAudioSettingsDialog runs the dialog modally. The zero-delay timer queues the presses to
  // run inside that modal loop, where the dialog is the active modal widget.
  const auto press = [](bool AApply) {
    QTimer::singleShot(0, [AApply] {
      auto *form = dynamic_cast<TAudioSettingsForm *>(QApplication::activeModalWidget());
      // An ASSERT here returns only from the lambda, not from the test.
      ASSERT_NE(form, nullptr);
      if (AApply)
        form->btnApply->click();
      form->btnClose->click();
    });
  };
  press(false);
  // Close alone makes the opener report false.
  EXPECT_FALSE(ExecuteAudioSettingsDialog(nullptr));
  press(true);
  // Apply followed by Close makes it report true, and the single message shows that one save
  // happened.
  EXPECT_TRUE(ExecuteAudioSettingsDialog(nullptr));
  EXPECT_EQ(FPrompter.Messages, QStringList{AUDIO_SAVED_MESSAGE});
}

} // namespace
