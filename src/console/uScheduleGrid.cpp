/*
 * Keeps the shown day's rows, the selected and top row and the follow-live flag, and tells the
 * optional view after each change. A day arrives in one of two ways. RefreshScheduleForDate reads
 * it at once and lets a failure propagate. RefreshScheduleForDateLater posts the read to the
 * database runner and shows the rows only if no later request has bumped FDayReadGeneration in the
 * meantime. Both end in ShowDayRows, which puts placeholder hours in place of an empty day and
 * clamps the selection and the top row; browsing turns the current row's start into a target time,
 * loads that date if needed and centres the row for that time.
 */
#include "uScheduleGrid.h"

#include "uDatabaseAction.h"
#include "uLogger.h"
#include "uTextUtils.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace tarvo {

QString ScheduleBrowseCaption(bool AFollowLive, const QDate &ADate)
{
  // Day and month names are the program's own, whatever the machine's language.
  const QString date = QLocale::c().toString(ADate, QStringLiteral("ddd dd MMM yyyy"));
  return QStringLiteral("%1: %2").arg(AFollowLive ? QStringLiteral("Home") : QStringLiteral("Browse"), date);
}

// Without a reader the rows come from LoadScheduleForDate, and without a runner InPlaceRunner()
// serves as FDatabase. FVisibleScheduleDate stays zero until a day is shown, so BaseDate falls
// back to today.
TScheduleGridModel::TScheduleGridModel(TDayReader AReader, IBackgroundRunner *ADatabase)
    : FReadDay(AReader ? std::move(AReader) : TDayReader(LoadScheduleForDate)),
      FDatabase(ADatabase != nullptr ? *ADatabase : InPlaceRunner()), FRows(PlaceholderDayRows(Today()))
{
}

QString TScheduleGridModel::Cell(int ACol, int ARow) const
{
  if (ARow == 0) {
    switch (ACol) {
    case TIME_COL:
      return DAY_VIEW_TIME_HEADER;
    case ITEM_COL:
      return DAY_VIEW_ITEM_HEADER;
    case LENGTH_COL:
      return DAY_VIEW_LENGTH_HEADER;
    default:
      return QString();
    }
  }
  if (!IsDataRow(ARow))
    return QString();
  // Grid row N is FRows[N-1], because row 0 is the header.
  const TScheduleDayRow &row = FRows[ARow - 1];
  switch (ACol) {
  case TIME_COL:
    return row.Time;
  case ITEM_COL:
    return row.Item;
  case LENGTH_COL:
    return row.Length;
  default:
    return QString();
  }
}

int TScheduleGridModel::RowItemID(int ARow) const { return IsDataRow(ARow) ? FRows[ARow - 1].ItemID : 0; }

void TScheduleGridModel::ViewMoved()
{
  if (FView != nullptr)
    FView->ScheduleViewMoved();
}

void TScheduleGridModel::SelectRow(int ARow)
{
  if (!IsDataRow(ARow) || ARow == FSelectedRow)
    return;
  FSelectedRow = ARow;
  ViewMoved();
}

void TScheduleGridModel::SetTopRow(int ARow)
{
  if (!IsDataRow(ARow) || ARow == FTopRow)
    return;
  FTopRow = ARow;
  ViewMoved();
}

// A negative height counts as 0.
void TScheduleGridModel::SetClientHeight(int APixels) { FClientHeight = std::max(0, APixels); }

// Example: 500 px gives 500 / 80 = 6, minus one for the header, so 5 rows; any height under 160 px
// still gives 1.
int TScheduleGridModel::VisibleRows() const { return std::max(1, FClientHeight / DEFAULT_ROW_HEIGHT - 1); }

TDateTime TScheduleGridModel::BaseDate() const
{
  return FVisibleScheduleDate.IsZero() ? Today() : FVisibleScheduleDate;
}

TDateTime TScheduleGridModel::RowStartTime(int ARow) const { return IsDataRow(ARow) ? FRows[ARow - 1].StartTime : TDateTime(); }

void TScheduleGridModel::RefreshScheduleForDate(const TDateTime &ADate)
{
  const TDateTime day = ADate.DateOnly();
  // If the read throws, the generation is never bumped, so the shown rows, the date and any read
  // on its way are all left as they were.
  TScheduleDayRows rows =
      RunDatabaseAction(QStringLiteral("load the day log"), [readDay = FReadDay, day] { return readDay(day); });
  // What a read on its way would bring is older than this.
  ++FDayReadGeneration;
  FDayBeingRead = TDateTime();
  ShowDayRows(day, std::move(rows));
}

