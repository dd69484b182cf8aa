#pragma once
// The on-air console without its window.
//
// TConsole owns what the console runs on: the background runners, the four players and
// their slots, live mode, the stream bar, the day-log grid and its editor, the cart wall and
// the cart actions, and the cloud heartbeat; and it decides how often the playback timer
// ticks. A window (TMainForm) shows these models, owns the widgets, the menus and the tray,
// and forwards its two timers here.
//
// Life: the constructor makes the models and touches neither the station nor the sound
// device. Start makes sure of the station data, reads what the views show and starts the
// on-air output. Shutdown (the destructor when nobody called it) ends in the order the way out
// needs: no tick does anything any more, a cloud request on its way is cut off, the stream
// client is stopped and freed, the on-air output stopped, the players unregistered and freed,
// the sound library ended, and the background runners finish the item they run.
//
// Nothing here waits for the database, the disk or the network on the playback timer: the
// slots and live mode work from what is loaded while their reads run on the runners.

#include "uBackgroundWork.h"
#include "uCartActions.h"
#include "uCartWall.h"
#include "uCloudHeartbeat.h"
#include "uConsolePlayout.h"
#include "uDateTime.h"
#include "uLiveMode.h"
#include "uPlayerSlots.h"
#include "uScheduleEditing.h"
#include "uScheduleGrid.h"
#include "uStreamBar.h"

#include <functional>
#include <memory>

namespace tarvo {

// What the core needs from the program around it.
struct TConsoleServices {
  // Runs the wait for the stream thread to end (a window waits with its timers going on); in
  // place without one.
  std::function<void(const std::function<void()> &AWork)> WaitForStreamThread;
  // The cart editor, the advert dialog and the importer behind the cart actions.
  TCartActionOpeners CartOpeners;
  // The voice-track editor for a day-log row (the row after the voice track); true when it
  // saved. Without one the action does nothing.
  std::function<bool(int AItemID)> ExecuteVoiceTrackDialog;
  // Makes the four players (a test makes its own kind).
  TConsolePlayout::TPlayerFactory PlayerFactory;
};

// What a window shows again when the core changed it. Each is called on the user-interface
// thread, never from inside a tick's handling of a slot.
class IConsoleWindow {
public:
  virtual ~IConsoleWindow() = default;
  virtual void CartRangesChanged() = 0; // the cart-wall's range list
  virtual void CartPageChanged() = 0;   // the visible cart-wall page
  virtual void LibraryChanged() = 0;    // the library list is to be read again
  virtual void StreamStatusDue() = 0;   // stream and microphone status
};

class TConsole : public IConsoleCartViews {
public:
  explicit TConsole(TConsoleServices AServices = {});
  ~TConsole() override;
  TConsole(const TConsole &) = delete;
  TConsole &operator=(const TConsole &) = delete;

  // Null: nothing is shown. The window detaches itself before it goes.
  void SetWindow(IConsoleWindow *AWindow) { FWindow = AWindow; }

  // In order: the station's default data, the cart ranges, the stream settings, today's day
  // log, the news bed, the on-air output (the sound device runs from then on, whether or not
  // anybody logs in), the visible cart-wall page. Throws what the first database access or
  // the output start throws; what was started stays until Shutdown.
  void Start();
  // The ordered way out (see above); runs once.
  void Shutdown();

  // One tick of the playback timer: what the window does next (interval, labels, waveforms).
  // A failure is logged, never raised; after Shutdown it does nothing. Every
  // OUTPUT_HEALTH_TICKS ticks the on-air output's health goes to the log.
  TPlaybackTickOutcome PlaybackTimerTick(bool AModalOpen);
  static constexpr std::uint32_t OUTPUT_HEALTH_TICKS = 20;
  // The longest a tick has taken since the last reset, in milliseconds: what the tick itself
  // held up the window's thread, whatever else the machine was doing.
  double LongestTickMs() const { return FLongestTickMs; }
  void ResetLongestTick() { FLongestTickMs = 0; }
  // One tick of the cloud timer (every 5 s), logged in or not.
  void CloudTimerTick();
  // "Send Heartbeat Now": sends one heartbeat on a worker, after any cloud request on its
  // way, whatever the timer's switch says; the console stays usable meanwhile. AShow gets
  // the text for the presenter: "Cloud heartbeat sent." or "Cloud heartbeat failed." and the
  // portal's message; an unpaired station gets the request to pair first, at once.
  void SendHeartbeatNow(std::function<void(const QString &AText)> AShow);

  // The views reloaded after a change.
  void RefreshCartRangeList();
  void RefreshScheduleForDate(const TDateTime &ADate);
  void UpdateNowNextFromDB();

  // IConsoleCartViews: what is reloaded after any change of carts.
  void LoadCartDataFromSQLite() override;
  void RefreshLibraryGrid() override;
  void RefreshNewsBedCartID() override;
  void RefreshScheduleAfterCartChange() override;

  TConsolePlayout &Playout() { return *FPlayout; }
  TPlayerSlots &Slots() { return *FSlots; }
  TLiveMode &Live() { return *FLive; }
  TStreamBar &StreamBar() { return *FStreamBar; }
  TScheduleGridModel &ScheduleGrid() { return *FScheduleGrid; }
  TScheduleEditor &ScheduleEditor() { return *FScheduleEditor; }
  TCartWallModel &CartWall() { return FCartWall; }
  TCartActions &CartActions() { return *FCartActions; }
  TCloudHeartbeatTimer &Cloud() { return *FCloud; }
  int NewsBedCartID() const { return FNewsBedCartID; }
  // A drag from the cart wall or the library is on its way.
  bool DragActive() const;
  // The dragged item as a cart number (a loose file becomes a cart); 0 when none.
  int ResolveDraggedCart();

private:
  TConsoleServices FServices;
  IConsoleWindow *FWindow = nullptr;
  bool FShutDown = false;
  double FLongestTickMs = 0;
  // Declared first, gone last: a completion never runs after the models it reaches are gone.
  std::unique_ptr<TBackgroundWork> FDatabaseWork; // one at a time, in order
  std::unique_ptr<TBackgroundWork> FSoundWork;    // sound files, a few at once
  std::unique_ptr<TConsolePlayout> FPlayout;
  std::unique_ptr<TPlayerSlots> FSlots;
  std::unique_ptr<TStreamBar> FStreamBar;
  std::unique_ptr<TLiveMode> FLive;
  std::unique_ptr<TScheduleGridModel> FScheduleGrid;
  std::unique_ptr<TScheduleEditor> FScheduleEditor;
  TCartWallModel FCartWall;
  std::unique_ptr<TCartActions> FCartActions;
  std::unique_ptr<IPlayerSlotCarts> FSlotCarts; // the slots as the cart actions see them
  std::unique_ptr<TCloudHeartbeatTimer> FCloud;
  int FNewsBedCartID = 0;
};

} // namespace tarvo
