#pragma once
// The console's four player slots and its playback timer, without a window.
//
// Each slot (1..4) plays through one TPlayerContext of TConsolePlayout. A slot is empty
// (PlayerCart 0), loading (LoadCartIntoPlayer: the cart's row and sound are being read),
// loaded, playing (StartPlayerAtOffset or Play), paused (Stop) or finished (the timer stopped
// it at its stop point or at the end of its file and handed over to live mode);
// ResetPlayerSlot and Eject empty it again. A failed load leaves it empty.
//
// Loading never holds up the caller: the cart's row (unless the request brings it) is read
// by the database runner and the sound by the sound reader, and the slot takes the result on
// the user-interface thread. A start asked for while the slot loads happens once it is
// loaded. Without runners (a test) both reads happen in place.
//
// Every second value of a slot is a whole second on the slot's on-air time scale: cart
// markers are divided by the slot's playback rate when the cart is loaded (see
// ScaleMarkerForPlayback), and the player's position is already divided by it. Offsets and
// stop points count from the start of the file.
//
// The playback timer calls PlaybackTimerTick every 50 ms (150 ms while another window of the
// program is active). It moves the time labels, hands the slot's fades to its player (which
// ramps the gain by the exact position, sample by sample), ends a slot at its stop point or
// file end, starts the voice track that leads into the next row, refreshes the stream status
// every 5th tick and, in live mode, syncs the players with the day log every 10th tick. A tick
// never waits for the disk or the database.
//
// A hand-over is seamless: a slot whose end comes before the next tick can see it (with
// HAND_OVER_LEAD_SEC to spare, for the output mixes ahead in bursts) is handed over at once,
// on the output frame its end is mixed at. Whatever the hand-over starts (the next row, the
// news and its bed) is heard from that frame, and whatever it stops (the slot itself, the bed)
// is stopped on it by the mixer, so the incoming row's first frame follows the outgoing row's
// last one. Until that frame the slot's player plays on as a tail: the slot is free, but a
// load into it waits for the tail to end.
//
// Live mode decides what the slots play; it is reached through IPlayerSlotsLive. A window
// shows the slots through IPlayerSlotsView and forwards its clicks to the Player... handlers
// here. Everything runs on the user-interface thread; the player is touched only through its
// locked operations.

#include "uBackgroundWork.h"
#include "uCartPlayPlan.h"
#include "uCartStore.h"
#include "uConsolePlayout.h"
#include "uDateTime.h"
#include "uWavFile.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

