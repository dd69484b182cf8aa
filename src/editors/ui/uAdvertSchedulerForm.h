#pragma once
// The modal "Adverts" dialog: the list of advert carts with their rules on the left, and on
// the right the editor of the selected rule, the station-wide switch for automatic placement,
// the grid presets, and the 7 x 24 grid of requested plays. The console opens it from its
// Scheduling menu with no cart chosen and from the cart wall with one advert cart preselected.
//
// What the dialog decides lives in TAdvertSchedulerModel. Before every action the window
// copies its controls into the model's Form; afterwards it shows the model again. The
// requested cells follow every edit at once, so the model always holds what the grid shows.

#include "uAdvertScheduler.h"
#include "uUnsavedWork.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace tarvo {

class TAdvertSchedulerForm : public QDialog {
public:
  static constexpr int FORM_WIDTH = 1480;
  static constexpr int FORM_HEIGHT = 760;

  // With AInitialCartID above 0 (opened for a cart), that cart's row is selected whenever the
  // list is loaded, when the cart is an advert; else the first row.
  explicit TAdvertSchedulerForm(QWidget *AOwner = nullptr, int AInitialCartID = 0);

  void RefreshAdvertList();
  void RefreshAdvertiserList();

  void AdvertSelectCell(int ACol, int ARow);
  // ADay 1 (Monday) to 7, AHour 0 to 23 as the grid's row and column.
  void RequestedGridMouseDown(int ADay, int AHour, bool ARightButton);
  void SetCellsClick();
  void ClearCellsClick();
  void RefreshClick();
  void SaveAdvertClick();
  void SavePresetClick();
  void LoadPresetClick();
  void DeletePresetClick();
  void ManageAdvertisersClick();

  // Close, Escape and the close box: a rule edited and not saved is asked about first, as it
  // is before another rule is chosen (AdvertSelectCell) or the list reloaded (RefreshClick).
  void reject() override;

  TAdvertSchedulerModel &Model() { return FModel; }
  // The "Advertisers" dialog behind "Manage"; a test may replace it.
  std::function<void(QWidget *AOwner)> OpenAdvertiserManager;

  QWidget *pnlLeft = nullptr;
  QWidget *pnlRight = nullptr;
  QWidget *pnlDetails = nullptr;
  QWidget *pnlBands = nullptr;
  QWidget *pnlPreset = nullptr;
  QWidget *pnlButtons = nullptr;
  QTableWidget *GridAdverts = nullptr;
  QTableWidget *GridRequested = nullptr;
  QPushButton *btnRefresh = nullptr;
  QPushButton *btnSetCells = nullptr;
  QPushButton *btnClearCells = nullptr;
  QPushButton *btnSaveAdvert = nullptr;
  QPushButton *btnClose = nullptr;
  QPushButton *btnSavePreset = nullptr;
  QPushButton *btnLoadPreset = nullptr;
  QPushButton *btnDeletePreset = nullptr;
  QPushButton *btnManageAdvertisers = nullptr;
  QLineEdit *edtCollisionTags = nullptr;
  QLineEdit *edtTailCart = nullptr;
  QLineEdit *edtRepeatDelay = nullptr;
  QCheckBox *chkRunStart = nullptr;
  QCheckBox *chkRunEnd = nullptr;
  QCheckBox *chkRemoved = nullptr;
  QCheckBox *chkAutoPlace = nullptr;
  // The run's dates and times, typed as text and read by Save.
  QLineEdit *deRunStart = nullptr;
  QLineEdit *deRunEnd = nullptr;
  QLineEdit *teRunStart = nullptr;
  QLineEdit *teRunEnd = nullptr;
  QComboBox *cmbAdvertiser = nullptr;
  QComboBox *cmbVariationGroup = nullptr;
  QComboBox *cmbPosition = nullptr;
  QComboBox *cmbPreset = nullptr;
  QLabel *lblSelected = nullptr;

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  int CartColumnWidth() const;
  void InitialiseForm();
  void BuildLayout();
  void BuildDetails();
  void SetupAdvertGrid();
  void SetupRequestedGrid();

  // Controls into the model, and the model back into the controls.
  void ReadControls();
  void ShowAll();
  void ShowAdvertList();
  void ShowAdvertisers();
  void ShowVariationGroups();
  void ShowPresets();
  void ShowRuleEditor();
  void ShowCells();
  QList<TRequestedCellRange> RequestedSelection() const;

  // Saves the rule in the editor; false when it was refused (the reason shown).
  bool StoreAdvert();
  // Asked before the editor's rule is closed or replaced (another rule, the list reloaded),
  // with how the question ends.

  TAdvertSchedulerModel FModel;
  TUnsavedWork FUnsaved;
  bool FShowingCells = false;
  // The requested cell under the last mouse press; a release on the same cell counts as a click.
  QPersistentModelIndex FPressedCell;
};

// Shows the dialog modally with AOwner as owner, with ACartID preselected when it is above 0;
// true when anything was saved.
bool OpenAdvertSchedulerDialog(QWidget *AOwner, int ACartID = 0);

} // namespace tarvo
