#pragma once
// The index of a cart pool, made once when a build has loaded its pool, so that a lookup
// touches only the carts that can answer it: the carts of one type, of one type and category,
// or one cart by number. Every list keeps pool order, so walking a list visits the same carts
// in the same order as a walk over the whole pool that skips the others; picks that draw
// among candidates in pool order therefore draw the same cart either way.
//
// Keys are made once per cart, the way the pool lookups compare: a type in ASCII lower case
// (pool types are stored words, compared without regard to case), a category and an artist
// trimmed and in ASCII lower case.
//
// TCartPoolView is what the pool lookups take: a pool alone (every lookup walks the whole
// pool, as tests and one-off callers do) or a pool with its index. An index belongs to the
// very pool it was made from; a view ignores an index made from another list, and the pool
// must not change while a view of it with its index is in use.

#include "uBuildEntries.h"
#include "uTextMemo.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace tarvo {

// One list of the index: positions, ascending, with the playing length and the artist number
// of each cart beside them, so that a scan reads them in order.
struct TPoolPositionList {
  QList<int> Positions;
  std::vector<int> DurationsSec;
  std::vector<int> ArtistNumbers;
  int ShortestSec = 0; // of the carts listed
  int LongestSec = 0;
  void Add(int APosition, int ADurationSec, int AArtistNumber)
  {
    ShortestSec = Positions.isEmpty() ? ADurationSec : std::min(ShortestSec, ADurationSec);
    LongestSec = Positions.isEmpty() ? ADurationSec : std::max(LongestSec, ADurationSec);
    Positions.append(APosition);
    DurationsSec.push_back(ADurationSec);
    ArtistNumbers.push_back(AArtistNumber);
  }
};

// The positions (indexes into the pool) a lookup walks, ascending: every position of the
// pool, or one list of the index. Exact() lists hold only carts that pass the lookup's type
// and category test, so a walk need not test them again.
class TPoolPositions {
public:
  static TPoolPositions All(int ACount) { return TPoolPositions(nullptr, ACount, false); }
  static TPoolPositions Listed(const TPoolPositionList &AList)
  {
    TPoolPositions positions(AList.Positions.constData(), int(AList.Positions.size()), true);
    positions.FDurations = AList.DurationsSec.data();
    positions.FArtists = AList.ArtistNumbers.data();
    positions.FShortestSec = AList.ShortestSec;
    positions.FLongestSec = AList.LongestSec;
    return positions;
  }

  bool Exact() const { return FExact; }
  int size() const { return FCount; }
  bool isEmpty() const { return FCount == 0; }
  // The ANth position, and for a list of the index the playing length and artist number of
  // its cart.
  int At(int AN) const { return FList ? FList[AN] : AN; }
  bool Listed() const { return FDurations != nullptr; }
  const int &DurationSecAt(int AN) const { return FDurations[AN]; }
  const int &ArtistNumberAt(int AN) const { return FArtists[AN]; }
  // The shortest and longest playing length among the carts of a list of the index.
  int ShortestSec() const { return FShortestSec; }
  int LongestSec() const { return FLongestSec; }

  class const_iterator {
  public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = int;
    using difference_type = std::ptrdiff_t;
    using pointer = const int *;
    using reference = int;

    const_iterator() = default;
    const_iterator(const int *AList, int AAt) : FList(AList), FAt(AAt) {}
    int operator*() const { return FList ? FList[FAt] : FAt; }
    const_iterator &operator++()
    {
      ++FAt;
      return *this;
    }
    const_iterator operator++(int)
    {
      const_iterator before = *this;
      ++FAt;
      return before;
    }
    bool operator==(const const_iterator &AOther) const { return FAt == AOther.FAt; }

  private:
    const int *FList = nullptr;
    int FAt = 0;
  };
  const_iterator begin() const { return {FList, 0}; }
  const_iterator end() const { return {FList, FCount}; }

private:
  TPoolPositions(const int *AList, int ACount, bool AExact) : FList(AList), FCount(ACount), FExact(AExact) {}
  const int *FList; // null: every position below FCount
  int FCount;
  bool FExact;
  const int *FDurations = nullptr; // beside FList, for a list of the index
  const int *FArtists = nullptr;
  int FShortestSec = 0;
  int FLongestSec = 0;
};

class TCartPoolIndex {
public:
  TCartPoolIndex() = default; // indexes no pool
  explicit TCartPoolIndex(const TCartArray &ACarts);

  // Made from this very list, which has not grown or shrunk since.
  bool Indexes(const TCartArray &ACarts) const;

