#pragma once
// The voice-track dialog: a thin window over TVoiceTrackSession (the take, the shape, the
// save) and TVoiceTrackTimeline (lanes, drags, zoom). Its workflow, Space key and Save run
// through GuardedCall, so an error shows in the standard error box and the dialog stays open.

#include "uPaintedLabels.h"
#include "uUnsavedWork.h"
#include "uVoiceTrackSession.h"
#include "uVoiceTrackTimeline.h"

#include <QDialog>
#include <QTimer>
#include <memory>

class QLabel;
class QPushButton;
class QWidget;

namespace tarvo {

// Waveform of AFrames interleaved frames (the first two channels' peak per pixel column).
void DrawWaveformFromPCM(QPainter &ACanvas, const QRect &ARect, const std::int16_t *ASamples, std::int64_t AFrames,
                         int AChannels, const QColor &AColour);
// The same for AFrameCount frames from AFirstFrame, cut at the end of the data.
void DrawWaveformWindowFromPCM(QPainter &ACanvas, const QRect &ARect, const std::int16_t *ASamples,
                               std::int64_t ATotalFrames, int AChannels, std::int64_t AFirstFrame,
                               std::int64_t AFrameCount, const QColor &AColour);

class TVoiceTrackForm : public QDialog {
public:
  // Throws ETarvoError when the row cannot be voice-tracked (nothing is shown then).
  TVoiceTrackForm(QWidget *AOwner, int AScheduleItemID);
  ~TVoiceTrackForm() override;

  int VoiceTrackCartID() const { return FSession.VoiceTrackCartID(); }
  TVoiceTrackSession &Session() { return FSession; }
  TVoiceTrackTimeline &Timeline() { return FTimeline; }
  QPushButton *WorkflowButton() const { return btnWorkflow; }
  QPushButton *SaveButton() const { return btnSave; }
  QWidget *TimelineBox() const { return pbTimeline; }
  QLabel *StatusLabel() const { return lblStatus; }

  void WorkflowClick();
  void RestartClick();
  void PlayVTClick();
  void SaveClick();
  void CloseClick();
  // Closes the dialog (Close, Escape, the close box); while a take is being written, once it
  // is (the window's thread, which also keeps the console's playback timer, never waits for
  // the write). A take or a change not saved to the log is asked about first.
  void reject() override;
  void UITimerTick();
  void RefreshAll();

  // The paint box's handlers.
  void TimelinePaint(QPainter &ACanvas, const QRect &AClient);
  // The captions and marker names of the last painted timeline, as placed there.
  const TPaintedLabels &TimelineLabels() const { return FTimelineLabels; }

protected:
  void showEvent(QShowEvent *AEvent) override;
  void keyPressEvent(QKeyEvent *AEvent) override;
  void closeEvent(QCloseEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void BuildUI();
  void LayoutTop();
  // Saves to the log; false, with the error shown, when it could not.
  bool StoreVoiceTrack();
  void CloseSaved();
  // The dialog's timer stopped and the session readied for the close: a take not saved is
  // discarded when ADiscard.
  void EndSession(bool ADiscard);

  bool FCloseWhenWritten = false; // a close asked while the take was being written

  TVoiceTrackSession FSession;
  TVoiceTrackTimeline FTimeline{FSession};
  TUnsavedWork FUnsaved;
  TPaintedLabels FTimelineLabels;
  QTimer UITimer;
  QWidget *pnlTop = nullptr;
  QWidget *pnlBottom = nullptr;
  QLabel *lblTitle = nullptr;
  QLabel *lblOutgoing = nullptr;
  QLabel *lblIncoming = nullptr;
  QLabel *lblStatus = nullptr;
  QLabel *lblCountdown = nullptr;
  QLabel *lblHint = nullptr;
  QLabel *lblShape = nullptr;
  QWidget *pbTimeline = nullptr;
  QPushButton *btnRestart = nullptr;
  QPushButton *btnWorkflow = nullptr;
  QPushButton *btnPlayVT = nullptr;
  QPushButton *btnZoomOut = nullptr;
  QPushButton *btnZoomIn = nullptr;
  QPushButton *btnJogLeft = nullptr;
  QPushButton *btnJogRight = nullptr;
  QPushButton *btnSave = nullptr;
  QPushButton *btnClose = nullptr;
};

// Opens the dialog on the incoming day-log row AScheduleItemID; true, with the voice-track
// cart number in AVoiceTrackCartID, when it saved. What opening raises leaves the function.
bool ExecuteVoiceTrackDialog(QWidget *AOwner, int AScheduleItemID, int &AVoiceTrackCartID);

} // namespace tarvo