namespace tarvo {

struct TCartLoadRequest;

// How a day-log row left the air.
enum TRowEnd {
  reOwnEnd,        // at its stop point or the end of its sound
  reCutByClock,    // its output fell behind the clock, which ended it at its time all the same
  reStoppedByHand, // the presenter's Stop
  reTakenOff,      // its slot was emptied or loaded again while it played (news taking over)
};

// What a slot aired of its day-log row, told once as the row leaves the air.
struct TRowAiredReport {
  int ScheduleID = 0;
  TRowEnd End = reOwnEnd;
  TDateTime Start;       // the whole second the log has it start on air (nearest to when it is heard)
  double AiredSec = 0;   // on-air seconds of its sound that aired
  double AtSec = 0;      // where in the row it ended, on-air seconds from its start offset
  double LengthSec = 0;  // where it would have ended, the same way
  double BehindSec = 0;  // what the clock took off it because its output fell behind
};

// What live mode does for the slots. The slots call it; it may call back into the slots.
class IPlayerSlotsLive {
public:
  virtual ~IPlayerSlotsLive() = default;
  virtual bool LiveModeOn() const = 0;
  // Follows the day log (every 10th tick in live mode).
  virtual void SyncLivePlayers(const TDateTime &ANow) = 0;
  // A slot was stopped by the timer at its stop point or file end.
  virtual void HandleLivePlayerFinish(int APlayer) = 0;
  // An unattended load failed (nobody waits at the console for its message): the slot is
  // empty again. AReason names the file and what is wrong with it.
  virtual void HandleLiveLoadFailed(int APlayer, const TCartLoadRequest &ARequest, const QString &AReason)
  {
    (void)APlayer, (void)ARequest, (void)AReason;
  }
  // A voice track started the row of slot APlayer ahead of the song it leads out of.
  virtual void HandleLiveSegueStart(int APlayer) { (void)APlayer; }
  // The presenter started the day-log row of slot APlayer (Play), whenever its time.
  virtual void HandleLiveRowStartedByHand(int APlayer) { (void)APlayer; }
  // The day-log row that live mode started in slot APlayer leaves the air, however it ends;
  // the slot still holds it.
  virtual void HandleLiveRowAired(int APlayer, const TRowAiredReport &ARow) { (void)APlayer, (void)ARow; }
  // The log is held for a row whose time has come by ANow: it is followed at once, not at
  // the next sync.
  virtual bool HeldRowDue(const TDateTime &ANow) const { (void)ANow; return false; }
};

// What a window shows of the slots. Texts and state are read from the slots model.
class IPlayerSlotsView {
public:
  virtual ~IPlayerSlotsView() = default;
  // The slot's texts or state changed (labels, playing, cart).
  virtual void SlotChanged(int APlayer) = 0;
  // The slot's waveform should be painted again.
  virtual void WaveformChanged(int APlayer) = 0;
};

struct TPlayerSlot {
  int PlayerCart = 0;                  // 0 = empty
  bool PlayerIsPlaying = false;        // the console's own flag
  int PlayerScheduleID = 0;            // day-log row, 0 = not from the day log
  int PlayerAttachedVoiceTrackCart = 0;
  // Seconds into the previous song's file at normal speed, as stored (not scaled): the voice
  // track starts when that song's player reaches this point of its file, at any rate.
  int PlayerVoiceTrackStartSec = 0;
  int PlayerVoiceTrackNextStartSec = 0;// on-air seconds in the voice track, counted from its trim-in
  std::shared_ptr<const TCartMetaDef> PlayerAttachedVoiceTrackCartRow; // when the loader was given it
  QString PlayerItemType;
  QString PlayerEndMode;
  int PlayerTargetDurationSec = 0;     // from the start offset to the stop point
  int PlayerStopAtSec = 0;             // from the start of the file
  // What the slot was asked to play at (TCartLoadRequest, or RetimeHeldRow since): the rate and
  // the stop point the plan started from (0: the markers decide).
  double PlayerPlaybackRate = 1.0;
  int PlayerRequestedStopSec = 0;
  TCartMarkers PlayerMarkers;          // the cart's, for a new plan at another rate
  // The slowest rate the cart's time stretch allows (a song that may stretch); 0: never slowed.
  double PlayerSlowestRate = 0;
  TDateTime PlayerScheduleStartTime;
  bool PlayerLoopEnabled = false;
  int PlayerStartOffsetSec = 0;        // cue (songs) or trim-in (other types)
  int PlayerIntroStartSec = 0;
  int PlayerIntroEndSec = 0;
  bool PlayerIntroHandled = false;
  int PlayerFadeInEndSec = 0;          // 0 = no fade-in
  int PlayerFadeStartSec = 0;          // a fade-out (end mode "fade") only when the end is after
  int PlayerFadeEndSec = 0;            // the start, which may be 0
  // On-air seconds the slot ends before its stop point (or its file's end), fade-out and all:
  // a row started after its whole second of the log ends on the second the log ends it. Below
  // 0 it plays that much past its stop point, where its sound goes on.
  double PlayerEndEarlySec = 0;
  // When the log has the slot's start (its position at the start) on air; zero: not kept to it.
  TDateTime PlayerLogStart;
  // When the log ends the slot's row, by the clock: it ends then even when its sound, held up
  // by the output, has not reached its end. Zero: only its position ends it.
  TDateTime PlayerLogEnd;
  // The airing of the row, for the record of what aired (HandleLiveRowAired): the whole second
  // the log has it start on air (zero: not recorded), the position it started from, the
  // on-air seconds it played before the presenter moved it, and what the clock took off it
  // because its output fell behind.
  TDateTime PlayerAiredStart;
  double PlayerAiredFromPos = 0;
  double PlayerAiredSec = 0;
  double PlayerBehindSec = 0;
  // A start on the log waiting for the slot's sound (StartPlayerOnTheLog): when the log has the
  // row's start offset on air, and when the row first aired (zero: now).
  TDateTime PlayerJoinRowStart;
  TDateTime PlayerJoinFirstAired;
  // The cart's row and sound are being read; the slot holds the request's cart and row but
  // no sound yet.
  bool PlayerLoading = false;

