#include "uLiveMode.h"

#include "uConsoleRoutines.h"
#include "uDatabaseConfig.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uScheduleReflow.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <chrono>
#include <cmath>

namespace tarvo {

namespace {

const QString AREA_LIVE = QStringLiteral("live");
const QString AREA_SCHEDULE = QStringLiteral("schedule");
const QString NONE_TEXT = QStringLiteral("(none)");
const QString ITEM_TYPE_NEWS_BED = QStringLiteral("news_bed");
const QString ITEM_TYPE_VOICE_TRACK = QStringLiteral("voice_track");

constexpr std::int64_t MSECS_PER_DAY = 86400000;
// The warning that nothing is on air is repeated at most this often.
constexpr std::int64_t NO_CURRENT_LOG_INTERVAL_MS = 60000;

const char *TrueFalse(bool AValue) { return AValue ? "True" : "False"; }

QString TimeOfDayText(const TDateTime &AValue) { return AValue.IsZero() ? QString() : AValue.ToISOText().mid(11); }

bool IsNews(const QString &AItemType) { return SameTextAscii(AItemType, ITEM_TYPE_NEWS); }

// The hour-of-day text of a moment for log lines ("yyyy-mm-dd hh:nn:ss").
QString StampText(const TDateTime &AValue) { return DateTimeToISO(AValue); }

// Rows to be read by the live engine: the cart rows of a two-day window with what the cart's
// markers say of their on-air length. Dates are compared as text, which orders correctly in
// the stored "yyyy-mm-dd hh:nn:ss" form.
const QString LIVE_ROWS_SQL = QStringLiteral(
    "SELECT s.id, COALESCE(s.cart_id, 0) AS cart_id, s.start_time, s.duration_sec, "
    "COALESCE(s.source_duration_sec, 0) AS source_duration_sec, "
    "COALESCE(s.voice_track_cart_id, 0) AS voice_track_cart_id, "
    "COALESCE(s.voice_track_start_sec, 0) AS voice_track_start_sec, "
    "COALESCE(s.voice_track_next_start_sec, 0) AS voice_track_next_start_sec, "
    "COALESCE(s.playback_rate, 1.0) AS playback_rate, "
    "COALESCE(s.item_type, 'cart') AS item_type, "
    "COALESCE(s.title, '') AS title, COALESCE(s.artist, '') AS artist, "
    "COALESCE(c.intro_start_sec, 0) AS intro_start_sec, "
    "COALESCE(c.outro_marker_sec, 0) AS outro_marker_sec, "
    "COALESCE(c.outro_end_sec, 0) AS outro_end_sec, "
    "COALESCE(c.hook_end_sec, 0) AS hook_end_sec, "
    "COALESCE(c.end_mode, 'smart_cut') AS end_mode "
    "FROM schedule_items s LEFT JOIN carts c ON c.id = s.cart_id "
    "WHERE s.cart_id IS NOT NULL AND s.start_time >= :from_dt AND s.start_time < :to_dt "
    "ORDER BY s.start_time, s.id");

// The columns of LIVE_ROWS_SQL by position: looking a column up by its name costs the driver a
// description of the whole result for every value, which a sync of hundreds of rows every half
// second cannot afford.
enum TLiveRowColumn {
  colID,
  colCartID,
  colStartTime,
  colDurationSec,
  colSourceDurationSec,
  colVoiceTrackCartID,
  colVoiceTrackStartSec,
  colVoiceTrackNextStartSec,
  colPlaybackRate,
  colItemType,
  colTitle,
  colArtist,
  colIntroStartSec,
  colOutroMarkerSec,
  colOutroEndSec,
  colHookEndSec,
  colEndMode
};

} // namespace

void InitLiveScheduleItem(TLiveScheduleItem &AItem) { AItem = TLiveScheduleItem(); }

int LiveDurationSec(const TLiveScheduleItem &AItem)
{
  if (AItem.IntroStartSec > 0)
    return std::max(0, AItem.DurationSec - static_cast<int>(std::ceil(AItem.IntroStartSec)));
  return AItem.DurationSec;
}

QString FormatLiveDisplayText(const QString &AArtist, const QString &ATitle, int ACartID)
{
  const QString artist = TrimText(AArtist);
  const QString title = TrimText(ATitle);
  if (!artist.isEmpty() && !title.isEmpty())
    return artist + QStringLiteral(" - ") + title;
  if (!title.isEmpty())
    return title;
  if (!artist.isEmpty())
    return artist;
  return QStringLiteral("Cart ") + QString::number(ACartID);
}

QString ScheduleItemSummary(const TLiveScheduleItem &AItem)
{
  if (!AItem.Valid)
    return NONE_TEXT;
  return QString::asprintf("schedule_id=%d cart=%d type=%s title=\"%s\" start=%s duration=%d", AItem.ID, AItem.CartID,
                           qUtf8Printable(AItem.ItemType),
                           qUtf8Printable(FormatLiveDisplayText(AItem.Artist, AItem.Title, AItem.CartID)),
                           qUtf8Printable(StampText(AItem.StartTime)), AItem.DurationSec);
}

TLiveScheduleArray LoadLiveScheduleItems(const TDateTime &ANow)
{
  TLiveScheduleArray items;
  TDbConnection db = OpenConfiguredDatabase();
  {
    TDbQuery query(db, LIVE_ROWS_SQL);
    query.Bind(QStringLiteral(":from_dt"), DateTimeToISO(ANow.AddDays(-1)));
    query.Bind(QStringLiteral(":to_dt"), DateTimeToISO(ANow.AddDays(1)));
    query.Exec();
    while (query.Next()) {
      TLiveScheduleItem item;
      item.Valid = true;
      item.ID = query.AsInt(colID);
      item.CartID = query.AsInt(colCartID);
      item.VoiceTrackCartID = query.AsInt(colVoiceTrackCartID);
      item.VoiceTrackStartSec = query.AsInt(colVoiceTrackStartSec);
      item.VoiceTrackNextStartSec = query.AsInt(colVoiceTrackNextStartSec);
      item.StartTime = FieldAsDateTimeSafe(query.Value(colStartTime));
      const double rate = query.AsFloat(colPlaybackRate, 1.0);
      item.PlaybackRate = rate > 0 ? rate : 1.0;
      item.DurationSec = query.AsInt(colDurationSec);
      item.IntroStartSec = ScaleMarkerForPlayback(query.AsFloat(colIntroStartSec), item.PlaybackRate);
      item.ItemType = query.AsString(colItemType);
      item.Title = query.AsString(colTitle);
      item.Artist = query.AsString(colArtist);

      // The row's stored length was planned; the cart's markers say how long it really plays.
      int sourceSec = query.AsInt(colSourceDurationSec);
      if (sourceSec <= 0)
        sourceSec = item.DurationSec;
      TCartMarkers markers;
      markers.DurationSec = sourceSec;
      markers.OutroMarkerSec = query.AsFloat(colOutroMarkerSec);
      markers.OutroEndSec = query.AsFloat(colOutroEndSec);
      markers.HookEndSec = query.AsFloat(colHookEndSec);
      markers.EndMode = query.AsString(colEndMode);
      const int liveSec = ScaleMarkerForPlayback(CartPlayoutStopSec(item.ItemType, markers), item.PlaybackRate);
      if (liveSec > 0)
        item.DurationSec = liveSec;
      items.append(item);
    }
  }
  db.Close();
  return items;
}

QString LiveLogoFileName()
{
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("TarvoLiveLogo.png"));
}

