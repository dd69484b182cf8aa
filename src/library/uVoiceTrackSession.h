#pragma once
// The voice-track workflow without a window: the two sides of the segue, the take (start
// talking, start the incoming item, stop), the shape and the visible window of the timeline,
// and the save. The dialog holds one session, forwards its buttons and keys to it and paints
// from its state.
//
// The preview plays both items at their rows' rates, as they air; every point of an item (the
// voice track's start, a cue, an intro's end) is a second of its file at normal speed, as
// live mode and the day log's re-timing count it.
//
// A take lies on the outgoing item where the presenter heard it: its first sample is the
// whole second of the outgoing file (StartSec) that was heard at the press of Record, and
// the recording is moved by whole frames (silence before it, or frames dropped) so that what
// was said is heard on air with the music that was heard while it was said. The preview's
// and the recorder's stream timing give when a second of the file reached the ear and when
// the first frame was captured (output and input latency included); without timing the
// position at the press stands for both. The next-song point is where the incoming item was
// heard to start, in whole seconds of the take.
//
// A take belongs to its session: it is written to a file of its own (hidden, in the
// "voice_tracks" folder) and becomes the voice track's recording only when the save succeeds.
// Until then the saved recording and its cart stay exactly as they were, and a session that
// ends without saving removes its take. A file is taken as the recording only when the row's
// voice-track cart names it; a file that merely lies at a new number's path is never used.
//
// It owns its preview engine, the three players (preview slots 1 outgoing, 2 voice track,
// 3 incoming) and the recorder; the preview output is stopped and its slots emptied before
// the players go, so the output thread never touches a freed player. All of it lives on the
// GUI thread; the recorder and the preview engine have threads of their own behind their
// locks.
//
// Ending a take closes the input stream and writes the file, which a busy sound server or
// disk can make last seconds. With CloseTakesInBackground that runs on a worker of the
// session: the press that ends the take returns at once, the stage is vtsClosingTake until
// the file is written, and every press of the workflow in that stage is ignored, so a
// presenter who presses again never starts a take over the one being written. The recorder
// is left alone by this thread meanwhile (its lock is held while the file is written).

#include "uPlayerContext.h"
#include "uPreviewAudioEngine.h"
#include "uVoiceTrackRecorder.h"
#include "uVoiceTrackStore.h"

#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tarvo {

// vtsClosingTake: the take has ended and its file is being written.
enum TVoiceTrackStage { vtsReady, vtsRecordingLead, vtsRecordingWithNext, vtsClosingTake };

inline const QString MSG_VT_PREVIEW_RUNNING =
    QStringLiteral("Preview running. Press Space or Start Voice Tracking when you want the link to begin.");
inline const QString MSG_VT_RECORDING =
    QStringLiteral("Recording voice track. Press Space or Play Next Song when you want the incoming song to start.");
inline const QString MSG_VT_INCOMING_PLAYING =
    QStringLiteral("Incoming song playing. Press Space or Stop Voice Tracking when the link is finished.");
inline const QString MSG_VT_CLOSING_TAKE = QStringLiteral("Voice track stopped. Writing the recording...");
inline const QString MSG_VT_TAKE_STILL_CLOSING =
    QStringLiteral("The voice track is still being written. Save it again in a moment.");
inline const QString MSG_VT_CAPTURED = QStringLiteral(
    "Voice track captured. Drag the VT block, next-song block, or the trim/fade markers to fine tune the segue, then save.");
inline const QString MSG_VT_PLAYING_SHAPED =
    QStringLiteral("Playing the recorded voice track using the current trim and fade shape.");
inline const QString MSG_VT_READY = QStringLiteral("Ready to record a voice track.");
inline const QString MSG_VT_PREVIEW_UNAVAILABLE =
    QStringLiteral("Preview audio is unavailable right now, but you can still record and save the voice track: ");
inline const QString MSG_VT_PREVIEW_SILENT = QStringLiteral("You can still record and save the voice track.");
inline const QString MSG_VT_NO_OUTGOING_PREVIEW = QStringLiteral("The outgoing item could not be loaded for preview.");
inline const QString MSG_VT_NO_INPUT = QStringLiteral("Could not open the selected input device for voice tracking.");

class TBackgroundWork;
class IBackgroundRunner;

class TVoiceTrackSession {
public:
  TVoiceTrackSession();
  // PrepareForClose(true) unless it ran, then the preview engine, recorder and players go.
  ~TVoiceTrackSession();
  TVoiceTrackSession(const TVoiceTrackSession &) = delete;
  TVoiceTrackSession &operator=(const TVoiceTrackSession &) = delete;

