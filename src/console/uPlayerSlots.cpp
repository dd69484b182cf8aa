#include "uPlayerSlots.h"

#include "uAppPaths.h"
#include "uConsoleRoutines.h"
#include "uLogger.h"
#include "uPrompter.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"
#include "uWaveform.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

namespace {

const QString AREA_PLAYER = QStringLiteral("player");
const QString AREA_LIVE = QStringLiteral("live");
const QString ITEM_TYPE_VOICE_TRACK = QStringLiteral("voice_track");
// An empty slot shows its times as a loaded one does at zero.
const QString NO_TIME = SecToMMSS(0);

const char *TrueFalse(bool AValue) { return AValue ? "True" : "False"; }

int RoundToInt(double AValue)
{
  if (!std::isfinite(AValue))
    return 0;
  return static_cast<int>(std::clamp<std::int64_t>(RoundHalfEven(AValue), std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

QString SlotCaption(int APlayer) { return QStringLiteral("Player %1").arg(APlayer); }

QString IntroCaption(int ASeconds) { return QStringLiteral("Intro %1").arg(ASeconds); }

bool SetText(QString &ATarget, const QString &AValue)
{
  if (ATarget == AValue)
    return false;
  ATarget = AValue;
  return true;
}

// Where a slot stands on air: position, stop point and whether it ends only with its file.
struct TSlotPosition {
  double Pos = 0;      // seconds on air, fractional
  double Length = 0;   // the sound's on-air length
  int Stop = 0;
  bool WaitForFileEnd = false;
  // Where the slot ends on air: its stop point or the sound's end, less what it ends early.
  double End = 0;
  // The end is awaited from the position, not from the player reaching its sound's end.
  bool EndsByPosition = false;
};

TSlotPosition SlotPosition(const TPlayerSlot &ASlot, const TPlayerContext &ACtx)
{
  TSlotPosition p;
  p.Pos = ACtx.GetCurrentSeconds();
  p.Length = ACtx.GetDurationSeconds();
  p.Stop = ASlot.PlayerStopAtSec > 0 ? ASlot.PlayerStopAtSec : RoundToInt(p.Length);
  // A stop point within the last fraction of a second of the file is the file's end: the
  // player's own end is then awaited, so no tail is cut off by rounding.
  p.WaitForFileEnd = p.Length > 0 && p.Stop > 0 &&
                     (ASlot.PlayerEndMode == CART_END_MODE_PLAY_FULL ||
                      (p.Stop >= std::floor(p.Length) && p.Stop <= std::ceil(p.Length)));
  const bool toSoundEnd = p.WaitForFileEnd || p.Stop <= 0;
  p.End = (toSoundEnd ? p.Length : p.Stop) - ASlot.PlayerEndEarlySec;
  p.EndsByPosition = !toSoundEnd || ASlot.PlayerEndEarlySec > 0;
  return p;
}

// The on-air position the player reaches at output frame AFrame: its position now when that
// frame has been mixed, or when it does not play.
double PositionAtFrame(const TPlayerContext &ACtx, std::uint64_t AFrame)
{
  const std::uint64_t next = ACtx.NextOutputFrame();
  if (!ACtx.GetIsPlaying() || AFrame == TPlayerContext::NO_OUTPUT_FRAME || AFrame <= next)
    return ACtx.GetCurrentSeconds();
  const double ahead = static_cast<double>(AFrame - next) / TConsolePlayout::ON_AIR_SAMPLE_RATE;
  return std::min(ACtx.GetCurrentSeconds() + ahead, ACtx.GetDurationSeconds());
}

} // namespace

TPlayerSlots::TPlayerSlots(TConsolePlayout &APlayout, TCartReader AReader, IBackgroundRunner *ASoundReader,
                           IBackgroundRunner *ADatabase)
    : FPlayout(APlayout), FReadCart(AReader ? std::move(AReader) : TCartReader(TryGetCartMeta)),
      FSoundReader(ASoundReader != nullptr ? *ASoundReader : InPlaceRunner()),
      FDatabase(ADatabase != nullptr ? *ADatabase : InPlaceRunner())
{
  for (int p = 1; p <= SLOTS; ++p) {
    TPlayerSlot &slot = S(p);
    slot.InfoText = SlotCaption(p);
    slot.TimeText = NO_TIME;
    slot.LengthText = NO_TIME;
  }
}

void TPlayerSlots::SetLive(IPlayerSlotsLive *ALive) { FLive = ALive; }

void TPlayerSlots::SetView(IPlayerSlotsView *AView) { FView = AView; }

const TPlayerSlot &TPlayerSlots::Slot(int APlayer) const
{
  static const TPlayerSlot empty;
  return ValidSlot(APlayer) ? FSlots[static_cast<std::size_t>(APlayer - 1)] : empty;
}

TPlayerContext *TPlayerSlots::PlayerCtx(int APlayer) const { return FPlayout.PlayerCtx(APlayer); }

bool TPlayerSlots::IsSong(int APlayer) const { return SameTextAscii(Slot(APlayer).PlayerItemType, ITEM_TYPE_SONG); }

bool TPlayerSlots::SlotLoaded(int APlayer) const
{
  // A reset slot keeps its last sound in the player, but it holds no cart: it is empty. A
  // loading slot still has the sound before it, which is not its cart's.
  const TPlayerContext *ctx = PlayerCtx(APlayer);
  const TPlayerSlot &slot = Slot(APlayer);
  return ctx != nullptr && ctx->GetIsLoaded() && slot.PlayerCart != 0 && !slot.PlayerLoading;
}

bool TPlayerSlots::LiveModeOn() const { return FLive != nullptr && FLive->LiveModeOn(); }

void TPlayerSlots::SlotChanged(int APlayer)
{
  if (FView)
    FView->SlotChanged(APlayer);
}

void TPlayerSlots::WaveformChanged(int APlayer)
{
  if (FView)
    FView->WaveformChanged(APlayer);
}

// What one load reads away from the user-interface thread.
struct TPlayerSlots::TCartSoundJob {
  int CartNo = 0;
  bool CartFound = false;
  TCartMetaDef Cart;
  QString FileName;
  bool SoundRead = false;
  TWavPcm16 Sound;
  QString Reason; // why the sound could not be read
};

struct TPlayerSlots::TDeferredLoad {
  std::uint64_t Generation;
  TCartLoadRequest Request;
  std::shared_ptr<TCartSoundJob> Job;
};

void TPlayerSlots::LoadCartIntoPlayer(int APlayer, const TCartLoadRequest &ARequest)
{
  if (!ValidSlot(APlayer))
    return;
  const int cartNo = ARequest.CartNo;
  LogInfo(AREA_PLAYER, QString::asprintf("Loading cart %d into player %d. schedule_id=%d item_type=%s "
                                         "target_duration=%d playback_rate=%.4f loop=%s",
                                         cartNo, APlayer, ARequest.ScheduleID, qUtf8Printable(ARequest.ItemType),
                                         ARequest.TargetDurationSec, ARequest.PlaybackRate, TrueFalse(ARequest.Loop)));
  ResetPlayerSlot(APlayer);
  TPlayerSlot &slot = S(APlayer);
  // The slot holds the row from now on, so live mode does not ask for it again while its
  // sound is read.
  slot.PlayerCart = cartNo;
  slot.PlayerLoading = true;
  slot.PlayerScheduleID = ARequest.ScheduleID;
  slot.PlayerAttachedVoiceTrackCart = std::max(0, ARequest.VoiceTrackCartID);
  slot.PlayerVoiceTrackStartSec = std::max(0, ARequest.VoiceTrackStartSec);
  slot.PlayerVoiceTrackNextStartSec = std::max(0, ARequest.VoiceTrackNextStartSec);
  slot.PlayerAttachedVoiceTrackCartRow = ARequest.VoiceTrackCart;
  slot.PlayerItemType = TrimText(ARequest.ItemType);
  slot.PlayerScheduleStartTime = ARequest.StartTime;
  slot.PlayerLoopEnabled = ARequest.Loop;
  slot.PlayerPlaybackRate = ARequest.PlaybackRate > 0 ? ARequest.PlaybackRate : 1.0;
  slot.PlayerRequestedStopSec = ARequest.TargetDurationSec;
  slot.InfoText = SLOT_LOADING_TEXT;
  const std::uint64_t generation = ++slot.LoadGeneration;
  SlotChanged(APlayer);
  WaveformChanged(APlayer);

  auto job = std::make_shared<TCartSoundJob>();
  job->CartNo = cartNo;
  if (ARequest.Cart) {
    job->CartFound = true;
    job->Cart = *ARequest.Cart;
    ReadCartSound(APlayer, generation, ARequest, job);
    return;
  }
  FDatabase.Post(
      [job, reader = FReadCart, APlayer] {
        // Without a row (or when it cannot be read) the file named after the cart number still
        // plays, with no markers and no type of its own.
        try {
          job->CartFound = reader(job->CartNo, job->Cart);
        } catch (const std::exception &E) {
          LogException(AREA_PLAYER, QStringLiteral("Could not read cart %1 for player %2").arg(job->CartNo).arg(APlayer),
                       &E);
          job->CartFound = false;
        }
      },
      [this, APlayer, generation, ARequest, job] {
        if (LoadStillWanted(APlayer, generation))
          ReadCartSound(APlayer, generation, ARequest, job);
      });
}

bool TPlayerSlots::LoadStillWanted(int APlayer, std::uint64_t AGeneration) const
{
  const TPlayerSlot &slot = Slot(APlayer);
  return slot.PlayerLoading && slot.LoadGeneration == AGeneration;
}

void TPlayerSlots::ReadCartSound(int APlayer, std::uint64_t AGeneration, const TCartLoadRequest &ARequest,
                                 const std::shared_ptr<TCartSoundJob> &AJob)
{
  FSoundReader.Post(
      [job = AJob, readSound = ReadSound] {
        if (!job->CartFound) {
          job->Cart = TCartMetaDef();
          job->Cart.ItemType.clear();
          job->Cart.EndMode.clear();
        }
        const QString stored = TrimText(job->Cart.FilePath);
        job->FileName =
            ResolveAppMediaPath(stored.isEmpty() ? QStringLiteral("%1.wav").arg(job->CartNo) : stored);
        job->SoundRead = readSound(job->FileName, job->Sound, job->Reason) == wfrRead;
      },
      [this, APlayer, AGeneration, ARequest, job = AJob] {
        if (!LoadStillWanted(APlayer, AGeneration))
          return;
        if (InTail(APlayer)) {
          // Installed now, the sound would cut off the tail the mixer is still playing.
          FDeferredLoads[static_cast<std::size_t>(APlayer - 1)] =
              std::make_shared<TDeferredLoad>(TDeferredLoad{AGeneration, ARequest, job});
          return;
        }
        FinishLoad(APlayer, ARequest, *job);
      });
}

void TPlayerSlots::TakeDeferredLoads()
{
  for (int p = 1; p <= SLOTS; ++p) {
    std::shared_ptr<TDeferredLoad> &deferred = FDeferredLoads[static_cast<std::size_t>(p - 1)];
    if (!deferred || InTail(p))
      continue;
    const std::shared_ptr<TDeferredLoad> load = std::exchange(deferred, nullptr);
    if (LoadStillWanted(p, load->Generation))
      FinishLoad(p, load->Request, *load->Job);
  }
}

bool TPlayerSlots::InTail(int APlayer) const
{
  const TPlayerContext *ctx = PlayerCtx(APlayer);
  if (ctx == nullptr || Slot(APlayer).PlayerIsPlaying || !ctx->GetIsPlaying())
    return false;
  // A stop on a frame the mix has reached leaves nothing more to hear.
  const std::uint64_t stop = FHandOver.Active && FHandOver.Stops[static_cast<std::size_t>(APlayer - 1)]
                                 ? FHandOver.Latest
                                 : ctx->StopOutputFrame();
  return stop != TPlayerContext::NO_OUTPUT_FRAME && stop > ctx->NextOutputFrame();
}

std::uint64_t TPlayerSlots::NextOutputFrame() const
{
  // The players share their engine's count; any of them tells it.
  const TPlayerContext *ctx = PlayerCtx(1);
  return ctx != nullptr ? ctx->NextOutputFrame() : 0;
}

double TPlayerSlots::FrameNow() const
{
  double frame = 0;
  return FPlayout.EvenMixFrameNow(frame) ? frame : static_cast<double>(NextOutputFrame());
}

double TPlayerSlots::HeardFrameNow() const
{
  double frame = 0;
  return FPlayout.HeardFrameNow(frame) ? frame : FrameNow();
}

double TPlayerSlots::HeardDelaySec(int APlayer) const
{
  const TPlayerContext *ctx = PlayerCtx(APlayer);
  if (ctx == nullptr)
    return 0;
  const std::uint64_t from = ctx->HeardFromOutputFrame();
  const double next = static_cast<double>(from == TPlayerContext::NO_OUTPUT_FRAME ? ctx->NextOutputFrame() : from);
  return std::max(0.0, (next - HeardFrameNow()) / TConsolePlayout::ON_AIR_SAMPLE_RATE);
}

TDateTime TPlayerSlots::HeardFrom(int APlayer, const TDateTime &ANow) const
{
  return ANow.AddMSecs(std::llround(HeardDelaySec(APlayer) * 1000.0));
}

TDateTime TPlayerSlots::HeardNow(const TDateTime &ANow) const
{
  const double inSec = (static_cast<double>(CueFrame(scNow)) - HeardFrameNow()) / TConsolePlayout::ON_AIR_SAMPLE_RATE;
  return ANow.AddMSecs(std::llround(std::max(0.0, inSec) * 1000.0));
}

void TPlayerSlots::FailLoad(int APlayer, const TCartLoadRequest &ARequest, const QString &AFileName,
                            const QString &AReason)
{
  // The reader's reason (it names the file too) says what is wrong with it.
  const QString why = AReason.isEmpty() ? QString() : QStringLiteral(" ") + AReason;
  LogError(AREA_PLAYER, QString::asprintf("Failed to load cart %d into player %d from \"%s\".", ARequest.CartNo,
                                          APlayer, qUtf8Printable(AFileName)) +
                            why);
  if (FActiveSegueScheduleID > 0 && (APlayer == FActiveSegueVTPlayer || FActiveSegueVTPlayer == 0) &&
      SameTextAscii(ARequest.ItemType, ITEM_TYPE_VOICE_TRACK)) {
    // The segue stays marked as done, so it is not tried again: its row starts when the
    // playing song ends, without its voice track.
    LogWarn(AREA_LIVE, QString::asprintf("Voice track segue for schedule_id=%d skipped: voice track cart %d could not "
                                         "be loaded.",
                                         FActiveSegueScheduleID, ARequest.CartNo));
    FActiveSegueVTPlayer = 0;
  }
  ResetPlayerSlot(APlayer);
  if (!ARequest.Unattended) {
    QString text = QStringLiteral("Failed to load: ") + AFileName;
    if (!AReason.isEmpty())
      text += QStringLiteral("\n") + AReason;
    Prompter().ShowMessage(text);
    return;
  }
  if (FLive != nullptr)
    FLive->HandleLiveLoadFailed(APlayer, ARequest, AReason);
}

void TPlayerSlots::FinishLoad(int APlayer, const TCartLoadRequest &ARequest, TCartSoundJob &AJob)
{
  TPlayerContext *ctx = PlayerCtx(APlayer);
  if (ctx == nullptr || !AJob.SoundRead) {
    FailLoad(APlayer, ARequest, AJob.FileName, AJob.Reason);
    return;
  }
  const TCartMetaDef &cart = AJob.Cart;
  TPlayerSlot &slot = S(APlayer);
  ctx->InstallSound(std::move(AJob.Sound), AJob.FileName);
  // Markers are scaled by the rate the player really uses, so stop points and the player's
  // position always share one time scale. The slot's rate: a re-timing may have changed the
  // request's while the sound was read.
  ctx->SetPlaybackRate(slot.PlayerPlaybackRate);
  ctx->SetOutputGain(1.0);

  slot.PlayerLoading = false;
  ++slot.LoadGeneration; // a new sound: a painter's picture of the old one is stale
  slot.InfoText = AJob.CartFound ? cart.Title : SlotCaption(APlayer);
  slot.ArtistText = AJob.CartFound ? cart.Artist : QString();
  slot.TimeText = NO_TIME;
  if (slot.PlayerItemType.isEmpty())
    slot.PlayerItemType = cart.ItemType;

  slot.PlayerMarkers = CartMarkersOf(cart);
  slot.PlayerSlowestRate = IsSong(APlayer) && cart.AllowTimeStretch
                               ? 100.0 / (100.0 + std::max(cart.MaxStretchPct, 0))
                               : 0.0;
  PlanSlot(APlayer);

  LogInfo(AREA_PLAYER,
          QString::asprintf("Loaded cart %d into player %d from \"%s\". title=\"%s\" artist=\"%s\" type=%s stop_at=%d "
                            "start_offset=%d intro=%d-%d fade=%d-%d",
                            ARequest.CartNo, APlayer, qUtf8Printable(AJob.FileName), qUtf8Printable(cart.Title),
                            qUtf8Printable(cart.Artist), qUtf8Printable(slot.PlayerItemType), slot.PlayerStopAtSec,
                            slot.PlayerStartOffsetSec, slot.PlayerIntroStartSec, slot.PlayerIntroEndSec,
                            slot.PlayerFadeStartSec, slot.PlayerFadeEndSec));
  const int pending = FPendingStart[static_cast<std::size_t>(APlayer - 1)];
  FPendingStart[static_cast<std::size_t>(APlayer - 1)] = NO_PENDING_START;
  slot.PlayerIsPlaying = false;
  SlotChanged(APlayer);
  WaveformChanged(APlayer);
  if (pending == PENDING_PLAY_CLICK)
    PlayerPlayClick(APlayer);
  else if (pending == PENDING_SEGUE_POINT)
    StartSlot(APlayer, 0, scSeguePoint);
  else if (pending == PENDING_SEGUE_NEXT_ROW)
    StartSlot(APlayer, 0, scSegueNextRow);
  else if (pending == PENDING_ON_THE_LOG)
    StartSlot(APlayer, 0, scOnTheLog);
  else if (pending != NO_PENDING_START)
    StartPlayerAtOffset(APlayer, FPendingOffsetSec[static_cast<std::size_t>(APlayer - 1)]);
  // A row kept to the log while its sound was read is kept to it from its real start (a start
  // on the log keeps itself to it as it starts).
  if (pending != PENDING_PLAY_CLICK && pending != PENDING_ON_THE_LOG)
    KeepToTheLogsSecond(APlayer);
  // What a hand-over left playing for this sound stops where it is heard from.
  if (APlayer == FAwaitedLoadSlot)
    StopAwaitingPlayers(ctx->GetIsPlaying() ? ctx->HeardFromOutputFrame() : NextOutputFrame());
}

void TPlayerSlots::PlanSlot(int APlayer)
{
  TPlayerContext *ctx = PlayerCtx(APlayer);
  TPlayerSlot &slot = S(APlayer);
  TCartPlayRequest planRequest;
  planRequest.ItemType = slot.PlayerItemType;
  planRequest.Markers = slot.PlayerMarkers;
  planRequest.PlaybackRate = ctx->PlaybackRate();
  planRequest.TargetStopSec = slot.PlayerRequestedStopSec;
  planRequest.SoundLengthSec = ctx->GetDurationSeconds();
  const TCartPlayPlan plan = PlanCartPlay(planRequest);
  slot.PlayerEndMode = plan.EndMode;
  slot.PlayerStopAtSec = plan.StopAtSec;
  slot.PlayerStartOffsetSec = plan.StartOffsetSec;
  slot.PlayerIntroStartSec = plan.IntroStartSec;
  slot.PlayerIntroEndSec = plan.IntroEndSec;
  slot.PlayerIntroHandled = plan.IntroHandled;
  slot.PlayerFadeInEndSec = plan.FadeInEndSec;
  slot.PlayerFadeStartSec = plan.FadeStartSec;
  slot.PlayerFadeEndSec = plan.FadeEndSec;
  ApplyFades(APlayer);
  slot.PlayerTargetDurationSec = plan.TargetDurationSec;
  slot.LengthText = SecToMMSS(slot.PlayerTargetDurationSec);
  slot.IntroText.clear();
  if (slot.PlayerLoopEnabled)
    SetSlotLoop(APlayer, plan.EndFileSec);
}

void TPlayerSlots::RetimeHeldRow(int APlayer, double ARate, int ATargetStopSec, const TDateTime &AStart)
{
  if (!ValidSlot(APlayer))
    return;
  TPlayerSlot &slot = S(APlayer);
  if (slot.PlayerCart == 0 || slot.PlayerIsPlaying)
    return;
  slot.PlayerPlaybackRate = ARate > 0 ? ARate : 1.0;
  slot.PlayerRequestedStopSec = ATargetStopSec;
  slot.PlayerScheduleStartTime = AStart;
  if (!SlotLoaded(APlayer))
    return; // the load on its way takes them
  PlayerCtx(APlayer)->SetPlaybackRate(slot.PlayerPlaybackRate);
  PlanSlot(APlayer);
  LogInfo(AREA_PLAYER, QString::asprintf("Player %d holds cart %d re-timed. schedule_id=%d playback_rate=%.4f "
                                         "stop_at=%d target_len=%d",
                                         APlayer, slot.PlayerCart, slot.PlayerScheduleID, slot.PlayerPlaybackRate,
                                         slot.PlayerStopAtSec, slot.PlayerTargetDurationSec));
  SlotChanged(APlayer);
  WaveformChanged(APlayer);
}

std::uint32_t TPlayerSlots::OnAirSecondsToFrame(const TPlayerContext &ACtx, double AOnAirSec)
{
  const double onAirLength = ACtx.GetDurationSeconds();
  const std::uint32_t frames = ACtx.FramesTotal();
  if (onAirLength <= 0 || frames == 0)
    return 0;
  const double frame = RoundHalfEven(static_cast<double>(frames) * AOnAirSec / onAirLength);
  return static_cast<std::uint32_t>(std::clamp(frame, 0.0, static_cast<double>(frames)));
}

void TPlayerSlots::SetSlotLoop(int APlayer, double AEndFileSec)
{
  TPlayerContext *ctx = PlayerCtx(APlayer);
  if (ctx == nullptr)
    return;
  // The exact marker, not the whole second the stop point is rounded to: a loop that ran on
  // past it would play what the cart cuts off.
  const double end = AEndFileSec > 0 ? RoundHalfEven(AEndFileSec * ctx->SampleRate()) : 0.0;
  ctx->SetLoop(OnAirSecondsToFrame(*ctx, Slot(APlayer).PlayerStartOffsetSec),
               static_cast<std::uint32_t>(std::clamp(end, 0.0, static_cast<double>(ctx->FramesTotal()))));
}

void TPlayerSlots::StartPlayerAtOffset(int APlayer, double AOffsetSec) { StartSlot(APlayer, AOffsetSec, scNow); }

void TPlayerSlots::StartPlayerOnTheLog(int APlayer, const TDateTime &ARowStart, const TDateTime &AFirstAired)
{
  if (!ValidSlot(APlayer))
    return;
  S(APlayer).PlayerJoinRowStart = ARowStart;
  S(APlayer).PlayerJoinFirstAired = AFirstAired;
  StartSlot(APlayer, 0, scOnTheLog);
}

double TPlayerSlots::LogPositionSec(const TDateTime &ARowStart, std::uint64_t AFrame) const
{
  // The clock's now is heard at HeardFrameNow; the frame is heard as much later as it lies
  // ahead of that.
  const double ahead = (static_cast<double>(AFrame) - HeardFrameNow()) / TConsolePlayout::ON_AIR_SAMPLE_RATE;
  return std::max(0.0, ARowStart.MSecsTo(Now()) / 1000.0 + std::max(0.0, ahead));
}

std::uint64_t TPlayerSlots::CueFrame(TStartCue ACue) const
{
  if (ACue == scSegueNextRow) {
    // Its next-start seconds after the voice track's trim-in, on the voice track's frames.
    const int vtPlayer = FActiveSegueVTPlayer;
    if (!ValidSlot(vtPlayer) || !SlotLoaded(vtPlayer))
      return TPlayerContext::NO_OUTPUT_FRAME;
    const TPlayerContext *vt = PlayerCtx(vtPlayer);
    return vt->OutputFrameAtSourceFrame(
        OnAirSecondsToFrame(*vt, Slot(vtPlayer).PlayerStartOffsetSec + FActiveSegueNextStartSec));
  }
  // Now is this moment's frame, which the mix may have run ahead of by a burst: a start is never
  // placed on a frame already mixed.
  const auto now = [this]() -> std::uint64_t {
    if (FHandOver.Active)
      return FHandOver.Frame;
    const auto evenNow = static_cast<std::uint64_t>(std::max(0.0, std::ceil(FrameNow())));
    return std::max(NextOutputFrame(), evenNow);
  };
  if (ACue == scSeguePoint) {
    // The frame at which the song's file reaches the point, at any rate; a song that no longer
    // plays will not reach the point, and the voice track is heard at once.
    const TPlayerContext *song = PlayerCtx(FActiveSegueSongPlayer);
    if (song == nullptr || !song->GetIsPlaying() || !Slot(FActiveSegueSongPlayer).PlayerIsPlaying)
      return now();
    const std::uint64_t at = song->OutputFrameAtSourceFrame(FActiveSegueAtFileSec * song->SampleRate());
    return at == TPlayerContext::NO_OUTPUT_FRAME ? now() : at;
  }
  return now();
}

double TPlayerSlots::SecondsUntil(TStartCue ACue) const
{
  const std::uint64_t at = CueFrame(ACue);
  if (at == TPlayerContext::NO_OUTPUT_FRAME)
    return std::numeric_limits<double>::infinity();
  return (static_cast<double>(at) - static_cast<double>(NextOutputFrame())) / TConsolePlayout::ON_AIR_SAMPLE_RATE;
}

void TPlayerSlots::StartSlot(int APlayer, double AOffsetSec, TStartCue ACue)
{
  if (!ValidSlot(APlayer))
    return;
  TPlayerSlot &slot = S(APlayer);
  if (slot.PlayerLoading) {
    // On air as far as live mode is concerned: it starts as soon as its sound is there.
    if (FHandOver.Active)
      FHandOver.AwaitsLoad = APlayer;
    const auto index = static_cast<std::size_t>(APlayer - 1);
    FPendingStart[index] = ACue == scSeguePoint     ? PENDING_SEGUE_POINT
                           : ACue == scSegueNextRow ? PENDING_SEGUE_NEXT_ROW
                           : ACue == scOnTheLog     ? PENDING_ON_THE_LOG
                                                    : PENDING_AT_OFFSET;
    FPendingOffsetSec[index] = std::max(0.0, AOffsetSec);
    slot.PlayerIsPlaying = true;
    const QString where = ACue == scOnTheLog ? QStringLiteral(" on_the_log")
                                             : QString::asprintf(" requested_offset=%.3f", AOffsetSec);
    LogInfo(AREA_PLAYER, QString::asprintf("Player %d starts once cart %d has loaded. schedule_id=%d",
                                           APlayer, slot.PlayerCart, slot.PlayerScheduleID) +
                             where);
    SlotChanged(APlayer);
    return;
  }
  if (!SlotLoaded(APlayer)) {
    LogWarn(AREA_PLAYER, QString::asprintf("Start requested for unloaded player %d.", APlayer));
    return;
  }
  TPlayerContext *ctx = PlayerCtx(APlayer);

  // A start is heard from the output frame at which it is due (a segue's point, a hand-over's
  // frame): counted in the output's frames by the mixer, not by the timer. A cue that cannot be
  // placed yet waits no longer than a segue's lead.
  const std::uint64_t next = NextOutputFrame();
  const auto longest = next + static_cast<std::uint64_t>((SEGUE_LEAD_SEC + 1.0) * TConsolePlayout::ON_AIR_SAMPLE_RATE);
  const std::uint64_t startFrame = std::min(CueFrame(ACue), longest);

  // On-air seconds from the start offset; a start on the log from where the log is when that
  // frame is heard.
  const bool onTheLog = ACue == scOnTheLog;
  double requested = std::max(0.0, onTheLog ? LogPositionSec(slot.PlayerJoinRowStart, startFrame) : AOffsetSec);
  if (slot.PlayerTargetDurationSec > 0)
    requested = std::min(requested, double(slot.PlayerTargetDurationSec));
  double actual = slot.PlayerStartOffsetSec + requested;

  const double onAirLength = ctx->GetDurationSeconds();
  const int stop = slot.PlayerStopAtSec >= 1 ? slot.PlayerStopAtSec : RoundToInt(onAirLength);
  if (stop > 0 && actual > stop)
    actual = stop;
  if (onAirLength > 0 && ctx->FramesTotal() > 0)
    ctx->SeekToFrame(OnAirSecondsToFrame(*ctx, actual));
  // What airs from here is counted from here.
  slot.PlayerAiredFromPos = ctx->GetCurrentSeconds();
  slot.PlayerAiredSec = 0;
  slot.PlayerBehindSec = 0;
  if (onTheLog) {
    // The log has this position on air when the start frame is heard: the slot keeps to it.
    const double joined = slot.PlayerAiredFromPos - slot.PlayerStartOffsetSec;
    slot.PlayerLogStart = slot.PlayerJoinRowStart.AddMSecs(std::llround(joined * 1000.0));
    if (!slot.PlayerJoinFirstAired.IsZero()) {
      // Resumed: what aired is counted from its first airing, the time the air was down included.
      slot.PlayerAiredStart = slot.PlayerJoinFirstAired;
      slot.PlayerAiredFromPos =
          slot.PlayerStartOffsetSec + std::max(0.0, slot.PlayerJoinRowStart.MSecsTo(slot.PlayerJoinFirstAired) / 1000.0);
    } else {
      slot.PlayerAiredStart = TDateTime::FromMSecs(RoundHalfEven(slot.PlayerLogStart.MSecs() / 1000.0) * 1000);
    }
    slot.PlayerJoinRowStart = TDateTime();
    slot.PlayerJoinFirstAired = TDateTime();
  }

  const bool song = IsSong(APlayer);
  const int at = static_cast<int>(std::floor(actual));
  slot.PlayerIntroHandled = !song || slot.PlayerIntroStartSec >= slot.PlayerIntroEndSec || at >= slot.PlayerIntroEndSec;
  const int introLeft = slot.PlayerIntroEndSec - at;
  slot.IntroText = (song && introLeft >= 1 && !slot.PlayerIntroHandled) ? IntroCaption(introLeft) : QString();

  ctx->StartAtOutputFrame(startFrame);
  if (FHandOver.Active) {
    FHandOver.Latest = std::max(FHandOver.Latest, ctx->HeardFromOutputFrame());
    FHandOver.Stops[static_cast<std::size_t>(APlayer - 1)] = false; // started again by the hand-over itself
  }
  slot.PlayerIsPlaying = true;
  // When its first frame is heard: where it was placed, through the device's buffer.
  const double heardInSec = HeardDelaySec(APlayer);
  const QString heardIn = heardInSec >= 0.0005 ? QString::asprintf(" heard_in=%.3f", heardInSec) : QString();
  LogInfo(AREA_PLAYER, QString::asprintf("Started player %d. cart=%d schedule_id=%d type=%s requested_offset=%.3f "
                                         "actual_offset=%.3f stop_at=%d target_len=%d",
                                         APlayer, slot.PlayerCart, slot.PlayerScheduleID,
                                         qUtf8Printable(slot.PlayerItemType), requested, actual, stop,
                                         slot.PlayerTargetDurationSec) +
                           heardIn);
  if (onTheLog)
    KeepToTheLogsSecond(APlayer);
  SlotChanged(APlayer);
  WaveformChanged(APlayer);
}

void TPlayerSlots::ResetPlayerSlot(int APlayer)
{
  if (!ValidSlot(APlayer))
    return;
  TPlayerContext *ctx = PlayerCtx(APlayer);
  TPlayerSlot &slot = S(APlayer);
  if (ctx != nullptr && !slot.PlayerAiredStart.IsZero())
    EndRowOnAir(APlayer, reTakenOff,
                PositionAtFrame(*ctx, FHandOver.Active ? FHandOver.Frame : TPlayerContext::NO_OUTPUT_FRAME));
  if (slot.PlayerCart != 0 || slot.PlayerScheduleID != 0 || slot.PlayerIsPlaying)
    LogInfo(AREA_PLAYER, QString::asprintf("Reset player %d. cart=%d schedule_id=%d type=%s was_playing=%s position=%.3f",
                                           APlayer, slot.PlayerCart, slot.PlayerScheduleID,
                                           qUtf8Printable(slot.PlayerItemType), TrueFalse(slot.PlayerIsPlaying),
                                           ctx != nullptr ? ctx->GetCurrentSeconds() : 0.0));
  if (FHandOver.Active && ctx != nullptr && ctx->GetIsPlaying()) {
    // Stopped on the hand-over's frame, once everything it starts is placed.
    FHandOver.Stops[static_cast<std::size_t>(APlayer - 1)] = true;
  } else if (ctx != nullptr && !InTail(APlayer)) {
    ctx->Stop();
    ctx->SetOutputGain(1.0);
    ctx->SetFades({});
  }
  // A load on its way is dropped when it arrives: the slot no longer waits for it, and neither
  // does what a hand-over left playing for it.
  if (APlayer == FAwaitedLoadSlot)
    StopAwaitingPlayers(NextOutputFrame());
  const std::uint64_t generation = slot.LoadGeneration;
  slot = TPlayerSlot();
  slot.LoadGeneration = generation;
  FPendingStart[static_cast<std::size_t>(APlayer - 1)] = NO_PENDING_START;
  slot.InfoText = SlotCaption(APlayer);
  slot.TimeText = NO_TIME;
  slot.LengthText = NO_TIME;
  SlotChanged(APlayer);
  WaveformChanged(APlayer);
  if (APlayer == FActiveSegueVTPlayer || APlayer == FActiveSegueNextPlayer)
    ClearActiveVoiceTrackState(0);
}

int TPlayerSlots::FindFirstFreePlayer(std::initializer_list<int> AExcluded) const
{
  for (int p = 1; p <= SLOTS; ++p) {
    if (std::find(AExcluded.begin(), AExcluded.end(), p) != AExcluded.end())
      continue;
    const TPlayerSlot &slot = Slot(p);
    if (slot.PlayerIsPlaying)
      continue;
    if (slot.PlayerCart != 0 && (slot.PlayerScheduleID > 0 || slot.PlayerLoopEnabled))
      continue;
    return p;
  }
  return 0;
}

void TPlayerSlots::ClearActiveVoiceTrackState(int AIfScheduleID)
{
  if (AIfScheduleID > 0 && AIfScheduleID != FActiveSegueScheduleID)
    return;
  FActiveSegueScheduleID = 0;
  FActiveSegueVTPlayer = 0;
  FActiveSegueNextPlayer = 0;
  FActiveSegueNextStartSec = 0;
  FActiveSegueNextStarted = false;
  FActiveSegueSongPlayer = 0;
  FActiveSegueAtFileSec = 0;
}

void TPlayerSlots::MaybeTriggerVoiceTrackSegue(int APlayer)
{
  if (!ValidSlot(APlayer) || !LiveModeOn() || !Slot(APlayer).PlayerIsPlaying || !IsSong(APlayer))
    return;
  // The row to lead into: the earliest prepared song with a voice track that starts inside
  // the playing song.
  int next = 0;
  for (int p = 1; p <= SLOTS; ++p) {
    if (p == APlayer)
      continue;
    const TPlayerSlot &slot = Slot(p);
    if (slot.PlayerIsPlaying || slot.PlayerScheduleID <= 0 || !IsSong(p) || slot.PlayerAttachedVoiceTrackCart <= 0 ||
        slot.PlayerVoiceTrackStartSec <= 0)
      continue;
    if (next == 0 || slot.PlayerScheduleStartTime < Slot(next).PlayerScheduleStartTime)
      next = p;
  }
  if (next == 0 || Slot(next).PlayerScheduleID == FActiveSegueScheduleID)
    return;
  // The point is a second of the song's file at normal speed: at any rate the song reaches it
  // when its file position does, (point - position) / rate seconds from now on air.
  const TPlayerContext *ctx = PlayerCtx(APlayer);
  if (ctx == nullptr ||
      (Slot(next).PlayerVoiceTrackStartSec - ctx->GetFileSeconds()) / ctx->PlaybackRate() > SEGUE_LEAD_SEC)
    return;

  const int vtPlayer = FindFirstFreePlayer({APlayer, next});
  const TPlayerSlot nextRow = Slot(next);
  if (vtPlayer == 0) {
    LogWarn(AREA_LIVE, QString::asprintf("Voice track segue wanted for schedule_id=%d but no free player was available.",
                                         nextRow.PlayerScheduleID));
    return;
  }
  TCartLoadRequest voiceTrack;
  voiceTrack.CartNo = nextRow.PlayerAttachedVoiceTrackCart;
  voiceTrack.ItemType = ITEM_TYPE_VOICE_TRACK;
  voiceTrack.StartTime = nextRow.PlayerScheduleStartTime;
  voiceTrack.Unattended = true;
  if (nextRow.PlayerAttachedVoiceTrackCartRow && nextRow.PlayerAttachedVoiceTrackCartRow->ID == voiceTrack.CartNo)
    voiceTrack.Cart = nextRow.PlayerAttachedVoiceTrackCartRow;
  // The segue counts as running from here on, so it is not tried again whatever the load
  // gives; the voice-track slot joins it once its load is under way.
  FActiveSegueScheduleID = nextRow.PlayerScheduleID;
  FActiveSegueVTPlayer = 0;
  FActiveSegueNextPlayer = next;
  FActiveSegueNextStartSec = nextRow.PlayerVoiceTrackNextStartSec;
  FActiveSegueNextStarted = false;
  FActiveSegueSongPlayer = APlayer;
  FActiveSegueAtFileSec = nextRow.PlayerVoiceTrackStartSec;
  LoadCartIntoPlayer(vtPlayer, voiceTrack);
  if (Slot(vtPlayer).PlayerCart != voiceTrack.CartNo)
    return; // it could not be loaded: the row starts when the playing song ends
  FActiveSegueVTPlayer = vtPlayer;
  StartSlot(vtPlayer, 0, scSeguePoint);
  LogInfo(AREA_LIVE, QString::asprintf("Voice track segue started. current_player=%d vt_player=%d next_player=%d "
                                       "vt_cart=%d next_schedule_id=%d next_start_sec=%d",
                                       APlayer, vtPlayer, next, nextRow.PlayerAttachedVoiceTrackCart,
                                       nextRow.PlayerScheduleID, nextRow.PlayerVoiceTrackNextStartSec));
  if (SecondsUntil(scSegueNextRow) <= FTickIntervalSec)
    StartSegueNextRow();
}

bool TPlayerSlots::SegueHoldsRow(int AScheduleID) const
{
  return AScheduleID > 0 && FActiveSegueScheduleID == AScheduleID && !FActiveSegueNextStarted &&
         ValidSlot(FActiveSegueVTPlayer) && Slot(FActiveSegueVTPlayer).PlayerIsPlaying;
}

void TPlayerSlots::StartSegueNextRow()
{
  const int next = FActiveSegueNextPlayer;
  FActiveSegueNextStarted = true;
  // Started by hand during the voice track's lead-in: it plays on where it stands.
  if (Slot(next).PlayerIsPlaying)
    return;
  StartSlot(next, 0, scSegueNextRow);
  if (FLive != nullptr)
    FLive->HandleLiveSegueStart(next);
}

void TPlayerSlots::HandleLiveIntroEnd(int APlayer)
{
  if (!ValidSlot(APlayer))
    return;
  TPlayerSlot &slot = S(APlayer);
  slot.PlayerIntroHandled = true;
  if (SetText(slot.IntroText, QString()))
    SlotChanged(APlayer);
}

void TPlayerSlots::SetPlayerScheduleStartTime(int APlayer, const TDateTime &AStart)
{
  if (ValidSlot(APlayer))
    S(APlayer).PlayerScheduleStartTime = AStart;
}

void TPlayerSlots::FadeOutWithin(int APlayer, double AInSec, double ASlackSec)
{
  if (!ValidSlot(APlayer) || !SlotLoaded(APlayer))
    return;
  TPlayerSlot &slot = S(APlayer);
  TPlayerContext *ctx = PlayerCtx(APlayer);
  if (!slot.PlayerIsPlaying || ctx->Looping())
    return;
  const TSlotPosition at = SlotPosition(slot, *ctx);
  // The position mixed next is heard that much later (a start placed ahead, the device buffer).
  const double heardDelaySec = HeardDelaySec(APlayer);
  AInSec -= heardDelaySec;
  // The stop point is a whole second; the slot ends early by the part of it past the due time.
  const double endAt = std::max(double(slot.PlayerStartOffsetSec + 1), at.Pos + std::max(0.0, AInSec));
  const int stop = static_cast<int>(std::ceil(endAt - 1e-6));
  if (endAt >= at.End - 0.5 - std::max(0.0, ASlackSec))
    return; // it ends by then on its own, or near enough
  // The cart's own fade-out when it has one, else a short one, ending at the new stop.
  const int fade = HasFadeOut(slot) ? slot.PlayerFadeEndSec - slot.PlayerFadeStartSec : FADE_OUT_FOR_DUE_ROW_SEC;
  slot.PlayerEndMode = CART_END_MODE_FADE;
  slot.PlayerStopAtSec = stop;
  slot.PlayerFadeEndSec = stop;
  slot.PlayerFadeStartSec = std::max(slot.PlayerStartOffsetSec, stop - fade);
  slot.PlayerTargetDurationSec = stop - slot.PlayerStartOffsetSec;
  slot.PlayerEndEarlySec = stop - endAt;
  slot.PlayerLogEnd = Now()
                          .AddMSecs(std::llround(heardDelaySec * 1000.0))
                          .AddMSecs(std::llround(std::max(0.0, endAt - at.Pos) * 1000.0));
  LogInfo(AREA_PLAYER, QString::asprintf("Player %d fades out to stop at %d for the row due after it. cart=%d "
                                         "schedule_id=%d fade=%d-%d end_early=%.3f",
                                         APlayer, stop, slot.PlayerCart, slot.PlayerScheduleID,
                                         slot.PlayerFadeStartSec, slot.PlayerFadeEndSec, slot.PlayerEndEarlySec));
  ApplyFades(APlayer);
  SlotChanged(APlayer);
}

void TPlayerSlots::EndOnTheLogsSecond(int APlayer, const TDateTime &ALogStart)
{
  if (!ValidSlot(APlayer))
    return;
  S(APlayer).PlayerLogStart = ALogStart;
  S(APlayer).PlayerAiredStart = ALogStart;
  if (SlotLoaded(APlayer))
    KeepToTheLogsSecond(APlayer);
}

void TPlayerSlots::KeepToTheLogsSecond(int APlayer)
{
  TPlayerSlot &slot = S(APlayer);
  TPlayerContext *ctx = PlayerCtx(APlayer);
  if (slot.PlayerLogStart.IsZero() || !slot.PlayerIsPlaying || ctx == nullptr || ctx->Looping())
    return;
  // The position mixed next is heard that much later (a start placed ahead, the device buffer).
  const TDateTime now = Now();
  const double delay = HeardDelaySec(APlayer);
  double late = slot.PlayerLogStart.MSecsTo(now) / 1000.0 + delay;
  slot.PlayerEndEarlySec = 0;
  if (late < 0)
    late += SlowToEndLater(APlayer, -late);
  const TSlotPosition at = SlotPosition(slot, *ctx);
  // Late, it ends early, never before the position; early, it plays on only where its sound
  // goes on past its stop point.
  const double early = late >= 0 ? std::min(late, std::max(0.0, at.End - at.Pos))
                                 : (at.EndsByPosition && at.Length + late >= at.End ? late : 0.0);
  slot.PlayerEndEarlySec = early;
  slot.PlayerLogEnd = now.AddMSecs(std::llround((delay + std::max(0.0, at.End - early - at.Pos)) * 1000.0));
  ApplyFades(APlayer);
  if (std::abs(early) >= 0.001)
    LogInfo(AREA_PLAYER, QString::asprintf("Player %d ends %.3f s %s its stop point, on the log's second. cart=%d "
                                           "schedule_id=%d",
                                           APlayer, std::abs(early), early > 0 ? "before" : "after", slot.PlayerCart,
                                           slot.PlayerScheduleID));
}

double TPlayerSlots::SlowToEndLater(int APlayer, double ALaterSec)
{
  TPlayerSlot &slot = S(APlayer);
  TPlayerContext *ctx = PlayerCtx(APlayer);
  const TSlotPosition at = SlotPosition(slot, *ctx);
  // Only a song that ends with its sound: one whose sound goes on plays on past its stop point.
  const double left = at.End - at.Pos;
  const double rate = ctx->PlaybackRate();
  if (at.EndsByPosition || slot.PlayerSlowestRate <= 0 || left <= 0)
    return 0;
  const double slower = std::max(rate * left / (left + ALaterSec), slot.PlayerSlowestRate);
  if (slower >= rate - 1e-6)
    return 0;
  // The sound keeps its place in the file; its on-air seconds (and the plan's) grow by the ratio.
  ctx->SetPlaybackRate(slower);
  slot.PlayerPlaybackRate = slower;
  slot.PlayerAiredFromPos *= rate / slower;
  PlanSlot(APlayer);
  const double longer = left * (rate / slower - 1);
  LogInfo(AREA_PLAYER, QString::asprintf("Player %d plays %.3f s longer (rate %.4f) to end on the log's second. cart=%d "
                                         "schedule_id=%d",
                                         APlayer, longer, slower, slot.PlayerCart, slot.PlayerScheduleID));
  SlotChanged(APlayer);
  return longer;
}

void TPlayerSlots::FadeOutByTheClock(int APlayer, double APos, double AEnd)
{
  TPlayerSlot &slot = S(APlayer);
  if (slot.PlayerLogEnd.IsZero() || !slot.PlayerIsPlaying || !HasFadeOut(slot))
    return;
  // Only before the fade starts: moved while it runs, the fade would step.
  if (APos >= slot.PlayerFadeStartSec - slot.PlayerEndEarlySec)
    return;
  // Where the sound will be when the clock ends the row, if it goes on at the clock's pace: what
  // is mixed next is heard a moment later.
  const double endsAt =
      APos + std::max(0.0, Now().MSecsTo(slot.PlayerLogEnd) / 1000.0 - HeardDelaySec(APlayer));
  const double behind = AEnd - endsAt;
  if (behind < OUTPUT_BEHIND_SEC)
    return;
  slot.PlayerEndEarlySec += behind;
  slot.PlayerBehindSec += behind;
  ApplyFades(APlayer);
  LogInfo(AREA_PLAYER, QString::asprintf("Player %d fades out %.3f s earlier: its output is behind the clock. cart=%d "
                                         "schedule_id=%d",
                                         APlayer, behind, slot.PlayerCart, slot.PlayerScheduleID));
}

void TPlayerSlots::LetGoOfTheLog(int APlayer)
{
  TPlayerSlot &slot = S(APlayer);
  if (slot.PlayerLogStart.IsZero() && slot.PlayerLogEnd.IsZero() && slot.PlayerEndEarlySec == 0)
    return;
  slot.PlayerEndEarlySec = 0;
  slot.PlayerLogStart = TDateTime();
  slot.PlayerLogEnd = TDateTime();
  ApplyFades(APlayer);
}

bool TPlayerSlots::HasFadeOut(const TPlayerSlot &ASlot)
{
  return ASlot.PlayerEndMode == CART_END_MODE_FADE && ASlot.PlayerFadeEndSec > ASlot.PlayerFadeStartSec;
}

void TPlayerSlots::ApplyFades(int APlayer)
{
  TPlayerContext *ctx = PlayerCtx(APlayer);
  if (ctx == nullptr)
    return;
  const TPlayerSlot &slot = Slot(APlayer);
  // A second of the slot is on air: second s is frame s x rate x file rate of the sound.
  const double framesPerSec = ctx->PlaybackRate() * ctx->SampleRate();
  TPlayerFades fades;
  fades.FadeIn = slot.PlayerFadeInEndSec > slot.PlayerStartOffsetSec;
  fades.InFrom = slot.PlayerStartOffsetSec * framesPerSec;
  fades.InTo = slot.PlayerFadeInEndSec * framesPerSec;
  fades.FadeOut = HasFadeOut(slot);
  // A slot that ends early fades out as much earlier.
  fades.OutFrom = (slot.PlayerFadeStartSec - slot.PlayerEndEarlySec) * framesPerSec;
  fades.OutTo = (slot.PlayerFadeEndSec - slot.PlayerEndEarlySec) * framesPerSec;
  ctx->SetFades(fades);
}

TPlaybackTickOutcome TPlayerSlots::PlaybackTimerTick(bool AModalOpen)
{
  ++FUiTick;
  TakeDeferredLoads();
  TPlaybackTickOutcome outcome;
  outcome.IntervalMs = AModalOpen ? INTERVAL_DIALOG_MS : INTERVAL_MS;
  outcome.LabelsDue = !AModalOpen || FUiTick % 10 == 0;
  outcome.WaveformsDue = !AModalOpen;
  FTickIntervalSec = outcome.IntervalMs / 1000.0;

  if (FUiTick % (AModalOpen ? 20u : 5u) == 0 && OnStreamStatusDue)
    OnStreamStatusDue();
  if (LiveModeOn() && (FUiTick % (AModalOpen ? 50u : 10u) == 0 || FLive->HeldRowDue(HeardNow(Now()))))
    FLive->SyncLivePlayers(Now());

  // The row behind a running voice track starts once the voice track has played its lead-in.
  if (FActiveSegueScheduleID > 0 && ValidSlot(FActiveSegueVTPlayer)) {
    const int vtPlayer = FActiveSegueVTPlayer;
    if (!Slot(vtPlayer).PlayerIsPlaying && FActiveSegueNextStarted) {
      ClearActiveVoiceTrackState(0);
    } else if (!Slot(vtPlayer).PlayerIsPlaying) {
      // Stopped before its row started (the presenter's Stop): as after a failed load, the
      // segue stays marked as done so it is not started again, and its row starts when the
      // playing song ends.
      FActiveSegueVTPlayer = 0;
    } else if (!FActiveSegueNextStarted && ValidSlot(FActiveSegueNextPlayer) &&
               SecondsUntil(scSegueNextRow) <= FTickIntervalSec) {
      // Due before the next tick: placed on its frame from this one.
      StartSegueNextRow();
    }
  }

  for (int p = 1; p <= SLOTS; ++p)
    TickSlot(p, outcome.LabelsDue, outcome.WaveformsDue);
  return outcome;
}

void TPlayerSlots::TickSlot(int APlayer, bool ALabelsDue, bool AWaveformsDue)
{
  TPlayerContext *ctx = PlayerCtx(APlayer);
  if (!SlotLoaded(APlayer))
    return;
  TPlayerSlot &slot = S(APlayer);
  const TSlotPosition at = SlotPosition(slot, *ctx);
  const bool song = IsSong(APlayer);

  if (ALabelsDue) {
    // The labels show the second being heard: the mix runs ahead of it by the way to the listener.
    const double aheadFrames =
        ctx->GetIsPlaying() ? std::max(0.0, static_cast<double>(ctx->NextOutputFrame()) - HeardFrameNow()) : 0.0;
    const double heardPos = std::max(std::min(at.Pos, double(slot.PlayerStartOffsetSec)),
                                     at.Pos - aheadFrames / TConsolePlayout::ON_AIR_SAMPLE_RATE);
    const int sec = static_cast<int>(std::clamp(std::trunc(heardPos), 0.0, 2147483647.0));
    int length = slot.PlayerTargetDurationSec;
    if (length <= 0)
      length = song ? std::max(0, at.Stop - slot.PlayerIntroStartSec) : at.Stop;
    bool changed = SetText(slot.TimeText, SecToMMSS(std::max(0, sec - slot.PlayerStartOffsetSec)));
    changed |= SetText(slot.LengthText, SecToMMSS(length));
    if (song && slot.PlayerIsPlaying && slot.PlayerIntroEndSec > slot.PlayerIntroStartSec) {
      const int remaining = slot.PlayerIntroEndSec - sec;
      if (remaining > 0)
        changed |= SetText(slot.IntroText, IntroCaption(remaining));
      else if (!slot.PlayerIntroHandled)
        HandleLiveIntroEnd(APlayer);
      else
        changed |= SetText(slot.IntroText, QString());
    } else {
      changed |= SetText(slot.IntroText, QString());
    }
    if (changed)
      SlotChanged(APlayer);
  }

  if (song)
    MaybeTriggerVoiceTrackSegue(APlayer);
  if (AWaveformsDue)
    WaveformChanged(APlayer);
  FadeOutByTheClock(APlayer, at.Pos, at.End);

  // A looping slot (the news bed) wraps inside the mix and never ends by itself; what ends
  // it is live mode's business.
  if (!slot.PlayerIsPlaying || ctx->Looping())
    return;
  const TSlotPosition now = SlotPosition(slot, *ctx);
  const bool atFileEnd = !ctx->GetIsPlaying();
  const std::uint64_t next = ctx->NextOutputFrame();
  bool byClock = false;
  const std::uint64_t end = atFileEnd ? next : EndFrame(APlayer, &byClock);
  const auto lead = static_cast<std::uint64_t>((FTickIntervalSec + HAND_OVER_LEAD_SEC) * TConsolePlayout::ON_AIR_SAMPLE_RATE);
  if (end == TPlayerContext::NO_OUTPUT_FRAME || end > next + lead)
    return;
  const double inSec = (static_cast<double>(end) - static_cast<double>(next)) / TConsolePlayout::ON_AIR_SAMPLE_RATE;
  if (atFileEnd)
    LogInfo(AREA_PLAYER, QString::asprintf("Player %d reached file end. cart=%d schedule_id=%d pos=%.3f duration=%.3f",
                                           APlayer, slot.PlayerCart, slot.PlayerScheduleID, now.Pos, now.Length));
  else
    LogInfo(AREA_PLAYER, QString::asprintf("Player %d reaches its end in %.3f s. cart=%d schedule_id=%d pos=%.3f "
                                           "stop_at=%d",
                                           APlayer, inSec, slot.PlayerCart, slot.PlayerScheduleID, now.Pos, now.Stop));
  // An end the tick saw late (already mixed) hands over at the next block.
  const std::uint64_t handOverAt = std::max(end, next);
  const double endPos = PositionAtFrame(*ctx, handOverAt);
  EndRowOnAir(APlayer, reOwnEnd, endPos, byClock ? now.End - endPos : 0);
  HandOver(APlayer, handOverAt);
}

std::uint64_t TPlayerSlots::EndFrame(int APlayer, bool *AByClock) const
{
  const TPlayerSlot &slot = Slot(APlayer);
  const TPlayerContext *ctx = PlayerCtx(APlayer);
  if (ctx == nullptr || !slot.PlayerIsPlaying || ctx->Looping())
    return TPlayerContext::NO_OUTPUT_FRAME;
  const TSlotPosition at = SlotPosition(slot, *ctx);
  const double endFrame = at.EndsByPosition ? OnAirSecondsToFrame(*ctx, std::max(0.0, at.End)) : ctx->FramesTotal();
  std::uint64_t end = ctx->OutputFrameAtSourceFrame(endFrame);
  // The clock ends a row the log keeps to as well: an output that fell behind does not delay
  // the rows after it. Only where it fell behind by more than the output's own unevenness.
  if (!slot.PlayerLogEnd.IsZero()) {
    const double untilSec = std::max(0.0, Now().MSecsTo(slot.PlayerLogEnd) / 1000.0);
    const auto byClock = static_cast<std::uint64_t>(
        std::max(0.0, std::round(HeardFrameNow() + untilSec * TConsolePlayout::ON_AIR_SAMPLE_RATE)));
    const auto slack = static_cast<std::uint64_t>(OUTPUT_BEHIND_SEC * TConsolePlayout::ON_AIR_SAMPLE_RATE);
    if (byClock + slack < end) {
      end = byClock;
      if (AByClock != nullptr)
        *AByClock = true;
    }
  }
  return end;
}

void TPlayerSlots::EndRowOnAir(int APlayer, TRowEnd AEnd, double AEndPos, double ABehindSec)
{
  TPlayerSlot &slot = S(APlayer);
  // Told once: the row's airing is over.
  const TDateTime start = std::exchange(slot.PlayerAiredStart, TDateTime());
  if (start.IsZero() || slot.PlayerScheduleID <= 0 || FLive == nullptr)
    return;
  TRowAiredReport row;
  row.ScheduleID = slot.PlayerScheduleID;
  row.Start = start;
  row.BehindSec = slot.PlayerBehindSec + std::max(0.0, ABehindSec);
  // A row that reaches an end the clock moved (its fade-out brought forward) was cut by it too.
  row.End = AEnd == reOwnEnd && row.BehindSec >= OUTPUT_BEHIND_SEC ? reCutByClock : AEnd;
  // A slot still loading aired nothing.
  if (const TPlayerContext *ctx = PlayerCtx(APlayer); ctx != nullptr && SlotLoaded(APlayer)) {
    const TSlotPosition at = SlotPosition(slot, *ctx);
    row.AiredSec = slot.PlayerAiredSec + std::max(0.0, AEndPos - slot.PlayerAiredFromPos);
    row.AtSec = std::max(0.0, AEndPos - slot.PlayerStartOffsetSec);
    row.LengthSec = std::max(row.AtSec, at.End + slot.PlayerBehindSec - slot.PlayerStartOffsetSec);
  }
  FLive->HandleLiveRowAired(APlayer, row);
}

void TPlayerSlots::HandOver(int APlayer, std::uint64_t AFrame)
{
  TPlayerSlot &slot = S(APlayer);
  slot.PlayerIsPlaying = false;
  FHandOver = THandOver();
  FHandOver.Active = true;
  FHandOver.Frame = AFrame;
  FHandOver.Latest = AFrame;
  FHandOver.Stops[static_cast<std::size_t>(APlayer - 1)] = true;
  SlotChanged(APlayer);
  try {
    if (FLive != nullptr)
      FLive->HandleLivePlayerFinish(APlayer);
  } catch (...) {
    EndHandOver();
    throw;
  }
  EndHandOver();
}

void TPlayerSlots::EndHandOver()
{
  // Everything the hand-over stops ends on the frame its starts were really placed on: where a
  // start landed after the mix had passed the hand-over's frame, the outgoing sound plays on
  // to meet it.
  const THandOver handOver = std::exchange(FHandOver, THandOver());
  const bool awaits = handOver.AwaitsLoad > 0 && Slot(handOver.AwaitsLoad).PlayerLoading;
  if (awaits) {
    StopAwaitingPlayers(NextOutputFrame()); // an earlier wait ends here
    FAwaitedLoadSlot = handOver.AwaitsLoad;
  }
  const std::uint64_t stopAt =
      handOver.Latest +
      (awaits ? static_cast<std::uint64_t>(HAND_OVER_LOAD_WAIT_SEC * TConsolePlayout::ON_AIR_SAMPLE_RATE) : 0);
  for (int p = 1; p <= SLOTS; ++p) {
    if (!handOver.Stops[static_cast<std::size_t>(p - 1)])
      continue;
    TPlayerContext *ctx = PlayerCtx(p);
    if (ctx != nullptr)
      ctx->StopAtOutputFrame(stopAt);
    FAwaitingStops[static_cast<std::size_t>(p - 1)] = awaits && ctx != nullptr;
  }
  if (awaits)
    LogInfo(AREA_PLAYER, QString::asprintf("Player %d is still loading at its hand-over: what it follows plays on "
                                           "until it starts.",
                                           handOver.AwaitsLoad));
}

void TPlayerSlots::StopAwaitingPlayers(std::uint64_t AFrame)
{
  FAwaitedLoadSlot = 0;
  for (int p = 1; p <= SLOTS; ++p) {
    if (!std::exchange(FAwaitingStops[static_cast<std::size_t>(p - 1)], false))
      continue;
    TPlayerContext *ctx = PlayerCtx(p);
    if (ctx != nullptr && ctx->StopOutputFrame() != TPlayerContext::NO_OUTPUT_FRAME)
      ctx->StopAtOutputFrame(std::min(ctx->StopOutputFrame(), AFrame));
  }
}

void TPlayerSlots::PlayerPlayClick(int APlayer)
{
  if (!ValidSlot(APlayer))
    return;
  if (Slot(APlayer).PlayerLoading) {
    FPendingStart[static_cast<std::size_t>(APlayer - 1)] = PENDING_PLAY_CLICK;
    S(APlayer).PlayerIsPlaying = true;
    SlotChanged(APlayer);
    return;
  }
  if (!SlotLoaded(APlayer)) {
    LogWarn(AREA_PLAYER, QStringLiteral("Manual play requested with no cart loaded in Player %1.").arg(APlayer));
    Prompter().ShowMessage(QStringLiteral("No cart loaded in Player %1").arg(APlayer));
    return;
  }
  if (LiveModeOn() && IsSong(APlayer)) {
    // Live mode plays a song from its cue, never from where it was paused.
    StartPlayerAtOffset(APlayer, 0);
    if (FLive != nullptr && Slot(APlayer).PlayerIsPlaying && Slot(APlayer).PlayerScheduleID > 0)
      FLive->HandleLiveRowStartedByHand(APlayer);
    return;
  }
  // Outside live mode Play resumes where the player stands (right after a load: the start of
  // the file, not the cue).
  TPlayerSlot &slot = S(APlayer);
  PlayerCtx(APlayer)->Start();
  slot.PlayerIsPlaying = true;
  LogInfo(AREA_PLAYER, QString::asprintf("Manual start player %d. cart=%d schedule_id=%d type=%s", APlayer,
                                         slot.PlayerCart, slot.PlayerScheduleID, qUtf8Printable(slot.PlayerItemType)));
  SlotChanged(APlayer);
}

void TPlayerSlots::PlayerStopClick(int APlayer)
{
  if (!ValidSlot(APlayer))
    return;
  TPlayerSlot &slot = S(APlayer);
  if (TPlayerContext *ctx = PlayerCtx(APlayer)) {
    EndRowOnAir(APlayer, reStoppedByHand, ctx->GetCurrentSeconds());
    LogInfo(AREA_PLAYER, QString::asprintf("Manual stop player %d. cart=%d schedule_id=%d position=%.3f", APlayer,
                                           slot.PlayerCart, slot.PlayerScheduleID, ctx->GetCurrentSeconds()));
    ctx->SetOutputGain(1.0);
    ctx->Stop();
  }
  slot.PlayerIsPlaying = false;
  LetGoOfTheLog(APlayer);
  FPendingStart[static_cast<std::size_t>(APlayer - 1)] = NO_PENDING_START;
  SlotChanged(APlayer);
}

void TPlayerSlots::PlayerEjectClick(int APlayer)
{
  if (!ValidSlot(APlayer))
    return;
  const TPlayerSlot &slot = Slot(APlayer);
  if (slot.PlayerIsPlaying) {
    LogWarn(AREA_PLAYER, QStringLiteral("Manual eject refused while player %1 is playing.").arg(APlayer));
    Prompter().ShowMessage(QStringLiteral("Cannot eject while the player is playing. Please stop first."));
    return;
  }
  LogInfo(AREA_PLAYER, QString::asprintf("Manual eject player %d. cart=%d schedule_id=%d", APlayer, slot.PlayerCart,
                                         slot.PlayerScheduleID));
  ResetPlayerSlot(APlayer);
}

void TPlayerSlots::WaveMouseDown(int APlayer, int AX, int AWidth)
{
  if (!ValidSlot(APlayer) || !SlotLoaded(APlayer) || AWidth <= 0)
    return;
  TPlayerContext *ctx = PlayerCtx(APlayer);
  TPlayerSlot &slot = S(APlayer);
  const double before = ctx->GetCurrentSeconds();
  ctx->SeekToFrame(WaveformClickFrame(AX, AWidth, ctx->FramesTotal()));
  if (!slot.PlayerAiredStart.IsZero()) {
    // What played up to the click aired; the count goes on from where it now stands.
    slot.PlayerAiredSec += std::max(0.0, before - slot.PlayerAiredFromPos);
    slot.PlayerAiredFromPos = ctx->GetCurrentSeconds();
  }
  LetGoOfTheLog(APlayer);
  WaveformChanged(APlayer);
}

void TPlayerSlots::PlayerDropCart(int APlayer, int ACartNo)
{
  if (!ValidSlot(APlayer) || ACartNo < 1)
    return;
  TCartLoadRequest request;
  request.CartNo = ACartNo;
  LoadCartIntoPlayer(APlayer, request);
}

} // namespace tarvo
