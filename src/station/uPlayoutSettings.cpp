/*
 * Reads and writes station-wide settings kept one row per key in playout_settings, trimming keys
 * on lookup and keys and values on write, always on the caller's connection.
 */
#include "uPlayoutSettings.h"

#include "uTextUtils.h"

namespace tarvo {

QString GetPlayoutSettingInternal(TDbConnection &AConn, const QString &AKey, const QString &ADefault)
{
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT value FROM playout_settings WHERE `key` = :key"),
             {{QStringLiteral(":key"), TrimText(AKey)}});
  // Only the first matching row is read; a missing key yields ADefault.
  return query.Next() ? query.AsString(0) : ADefault;
}

void SetPlayoutSettingInternal(TDbConnection &AConn, const QString &AKey, const QString &AValue)
{
  // Both upserts overwrite an existing key's value in place, which needs a unique key on `key`.
  const QString sql =
      AConn.IsMySQL()
          ? QStringLiteral("INSERT INTO playout_settings (`key`, value) VALUES (:key, :value) "
                           "ON DUPLICATE KEY UPDATE value = VALUES(value)")
          : QStringLiteral("INSERT INTO playout_settings (`key`, value) VALUES (:key, :value) "
                           "ON CONFLICT(`key`) DO UPDATE SET value = excluded.value");
  AConn.Exec(sql, {{QStringLiteral(":key"), TrimText(AKey)}, {QStringLiteral(":value"), TrimText(AValue)}});
}

} // namespace tarvo
