#include "uCartPool.h"

#include "uAdvertGrid.h"
#include "uCartRanges.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

// Columns of the pool query, in SELECT order.
enum TPoolColumn {
  pcID, pcTitle, pcFilePath, pcCategory, pcDurationSec, pcIntroStartSec, pcIntroMarkerSec, pcOutroMarkerSec, pcOutroEndSec,
  pcHookStartSec, pcHookEndSec, pcArtist, pcReleaseYear, pcSongRating, pcUKChartPosition, pcUSChartPosition,
  pcItemType, pcEndMode, pcAllowTimeStretch, pcMaxStretchPct, pcMaxShrinkPct,
  pcRuleCartID, pcAdvertiser, pcVariationGroup, pcCollisionTags, pcRequestedGrid, pcBandAPlays,
  pcPlayTargetCount = pcBandAPlays + 6, pcPlayTargetPeriod, pcRepeatDelayMinutes, pcRunStart, pcRunEnd,
  pcPositionInBreak, pcTailCartID, pcAllowSameInBreak, pcRemoved
};

// The column list of the query is given here, aligned with TPoolColumn. Every query of the
// pool is this one, with the schedulable carts and in ascending cart number.
const char *const POOL_SELECT_SQL =
    "SELECT c.id, c.title, c.file_path, c.category, c.duration_sec, c.intro_start_sec, c.intro_marker_sec, "
    "c.outro_marker_sec, "
    "c.outro_end_sec, c.hook_start_sec, c.hook_end_sec, c.artist, c.release_year, c.song_rating, "
    "c.uk_chart_position, c.us_chart_position, c.item_type, c.end_mode, c.allow_time_stretch, "
    "c.max_stretch_pct, c.max_shrink_pct, "
    "a.cart_id AS rule_cart_id, a.advertiser, a.variation_group, a.collision_tags, a.requested_grid, "
    "a.band_a_plays, a.band_b_plays, a.band_c_plays, a.band_d_plays, a.band_e_plays, a.band_f_plays, "
    "a.play_target_count, a.play_target_period, a.repeat_delay_minutes, a.run_start, a.run_end, "
    "a.position_in_break, a.tail_cart_id, a.allow_same_in_break, a.removed "
    "FROM carts c LEFT JOIN advert_rules a ON a.cart_id = c.id "
    "WHERE COALESCE(c.allow_scheduling, 1) <> 0";
const char *const POOL_ORDER_SQL = " ORDER BY c.id";

// Cart numbers bound to one query of the pool: below the smallest limit of bound values of
// the engines (999 in SQLite before 3.32).
constexpr qsizetype POOL_IDS_PER_QUERY = 500;

// A stored number of seconds; NULL or text that does not read gives 0. The MySQL text
// protocol hands numbers over as text, always with ".".
double SecondsAt(const TDbQuery &AQuery, int AIndex)
{
  const QVariant value = AQuery.Value(AIndex);
  if (value.isNull() || !value.isValid())
    return 0.0;
  if (value.typeId() == QMetaType::QString)
    return StrToFloatDotDef(TrimText(value.toString()), 0.0);
  bool ok = false;
  const double result = value.toDouble(&ok);
  return ok ? result : 0.0;
}

int NotNegativeAt(const TDbQuery &AQuery, int AIndex, int ADefault = 0)
{
  return std::max(AQuery.AsInt(AIndex, ADefault), 0);
}

