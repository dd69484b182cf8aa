/*
 * Provides the modal dialog that edits and tests the cloud connection settings. The constructor
 * builds the controls, loads the stored settings into FSettings and copies them into the fields.
 * SaveFromControls checks the fields, writes FSettings and reloads the fields. The Pair, Test and
 * Open Portal buttons each save first and act only when the save succeeds. Requests run through
 * CloudRequestRunner, which keeps the window waiting and allows one cloud request at a time.
 * FUnsaved watches for edits and asks before closing, and ExecuteCloudSettingsDialog reports
 * whether any save happened.
 */
#include "uCloudSettingsForm.h"

#include "uDateTime.h"
#include "uExceptionGuard.h"
#include "uFieldEntry.h"
#include "uPrompter.h"
#include "uScreenFit.h"
#include "uTextUtils.h"
#include "uWaitForWorker.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <memory>
#include <optional>

namespace tarvo {

namespace {

constexpr int FORM_WIDTH = 760;
constexpr int FORM_HEIGHT = 560;
constexpr int BUTTON_BAND_HEIGHT = 56;
constexpr int EDIT_LEFT = 170;
constexpr int EDIT_HEIGHT = 24;

const QString CLOUD_FORM_STYLE = QStringLiteral(
    "QDialog, QWidget#pnlButtons { background-color: #202020; color: #FFFFFF; }"
    "QLabel, QCheckBox { color: #FFFFFF; }"
    "QLineEdit { background-color: #303030; color: #FFFFFF; }"
    "QPlainTextEdit { background-color: #181818; color: #FFFFFF; }");

QPushButton *MakeButton(QWidget *AParent, const QString &AText, int ALeft, int AWidth)
{
  auto *button = new QPushButton(AText, AParent);
  button->setGeometry(ALeft, 12, AWidth, 30);
  button->setAutoDefault(false);
  return button;
}

} // namespace

TBlockingRunner CloudRequestRunner(QWidget *AWindow)
{
  // The start check refuses while another cloud request is in progress. Otherwise it opens a
  // TCloudRequestScope that lasts until this runner call returns, because the optional is local to
  // it.
  return [AWindow](const std::function<void()> &AWork) {
    std::optional<TCloudRequestScope> scope;
    RunWhileWindowWaits(AWindow, AWork, [&scope] {
      if (CloudRequestInProgress())
        return false;
      scope.emplace();
      return true;
    });
  };
}

TCloudSettingsForm::TCloudSettingsForm(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FUnsaved(this, QStringLiteral("Tarvo Cloud"), QStringLiteral("Save"),
               [] { return QStringLiteral("The cloud settings have changes that are not saved."); },
               [this] { return SaveFromControls(); })
{
  // FUnsaved offers SaveFromControls as its Save choice, so saving from the close prompt runs the
  // same checks as the Save button.
  setWindowTitle(QStringLiteral("Tarvo Cloud"));
  setModal(true);
  // The fields keep their places: smaller, the window would cut them off.
  setMinimumSize(FORM_WIDTH, FORM_HEIGHT);
  resize(FORM_WIDTH, FORM_HEIGHT);
  FitWindowToScreen(this);
  setStyleSheet(CLOUD_FORM_STYLE);
  // The controls must exist before LoadToControls fills them. The defaults set in BuildLayout, the
  // endpoint and 60 seconds, are then overwritten by the loaded values.
  BuildLayout();
  LoadCloudSettings(FSettings);
  LoadToControls();
}

void TCloudSettingsForm::BuildLayout()
{
  chkEnabled = new QCheckBox(QStringLiteral("Enable cloud connection from this playout machine"), this);
  chkEnabled->setGeometry(18, 18, 420, 24);

  // Each label sits 4 pixels below the top of its edit.
  const auto addEdit = [this](const QString &ACaption, int ATop, int AWidth) {
    auto *label = new QLabel(ACaption, this);
    label->setGeometry(18, ATop + 4, 160, 20);
    auto *edit = new QLineEdit(this);
    edit->setGeometry(EDIT_LEFT, ATop, AWidth, EDIT_HEIGHT);
    return edit;
  };
  edtEndpoint = addEdit(QStringLiteral("Cloud endpoint"), 54, 540);
  edtEndpoint->setText(CLOUD_DEFAULT_ENDPOINT);
  edtStationID = addEdit(QStringLiteral("Station ID"), 88, 420);
  edtStationID->setReadOnly(true);
  edtStationName = addEdit(QStringLiteral("Station name"), 122, 300);
  edtPairingCode = addEdit(QStringLiteral("Pairing code"), 156, 180);
  edtApiToken = addEdit(QStringLiteral("API token"), 190, 420);
  edtApiToken->setEchoMode(QLineEdit::Password);
  edtInterval = addEdit(QStringLiteral("Sync interval sec"), 224, 80);
  edtInterval->setText(QStringLiteral("60"));

  auto *statusLabel = new QLabel(QStringLiteral("Status"), this);
  statusLabel->setGeometry(18, 268, 160, 20);
  memoStatus = new QPlainTextEdit(this);
  memoStatus->setGeometry(18, 292, 692, 160);
  memoStatus->setReadOnly(true);
  memoStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

  pnlButtons = new QWidget(this);
  pnlButtons->setObjectName(QStringLiteral("pnlButtons"));
  pnlButtons->setAttribute(Qt::WA_StyledBackground);
  // Placed using the size at build time; resizeEvent keeps the band at the bottom afterwards.
  pnlButtons->setGeometry(0, height() - BUTTON_BAND_HEIGHT, width(), BUTTON_BAND_HEIGHT);
  btnSave = MakeButton(pnlButtons, QStringLiteral("Save"), 18, 88);
  btnPair = MakeButton(pnlButtons, QStringLiteral("Pair"), 116, 88);
  btnHeartbeat = MakeButton(pnlButtons, QStringLiteral("Test"), 214, 88);
  btnPortal = MakeButton(pnlButtons, QStringLiteral("Open Portal"), 312, 100);
  btnClose = MakeButton(pnlButtons, QStringLiteral("Close"), 622, 88);

  // No exception may leave a slot: a settings file that cannot be written is shown.
  connect(btnSave, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { SaveClick(); }); });
  connect(btnPair, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { PairClick(); }); });
  connect(btnHeartbeat, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { HeartbeatClick(); }); });
  connect(btnPortal, &QPushButton::clicked, this, [this] { GuardedCall(QString(), [this] { PortalClick(); }); });
  // Close goes through the reject override, and so through the unsaved-changes question, as does
  // Escape.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TCloudSettingsForm::resizeEvent(QResizeEvent *AEvent)
{
  QDialog::resizeEvent(AEvent);
  // Guards the time before BuildLayout has created the panel, since the constructor resizes the
  // window first.
  if (pnlButtons != nullptr)
    pnlButtons->setGeometry(0, height() - BUTTON_BAND_HEIGHT, width(), BUTTON_BAND_HEIGHT);
}

