/*
 * Holds the loaded cart ranges and the current row, and runs the add, edit and delete actions. Add
 * and edit fill a copy of a range through PromptForRange and pass it to SaveAndRefresh, which
 * saves, sets FSaved and reloads. Delete first counts what the range holds, then asks. No store
 * exception is caught in this file, so a failed save or delete skips FSaved and the reload.
 */
#include "uCartRangeManager.h"

#include "uEditorData.h"
#include "uEditorListRows.h"
#include "uPromptChain.h"
#include "uPrompter.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

namespace tarvo {

namespace {

const TNumberField START_FIELD{QStringLiteral("The start cart ID"), 1, MAX_CART_ID};
const TChoiceField ITEM_TYPE_FIELD{QStringLiteral("The default item type"),
                                   {ITEM_TYPE_SONG, ITEM_TYPE_JINGLE, ITEM_TYPE_LINK, ITEM_TYPE_ADVERT, ITEM_TYPE_NEWS,
                                    ITEM_TYPE_MEDIA},
                                   NormalizeMediaItemType};

} // namespace

// Compares without regard to ASCII letter case, so a type written in capitals still gets its
// caption. The song type is not in the table and falls through to "Song" along with every unknown
// type.
QString ItemTypeCaptionLocal(const QString &AType)
{
  static const QList<std::pair<QString, QString>> CAPTIONS = {
      {ITEM_TYPE_LINK, QStringLiteral("Voice Link")}, {ITEM_TYPE_JINGLE, QStringLiteral("Jingle")},
      {ITEM_TYPE_NEWS, QStringLiteral("News")},       {ITEM_TYPE_ADVERT, QStringLiteral("Advert")},
      {ITEM_TYPE_MEDIA, QStringLiteral("Media")},
  };
  for (const auto &[type, caption] : CAPTIONS)
    if (SameTextAscii(AType, type))
      return caption;
  return QStringLiteral("Song");
}

void TCartRangeManagerModel::RefreshGrid()
{
  Ranges = LoadEditorList<TCartRangeArray>(QStringLiteral("load the cart ranges"), GetCartRanges);
  Row = KeepListRow(Row, Ranges.size());
}

int TCartRangeManagerModel::SelectedRangeIndex() const { return ListRowIndex(Row, Ranges.size()); }

bool TCartRangeManagerModel::PromptForRange(TCartRangeDef &ARange)
{
  // Every answer lands in this copy, and ARange is assigned only after the last prompt has
  // succeeded.
  TCartRangeDef range = ARange;
  const TPromptChain ask(QStringLiteral("Cart Range"));
  // A start below 1 is offered as 1, the start field's lowest value.
  if (!ask.Text(QStringLiteral("Range name"), range.Name, RecordNameField(CART_RANGE_NAME_RULE, range.ID), range.Name) ||
      !ask.Number(QStringLiteral("Start cart ID"), range.StartID < 1 ? 1 : range.StartID, START_FIELD, range.StartID))
    return false;
  // The end is offered and bounded from the start just typed.
  const TNumberField endField{QStringLiteral("The end cart ID"), range.StartID, MAX_CART_ID};
  // Example: with 1000 typed as the start and an old end of 500, the prompt offers 1000 and
  // accepts only 1000 to MAX_CART_ID.
  if (!ask.Number(QStringLiteral("End cart ID"), range.EndID < range.StartID ? range.StartID : range.EndID, endField,
                  range.EndID) ||
      !ask.Choice(QStringLiteral("Default item type (`song`, `jingle`, `link`, `advert`, `news`, `media`)"),
                  range.DefaultItemType.isEmpty() ? ITEM_TYPE_SONG : range.DefaultItemType, ITEM_TYPE_FIELD,
                  range.DefaultItemType) ||
      !ask.Text(QStringLiteral("Default category (optional)"), range.DefaultCategory,
                StationTextField(QStringLiteral("cart_ranges"), QStringLiteral("default_category"),
                                 QStringLiteral("A default category")),
                range.DefaultCategory))
    return false;
  // The switch's answer is stored as given and never ends the chain. Both stretch limits are asked
  // whether it is on or off.
  ask.Switch(QStringLiteral("Allow time stretch for this range?"), range.AllowTimeStretch, range.AllowTimeStretch);
  if (!ask.Number(QStringLiteral("Maximum stretch % (slower / longer)"),
                  range.MaxStretchPct < 0 ? DEFAULT_MAX_STRETCH_PCT : range.MaxStretchPct, CART_MAX_STRETCH_FIELD,
                  range.MaxStretchPct) ||
      !ask.Number(QStringLiteral("Maximum shrink % (faster / shorter)"),
                  range.MaxShrinkPct < 0 ? DEFAULT_MAX_SHRINK_PCT : range.MaxShrinkPct, CART_MAX_SHRINK_FIELD,
                  range.MaxShrinkPct))
    return false;
  ARange = range;
  return true;
}

void TCartRangeManagerModel::SaveAndRefresh(TCartRangeDef &ARange)
{
  RunDatabaseAction(QStringLiteral("save the cart range"), [&ARange] { SaveCartRange(ARange); });
  FSaved = true;
  RefreshGrid();
}

void TCartRangeManagerModel::AddRange()
{
  TCartRangeDef range;
  // Preset so the prompts offer the song type and the default limits rather than empty or negative
  // values.
  range.DefaultItemType = ITEM_TYPE_SONG;
  range.MaxStretchPct = DEFAULT_MAX_STRETCH_PCT;
  range.MaxShrinkPct = DEFAULT_MAX_SHRINK_PCT;
  range.AllowTimeStretch = false;
  if (PromptForRange(range))
    SaveAndRefresh(range);
}

void TCartRangeManagerModel::EditRange()
{
  const int index = SelectedRangeIndex();
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There are no cart ranges to edit."));
  TCartRangeDef range = Ranges[index];
  if (PromptForRange(range))
    SaveAndRefresh(range);
}

void TCartRangeManagerModel::DeleteRangeClick()
{
  const int index = SelectedRangeIndex();
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There are no cart ranges to delete."));
  const TCartRangeDef range = Ranges[index];
  // A range in use says what it holds first: without it the carts no longer show on the cart
  // wall, which pages through ranges.
  QString question = QStringLiteral("Delete \"%1\"?").arg(range.Name);
  // The count is taken before the question, so it runs even when the answer is No.
  const TCartRangeUse use =
      RunDatabaseAction(QStringLiteral("count the range's carts"), [&range] { return GetCartRangeUse(range); });
  // Example: a range with 3 carts and no advert rules gets the warning "holds 3 cart(s) and 0
  // advert rule(s)", followed by the plain "Delete" line.
  if (use.Carts > 0 || use.AdvertRules > 0)
    question = QStringLiteral("The range \"%1\" holds %2 cart(s) and %3 advert rule(s). They keep their numbers "
                              "and data, but no longer show on the cart wall.\r\n\r\n")
                   .arg(range.Name)
                   .arg(use.Carts)
                   .arg(use.AdvertRules) +
               question;
  if (!Prompter().AskYesNo(QStringLiteral("Delete Range"), question))
    return;
  RunDatabaseAction(QStringLiteral("delete the cart range"), [&range] { DeleteCartRange(range.ID); });
  FSaved = true;
  RefreshGrid();
}

QStringList TCartRangeManagerModel::RangeRowTexts(const TCartRangeDef &ARange)
{
  // The stretch column reads "Off" while time stretch is disabled. The shrink column always shows
  // its percent, e.g. "5%".
  return {ARange.Name,
          QStringLiteral("%1 - %2").arg(ARange.StartID).arg(ARange.EndID),
          ItemTypeCaptionLocal(ARange.DefaultItemType),
          ARange.DefaultCategory,
          ARange.AllowTimeStretch ? QStringLiteral("%1%").arg(ARange.MaxStretchPct) : QStringLiteral("Off"),
          QStringLiteral("%1%").arg(ARange.MaxShrinkPct)};
}

} // namespace tarvo
