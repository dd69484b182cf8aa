#pragma once
// What the "Adverts" dialog knows and decides, apart from its window: the rule list, the
// values of the rule editor's controls (the requested grid among them), the presets and the
// advertiser and variation-group lists, and every action of its buttons. The window
// (uAdvertSchedulerForm) copies its controls into TAdvertSchedulerModel::Form before an action
// and shows the model afterwards; a test drives the model directly.
//
// The dialog edits one rule at a time and writes it only on "Save": choosing another rule,
// "Refresh" or closing drops what was not saved. Every rule saved here has no band plays, a
// play target of 0 per "day", no repeats in one break and a grid of play counts only.
//
// Messages and questions go through Prompter(); a failed save or delete is shown with the
// action's prefix ("Could not save advert rules: ", ...). List loading raises to the caller.

#include "uAdvertGrid.h"
#include "uAdvertStore.h"

#include <QStringList>

namespace tarvo {

// One requested-grid cell as the dialog shows it, and the grid text and its 168 cells: the
// cell rules of uAdvertGrid, which the dialog and the scheduler share.
inline QString NormalizeRequestedCell(const QString &AValue) { return NormalizeAdvertGridCell(AValue); }
inline QString CellCaption(const QString &AValue) { return NormalizeAdvertGridCell(AValue); }
inline void SplitRequestedGrid(const QString &AGrid, QStringList &ACells) { SplitAdvertRequestedGrid(AGrid, &ACells); }
inline QString JoinRequestedGrid(const QStringList &ACells) { return JoinAdvertRequestedGrid(&ACells); }

// "Removed", "Starts dd Mmm hh:nn", "Ended dd Mmm", "In run" or "Always", against Now().
QString RunCaption(const TAdvertRuleDef &ARule);
// Plays one hour can hold with this repeat delay: 99 for no delay, else 59 div delay + 1.
int HourlyAdvertCapacity(int ARepeatDelayMinutes);
// "First", "Last" or "Anywhere".
QString PositionCaption(const QString &AValue);

// What the rule's two number fields take. A repeat delay of an hour or more already allows one
// play an hour; a day is as long as it means anything. The tail cart is a cart number, 0 for none.
inline constexpr int MAX_ADVERT_REPEAT_DELAY_MINUTES = 1440;
inline const QString ADVERT_REPEAT_DELAY_MESSAGE = QStringLiteral(
    "The repeat delay in minutes must be a whole number from 0 to 1440.");
inline const QString ADVERT_TAIL_CART_MESSAGE = QStringLiteral(
    "The tail cart must be a whole number from 0 (no tail cart) to 9999999.");

inline const QString ADVERT_DIALOG_NO_SELECTION = QStringLiteral("Select an advert cart");
inline const QString ADVERT_DIALOG_NO_ADVERTS = QStringLiteral("No advert carts found");
// The entries of the position list, in list order.
inline const QStringList ADVERT_POSITION_ENTRIES = {QStringLiteral("Anywhere"), QStringLiteral("First in break"),
                                                    QStringLiteral("Last in break")};
inline const QString ADVERT_CELL_CAPTION = QStringLiteral("Requested Cell");
inline const QStringList ADVERT_DAY_CAPTIONS = {QStringLiteral("Mon"), QStringLiteral("Tue"), QStringLiteral("Wed"),
                                                QStringLiteral("Thu"), QStringLiteral("Fri"), QStringLiteral("Sat"),
                                                QStringLiteral("Sun")};

// What "Save" says once a rule is stored: "Saved the advert rule of cart 500 "Spot". Automatic
// advert placement is on."
QString AdvertRuleSavedMessage(const TAdvertRuleDef &ARule, bool AAutoPlace);

// The seven texts of a rule's row in the advert list: cart, title, advertiser, variation,
// category, position and run.
QStringList AdvertListRow(const TAdvertRuleDef &ARule);

// The values of the rule editor's controls.
struct TAdvertRuleFormValues {
  QString Selected = ADVERT_DIALOG_NO_SELECTION; // caption of the rule being edited
  QString Advertiser;                            // the advertiser list's text; "" = the empty entry
  QString VariationGroup;
  QString CollisionTags;
  int PositionIndex = 0; // into ADVERT_POSITION_ENTRIES
  QString TailCart;
  bool Removed = false;
  QString RepeatDelay = QStringLiteral("15"); // minutes, as typed
  // The run's limits: a date "yyyy-mm-dd" and a time "hh:mm" each, as typed; read only when
  // their box is ticked.
  bool RunStartOn = false;
  QString RunStartDate;
  QString RunStartTime = QStringLiteral("00:00");
  bool RunEndOn = false;
  QString RunEndDate;
  QString RunEndTime = QStringLiteral("23:59");
  bool AutoPlace = true;
  // The 168 requested cells as shown (typed text stays as typed until Save reads it: a number
  // of plays from 1 to 99 or nothing), at AdvertCellIndex(day, hour).
  QStringList Cells = QStringList(ADVERT_GRID_CELL_COUNT);
};

// A rectangle of requested cells: days 1 (Monday) to 7, hours 0 to 23, both ends included.
struct TRequestedCellRange {
  int FirstDay = 1;
  int LastDay = 1;
  int FirstHour = 0;
  int LastHour = 0;
};

class TAdvertSchedulerModel {
public:
  // ACartID: the advert to select whenever the list is loaded; 0 = the first one.
  explicit TAdvertSchedulerModel(int AInitialCartID = 0);