  // The slot panel's labels.
  QString InfoText;
  QString ArtistText;
  QString TimeText;
  QString LengthText;
  QString IntroText;

  // Counts the loads of the slot, so a painter knows when its picture of the sound is stale.
  std::uint64_t LoadGeneration = 0;
};

// What one tick asks of the window.
struct TPlaybackTickOutcome {
  int IntervalMs = 50;
  bool LabelsDue = false;
  bool WaveformsDue = false;
};

// What to load into a slot.
struct TCartLoadRequest {
  int CartNo = 0;
  double PlaybackRate = 1.0;  // the row's time-stretch rate
  // The stop point on air, from the start of the file (live mode passes the row's length);
  // 0 = the cart's markers decide.
  int TargetDurationSec = 0;
  int ScheduleID = 0;         // day-log row; 0 = not from the day log
  QString ItemType{};         // as it plays; empty = the cart's own type
  TDateTime StartTime{};      // the row's scheduled start
  bool Loop = false;          // starts again when it ends (the news bed)
  int VoiceTrackCartID = 0;   // attached to the row, played before it
  int VoiceTrackStartSec = 0;
  int VoiceTrackNextStartSec = 0;
  // The voice-track cart's row, when the caller has it: the voice track then loads without
  // the database as well.
  std::shared_ptr<const TCartMetaDef> VoiceTrackCart{};
  // The cart's row when the caller has it already (live mode reads it with the day log): the
  // load then needs no database. Null: the row is read.
  std::shared_ptr<const TCartMetaDef> Cart{};
  // Nobody waits at the console for this load (live mode, a voice-track segue): a failure is
  // logged and handed to live mode instead of shown in a message.
  bool Unattended = false;
};

inline const QString SLOT_LOADING_TEXT = QStringLiteral("loading");

class TPlayerSlots {
public:
  static constexpr int SLOTS = TConsolePlayout::PLAYER_SLOTS;
  static constexpr int INTERVAL_MS = 50;
  static constexpr int INTERVAL_DIALOG_MS = 150;

  // Reads a cart's row: false when there is none (AInfo is then at its defaults).
  using TCartReader = std::function<bool(int ACartID, TCartMetaDef &AInfo)>;

  // APlayout owns the players and outlives this object, as do the runners. Without a reader
  // the station database is read (TryGetCartMeta); the reader runs on ADatabase and sound
  // files are read on ASoundReader (in place without them).
  explicit TPlayerSlots(TConsolePlayout &APlayout, TCartReader AReader = {}, IBackgroundRunner *ASoundReader = nullptr,
                        IBackgroundRunner *ADatabase = nullptr);

  void SetLive(IPlayerSlotsLive *ALive);   // null (the start): never live, nothing follows a finish
  void SetView(IPlayerSlotsView *AView);   // null: nothing shown
  // Called by the tick when the stream and microphone status is due.
  std::function<void()> OnStreamStatusDue;
  // Reads a cart's sound file, on the sound reader (a test may slow it down).
  using TSoundReader = std::function<TWavFileResult(const QString &AFileName, TWavPcm16 &AOut, QString &AReason)>;
  TSoundReader ReadSound = ReadWavFile;

