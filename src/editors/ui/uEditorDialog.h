#pragma once
// The shared frame of the schedule editors (clocks, shows, weekly grid, cart ranges): a modal
// dialog that closes with the Cancel result by its "Close" button, Escape or the close box,
// and the list grids that show one row per record.

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

class QTableWidget;

namespace tarvo {

class TEditorDialog : public QDialog {
public:
  using QDialog::QDialog;

  // Closing is always allowed; a dialog closed without a result ends with Cancel.
  void FormCloseQueryHandler(bool &ACanClose);

protected:
  void closeEvent(QCloseEvent *AEvent) override;
};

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

// Runs a button's or grid's action inside a Qt slot: the exception of a data operation (a
// validation sentence or a database error) is shown in the standard error box and the dialog
// stays open; AAfter runs either way, so the window shows the model as it now is.
void RunEditorAction(const std::function<void()> &AAction, const std::function<void()> &AAfter);

} // namespace tarvo
