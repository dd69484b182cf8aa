/*
 * Builds the dark widgets of the editor dialogs at fixed pixel positions. It covers window setup,
 * filled panels, white labels and check boxes, style-sheet edits and combos, buttons that never
 * become default on focus, text fields for dates and times, and read-only grids. Colours travel as
 * 0xRRGGBB integers, and Rgb turns them into upper-case names for the style sheets. The date field
 * carries a trailing action that opens a calendar popup. The grid helpers set the current row with
 * signals blocked, either at once or after the pending events.
 */
#include "uEditorWidgets.h"

#include "uElidedText.h"
#include "uFieldEntry.h"
#include "uScreenFit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QAction>
#include <QCalendarWidget>
#include <QDialog>
#include <QEvent>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPixmap>

#include <QSignalBlocker>
#include <QTableWidget>
#include <QTimer>
#include <algorithm>

namespace tarvo {

namespace {

// QColor::fromRgb reads 0xRRGGBB, so EDITOR_GRID_FIXED_COLOR becomes "#303030" inside a style
// sheet.
QString Rgb(unsigned ARgb) { return QColor::fromRgb(ARgb).name(QColor::HexRgb).toUpper(); }

} // namespace

void PrepareEditorDialog(QDialog *ADialog, const QString &ACaption, int AWidth, int AHeight, bool ASizeable,
                         const QIcon &AIcon)
{
  // By default only the title, system menu and close box, so a fixed-size dialog has no minimise
  // or maximise box.
  Qt::WindowFlags flags = Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (ASizeable)
    flags |= Qt::WindowMinMaxButtonsHint;
  ADialog->setWindowFlags(flags);
  ADialog->setWindowTitle(ACaption);
  if (!AIcon.isNull())
    ADialog->setWindowIcon(AIcon);
  ADialog->setModal(true);
  SetEditorBackground(ADialog, EDITOR_WINDOW_COLOR);
  QPalette pal = ADialog->palette();
  // White window text, so palette-drawn text reads on the dark background.
  pal.setColor(QPalette::WindowText, Qt::white);
  ADialog->setPalette(pal);
  ADialog->resize(AWidth, AHeight);
  // The fixed size is set before FitWindowToScreen, which thus works on the final size.
  if (!ASizeable)
    ADialog->setFixedSize(AWidth, AHeight);
  FitWindowToScreen(ADialog);
}

void SetEditorBackground(QWidget *AWidget, unsigned ARgb)
{
  // Without automatic filling the palette's Window colour is not painted and the widget shows its
  // parent through.
  AWidget->setAutoFillBackground(true);
  QPalette pal = AWidget->palette();
  pal.setColor(QPalette::Window, QColor::fromRgb(ARgb));
  AWidget->setPalette(pal);
}

QWidget *NewEditorPanel(QWidget *AParent, unsigned ARgb)
{
  auto *panel = new QWidget(AParent);
  SetEditorBackground(panel, ARgb);
  return panel;
}

QLabel *NewEditorLabel(QWidget *AParent, const QString &AText, int ALeft, int ATop, bool ABold)
{
  auto *label = new QLabel(AText, AParent);
  label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
  if (ABold) {
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
  }
  label->move(ALeft, ATop);
  // adjustSize fits the width to the text; the height is then forced to 20 while that width is
  // kept.
  label->adjustSize();
  label->resize(label->width(), 20);
  return label;
}

QLineEdit *NewEditorEdit(QWidget *AParent, int ALeft, int ATop, int AWidth, unsigned ABackground)
{
  auto *edit = new QLineEdit(AParent);
  edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; color: #FFFFFF; border: 1px solid #404040; }")
                          .arg(Rgb(ABackground)));
  // The height is always 24; callers that need another height resize afterwards.
  edit->setGeometry(ALeft, ATop, AWidth, 24);
  return edit;
}

QComboBox *NewEditorCombo(QWidget *AParent, int ALeft, int ATop, int AWidth, int AHeight, bool AEditable)
{
  auto *combo = new QComboBox(AParent);
  combo->setEditable(AEditable);
  if (AEditable)
    combo->setInsertPolicy(QComboBox::NoInsert); // typed text is a value, not a new entry
  combo->setStyleSheet(QStringLiteral("QComboBox, QComboBox QAbstractItemView, QComboBox QLineEdit "
                                      "{ background-color: #303030; color: #FFFFFF; }"));
  combo->setGeometry(ALeft, ATop, AWidth, AHeight);
  return combo;
}

QPushButton *NewEditorButton(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, int AHeight)
{
  auto *button = new QPushButton(AText, AParent);
  button->setGeometry(ALeft, ATop, AWidth, AHeight);
  // Not auto-default, so Enter in a dialog does not press whichever button last had the focus.
  button->setAutoDefault(false);
  return button;
}

QCheckBox *NewEditorCheckBox(QWidget *AParent, const QString &AText, int ALeft, int ATop)
{
  auto *check = new QCheckBox(AText, AParent);
  check->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
  check->move(ALeft, ATop);
  check->adjustSize();
  return check;
}

