/*
 * The voice-track dialog's window: a top panel of labels, a timeline paint box and a bottom row of
 * buttons, each forwarding to FSession (take, shape, save) or FTimeline (lanes, drags, zoom) and
 * then calling RefreshAll to bring labels and buttons up to date. A 100 ms timer ticks the session
 * and repaints only the countdown, shape summary and timeline. Every close goes through reject(),
 * which waits while a take's file is written in the background and otherwise asks FUnsaved before
 * ending the session. TimelinePaint draws lanes, waveform blocks, the shape envelope and marks,
 * collecting every text into FTimelineLabels, which places and paints them last.
 */
#include "uVoiceTrackForm.h"

#include "uElidedText.h"
#include "uExceptionGuard.h"
#include "uScreenFit.h"
#include "uTextUtils.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <tuple>

namespace tarvo {

namespace {

// FORM_COLOUR is the window background set in the constructor; GREY is used for secondary texts
// such as the status, the hint, the axis seconds and the trim names.
const QColor FORM_COLOUR(0x20, 0x20, 0x20);
const QColor GREY(0xC0, 0xC0, 0xC0);
constexpr int BUTTON_PADDING = 24; // pixels around a button's caption

// The timeline's paint box: paints and forwards the mouse to the form's timeline.
class TTimelineBox : public TCaptionedBox {
public:
  // With mouse tracking off, move events arrive only while a button is held, so
  // Timeline().MouseMove sees drags and never plain hovering.
  explicit TTimelineBox(TVoiceTrackForm *AForm, QWidget *AParent) : TCaptionedBox(AParent), FForm(AForm)
  {
    setMouseTracking(false);
  }
  // The form's labels as they were placed at the last paint.
  const TPaintedLabels &PaintedCaptions() const override { return FForm->TimelineLabels(); }

protected:
  void paintEvent(QPaintEvent *) override
  {
    QPainter canvas(this);
    FForm->TimelinePaint(canvas, rect());
  }
  void mousePressEvent(QMouseEvent *AEvent) override
  {
    // Ignored once the session is closing; only the left button can start a drag.
    if (FForm->Session().Closing() || AEvent->button() != Qt::LeftButton)
      return;
    // The size is set before MouseDown so the press is mapped with the box's current size.
    FForm->Timeline().SetSize(width(), height());
    const QPoint at = AEvent->position().toPoint();
    FForm->Timeline().MouseDown(at.x(), at.y());
  }
  void mouseMoveEvent(QMouseEvent *AEvent) override
  {
    if (FForm->Session().Closing())
      return;
    // RefreshAll runs only when MouseMove reports a change, so labels and buttons follow a drag
    // without refreshing on every idle move.
    if (FForm->Timeline().MouseMove(AEvent->position().toPoint().x()))
      FForm->RefreshAll();
  }
  // The release is forwarded even while closing, so a drag in progress is always ended.
  void mouseReleaseEvent(QMouseEvent *) override { FForm->Timeline().MouseUp(); }

private:
  TVoiceTrackForm *FForm;
};

// The inside of a lane, where the texts drawn over it may go.
QRect LabelBand(const QRect &ALane) { return ALane.adjusted(1, 1, -1, -1); }

// The colour is set through a style sheet and the size in points; both are fixed at creation.
QLabel *MakeLabel(QWidget *AParent, const QString &AText, int APoint, bool ABold, const QColor &AColour)
{
  auto *label = new QLabel(AText, AParent);
  QFont font = label->font();
  font.setPointSize(APoint);
  font.setBold(ABold);
  label->setFont(font);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(AColour.name()));
  return label;
}

int RoundInt(double AValue)
{
  return static_cast<int>(RoundHalfEven(AValue));
}

} // namespace

