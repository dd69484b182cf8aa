#pragma once
// Live mode: the console follows the day log by itself.
//
// While it is on, the playback timer runs the live engine every 10th tick (500 ms; every 50th
// while a dialog is open). The engine reads the day-log rows from one day before to one day
// after now, decides which row is on air (a row that plays always wins over the clock), which
// comes next and which music row comes next, shows them on the Now and Next labels and drives
// the four player slots: slots 1 and 2 alternate for music and every other non-news row (one
// plays, the other holds the next one ready), slot 3 plays news, slot 4 loops the news bed
// under it. When a slot finishes, the hand-over starts the prepared slot, plays an attached
// voice track, re-times the rest of the hour from the real start and syncs again.
//
// The engine keeps no state of its own beyond the fields below: what it does follows from the
// rows and the slots, so a slot stopped or ejected by hand is corrected at the next sync.
// Outside live mode the engine (run after edits of the day log) only refreshes the labels and
// its log line and leaves the players alone.
//
// Everything runs on the user-interface thread. A sync never runs inside another: a message
// box opened by a sync (a file that cannot be loaded) lets timer ticks run, and those do not
// start a second sync. A database failure during a sync is logged and the slots play on.

#include "uDateTime.h"
#include "uDisplayStyle.h"
#include "uPlayerSlots.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

namespace tarvo {

// One day-log row as live mode needs it.
struct TLiveScheduleItem {
  bool Valid = false;
  int ID = 0;
  int CartID = 0;
  int VoiceTrackCartID = 0;       // 0 = none
  int VoiceTrackStartSec = 0;     // in the previous song, as stored
  int VoiceTrackNextStartSec = 0; // in the voice track, from its trimmed start
  QString ItemType;               // "cart" when the row has none
  TDateTime StartTime;
  int DurationSec = 0;            // on-air length at the row's rate, from the start of the file
  double IntroStartSec = 0;       // the cart's cue or trim-in on the row's time scale (a whole number)
  double PlaybackRate = 1.0;      // 1.0 when missing or <= 0
  QString Title;
  QString Artist;
};
// In start-time order (then id).
using TLiveScheduleArray = QList<TLiveScheduleItem>;

void InitLiveScheduleItem(TLiveScheduleItem &AItem);

// The row's time on air counted from its scheduled start: an item plays from its cue or
// trim-in, so its length lacks that (rounded up); never below 0.
int LiveDurationSec(const TLiveScheduleItem &AItem);

// "Artist - Title" when both are set, else the title, else the artist, else "Cart " + number.
QString FormatLiveDisplayText(const QString &AArtist, const QString &ATitle, int ACartID);

// "(none)" for an empty record, else the row for the "Now" log line.
QString ScheduleItemSummary(const TLiveScheduleItem &AItem);

// The cart rows with ANow - 1 day <= start < ANow + 1 day, joined with their carts, each with
// its on-air length. The connection is released before it returns. Throws EDatabaseError.
TLiveScheduleArray LoadLiveScheduleItems(const TDateTime &ANow);

// The live button's logo file: the program's folder + "TarvoLiveLogo.png".
QString LiveLogoFileName();

// Colours of the live button (0xRRGGBB) and its caption.
struct TLiveButtonLook {
  unsigned Color = 0;   // the button's fill
  unsigned Outline = 0; // the 6-pixel frame
  QString Caption;      // "Live" / "Go Live"
};
TLiveButtonLook LiveButtonLook(bool ALive, TDisplayStyle AStyle);

// What live mode asks of the day-log grid.
class ILiveScheduleGrid {
public:
  virtual ~ILiveScheduleGrid() = default;
  // The row the engine considers on air (0 = none); the grid marks it.
  virtual void SetCurrentLiveScheduleItemID(int AItemID) = 0;
  // After a sync in live mode: when the grid follows live, it shows today and keeps the live
  // row (or the row of ANow) in view, centred when ACenter.
  virtual void FollowLiveSchedule(const TDateTime &ANow, bool ACenter) = 0;
  // Live mode was switched on: the grid follows live again and shows today.
  virtual void StartFollowLive() = 0;
  // The hour of AActualStart was re-timed: the grid reloads when it shows that day.
  virtual void ScheduleReflowed(const TDateTime &AActualStart) = 0;
};

// What a window shows of live mode (labels and button), read back from TLiveMode.
class ILiveModeView {
public:
  virtual ~ILiveModeView() = default;
  virtual void NowNextChanged() = 0;
  virtual void LiveModeChanged() = 0;
};

class TLiveMode : public IPlayerSlotsLive {
public:
  // The rows around a moment (LoadLiveScheduleItems without one).
  using TRowsReader = std::function<TLiveScheduleArray(const TDateTime &ANow)>;
  // Re-times the hour of a row from its real start (ReflowScheduleHourFromItem without one).
  using TReflow = std::function<void(int AItemID, const TDateTime &AActualStart)>;