namespace {

// A small white arrow, readable on the dark fields, for the button that opens the calendar.
QIcon CalendarArrowIcon()
{
  // A 12 by 12 transparent square with a downward triangle filled white.
  QPixmap pixmap(12, 12);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawPolygon(QPolygonF{QPointF(1, 3), QPointF(11, 3), QPointF(6, 9)});
  return QIcon(pixmap);
}

// Opens a calendar under AEdit; the day picked is written into the edit as its text, which
// the window reads like typed text.
void PopUpCalendar(QLineEdit *AEdit)
{
  auto *calendar = new QCalendarWidget(AEdit);
  // As a popup the calendar closes when the user clicks outside it; WA_DeleteOnClose frees it
  // then, or after a day is picked.
  calendar->setWindowFlags(Qt::Popup);
  calendar->setAttribute(Qt::WA_DeleteOnClose);
  QDate shown;
  // The calendar opens on the field's date when its text reads as one, else on today.
  if (!TDateField{}.Read(AEdit->text(), shown))
    shown = QDate::currentDate();
  calendar->setSelectedDate(shown);
  // Both activated (Enter or double click) and clicked write the day and close, so a single click
  // picks it.
  QObject::connect(calendar, &QCalendarWidget::activated, AEdit, [AEdit, calendar](const QDate &ADate) {
    AEdit->setText(DateEntryText(ADate));
    calendar->close();
  });
  QObject::connect(calendar, &QCalendarWidget::clicked, AEdit, [AEdit, calendar](const QDate &ADate) {
    AEdit->setText(DateEntryText(ADate));
    calendar->close();
  });
  // Placed right under the field, in global coordinates as a top-level popup needs.
  calendar->move(AEdit->mapToGlobal(QPoint(0, AEdit->height())));
  calendar->show();
}

} // namespace

QLineEdit *NewEditorDateField(QWidget *AParent, const QRect &AGeometry, unsigned ABackground)
{
  QLineEdit *edit = NewEditorEdit(AParent, AGeometry.left(), AGeometry.top(), AGeometry.width(), ABackground);
  // NewEditorEdit fixed the height at 24; this applies the height of AGeometry as well.
  edit->resize(AGeometry.size());
  edit->setPlaceholderText(QStringLiteral("yyyy-mm-dd"));
  // The action is drawn inside the edit at its right end, so no separate button needs placing.
  QAction *open = edit->addAction(CalendarArrowIcon(), QLineEdit::TrailingPosition);
  open->setToolTip(QStringLiteral("Choose the day on a calendar"));
  QObject::connect(open, &QAction::triggered, edit, [edit] { PopUpCalendar(edit); });
  return edit;
}

QLineEdit *NewEditorTimeField(QWidget *AParent, const QRect &AGeometry, bool AWithSeconds, unsigned ABackground)
{
  QLineEdit *edit = NewEditorEdit(AParent, AGeometry.left(), AGeometry.top(), AGeometry.width(), ABackground);
  edit->resize(AGeometry.size());
  edit->setPlaceholderText(AWithSeconds ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm"));
  return edit;
}

void StyleEditorGrid(QTableWidget *AGrid, unsigned AColor, unsigned AFixedColor, unsigned ALineColor)
{
  AGrid->setStyleSheet(QStringLiteral("QTableWidget { background-color: %1; color: #FFFFFF; gridline-color: %3; }"
                                      "QHeaderView { background-color: %1; }"
                                      "QHeaderView::section { background-color: %2; color: #FFFFFF; "
                                      "border: 1px solid %3; }"
                                      "QTableCornerButton::section { background-color: %2; border: 1px solid %3; }")
                           .arg(Rgb(AColor), Rgb(AFixedColor), Rgb(ALineColor)));
  UseElidingDelegate(AGrid);
}

void SetupRowSelectGrid(QTableWidget *AGrid, const QStringList &AHeaders, const QList<int> &AWidths)
{
  // One column per header; AWidths only sizes them.
  AGrid->setColumnCount(static_cast<int>(AHeaders.size()));
  AGrid->setHorizontalHeaderLabels(AHeaders);
  AGrid->verticalHeader()->hide();
  // Unclickable titles select no column when pressed.
  AGrid->horizontalHeader()->setSectionsClickable(false);
  AGrid->horizontalHeader()->setHighlightSections(false);
  AGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  AGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  AGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  AGrid->setWordWrap(false);
  AGrid->verticalHeader()->setDefaultSectionSize(24);
  // Widths past the header count are ignored, and columns without a width keep the default.
  for (int col = 0; col < AWidths.size() && col < AHeaders.size(); ++col)
    AGrid->setColumnWidth(col, AWidths[col]);
}

void ShowCurrentListRow(QTableWidget *AGrid, int ARow)
{
  const QSignalBlocker blocker(AGrid);
  // ARow -1 also gives column -1, which clears the current cell; otherwise the column stays where
  // it was, or 0 when none was current.
  AGrid->setCurrentCell(ARow, ARow < 0 ? -1 : std::max(0, AGrid->currentColumn()));
}

void ShowCurrentListRowAfterEvents(QTableWidget *AGrid, int ARow)
{
  // A zero timeout queues the call behind the events now being handled; with AGrid as context the
  // call is dropped if the grid is destroyed first.
  QTimer::singleShot(0, AGrid, [AGrid, ARow] { ShowCurrentListRow(AGrid, ARow); });
}

} // namespace tarvo
