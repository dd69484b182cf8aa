#include "uPopulateClocks.h"

#include "uPrompter.h"
#include "uStationVocabulary.h"

namespace tarvo {

const QString TPopulateClocksModel::RANGE_MESSAGE = QStringLiteral("\"To\" must be later than \"From\".");
const QString TPopulateClocksModel::CAPTION = QStringLiteral("Populate Clocks");
const QString TPopulateClocksModel::ON_AIR_QUESTION =
    QStringLiteral("The range includes the hour now on air (%1). Rebuilding it replaces what is playing. Rebuild it "
                   "anyway?");

namespace {

TDateTime NextWholeHour(const TDateTime &ANow) { return FloorToHour(ANow).AddSecs(SECONDS_PER_HOUR); }

} // namespace

TPopulateClocksModel::TPopulateClocksModel(const TDateTime &ANow)
    : FromDate(NextWholeHour(ANow).Date()), FromTime(NextWholeHour(ANow).Time()), ToDate(NextWholeHour(ANow).Date()),
      ToTime(23, 59, 0)
{
}

bool TPopulateClocksModel::Generate(const TBuildRunner &ARun)
{
  const TDateTime from = From();
  const TDateTime to = To();
  if (!(from < to)) {
    Prompter().ShowMessage(RANGE_MESSAGE);
    return false;
  }
  // The build rebuilds the whole hours that the range touches.
  const TDateTime onAir = FloorToHour(Now());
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