// Each pixel column x covers frames [x*AFrames/w, (x+1)*AFrames/w), at least one. With 1000 frames
// over 400 columns, column 0 scans frames 0-1 and column 1 frames 2-4. With fewer frames than
// columns, neighbouring columns repeat a frame, and the min calls keep every index inside the
// data.
void DrawWaveformFromPCM(QPainter &ACanvas, const QRect &ARect, const std::int16_t *ASamples, std::int64_t AFrames,
                         int AChannels, const QColor &AColour)
{
  // Nothing is drawn for null or empty samples, a non-positive channel count or an empty
  // rectangle.
  if (!ASamples || AFrames <= 0 || AChannels <= 0 || ARect.width() <= 0 || ARect.height() <= 0)
    return;
  const int w = ARect.width();
  // h2 leaves 2 pixels of margin. For a height of 100, h2 is 48, so a peak of 16384 gives an
  // amplitude of 24 and a line from centre-24 to centre+24.
  const int h2 = ARect.height() / 2 - 2;
  const int centre = ARect.top() + ARect.height() / 2;
  // Only the first two channels are scanned, but the index still steps by AChannels because frames
  // are interleaved.
  const int used = std::min(AChannels, 2);
  ACanvas.setPen(AColour);
  for (int x = 0; x < w; ++x) {
    std::int64_t from = x * AFrames / w;
    std::int64_t to = std::max(from + 1, (x + 1) * AFrames / w);
    from = std::min(from, AFrames - 1);
    to = std::min(to, AFrames);
    int peak = 0;
    for (std::int64_t f = from; f < to; ++f)
      for (int c = 0; c < used; ++c)
        peak = std::max(peak, std::abs(static_cast<int>(ASamples[f * AChannels + c])));
    // The amplitude is at least 1, so silence still draws a 3-pixel stroke on the centre line.
    const int amplitude = std::max(1, RoundInt(static_cast<double>(h2) * peak / 32768.0));
    ACanvas.drawLine(ARect.left() + x, centre - amplitude, ARect.left() + x, centre + amplitude);
  }
}

// The window is stretched over the whole rectangle. With 1000 frames in total, a first frame of
// 900 and a count of 300, only the last 100 frames are drawn, filling ARect. Nothing is drawn when
// the first frame is at or past the end or the count is not positive.
void DrawWaveformWindowFromPCM(QPainter &ACanvas, const QRect &ARect, const std::int16_t *ASamples,
                               std::int64_t ATotalFrames, int AChannels, std::int64_t AFirstFrame,
                               std::int64_t AFrameCount, const QColor &AColour)
{
  if (!ASamples || AChannels <= 0)
    return;
  const std::int64_t first = std::clamp<std::int64_t>(AFirstFrame, 0, std::max<std::int64_t>(0, ATotalFrames));
  const std::int64_t count = std::min(AFrameCount, ATotalFrames - first);
  if (count <= 0)
    return;
  // The pointer moves by first*AChannels samples because each frame holds AChannels interleaved
  // samples.
  DrawWaveformFromPCM(ACanvas, ARect, ASamples + first * AChannels, count, AChannels, AColour);
}

// FUnsaved uses StoreVoiceTrack as its save action, so choosing Save in its question runs the same
// guarded save as the Save button.
TVoiceTrackForm::TVoiceTrackForm(QWidget *AOwner, int AScheduleItemID)
    : QDialog(AOwner),
      FUnsaved(this, QStringLiteral("Voice Track"), QStringLiteral("Save"),
               [] { return QStringLiteral("This voice track has changes that are not saved to the log."); },
               [this] { return StoreVoiceTrack(); })
{
  // The session's own unsaved work also counts, so the question is asked even when only the
  // session holds something unsaved.
  FUnsaved.AlsoHeld([this] { return FSession.HasUnsavedWork(); });
  setWindowTitle(QStringLiteral("Voice Track"));
  // Title, system menu and close box only: there is no minimise, maximise or help button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(true);
  // On a smaller screen both are bounded by it when the dialog is shown: the timeline gives
  // way, the buttons keep their places at the edges.
  setMinimumSize(1700, 900);
  resize(1900, 1000);
  // The window is fitted to the screen after the designed size is set, so a smaller screen bounds
  // both sizes.
  FitWindowToScreen(this);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, FORM_COLOUR);
  setPalette(pal);

  // The widgets are built before LoadContext, which can throw; RefreshAll at the end needs both
  // the widgets and the loaded context.
  BuildUI();
  FSession.LoadContext(AScheduleItemID);
  FSession.EnsurePreviewEngine();
  // The press that ends a take returns at once; the take's file is written meanwhile.
  FSession.CloseTakesInBackground([this](std::exception_ptr AFailure) {
    // A failure in the background write is rethrown inside GuardedCall so it appears in the error
    // box. If a close was asked during the write, reject() runs again now and can ask about
    // unsaved work.
    if (AFailure)
      GuardedCall(QString(), [AFailure] { std::rethrow_exception(AFailure); });
    RefreshAll();
    if (FCloseWhenWritten)
      reject();
  });
  // Runs every 100 ms for the dialog's lifetime, until EndSession stops it.
  UITimer.setInterval(100);
  connect(&UITimer, &QTimer::timeout, this, [this] { UITimerTick(); });
  UITimer.start();
  RefreshAll();
}

