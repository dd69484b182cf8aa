#pragma once
// The carts of the station (table carts): one numbered audio item each, keyed by its cart
// number, which the caller chooses. Also the two station settings that name or steer carts:
// the news bed and the switch for automatic advert placement.
//
// Every operation runs the schema pass, opens its own connection and transaction, commits
// when it writes, and lets both go before it returns. Validation failures throw ETarvoError
// with a sentence for the user before anything is written; database errors throw
// EDatabaseError and discard the call's work.
//
// The six markers are absolute positions in seconds from the start of the audio file, never
// relative to each other; 0 means "not set". Every player, editor and builder reads them so:
//
//   marker            caption        songs                           every other type on air
//   IntroStartSec     "Intro Start"  cue point, start of the intro   trim-in: play starts here
//   IntroMarkerSec    "Intro End"    end of the intro                no role
//   OutroMarkerSec    "Extro Start"  smart_cut ends here;            fade starts the fade-out here;
//                                    fade starts the fade-out here   smart_cut with OutroEndSec 0
//                                                                    ends here
//   OutroEndSec       "Extro End"    fade: the fade-out ends and     the stop point when above 0,
//                                    play stops here                 under every end mode but play_full
//   HookStartSec      "Hook Start"   no role on air                  end of the fade-in from the start
//   HookEndSec        "Hook End"     no role (hook_out plays to end) hook_out ends here
//
// End modes: "smart_cut" ends at OutroMarkerSec, "fade" fades from OutroMarkerSec and ends at
// OutroEndSec, "hook_out" ends at HookEndSec (a song plays to the end instead), "play_full"
// plays the whole file. A marker at or below 0, or not before the end of the file, means the
// item plays to the end. ResolveCartPlayoutDurationForItem gives the resulting length,
// counted from the start of the file (not from IntroStartSec). A voice track is a cart whose
// IntroStartSec is its trim-in, HookStartSec the end of its fade-in, OutroMarkerSec the start
// of its fade-out and OutroEndSec its trim-out, where it stops under every end mode.
//
// The store keeps each marker pair in order (start not after end) and never compares markers
// with DurationSec. Stretch limits are stored as given (no upper bound); whoever schedules
// with them holds the shrink limit below 100 % (see LoadCartLibrary).

#include "uDatabaseConfig.h"
#include "uFieldEntry.h"

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

namespace tarvo {

struct TCartMetaDef {
  int ID = 0;              // the cart number, 1 and above
  QString Title;
  QString FilePath;        // relative to the media folder, or absolute
  QString CoverPath;
  QString Category;
  int DurationSec = 0;     // whole-file length, 0 when not measured
  double IntroStartSec = 0;  // seconds from the start of the file, see the table above
  double IntroMarkerSec = 0;
  double OutroMarkerSec = 0;
  double OutroEndSec = 0;
  double HookStartSec = 0;
  double HookEndSec = 0;
  QString Artist;
  QString Album;
  int ReleaseYear = 0;     // 0 = not set
  QString SongRating = QStringLiteral("C");
  int UKChartPosition = 0; // peak position, 0 = none
  int USChartPosition = 0;
  QString ItemType = QStringLiteral("song");
  QString EndMode = QStringLiteral("smart_cut");
  bool AllowTimeStretch = true;
  int MaxStretchPct = 3;   // whole per cent
  int MaxShrinkPct = 5;    // whole per cent
  bool AllowScheduling = true;
  bool NeedsMetadata = false;