TLiveButtonLook LiveButtonLook(bool ALive, TDisplayStyle AStyle)
{
  TLiveButtonLook look;
  const bool light = AStyle == dsFlashbackLight;
  look.Color = light ? 0x202020 : (ALive ? 0x008000 : 0xFF0000);
  if (ALive)
    look.Outline = light ? 0x0ED7FF : 0x008000;
  else
    look.Outline = light ? 0xFF1F93 : 0xFF0000;
  look.Caption = ALive ? QStringLiteral("Live") : QStringLiteral("Go Live");
  return look;
}

TLiveMode::TLiveMode(TPlayerSlots &ASlots, std::function<int()> ANewsBedCartID, TRowsReader AReader, TReflow AReflow)
    : FSlots(ASlots), FNewsBedCartID(std::move(ANewsBedCartID)),
      FReadRows(AReader ? std::move(AReader) : TRowsReader(LoadLiveScheduleItems)),
      FReflow(AReflow ? std::move(AReflow) : TReflow(ReflowScheduleHourFromItem))
{
  MonotonicMs = [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  };
}

void TLiveMode::SyncLivePlayers(const TDateTime &)
{
  if (!FLiveMode || FSyncInProgress)
    return;
  const std::int64_t started = MonotonicMs();
  if (FSyncPausedUntilMs != 0) {
    if (started < FSyncPausedUntilMs)
      return;
    FSyncPausedUntilMs = 0;
  }
  try {
    UpdateNowNextFromDB();
  } catch (const std::exception &E) {
    LogException(AREA_LIVE, QStringLiteral("Live schedule sync failed"), &E);
    if (MonotonicMs() - started >= SLOW_FAILURE_MS) {
      FSyncPausedUntilMs = MonotonicMs() + SLOW_FAILURE_PAUSE_MS;
      LogWarn(AREA_LIVE, QStringLiteral("Live schedule sync paused for %1 s after a slow database failure.")
                             .arg(SLOW_FAILURE_PAUSE_MS / 1000));
    }
  }
}