// Whatever path closed the dialog, the take is kept only when the dialog was accepted, which
// happens only through CloseSaved.
TVoiceTrackForm::~TVoiceTrackForm() { EndSession(result() != QDialog::Accepted); }

void TVoiceTrackForm::EndSession(bool ADiscard)
{
  // The timer stops first, so no tick can run against a session that is being prepared for close.
  UITimer.stop();
  FSession.PrepareForClose(ADiscard);
}

void TVoiceTrackForm::BuildUI()
{
  pnlTop = new QWidget(this);
  lblTitle = MakeLabel(pnlTop, QStringLiteral("Voice Track"), 18, true, Qt::white);
  lblOutgoing = MakeLabel(pnlTop, QStringLiteral("Outgoing:"), 11, false, Qt::white);
  lblIncoming = MakeLabel(pnlTop, QStringLiteral("Incoming:"), 11, false, Qt::white);
  lblStatus = MakeLabel(pnlTop, MSG_VT_READY, 10, false, GREY);
  lblStatus->setWordWrap(true);
  lblCountdown = MakeLabel(pnlTop, QString(), 18, true, QColor(0x00, 0xFF, 0x00));
  lblCountdown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblHint = MakeLabel(pnlTop,
                      QStringLiteral("Space: start voice track, then play next song, then stop voice track. Drag the VT "
                                     "block, next-song block, or the trim/fade markers to fine tune the segue."),
                      10, false, GREY);
  lblHint->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblHint->setWordWrap(true);
  lblShape = MakeLabel(pnlTop, QString(), 10, false, Qt::white);
  lblShape->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  pbTimeline = new TTimelineBox(this, this);
  // The buttons keep their designed widths where the window allows, the transport at the left
  // and Save and Close at the right; on a narrower window each gives way in proportion to its
  // width, never below its longest caption.
  pnlBottom = new QWidget(this);
  auto *row = new QHBoxLayout(pnlBottom);
  row->setContentsMargins(16, 20, 16, 20);
  row->setSpacing(10);
  // A button's minimum width is its widest caption plus padding, capped at AWidth, and its maximum
  // is AWidth. The workflow button measures all three captions, so changing the caption later
  // never clips it. If "Stop Voice Tracking" is 140 px wide, the minimum is 164 and the maximum
  // 200.
  auto button = [this, row](const QStringList &ACaptions, int AWidth, std::function<void()> AHandler) {
    auto *b = new QPushButton(ACaptions.first(), pnlBottom);
    int least = 0;
    for (const QString &caption : ACaptions)
      least = std::max(least, b->fontMetrics().horizontalAdvance(caption) + BUTTON_PADDING);
    b->setMinimumWidth(std::min(least, AWidth));
    b->setMaximumWidth(AWidth);
    b->setFixedHeight(38);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setFocusPolicy(Qt::NoFocus); // Space belongs to the workflow, whatever has the focus
    connect(b, &QPushButton::clicked, this, std::move(AHandler));
    // The stretch factor equals the designed width, so on a narrow window each button shrinks in
    // proportion to it.
    row->addWidget(b, AWidth);
    return b;
  };
  btnRestart = button({QStringLiteral("Restart Preview")}, 150, [this] { RestartClick(); });
  btnWorkflow = button({QStringLiteral("Start Voice Tracking"), QStringLiteral("Play Next Song"),
                        QStringLiteral("Stop Voice Tracking")},
                       200, [this] { WorkflowClick(); });
  btnPlayVT = button({QStringLiteral("Play Voice Track")}, 150, [this] { PlayVTClick(); });
  btnZoomOut = button({QStringLiteral("Zoom -")}, 80, [this] { FTimeline.ZoomOut(); RefreshAll(); });
  btnZoomIn = button({QStringLiteral("Zoom +")}, 80, [this] { FTimeline.ZoomIn(); RefreshAll(); });
  btnJogLeft = button({QStringLiteral("Jog <<")}, 80, [this] { FTimeline.JogLeft(); RefreshAll(); });
  btnJogRight = button({QStringLiteral("Jog >>")}, 80, [this] { FTimeline.JogRight(); RefreshAll(); });
  // This stretch pushes Save and Close to the right edge, away from the transport buttons.
  row->addStretch(1);
  btnSave = button({QStringLiteral("Save To Log")}, 200, [this] { SaveClick(); });
  btnClose = button({QStringLiteral("Close")}, 100, [this] { CloseClick(); });
  // Laid out once here, then again on every resize.
  LayoutTop();
}