  const TPlayerSlot &Slot(int APlayer) const;   // 1..4; another index gives an empty slot
  // The slot holds a cart whose sound is loaded (not loading).
  bool SlotLoaded(int APlayer) const;
  const TCartReader &CartReader() const { return FReadCart; }
  TPlayerContext *PlayerCtx(int APlayer) const; // null outside 1..4
  std::uint32_t UiTick() const { return FUiTick; }

  // Loads, does not start; a slot that was playing is stopped and shows "loading" until the
  // sound is read. Where the cart starts, stops and fades follows PlanCartPlay. A file that
  // cannot be loaded leaves the slot empty and shows "Failed to load: " + the file name and,
  // on the next line, the reader's reason (an unattended load tells live mode instead, with
  // the reason). Only regular files are read.
  void LoadCartIntoPlayer(int APlayer, const TCartLoadRequest &ARequest);
  // Seeks to the start offset + AOffsetSec on-air seconds (within the slot's length) and starts;
  // a slot that is still loading starts so once it is loaded, and counts as playing meanwhile.
  void StartPlayerAtOffset(int APlayer, double AOffsetSec);
  // Joins the slot's row under way: the log has its start offset on air at ARowStart, and the
  // slot starts at the position the log has reached when its first frame is heard, to the frame
  // of its sound (worked out when it really starts: a slot still loading does so once loaded).
  // The slot then keeps to the log, so it plays to its stop point and ends on the log's time.
  // Its airing is recorded from the whole second nearest to when it is first heard; a row that
  // aired before and is resumed keeps its first airing: recorded from AFirstAired (a whole
  // second) and the position the log had then.
  void StartPlayerOnTheLog(int APlayer, const TDateTime &ARowStart, const TDateTime &AFirstAired = {});
  void ResetPlayerSlot(int APlayer);
  // The lowest slot not in AExcluded that is not playing and holds neither a day-log row nor
  // a looping cart; 0 when there is none.
  int FindFirstFreePlayer(std::initializer_list<int> AExcluded) const;
  // Forgets the voice-track segue when AIfScheduleID <= 0 or names the running one.
  void ClearActiveVoiceTrackState(int AIfScheduleID);
  // The voice track leading into the row held ready is started SEGUE_LEAD_SEC ahead of its
  // point, to be heard from the output frame at which the playing song APlayer reaches the
  // point of its file; the row behind it is heard its next-start seconds after the voice
  // track's trim-in. Both are placed on the output's frames, not on the timer's ticks.
  void MaybeTriggerVoiceTrackSegue(int APlayer);
  // How far ahead of its point (on-air seconds) a voice track is loaded and armed: time for
  // its sound to be read and for a late tick.
  static constexpr double SEGUE_LEAD_SEC = 1.0;
  // The intro has passed: marked handled, its label emptied.
  void HandleLiveIntroEnd(int APlayer);
  // After a live start re-timed the hour: the slot's row now starts at AStart.
  void SetPlayerScheduleStartTime(int APlayer, const TDateTime &AStart);
  // When the slot started at ANow is heard: a start placed on a later output frame (a hand-over,
  // a segue) is heard that much after ANow.
  TDateTime HeardFrom(int APlayer, const TDateTime &ANow) const;
  // When a start placed at ANow (this moment by the clock) is heard: ANow plus the way from the
  // next frame mixed to the listener. ANow itself without the output's timing.
  TDateTime HeardNow(const TDateTime &ANow) const;
  // The row the slot holds ready (loaded or loading, not playing) was re-timed: it plays at
  // ARate and stops at ATargetStopSec (as TCartLoadRequest), starting at AStart, without its
  // sound being read again. Nothing for a slot that plays or is empty.
  void RetimeHeldRow(int APlayer, double ARate, int ATargetStopSec, const TDateTime &AStart);
  // The playing slot ends AInSec on-air seconds from now, where a row due at a fixed time
  // starts: it fades out there over its cart's own fade-out (Extro Start to Extro End) when it
  // has one, else over FADE_OUT_FOR_DUE_ROW_SEC. Nothing when it ends by then anyway, or no
  // more than ASlackSec after.
  void FadeOutWithin(int APlayer, double AInSec, double ASlackSec = 0);
  static constexpr int FADE_OUT_FOR_DUE_ROW_SEC = 3;
  // The log has the slot's row start (where the slot starts) at ALogStart, a whole second: a
  // start after it ends the slot that much earlier, one before it that much later, so the row
  // after it starts on the log's second. Ending later, it plays on past its stop point where its
  // sound goes on; a song that ends with its sound plays as much slower instead, as far as its
  // cart's stretch limit allows; what neither makes up is left early. Taken from the slot's
  // real start: now when it plays, else once its sound is loaded and it starts. The row's
  // airing is recorded from that second (HandleLiveRowAired).
  void EndOnTheLogsSecond(int APlayer, const TDateTime &ALogStart);

