// labels: gui asan
// The player panels and the stream bar's controls on the offscreen platform, driven by real
// slots and a stream bar with a client made in the test: layout, what they show and paint,
// and that clicks and drops reach the slots.
#include "../ConsoleTestSupport.h"
#include "WindowLayoutChecks.h"
#include "uConsoleRoutines.h"
#include "uConsoleWidgets.h"
#include "uPlayerPanels.h"
#include "uStreamBarView.h"

#include <QApplication>
#include <QImage>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr std::uint32_t WAV_RATE = 8000;

// Drops the alpha byte so a pixel compares as a plain 24-bit colour such as 0x00FF00.
unsigned Rgb(const QImage &AImage, int AX, int AY) { return AImage.pixelColor(AX, AY).rgb() & 0xFFFFFF; }

// Sends a left press and then a release at one point. The release reports no buttons held, as it
// would after a real release. The default point (5, 5) lies inside even the smallest button
// tested.
void Click(QWidget *AWidget, QPoint AAt = QPoint(5, 5))
{
  QMouseEvent press(QEvent::MouseButtonPress, AAt, AWidget->mapToGlobal(AAt), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, AAt, AWidget->mapToGlobal(AAt), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(AWidget, &release);
}

// A drop as the toolkit delivers it: enter, then drop. True when the target took it.
bool Drop(QWidget *ATarget)
{
  // The payload only has to exist; which cart lands in the slot comes from the panels' drop-source
  // hooks.
  QMimeData data;
  data.setText(QStringLiteral("cart"));
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ATarget, &enter);
  // As the toolkit does, the drop is never sent when the enter event was refused.
  if (!enter.isAccepted())
    return false;
  QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(ATarget, &drop);
  return drop.isAccepted();
}

// Fixture: the slots, cart table and prompter come from TPlayerSlotsBase. The panels are built on
// those slots and read the display style through a lambda.
class PlayerPanelsTest : public ::testing::Test, protected TPlayerSlotsBase {
protected:
  PlayerPanelsTest()
  {
    // Cart 1: 10 s, loud for the first half, silent for the second.
    std::vector<std::int16_t> samples(10 * WAV_RATE, 0);
    // The first 5 s (40000 samples) alternate +30000 and -30000, so every peak reaches near full
    // scale. The last 40000 samples stay 0.
    for (std::uint32_t i = 0; i < 5 * WAV_RATE; ++i)
      samples[i] = i % 2 == 0 ? 30000 : -30000;
    TCartMetaDef cart;
    cart.ID = 1;
    cart.Title = QStringLiteral("Bright Morning");
    cart.Artist = QStringLiteral("The Tests");
    cart.ItemType = QStringLiteral("jingle");
    cart.DurationSec = 10;
    // The WAV is written as mono at 8000 Hz, so one frame is one sample.
    cart.FilePath = WriteTempWav(samples, 1, WAV_RATE);
    Carts[1] = cart;
    // 1600 pixels give each of the four slots 400.
    Panels.resize(1600, 250);
    Panels.show();
  }
  // The view pointer is cleared here, before the Panels member is destroyed, so the slots are not
  // left pointing at panels about to go away.
  ~PlayerPanelsTest() override { Slots.SetView(nullptr); }

  QImage Shot(QWidget *AWidget) { return AWidget->grab().toImage(); }

  TDisplayStyle Style = dsOriginalDark;
  // The style lambda reads Style whenever it is called, so a test can change Style and see the new
  // colours on the next paint.
  TPlayerPanels Panels{Slots, [this] { return Style; }, nullptr};
};

} // namespace

