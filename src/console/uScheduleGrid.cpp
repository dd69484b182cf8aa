#include "uScheduleGrid.h"

#include "uTextUtils.h"

#include <QLocale>
#include <QStringList>
#include <algorithm>

namespace tarvo {

bool TryParseTimeOfDay(const QString &AText, int &ASeconds)
{
  const QStringList parts = TrimText(AText).split(QLatin1Char(':'));
  if (parts.size() != 2 && parts.size() != 3)
    return false;
  int values[3] = {0, 0, 0};
  for (int i = 0; i < parts.size(); ++i)
    if (!TryStrToIntStrict(TrimText(parts[i]), values[i]) || values[i] < 0)
      return false;
  if (values[0] > 23 || values[1] > 59 || values[2] > 59)
    return false;
  ASeconds = values[0] * 3600 + values[1] * 60 + values[2];
  return true;
}

TScheduleGridModel::TScheduleGridModel(TDayReader AReader)
    : FReadDay(AReader ? std::move(AReader) : TDayReader(LoadScheduleForDate)), FRows(PlaceholderDayRows(Today()))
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

void TScheduleGridModel::SetClientHeight(int APixels) { FClientHeight = std::max(0, APixels); }

int TScheduleGridModel::VisibleRows() const { return std::max(1, FClientHeight / DEFAULT_ROW_HEIGHT - 1); }

TDateTime TScheduleGridModel::BaseDate() const
{
  return FVisibleScheduleDate.IsZero() ? Today() : FVisibleScheduleDate;
}

TDateTime TScheduleGridModel::RowStartTime(int ARow) const { return IsDataRow(ARow) ? FRows[ARow - 1].StartTime : TDateTime(); }

void TScheduleGridModel::RefreshScheduleForDate(const TDateTime &ADate)
{
  const TDateTime day = ADate.DateOnly();
  TScheduleDayRows rows = FReadDay(day);
  if (rows.isEmpty())
    rows = PlaceholderDayRows(day);
  FVisibleScheduleDate = day;
  FRows = std::move(rows);
  // A shorter day keeps the selection and the top row within its rows.
  FSelectedRow = std::clamp(FSelectedRow, 1, RowCount() - 1);
  FTopRow = std::clamp(FTopRow, 1, std::max(1, RowCount() - VisibleRows()));
  if (FView != nullptr)
    FView->ScheduleRowsChanged();
  UpdateScheduleBrowseCaption();
}

void TScheduleGridModel::UpdateScheduleBrowseCaption()
{
  // Day and month names are the program's own, whatever the machine's language.
  const QString date = QLocale::c().toString(FVisibleScheduleDate.Date(), QStringLiteral("ddd dd MMM yyyy"));
  FBrowseCaption = QStringLiteral("%1: %2").arg(FScheduleFollowLive ? QStringLiteral("Home") : QStringLiteral("Browse"),
                                                date);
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
  if (RowCount() < 2)
    return base;
  int row = FSelectedRow;
  // A selection scrolled out of view: the grid is looking at its top row.
  if (row < FTopRow || row >= FTopRow + VisibleRows())
    row = FTopRow;
  if (!IsDataRow(row))
    row = 1;
  const TDateTime start = RowStartTime(row);
  return start.IsZero() ? base : start;
}

void TScheduleGridModel::CenterScheduleRow(int ARow, bool ACenterCurrentRow)
{
  if (!IsDataRow(ARow))
    return;
  FSelectedRow = ARow;
  const int visible = VisibleRows();
  const int maxTop = std::max(1, RowCount() - visible);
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
  FScheduleFollowLive = false;
  if (ATarget.DateOnly() != FVisibleScheduleDate)
    RefreshScheduleForDate(ATarget);
  CenterScheduleRow(std::max(1, FindScheduleRowForTime(ATarget)), true);
  UpdateScheduleBrowseCaption();
}

void TScheduleGridModel::BrowseScheduleBy(int AHours, int ADays)
{
  TDateTime target = CurrentScheduleBrowseTime();
  if (ADays != 0)
    target = target.AddDays(ADays);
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
  if (FVisibleScheduleDate != Today())
    RefreshScheduleForDate(Today());
  UpdateScheduleGridLiveFocus(ANow, ACenter);
}

void TScheduleGridModel::StartFollowLive()
{
  FScheduleFollowLive = true;
  if (FVisibleScheduleDate != Today())
    RefreshScheduleForDate(Today());
  UpdateScheduleBrowseCaption();
}

void TScheduleGridModel::ScheduleReflowed(const TDateTime &AActualStart)
{
  if (!FVisibleScheduleDate.IsZero() && AActualStart.DateOnly() == FVisibleScheduleDate)
    RefreshScheduleForDate(FVisibleScheduleDate);
}

} // namespace tarvo
