/*
 * Builds the pool index in one pass over the carts, in pool order. Each cart's number, playing
 * length and artist number go into parallel arrays. Its position is appended to the any-type lists
 * and to its own type's lists, each split into an all-categories list and per-category lists.
 * Lookups by written text go through memos, so a key is made once per distinct text. Indexes
 * compares the list's buffer and size, so a view uses the index only with the list it was built
 * from.
 */
#include "uCartPoolIndex.h"

#include "uTextUtils.h"

namespace tarvo {

namespace {

// A shared empty list, returned for a type or category no cart has, so callers always get a list
// to read.
const TPoolPositionList NO_POSITIONS;

} // namespace

QString TCartPoolIndex::TypeKey(QStringView AType) { return AsciiLower(AType.toString()); }

QString TCartPoolIndex::TextKey(QStringView AText) { return AsciiLower(TrimmedView(AText).toString()); }

void TCartPoolIndex::TCategoryLists::Add(const QString &ACategoryKey, int APosition, int ADurationSec,
                                         int AArtistNumber)
{
  All.Add(APosition, ADurationSec, AArtistNumber);
  ByCategory[ACategoryKey].Add(APosition, ADurationSec, AArtistNumber);
}

TPoolPositions TCartPoolIndex::TCategoryLists::Positions(const QString &ACategory) const
{
  // A build looks up the same few categories thousands of times.
  return TPoolPositions::Listed(*ListOfCategory.Value(ACategory, [this](const QString &AText) {
    const QString key = TextKey(AText);
    // A blank category means any category, so the type's full list answers.
    if (key.isEmpty())
      return &All;
    const auto it = ByCategory.constFind(key);
    return it == ByCategory.cend() ? &NO_POSITIONS : &it.value();
  }));
}

TCartPoolIndex::TCartPoolIndex(const TCartArray &ACarts) : FData(ACarts.constData()), FSize(ACarts.size())
{
  FCartIDs.reserve(ACarts.size());
  FDurations.reserve(ACarts.size());
  FArtistNumbers.reserve(ACarts.size());
  for (int i = 0; i < ACarts.size(); ++i) {
    const TCartRow &cart = ACarts.at(i);
    FCartIDs.push_back(cart.ID);
    FDurations.push_back(cart.DurationSec);
    if (!FByID.contains(cart.ID)) // a number twice: the first cart answers, as in a walk
      FByID.insert(cart.ID, i);
    const QString artist = TextKey(cart.Artist);
    const auto number = FArtistNumberOfKey.constFind(artist);
    if (number != FArtistNumberOfKey.cend()) {
      FArtistNumbers.push_back(number.value());
    } else {
      // A new artist key takes the current map size as its number, so numbers follow first
      // appearance: artists A, B, A get 0, 1, 0.
      FArtistNumbers.push_back(int(FArtistNumberOfKey.size()));
      FArtistNumberOfKey.insert(artist, FArtistNumbers.back());
    }
    const QString category = TextKey(cart.Category);
    // Positions rise as the loop runs, so every list stays in pool order.
    FAnyType.Add(category, i, cart.DurationSec, FArtistNumbers.back());
    FByType[TypeKey(cart.ItemType)].Add(category, i, cart.DurationSec, FArtistNumbers.back());
  }
}

bool TCartPoolIndex::Indexes(const TCartArray &ACarts) const
{
  // Identity is judged by the list's buffer and size, not by its contents.
  return FSize == ACarts.size() && FData == ACarts.constData();
}

TPoolPositions TCartPoolIndex::Positions(bool AAnyType, const QString &ACartType, const QString &ACategory) const
{
  if (AAnyType)
    return FAnyType.Positions(ACategory);
  const TCategoryLists *lists = FListsOfType.Value(ACartType, [this](const QString &AText) -> const TCategoryLists * {
    const auto it = FByType.constFind(TypeKey(AText));
    // An unknown type is memoised as null and gives the shared empty list.
    return it == FByType.cend() ? nullptr : &it.value();
  });
  return lists ? lists->Positions(ACategory) : TPoolPositions::Listed(NO_POSITIONS);
}

int TCartPoolIndex::ArtistNumberOf(const QString &AArtist) const
{
  return FArtistNumberOfText.Value(AArtist, [this](const QString &AText) {
    const QString key = TextKey(AText);
    // Blank artist text gives -1 without consulting the key map.
    return key.isEmpty() ? -1 : ArtistNumberOfKey(key);
  });
}

int TCartPoolView::FindByID(int ACartID) const
{
  // Without an index, the lookup walks the whole pool.
  return FIndex ? FIndex->FindByID(ACartID) : FindCartIndexByID(*FCarts, ACartID);
}

} // namespace tarvo
