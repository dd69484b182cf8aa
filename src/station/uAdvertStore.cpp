/*
 * Reads and writes the advert tables: the per-cart advert rules, the advertisers and the grid
 * presets. Each public call ensures the scheduler schema, opens its own configured connection and,
 * when it writes, commits at the end. Rules are read through one select that joins every cart to
 * its rule row, so a cart without a row reads the defaults written in the COALESCE calls, and only
 * carts whose resolved item type is the advert type are kept. A rule is saved by one upsert built
 * from RuleColumns, and renaming an advertiser rewrites the advertiser text held in the rules.
 */
#include "uAdvertStore.h"

#include "uAdvertGrid.h"
#include "uCartRanges.h"
#include "uErrors.h"
#include "uStationSchema.h"
#include "uTextUtils.h"

#include <algorithm>

namespace tarvo {

namespace {

// Band column names in band order: index i of a TAdvertBandPlays is read from, and saved to,
// column i. The select, ReadBandPlays, AddBandParams and RuleColumns all walk this one array, so
// they agree on the order.
const char *const BAND_COLUMNS[ADVERT_BAND_COUNT] = {"band_a_plays", "band_b_plays", "band_c_plays",
                                                     "band_d_plays", "band_e_plays", "band_f_plays"};

// The columns of advert_rules in the order of the upsert, the key first.
const QStringList &RuleColumns()
{
  // Built once, on the first call. SaveAdvertRule turns each name into both a placeholder and an
  // update clause, so every name here needs a parameter of the same name in its params list.
  static const QStringList columns = [] {
    QStringList result{QStringLiteral("cart_id"), QStringLiteral("advertiser"), QStringLiteral("variation_group"),
                       QStringLiteral("collision_tags"), QStringLiteral("requested_grid")};
    // The six band columns sit between requested_grid and play_target_count, matching where
    // AddBandParams inserts their parameters.
    for (const char *band : BAND_COLUMNS)
      result << QLatin1String(band);
    result << QStringLiteral("play_target_count") << QStringLiteral("play_target_period")
           << QStringLiteral("repeat_delay_minutes") << QStringLiteral("run_start") << QStringLiteral("run_end")
           << QStringLiteral("position_in_break") << QStringLiteral("tail_cart_id")
           << QStringLiteral("allow_same_in_break") << QStringLiteral("removed");
    return result;
  }();
  return columns;
}

// Every cart with its rule; a cart without a rule row reads the rule defaults. The carts'
// own texts are guarded too, for layouts that allowed NULL there.
QString AdvertRuleSelectSQL()
{
  // Each alias matches the name AssignAdvertRuleFromQuery or RowIsAdvert reads.
  QString sql = QStringLiteral("SELECT c.id AS cart_id, COALESCE(c.title, '') AS title, "
                               "COALESCE(c.category, '') AS category, COALESCE(c.item_type, '') AS item_type, "
                               "COALESCE(r.advertiser, '') AS advertiser, "
                               "COALESCE(r.variation_group, '') AS variation_group, "
                               "COALESCE(r.collision_tags, '') AS collision_tags, "
                               "COALESCE(r.requested_grid, '') AS requested_grid, ");
  // Each band is aliased to its own name with 0 as its default, e.g. "COALESCE(r.band_a_plays, 0)
  // AS band_a_plays, "; the trailing comma joins the next part of the select.
  for (const char *band : BAND_COLUMNS)
    sql += QStringLiteral("COALESCE(r.%1, 0) AS %1, ").arg(QLatin1String(band));
  // The LEFT JOIN keeps carts with no rule row, and those read these defaults: a 'day' target
  // period, a 15-minute repeat delay, position 'any', no tail, not removed.
  sql += QStringLiteral("COALESCE(r.play_target_count, 0) AS play_target_count, "
                        "COALESCE(r.play_target_period, 'day') AS play_target_period, "
                        "COALESCE(r.repeat_delay_minutes, 15) AS repeat_delay_minutes, "
                        "COALESCE(r.run_start, '') AS run_start, COALESCE(r.run_end, '') AS run_end, "
                        "COALESCE(r.position_in_break, 'any') AS position_in_break, "
                        "COALESCE(r.tail_cart_id, 0) AS tail_cart_id, "
                        "COALESCE(r.allow_same_in_break, 0) AS allow_same_in_break, "
                        "COALESCE(r.removed, 0) AS removed "
                        "FROM carts c LEFT JOIN advert_rules r ON r.cart_id = c.id");
  return sql;
}

// The resolved type is already a normalised word.
bool RowIsAdvert(const TDbQuery &AQuery, const TCartRangeArray &ARanges)
{
  // The type comes from the cart's stored item type, the cart ranges and the cart's ID together,
  // so a cart can count as an advert through its ID range even with an empty stored type.
  return ResolveCartItemType(AQuery.AsString(QStringLiteral("item_type")), ARanges,
                             AQuery.AsInt(QStringLiteral("cart_id"))) == ITEM_TYPE_ADVERT;
}

// The text a run date is stored as: empty for none.
QString RunDateText(const TDateTime &AValue) { return AValue.MSecs() > 0 ? DateTimeToISO(AValue) : QString(); }

// Clamps counts, delays and IDs both when read and when saved, e.g. a stored -5 becomes 0.
int NotNegative(int AValue) { return std::max(0, AValue); }

TAdvertBandPlays ReadBandPlays(const TDbQuery &AQuery)
{
  // Zeroed first; the loop then fills every band.
  TAdvertBandPlays plays{};
  for (int i = 0; i < ADVERT_BAND_COUNT; ++i)
    plays[i] = NotNegative(AQuery.AsInt(QLatin1String(BAND_COLUMNS[i])));
  return plays;
}

// The advertiser's name exactly as stored; false when there is no such row.
bool TryReadAdvertiserName(TDbConnection &AConn, int AAdvertiserID, QString &AName)
{
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT name FROM advertisers WHERE id = :id"), {{QStringLiteral(":id"), AAdvertiserID}});
  const bool found = query.Next();
  // The out name is emptied when no row is found, so a caller may test the name instead of the
  // result.
  AName = found ? query.AsString(QStringLiteral("name")) : QString();
  return found;
}

void AddBandParams(TSqlParams &AParams, const TAdvertBandPlays &APlays)
{
  // Placeholders come out as ":band_a_plays" and so on, the names used by both the rule upsert and
  // the preset SQL.
  for (int i = 0; i < ADVERT_BAND_COUNT; ++i)
    AParams.append({QLatin1Char(':') + QLatin1String(BAND_COLUMNS[i]), NotNegative(APlays[i])});
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Rules

void InitAdvertRuleDef(TAdvertRuleDef &ARule, int ACartID)
{
  // Resets every field to the TAdvertRuleDef defaults before the ID is set, so a rule that then
  // fails to load holds no values left from earlier use.
  ARule = TAdvertRuleDef();
  ARule.CartID = ACartID;
}

void AssignAdvertRuleFromQuery(TAdvertRuleDef &ARule, const TDbQuery *AQuery)
{
  // A null query leaves the rule as InitAdvertRuleDef left it.
  if (AQuery == nullptr)
    return;
  // The cart ID is not read here; callers set it through InitAdvertRuleDef first.
  const TDbQuery &q = *AQuery;
  ARule.Title = q.AsString(QStringLiteral("title"));
  ARule.Category = q.AsString(QStringLiteral("category"));
  ARule.Advertiser = q.AsString(QStringLiteral("advertiser"));
  ARule.VariationGroup = q.AsString(QStringLiteral("variation_group"));
  ARule.CollisionTags = q.AsString(QStringLiteral("collision_tags"));
  // The grid, period and position are normalised on reading just as on saving, so a rule saved and
  // read back matches.
  ARule.RequestedGrid = NormalizeAdvertRequestedGridText(q.AsString(QStringLiteral("requested_grid")));
  ARule.BandPlays = ReadBandPlays(q);
  ARule.PlayTargetCount = NotNegative(q.AsInt(QStringLiteral("play_target_count")));
  ARule.PlayTargetPeriod = NormalizeAdvertPlayTargetPeriod(q.AsString(QStringLiteral("play_target_period")));
  ARule.RepeatDelayMinutes = NotNegative(q.AsInt(QStringLiteral("repeat_delay_minutes")));
  ARule.RunStart = q.AsDateTime(QStringLiteral("run_start"));
  ARule.RunEnd = q.AsDateTime(QStringLiteral("run_end"));
  ARule.PositionInBreak = NormalizeAdvertPosition(q.AsString(QStringLiteral("position_in_break")));
  ARule.TailCartID = NotNegative(q.AsInt(QStringLiteral("tail_cart_id")));
  ARule.AllowSameInBreak = q.AsInt(QStringLiteral("allow_same_in_break")) != 0;
  ARule.Removed = q.AsInt(QStringLiteral("removed")) != 0;
}

void GetAdvertRules(TAdvertRuleArray &ARules)
{
  ARules.clear();
  // Runs before the select so the rule and cart tables it reads exist.
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  TCartRangeArray ranges;
  // Ranges are loaded once per call and reused by RowIsAdvert for every row.
  LoadCartRangesInternal(db, ranges);
  TDbQuery query(db);
  query.Exec(AdvertRuleSelectSQL() + QStringLiteral(" ORDER BY c.id"));
  while (query.Next()) {
    // Non-advert carts are skipped; their rule rows, if any, are not returned.
    if (!RowIsAdvert(query, ranges))
      continue;
    TAdvertRuleDef rule;
    InitAdvertRuleDef(rule, query.AsInt(QStringLiteral("cart_id")));
    AssignAdvertRuleFromQuery(rule, &query);
    ARules.append(rule);
  }
}

bool TryGetAdvertRule(int ACartID, TAdvertRuleDef &ARule)
{
  InitAdvertRuleDef(ARule, ACartID);
  // An ID below 1 returns false without opening the database; the rule still holds the defaults
  // with that ID.
  if (ACartID < 1)
    return false;
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  TCartRangeArray ranges;
  LoadCartRangesInternal(db, ranges);
  TDbQuery query(db);
  query.Exec(AdvertRuleSelectSQL() + QStringLiteral(" WHERE c.id = :id"), {{QStringLiteral(":id"), ACartID}});
  // False for a missing cart and for a cart that is not an advert; either way ARule keeps its
  // defaults.
  if (!query.Next() || !RowIsAdvert(query, ranges))
    return false;
  AssignAdvertRuleFromQuery(ARule, &query);
  return true;
}

void SaveAdvertRule(const TAdvertRuleDef &ARule)
{
  if (ARule.CartID < 1)
    throw ETarvoError(QStringLiteral("Select an advert cart before saving advert rules."));
  // Only checked when both dates are set (above 0); a rule with one open end passes.
  if (ARule.RunStart.MSecs() > 0 && ARule.RunEnd.MSecs() > 0 && ARule.RunEnd < ARule.RunStart)
    throw ETarvoError(ADVERT_RUN_ENDS_BEFORE_START_MESSAGE);
  // The tail plays after the advert: the advert as its own tail would air twice in a row.
  if (ARule.TailCartID == ARule.CartID)
    throw ETarvoError(ADVERT_OWN_TAIL_MESSAGE);
  // Lengths are checked on the trimmed text, the same text the parameters below save.
  RequireFitsColumn(QStringLiteral("advert_rules"), QStringLiteral("advertiser"), TrimText(ARule.Advertiser),
                    QStringLiteral("An advertiser name"));
  RequireFitsColumn(QStringLiteral("advert_rules"), QStringLiteral("variation_group"), TrimText(ARule.VariationGroup),
                    QStringLiteral("A variation group"));
  RequireFitsColumn(QStringLiteral("advert_rules"), QStringLiteral("collision_tags"), TrimText(ARule.CollisionTags),
                    QStringLiteral("The collision tags"));
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  // The tail names a cart that plays after the advert; 0 is none.
  if (ARule.TailCartID > 0 &&
      QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM carts WHERE id = :id"),
                     {{QStringLiteral(":id"), ARule.TailCartID}}) == 0)
    throw ETarvoError(QStringLiteral("Tail cart %1 does not exist.").arg(ARule.TailCartID));

  // Columns, placeholders and update clauses all come from one list, so they cannot fall out of
  // step; cart_id gets a placeholder but no update clause because it is the conflict key.
  const QStringList &columns = RuleColumns();
  QStringList placeholders;
  QStringList updates;
  for (const QString &column : columns) {
    placeholders << QLatin1Char(':') + column;
    if (column == QLatin1String("cart_id"))
      continue;
    // MySQL reads the new value with VALUES(column); the ON CONFLICT form reads it from
    // excluded.column.
    updates << (db.IsMySQL() ? QStringLiteral("%1 = VALUES(%1)") : QStringLiteral("%1 = excluded.%1")).arg(column);
  }
  // E.g. "INSERT INTO advert_rules (cart_id, advertiser, ...) VALUES (:cart_id, :advertiser, ...)
  // ON CONFLICT(cart_id) DO UPDATE SET advertiser = excluded.advertiser, ...".
  QString sql = QStringLiteral("INSERT INTO advert_rules (%1) VALUES (%2) ")
                    .arg(columns.join(QStringLiteral(", ")), placeholders.join(QStringLiteral(", ")));
  sql += db.IsMySQL() ? QStringLiteral("ON DUPLICATE KEY UPDATE ") : QStringLiteral("ON CONFLICT(cart_id) DO UPDATE SET ");
  sql += updates.join(QStringLiteral(", "));

  // Texts are trimmed and values normalised or clamped here as well as on reading, so whatever the
  // caller holds, the stored row reads back the same.
  TSqlParams params{
      {QStringLiteral(":cart_id"), ARule.CartID},
      {QStringLiteral(":advertiser"), TrimText(ARule.Advertiser)},
      {QStringLiteral(":variation_group"), TrimText(ARule.VariationGroup)},
      {QStringLiteral(":collision_tags"), TrimText(ARule.CollisionTags)},
      {QStringLiteral(":requested_grid"), NormalizeAdvertRequestedGridText(ARule.RequestedGrid)},
  };
  AddBandParams(params, ARule.BandPlays);
  params << TSqlParam{QStringLiteral(":play_target_count"), NotNegative(ARule.PlayTargetCount)}
         << TSqlParam{QStringLiteral(":play_target_period"), NormalizeAdvertPlayTargetPeriod(ARule.PlayTargetPeriod)}
         << TSqlParam{QStringLiteral(":repeat_delay_minutes"), NotNegative(ARule.RepeatDelayMinutes)}
         << TSqlParam{QStringLiteral(":run_start"), RunDateText(ARule.RunStart)}
         << TSqlParam{QStringLiteral(":run_end"), RunDateText(ARule.RunEnd)}
         << TSqlParam{QStringLiteral(":position_in_break"), NormalizeAdvertPosition(ARule.PositionInBreak)}
         << TSqlParam{QStringLiteral(":tail_cart_id"), NotNegative(ARule.TailCartID)}
         << TSqlParam{QStringLiteral(":allow_same_in_break"), ARule.AllowSameInBreak ? 1 : 0}
         << TSqlParam{QStringLiteral(":removed"), ARule.Removed ? 1 : 0};
  // One statement inserts a new rule or overwrites an existing one, then the commit makes it
  // durable.
  db.Exec(sql, params);
  db.Commit();
}

// ---------------------------------------------------------------------------------------------
// Advertisers

void GetAdvertisers(TAdvertiserArray &AAdvertisers)
{
  AAdvertisers.clear();
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  TDbQuery query(db);
  // Sorted by name, with the ID breaking ties between equal names.
  query.Exec(QStringLiteral("SELECT id, name, notes FROM advertisers ORDER BY name, id"));
  while (query.Next())
    AAdvertisers.append({query.AsInt(QStringLiteral("id")), query.AsString(QStringLiteral("name")),
                         query.AsString(QStringLiteral("notes"))});
}

void SaveAdvertiser(TAdvertiserDef &AAdvertiser)
{
  // Trimmed in place, so the caller holds the name as stored.
  AAdvertiser.Name = TrimText(AAdvertiser.Name);
  RequireFitsColumn(QStringLiteral("advertisers"), QStringLiteral("notes"), TrimText(AAdvertiser.Notes),
                    QStringLiteral("The notes"));
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  // The name is checked under ADVERTISER_NAME_RULE before any write; the advertiser's own ID is
  // passed with it.
  RequireRecordName(db, ADVERTISER_NAME_RULE, AAdvertiser.Name, AAdvertiser.ID);
  const TSqlParams params{{QStringLiteral(":name"), AAdvertiser.Name},
                          {QStringLiteral(":notes"), TrimText(AAdvertiser.Notes)}};
  if (AAdvertiser.ID < 1) {
    db.Exec(QStringLiteral("INSERT INTO advertisers (name, notes) VALUES (:name, :notes)"), params);
    // A new advertiser gets its ID written back into the caller's record.
    AAdvertiser.ID = GetInsertID(db);
  } else {
    QString oldName; // empty when the row is gone
    // Read before the update so the old text is still there to match rules against; the result is
    // ignored because an empty name skips the rename below.
    TryReadAdvertiserName(db, AAdvertiser.ID, oldName);
    db.Exec(QStringLiteral("UPDATE advertisers SET name = :name, notes = :notes WHERE id = :id"),
            params + TSqlParams{{QStringLiteral(":id"), AAdvertiser.ID}});
    // Rules name their advertiser by text, so every change of the stored text is carried into
    // them, a change of letter case too: a database that compares names with case would
    // otherwise keep the old spelling in the rules and bring it back as an advertiser of its own.
    if (!TrimText(oldName).isEmpty() && oldName != AAdvertiser.Name)
      db.Exec(QStringLiteral("UPDATE advert_rules SET advertiser = :new_name WHERE advertiser = :old_name"),
              {{QStringLiteral(":new_name"), AAdvertiser.Name}, {QStringLiteral(":old_name"), oldName}});
  }
  db.Commit();
}

void DeleteAdvertiser(int AAdvertiserID)
{
  // IDs below 1 name no row, so nothing is done.
  if (AAdvertiserID < 1)
    return;
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  QString name;
  // An advertiser that is already gone is not an error.
  if (!TryReadAdvertiserName(db, AAdvertiserID, name))
    return;
  // Rules are matched on the exact stored name; the delete is refused while any rule still names
  // it.
  if (QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) AS cnt FROM advert_rules WHERE advertiser = :name"),
                     {{QStringLiteral(":name"), name}}) > 0)
    throw ETarvoError(
        QStringLiteral("This advertiser is used by advert carts. Change those adverts before deleting it."));
  db.Exec(QStringLiteral("DELETE FROM advertisers WHERE id = :id"), {{QStringLiteral(":id"), AAdvertiserID}});
  db.Commit();
}

