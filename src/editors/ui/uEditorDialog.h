#pragma once
// The shared frame of the schedule editors (clocks, shows, weekly grid, cart ranges): a modal
// dialog that closes with the Cancel result by its "Close" button, Escape or the close box,
// runs every action of its model inside a guard, and shows its lists in grids of one row per
// record.

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>
#include <memory>

class QPushButton;
class QTableWidget;

namespace tarvo {

class TEditorDialog : public QDialog {
public:
  using QDialog::QDialog;

  // Closing is always allowed; a dialog closed without a result ends with Cancel.
  void FormCloseQueryHandler(bool &ACanClose);

protected:
  void closeEvent(QCloseEvent *AEvent) override;

  // Shows the model as it now is; runs after every action.
  virtual void ShowModel() {}
  // Runs an action of the model inside a Qt slot: the exception of a data operation (a
  // validation sentence or a database error) is shown in the standard error box and the
  // dialog stays open. ShowModel follows either way.
  void RunModelAction(const std::function<void()> &AAction);
};

// A dialog of one list: a grid filling the window above four buttons (add, edit, delete,
// close), either stacked at the full width or side by side on a bottom panel.
class TListEditorForm : public TEditorDialog {
public:
  QTableWidget *Grid = nullptr;
  QWidget *BottomPanel = nullptr; // none when the buttons are stacked
  QPushButton *BtnAdd = nullptr;
  QPushButton *BtnEdit = nullptr;
  QPushButton *BtnDelete = nullptr;
  QPushButton *BtnClose = nullptr;

protected:
  using TEditorDialog::TEditorDialog;

  struct TButtonLayout {
    int PanelHeight = 0;         // side by side on a panel this high; 0 = stacked
    unsigned PanelColor = 0;
    int StackedButtonHeight = 0; // height of each stacked button
  };
  // Builds the grid and the buttons with ACaptions (add, edit, delete, close). Add, Edit and
  // Delete run their actions (a double click on the grid edits as well); Close ends the dialog
  // with Cancel.
  void BuildListLayout(const QStringList &ACaptions, const TButtonLayout &AButtons, const std::function<void()> &AAdd,
                       const std::function<void()> &AEdit, const std::function<void()> &ADelete);
};

// Shows a dialog of type TForm modally with AOwner as owner and frees it, also when it raises;
// true when its model saved something.
template <class TForm> bool ExecEditorDialog(QWidget *AOwner)
{
  const auto form = std::make_unique<TForm>(AOwner);
  form->exec();
  return form->Model().Saved();
}

// Fills a list grid with one row per entry of ARows (at least one row, empty cells for a
// missing record) and makes ACurrentRow current, without raising the grid's signals. The
// first AFixedColumns columns are coloured like the title row.
void ShowListRows(QTableWidget *AGrid, const QList<QStringList> &ARows, int ACurrentRow, int AFixedColumns = 0);

template <class TRecord>
QList<QStringList> ListRowTexts(const QList<TRecord> &ARecords, QStringList (*ARowTexts)(const TRecord &))
{
  QList<QStringList> rows;
  rows.reserve(ARecords.size());
  for (const TRecord &record : ARecords)
    rows.append(ARowTexts(record));
  return rows;
}

} // namespace tarvo