bool TLiveMode::IsScheduleItemLivePlaying(int AItemID) const
{
  if (AItemID <= 0)
    return false;
  // The news bed's slot never holds a day-log row of its own.
  for (int p = 1; p <= 3; ++p) {
    const TPlayerSlot &slot = FSlots.Slot(p);
    if (slot.PlayerIsPlaying && slot.PlayerScheduleID == AItemID)
      return true;
  }
  return false;
}

TLiveMode::TSelection TLiveMode::SelectLiveItems(const TLiveScheduleArray &AItems, const TDateTime &ANow) const
{
  TSelection sel;
  const int count = static_cast<int>(AItems.size());
  // By the clock: the last row whose time window holds now; the first row still ahead.
  for (int i = 0; i < count; ++i) {
    const TLiveScheduleItem &item = AItems[i];
    const TDateTime end = item.StartTime.AddSecs(LiveDurationSec(item));
    if (item.StartTime <= ANow && ANow < end)
      sel.Current = i;
    else if (sel.Next < 0 && item.StartTime > ANow)
      sel.Next = i;
  }
  // A row that plays is on air, whatever the clock says: it may have started late or early.
  // (This also covers a playing row when the clock finds none.)
  int playing = -1;
  for (int i = 0; i < count && playing < 0; ++i)
    if (IsScheduleItemLivePlaying(AItems[i].ID))
      playing = i;
  if (playing >= 0 && (sel.Current < 0 || !IsScheduleItemLivePlaying(AItems[sel.Current].ID)))
    sel.Current = playing;

  if (sel.Current >= 0 && (sel.Next < 0 || sel.Next <= sel.Current))
    sel.Next = sel.Current + 1 < count ? sel.Current + 1 : -1;
  // The next row for the other music slot: the first one that is not news.
  const int from = sel.Current >= 0 ? sel.Current + 1 : sel.Next;
  if (from >= 0)
    for (int i = from; i < count; ++i)
      if (!IsNews(AItems[i].ItemType)) {
        sel.NextMusic = i;
        break;
      }
  return sel;
}

QString TLiveMode::PlayerLiveSummary(int APlayer) const
{
  if (APlayer < 1 || APlayer > TPlayerSlots::SLOTS)
    return QString();
  const TPlayerSlot &slot = FSlots.Slot(APlayer);
  return QString::asprintf("P%d cart=%d schedule_id=%d playing=%s", APlayer, slot.PlayerCart, slot.PlayerScheduleID,
                           TrueFalse(slot.PlayerIsPlaying));
}