void TCloudSettingsForm::LoadToControls()
{
  chkEnabled->setChecked(FSettings.Enabled);
  edtEndpoint->setText(FSettings.Endpoint);
  edtStationID->setText(FSettings.StationID);
  edtStationName->setText(FSettings.StationName);
  edtPairingCode->setText(FSettings.PairingCode);
  edtApiToken->setText(FSettings.ApiToken);
  edtInterval->setText(QString::number(FSettings.SyncIntervalSec));
  memoStatus->clear();
  memoStatus->appendPlainText(QStringLiteral("Status: ") + FSettings.LastStatus);
  if (!TrimText(FSettings.LastMessage).isEmpty())
    memoStatus->appendPlainText(FSettings.LastMessage);
  if (!FSettings.LastSeenUTC.isEmpty())
    memoStatus->appendPlainText(QStringLiteral("Last cloud time: ") + FSettings.LastSeenUTC);
  // Marked after the fields are filled, so these programmatic changes do not count as unsaved
  // edits.
  FUnsaved.MarkStored(); // the fields show the settings as stored
}

void TCloudSettingsForm::reject()
{
  // Any answer other than staying open closes, whether the changes were saved or dropped.
  if (FUnsaved.AskBeforeClose() != ccStayOpen)
    QDialog::reject();
}

void TCloudSettingsForm::AppendStatus(const QString &AText)
{
  // For example, "14:03:07  Cloud settings saved.".
  memoStatus->appendPlainText(Now().ToQDateTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + AText);
}

