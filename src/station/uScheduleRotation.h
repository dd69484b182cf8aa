#pragma once
// Rotation and candidate scoring of the log build: which category a clock's goals want next,
// which cart of a type and category fits the time left (length fit, song and artist
// separation, a random pick among the near-best, four relaxation steps), and the two
// memories that span a whole build: the song history and the jingle (link) rotation.
//
// Everything here works on the cart pool of the build (uCartPool.h), through its index when
// the build gives one (uCartPoolIndex.h), and is pure, except the two loaders, which read the
// day log through the builder's connection. The only randomness
// is the pick among the near-best candidates (uScheduleRandom.h).
//
// Lengths and scores are whole seconds; "lower is better" for every score.

#include "uBuildEntries.h"
#include "uCartPoolIndex.h"
#include "uClockTypes.h"
#include "uDatabaseConfig.h"
#include "uDateTime.h"
#include "uTextUtils.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace tarvo {

// The songs and artists heard lately, oldest first. At most MAX_RECENT_SONG_HISTORY cart
// numbers and MAX_RECENT_ARTIST_HISTORY artists are kept; the oldest go first. Change it only
// through PushHistory, ForgetLatestPush, LoadRecentHistory and TieHistoryToPool: CartCounts
// indexes CartIDs (how often each number occurs in it) so that a lookup does not scan ten
// thousand numbers, LastHeard holds the push number of each cart's latest push (a higher
// number was heard more lately), and ArtistPushes ties each artist to the push of the cart
// that brought it, so that a push taken back takes its artist with it.
//
// A history tied to a pool (TieHistoryToPool) also holds LastHeard by pool position, so that
// a scan of thousands of carts reads an array in place of hashing each number.
struct THistoryState {
  QList<int> CartIDs;
  QStringList Artists;
  QList<std::int64_t> ArtistPushes; // beside Artists; 0 for an artist pushed without a cart
  QHash<int, int> CartCounts;
  QList<std::int64_t> PushNumbers; // beside CartIDs: the push that brought each number
  QHash<int, std::int64_t> LastHeard;
  std::int64_t Pushes = 0;
  // The pool it is tied to (its first row and size), the position of each of its cart
  // numbers, and LastHeard by position (-1: not heard); empty when untied.
  const TCartRow *TiedPool = nullptr;
  qsizetype TiedPoolSize = -1;
  QHash<int, int> PoolPositions;
  QList<std::int64_t> LastHeardAt;
};

struct TLinkPlayEntry {
  int CartID = 0;
  TDateTime PlayedAt;
};

// When each jingle last played: at most one entry per cart number, in order of first
// registration. Change it only through RegisterLinkPlay and LoadRecentLinkHistory (IndexOf
// maps a cart number to its entry).
struct TLinkRotationState {
  QList<TLinkPlayEntry> Plays;
  QHash<int, int> IndexOf;
};

// Seconds of each category placed so far in one hour, keyed by the category trimmed and in
// ASCII lower case.
using TCategoryTotals = QHash<QString, int>;

// The rotation memories look back this far before the start of a build.
inline constexpr int ROTATION_HISTORY_DAYS = 7;

// The pool cart's resolved type is AType, a stored word compared without regard to case. Pool
// types are lower-case words already, so a scan settles almost every cart by its length or
// one plain comparison.
inline bool CartHasType(const TCartRow &ACart, const QString &AType)
{
  return ACart.ItemType.size() == AType.size() && (ACart.ItemType == AType || SameTextAscii(ACart.ItemType, AType));
}

// Type filter: "category" asks for songs, "media" and "cart" for any cart, any other type
// for carts of that type; a category that is not blank must match too (trimmed, any case).
bool CartMatchesRequestedItemType(const TCartRow &ACart, const QString &AItemType, const QString &ACategory);
// Some song has the category (any song for a blank category).
bool HasCartsForCategory(const TCartPoolView &ACarts, const QString &ACategory);
// The shortest playing length among the carts of the type (no category filter); 0 for none.
int GetShortestCartDurationForItemType(const TCartPoolView &ACarts, const QString &AItemType);
// The shortest song; 0 when the pool has no song.
int GetShortestCartDuration(const TCartPoolView &ACarts);

