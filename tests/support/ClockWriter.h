#pragma once
// Writes clocks, their items and goals straight into a station database, for tests and
// benchmarks that make a station of their own.

#include "uDatabaseConfig.h"

#include <QString>
#include <initializer_list>
#include <utility>

namespace tarvo::test {

// One clock item as written: Target is its target second in the hour (-1: none), CartID the
// fixed cart of a "cart" item (0: none).
struct TClockItemRow {
  const char *Type;
  int Target = -1;
  const char *Category = "";
  int Duration = 0;
  int CanDrop = 1;
  int CartID = 0;
};

class TClockWriter {
public:
  explicit TClockWriter(TDbConnection &ADb)
      : FDb(ADb),
        FItem(ADb, QStringLiteral("INSERT INTO clock_items (clock_id, position, item_type, category, title, "
                                  "target_time_sec, duration_sec, can_drop, cart_id) VALUES (:clock_id, "
                                  ":position, :type, :category, :title, :target, :duration, :can_drop, :cart_id)")),
        FGoal(ADb, QStringLiteral("INSERT INTO clock_goals (clock_id, category, weight) VALUES (:clock_id, "
                                  ":category, :weight)"))
  {
  }

  // A clock whose automatic links (when ALinks is 1) take a jingle of "Jingles", at most once
  // in 20 minutes, by ALinkMode every ACount songs or ACount times an hour. Returns its id.
  int Clock(const QString &AName, const QString &AMode, int ALinks, const QString &ALinkMode, int ACount)
  {
    FDb.Exec(QStringLiteral("INSERT INTO clocks (name, mode, auto_links_enabled, auto_link_mode, auto_link_count, "
                            "auto_link_song_interval, auto_link_repeat_minutes, auto_link_category) VALUES (:name, "
                            ":mode, :links, :link_mode, :count, :interval, 20, 'Jingles')"),
             {{QStringLiteral(":name"), AName},
              {QStringLiteral(":mode"), AMode},
              {QStringLiteral(":links"), ALinks},
              {QStringLiteral(":link_mode"), ALinkMode},
              {QStringLiteral(":count"), ACount},
              {QStringLiteral(":interval"), ACount}});
    return GetInsertID(FDb);
  }

  // The clock's items in order, titled "Item <position>".
  void Items(int AClockID, std::initializer_list<TClockItemRow> AItems)
  {
    int position = 0;
    for (const TClockItemRow &one : AItems) {
      ++position;
      FItem.Bind(QStringLiteral(":clock_id"), AClockID)
          .Bind(QStringLiteral(":position"), position)
          .Bind(QStringLiteral(":type"), QString::fromLatin1(one.Type))
          .Bind(QStringLiteral(":category"), QString::fromLatin1(one.Category))
          .Bind(QStringLiteral(":title"), QStringLiteral("Item %1").arg(position))
          .Bind(QStringLiteral(":target"), one.Target < 0 ? SqlNull() : QVariant(one.Target))
          .Bind(QStringLiteral(":duration"), one.Duration)
          .Bind(QStringLiteral(":can_drop"), one.CanDrop)
          .Bind(QStringLiteral(":cart_id"), one.CartID > 0 ? QVariant(one.CartID) : SqlNull())
          .Exec();
    }
  }

  void Goals(int AClockID, std::initializer_list<std::pair<const char *, int>> AGoals)
  {
    for (const auto &[category, weight] : AGoals)
      FGoal.Bind(QStringLiteral(":clock_id"), AClockID)
          .Bind(QStringLiteral(":category"), QString::fromLatin1(category))
          .Bind(QStringLiteral(":weight"), weight)
          .Exec();
  }

private:
  TDbConnection &FDb;
  TDbQuery FItem;
  TDbQuery FGoal;
};

} // namespace tarvo::test
