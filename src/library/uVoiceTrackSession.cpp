#include "uVoiceTrackSession.h"

#include "uAudioEngine.h"
#include "uBackgroundWork.h"
#include "uDatabaseAction.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <optional>

namespace tarvo {

namespace {

// "Outgoing: artist - title", or the cart number when the cart carries neither.
QString SideTitle(const QString &APrefix, const TScheduleCueInfo &ACue)
{
  const QString text = TrimText(ACue.Cart.Artist + QStringLiteral(" - ") + ACue.Cart.Title);
  if (text == QStringLiteral("-"))
    return APrefix + QStringLiteral("Cart ") + QString::number(ACue.ScheduleItem.CartID);
  return APrefix + text;
}

} // namespace

TVoiceTrackSession::TVoiceTrackSession()
    : FOutPlayer(std::make_unique<TPlayerContext>()), FVTPlayer(std::make_unique<TPlayerContext>()),
      FInPlayer(std::make_unique<TPlayerContext>()), FRecorder(std::make_unique<TVoiceTrackRecorder>()),
      FPreviewEngine(std::make_unique<TPreviewAudioEngine>())
{
}

TVoiceTrackSession::~TVoiceTrackSession()
{
  PrepareForClose(true);
  RemoveUnsavedTake();
  FTakeWork.reset();
  FPreviewEngine.reset();
  FRecorder.reset();
  FOutPlayer.reset();
  FVTPlayer.reset();
  FInPlayer.reset();
}

std::uint32_t TVoiceTrackSession::FileSecondsToFrame(const TPlayerContext &APlayer, double AFileSec)
{
  const std::uint32_t frames = APlayer.FramesTotal();
  if (frames == 0 || APlayer.SampleRate() <= 0)
    return 0;
  const double frame = RoundHalfEven(AFileSec * APlayer.SampleRate());
  return static_cast<std::uint32_t>(std::clamp(frame, 0.0, static_cast<double>(frames)));
}

void TVoiceTrackSession::LoadContext(int AScheduleItemID)
{
  FScheduleItemID = AScheduleItemID;
  // Everything the dialog reads from the database, in one go off the window's thread.
  struct TContext {
    TScheduleCueInfo Incoming;
    TScheduleCueInfo Outgoing;
    int NewCartID = 0;             // for a new voice track
    std::optional<TCartMetaDef> Cart; // the row's voice-track cart, when it exists
  };
  const TContext context = RunDatabaseAction(QStringLiteral("open the voice track"), [AScheduleItemID] {
    TContext read;
    if (!TryLoadCueInfo(AScheduleItemID, read.Incoming))
      throw ETarvoError(MSG_VT_NO_INCOMING);
    const int outgoingID = FindPreviousCartBackedScheduleItemID(read.Incoming.ScheduleItem.StartTime);
    if (outgoingID < 1 || !TryLoadCueInfo(outgoingID, read.Outgoing))
      throw ETarvoError(MSG_VT_NO_OUTGOING);
    const int cartID = read.Incoming.ScheduleItem.VoiceTrackCartID;
    TCartMetaDef cart;
    if (cartID < 1)
      read.NewCartID = FindNextFreeVoiceTrackCartID();
    else if (TryGetCartMeta(cartID, cart))
      read.Cart = cart;
    return read;
  });
  FIncoming = context.Incoming;
  FOutgoing = context.Outgoing;

  FScheduleItem = FIncoming.ScheduleItem;
  FHadVoiceTrack = FScheduleItem.VoiceTrackCartID > 0;
  FVoiceTrackCartID = FHadVoiceTrack ? FScheduleItem.VoiceTrackCartID : context.NewCartID;

  const QString folder = GetVoiceTrackMediaFolder();
  QDir().mkpath(folder);
  FVoiceTrackRelPath = VoiceTrackRelativePath(FVoiceTrackCartID);
  FVoiceTrackAbsPath = VoiceTrackAbsolutePath(FVoiceTrackCartID);
  // Hidden, and named for this session alone, so no other dialog ever sees it.
  FTakePath = QFileInfo(folder).absoluteFilePath() + QStringLiteral("/.vt-take-") +
              QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".wav");

