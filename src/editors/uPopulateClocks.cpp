#include "uPopulateClocks.h"

#include "uPrompter.h"

namespace tarvo {

const QString TPopulateClocksModel::RANGE_MESSAGE = QStringLiteral("\"To\" must be later than \"From\".");

TPopulateClocksModel::TPopulateClocksModel(const TDateTime &ANow)
    : FromDate(ANow.Date()), FromTime(ANow.Hour(), 0, 0), ToDate(ANow.Date()), ToTime(23, 59, 0)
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
  ARun(from, to);
  FRefreshDate = from.DateOnly();
  return true;
}

} // namespace tarvo