bool TCloudSettingsForm::SaveFromControls()
{
  const QString endpoint = TrimText(edtEndpoint->text());
  // The checks run in order: empty endpoint, scheme, then interval. The first failure refuses the
  // entry and leaves FSettings untouched.
  if (endpoint.isEmpty())
    return RefuseEntry(EmptyFieldMessage(QStringLiteral("The cloud endpoint"),
                                         QStringLiteral("Enter the portal's address, for example %1.")
                                             .arg(CLOUD_DEFAULT_ENDPOINT)));
  // The client speaks only these two.
  if (!endpoint.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
      !endpoint.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
    return RefuseEntry(QStringLiteral("The cloud endpoint must start with http:// or https://."));
  int interval = 0;
  // The interval must be a whole number between the two limits; text such as "abc" is refused.
  if (!ReadWholeNumber(edtInterval->text(), CLOUD_MIN_INTERVAL_SEC, CLOUD_MAX_INTERVAL_SEC, interval))
    return RefuseEntry(WholeNumberRangeMessage(QStringLiteral("The sync interval in seconds"), CLOUD_MIN_INTERVAL_SEC,
                                               CLOUD_MAX_INTERVAL_SEC));
  FSettings.Enabled = chkEnabled->isChecked();
  FSettings.Endpoint = NormalizeCloudEndpoint(endpoint);
  // The station ID is never read from its read-only field; the current value passes through
  // CloudEnsureStationID.
  FSettings.StationID = CloudEnsureStationID(FSettings.StationID);
  FSettings.StationName = TrimText(edtStationName->text());
  FSettings.PairingCode = TrimText(edtPairingCode->text());
  FSettings.ApiToken = TrimText(edtApiToken->text());
  FSettings.SyncIntervalSec = interval;
  SaveCloudSettings(FSettings);
  // Set only after SaveCloudSettings returns, so a failed write leaves the form's Saved result
  // unchanged.
  FSaved = true;
  // Reloading shows the normalised endpoint, but it also clears the status box, dropping lines
  // appended earlier.
  LoadToControls();
  return true;
}

void TCloudSettingsForm::SaveClick()
{
  if (SaveFromControls())
    AppendStatus(QStringLiteral("Cloud settings saved."));
}

void TCloudSettingsForm::RunRequest(const QString &AStartLine, TCloudAction AAction, const QString &AOkPrefix,
                                    const QString &AFailPrefix)
{
  AppendStatus(AStartLine);
  TCloudResult result;
  // On success, LoadToControls clears the status box, so the start line disappears and only the OK
  // line follows the stored status.
  if (AAction(FSettings, result, CloudRequestRunner(this))) {
    LoadToControls();
    AppendStatus(AOkPrefix + result.Message);
  } else {
    AppendStatus(AFailPrefix + result.Message);
  }
}

void TCloudSettingsForm::PairClick()
{
  // A refused entry stops the request, so a request never runs on settings different from those
  // stored.
  if (!SaveFromControls())
    return;
  // Checks the saved, trimmed value rather than the field text.
  if (TrimText(FSettings.PairingCode).isEmpty()) {
    Prompter().ShowMessage(QStringLiteral("Enter the pairing code from the Tarvo Cloud website first."));
    return;
  }
  RunRequest(QStringLiteral("Pairing with cloud..."), CloudPairStation, QStringLiteral("Paired. "),
             QStringLiteral("Pairing failed: "));
}

void TCloudSettingsForm::HeartbeatClick()
{
  if (!SaveFromControls())
    return;
  if (TrimText(FSettings.ApiToken).isEmpty()) {
    Prompter().ShowMessage(QStringLiteral("Pair this station before testing the cloud connection."));
    return;
  }
  RunRequest(QStringLiteral("Sending heartbeat..."), CloudSendHeartbeat, QStringLiteral("Cloud heartbeat OK. "),
             QStringLiteral("Cloud heartbeat failed: "));
}

void TCloudSettingsForm::PortalClick()
{
  if (!SaveFromControls())
    return;
  OpenCloudPortal(FSettings);
}

bool ExecuteCloudSettingsDialog(QWidget *AOwner)
{
  // The unique_ptr deletes the form after exec, so Saved is read while it still exists.
  const std::unique_ptr<TCloudSettingsForm> form = std::make_unique<TCloudSettingsForm>(AOwner);
  form->exec();
  // True if any save succeeded during the session, even when the dialog was then closed.
  return form->Saved();
}

} // namespace tarvo
