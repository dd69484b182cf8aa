#include "uVoiceTrackStore.h"

#include "uAppPaths.h"
#include "uCartRanges.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uMediaTools.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace tarvo {

namespace {

// A finished take put in place of a voice track's file (both in one folder). Until Keep, the
// file it replaced stays aside under a second name, and the destructor puts everything back:
// the take where it was, the old recording in place.
class TTakePlacement {
public:
  TTakePlacement(const QString &ATake, const QString &ADest) : FTake(ATake), FDest(ADest)
  {
    QDir().mkpath(QFileInfo(ADest).absolutePath());
    if (QFileInfo::exists(ADest)) {
      FBackup = ADest + QStringLiteral(".previous");
      QFile::remove(FBackup);
      // A hard link keeps the old recording without a moment in which the file is missing.
      if (::link(QFile::encodeName(ADest).constData(), QFile::encodeName(FBackup).constData()) != 0 &&
          !QFile::copy(ADest, FBackup))
        throw ETarvoError(QStringLiteral("Could not write the file ") + ADest + QStringLiteral("."));
    }
    try {
      RenameFileOver(ATake, ADest);
    } catch (...) {
      if (!FBackup.isEmpty())
        QFile::remove(FBackup);
      throw;
    }
    FPlaced = true;
  }
  ~TTakePlacement()
  {
    if (!FPlaced)
      return;
    if (std::rename(QFile::encodeName(FDest).constData(), QFile::encodeName(FTake).constData()) != 0 ||
        (!FBackup.isEmpty() &&
         std::rename(QFile::encodeName(FBackup).constData(), QFile::encodeName(FDest).constData()) != 0))
      LogWarn(QStringLiteral("audio"), QStringLiteral("The voice track file could not be put back: ") + FDest);
  }
  TTakePlacement(const TTakePlacement &) = delete;
  TTakePlacement &operator=(const TTakePlacement &) = delete;

  void Keep()
  {
    FPlaced = false;
    if (!FBackup.isEmpty())
      QFile::remove(FBackup);
  }

private:
  QString FTake;
  QString FDest;
  QString FBackup;
  bool FPlaced = false;
};

// The schema pass, then a connection with its transaction open.
TDbConnection OpenVoiceTrackDB()
{
  EnsureSchedulerSchema();
  return OpenConfiguredDatabase();
}

// The first ALimit characters (code points, as the engines count them) of AText; a surrogate
// pair is never split.
QString LeftCodePoints(const QString &AText, int ALimit)
{
  qsizetype end = 0;
  for (int count = 0; end < AText.size() && count < ALimit; ++count)
    end += AText.at(end).isHighSurrogate() && end + 1 < AText.size() && AText.at(end + 1).isLowSurrogate() ? 2 : 1;
  return AText.left(end);
}

// The voice track was shaped between the two rows as the dialog read them. Another console
// may have changed either meanwhile (a new cart, another voice track, the row deleted); then
// the voice track no longer fits them and nothing is stored. The re-timing of the hour (live
// mode moves the rows as items start) is no change.
void RequireRowsAsRead(TDbConnection &AConn, const TScheduleItemDef &AIncoming, const TScheduleItemDef &AOutgoing)
{
  for (const TScheduleItemDef *asRead : {&AIncoming, &AOutgoing}) {
    if (asRead->ID < 1)
      continue;
    TScheduleItemDef stored;
    if (!TryLoadScheduleItemInternal(AConn, asRead->ID, stored))
      throw ETarvoError(MSG_SCHEDULE_ITEM_GONE);
    if (!SameScheduleItemApartFromTiming(stored, *asRead))
      throw ETarvoError(MSG_VT_ROWS_CHANGED);
  }
}

} // namespace

int RoundVoiceTrackSec(double ASeconds)
{
  return static_cast<int>(RoundHalfEven(ASeconds));
}

bool VoiceTrackFileExists(const QString &APath)
{
  return !APath.isEmpty() && QFileInfo(APath).isFile();
}

