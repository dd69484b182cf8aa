#pragma once
// The modal "Scheduler" dialog: the week of show slots as a light grid of seven day columns by
// 24 hour rows, each slot drawn as a blue block in the hours it covers, with add, edit and
// delete of the slot under the selected cell. What it decides lives in TSchedulerGridModel;
// this window paints the model's cells and forwards clicks to it. The console opens it from
// its Scheduling menu and reloads nothing afterwards.
//
// The string grid's title row and hour column are the table's two headers (so they stay in
// place while the hours scroll); the corner shows "Time". Every cell, headers included, is
// painted by DrawCell in grid coordinates (column 0 = hours, row 0 = titles).

#include "uEditorDialog.h"
#include "uSchedulerGrid.h"

class QPainter;

namespace tarvo {

class TSchedulerForm : public TListEditorForm {
public:
  static constexpr int FORM_WIDTH = 1260;
  static constexpr int FORM_HEIGHT = 720;
  static constexpr int BOTTOM_PANEL_HEIGHT = 44;
  static constexpr int ROW_HEIGHT = 36;
  static constexpr int TIME_COL_WIDTH = 70;
  static constexpr int DAY_COL_WIDTH = 165;
  static constexpr unsigned FORM_COLOR = 0xF3F3F3;
  static constexpr unsigned TITLE_COLOR = 0xE6E6E6;
  static constexpr unsigned SELECTED_COLOR = 0xD9F4FF;
  static constexpr unsigned BLOCK_COLOR = 0x4A90E2;

  // Builds the window and loads the slots; raises what the first load raises.
  explicit TSchedulerForm(QWidget *AOwner = nullptr);

  void SetupGrid();
  void RefreshGrid();
  // Paints the cell ACol, ARow of the string grid into ARect; its text is cut with "…" to
  // CellTextRect.
  static QRect CellTextRect(const QRect &ARect, int ACol, int ARow);
  void DrawCell(QPainter &APainter, const QRect &ARect, int ACol, int ARow, bool ASelected) const;
  int SelectedDayOfWeek() const { return FModel.SelectedDayOfWeek(); }
  int SelectedHour() const { return FModel.SelectedHour(); }
  // Selects the day cell ADayOfWeek (1..7) at AHour (0..23).
  void SelectCell(int ADayOfWeek, int AHour);
  void AddSlot();
  void EditSlot();
  void DeleteSlotClick();
  void GridDblClick() { EditSlot(); }

  TSchedulerGridModel &Model() { return FModel; }
  const TSchedulerGridModel &Model() const { return FModel; }

protected:
  void ShowModel() override;

private:
  TSchedulerGridModel FModel;
};

// Shows the dialog modally with AOwner as owner and frees it; true when something was saved.
bool OpenSchedulerDialog(QWidget *AOwner);

} // namespace tarvo