void TScheduleGridModel::RefreshScheduleForDateLater(const TDateTime &ADate, std::function<void()> AThen)
{
  const TDateTime day = ADate.DateOnly();
  // Each request takes a fresh generation, and its completion compares against the latest one, so
  // only the newest request's rows are shown. FDayBeingRead lets callers skip asking again for a
  // day that is already on its way.
  const std::uint64_t generation = ++FDayReadGeneration;
  FDayBeingRead = day;
  struct TRead {
    TScheduleDayRows Rows;
    std::exception_ptr Failure;
  };
  // The work on the runner fills this shared result and the completion reads it; a failure travels
  // across as an exception_ptr instead of being thrown on the runner.
  auto read = std::make_shared<TRead>();
  FDatabase.Post(
      [read, readDay = FReadDay, day] {
        try {
          read->Rows = readDay(day);
        } catch (...) {
          read->Failure = std::current_exception();
        }
      },
      [this, read, day, generation, then = std::move(AThen)] {
        if (generation != FDayReadGeneration)
          return; // a later request overtook this one
        FDayBeingRead = TDateTime();
        if (read->Failure) {
          // A failed read is logged and the grid keeps its rows; AThen does not run.
          try {
            std::rethrow_exception(read->Failure);
          } catch (const std::exception &E) {
            LogException(QStringLiteral("schedule"),
                         QStringLiteral("Could not load the day log of %1").arg(day.ToISODateText()), &E);
          }
          return;
        }
        ShowDayRows(day, std::move(read->Rows));
        if (then)
          then();
      });
}

void TScheduleGridModel::ShowDayRows(const TDateTime &ADay, TScheduleDayRows ARows)
{
  // FRows is never empty after this, so RowCount() - 1 below is at least 1.
  if (ARows.isEmpty())
    ARows = PlaceholderDayRows(ADay);
  FVisibleScheduleDate = ADay;
  FRows = std::move(ARows);
  // A shorter day keeps the selection and the top row within its rows.
  FSelectedRow = std::clamp(FSelectedRow, 1, RowCount() - 1);
  // Example: with 30 rows (RowCount 31) and 5 visible, the top is clamped to 1..26, so the last
  // page stays full.
  FTopRow = std::clamp(FTopRow, 1, std::max(1, RowCount() - VisibleRows()));
  if (FView != nullptr)
    FView->ScheduleRowsChanged();
  UpdateScheduleBrowseCaption();
}

void TScheduleGridModel::UpdateScheduleBrowseCaption()
{
  FBrowseCaption = ScheduleBrowseCaption(FScheduleFollowLive, FVisibleScheduleDate.Date());
  if (FView != nullptr)
    FView->ScheduleCaptionChanged();
}

void TScheduleGridModel::StopScheduleFollow()
{
  if (!FScheduleFollowLive)
    return;
  FScheduleFollowLive = false;
  UpdateScheduleBrowseCaption();
}

TDateTime TScheduleGridModel::CurrentScheduleBrowseTime() const
{
  const TDateTime base = BaseDate();
  // Only the header row exists, so there is no row start to go by.
  if (RowCount() < 2)
    return base;
  int row = FSelectedRow;
  // A selection scrolled out of view: the grid is looking at its top row.
  if (row < FTopRow || row >= FTopRow + VisibleRows())
    row = FTopRow;
  if (!IsDataRow(row))
    row = 1;
  const TDateTime start = RowStartTime(row);
  // A row whose start could not be read falls back to the shown day (or today).
  return start.IsZero() ? base : start;
}

void TScheduleGridModel::CenterScheduleRow(int ARow, bool ACenterCurrentRow)
{
  if (!IsDataRow(ARow))
    return;
  FSelectedRow = ARow;
  const int visible = VisibleRows();
  const int maxTop = std::max(1, RowCount() - visible);
  // Example: row 20 with 5 visible gives a top of 18. Without centering, a row above the view
  // becomes the top row, a row already in view leaves the top where it is, and a row below the
  // view is still centred.
  int newTop = ARow - visible / 2;
  if (!ACenterCurrentRow) {
    if (ARow < FTopRow)
      newTop = ARow;
    else if (ARow < FTopRow + visible)
      newTop = FTopRow;
  }
  newTop = std::max(1, newTop);
  FTopRow = std::min(maxTop, newTop);
  ViewMoved();
}

