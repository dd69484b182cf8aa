/*
 * Builds one panel per player slot, holding text labels, a waveform box and Play, Stop and Eject
 * buttons, and keeps those widgets in step with TPlayerSlots. The constructor builds every widget,
 * registers itself as the slots' view and then pulls each slot's texts once. After that the slots
 * push changes through SlotChanged and WaveformChanged, which set only label texts that differ and
 * schedule repaints. Button clicks, waveform clicks and drops on a panel or its waveform are
 * handed back to TPlayerSlots, with drops gated by DropSource. The layout is recomputed from the
 * fixed pixel constants on every resize.
 */
#include "uPlayerPanels.h"

#include "uExceptionGuard.h"
#include "uConsoleWidgets.h"
#include "uWaveform.h"

#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace tarvo {

namespace {

// Pixel sizes used by LayoutSlotPanel: rows stack down from PANEL_MARGIN as info, artist, time and
// waveform, so the waveform's top is 8 + 20 + 18 + 24 = 70.
constexpr int PANEL_MARGIN = 8;
constexpr int INFO_HEIGHT = 20;
constexpr int ARTIST_HEIGHT = 18;
constexpr int TIME_ROW_HEIGHT = 24;
constexpr int TIME_WIDTH = 60;
constexpr int WAVE_HEIGHT = 90;
constexpr int CONTROLS_HEIGHT = 32;
constexpr int PLAY_WIDTH = 48;
constexpr int STOP_WIDTH = 48;
constexpr int EJECT_WIDTH = 52;
constexpr int BUTTON_HEIGHT = 24;
constexpr int BUTTON_GAP = 8;

// Drops onto a slot's panel and onto its waveform go to the same place.
bool AcceptDrag(TPlayerPanels &APanels, int ASlot, QDropEvent *AEvent)
{
  // An ignored enter event means Qt sends this widget no move or drop events for that drag, so
  // refusing here keeps drops away from slots that would not take them.
  if (!APanels.PlayerDragOver(ASlot)) {
    AEvent->ignore();
    return false;
  }
  AEvent->acceptProposedAction();
  return true;
}

} // namespace

// A part of a slot's panel that takes drops for the slot.
class TSlotDropTarget : public QWidget {
public:
  // FSlot is the 1-based slot number given by BuildPlayers; it is passed unchanged to
  // PlayerDragOver and PlayerDragDrop.
  TSlotDropTarget(TPlayerPanels &APanels, int ASlot, unsigned AColor, QWidget *AParent)
      : QWidget(AParent), FPanels(APanels), FSlot(ASlot)
  {
    SetPanelColor(this, AColor);
    setAcceptDrops(true);
  }

protected:
  void dragEnterEvent(QDragEnterEvent *AEvent) override { AcceptDrag(FPanels, FSlot, AEvent); }
  void dragMoveEvent(QDragMoveEvent *AEvent) override { AcceptDrag(FPanels, FSlot, AEvent); }
  // The drop re-checks PlayerDragOver instead of relying on earlier move events, and calls
  // PlayerDragDrop only when that check still passes.
  void dropEvent(QDropEvent *AEvent) override
  {
    if (AcceptDrag(FPanels, FSlot, AEvent))
      FPanels.PlayerDragDrop(FSlot);
  }

  // Every drop target is created in BuildPlayers as a descendant widget of this TPlayerPanels, so
  // the referenced owner lives at least as long as the target.
  TPlayerPanels &FPanels;
  const int FSlot;
};

// A slot's panel: a frame whose colour tells the slot's state in the light style.
class TPlayerPanel : public TSlotDropTarget {
public:
  TPlayerPanel(TPlayerPanels &APanels, int ASlot, QWidget *AParent) : TSlotDropTarget(APanels, ASlot, 0x2A2A2A, AParent) {}

protected:
  void paintEvent(QPaintEvent *) override
  {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(0x2A2A2A));
    // Outside the light style the frame keeps its initial value; in the light style the playing
    // state wins over a loaded cart (PlayerCart non-zero), which in turn wins over an empty slot.
    unsigned frame = 0x000000;
    if (FPanels.Style() == dsFlashbackLight) {
      const TPlayerSlot &slot = FPanels.Slots().Slot(FSlot);
      frame = slot.PlayerIsPlaying ? 0x0ED7FF : (slot.PlayerCart != 0 ? 0xFF1F93 : 0x4A354D);
    }
    QPen pen(QColor::fromRgb(frame), 5);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The 5-pixel pen straddles the path, so insetting by 2 on the top and left and 3 on the
    // bottom and right keeps the whole stroke inside the widget; the miter join keeps the corners
    // square.
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
  }
};