void ReadAdvertRule(const TDbQuery &AQuery, TCartRow &ARow, const QString &AEmptyGrid)
{
  ARow.Advertiser = AQuery.AsString(pcAdvertiser);
  ARow.AdvertVariationGroup = AQuery.AsString(pcVariationGroup);
  ARow.CollisionTags = AQuery.AsString(pcCollisionTags);
  const QString grid = AQuery.AsString(pcRequestedGrid);
  ARow.AdvertRequestedGrid = grid.isEmpty() ? AEmptyGrid : NormalizeAdvertRequestedGridText(grid);
  for (int band = 0; band < 6; ++band)
    ARow.AdvertBandPlays[band] = NotNegativeAt(AQuery, pcBandAPlays + band);
  ARow.AdvertPlayTargetCount = NotNegativeAt(AQuery, pcPlayTargetCount);
  ARow.AdvertPlayTargetPeriod = NormalizeAdvertPlayTargetPeriod(AQuery.AsString(pcPlayTargetPeriod));
  ARow.AdvertRepeatDelayMinutes = NotNegativeAt(AQuery, pcRepeatDelayMinutes, DEFAULT_ADVERT_REPEAT_DELAY_MINUTES);
  ARow.AdvertRunStart = FieldAsDateTimeSafe(AQuery.Value(pcRunStart));
  ARow.AdvertRunEnd = FieldAsDateTimeSafe(AQuery.Value(pcRunEnd));
  ARow.AdvertPositionInBreak = NormalizeAdvertPosition(AQuery.AsString(pcPositionInBreak));
  ARow.AdvertTailCartID = NotNegativeAt(AQuery, pcTailCartID);
  ARow.AdvertAllowSameInBreak = AQuery.AsInt(pcAllowSameInBreak, 0) != 0;
  ARow.AdvertRemoved = AQuery.AsInt(pcRemoved, 0) != 0;
}

} // namespace

TCartMarkers CartMarkersOf(const TCartRow &ACart) { return CartMarkersWithLength(ACart, ACart.SourceDurationSec); }

int CartPlayingLengthSec(const TCartRow &ACart)
{
  return std::clamp(CartPlayingLengthSec(ACart.ItemType, CartMarkersOf(ACart)), 1, MAX_CART_PLAYING_SEC);
}

