#pragma once
// Live mode: the console follows the day log by itself.
//
// While it is on, the playback timer syncs every 10th tick (500 ms; every 50th while a dialog
// is open). A sync asks for the day-log rows from one day before to one day after now, read
// with their carts on the database runner, and drives the slots from the rows it knows: it
// decides which row is on air (a row that plays always wins over the clock), which comes next
// and which music row comes next, shows them on the Now and Next labels and drives the four
// player slots: slots 1 and 2 alternate for music and every other non-news row (one plays,
// the other holds the next one ready), slot 3 plays news, slot 4 loops the news bed under it.
// When a slot finishes, the hand-over starts what is held ready (music, or the news that
// follows it), plays an attached voice track, re-times the rest of the hour from the real
// start (the row stored as its player plays it) and syncs again. A row held ready whose rate
// or length a re-timing changed takes them in its player, so the log says what airs. A row anchored by its clock (the news at :00) is the exception: it
// never starts before its second (DueStart), and the log is held until then.
// So that nothing waits, the time the row on air would leave open before a row that is due at
// its time (an anchor, or the top of its hour) is filled from the hour's clock shortly before
// the row on air ends.
//
// Every row live mode started is stored as it aired when it leaves the air, however it ends
// (its own end, cut by the clock when the output fell behind, stopped by hand, taken off its
// slot); a row it passed over is stored at the next row's start for no time.
//
// Nothing here waits for the database: a read in flight or failing leaves the engine working
// from the rows it read last, so items still end and the players still chain; re-timings are
// written by the same runner, in order, before the next read.
//
// Within one live session a row is started at most once: a row that started or finished is
// never started again by the clock (a presenter's Stop leaves it stopped, and the log goes on
// at the next row's time), and a row whose cart cannot be loaded is skipped, the log moving on
// to the row after it; news whose bed cannot be loaded plays without it. A slot that plays a row the day log no longer holds (the hour was
// rebuilt or the row deleted) stays on air to its end, with the row the log now has for that
// time held ready to follow.
//
// Outside live mode the engine (run after edits of the day log) only refreshes the labels and
// its log line and leaves the players alone. Everything runs on the user-interface thread.

#include "uDateTime.h"
#include "uDisplayStyle.h"
#include "uPlayerSlots.h"
#include "uScheduleItems.h"

#include <QList>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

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
  int TargetTimeSec = -1;         // the second of its hour its clock anchors it to; -1 = floating
  double IntroStartSec = 0;       // the cart's cue or trim-in on the row's time scale (a whole number)
  double PlaybackRate = 1.0;      // 1.0 when missing or <= 0
  QString Title;
  QString Artist;
  // The cart's row and the voice-track cart's, read with the day log, so loading the row needs
  // no database; null when the row names no such cart.
  std::shared_ptr<const TCartMetaDef> Cart;
  std::shared_ptr<const TCartMetaDef> VoiceTrackCart;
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
// its on-air length (where the player stops, PlanCartPlay) and its cart's row. The connection
// is released before it returns. Throws EDatabaseError. Any thread.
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
  // The status line (a row that could not be played) changed.
  virtual void LiveStatusChanged() {}
};

class TLiveMode : public IPlayerSlotsLive {
public:
  // The rows around a moment (LoadLiveScheduleItems without one). Runs on the database runner.
  using TRowsReader = std::function<TLiveScheduleArray(const TDateTime &ANow)>;
  // Re-times the hour of the row AOnAir names from its real start, the row stored as its
  // player plays it (ReflowScheduleHourFromRowOnAir without one). Runs on the database runner.
  using TReflow = std::function<void(const TRowOnAir &AOnAir)>;

  // ASlots outlives this object, and so does ADatabase (in place without one).
  // ANewsBedCartID answers the news bed's cart (0 = none); its row is read with the rows.
  TLiveMode(TPlayerSlots &ASlots, std::function<int()> ANewsBedCartID, TRowsReader AReader = {},
            TReflow AReflow = {}, IBackgroundRunner *ADatabase = nullptr);
  // Live mode ends with it: the station is no longer on air through Mode2.
  ~TLiveMode() override;

  void SetGrid(ILiveScheduleGrid *AGrid) { FGrid = AGrid; }
  void SetView(ILiveModeView *AView) { FView = AView; }

