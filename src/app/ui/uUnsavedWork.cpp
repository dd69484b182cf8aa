#include "uUnsavedWork.h"

#include "uErrors.h"
#include "uPrompter.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QWidget>
#include <algorithm>
#include <optional>

namespace tarvo {

namespace {

// What a user can change of AWidget, as text; none for a widget that takes no input.
std::optional<QString> FieldState(const QWidget *AWidget)
{
  if (const auto *edit = qobject_cast<const QLineEdit *>(AWidget)) {
    // The edit inside a spin box or an editable list is that field's.
    const QWidget *owner = edit->parentWidget();
    if (edit->isReadOnly() || qobject_cast<const QAbstractSpinBox *>(owner) || qobject_cast<const QComboBox *>(owner))
      return std::nullopt;
    return edit->text();
  }
  if (const auto *spin = qobject_cast<const QAbstractSpinBox *>(AWidget)) {
    if (spin->isReadOnly())
      return std::nullopt;
    // The value, not the text, which the box writes only once it is laid out.
    if (const auto *whole = qobject_cast<const QSpinBox *>(spin))
      return QString::number(whole->value());
    if (const auto *decimal = qobject_cast<const QDoubleSpinBox *>(spin))
      return QString::number(decimal->value(), 'g', 17);
    if (const auto *moment = qobject_cast<const QDateTimeEdit *>(spin))
      return moment->dateTime().toString(Qt::ISODateWithMs);
    return spin->text();
  }
  if (const auto *combo = qobject_cast<const QComboBox *>(AWidget))
    return QString::number(combo->currentIndex()) + QLatin1Char('\n') + combo->currentText();
  if (const auto *button = qobject_cast<const QAbstractButton *>(AWidget))
    return button->isCheckable() ? std::optional<QString>(button->isChecked() ? QStringLiteral("1") : QStringLiteral("0"))
                                 : std::nullopt;
  if (const auto *plain = qobject_cast<const QPlainTextEdit *>(AWidget))
    return plain->isReadOnly() ? std::nullopt : std::optional<QString>(plain->toPlainText());
  if (const auto *rich = qobject_cast<const QTextEdit *>(AWidget))
    return rich->isReadOnly() ? std::nullopt : std::optional<QString>(rich->toPlainText());
  if (const auto *grid = qobject_cast<const QTableWidget *>(AWidget)) {
    if (grid->editTriggers() == QAbstractItemView::NoEditTriggers)
      return std::nullopt;
    QString cells;
    for (int row = 0; row < grid->rowCount(); ++row)
      for (int col = 0; col < grid->columnCount(); ++col) {
        const QTableWidgetItem *item = grid->item(row, col);
        cells += (item != nullptr ? item->text() : QString()) + QLatin1Char('\t');
      }
    return cells;
  }
  return std::nullopt;
}

} // namespace

TUnsavedWork::TUnsavedWork(QWidget *AWindow, const QString &ACaption, const QString &AStore,
                           std::function<QString()> APending, std::function<bool()> ASave)
    : FWindow(AWindow), FCaption(ACaption), FStore(AStore), FPending(std::move(APending)), FSave(std::move(ASave))
{
}

void TUnsavedWork::MarkStored()
{
  FFields.clear();
  for (QWidget *widget : FWindow->findChildren<QWidget *>()) {
    // A field inside an ignored one (a list's edit) is ignored with it; a window of its own
    // (a message box) is no part of this one.
    bool ignored = widget->isWindow();
    for (const QWidget *w = widget; w != nullptr && w != FWindow && !ignored; w = w->parentWidget())
      ignored = FIgnored.contains(w);
    if (ignored)
      continue;
    if (const std::optional<QString> state = FieldState(widget))
      FFields.append({widget, *state});
  }
}

void TUnsavedWork::Ignore(QWidget *AField)
{
  FIgnored.append(AField);
  FFields.erase(std::remove_if(FFields.begin(), FFields.end(),
                               [AField](const TField &AStored) {
                                 for (const QWidget *w = AStored.Widget; w != nullptr; w = w->parentWidget())
                                   if (w == AField)
                                     return true;
                                 return false;
                               }),
                FFields.end());
}

void TUnsavedWork::AlsoHeld(std::function<bool()> AHeld) { FHeld.append(std::move(AHeld)); }

void TUnsavedWork::OnlyWhile(std::function<bool()> AStorable) { FStorable = std::move(AStorable); }

bool TUnsavedWork::Pending() const
{
  if (FStorable && !FStorable())
    return false;
  if (std::any_of(FHeld.cbegin(), FHeld.cend(), [](const std::function<bool()> &AHeld) { return AHeld(); }))
    return true;
  // A field the window has since made read-only shows what the window put there, not work.
  return std::any_of(FFields.cbegin(), FFields.cend(), [](const TField &AField) {
    if (AField.Widget.isNull())
      return false;
    const std::optional<QString> state = FieldState(AField.Widget);
    return state && *state != AField.Stored;
  });
}

TCloseChoice TUnsavedWork::AskBeforeClose() { return Pending() ? Ask(QStringLiteral("before closing?")) : ccClose; }

bool TUnsavedWork::AskBeforeReplacing() { return !Pending() || Ask(QStringLiteral("first?")) != ccStayOpen; }

TCloseChoice TUnsavedWork::Ask(const QString &AWhen)
{
  const QString question = FPending() + QLatin1Char(' ') + FStore + QLatin1Char(' ') + AWhen;
  switch (Prompter().AskSaveChanges(FCaption, question, FStore)) {
  case uaSave: {
    // A save that raises has shown why; the window stays open with the work.
    bool saved = false;
    GuardedCall(QString(), [&] { saved = FSave(); });
    return saved ? ccSaved : ccStayOpen;
  }
  case uaDiscard: return ccClose;
  case uaCancel: break;
  }
  return ccStayOpen;
}

} // namespace tarvo