// Song history.
void PushHistory(THistoryState &AHistory, int ACartID, const QString &AArtist);
void PushMusicHistory(THistoryState &AHistory, const TCartRow &ACart); // songs only
bool IsRecentCart(const THistoryState &AHistory, int ACartID);
bool IsRecentArtist(const THistoryState &AHistory, const QString &AArtist);
// The push number of the cart's latest push, -1 when it is not in the history.
std::int64_t LastHeardOrder(const THistoryState &AHistory, int ACartID);
// Ties the history to the pool whose cart numbers sit at the positions APositions gives (as
// TCartPoolIndex keeps them); nothing when a number occurs twice in the pool. The tie holds
// until the history is loaded or cleared again, and only for that very pool.
void TieHistoryToPool(THistoryState &AHistory, const TCartArray &ACarts, const QHash<int, int> &APositions);
bool HistoryTiedTo(const THistoryState &AHistory, const TCartArray &ACarts);
// LastHeardOrder of the cart at APosition of APool: read by position when the history is tied
// to that pool.
inline std::int64_t LastHeardOrderAt(const THistoryState &AHistory, const TCartPoolView &APool, int APosition)
{
  if (AHistory.TiedPool == APool.Carts().constData() && AHistory.TiedPoolSize == APool.size())
    return AHistory.LastHeardAt.at(APosition);
  return LastHeardOrder(AHistory, APool.CartIDAt(APosition));
}
// Takes back the latest push of ACartID (a song that was planned, then left out): it and the
// artist pushed with it count as heard as they did before that push. Nothing when the number
// is not held.
void ForgetLatestPush(THistoryState &AHistory, int ACartID);
// The plays next to a rebuilt range [AFrom, ATo) that its first and last hours must keep a
// song apart from: no song airs within an hour (3600 s) of another play of it while another
// song can be taken.
struct THistoryEdges {
  // The history's pushes of the plays heard an hour or more before AFrom and of the plays
  // after ATo; every push after these is a play within the hour before AFrom.
  std::int64_t PushesBeforeLastHour = 0;
  // The songs whose first play after ATo starts within the hour after ATo, the latest first.
  QList<int> FirstHourAfter;
};

// Empties AHistory, then holds the songs of the day log in the 7 days before AFrom, the
// newest plays kept when the limits cut. When ATo is after AFrom, the songs already in the log
// in the 7 days from ATo count as heard too, the sooner they play after ATo the more lately
// (a song that plays a minute after the range is as fresh in the ear as one heard a minute
// before it); their artists do not count. The songs heard within the hour before AFrom are
// pushed last, as the latest heard, whatever plays after ATo.
THistoryEdges LoadRecentHistory(TDbConnection &AConn, const TDateTime &AFrom, THistoryState &AHistory,
                                const TDateTime &ATo = TDateTime());

// Link rotation.
void RegisterLinkPlay(TLinkRotationState &AState, int ACartID, const TDateTime &APlayedAt);
// Empties AState, then registers the latest start of every jingle of the day log in the
// 7 days before AFrom.
void LoadRecentLinkHistory(TDbConnection &AConn, const TDateTime &AFrom, TLinkRotationState &AState);
TDateTime LastLinkPlayTime(const TLinkRotationState &AState, int ACartID); // zero when never
// The jingle played fewer than ARepeatMinutes whole minutes before or after AAtTime.
bool LinkRepeatBlocked(const TLinkRotationState &AState, int ACartID, const TDateTime &AAtTime,
                       int ARepeatMinutes);
// A blank hint takes any jingle; else the hint names the cart's category or its range by
// name (any case) or by id (decimal).
bool CartMatchesAutoJingleHint(const TCartRow &ACart, const QString &AHint);
// The jingle for an automatic link, or -1: never heard in the window beats heard, the
// shortest first, else the one heard longest ago; ties go to pool order. No randomness.
int TryPickAutoLinkCartIndex(const TCartPoolView &ACarts, const QString &ACategory, const TLinkRotationState &AState,
                             const TDateTime &AAtTime, int ARepeatMinutes);

bool IsSongEntry(const TBuildEntry &AEntry);
bool IsLinkEntry(const TBuildEntry &AEntry); // a jingle

// Category totals.
int GetMapValue(const TCategoryTotals &AMap, const QString &AKey);
void AddMapValue(TCategoryTotals &AMap, const QString &AKey, int ADelta); // nothing for a blank key

// The goal category furthest behind its share of 3600 s; empty when no goal has a weight.
// Goals whose category has no song are skipped but still count in the total weight.
QString ChooseGoalCategory(const TClockGoalArray &AGoals, const TCategoryTotals &ACategoryTotals,
                           const TCartPoolView &ACarts);

int ScoreCartCandidate(const TCartRow &ACart, int ADesiredSec, int ARemainingSec, const THistoryState &AHistory,
                       bool AUseRecentRules, bool AIgnoreRecent);
// One pick attempt; -1 when no cart qualifies. Draws from the schedule random generator
// only when there is a candidate. For songs with AIgnoreRecent, a song not heard lately still
// comes first; when every candidate was heard lately, the one heard longest ago is taken.
int TryPickCartIndexForItemType(const TCartPoolView &ACarts, const QString &AItemType, const QString &ACategory,
                                int ADesiredSec, int ARemainingSec, const THistoryState &AHistory,
                                bool AAllowAnyCategory, bool AIgnoreRecent, bool ARequireFit);
// Up to four attempts: the category with separation, the category allowing recent songs,
// any category with separation, any category allowing recent songs. For songs, each attempt
// that asks for a fit is followed by the same attempt without it, so that a song not heard
// lately that runs long is taken before a song heard lately that fits (the block's
// finalising shortens or drops what runs long).
int PickCartIndexForItemType(const TCartPoolView &ACarts, const QString &AItemType, const QString &ACategory,
                             int ADesiredSec, int ARemainingSec, const THistoryState &AHistory, bool ARequireFit);
// A song of the category.
int PickCartIndex(const TCartPoolView &ACarts, const QString &ACategory, int ADesiredSec, int ARemainingSec,
                  const THistoryState &AHistory, bool ARequireFit);

} // namespace tarvo