  if (!FOutPlayer->LoadWav(FOutgoing.FilePath))
    throw ETarvoError(QStringLiteral("Failed to load the outgoing item audio: ") + FOutgoing.FilePath);
  if (!FInPlayer->LoadWav(FIncoming.FilePath))
    throw ETarvoError(QStringLiteral("Failed to load the incoming item audio: ") + FIncoming.FilePath);
  // Both items are heard at the rate they air at, so the take is talked over the music as the
  // listener will hear it. Every point of an item is still a second of its file.
  FOutPlayer->SetPlaybackRate(FOutgoing.ScheduleItem.PlaybackRate);
  FInPlayer->SetPlaybackRate(FIncoming.ScheduleItem.PlaybackRate);

  int start = std::max(0, FScheduleItem.VoiceTrackStartSec);
  const int savedNextOffset = std::max(0, FScheduleItem.VoiceTrackNextStartSec);
  if (start < 1)
    start = DefaultVoiceTrackStartSec(FOutgoing);
  // Zero trims: LoadExistingVoiceTrack fills what the cart does not give from the recording.
  FShape = TVoiceTrackShape{0, 0, 0, 0, 0, 0};
  SetVoiceTrackStartSec(start);

  LoadExistingVoiceTrack(context.Cart);
  FShape.NextStartSec = FShape.TrimStartSec + savedNextOffset;
  NormalizeShape();
  ReframeView(true);
  FSavedShape = FShape;
}

void TVoiceTrackSession::LoadExistingVoiceTrack(const std::optional<TCartMetaDef> &ACart)
{
  if (ACart) {
    const TCartMetaDef &cart = *ACart;
    if (!TrimText(cart.FilePath).isEmpty()) {
      FVoiceTrackAbsPath = ResolveMediaAbsolutePath(cart.FilePath);
      FVoiceTrackRelPath = MakeRelativeMediaPath(FVoiceTrackAbsPath);
    }
    FShape.TrimStartSec = std::max(0, RoundVoiceTrackSec(cart.IntroStartSec));
    FShape.TrimEndSec = std::max(0, RoundVoiceTrackSec(cart.OutroEndSec));
    FShape.FadeInEndSec = std::max(0, RoundVoiceTrackSec(cart.HookStartSec));
    FShape.FadeOutStartSec = std::max(0, RoundVoiceTrackSec(cart.OutroMarkerSec));
    FHasSavedRecording = VoiceTrackFileExists(FVoiceTrackAbsPath);
  }
  if (FHasSavedRecording)
    FVTPlayer->LoadWav(FVoiceTrackAbsPath);
  const int raw = std::max(1, VoiceTrackDurationSec());
  if (FShape.TrimEndSec < 1)
    FShape.TrimEndSec = raw;
  if (FShape.FadeOutStartSec < 1)
    FShape.FadeOutStartSec = FShape.TrimEndSec;
  if (FShape.FadeInEndSec < FShape.TrimStartSec)
    FShape.FadeInEndSec = FShape.TrimStartSec;
  NormalizeShape();
}

void TVoiceTrackSession::EnsurePreviewEngine()
{
  if (FPreviewAvailable)
    return;
  try {
    FPreviewEngine->Configure(44100, 2);
    FPreviewEngine->SetOutputDevice(AudioEngine ? AudioEngine->GetSelectedOutputDeviceIndex() : -1);
    FPreviewEngine->RegisterPlayer(1, FOutPlayer.get());
    FPreviewEngine->RegisterPlayer(2, FVTPlayer.get());
    FPreviewEngine->RegisterPlayer(3, FInPlayer.get());
    // Kept off the air: while the station is on air through the output the preview would
    // take, it runs silent, its players moving on as if heard.
    FPreviewSilentReason = FPreviewEngine->StartOffAir();
    FPreviewAvailable = true;
  } catch (const std::exception &E) {
    FPreviewAvailable = false;
    FStatus = MSG_VT_PREVIEW_UNAVAILABLE + ExceptionMessage(E);
    LogWarn(QStringLiteral("audio"), FStatus);
  }
}