QString TLiveMode::PlayerLiveSummaries() const
{
  QStringList parts;
  for (int p = 1; p <= TPlayerSlots::SLOTS; ++p)
    parts << PlayerLiveSummary(p);
  return parts.join(QStringLiteral("; "));
}

void TLiveMode::LogNowNext(const TLiveScheduleItem &ACurrent, const TLiveScheduleItem &ANext, const TDateTime &ANow)
{
  if (ACurrent.Valid) {
    if (ACurrent.ID != FLastLoggedLiveScheduleItemID || ANext.ID != FLastLoggedNextScheduleItemID) {
      LogInfo(AREA_LIVE, QStringLiteral("Now ") + ScheduleItemSummary(ACurrent) + QStringLiteral("; next ") +
                             ScheduleItemSummary(ANext) + QStringLiteral("; ") + PlayerLiveSummaries());
      FLastLoggedLiveScheduleItemID = ACurrent.ID;
      FLastLoggedNextScheduleItemID = ANext.ID;
    }
    FLastLiveNoCurrentLog = TDateTime();
    return;
  }
  if (!FLiveMode)
    return;
  if (FLastLiveNoCurrentLog.IsZero() || FLastLiveNoCurrentLog.MSecsTo(ANow) >= NO_CURRENT_LOG_INTERVAL_MS) {
    LogWarn(AREA_LIVE, QStringLiteral("Live mode has no current schedule item at %1; next %2; %3")
                           .arg(StampText(ANow), ScheduleItemSummary(ANext), PlayerLiveSummaries()));
    FLastLiveNoCurrentLog = ANow;
    FLastLoggedLiveScheduleItemID = 0;
    FLastLoggedNextScheduleItemID = ANext.ID;
  }
}

void TLiveMode::ShowNowNext(const TLiveScheduleItem &ACurrent, const TLiveScheduleItem &ANext)
{
  const auto show = [](const TLiveScheduleItem &AItem, QString &ATitle, QString &ATime) {
    ATitle = AItem.Valid ? FormatLiveDisplayText(AItem.Artist, AItem.Title, AItem.CartID) : NONE_TEXT;
    ATime = AItem.Valid ? TimeOfDayText(AItem.StartTime) : QString();
  };
  show(ACurrent, FNowTitle, FNowTime);
  show(ANext, FNextTitle, FNextTime);
  if (FView != nullptr)
    FView->NowNextChanged();
}

void TLiveMode::UpdateNowNextFromDB()
{
  if (FSyncInProgress)
    return;
  FSyncInProgress = true;
  struct TGuard {
    bool &Flag;
    ~TGuard() { Flag = false; }
  } guard{FSyncInProgress};

  const TDateTime now = Now();
  // The rows first, with the connection released: a failing read changes nothing at all.
  const TLiveScheduleArray items = FReadRows(now);
  const TSelection sel = SelectLiveItems(items, now);
  TLiveScheduleItem current, next, nextMusic;
  if (sel.Current >= 0)
    current = items[sel.Current];
  if (sel.Next >= 0)
    next = items[sel.Next];
  if (sel.NextMusic >= 0)
    nextMusic = items[sel.NextMusic];

  FCurrentLiveScheduleItemID = current.Valid ? current.ID : 0;
  LogNowNext(current, next, now);

  if (FGrid != nullptr) {
    FGrid->SetCurrentLiveScheduleItemID(FCurrentLiveScheduleItemID);
    // The grid may load today's rows here; failing that, the players are still driven.
    if (FLiveMode)
      GridStep([&] { FGrid->FollowLiveSchedule(now, false); });
  }
  ShowNowNext(current, next);

  if (!FLiveMode || !current.Valid || current.CartID <= 0)
    return;
  if (IsNews(current.ItemType))
    PlayNews(current, now);
  else
    PlayMusic(current, nextMusic.Valid ? &nextMusic : nullptr, now);
}

