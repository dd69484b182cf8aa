#include "uCartPoolIndex.h"

#include "uTextUtils.h"

namespace tarvo {

namespace {

const TPoolPositionList NO_POSITIONS;

} // namespace

QString TCartPoolIndex::TypeKey(QStringView AType) { return AsciiLower(AType.toString()); }

QString TCartPoolIndex::TextKey(QStringView AText) { return AsciiLower(TrimText(AText.toString())); }

const QString &TCartPoolIndex::KeptKey(QHash<QString, QString> &AKept, const QString &AText,
                                       QString (*AKeyOf)(QStringView))
{
  constexpr qsizetype KEPT_KEYS = 1024;
  auto known = AKept.constFind(AText);
  if (known == AKept.cend()) {
    if (AKept.size() >= KEPT_KEYS)
      AKept.clear();
    known = AKept.insert(AText, AKeyOf(AText));
  }
  return known.value();
}

void TCartPoolIndex::TCategoryLists::Add(const QString &ACategoryKey, int APosition, int ADurationSec,
                                         int AArtistNumber)
{
  All.Add(APosition, ADurationSec, AArtistNumber);
  ByCategory[ACategoryKey].Add(APosition, ADurationSec, AArtistNumber);
}

TPoolPositions TCartPoolIndex::TCategoryLists::Positions(const QString &ACategoryKey) const
{
  if (ACategoryKey.isEmpty())
    return TPoolPositions::Listed(All);
  const auto it = ByCategory.constFind(ACategoryKey);
  return TPoolPositions::Listed(it == ByCategory.cend() ? NO_POSITIONS : it.value());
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
      FArtistNumbers.push_back(int(FArtistNumberOfKey.size()));
      FArtistNumberOfKey.insert(artist, FArtistNumbers.back());
    }
    const QString category = TextKey(cart.Category);
    FAnyType.Add(category, i, cart.DurationSec, FArtistNumbers.back());
    FByType[TypeKey(cart.ItemType)].Add(category, i, cart.DurationSec, FArtistNumbers.back());
  }
}

bool TCartPoolIndex::Indexes(const TCartArray &ACarts) const
{
  return FSize == ACarts.size() && FData == ACarts.constData();
}

TPoolPositions TCartPoolIndex::Positions(bool AAnyType, const QString &ACartType, const QString &ACategory) const
{
  // A build looks up the same few types and categories thousands of times.
  const QString &category = KeptKey(FKeptTextKeys, ACategory, &TextKey);
  if (AAnyType)
    return FAnyType.Positions(category);
  const auto it = FByType.constFind(KeptKey(FKeptTypeKeys, ACartType, &TypeKey));
  return it == FByType.cend() ? TPoolPositions::Listed(NO_POSITIONS) : it.value().Positions(category);
}

int TCartPoolView::FindByID(int ACartID) const
{
  return FIndex ? FIndex->FindByID(ACartID) : FindCartIndexByID(*FCarts, ACartID);
}

} // namespace tarvo