TEST_F(PlayerPanelsTest, FourSlotsSideBySideWithTheirButtonsCentred)
{
  for (int slot = 1; slot <= 4; ++slot) {
    SCOPED_TRACE(slot);
    // Slot n starts at (n - 1) * 400. The height 242 is 250 less a 4-pixel margin above and below.
    EXPECT_EQ(Panels.PlayerPanels[slot]->geometry(), QRect((slot - 1) * 400, 4, 400, 242));
    EXPECT_EQ(Panels.PlayerInfoLabel[slot]->text(), QStringLiteral("Player %1").arg(slot));
    EXPECT_EQ(Panels.PlayerTimeLabel[slot]->text(), QStringLiteral("00:00"));
    EXPECT_EQ(Panels.PlayerLengthLabel[slot]->text(), QStringLiteral("00:00"));
    EXPECT_EQ(Panels.WaveBox[slot]->height(), 90);
    EXPECT_EQ(Panels.PlayerControlsPanel[slot]->height(), 32);
  }
  // The three buttons (48 + 48 + 52 and two gaps of 8) centred in the controls row.
  const int controls = Panels.PlayerControlsPanel[1]->width();
  // The row is 48 + 8 + 48 + 8 + 52 = 164 wide. Play starts at (controls - 164) / 2, Stop 56
  // further right (48 + 8), and Eject 112 further (56 + 48 + 8).
  EXPECT_EQ(Panels.PlayerPlayBtn[1]->geometry(), QRect((controls - 164) / 2, 4, 48, 24));
  EXPECT_EQ(Panels.PlayerStopBtn[1]->x(), (controls - 164) / 2 + 56);
  EXPECT_EQ(Panels.PlayerEjectBtn[1]->geometry(), QRect((controls - 164) / 2 + 112, 4, 52, 24));

  // Never narrower than 200 pixels a slot.
  Panels.resize(600, 250);
  // 600 / 4 = 150 is below the 200 minimum, so each slot is 200 wide and slot 4 starts at x = 600,
  // at the panels' right edge.
  EXPECT_EQ(Panels.PlayerPanels[4]->geometry(), QRect(600, 4, 200, 242));
}

TEST_F(PlayerPanelsTest, LabelsAndWaveformFollowTheSlot)
{
  // Loading alone updates title, artist and length. The 10-second cart shows as 00:10.
  Slots.LoadCartIntoPlayer(2, {.CartNo = 1});
  EXPECT_EQ(Panels.PlayerInfoLabel[2]->text(), QStringLiteral("Bright Morning"));
  EXPECT_EQ(Panels.PlayerArtistLabel[2]->text(), QStringLiteral("The Tests"));
  EXPECT_EQ(Panels.PlayerLengthLabel[2]->text(), QStringLiteral("00:10"));

  Slots.StartPlayerAtOffset(2, 0);
  // Seeks to 7 s = 56000 frames. The timer tick is what copies the position into the time label,
  // giving 00:07.
  Slots.PlayerCtx(2)->SeekToFrame(7 * WAV_RATE);
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Panels.PlayerTimeLabel[2]->text(), QStringLiteral("00:07"));

  // The loud half is drawn from near the top to the centre line; the silent half is the
  // centre line alone; the playhead stands at 70 %.
  QWidget *wave = Panels.WaveBox[2];
  const int w = wave->width();
  QImage shot = Shot(wave);
  const int centre = wave->height() / 2;
  // Row 2 stays background (0x202020) even in the loud half, because 30000 of 32767 leaves a small
  // margin above the peak.
  EXPECT_EQ(Rgb(shot, w / 4, 2), 0x202020u);
  EXPECT_EQ(Rgb(shot, w / 4, 10), 0x00FF00u);
  EXPECT_EQ(Rgb(shot, w / 4, centre), 0x00FF00u);
  EXPECT_EQ(Rgb(shot, 3 * w / 4, 10), 0x202020u);
  EXPECT_EQ(Rgb(shot, 3 * w / 4, centre), 0x00FF00u);
  // Playhead x = round((w - 1) * 0.7). For w = 400 that is round(279.3) = 279.
  const int playhead = static_cast<int>(std::lround((w - 1) * 0.7));
  // Twenty pixels below the centre line in the silent half only the playhead can be drawn, so its
  // colour shows there.
  EXPECT_EQ(Rgb(shot, playhead, centre + 20), 0xFF0000u);

  Style = dsFlashbackLight;
  // Changing Style alone does not repaint the panels, so RepaintAll is called before the next
  // grab.
  Panels.RepaintAll();
  shot = Shot(wave);
  EXPECT_EQ(Rgb(shot, w / 4, 10), 0x0ED7FFu);
  EXPECT_EQ(Rgb(shot, playhead, centre + 20), 0xFF1F93u);

  // An empty slot's waveform is blank.
  shot = Shot(Panels.WaveBox[1]);
  // All wave boxes share one width, so w / 4 falls in the same column of slot 1's empty box.
  EXPECT_EQ(Rgb(shot, w / 4, centre), 0x202020u);
}