void TLiveMode::GridStep(const std::function<void()> &AStep)
{
  try {
    AStep();
  } catch (const std::exception &E) {
    LogException(AREA_LIVE, QStringLiteral("Could not show the day log"), &E);
  }
}

bool TLiveMode::SlotHoldsCart(int APlayer) const { return FSlots.Slot(APlayer).PlayerCart != 0; }

void TLiveMode::LoadRow(int APlayer, const TLiveScheduleItem &AItem, bool AWithVoiceTrack, bool AWithVoiceTrackOffsets)
{
  TCartLoadRequest request;
  request.CartNo = AItem.CartID;
  request.PlaybackRate = AItem.PlaybackRate;
  request.TargetDurationSec = AItem.DurationSec;
  request.ScheduleID = AItem.ID;
  request.ItemType = AItem.ItemType;
  request.StartTime = AItem.StartTime;
  if (AWithVoiceTrack) {
    request.VoiceTrackCartID = AItem.VoiceTrackCartID;
    if (AWithVoiceTrackOffsets) {
      request.VoiceTrackStartSec = AItem.VoiceTrackStartSec;
      request.VoiceTrackNextStartSec = AItem.VoiceTrackNextStartSec;
    }
  }
  FSlots.LoadCartIntoPlayer(APlayer, request);
}

void TLiveMode::LoadLooseCart(int APlayer, int ACartID, const QString &AItemType, const TDateTime &AStartTime, bool ALoop)
{
  TCartLoadRequest request;
  request.CartNo = ACartID;
  request.ItemType = AItemType;
  request.StartTime = AStartTime;
  request.Loop = ALoop;
  FSlots.LoadCartIntoPlayer(APlayer, request);
}

void TLiveMode::PlayNews(const TLiveScheduleItem &AItem, const TDateTime &ANow)
{
  // News takes over from music that the day log started.
  for (int p = 1; p <= 2; ++p) {
    const TPlayerSlot &slot = FSlots.Slot(p);
    if (slot.PlayerScheduleID != 0 && slot.PlayerIsPlaying)
      FSlots.ResetPlayerSlot(p);
  }
  if (FSlots.Slot(3).PlayerScheduleID != AItem.ID)
    LoadRow(3, AItem, false, false);
  const bool firstSync = FLiveInitialSyncPending;
  const int offset = firstSync ? static_cast<int>(AItem.StartTime.SecsTo(ANow)) : 0;
  if (!FSlots.Slot(3).PlayerIsPlaying && SlotHoldsCart(3)) {
    FSlots.StartPlayerAtOffset(3, offset);
    if (!firstSync)
      ReflowLiveScheduleFromPlayer(3, ANow);
  }
  FLiveInitialSyncPending = false;

  const int bedCart = FNewsBedCartID ? FNewsBedCartID() : 0;
  if (bedCart > 0) {
    const TPlayerSlot &bed = FSlots.Slot(4);
    if (!(bed.PlayerCart == bedCart && bed.PlayerLoopEnabled))
      LoadLooseCart(4, bedCart, ITEM_TYPE_NEWS_BED, AItem.StartTime, true);
    if (!FSlots.Slot(4).PlayerIsPlaying && SlotHoldsCart(4))
      FSlots.StartPlayerAtOffset(4, 0);
  } else if (SlotHoldsCart(4)) {
    FSlots.ResetPlayerSlot(4);
  }
}

int TLiveMode::ChooseMainPlayerForCurrent(int ACurrentID, const TLiveScheduleItem *ANextMusic) const
{
  if (FSlots.Slot(1).PlayerScheduleID == ACurrentID)
    return 1;
  if (FSlots.Slot(2).PlayerScheduleID == ACurrentID)
    return 2;
  if (ANextMusic != nullptr) {
    // The slot that holds the next row ready stays for it.
    if (FSlots.Slot(1).PlayerScheduleID == ANextMusic->ID)
      return 2;
    if (FSlots.Slot(2).PlayerScheduleID == ANextMusic->ID)
      return 1;
  }
  return FSlots.Slot(1).PlayerIsPlaying ? 2 : 1;
}

