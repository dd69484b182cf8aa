#pragma once
// Stations as older versions of the program left them, built here by SQL on either engine:
// the layout of version 5 or 6 (columns added since are missing; the "no cart" columns still
// carry foreign keys), a stored version, and a few rows in every table. Old connections
// switched foreign keys on inside a transaction, where that had no effect, so the rows are
// written with keys off, as they were then.
//
// Both layouts hold: a user-made clock "Morning" with the lowest key and no items; a clock
// "Drive" with two items and a goal; the shows "Automation" and "Breakfast" with a slot; three
// carts, two ranges, an advert rule naming " Acme " with a repeat delay of 60; advertisers
// " Acme " (with notes) and "Bolt"; two day-log rows; and the users "boss" (admin, password
// "secret" stored as plain text) and "anna" (standard, "md5:" form of "pw").
//
// With ADanglingDayLog two more day-log rows name a deleted clock (99) and clock item (999).

#include "uDatabaseConfig.h"

#include <QStringList>

namespace tarvo::test {

void BuildOldStation(TDbConnection &ADb, int AVersion, bool ADanglingDayLog);

// The tables BuildOldStation fills, and each one's keys in order ("table:1,2,3"), to show
// that an upgrade kept every row.
QStringList OldStationRowKeys(TDbConnection &ADb);

} // namespace tarvo::test
