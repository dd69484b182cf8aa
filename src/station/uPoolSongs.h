#pragma once
// The songs of a build's cart pool as the fitting of a block takes them, made once per build:
// each as a planned row with its category key interned to a small number, and lists of the
// songs of one category and one kind of stretch limits ordered by length, so that the songs
// whose length lets a block reach its length are found by a search around the length that
// needs no stretch, not by a pass over the pool.
//
// A song's category key is its category trimmed and in ASCII lower case. Positions are
// positions in the pool; song numbers index Songs().

#include "uBuildEntries.h"

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tarvo {

struct TPoolSong {
  int Position = -1; // in the pool
  int Category = -1; // interned key
  // Songs of one length and one kind of stretch limits, whatever their category, share a
  // number: each adds the same to a block's stretch totals.
  int Kind = -1;
  TBuildEntry Entry; // the planned row: no clock item, droppable, floating
  TStretchPart Part; // what the row adds to the stretch totals of a block
};

// A song the search found: how far the common factor then lies from 1, and the song.
struct TNearestFit {
  double Misfit = 0;
  int Position = -1;
  int Song = -1;
};

class TPoolSongs {
public:
  TPoolSongs() = default; // holds no pool
  // Every song of the pool with a playing length.
  explicit TPoolSongs(const TCartArray &ACarts);

  // Made from this very list, which has not grown or shrunk since.
  bool Holds(const TCartArray &ACarts) const;

  const std::vector<TPoolSong> &Songs() const { return FSongs; }
  // The interned number of a category key, -1 when no song has it.
  int CategoryOf(const QString &AKey) const { return FCategoryOf.value(AKey, -1); }
  int CategoryCount() const { return int(FInCategory.size()); }
  int KindCount() const { return FKinds; }
  // The songs of a category, in pool order.
  const std::vector<int> &InCategory(int ACategory) const { return FInCategory.at(size_t(ACategory)); }
  // Every cart number of the pool with its first position.
  const QHash<int, int> &PositionsByID() const { return FPositionsByID; }

  // The AWanted songs of the categories AInCategory accepts that, added to ATotals, let the
  // uniform stretch reach ATarget seconds (TStretchTotals::FactorFor; without an eligible song,
  // the fixed seconds must be ATarget), among those APass accepts: the nearest to a common
  // factor of 1 first, then in pool order. Songs of equal misfit beyond the AWanted-th are
  // left out by the same order. AOut is emptied first.
  void NearestFits(const std::function<bool(int ACategory)> &AInCategory, const TStretchTotals &ATotals,
                   std::int64_t ATarget, int AWanted, const std::function<bool(const TPoolSong &)> &APass,
                   std::vector<TNearestFit> &AOut) const;

private:
  // The songs of one category with one kind of stretch limits, by length, then position.
  struct TLengthList {
    int Category = -1;
    std::vector<int> Songs;
    std::vector<int> Lengths; // beside Songs
  };

  std::vector<TPoolSong> FSongs;
  QHash<QString, int> FCategoryOf;
  std::vector<std::vector<int>> FInCategory;
  std::vector<TLengthList> FLengthLists;
  QHash<int, int> FPositionsByID;
  int FKinds = 0;
  const TCartRow *FData = nullptr;
  qsizetype FSize = -1;
};

// The stretch totals of ATotals with APart added reach ATarget: the common factor's distance
// from 1 in AMisfit (0 without an eligible song, where the seconds must add up exactly).
bool FitsWith(const TStretchTotals &ATotals, const TStretchPart &APart, std::int64_t ATarget, double &AMisfit);

} // namespace tarvo
