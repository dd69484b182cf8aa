/*
 * Loads, checks, stores and deletes the cart ranges in table cart_ranges, and works out a cart
 * number's defaults from a list that has already been loaded. GetCartRanges fills a
 * TCartRangeArray in start order. FindMatchingCartRangeIndex and the Resolve functions then scan
 * that array in memory, so a caller can load once and resolve many carts without going back to the
 * database. SaveCartRange and DeleteCartRange each open their own connection and commit on it, and
 * SaveCartRange writes the new key back into the range it was given.
 */
#include "uCartRanges.h"

#include "uErrors.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

namespace tarvo {

void LoadCartRangesInternal(TDbConnection &AConn, TCartRangeArray &ARanges)
{
  // The array is cleared first, so reusing it never keeps ranges from an earlier load. The ORDER
  // BY gives the start order that the first-match scan in FindMatchingCartRangeIndex relies on.
  ARanges.clear();
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT id, name, start_id, end_id, default_item_type, default_category, "
                            "allow_time_stretch, max_stretch_pct, max_shrink_pct FROM cart_ranges "
                            "ORDER BY start_id, end_id, id"));
  while (query.Next()) {
    TCartRangeDef range;
    range.ID = query.AsInt(0);
    range.Name = query.AsString(1);
    range.StartID = query.AsInt(2);
    range.EndID = query.AsInt(3);
    // The type is normalised on load as on save, so the array holds the same form that
    // SaveCartRange writes.
    range.DefaultItemType = NormalizeMediaItemType(query.AsString(4));
    range.DefaultCategory = query.AsString(5);
    // The second argument is the value used when the column gives none: the flag falls back to
    // allowed and the limits fall back to the defaults.
    range.AllowTimeStretch = query.AsInt(6, 1) != 0;
    range.MaxStretchPct = query.AsInt(7, DEFAULT_MAX_STRETCH_PCT);
    range.MaxShrinkPct = query.AsInt(8, DEFAULT_MAX_SHRINK_PCT);
    ARanges.append(range);
  }
}

void GetCartRanges(TCartRangeArray &ARanges)
{
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  LoadCartRangesInternal(conn, ARanges);
}