// The waveform: the sound's outline, worked out once per load and size, and the playhead.
class TWaveBox : public TSlotDropTarget {
public:
  TWaveBox(TPlayerPanels &APanels, int ASlot, QWidget *AParent) : TSlotDropTarget(APanels, ASlot, 0x202020, AParent) {}

protected:
  void paintEvent(QPaintEvent *) override
  {
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgb(0x202020));
    const TPlayerSlot &slot = FPanels.Slots().Slot(FSlot);
    const TPlayerContext *ctx = FPanels.Slots().PlayerCtx(FSlot);
    // Only the background is drawn while no cart is loaded, the slot is still loading, the context
    // is missing or not loaded, or the box is under 3 pixels in either direction.
    if (slot.PlayerCart == 0 || slot.PlayerLoading || ctx == nullptr || !ctx->GetIsLoaded() || width() < 3 ||
        height() < 3)
      return;
    const bool light = FPanels.Style() == dsFlashbackLight;
    const std::uint32_t frames = ctx->FramesTotal();
    // The outline is rebuilt only when the load generation, buffer, frame count or box size
    // changes. A resize from 300 to 320 pixels wide rebuilds it, while a repaint that only moves
    // the playhead reuses FLines.
    const TKey key{slot.LoadGeneration, ctx->BufferPtr(), frames, width(), height()};
    if (!(key == FKey)) {
      FLines = WaveformLines(ctx->BufferPtr(), frames, ctx->Channels(), width(), height());
      FKey = key;
    }
    painter.setPen(QColor::fromRgb(light ? 0x0ED7FF : 0x00FF00));
    for (const TWaveformLine &line : FLines)
      painter.drawLine(line.X, line.Top, line.X, line.Bottom);
    // A negative x means no playhead line is drawn.
    const int playhead = WaveformPlayheadX(ctx->GetFramePos(), frames, width());
    if (playhead >= 0) {
      painter.setPen(QColor::fromRgb(light ? 0xFF1F93 : 0xFF0000));
      painter.drawLine(playhead, 0, playhead, height() - 1);
    }
  }
  void mousePressEvent(QMouseEvent *AEvent) override
  {
    // Only left clicks are passed on; WaveMouseDown gets both the click's x and the current width,
    // so the slot can relate the position to the box's size.
    if (AEvent->button() != Qt::LeftButton)
      return;
    const int x = AEvent->position().toPoint().x();
    GuardedCall(QString(), [&] { FPanels.Slots().WaveMouseDown(FSlot, x, width()); });
  }

private:
  struct TKey {
    // Generation starts as all ones and Width as 0. The paint path requires a width of at least 3,
    // so the first real paint never matches this default key and always builds the lines.
    std::uint64_t Generation = ~std::uint64_t(0);
    const std::int16_t *Buffer = nullptr;
    std::uint32_t Frames = 0;
    int Width = 0;
    int Height = 0;
    bool operator==(const TKey &) const = default;
  };

  TKey FKey;
  std::vector<TWaveformLine> FLines;
};

// The widgets are built before SetView, so any callback from the slots finds the arrays filled.
// The loop then copies each slot's current texts, since nothing has been pushed yet.
TPlayerPanels::TPlayerPanels(TPlayerSlots &ASlots, std::function<TDisplayStyle()> AStyle, QWidget *AParent)
    : QWidget(AParent), FSlots(ASlots), FStyle(std::move(AStyle))
{
  SetPanelColor(this, 0x1E1E1E);
  BuildPlayers();
  FSlots.SetView(this);
  for (int slot = 1; slot <= SLOTS; ++slot)
    SlotChanged(slot);
}

