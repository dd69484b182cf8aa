#pragma once
// The modal "Tarvo Cloud" dialog: cloud settings, pairing with a code from the portal, a
// test heartbeat and the portal page. Its requests run on a worker while the dialog waits;
// messages and the browser go through Prompter().

#include "uCloudClient.h"
#include "uUnsavedWork.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tarvo {

// Runs a cloud request on a worker while AWindow waits, after any cloud request already on
// its way (the console's timer) has ended: one cloud request at a time.
TBlockingRunner CloudRequestRunner(QWidget *AWindow);

class TCloudSettingsForm : public QDialog {
public:
  explicit TCloudSettingsForm(QWidget *AOwner = nullptr);

  // True once the settings were saved.
  bool Saved() const { return FSaved; }
  const TCloudSettings &Settings() const { return FSettings; }

  void BuildLayout();
  void LoadToControls();
  void AppendStatus(const QString &AText);
  // Stores the fields; false, with nothing stored, when the endpoint or the interval is refused
  // with a sentence (a value is never stored as a default the user did not see).
  bool SaveFromControls();
  void SaveClick();
  void PairClick();
  void HeartbeatClick();
  void PortalClick();
  // Close, Escape and the close box: settings edited and not saved are asked about first.
  void reject() override;

  QCheckBox *chkEnabled = nullptr;
  QLineEdit *edtEndpoint = nullptr;
  QLineEdit *edtStationID = nullptr;
  QLineEdit *edtStationName = nullptr;
  QLineEdit *edtPairingCode = nullptr;
  QLineEdit *edtApiToken = nullptr;
  QLineEdit *edtInterval = nullptr;
  QPlainTextEdit *memoStatus = nullptr;
  QWidget *pnlButtons = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnPair = nullptr;
  QPushButton *btnHeartbeat = nullptr;
  QPushButton *btnPortal = nullptr;
  QPushButton *btnClose = nullptr;

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  using TCloudAction = bool (*)(TCloudSettings &, TCloudResult &, const TBlockingRunner &);
  // The request runs while the dialog waits; a success shows the stored settings again.
  void RunRequest(const QString &AStartLine, TCloudAction AAction, const QString &AOkPrefix, const QString &AFailPrefix);

  TCloudSettings FSettings;
  bool FSaved = false;
  TUnsavedWork FUnsaved;
};

// Shows the dialog modally with AOwner as owner; true when settings were saved.
bool ExecuteCloudSettingsDialog(QWidget *AOwner);

} // namespace tarvo
