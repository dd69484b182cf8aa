#pragma once
// The four player panels in the console's bottom band: per slot the title, artist, elapsed
// time, length and intro count, the waveform with its playhead, and the Play, Stop and Eject
// buttons. The panels show the state of TPlayerSlots and forward every click and drop to it.

#include "uDisplayStyle.h"
#include "uPlayerSlots.h"

#include <QWidget>
#include <array>
#include <functional>

class QLabel;

namespace tarvo {

class TPanelButton;

// What a drop onto a player needs from the cart wall and the library, which start the drags.
struct TPlayerDropSource {
  // A cart or a loose media file is being dragged.
  std::function<bool()> DragActive;
  // The dragged item as a cart number (a loose file becomes a new cart); 0 when none.
  std::function<int()> ResolveDraggedCart;
};

class TPlayerPanels : public QWidget, public IPlayerSlotsView {
public:
  static constexpr int SLOTS = TPlayerSlots::SLOTS;

  // Builds the four panels (BuildPlayers) and becomes ASlots' view. The owner detaches it
  // (ASlots.SetView(nullptr)) before ASlots goes.
  TPlayerPanels(TPlayerSlots &ASlots, std::function<TDisplayStyle()> AStyle, QWidget *AParent);

  TPlayerDropSource DropSource;

  // Slot i of width max(200, client width div 4) at (i - 1) x width; the buttons centred.
  void ResizePlayers();
  // Everything painted again (after a change of the colour style).
  void RepaintAll();

  // A drag over slot ASlot may be dropped there.
  bool PlayerDragOver(int ASlot) const;
  void PlayerDragDrop(int ASlot);

  // IPlayerSlotsView
  void SlotChanged(int APlayer) override;
  void WaveformChanged(int APlayer) override;

  TPlayerSlots &Slots() const { return FSlots; }
  TDisplayStyle Style() const { return FStyle ? FStyle() : dsOriginalDark; }

  // Per slot, indexes 1..4 (0 is unused).
  std::array<QWidget *, SLOTS + 1> PlayerPanels{};
  std::array<QLabel *, SLOTS + 1> PlayerInfoLabel{};
  std::array<QLabel *, SLOTS + 1> PlayerArtistLabel{};
  std::array<QLabel *, SLOTS + 1> PlayerTimeLabel{};
  std::array<QLabel *, SLOTS + 1> PlayerLengthLabel{};
  std::array<QLabel *, SLOTS + 1> PlayerIntroLabel{};
  std::array<QWidget *, SLOTS + 1> WaveBox{};
  std::array<QWidget *, SLOTS + 1> PlayerControlsPanel{};
  std::array<TPanelButton *, SLOTS + 1> PlayerPlayBtn{};
  std::array<TPanelButton *, SLOTS + 1> PlayerStopBtn{};
  std::array<TPanelButton *, SLOTS + 1> PlayerEjectBtn{};

protected:
  void resizeEvent(QResizeEvent *AEvent) override;

private:
  void BuildPlayers();
  void LayoutSlotPanel(int ASlot);

  TPlayerSlots &FSlots;
  std::function<TDisplayStyle()> FStyle;
};

} // namespace tarvo
