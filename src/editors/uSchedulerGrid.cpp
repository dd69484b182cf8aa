/*
 * Models the weekly scheduler grid: a table of text cells with a title row and one row per hour,
 * and a Time column plus one column per weekday. The cells are filled from the show slots that
 * RefreshGrid loads through a database action. Col and Row name the current cell, which
 * SelectedDayOfWeek and SelectedHour turn into a day 1..7 and an hour 0..23. Adding or editing a
 * slot runs a prompt chain, and deleting one asks a yes/no question first. When other shows' hours
 * would be cut, the user is asked again. The change is then stored through a database action,
 * FSaved is set, and the slots and cells are reloaded.
 */
#include "uSchedulerGrid.h"

#include "uClockStore.h"
#include "uEditorData.h"
#include "uPromptChain.h"
#include "uPrompter.h"
#include "uShowStore.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <limits>

namespace tarvo {

namespace {

constexpr int HOURS_PER_DAY = 24;
constexpr int DAYS_PER_WEEK = 7;

const TNumberField DAY_FIELD{QStringLiteral("The day of week"), 1, DAYS_PER_WEEK};
const TNumberField START_HOUR_FIELD{QStringLiteral("The start hour"), 0, HOURS_PER_DAY - 1};
// Keys: the store refuses one that names no show or clock.
const TNumberField SHOW_KEY_FIELD{QString(), 1, std::numeric_limits<int>::max(),
                                  QStringLiteral("The show ID must be the ID of a show in the list.")};
const TNumberField CLOCK_KEY_FIELD{
    QString(), 0, std::numeric_limits<int>::max(),
    QStringLiteral("The clock ID must be 0 (the show's default clock) or the ID of a clock in the list.")};

// Indexed by day of week as well as by column, so day 1 is Monday under column 1 and day 7 is
// Sunday under column 7.
const std::array<QString, TSchedulerGridModel::COL_COUNT> COLUMN_TITLES = {
    QStringLiteral("Time"),     QStringLiteral("Monday"), QStringLiteral("Tuesday"),  QStringLiteral("Wednesday"),
    QStringLiteral("Thursday"), QStringLiteral("Friday"), QStringLiteral("Saturday"), QStringLiteral("Sunday")};

// Pads to two digits, so 7 gives "07:00"; a slot ending at midnight shows "24:00".
QString HourText(int AHour) { return QString::asprintf("%.2d:00", AHour); }

// Saving ASlot cuts the slots of its day that share its hours: one that lies inside them is
// replaced, one that reaches past both of its ends is split in two, any other is shortened.
// The question names each, so that no show leaves the week unseen (a mistyped hour once put a
// slot over another without a word). The Automation show's slots are the fallback that fills
// the hours no show holds and are there to be replaced. Empty when no other show is touched.
QString OverlapQuestion(const TShowSlotArray &ASlots, const TShowSlot &ASlot)
{
  const int start = ASlot.StartHour;
  const int end = ASlot.StartHour + ASlot.DurationHours;
  QStringList changes;
  for (const TShowSlot &slot : ASlots) {
    const int slotEnd = slot.StartHour + slot.DurationHours;
    // Skips the slot being edited (a new slot, with no positive ID, matches none), slots on other
    // days, slots that share no hour, and the Automation show. Hours are half-open, so a slot
    // ending at 10 does not touch one starting at 10.
    if ((ASlot.ID > 0 && slot.ID == ASlot.ID) || slot.DayOfWeek != ASlot.DayOfWeek || slotEnd <= start ||
        slot.StartHour >= end || SameTextAscii(slot.ShowName, AUTOMATION_SHOW_NAME))
      continue;
    // For a new slot from 10 to 14: an old slot from 8 to 16 is split in two, one from 11 to 13 is
    // replaced, and one from 12 to 18 is shortened.
    const QString change = slot.StartHour < start && slotEnd > end      ? QStringLiteral("split in two")
                           : slot.StartHour >= start && slotEnd <= end ? QStringLiteral("replaced")
                                                                       : QStringLiteral("shortened");
    changes << QStringLiteral("\"%1\" %2 to %3 would be %4")
                   .arg(DescribeShowSlot(slot), HourText(slot.StartHour), HourText(slotEnd), change);
  }
  if (changes.isEmpty())
    return QString();
  return QStringLiteral("%1 %2 to %3 already holds other shows:\r\n%4\r\n\r\nSave the new slot?")
      .arg(COLUMN_TITLES[ASlot.DayOfWeek], HourText(start), HourText(end), changes.join(QStringLiteral("\r\n")));
}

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
  // Clears only the data cells; the title row and Time column set by SetupGrid stay.
  for (int row = 1; row < ROW_COUNT; ++row)
    for (int col = 1; col < COL_COUNT; ++col)
      FCells[row][col].clear();
  for (const TShowSlot &slot : Slots) {
    // A day outside 1..7 would write into the Time column or past the last column, so such slots
    // are left out.
    if (slot.DayOfWeek < 1 || slot.DayOfWeek > DAYS_PER_WEEK)
      continue;
    const QString text = DescribeShowSlot(slot);
    // Hours are clipped to the day: a slot at 22 lasting 4 hours fills 22 and 23 only. Where slots
    // overlap, the one later in Slots wins the cell.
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

// The Time column, or a column outside the grid, counts as Monday.
int TSchedulerGridModel::SelectedDayOfWeek() const { return Col >= 1 && Col <= DAYS_PER_WEEK ? Col : 1; }

// Row 0, the title row, gives hour 0, and row r gives hour r - 1.
int TSchedulerGridModel::SelectedHour() const { return std::clamp(Row - 1, 0, HOURS_PER_DAY - 1); }

// Returns the first slot in list order whose hours [start, start + duration) hold AHour.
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
  // Works on a copy, so ASlot keeps its values when any question is cancelled or refused. A day
  // below 1, or an hour outside the day, offers the selected cell's value instead.
  TShowSlot slot = ASlot;
  const TPromptChain ask(QStringLiteral("Schedule Slot"));
  const bool hourInDay = slot.StartHour >= 0 && slot.StartHour < HOURS_PER_DAY;
  if (!ask.Number(QStringLiteral("Day of week (1=Mon .. 7=Sun)"), slot.DayOfWeek < 1 ? ADefaultDay : slot.DayOfWeek,
                  DAY_FIELD, slot.DayOfWeek) ||
      !ask.Number(QStringLiteral("Start hour (0..23)"), hourInDay ? slot.StartHour : ADefaultHour, START_HOUR_FIELD,
                  slot.StartHour))
    return false;
  // A slot ends at midnight at the latest.
  const TNumberField durationField{QStringLiteral("The duration in hours"), 1, HOURS_PER_DAY - slot.StartHour};
  // The duration offered is clamped to what fits before midnight: starting at 20 with 8 hours, 4
  // is offered. The show and clock lists are loaded only when the chain reaches their question.
  if (!ask.Number(QStringLiteral("Duration in whole hours"),
                  std::clamp(slot.DurationHours, durationField.Min, durationField.Max), durationField,
                  slot.DurationHours) ||
      !ask.Number(QStringLiteral("Show ID") + PROMPT_HELP_BREAK +
                      RunDatabaseAction(QStringLiteral("load the shows"), ListShowChoices),
                  std::max(0, slot.ShowID), SHOW_KEY_FIELD, slot.ShowID) ||
      !ask.Number(QStringLiteral("Clock ID (0 = use the show's default clock)") + PROMPT_HELP_BREAK +
                      RunDatabaseAction(QStringLiteral("load the clocks"), ListClockChoices),
                  std::max(0, slot.ClockID), CLOCK_KEY_FIELD, slot.ClockID))
    return false;
  ASlot = slot;
  return true;
}

void TSchedulerGridModel::PromptAndSave(TShowSlot &ASlot)
{
  if (!PromptForSlot(ASlot, SelectedDayOfWeek(), SelectedHour()))
    return;
  // Checks against Slots as last loaded; answering No stores nothing.
  const QString overlap = OverlapQuestion(Slots, ASlot);
  if (!overlap.isEmpty() && !Prompter().AskYesNo(QStringLiteral("Schedule Slot"), overlap))
    return;
  // If the save throws, FSaved and the reload are skipped and the grid stays as it was.
  RunDatabaseAction(QStringLiteral("save the slot"), [&ASlot] { SaveShowSlot(ASlot); });
  FSaved = true;
  // Reloads so the cells show the slots as the store left them, including any it cut.
  RefreshGrid();
}

void TSchedulerGridModel::AddSlot()
{
  // A new slot starts on the selected cell with one hour; the chain offers these as its first
  // answers.
  TShowSlot slot;
  slot.DayOfWeek = SelectedDayOfWeek();
  slot.StartHour = SelectedHour();
  slot.DurationHours = 1;
  PromptAndSave(slot);
}

void TSchedulerGridModel::EditSlot()
{
  // An empty cell turns Edit into Add.
  const int index = FindSlotIndex(SelectedDayOfWeek(), SelectedHour());
  if (index < 0) {
    AddSlot();
    return;
  }
  // Edits a copy, so Slots changes only through the reload after a save.
  TShowSlot slot = Slots[index];
  PromptAndSave(slot);
}

void TSchedulerGridModel::DeleteSlotClick()
{
  const int index = FindSlotIndex(SelectedDayOfWeek(), SelectedHour());
  // On an empty cell there is nothing to delete; CannotAct's result is dropped.
  if (index < 0)
    return (void)CannotAct(QStringLiteral("No show slot holds the chosen hour."));
  const TShowSlot slot = Slots[index];
  if (!Prompter().AskYesNo(QStringLiteral("Delete Slot"),
                           QStringLiteral("Delete \"%1\" from the scheduler?").arg(DescribeShowSlot(slot))))
    return;
  RunDatabaseAction(QStringLiteral("delete the slot"), [&slot] { DeleteShowSlot(slot.ID); });
  FSaved = true;
  RefreshGrid();
}

} // namespace tarvo