  TPlaybackTickOutcome PlaybackTimerTick(bool AModalOpen);

  // The panel's buttons, the waveform click and a drop.
  void PlayerPlayClick(int APlayer);
  void PlayerStopClick(int APlayer);
  void PlayerEjectClick(int APlayer);
  // AX within 0..AWidth of the slot's waveform.
  void WaveMouseDown(int APlayer, int AX, int AWidth);
  // A cart dropped onto the slot: loaded with its own type, not started.
  void PlayerDropCart(int APlayer, int ACartNo);

  // The running voice-track segue.
  int ActiveSegueScheduleID() const { return FActiveSegueScheduleID; }
  int ActiveSegueVTPlayer() const { return FActiveSegueVTPlayer; }
  int ActiveSegueNextPlayer() const { return FActiveSegueNextPlayer; }
  int ActiveSegueNextStartSec() const { return FActiveSegueNextStartSec; }
  bool ActiveSegueNextStarted() const { return FActiveSegueNextStarted; }
  void MarkActiveSegueNextStarted() { FActiveSegueNextStarted = true; }
  // The voice track of the running segue into the row AScheduleID is on air and has not yet
  // reached the point where that row starts: the row waits for it.
  bool SegueHoldsRow(int AScheduleID) const;

private:
  static bool ValidSlot(int APlayer) { return APlayer >= 1 && APlayer <= SLOTS; }
  TPlayerSlot &S(int APlayer) { return FSlots[static_cast<std::size_t>(APlayer - 1)]; }
  bool IsSong(int APlayer) const;
  void SlotChanged(int APlayer);
  void WaveformChanged(int APlayer);
  bool LiveModeOn() const;
  void TickSlot(int APlayer, bool ALabelsDue, bool AWaveformsDue);
  // The slot fades out: end mode "fade" with its fade's end after its start.
  static bool HasFadeOut(const TPlayerSlot &ASlot);
  // The slot's fade-in (start offset to its end) and fade-out, as its player's fades. Called
  // wherever the plan, a stop point, an early end or the rate changes; the player keeps them.
  void ApplyFades(int APlayer);
  // Ends the playing slot on the second its log start sets (EndOnTheLogsSecond), from now.
  void KeepToTheLogsSecond(int APlayer);
  // A song that ends with its sound and may stretch plays slower, so that it ends up to
  // ALaterSec later, within its cart's stretch limit; returns how much later it ends (0: not
  // slowed).
  double SlowToEndLater(int APlayer, double ALaterSec);
  // A row the clock ends whose sound, at APos of its end AEnd, has fallen behind the clock
  // (an output that stalled) starts its fade-out as much earlier, so it has faded when the
  // clock ends it.
  void FadeOutByTheClock(int APlayer, double APos, double AEnd);
  // Stopped or moved by the presenter's hand, the slot no longer keeps to the log's time: it
  // plays to its stop point, and a start again is the presenter's, which the log follows.
  void LetGoOfTheLog(int APlayer);
  // How far behind the clock a sound may fall before its fade-out moves or the clock ends it:
  // the output's own unevenness, which takes the mix in bursts of up to a device period (about
  // 65 ms with the on-air buffer).
  static constexpr double OUTPUT_BEHIND_SEC = 0.1;
  // The segue's row starts ahead of the song it leads out of.
  void StartSegueNextRow();
  // The output frame at which the playing slot's row ends: at its stop point (less what it
  // ends early), at the end of its sound, or when the log ends it by the clock, whichever
  // comes first; NO_OUTPUT_FRAME for a slot that does not end by itself.
  // AByClock (when given): the clock ends it, its output having fallen behind.
  std::uint64_t EndFrame(int APlayer, bool *AByClock = nullptr) const;
  // The one way out of the air for a day-log row live mode started: what it aired, ending at
  // on-air position AEndPos, is told to live mode (ABehindSec: what the clock cuts off it now).
  void EndRowOnAir(int APlayer, TRowEnd AEnd, double AEndPos, double ABehindSec = 0);
  // Hands the playing slot over to what follows it (live mode decides), at output frame
  // AFrame (see the header's opening).
  void HandOver(int APlayer, std::uint64_t AFrame);
  // Stops what the hand-over stopped, on the frame its starts were really placed on.
  void EndHandOver();
  // The player of slot APlayer plays its tail: the slot was handed over (or reset during a
  // hand-over) and the mixer stops it on a frame still to come.
  bool InTail(int APlayer) const;
  // How far ahead of the end a hand-over is placed, beyond the next tick: the output mixes
  // a device period ahead at a time, and the hand-over's own work takes a moment.
  static constexpr double HAND_OVER_LEAD_SEC = 0.25;
  // The hand-over under way: the frame everything it starts is heard from, the latest frame
  // a start really got (a start may land after the mix passed the frame), and the slots it
  // stops (not those it starts again), which stop on that latest frame once it is known.
  struct THandOver {
    bool Active = false;
    std::uint64_t Frame = 0;
    std::uint64_t Latest = 0;
    std::array<bool, TConsolePlayout::PLAYER_SLOTS> Stops{};
    int AwaitsLoad = 0; // a slot it starts whose sound is still being read
  };
  THandOver FHandOver;
  // What a hand-over stops while a slot it starts still has its sound read (an edit had the
  // row loaded again just before its time) plays on past its end until that slot's start is
  // placed, and stops on its first frame: the air waits for the sound without a hole. At most
  // HAND_OVER_LOAD_WAIT_SEC; a load that fails, or is overtaken, stops them at once.
  static constexpr double HAND_OVER_LOAD_WAIT_SEC = 2.0;
  int FAwaitedLoadSlot = 0;
  std::array<bool, TConsolePlayout::PLAYER_SLOTS> FAwaitingStops{};
  // Stops what waits for the awaited slot's start on AFrame, and waits no more.
  void StopAwaitingPlayers(std::uint64_t AFrame);
  // A load whose sound arrived while its slot's player still played a tail: it is taken once
  // the tail has ended.
  struct TDeferredLoad;
  std::array<std::shared_ptr<TDeferredLoad>, TConsolePlayout::PLAYER_SLOTS> FDeferredLoads{};
  void TakeDeferredLoads();
  // What a start waits for before it is heard.
  enum TStartCue {
    scNow,
    scSeguePoint,   // the voice track: its song reaching the segue point
    scSegueNextRow, // the row behind it: its next-start seconds after the voice track's trim-in
    scOnTheLog,     // at once, at the position the log has reached (PlayerJoinRowStart)
  };
  void StartSlot(int APlayer, double AOffsetSec, TStartCue ACue);
  // On-air seconds the log has played of a row whose start offset it has on air at ARowStart,
  // when output frame AFrame is heard: where a row joined under way starts, to the frame.
  double LogPositionSec(const TDateTime &ARowStart, std::uint64_t AFrame) const;
  // The output frame from which a start with the cue is heard: the next block (or the frame
  // of a hand-over under way) for scNow; NO_OUTPUT_FRAME while the cue cannot be placed yet.
  std::uint64_t CueFrame(TStartCue ACue) const;
  // On-air seconds from the next block mixed until the cue is due (below 0 when it is past).
  double SecondsUntil(TStartCue ACue) const;
  // The output frame the next block mixed starts at.
  std::uint64_t NextOutputFrame() const;
  // The output frame of this moment, where the clock's times (the log's, Now()) meet the
  // output's frames: the mix's position evened out (the mix itself runs ahead in bursts of a
  // device period). Without the output's timing (no output, a test) the next frame mixed.
  double FrameNow() const;
  // The output frame heard at this moment, where the clock's times (the log's, Now()) meet the
  // output's frames: FrameNow less the whole path to the listener (the device's buffer and what
  // a sound server holds). Without the output's timing, FrameNow.
  double HeardFrameNow() const;
  // Seconds from now until the frame the slot's player mixes next is heard (a start placed
  // ahead, a burst the mix ran ahead by, the path to the listener): 0 for a slot without a
  // player.
  double HeardDelaySec(int APlayer) const;
  // Where the slot starts, as a frame of its sound: AOnAirSec from the start of its file.
  static std::uint32_t OnAirSecondsToFrame(const TPlayerContext &ACtx, double AOnAirSec);
  // A looping slot loops from its start offset to where its markers end it.
  void SetSlotLoop(int APlayer, double AEndFileSec);
  struct TCartSoundJob;
  // The load of generation AGeneration is still the one the slot waits for.
  bool LoadStillWanted(int APlayer, std::uint64_t AGeneration) const;
  void ReadCartSound(int APlayer, std::uint64_t AGeneration, const TCartLoadRequest &ARequest,
                     const std::shared_ptr<TCartSoundJob> &AJob);
  void FinishLoad(int APlayer, const TCartLoadRequest &ARequest, TCartSoundJob &AJob);
  // Where the loaded slot starts, stops and fades at its rate (PlanCartPlay).
  void PlanSlot(int APlayer);
  void FailLoad(int APlayer, const TCartLoadRequest &ARequest, const QString &AFileName, const QString &AReason);

