#pragma once
// The cart editor: one cart's titles and library data, cover, audio file, item type and
// ending, scheduling and stretch permissions, and its six cue markers, set by ear and eye on
// a waveform with a preview playhead. Saving writes the cart and sets or clears the
// station's default news bed. Nothing reaches the database or the cart's files before Save:
// a cover found by "Get Meta" waits in a file of its own until then.
//
// The preview plays through this dialog's own media preview (never the on-air engine), so
// it cannot disturb what is on air. The waveform's columns are worked out from the WAV file
// on a worker (TWaveformPeaks), once per file and width; opening the dialog and repainting
// never read the file or walk its samples on the window thread. The rules without a window
// live in uCartEditState.

#include "uCartEditState.h"
#include "uCartStore.h"
#include "uLibraryWidgets.h"
#include "uPaintedLabels.h"
#include "uUnsavedWork.h"
#include "uWaveformPeaks.h"

#include <QDialog>
#include <QImage>
#include <array>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPainter;
class QPushButton;
class QTimer;

namespace tarvo {

class TCartEditForm : public QDialog {
public:
  // Loads cart ACartID, or the new-cart defaults when the number holds no cart.
  TCartEditForm(QWidget *AOwner, int ACartID);
  ~TCartEditForm() override;

  const TCartMetaDef &Cart() const { return FCart; }
  // The waveform of the audio file (a WAV the player's loader accepts).
  const TWaveformPeaks &Waveform() const { return *FWaveform; }
  // The waveform's file has been read and its columns fit the paint box.
  bool WaveformShown() const;
  // The texts of the waveform as its last paint laid them out.
  const TPaintedLabels &WaveLabels() const { return FWaveLabels; }
  const TCartPreviewState &PreviewState() const { return *FPreview; }
  const TPendingCover &PendingCover() const { return FPendingCover; }
  // True while "Get Meta" waits for the Internet lookup.
  bool LookupRunning() const { return FLookup.Running(); }

  // Controls (named as the form's fields).
  QWidget *grpCover = nullptr;
  QWidget *grpMetadata = nullptr;
  QWidget *grpWaveform = nullptr;
  QWidget *grpMarkers = nullptr;
  QLabel *lblCartID = nullptr;
  QLabel *imgCover = nullptr;
  QLabel *lblCoverPath = nullptr;
  QPushButton *btnBrowseCover = nullptr;
  QPushButton *btnClearCover = nullptr;
  QPushButton *btnGetMeta = nullptr;
  QCheckBox *chkNewsBed = nullptr;
  QLineEdit *edtTitle = nullptr;
  QLineEdit *edtCategory = nullptr;
  QLineEdit *edtArtist = nullptr;
  QLineEdit *edtAlbum = nullptr;
  QLineEdit *edtYear = nullptr;
  QLineEdit *edtUKChart = nullptr;
  QLineEdit *edtUSChart = nullptr;
  QComboBox *cmbRating = nullptr;
  QComboBox *cmbItemType = nullptr;
  QComboBox *cmbEndMode = nullptr;
  QLineEdit *edtFilePath = nullptr;
  QPushButton *btnBrowseAudio = nullptr;
  QLineEdit *edtDuration = nullptr;
  QCheckBox *chkAllowScheduling = nullptr;
  QCheckBox *chkAllowTimeStretch = nullptr;
  QLineEdit *edtMaxStretch = nullptr;
  QLineEdit *edtMaxShrink = nullptr;
  QLabel *lblWaveHint = nullptr;
  QWidget *pbWaveform = nullptr;
  QLabel *lblWaveStatus = nullptr;
  QLabel *lblPreviewCounter = nullptr;
  QPushButton *btnPreviewPlay = nullptr;
  QPushButton *btnPreviewPause = nullptr;
  QPushButton *btnPreviewStop = nullptr;
  // In the order of CART_MARKERS: Intro Start, Intro End, Hook Start, Hook End, Extro
  // Start, Extro End.
  std::array<QLineEdit *, 6> MarkerEdits{};
  std::array<QPushButton *, 6> MarkerSetButtons{};
  QLineEdit *&edtIntroStart = MarkerEdits[0];
  QLineEdit *&edtIntroEnd = MarkerEdits[1];
  QLineEdit *&edtHookStart = MarkerEdits[2];
  QLineEdit *&edtHookEnd = MarkerEdits[3];
  QLineEdit *&edtOutro = MarkerEdits[4];
  QLineEdit *&edtOutroEnd = MarkerEdits[5];
  QLabel *lblMarkerNote = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnCancel = nullptr;
  QTimer *PreviewTimer = nullptr;

