#pragma once
// Editing the day log from the console's grid: the item prompts, Add, Edit, Delete, the voice
// track of a row and dropping a cart or a loose library file onto a row.
//
// Every change goes through the scheduling engine's row operations (SaveScheduleItem,
// DeleteScheduleItem); a saved row's hour is laid out again in the same transaction, from the
// row on air when live mode plays that hour, so no two rows ever overlap and the rows due at a
// fixed time keep it. Afterwards the shown day is reloaded and the live engine runs once.
// A failing step ends the action with one message through the prompter: the action's prefix
// ("Could not add schedule item: ", ...) and the error's text. The steps before those (loading
// the base row for Add, turning a drag into a cart number) are not caught here and reach the
// window's own error report.

#include "uScheduleGrid.h"
#include "uScheduleItems.h"

#include <QString>
#include <functional>

namespace tarvo {

struct TScheduleEditorServices {
  // The live engine run once (UpdateNowNextFromDB).
  std::function<void()> UpdateNowNextFromDB;
  // The voice-track editor for the row AItemID (the row that follows the voice track); true
  // when it saved. Without one the action does nothing.
  std::function<bool(int AItemID)> ExecuteVoiceTrackDialog;
  // A cart or a loose media file is being dragged from the cart wall or the library.
  std::function<bool()> DragActive;
  // The dragged item as a cart number (a loose file becomes a new cart); 0 when none.
  std::function<int()> ResolveDraggedCart;
  // The row on air in live mode, when it really started and how it plays; false when none.
  std::function<bool(TRowOnAir &AOnAir)> RowOnAir = {};
};

inline const QString SCHEDULE_ITEM_CAPTION = QStringLiteral("Schedule Item");
inline const QString FILL_HOUR_CAPTION = QStringLiteral("Fill the Hour");
// With the time left open ("mm:ss") and when the row after it is due ("hh:mm:ss").
inline const QString FILL_HOUR_QUESTION =
    QStringLiteral("The hour on air now ends %1 short of %2. Fill it from the hour's clock now?\n\nIf not, the time "
                   "still open is filled from the clock shortly before it airs.");

class TScheduleEditor {
public:
  // AGrid outlives this object.
  TScheduleEditor(TScheduleGridModel &AGrid, TScheduleEditorServices AServices);

  // The chain of single-field prompts. True when every prompt was confirmed; on Cancel, and on
  // an answer its field does not take (refused with the field's sentence), false with AItem
  // partly changed (the caller then saves nothing). Throws ETarvoError for a cart that does
  // not exist.
  bool PromptForScheduleItem(TScheduleItemDef &AItem, const TDateTime &ADefaultStart);

  void AddScheduleItemClick();
  void EditScheduleItemClick();
  // After the row is deleted, when the hour on air now leaves time open before a row due at
  // its time (the news at :00, or the top of the next hour), says how much and offers to fill
  // it from the hour's clock at once (else live mode fills what is still open shortly before
  // it airs).
  void DeleteScheduleItemClick();
  void VoiceTrackSelectedClick();
  bool VoiceTrackAvailable() const { return bool(FServices.ExecuteVoiceTrackDialog); }

  // A drag over the grid may be dropped.
  bool ScheduleGridDragOver() const;
  // A drop on grid row ARow: fills a placeholder hour, or replaces the row's item in place
  // after a question.
  void ScheduleGridDragDrop(int ARow);

private:
  // Runs AWork; an exception is shown after APrefix.
  void Reported(const QString &APrefix, const std::function<void()> &AWork);
  // Stores the row; its hour is laid out again around it (SaveScheduleItem).
  void SaveRow(TScheduleItemDef &AItem);
  // The shown day again, then the live engine.
  void AfterChange();
  void OfferToFillTheHourOnAir();

  TScheduleGridModel &FGrid;
  TScheduleEditorServices FServices;
};

} // namespace tarvo