void NormalizeVoiceTrackShape(TVoiceTrackShape &AShape, int ARawSec)
{
  const int raw = std::max(1, ARawSec);
  AShape.TrimStartSec = std::clamp(AShape.TrimStartSec, 0, raw - 1);
  if (AShape.TrimEndSec <= AShape.TrimStartSec || AShape.TrimEndSec > raw)
    AShape.TrimEndSec = raw;
  if (AShape.FadeInEndSec < AShape.TrimStartSec || AShape.FadeInEndSec > AShape.TrimEndSec)
    AShape.FadeInEndSec = AShape.TrimStartSec;
  if (AShape.FadeOutStartSec < AShape.TrimStartSec || AShape.FadeOutStartSec > AShape.TrimEndSec)
    AShape.FadeOutStartSec = AShape.TrimEndSec;
  AShape.NextStartSec = std::clamp(AShape.NextStartSec, AShape.TrimStartSec, AShape.TrimEndSec);
}

int VoiceTrackPlayDurationSec(const TVoiceTrackShape &AShape)
{
  const int length = AShape.TrimEndSec - AShape.TrimStartSec;
  return length > 0 ? length : 1;
}

int EffectiveNextSongOffsetSec(const TVoiceTrackShape &AShape)
{
  return std::min(std::max(0, AShape.NextStartSec - AShape.TrimStartSec), VoiceTrackPlayDurationSec(AShape));
}

TPlayerFades VoiceTrackFades(const TVoiceTrackShape &AShape, double ASampleRate)
{
  TPlayerFades fades;
  fades.FadeIn = AShape.FadeInEndSec > AShape.TrimStartSec;
  fades.InFrom = AShape.TrimStartSec * ASampleRate;
  fades.InTo = AShape.FadeInEndSec * ASampleRate;
  fades.FadeOut = AShape.FadeOutStartSec < AShape.TrimEndSec;
  fades.OutFrom = AShape.FadeOutStartSec * ASampleRate;
  fades.OutTo = AShape.TrimEndSec * ASampleRate;
  return fades;
}