  bool operator==(const TCartMetaDef &) const = default;
};

// The release year and the chart peaks as typed (the cart editor, a row of the batch import):
// a whole number from 1 to 9999, or empty for none (stored as 0).
inline const TNumberField CART_YEAR_FIELD = TNumberField(QStringLiteral("The year"), 1, 9999).WithBlank(0);
inline const TNumberField CART_UK_CHART_FIELD = TNumberField(QStringLiteral("The UK chart peak"), 1, 9999).WithBlank(0);
inline const TNumberField CART_US_CHART_FIELD = TNumberField(QStringLiteral("The US chart peak"), 1, 9999).WithBlank(0);

void InitCartMetaDef(TCartMetaDef &ACart);
// False for a number below 1 (without touching the database) and for a number that holds no
// cart; ACart is then at its defaults. Stored words are normalised on the way in.
bool TryGetCartMeta(int ACartID, TCartMetaDef &ACart);
// Normalises ACart in place (the caller sees what was stored) and updates or inserts it.
void SaveCartMeta(TCartMetaDef &ACart);
// The same on the caller's connection and transaction (no schema pass, no commit).
void SaveCartMetaInternal(TDbConnection &AConn, TCartMetaDef &ACart);
// Empties a cart number and detaches every reference to it: clock items and day-log rows keep
// their place without a cart, voice-track and tail references become 0, its advert rule goes,
// the news bed is cleared when it was this cart, and rows of the older table "schedule" that
// name it are deleted. The audio file is left alone. A number below 1 does nothing.
void DeleteCartMeta(int ACartID);

// The store's normalisation, without the database: what SaveCartMeta writes.
void NormalizeCartMetaForSave(TCartMetaDef &ACart);

// --- Free cart numbers ---------------------------------------------------------------------

// Where a search goes when the range holds too few free numbers.
enum TFreeCartOverflow {
  fcoNone,     // nowhere: only numbers of the range
  fcoAboveAll, // on upwards from the larger of the highest cart number + 1 and the range's end + 1
};

// Up to ACount free cart numbers in ascending order: those of AFirst..ALast (never below 1)
// that no cart uses and AReserved does not hold, then, with fcoAboveAll, numbers above every
// cart. Reads only: another console may take a number before it is used (see
// FindFirstFreeCartID).
QList<int> FindFreeCartIDs(int AFirst, int ALast, int ACount, TFreeCartOverflow AOverflow = fcoNone,
                           const QSet<int> &AReserved = {});
QList<int> FindFreeCartIDsInternal(TDbConnection &AConn, int AFirst, int ALast, int ACount,
                                   TFreeCartOverflow AOverflow = fcoNone, const QSet<int> &AReserved = {});

// Work that belongs with a new cart: it runs in the cart's transaction, after the insert.
using TNewCartWork = std::function<void(TDbConnection &AConn, const TCartMetaDef &ACart)>;

// Stores ACart (normalised) as a new cart under the first free number of AFirst..ALast (or
// above, by AOverflow) and returns that number, also written into ACart.ID; 0, with nothing
// stored, when there is none. The search and the write are one transaction and the write is
// an insert only, so two consoles allocating at the same moment never share a number or
// overwrite each other's cart: the one whose insert meets the other's new key searches again
// in a fresh transaction. AAlso runs after the insert in the same transaction; what it throws
// undoes the cart too. A range of one number (AFirst = ALast) stores ACart under exactly that
// number unless it is taken.
int FindFirstFreeCartID(TCartMetaDef &ACart, int AFirst, int ALast, TFreeCartOverflow AOverflow = fcoNone,
                        const TNewCartWork &AAlso = {});

// The news bed looped under news: a cart number, 0 for none (also when the stored value does
// not read as a number).
int GetNewsBedCartID();
void SetNewsBedCartID(int ACartID); // below 1 stores "0"
// On unless the stored value reads as the number 0.
bool GetAutoAdvertPlacementEnabled();
bool GetAutoAdvertPlacementEnabled(TDbConnection &AConn); // on the caller's connection
void SetAutoAdvertPlacementEnabled(bool AEnabled);

inline const QString NEWS_BED_CART_SETTING = QStringLiteral("news_bed_cart_id");
inline const QString AUTO_ADVERTS_SETTING = QStringLiteral("auto_adverts_enabled");

} // namespace tarvo
