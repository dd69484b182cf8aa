#pragma once
// The day-log grid without a window: which day is shown, its rows, the selected and the top
// row, follow-live mode and browsing by hour and day.
//
// Rows are numbered as the grid shows them: row 0 is the header ("Time", "Item", "Length"),
// rows 1..RowCount()-1 hold one day-log row each (or the 24 placeholder hours of an empty
// day). Browsing relies on each row's start; editing, deleting, dropping and the live focus
// rely on the row's item id (0 for a placeholder hour).
//
// Follow-live mode ("Home") keeps the row on air in view; a browse button, a press in the
// grid or a turn of the mouse wheel over it ends it. Like a string grid, the model always has
// a selected row while it has data rows.

#include "uBackgroundWork.h"
#include "uDateTime.h"
#include "uLiveMode.h"
#include "uScheduleDayView.h"

#include <QDate>
#include <QString>
#include <cstdint>
#include <functional>

namespace tarvo {

// What a window shows of the grid; it reads the state back from the model.
class IScheduleGridView {
public:
  virtual ~IScheduleGridView() = default;
  virtual void ScheduleRowsChanged() = 0;    // a day was loaded
  virtual void ScheduleViewMoved() = 0;      // selected row or top row
  virtual void ScheduleCaptionChanged() = 0; // the browse caption
  virtual void ScheduleLiveRowChanged() = 0; // the row marked as on air
};

// The grid's caption for the day ADate shown: "Home: " while following live mode, else
// "Browse: ", then the date as "Mon 04 Mar 2024".
QString ScheduleBrowseCaption(bool AFollowLive, const QDate &ADate);

class TScheduleGridModel : public ILiveScheduleGrid {
public:
  static constexpr int DEFAULT_ROW_HEIGHT = 80;
  static constexpr int HEADER_ROW_HEIGHT = 24;
  static constexpr int TIME_COL = 0;
  static constexpr int ITEM_COL = 1;
  static constexpr int LENGTH_COL = 2;

  // The rows of one day (LoadScheduleForDate without one).
  using TDayReader = std::function<TScheduleDayRows(const TDateTime &ADate)>;

  // Starts with the 24 placeholder hours and no day shown; follow-live is on. The reloads that
  // live mode asks for read on ADatabase (in place without one), which outlives this object.
  explicit TScheduleGridModel(TDayReader AReader = {}, IBackgroundRunner *ADatabase = nullptr);

  void SetView(IScheduleGridView *AView) { FView = AView; }
  // The live engine run once (UpdateNowNextFromDB) after "Home".
  std::function<void()> UpdateNowNextFromDB;

  int RowCount() const { return static_cast<int>(FRows.size()) + 1; }
  bool IsDataRow(int ARow) const { return ARow >= 1 && ARow < RowCount(); }
  // The cell's text; row 0 is the header.
  QString Cell(int ACol, int ARow) const;
  // The item id of a data row; 0 for a placeholder hour or another row.
  int RowItemID(int ARow) const;
  // The start of a data row (a placeholder's hour); zero for another row or a start that
  // could not be read.
  TDateTime RowStartTime(int ARow) const;

  int SelectedRow() const { return FSelectedRow; }
  int TopRow() const { return FTopRow; }
  // The window's selection and scrolling (rows outside the data rows are ignored).
  void SelectRow(int ARow);
  void SetTopRow(int ARow);
  // The grid's client height in pixels, header included; decides how many rows are visible.
  void SetClientHeight(int APixels);
  // max(1, client height div row height - 1).
  int VisibleRows() const;

  TDateTime VisibleScheduleDate() const { return FVisibleScheduleDate; }
  bool ScheduleFollowLive() const { return FScheduleFollowLive; }
  int CurrentLiveScheduleItemID() const { return FCurrentLiveScheduleItemID; }
  // "Home: Mon 06 May 2024" while following live, else "Browse: ...".
  const QString &BrowseCaption() const { return FBrowseCaption; }

  // Shows the calendar day of ADate, read as a database action ("load the day log": the
  // window waits, the playback timer ticks). Throws what the database throws (the rows stay).
  void RefreshScheduleForDate(const TDateTime &ADate);
  // The same, read on the database runner: the day shows when its rows come, then AThen
  // runs. A failed read is logged and the grid keeps its rows; a later request overtakes an
  // earlier one.
  void RefreshScheduleForDateLater(const TDateTime &ADate, std::function<void()> AThen = {});
  void UpdateScheduleBrowseCaption();
  void StopScheduleFollow();
  TDateTime CurrentScheduleBrowseTime() const;
  void CenterScheduleRow(int ARow, bool ACenterCurrentRow);
  void BrowseScheduleTo(const TDateTime &ATarget);
  void BrowseScheduleBy(int AHours, int ADays);
  int FindScheduleRowByItemID(int AItemID) const;
  int FindScheduleRowForTime(const TDateTime &ATime) const;
  void UpdateScheduleGridLiveFocus(const TDateTime &ANow, bool ACenterCurrentRow);
  int SelectedScheduleItemID() const;
  TDateTime SelectedScheduleStartTime() const;

  // The browse buttons.
  void ScheduleHomeClick();
  void SchedulePrevHourClick() { BrowseScheduleBy(-1, 0); }
  void ScheduleNextHourClick() { BrowseScheduleBy(1, 0); }
  void SchedulePrevDayClick() { BrowseScheduleBy(0, -1); }
  void ScheduleNextDayClick() { BrowseScheduleBy(0, 1); }
  // A press in the grid and a wheel turn over it leave follow-live mode.
  void ScheduleGridMouseDown() { StopScheduleFollow(); }
  void ScheduleGridMouseWheel() { StopScheduleFollow(); }

  // ILiveScheduleGrid
  void SetCurrentLiveScheduleItemID(int AItemID) override;
  void FollowLiveSchedule(const TDateTime &ANow, bool ACenter) override;
  void StartFollowLive() override;
  void ScheduleReflowed(const TDateTime &AActualStart) override;

private:
  // The shown day, or today when none is shown yet.
  TDateTime BaseDate() const;
  void ViewMoved();

  // Takes rows read for ADay.
  void ShowDayRows(const TDateTime &ADay, TScheduleDayRows ARows);

  TDayReader FReadDay;
  IBackgroundRunner &FDatabase;
  std::uint64_t FDayReadGeneration = 0; // the latest read asked of FDatabase
  TDateTime FDayBeingRead;             // its day; zero when none is on its way
  IScheduleGridView *FView = nullptr;
  TScheduleDayRows FRows;
  TDateTime FVisibleScheduleDate;
  bool FScheduleFollowLive = true;
  int FCurrentLiveScheduleItemID = 0;
  int FSelectedRow = 1;
  int FTopRow = 1;
  int FClientHeight = 0;
  QString FBrowseCaption;
};

} // namespace tarvo
