#pragma once
// What the "Scheduler" dialog knows and decides, apart from its window: the weekly grid of
// show slots as texts, the selected cell, and the add, edit and delete actions with their
// prompt chain.
//
// The grid has 8 columns and 25 rows in the coordinates of the window's string grid: row 0
// holds the titles ("Time", "Monday" .. "Sunday"), column 0 the hours ("00:00" .. "23:00"),
// and the cell of day d (1 = Monday .. 7 = Sunday) at hour h is column d, row h + 1. A slot
// fills the cells of the hours it covers on its day, stopping at 23:00; where two slots share
// a cell the later one in the list shows.
//
// The store's exceptions pass through unchanged (the window shows them) and leave the grid as
// it was.

#include "uClockTypes.h"

#include <QString>
#include <array>

namespace tarvo {

class TSchedulerGridModel {
public:
  static constexpr int COL_COUNT = 8;
  static constexpr int ROW_COUNT = 25;

  TSchedulerGridModel();

  // Title row and hour column; every day cell empty.
  void SetupGrid();
  // Reloads the slots, then FillCells.
  void RefreshGrid();
  // Empties the day cells and writes each slot's description into the cells it covers.
  void FillCells();
  QString Cell(int ACol, int ARow) const;

  // The selected cell's day (1..7; 1 when a title or hour cell is selected) and hour (0..23).
  int SelectedDayOfWeek() const;
  int SelectedHour() const;
  // The first slot of the list on ADayOfWeek that covers AHour, or -1.
  int FindSlotIndex(int ADayOfWeek, int AHour) const;

  // Day, start hour, duration, show and clock, one prompt each, prefilled with the slot's
  // values or the defaults; true when every prompt was confirmed, and only then is ASlot
  // changed. Nothing is range-checked here: the store validates when it saves.
  bool PromptForSlot(TShowSlot &ASlot, int ADefaultDay, int ADefaultHour);
  // A new one-hour slot on the selected cell. Add and Edit save the slot once every prompt is
  // confirmed and, when it would replace, split or shorten the slot of another show, once the
  // user has said yes to a question naming each of them.
  void AddSlot();
  // The slot covering the selected cell, or a new one there when the cell is empty.
  void EditSlot();
  void DeleteSlotClick();

  // Whether anything was written since the dialog opened.
  bool Saved() const { return FSaved; }

  TShowSlotArray Slots;
  // The selected cell in grid coordinates; the grid opens on Monday 00:00.
  int Col = 1;
  int Row = 1;

private:
  void PromptAndSave(TShowSlot &ASlot);
  std::array<std::array<QString, COL_COUNT>, ROW_COUNT> FCells;
  bool FSaved = false;
};

} // namespace tarvo
