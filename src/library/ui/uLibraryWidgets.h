#pragma once
// Small building blocks of the library dialogs: dark panels, labels, edits and buttons at
// fixed pixel positions.

#include "uExceptionGuard.h"
#include "uInternetMetadata.h"

#include <QObject>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QWidget;

namespace tarvo {

// Fills AWidget with ARgb and gives it white text.
void SetDarkBackground(QWidget *AWidget, unsigned ARgb);
QWidget *NewDarkPanel(QWidget *AParent, unsigned ARgb);
QLabel *NewWhiteLabel(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, int AHeight,
                      bool ABold = false);
// A single-line edit with white text on ARgb, 24 pixels high.
QLineEdit *NewDarkEdit(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, unsigned ARgb);
QPushButton *NewButton(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, int AHeight);
// The library dialogs' grid: white on #202020 with #404040 lines and #303030 headers, no row
// numbers, resizable columns, one whole row selected at a time.
void SetUpDarkGrid(QTableWidget *AGrid, const QStringList &AHeaders);

// Disables a button while it lives; enabled again however the handler ends.
class TButtonDisabledScope {
public:
  explicit TButtonDisabledScope(QPushButton *AButton);
  ~TButtonDisabledScope();
  TButtonDisabledScope(const TButtonDisabledScope &) = delete;
  TButtonDisabledScope &operator=(const TButtonDisabledScope &) = delete;

private:
  QPushButton *FButton;
};

// Looks a track up on the Internet while AWindow waits. When nothing is found it shows the
// lookup's message, or "No matching metadata was found.", and answers false.
bool LookUpTrackWhileWaiting(QWidget *AWindow, const QString &ATitle, const QString &AArtist,
                             TInternetTrackMeta &AMeta);
// The message of a lookup that found nothing, or "No matching metadata was found.".
void ShowLookupFoundNothing(const QString &AMessage);

// Connects ASignal of ASender to AForm's handler AMethod, run through GuardedCall so that no
// exception leaves the slot.
template <typename TSender, typename TSignal, typename TForm>
void ConnectGuarded(TSender *ASender, TSignal ASignal, TForm *AForm, void (TForm::*AMethod)())
{
  QObject::connect(ASender, ASignal, AForm,
                   [AForm, AMethod] { GuardedCall(QString(), [&] { (AForm->*AMethod)(); }); });
}

} // namespace tarvo