void TLiveMode::PlayMusic(const TLiveScheduleItem &AItem, const TLiveScheduleItem *ANextMusic, const TDateTime &ANow)
{
  // News and its bed are over; a voice track leading into the next row plays on.
  for (int p = 3; p <= 4; ++p) {
    if (!SlotHoldsCart(p))
      continue;
    if (FSlots.ActiveSegueScheduleID() > 0 && p == FSlots.ActiveSegueVTPlayer())
      continue;
    FSlots.ResetPlayerSlot(p);
  }

  const int main = ChooseMainPlayerForCurrent(AItem.ID, ANextMusic);
  {
    const TPlayerSlot &slot = FSlots.Slot(main);
    if (slot.PlayerScheduleID != AItem.ID || slot.PlayerAttachedVoiceTrackCart != AItem.VoiceTrackCartID)
      LoadRow(main, AItem, true, false);
  }
  // Joining a song already under way: it starts where the clock says, and the hour keeps its
  // timing. Every other start is at the cue and re-times the hour from now.
  const bool scheduleOffset = FLiveInitialSyncPending && SameTextAscii(AItem.ItemType, ITEM_TYPE_SONG);
  const int offset = scheduleOffset ? static_cast<int>(AItem.StartTime.SecsTo(ANow)) : 0;
  if (!FSlots.Slot(main).PlayerIsPlaying && SlotHoldsCart(main)) {
    FSlots.StartPlayerAtOffset(main, offset);
    if (!scheduleOffset)
      ReflowLiveScheduleFromPlayer(main, ANow);
  }
  FLiveInitialSyncPending = false;

  const int other = 3 - main;
  if (ANextMusic == nullptr || ANextMusic->ID == AItem.ID || ANextMusic->CartID <= 0)
    return;
  const TPlayerSlot &slot = FSlots.Slot(other);
  const bool holdsIt =
      slot.PlayerScheduleID == ANextMusic->ID && slot.PlayerAttachedVoiceTrackCart == ANextMusic->VoiceTrackCartID;
  if (!holdsIt && !slot.PlayerIsPlaying)
    LoadRow(other, *ANextMusic, true, true);
}

