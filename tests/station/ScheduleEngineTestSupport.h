#pragma once
// Small pools of carts for the tests of the log build, and random generators that fix or
// watch the near-best pick.

#include "uBuildEntries.h"
#include "uScheduleRandom.h"
#include "uStationVocabulary.h"

#include <QList>
#include <QString>

namespace tarvo::test {

inline TCartRow PoolCart(int AID, const QString &AType, int ASec, const QString &ACategory = QString(),
                         const QString &AArtist = QString())
{
  TCartRow cart;
  cart.ID = AID;
  cart.ItemType = AType;
  cart.DurationSec = ASec;
  cart.SourceDurationSec = ASec;
  cart.Category = ACategory;
  cart.Title = QStringLiteral("Cart %1").arg(AID);
  cart.Artist = AArtist.isNull() ? QStringLiteral("Artist %1").arg(AID) : AArtist;
  cart.AllowTimeStretch = AType == ITEM_TYPE_SONG;
  cart.MaxStretchPct = DEFAULT_MAX_STRETCH_PCT;
  cart.MaxShrinkPct = DEFAULT_MAX_SHRINK_PCT;
  cart.AdvertRequestedGrid = EmptyAdvertRequestedGrid();
  return cart;
}

inline TCartRow PoolSong(int AID, int ASec, const QString &ACategory = QString(), const QString &AArtist = QString())
{
  return PoolCart(AID, ITEM_TYPE_SONG, ASec, ACategory, AArtist);
}

// A song that may be played neither longer nor shorter (stretch limits 0/0).
inline TCartRow PoolTightSong(int AID, int ASec, const QString &ACategory = QString())
{
  TCartRow song = PoolSong(AID, ASec, ACategory);
  song.MaxStretchPct = 0;
  song.MaxShrinkPct = 0;
  return song;
}

inline TCartRow PoolJingle(int AID, int ASec, const QString &ACategory = QString())
{
  return PoolCart(AID, ITEM_TYPE_JINGLE, ASec, ACategory);
}

// An advert whose grid asks for APlays in every hour of the week.
inline TCartRow PoolAdvert(int AID, int ASec, int APlays = 1)
{
  TCartRow cart = PoolCart(AID, ITEM_TYPE_ADVERT, ASec);
  cart.AdvertRepeatDelayMinutes = 0;
  QStringList cells;
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    cells.append(APlays > 0 ? QString::number(APlays) : QString());
  cart.AdvertRequestedGrid = cells.join(QLatin1Char(','));
  return cart;
}

// Answers every draw with a set choice (the first, or the last of those offered) and keeps
// the sizes it was asked about.
class TWatchingRandom : public IScheduleRandom {
public:
  explicit TWatchingRandom(bool ALast = false) : FLast(ALast) {}
  void Seed(std::uint64_t) override {}
  int Below(int ACount) override
  {
    Offered.append(ACount);
    return FLast && ACount > 0 ? ACount - 1 : 0;
  }
  QList<int> Offered;

private:
  bool FLast;
};

} // namespace tarvo::test