// ---------------------------------------------------------------------------------------------
// Presets

void GetAdvertPresets(TAdvertPresetArray &APresets)
{
  // Emptied first, so a caller's list never mixes old and new presets.
  APresets.clear();
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  TDbQuery query(db);
  query.Exec(QStringLiteral("SELECT id, name, requested_grid, band_a_plays, band_b_plays, band_c_plays, "
                            "band_d_plays, band_e_plays, band_f_plays FROM advert_presets ORDER BY name, id"));
  while (query.Next()) {
    TAdvertPresetDef preset;
    preset.ID = query.AsInt(QStringLiteral("id"));
    preset.Name = query.AsString(QStringLiteral("name"));
    // Normalised on reading, as SaveAdvertPreset normalises on writing.
    preset.RequestedGrid = NormalizeAdvertRequestedGridText(query.AsString(QStringLiteral("requested_grid")));
    preset.BandPlays = ReadBandPlays(query);
    APresets.append(preset);
  }
}

void SaveAdvertPreset(TAdvertPresetDef &APreset)
{
  // Trimmed in place before the name check, so the caller holds the stored name.
  APreset.Name = TrimText(APreset.Name);
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  RequireRecordName(db, ADVERT_PRESET_NAME_RULE, APreset.Name, APreset.ID);
  TSqlParams params{{QStringLiteral(":name"), APreset.Name},
                    {QStringLiteral(":requested_grid"), NormalizeAdvertRequestedGridText(APreset.RequestedGrid)}};
  AddBandParams(params, APreset.BandPlays);
  // An ID below 1 means a new preset: it is inserted and its new ID is written back.
  if (APreset.ID < 1) {
    db.Exec(QStringLiteral("INSERT INTO advert_presets (name, requested_grid, band_a_plays, band_b_plays, "
                           "band_c_plays, band_d_plays, band_e_plays, band_f_plays) VALUES (:name, "
                           ":requested_grid, :band_a_plays, :band_b_plays, :band_c_plays, :band_d_plays, "
                           ":band_e_plays, :band_f_plays)"),
            params);
    APreset.ID = GetInsertID(db);
  } else {
    // :id is added only for the update; the insert statement has no :id placeholder.
    params.append({QStringLiteral(":id"), APreset.ID});
    db.Exec(QStringLiteral("UPDATE advert_presets SET name = :name, requested_grid = :requested_grid, "
                           "band_a_plays = :band_a_plays, band_b_plays = :band_b_plays, "
                           "band_c_plays = :band_c_plays, band_d_plays = :band_d_plays, "
                           "band_e_plays = :band_e_plays, band_f_plays = :band_f_plays WHERE id = :id"),
            params);
  }
  db.Commit();
}

void DeleteAdvertPreset(int APresetID)
{
  // IDs below 1 name no row and are ignored; deleting an ID with no row changes nothing.
  if (APresetID < 1)
    return;
  EnsureSchedulerSchema();
  TDbConnection db = OpenConfiguredDatabase();
  db.Exec(QStringLiteral("DELETE FROM advert_presets WHERE id = :id"), {{QStringLiteral(":id"), APresetID}});
  db.Commit();
}

} // namespace tarvo
