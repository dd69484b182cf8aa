#pragma once
// Small builders for day-log tests: carts and stored rows made in a few words.

#include "uCartStore.h"
#include "uDatabaseConfig.h"
#include "uScheduleItems.h"

#include <gtest/gtest.h>

namespace tarvo::test {

// "2024-05-01 10:00:00" as a date-time (the test fails on text that does not read).
inline TDateTime At(const char *AText)
{
  TDateTime result;
  EXPECT_TRUE(TDateTime::TryParseISO(QString::fromLatin1(AText), result)) << AText;
  return result;
}

// A cart that plays its whole file of ASeconds; songs take their stretch limits from the
// Music range (3 % longer, 5 % shorter) unless given.
inline void MakeCart(int AID, int ASeconds, const QString &AType = QStringLiteral("song"), int AMaxShrinkPct = 5,
                     const QString &ATitle = QString())
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = ATitle.isEmpty() ? QStringLiteral("Cart %1").arg(AID) : ATitle;
  cart.Artist = QStringLiteral("Artist %1").arg(AID);
  cart.DurationSec = ASeconds;
  cart.ItemType = AType;
  cart.EndMode = QStringLiteral("play_full");
  cart.MaxShrinkPct = AMaxShrinkPct;
  SaveCartMeta(cart);
}

// A stored row as the builder writes it (texts unchanged, no checks).
struct TRowSpec {
  const char *Start;
  const char *Type;
  int CartID;
  int DurationSec;
  const char *Notes = "";
  double Rate = 1.0;
  int SourceDurationSec = 0; // 0: the same as DurationSec
};

inline int StoreRow(TDbConnection &AConn, const TRowSpec &ASpec)
{
  TScheduleItemDef item;
  item.StartTime = At(ASpec.Start);
  item.ItemType = QString::fromLatin1(ASpec.Type);
  item.MarkerType = item.ItemType == QStringLiteral("marker") ? QStringLiteral("soft") : QString();
  item.CartID = ASpec.CartID;
  item.Title = QStringLiteral("Row at %1").arg(QString::fromLatin1(ASpec.Start).mid(11));
  item.DurationSec = ASpec.DurationSec;
  item.SourceDurationSec = ASpec.SourceDurationSec > 0 ? ASpec.SourceDurationSec : ASpec.DurationSec;
  item.PlaybackRate = ASpec.Rate;
  item.Notes = QString::fromLatin1(ASpec.Notes);
  StoreScheduleItemInternal(AConn, item);
  return item.ID;
}

// The stored start text of a row ("" when it is gone).
inline QString StoredStart(TDbConnection &AConn, int AID)
{
  TDbQuery query(AConn);
  query.Exec(QStringLiteral("SELECT start_time FROM schedule_items WHERE id = :id"), {{QStringLiteral(":id"), AID}});
  return query.Next() ? query.AsString(0) : QString();
}

} // namespace tarvo::test