void TScheduleGridModel::BrowseScheduleTo(const TDateTime &ATarget)
{
  // Browsing always leaves follow-live mode, even when the target is today.
  FScheduleFollowLive = false;
  if (ATarget.DateOnly() != FVisibleScheduleDate)
    RefreshScheduleForDate(ATarget);
  // The max keeps a result of 0 at row 1; CenterScheduleRow then ignores it if there are no data
  // rows.
  CenterScheduleRow(std::max(1, FindScheduleRowForTime(ATarget)), true);
  UpdateScheduleBrowseCaption();
}

void TScheduleGridModel::BrowseScheduleBy(int AHours, int ADays)
{
  // Example: from a row at 23:30, +1 hour targets 00:30 of the next day, and BrowseScheduleTo
  // loads that day.
  TDateTime target = CurrentScheduleBrowseTime();
  if (ADays != 0)
    target = target.AddDays(ADays);
  // The 64-bit multiply keeps a large hour count from overflowing int.
  if (AHours != 0)
    target = target.AddSecs(static_cast<std::int64_t>(AHours) * 3600);
  BrowseScheduleTo(target);
}

int TScheduleGridModel::FindScheduleRowByItemID(int AItemID) const
{
  if (AItemID <= 0)
    return 0;
  for (int row = 1; row < RowCount(); ++row)
    if (FRows[row - 1].ItemID == AItemID)
      return row;
  return 0;
}

int TScheduleGridModel::FindScheduleRowForTime(const TDateTime &ATime) const
{
  // Searching from the bottom makes the latest row starting at or before ATime win, and rows
  // without a start are skipped. Example: with rows at 10:00, 10:03 and 10:07, a time of 10:05
  // finds 10:03. A time before every start gives row 1.
  for (int row = RowCount() - 1; row >= 1; --row) {
    const TDateTime start = RowStartTime(row);
    if (!start.IsZero() && start <= ATime)
      return row;
  }
  return RowCount() > 1 ? 1 : 0;
}

void TScheduleGridModel::UpdateScheduleGridLiveFocus(const TDateTime &ANow, bool ACenterCurrentRow)
{
  if (!FScheduleFollowLive)
    return;
  // The live item's row is preferred. The time is the fallback when that item is not on the shown
  // day; an id of 0, as in placeholder hours, never matches.
  int row = FindScheduleRowByItemID(FCurrentLiveScheduleItemID);
  if (row == 0)
    row = FindScheduleRowForTime(ANow);
  if (row > 0)
    CenterScheduleRow(row, ACenterCurrentRow);
}

int TScheduleGridModel::SelectedScheduleItemID() const { return RowItemID(FSelectedRow); }

TDateTime TScheduleGridModel::SelectedScheduleStartTime() const
{
  const TDateTime start = RowStartTime(FSelectedRow);
  return start.IsZero() ? BaseDate() : start;
}

void TScheduleGridModel::ScheduleHomeClick()
{
  FScheduleFollowLive = true;
  // This reload is synchronous, so a database error leaves this method before the caption and
  // focus are updated.
  if (FVisibleScheduleDate != Today())
    RefreshScheduleForDate(Today());
  UpdateScheduleBrowseCaption();
  if (UpdateNowNextFromDB)
    UpdateNowNextFromDB();
  UpdateScheduleGridLiveFocus(Now(), true);
}

void TScheduleGridModel::SetCurrentLiveScheduleItemID(int AItemID)
{
  FCurrentLiveScheduleItemID = AItemID;
  if (FView != nullptr)
    FView->ScheduleLiveRowChanged();
}

void TScheduleGridModel::FollowLiveSchedule(const TDateTime &ANow, bool ACenter)
{
  if (!FScheduleFollowLive)
    return;
  const TDateTime today = Today();
  if (FVisibleScheduleDate == today) {
    UpdateScheduleGridLiveFocus(ANow, ACenter);
    return;
  }
  // A new day: the live row comes into view once today's rows are there.
  if (FDayBeingRead != today)
    RefreshScheduleForDateLater(today, [this, ACenter] { UpdateScheduleGridLiveFocus(Now(), ACenter); });
}

void TScheduleGridModel::StartFollowLive()
{
  FScheduleFollowLive = true;
  if (FVisibleScheduleDate != Today() && FDayBeingRead != Today())
    RefreshScheduleForDateLater(Today());
  UpdateScheduleBrowseCaption();
}

void TScheduleGridModel::ScheduleReflowed(const TDateTime &AActualStart)
{
  // Only a reflow on the shown day reloads it, and it does so in the background. With no day shown
  // yet, the date is zero and nothing happens.
  if (!FVisibleScheduleDate.IsZero() && AActualStart.DateOnly() == FVisibleScheduleDate)
    RefreshScheduleForDateLater(FVisibleScheduleDate);
}

} // namespace tarvo