// The top panel is 194 px and the bottom row 78 px; the timeline takes what is left, never a
// negative height.
void TVoiceTrackForm::LayoutTop()
{
  const int w = width();
  pnlTop->setGeometry(0, 0, w, 194);
  pnlBottom->setGeometry(0, height() - 78, w, 78);
  pbTimeline->setGeometry(0, 194, w, std::max(0, height() - 194 - 78));
  // The left-hand labels widen with the window, never into the hint at the right.
  const int right = std::min(std::max(600, w / 2), w - 716 + 8);
  lblTitle->setGeometry(16, 10, 400, 36);
  lblOutgoing->setGeometry(16, 54, right - 32, 24);
  lblIncoming->setGeometry(16, 82, right - 32, 24);
  lblStatus->setGeometry(16, 112, right - 32, 70);
  lblCountdown->setGeometry(w - 536, 10, 520, 36);
  lblHint->setGeometry(w - 716, 54, 700, 50);
  lblShape->setGeometry(w - 916, 112, 900, 24);
  // Re-elided because their widths just changed; the title is not elided, and the hint wraps
  // instead.
  for (QLabel *label : {lblOutgoing, lblIncoming, lblStatus, lblCountdown, lblShape})
    ElideAgain(label);
}

void TVoiceTrackForm::RefreshAll()
{
  SetElidedText(lblOutgoing, FSession.OutgoingTitle());
  SetElidedText(lblIncoming, FSession.IncomingTitle());
  SetElidedText(lblStatus, FSession.Status());
  SetElidedText(lblCountdown, FSession.CountdownText());
  SetElidedText(lblShape, FSession.ShapeSummary());
  btnWorkflow->setText(FSession.ActionCaption());
  // Workflow and Restart are greyed while a take's file is being written.
  btnWorkflow->setEnabled(!FSession.TakeClosing());
  btnRestart->setEnabled(!FSession.TakeClosing());
  btnSave->setEnabled(FSession.CanSave());
  btnPlayVT->setEnabled(FSession.CanPlayVoiceTrack());
  pbTimeline->update();
}

void TVoiceTrackForm::WorkflowClick()
{
  // Errors are shown by GuardedCall and the dialog stays open; the refresh runs either way.
  GuardedCall(QString(), [this] { FSession.WorkflowClick(); });
  RefreshAll();
}

void TVoiceTrackForm::RestartClick()
{
  GuardedCall(QString(), [this] { FSession.RestartPreview(); });
  RefreshAll();
}

void TVoiceTrackForm::PlayVTClick()
{
  GuardedCall(QString(), [this] { FSession.PlayVoiceTrack(); });
  RefreshAll();
}

