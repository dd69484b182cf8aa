#pragma once
// The cart pool of a log build or reflow: every schedulable cart, in ascending cart number,
// with its resolved type, category, playing length, stretch permission and limits, and its
// advert rule.

#include "uBuildEntries.h"
#include "uDatabaseConfig.h"

namespace tarvo {

// The pool's length for a cart whose whole-file length is unknown (stored below 1), in seconds.
inline constexpr int UNKNOWN_CART_SOURCE_DURATION_SEC = 180;
// The largest shrink limit the pool hands to the time stretch, in whole per cent.
inline constexpr int MAX_SCHEDULING_SHRINK_PCT = 99;

// The longest playing length the build plans with, in seconds (a day): no stored length can
// make the sums of an hour overflow.
inline constexpr int MAX_CART_PLAYING_SEC = 86400;

// The cart's markers as the play plan reads them (its whole-file length included).
TCartMarkers CartMarkersOf(const TCartRow &ACart);
// The seconds the player plays the cart at its own speed, by the play plan: from its start
// offset to its stop point; at least 1. Every planned length of the build (and of a reflow)
// starts here.
int CartPlayingLengthSec(const TCartRow &ACart);

// Fills ACarts on the caller's connection and transaction (nothing is committed). Carts kept
// out of scheduling are left out; every other cart enters, adverts marked removed included.
// Stretch values start from the cart's range (or allowed, 3 % and 5 % outside every range);
// a stored "no stretch" switches stretching off, a stored limit of 0 or more replaces the
// range's, and only songs stretch.
void LoadCartLibrary(TDbConnection &AConn, TCartArray &ACarts);
// The pool's rows of the carts ACartIDs only, each exactly as LoadCartLibrary gives it, in
// ascending cart number: a cart the pool leaves out (kept out of scheduling, or no such cart)
// is left out here too; repeated numbers give one row, numbers below 1 none. For work on a
// few stored rows, which should not cost a read of the whole library.
void LoadCartLibraryRows(TDbConnection &AConn, const QList<int> &ACartIDs, TCartArray &ACarts);

} // namespace tarvo
