#pragma once
// Settling a planned hour of a log build.
//
// The planning of an hour ends by settling it: every automatic link and every advert is
// judged again where it will really air (links between two songs and after their interval;
// adverts within their requested hours and counts, outside their repeat delay, clear of
// clashes and in their place within the run of adverts they air in). One that fails is taken
// out (an advert of a break leaves its time as padding at the break's end) and its block is
// fitted again, until the hour holds no such fault. The build's rotation memories then take
// the hour's final rows.

#include "uBuildEntries.h"
#include "uClockTypes.h"
#include "uScheduleBuildState.h"
#include "uScheduleRotation.h"

namespace tarvo {

// The rotation memories as they stood before an hour was planned.
struct THourMemories {
  THistoryState History;
  TLinkRotationState LinkRotation;
  TAdvertDeliveryState AdvertState;
};

// The memories before the hour, taken as its planning begins.
THourMemories BeginHour(TScheduleBuildState &ABuild, TClockHourState &AHour);
// Settles the planned blocks of the hour (AItems: the clock's items, or null for a simple
// hour), then gives the build's memories the hour as it will air.
void SettleHour(TScheduleBuildState &ABuild, TClockHourState &AHour, THourBlockArray &ABlocks,
                THourMemories &&ABefore, const TClockItemArray *AItems);

// The cart-less padding that keeps an advert break at its length.
bool IsPaddingEntry(const TBuildEntry &AEntry);
bool IsAutoLinkEntry(const TBuildEntry &AEntry);
// The rows the builder slips in by itself.
bool IsAutomaticEntry(const TBuildEntry &AEntry);

} // namespace tarvo
