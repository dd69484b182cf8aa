#include "uSchedulerGrid.h"

#include "uClockStore.h"
#include "uEditorData.h"
#include "uPromptChain.h"
#include "uPrompter.h"
#include "uShowStore.h"
#include "uStationVocabulary.h"

#include <algorithm>

namespace tarvo {

namespace {

constexpr int HOURS_PER_DAY = 24;
constexpr int DAYS_PER_WEEK = 7;

const std::array<QString, TSchedulerGridModel::COL_COUNT> COLUMN_TITLES = {
    QStringLiteral("Time"),     QStringLiteral("Monday"), QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
    QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday")};

} // namespace

TSchedulerGridModel::TSchedulerGridModel() { SetupGrid(); }

void TSchedulerGridModel::SetupGrid()
{
  for (auto &row : FCells)
    row.fill(QString());
  for (int col = 0; col < COL_COUNT; ++col)
    FCells[0][col] = COLUMN_TITLES[col];
  for (int hour = 0; hour < HOURS_PER_DAY; ++hour)
    FCells[hour + 1][0] = QString::asprintf("%.2d:00", hour);
}

void TSchedulerGridModel::RefreshGrid()
{
  Slots = LoadEditorList<TShowSlotArray>(QStringLiteral("load the show slots"), GetShowSlots);
  FillCells();
}

void TSchedulerGridModel::FillCells()
{
  for (int row = 1; row < ROW_COUNT; ++row)
    for (int col = 1; col < COL_COUNT; ++col)
      FCells[row][col].clear();
  for (const TShowSlot &slot : Slots) {
    if (slot.DayOfWeek < 1 || slot.DayOfWeek > DAYS_PER_WEEK)
      continue;
    const QString text = DescribeShowSlot(slot);
    const int last = std::min(slot.StartHour + slot.DurationHours - 1, HOURS_PER_DAY - 1);
    for (int hour = std::max(0, slot.StartHour); hour <= last; ++hour)
      FCells[hour + 1][slot.DayOfWeek] = text;
  }
}

QString TSchedulerGridModel::Cell(int ACol, int ARow) const
{
  if (ACol < 0 || ACol >= COL_COUNT || ARow < 0 || ARow >= ROW_COUNT)
    return QString();
  return FCells[ARow][ACol];
}

int TSchedulerGridModel::SelectedDayOfWeek() const { return Col >= 1 && Col <= DAYS_PER_WEEK ? Col : 1; }

int TSchedulerGridModel::SelectedHour() const { return std::clamp(Row - 1, 0, HOURS_PER_DAY - 1); }

int TSchedulerGridModel::FindSlotIndex(int ADayOfWeek, int AHour) const
{
  for (int i = 0; i < Slots.size(); ++i) {
    const TShowSlot &slot = Slots[i];
    if (slot.DayOfWeek == ADayOfWeek && slot.StartHour <= AHour && AHour < slot.StartHour + slot.DurationHours)
      return i;
  }
  return -1;
}

bool TSchedulerGridModel::PromptForSlot(TShowSlot &ASlot, int ADefaultDay, int ADefaultHour)
{
  TShowSlot slot = ASlot;
  const TPromptChain ask(QStringLiteral("Schedule Slot"));
  const bool hourInDay = slot.StartHour >= 0 && slot.StartHour < HOURS_PER_DAY;
  if (!ask.Int(QStringLiteral("Day of week (1=Mon .. 7=Sun)"), slot.DayOfWeek < 1 ? ADefaultDay : slot.DayOfWeek,
               ADefaultDay, slot.DayOfWeek) ||
      !ask.Int(QStringLiteral("Start hour (0..23)"), hourInDay ? slot.StartHour : ADefaultHour, ADefaultHour,
               slot.StartHour) ||
      !ask.Int(QStringLiteral("Duration in whole hours"), std::max(1, slot.DurationHours), 1, slot.DurationHours) ||
      !ask.Int(QStringLiteral("Show ID") + PROMPT_HELP_BREAK +
                   RunDatabaseAction(QStringLiteral("load the shows"), ListShowChoices), std::max(0, slot.ShowID), 0,
               slot.ShowID) ||
      !ask.Int(QStringLiteral("Clock ID (0 = use the show's default clock)") + PROMPT_HELP_BREAK +
                   RunDatabaseAction(QStringLiteral("load the clocks"), ListClockChoices),
               std::max(0, slot.ClockID), 0, slot.ClockID))
    return false;
  ASlot = slot;
  return true;
}

void TSchedulerGridModel::PromptAndSave(TShowSlot &ASlot)
{
  if (!PromptForSlot(ASlot, SelectedDayOfWeek(), SelectedHour()))
    return;
  RunDatabaseAction(QStringLiteral("save the slot"), [&ASlot] { SaveShowSlot(ASlot); });
  FSaved = true;
  RefreshGrid();
}

void TSchedulerGridModel::AddSlot()
{
  TShowSlot slot;
  slot.DayOfWeek = SelectedDayOfWeek();
  slot.StartHour = SelectedHour();
  slot.DurationHours = 1;
  PromptAndSave(slot);
}

void TSchedulerGridModel::EditSlot()
{
  const int index = FindSlotIndex(SelectedDayOfWeek(), SelectedHour());
  if (index < 0) {
    AddSlot();
    return;
  }
  TShowSlot slot = Slots[index];
  PromptAndSave(slot);
}

void TSchedulerGridModel::DeleteSlotClick()
{
  const int index = FindSlotIndex(SelectedDayOfWeek(), SelectedHour());
  if (index < 0)
    return;
  const TShowSlot slot = Slots[index];
  if (!Prompter().AskYesNo(QStringLiteral("Delete Slot"),
                           QStringLiteral("Delete \"%1\" from the scheduler?").arg(DescribeShowSlot(slot))))
    return;
  RunDatabaseAction(QStringLiteral("delete the slot"), [&slot] { DeleteShowSlot(slot.ID); });
  FSaved = true;
  RefreshGrid();
}

} // namespace tarvo