TEST_F(PlayerPanelsTest, TheLightStylesFrameTellsEmptyLoadedAndPlaying)
{
  // (2, 120) sits on the panel's left border at mid height, where the frame colour is drawn.
  const auto frame = [this](int ASlot) { return Rgb(Shot(Panels.PlayerPanels[ASlot]), 2, 120); };
  EXPECT_EQ(frame(1), 0x000000u);
  Style = dsFlashbackLight;
  // grab() paints the panel anew and reads the style lambda then, so the light frame shows without
  // RepaintAll.
  EXPECT_EQ(frame(1), 0x4A354Du);
  Slots.LoadCartIntoPlayer(1, {.CartNo = 1});
  // In the light style the frame is magenta once a cart is loaded and turns cyan while it plays.
  EXPECT_EQ(frame(1), 0xFF1F93u);
  Slots.StartPlayerAtOffset(1, 0);
  EXPECT_EQ(frame(1), 0x0ED7FFu);
}

TEST_F(PlayerPanelsTest, ButtonsWaveformClicksAndDropsReachTheSlots)
{
  // Play on an empty slot only prompts; nothing starts.
  Click(Panels.PlayerPlayBtn[3]);
  EXPECT_EQ(Prompter.Messages, QStringList{"No cart loaded in Player 3"});

  // Drops are refused until the cart wall or library says a drag is on.
  EXPECT_FALSE(Drop(Panels.PlayerPanels[3]));
  // Captured by reference, so the hook reports whatever the flag holds at drop time.
  bool dragging = true;
  Panels.DropSource.DragActive = [&] { return dragging; };
  // Every accepted drop resolves to cart 1, the only cart in the table.
  Panels.DropSource.ResolveDraggedCart = [] { return 1; };
  EXPECT_TRUE(Drop(Panels.PlayerPanels[3]));
  EXPECT_EQ(Slots.Slot(3).PlayerCart, 1);
  // A drop loads the cart but does not start it.
  EXPECT_FALSE(Slots.Slot(3).PlayerIsPlaying);
  // Emptying the slot again shows that the second drop, onto the waveform, loads the cart by
  // itself.
  Slots.ResetPlayerSlot(3);
  EXPECT_TRUE(Drop(Panels.WaveBox[3]));
  EXPECT_EQ(Slots.Slot(3).PlayerCart, 1);

  Click(Panels.PlayerPlayBtn[3]);
  EXPECT_TRUE(Slots.Slot(3).PlayerIsPlaying);
  // A click at half the waveform's width seeks to half of 10 s: 5 s = 40000 frames.
  Click(Panels.WaveBox[3], QPoint(Panels.WaveBox[3]->width() / 2, 10));
  EXPECT_EQ(Slots.PlayerCtx(3)->GetFramePos(), 5 * WAV_RATE);
  Click(Panels.PlayerStopBtn[3]);
  EXPECT_FALSE(Slots.Slot(3).PlayerIsPlaying);
  Click(Panels.PlayerEjectBtn[3]);
  // Eject sets the slot's cart back to 0, and the info label returns to "Player 3".
  EXPECT_EQ(Slots.Slot(3).PlayerCart, 0);
  EXPECT_EQ(Panels.PlayerInfoLabel[3]->text(), QStringLiteral("Player 3"));
}