  TConsolePlayout &FPlayout;
  TCartReader FReadCart;
  IBackgroundRunner &FSoundReader;
  IBackgroundRunner &FDatabase;
  // What a slot that is still loading does once loaded: nothing, start at an offset, or what
  // Play does.
  static constexpr int NO_PENDING_START = -1;
  static constexpr int PENDING_PLAY_CLICK = -2;
  static constexpr int PENDING_SEGUE_POINT = -3;
  static constexpr int PENDING_SEGUE_NEXT_ROW = -4;
  static constexpr int PENDING_ON_THE_LOG = -5;
  static constexpr int PENDING_AT_OFFSET = 0; // from FPendingOffsetSec
  std::array<int, SLOTS> FPendingStart{NO_PENDING_START, NO_PENDING_START, NO_PENDING_START, NO_PENDING_START};
  std::array<double, SLOTS> FPendingOffsetSec{};
  IPlayerSlotsLive *FLive = nullptr;
  IPlayerSlotsView *FView = nullptr;
  std::array<TPlayerSlot, SLOTS> FSlots;
  std::uint32_t FUiTick = 0;

  int FActiveSegueScheduleID = 0;
  int FActiveSegueVTPlayer = 0;
  int FActiveSegueNextPlayer = 0;
  int FActiveSegueNextStartSec = 0;
  bool FActiveSegueNextStarted = false;
  int FActiveSegueSongPlayer = 0;     // the slot the voice track leads out of
  double FActiveSegueAtFileSec = 0;   // the point of that song's file
  // The timer's interval (seconds): a start due before the next tick is placed from this one.
  double FTickIntervalSec = INTERVAL_MS / 1000.0;
};

} // namespace tarvo
