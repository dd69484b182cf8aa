/*
 * Backs the clock editor. It holds the clock list, the items and category goals of the selected
 * clock, a row for each list, and SelectedClockID, which ties the details to one clock.
 * RefreshClocks picks the clock from ClockRow and calls RefreshDetails to load that clock's items
 * and goals; ClocksSelectCell switches clocks the same way. Each add or edit fills a copy through
 * a Prompt method that writes back only when every prompt succeeded, then saves, sets FSaved and
 * reloads. Each delete asks first. Item and goal actions need a selected clock.
 */
#include "uClockManager.h"

#include "uCartRanges.h"
#include "uClockStore.h"
#include "uEditorData.h"
#include "uEditorListRows.h"
#include "uPromptChain.h"
#include "uPrompter.h"
#include "uScheduleItems.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <tuple>
#include <utility>

namespace tarvo {

namespace {

const QString CLOCK_CAPTION = QStringLiteral("Clock");
const QString AUTO_LINKS_CAPTION = QStringLiteral("Clock Auto Links");
const QString ITEM_CAPTION = QStringLiteral("Clock Item");
const QString GOAL_CAPTION = QStringLiteral("Category Goal");
// Shown when an item or goal action finds no selected clock.
const QString NO_CLOCK_CHOSEN = QStringLiteral("Choose a clock in the list first.");

// Offered as the per-hour count when a clock holds fewer than one jingle an hour.
constexpr int DEFAULT_JINGLES_PER_HOUR = 2;

// What the number prompts take. A jingle sits between songs, so an hour holds at most one a
// minute; a repeat guard longer than the day built at a time guards nothing more. A goal's
// weight is its share against the clock's other goals.
const TNumberField JINGLES_PER_HOUR_FIELD{QStringLiteral("The number of jingles per hour"), 0, 60};
const TNumberField JINGLE_SONG_INTERVAL_FIELD{QStringLiteral("The number of songs between jingles"), 1, 100};
const TNumberField JINGLE_REPEAT_FIELD{QStringLiteral("The jingle repeat time in minutes"), 0, 1440};
const TNumberField CART_ID_FIELD{QStringLiteral("The cart ID"), 0, MAX_CART_ID};
const TNumberField DURATION_FIELD{CLOCK_ITEM_DURATION_FIELD, 0, MAX_CLOCK_ITEM_DURATION_SEC};
// A break takes at least one second, while other items accept 0 for an automatic length.
const TNumberField BREAK_DURATION_FIELD{QStringLiteral("The break length in seconds"), 1, MAX_CLOCK_ITEM_DURATION_SEC};
const TNumberField GOAL_WEIGHT_FIELD{QStringLiteral("The weight"), 1, 1000};

const TChoiceField CLOCK_MODE_FIELD{QStringLiteral("The clock mode"), {CLOCK_MODE_SIMPLE, CLOCK_MODE_ADVANCED},
                                    NormalizeClockMode};
const TChoiceField AUTO_LINK_MODE_FIELD{QStringLiteral("The jingle mode"),
                                        {AUTO_LINK_MODE_PER_HOUR, AUTO_LINK_MODE_PER_SONGS}, NormalizeAutoLinkMode};
// The eleven types offered at the item type prompt; the answer is read through NormalizeItemType.
const TChoiceField ITEM_TYPE_FIELD{
    QStringLiteral("The item type"),
    {ITEM_TYPE_CATEGORY, ITEM_TYPE_SONG, ITEM_TYPE_JINGLE, ITEM_TYPE_LINK, ITEM_TYPE_NEWS, ITEM_TYPE_ADVERT,
     ITEM_TYPE_ADVERT_BREAK, ITEM_TYPE_MEDIA, ITEM_TYPE_CART, ITEM_TYPE_MARKER, ITEM_TYPE_BREAK},
    NormalizeItemType};
const TChoiceField MARKER_TYPE_FIELD{QStringLiteral("The marker type"),
                                     {MARKER_TYPE_ABSOLUTE, MARKER_TYPE_SOFT, MARKER_TYPE_RESET}, NormalizeMarkerType};

// Compares exactly, letter case included, so it relies on the type having already been normalised
// by the choice prompt.
bool TypeIsOneOf(const QString &AType, std::initializer_list<QString> AWords)
{
  return std::find(AWords.begin(), AWords.end(), AType) != AWords.end();
}

// Gives a prompt a value to offer when the record's field is empty, e.g. an empty item type offers
// the category type.
QString OrDefault(const QString &AValue, const QString &ADefault) { return AValue.isEmpty() ? ADefault : AValue; }

// The help text listing the cart ranges under a category prompt.
QString CartRangeChoices() { return RunDatabaseAction(QStringLiteral("load the cart ranges"), ListCartRangeChoices); }

} // namespace

void TClockManagerModel::RefreshClocks()
{
  Clocks = LoadEditorList<TClockArray>(QStringLiteral("load the clocks"), GetClocks);
  // With no clocks, ID 0 makes RefreshDetails clear both detail lists.
  if (Clocks.isEmpty()) {
    ClockRow = 0;
    SelectedClockID = 0;
  } else {
    // A row past the end, e.g. row 3 after the last of four clocks was deleted, goes back to the
    // first clock rather than the last. The selected clock follows the row, not the ID it had
    // before.
    if (ListRowIndex(ClockRow, Clocks.size()) < 0)
      ClockRow = 0;
    SelectedClockID = Clocks[ClockRow].ID;
  }
  RefreshDetails();
}

void TClockManagerModel::RefreshDetails()
{
  if (SelectedClockID < 1) {
    Items.clear();
    Goals.clear();
  } else {
    // Copied so the lambda holds a plain value. Items and goals come from one database action and
    // are assigned together through std::tie.
    const int clockID = SelectedClockID;
    std::tie(Items, Goals) = RunDatabaseAction(QStringLiteral("load the clock's items and goals"), [clockID] {
      std::pair<TClockItemArray, TClockGoalArray> details;
      GetClockItems(clockID, details.first);
      GetClockGoals(clockID, details.second);
      return details;
    });
  }
  // Runs in both branches, so after a clock change the item and goal rows are kept within the new
  // lists.
  ItemRow = KeepListRow(ItemRow, Items.size());
  GoalRow = KeepListRow(GoalRow, Goals.size());
}

int TClockManagerModel::SelectedClockIndex() const { return ListRowIndex(ClockRow, Clocks.size()); }
int TClockManagerModel::SelectedItemIndex() const { return ListRowIndex(ItemRow, Items.size()); }
int TClockManagerModel::SelectedGoalIndex() const { return ListRowIndex(GoalRow, Goals.size()); }

void TClockManagerModel::ClocksSelectCell(int ARow)
{
  // Stored even for a row outside the list; in that case SelectedClockID and the details stay
  // those of the clock shown before.
  ClockRow = ARow;
  const int index = ListRowIndex(ARow, Clocks.size());
  if (index < 0)
    return;
  SelectedClockID = Clocks[index].ID;
  RefreshDetails();
}

bool TClockManagerModel::PromptForClock(TClockDef &AClock)
{
  TClockDef clock = AClock;
  TPromptChain ask(CLOCK_CAPTION);
  if (!ask.Text(QStringLiteral("Name"), clock.Name, RecordNameField(CLOCK_NAME_RULE, clock.ID), clock.Name) ||
      !ask.Choice(QStringLiteral("Mode (`simple` or `advanced`)"), OrDefault(clock.Mode, CLOCK_MODE_SIMPLE),
                  CLOCK_MODE_FIELD, clock.Mode) ||
      !ask.Text(QStringLiteral("Description"), clock.Description,
                StationTextField(QStringLiteral("clocks"), QStringLiteral("description"),
                                 QStringLiteral("A clock description")),
                clock.Description))
    return false;

  ask.SetCaption(AUTO_LINKS_CAPTION);
  // The switch's answer is taken as given, and it alone decides whether the jingle prompts follow.
  ask.Switch(QStringLiteral("Automatically insert jingles?"), clock.AutoLinksEnabled, clock.AutoLinksEnabled);
  // Switched off, the other jingle settings keep their values for a later switch on.
  if (!clock.AutoLinksEnabled) {
    AClock = clock;
    return true;
  }

  // The answer is read as the store reads it before the next prompt is chosen, so the questions
  // asked always match the mode stored.
  if (!ask.Choice(QStringLiteral("Mode (`per_hour` or `per_songs`)"),
                  OrDefault(clock.AutoLinkMode, AUTO_LINK_MODE_PER_HOUR), AUTO_LINK_MODE_FIELD, clock.AutoLinkMode))
    return false;
  // An exact comparison is enough here because the choice prompt stored the mode in its normalised
  // form.
  const bool perSongs = clock.AutoLinkMode == AUTO_LINK_MODE_PER_SONGS;
  if (perSongs) {
    // An interval below 1 is offered as DEFAULT_AUTO_LINK_SONG_INTERVAL.
    const int prefill = clock.AutoLinkSongInterval < 1 ? DEFAULT_AUTO_LINK_SONG_INTERVAL : clock.AutoLinkSongInterval;
    if (!ask.Number(QStringLiteral("Insert one jingle after how many songs?"), prefill, JINGLE_SONG_INTERVAL_FIELD,
                    clock.AutoLinkSongInterval))
      return false;
    // In per-songs mode the per-hour count is stored as 0.
    clock.AutoLinkCount = 0;
  } else {
    const int prefill = clock.AutoLinkCount < 1 ? DEFAULT_JINGLES_PER_HOUR : clock.AutoLinkCount;
    if (!ask.Number(QStringLiteral("Jingles to insert per hour"), prefill, JINGLES_PER_HOUR_FIELD, clock.AutoLinkCount))
      return false;
    // A per-hour clock also keeps its song interval, raised to the default when it is below 1.
    if (clock.AutoLinkSongInterval < 1)
      clock.AutoLinkSongInterval = DEFAULT_AUTO_LINK_SONG_INTERVAL;
  }

  const int repeatPrefill =
      clock.AutoLinkRepeatMinutes < 0 ? DEFAULT_AUTO_LINK_REPEAT_MINUTES : clock.AutoLinkRepeatMinutes;
  // Only a negative repeat time is replaced by the default; 0 is kept and offered as it is. The
  // category prompt after it loads the range list from the database each time it is built.
  if (!ask.Number(QStringLiteral("Do not automatically reuse the same jingle within how many minutes?"), repeatPrefill,
                  JINGLE_REPEAT_FIELD, clock.AutoLinkRepeatMinutes) ||
      !ask.Text(QStringLiteral("Jingle category / range hint (blank = any jingle)") + PROMPT_HELP_BREAK +
                    CartRangeChoices(),
                clock.AutoLinkCategory,
                StationTextField(QStringLiteral("clocks"), QStringLiteral("auto_link_category"),
                                 QStringLiteral("A jingle category")),
                clock.AutoLinkCategory))
    return false;
  AClock = clock;
  return true;
}

bool TClockManagerModel::PromptForItem(TClockItemDef &AItem)
{
  // Returns false without a message; the callers refuse earlier with their own sentence.
  if (SelectedClockID < 1)
    return false;
  TClockItemDef item = AItem;
  // Ties the item to the clock selected now, whatever clock it held before.
  item.ClockID = SelectedClockID;
  // Example: with 4 items, a new item takes positions 1 to 5 and an edited one 1 to 4. std::max
  // keeps the upper bound at least 1.
  const int nextPosition = static_cast<int>(Items.size()) + 1;
  // Positions run from 1 without gaps: a new item goes at most after the last one, an item
  // edited at most to the last place.
  const TNumberField positionField{QStringLiteral("The position"), 1,
                                   item.ID < 1 ? nextPosition : std::max(1, nextPosition - 1)};
  TPromptChain ask(ITEM_CAPTION);

  // The type is read as the store will read it ("advert break" is an advert break) before it
  // chooses the prompts that follow.
  if (!ask.Number(QStringLiteral("Position"), item.Position < 1 ? nextPosition : item.Position, positionField,
                  item.Position) ||
      !ask.Choice(QStringLiteral("Type (`category`, `song`, `jingle`, `link`, `news`, `advert`, `advert_break`, "
                                 "`media`, `cart`, `marker`, `break`)"),
                  OrDefault(item.ItemType, ITEM_TYPE_CATEGORY), ITEM_TYPE_FIELD, item.ItemType))
    return false;
  // Read after the choice prompt, so it holds the normalised type that chooses every later prompt.
  const QString type = item.ItemType;

  // Only a marker keeps a marker type; any other type clears it, including the absolute type that
  // AddItem preset.
  if (type != ITEM_TYPE_MARKER)
    item.MarkerType.clear();
  else if (!ask.Choice(QStringLiteral("Marker type (`absolute`, `soft`, `reset`)"),
                       OrDefault(item.MarkerType, MARKER_TYPE_ABSOLUTE), MARKER_TYPE_FIELD, item.MarkerType))
    return false;

  // Eight types take a category or range hint; cart, marker and break items have theirs cleared.
  if (!TypeIsOneOf(type, {ITEM_TYPE_CATEGORY, ITEM_TYPE_SONG, ITEM_TYPE_JINGLE, ITEM_TYPE_LINK, ITEM_TYPE_NEWS,
                          ITEM_TYPE_ADVERT, ITEM_TYPE_MEDIA, ITEM_TYPE_ADVERT_BREAK}))
    item.Category.clear();
  else if (!ask.Text(QStringLiteral("Category / range hint (optional)") + PROMPT_HELP_BREAK + CartRangeChoices(),
                     item.Category,
                     StationTextField(QStringLiteral("clock_items"), QStringLiteral("category"),
                                      QStringLiteral("An item's category")),
                     item.Category))
    return false;

  // Seven types take a cart. Category, advert-break, marker and break items get cart 0, and a
  // negative stored cart is offered as 0.
  if (!TypeIsOneOf(type, {ITEM_TYPE_CART, ITEM_TYPE_SONG, ITEM_TYPE_JINGLE, ITEM_TYPE_LINK, ITEM_TYPE_NEWS,
                          ITEM_TYPE_ADVERT, ITEM_TYPE_MEDIA}))
    item.CartID = 0;
  else if (!ask.Number(QStringLiteral("Cart ID (0 = choose from the matching range/category automatically)"),
                       std::max(0, item.CartID), CART_ID_FIELD, item.CartID))
    return false;

  QString target;
  // The target prompt has no field of its own; its answer is checked below, once both prompts are
  // done.
  if (!ask.Text(QStringLiteral("Label / title (optional)"), item.Title,
                StationTextField(QStringLiteral("clock_items"), QStringLiteral("title"), QStringLiteral("An item's title")),
                item.Title) ||
      !ask.Text(QStringLiteral("Target time within hour (`hh:mm:ss`, blank = floating)"),
                ScheduleTimeToText(item.TargetTimeSec), target))
    return false;
  // Blank is floating; any other answer must read as a time inside the hour, never turn
  // into a floating item without a word.
  item.TargetTimeSec = ParseClockTimeText(target);
  // The refusal's result is returned, and AItem is left as it was because it is assigned only at
  // the end.
  if (!target.isEmpty() && (item.TargetTimeSec < 0 || item.TargetTimeSec > MAX_CLOCK_ITEM_TARGET_SEC))
    return RefuseEntry(CLOCK_ITEM_TARGET_MESSAGE);

  const bool advertBreak = type == ITEM_TYPE_ADVERT_BREAK;
  const bool plainBreak = type == ITEM_TYPE_BREAK;
  const QString durationPrompt = advertBreak  ? QStringLiteral("Advert break duration in seconds")
                                 : plainBreak ? QStringLiteral("Break duration in seconds")
                                              : QStringLiteral("Fixed duration override in seconds (0 = auto)");
  // A break is never planned at 0 seconds (the store would give it DEFAULT_BREAK_DURATION_SEC):
  // the prompt offers that length and takes none shorter than a second.
  const bool anyBreak = advertBreak || plainBreak;
  // Example: an advert break stored with 0 seconds is offered DEFAULT_BREAK_DURATION_SEC, and a
  // song stored with -5 is offered 0.
  const int durationPrefill =
      anyBreak ? (item.DurationSec < 1 ? DEFAULT_BREAK_DURATION_SEC : item.DurationSec) : std::max(0, item.DurationSec);
  if (!ask.Number(durationPrompt, durationPrefill, anyBreak ? BREAK_DURATION_FIELD : DURATION_FIELD,
                  item.DurationSec))
    return false;
  // The switch's answer is stored as given and never ends the chain.
  ask.Switch(QStringLiteral("Can drop if the block overruns?"), item.CanDrop, item.CanDrop);
  AItem = item;
  return true;
}

bool TClockManagerModel::PromptForGoal(TClockGoal &AGoal)
{
  if (SelectedClockID < 1)
    return false;
  TClockGoal goal = AGoal;
  // As with an item, the goal is tied to the selected clock before its category is checked.
  goal.ClockID = SelectedClockID;
  TPromptChain ask(GOAL_CAPTION);
  // The check receives the clock and the goal's own ID, both read from the copy at the moment it
  // runs.
  const TTextField categoryField =
      RecordNameField(CLOCK_GOAL_CATEGORY_RULE, [&goal](const QString &ACategory) {
        CheckClockGoalCategory(ACategory, goal.ClockID, goal.ID);
      });
  // A weight below 1 is offered as 1. Cancel at either prompt leaves AGoal unchanged.
  if (!ask.Text(QStringLiteral("Category"), goal.Category, categoryField, goal.Category) ||
      !ask.Number(QStringLiteral("Weight"), std::max(1, goal.Weight), GOAL_WEIGHT_FIELD, goal.Weight))
    return false;
  AGoal = goal;
  return true;
}

void TClockManagerModel::AddClock()
{
  TClockDef clock;
  // A new clock starts in simple mode with jingles off, per-hour mode with no count, and the
  // default interval and repeat guard, so the jingle prompts have values to offer once switched
  // on.
  clock.Mode = CLOCK_MODE_SIMPLE;
  clock.AutoLinksEnabled = false;
  clock.AutoLinkMode = AUTO_LINK_MODE_PER_HOUR;
  clock.AutoLinkCount = 0;
  clock.AutoLinkSongInterval = DEFAULT_AUTO_LINK_SONG_INTERVAL;
  clock.AutoLinkRepeatMinutes = DEFAULT_AUTO_LINK_REPEAT_MINUTES;
  if (!PromptForClock(clock))
    return;
  // A save that throws skips FSaved and the reload; the same holds for every save and delete
  // below.
  RunDatabaseAction(QStringLiteral("save the clock"), [&clock] { SaveClock(clock); });
  FSaved = true;
  RefreshClocks();
}

void TClockManagerModel::EditClock()
{
  const int index = SelectedClockIndex();
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There is no clock to edit."));
  TClockDef clock = Clocks[index];
  if (!PromptForClock(clock))
    return;
  // Only the confirmed copy is saved; after Cancel nothing is written and the list stays as
  // loaded.
  RunDatabaseAction(QStringLiteral("save the clock"), [&clock] { SaveClock(clock); });
  FSaved = true;
  RefreshClocks();
}

void TClockManagerModel::DeleteClockClick()
{
  const int index = SelectedClockIndex();
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There is no clock to delete."));
  const TClockDef clock = Clocks[index];
  if (!Prompter().AskYesNo(QStringLiteral("Delete Clock"), QStringLiteral("Delete \"%1\"?").arg(clock.Name)))
    return;
  RunDatabaseAction(QStringLiteral("delete the clock"), [&clock] { DeleteClock(clock.ID); });
  FSaved = true;
  RefreshClocks();
}

void TClockManagerModel::AddItem()
{
  if (SelectedClockID < 1)
    return (void)CannotAct(NO_CLOCK_CHOSEN);
  TClockItemDef item;
  item.ClockID = SelectedClockID;
  // Offered at the end of the list; the position field accepts 1 to the item count plus 1.
  item.Position = static_cast<int>(Items.size()) + 1;
  item.ItemType = ITEM_TYPE_CATEGORY;
  item.MarkerType = MARKER_TYPE_ABSOLUTE;
  item.TargetTimeSec = -1;
  item.CanDrop = true;
  if (!PromptForItem(item))
    return;
  RunDatabaseAction(QStringLiteral("save the clock item"), [&item] { SaveClockItem(item); });
  FSaved = true;
  RefreshDetails();
}

void TClockManagerModel::EditItem()
{
  const int index = SelectedItemIndex();
  // The sentence distinguishes a missing clock from a clock that has no items.
  if (index < 0)
    return (void)CannotAct(SelectedClockID < 1 ? NO_CLOCK_CHOSEN : QStringLiteral("This clock has no items to edit. Add one with \"Add Item\"."));
  TClockItemDef item = Items[index];
  if (!PromptForItem(item))
    return;
  RunDatabaseAction(QStringLiteral("save the clock item"), [&item] { SaveClockItem(item); });
  FSaved = true;
  RefreshDetails();
}

void TClockManagerModel::DeleteItemClick()
{
  const int index = SelectedItemIndex();
  if (index < 0)
    return (void)CannotAct(SelectedClockID < 1 ? NO_CLOCK_CHOSEN : QStringLiteral("This clock has no items to delete."));
  if (!Prompter().AskYesNo(QStringLiteral("Delete Item"), QStringLiteral("Delete this clock item?")))
    return;
  // The ID is read out before the database action, which captures it by value.
  const int itemID = Items[index].ID;
  RunDatabaseAction(QStringLiteral("delete the clock item"), [itemID] { DeleteClockItem(itemID); });
  FSaved = true;
  RefreshDetails();
}

void TClockManagerModel::AddGoal()
{
  if (SelectedClockID < 1)
    return (void)CannotAct(NO_CLOCK_CHOSEN);
  TClockGoal goal;
  goal.ClockID = SelectedClockID;
  goal.Weight = 1;
  if (!PromptForGoal(goal))
    return;
  RunDatabaseAction(QStringLiteral("save the category goal"), [&goal] { SaveClockGoal(goal); });
  FSaved = true;
  RefreshDetails();
}

void TClockManagerModel::EditGoal()
{
  const int index = SelectedGoalIndex();
  if (index < 0)
    return (void)CannotAct(SelectedClockID < 1 ? NO_CLOCK_CHOSEN : QStringLiteral("This clock has no category goals to edit. Add one with \"Add Goal\"."));
  TClockGoal goal = Goals[index];
  if (!PromptForGoal(goal))
    return;
  RunDatabaseAction(QStringLiteral("save the category goal"), [&goal] { SaveClockGoal(goal); });
  FSaved = true;
  RefreshDetails();
}

void TClockManagerModel::DeleteGoalClick()
{
  const int index = SelectedGoalIndex();
  if (index < 0)
    return (void)CannotAct(SelectedClockID < 1 ? NO_CLOCK_CHOSEN : QStringLiteral("This clock has no category goals to delete."));
  const TClockGoal goal = Goals[index];
  if (!Prompter().AskYesNo(QStringLiteral("Delete Goal"), QStringLiteral("Delete the \"%1\" goal?").arg(goal.Category)))
    return;
  RunDatabaseAction(QStringLiteral("delete the category goal"), [&goal] { DeleteClockGoal(goal.ID); });
  FSaved = true;
  RefreshDetails();
}

QStringList TClockManagerModel::ClockRowTexts(const TClockDef &AClock)
{
  // The cells are the name, the mode caption, the jingle settings in words and the description.
  return {AClock.Name, ClockModeCaption(AClock.Mode), DescribeClockAutoLinks(AClock), AClock.Description};
}

QStringList TClockManagerModel::ItemRowTexts(const TClockItemDef &AItem)
{
  // The duration cell is blank for 0 or less, meaning an automatic length, and otherwise reads
  // e.g. "30s". The type is shown as stored.
  return {QString::number(AItem.Position), AItem.ItemType, ScheduleTimeToText(AItem.TargetTimeSec),
          AItem.DurationSec < 1 ? QString() : QString::number(AItem.DurationSec) + QLatin1Char('s'),
          DescribeClockItem(AItem)};
}

QStringList TClockManagerModel::GoalRowTexts(const TClockGoal &AGoal)
{
  return {AGoal.Category, QString::number(AGoal.Weight)};
}

} // namespace tarvo