TEST(PanelButton, DarkStyleIsFlatWithAGreyOutlineLightStyleAGradientWithACyanOne)
{
  // 101 pixels wide puts the blend fraction at x / 100. So x = 1, 50 and 99 give 0.01, 0.5 and
  // 0.99.
  QImage image(101, 24, QImage::Format_RGB32);
  image.fill(Qt::black);
  {
    QPainter painter(&image);
    GradientButtonPaint(painter, image.rect(), QColor::fromRgb(0x3A3A3A), QString(), dsOriginalDark);
  }
  // In the dark style the corner pixel is the grey outline, and the inside is the passed colour
  // unchanged.
  EXPECT_EQ(Rgb(image, 0, 0), 0x606060u);
  EXPECT_EQ(Rgb(image, 50, 12), 0x3A3A3Au);
  {
    QPainter painter(&image);
    GradientButtonPaint(painter, image.rect(), QColor::fromRgb(0x3A3A3A), QString(), dsFlashbackLight);
  }
  // In the light style the outline is cyan. The fill blends from 0xFFD71D on the left to 0xFF1F93
  // on the right, not from the passed colour.
  EXPECT_EQ(Rgb(image, 0, 0), 0x0ED7FFu);
  EXPECT_EQ(Rgb(image, 1, 12), BlendColor(0xFFD71D, 0xFF1F93, 0.01));
  EXPECT_EQ(Rgb(image, 50, 12), BlendColor(0xFFD71D, 0xFF1F93, 0.5));
  EXPECT_EQ(Rgb(image, 99, 12), BlendColor(0xFFD71D, 0xFF1F93, 0.99));
}

namespace {

// Stream client that discards PCM and reports whatever State and Error the test set. It starts out
// connected with no error.
class TIdleClient : public IStreamBarClient {
public:
  void EnqueuePCM(const std::int16_t *, int, int) override {}
  void Disconnect() override {}
  TStreamState GetState() const override { return State; }
  QString GetLastError() const override { return Error; }
  TStreamState State = ssConnected;
  QString Error;
};

// Fixture: the playout, prompter and audio engine hooks come from TConsolePlayoutBase. The stream
// bar's services are wired to the fixture's own Settings.
class StreamBarViewTest : public ::testing::Test, protected TConsolePlayoutBase {
protected:
  StreamBarViewTest()
  {
    Header.resize(800, 128);
    Header.show();
    // Settings are copied at each call, not when the bar is built, so a test may change Settings
    // after creating the bar and before clicking.
    Services.LoadSettings = [this](TStreamSettingsDef &ASettings) { ASettings = Settings; };
    Services.EncoderAvailable = [](TStreamAudioFormat, QString &) { return true; };
    // Every stream start gets a fresh idle client, connected by default.
    Services.StartClient = [](const TStreamTarget &) { return std::make_unique<TIdleClient>(); };
  }
  ~StreamBarViewTest() override { FreeAudioEngineObjects(); }

  TStreamSettingsDef Settings;
  TStreamBarServices Services;
  // Declared last, so it is destroyed first. The views created with new and parented to it go with
  // it, before Services and Settings.
  QWidget Header;
};

} // namespace