  // IPlayerSlotsLive
  bool LiveModeOn() const override { return FLiveMode; }
  // In live mode: asks for the rows (unless a read is in flight) and drives the slots from
  // the rows known. A failed read is logged ("Live schedule sync failed") and the next sync
  // reads again. Nothing outside live mode.
  void SyncLivePlayers(const TDateTime &ANow) override;
  void HandleLivePlayerFinish(int APlayer) override;
  void HandleLiveLoadFailed(int APlayer, const TCartLoadRequest &ARequest, const QString &AReason) override;
  void HandleLiveSegueStart(int APlayer) override;
  // Started by hand, the row starts now as a segue would start it.
  void HandleLiveRowStartedByHand(int APlayer) override { HandleLiveSegueStart(APlayer); }
  // The row is stored as it aired (the as-run record), through the database runner; a row
  // the clock cut because the output fell behind is a warning in the log and the status line.
  void HandleLiveRowAired(int APlayer, const TRowAiredReport &ARow) override;
  bool HeldRowDue(const TDateTime &ANow) const override;

  // The live engine: reads the rows again (once more after a read in flight) and acts on them
  // when they come. Never throws: a failure is logged.
  void UpdateNowNextFromDB();
  // The live button: switches live mode.
  void btnLiveClick();
  // The row of slot APlayer was started at AActualStart (and is heard from then, or as much
  // later as its start was placed ahead on the output): the rest of its hour follows.
  // Written by the database runner; a failure is logged and the re-timing is made again after
  // the next read that succeeds (unless a later re-timing went through meanwhile).
  void ReflowLiveScheduleFromPlayer(int APlayer, const TDateTime &AActualStart);

  // Re-times the hour of the row on air from its real start with the time it leaves open
  // before a row that is due at its time filled from the clock (RefillScheduleHourFromItem
  // without one). Runs on the database runner.
  void SetRefill(TReflow ARefill) { FRefill = std::move(ARefill); }
  // Stores what a row aired (StoreRowAired without one). Runs on the database runner.
  using TAiredWriter = std::function<void(const TRowAired &AAired)>;
  void SetAiredWriter(TAiredWriter AWriter) { FStoreAired = std::move(AWriter); }
  // Writes and reads the row on air as a console resuming after a crash needs it
  // (StoreOnAirMark and LoadOnAirMark without them). Run on the database runner.
  using TOnAirMarkWriter = std::function<void(const TOnAirMark &AMark)>;
  using TOnAirMarkReader = std::function<TOnAirMark()>;
  void SetOnAirMarks(TOnAirMarkWriter AWriter, TOnAirMarkReader AReader)
  {
    FStoreMark = std::move(AWriter);
    FReadMark = std::move(AReader);
  }
  // The row on air, when it really started and how its player plays it (rate and length);
  // false when no row plays or live mode is off.
  bool RowOnAir(TRowOnAir &AOnAir) const;
  // The log waits for its next row with nothing of it on air (a presenter stopped the row on
  // air, or the next row is anchored by its clock and its time has not come): that row, and
  // the line for the console ("Log held until 10:03:00 for Artist - Title"); 0 and empty
  // while the log plays.
  int HeldRowID() const { return FHeldRowID; }
  const QString &HeldLine() const { return FHeldLine; }
  // Starts the row the log waits for at once, as the row on air from now (the hour is
  // re-timed from it). Nothing when the log does not wait.
  void StartHeldRow();

