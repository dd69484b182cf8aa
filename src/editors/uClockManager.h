#pragma once
// What the "Manage Clocks" dialog knows and decides, apart from its window: the clocks, the
// items and category goals of the selected clock, which rows are current, and what each
// button does to the data. Every add or edit is a chain of input prompts (TPromptChain);
// Cancel at any prompt stores nothing. The store's exceptions (validation sentences, database
// errors) pass through unchanged and leave the lists as they were; the window shows them.

#include "uClockTypes.h"

#include <QStringList>

namespace tarvo {

class TClockManagerModel {
public:
  // Reloads the clocks. The current row stays where it was and falls back to the first row
  // when it no longer holds a clock; the clock on it becomes the selected clock (0 without
  // clocks). Then RefreshDetails.
  void RefreshClocks();
  // Reloads the selected clock's items and goals, or empties both without a selected clock.
  void RefreshDetails();

  // The record on the current row of each grid, or -1.
  int SelectedClockIndex() const;
  int SelectedItemIndex() const;
  int SelectedGoalIndex() const;

  // The clock grid's current row moved to ARow; a row that holds a clock selects it.
  void ClocksSelectCell(int ARow);

  // The prompt chains: true when every prompt was confirmed, and only then is the record changed.
  bool PromptForClock(TClockDef &AClock);
  bool PromptForItem(TClockItemDef &AItem);
  bool PromptForGoal(TClockGoal &AGoal);

  void AddClock();
  void EditClock();
  void DeleteClockClick();
  void AddItem();
  void EditItem();
  void DeleteItemClick();
  void AddGoal();
  void EditGoal();
  void DeleteGoalClick();

  // The cells of one data row of each grid.
  static QStringList ClockRowTexts(const TClockDef &AClock);
  static QStringList ItemRowTexts(const TClockItemDef &AItem);
  static QStringList GoalRowTexts(const TClockGoal &AGoal);

  // Whether anything was written since the dialog opened.
  bool Saved() const { return FSaved; }

  TClockArray Clocks;
  TClockItemArray Items;
  TClockGoalArray Goals;
  int SelectedClockID = 0; // the clock whose items and goals are shown; 0 = none
  // Current data rows of the three grids (0 = first record).
  int ClockRow = 0;
  int ItemRow = 0;
  int GoalRow = 0;

private:
  bool FSaved = false;
};

} // namespace tarvo
