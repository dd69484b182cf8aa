/*
 * Keeps the advert rule dialog's state apart from its widgets: the rules, advertisers, variation
 * groups, presets and Form, the text the dialog edits, including a 7 by 24 grid of requested plays
 * per hour. A reload picks a row through AdvertRow and copies that rule into Form with
 * LoadRuleToForm; saving goes the other way, StoreFormToRule reads and checks every field into a
 * copy, then ValidateAdvertHourlyCounts checks the plays against the repeat delay before the rule
 * is stored and the list reloaded. Presets hold only the grid and are saved, loaded into Form and
 * deleted by name and row. Refusals go through RefuseEntry, CannotAct and Prompter, database work
 * through RunDatabaseAction inside GuardedCall, and FSaved is set after any store.
 */
#include "uAdvertScheduler.h"

#include "uCartRanges.h"
#include "uCartStore.h"
#include "uEditorData.h"
#include "uErrors.h"
#include "uPromptChain.h"
#include "uFieldEntry.h"
#include "uPrompter.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QLocale>
#include <algorithm>

namespace tarvo {

namespace {

// The cap for one hour's plays, and the hourly capacity when there is no repeat delay.
constexpr int MAX_CELL_PLAYS = 99;
const QString ADVERT_PRESET_CAPTION = QStringLiteral("Advert Preset");
const QString NO_PRESETS = QStringLiteral("There are no presets yet. Save the grid as one with \"Save\".");
static_assert(MAX_CART_ID == 9999999, "ADVERT_TAIL_CART_MESSAGE names the highest cart number");

// Month names are the program's own English ones, whatever the desktop's language.
QString FormatRunDate(const TDateTime &AValue, const QString &AFormat)
{
  // QLocale::c() gives English month abbreviations for MMM.
  return QLocale::c().toString(AValue.ToQDateTime(), AFormat);
}

// A time at or before the zero point counts as no run limit.
bool IsSet(const TDateTime &AValue) { return AValue.MSecs() > 0; }

// A stored cell is in normal form (empty or a count); a typed one is read by its field.
int CellPlays(const QString &ACell)
{
  int plays = 0;
  // Anything empty, unreadable or outside 1 to 99 counts as 0 plays.
  return ReadWholeNumber(NormalizeRequestedCell(ACell), 1, MAX_CELL_PLAYS, plays) ? plays : 0;
}

const TDateField RUN_START_DATE_FIELD{QStringLiteral("The run's start date")};
const TTimeOfDayField RUN_START_TIME_FIELD{QStringLiteral("The run's start time")};
const TDateField RUN_END_DATE_FIELD{QStringLiteral("The run's end date")};
const TTimeOfDayField RUN_END_TIME_FIELD{QStringLiteral("The run's end time")};

// A ticked run limit as typed, else 0 (no limit).
bool ReadRunLimit(bool AOn, const TDateField &ADateField, const QString &ADate, const TTimeOfDayField &ATimeField,
                  const QString &ATime, TDateTime &AResult)
{
  // Reset first, so an unticked limit gives a default TDateTime rather than the caller's earlier
  // value.
  AResult = TDateTime();
  // An unticked limit succeeds without its text being read.
  return !AOn || ReadEntry(ADateField, ADate, ATimeField, ATime, AResult);
}

QString PositionFromIndex(int AIndex)
{
  if (AIndex == 1)
    return ADVERT_POSITION_FIRST;
  if (AIndex == 2)
    return ADVERT_POSITION_LAST;
  // Index 0 and any other value give "anywhere"; 1 and 2 match IndexFromPosition.
  return ADVERT_POSITION_ANY;
}

int IndexFromPosition(const QString &AValue)
{
  // Normalised first, so stored spellings of a position still match.
  const QString position = NormalizeAdvertPosition(AValue);
  if (position == ADVERT_POSITION_FIRST)
    return 1;
  if (position == ADVERT_POSITION_LAST)
    return 2;
  return 0;
}

// Calls AWork for every cell of the ranges that lies in the week.
template <typename TWork> void ForEachCell(const QList<TRequestedCellRange> &ASelection, TWork AWork)
{
  // Ranges are clamped to days 1 to 7 and hours 0 to 23, so parts outside the week are skipped; a
  // cell inside two ranges is visited twice.
  for (const TRequestedCellRange &range : ASelection)
    for (int day = std::max(1, range.FirstDay); day <= std::min(7, range.LastDay); ++day)
      for (int hour = std::max(0, range.FirstHour); hour <= std::min(23, range.LastHour); ++hour)
        AWork(AdvertCellIndex(day, hour));
}

} // namespace

QString RunCaption(const TAdvertRuleDef &ARule)
{
  // Removed wins over any dates; a start still ahead is reported before an end already passed.
  if (ARule.Removed)
    return QStringLiteral("Removed");
  const TDateTime now = Now();
  if (IsSet(ARule.RunStart) && now < ARule.RunStart)
    return QStringLiteral("Starts ") + FormatRunDate(ARule.RunStart, QStringLiteral("dd MMM hh:mm"));
  if (IsSet(ARule.RunEnd) && now > ARule.RunEnd)
    return QStringLiteral("Ended ") + FormatRunDate(ARule.RunEnd, QStringLiteral("dd MMM"));
  if (IsSet(ARule.RunStart) || IsSet(ARule.RunEnd))
    return QStringLiteral("In run");
  return QStringLiteral("Always");
}

int HourlyAdvertCapacity(int ARepeatDelayMinutes)
{
  // A negative delay counts as none.
  const int delay = std::max(0, ARepeatDelayMinutes);
  if (delay == 0)
    return MAX_CELL_PLAYS;
  // Plays fall at minute 0 and every delay minutes up to minute 59. Example: 15 gives 59 / 15 + 1
  // = 4 (00, 15, 30, 45); 20 gives 3; 60 or more gives 1.
  return 59 / delay + 1;
}

QString PositionCaption(const QString &AValue)
{
  const QString position = NormalizeAdvertPosition(AValue);
  if (position == ADVERT_POSITION_FIRST)
    return QStringLiteral("First");
  if (position == ADVERT_POSITION_LAST)
    return QStringLiteral("Last");
  return QStringLiteral("Anywhere");
}

QString AdvertRuleSavedMessage(const TAdvertRuleDef &ARule, bool AAutoPlace)
{
  // The two-string arg fills %2 and %3 in one pass, so a title holding "%3" is not filled again.
  return QStringLiteral("Saved the advert rule of cart %1 \"%2\". Automatic advert placement is %3.")
      .arg(ARule.CartID)
      .arg(ARule.Title, AAutoPlace ? QStringLiteral("on") : QStringLiteral("off"));
}

QStringList AdvertListRow(const TAdvertRuleDef &ARule)
{
  return {QString::number(ARule.CartID), ARule.Title,    ARule.Advertiser,
          ARule.VariationGroup,          ARule.Category, PositionCaption(ARule.PositionInBreak),
          RunCaption(ARule)};
}

TAdvertSchedulerModel::TAdvertSchedulerModel(int AInitialCartID) : FInitialCartID(AInitialCartID)
{
  const QString today = DateEntryText(Today().Date());
  // The run dates start at today, so ticking a limit shows a date rather than an empty field.
  Form.RunStartDate = today;
  Form.RunEndDate = today;
}

void TAdvertSchedulerModel::Initialise()
{
  Form.AutoPlace =
      RunDatabaseAction(QStringLiteral("load the advert placement switch"), [] { return GetAutoAdvertPlacementEnabled(); });
  // Presets and advertisers are loaded before the rules, so LoadRuleToForm can check the rule's
  // advertiser against a filled list.
  RefreshPresetList();
  RefreshAdvertiserList();
  RefreshAdvertList();
}

void TAdvertSchedulerModel::RefreshAdvertList()
{
  {
    // While FLoading is set, LoadSelectedRule returns at once, so nothing half-loaded reaches
    // Form; the guard's destructor clears the flag even if loading throws.
    FLoading = true;
    struct TLoadingEnd {
      bool &Flag;
      ~TLoadingEnd() { Flag = false; }
    } loadingEnd{FLoading};
    Rules = LoadEditorList<TAdvertRuleArray>(QStringLiteral("load the advert rules"), GetAdvertRules);
    // The dialog opened for a cart comes back to that cart after every reload, else to the
    // first rule; never to the row edited last.
    AdvertRow = 0;
    // AdvertRow stays 0 on an empty list, and SelectedAdvertIndex then gives -1.
    if (FInitialCartID >= 1)
      for (int i = 0; i < Rules.size(); ++i)
        if (Rules[i].CartID == FInitialCartID) {
          AdvertRow = i;
          break;
        }
  }
  // Runs after the guard has cleared the flag, once, for the row chosen above.
  LoadSelectedRule();
  RefreshVariationGroupList();
}

void TAdvertSchedulerModel::RefreshAdvertiserList()
{
  // The previous list, kept to spot advertisers whose name changed under the same ID.
  const TAdvertiserArray before = Advertisers;
  Advertisers = LoadEditorList<TAdvertiserArray>(QStringLiteral("load the advertisers"), GetAdvertisers);
  // An advertiser renamed meanwhile (in the "Advertisers" dialog, which also renames it in the
  // stored rules) is followed by its key: the rule on screen and the rules in the list take the
  // new name, so a later "Save" does not write the old one back or drop it.
  for (const TAdvertiserDef &old : before)
    for (const TAdvertiserDef &now : std::as_const(Advertisers))
      if (now.ID == old.ID && now.Name != old.Name) {
        if (Form.Advertiser == old.Name)
          Form.Advertiser = now.Name;
        for (TAdvertRuleDef &rule : Rules)
          if (rule.Advertiser == old.Name)
            rule.Advertiser = now.Name;
      }
  // The first item is empty, for a rule with no advertiser.
  AdvertiserItems = QStringList{QString()};
  for (const TAdvertiserDef &advertiser : std::as_const(Advertisers))
    AdvertiserItems << advertiser.Name;
  // A name no longer in the list, such as a deleted advertiser, is cleared from the form.
  if (!AdvertiserItems.contains(Form.Advertiser))
    Form.Advertiser.clear();
}

void TAdvertSchedulerModel::RefreshVariationGroupList()
{
  VariationGroupItems.clear();
  for (const TAdvertRuleDef &rule : Rules) {
    // Trimmed, empty groups dropped, duplicates dropped by exact case, in order of first
    // appearance.
    const QString group = TrimText(rule.VariationGroup);
    if (!group.isEmpty() && !VariationGroupItems.contains(group))
      VariationGroupItems << group;
  }
}

void TAdvertSchedulerModel::RefreshPresetList()
{
  Presets = LoadEditorList<TAdvertPresetArray>(QStringLiteral("load the presets"), GetAdvertPresets);
  // -1 when there are no presets, otherwise the first preset.
  PresetRow = Presets.isEmpty() ? -1 : 0;
}

int TAdvertSchedulerModel::SelectedAdvertIndex() const
{
  // Gives -1 for any row outside the list, including every row of an empty list.
  return AdvertRow >= 0 && AdvertRow < Rules.size() ? AdvertRow : -1;
}

int TAdvertSchedulerModel::SelectedPresetIndex() const
{
  return PresetRow >= 0 && PresetRow < Presets.size() ? PresetRow : -1;
}

void TAdvertSchedulerModel::AdvertSelectCell(int ARow)
{
  // Any row is taken here; one outside the list shows the "no adverts" state.
  AdvertRow = ARow;
  LoadSelectedRule();
}

void TAdvertSchedulerModel::LoadSelectedRule()
{
  if (FLoading)
    return;
  const int index = SelectedAdvertIndex();
  if (index < 0) {
    // With no rule selected the grid is shown empty.
    Form.Selected = ADVERT_DIALOG_NO_ADVERTS;
    RequestedStringToGrid(EmptyAdvertRequestedGrid());
    return;
  }
  LoadRuleToForm(Rules[index]);
}

void TAdvertSchedulerModel::LoadRuleToForm(const TAdvertRuleDef &ARule)
{
  Form.Selected = QStringLiteral("Cart %1  %2").arg(ARule.CartID).arg(ARule.Title);
  // A rule may name an advertiser the list does not hold (yet): it is offered, not dropped.
  if (!ARule.Advertiser.isEmpty() && !AdvertiserItems.contains(ARule.Advertiser))
    AdvertiserItems << ARule.Advertiser;
  Form.Advertiser = ARule.Advertiser;
  Form.VariationGroup = ARule.VariationGroup;
  Form.CollisionTags = ARule.CollisionTags;
  // A rule with no tail cart shows "0".
  Form.TailCart = QString::number(ARule.TailCartID);
  Form.PositionIndex = IndexFromPosition(ARule.PositionInBreak);
  Form.Removed = ARule.Removed;
  // A negative delay shows as 0.
  Form.RepeatDelay = QString::number(std::max(0, ARule.RepeatDelayMinutes));

  const QString today = DateEntryText(Today().Date());
  const auto timeText = [](const TDateTime &AValue) { return TimeEntryText(int(AValue.MSecsOfDay() / 1000), false); };
  Form.RunStartOn = IsSet(ARule.RunStart);
  // Unset limits show today, from 00:00 to 23:59, so ticking one later starts with the whole day.
  Form.RunStartDate = Form.RunStartOn ? DateEntryText(ARule.RunStart.Date()) : today;
  Form.RunStartTime = Form.RunStartOn ? timeText(ARule.RunStart) : QStringLiteral("00:00");
  Form.RunEndOn = IsSet(ARule.RunEnd);
  Form.RunEndDate = Form.RunEndOn ? DateEntryText(ARule.RunEnd.Date()) : today;
  Form.RunEndTime = Form.RunEndOn ? timeText(ARule.RunEnd) : QStringLiteral("23:59");
  RequestedStringToGrid(ARule.RequestedGrid);
}

bool TAdvertSchedulerModel::StoreFormToRule(TAdvertRuleDef &ARule) const
{
  int tailCartID = 0;
  // Reads tail cart, delay, run start, run end and grid in turn; the first failure refuses and
  // returns before ARule is touched.
  if (!ReadWholeNumber(Form.TailCart, 0, MAX_CART_ID, tailCartID))
    return RefuseEntry(ADVERT_TAIL_CART_MESSAGE);
  int repeatDelay = 0;
  if (!ReadWholeNumber(Form.RepeatDelay, 0, MAX_ADVERT_REPEAT_DELAY_MINUTES, repeatDelay))
    return RefuseEntry(ADVERT_REPEAT_DELAY_MESSAGE);
  TDateTime runStart;
  TDateTime runEnd;
  if (!ReadRunLimit(Form.RunStartOn, RUN_START_DATE_FIELD, Form.RunStartDate, RUN_START_TIME_FIELD, Form.RunStartTime,
                    runStart) ||
      !ReadRunLimit(Form.RunEndOn, RUN_END_DATE_FIELD, Form.RunEndDate, RUN_END_TIME_FIELD, Form.RunEndTime, runEnd) ||
      !ReadRequestedCells())
    return false;
  ARule.Advertiser = TrimText(Form.Advertiser);
  ARule.VariationGroup = TrimText(Form.VariationGroup);
  ARule.CollisionTags = TrimText(Form.CollisionTags);
  ARule.RequestedGrid = GridToRequestedString();
  // Band plays, the play target, its period and AllowSameInBreak are set to fixed values on every
  // save.
  ARule.BandPlays = TAdvertBandPlays{};
  ARule.PlayTargetCount = 0;
  ARule.PlayTargetPeriod = ADVERT_TARGET_DAY;
  ARule.RepeatDelayMinutes = repeatDelay;
  ARule.RunStart = runStart;
  ARule.RunEnd = runEnd;
  ARule.PositionInBreak = PositionFromIndex(Form.PositionIndex);
  ARule.TailCartID = tailCartID;
  ARule.AllowSameInBreak = false;
  ARule.Removed = Form.Removed;
  return true;
}

void TAdvertSchedulerModel::RequestedStringToGrid(const QString &AGrid)
{
  QStringList cells;
  SplitRequestedGrid(AGrid, cells);
  // CellCaption turns each stored cell into the text the grid shows.
  for (int i = 0; i < ADVERT_GRID_CELL_COUNT; ++i)
    Form.Cells[i] = CellCaption(cells.at(i));
}

QString TAdvertSchedulerModel::GridToRequestedString() const { return JoinRequestedGrid(Form.Cells); }

bool TAdvertSchedulerModel::ReadRequestedCell(int ADay, int AHour, int &APlays) const
{
  QString refusal;
  // Gives true when the cell reads; otherwise the refusal goes to RefuseEntry and its result is
  // returned.
  return TryReadRequestedCell(ADay, AHour, APlays, refusal) || RefuseEntry(refusal);
}

bool TAdvertSchedulerModel::TryReadRequestedCell(int ADay, int AHour, int &APlays, QString &ARefusal) const
{
  // A mark the grid has always taken for "allowed" (X, yes, a band letter) is one play.
  const QString &typed = Form.Cells.at(AdvertCellIndex(ADay, AHour));
  // Allow marks count as one play before any number is read.
  if (IsAdvertGridAllowMark(typed)) {
    APlays = 1;
    return true;
  }
  const QString field =
      QStringLiteral("The plays asked for %1 %2:00").arg(ADVERT_DAY_CAPTIONS[ADay - 1]).arg(AHour, 2, 10, QLatin1Char('0'));
  const TNumberField cell =
      TNumberField(field, 1, MAX_CELL_PLAYS,
                   QStringLiteral("%1 must be a whole number from 1 to %2, X for one play, or left empty.")
                       .arg(field)
                       .arg(MAX_CELL_PLAYS))
          .WithBlank(0);
  // The stored grid takes digits only: "+5" would be stored as no plays.
  if (!TrimText(typed).startsWith(QLatin1Char('+')) && cell.Read(typed, APlays))
    return true;
  ARefusal = cell.Message();
  return false;
}

bool TAdvertSchedulerModel::ReadRequestedCells() const
{
  // Reads every cell, day by day and hour by hour, only to check it; the values are discarded and
  // the first bad cell stops the loop with its refusal.
  for (int day = 1; day <= 7; ++day)
    for (int hour = 0; hour <= 23; ++hour) {
      int plays = 0;
      if (!ReadRequestedCell(day, hour, plays))
        return false;
    }
  return true;
}

bool TAdvertSchedulerModel::ValidateAdvertHourlyCounts(const TAdvertRuleDef &ARule) const
{
  const int capacity = HourlyAdvertCapacity(ARule.RepeatDelayMinutes);
  QStringList cells;
  SplitRequestedGrid(ARule.RequestedGrid, cells);
  for (int day = 1; day <= 7; ++day)
    for (int hour = 0; hour <= 23; ++hour) {
      // Read from the stored normal form; an unreadable cell counts as 0 and never exceeds the
      // capacity.
      const int plays = CellPlays(cells.at(AdvertCellIndex(day, hour)));
      if (plays <= capacity)
        continue;
      // Only the first hour over capacity is reported. Example: a 20-minute delay allows 3, so a
      // cell asking for 5 is refused.
      Prompter().ShowMessage(
          QStringLiteral("%1 %2:00 asks for %3 advert play(s), but the %4 minute repeat delay only allows %5 in that hour.")
              .arg(ADVERT_DAY_CAPTIONS[day - 1])
              .arg(hour, 2, 10, QLatin1Char('0'))
              .arg(plays)
              .arg(std::max(0, ARule.RepeatDelayMinutes))
              .arg(capacity));
      return false;
    }
  return true;
}

void TAdvertSchedulerModel::RequestedGridMouseDown(int ADay, int AHour, bool ARightButton)
{
  // Presses outside the week's grid are ignored.
  if (ADay < 1 || ADay > 7 || AHour < 0 || AHour > 23)
    return;
  QString &cell = Form.Cells[AdvertCellIndex(ADay, AHour)];
  // The right button clears the cell without reading it.
  if (ARightButton) {
    cell.clear();
    return;
  }
  // What was typed there is counted on only when it is a play count; anything else can only
  // be cleared, and a press offers that.
  int plays = 0;
  QString refusal;
  if (TryReadRequestedCell(ADay, AHour, plays, refusal))
    cell = QString::number(std::min(plays + 1, MAX_CELL_PLAYS));
  else if (Prompter().AskYesNo(ADVERT_CELL_CAPTION, refusal + QStringLiteral("\r\n\r\nClear this cell?")))
    cell.clear();
}

void TAdvertSchedulerModel::SetCellsClick(const QList<TRequestedCellRange> &ASelection)
{
  // Every cell selected is read first: one that holds no play count is refused with its
  // sentence and no cell changes.
  QList<std::pair<int, int>> plays;
  bool readable = true;
  ForEachCell(ASelection, [this, &plays, &readable](int AIndex) {
    int count = 0;
    // After the first failure no more cells are read, so only one refusal is shown; the index
    // splits back into day and hour as index / 24 + 1 and index % 24.
    if (readable && !ReadRequestedCell(AIndex / 24 + 1, AIndex % 24, count))
      readable = false;
    plays.append({AIndex, count});
  });
  if (!readable)
    return;
  // A cell visited twice gets the same count both times, so it still rises by one.
  for (const auto &[index, count] : plays)
    Form.Cells[index] = QString::number(std::min(count + 1, MAX_CELL_PLAYS));
}

void TAdvertSchedulerModel::ClearCellsClick(const QList<TRequestedCellRange> &ASelection)
{
  // Clearing reads nothing and asks nothing.
  ForEachCell(ASelection, [this](int AIndex) { Form.Cells[AIndex].clear(); });
}

QString TAdvertSchedulerModel::CellText(int ADay, int AHour) const { return Form.Cells.at(AdvertCellIndex(ADay, AHour)); }

void TAdvertSchedulerModel::SetCellText(int ADay, int AHour, const QString &AText)
{
  Form.Cells[AdvertCellIndex(ADay, AHour)] = AText;
}

bool TAdvertSchedulerModel::SaveAdvertClick()
{
  const int index = SelectedAdvertIndex();
  if (index < 0)
    return CannotAct(QStringLiteral("There is no advert cart to save a rule for. Set a cart's item type to Advert in "
                                    "the cart editor first."));
  // Works on a copy; Rules changes only through the reload after the save.
  TAdvertRuleDef rule = Rules[index];
  if (!StoreFormToRule(rule))
    return false;
  bool saved = false;
  GuardedCall(QStringLiteral("Could not save advert rules: "), [&] {
    // Returning here leaves saved false and stores nothing.
    if (!ValidateAdvertHourlyCounts(rule))
      return;
    RunDatabaseAction(QStringLiteral("save the advert rule"), [&rule] { SaveAdvertRule(rule); });
    FSaved = true;
    // The station-wide switch is stored with a rule, never on its own, and only once the rule
    // is stored: a refused rule leaves it as it was.
    const bool autoPlace = Form.AutoPlace;
    RunDatabaseAction(QStringLiteral("save the advert placement switch"),
                    [autoPlace] { SetAutoAdvertPlacementEnabled(autoPlace); });
    saved = true;
    // The reload selects the initial cart or the first row again, and Form shows the rule as
    // stored.
    RefreshAdvertList();
    Prompter().ShowMessage(AdvertRuleSavedMessage(rule, autoPlace));
  });
  return saved;
}

void TAdvertSchedulerModel::SavePresetClick()
{
  const int index = SelectedPresetIndex();
  // A name too long for its column is refused at its prompt; a taken one asks to replace.
  QString wanted;
  // The prompt starts from the selected preset's name; the grid is checked before any name
  // comparison.
  if (!TPromptChain(ADVERT_PRESET_CAPTION)
           .Text(QStringLiteral("Preset name"), index >= 0 ? Presets[index].Name : QString(),
                 StationTextField(ADVERT_PRESET_NAME_RULE.Table, ADVERT_PRESET_NAME_RULE.Column,
                                  ADVERT_PRESET_NAME_RULE.Caption),
                 wanted) ||
      !ReadRequestedCells())
    return;
  // The preset of that name, in any letter case, is the one replaced; any other name makes a
  // new preset, so typing a new name never replaces the preset that happens to be selected.
  TAdvertPresetDef preset;
  for (int i = 0; i < Presets.size(); ++i)
    if (SameNameInAnyCase(TrimText(Presets[i].Name), wanted)) {
      preset = Presets[i];
      // A match that differs only in letter case counts as a rename. Example: "Morning" stored and
      // "morning" typed asks to replace it and rename it.
      const bool renamed = preset.Name != wanted;
      // Saving over the selected preset under its exact name does not ask.
      if ((renamed || i != index) &&
          !Prompter().AskYesNo(ADVERT_PRESET_CAPTION,
                               renamed ? QStringLiteral("A preset named \"%1\" already exists. Replace it with this "
                                                        "grid and rename it \"%2\"?")
                                             .arg(preset.Name, wanted)
                                       : QStringLiteral("A preset named \"%1\" already exists. Replace it with "
                                                        "this grid?")
                                             .arg(preset.Name)))
        return;
      break;
    }
  GuardedCall(QStringLiteral("Could not save preset: "), [&] {
    // A matched preset keeps its other fields; with no match, a default TAdvertPresetDef is saved
    // as a new one.
    preset.Name = wanted;
    preset.RequestedGrid = GridToRequestedString();
    preset.BandPlays = TAdvertBandPlays{};
    RunDatabaseAction(QStringLiteral("save the preset"), [&preset] { SaveAdvertPreset(preset); });
    FSaved = true;
    // The reload selects the first preset again, not the one just saved.
    RefreshPresetList();
  });
}

void TAdvertSchedulerModel::LoadPresetClick()
{
  const int index = SelectedPresetIndex();
  // The cast discards CannotAct's result in this void method.
  if (index < 0)
    return (void)CannotAct(NO_PRESETS);
  // Only the form's grid changes; nothing is stored until the rule is saved.
  RequestedStringToGrid(Presets[index].RequestedGrid);
}

void TAdvertSchedulerModel::DeletePresetClick()
{
  const int index = SelectedPresetIndex();
  if (index < 0)
    return (void)CannotAct(NO_PRESETS);
  // A copy, since RefreshPresetList replaces Presets while the lambda still refers to it.
  const TAdvertPresetDef preset = Presets[index];
  if (!Prompter().AskYesNo(QStringLiteral("Delete Preset"), QStringLiteral("Delete \"%1\"?").arg(preset.Name)))
    return;
  GuardedCall(QStringLiteral("Could not delete preset: "), [&] {
    RunDatabaseAction(QStringLiteral("delete the preset"), [&preset] { DeleteAdvertPreset(preset.ID); });
    FSaved = true;
    RefreshPresetList();
  });
}

} // namespace tarvo