void TPlayerPanels::BuildPlayers()
{
  // The lambda asks Style() whenever a button paints, so a later style change reaches the buttons
  // without rebuilding them.
  const auto style = [this] { return Style(); };
  for (int slot = 1; slot <= SLOTS; ++slot) {
    auto *panel = new TPlayerPanel(*this, slot, this);
    // The "tag" property carries the slot number on the panel, its wave box and its three buttons.
    panel->setProperty("tag", slot);
    PlayerPanels[slot] = panel;
    PlayerInfoLabel[slot] = NewColorLabel(panel, QStringLiteral("Player %1").arg(slot), 0xFFFFFF, true);
    PlayerArtistLabel[slot] = NewColorLabel(panel, QString(), 0xFFFFFF);
    // The time and length labels start from the slot's own texts. The info and artist placeholders
    // are replaced by the constructor's SlotChanged pass.
    PlayerTimeLabel[slot] = NewColorLabel(panel, FSlots.Slot(slot).TimeText, 0xFFFFFF);
    PlayerLengthLabel[slot] = NewColorLabel(panel, FSlots.Slot(slot).LengthText, 0xFFFFFF);
    PlayerLengthLabel[slot]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    PlayerIntroLabel[slot] = NewColorLabel(panel, QString(), 0xFFD71D);
    PlayerIntroLabel[slot]->setAlignment(Qt::AlignCenter);
    WaveBox[slot] = new TWaveBox(*this, slot, panel);
    WaveBox[slot]->setProperty("tag", slot);
    WaveBox[slot]->setCursor(Qt::PointingHandCursor);

    auto *controls = new QWidget(panel);
    SetPanelColor(controls, 0x2A2A2A);
    PlayerControlsPanel[slot] = controls;
    // Top 4 inside the 32-pixel controls panel centres a 24-pixel button (4 + 24 + 4). The left
    // positions 8, 64 and 120 are overwritten by LayoutSlotPanel's centring.
    const auto button = [&](const QString &ACaption, int ALeft, int AWidth, std::function<void()> AClick) {
      auto *b = new TPanelButton(ACaption, controls);
      b->setGeometry(ALeft, 4, AWidth, BUTTON_HEIGHT);
      b->setProperty("tag", slot);
      b->Style = style;
      b->OnClick = std::move(AClick);
      return b;
    };
    // Each click lambda captures slot by value, so every button reports its own slot.
    PlayerPlayBtn[slot] = button(QStringLiteral("Play"), 8, PLAY_WIDTH, [this, slot] { FSlots.PlayerPlayClick(slot); });
    PlayerStopBtn[slot] = button(QStringLiteral("Stop"), 64, STOP_WIDTH, [this, slot] { FSlots.PlayerStopClick(slot); });
    PlayerEjectBtn[slot] =
        button(QStringLiteral("Eject"), 120, EJECT_WIDTH, [this, slot] { FSlots.PlayerEjectClick(slot); });
  }
}

void TPlayerPanels::resizeEvent(QResizeEvent *AEvent)
{
  QWidget::resizeEvent(AEvent);
  ResizePlayers();
}

void TPlayerPanels::ResizePlayers()
{
  const QRect client = contentsRect();
  // With four slots, a client width of 1000 gives 250 per slot. A width of 600 gives 150, which is
  // raised to 200, so the slots then run to 800 and extend past the right edge.
  const int slotWidth = std::max(200, client.width() / SLOTS);
  for (int slot = 1; slot <= SLOTS; ++slot) {
    if (PlayerPanels[slot] == nullptr)
      continue;
    // The panels leave 4 pixels above and below, with the height clamped at 0. The geometry is set
    // only when it differs, but the inner layout is redone every time.
    const QRect wanted((slot - 1) * slotWidth, 4, slotWidth, std::max(0, client.height() - 8));
    if (PlayerPanels[slot]->geometry() != wanted)
      PlayerPanels[slot]->setGeometry(wanted);
    LayoutSlotPanel(slot);
  }
}