  // The positions of the carts of the type (any type when AAnyType holds) whose category is
  // ACategory (any when blank), compared as the keys say.
  TPoolPositions Positions(bool AAnyType, const QString &ACartType, const QString &ACategory) const;
  // The position of the first cart with the number, or -1.
  int FindByID(int ACartID) const { return FByID.value(ACartID, -1); }
  // Every number of the pool with its first position.
  const QHash<int, int> &PositionsByID() const { return FByID; }
  // The cart's number and playing length, side by side for every cart: a pick reads these
  // for thousands of carts and never needs the rest of the row.
  int CartID(int APosition) const { return FCartIDs[APosition]; }
  int DurationSec(int APosition) const { return FDurations[APosition]; }
  // A small number standing for the cart's artist key; equal numbers, equal keys.
  int ArtistNumber(int APosition) const { return FArtistNumbers[APosition]; }
  // The cart numbers side by side, for a scan that reads them for thousands of positions.
  const int *CartIDs() const { return FCartIDs.data(); }
  // The number of an artist key, or -1 when no cart of the pool has it.
  int ArtistNumberOfKey(const QString &AKey) const { return FArtistNumberOfKey.value(AKey, -1); }
  // Artist numbers run from 0 to ArtistCount() - 1.
  int ArtistCount() const { return int(FArtistNumberOfKey.size()); }
  // The number of an artist as it is written, or -1 when no cart of the pool has it.
  int ArtistNumberOf(const QString &AArtist) const;

  static QString TypeKey(QStringView AType);
  static QString TextKey(QStringView AText); // a category or an artist

private:
  struct TCategoryLists {
    TPoolPositionList All;
    QHash<QString, TPoolPositionList> ByCategory;
    // The list of each category as it is written, for lookups (the lists are complete).
    mutable TTextMemo<const TPoolPositionList *> ListOfCategory;
    void Add(const QString &ACategoryKey, int APosition, int ADurationSec, int AArtistNumber);
    TPoolPositions Positions(const QString &ACategory) const;
  };

  const TCartRow *FData = nullptr;
  qsizetype FSize = -1;
  TCategoryLists FAnyType;
  QHash<QString, TCategoryLists> FByType;
  QHash<int, int> FByID;
  std::vector<int> FCartIDs;
  std::vector<int> FDurations;
  std::vector<int> FArtistNumbers;
  QHash<QString, int> FArtistNumberOfKey;
  // Answers to lookups by the words as they are written, found again without making keys; an
  // index serves one build on one thread.
  mutable TTextMemo<const TCategoryLists *> FListsOfType;
  mutable TTextMemo<int> FArtistNumberOfText;
};

class TCartPoolView {
public:
  // A pool walked whole by every lookup.
  TCartPoolView(const TCartArray &ACarts) : FCarts(&ACarts) {} // implicit: any pool may be passed as it is
  // A pool with its index (ignored when it was made from another list).
  TCartPoolView(const TCartArray &ACarts, const TCartPoolIndex &AIndex)
      : FCarts(&ACarts), FIndex(AIndex.Indexes(ACarts) ? &AIndex : nullptr)
  {
  }

  const TCartArray &Carts() const { return *FCarts; }
  const TCartPoolIndex *Index() const { return FIndex; }
  qsizetype size() const { return FCarts->size(); }
  bool isEmpty() const { return FCarts->isEmpty(); }
  const TCartRow &at(qsizetype APosition) const { return FCarts->at(APosition); }
  TCartArray::const_iterator begin() const { return FCarts->cbegin(); }
  TCartArray::const_iterator end() const { return FCarts->cend(); }
  TCartArray::const_iterator cbegin() const { return FCarts->cbegin(); }
  TCartArray::const_iterator cend() const { return FCarts->cend(); }

  // The positions a lookup of the type and category walks (see TCartPoolIndex::Positions):
  // without an index, every position, not Exact.
  TPoolPositions Positions(bool AAnyType, const QString &ACartType, const QString &ACategory) const
  {
    return FIndex ? FIndex->Positions(AAnyType, ACartType, ACategory) : TPoolPositions::All(int(FCarts->size()));
  }
  // FindCartIndexByID.
  int FindByID(int ACartID) const;
  // The number and playing length of the cart at APosition.
  int CartIDAt(int APosition) const { return FIndex ? FIndex->CartID(APosition) : FCarts->at(APosition).ID; }
  int DurationSecAt(int APosition) const
  {
    return FIndex ? FIndex->DurationSec(APosition) : FCarts->at(APosition).DurationSec;
  }

private:
  const TCartArray *FCarts;
  const TCartPoolIndex *FIndex = nullptr;
};

} // namespace tarvo
