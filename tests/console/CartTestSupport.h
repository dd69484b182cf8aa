#pragma once
// What the cart wall and library tests share: carts stored with the few fields a test names,
// and small files in the media folder of the test's data root.

#include "uAppPaths.h"
#include "uCartStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace tarvo::test {

inline QString MediaPath(const QString &AName) { return AppMediaFolder() + QLatin1Char('/') + AName; }

// A few bytes at APath; its folder is made when missing.
inline void WriteTestFile(const QString &APath)
{
  QDir().mkpath(QFileInfo(APath).absolutePath());
  QFile file(APath);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << APath.toStdString();
  file.write("RIFF");
}

// Stores a cart; every field not named keeps the new-cart default.
inline void AddTestCart(int AID, const QString &ATitle, const QString &AFilePath = QString(),
                        const QString &AArtist = QString(), const QString &ACategory = QString(),
                        const QString &AItemType = QStringLiteral("song"))
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = ATitle;
  cart.FilePath = AFilePath;
  cart.Artist = AArtist;
  cart.Category = ACategory;
  cart.ItemType = AItemType;
  SaveCartMeta(cart);
}

} // namespace tarvo::test