  // Finds both sides, loads their audio and any existing voice track. Throws ETarvoError
  // with a sentence for the user when the segue cannot be voice-tracked.
  void LoadContext(int AScheduleItemID);
  // Starts the preview output unless running; a failure only sets the status.
  void EnsurePreviewEngine();
  // From now on a take ends on a worker thread of the session (see above); without this it
  // ends in place, before StopVoiceTracking returns. AOnTakeClosed runs on this thread once
  // a take's file is written, with what writing it raised (null: written).
  void CloseTakesInBackground(std::function<void(std::exception_ptr)> AOnTakeClosed);
  bool TakeClosing() const { return FStage == vtsClosingTake; }

  // The take.
  void WorkflowClick(); // by stage: StartVoiceTracking, StartNextSong, StopVoiceTracking
  void RestartPreview();
  void StartVoiceTracking();
  void StartNextSong();
  // Ends the take: at once in place, or started here and finished when the worker has
  // written the file. Throws (in place) what writing the file raised.
  void StopVoiceTracking();
  void StopAllPreviewPlayers();
  void PlayVoiceTrack();
  // Every 100 ms: follows a running capture and applies the fades to the voice-track player.
  void Tick();

  // Stores the cart and marks the incoming row (see PersistVoiceTrack); a take made here
  // becomes the recording. Throws, and then nothing is stored.
  void PersistVoiceTrack();
  // Once only: a running recording is discarded (ADiscard) or written to the take, the
  // preview output stops and its slots are emptied.
  void PrepareForClose(bool ADiscard);
  bool Closing() const { return FClosing; }
  // A take running, being written or not saved, or a saved voice track moved or reshaped
  // since: closing now would lose it.
  bool HasUnsavedWork() const;

  // Shape after every change of it; the view after a change of shape (AReset: frame anew).
  void NormalizeShape();
  void ReframeView(bool AReset);
  int VoiceTrackDurationSec();
  int VoiceTrackPlayDurationSec() const { return tarvo::VoiceTrackPlayDurationSec(FShape); }
  int EffectiveNextSongOffsetSec() const { return tarvo::EffectiveNextSongOffsetSec(FShape); }
  // Held within 0 and the outgoing item's playing length (a later start would never be
  // reached on air); also moves where the outgoing preview starts.
  void SetVoiceTrackStartSec(int ASec);

  // Texts of the window.
  QString OutgoingTitle() const;
  QString IncomingTitle() const;
  QString ActionCaption() const;
  QString CountdownText() const;
  QString ShapeSummary() const;
  // The stage's message; while the preview runs silent (the station is on air through the
  // only output it could use), followed by why.
  QString Status() const;
  bool CanSave() const;
  bool CanPlayVoiceTrack() const;

  // State the timeline reads and edits.
  TVoiceTrackShape &Shape() { return FShape; }
  const TVoiceTrackShape &Shape() const { return FShape; }
  TVoiceTrackStage Stage() const { return FStage; }
  const TScheduleCueInfo &Outgoing() const { return FOutgoing; }
  const TScheduleCueInfo &Incoming() const { return FIncoming; }
  const TScheduleItemDef &ScheduleItem() const { return FScheduleItem; }
  // The voice track's cart; for a new voice track the number it will probably get, until the
  // save takes the first number free at that moment.
  int VoiceTrackCartID() const { return FVoiceTrackCartID; }
  // The voice track's file, absolute and as the cart stores it.
  const QString &VoiceTrackAbsPath() const { return FVoiceTrackAbsPath; }
  const QString &VoiceTrackRelPath() const { return FVoiceTrackRelPath; }
  // The file of this session's take (it exists once a take has been stopped).
  const QString &TakePath() const { return FTakePath; }
  // What the voice-track player plays: the take when there is one, else the saved
  // recording; "" when there is neither.
  QString RecordingPath() const;
  int PreviewStartSec() const { return FPreviewStartSec; }
  bool PreviewAvailable() const { return FPreviewAvailable; }
  bool IncomingStarted() const { return FIncomingStarted; }
  int ViewStartSec = 0;
  int ViewSpanSec = 32;
  TPlayerContext &OutPlayer() { return *FOutPlayer; }
  TPlayerContext &VTPlayer() { return *FVTPlayer; }
  TPlayerContext &InPlayer() { return *FInPlayer; }
  TVoiceTrackRecorder &Recorder() { return *FRecorder; }
  // The drawn copy of a running capture (empty otherwise).
  void RefreshRecordedWaveform();
  const TSmallIntArray &RecordedSamples() const { return FRecordedSamples; }
  double RecordedSampleRate() const { return FRecordedSampleRate; }
  int RecordedChannels() const { return FRecordedChannels; }

