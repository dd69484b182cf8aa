#pragma once
// The modal "Audio Settings" dialog: the preview output and the input sound device
// (remembered by name in "Tarvo.ini" [Audio]) and the stream target ("tarvo_stream.ini"
// [Stream]). Apply saves both files and hands the input device to the device facade at once,
// so new recordings use it; the preview output serves the previews (voice tracks, cart editor,
// import) from the next start of the program. The on-air output always plays on the system's
// default device, so the preview list offers every other output, or none: with none a preview
// runs silent while the station is on air. Close saves nothing.
//
// The device lists come from the facade AudioEngine, which must exist. Messages go through
// Prompter().

#include "uAudioEncoder.h"
#include "uUnsavedWork.h"

#include <QDialog>
#include <map>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tarvo {

inline const QString AUDIO_SAVED_OUTPUT_MESSAGE = QStringLiteral(
    "Audio settings saved. Restart Tarvo Playout for the output device change to take effect. Input device "
    "changes apply to new recordings immediately.");
inline const QString AUDIO_SAVED_INPUT_MESSAGE =
    QStringLiteral("Audio settings saved. Input device changes will be used for new recordings immediately.");
inline const QString AUDIO_SAVED_MESSAGE = QStringLiteral("Audio settings saved.");
// The first entry of the preview output list, stored as an empty name.
inline const QString PREVIEW_OUTPUT_NONE = QStringLiteral("(none: previews are silent while the station is on air)");

class TAudioSettingsForm : public QDialog {
public:
  static constexpr int FORM_WIDTH = 920;
  static constexpr int FORM_HEIGHT = 560;
  static constexpr int BUTTON_PANEL_HEIGHT = 54;

  // Throws "PortAudio init failed: ..." when the sound library cannot start.
  explicit TAudioSettingsForm(QWidget *AOwner = nullptr);

  // True once Apply has saved the settings.
  bool Applied() const { return FApplied; }

  void BuildLayout();
  void LayoutControls();
  void LoadDevices();
  void LoadSettings();
  // Writes the stream fields to the stream settings file. A field the file cannot hold as
  // typed (an empty host or mount, a port outside 1..65535, a bit rate outside 32..320) is
  // refused with a sentence naming it, and false comes back with nothing written.
  bool SaveSettings();
  void btnApplyClick();
  void btnCloseClick();
  // Close, Escape and the close box: settings changed and not applied are asked about first.
  void reject() override;
  // Shows, under the format list, what stands in the way of the chosen format: its library
  // missing, or a bit rate above what the format delivers. Hidden when nothing does.
  void UpdateFormatHint();
  // The caption of the preview output list names the output the station airs on, and says so
  // when the chosen preview output plays through that same output (another name for it): its
  // previews then stay silent while the station is on air.
  void UpdateOutputCaption();

  QGroupBox *grpAudio = nullptr;
  QGroupBox *grpStream = nullptr;
  QWidget *pnlButtons = nullptr;
  QLabel *lblMode = nullptr;
  QComboBox *cmbMode = nullptr;
  QLabel *lblOutput = nullptr;
  QComboBox *cmbOutput = nullptr;
  QLabel *lblInput = nullptr;
  QComboBox *cmbInput = nullptr;
  QLabel *lblHost = nullptr;
  QLineEdit *edtHost = nullptr;
  QLabel *lblPort = nullptr;
  QLineEdit *edtPort = nullptr;
  QLabel *lblMount = nullptr;
  QLineEdit *edtMount = nullptr;
  QLabel *lblUser = nullptr;
  QLineEdit *edtUser = nullptr;
  QLabel *lblPass = nullptr;
  QLineEdit *edtPass = nullptr;
  QLabel *lblFormat = nullptr;
  QComboBox *cmbFormat = nullptr;
  QLabel *lblFormatHint = nullptr;
  QLabel *lblBitrate = nullptr;
  QLineEdit *edtBitrate = nullptr;
  QPushButton *btnApply = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  // The device names shown when the dialog was loaded or last applied.
  QString FOriginalOutputDeviceName;
  // The device the station airs on, as LoadDevices found it, and its name.
  int FAirDevice = -1;
  QString FAirDeviceName;
  QString FOriginalInputDeviceName;
  bool FApplied = false;
  TUnsavedWork FUnsaved;
  // The highest bit rate of each format, asked of its library once (-1: it could not say).
  std::map<TStreamAudioFormat, int> FMaxBitrateKbps;

  TStreamAudioFormat SelectedFormat() const;
  // Apply: the stream settings and the devices are stored and take effect; false, with the
  // refusal shown, when a field was refused.
  bool ApplySettings();
  // The chosen preview output's name; "" for none.
  QString PreviewOutputName() const;
};

// Shows the dialog modally with AOwner as owner and frees it; true when Apply saved settings.
bool ExecuteAudioSettingsDialog(QWidget *AOwner);

} // namespace tarvo
