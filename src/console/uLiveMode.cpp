#include "uLiveMode.h"

#include "uAudioEngine.h"
#include "uConsoleRoutines.h"
#include "uDatabaseConfig.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uScheduleReflow.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

namespace tarvo {

namespace {

const QString AREA_LIVE = QStringLiteral("live");
const QString AREA_SCHEDULE = QStringLiteral("schedule");
const QString NONE_TEXT = QStringLiteral("(none)");
const QString ITEM_TYPE_NEWS_BED = QStringLiteral("news_bed");
const QString ITEM_TYPE_VOICE_TRACK = QStringLiteral("voice_track");

// The warning that nothing is on air is repeated at most this often.
constexpr std::int64_t NO_CURRENT_LOG_INTERVAL_MS = 60000;
// The time the row on air leaves open before a row due at its time is filled from the clock
// this many seconds before the row on air ends: a presenter who took rows out has the time
// until then to fill it by hand, and the rows filled in are read and loaded well before they
// are due.
constexpr std::int64_t FILL_LEAD_SEC = 30;
// A row due at a fixed time that a hand-over would have heard less than this before its second
// starts there, as the row before it ends: heard that near its second it is on it, and to wait
// would leave a hole (the rows before it may end a fraction early where nothing could make up
// a start ahead of the log). Never is such a row heard earlier than this before its second.
constexpr std::int64_t ON_ITS_SECOND_MS = 100;
// How often the mark of the row on air has its moment heard written again: a console started
// after a crash says the air was down for at most this much more than it was.
constexpr std::int64_t ON_AIR_MARK_REFRESH_MS = 2000;

const char *TrueFalse(bool AValue) { return AValue ? "True" : "False"; }

QString TimeOfDayText(const TDateTime &AValue) { return AValue.IsZero() ? QString() : AValue.ToISOText().mid(11); }

bool IsNews(const QString &AItemType) { return SameTextAscii(AItemType, ITEM_TYPE_NEWS); }

// The hour-of-day text of a moment for log lines ("yyyy-mm-dd hh:nn:ss").
QString StampText(const TDateTime &AValue) { return DateTimeToISO(AValue); }

// What the players read of a cart, from the table joined as AAlias (CART_COLUMN_COUNT values
// in the order of TCartColumn).
QString CartColumns(const QString &AAlias)
{
  return QStringLiteral("%1.id, COALESCE(%1.title, ''), COALESCE(%1.artist, ''), COALESCE(%1.file_path, ''), "
                        "COALESCE(%1.item_type, ''), COALESCE(%1.duration_sec, 0), COALESCE(%1.intro_start_sec, 0), "
                        "COALESCE(%1.intro_marker_sec, 0), COALESCE(%1.outro_marker_sec, 0), "
                        "COALESCE(%1.outro_end_sec, 0), COALESCE(%1.hook_start_sec, 0), COALESCE(%1.hook_end_sec, 0), "
                        "COALESCE(%1.end_mode, 'smart_cut'), COALESCE(%1.allow_time_stretch, 1), "
                        "COALESCE(%1.max_stretch_pct, %2)")
      .arg(AAlias)
      .arg(DEFAULT_MAX_STRETCH_PCT);
}

enum TCartColumn {
  ccID,
  ccTitle,
  ccArtist,
  ccFilePath,
  ccItemType,
  ccDurationSec,
  ccIntroStartSec,
  ccIntroMarkerSec,
  ccOutroMarkerSec,
  ccOutroEndSec,
  ccHookStartSec,
  ccHookEndSec,
  ccEndMode,
  ccAllowTimeStretch,
  ccMaxStretchPct,
  CART_COLUMN_COUNT
};

// Rows to be read by the live engine: the cart rows of a two-day window with their carts and
// voice-track carts, so that the players need nothing more from the database. Dates are
// compared as text, which orders correctly in the stored "yyyy-mm-dd hh:nn:ss" form.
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
    "COALESCE(c.end_mode, 'smart_cut') AS end_mode, "
    "COALESCE(s.target_time_sec, -1) AS target_time_sec, ") +
    CartColumns(QStringLiteral("c")) + QStringLiteral(", ") + CartColumns(QStringLiteral("v")) +
    QStringLiteral(" FROM schedule_items s LEFT JOIN carts c ON c.id = s.cart_id "
                   "LEFT JOIN carts v ON v.id = s.voice_track_cart_id "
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
  colEndMode,
  colTargetTimeSec,
  colCart,                           // the row's cart (TCartColumn)
  colVoiceTrackCart = colCart + CART_COLUMN_COUNT // its voice-track cart
};

// A cart of the row as the players read it (what TryGetCartMeta gives for its columns), from
// the columns from AFirst on; null when the row names no cart that exists.
std::shared_ptr<const TCartMetaDef> CartAt(const TDbQuery &AQuery, int AFirst)
{
  if (AQuery.Value(AFirst + ccID).isNull())
    return nullptr;
  auto cart = std::make_shared<TCartMetaDef>();
  cart->ID = AQuery.AsInt(AFirst + ccID);
  cart->Title = AQuery.AsString(AFirst + ccTitle);
  cart->Artist = AQuery.AsString(AFirst + ccArtist);
  cart->FilePath = AQuery.AsString(AFirst + ccFilePath);
  cart->ItemType = NormalizeMediaItemType(AQuery.AsString(AFirst + ccItemType));
  cart->EndMode = NormalizeCartEndMode(AQuery.AsString(AFirst + ccEndMode));
  cart->DurationSec = AQuery.AsInt(AFirst + ccDurationSec);
  cart->IntroStartSec = AQuery.AsFloat(AFirst + ccIntroStartSec);
  cart->IntroMarkerSec = AQuery.AsFloat(AFirst + ccIntroMarkerSec);
  cart->OutroMarkerSec = AQuery.AsFloat(AFirst + ccOutroMarkerSec);
  cart->OutroEndSec = AQuery.AsFloat(AFirst + ccOutroEndSec);
  cart->HookStartSec = AQuery.AsFloat(AFirst + ccHookStartSec);
  cart->HookEndSec = AQuery.AsFloat(AFirst + ccHookEndSec);
  cart->AllowTimeStretch = AQuery.AsInt(AFirst + ccAllowTimeStretch) != 0;
  cart->MaxStretchPct = AQuery.AsInt(AFirst + ccMaxStretchPct);
  return cart;
}

// Logs what a piece of database work failed with, after AText.
void LogFailure(const QString &AArea, const QString &AText, const std::exception_ptr &AFailure)
{
  try {
    std::rethrow_exception(AFailure);
  } catch (const std::exception &E) {
    LogException(AArea, AText, &E);
  } catch (...) {
    LogError(AArea, AText);
  }
}

bool StartsBefore(const TLiveScheduleItem &A, const TLiveScheduleItem &B)
{
  return A.StartTime < B.StartTime || (A.StartTime == B.StartTime && A.ID < B.ID);
}

// The row is anchored by its clock and its second has not come at ANow: it waits, wherever a
// log stored it.
bool AnchoredRowWaits(const TLiveScheduleItem &AItem, const TDateTime &ANow)
{
  return AItem.TargetTimeSec >= 0 && DueStart(ANow, AnchorTimeOf(AItem.StartTime, AItem.TargetTimeSec), true) > ANow;
}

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
      item.TargetTimeSec = query.AsInt(colTargetTimeSec, -1);
      item.Title = query.AsString(colTitle);
      item.Artist = query.AsString(colArtist);
      item.Cart = CartAt(query, colCart);
      item.VoiceTrackCart = item.VoiceTrackCartID > 0 ? CartAt(query, colVoiceTrackCart) : nullptr;