bool TVoiceTrackForm::StoreVoiceTrack()
{
  const bool saved = GuardedCall(QString(), [this] { FSession.PersistVoiceTrack(); });
  RefreshAll();
  return saved; // when not, a cart stored before the row was refused keeps its file
}

// EndSession(false) keeps the take; accept() then makes the destructor's EndSession keep it as
// well.
void TVoiceTrackForm::CloseSaved()
{
  EndSession(false);
  accept();
}

void TVoiceTrackForm::SaveClick()
{
  if (FSession.TakeClosing())
    return; // Save is greyed until the take's file is written
  // The dialog closes only when the save succeeded; a failed save leaves it open with the error
  // shown.
  if (StoreVoiceTrack())
    CloseSaved();
}

void TVoiceTrackForm::CloseClick()
{
  reject();
}

void TVoiceTrackForm::reject()
{
  // While the take is being written, the close is only remembered; the background callback calls
  // reject() again once the write is done.
  if (FSession.TakeClosing()) {
    FCloseWhenWritten = true;
    return;
  }
  // Cleared, so a close the user then cancels is not carried out later when a write finishes.
  FCloseWhenWritten = false;
  switch (FUnsaved.AskBeforeClose()) {
  case ccClose:
    EndSession(true);
    QDialog::reject();
    break;
  case ccSaved: CloseSaved(); break;
  case ccStayOpen: break;
  }
}

// Only the fast-changing parts are redrawn here; titles and buttons wait for RefreshAll.
void TVoiceTrackForm::UITimerTick()
{
  if (FSession.Closing())
    return;
  FSession.Tick();
  SetElidedText(lblCountdown, FSession.CountdownText());
  SetElidedText(lblShape, FSession.ShapeSummary());
  pbTimeline->update();
}

void TVoiceTrackForm::showEvent(QShowEvent *AEvent)
{
  QDialog::showEvent(AEvent);
  // The preview restarts on every show; an error is reported while the dialog still appears.
  GuardedCall(QString(), [this] { FSession.RestartPreview(); });
  RefreshAll();
}

void TVoiceTrackForm::keyPressEvent(QKeyEvent *AEvent)
{
  // Space drives the workflow whatever has the focus, because no button accepts focus.
  if (AEvent->key() == Qt::Key_Space) {
    AEvent->accept();
    WorkflowClick();
    return;
  }
  QDialog::keyPressEvent(AEvent); // Escape closes
}

void TVoiceTrackForm::closeEvent(QCloseEvent *AEvent)
{
  // The close box goes through reject(), which asks before a take is thrown away.
  QDialog::closeEvent(AEvent);
  if (AEvent->isAccepted() && !isVisible())
    EndSession(result() != QDialog::Accepted);
}

void TVoiceTrackForm::resizeEvent(QResizeEvent *AEvent)
{
  QDialog::resizeEvent(AEvent);
  // Resize events that arrive before BuildUI has created the widgets are skipped.
  if (pnlTop)
    LayoutTop();
}

