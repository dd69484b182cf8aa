#pragma once
// What the "Populate Clocks" dialog knows and decides, apart from its window: the proposed
// range (from the next whole hour to 23:59:00 of that day, so the hour on air is left alone),
// the rule that the range must not be empty or reversed, the question before a build that
// would rebuild the hour now on air, the build's summary shown afterwards, and the day the
// console shows after a build. The build itself belongs to the scheduling engine: it rebuilds
// every whole hour that [From, To) touches.

#include "uDateTime.h"
#include "uscheduleengine.h"

#include <QString>
#include <functional>

namespace tarvo {

class TPopulateClocksModel {
public:
  // Runs the log build for [AFrom, ATo) and returns its summary when it has ended; raises its
  // failure.
  using TBuildRunner = std::function<TScheduleBuildSummary(const TDateTime &AFrom, const TDateTime &ATo)>;

  // The proposal for ANow: from the next whole hour to 23:59:00 of that hour's day.
  explicit TPopulateClocksModel(const TDateTime &ANow);

  // The four fields as typed: a date "yyyy-mm-dd" and a time of day "hh:mm:ss" (or "hh:mm")
  // each; false after the first that does not read is refused with its sentence.
  bool ReadRange(TDateTime &AFrom, TDateTime &ATo) const;

  // Refuses a field that does not read (ReadRange), and an empty or reversed range with RANGE_MESSAGE through the prompter and builds
  // nothing. A range whose hours include the hour now on air (by the clock) is built only when
  // the question ON_AIR_QUESTION is answered yes. A build's summary is shown through the
  // prompter. True when the build put rows into at least one hour. Whenever a build ran (it
  // replaced the hours' rows, even with nothing), the first day of the range is remembered;
  // a failure of the build passes through and leaves RefreshDate as it was.
  bool Generate(const TBuildRunner &ARun);

  // The day to show once a build has changed the log (zero until then).
  TDateTime RefreshDate() const { return FRefreshDate; }

  static const QString RANGE_MESSAGE;
  static const QString CAPTION;
  // With the on-air hour, "hh:00", in place of %1.
  static const QString ON_AIR_QUESTION;

  QString FromDate;
  QString FromTime;
  QString ToDate;
  QString ToTime;

private:
  TDateTime FRefreshDate;
};

} // namespace tarvo
