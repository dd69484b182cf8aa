#pragma once
// The carts flagged for metadata, as the "Set Metadata" dialog works through them: the list
// read from the station, the tests that tell which songs still miss a release year, UK chart
// peak or cover, the lookup and store of one cart, and the walk over every waiting song with
// its counts and failure lines. No window here; the dialog (uMetadataSetupForm) shows these.
//
// Database work runs on the calling thread; only the Internet lookup and the cover download
// go to the runner the caller gives, so a window can wait for them with its timers running.

#include "uCartStore.h"
#include "uMediaImport.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace tarvo {

struct TMetadataSetupRow {
  enum TColumn {
    COL_CART = 0,
    COL_TYPE,
    COL_TITLE,
    COL_ARTIST,
    COL_CATEGORY,
    COL_YEAR,
    COL_RATING,
    COL_UK_CHART,
    COL_US_CHART,
    COL_COVER,
    COL_DURATION,
    COL_FILE,
    COLUMN_COUNT
  };
  int CartID = 0;
  std::array<QString, COLUMN_COUNT> Cells;
};
using TMetadataSetupRows = QList<TMetadataSetupRow>;

struct TMetadataSetupColumnDef {
  const char *Caption;
  int Width;
};
inline constexpr std::array<TMetadataSetupColumnDef, TMetadataSetupRow::COLUMN_COUNT> METADATA_SETUP_COLUMNS{{
    {"Cart", 70}, {"Type", 90}, {"Title", 260}, {"Artist", 190}, {"Category", 150}, {"Year", 58},
    {"Rating", 58}, {"UK", 42}, {"US", 42}, {"Cover", 70}, {"Length", 70}, {"File", 140},
}};

inline const QString METADATA_SETUP_STATUS = QStringLiteral("Songs with missing metadata are shown below.");

// Every cart whose metadata flag is set, of any item type, by cart number. Database errors
// raise.
TMetadataSetupRows LoadMetadataSetupRows();

// A song row (type "song" ignoring case) with a title, and an empty Year, UK or Cover cell.
bool RowNeedsInternetMeta(const TMetadataSetupRow &ARow);
// The same on a cart: a song with a title whose year or UK peak is not above 0 or whose cover
// path is empty.
bool CartNeedsInternetMeta(const TCartMetaDef &ACart);

// Clears the flag of a cart that exists; nothing happens for any other number.
void MarkCartDone(int ACartID);

// Looks cart ACartID up on the Internet and stores what is new: a year or UK peak above 0
// that differs from the stored one, and a cover when the cart has none (an existing cover
// is never replaced). The cart keeps its metadata flag. True when the cart was looked at
// (AChanged tells whether something was stored; AMessage says why not, or why the cover is
// missing); false with the reason when the cart is gone or the lookup found nothing.
// Never shows anything; database errors raise. ARunLookup runs the network step (the
// lookup and the cover download, under one deadline); empty: it runs here. When limits the
// runner set on its thread are cancelled before the step ends, nothing is stored and the
// answer is false with LOOKUP_CANCELLED_MESSAGE.
bool ApplyInternetMetaToCart(int ACartID, bool &AChanged, QString &AMessage, const TLongStepRunner &ARunLookup = {});

// --- Get Missing Meta --------------------------------------------------------------------

inline constexpr int METADATA_FAILURE_EXAMPLES = 5;

struct TMetadataBatchResult {
  int Updated = 0;
  int Skipped = 0; // rows that needed nothing, and carts without new data
  int Failed = 0;
  QStringList FailureLines; // "Cart <n>: <first line of the message>", the first five
  bool Stopped = false;     // ended on request before the last row
};

struct TMetadataBatchServices {
  // The status line before each lookup.
  std::function<void(const QString &AStatus)> Progress;
  // Asked after each cart looked up; true ends the walk there.
  std::function<bool()> StopRequested;
  // One cart, as ApplyInternetMetaToCart. A cart whose lookup was cancelled (false with
  // LOOKUP_CANCELLED_MESSAGE) is not counted, and the walk ends there.
  std::function<bool(int ACartID, bool &AChanged, QString &AMessage)> Apply;
};

int CountRowsNeedingInternetMeta(const TMetadataSetupRows &ARows);
// Walks ARows in order: a row that needs nothing counts as skipped; every other one is looked
// up. A database error raises and ends the walk.
TMetadataBatchResult GetMissingInternetMeta(const TMetadataSetupRows &ARows, const TMetadataBatchServices &AServices);
// "Metadata lookup complete." (or "stopped.") with the three counts, and the failure lines.
QString MetadataBatchSummary(const TMetadataBatchResult &AResult);

} // namespace tarvo
