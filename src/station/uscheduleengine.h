#pragma once
// The clock-hour builder: builds the day log for a range of whole hours. Each hour takes the
// clock of the show slot that covers it. A simple clock is a goal-led music fill of the whole
// hour; an advanced clock is a list of items, some anchored to a second of the hour, with
// flexible blocks between the anchors that are back-timed to end exactly on the next anchor
// or on the hour. Songs come from the rotation, adverts from the advert placement, links from
// the automatic links, and every flexible block is brought to its exact length by adding or
// dropping songs and by the uniform time stretch.
//
// AutoGenerateSchedule is the public operation: one connection and one transaction for the
// whole range, committed once; any error leaves the day log as it was. The planning steps
// below it are pure (they work on the build's state in memory), so an hour can be planned
// and checked without a database; only the loaders and the writers touch the connection. The
// hours are planned in order on a thread of their own while the caller's thread writes the
// hours planned before, so that the database's work on the rows overlaps the planning.
//
// The steps of a build live in their own units: planning an hour (uScheduleHourPlan), fitting
// a block to its length (uScheduleBlockFit), settling an hour (uScheduleHourSettle) and
// writing its rows (uScheduleHourWrite), all on the state of uScheduleBuildState; this unit
// holds the whole build and the show and clock of each hour.
//
// Seconds within an hour run from 0 (the hour start) to 3600 (the next hour).

#include "uDatabaseConfig.h"
#include "uDateTime.h"
#include "uScheduleBlockFit.h"
#include "uScheduleBuildState.h"
#include "uScheduleHourPlan.h"
#include "uScheduleHourSettle.h"
#include "uScheduleHourWrite.h"

#include <QString>
#include <QStringList>

namespace tarvo {

// What a build did: shown to the person who asked for it and written to the log.
struct TScheduleBuildSummary {
  int HoursRequested = 0;
  int HoursBuilt = 0; // hours that got rows
  int RowsWritten = 0;
  QString NothingBuilt; // why nothing at all was built (the old rows stay); empty when rows were written
  QStringList EmptyHours; // "2024-05-07 10:00 (no clock)"
  QStringList Notes;
  // The summary in sentences.
  QString Text() const;
};

// Public: rebuilds the day log of every whole hour touched by [AFrom, ATo): the hours' rows
// are deleted and built again, and no row is written outside them. Nothing happens for an
// empty or reversed range or an empty cart pool. Seeds the schedule random generator from the
// clock once per call. The summary says what was built and what was left empty, and why; it
// is written to the log as well.
TScheduleBuildSummary AutoGenerateSchedule(const TDateTime &AFrom, const TDateTime &ATo);
// The same build, finding carts in the pool as ALookup says.
TScheduleBuildSummary AutoGenerateScheduleWith(const TDateTime &AFrom, const TDateTime &ATo, TPoolLookup ALookup);

// --- On the caller's connection and transaction ----------------------------------------------

// The show and clock of the hour: the covering show slot (the latest start, then the highest
// id), its clock or its show's default clock or the default clock. Without a slot, the
// Automation show and the default clock; false only then, when there is no clock at all.
bool ResolveHourContext(TDbConnection &AConn, const TDateTime &AHourStart, THourContext &AContext);

} // namespace tarvo