      // The row's stored length was planned; the cart's markers say where the player really
      // stops, counted in its file as the player counts (the row's own source length only for
      // a cart whose length was never measured).
      int sourceSec = query.AsInt(colSourceDurationSec);
      if (sourceSec <= 0)
        sourceSec = item.DurationSec;
      TCartMarkers markers;
      if (item.Cart)
        markers = CartMarkersOf(*item.Cart);
      if (markers.DurationSec <= 0)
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

// One read of the rows, filled on the database runner.
struct TLiveMode::TRowsRead {
  TDateTime Now;
  int BedCartID = 0;
  TLiveScheduleArray Rows;
  std::shared_ptr<const TCartMetaDef> BedCart;
  std::exception_ptr Failure;
  TOnAirMark WriteMark;    // the row on air now, written with the read
  bool WantMark = false;   // the first read after Go Live reads the last mark first
  TOnAirMark Mark;
};

TLiveMode::TLiveMode(TPlayerSlots &ASlots, std::function<int()> ANewsBedCartID, TRowsReader AReader, TReflow AReflow,
                     IBackgroundRunner *ADatabase)
    : FSlots(ASlots), FNewsBedCartID(std::move(ANewsBedCartID)),
      FReadRows(AReader ? std::move(AReader) : TRowsReader(LoadLiveScheduleItems)),
      FReflow(AReflow ? std::move(AReflow) : TReflow(ReflowScheduleHourFromRowOnAir)),
      FRefill([](const TRowOnAir &AOnAir) { RefillScheduleHourFromItem(AOnAir.ItemID, AOnAir.StartTime, &AOnAir); }),
      FStoreAired(StoreRowAired), FStoreMark(StoreOnAirMark), FReadMark(LoadOnAirMark),
      FDatabase(ADatabase != nullptr ? *ADatabase : InPlaceRunner())
{
  static std::atomic<int> sessions{0};
  FSession = QStringLiteral("%1-%2-%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(QDateTime::currentMSecsSinceEpoch())
                 .arg(++sessions);
}

void TLiveMode::SyncLivePlayers(const TDateTime &)
{
  if (!FLiveMode)
    return;
  // With a read in flight (or a database that does not answer) the slots go on from the rows
  // already known; a read that starts drives them when it comes.
  if (!RequestRows() && FRowsKnown)
    DriveFromRows();
}

void TLiveMode::UpdateNowNextFromDB() { RequestRows(); }

bool TLiveMode::RequestRows()
{
  if (FReadInFlight) {
    FReadAgain = true;
    return false;
  }
  FReadInFlight = true;
  auto read = std::make_shared<TRowsRead>();
  read->Now = Now();
  read->BedCartID = FNewsBedCartID ? FNewsBedCartID() : 0;
  read->WantMark = FLiveInitialSyncPending;
  read->WriteMark = ThrottledOnAirMark();
  FDatabase.Post(
      [read, readRows = FReadRows, readCart = FSlots.CartReader(), readMark = FReadMark, storeMark = FStoreMark] {
        // The mark is a help for a restart, not the log: a failure to keep it stops nothing.
        try {
          if (read->WantMark && readMark)
            read->Mark = readMark();
          if (read->WriteMark.ItemID > 0 && storeMark)
            storeMark(read->WriteMark);
        } catch (...) {
        }
        try {
          read->Rows = readRows(read->Now);
          TCartMetaDef bed;
          if (read->BedCartID > 0 && readCart(read->BedCartID, bed))
            read->BedCart = std::make_shared<const TCartMetaDef>(bed);
        } catch (...) {
          read->Failure = std::current_exception();
        }
      },
      [this, read] { RowsRead(*read); });
  return true;
}

void TLiveMode::RowsRead(TRowsRead &ARead)
{
  FReadInFlight = false;
  if (ARead.WantMark)
    FResumeMark = ARead.Mark.Session != FSession ? ARead.Mark : TOnAirMark();
  if (ARead.Failure) {
    LogFailure(AREA_LIVE, QStringLiteral("Live schedule sync failed"), ARead.Failure);
  } else {
    FRows = std::move(ARead.Rows);
    FBedCart = std::move(ARead.BedCart);
    FRowsKnown = true;
    if (std::exchange(FFillFailed, false))
      FFillAsked.clear();
    // The database answers again: what it did not take of the rows that aired is stored now.
    for (const TRowAired &aired : std::exchange(FAiredToStore, {}))
      PostAired(aired, true);
    if (FFailedReflowScheduleID != 0) {
      // The database answers again: the re-timing it missed is made now. Until the next read
      // brings the re-timed hour, the row keeps its real start here.
      const int scheduleID = std::exchange(FFailedReflowScheduleID, 0);
      LogInfo(AREA_SCHEDULE, QString::asprintf("Reflowing schedule_id=%d again from %s after a failed attempt.",
                                               scheduleID, qUtf8Printable(StampText(FFailedReflowStart))));
      MoveRowStart(scheduleID, FFailedReflowStart);
      PostReflow(FFailedReflowPlayer, FFailedReflowOnAir, true);
    }
  }
  if (FRowsKnown)
    DriveFromRows();
  if (FReadAgain) {
    FReadAgain = false;
    RequestRows();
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

bool TLiveMode::RowUsable(const TLiveScheduleItem &AItem) const
{
  if (FSkippedRowIDs.contains(AItem.ID))
    return false;
  return !FSpentRowIDs.contains(AItem.ID) || IsScheduleItemLivePlaying(AItem.ID);
}

TLiveMode::TSelection TLiveMode::SelectLiveItems(const TLiveScheduleArray &AItems, const TDateTime &ANow) const
{
  TSelection sel;
  const int count = static_cast<int>(AItems.size());
  const auto firstUsableAfter = [&](int AIndex, bool AMusicOnly) {
    for (int i = AIndex + 1; i < count; ++i)
      if (RowUsable(AItems[i]) && (!AMusicOnly || !IsNews(AItems[i].ItemType)))
        return i;
    return -1;
  };
  // By the clock: the last usable row whose time window holds now; the first usable row
  // still ahead. A row that could not be loaded hands its time to the row after it.
  // An anchored row stored ahead of its second is still ahead until then.
  int skipped = -1;
  for (int i = 0; i < count; ++i) {
    const TLiveScheduleItem &item = AItems[i];
    const TDateTime end = item.StartTime.AddSecs(LiveDurationSec(item));
    const bool ahead = item.StartTime > ANow || AnchoredRowWaits(item, ANow);
    if (!ahead && ANow < end) {
      if (RowUsable(item))
        sel.Current = i;
      else if (FSkippedRowIDs.contains(item.ID))
        skipped = i;
    } else if (sel.Next < 0 && ahead && RowUsable(item)) {
      sel.Next = i;
    }
  }
  // A row anchored by its clock starts at its time, also when the rows before it ended early
  // or it is stored later than its anchor (the hour before it ran long).
  if (sel.Current < 0 && sel.Next >= 0 && AItems[sel.Next].TargetTimeSec >= 0 &&
      !AnchoredRowWaits(AItems[sel.Next], ANow))
    sel.Current = sel.Next;
  if (sel.Current < skipped) {
    // The log moves on at once to the row meant to follow it (not across a gap in the log, nor
    // ahead of the second a row is due at).
    const int after = firstUsableAfter(skipped, false);
    const TLiveScheduleItem &gone = AItems[skipped];
    if (after >= 0 && AItems[after].StartTime <= gone.StartTime.AddSecs(LiveDurationSec(gone) + 1) &&
        !AnchoredRowWaits(AItems[after], ANow))
      sel.Current = after;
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
    sel.Next = firstUsableAfter(sel.Current, false);
  if (sel.Current >= 0) {
    sel.AfterCurrent = firstUsableAfter(sel.Current, false);
    sel.NextMusic = firstUsableAfter(sel.Current, true);
  } else if (sel.Next >= 0) {
    // The next row for the other music slot: the first one that is not news.
    sel.NextMusic = IsNews(AItems[sel.Next].ItemType) ? firstUsableAfter(sel.Next, true) : sel.Next;
  }
  return sel;
}

int TLiveMode::OrphanPlayingSlot() const
{
  for (int p = 1; p <= 3; ++p) {
    const TPlayerSlot &slot = FSlots.Slot(p);
    if (!slot.PlayerIsPlaying || slot.PlayerScheduleID <= 0)
      continue;
    const bool known = std::any_of(FRows.cbegin(), FRows.cend(),
                                   [&](const TLiveScheduleItem &AItem) { return AItem.ID == slot.PlayerScheduleID; });
    if (!known)
      return p;
  }
  return 0;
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

void TLiveMode::DriveFromRows()
{
  const TDateTime now = Now();
  if (FLiveMode) {
    // What plays has been started in this session.
    for (int p = 1; p <= 3; ++p) {
      const TPlayerSlot &slot = FSlots.Slot(p);
      if (slot.PlayerIsPlaying && slot.PlayerScheduleID > 0)
        FSpentRowIDs.insert(slot.PlayerScheduleID);
    }
  }
  // The log is followed on the time at which what starts now is heard.
  const TSelection sel = SelectLiveItems(FRows, FSlots.HeardNow(now));
  const auto at = [this](int AIndex) { return AIndex >= 0 ? FRows[AIndex] : TLiveScheduleItem(); };
  const TLiveScheduleItem current = at(sel.Current);
  const TLiveScheduleItem next = at(sel.Next);
  const TLiveScheduleItem nextMusic = at(sel.NextMusic);
  const TLiveScheduleItem afterCurrent = at(sel.AfterCurrent);

  FCurrentLiveScheduleItemID = current.Valid ? current.ID : 0;
  LogNowNext(current, next, now);

  if (FGrid != nullptr) {
    FGrid->SetCurrentLiveScheduleItemID(FCurrentLiveScheduleItemID);
    // The grid may load today's rows here; failing that, the players are still driven.
    if (FLiveMode)
      GridStep([&] { FGrid->FollowLiveSchedule(now, false); });
  }
  ShowNowNext(current, next);

  if (!FLiveMode)
    return;
  // The news bed plays only under the news: news stopped by the presenter takes it along.
  if (const TPlayerSlot &bed = FSlots.Slot(4);
      bed.PlayerIsPlaying && bed.PlayerLoopEnabled && !FSlots.Slot(3).PlayerIsPlaying)
    FSlots.ResetPlayerSlot(4);
  if (const int orphan = OrphanPlayingSlot(); orphan > 0) {
    FollowOrphan(orphan, sel);
    UpdateHeld(sel);
    return;
  }
  if (current.Valid && current.CartID > 0) {
    if (IsNews(current.ItemType))
      PlayNews(current, nextMusic.Valid ? &nextMusic : nullptr, now);
    else
      PlayMusic(current, nextMusic.Valid ? &nextMusic : nullptr, afterCurrent.Valid ? &afterCurrent : nullptr, now);
    EndForDueRow(sel, now);
    FillBeforeDueRow(sel, now);
  }
  UpdateHeld(sel);
}

bool TLiveMode::WaitsForItsTime(int AScheduleID, const TDateTime &ANow) const
{
  for (const TLiveScheduleItem &item : FRows)
    if (item.ID == AScheduleID)
      return AnchoredRowWaits(item, ANow);
  return false;
}

void TLiveMode::EndForDueRow(const TSelection &ASel, const TDateTime &ANow)
{
  if (ASel.Current < 0 || ASel.AfterCurrent < 0 || FSlots.ActiveSegueScheduleID() > 0)
    return;
  const TLiveScheduleItem &current = FRows[ASel.Current];
  const TLiveScheduleItem &next = FRows[ASel.AfterCurrent];
  if (next.TargetTimeSec < 0 || next.VoiceTrackCartID > 0 || IsNews(current.ItemType) ||
      SameTextAscii(current.ItemType, ITEM_TYPE_ADVERT))
    return;
  // Stored later than its time, the row waits for the one on air: nothing could be taken out
  // before it.
  const TDateTime due = AnchorTimeOf(next.StartTime, next.TargetTimeSec);
  if (due.MSecsTo(next.StartTime) > ANCHOR_TOLERANCE_SEC * 1000)
    return;
  for (int p = 1; p <= 2; ++p)
    if (FSlots.Slot(p).PlayerIsPlaying && FSlots.Slot(p).PlayerScheduleID == current.ID)
      FSlots.FadeOutWithin(p, ANow.MSecsTo(due) / 1000.0, ANCHOR_TOLERANCE_SEC);
}

void TLiveMode::FillBeforeDueRow(const TSelection &ASel, const TDateTime &ANow)
{
  if (ASel.Current < 0 || ASel.AfterCurrent < 0 || !FRefill)
    return;
  const TLiveScheduleItem &current = FRows[ASel.Current];
  const TLiveScheduleItem &next = FRows[ASel.AfterCurrent];
  int player = 0;
  for (int p = 1; p <= 3 && player == 0; ++p)
    if (FSlots.Slot(p).PlayerIsPlaying && FSlots.Slot(p).PlayerScheduleID == current.ID)
      player = p;
  if (player == 0 || FSlots.Slot(player).PlayerScheduleStartTime.IsZero())
    return;
  const TDateTime start = FSlots.Slot(player).PlayerScheduleStartTime;
  const TDateTime end = start.AddSecs(FSlots.Slot(player).PlayerTargetDurationSec);
  // Due at its time: an anchor of its clock, or the top of its hour for the first row of a
  // later hour.
  TDateTime due;
  if (next.TargetTimeSec >= 0)
    due = AnchorTimeOf(next.StartTime, next.TargetTimeSec);
  else if (FloorToHour(next.StartTime) > FloorToHour(end))
    due = FloorToHour(next.StartTime);
  if (due.IsZero() || end.SecsTo(due) <= ANCHOR_TOLERANCE_SEC || ANow.SecsTo(end) > FILL_LEAD_SEC)
    return;
  const QString asked = QStringLiteral("%1>%2@%3").arg(current.ID).arg(next.ID).arg(StampText(due));
  if (asked == FFillAsked)
    return;
  FFillAsked = asked;
  LogInfo(AREA_SCHEDULE, QString::asprintf("Filling %lld s open before %s after schedule_id=%d from the clock.",
                                           static_cast<long long>(end.SecsTo(due)), qUtf8Printable(StampText(due)),
                                           current.ID));
  const int scheduleID = current.ID;
  const TRowOnAir onAir = AsItPlays(player, start);
  PostCatching(
      FDatabase, [refill = FRefill, onAir] { refill(onAir); },
      [this, scheduleID, start](const std::exception_ptr &AFailure) {
        if (AFailure) {
          LogFailure(AREA_SCHEDULE, QString::asprintf("Could not fill the hour after schedule_id=%d", scheduleID),
                     AFailure);
          // Asked again once a read succeeds: the database answers again.
          FFillFailed = true;
          return;
        }
        if (FGrid != nullptr)
          GridStep([&] { FGrid->ScheduleReflowed(start); });
        // The rows filled in are read at once, to be held ready in time.
        if (FLiveMode && !RequestRows() && FRowsKnown)
          DriveFromRows();
      });
}

void TLiveMode::UpdateHeld(const TSelection &ASel)
{
  int held = 0;
  QString line;
  TDateTime resumes;
  bool onAir = false;
  for (int p = 1; p <= 3; ++p)
    onAir = onAir || (FSlots.Slot(p).PlayerIsPlaying && FSlots.Slot(p).PlayerScheduleID > 0);
  if (FLiveMode && !onAir && ASel.Current < 0 && ASel.Next >= 0 && FRows[ASel.Next].CartID > 0) {
    const TLiveScheduleItem &next = FRows[ASel.Next];
    held = next.ID;
    // When it starts: an anchored row on its second (AnchoredRowWaits), any other at its time.
    resumes = next.TargetTimeSec >= 0 ? AnchorTimeOf(next.StartTime, next.TargetTimeSec) : next.StartTime;
    line = QStringLiteral("Log held until %1 for %2")
               .arg(TimeOfDayText(resumes), FormatLiveDisplayText(next.Artist, next.Title, next.CartID));
  }
  FHeldUntil = resumes;
  if (held == FHeldRowID && line == FHeldLine)
    return;
  FHeldRowID = held;
  FHeldLine = line;
  if (!line.isEmpty())
    LogInfo(AREA_LIVE, line + QStringLiteral("."));
  if (FView != nullptr)
    FView->LiveStatusChanged();
}

bool TLiveMode::HeldRowDue(const TDateTime &ANow) const
{
  // Only in the second after its time: a row that does not start then waits for the syncs.
  return FLiveMode && FHeldRowID > 0 && !FHeldUntil.IsZero() && !(ANow < FHeldUntil) &&
         FHeldUntil.MSecsTo(ANow) < 1000;
}

bool TLiveMode::RowOnAir(TRowOnAir &AOnAir) const
{
  if (!FLiveMode || FCurrentLiveScheduleItemID <= 0)
    return false;
  for (int p = 1; p <= 3; ++p) {
    const TPlayerSlot &slot = FSlots.Slot(p);
    if (slot.PlayerIsPlaying && slot.PlayerScheduleID == FCurrentLiveScheduleItemID &&
        !slot.PlayerScheduleStartTime.IsZero()) {
      AOnAir = AsItPlays(p, slot.PlayerScheduleStartTime);
      return true;
    }
  }
  return false;
}

TRowOnAir TLiveMode::AsItPlays(int APlayer, const TDateTime &AStart) const
{
  const TPlayerSlot &slot = FSlots.Slot(APlayer);
  TRowOnAir onAir;
  onAir.ItemID = slot.PlayerScheduleID;
  onAir.StartTime = AStart;
  onAir.PlaybackRate = slot.PlayerPlaybackRate;
  // Until its sound is read the slot has no plan: the re-timing takes what the cart plays at
  // that rate.
  onAir.DurationSec = FSlots.SlotLoaded(APlayer) ? slot.PlayerTargetDurationSec : 0;
  return onAir;
}

void TLiveMode::KeepHeldRowTimed(int APlayer, const TLiveScheduleItem &AItem)
{
  const TPlayerSlot &slot = FSlots.Slot(APlayer);
  if (slot.PlayerIsPlaying || slot.PlayerScheduleID != AItem.ID || slot.PlayerCart != AItem.CartID)
    return;
  const bool retimed = std::fabs(slot.PlayerPlaybackRate - AItem.PlaybackRate) > 1e-6 ||
                       slot.PlayerRequestedStopSec != AItem.DurationSec;
  if (retimed)
    FSlots.RetimeHeldRow(APlayer, AItem.PlaybackRate, AItem.DurationSec, AItem.StartTime);
  else
    FSlots.SetPlayerScheduleStartTime(APlayer, AItem.StartTime);
}

void TLiveMode::StartHeldRow()
{
  if (!FLiveMode || FHeldRowID <= 0)
    return;
  const auto row = std::find_if(FRows.cbegin(), FRows.cend(),
                                [this](const TLiveScheduleItem &AItem) { return AItem.ID == FHeldRowID; });
  if (row == FRows.cend() || row->CartID <= 0)
    return;
  const TLiveScheduleItem item = *row;
  LogInfo(AREA_LIVE, QString::asprintf("Held schedule_id=%d started by hand.", item.ID));
  if (IsNews(item.ItemType)) {
    PrepareNews(item);
    if (SlotHoldsCart(3)) {
      StartRowNow(3, Now());
      const TPlayerSlot &bed = FSlots.Slot(4);
      if (bed.PlayerCart != 0 && bed.PlayerLoopEnabled && !bed.PlayerIsPlaying)
        FSlots.StartPlayerAtOffset(4, 0);
    }
  } else {
    int slot = SlotHoldsRow(1, item) ? 1 : (SlotHoldsRow(2, item) ? 2 : 0);
    if (slot == 0)
      slot = !FSlots.Slot(1).PlayerIsPlaying ? 1 : (!FSlots.Slot(2).PlayerIsPlaying ? 2 : 0);
    if (slot == 0)
      return;
    if (!SlotHoldsRow(slot, item))
      LoadRow(slot, item, true, false);
    if (SlotHoldsCart(slot))
      StartRowNow(slot, Now());
  }
  SyncLivePlayers(Now());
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

int TLiveMode::NewsBedCart() const
{
  const int bedCart = FNewsBedCartID ? FNewsBedCartID() : 0;
  return bedCart == FFailedBedCartID ? 0 : bedCart;
}

bool TLiveMode::SlotHoldsRow(int APlayer, const TLiveScheduleItem &AItem, int AVoiceTrackStartSec) const
{
  const TPlayerSlot &slot = FSlots.Slot(APlayer);
  return slot.PlayerScheduleID == AItem.ID && slot.PlayerCart == AItem.CartID &&
         slot.PlayerAttachedVoiceTrackCart == std::max(0, AItem.VoiceTrackCartID) &&
         (AVoiceTrackStartSec < 0 || slot.PlayerVoiceTrackStartSec == AVoiceTrackStartSec);
}

void TLiveMode::LoadRow(int APlayer, const TLiveScheduleItem &AItem, bool AWithVoiceTrack, bool AWithVoiceTrackOffsets)
{
  TCartLoadRequest request;
  request.CartNo = AItem.CartID;
  request.PlaybackRate = AItem.PlaybackRate;
  request.TargetDurationSec = AItem.DurationSec;
  request.ScheduleID = AItem.ID;
  request.ItemType = AItem.ItemType;
  request.StartTime = AItem.StartTime;
  request.Cart = AItem.Cart;
  request.Unattended = true;
  if (AWithVoiceTrack) {
    request.VoiceTrackCartID = AItem.VoiceTrackCartID;
    request.VoiceTrackCart = AItem.VoiceTrackCart;
    if (AWithVoiceTrackOffsets) {
      request.VoiceTrackStartSec = AItem.VoiceTrackStartSec;
      request.VoiceTrackNextStartSec = AItem.VoiceTrackNextStartSec;
    }
  }
  FSlots.LoadCartIntoPlayer(APlayer, request);
}

void TLiveMode::LoadLooseCart(int APlayer, int ACartID, const QString &AItemType, const TDateTime &AStartTime, bool ALoop,
                              std::shared_ptr<const TCartMetaDef> ACart)
{
  TCartLoadRequest request;
  request.CartNo = ACartID;
  request.ItemType = AItemType;
  request.StartTime = AStartTime;
  request.Loop = ALoop;
  request.Unattended = true;
  if (ACart && ACart->ID == ACartID)
    request.Cart = std::move(ACart);
  FSlots.LoadCartIntoPlayer(APlayer, request);
}

void TLiveMode::StartRowNow(int APlayer, const TDateTime &ANow)
{
  FSlots.StartPlayerAtOffset(APlayer, 0);
  FSpentRowIDs.insert(FSlots.Slot(APlayer).PlayerScheduleID);
  ReflowLiveScheduleFromPlayer(APlayer, ANow);
}

void TLiveMode::PrepareMusic(int APlayer, const TLiveScheduleItem &AItem, bool AWithVoiceTrackOffsets)
{
  if (AItem.CartID <= 0 || FSlots.Slot(APlayer).PlayerIsPlaying)
    return;
  const int voiceTrackStart = AWithVoiceTrackOffsets ? std::max(0, AItem.VoiceTrackStartSec) : 0;
  if (!SlotHoldsRow(APlayer, AItem, voiceTrackStart))
    LoadRow(APlayer, AItem, true, AWithVoiceTrackOffsets);
  else
    KeepHeldRowTimed(APlayer, AItem);
}

void TLiveMode::PrepareNews(const TLiveScheduleItem &AItem)
{
  const TPlayerSlot &news = FSlots.Slot(3);
  if (!news.PlayerIsPlaying && !(news.PlayerScheduleID == AItem.ID && news.PlayerCart == AItem.CartID))
    LoadRow(3, AItem, false, false);
  else
    KeepHeldRowTimed(3, AItem);
  const int bedCart = NewsBedCart();
  const TPlayerSlot &bed = FSlots.Slot(4);
  if (bedCart > 0 && !bed.PlayerIsPlaying && !(bed.PlayerCart == bedCart && bed.PlayerLoopEnabled))
    LoadLooseCart(4, bedCart, ITEM_TYPE_NEWS_BED, AItem.StartTime, true, FBedCart);
}

void TLiveMode::PlayNews(const TLiveScheduleItem &AItem, const TLiveScheduleItem *ANextMusic, const TDateTime &ANow)
{
  // News takes over from music that the day log started.
  for (int p = 1; p <= 2; ++p) {
    const TPlayerSlot &slot = FSlots.Slot(p);
    if (slot.PlayerScheduleID != 0 && slot.PlayerIsPlaying)
      FSlots.ResetPlayerSlot(p);
  }
  const TPlayerSlot &news = FSlots.Slot(3);
  if (!news.PlayerIsPlaying && !(news.PlayerScheduleID == AItem.ID && news.PlayerCart == AItem.CartID))
    LoadRow(3, AItem, false, false);
  else
    KeepHeldRowTimed(3, AItem);
  if (!FSlots.Slot(3).PlayerIsPlaying && SlotHoldsCart(3)) {
    if (FLiveInitialSyncPending) {
      JoinRowUnderWay(3, AItem);
    } else {
      FSlots.StartPlayerAtOffset(3, 0);
      FSpentRowIDs.insert(AItem.ID);
      ReflowLiveScheduleFromPlayer(3, ANow);
    }
  }
  FLiveInitialSyncPending = false;

  const int bedCart = NewsBedCart();
  if (bedCart > 0) {
    const TPlayerSlot &bed = FSlots.Slot(4);
    if (!(bed.PlayerCart == bedCart && bed.PlayerLoopEnabled))
      LoadLooseCart(4, bedCart, ITEM_TYPE_NEWS_BED, AItem.StartTime, true, FBedCart);
    if (!FSlots.Slot(4).PlayerIsPlaying && SlotHoldsCart(4))
      FSlots.StartPlayerAtOffset(4, 0);
  } else if (SlotHoldsCart(4)) {
    FSlots.ResetPlayerSlot(4);
  }

  // The music after the news waits in a music slot, so it follows the news at once.
  if (ANextMusic != nullptr && ANextMusic->CartID > 0) {
    int slot = SlotHoldsRow(1, *ANextMusic) ? 1 : (SlotHoldsRow(2, *ANextMusic) ? 2 : 0);
    if (slot == 0)
      slot = !FSlots.Slot(1).PlayerIsPlaying ? 1 : (!FSlots.Slot(2).PlayerIsPlaying ? 2 : 0);
    if (slot > 0)
      PrepareMusic(slot, *ANextMusic, false);
  }
}

void TLiveMode::JoinRowUnderWay(int APlayer, const TLiveScheduleItem &AItem)
{
  const TOnAirMark resumed = std::exchange(FResumeMark, TOnAirMark());
  if (resumed.ItemID != AItem.ID || resumed.FirstStart.IsZero()) {
    FSlots.StartPlayerOnTheLog(APlayer, AItem.StartTime);
  } else {
    const TDateTime heard = FSlots.HeardNow(Now());
    LogInfo(AREA_LIVE, QString::asprintf("Row schedule_id=%d resumed after a restart: on air from %s, the air down "
                                         "for %.1f s (last heard %s, back %s).",
                                         AItem.ID, qUtf8Printable(StampText(resumed.FirstStart)),
                                         std::max<std::int64_t>(0, resumed.LastHeard.MSecsTo(heard)) / 1000.0,
                                         qUtf8Printable(resumed.LastHeard.ToQDateTime().toString(
                                             QStringLiteral("hh:mm:ss.zzz"))),
                                         qUtf8Printable(heard.ToQDateTime().toString(QStringLiteral("hh:mm:ss.zzz")))));
    FSlots.StartPlayerOnTheLog(APlayer, AItem.StartTime, resumed.FirstStart);
  }
  FSpentRowIDs.insert(AItem.ID);
}

TOnAirMark TLiveMode::OnAirMark() const
{
  TOnAirMark mark;
  if (!FLiveMode || FCurrentLiveScheduleItemID <= 0)
    return mark;
  for (int p = 1; p <= 3; ++p) {
    const TPlayerSlot &slot = FSlots.Slot(p);
    if (slot.PlayerIsPlaying && slot.PlayerScheduleID == FCurrentLiveScheduleItemID &&
        !slot.PlayerAiredStart.IsZero()) {
      mark.ItemID = slot.PlayerScheduleID;
      mark.FirstStart = slot.PlayerAiredStart;
      mark.LastHeard = FSlots.HeardNow(Now());
      mark.Session = FSession;
      break;
    }
  }
  return mark;
}

TOnAirMark TLiveMode::ThrottledOnAirMark()
{
  const TOnAirMark mark = OnAirMark();
  const bool sameRow = mark.ItemID == FMarkWritten.ItemID && mark.FirstStart == FMarkWritten.FirstStart;
  if (mark.ItemID <= 0 ||
      (sameRow && !FMarkWritten.LastHeard.IsZero() &&
       FMarkWritten.LastHeard.MSecsTo(mark.LastHeard) < ON_AIR_MARK_REFRESH_MS))
    return {};
  FMarkWritten = mark;
  return mark;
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

void TLiveMode::PlayMusic(const TLiveScheduleItem &AItem, const TLiveScheduleItem *ANextMusic,
                          const TLiveScheduleItem *AAfterCurrent, const TDateTime &ANow)
{
  // News held ready to follow this row keeps its slots; other news and its bed are over, and
  // a voice track leading into the next row plays on, as does this row's own voice track
  // (after news it plays over the row's start from the news slot).
  const bool newsFollows = AAfterCurrent != nullptr && IsNews(AAfterCurrent->ItemType) && AAfterCurrent->CartID > 0;
  const int bedCart = NewsBedCart();
  for (int p = 3; p <= 4; ++p) {
    const TPlayerSlot &slot = FSlots.Slot(p);
    if (slot.PlayerCart == 0)
      continue;
    if (FSlots.ActiveSegueScheduleID() > 0 && p == FSlots.ActiveSegueVTPlayer())
      continue;
    if (slot.PlayerIsPlaying && slot.PlayerScheduleID == 0 && AItem.VoiceTrackCartID > 0 &&
        slot.PlayerCart == AItem.VoiceTrackCartID && SameTextAscii(slot.PlayerItemType, ITEM_TYPE_VOICE_TRACK))
      continue;
    // (Also once the presenter has started that news by hand, ahead of this row's end.)
    if (newsFollows &&
        (p == 3 ? slot.PlayerScheduleID == AAfterCurrent->ID : (slot.PlayerCart == bedCart && slot.PlayerLoopEnabled)))
      continue;
    FSlots.ResetPlayerSlot(p);
  }

  const int main = ChooseMainPlayerForCurrent(AItem.ID, ANextMusic);
  // A row held ready whose cart or voice track changed since it was loaded is loaded again;
  // a row on air plays on as it is.
  if (!FSlots.Slot(main).PlayerIsPlaying && !SlotHoldsRow(main, AItem))
    LoadRow(main, AItem, true, false);
  else
    KeepHeldRowTimed(main, AItem);
  // Joining a song already under way: it starts where the clock says, and the hour keeps its
  // timing. Every other start is at the cue and re-times the hour from now.
  const bool scheduleOffset = FLiveInitialSyncPending && SameTextAscii(AItem.ItemType, ITEM_TYPE_SONG);
  if (!FSlots.Slot(main).PlayerIsPlaying && SlotHoldsCart(main) && !FSlots.SegueHoldsRow(AItem.ID)) {
    if (scheduleOffset) {
      JoinRowUnderWay(main, AItem);
    } else {
      FSlots.StartPlayerAtOffset(main, 0);
      FSpentRowIDs.insert(AItem.ID);
      ReflowLiveScheduleFromPlayer(main, ANow);
    }
  }
  FLiveInitialSyncPending = false;

  if (newsFollows)
    PrepareNews(*AAfterCurrent);
  if (ANextMusic == nullptr || ANextMusic->ID == AItem.ID)
    return;
  // Its voice track leads out of this row only when nothing comes between.
  PrepareMusic(3 - main, *ANextMusic, !newsFollows);
}

void TLiveMode::FollowOrphan(int AOrphanSlot, const TSelection &ASel)
{
  // The row the log now has on air (or the next one) follows the one that plays.
  const int index = ASel.Current >= 0 ? ASel.Current : ASel.Next;
  if (index < 0)
    return;
  const TLiveScheduleItem &row = FRows[index];
  if (row.CartID <= 0)
    return;
  if (IsNews(row.ItemType)) {
    if (AOrphanSlot != 3)
      PrepareNews(row);
    return;
  }
  int slot = AOrphanSlot <= 2 ? 3 - AOrphanSlot : 0;
  if (slot == 0)
    slot = SlotHoldsRow(1, row) ? 1 : (SlotHoldsRow(2, row) ? 2 : (!FSlots.Slot(1).PlayerIsPlaying ? 1 : 2));
  PrepareMusic(slot, row, false);
}

bool TLiveMode::StartPreparedMusic(int AFreedPlayer, int AExceptPlayer)
{
  for (int p = 1; p <= 2; ++p) {
    if (p == AExceptPlayer)
      continue;
    const TPlayerSlot &next = FSlots.Slot(p);
    // A row a presenter stopped stays in its slot, spent: it is not held ready.
    if (next.PlayerCart == 0 || next.PlayerIsPlaying ||
        (next.PlayerScheduleID > 0 && FSpentRowIDs.contains(next.PlayerScheduleID)) ||
        !(next.PlayerScheduleID > 0 || (next.PlayerScheduleID == 0 && SameTextAscii(next.PlayerItemType, ITEM_TYPE_LINK))))
      continue;
    if (WaitsForItsTime(next.PlayerScheduleID, FSlots.HeardNow(Now()).AddMSecs(ON_ITS_SECOND_MS))) {
      LogInfo(AREA_LIVE, QString::asprintf("Player %d holds schedule_id=%d for its time.", p, next.PlayerScheduleID));
      return false;
    }
    const int voiceTrackCart = next.PlayerAttachedVoiceTrackCart;
    const std::shared_ptr<const TCartMetaDef> voiceTrackRow = next.PlayerAttachedVoiceTrackCartRow;
    LogInfo(AREA_LIVE, QString::asprintf("Starting loaded next player %d after player %d finished. next_cart=%d "
                                         "next_schedule_id=%d",
                                         p, AFreedPlayer, next.PlayerCart, next.PlayerScheduleID));
    StartRowNow(p, Now());
    const TDateTime nextStart = FSlots.Slot(p).PlayerScheduleStartTime;
    FSlots.ResetPlayerSlot(AFreedPlayer);
    if (voiceTrackCart > 0) {
      // A voice track without a segue point plays over the start of its row.
      LogInfo(AREA_LIVE, QString::asprintf("Loading attached voice track cart %d onto freed player %d.", voiceTrackCart,
                                           AFreedPlayer));
      LoadLooseCart(AFreedPlayer, voiceTrackCart, ITEM_TYPE_VOICE_TRACK, nextStart, false, voiceTrackRow);
      if (SlotHoldsCart(AFreedPlayer))
        FSlots.StartPlayerAtOffset(AFreedPlayer, 0);
    }
    return true;
  }
  return false;
}

void TLiveMode::HandleLivePlayerFinish(int APlayer)
{
  if (!FLiveMode || APlayer < 1 || APlayer > TPlayerSlots::SLOTS)
    return;
  bool voiceTrackOverItsRow = false;
  {
    const TPlayerSlot &slot = FSlots.Slot(APlayer);
    LogInfo(AREA_LIVE, QString::asprintf("Live player finish. player=%d cart=%d schedule_id=%d type=%s", APlayer,
                                         slot.PlayerCart, slot.PlayerScheduleID, qUtf8Printable(slot.PlayerItemType)));
    if (slot.PlayerScheduleID > 0)
      FSpentRowIDs.insert(slot.PlayerScheduleID);
    voiceTrackOverItsRow = slot.PlayerScheduleID == 0 && SameTextAscii(slot.PlayerItemType, ITEM_TYPE_VOICE_TRACK);
  }
  if (APlayer == 1 || APlayer == 2) {
    const int other = 3 - APlayer;
    const TPlayerSlot &next = FSlots.Slot(other);
    const TPlayerSlot &news = FSlots.Slot(3);
    if (FSlots.ActiveSegueScheduleID() > 0 && FSlots.ActiveSegueScheduleID() == next.PlayerScheduleID) {
      // The voice track already leads into the other slot's row. While it plays, that row
      // starts where the presenter placed it, its next-song seconds into the voice track,
      // also when the song ends before; the voice is on air meanwhile.
      FSlots.ResetPlayerSlot(APlayer);
      if (FSlots.SegueHoldsRow(next.PlayerScheduleID)) {
        LogInfo(AREA_LIVE, QString::asprintf("Player %d starts schedule_id=%d at its voice track's next-song point.",
                                             other, next.PlayerScheduleID));
      } else if (!FSlots.ActiveSegueNextStarted() && next.PlayerCart != 0 && !next.PlayerIsPlaying) {
        LogInfo(AREA_LIVE, QString::asprintf("Starting pending voice-track next player %d after player %d finished.",
                                             other, APlayer));
        StartRowNow(other, Now());
        FSlots.MarkActiveSegueNextStarted();
      }
    } else if (voiceTrackOverItsRow || (next.PlayerIsPlaying && next.PlayerScheduleID > 0) ||
               (news.PlayerIsPlaying && news.PlayerScheduleID > 0)) {
      // A voice track over its row's start ends with the row still on air (or stopped by the
      // presenter), and a song a voice track led out of (or one the presenter started the
      // news over) ends with the log already on another slot's row: nothing follows from
      // this end.
      FSlots.ResetPlayerSlot(APlayer);
    } else if (news.PlayerScheduleID > 0 && news.PlayerCart != 0 && !news.PlayerIsPlaying &&
               WaitsForItsTime(news.PlayerScheduleID, FSlots.HeardNow(Now()).AddMSecs(ON_ITS_SECOND_MS))) {
      // News anchored by its clock waits for its time, and so does the music after it.
      LogInfo(AREA_LIVE, QString::asprintf("Player 3 holds schedule_id=%d for its time.", news.PlayerScheduleID));
      FSlots.ResetPlayerSlot(APlayer);
    } else if (news.PlayerScheduleID > 0 && news.PlayerCart != 0 && !news.PlayerIsPlaying) {
      // The news held ready follows this row, over its bed; the music after it waits.
      LogInfo(AREA_LIVE, QString::asprintf("Starting news player 3 after player %d finished. next_cart=%d "
                                           "next_schedule_id=%d",
                                           APlayer, news.PlayerCart, news.PlayerScheduleID));
      StartRowNow(3, Now());
      const TPlayerSlot &bed = FSlots.Slot(4);
      if (bed.PlayerCart != 0 && bed.PlayerLoopEnabled && !bed.PlayerIsPlaying)
        FSlots.StartPlayerAtOffset(4, 0);
      FSlots.ResetPlayerSlot(APlayer);
    } else if (!StartPreparedMusic(APlayer, APlayer)) {
      FSlots.ResetPlayerSlot(APlayer);
    }
    SyncLivePlayers(Now());
    return;
  }
  if (APlayer == 3) {
    FSlots.ResetPlayerSlot(3);
    FSlots.ResetPlayerSlot(4);
    FSlots.ClearActiveVoiceTrackState(0);
    // The music after the news, held ready, starts at once (not after the voice track of a
    // row the presenter stopped).
    if (!voiceTrackOverItsRow && !FSlots.Slot(1).PlayerIsPlaying && !FSlots.Slot(2).PlayerIsPlaying)
      StartPreparedMusic(3, 0);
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

void TLiveMode::HandleLiveLoadFailed(int APlayer, const TCartLoadRequest &ARequest, const QString &AReason)
{
  QString text;
  if (ARequest.ScheduleID > 0) {
    // Not tried again in this session: the log moves on to the row after it, and it is stored
    // as having aired for no time when the row after it starts.
    FSkippedRowIDs.insert(ARequest.ScheduleID);
    FPassedOverRowIDs.insert(ARequest.ScheduleID);
    text = QStringLiteral("The row of %1 (cart %2) was skipped: %3")
               .arg(TimeOfDayText(ARequest.StartTime))
               .arg(ARequest.CartNo)
               .arg(AReason);
  } else {
    // A news bed that cannot be loaded is not tried again at every sync: the news goes on
    // without it for this session.
    if (SameTextAscii(ARequest.ItemType, ITEM_TYPE_NEWS_BED))
      FFailedBedCartID = ARequest.CartNo;
    text = QStringLiteral("Cart %1 could not be played: %2").arg(ARequest.CartNo).arg(AReason);
  }
  LogWarn(AREA_LIVE, QStringLiteral("Player %1: %2").arg(APlayer).arg(text));
  ShowStatus(text);
}

void TLiveMode::ShowStatus(const QString &AText)
{
  FStatusLine = TimeOfDayText(Now()) + QStringLiteral("  ") + AText;
  if (FView != nullptr)
    FView->LiveStatusChanged();
}

void TLiveMode::HandleLiveRowAired(int APlayer, const TRowAiredReport &ARow)
{
  FPassedOverRowIDs.remove(ARow.ScheduleID);
  // The log keeps whole seconds.
  const TRowAired aired{ARow.ScheduleID, ARow.Start, static_cast<int>(RoundHalfEven(ARow.AiredSec))};
  if (ARow.End == reCutByClock) {
    // The clock was kept: what the output fell behind by was cut off the row, and the presenter
    // is told so.
    const TPlayerSlot &slot = FSlots.Slot(APlayer);
    const QString cut = QString::asprintf("\"%s\" cut at %.1f of %.1f s",
                                          qUtf8Printable(FormatLiveDisplayText(slot.ArtistText, slot.InfoText,
                                                                               slot.PlayerCart)),
                                          ARow.AtSec, ARow.LengthSec);
    LogWarn(AREA_LIVE, QString::asprintf("The output fell %.3f s behind the clock: player %d schedule_id=%d ",
                                         ARow.BehindSec, APlayer, ARow.ScheduleID) +
                           cut + QStringLiteral(" to keep the log's time."));
    ShowStatus(QString::asprintf("Output fell %.1f s behind the clock: ", ARow.BehindSec) + cut);
  }
  static const char *const HOW[] = {"its own end", "cut to keep the clock", "stopped by hand", "taken off"};
  LogInfo(AREA_SCHEDULE, QString::asprintf("Row schedule_id=%d aired from %s for %d s (%s).", aired.ItemID,
                                           qUtf8Printable(StampText(aired.StartTime)), aired.DurationSec,
                                           HOW[ARow.End]));
  PostAired(aired, false);
}

void TLiveMode::PostAired(const TRowAired &AAired, bool ARetry)
{
  PostCatching(
      FDatabase, [store = FStoreAired, AAired] { store(AAired); },
      [this, AAired, ARetry](const std::exception_ptr &AFailure) {
        if (!AFailure)
          return;
        LogFailure(AREA_SCHEDULE, QString::asprintf("Could not store what schedule_id=%d aired", AAired.ItemID),
                   AFailure);
        // Written again once the database answers (once: a second failure is not its silence).
        if (!ARetry)
          FAiredToStore.append(AAired);
      });
}

QList<int> TLiveMode::TakePassedOverBefore(int AScheduleID)
{
  QList<int> passed;
  FPassedOverRowIDs.remove(AScheduleID);
  const auto rowOf = [this](int AID) {
    return std::find_if(FRows.cbegin(), FRows.cend(), [AID](const TLiveScheduleItem &AItem) { return AItem.ID == AID; });
  };
  const auto started = rowOf(AScheduleID);
  if (started == FRows.cend())
    return passed;
  for (const int id : FPassedOverRowIDs) {
    const auto row = rowOf(id);
    if (row != FRows.cend() && StartsBefore(*row, *started))
      passed.append(id);
  }
  for (const int id : passed)
    FPassedOverRowIDs.remove(id);
  return passed;
}

void TLiveMode::HandleLiveSegueStart(int APlayer)
{
  // The row started ahead of its time: the rest of the hour follows it, and the clock never
  // starts it again.
  FSpentRowIDs.insert(FSlots.Slot(APlayer).PlayerScheduleID);
  ReflowLiveScheduleFromPlayer(APlayer, Now());
}

void TLiveMode::ReflowLiveScheduleFromPlayer(int APlayer, const TDateTime &AActualStart)
{
  if (APlayer < 1 || APlayer > TPlayerSlots::SLOTS)
    return;
  const int scheduleID = FSlots.Slot(APlayer).PlayerScheduleID;
  if (scheduleID <= 0 || AActualStart.IsZero())
    return;
  // Taken while the rows are in the order they were stored in.
  const QList<int> passedOver = TakePassedOverBefore(scheduleID);
  const TDateTime heard = FSlots.HeardFrom(APlayer, AActualStart);
  FSlots.SetPlayerScheduleStartTime(APlayer, heard);
  MoveRowStart(scheduleID, heard);
  // The log stores the start to the whole second: the row ends on the second the log ends it,
  // so the rows after it air at their stored times, not a tick late each.
  FSlots.EndOnTheLogsSecond(APlayer, RoundToWholeSecond(heard));
  TRowOnAir onAir = AsItPlays(APlayer, heard);
  onAir.PassedOverIDs = passedOver;
  PostReflow(APlayer, onAir, false);
}

void TLiveMode::MoveRowStart(int AScheduleID, const TDateTime &AStart)
{
  for (TLiveScheduleItem &item : FRows)
    if (item.ID == AScheduleID)
      item.StartTime = AStart;
  std::stable_sort(FRows.begin(), FRows.end(), StartsBefore);
}

void TLiveMode::PostReflow(int APlayer, const TRowOnAir &AOnAir, bool ARetry)
{
  const int scheduleID = AOnAir.ItemID;
  const TDateTime actualStart = AOnAir.StartTime;
  PostCatching(
      FDatabase, [reflow = FReflow, AOnAir] { reflow(AOnAir); },
      [this, APlayer, AOnAir, scheduleID, actualStart, ARetry](const std::exception_ptr &AFailure) {
        if (AFailure) {
          LogFailure(AREA_SCHEDULE,
                     QString::asprintf("Could not reflow live schedule from player %d schedule_id=%d", APlayer,
                                       scheduleID),
                     AFailure);
          // Kept for the next read that succeeds (once: a second failure is not the server's
          // silence); a later row's start supersedes it, since the rows before it are past.
          if (!ARetry && (FFailedReflowScheduleID == 0 || !(actualStart < FFailedReflowStart))) {
            FFailedReflowPlayer = APlayer;
            FFailedReflowScheduleID = scheduleID;
            FFailedReflowStart = actualStart;
            FFailedReflowOnAir = AOnAir;
          }
          return;
        }
        if (FFailedReflowScheduleID != 0 && !(actualStart < FFailedReflowStart))
          FFailedReflowScheduleID = 0;
        LogInfo(AREA_SCHEDULE, QString::asprintf("Reflowed schedule from player %d schedule_id=%d actual_start=%s.",
                                                 APlayer, scheduleID, qUtf8Printable(StampText(actualStart))));
        if (FGrid != nullptr)
          GridStep([&] { FGrid->ScheduleReflowed(actualStart); });
      });
}

TLiveMode::~TLiveMode()
{
  if (FLiveMode && Mode2 != nullptr)
    Mode2->SetStationOnAir(false);
}

void TLiveMode::btnLiveClick()
{
  FLiveMode = !FLiveMode;
  // On air through the on-air output: previews keep off it from now on.
  if (Mode2 != nullptr)
    Mode2->SetStationOnAir(FLiveMode);
  LogInfo(AREA_LIVE, QStringLiteral("Live mode set to %1.").arg(QLatin1String(TrueFalse(FLiveMode))));
  if (FView != nullptr)
    FView->LiveModeChanged();
  if (FLiveMode) {
    FLiveInitialSyncPending = true;
    FMarkWritten = TOnAirMark();
    FSpentRowIDs.clear();
    FSkippedRowIDs.clear();
    FFailedBedCartID = 0;
    // Switching on never fails for a database that is away: the next sync tries again.
    if (FGrid != nullptr)
      GridStep([this] { FGrid->StartFollowLive(); });
    // The rows are read afresh; until they come (or when the read fails) the slots are driven
    // from the rows known.
    if (!RequestRows() && FRowsKnown)
      DriveFromRows();
    if (FGrid != nullptr)
      GridStep([this] { FGrid->FollowLiveSchedule(Now(), true); });
    return;
  }
  FLiveInitialSyncPending = false;
  FCurrentLiveScheduleItemID = 0;
  FFillAsked.clear();
  UpdateHeld(TSelection());
  LogInfo(AREA_LIVE, QStringLiteral("Live mode stopped by user."));
  if (FGrid != nullptr)
    FGrid->SetCurrentLiveScheduleItemID(0);
}

} // namespace tarvo