void TVoiceTrackSession::CloseTakesInBackground(std::function<void(std::exception_ptr)> AOnTakeClosed)
{
  if (!FTakeWork)
    FTakeWork = std::make_unique<TBackgroundWork>("vt-take");
  FOnTakeClosed = std::move(AOnTakeClosed);
}

QString TVoiceTrackSession::Status() const
{
  if (FPreviewSilentReason.isEmpty())
    return FStatus;
  return FStatus + QLatin1Char('\n') + FPreviewSilentReason + QLatin1Char(' ') + MSG_VT_PREVIEW_SILENT;
}

void TVoiceTrackSession::WorkflowClick()
{
  switch (FStage) {
  case vtsReady: StartVoiceTracking(); break;
  case vtsRecordingLead: StartNextSong(); break;
  case vtsRecordingWithNext: StopVoiceTracking(); break;
  case vtsClosingTake: break; // the take is being written; a press never starts another
  }
}

void TVoiceTrackSession::StopAllPreviewPlayers()
{
  FPreviewEngine->StopPlayers();
  FOutPlayer->Stop();
  FVTPlayer->Stop();
  FInPlayer->Stop();
}

void TVoiceTrackSession::RestartPreview()
{
  if (TakeClosing())
    return;
  if (FRecorder->IsRecording()) {
    // The thrown-away take leaves the recording it would have replaced, with its shape.
    FRecorder->Discard();
    FShape = FShapeBeforeTake;
    NormalizeShape();
  }
  FTake = TTakePlacement();
  StopAllPreviewPlayers();
  FStage = vtsReady;
  FIncomingStarted = false;
  FOutPlayer->SeekToFrame(FileSecondsToFrame(*FOutPlayer, FPreviewStartSec));
  FOutPlayer->Start();
  if (FIncoming.IntroStartSec > 0)
    FInPlayer->SeekToFrame(FileSecondsToFrame(*FInPlayer, FIncoming.IntroStartSec));
  if (FVTPlayer->GetIsLoaded())
    FVTPlayer->SeekToFrame(0);
  if (FPreviewAvailable)
    FStatus = MSG_VT_PREVIEW_RUNNING;
  RefreshRecordedWaveform();
  ReframeView(false);
}

void TVoiceTrackSession::StartVoiceTracking()
{
  EnsurePreviewEngine();
  if (!FOutPlayer->GetIsLoaded())
    throw ETarvoError(MSG_VT_NO_OUTGOING_PREVIEW);
  if (FOutPlayer->GetFileSeconds() <= 0)
    RestartPreview();
  FRecorder->SetInputDevice(AudioEngine ? AudioEngine->GetSelectedInputDeviceIndex() : -1);
  if (!FRecorder->StartRecording(FTakePath, TAKE_SAMPLE_RATE, 1))
    throw ETarvoError(MSG_VT_NO_INPUT);
  FShapeBeforeTake = FShape;
  // The second of the outgoing item's file heard now (the last block mixed reaches the ear
  // its output latency later), whatever its rate; the take starts at its whole second.
  FTake = TTakePlacement();
  FTake.PressHeardSec = FOutPlayer->GetFileSeconds();
  THeardPosition heard;
  if (FPreviewAvailable && FPreviewEngine->HeardPosition(1, heard) && heard.Playing && heard.Rate > 0) {
    FTake.PressAt = heard.MixedAt;
    FTake.PressHeardSec = heard.FileSecAt(FTake.PressAt);
    FTake.Timed = true;
  }
  const int pressed = static_cast<int>(std::floor(FTake.PressHeardSec));
  const int start = ClampedStartSec(pressed);
  FTake.Held = start != pressed;
  if (FTake.Timed)
    FTake.HeardStartAt = heard.HeardAtFileSec(start);
  FShape = TVoiceTrackShape{start, 0, 0, 1, 0, 1};
  PlaceTake(false);
  FStage = vtsRecordingLead;
  FStatus = MSG_VT_RECORDING;
  ReframeView(true);
}

