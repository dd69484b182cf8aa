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

#include <QString>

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

void InitCartMetaDef(TCartMetaDef &ACart);
// False for a number below 1 (without touching the database) and for a number that holds no
// cart; ACart is then at its defaults. Stored words are normalised on the way in.
bool TryGetCartMeta(int ACartID, TCartMetaDef &ACart);
// Normalises ACart in place (the caller sees what was stored) and updates or inserts it.
void SaveCartMeta(TCartMetaDef &ACart);
// Empties a cart number and detaches every reference to it: clock items and day-log rows keep
// their place without a cart, voice-track and tail references become 0, its advert rule goes,
// the news bed is cleared when it was this cart, and rows of the older table "schedule" that
// name it are deleted. The audio file is left alone. A number below 1 does nothing.
void DeleteCartMeta(int ACartID);

// The store's normalisation, without the database: what SaveCartMeta writes.
void NormalizeCartMetaForSave(TCartMetaDef &ACart);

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