  int CurrentLiveScheduleItemID() const { return FCurrentLiveScheduleItemID; }
  bool LiveInitialSyncPending() const { return FLiveInitialSyncPending; }
  // A read of the rows is on its way.
  bool ReadInFlight() const { return FReadInFlight; }
  // The Now/Next labels: title text and start time ("hh:nn:ss", empty without a start).
  const QString &NowTitle() const { return FNowTitle; }
  const QString &NowTime() const { return FNowTime; }
  const QString &NextTitle() const { return FNextTitle; }
  const QString &NextTime() const { return FNextTime; }
  // The last row that could not be played, or that was cut because the output fell behind the
  // clock, with the time ("hh:nn:ss  ..."); it shows until the next one; empty when none.
  const QString &StatusLine() const { return FStatusLine; }

private:
  struct TSelection {
    int Current = -1;
    int Next = -1;
    int NextMusic = -1;
    int AfterCurrent = -1; // the row that follows the current one on air, news included
  };
  struct TRowsRead;
  // Starts a read unless one is in flight (then one more follows it); true when it started one.
  bool RequestRows();
  void RowsRead(TRowsRead &ARead);
  // The engine proper, from the rows known.
  void DriveFromRows();
  // The row can still be started in this session (neither skipped nor spent), or plays.
  bool RowUsable(const TLiveScheduleItem &AItem) const;
  TSelection SelectLiveItems(const TLiveScheduleArray &AItems, const TDateTime &ANow) const;
  bool IsScheduleItemLivePlaying(int AItemID) const;
  // A slot 1..3 plays a row of the day log that the rows no longer hold; 0 when none.
  int OrphanPlayingSlot() const;
  int ChooseMainPlayerForCurrent(int ACurrentID, const TLiveScheduleItem *ANextMusic) const;
  QString PlayerLiveSummary(int APlayer) const;
  QString PlayerLiveSummaries() const;
  void LogNowNext(const TLiveScheduleItem &ACurrent, const TLiveScheduleItem &ANext, const TDateTime &ANow);
  void ShowNowNext(const TLiveScheduleItem &ACurrent, const TLiveScheduleItem &ANext);
  void PlayNews(const TLiveScheduleItem &AItem, const TLiveScheduleItem *ANextMusic, const TDateTime &ANow);
  void PlayMusic(const TLiveScheduleItem &AItem, const TLiveScheduleItem *ANextMusic,
                 const TLiveScheduleItem *AAfterCurrent, const TDateTime &ANow);
  void FollowOrphan(int AOrphanSlot, const TSelection &ASel);
  // News held ready in slot 3 (with its bed in slot 4) to follow the row on air.
  void PrepareNews(const TLiveScheduleItem &AItem);
  void PrepareMusic(int APlayer, const TLiveScheduleItem &AItem, bool AWithVoiceTrackOffsets);
  // A day-log row into a slot, with its row's length as the stop point.
  void LoadRow(int APlayer, const TLiveScheduleItem &AItem, bool AWithVoiceTrack, bool AWithVoiceTrackOffsets);
  // A cart that is not a row of its own (the news bed, a voice track).
  void LoadLooseCart(int APlayer, int ACartID, const QString &AItemType, const TDateTime &AStartTime, bool ALoop,
                     std::shared_ptr<const TCartMetaDef> ACart);
  // Slot APlayer holds the row with its cart and voice track (and, when given, that segue).
  bool SlotHoldsRow(int APlayer, const TLiveScheduleItem &AItem, int AVoiceTrackStartSec = -1) const;
  bool SlotHoldsCart(int APlayer) const;
  // The news bed's cart; 0 when none is set or it could not be loaded in this session.
  int NewsBedCart() const;
  // Joins the row under way that slot APlayer holds (the first sync after Go Live): it starts
  // where the log has it when it is heard, and the hour keeps its timing. A row another live
  // session had on air (the console was started again after it ended without a goodbye) is
  // resumed: it keeps its first airing, and the log says how long the air was down.
  void JoinRowUnderWay(int APlayer, const TLiveScheduleItem &AItem);
  // The row on air as a console resuming after a crash needs it; an empty mark when none.
  TOnAirMark OnAirMark() const;
  // The mark to write with the next read: a new row on air at once, the same row's moment
  // heard only every ON_AIR_MARK_REFRESH_MS, so that the station file is not written twice a
  // second for it; an empty mark when nothing is to be written.
  TOnAirMark ThrottledOnAirMark();
  // Starts what slot APlayer holds for the log as the row on air from now: the row is spent
  // and the hour re-timed from now.
  void StartRowNow(int APlayer, const TDateTime &ANow);
  // After a slot finished: the music row held ready in slot 1 or 2 starts, with its voice
  // track (when it has no segue point) on AFreedPlayer. False when none is ready.
  bool StartPreparedMusic(int AFreedPlayer, int AExceptPlayer);
  // The rows known keep the row's real start until the next read brings the whole re-timed
  // hour.
  void MoveRowStart(int AScheduleID, const TDateTime &AStart);
  // Writes the re-timing of the row AScheduleID from AActualStart through the database runner;
  // a first attempt that fails is kept to be made again (ARetry: this is that second attempt).
  void PostReflow(int APlayer, const TRowOnAir &AOnAir, bool ARetry);
  // The row of slot APlayer, started at AStart, as its player plays it.
  TRowOnAir AsItPlays(int APlayer, const TDateTime &AStart) const;
  // Slot APlayer holds AItem ready: when a re-timing changed the row's rate or length since it
  // was loaded, the player takes the new ones, so that it airs as the log says.
  void KeepHeldRowTimed(int APlayer, const TLiveScheduleItem &AItem);
  // The row AScheduleID is anchored by its clock and its second has not come at ANow: it waits
  // for its time.
  bool WaitsForItsTime(int AScheduleID, const TDateTime &ANow) const;
  // The row after the one on air is due at a fixed time and stored at it: the row on air
  // (music, not news or an advert) fades out then, so that the row after it starts on time,
  // unless it ends within ANCHOR_TOLERANCE_SEC of then anyway.
  void EndForDueRow(const TSelection &ASel, const TDateTime &ANow);
  // When the row on air ends short of the row after it that is due at its time (an anchor of
  // its clock, or the top of its hour) and ends soon, the time between is filled from the clock.
  void FillBeforeDueRow(const TSelection &ASel, const TDateTime &ANow);
  // Whether, and for which row, the log waits (HeldLine).
  void UpdateHeld(const TSelection &ASel);
  // The status line says AText from now.
  void ShowStatus(const QString &AText);
  // Writes what a row aired through the database runner; one the database did not take is
  // written again after the next read that succeeds.
  void PostAired(const TRowAired &AAired, bool ARetry);
  // The rows passed over (they could not be played) that are stored before the row AScheduleID
  // and not yet stored as aired: they are, with its re-timing. Taken out of the waiting ones.
  QList<int> TakePassedOverBefore(int AScheduleID);
  // A step of the day-log grid: a failure is logged, and the players are still driven.
  void GridStep(const std::function<void()> &AStep);