void TVoiceTrackSession::StartNextSong()
{
  if (!FRecorder->IsRecording())
    return;
  PlaceTake(false);
  FShape.NextStartSec = std::max(0, RoundVoiceTrackSec(FRecorder->DurationSeconds()));
  FTake.NextCaptureSec = FRecorder->DurationSeconds() - (FTake.Placed ? FTake.LeadSec : 0.0);
  if (FIncoming.IntroStartSec >= 1)
    FInPlayer->SeekToFrame(FileSecondsToFrame(*FInPlayer, FIncoming.IntroStartSec));
  FTake.NextFromFileSec = FInPlayer->GetFileSeconds();
  FInPlayer->Start();
  // A block counted after the start was mixed with the incoming item playing.
  FTake.NextAfterBlock = FPreviewEngine->MixedBlocks();
  FTake.NextPending = true;
  FIncomingStarted = true;
  FStage = vtsRecordingWithNext;
  FStatus = MSG_VT_INCOMING_PLAYING;
  ReframeView(false);
}

void TVoiceTrackSession::PlaceTake(bool AFinal)
{
  if (!FRecorder->IsRecording())
    return;
  if (!FTake.Placed) {
    // Asked in this order: a first block seen by the first question has its time by the second.
    const bool anything = FRecorder->DurationSeconds() > 0;
    double firstFrameAt = 0;
    const bool captured = FRecorder->FirstFrameCapturedAt(firstFrameAt);
    // Both streams on one clock: the first frame was captured about when Record was pressed.
    const bool agreed = captured && FTake.Timed && std::abs(firstFrameAt - FTake.PressAt) <= MAX_TAKE_SHIFT_SEC;
    if (!agreed && !AFinal && FTake.Timed && !anything)
      return; // the first frame and its time are still to come
    const double rate = FOutPlayer->PlaybackRate() > 0 ? FOutPlayer->PlaybackRate() : 1.0;
    QString by;
    if (FTake.Held) {
      FTake.LeadSec = 0;
      by = QStringLiteral("the start held within the item");
    } else if (agreed) {
      FTake.LeadSec = firstFrameAt - FTake.HeardStartAt;
      by = QStringLiteral("the streams' timing");
    } else {
      FTake.LeadSec = (FTake.PressHeardSec - FShape.StartSec) / rate;
      by = QStringLiteral("the position at the press");
    }
    FRecorder->ShiftStart(std::llround(FTake.LeadSec * TAKE_SAMPLE_RATE));
    FTake.Placed = true;
    FTake.ZeroKnown = agreed;
    FTake.ZeroAt = firstFrameAt - FTake.LeadSec;
    LogInfo(QStringLiteral("audio"),
            QString::asprintf("Voice track take placed at second %d of the outgoing item (%.3f heard at the press): "
                              "%.3f s %s its first captured frame, by %s.",
                              FShape.StartSec, FTake.PressHeardSec, std::abs(FTake.LeadSec),
                              FTake.LeadSec >= 0 ? "of silence before" : "dropped from", qUtf8Printable(by)));
  }
  // The next-song point, once the take's length is known (a point placed while the take
  // grows would be held within what has come so far): where the incoming item's start was
  // heard, in the take's seconds.
  if (!FTake.NextPending || !AFinal)
    return;
  THeardPosition heard;
  double next = FTake.NextCaptureSec + FTake.LeadSec;
  if (FTake.ZeroKnown && FPreviewEngine->HeardPosition(3, heard) && heard.Block > FTake.NextAfterBlock &&
      heard.Rate > 0)
    next = heard.HeardAtFileSec(FTake.NextFromFileSec) - FTake.ZeroAt;
  FShape.NextStartSec = std::max(0, RoundVoiceTrackSec(next));
  FTake.NextPending = false;
}

void TVoiceTrackSession::StopVoiceTracking()
{
  EndTake(FTakeWork ? static_cast<IBackgroundRunner &>(*FTakeWork) : InPlaceRunner());
}

