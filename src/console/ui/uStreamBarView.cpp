/*
 * Builds the microphone button, the stream button and the status line inside the header panel,
 * places them, and repaints them from the looks TStreamBar returns. The constructor builds the
 * controls, then filters the panel's resize events so that every resize runs LayoutStreamUI again.
 * The layout sizes the live button first, then asks DesignedPlacesFit whether the buttons fit at
 * the top right; when they do not, SetBand grows the panel by one band and PlaceInBand lines up
 * the buttons, the status line and the date along it. FStatusText holds the status apart from the
 * label, so a switch between the wrapped column and the one-line band can show it again in either
 * form.
 */
#include "uStreamBarView.h"

#include "uAudioEncoder.h"
#include "uConsoleWidgets.h"
#include "uScheduleGrid.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <algorithm>

namespace tarvo {

namespace {

// The full live square, placed 6 pixels from the top and 116 tall (122 pixels), fits inside this
// height.
constexpr int HEADER_MIN_HEIGHT = 124;
constexpr int MIC_WIDTH = 90;
constexpr int STREAM_WIDTH = 120;
constexpr int BUTTON_HEIGHT = 26;
constexpr int LIVE_SIZE = 116;
constexpr int LIVE_MIN_SIZE = 80;
// Below this content width LayoutStreamUI returns at once and leaves every control where it was.
constexpr int MIN_LAYOUT_WIDTH = 300;
constexpr int TIME_WIDTH = 128; // the Now/Next time labels
constexpr int BAND_HEIGHT = 34; // the header's band for the buttons and the date, when narrow

// The edit becomes a child of AParent, so Qt's parent-child ownership deletes it with the panel.
QLineEdit *HiddenEdit(QWidget *AParent, const QString &AText)
{
  auto *edit = new QLineEdit(AText, AParent);
  edit->hide();
  return edit;
}

} // namespace

// With the header as the QObject parent, the view is deleted together with the header.
TStreamBarView::TStreamBarView(TStreamBar &ABar, QWidget *AHeader, std::function<TDisplayStyle()> AStyle)
    : QObject(AHeader), pnlStream(AHeader), FBar(ABar), FStyle(std::move(AStyle))
{
  // Without a header every control pointer stays null, and LayoutStreamUI, UpdateStreamUI,
  // UpdateMicUI and Repaint all check for that and do nothing.
  if (pnlStream == nullptr)
    return;
  BuildStreamUI();
  pnlStream->installEventFilter(this);
  // Lays out the panel at its current size, since a resize event may not come until later.
  LayoutStreamUI();
}

void TStreamBarView::BuildStreamUI()
{
  // Only raises the minimum; a larger minimum set by the header's owner is kept.
  if (pnlStream->minimumHeight() < HEADER_MIN_HEIGHT)
    pnlStream->setMinimumHeight(HEADER_MIN_HEIGHT);

  // Kept for their names only: hidden and never read.
  lblMode = NewColorLabel(pnlStream, QStringLiteral("Audio Mode:"), 0xFFFFFF);
  cmbMode = new QComboBox(pnlStream);
  cmbMode->addItem(QStringLiteral("Mode 2 \u2013 Internal (No Mixer)"));
  cmbMode->setEnabled(false);
  lblStream = NewColorLabel(pnlStream, QStringLiteral("Stream:"), 0xFFFFFF);
  edtStreamHost = HiddenEdit(pnlStream, QStringLiteral("localhost"));
  edtStreamPort = HiddenEdit(pnlStream, QStringLiteral("8000"));
  edtStreamMount = HiddenEdit(pnlStream, QStringLiteral("/live"));
  edtStreamUser = HiddenEdit(pnlStream, QStringLiteral("source"));
  edtStreamPass = HiddenEdit(pnlStream, QString());
  edtStreamPass->setEchoMode(QLineEdit::Password);
  lblStreamFormat = NewColorLabel(pnlStream, QStringLiteral("Fmt:"), 0xFFFFFF);
  cmbStreamFormat = new QComboBox(pnlStream);
  cmbStreamFormat->addItem(QStringLiteral("MP3"));
  QString reason;
  // AAC+ is offered only when IsEncoderAvailable reports the AAC encoder.
  if (IsEncoderAvailable(safAAC, reason))
    cmbStreamFormat->addItem(QStringLiteral("AAC+"));
  lblStreamBitrate = NewColorLabel(pnlStream, QStringLiteral("kbps:"), 0xFFFFFF);
  edtStreamBitrate = HiddenEdit(pnlStream, QStringLiteral("128"));
  for (QWidget *hidden : std::initializer_list<QWidget *>{lblMode, cmbMode, lblStream, lblStreamFormat, cmbStreamFormat,
                                                          lblStreamBitrate})
    hidden->hide();

  // Falls back to dsOriginalDark when no style function was given; each button keeps this function
  // rather than a single style value.
  const auto style = [this] { return FStyle ? FStyle() : dsOriginalDark; };
  btnMic = new TPanelButton(QStringLiteral("MIC OFF"), pnlStream);
  // A first place against the panel's current width; LayoutStreamUI moves the button once the
  // panel is at least 300 pixels wide.
  btnMic->setGeometry(pnlStream->width() - MIC_WIDTH - 8, 6, MIC_WIDTH, BUTTON_HEIGHT);
  btnMic->SetColor(0x3A3A3A);
  btnMic->Style = style;
  // The caption and colour are read back from FBar after the toggle, so the button shows the state
  // the bar ended in.
  btnMic->OnClick = [this] {
    FBar.MicToggleClick();
    UpdateMicUI();
  };
  btnStreamToggle = new TPanelButton(QStringLiteral("STREAM OFF"), pnlStream);
  btnStreamToggle->setGeometry(0, 38, STREAM_WIDTH, BUTTON_HEIGHT);
  btnStreamToggle->SetColor(0x3A3A3A);
  btnStreamToggle->Style = style;
  btnStreamToggle->OnClick = [this] {
    FBar.StreamToggleClick();
    ShowStreamLook(FBar.StreamLook());
  };
  // The label starts with the same text as FStatusText, so ShowStatusText's comparison starts from
  // what is shown.
  FStatusText = QStringLiteral("Idle");
  lblStreamStatus = NewColorLabel(pnlStream, FStatusText, 0xC0C0C0);
  lblStreamStatus->setGeometry(0, 42, MIC_WIDTH + 12 + STREAM_WIDTH, BUTTON_HEIGHT);
  lblStreamStatus->setWordWrap(true);
  lblStreamStatus->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblStreamStatus->setToolTip(lblStreamStatus->text());
}

bool TStreamBarView::eventFilter(QObject *AWatched, QEvent *AEvent)
{
  if (AWatched == pnlStream && AEvent->type() == QEvent::Resize)
    LayoutStreamUI();
  // Returning false lets the panel handle its own resize as usual.
  return false;
}

void TStreamBarView::LayoutStreamUI()
{
  // A null stream button means nothing was built.
  if (pnlStream == nullptr || btnStreamToggle == nullptr || pnlStream->contentsRect().width() < MIN_LAYOUT_WIDTH)
    return;
  // The date's designed place is taken once, on the first layout, before band placement can move
  // it; SetBand puts it back there.
  if (lblScheduleBrowse != nullptr && FBrowsePlace.isNull())
    FBrowsePlace = lblScheduleBrowse->geometry();
  const int clientWidth = pnlStream->contentsRect().width();
  // right moves leftwards as each control is placed, and limit keeps the leftmost x reached, which
  // the times and the live status line must stay clear of.
  int right = clientWidth - 8;
  int limit = clientWidth - 8;
  if (btnLive != nullptr) {
    // On a narrow pane the square gives way to the rows of log buttons, down to a size that
    // still shows its caption.
    int size = LIVE_SIZE;
    if (btnRowEnd != nullptr)
      size = std::clamp(right - (btnRowEnd->geometry().right() + 1 + 12), LIVE_MIN_SIZE, LIVE_SIZE);
    btnLive->setGeometry(right - size, 6, size, size);
    right = btnLive->x() - 12;
    limit = std::min(limit, btnLive->x());
  }
  // The fit is judged with right already moved left of the live button.
  const bool band = !DesignedPlacesFit(right);
  SetBand(band);
  if (band) {
    PlaceInBand(clientWidth);
  } else {
    btnStreamToggle->move(right - btnStreamToggle->width(), 8);
    right = btnStreamToggle->x() - 12;
    btnMic->move(right - btnMic->width(), 8);
    limit = std::min({limit, btnStreamToggle->x(), btnMic->x()});
  }

  // The Now/Next times start 112 pixels before the buttons, reaching 16 pixels under the
  // microphone button; beside the live button they end 12 pixels before it. A title ends
  // before them, cut with an ellipsis, so a long one never runs under a time.
  const int timeLeft = band ? limit - 12 - TIME_WIDTH : limit - 112;
  // Only x and width change; the y and height stay as the labels' creator set them.
  for (QWidget *time : {lblNowTime, lblNextTime})
    if (time != nullptr)
      time->setGeometry(timeLeft, time->y(), TIME_WIDTH, time->height());
  for (QWidget *title : {lblNowTitle, lblNextTitle})
    if (title != nullptr && title->x() < timeLeft - 8) {
      title->resize(timeLeft - 8 - title->x(), title->height());
      if (auto *label = qobject_cast<QLabel *>(title))
        ElideAgain(label);
    }
  // The live status line never runs under the live button.
  if (lblLiveStatus != nullptr) {
    // The label's first laid-out width is its upper bound. Example: width 300, x 20 and limit 250
    // give clamp(250 - 12 - 20, 0, 300) = 218.
    if (FLiveStatusWidth < 0)
      FLiveStatusWidth = lblLiveStatus->width();
    lblLiveStatus->resize(std::clamp(limit - 12 - lblLiveStatus->x(), 0, FLiveStatusWidth), lblLiveStatus->height());
    ElideAgain(lblLiveStatus);
  }
  // In the band the status line was already placed by PlaceInBand.
  if (band)
    return;

  // The status line takes the rest of the column under the two buttons, down to the bottom
  // of the header, and wraps, so a long error is shown whole: never under the live button,
  // never over the times.
  const int statusTop = btnStreamToggle->y() + btnStreamToggle->height() + 8;
  int statusLeft = btnMic->x();
  if (lblNowTime != nullptr || lblNextTime != nullptr)
    statusLeft = std::max(statusLeft, timeLeft + TIME_WIDTH + 8);
  const int statusRight = btnStreamToggle->x() + btnStreamToggle->width();
  // The height is at least one button's, even when the header's bottom is above the status top.
  lblStreamStatus->setGeometry(statusLeft, statusTop, std::max(0, statusRight - statusLeft),
                               std::max(BUTTON_HEIGHT, pnlStream->contentsRect().bottom() - statusTop));
}

int TStreamBarView::WidestBrowseCaption()
{
  // Computed once and cached; FWidestBrowse stays -1 while there is no date label.
  if (FWidestBrowse < 0 && lblScheduleBrowse != nullptr) {
    // Every day of a leap year, as a browsed day.
    const QFontMetrics metrics = lblScheduleBrowse->fontMetrics();
    // Walks all 366 days of 2024, so 29 February is measured too.
    for (QDate day(2024, 1, 1); day.year() == 2024; day = day.addDays(1))
      FWidestBrowse = std::max(FWidestBrowse, metrics.horizontalAdvance(ScheduleBrowseCaption(false, day)));
  }
  return FWidestBrowse;
}

bool TStreamBarView::DesignedPlacesFit(int ARight)
{
  // Where the microphone button's left edge would be: 120 for the stream button, 12 of gap, 90 for
  // the microphone.
  const int micLeft = ARight - STREAM_WIDTH - 12 - MIC_WIDTH;
  if (btnRowEnd != nullptr && micLeft < btnRowEnd->geometry().right() + 1 + 12)
    return false;
  if (lblScheduleBrowse == nullptr)
    return true;
  // The status line must clear the widest date.
  int statusLeft = micLeft;
  if (lblNowTime != nullptr || lblNextTime != nullptr)
    statusLeft = std::max(statusLeft, micLeft - 112 + TIME_WIDTH + 8);
  return statusLeft >= FBrowsePlace.left() + WidestBrowseCaption() + 12;
}

void TStreamBarView::SetBand(bool ABand)
{
  // Repeated layouts with the same answer leave the heights and alignments untouched.
  if (ABand == FInBand)
    return;
  // Set first: the header's new height lays it out again from here.
  FInBand = ABand;
  lblStreamStatus->setWordWrap(!ABand);
  lblStreamStatus->setAlignment(ABand ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignTop);
  if (lblScheduleBrowse != nullptr) {
    if (!ABand)
      lblScheduleBrowse->setGeometry(FBrowsePlace);
    lblScheduleBrowse->setAlignment(ABand ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  }
  ShowStatusText();
  if (ABand) {
    // Saved before setFixedHeight overwrites both limits.
    FHeaderMinimum = pnlStream->minimumHeight();
    FHeaderMaximum = pnlStream->maximumHeight();
    // The band's top is taken only the first time, so later entries start from the header's own
    // height, not the grown one. Example: a 124-pixel header becomes fixed at 158.
    if (FBandTop == 0)
      FBandTop = std::max(pnlStream->height(), FHeaderMinimum);
    // The height change resizes the panel and runs the layout again through the filter; FInBand is
    // already true, so this call returns early there.
    pnlStream->setFixedHeight(FBandTop + BAND_HEIGHT);
  } else {
    pnlStream->setMinimumHeight(FHeaderMinimum);
    pnlStream->setMaximumHeight(FHeaderMaximum);
  }
}

void TStreamBarView::PlaceInBand(int AClientWidth)
{
  // Centres the 26-pixel row in the 34-pixel band: FBandTop + 4.
  const int top = FBandTop + (BAND_HEIGHT - BUTTON_HEIGHT) / 2;
  btnMic->move(8, top);
  btnStreamToggle->move(btnMic->x() + btnMic->width() + 12, top);
  int statusRight = AClientWidth - 8;
  if (lblScheduleBrowse != nullptr) {
    // The date keeps the width of its widest caption plus 4, right-aligned 8 pixels from the
    // panel's edge, so its place does not shift from day to day.
    const int width = WidestBrowseCaption() + 4;
    lblScheduleBrowse->setGeometry(AClientWidth - 8 - width, top, width, BUTTON_HEIGHT);
    statusRight = lblScheduleBrowse->x() - 12;
  }
  const int statusLeft = btnStreamToggle->x() + btnStreamToggle->width() + 12;
  lblStreamStatus->setGeometry(statusLeft, top, std::max(0, statusRight - statusLeft), BUTTON_HEIGHT);
  // The status line's width has just changed, so its elided text is cut again.
  ShowStatusText();
}

void TStreamBarView::ShowStatusText()
{
  if (FInBand) {
    SetElidedText(lblStreamStatus, FStatusText);
  } else if (lblStreamStatus->text() != FStatusText) {
    lblStreamStatus->setText(FStatusText);
    lblStreamStatus->setToolTip(FStatusText);
  }
}

void TStreamBarView::UpdateStreamUI()
{
  if (btnStreamToggle == nullptr)
    return;
  ShowStreamLook(FBar.UpdateStreamUI());
}

void TStreamBarView::ShowStreamLook(const TStreamBarLook &ALook)
{
  btnStreamToggle->SetCaption(ALook.Caption);
  btnStreamToggle->SetColor(ALook.Color);
  // Caption and colour are always set; the status is shown again only when it changed.
  if (FStatusText != ALook.Status) {
    FStatusText = ALook.Status;
    ShowStatusText();
  }
}

void TStreamBarView::UpdateMicUI()
{
  if (btnMic == nullptr)
    return;
  const TMicLook look = FBar.MicLook();
  btnMic->SetCaption(look.Caption);
  btnMic->SetColor(look.Color);
}

void TStreamBarView::Repaint()
{
  // Both casts give the initializer list one element type.
  for (QWidget *button : {static_cast<QWidget *>(btnMic), static_cast<QWidget *>(btnStreamToggle)})
    if (button != nullptr)
      button->update();
}

} // namespace tarvo