void SaveCartRange(TCartRangeDef &ARange)
{
  EnsureSchedulerSchema();
  // The name is trimmed before it is checked and stored, so the name written back into ARange
  // matches the stored one.
  ARange.Name = TrimText(ARange.Name);
  // For example, 5-3 is refused as an end below its start, and 9999990-10000000 is refused because
  // its end passes MAX_CART_ID.
  if (ARange.StartID < 1)
    throw ETarvoError(QStringLiteral("Range start must be greater than zero."));
  if (ARange.EndID < ARange.StartID)
    throw ETarvoError(QStringLiteral("Range end must be greater than or equal to the start."));
  if (ARange.EndID > MAX_CART_ID)
    throw ETarvoError(CART_NUMBER_RANGE_MESSAGE);
  ARange.DefaultItemType = NormalizeMediaItemType(ARange.DefaultItemType);
  // A negative limit means the default and is not an error; only values above
  // MAX_STRETCH_SHRINK_PCT throw. For example, -1 becomes the default and 51 is refused.
  if (ARange.MaxStretchPct < 0)
    ARange.MaxStretchPct = DEFAULT_MAX_STRETCH_PCT;
  if (ARange.MaxShrinkPct < 0)
    ARange.MaxShrinkPct = DEFAULT_MAX_SHRINK_PCT;
  if (ARange.MaxStretchPct > MAX_STRETCH_SHRINK_PCT || ARange.MaxShrinkPct > MAX_STRETCH_SHRINK_PCT)
    throw ETarvoError(STRETCH_SHRINK_RANGE_MESSAGE);
  // The trimmed text is checked because that is what gets bound below.
  RequireFitsColumn(QStringLiteral("cart_ranges"), QStringLiteral("default_category"), TrimText(ARange.DefaultCategory),
                    QStringLiteral("A default category"));

  TDbConnection conn = OpenConfiguredDatabase();
  // Both ends belong to a range, so 1-100 and 100-200 overlap; the range's own row is not
  // counted, so saving it with unchanged bounds works.
  if (QuerySingleInt(conn,
                     QStringLiteral("SELECT COUNT(*) FROM cart_ranges WHERE id <> :id "
                                    "AND NOT (end_id < :start_id OR start_id > :end_id)"),
                     {{QStringLiteral(":id"), ARange.ID},
                      {QStringLiteral(":start_id"), ARange.StartID},
                      {QStringLiteral(":end_id"), ARange.EndID}}) > 0)
    throw ETarvoError(QStringLiteral("Cart ranges cannot overlap."));
  // The overlap and name checks both run before any write, so a refused save throws with nothing
  // executed or committed.
  RequireRecordName(conn, CART_RANGE_NAME_RULE, ARange.Name, ARange.ID);

  const TSqlParams params = {{QStringLiteral(":name"), ARange.Name},
                             {QStringLiteral(":start_id"), ARange.StartID},
                             {QStringLiteral(":end_id"), ARange.EndID},
                             {QStringLiteral(":default_item_type"), ARange.DefaultItemType},
                             {QStringLiteral(":default_category"), TrimText(ARange.DefaultCategory)},
                             {QStringLiteral(":allow_time_stretch"), ARange.AllowTimeStretch ? 1 : 0},
                             {QStringLiteral(":max_stretch_pct"), ARange.MaxStretchPct},
                             {QStringLiteral(":max_shrink_pct"), ARange.MaxShrinkPct}};
  // An ID below 1 marks a new range. GetInsertID reads the generated key on the same connection
  // that did the insert.
  if (ARange.ID < 1) {
    conn.Exec(QStringLiteral("INSERT INTO cart_ranges (name, start_id, end_id, default_item_type, default_category, "
                             "allow_time_stretch, max_stretch_pct, max_shrink_pct) VALUES (:name, :start_id, "
                             ":end_id, :default_item_type, :default_category, :allow_time_stretch, "
                             ":max_stretch_pct, :max_shrink_pct)"),
              params);
    ARange.ID = GetInsertID(conn);
  } else {
    // Only the UPDATE names :id, so it gets a copy of the list with :id added, and the INSERT
    // keeps its eight parameters.
    TSqlParams withID = params;
    withID.append({QStringLiteral(":id"), ARange.ID});
    conn.Exec(QStringLiteral("UPDATE cart_ranges SET name = :name, start_id = :start_id, end_id = :end_id, "
                             "default_item_type = :default_item_type, default_category = :default_category, "
                             "allow_time_stretch = :allow_time_stretch, max_stretch_pct = :max_stretch_pct, "
                             "max_shrink_pct = :max_shrink_pct WHERE id = :id"),
              withID);
  }
  // Nothing done on this connection is kept until this commit.
  conn.Commit();
}

void DeleteCartRange(int ARangeID)
{
  // An ID below 1 never names a stored range, so the function returns before opening a connection.
  if (ARangeID < 1)
    return;
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  // The count covers the whole table: when one range is left, any delete is refused, whatever the
  // ID.
  if (QuerySingleInt(conn, QStringLiteral("SELECT COUNT(*) FROM cart_ranges")) <= 1)
    throw ETarvoError(QStringLiteral("At least one cart range must remain."));
  conn.Exec(QStringLiteral("DELETE FROM cart_ranges WHERE id = :id"), {{QStringLiteral(":id"), ARangeID}});
  conn.Commit();
}