void TVoiceTrackSession::EndTake(IBackgroundRunner &ARunner)
{
  if (TakeClosing())
    return;
  PlaceTake(true);
  // What was heard stops with the press; the take's end is fixed by the recorder's stop.
  StopAllPreviewPlayers();
  FStage = vtsClosingTake;
  FIncomingStarted = false;
  FStatus = MSG_VT_CLOSING_TAKE;
  // The worker reaches only the recorder (which the session frees only after the worker has
  // ended) and the shared failure; the completion runs here.
  auto failure = std::make_shared<std::exception_ptr>();
  TVoiceTrackRecorder *recorder = FRecorder.get();
  ARunner.Post(
      [recorder, failure] {
        try {
          recorder->StopRecording(); // writes the take beside its name and renames it when complete
        } catch (...) {
          *failure = std::current_exception();
        }
      },
      [this, failure, inPlace = &ARunner == &InPlaceRunner()] {
        FinishTake(*failure);
        if (!inPlace && FOnTakeClosed)
          FOnTakeClosed(*failure);
      });
  if (&ARunner == &InPlaceRunner() && *failure)
    std::rethrow_exception(*failure);
}

void TVoiceTrackSession::FinishTake(std::exception_ptr AFailure)
{
  FStage = vtsReady;
  if (VoiceTrackFileExists(FTakePath)) {
    FHasTake = true;
    FVTPlayer->LoadWav(FTakePath);
    FRecordedSamples.clear();
  }
  // A take has no trims or fades yet: it is kept whole, to its last sample, whether or not
  // a timer tick saw its final length.
  FShape.TrimEndSec = VoiceTrackDurationSec();
  FShape.FadeOutStartSec = FShape.TrimEndSec;
  NormalizeShape();
  ReframeView(false);
  // A take that could not be written is reported by whoever hears of the failure.
  FStatus = AFailure ? MSG_VT_READY : MSG_VT_CAPTURED;
}

void TVoiceTrackSession::PlayVoiceTrack()
{
  if (TakeClosing())
    return;
  const QString recording = RecordingPath();
  if (!VoiceTrackFileExists(recording))
    return;
  if (!FVTPlayer->GetIsLoaded() && !FVTPlayer->LoadWav(recording))
    return;
  StopAllPreviewPlayers();
  FVTPlayer->SeekToFrame(FShape.TrimStartSec >= 1 ? FileSecondsToFrame(*FVTPlayer, FShape.TrimStartSec) : 0);
  FVTPlayer->SetOutputGain(1.0);
  FVTPlayer->SetFades(VoiceTrackFades(FShape, FVTPlayer->SampleRate()));
  FVTPlayer->Start();
  FStatus = MSG_VT_PLAYING_SHAPED;
}

void TVoiceTrackSession::Tick()
{
  if (FClosing)
    return;
  if (!TakeClosing() && FRecorder->IsRecording()) {
    PlaceTake(false);
    RefreshRecordedWaveform();
    FShape.TrimEndSec = std::max(1, RoundVoiceTrackSec(FRecorder->DurationSeconds()));
    FShape.FadeOutStartSec = FShape.TrimEndSec;
    NormalizeShape();
  }
  if (FVTPlayer->GetIsLoaded() && FVTPlayer->GetIsPlaying()) {
    // The fades follow the shape as it is now (its markers may be moved while it plays); the
    // player ramps them by the exact position.
    FVTPlayer->SetFades(VoiceTrackFades(FShape, FVTPlayer->SampleRate()));
    const int s = RoundVoiceTrackSec(FVTPlayer->GetCurrentSeconds());
    if (s >= FShape.TrimEndSec)
      FVTPlayer->Stop();
  }
}

void TVoiceTrackSession::RefreshRecordedWaveform()
{
  if (TakeClosing())
    return; // the capture stays drawn until its file is there
  if (FRecorder->IsRecording()) {
    FRecorder->GetCapturedSamples(FRecordedSamples, FRecordedSampleRate, FRecordedChannels);
  } else {
    FRecordedSamples.clear();
    FRecordedSampleRate = 0;
    FRecordedChannels = 0;
  }
}