void TVoiceTrackForm::TimelinePaint(QPainter &ACanvas, const QRect &AClient)
{
  ACanvas.fillRect(AClient, QColor(0x1A, 0x1A, 0x1A));
  // Cleared before the closing check, so TimelineLabels always reflects the last paint, empty once
  // closing.
  FTimelineLabels.Clear();
  if (FSession.Closing())
    return;
  // The size and window are set before any lane, axis or time-to-x query below.
  FTimeline.SetSize(AClient.width(), AClient.height());
  FTimeline.CheckWindow();
  const TVoiceTrackShape &s = FSession.Shape();
  const int viewStart = FSession.ViewStartSec;
  const int viewEnd = viewStart + FSession.ViewSpanSec;
  const QRect lanes[3] = {FTimeline.OutgoingLaneRect(), FTimeline.VoiceTrackLaneRect(), FTimeline.IncomingLaneRect()};
  const char *captions[3] = {"Outgoing Item", "Voice Track", "Incoming Item"};
  const int lineHeight = ACanvas.fontMetrics().height();
  QFont bold = ACanvas.font();
  bold.setBold(true);
  const int boldHeight = QFontMetrics(bold, ACanvas.device()).height();

  // Every text of the timeline is laid out by FTimelineLabels: the lane titles on their lines
  // above the lanes and the seconds of the axis where they stand, then the names of the marks
  // beside their lines, then the blocks' captions inside their blocks. No text covers another
  // or a line, and each stands on a plate of what lies under it, so no waveform crosses it.
  const QColor laneColour(0x11, 0x11, 0x11);
  // Titles above the lanes stand on the background colour; from 491 on, texts inside the lanes
  // stand on the lane colour.
  FTimelineLabels.SetPlate(QColor(0x1A, 0x1A, 0x1A));
  for (int i = 0; i < 3; ++i) {
    const QPoint at(16, lanes[i].top() - 20);
    FTimelineLabels.Add(QString::fromLatin1(captions[i]), at, QRect(at, QSize(AClient.width() - 32, boldHeight)),
                        Qt::white, true);
  }
  const int axisY = FTimeline.AxisY();
  ACanvas.setPen(QColor(0x40, 0x40, 0x40));
  ACanvas.drawLine(FTimeline.TimelineLeft(), axisY, FTimeline.TimelineRight(), axisY);
  const QRect axisTexts(0, FTimeline.SecondsTop(), AClient.width(), lineHeight);
  // A tick and its number every 5 seconds: a view from 3 to 33 gets ticks at 5, 10 and so on up to
  // 30.
  for (int sec = viewStart; sec <= viewEnd; ++sec) {
    if (sec % 5 != 0)
      continue;
    const int x = FTimeline.TimeToX(sec);
    ACanvas.drawLine(x, axisY - 6, x, axisY + 6);
    FTimelineLabels.AddFixed(QString::number(sec), QPoint(x - 10, axisTexts.top()), axisTexts, GREY);
  }
  for (const QRect &lane : lanes) {
    ACanvas.fillRect(lane, laneColour);
    ACanvas.setPen(QColor(0x30, 0x30, 0x30));
    ACanvas.drawRect(lane.adjusted(0, 0, -1, -1));
  }
  FTimelineLabels.SetPlate(laneColour);

  // A mark: a vertical line from ATop to ABottom that no text may cover, and its name beside
  // it in ABand. A mark scrolled out of view is neither drawn nor named: nothing of the lanes
  // is drawn in the margins beside them.
  const auto mark = [&](const QColor &AColour, int AX, int ATop, int ABottom, const QString &AName, int AGap,
                        int ANameTop, const QRect &ABand, const QColor &ANameColour, bool ALeftFirst = false) {
    if (!FTimeline.OverLanes(AX))
      return;
    ACanvas.setPen(AColour);
    ACanvas.drawLine(AX, ATop, AX, ABottom);
    FTimelineLabels.AddVerticalLine(AX, ATop, ABottom);
    FTimelineLabels.AddMarkName(AName, AX, AGap, ANameTop, ABand, ANameColour, ALeftFirst);
  };

  // A block over seconds [AFrom, ATo) of the timeline, drawn for its visible part; the
  // player's audio from second AFileFrom of its file. Its caption stays inside it and is
  // placed after the marks' names.
  QList<std::tuple<QString, QPoint, QRect>> blockCaptions;
  // Example: a block from second 10 to 40 with the view starting at 20 and AFileFrom 5 shows file
  // second 15 onward, which is frame 661500 at 44100 Hz. x2 is at least x1+1, so a visible block
  // is never narrower than one pixel.
  auto block = [&](const QRect &ALane, int AFrom, int ATo, const QColor &ABorder, TPlayerContext *APlayer,
                   const std::int16_t *ASamples, std::int64_t AFrames, int AChannels, double ARate, int AFileFrom,
                   const QColor &AWave, const QString &ACaption) {
    const int visFrom = std::max(AFrom, viewStart);
    const int visTo = std::min(ATo, viewEnd);
    if (visTo <= visFrom)
      return;
    const int x1 = FTimeline.TimeToX(visFrom);
    const int x2 = std::max(x1 + 1, FTimeline.TimeToX(visTo));
    const QRect r(x1, ALane.top() + 1, x2 - x1, ALane.height() - 2);
    // An invalid colour, as the outgoing block passes, draws neither fill nor border.
    if (ABorder.isValid()) {
      ACanvas.fillRect(r, QColor(0x11, 0x11, 0x11));
      ACanvas.setPen(ABorder);
      ACanvas.drawRect(r.adjusted(0, 0, -1, -1));
      FTimelineLabels.AddVerticalLine(r.left(), r.top(), r.bottom());
      FTimelineLabels.AddVerticalLine(r.right(), r.top(), r.bottom());
    }
    // A loaded player's buffer replaces the samples passed in.
    if (APlayer && APlayer->GetIsLoaded()) {
      ASamples = APlayer->BufferPtr();
      AFrames = APlayer->FramesTotal();
      AChannels = APlayer->Channels();
      ARate = APlayer->SampleRate();
    }
    if (ASamples && ARate > 0) {
      const std::int64_t first = static_cast<std::int64_t>(std::max(0, AFileFrom + visFrom - AFrom) * ARate);
      const std::int64_t count = std::max<std::int64_t>(1, static_cast<std::int64_t>((visTo - visFrom) * ARate));
      DrawWaveformWindowFromPCM(ACanvas, r, ASamples, AFrames, std::max(1, AChannels), first, count, AWave);
    }
    // Captions are only collected here and added after the marks at 597, so the marks' names are
    // placed first.
    blockCaptions.append({ACaption, QPoint(r.left() + 4, ALane.top() + 4), r.adjusted(1, 1, -1, -1)});
  };

  const TScheduleCueInfo &out = FSession.Outgoing();
  const TScheduleCueInfo &in = FSession.Incoming();
  block(lanes[0], 0, std::max(1, out.DurationSec), QColor(), &FSession.OutPlayer(), nullptr, 0, 0, 0, 0,
        QColor(0x4F, 0xC2, 0xF5), out.Cart.Title + QStringLiteral(" (") + FormatSecs(out.DurationSec) + QLatin1Char(')'));

  const int played = FSession.VoiceTrackPlayDurationSec();
  // Any stage other than vtsReady draws the live capture, which has capture.size()/channels
  // frames; otherwise it draws the recorded take from VTPlayer, starting at TrimStartSec.
  const bool recording = FSession.Stage() != vtsReady;
  const TSmallIntArray &capture = FSession.RecordedSamples();
  const int captureChannels = std::max(1, FSession.RecordedChannels());
  block(lanes[1], s.StartSec, s.StartSec + played, QColor(0xFF, 0x4C, 0x7A), recording ? nullptr : &FSession.VTPlayer(),
        recording && !capture.empty() ? capture.data() : nullptr,
        static_cast<std::int64_t>(capture.size()) / captureChannels, captureChannels, FSession.RecordedSampleRate(),
        s.TrimStartSec, QColor(0xFF, 0x8C, 0xAE),
        QStringLiteral("VT ") + FormatSecs(s.StartSec) + QStringLiteral("  Trim ") + FormatSecs(s.TrimStartSec) +
            QStringLiteral(" - ") + FormatSecs(s.TrimEndSec));

  // The shape over the voice-track lane, cut at the lane's ends.
  const QRect &vt = lanes[1];
  // The envelope rises from 8 px above the lane bottom at Trim In to 16 px below its top at the
  // end of the fade-in, stays level until Fade Out, and falls back at Trim Out. The clip cuts it
  // at the lane's ends.
  const TVoiceTrackShapeX x = FTimeline.ShapeX();
  ACanvas.save();
  ACanvas.setClipRect(vt);
  ACanvas.setPen(QColor(0xF0, 0xF0, 0xF0));
  const QPoint envelope[4] = {{x.TrimIn, vt.bottom() + 1 - 8}, {x.FadeInEnd, vt.top() + 16},
                              {x.FadeOutStart, vt.top() + 16}, {x.TrimOut, vt.bottom() + 1 - 8}};
  ACanvas.drawPolyline(envelope, 4);
  ACanvas.restore();
  const int labelTop = vt.bottom() + 1 - 18;
  // "Trim In" inside the block right of its line, "Trim Out" inside it left of its line; on
  // a block too narrow for them, outside it.
  mark(Qt::white, x.TrimIn, vt.top(), vt.bottom(), QStringLiteral("Trim In"), 4, labelTop, LabelBand(vt), GREY);
  mark(Qt::white, x.TrimOut, vt.top(), vt.bottom(), QStringLiteral("Trim Out"), 4, labelTop, LabelBand(vt), GREY,
       true);
  const QColor fadeIn(0xFF, 0x9B, 0xE3);
  mark(fadeIn, x.FadeInEnd, vt.top(), vt.bottom(), QStringLiteral("Fade In"), 4, vt.top() + 18, LabelBand(vt),
       fadeIn);
  const QColor fadeOut(0x74, 0x9B, 0xFF);
  mark(fadeOut, x.FadeOutStart, vt.top(), vt.bottom(), QStringLiteral("Fade Out"), 4, vt.top() + 34, LabelBand(vt),
       fadeOut);

  // The incoming block starts offset seconds after VT Start, and its audio plays from the incoming
  // cart's IntroStartSec.
  const int offset = FSession.EffectiveNextSongOffsetSec();
  const int nextAt = s.StartSec + offset;
  block(lanes[2], nextAt, nextAt + std::max(1, FTimeline.IncomingPreviewDurationSec()), QColor(0x6A, 0xB6, 0x34),
        &FSession.InPlayer(), nullptr, 0, 0, 0, in.IntroStartSec, QColor(0x63, 0xEF, 0x8B),
        in.Cart.Title + QStringLiteral("  (next @ ") + FormatSecs(offset) + QLatin1Char(')'));

  // Example: an intro from 5 to 20 s with the next song at 30 s puts the mark at 45 s.
  const int introX = FTimeline.TimeToX(nextAt + std::max(0, in.IntroEndSec - in.IntroStartSec));
  const QColor introEnd(0xFF, 0xFF, 0x00);
  mark(introEnd, introX, lanes[2].top(), lanes[2].bottom(), QStringLiteral("Intro End"), 6, lanes[2].top() + 4,
       LabelBand(lanes[2]), introEnd);
  const QColor vtStart(0x00, 0xFF, 0x00);
  // VT Start spans the outgoing and voice-track lanes; Next Song spans the voice-track and
  // incoming lanes.
  mark(vtStart, FTimeline.TimeToX(s.StartSec), lanes[0].top(), lanes[1].bottom(), QStringLiteral("VT Start"), 6,
       lanes[0].top() + 22, LabelBand(lanes[0]), vtStart);
  const QColor nextSong(0x00, 0xFF, 0xFF);
  mark(nextSong, FTimeline.TimeToX(nextAt), lanes[1].top(), lanes[2].bottom(), QStringLiteral("Next Song"), 6,
       lanes[2].top() + 22, LabelBand(lanes[2]), nextSong);

  for (const auto &[caption, at, band] : blockCaptions)
    FTimelineLabels.Add(caption, at, band, Qt::white);
  // Placing runs only after every text has been added, so the block captions give way to the names
  // already placed.
  FTimelineLabels.Place(ACanvas.font(), ACanvas.device());
  FTimelineLabels.Paint(ACanvas);
}

bool ExecuteVoiceTrackDialog(QWidget *AOwner, int AScheduleItemID, int &AVoiceTrackCartID)
{
  // Zero unless the dialog was accepted; anything the constructor throws leaves the function
  // before anything is shown.
  AVoiceTrackCartID = 0;
  TVoiceTrackForm form(AOwner, AScheduleItemID);
  if (form.exec() != QDialog::Accepted)
    return false;
  AVoiceTrackCartID = form.VoiceTrackCartID();
  return true;
}

} // namespace tarvo