  // The handlers and steps of the dialog.
  void LoadFormFromCart();
  void LoadCoverPreview();
  void ReloadWaveformPreview();
  void UpdateWaveStatus();
  void UpdatePreviewCounter();
  bool EnsurePreviewOpen();
  void ClosePreview();
  void MovePreviewToMs(std::int64_t AMs, bool AResume);
  void MovePreviewToX(int AX, bool AResume);
  int EffectiveDurationSec() const;
  void BrowseCoverClick();
  void ClearCoverClick();
  void GetMetaClick();
  void BrowseAudioClick();
  void MarkerEditChange();
  // ATag: 1..6 in the order of CART_MARKERS.
  void SetMarkerFromPreviewClick(int ATag);
  void PreviewPlayClick();
  void PreviewPauseClick();
  void PreviewStopClick();
  void PreviewTimerTick();
  void SaveClick();
  void WavePaint(QPainter &APainter, int AWidth, int AHeight);
  void WaveMouseDown(int AX);
  void WaveMouseMove(int AX);
  void WaveMouseUp(int AX);

  // Cancel, Escape and the close box: a running lookup is cancelled; changes not saved are
  // asked about (Save, Discard, Cancel) before the dialog closes.
  void reject() override;

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void BuildLayout();
  void LayoutControls();
  // Stores the cart as the fields give it; false, with the refusal or failure shown, when
  // nothing could be stored.
  bool StoreCart();
  // The counter and the transport buttons; ARefreshStatus also rewrites the status line.
  void RefreshPreviewCounter(bool ARefreshStatus);
  void FollowPreviewTimer();
  // The timer, counter, transport and waveform after a step of the preview.
  void RefreshAfterPreviewStep();
  QString ResolvedFilePath() const;
  // The edit of a typed field (TCartEntry).
  QLineEdit *EntryEdit(int AEntry) const;
  // The duration field shows the length of the file read (AOfFile: read-only) or takes a
  // typed length.
  void ShowDurationOfFile(bool AOfFile);
  // A read of the waveform has ended (AReadEnded) or new columns arrived.
  void WaveformChanged(bool AReadEnded);
  static void DrawWaveBackground(QPainter &APainter, int AWidth, int AHeight);
  // The background and both lanes of columns.
  void DrawWaveColumns(QPainter &APainter, int AWidth, int AHeight);
  // While a lookup runs only Cancel stays usable, and Get Meta says that it is looking.
  void ShowLookupRunning(bool ARunning);

  TCartMetaDef FCart;
  std::unique_ptr<TWaveformPeaks> FWaveform;
  QImage FWaveImage; // the columns as last drawn, for the size of the paint box
  TPaintedLabels FWaveLabels;
  std::unique_ptr<TCartPreviewState> FPreview;
  TSilentPreviewNotice FSilentPreview;
  bool FPreviewDragging = false;
  bool FLoading = false;
  TPendingCover FPendingCover;
  TCancellableLookup FLookup;
  bool FCloseAfterLookup = false; // a close asked while the lookup ran
  QString FStoredCoverPath;       // the cover of the cart as stored
  TUnsavedWork FUnsaved;
};

// Opens the editor on ACartID modally with AOwner as owner; true when the cart was saved.
bool EditCartDialog(QWidget *AOwner, int ACartID);

} // namespace tarvo