TEST_F(StreamBarViewTest, ButtonsSitAtTheRightOfTheHeaderBesideTheLiveButton)
{
  TStreamBar bar(Playout, Services);
  auto *view = new TStreamBarView(bar, &Header, {});
  // Toggle: 8 pixels from the right edge and 120 wide, so x = 800 - 128 = 672.
  EXPECT_EQ(view->btnStreamToggle->geometry(), QRect(800 - 8 - 120, 8, 120, 26));
  // Mic: a 12-pixel gap left of the toggle and 90 wide, so x = 672 - 12 - 90 = 570.
  EXPECT_EQ(view->btnMic->geometry(), QRect(800 - 8 - 120 - 12 - 90, 8, 90, 26));
  // The status line fills the column under both buttons.
  EXPECT_EQ(view->lblStreamStatus->geometry().topLeft(), QPoint(800 - 8 - 120 - 12 - 90, 42));
  // The status line spans from the mic's left edge to the toggle's right edge.
  EXPECT_EQ(view->lblStreamStatus->geometry().right(), view->btnStreamToggle->geometry().right());
  EXPECT_EQ(view->lblStreamStatus->text(), QStringLiteral("Idle"));
  // The connection fields exist but stay hidden in the header.
  for (QWidget *hidden : std::initializer_list<QWidget *>{view->cmbMode, view->edtStreamHost, view->edtStreamPass,
                                                          view->cmbStreamFormat, view->edtStreamBitrate})
    EXPECT_TRUE(hidden->isHidden());
  EXPECT_EQ(view->edtStreamPass->echoMode(), QLineEdit::Password);

  // As the console places them: the Now line at the top, the next one below.
  QWidget live(&Header), nowTitle(&Header), nowTime(&Header), nextTitle(&Header), nextTime(&Header);
  nowTitle.setGeometry(62, 45, 500, 30);
  nowTime.setGeometry(0, 46, 92, 28);
  nextTitle.setGeometry(62, 80, 500, 28);
  nextTime.setGeometry(0, 81, 92, 26);
  // The view is handed the header's other widgets by pointer; the layout on resize places them
  // too.
  view->btnLive = &live;
  view->lblNowTitle = &nowTitle;
  view->lblNowTime = &nowTime;
  view->lblNextTitle = &nextTitle;
  view->lblNextTime = &nextTime;
  // The console's own width (half of a 1920-pixel window) and a wider one: nothing covers
  // anything else, whatever the width.
  for (const int width : {958, 1200}) {
    SCOPED_TRACE(width);
    Header.resize(width, 128); // the layout follows the header's size
    // The live button is a 116 square 8 pixels from the right. At 958 wide: x = 834, toggle at 834
    // - 12 - 120 = 702, mic at 702 - 12 - 90 = 600.
    EXPECT_EQ(live.geometry(), QRect(width - 8 - 116, 6, 116, 116));
    EXPECT_EQ(view->btnStreamToggle->x(), width - 8 - 116 - 12 - 120);
    EXPECT_EQ(view->btnMic->x(), width - 8 - 116 - 12 - 120 - 12 - 90);
    const QRect status = view->lblStreamStatus->geometry();
    const QList<QWidget *> others = {&live, view->btnMic, view->btnStreamToggle, &nowTitle, &nowTime, &nextTitle, &nextTime};
    for (QWidget *other : others)
      EXPECT_FALSE(status.intersects(other->geometry())) << other->geometry().x();
    for (QWidget *time : {&nowTime, &nextTime})
      EXPECT_EQ(time->geometry(), QRect(view->btnMic->x() - 112, time->y(), 128, time->height()));
    EXPECT_FALSE(nowTitle.geometry().intersects(nowTime.geometry()));
    EXPECT_FALSE(nextTitle.geometry().intersects(nextTime.geometry()));
    // The titles keep more than 300 pixels after the time labels move in.
    EXPECT_GT(nowTitle.width(), 300);
  }
}

TEST_F(StreamBarViewTest, HalfALaptopScreenGetsABandAndNothingOverlapsLongTitlesAreCut)
{
  TStreamBar bar(Playout, Services);
  auto *view = new TStreamBarView(bar, &Header, {});
  // The rest of the header as the console builds it.
  QWidget live(&Header);
  live.setCursor(Qt::PointingHandCursor);
  QPushButton voiceTrack(QStringLiteral("Voice Track"), &Header);
  voiceTrack.setGeometry(304, 8, 96, 22);
  QLabel date(QStringLiteral("Browse: Wed 29 May 2024"), &Header);
  date.setGeometry(398, 34, 250, 18);
  QLabel nowTitle(&Header), nowTime(QStringLiteral("10:03:20"), &Header);
  QLabel nextTitle(&Header), nextTime(QStringLiteral("10:06:40"), &Header);
  nowTitle.setGeometry(62, 45, 500, 30);
  nowTime.setGeometry(0, 46, 92, 28);
  nextTitle.setGeometry(62, 80, 500, 28);
  nextTime.setGeometry(0, 81, 92, 26);
  const QString title = QStringLiteral("The Longest Named Band On The Station - A Title Much Too Long For One Line");
  for (QLabel *label : {&nowTitle, &nextTitle}) {
    QFont font = label->font();
    font.setPointSize(17);
    label->setFont(font);
    // Cuts the text to the label with an ellipsis; the full text is expected back as the tooltip
    // below.
    SetElidedText(label, title);
  }
  view->btnLive = &live;
  view->btnRowEnd = &voiceTrack;
  view->lblScheduleBrowse = &date;
  view->lblNowTitle = &nowTitle;
  view->lblNowTime = &nowTime;
  view->lblNextTitle = &nextTitle;
  view->lblNextTime = &nextTime;
  // Half a desktop keeps the designed places; half a laptop moves the buttons, the status line
  // and the date into a band below.
  const struct {
    int Width;
    bool Band;
  } widths[] = {{958, false}, {681, true}};
  for (const auto &width : widths) {
    SCOPED_TRACE(width.Width);
    Header.resize(width.Width, 128);
    // The band adds 34 pixels below the 128-pixel header.
    EXPECT_EQ(Header.height(), width.Band ? 128 + 34 : 128);
    // The mic lands at y 128 or lower, that is, inside the band.
    EXPECT_EQ(view->btnMic->y() >= 128, width.Band);
    // An empty list means no control in the header is clipped or covered.
    EXPECT_EQ(ControlsNotFullyVisible(&Header), QStringList());
    for (QLabel *label : {&nowTitle, &nextTitle}) {
      // U+2026 is the ellipsis that SetElidedText appends.
      EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
      EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
      EXPECT_EQ(label->toolTip(), title);
    }
  }
}