int TVoiceTrackSession::VoiceTrackDurationSec()
{
  int result = 0;
  if (!TakeClosing() && FRecorder->IsRecording()) {
    result = RoundVoiceTrackSec(FRecorder->DurationSeconds());
  } else {
    const QString recording = RecordingPath();
    if (!FVTPlayer->GetIsLoaded() && VoiceTrackFileExists(recording))
      FVTPlayer->LoadWav(recording);
    if (FVTPlayer->GetIsLoaded())
      result = RoundVoiceTrackSec(FVTPlayer->GetDurationSeconds());
  }
  return result > 0 ? result : 1;
}

bool TVoiceTrackSession::VoiceTrackFileLoaded() const
{
  return VoiceTrackFileExists(RecordingPath()) && FVTPlayer->GetIsLoaded();
}

QString TVoiceTrackSession::RecordingPath() const
{
  if (FHasTake)
    return FTakePath;
  return FHasSavedRecording ? FVoiceTrackAbsPath : QString();
}

void TVoiceTrackSession::RemoveUnsavedTake()
{
  if (!FTakePath.isEmpty() && QFileInfo::exists(FTakePath))
    QFile::remove(FTakePath);
  FHasTake = false;
}

int TVoiceTrackSession::ClampedStartSec(int ASec) const
{
  int start = std::max(0, ASec);
  if (FOutgoing.DurationSec > 0)
    start = std::min(start, FOutgoing.DurationSec);
  return start;
}

void TVoiceTrackSession::NormalizeShape()
{
  NormalizeVoiceTrackShape(FShape, VoiceTrackDurationSec());
}

void TVoiceTrackSession::SetVoiceTrackStartSec(int ASec)
{
  FShape.StartSec = ClampedStartSec(ASec);
  FPreviewStartSec = FShape.StartSec > 5 ? FShape.StartSec - 6 : 0;
}

void TVoiceTrackSession::ReframeView(bool AReset)
{
  const int introLength = std::max(0, FIncoming.IntroEndSec - FIncoming.IntroStartSec);
  const int start = FShape.StartSec;
  const int desiredStart = start > 7 ? start - 8 : 0;
  int desiredEnd = std::max(start + EffectiveNextSongOffsetSec() + introLength + 10, start + VoiceTrackPlayDurationSec() + 8);
  desiredEnd = std::max(desiredEnd, desiredStart + 26);
  if (AReset || ViewSpanSec <= 0) {
    ViewStartSec = desiredStart;
    ViewSpanSec = std::clamp(desiredEnd - desiredStart, 26, 90);
    return;
  }
  if (desiredStart < ViewStartSec)
    ViewStartSec = desiredStart;
  if (desiredEnd > ViewStartSec + ViewSpanSec)
    ViewStartSec = desiredEnd - ViewSpanSec;
  ViewStartSec = std::max(0, ViewStartSec);
}

void TVoiceTrackSession::PersistVoiceTrack()
{
  if (TakeClosing())
    throw ETarvoError(MSG_VT_TAKE_STILL_CLOSING);
  // A take still running is written first, so what is saved is what was heard.
  if (FRecorder->IsRecording())
    EndTake(InPlaceRunner());
  if (!FHasTake && !FHasSavedRecording)
    throw ETarvoError(MSG_VT_NOTHING_RECORDED);
  TVoiceTrackSaveRequest request;
  request.CartID = FHadVoiceTrack ? FVoiceTrackCartID : 0;
  request.AbsolutePath = FVoiceTrackAbsPath;
  request.RelativePath = FVoiceTrackRelPath;
  request.TakePath = FHasTake ? FTakePath : QString();
  request.RawSec = VoiceTrackDurationSec();
  request.Shape = FShape;
  request.OutgoingDurationSec = FOutgoing.DurationSec;
  request.OutgoingTitle = FOutgoing.Cart.Title;
  request.IncomingTitle = FIncoming.Cart.Title;
  request.OutgoingRow = FOutgoing.ScheduleItem;
  TScheduleItemDef row = FScheduleItem;
  const int cartID = RunDatabaseAction(QStringLiteral("save the voice track"),
                                       [&request, &row] { return tarvo::PersistVoiceTrack(request, row); });
  FScheduleItem = row;

  // The take is the voice track's recording now, under the number the save took.
  if (!FHadVoiceTrack) {
    FVoiceTrackCartID = cartID;
    FVoiceTrackRelPath = VoiceTrackRelativePath(cartID);
    FVoiceTrackAbsPath = VoiceTrackAbsolutePath(cartID);
    FHadVoiceTrack = true;
  }
  FHasSavedRecording = true;
  FHasTake = false;
  FSavedShape = FShape;
}