QString FormatSecs(int ASec)
{
  const int s = std::max(0, ASec);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString DateTimeToISOText(const TDateTime &AValue)
{
  return DateTimeToISO(AValue);
}

QString ResolveMediaAbsolutePath(const QString &APath)
{
  const QString path = TrimText(APath);
  return path.isEmpty() ? QString() : ResolveAppMediaPath(path);
}

QString MakeRelativeMediaPath(const QString &AAbsolutePath)
{
  return MakeAppMediaRelativePath(AAbsolutePath);
}

QString GetVoiceTrackMediaFolder()
{
  return AppMediaFolder() + QLatin1Char('/') + VOICE_TRACK_FOLDER_NAME;
}

QString VoiceTrackFileName(int ACartID)
{
  return QStringLiteral("vt_%1.wav").arg(ACartID);
}

QString VoiceTrackRelativePath(int ACartID)
{
  return VOICE_TRACK_FOLDER_NAME + QLatin1Char('/') + VoiceTrackFileName(ACartID);
}

QString VoiceTrackAbsolutePath(int ACartID)
{
  return QFileInfo(GetVoiceTrackMediaFolder()).absoluteFilePath() + QLatin1Char('/') + VoiceTrackFileName(ACartID);
}

int FindPreviousCartBackedScheduleItemID(const TDateTime &ABefore)
{
  TDbConnection db = OpenVoiceTrackDB();
  // Automatic links are exactly the clock-hour builder's jingle rows noted "Auto link"; a
  // voice track is recorded over the song before them.
  const int id = QuerySingleInt(
      db,
      QStringLiteral("SELECT id FROM schedule_items WHERE start_time < :start_time AND COALESCE(cart_id, 0) > 0 "
                     "AND NOT (COALESCE(item_type, '') = 'jingle' AND COALESCE(notes, '') = 'Auto link') "
                     "ORDER BY start_time DESC, id DESC LIMIT 1"),
      {{QStringLiteral(":start_time"), DateTimeToISOText(ABefore)}});
  db.Commit();
  return id;
}

void VoiceTrackCartRange(int &AFirst, int &ALast)
{
  AFirst = VOICE_TRACK_DEFAULT_FIRST_CART;
  ALast = VOICE_TRACK_DEFAULT_LAST_CART;
  TCartRangeArray ranges;
  GetCartRanges(ranges);
  for (const TCartRangeDef &range : ranges) {
    if (SameTextAscii(TrimText(range.DefaultItemType), QStringLiteral("link"))) {
      AFirst = range.StartID;
      ALast = range.EndID;
      return;
    }
  }
}

int FindNextFreeVoiceTrackCartID()
{
  int first = 0;
  int last = 0;
  VoiceTrackCartRange(first, last);
  return FindFreeCartIDs(first, last, 1, fcoAboveAll).value(0);
}

bool TryLoadCueInfo(int AScheduleItemID, TScheduleCueInfo &ACue)
{
  ACue = TScheduleCueInfo();
  if (!TryGetScheduleItem(AScheduleItemID, ACue.ScheduleItem) || ACue.ScheduleItem.CartID < 1)
    return false;
  if (!TryGetCartMeta(ACue.ScheduleItem.CartID, ACue.Cart))
    return false;
  const TCartMetaDef &cart = ACue.Cart;
  ACue.FilePath = ResolveMediaAbsolutePath(cart.FilePath);
  ACue.DurationSec = ResolveCartPlayoutDurationForItem(cart.ItemType, cart.DurationSec, cart.OutroMarkerSec,
                                                       cart.OutroEndSec, cart.HookEndSec, cart.EndMode);
  if (ACue.DurationSec < 1)
    ACue.DurationSec = cart.DurationSec;
  ACue.IntroStartSec = std::max(0, RoundVoiceTrackSec(cart.IntroStartSec));
  ACue.IntroEndSec = std::max(ACue.IntroStartSec, RoundVoiceTrackSec(cart.IntroMarkerSec));
  ACue.Valid = VoiceTrackFileExists(ACue.FilePath);
  return ACue.Valid;
}

int DefaultVoiceTrackStartSec(const TScheduleCueInfo &AOutgoing)
{
  if (AOutgoing.Cart.OutroMarkerSec > 0)
    return std::max(0, RoundVoiceTrackSec(AOutgoing.Cart.OutroMarkerSec));
  if (AOutgoing.DurationSec >= 11)
    return AOutgoing.DurationSec - 10;
  return 0;
}

void FillVoiceTrackCart(TCartMetaDef &ACart, int ACartID, const QString &ARelativePath, int ARawSec,
                        const TVoiceTrackShape &AShape, const QString &AOutgoingTitle,
                        const QString &AIncomingTitle)
{
  ACart.ID = ACartID;
  ACart.Title = QStringLiteral("VT: ") + TrimText(AOutgoingTitle + QStringLiteral(" -> ") + AIncomingTitle);
  // Two long song titles together can exceed the title column, which would refuse the save.
  const int titleLimit = StationColumnTextLimit(QStringLiteral("carts"), QStringLiteral("title"));
  if (titleLimit > 0)
    ACart.Title = TrimText(LeftCodePoints(ACart.Title, titleLimit));
  ACart.FilePath = ARelativePath;
  ACart.CoverPath.clear();
  ACart.Category = VOICE_TRACK_CATEGORY;
  ACart.DurationSec = std::max(1, ARawSec);
  ACart.IntroStartSec = AShape.TrimStartSec;
  ACart.HookStartSec = AShape.FadeInEndSec;
  ACart.OutroMarkerSec = AShape.FadeOutStartSec;
  ACart.OutroEndSec = AShape.TrimEndSec;
  ACart.IntroMarkerSec = 0;
  ACart.HookEndSec = 0;
  ACart.Artist.clear();
  ACart.Album.clear();
  ACart.ItemType = VOICE_TRACK_ITEM_TYPE;
  ACart.EndMode = AShape.FadeOutStartSec < AShape.TrimEndSec ? QStringLiteral("fade") : QStringLiteral("play_full");
  ACart.AllowTimeStretch = false;
  ACart.AllowScheduling = false;
  ACart.NeedsMetadata = false;
  ACart.MaxStretchPct = 0;
  ACart.MaxShrinkPct = 0;
}

int PersistVoiceTrack(const TVoiceTrackSaveRequest &ARequest, TScheduleItemDef &ARow)
{
  const bool newTake = !ARequest.TakePath.isEmpty();
  // A cart whose file is missing would go on air as silence: nothing is stored without it.
  if (ARequest.RawSec < 1 || !VoiceTrackFileExists(newTake ? ARequest.TakePath : ARequest.AbsolutePath))
    throw ETarvoError(MSG_VT_NOTHING_RECORDED);

  TVoiceTrackShape shape = ARequest.Shape;
  NormalizeVoiceTrackShape(shape, ARequest.RawSec);
  // A start after the outgoing item's end on air would never be reached.
  if (ARequest.OutgoingDurationSec >= 0)
    shape.StartSec = std::min(shape.StartSec, ARequest.OutgoingDurationSec);
  shape.StartSec = std::max(0, shape.StartSec);

  EnsureDefaultClockData();
  TScheduleItemDef row = ARow;
  std::optional<TTakePlacement> placement;
  // The row after the cart, then the take: a refusal of the row leaves every file alone, and
  // a failed commit puts the files back (the placement's destructor).
  const auto markRowAndPlaceTake = [&](TDbConnection &AConn, int ACartID, const QString &ARecordingPath) {
    RequireRowsAsRead(AConn, ARow, ARequest.OutgoingRow);
    row.VoiceTrackCartID = ACartID;
    row.VoiceTrackStartSec = shape.StartSec;
    row.VoiceTrackNextStartSec = EffectiveNextSongOffsetSec(shape);
    SaveScheduleItemVoiceTrackInternal(AConn, row);
    if (newTake)
      placement.emplace(ARequest.TakePath, ARecordingPath);
  };

  TCartMetaDef cart;
  if (ARequest.CartID > 0) {
    if (!TryGetCartMeta(ARequest.CartID, cart))
      InitCartMetaDef(cart);
    FillVoiceTrackCart(cart, ARequest.CartID, ARequest.RelativePath, ARequest.RawSec, shape, ARequest.OutgoingTitle,
                       ARequest.IncomingTitle);
    TDbConnection conn = OpenConfiguredDatabase();
    SaveCartMetaInternal(conn, cart);
    markRowAndPlaceTake(conn, cart.ID, ARequest.AbsolutePath);
    conn.Commit();
  } else {
    int first = 0;
    int last = 0;
    VoiceTrackCartRange(first, last);
    FillVoiceTrackCart(cart, 0, QString(), ARequest.RawSec, shape, ARequest.OutgoingTitle, ARequest.IncomingTitle);
    FindFirstFreeCartID(cart, first, last, fcoAboveAll, [&](TDbConnection &AConn, const TCartMetaDef &AInserted) {
      // The file is named after the number just taken.
      TCartMetaDef named = AInserted;
      named.FilePath = VoiceTrackRelativePath(named.ID);
      SaveCartMetaInternal(AConn, named);
      markRowAndPlaceTake(AConn, named.ID, VoiceTrackAbsolutePath(named.ID));
    });
    if (cart.ID < 1)
      throw ETarvoError(MSG_VT_NO_CART);
  }
  if (placement)
    placement->Keep();
  ARow = row;
  LogInfo(QStringLiteral("schedule"), QStringLiteral("Voice track cart %1 saved.").arg(cart.ID));
  return cart.ID;
}

} // namespace tarvo
