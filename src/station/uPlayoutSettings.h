#pragma once
// Station-wide key/value settings in the table playout_settings ("db_schema_version",
// "auto_adverts_enabled", "news_bed_cart_id"). Keys and values are trimmed when written.

#include "uDatabaseConfig.h"

namespace tarvo {

// On the caller's connection. ADefault when no row has the trimmed key, else the stored
// value (also when it is empty).
QString GetPlayoutSettingInternal(TDbConnection &AConn, const QString &AKey, const QString &ADefault);
// Inserts or replaces the trimmed key with the trimmed value; does not commit.
void SetPlayoutSettingInternal(TDbConnection &AConn, const QString &AKey, const QString &AValue);

} // namespace tarvo
