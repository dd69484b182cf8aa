#include "uCartStore.h"

#include "uErrors.h"
#include "uPlayoutSettings.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <cstdint>

namespace tarvo {

namespace {

// The columns of carts in the order of TCartMetaDef; the key first.
const char *const CART_COLUMNS[] = {
    "id",           "title",          "file_path",        "cover_path",        "category",
    "duration_sec", "intro_start_sec", "intro_marker_sec", "outro_marker_sec", "outro_end_sec",
    "hook_start_sec", "hook_end_sec", "artist",           "album",             "release_year",
    "song_rating",  "uk_chart_position", "us_chart_position", "item_type",      "end_mode",
    "allow_time_stretch", "max_stretch_pct", "max_shrink_pct", "allow_scheduling", "needs_metadata"};
constexpr int CART_COLUMN_COUNT = int(std::size(CART_COLUMNS));
static_assert(CART_COLUMN_COUNT == 25);

QString L(const char *AText) { return QString::fromLatin1(AText); }

QString CartColumnList(const QString &APrefix = QString())
{
  QStringList names;
  for (const char *column : CART_COLUMNS)
    names.append(APrefix + L(column));
  return names.join(QStringLiteral(", "));
}

// Values bound to ":<column>" for every column of CART_COLUMNS: texts as text, markers as
// doubles, flags as 1 or 0.
TSqlParams CartParams(const TCartMetaDef &C)
{
  const QVariant values[CART_COLUMN_COUNT] = {
      C.ID,          C.Title,           C.FilePath,       C.CoverPath,      C.Category,
      C.DurationSec, C.IntroStartSec,   C.IntroMarkerSec, C.OutroMarkerSec, C.OutroEndSec,
      C.HookStartSec, C.HookEndSec,     C.Artist,         C.Album,          C.ReleaseYear,
      C.SongRating,  C.UKChartPosition, C.USChartPosition, C.ItemType,      C.EndMode,
      C.AllowTimeStretch ? 1 : 0, C.MaxStretchPct, C.MaxShrinkPct, C.AllowScheduling ? 1 : 0,
      C.NeedsMetadata ? 1 : 0};
  TSqlParams params;
  for (int i = 0; i < CART_COLUMN_COUNT; ++i)
    params.append({QLatin1Char(':') + L(CART_COLUMNS[i]), values[i]});
  return params;
}

double NotNegative(double AValue) { return AValue < 0 ? 0.0 : AValue; }

int ZeroOutside(int AValue, int AMin, int AMax) { return AValue < AMin || AValue > AMax ? 0 : AValue; }

// Texts longer than their columns are refused with a sentence on both engines.
void RequireCartTextsFit(const TCartMetaDef &ACart)
{
  const struct {
    const char *Column;
    const QString &Value;
    const char *Caption;
  } texts[] = {{"title", ACart.Title, "A title"},          {"file_path", ACart.FilePath, "A file name"},
               {"cover_path", ACart.CoverPath, "A cover file name"}, {"category", ACart.Category, "A category"},
               {"artist", ACart.Artist, "An artist"},      {"album", ACart.Album, "An album"}};
  for (const auto &text : texts)
    RequireFitsColumn(QStringLiteral("carts"), QString::fromLatin1(text.Column), text.Value,
                      QString::fromLatin1(text.Caption));
}

// An insert only: a cart already stored under the number makes it fail (EDuplicateKeyError).
void InsertCart(TDbConnection &AConn, const TCartMetaDef &ACart)
{
  AConn.Exec(QStringLiteral("INSERT INTO carts (") + CartColumnList() + QStringLiteral(") VALUES (") +
                 CartColumnList(QStringLiteral(":")) + QStringLiteral(")"),
             CartParams(ACart));
}

int CountCart(TDbConnection &AConn, int ACartID)
{
  return QuerySingleInt(AConn, QStringLiteral("SELECT COUNT(*) FROM carts WHERE id = :id"),
                        {{QStringLiteral(":id"), ACartID}});
}

} // namespace

void InitCartMetaDef(TCartMetaDef &ACart) { ACart = TCartMetaDef(); }

void NormalizeCartMetaForSave(TCartMetaDef &ACart)
{
  ACart.Title = TrimText(ACart.Title);
  ACart.FilePath = TrimText(ACart.FilePath);
  if (ACart.FilePath.isEmpty())
    ACart.FilePath = QString::number(ACart.ID) + QStringLiteral(".wav");
  ACart.CoverPath = TrimText(ACart.CoverPath);
  ACart.Category = TrimText(ACart.Category);
  ACart.Artist = TrimText(ACart.Artist);
  ACart.Album = TrimText(ACart.Album);
  ACart.ReleaseYear = ZeroOutside(ACart.ReleaseYear, 0, 9999);
  ACart.SongRating = NormalizeSongRating(ACart.SongRating);
  ACart.UKChartPosition = ZeroOutside(ACart.UKChartPosition, 0, 9999);
  ACart.USChartPosition = ZeroOutside(ACart.USChartPosition, 0, 9999);
  ACart.ItemType = NormalizeMediaItemType(ACart.ItemType);
  ACart.EndMode = NormalizeCartEndMode(ACart.EndMode);
  ACart.DurationSec = std::max(ACart.DurationSec, 0);

  // Each pair is kept in order: the start of a section never lies after its end. The end of
  // the intro wins over its start; the ends of extro and hook are raised to their start.
  ACart.IntroStartSec = NotNegative(ACart.IntroStartSec);
  ACart.IntroMarkerSec = NotNegative(ACart.IntroMarkerSec);
  if (ACart.IntroMarkerSec > 0 && ACart.IntroStartSec > ACart.IntroMarkerSec)
    ACart.IntroStartSec = ACart.IntroMarkerSec;
  ACart.OutroMarkerSec = NotNegative(ACart.OutroMarkerSec);
  ACart.OutroEndSec = NotNegative(ACart.OutroEndSec);
  if (ACart.OutroEndSec > 0 && ACart.OutroEndSec < ACart.OutroMarkerSec)
    ACart.OutroEndSec = ACart.OutroMarkerSec;
  ACart.HookStartSec = NotNegative(ACart.HookStartSec);
  ACart.HookEndSec = NotNegative(ACart.HookEndSec);
  if (ACart.HookEndSec > 0 && ACart.HookEndSec < ACart.HookStartSec)
    ACart.HookEndSec = ACart.HookStartSec;

  if (ACart.MaxStretchPct < 0)
    ACart.MaxStretchPct = DEFAULT_MAX_STRETCH_PCT;
  if (ACart.MaxShrinkPct < 0)
    ACart.MaxShrinkPct = DEFAULT_MAX_SHRINK_PCT;
}

bool TryGetCartMeta(int ACartID, TCartMetaDef &ACart)
{
  InitCartMetaDef(ACart);
  if (ACartID < 1)
    return false;
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  TDbQuery query(conn);
  query.Exec(QStringLiteral("SELECT ") + CartColumnList() + QStringLiteral(" FROM carts WHERE id = :id"),
             {{QStringLiteral(":id"), ACartID}});
  if (!query.Next())
    return false;
  // A NULL reads as the field's default.
  const TCartMetaDef defaults;
  TCartMetaDef &C = ACart;
  const auto text = [&query](const char *AColumn) { return query.AsString(L(AColumn)); };
  const auto whole = [&query](const char *AColumn, int ADefault) { return query.AsInt(L(AColumn), ADefault); };
  const auto seconds = [&query](const char *AColumn) { return query.AsFloat(L(AColumn), 0.0); };
  C.ID = whole("id", ACartID);
  C.Title = text("title");
  C.FilePath = text("file_path");
  C.CoverPath = text("cover_path");
  C.Category = text("category");
  C.DurationSec = whole("duration_sec", 0);
  C.IntroStartSec = seconds("intro_start_sec");
  C.IntroMarkerSec = seconds("intro_marker_sec");
  C.OutroMarkerSec = seconds("outro_marker_sec");
  C.OutroEndSec = seconds("outro_end_sec");
  C.HookStartSec = seconds("hook_start_sec");
  C.HookEndSec = seconds("hook_end_sec");
  C.Artist = text("artist");
  C.Album = text("album");
  C.ReleaseYear = whole("release_year", 0);
  C.SongRating = NormalizeSongRating(text("song_rating"));
  C.UKChartPosition = whole("uk_chart_position", 0);
  C.USChartPosition = whole("us_chart_position", 0);
  C.ItemType = NormalizeMediaItemType(text("item_type"));
  C.EndMode = NormalizeCartEndMode(text("end_mode"));
  C.AllowTimeStretch = whole("allow_time_stretch", 1) != 0;
  C.MaxStretchPct = whole("max_stretch_pct", defaults.MaxStretchPct);
  C.MaxShrinkPct = whole("max_shrink_pct", defaults.MaxShrinkPct);
  C.AllowScheduling = whole("allow_scheduling", 1) != 0;
  C.NeedsMetadata = whole("needs_metadata", 0) != 0;
  return true;
}

void SaveCartMeta(TCartMetaDef &ACart)
{
  if (ACart.ID < 1)
    throw ETarvoError(QStringLiteral("Select a cart before editing its metadata."));
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  SaveCartMetaInternal(conn, ACart);
  conn.Commit();
}

void SaveCartMetaInternal(TDbConnection &AConn, TCartMetaDef &ACart)
{
  if (ACart.ID < 1)
    throw ETarvoError(QStringLiteral("Select a cart before editing its metadata."));
  NormalizeCartMetaForSave(ACart);
  RequireCartTextsFit(ACart);
  if (CountCart(AConn, ACart.ID) > 0) {
    QStringList assignments;
    for (int i = 1; i < CART_COLUMN_COUNT; ++i)
      assignments.append(L(CART_COLUMNS[i]) + QStringLiteral(" = :") + L(CART_COLUMNS[i]));
    AConn.Exec(QStringLiteral("UPDATE carts SET ") + assignments.join(QStringLiteral(", ")) +
                   QStringLiteral(" WHERE id = :id"),
               CartParams(ACart));
  } else {
    InsertCart(AConn, ACart);
  }
}

QList<int> FindFreeCartIDsInternal(TDbConnection &AConn, int AFirst, int ALast, int ACount, TFreeCartOverflow AOverflow,
                                   const QSet<int> &AReserved)
{
  QList<int> found;
  if (ACount < 1)
    return found;
  // Counted in 64 bits, so that a range ending at the top of the 32-bit numbers still ends.
  const auto takeFreeUpTo = [&](qint64 &ANext, qint64 AEnd) {
    for (; ANext < AEnd && found.size() < ACount; ++ANext)
      if (!AReserved.contains(int(ANext)))
        found.append(int(ANext));
  };
  const qint64 first = std::max(1, AFirst);
  if (ALast >= first) {
    // The numbers in use, in order: the free ones are the gaps between them.
    TDbQuery used(AConn, QStringLiteral("SELECT id FROM carts WHERE id BETWEEN :first AND :last ORDER BY id"));
    used.Bind(QStringLiteral(":first"), int(first)).Bind(QStringLiteral(":last"), ALast).Exec();
    qint64 next = first;
    while (found.size() < ACount && used.Next()) {
      const qint64 id = used.AsInt(0);
      takeFreeUpTo(next, id);
      next = std::max(next, id + 1);
    }
    used.Finish();
    takeFreeUpTo(next, qint64(ALast) + 1);
  }
  if (found.size() < ACount && AOverflow == fcoAboveAll) {
    TDbQuery highest(AConn, QStringLiteral("SELECT MAX(id) FROM carts"));
    highest.Exec();
    const qint64 top = highest.Next() ? highest.AsInt(0, 0) : 0;
    highest.Finish();
    qint64 next = std::max(top + 1, qint64(ALast) + 1);
    takeFreeUpTo(next, qint64(INT32_MAX) + 1);
  }
  return found;
}

QList<int> FindFreeCartIDs(int AFirst, int ALast, int ACount, TFreeCartOverflow AOverflow, const QSet<int> &AReserved)
{
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  return FindFreeCartIDsInternal(conn, AFirst, ALast, ACount, AOverflow, AReserved);
}

int FindFirstFreeCartID(TCartMetaDef &ACart, int AFirst, int ALast, TFreeCartOverflow AOverflow,
                        const TNewCartWork &AAlso)
{
  // Another console can take the number found at most once per attempt of ours; this many
  // lost races in a row means something else is wrong.
  constexpr int ATTEMPTS = 20;
  EnsureSchedulerSchema();
  for (int attempt = 1;; ++attempt) {
    TDbConnection conn = OpenConfiguredDatabase();
    // SQLite: take the write lock before looking, so that allocations on two connections
    // queue (the second waits for the first to commit) instead of one failing to upgrade its
    // read lock. MySQL needs no lock here: a second insert of the same key waits for the
    // first and then fails as a duplicate.
    if (conn.IsSQLite())
      conn.Exec(QStringLiteral("UPDATE carts SET id = id WHERE 1 = 0"));
    const QList<int> free = FindFreeCartIDsInternal(conn, AFirst, ALast, 1, AOverflow);
    if (free.isEmpty())
      return 0;
    TCartMetaDef cart = ACart;
    cart.ID = free.first();
    NormalizeCartMetaForSave(cart);
    RequireCartTextsFit(cart);
    try {
      InsertCart(conn, cart);
    } catch (const EDuplicateKeyError &) {
      if (attempt >= ATTEMPTS)
        throw;
      continue; // taken since our search (which read an older snapshot): search again
    }
    if (AAlso)
      AAlso(conn, cart);
    conn.Commit();
    ACart = cart;
    return cart.ID;
  }
}

void DeleteCartMeta(int ACartID)
{
  if (ACartID < 1)
    return;
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  if (CountCart(conn, ACartID) == 0)
    throw ETarvoError(QStringLiteral("Cart %1 is already empty.").arg(ACartID));

  const TSqlParams id = {{QStringLiteral(":id"), ACartID}};
  // voice_track_cart_id and tail_cart_id say "no cart" with 0 and carry no foreign key; the
  // other references are keys whose "none" is NULL, cleared before the cart row goes.
  conn.Exec(QStringLiteral("UPDATE clock_items SET cart_id = NULL WHERE cart_id = :id"), id);
  conn.Exec(QStringLiteral("UPDATE schedule_items SET cart_id = NULL WHERE cart_id = :id"), id);
  conn.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = 0 WHERE voice_track_cart_id = :id"), id);
  conn.Exec(QStringLiteral("UPDATE advert_rules SET tail_cart_id = 0 WHERE tail_cart_id = :id"), id);
  conn.Exec(QStringLiteral("DELETE FROM advert_rules WHERE cart_id = :id"), id);
  // The news bed is cleared only when it is this cart.
  conn.Exec(QStringLiteral("UPDATE playout_settings SET value = '0' WHERE `key` = :key AND value = :id_text"),
            {{QStringLiteral(":key"), NEWS_BED_CART_SETTING}, {QStringLiteral(":id_text"), QString::number(ACartID)}});
  if (TableExists(conn, QStringLiteral("schedule"))) {
    if (ColumnExists(conn, QStringLiteral("schedule"), QStringLiteral("voice_track_id")))
      conn.Exec(QStringLiteral("DELETE FROM schedule WHERE cart_id = :id OR voice_track_id = :vt_id"),
                {{QStringLiteral(":id"), ACartID}, {QStringLiteral(":vt_id"), ACartID}});
    else
      conn.Exec(QStringLiteral("DELETE FROM schedule WHERE cart_id = :id"), id);
  }
  conn.Exec(QStringLiteral("DELETE FROM carts WHERE id = :id"), id);
  conn.Commit();
}

// ---------------------------------------------------------------------------------------------
// Station settings that name or steer carts

namespace {

QString ReadSetting(const QString &AKey, const QString &ADefault)
{
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  return GetPlayoutSettingInternal(conn, AKey, ADefault);
}

void WriteSetting(const QString &AKey, const QString &AValue)
{
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  SetPlayoutSettingInternal(conn, AKey, AValue);
  conn.Commit();
}

} // namespace

int GetNewsBedCartID() { return StrToIntDef(TrimText(ReadSetting(NEWS_BED_CART_SETTING, QStringLiteral("0"))), 0); }

void SetNewsBedCartID(int ACartID)
{
  WriteSetting(NEWS_BED_CART_SETTING, ACartID < 1 ? QStringLiteral("0") : QString::number(ACartID));
}

bool GetAutoAdvertPlacementEnabled()
{
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  return GetAutoAdvertPlacementEnabled(conn);
}

bool GetAutoAdvertPlacementEnabled(TDbConnection &AConn)
{
  return StrToIntDef(TrimText(GetPlayoutSettingInternal(AConn, AUTO_ADVERTS_SETTING, QStringLiteral("1"))), 1) != 0;
}

void SetAutoAdvertPlacementEnabled(bool AEnabled)
{
  WriteSetting(AUTO_ADVERTS_SETTING, AEnabled ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace tarvo