  // ASlots outlives this object. ANewsBedCartID answers the news bed's cart (0 = none).
  TLiveMode(TPlayerSlots &ASlots, std::function<int()> ANewsBedCartID, TRowsReader AReader = {},
            TReflow AReflow = {});

  // A failed sync that took at least this long (a database that does not answer, rather than
  // one that refuses at once) pauses the syncs for SLOW_FAILURE_PAUSE_MS, so the timer that
  // ends and chains the players is not held up on every tick.
  static constexpr std::int64_t SLOW_FAILURE_MS = 1000;
  static constexpr std::int64_t SLOW_FAILURE_PAUSE_MS = 15000;
  // Milliseconds of a steady clock (the machine's own without one); a test may replace it.
  std::function<std::int64_t()> MonotonicMs;

  void SetGrid(ILiveScheduleGrid *AGrid) { FGrid = AGrid; }
  void SetView(ILiveModeView *AView) { FView = AView; }

  // IPlayerSlotsLive
  bool LiveModeOn() const override { return FLiveMode; }
  // In live mode: UpdateNowNextFromDB; a failure is logged ("Live schedule sync failed") and
  // the next sync tries again. Nothing outside live mode, or inside another sync.
  void SyncLivePlayers(const TDateTime &ANow) override;
  void HandleLivePlayerFinish(int APlayer) override;

  // The live engine. Raises what the database raises (nothing has then changed).
  void UpdateNowNextFromDB();
  // The live button: switches live mode.
  void btnLiveClick();
  // The row of slot APlayer really started at AActualStart: the rest of its hour follows.
  // A failure is logged and leaves the day log as it was.
  void ReflowLiveScheduleFromPlayer(int APlayer, const TDateTime &AActualStart);

  int CurrentLiveScheduleItemID() const { return FCurrentLiveScheduleItemID; }
  bool LiveInitialSyncPending() const { return FLiveInitialSyncPending; }
  // The Now/Next labels: title text and start time ("hh:nn:ss", empty without a start).
  const QString &NowTitle() const { return FNowTitle; }
  const QString &NowTime() const { return FNowTime; }
  const QString &NextTitle() const { return FNextTitle; }
  const QString &NextTime() const { return FNextTime; }

private:
  struct TSelection {
    int Current = -1;
    int Next = -1;
    int NextMusic = -1;
  };
  TSelection SelectLiveItems(const TLiveScheduleArray &AItems, const TDateTime &ANow) const;
  bool IsScheduleItemLivePlaying(int AItemID) const;
  int ChooseMainPlayerForCurrent(int ACurrentID, const TLiveScheduleItem *ANextMusic) const;
  QString PlayerLiveSummary(int APlayer) const;
  QString PlayerLiveSummaries() const;
  void LogNowNext(const TLiveScheduleItem &ACurrent, const TLiveScheduleItem &ANext, const TDateTime &ANow);
  void ShowNowNext(const TLiveScheduleItem &ACurrent, const TLiveScheduleItem &ANext);
  void PlayNews(const TLiveScheduleItem &AItem, const TDateTime &ANow);
  void PlayMusic(const TLiveScheduleItem &AItem, const TLiveScheduleItem *ANextMusic, const TDateTime &ANow);
  // A day-log row into a slot, with its row's length as the stop point.
  void LoadRow(int APlayer, const TLiveScheduleItem &AItem, bool AWithVoiceTrack, bool AWithVoiceTrackOffsets);
  // A cart that is not a row of its own (the news bed, a voice track).
  void LoadLooseCart(int APlayer, int ACartID, const QString &AItemType, const TDateTime &AStartTime, bool ALoop);
  bool SlotHoldsCart(int APlayer) const;
  // A step of the day-log grid (which reads the day view): a failure is logged, and the
  // players are still driven.
  void GridStep(const std::function<void()> &AStep);

  TPlayerSlots &FSlots;
  std::function<int()> FNewsBedCartID;
  TRowsReader FReadRows;
  TReflow FReflow;
  ILiveScheduleGrid *FGrid = nullptr;
  ILiveModeView *FView = nullptr;

  bool FLiveMode = false;
  bool FLiveInitialSyncPending = false;
  bool FSyncInProgress = false;
  std::int64_t FSyncPausedUntilMs = 0; // 0 = not paused
  int FCurrentLiveScheduleItemID = 0;
  int FLastLoggedLiveScheduleItemID = 0;
  int FLastLoggedNextScheduleItemID = 0;
  TDateTime FLastLiveNoCurrentLog;
  QString FNowTitle = QStringLiteral("(none)");
  QString FNowTime;
  QString FNextTitle = QStringLiteral("(none)");
  QString FNextTime;
};

} // namespace tarvo
