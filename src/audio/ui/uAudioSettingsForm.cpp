/*
 * The audio settings dialog builds its widgets by hand at fixed pixel positions and fills the
 * device lists from the audio engine facade. It loads the stored device names and stream settings,
 * and on Apply it checks the stream fields, saves them with the device choices, passes the input
 * device to the facade and shows a message. The constructor's order matters: widgets are built,
 * lists filled, stored values selected and controls placed before FUnsaved records that state as
 * its baseline. FUnsaved owns the question about unapplied changes, with ApplySettings as its
 * Apply action, and reject routes Escape, the close box and Close through it.
 * ExecuteAudioSettingsDialog runs the dialog modally and returns the form's Applied().
 */
#include "uAudioSettingsForm.h"

#include "uAudioEngine.h"
#include "uAppPaths.h"
#include "uAudioEncoder.h"
#include "uErrors.h"
#include "uExceptionGuard.h"
#include "uFieldEntry.h"
#include "uIniFile.h"
#include "uOutputEndpoint.h"
#include "uPrompter.h"
#include "uScreenFit.h"
#include "uStreamClient.h"
#include "uStreamSettings.h"
#include "uTextUtils.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <memory>

namespace tarvo {

namespace {

// Geometry in pixels. A group is never narrower than GROUP_MIN_WIDTH: a 700-pixel window gives
// max(700 - 32, 860) = 860.
constexpr int GROUP_MARGIN = 16;
constexpr int GROUP_MIN_WIDTH = 860;
constexpr int AUDIO_GROUP_HEIGHT = 210;
constexpr int STREAM_GROUP_HEIGHT = 240;
constexpr int GROUP_GAP = 12;
constexpr int BUTTON_WIDTH = 90;
constexpr int BUTTON_HEIGHT = 30;
constexpr int BUTTON_TOP = 12;
// Each button's left edge, measured from the panel's right edge: 98 is a 90-pixel button plus 8,
// and 196 is twice that, so both buttons have 8 pixels after them.
constexpr int APPLY_FROM_RIGHT = 196;
constexpr int CLOSE_FROM_RIGHT = 98;
constexpr int FIELD_HEIGHT = 24;
constexpr int FIELD_LABEL_WIDTH = 100;
constexpr int ROW_STEP = 40;

// The selectors match the object names set in BuildLayout ("pnlButtons", "lblFormatHint");
// renaming either widget silently drops its style.
const QString LIGHT_STYLE = QStringLiteral(
    "QDialog, QWidget#pnlButtons { background-color: #F3F3F3; }"
    "QLabel#lblFormatHint { color: #808080; }");

const QString AUDIO_SECTION = QStringLiteral("Audio");

// Masks a password edit with "*". A style sheet property would take effect only once the
// field is polished, and not at all under some styles; a style of its own answers the hint
// whatever style or sheet sits above it.
class TAsteriskPasswordStyle : public QProxyStyle {
public:
  int styleHint(StyleHint AHint, const QStyleOption *AOption, const QWidget *AWidget,
                QStyleHintReturn *AReturn) const override
  {
    // The character a password-mode line edit shows for each typed character.
    if (AHint == SH_LineEdit_PasswordCharacter)
      return '*';
    return QProxyStyle::styleHint(AHint, AOption, AWidget, AReturn);
  }
};

} // namespace

TAudioSettingsForm::TAudioSettingsForm(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FUnsaved(this, QStringLiteral("Audio Settings"), QStringLiteral("Apply"),
               [] { return QStringLiteral("The audio settings have changes that are not applied."); },
               [this] { return ApplySettings(); })
{
  // The rules below are kept for the lifetime of the dialog, not per show.
  setWindowTitle(QStringLiteral("Audio Settings"));
  setModal(true);
  setMinimumSize(FORM_WIDTH, FORM_HEIGHT);
  resize(FORM_WIDTH, FORM_HEIGHT);
  FitWindowToScreen(this);
  setStyleSheet(LIGHT_STYLE);

  // LoadDevices must run before LoadSettings, which selects stored names in the lists it fills;
  // LayoutControls needs every widget BuildLayout creates.
  BuildLayout();
  LoadDevices();
  LoadSettings();
  LayoutControls();
  // Taken after loading, so the loaded values are what FUnsaved compares later edits against.
  FUnsaved.MarkStored();
}

void TAudioSettingsForm::BuildLayout()
{
  const auto label = [](QWidget *AParent, const QString &AText) { return new QLabel(AText, AParent); };
  const auto edit = [](QWidget *AParent) { return new QLineEdit(AParent); };
  const auto list = [](QWidget *AParent) {
    auto *combo = new QComboBox(AParent);
    combo->setEditable(false);
    return combo;
  };

  grpAudio = new QGroupBox(QStringLiteral("Audio Devices"), this);
  lblMode = label(grpAudio, QStringLiteral("Audio Mode"));
  cmbMode = list(grpAudio);
  cmbMode->addItem(QStringLiteral("Mode 2 - Internal Audio Engine"));
  cmbMode->setCurrentIndex(0);
  // The single mode is shown but cannot be changed.
  cmbMode->setEnabled(false);
  lblOutput = label(grpAudio, QStringLiteral("Preview Output Device"));
  cmbOutput = list(grpAudio);
  lblInput = label(grpAudio, QStringLiteral("Input Sound Device"));
  cmbInput = list(grpAudio);

  grpStream = new QGroupBox(QStringLiteral("Stream Settings"), this);
  lblHost = label(grpStream, QStringLiteral("Host"));
  edtHost = edit(grpStream);
  lblPort = label(grpStream, QStringLiteral("Port"));
  edtPort = edit(grpStream);
  lblMount = label(grpStream, QStringLiteral("Mount"));
  edtMount = edit(grpStream);
  lblUser = label(grpStream, QStringLiteral("User"));
  edtUser = edit(grpStream);
  lblPass = label(grpStream, QStringLiteral("Password"));
  edtPass = edit(grpStream);
  edtPass->setEchoMode(QLineEdit::Password);
  auto *asterisks = new TAsteriskPasswordStyle;
  // QWidget::setStyle does not take ownership, so the style is parented to the field and is
  // deleted with it.
  asterisks->setParent(edtPass);
  edtPass->setStyle(asterisks);
  lblFormat = label(grpStream, QStringLiteral("Format"));
  // Both formats are always offered, so a stored AAC+ is kept while its library is missing;
  // the hint below the list says what stands in the way of the chosen one.
  cmbFormat = list(grpStream);
  cmbFormat->addItem(QString::fromLatin1(STREAM_FORMAT_MP3));
  cmbFormat->addItem(QString::fromLatin1(STREAM_FORMAT_AAC));
  cmbFormat->setCurrentIndex(0);
  // Starts hidden and empty; UpdateFormatHint gives it text and shows it only when there is
  // something to say.
  lblFormatHint = label(grpStream, QString());
  lblFormatHint->setObjectName(QStringLiteral("lblFormatHint"));
  lblFormatHint->setWordWrap(true);
  lblFormatHint->setVisible(false);
  lblBitrate = label(grpStream, QStringLiteral("Bitrate (kbps)"));
  edtBitrate = edit(grpStream);

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->setAttribute(Qt::WA_StyledBackground);
  btnApply = new QPushButton(QStringLiteral("Apply"), pnlButtons);
  btnClose = new QPushButton(QStringLiteral("Close"), pnlButtons);
  for (QPushButton *button : {btnApply, btnClose}) {
    // Without this, the focused button would become the dialog's default and Enter in a field
    // would press it.
    button->setAutoDefault(false);
    button->resize(BUTTON_WIDTH, BUTTON_HEIGHT);
  }

  // No exception may leave a slot: a file that cannot be written is shown and the dialog
  // stays open. Escape and the close box reject the dialog, as Close does.
  connect(btnApply, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { btnApplyClick(); }); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  // The hint depends on both the format and the bit rate, so a change in either recomputes it.
  connect(cmbFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateFormatHint(); });
  connect(cmbOutput, &QComboBox::currentIndexChanged, this, [this] { UpdateOutputCaption(); });
  connect(edtBitrate, &QLineEdit::textChanged, this, [this] { UpdateFormatHint(); });
}

TStreamAudioFormat TAudioSettingsForm::SelectedFormat() const
{
  // Any text other than the AAC name counts as MP3.
  return SameTextAscii(cmbFormat->currentText(), QString::fromLatin1(STREAM_FORMAT_AAC)) ? safAAC : safMP3;
}

void TAudioSettingsForm::UpdateFormatHint()
{
  const TStreamAudioFormat format = SelectedFormat();
  const QString name = StreamFormatName(format);
  QString hint;
  QString reason;
  // IsEncoderAvailable fills reason when the format's encoder cannot be used.
  if (!IsEncoderAvailable(format, reason)) {
    hint = name + QStringLiteral(" cannot be streamed: ") + reason;
  } else {
    // The on-air output's format is what the stream encodes.
    const int rate = Mode2 != nullptr ? static_cast<int>(RoundHalfEven(Mode2->SampleRate())) : 44100;
    const int channels = Mode2 != nullptr ? Mode2->OutChannels() : 2;
    // A bit rate the field cannot take is refused by Apply; there is nothing to compare yet.
    int asked = 0;
    const bool readable = ReadWholeNumber(edtBitrate->text(), STREAM_MIN_BITRATE, STREAM_MAX_BITRATE, asked);
    // A per-format cache held by reference, so the assignment below stores into it: 0 means not
    // asked yet, -1 means the query threw, and a positive value is the highest rate. The encoder
    // is queried only once the bit-rate field holds a readable number.
    int &most = FMaxBitrateKbps[format];
    if (readable && most == 0) {
      try {
        most = EncoderMaxBitrateKbps(format, rate, channels, STREAM_MAX_BITRATE);
      } catch (const std::exception &E) {
        most = -1;
        hint = name + QStringLiteral(" cannot be streamed: ") + ExceptionMessage(E);
      }
    }
    // For example, 320 asked of a format whose highest rate is 256 in stereo gives "... delivers
    // at most 256 kbit/s in stereo; the stream will use 256 kbit/s" (%2 appears twice).
    if (readable && most > 0 && asked > most)
      hint = QStringLiteral("%1 delivers at most %2 kbit/s in %3; the stream will use %2 kbit/s.")
                 .arg(name)
                 .arg(most)
                 .arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
  }
  lblFormatHint->setText(hint);
  // An empty hint hides the label, so it takes no room when nothing is wrong.
  lblFormatHint->setVisible(!hint.isEmpty());
}

void TAudioSettingsForm::LayoutControls()
{
  const int groupWidth = std::max(width() - 2 * GROUP_MARGIN, GROUP_MIN_WIDTH);
  grpAudio->setGeometry(GROUP_MARGIN, GROUP_MARGIN, groupWidth, AUDIO_GROUP_HEIGHT);
  grpStream->setGeometry(GROUP_MARGIN, GROUP_MARGIN + AUDIO_GROUP_HEIGHT + GROUP_GAP, groupWidth, STREAM_GROUP_HEIGHT);

  // Audio devices: each label above its list.
  const int listWidth = groupWidth - 2 * GROUP_MARGIN;
  // Rows are 58 pixels apart: an 18-pixel caption at top and a 24-pixel list at top + 20, giving
  // tops of 26, 84 and 142.
  int top = 26;
  for (const auto &[caption, combo] : {std::pair<QLabel *, QComboBox *>{lblMode, cmbMode}, {lblOutput, cmbOutput},
                                       {lblInput, cmbInput}}) {
    caption->setGeometry(GROUP_MARGIN, top, listWidth, 18);
    combo->setGeometry(GROUP_MARGIN, top + 20, listWidth, FIELD_HEIGHT);
    top += 58;
  }

  // Stream fields: two columns of label and field rows.
  const int column = groupWidth / 2;
  const int leftField = GROUP_MARGIN + FIELD_LABEL_WIDTH;
  const int leftWidth = column - leftField - GROUP_MARGIN;
  const int rightLabel = column + GROUP_MARGIN;
  const int rightField = rightLabel + FIELD_LABEL_WIDTH;
  const int rightWidth = groupWidth - rightField - GROUP_MARGIN;
  const auto row = [&](int ARow, QLabel *ALeftLabel, QWidget *ALeft, QLabel *ARightLabel, QWidget *ARight) {
    // Rows are 40 apart from 30; a label sits 3 pixels lower so its 18-pixel height is centred on
    // the 24-pixel field.
    const int y = 30 + ARow * ROW_STEP;
    ALeftLabel->setGeometry(GROUP_MARGIN, y + 3, FIELD_LABEL_WIDTH - 8, 18);
    ALeft->setGeometry(leftField, y, leftWidth, FIELD_HEIGHT);
    if (ARightLabel != nullptr) {
      ARightLabel->setGeometry(rightLabel, y + 3, FIELD_LABEL_WIDTH - 8, 18);
      ARight->setGeometry(rightField, y, rightWidth, FIELD_HEIGHT);
    }
  };
  row(0, lblHost, edtHost, lblPort, edtPort);
  row(1, lblMount, edtMount, lblUser, edtUser);
  row(2, lblPass, edtPass, lblBitrate, edtBitrate);
  // The format list has no partner on the right; the hint takes that row's space below.
  row(3, lblFormat, cmbFormat, nullptr, nullptr);
  // Starts at 30 + 160 - 8 = 182 and is 36 tall, ending at 218 inside the 240-pixel group; it
  // spans from the left field column to the group's right margin.
  lblFormatHint->setGeometry(leftField, 30 + 4 * ROW_STEP - 8, groupWidth - leftField - GROUP_MARGIN, 36);

  // The button panel along the bottom, its buttons held to its right edge.
  pnlButtons->setGeometry(0, height() - BUTTON_PANEL_HEIGHT, width(), BUTTON_PANEL_HEIGHT);
  btnApply->move(pnlButtons->width() - APPLY_FROM_RIGHT, BUTTON_TOP);
  btnClose->move(pnlButtons->width() - CLOSE_FROM_RIGHT, BUTTON_TOP);
}

void TAudioSettingsForm::resizeEvent(QResizeEvent *AEvent)
{
  QDialog::resizeEvent(AEvent);
  // The constructor resizes before BuildLayout has created the widgets, so a resize event can
  // arrive while grpAudio is still null.
  if (grpAudio != nullptr)
    LayoutControls();
}

void TAudioSettingsForm::LoadDevices()
{
  cmbOutput->clear();
  cmbInput->clear();
  // The facade lists the devices in the sound library's order; there is no entry of its own
  // for the system's default device. The preview output is none, or any output but the one
  // the station airs on (its open stream's device, else the default it opens).
  const int outputs = AudioEngine->GetOutputDeviceCount();
  // The air device is the engine's open stream device when it has one, otherwise the sound
  // library's default output.
  const PaDeviceIndex airDevice = Mode2 != nullptr && Mode2->StreamDevice() >= 0 ? Mode2->StreamDevice()
                                                                                 : SoundLibrary().GetDefaultOutputDevice();
  const QString onAir = airDevice >= 0 ? PaDeviceName(airDevice) : QString();
  FAirDevice = airDevice;
  FAirDeviceName = onAir;
  // Keeps each added item and the selection below from emitting currentIndexChanged; the caption
  // is set once, explicitly, at the end.
  const QSignalBlocker quiet(cmbOutput); // captioned once the list is whole
  // Entry 0 means no preview output; PreviewOutputName returns an empty string for it.
  cmbOutput->addItem(PREVIEW_OUTPUT_NONE);
  // Each output whose name equals the air device's, ignoring ASCII case, is left out.
  for (int i = 0; i < outputs; ++i)
    if (const QString name = AudioEngine->GetOutputDeviceName(i); !SameTextAscii(name, onAir))
      cmbOutput->addItem(name);
  const int inputs = AudioEngine->GetInputDeviceCount();
  for (int i = 0; i < inputs; ++i)
    cmbInput->addItem(AudioEngine->GetInputDeviceName(i));
  if (cmbOutput->count() > 0)
    cmbOutput->setCurrentIndex(0);
  UpdateOutputCaption();
  if (cmbInput->count() > 0)
    cmbInput->setCurrentIndex(0);
}

void TAudioSettingsForm::UpdateOutputCaption()
{
  QString caption = FAirDeviceName.isEmpty()
                        ? QStringLiteral("Preview Output Device")
                        : QStringLiteral("Preview Output Device (the station airs on \"%1\")").arg(FAirDeviceName);
  const QString chosen = PreviewOutputName();
  if (!chosen.isEmpty() && FAirDevice >= 0) {
    const int device = AudioEngine->FindOutputDeviceByName(chosen);
    // Only a preview device found by name that shares its output with the air device replaces the
    // caption with a warning.
    if (device >= 0 && DevicesShareOutput(device, FAirDevice))
      caption = QStringLiteral("Preview Output Device: \"%1\" plays through the same output as the air, so previews "
                               "stay silent while the station is on air.")
                    .arg(chosen);
  }
  lblOutput->setText(caption);
  lblOutput->setToolTip(caption);
}

void TAudioSettingsForm::LoadSettings()
{
  const TIniFile ini(AppSettingsFileName());
  // A missing key falls back to the facade's current device name; the value is trimmed before
  // matching.
  const QString output =
      TrimText(ini.ReadString(AUDIO_SECTION, QStringLiteral("OutputDevice"), AudioEngine->GetOutputDeviceByName()));
  const QString input =
      TrimText(ini.ReadString(AUDIO_SECTION, QStringLiteral("InputDevice"), AudioEngine->GetInputDeviceByName()));
  // The list shows the name exactly as stored (letter case included) or its first device.
  for (const auto &[combo, name] : {std::pair<QComboBox *, QString>{cmbOutput, output}, {cmbInput, input}}) {
    // Matched exactly and case-sensitively; with no match the list keeps the first entry that
    // LoadDevices selected, which for the output is "none".
    const int at = combo->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (at >= 0)
      combo->setCurrentIndex(at);
  }
  // Kept so ApplySettings can tell which device changed and pick its message.
  FOriginalOutputDeviceName = PreviewOutputName();
  FOriginalInputDeviceName = TrimText(cmbInput->currentText());

  TStreamSettingsDef settings;
  LoadStreamSettings(settings);
  edtHost->setText(settings.Host);
  edtPort->setText(QString::number(settings.Port));
  edtMount->setText(settings.Mount);
  edtUser->setText(settings.UserName);
  edtPass->setText(settings.Password);
  edtBitrate->setText(QString::number(settings.Bitrate));
  // Both "AAC" and the full AAC format name select the AAC entry; anything else selects MP3.
  const bool aac = SameTextAscii(settings.FormatName, QStringLiteral("AAC")) ||
                   SameTextAscii(settings.FormatName, QString::fromLatin1(STREAM_FORMAT_AAC));
  cmbFormat->setCurrentIndex(aac ? 1 : 0);
  // Called directly because selecting index 0 when it is already current emits no change signal.
  UpdateFormatHint();
}

bool TAudioSettingsForm::SaveSettings()
{
  TStreamSettingsDef settings;
  settings.Host = TrimText(edtHost->text());
  settings.Mount = TrimText(edtMount->text());
  settings.UserName = TrimText(edtUser->text());
  // The password is kept as typed, since spaces may belong to it.
  settings.Password = edtPass->text();
  settings.FormatName = QString::fromLatin1(SelectedFormat() == safAAC ? STREAM_FORMAT_AAC : STREAM_FORMAT_MP3);
  // The file's rules would put a default or the nearest bound in place of these unseen.
  if (settings.Host.isEmpty())
    return RefuseEntry(EmptyFieldMessage(QStringLiteral("The host"),
                                         QStringLiteral("Enter the Icecast server's name or address, for example "
                                                        "localhost.")));
  // ReadWholeNumber stores the port in settings only when the text is a whole number in range.
  if (!ReadWholeNumber(edtPort->text(), MIN_NETWORK_PORT, MAX_NETWORK_PORT, settings.Port))
    return RefuseEntry(WholeNumberRangeMessage(QStringLiteral("The port"), MIN_NETWORK_PORT, MAX_NETWORK_PORT));
  if (settings.Mount.isEmpty())
    return RefuseEntry(
        EmptyFieldMessage(QStringLiteral("The mount"), QStringLiteral("Enter the mount point, for example /live.")));
  if (!ReadWholeNumber(edtBitrate->text(), STREAM_MIN_BITRATE, STREAM_MAX_BITRATE, settings.Bitrate))
    return RefuseEntry(
        WholeNumberRangeMessage(QStringLiteral("The bitrate in kbps"), STREAM_MIN_BITRATE, STREAM_MAX_BITRATE));
  SaveStreamSettings(settings);
  return true;
}

void TAudioSettingsForm::btnApplyClick() { ApplySettings(); }

bool TAudioSettingsForm::ApplySettings()
{
  const QString output = PreviewOutputName();
  const QString input = TrimText(cmbInput->currentText());
  // Compared ignoring ASCII case and surrounding spaces, so a change of letter case alone is not
  // reported as a device change.
  const bool outputChanged = !SameTextAscii(output, TrimText(FOriginalOutputDeviceName));
  const bool inputChanged = !SameTextAscii(input, TrimText(FOriginalInputDeviceName));

  // Stream fields are checked and saved first; when they are refused, the device choices are not
  // saved either and the dialog stays as it was.
  if (!SaveSettings())
    return false;
  SaveAudioDeviceSelections(output, cmbInput->currentText());
  FApplied = true;
  // New recordings take the input device from the facade at once.
  AudioEngine->SetInputDeviceByName(cmbInput->currentText());
  // The saved values become the new originals, so the next Apply reports only later changes.
  FOriginalOutputDeviceName = output;
  FOriginalInputDeviceName = input;
  FUnsaved.MarkStored();

  // Only one message is shown: an output change takes precedence over an input change.
  if (outputChanged)
    Prompter().ShowMessage(AUDIO_SAVED_OUTPUT_MESSAGE);
  else if (inputChanged)
    Prompter().ShowMessage(AUDIO_SAVED_INPUT_MESSAGE);
  else
    Prompter().ShowMessage(AUDIO_SAVED_MESSAGE);
  return true;
}

void TAudioSettingsForm::btnCloseClick() { reject(); }

void TAudioSettingsForm::reject()
{
  // Only ccStayOpen keeps the dialog open; any other answer closes it.
  if (FUnsaved.AskBeforeClose() != ccStayOpen)
    QDialog::reject();
}

QString TAudioSettingsForm::PreviewOutputName() const
{
  return cmbOutput->currentIndex() > 0 ? TrimText(cmbOutput->currentText()) : QString();
}

bool ExecuteAudioSettingsDialog(QWidget *AOwner)
{
  // Deleted when this function returns rather than left to AOwner, so each call builds a fresh
  // dialog.
  const std::unique_ptr<TAudioSettingsForm> form = std::make_unique<TAudioSettingsForm>(AOwner);
  form->exec();
  return form->Applied();
}

} // namespace tarvo
