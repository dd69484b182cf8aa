#pragma once
// Adverts in the station database: the scheduling rule of each advert cart (advert_rules,
// keyed by the cart number), the advertisers the rules name (advertisers) and named presets
// of requested grids (advert_presets).
//
// An advert is a cart whose item type resolves to "advert": its own type, else the default
// type of its cart range. A rule exists with default values as soon as a cart resolves so;
// the first save writes its row, and the row goes with the cart.
//
// Every public operation runs the schema pass after its early checks, opens its own connection
// and transaction, commits when it writes and lets both go before it returns. Validation
// failures throw ETarvoError with a sentence for the user before anything is written.
// Every requested grid stored or returned here is in the normal form of uAdvertGrid.h.

#include "uDatabaseConfig.h"
#include "uDateTime.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <QList>
#include <QString>
#include <array>

namespace tarvo {

inline const TRecordNameRule ADVERTISER_NAME_RULE{
    QStringLiteral("advertisers"), QStringLiteral("name"), QStringLiteral("An advertiser name"),
    QStringLiteral("Enter an advertiser name."), QStringLiteral("An advertiser named \"%1\" already exists.")};
inline const TRecordNameRule ADVERT_PRESET_NAME_RULE{
    QStringLiteral("advert_presets"), QStringLiteral("name"), QStringLiteral("A preset name"),
    QStringLiteral("Preset name cannot be blank."), QStringLiteral("A preset named \"%1\" already exists.")};

inline constexpr int ADVERT_BAND_COUNT = 6; // bands A to F, index 0 = A

using TAdvertBandPlays = std::array<int, ADVERT_BAND_COUNT>;

// One advert's rule. The defaults are those of InitAdvertRuleDef.
struct TAdvertRuleDef {
  int CartID = 0;
  QString Title;    // read only: the cart's title
  QString Category; // read only: the cart's category
  QString Advertiser; // names an advertiser by its name; stored trimmed
  QString VariationGroup;
  QString CollisionTags;
  QString RequestedGrid = EmptyAdvertRequestedGrid();      // the 168-cell grid, no requests
  TAdvertBandPlays BandPlays{};                            // never negative
  int PlayTargetCount = 0;                                 // plays per period; never negative
  QString PlayTargetPeriod = ADVERT_TARGET_DAY;            // "day" or "week"
  int RepeatDelayMinutes = DEFAULT_ADVERT_REPEAT_DELAY_MINUTES; // least minutes between two plays
  TDateTime RunStart;                                      // first moment of the campaign; 0 = open
  TDateTime RunEnd;                                        // last moment of the campaign; 0 = open
  QString PositionInBreak = ADVERT_POSITION_ANY;           // "first", "last" or "any"
  int TailCartID = 0;                                      // played right after the advert; 0 = none
  bool AllowSameInBreak = false;
  bool Removed = false; // withdrawn: kept on file, never placed
};
using TAdvertRuleArray = QList<TAdvertRuleDef>;

struct TAdvertiserDef {
  int ID = 0; // generated; below 1 while new
  QString Name;
  QString Notes;
};
using TAdvertiserArray = QList<TAdvertiserDef>;

struct TAdvertPresetDef {
  int ID = 0; // generated; below 1 while new
  QString Name;
  QString RequestedGrid = EmptyAdvertRequestedGrid();
  TAdvertBandPlays BandPlays{};
};
using TAdvertPresetArray = QList<TAdvertPresetDef>;

// Rules.

// The whole record back to its defaults, for cart ACartID.
void InitAdvertRuleDef(TAdvertRuleDef &ARule, int ACartID);
// Fills the rule fields from the current row of AQuery (columns named as in advert_rules, plus
// title and category), normalising what was stored; nothing happens without a query. CartID
// is left as it is.
void AssignAdvertRuleFromQuery(TAdvertRuleDef &ARule, const TDbQuery *AQuery);
// One rule for every cart that resolves to "advert", removed ones included, in cart-number
// order; carts without a rule row get the defaults.
void GetAdvertRules(TAdvertRuleArray &ARules);
// ARule is reset for ACartID first. False for a number below 1, without a cart, or for a cart
// that does not resolve to "advert"; otherwise the rule (defaults where none is stored).
bool TryGetAdvertRule(int ACartID, TAdvertRuleDef &ARule);
// Inserts or replaces the rule of ARule.CartID (any existing cart, whatever its type). The
// record itself is not changed. Refused with a sentence: a run that ends before it starts, a
// tail cart that does not exist or is the advert itself, texts longer than their columns.
void SaveAdvertRule(const TAdvertRuleDef &ARule);
inline const QString ADVERT_RUN_ENDS_BEFORE_START_MESSAGE =
    QStringLiteral("The campaign cannot end before it starts.");
inline const QString ADVERT_OWN_TAIL_MESSAGE = QStringLiteral("An advert cannot be its own tail cart.");

// Advertisers.

// All advertisers ordered by name, then id.
void GetAdvertisers(TAdvertiserArray &AAdvertisers);
// Name is trimmed and written back; a new advertiser receives its key in ID. A rename is
// carried into every rule that named the old spelling, also when only the letter case changed.
void SaveAdvertiser(TAdvertiserDef &AAdvertiser);
// Refused while a rule names the advertiser; nothing for an id below 1 or without a row.
void DeleteAdvertiser(int AAdvertiserID);

// Presets.

// All presets ordered by name, then id.
void GetAdvertPresets(TAdvertPresetArray &APresets);
// Name is trimmed and written back; a new preset receives its key in ID.
void SaveAdvertPreset(TAdvertPresetDef &APreset);
void DeleteAdvertPreset(int APresetID);

} // namespace tarvo
