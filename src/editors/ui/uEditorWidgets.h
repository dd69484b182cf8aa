#pragma once
// Building blocks of the dark schedule and administration dialogs: panels, labels, edits,
// lists, buttons and string grids placed at fixed pixel positions, in the one dark scheme
// (windows #202020, white text).

#include <QRect>
#include <QString>

class QCheckBox;
class QComboBox;
class QDialog;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace tarvo {

inline constexpr unsigned EDITOR_WINDOW_COLOR = 0x202020;
inline constexpr unsigned EDITOR_GRID_COLOR = 0x1F1F1F;
inline constexpr unsigned EDITOR_GRID_FIXED_COLOR = 0x303030;
inline constexpr unsigned EDITOR_GRID_LINE_COLOR = 0x444444;

// Caption, size, window colour, white text and icon of a dialog, centred on the screen.
// A sizeable dialog gets the minimise and maximise buttons as well.
void PrepareEditorDialog(QDialog *ADialog, const QString &ACaption, int AWidth, int AHeight, bool ASizeable,
                         const QIcon &AIcon);

// A plain panel filled with ARgb.
QWidget *NewEditorPanel(QWidget *AParent, unsigned ARgb);
void SetEditorBackground(QWidget *AWidget, unsigned ARgb);
// A white label, 20 pixels high, as wide as its text.
QLabel *NewEditorLabel(QWidget *AParent, const QString &AText, int ALeft, int ATop, bool ABold = false);
// A single-line edit with white text on ABackground, 24 pixels high.
QLineEdit *NewEditorEdit(QWidget *AParent, int ALeft, int ATop, int AWidth, unsigned ABackground);
QComboBox *NewEditorCombo(QWidget *AParent, int ALeft, int ATop, int AWidth, int AHeight, bool AEditable);
QPushButton *NewEditorButton(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, int AHeight);
QCheckBox *NewEditorCheckBox(QWidget *AParent, const QString &AText, int ALeft, int ATop);
// A date field ("yyyy-mm-dd", with a button that opens a calendar) and a time field
// ("hh:mm:ss", or "hh:mm" without AWithSeconds), white on ABackground: plain text fields that
// keep every key typed, for the window to read with its field (TDateField, TTimeOfDayField)
// and refuse what is no date or time, instead of dropping keys and leaving another value.
QLineEdit *NewEditorDateField(QWidget *AParent, const QRect &AGeometry, unsigned ABackground);
QLineEdit *NewEditorTimeField(QWidget *AParent, const QRect &AGeometry, bool AWithSeconds, unsigned ABackground);

// A string grid's colours: cells, fixed (header) cells and grid lines; white text.
void StyleEditorGrid(QTableWidget *AGrid, unsigned AColor, unsigned AFixedColor, unsigned ALineColor);
// A read-only grid whose rows are selected whole: one header row, no header column.
void SetupRowSelectGrid(QTableWidget *AGrid, const QStringList &AHeaders, const QList<int> &AWidths);
// Makes ARow (-1: none) such a grid's current and selected row, in the column it was in,
// without its signals: the window shows a row it has already acted on.
void ShowCurrentListRow(QTableWidget *AGrid, int ARow);
// The same once the events being handled are done: a mouse press whose change of row was turned
// back (the user kept his unsaved edit) still selects the row pressed after its handler returns.
void ShowCurrentListRowAfterEvents(QTableWidget *AGrid, int ARow);

} // namespace tarvo
