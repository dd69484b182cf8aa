/*
 * Reads the four typed fields into a [From, To) range and refuses one that is empty or reversed.
 * It asks before a range that reaches the hour now on air, then hands the range to the caller's
 * build runner and shows the summary it returns. The constructor fills the fields with the
 * proposal. RefreshDate records the range's first day after a build whose summary lists no empty
 * hours.
 */
#include "uPopulateClocks.h"

#include "uFieldEntry.h"
#include "uPrompter.h"
#include "uStationVocabulary.h"

namespace tarvo {

const QString TPopulateClocksModel::RANGE_MESSAGE = QStringLiteral("\"To\" must be later than \"From\".");
const QString TPopulateClocksModel::CAPTION = QStringLiteral("Populate Clocks");
const QString TPopulateClocksModel::ON_AIR_QUESTION =
    QStringLiteral("The range includes the hour now on air (%1). Rebuilding it replaces what is playing. Rebuild it "
                   "anyway?");

namespace {

// Floors first and then adds an hour, so 10:25 and 10:00 exactly both give 11:00.
TDateTime NextWholeHour(const TDateTime &ANow) { return FloorToHour(ANow).AddSecs(SECONDS_PER_HOUR); }

const TDateField FROM_DATE_FIELD{QStringLiteral("The From date")};
const TTimeOfDayField FROM_TIME_FIELD{QStringLiteral("The From time")};
const TDateField TO_DATE_FIELD{QStringLiteral("The To date")};
const TTimeOfDayField TO_TIME_FIELD{QStringLiteral("The To time")};

} // namespace

// 23 * 3600 + 59 * 60 is 86340 seconds, which is 23:59:00. The From time is the next whole hour's
// milliseconds of day divided down to seconds.
TPopulateClocksModel::TPopulateClocksModel(const TDateTime &ANow)
    : FromDate(DateEntryText(NextWholeHour(ANow).Date())),
      FromTime(TimeEntryText(int(NextWholeHour(ANow).MSecsOfDay() / 1000))),
      ToDate(DateEntryText(NextWholeHour(ANow).Date())), ToTime(TimeEntryText(23 * 3600 + 59 * 60))
{
}

bool TPopulateClocksModel::ReadRange(TDateTime &AFrom, TDateTime &ATo) const
{
  return ReadEntry(FROM_DATE_FIELD, FromDate, FROM_TIME_FIELD, FromTime, AFrom) &&
         ReadEntry(TO_DATE_FIELD, ToDate, TO_TIME_FIELD, ToTime, ATo);
}

bool TPopulateClocksModel::Generate(const TBuildRunner &ARun)
{
  TDateTime from;
  TDateTime to;
  if (!ReadRange(from, to))
    return false;
  if (!(from < to)) {
    Prompter().ShowMessage(RANGE_MESSAGE);
    return false;
  }
  // The build rebuilds the whole hours that the range touches.
  const TDateTime onAir = FloorToHour(Now());
  // Asks when the on-air hour is at or after the hour From falls in, and before To. At 14:20 the
  // on-air hour is 14:00, so From 14:30 (floored to 14:00) with To 16:00 asks, while From 15:00
  // does not.
  if (!(onAir < FloorToHour(from)) && onAir < to &&
      !Prompter().AskYesNo(CAPTION, ON_AIR_QUESTION.arg(onAir.ToISOText().mid(11, 5))))
    return false;
  const TScheduleBuildSummary summary = ARun(from, to);
  // A build that wrote rows has replaced the rows of its hours, also of those it left empty:
  // the console shows that day again.
  if (summary.NothingBuilt.isEmpty())
    FRefreshDate = from.DateOnly();
  Prompter().ShowMessage(summary.Text());
  return summary.HoursBuilt > 0;
}

} // namespace tarvo