  TPlayerSlots &FSlots;
  std::function<int()> FNewsBedCartID;
  TRowsReader FReadRows;
  TReflow FReflow;
  TReflow FRefill;
  TAiredWriter FStoreAired;
  TOnAirMarkWriter FStoreMark;
  TOnAirMarkReader FReadMark;
  // Tells this session's marks from those of a console that ran before.
  QString FSession;
  // The mark read at Go Live (another session's): the row it names is resumed when joined.
  TOnAirMark FResumeMark;
  // The mark last handed to the database, for ThrottledOnAirMark.
  TOnAirMark FMarkWritten;
  IBackgroundRunner &FDatabase;
  ILiveScheduleGrid *FGrid = nullptr;
  ILiveModeView *FView = nullptr;

  bool FLiveMode = false;
  bool FLiveInitialSyncPending = false;
  TLiveScheduleArray FRows;  // the last rows read, with the re-timings made since
  bool FRowsKnown = false;
  bool FReadInFlight = false;
  bool FReadAgain = false;
  std::shared_ptr<const TCartMetaDef> FBedCart; // the news bed's row, read with the rows
  QSet<int> FSpentRowIDs;   // started or finished in this live session
  QSet<int> FSkippedRowIDs; // could not be loaded in this live session
  QSet<int> FPassedOverRowIDs; // of those, the ones still to be stored as aired (for no time)
  QList<TRowAired> FAiredToStore; // what the database did not take
  int FFailedBedCartID = 0; // the news bed that could not be loaded in this live session
  // The last re-timing the database did not take; 0 = none waiting.
  int FFailedReflowPlayer = 0;
  int FFailedReflowScheduleID = 0;
  TDateTime FFailedReflowStart;
  TRowOnAir FFailedReflowOnAir;
  int FCurrentLiveScheduleItemID = 0;
  int FLastLoggedLiveScheduleItemID = 0;
  int FLastLoggedNextScheduleItemID = 0;
  TDateTime FLastLiveNoCurrentLog;
  QString FNowTitle = QStringLiteral("(none)");
  QString FNowTime;
  QString FNextTitle = QStringLiteral("(none)");
  QString FNextTime;
  QString FStatusLine;
  QString FFillAsked; // the open time last asked to be filled (row, next row, due time)
  bool FFillFailed = false; // that fill failed: it is asked again after the next read
  int FHeldRowID = 0;
  QString FHeldLine;
  TDateTime FHeldUntil; // when the held row is due
};

} // namespace tarvo