TCartRangeUse GetCartRangeUse(const TCartRangeDef &ARange)
{
  EnsureSchedulerSchema();
  TDbConnection conn = OpenConfiguredDatabase();
  // These are the same inclusive bounds as the overlap test; for example, range 100-199 counts
  // carts 100 and 199.
  const TSqlParams bounds = {{QStringLiteral(":start_id"), ARange.StartID}, {QStringLiteral(":end_id"), ARange.EndID}};
  TCartRangeUse use;
  use.Carts = QuerySingleInt(conn, QStringLiteral("SELECT COUNT(*) FROM carts WHERE id BETWEEN :start_id AND :end_id"),
                             bounds);
  // Advert rules are counted by their cart_id, whether or not a cart row exists under that number.
  use.AdvertRules = QuerySingleInt(
      conn, QStringLiteral("SELECT COUNT(*) FROM advert_rules WHERE cart_id BETWEEN :start_id AND :end_id"), bounds);
  return use;
}

int FindMatchingCartRangeIndex(const TCartRangeArray &ARanges, int ACartID)
{
  // The first match wins. An array loaded from the table has no overlaps, so at most one range can
  // match.
  for (int i = 0; i < ARanges.size(); ++i)
    if (ARanges.at(i).StartID <= ACartID && ACartID <= ARanges.at(i).EndID)
      return i;
  return -1;
}

QString ResolveCartItemType(const QString &AExplicitType, const TCartRangeArray &ARanges, int ACartID)
{
  // A blank or whitespace-only type counts as none. For example, "  " for cart 150 with a range
  // 100-199 returns that range's default.
  if (!TrimText(AExplicitType).isEmpty())
    return NormalizeMediaItemType(AExplicitType);
  const int index = FindMatchingCartRangeIndex(ARanges, ACartID);
  // An index of -1 means no range holds the number, so the type falls back to ITEM_TYPE_SONG.
  return index < 0 ? ITEM_TYPE_SONG : ARanges.at(index).DefaultItemType;
}

QString ResolveCartCategory(const QString &AExplicitCategory, const TCartRangeArray &ARanges, int ACartID)
{
  const QString explicitCategory = TrimText(AExplicitCategory);
  if (!explicitCategory.isEmpty())
    return explicitCategory;
  const int index = FindMatchingCartRangeIndex(ARanges, ACartID);
  // The range default is trimmed as well, so either branch returns trimmed text; outside every
  // range the result is empty.
  return index < 0 ? QString() : TrimText(ARanges.at(index).DefaultCategory);
}

void ResolveCartStretchDefaults(const TCartRangeArray &ARanges, int ACartID, bool &AAllow, int &AMaxStretchPct,
                                int &AMaxShrinkPct)
{
  const int index = FindMatchingCartRangeIndex(ARanges, ACartID);
  // Outside every range, stretching is allowed with the default limits.
  if (index < 0) {
    AAllow = true;
    AMaxStretchPct = DEFAULT_MAX_STRETCH_PCT;
    AMaxShrinkPct = DEFAULT_MAX_SHRINK_PCT;
    return;
  }
  const TCartRangeDef &range = ARanges.at(index);
  AAllow = range.AllowTimeStretch;
  AMaxStretchPct = range.MaxStretchPct;
  AMaxShrinkPct = range.MaxShrinkPct;
}

QString ListCartRangeChoices()
{
  TCartRangeArray ranges;
  GetCartRanges(ranges);
  // An empty table returns a sentence instead of a bare heading.
  if (ranges.isEmpty())
    return QStringLiteral("No cart ranges are defined yet.");
  QStringList lines{QStringLiteral("Available cart ranges:")};
  for (const TCartRangeDef &range : ranges)
    // One multi-argument arg(): a "%n" inside a name is never substituted again.
    lines.append(QStringLiteral("%1 = %2 [%3-%4] (%5)")
                     .arg(QString::number(range.ID), range.Name, QString::number(range.StartID),
                          QString::number(range.EndID), MediaItemTypeCaption(range.DefaultItemType)));
  // The lines are joined with CR LF, so the last line has no line ending.
  return lines.join(QStringLiteral("\r\n"));
}

} // namespace tarvo
