#pragma once
// Cart ranges (table cart_ranges): named bands of cart numbers that give the carts inside them
// a default item type, category and stretch limits. A range covers StartID to EndID, both
// included; ranges never overlap; the range of a number is the first range in start order that
// holds it. A number outside every range is a song with no category, stretch allowed at 3 %
// and shrink at 5 %. Carts outside every range are allowed: a range only classifies numbers.
//
// The public operations run the schema pass and use their own connection; the Internal one
// works on the caller's connection; the Resolve functions are pure.

#include "uDatabaseConfig.h"
#include "uFieldEntry.h"
#include "uStationSchema.h"

#include <QList>
#include <QString>

namespace tarvo {

inline const TRecordNameRule CART_RANGE_NAME_RULE{
    QStringLiteral("cart_ranges"), QStringLiteral("name"), QStringLiteral("A range name"),
    QStringLiteral("Range name cannot be blank."), QStringLiteral("A cart range named \"%1\" already exists.")};

// Cart numbers run from 1 to MAX_CART_ID: a page of the cart wall past the end is still
// counted in 32 bits, and seven digits fit every list column. A range's stretch and shrink
// limits lie between 0 and 50 per cent.
inline constexpr int MAX_CART_ID = 9999999;
inline constexpr int MAX_STRETCH_SHRINK_PCT = 50;
inline const QString CART_NUMBER_RANGE_MESSAGE = QStringLiteral("Cart numbers go from 1 to 9999999.");
inline const QString STRETCH_SHRINK_RANGE_MESSAGE =
    QStringLiteral("The stretch and shrink limits must be between 0 and 50 %.");
// The two limits as typed in a range's prompts and in the cart editor.
inline const TNumberField CART_MAX_STRETCH_FIELD{QStringLiteral("The maximum stretch in per cent"), 0,
                                                 MAX_STRETCH_SHRINK_PCT};
inline const TNumberField CART_MAX_SHRINK_FIELD{QStringLiteral("The maximum shrink in per cent"), 0,
                                                MAX_STRETCH_SHRINK_PCT};

struct TCartRangeDef {
  int ID = 0;                 // generated; below 1 while the range is new
  QString Name;               // unique, not blank, stored trimmed
  int StartID = 0;            // first cart number, at least 1
  int EndID = 0;              // last cart number, at least StartID
  QString DefaultItemType = QStringLiteral("song");
  QString DefaultCategory;
  bool AllowTimeStretch = true;
  int MaxStretchPct = 3;      // whole per cent
  int MaxShrinkPct = 5;       // whole per cent
};
using TCartRangeArray = QList<TCartRangeDef>;

// Every range ordered by start_id, end_id, id.
void GetCartRanges(TCartRangeArray &ARanges);
void LoadCartRangesInternal(TDbConnection &AConn, TCartRangeArray &ARanges);
// Validates, normalises (Name and DefaultItemType written back) and inserts or updates; a new
// range receives its key in ARange.ID.
void SaveCartRange(TCartRangeDef &ARange);
// Deletes one range; the last remaining range is never deleted. Below 1 does nothing.
void DeleteCartRange(int ARangeID);
// What a range holds: the carts whose numbers lie in it and the advert rules among them.
struct TCartRangeUse {
  int Carts = 0;
  int AdvertRules = 0;
};
TCartRangeUse GetCartRangeUse(const TCartRangeDef &ARange);

// Index of the first range in array order holding ACartID, or -1.
int FindMatchingCartRangeIndex(const TCartRangeArray &ARanges, int ACartID);
// The cart's own type when it has one, else its range's default, else "song".
QString ResolveCartItemType(const QString &AExplicitType, const TCartRangeArray &ARanges, int ACartID);
// The cart's own category when it has one, else its range's default, else empty.
QString ResolveCartCategory(const QString &AExplicitCategory, const TCartRangeArray &ARanges, int ACartID);
// The range's stretch permission and limits, or true, 3 and 5 outside every range.
void ResolveCartStretchDefaults(const TCartRangeArray &ARanges, int ACartID, bool &AAllow, int &AMaxStretchPct,
                                int &AMaxShrinkPct);
// "Available cart ranges:" and one line "id = name [start-end] (type caption)" per range, lines
// ended by CR LF but the last; "No cart ranges are defined yet." without ranges.
QString ListCartRangeChoices();

} // namespace tarvo
