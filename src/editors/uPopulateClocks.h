#pragma once
// What the "Populate Clocks" dialog knows and decides, apart from its window: the proposed
// range (today, from the current whole hour to 23:59:00), the rule that the range must not be
// empty or reversed, and the day the console shows after a build. The build itself belongs to
// the scheduling engine: it rebuilds every whole hour that [From, To) touches.

#include "uDateTime.h"

#include <QDate>
#include <QTime>
#include <functional>

namespace tarvo {

class TPopulateClocksModel {
public:
  // Runs the log build for [AFrom, ATo) and returns when it has ended; raises its failure.
  using TBuildRunner = std::function<void(const TDateTime &AFrom, const TDateTime &ATo)>;

  // The proposal for ANow: the rest of that day, from its whole hour to 23:59:00.
  explicit TPopulateClocksModel(const TDateTime &ANow);

  // The whole day of the date field plus the time of day of the time field.
  TDateTime From() const { return TDateTime::FromDateAndTime(FromDate, FromTime); }
  TDateTime To() const { return TDateTime::FromDateAndTime(ToDate, ToTime); }
  bool RangeIsValid() const { return From() < To(); }

  // Refuses an empty or reversed range with RANGE_MESSAGE through the prompter and builds
  // nothing; otherwise builds through ARun and remembers the first day of the range. True
  // after a build; a failure of the build passes through and leaves RefreshDate as it was.
  bool Generate(const TBuildRunner &ARun);

  // The day to show after a successful build (zero until then).
  TDateTime RefreshDate() const { return FRefreshDate; }

  static const QString RANGE_MESSAGE;

  QDate FromDate;
  QTime FromTime;
  QDate ToDate;
  QTime ToTime;

private:
  TDateTime FRefreshDate;
};

} // namespace tarvo
