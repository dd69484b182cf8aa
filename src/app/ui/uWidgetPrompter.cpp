/*
 * Each prompter call is answered with a Qt standard dialog or the desktop's URL handler. Each
 * dialog is parented to the active modal widget when there is one, else to the active window, so
 * it opens over what the user is working in. The dialog's result is turned into the interface's
 * own answer: a bool, a TUnsavedAnswer, a file name or a list of them.
 */
#include "uWidgetPrompter.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

namespace tarvo {

namespace {
// When neither exists the parent is null and the dialog opens as a window of its own.
QWidget *ActiveParent() { return QApplication::activeModalWidget() ? QApplication::activeModalWidget() : QApplication::activeWindow(); }
} // namespace

void TWidgetPrompter::ShowMessage(const QString &AText)
{
  QMessageBox::information(ActiveParent(), QApplication::applicationDisplayName(), AText);
}

void TWidgetPrompter::ShowError(const QString &AText)
{
  QMessageBox::critical(ActiveParent(), QApplication::applicationDisplayName(), AText);
}

bool TWidgetPrompter::AskYesNo(const QString &ACaption, const QString &AText)
{
  return QMessageBox::question(ActiveParent(), ACaption, AText, QMessageBox::Yes | QMessageBox::No) ==
         QMessageBox::Yes;
}

bool TWidgetPrompter::AskSwitch(const QString &ACaption, const QString &AText, bool ACurrent)
{
  // ACurrent picks the default button, so Enter keeps the present setting.
  return QMessageBox::question(ActiveParent(), ACaption, AText, QMessageBox::Yes | QMessageBox::No,
                               ACurrent ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

TUnsavedAnswer TWidgetPrompter::AskSaveChanges(const QString &ACaption, const QString &AText, const QString &AStore)
{
  QMessageBox box(QMessageBox::Warning, ACaption, AText, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                  ActiveParent());
  // The store button reads what the question asks for; the other two keep the words the
  // question's answers are known by.
  box.button(QMessageBox::Save)->setText(AStore);
  box.button(QMessageBox::Discard)->setText(DISCARD_BUTTON);
  box.button(QMessageBox::Cancel)->setText(CANCEL_BUTTON);
  // Enter chooses the store button.
  box.setDefaultButton(QMessageBox::Save);
  // Escape and the box's close button answer Cancel: nothing is lost by a slip of the hand.
  box.setEscapeButton(QMessageBox::Cancel);
  // exec() returns the standard button pressed; any value but Save or Discard counts as Cancel.
  switch (box.exec()) {
  case QMessageBox::Save: return uaSave;
  case QMessageBox::Discard: return uaDiscard;
  default: return uaCancel;
  }
}

bool TWidgetPrompter::InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue)
{
  bool ok = false;
  // AValue is both the text shown at first and the answer, which replaces it only when the user
  // presses OK; on Cancel it keeps what it held.
  const QString value = QInputDialog::getText(ActiveParent(), ACaption, APrompt, QLineEdit::Normal, AValue, &ok);
  if (ok)
    AValue = value;
  return ok;
}

QString TWidgetPrompter::OpenFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter)
{
  return QFileDialog::getOpenFileName(ActiveParent(), ACaption, AFolder, AFilter);
}

QStringList TWidgetPrompter::OpenFileNames(const QString &ACaption, const QString &AFolder, const QString &AFilter)
{
  // An empty list when the user cancels.
  return QFileDialog::getOpenFileNames(ActiveParent(), ACaption, AFolder, AFilter);
}

QString TWidgetPrompter::SaveFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter)
{
  return QFileDialog::getSaveFileName(ActiveParent(), ACaption, AFolder, AFilter);
}

// True only when the desktop accepted the URL.
bool TWidgetPrompter::OpenUrl(const QString &AUrl) { return QDesktopServices::openUrl(QUrl(AUrl)); }

} // namespace tarvo