  // As the dialog opens: the automatic-placement switch, then presets, advertisers and rules.
  void Initialise();
  void RefreshAdvertList();
  void RefreshAdvertiserList();
  void RefreshVariationGroupList();
  void RefreshPresetList();

  // The rule of the selected list row, or -1.
  int SelectedAdvertIndex() const;
  // The selected preset, or -1.
  int SelectedPresetIndex() const;

  // A row of the advert list was chosen: its rule is shown, unsaved edits are dropped.
  void AdvertSelectCell(int ARow);
  void LoadSelectedRule();
  void LoadRuleToForm(const TAdvertRuleDef &ARule);
  // Fills ARule (the selected rule as loaded) from the controls. False, with ARule unchanged,
  // when a typed field does not read as what it takes (the tail cart, the repeat delay, a
  // ticked run limit's date or time, a requested cell): the sentence is shown (RefuseEntry),
  // never a default stored in its place.
  bool StoreFormToRule(TAdvertRuleDef &ARule) const;
  void RequestedStringToGrid(const QString &AGrid);
  QString GridToRequestedString() const;
  // The requested cells as typed: false after the first that is not empty or a number of
  // plays from 1 to 99 was refused with its sentence naming its day and hour.
  bool ReadRequestedCells() const;
  // The plays typed into one cell (an allowed mark is one, empty none): false after it was
  // refused with its sentence.
  bool ReadRequestedCell(int ADay, int AHour, int &APlays) const;
  // The same without a word: false with ARefusal set for a cell that holds no play count.
  bool TryReadRequestedCell(int ADay, int AHour, int &APlays, QString &ARefusal) const;
  // False, after a warning naming the first hour that asks for more plays than the repeat
  // delay allows.
  bool ValidateAdvertHourlyCounts(const TAdvertRuleDef &ARule) const;

  // Mouse press on a cell: left adds one play (at most 99) to what the cell holds; on a cell
  // holding what the grid does not take (see ReadRequestedCell) it asks, with the cell's
  // sentence, whether to clear it (Yes empties it, No changes nothing); right empties the cell.
  void RequestedGridMouseDown(int ADay, int AHour, bool ARightButton);
  // "Add 1 Selected" (nothing changes when a selected cell is refused) and "Clear Selected";
  // the ranges are clipped to the week.
  void SetCellsClick(const QList<TRequestedCellRange> &ASelection);
  void ClearCellsClick(const QList<TRequestedCellRange> &ASelection);
  QString CellText(int ADay, int AHour) const;
  void SetCellText(int ADay, int AHour, const QString &AText);

  // True when the rule was saved; then a message says which rule and how the automatic
  // placement switch was stored.
  bool SaveAdvertClick();
  // Saves the grid as the preset named at the prompt. A name that is already a preset's
  // replaces that preset only after a question, unless it is the selected preset's own name
  // as it is written (a name in another letter case renames the preset it replaces).
  void SavePresetClick();
  void LoadPresetClick();
  void DeletePresetClick();

  // Whether anything was written since the dialog opened.
  bool Saved() const { return FSaved; }

  TAdvertRuleArray Rules;
  TAdvertPresetArray Presets;
  TAdvertiserArray Advertisers;
  TAdvertRuleFormValues Form;
  QStringList AdvertiserItems;      // the advertiser list: "" first, then every name
  QStringList VariationGroupItems;  // the distinct groups of the rules, in rule order
  int AdvertRow = -1;               // selected row of the advert list, 0 = first rule
  int PresetRow = -1;               // selected entry of the preset list

private:
  bool FLoading = false;
  int FInitialCartID = 0;
  bool FSaved = false;
};

} // namespace tarvo