bool TVoiceTrackSession::HasUnsavedWork() const
{
  return FStage != vtsReady || FHasTake || (FHadVoiceTrack && FShape != FSavedShape);
}

void TVoiceTrackSession::PrepareForClose(bool ADiscard)
{
  if (FClosing)
    return;
  FClosing = true;
  // A take being written is awaited (its completion is dropped): the file it leaves is this
  // session's, kept or removed below like any take.
  if (FTakeWork)
    FTakeWork->Close();
  if (TakeClosing())
    FStage = vtsReady;
  if (FRecorder->IsRecording()) {
    if (ADiscard) {
      FRecorder->Discard();
    } else {
      try {
        FRecorder->StopRecording();
      } catch (const std::exception &E) {
        LogException(QStringLiteral("audio"), QStringLiteral("Voice track recording could not be written"), &E);
      }
    }
  }
  StopAllPreviewPlayers();
  FPreviewEngine->Stop();
  for (int slot = 1; slot <= TPreviewAudioEngine::PLAYER_SLOTS; ++slot)
    FPreviewEngine->RegisterPlayer(slot, nullptr);
  FPreviewAvailable = false;
  if (ADiscard)
    RemoveUnsavedTake();
}

QString TVoiceTrackSession::OutgoingTitle() const
{
  return SideTitle(QStringLiteral("Outgoing: "), FOutgoing);
}

QString TVoiceTrackSession::IncomingTitle() const
{
  return SideTitle(QStringLiteral("Incoming: "), FIncoming);
}

QString TVoiceTrackSession::ActionCaption() const
{
  switch (FStage) {
  case vtsRecordingLead: return QStringLiteral("Play Next Song");
  case vtsRecordingWithNext:
  case vtsClosingTake: return QStringLiteral("Stop Voice Tracking");
  case vtsReady: break;
  }
  return QStringLiteral("Start Voice Tracking");
}

QString TVoiceTrackSession::CountdownText() const
{
  // Seconds on air: the intro's seconds of the file pass at the incoming row's rate.
  const double rate = FInPlayer->PlaybackRate();
  if (FStage == vtsRecordingWithNext && FIncomingStarted && FInPlayer->GetIsLoaded())
    return QStringLiteral("Talk Up Left: ") +
           FormatSecs(std::max(0, RoundVoiceTrackSec((FIncoming.IntroEndSec - FInPlayer->GetFileSeconds()) / rate)));
  return QStringLiteral("Incoming Intro: ") +
         FormatSecs(std::max(0, RoundVoiceTrackSec((FIncoming.IntroEndSec - FIncoming.IntroStartSec) / rate)));
}

QString TVoiceTrackSession::ShapeSummary() const
{
  return QStringLiteral("VT start %1  |  Next song %2  |  Trim %3 - %4  |  Fade in to %5  |  Fade out from %6")
      .arg(FormatSecs(FShape.StartSec), FormatSecs(EffectiveNextSongOffsetSec()), FormatSecs(FShape.TrimStartSec),
           FormatSecs(FShape.TrimEndSec), FormatSecs(FShape.FadeInEndSec), FormatSecs(FShape.FadeOutStartSec));
}

bool TVoiceTrackSession::CanSave() const
{
  return !TakeClosing() && (VoiceTrackFileLoaded() || FHadVoiceTrack);
}

bool TVoiceTrackSession::CanPlayVoiceTrack() const
{
  return !TakeClosing() && VoiceTrackFileLoaded();
}

} // namespace tarvo