void TLiveMode::HandleLivePlayerFinish(int APlayer)
{
  if (!FLiveMode || APlayer < 1 || APlayer > TPlayerSlots::SLOTS)
    return;
  {
    const TPlayerSlot &slot = FSlots.Slot(APlayer);
    LogInfo(AREA_LIVE, QString::asprintf("Live player finish. player=%d cart=%d schedule_id=%d type=%s", APlayer,
                                         slot.PlayerCart, slot.PlayerScheduleID, qUtf8Printable(slot.PlayerItemType)));
  }
  if (APlayer == 1 || APlayer == 2) {
    const int other = 3 - APlayer;
    const TPlayerSlot &next = FSlots.Slot(other);
    if (FSlots.ActiveSegueScheduleID() > 0 && FSlots.ActiveSegueScheduleID() == next.PlayerScheduleID) {
      // The voice track already leads into the other slot's row.
      FSlots.ResetPlayerSlot(APlayer);
      if (!FSlots.ActiveSegueNextStarted() && next.PlayerCart != 0 && !next.PlayerIsPlaying) {
        LogInfo(AREA_LIVE, QString::asprintf("Starting pending voice-track next player %d after player %d finished.",
                                             other, APlayer));
        FSlots.StartPlayerAtOffset(other, 0);
        ReflowLiveScheduleFromPlayer(other, Now());
        FSlots.MarkActiveSegueNextStarted();
      }
    } else {
      int voiceTrackCart = 0;
      TDateTime nextStart;
      if (next.PlayerCart != 0 && !next.PlayerIsPlaying &&
          (next.PlayerScheduleID > 0 || (next.PlayerScheduleID == 0 && SameTextAscii(next.PlayerItemType, ITEM_TYPE_LINK)))) {
        voiceTrackCart = next.PlayerAttachedVoiceTrackCart;
        LogInfo(AREA_LIVE, QString::asprintf("Starting loaded next player %d after player %d finished. next_cart=%d "
                                             "next_schedule_id=%d",
                                             other, APlayer, next.PlayerCart, next.PlayerScheduleID));
        FSlots.StartPlayerAtOffset(other, 0);
        ReflowLiveScheduleFromPlayer(other, Now());
        nextStart = FSlots.Slot(other).PlayerScheduleStartTime;
      }
      FSlots.ResetPlayerSlot(APlayer);
      if (voiceTrackCart > 0) {
        // A voice track without a segue point plays over the start of its row.
        LogInfo(AREA_LIVE, QString::asprintf("Loading attached voice track cart %d onto freed player %d.", voiceTrackCart,
                                             APlayer));
        LoadLooseCart(APlayer, voiceTrackCart, ITEM_TYPE_VOICE_TRACK, nextStart, false);
        if (SlotHoldsCart(APlayer))
          FSlots.StartPlayerAtOffset(APlayer, 0);
      }
    }
    SyncLivePlayers(Now());
    return;
  }
  if (APlayer == 3) {
    FSlots.ResetPlayerSlot(3);
    FSlots.ResetPlayerSlot(4);
    FSlots.ClearActiveVoiceTrackState(0);
    SyncLivePlayers(Now());
    return;
  }
  // The news bed loops for as long as the news plays.
  const TPlayerSlot &bed = FSlots.Slot(4);
  if (bed.PlayerLoopEnabled && bed.PlayerCart != 0 && FSlots.Slot(3).PlayerIsPlaying)
    FSlots.StartPlayerAtOffset(4, 0);
  else
    FSlots.ResetPlayerSlot(4);
}

void TLiveMode::ReflowLiveScheduleFromPlayer(int APlayer, const TDateTime &AActualStart)
{
  if (APlayer < 1 || APlayer > TPlayerSlots::SLOTS)
    return;
  const int scheduleID = FSlots.Slot(APlayer).PlayerScheduleID;
  if (scheduleID <= 0 || AActualStart.IsZero())
    return;
  try {
    FReflow(scheduleID, AActualStart);
  } catch (const std::exception &E) {
    LogException(AREA_SCHEDULE,
                 QString::asprintf("Could not reflow live schedule from player %d schedule_id=%d", APlayer, scheduleID),
                 &E);
    return;
  }
  LogInfo(AREA_SCHEDULE, QString::asprintf("Reflowed schedule from player %d schedule_id=%d actual_start=%s.", APlayer,
                                           scheduleID, qUtf8Printable(StampText(AActualStart))));
  FSlots.SetPlayerScheduleStartTime(APlayer, AActualStart);
  if (FGrid != nullptr)
    GridStep([&] { FGrid->ScheduleReflowed(AActualStart); });
}

void TLiveMode::btnLiveClick()
{
  FLiveMode = !FLiveMode;
  LogInfo(AREA_LIVE, QStringLiteral("Live mode set to %1.").arg(QLatin1String(TrueFalse(FLiveMode))));
  if (FView != nullptr)
    FView->LiveModeChanged();
  if (FLiveMode) {
    FLiveInitialSyncPending = true;
    // Switching on never fails for a database that is away: the next sync tries again.
    if (FGrid != nullptr)
      GridStep([this] { FGrid->StartFollowLive(); });
    SyncLivePlayers(Now());
    if (FGrid != nullptr)
      GridStep([this] { FGrid->FollowLiveSchedule(Now(), true); });
    return;
  }
  FLiveInitialSyncPending = false;
  FCurrentLiveScheduleItemID = 0;
  LogInfo(AREA_LIVE, QStringLiteral("Live mode stopped by user."));
  if (FGrid != nullptr)
    FGrid->SetCurrentLiveScheduleItemID(0);
}

} // namespace tarvo