  // The recording's rate (mono).
  static constexpr double TAKE_SAMPLE_RATE = 44100;
  // A move of the take's start beyond this (seconds) means the two streams' clocks do not
  // agree: the take is then placed by the position at the press.
  static constexpr double MAX_TAKE_SHIFT_SEC = 10;
  // Seconds of silence put before the take's first captured frame (negative: dropped).
  double TakeLeadSec() const { return FTake.LeadSec; }

private:
  // Places the running take once its first frame has come; AFinal (the take ends): with
  // what is known now, and the next-song point too.
  void PlaceTake(bool AFinal);
  // Ends the take through ARunner; FinishTake follows once the file is written.
  void EndTake(IBackgroundRunner &ARunner);
  void FinishTake(std::exception_ptr AFailure);
  // The shape and file of the row's voice-track cart as read (none: a new voice track).
  void LoadExistingVoiceTrack(const std::optional<TCartMetaDef> &ACart);
  bool VoiceTrackFileLoaded() const;
  void RemoveUnsavedTake();
  int ClampedStartSec(int ASec) const;
  // A second of the player's file (at normal speed) as one of its frames.
  static std::uint32_t FileSecondsToFrame(const TPlayerContext &APlayer, double AFileSec);

  std::unique_ptr<TPlayerContext> FOutPlayer;
  std::unique_ptr<TPlayerContext> FVTPlayer;
  std::unique_ptr<TPlayerContext> FInPlayer;
  std::unique_ptr<TVoiceTrackRecorder> FRecorder;
  std::unique_ptr<TPreviewAudioEngine> FPreviewEngine;
  // Where a take is closed and written (none: in place), and who hears that it was.
  std::unique_ptr<TBackgroundWork> FTakeWork;
  std::function<void(std::exception_ptr)> FOnTakeClosed;
  QString FPreviewSilentReason; // the preview runs silent, for this reason

  int FScheduleItemID = 0;
  TScheduleItemDef FScheduleItem;
  TScheduleCueInfo FOutgoing;
  TScheduleCueInfo FIncoming;
  int FVoiceTrackCartID = 0;
  bool FHadVoiceTrack = false; // the row already pointed at a voice-track cart
  QString FVoiceTrackAbsPath;
  QString FVoiceTrackRelPath;
  bool FHasSavedRecording = false; // the cart's file exists: the recording until a take
  QString FTakePath;
  bool FHasTake = false;           // a stopped take lies at FTakePath
  TVoiceTrackShape FShapeBeforeTake; // restored when a running take is thrown away
  // Where the running take lies (stream times are seconds on the sound library's clock).
  struct TTakePlacement {
    double PressHeardSec = 0;  // the second of the outgoing file heard at the press
    bool Held = false;         // StartSec is not that second's whole part (kept within the item)
    bool Timed = false;        // PressAt and HeardStartAt hold
    double PressAt = 0;        // the press (the last block mixed before it)
    double HeardStartAt = 0;   // when the outgoing item was heard at StartSec
    bool Placed = false;       // the capture's start has been moved
    double LeadSec = 0;        // by this much (silence before it; negative: dropped)
    bool ZeroKnown = false;    // ZeroAt holds
    double ZeroAt = 0;         // when the take's first sample was heard
    bool NextPending = false;  // the incoming item started; its point not yet placed
    std::uint64_t NextAfterBlock = 0; // preview blocks mixed before it was surely playing
    double NextFromFileSec = 0;       // where in its file it started
    double NextCaptureSec = 0;        // the capture's length then, without the lead
  } FTake;
  TVoiceTrackShape FShape;
  TVoiceTrackShape FSavedShape; // as the row and its voice-track cart hold it
  int FPreviewStartSec = 0;
  TVoiceTrackStage FStage = vtsReady;
  bool FPreviewAvailable = false;
  bool FIncomingStarted = false;
  bool FClosing = false;
  QString FStatus = MSG_VT_READY;
  TSmallIntArray FRecordedSamples;
  double FRecordedSampleRate = 0;
  int FRecordedChannels = 0;
};

} // namespace tarvo
