#include "uScheduleEditing.h"

#include "uDatabaseAction.h"
#include "uErrors.h"
#include "uLogger.h"
#include "uCartRanges.h"
#include "uClockTypes.h"
#include "uPromptChain.h"
#include "uPrompter.h"
#include "uScheduleReflow.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <QLocale>
#include <algorithm>

namespace tarvo {

namespace {

const QString DEFAULT_NON_CART_TYPE = QStringLiteral("break");

// What the prompts take. A row without a cart is planned like a clock's break: at least a
// second, at most its hour.
const TTimeOfDayField START_TIME_FIELD{QStringLiteral("The start time")};
const TNumberField CART_NUMBER_FIELD{QStringLiteral("The cart number"), 0, MAX_CART_ID};
const TNumberField DURATION_FIELD{QStringLiteral("The duration in seconds"), 1, MAX_CLOCK_ITEM_DURATION_SEC};
const TChoiceField ITEM_TYPE_FIELD{QStringLiteral("The item type"),
                                   {ITEM_TYPE_BREAK, ITEM_TYPE_ADVERT_BREAK, ITEM_TYPE_MARKER}, NormalizeItemType};
const TChoiceField MARKER_TYPE_FIELD{QStringLiteral("The marker type"),
                                     {MARKER_TYPE_ABSOLUTE, MARKER_TYPE_SOFT, MARKER_TYPE_RESET}, NormalizeMarkerType};

// A row that is new: nothing set, floating, at normal speed.
TScheduleItemDef NewScheduleItem()
{
  TScheduleItemDef item;
  InitScheduleItemDef(item);
  item.TargetTimeSec = -1;
  item.PlaybackRate = 1.0;
  return item;
}

ETarvoError CartNotFound(int ACartID) { return ETarvoError(QStringLiteral("Cart %1 was not found.").arg(ACartID)); }

} // namespace

TScheduleEditor::TScheduleEditor(TScheduleGridModel &AGrid, TScheduleEditorServices AServices)
    : FGrid(AGrid), FServices(std::move(AServices))
{
}

void TScheduleEditor::Reported(const QString &APrefix, const std::function<void()> &AWork)
{
  try {
    AWork();
  } catch (const std::exception &E) {
    Prompter().ShowError(FailureMessageForUser(APrefix, E));
  }
}

void TScheduleEditor::SaveRow(TScheduleItemDef &AItem)
{
  // The hour is laid out again with the row, from the row on air when the row is in its hour.
  TRowOnAir onAir;
  if (FServices.RowOnAir && !FServices.RowOnAir(onAir))
    onAir = TRowOnAir();
  RunDatabaseAction(QStringLiteral("save the row"), [&AItem, onAir] { SaveScheduleItem(AItem, onAir); });
}

void TScheduleEditor::AfterChange()
{
  FGrid.RefreshScheduleForDate(FGrid.VisibleScheduleDate().IsZero() ? Today() : FGrid.VisibleScheduleDate());
  if (FServices.UpdateNowNextFromDB)
    FServices.UpdateNowNextFromDB();
}

bool TScheduleEditor::PromptForScheduleItem(TScheduleItemDef &AItem, const TDateTime &ADefaultStart)
{
  // The item always lands on the day the grid shows.
  TDateTime dateOnly = FGrid.VisibleScheduleDate();
  if (dateOnly.IsZero())
    dateOnly = ADefaultStart.DateOnly();
  if (dateOnly.IsZero())
    dateOnly = Today();
  if (AItem.StartTime.IsZero())
    AItem.StartTime = dateOnly.AddMSecs(ADefaultStart.MSecsOfDay());

  const TPromptChain ask(SCHEDULE_ITEM_CAPTION);
  const QString day = QLocale::c().toString(dateOnly.Date(), QStringLiteral("dddd dd MMM yyyy"));
  int seconds = 0;
  if (!ask.Time(QStringLiteral("Start time for %1 (hh:mm:ss)").arg(day), int(AItem.StartTime.MSecsOfDay() / 1000),
                START_TIME_FIELD, seconds))
    return false;
  AItem.StartTime = dateOnly.AddSecs(seconds);

  if (!ask.Number(QStringLiteral("Cart number (0 = non-cart item)"), std::max(0, AItem.CartID), CART_NUMBER_FIELD,
                  AItem.CartID))
    return false;

  QString answer;
  if (AItem.CartID >= 1) {
    if (!RunDatabaseAction(QStringLiteral("read the cart"),
                         [&AItem] { return ApplyCartDefaultsToScheduleItem(AItem, AItem.CartID); }))
      throw CartNotFound(AItem.CartID);
    if (!ask.Text(QStringLiteral("Notes (optional)"), AItem.Notes, ScheduleItemTextField(QStringLiteral("notes")),
                  answer))
      return false;
    AItem.Notes = answer;
    return true;
  }

  // A row without a cart: a break, an advert break or a marker. A cart type left over from
  // the row's past is not offered.
  QString presetType = TrimText(AItem.ItemType);
  for (const QString &cartType : {ITEM_TYPE_SONG, ITEM_TYPE_LINK, ITEM_TYPE_NEWS, ITEM_TYPE_ADVERT, ITEM_TYPE_MEDIA})
    if (SameTextAscii(presetType, cartType))
      presetType.clear();
  if (presetType.isEmpty())
    presetType = DEFAULT_NON_CART_TYPE;
  if (!ask.Choice(QStringLiteral("Item type (break, advert_break, marker)"), presetType, ITEM_TYPE_FIELD,
                  AItem.ItemType) ||
      !ask.Text(QStringLiteral("Title / label"), AItem.Title, ScheduleItemTextField(QStringLiteral("title")),
                AItem.Title))
    return false;

  if (AItem.ItemType != ITEM_TYPE_MARKER) {
    AItem.MarkerType.clear();
    if (!ask.Number(QStringLiteral("Duration in seconds"),
                    AItem.DurationSec < 1 ? DEFAULT_BREAK_DURATION_SEC : AItem.DurationSec, DURATION_FIELD,
                    AItem.DurationSec))
      return false;
    AItem.SourceDurationSec = AItem.DurationSec;
  } else {
    const QString presetMarker = TrimText(AItem.MarkerType);
    if (!ask.Choice(QStringLiteral("Marker type (absolute, soft, reset)"),
                    presetMarker.isEmpty() ? MARKER_TYPE_ABSOLUTE : presetMarker, MARKER_TYPE_FIELD, AItem.MarkerType))
      return false;
    AItem.DurationSec = 0;
    AItem.SourceDurationSec = 0;
  }
  if (!ask.Text(QStringLiteral("Notes (optional)"), AItem.Notes, ScheduleItemTextField(QStringLiteral("notes")),
                answer))
    return false;
  AItem.Notes = answer;
  AItem.Artist.clear();
  AItem.Category.clear();
  AItem.PlaybackRate = 1.0;
  return true;
}

void TScheduleEditor::AddScheduleItemClick()
{
  TScheduleItemDef item = NewScheduleItem();
  item.ItemType = DEFAULT_NON_CART_TYPE;
  item.StartTime = FGrid.SelectedScheduleStartTime();
  // A new row belongs to the show and clock of the row it is added at.
  TScheduleItemDef base;
  const int baseID = FGrid.SelectedScheduleItemID();
  if (baseID > 0 &&
      RunDatabaseAction(QStringLiteral("read the row"), [baseID, &base] { return TryGetScheduleItem(baseID, base); })) {
    item.ShowID = base.ShowID;
    item.ShowName = base.ShowName;
    item.ClockID = base.ClockID;
    item.ClockName = base.ClockName;
  }
  Reported(QStringLiteral("Could not add schedule item: "), [&] {
    if (!PromptForScheduleItem(item, item.StartTime))
      return;
    SaveRow(item);
    AfterChange();
  });
}

void TScheduleEditor::EditScheduleItemClick()
{
  const int itemID = FGrid.SelectedScheduleItemID();
  if (itemID <= 0) {
    Prompter().ShowMessage(QStringLiteral("Select a scheduled row to edit."));
    return;
  }
  Reported(QStringLiteral("Could not update schedule item: "), [&] {
    TScheduleItemDef item;
    if (!RunDatabaseAction(QStringLiteral("read the row"), [itemID, &item] { return TryGetScheduleItem(itemID, item); }))
      throw ETarvoError(QStringLiteral("That schedule row could not be loaded."));
    if (!PromptForScheduleItem(item, item.StartTime))
      return;
    SaveRow(item);
    AfterChange();
  });
}

void TScheduleEditor::DeleteScheduleItemClick()
{
  const int itemID = FGrid.SelectedScheduleItemID();
  if (itemID <= 0) {
    Prompter().ShowMessage(QStringLiteral("Select a scheduled row to delete."));
    return;
  }
  QString text = ScheduleRowName(FGrid.Cell(TScheduleGridModel::ITEM_COL, FGrid.SelectedRow()));
  if (text.isEmpty())
    text = QStringLiteral("this schedule row");
  if (!Prompter().AskYesNo(QStringLiteral("Delete Schedule Item"),
                           QStringLiteral("Delete \"%1\" from the log?").arg(text)))
    return;
  bool deleted = false;
  Reported(QStringLiteral("Could not delete schedule item: "), [&] {
    RunDatabaseAction(QStringLiteral("delete the row"), [itemID] { DeleteScheduleItem(itemID); });
    deleted = true;
    AfterChange();
  });
  if (deleted)
    OfferToFillTheHourOnAir();
}

void TScheduleEditor::OfferToFillTheHourOnAir()
{
  TRowOnAir onAir;
  if (!FServices.RowOnAir || !FServices.RowOnAir(onAir))
    return;
  THourShortfall open;
  try {
    open = RunDatabaseAction(QStringLiteral("measure the hour on air"), [onAir] {
      return ScheduleHourShortfall(onAir.ItemID, onAir.StartTime, &onAir);
    });
  } catch (const std::exception &E) {
    // Nothing to offer: live mode still fills what is open before it airs.
    LogException(QStringLiteral("schedule"), QStringLiteral("Could not measure the hour on air"), &E);
    return;
  }
  if (open.Seconds <= 0)
    return;
  if (!Prompter().AskYesNo(FILL_HOUR_CAPTION,
                           FILL_HOUR_QUESTION.arg(SecToMMSS(open.Seconds), open.ShortOf.ToISOText().mid(11))))
    return;
  Reported(QStringLiteral("Could not fill the hour: "), [&] {
    RunDatabaseAction(QStringLiteral("fill the hour"),
                    [onAir] { RefillScheduleHourFromItem(onAir.ItemID, onAir.StartTime, &onAir); });
    AfterChange();
  });
}

void TScheduleEditor::VoiceTrackSelectedClick()
{
  const int itemID = FGrid.SelectedScheduleItemID();
  if (itemID <= 0) {
    Prompter().ShowMessage(QStringLiteral("Select the item you want to play at the end of the voice track."));
    return;
  }
  if (!FServices.ExecuteVoiceTrackDialog)
    return;
  Reported(QStringLiteral("Voice tracking could not be opened: "), [&] {
    if (FServices.ExecuteVoiceTrackDialog(itemID))
      AfterChange();
  });
}

bool TScheduleEditor::ScheduleGridDragOver() const { return FServices.DragActive && FServices.DragActive(); }

void TScheduleEditor::ScheduleGridDragDrop(int ARow)
{
  if (!FGrid.IsDataRow(ARow) || !FServices.ResolveDraggedCart)
    return;
  const int cartID = FServices.ResolveDraggedCart();
  if (cartID < 1)
    return;

  TScheduleItemDef item = NewScheduleItem();
  const int itemID = FGrid.RowItemID(ARow);
  if (itemID <= 0) {
    // A placeholder hour of an empty day: a new row at that hour, no question asked.
    TDateTime day = FGrid.VisibleScheduleDate();
    if (day.IsZero())
      day = Today();
    const TDateTime hour = FGrid.RowStartTime(ARow);
    item.ItemType.clear();
    item.StartTime = hour.IsZero() ? day : hour;
  } else {
    // The row keeps its place, show, clock, notes and voice track; only the cart changes.
    if (!RunDatabaseAction(QStringLiteral("read the row"), [itemID, &item] { return TryGetScheduleItem(itemID, item); }))
      return;
    // The row under the pointer is replaced, which need not be the selected one: the
    // question names it as the grid shows it.
    QString title = TrimText(item.Title);
    if (title.isEmpty())
      title = ScheduleRowName(FGrid.Cell(TScheduleGridModel::ITEM_COL, ARow));
    const QString time = TrimText(FGrid.Cell(TScheduleGridModel::TIME_COL, ARow));
    const QString question =
        title.isEmpty() ? QStringLiteral("Replace the row at %1 with cart %2?").arg(time).arg(cartID)
                        : QStringLiteral("Replace the row at %1, \"%2\", with cart %3?").arg(time, title).arg(cartID);
    if (!Prompter().AskYesNo(QStringLiteral("Replace Schedule Item"), question))
      return;
    // Read again: while the question was open the live engine may have re-timed the row, or
    // another console changed or deleted it. Only the cart changes, on the row as it is now.
    if (!RunDatabaseAction(QStringLiteral("read the row"), [itemID, &item] { return TryGetScheduleItem(itemID, item); }))
      return;
  }
  Reported(QStringLiteral("Could not update schedule from the cart wall: "), [&] {
    if (!RunDatabaseAction(QStringLiteral("read the cart"),
                         [&item, cartID] { return ApplyCartDefaultsToScheduleItem(item, cartID); }))
      throw CartNotFound(cartID);
    SaveRow(item);
    AfterChange();
  });
}

} // namespace tarvo