namespace {

// The pool's row of the cart at the query's current row: its range, resolved type, category,
// playing length, stretch permission and limits, and advert rule.
TCartRow PoolRowAt(const TDbQuery &AQuery, const TCartRangeArray &ARanges, const QString &AEmptyGrid)
{
  TCartRow row;
  row.ID = AQuery.AsInt(pcID);
  const int rangeIndex = FindMatchingCartRangeIndex(ARanges, row.ID);
  if (rangeIndex >= 0) {
    row.RangeID = ARanges.at(rangeIndex).ID;
    row.RangeName = ARanges.at(rangeIndex).Name;
  }
  row.ItemType = ResolveCartItemType(AQuery.AsString(pcItemType), ARanges, row.ID);
  const int storedDuration = AQuery.AsInt(pcDurationSec, 0);
  row.SourceDurationSec = storedDuration < 1 ? UNKNOWN_CART_SOURCE_DURATION_SEC : storedDuration;
  row.IntroStartSec = SecondsAt(AQuery, pcIntroStartSec);
  row.IntroMarkerSec = SecondsAt(AQuery, pcIntroMarkerSec);
  row.OutroMarkerSec = SecondsAt(AQuery, pcOutroMarkerSec);
  row.OutroEndSec = SecondsAt(AQuery, pcOutroEndSec);
  row.HookStartSec = SecondsAt(AQuery, pcHookStartSec);
  row.HookEndSec = SecondsAt(AQuery, pcHookEndSec);
  row.EndMode = NormalizeCartEndMode(AQuery.AsString(pcEndMode));
  row.DurationSec = CartPlayingLengthSec(row);
  row.Category = ResolveCartCategory(AQuery.AsString(pcCategory), ARanges, row.ID);
  row.Title = AQuery.AsString(pcTitle);
  row.Artist = AQuery.AsString(pcArtist);
  row.ReleaseYear = AQuery.AsInt(pcReleaseYear, 0);
  row.SongRating = NormalizeSongRating(AQuery.AsString(pcSongRating));
  row.UKChartPosition = AQuery.AsInt(pcUKChartPosition, 0);
  row.USChartPosition = AQuery.AsInt(pcUSChartPosition, 0);
  row.FilePath = AQuery.AsString(pcFilePath);

  // Stretch: the range's values, then the cart's own (a stored limit below 0 means "as the
  // range says"), and only songs stretch.
  ResolveCartStretchDefaults(ARanges, row.ID, row.AllowTimeStretch, row.MaxStretchPct, row.MaxShrinkPct);
  if (AQuery.AsInt(pcAllowTimeStretch, 1) == 0)
    row.AllowTimeStretch = false;
  const int storedStretch = AQuery.AsInt(pcMaxStretchPct, -1);
  if (storedStretch >= 0)
    row.MaxStretchPct = storedStretch;
  const int storedShrink = AQuery.AsInt(pcMaxShrinkPct, -1);
  if (storedShrink >= 0)
    row.MaxShrinkPct = storedShrink;
  if (row.ItemType != ITEM_TYPE_SONG)
    row.AllowTimeStretch = false;
  // The stores accept any limit of 0 or more, but a shrink of 100 % or more would plan a
  // song at no length at all (or at an absurd rate): scheduling never shrinks by more than
  // 99 %. A negative limit (written by another program) allows no change that way.
  row.MaxShrinkPct = std::clamp(row.MaxShrinkPct, 0, MAX_SCHEDULING_SHRINK_PCT);
  row.MaxStretchPct = std::max(row.MaxStretchPct, 0);

  if (AQuery.Value(pcRuleCartID).isNull())
    row.AdvertRequestedGrid = AEmptyGrid; // no rule: every other advert field keeps its default
  else
    ReadAdvertRule(AQuery, row, AEmptyGrid);
  return row;
}

// Appends the pool's rows of the carts AIDs (every schedulable cart when null) to ACarts, in
// ascending cart number.
void AppendPoolRows(TDbConnection &AConn, const TCartRangeArray &ARanges, const QList<int> *AIDs, TCartArray &ACarts)
{
  QString sql = QString::fromLatin1(POOL_SELECT_SQL);
  if (AIDs != nullptr)
    sql += QStringLiteral(" AND c.id IN (") + QStringList(AIDs->size(), QStringLiteral("?")).join(QLatin1Char(',')) +
           QLatin1Char(')');
  sql += QLatin1String(POOL_ORDER_SQL);
  const QString emptyGrid = EmptyAdvertRequestedGrid();
  TDbQuery query(AConn);
  if (AIDs == nullptr) {
    query.Exec(sql);
  } else {
    query.Prepare(sql);
    for (qsizetype i = 0; i < AIDs->size(); ++i)
      query.Bind(int(i), AIDs->at(i));
    query.Exec();
  }
  while (query.Next())
    ACarts.append(PoolRowAt(query, ARanges, emptyGrid));
}

} // namespace

void LoadCartLibrary(TDbConnection &AConn, TCartArray &ACarts)
{
  ACarts.clear();
  TCartRangeArray ranges;
  LoadCartRangesInternal(AConn, ranges);
  AppendPoolRows(AConn, ranges, nullptr, ACarts);
}

void LoadCartLibraryRows(TDbConnection &AConn, const QList<int> &ACartIDs, TCartArray &ACarts)
{
  ACarts.clear();
  QList<int> ids;
  for (const int id : ACartIDs)
    if (id > 0)
      ids.append(id);
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.isEmpty())
    return;
  TCartRangeArray ranges;
  LoadCartRangesInternal(AConn, ranges);
  // Chunks in ascending order, each read in ascending order: the whole is too.
  for (qsizetype first = 0; first < ids.size(); first += POOL_IDS_PER_QUERY) {
    const QList<int> chunk = ids.mid(first, POOL_IDS_PER_QUERY);
    AppendPoolRows(AConn, ranges, &chunk, ACarts);
  }
}

} // namespace tarvo