TEST_F(StreamBarViewTest, AStreamErrorIsShownWholeWithATooltip)
{
  const QString error = QStringLiteral("Could not connect to stream.example.com:8000 (Connection refused); the next "
                                       "attempt follows in half a second");
  // The client reports an error as soon as it starts, so the first toggle shows it.
  Services.StartClient = [error](const TStreamTarget &) {
    auto client = std::make_unique<TIdleClient>();
    client->State = ssError;
    client->Error = error;
    return client;
  };
  TStreamBar bar(Playout, Services);
  auto *view = new TStreamBarView(bar, &Header, {});
  QWidget live(&Header), nowTime(&Header);
  nowTime.setGeometry(0, 46, 92, 28);
  view->btnLive = &live;
  view->lblNowTime = &nowTime;
  Header.resize(958, 128);
  // Set after the bar exists; LoadSettings reads it when the toggle is clicked.
  Settings.Host = QStringLiteral("stream.example.com");
  Click(view->btnStreamToggle);
  // Refreshed by hand so the status reads the client's error now.
  view->UpdateStreamUI();
  QLabel *status = view->lblStreamStatus;
  EXPECT_EQ(status->text(), QStringLiteral("Error: ") + error);
  EXPECT_EQ(status->toolTip(), status->text());
  // Every line of it inside the label, the label inside the header and clear of the button.
  EXPECT_LE(status->heightForWidth(status->width()), status->height());
  EXPECT_TRUE(Header.rect().contains(status->geometry()));
  EXPECT_FALSE(status->geometry().intersects(live.geometry()));
  EXPECT_FALSE(status->geometry().intersects(nowTime.geometry()));
}

TEST_F(StreamBarViewTest, ClicksToggleTheMicrophoneAndTheStream)
{
  // Builds the audio engine objects first; Mode2's microphone state is read below.
  CreateAudioEngineObjects();
  TStreamBar bar(Playout, Services);
  auto *view = new TStreamBarView(bar, &Header, {});
  Click(view->btnMic);
  EXPECT_TRUE(Mode2->GetMicOn());
  EXPECT_EQ(view->btnMic->Caption(), QStringLiteral("MIC ON"));
  // Mic on is shown by the "MIC ON" caption and a dark green 0x006600 button.
  EXPECT_EQ(view->btnMic->Color(), QColor::fromRgb(0x006600));

  // With no host the toggle only prompts, and the stream stays off.
  Settings.Host.clear();
  Click(view->btnStreamToggle);
  EXPECT_EQ(Prompter.Messages, QStringList{"Set the stream host in Audio Settings first."});
  EXPECT_EQ(view->btnStreamToggle->Caption(), QStringLiteral("STREAM OFF"));

  Settings.Host = QStringLiteral("ice.example");
  // The idle client reports ssConnected, which the view shows as "STREAMING" and
  // "Connected/Streaming".
  Click(view->btnStreamToggle);
  EXPECT_EQ(view->btnStreamToggle->Caption(), QStringLiteral("STREAMING"));
  EXPECT_EQ(view->lblStreamStatus->text(), QStringLiteral("Connected/Streaming"));
  // A second click stops the stream, and the status returns to "Idle".
  Click(view->btnStreamToggle);
  EXPECT_EQ(view->btnStreamToggle->Caption(), QStringLiteral("STREAM OFF"));
  EXPECT_EQ(view->lblStreamStatus->text(), QStringLiteral("Idle"));
}