void TPlayerPanels::LayoutSlotPanel(int ASlot)
{
  QWidget *panel = PlayerPanels[ASlot];
  const int width = panel->width();
  const int height = panel->height();
  const int inner = std::max(0, width - 2 * PANEL_MARGIN);
  int top = PANEL_MARGIN;
  PlayerInfoLabel[ASlot]->setGeometry(PANEL_MARGIN, top, inner, INFO_HEIGHT);
  top += INFO_HEIGHT;
  PlayerArtistLabel[ASlot]->setGeometry(PANEL_MARGIN, top, inner, ARTIST_HEIGHT);
  top += ARTIST_HEIGHT;
  PlayerTimeLabel[ASlot]->setGeometry(PANEL_MARGIN, top, TIME_WIDTH, TIME_ROW_HEIGHT);
  PlayerLengthLabel[ASlot]->setGeometry(width - PANEL_MARGIN - TIME_WIDTH, top, TIME_WIDTH, TIME_ROW_HEIGHT);
  // For a 250-wide panel: inner is 234, time sits at x 8 with width 60, length at 250 − 8 − 60 =
  // 182, and intro at 68 with width 234 − 120 = 114, ending exactly at 182.
  PlayerIntroLabel[ASlot]->setGeometry(PANEL_MARGIN + TIME_WIDTH, top, std::max(0, inner - 2 * TIME_WIDTH),
                                       TIME_ROW_HEIGHT);
  top += TIME_ROW_HEIGHT;
  WaveBox[ASlot]->setGeometry(PANEL_MARGIN, top, inner, WAVE_HEIGHT);
  QWidget *controls = PlayerControlsPanel[ASlot];
  // The controls row is pinned 8 pixels above the bottom but never rises above the waveform's
  // bottom (70 + 90 = 160). A height of 300 gives max(160, 260) = 260.
  controls->setGeometry(PANEL_MARGIN, std::max(top + WAVE_HEIGHT, height - PANEL_MARGIN - CONTROLS_HEIGHT), inner,
                        CONTROLS_HEIGHT);
  // The buttons and gaps span 48 + 48 + 52 + 16 = 164 pixels. An inner width of 234 gives a left
  // of (234 − 164) / 2 = 35; the minimum 200-wide slot gives inner 184 and left 10.
  const int left = std::max(4, (controls->width() - (PLAY_WIDTH + STOP_WIDTH + EJECT_WIDTH + 2 * BUTTON_GAP)) / 2);
  PlayerPlayBtn[ASlot]->move(left, 4);
  PlayerStopBtn[ASlot]->move(left + PLAY_WIDTH + BUTTON_GAP, 4);
  PlayerEjectBtn[ASlot]->move(left + PLAY_WIDTH + BUTTON_GAP + STOP_WIDTH + BUTTON_GAP, 4);
}

void TPlayerPanels::RepaintAll()
{
  for (int slot = 1; slot <= SLOTS; ++slot) {
    // Only the widgets that paint by style are repainted here: panels, wave boxes and buttons. The
    // labels and the controls backgrounds are left alone.
    for (QWidget *w : {PlayerPanels[slot], WaveBox[slot], static_cast<QWidget *>(PlayerPlayBtn[slot]),
                       static_cast<QWidget *>(PlayerStopBtn[slot]), static_cast<QWidget *>(PlayerEjectBtn[slot])})
      if (w != nullptr)
        w->update();
  }
}

bool TPlayerPanels::PlayerDragOver(int ASlot) const
{
  // An unset DragActive function counts as no drag, so nothing is accepted until the owner fills
  // DropSource.
  return ASlot >= 1 && ASlot <= SLOTS && DropSource.DragActive && DropSource.DragActive();
}

void TPlayerPanels::PlayerDragDrop(int ASlot)
{
  if (!PlayerDragOver(ASlot) || !DropSource.ResolveDraggedCart)
    return;
  // Whatever ResolveDraggedCart returns, including 0, is passed to PlayerDropCart unchanged.
  GuardedCall(QString(), [&] { FSlots.PlayerDropCart(ASlot, DropSource.ResolveDraggedCart()); });
}

void TPlayerPanels::SlotChanged(int APlayer)
{
  // Out-of-range slots and calls made before BuildPlayers has filled the arrays are ignored.
  if (APlayer < 1 || APlayer > SLOTS || PlayerPanels[APlayer] == nullptr)
    return;
  const TPlayerSlot &slot = FSlots.Slot(APlayer);
  const auto show = [](QLabel *ALabel, const QString &AText) {
    if (ALabel->text() != AText)
      ALabel->setText(AText);
  };
  show(PlayerInfoLabel[APlayer], slot.InfoText);
  show(PlayerArtistLabel[APlayer], slot.ArtistText);
  show(PlayerTimeLabel[APlayer], slot.TimeText);
  show(PlayerLengthLabel[APlayer], slot.LengthText);
  show(PlayerIntroLabel[APlayer], slot.IntroText);
  // Only labels whose text differs are set above; the panel itself is always repainted.
  PlayerPanels[APlayer]->update(); // the light style's frame follows the slot's state
}

void TPlayerPanels::WaveformChanged(int APlayer)
{
  if (APlayer >= 1 && APlayer <= SLOTS && WaveBox[APlayer] != nullptr)
    WaveBox[APlayer]->update();
}

} // namespace tarvo
