#pragma once
// Small building blocks of the library dialogs: dark panels, labels, edits and buttons at
// fixed pixel positions.

#include "uExceptionGuard.h"
#include "uInternetMetadata.h"
#include "uMetadataFetch.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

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

// An Internet lookup that its window can end at once. The work runs on a worker while the
// event loop keeps running and the window stays open: the caller disables what must wait and
// leaves its stop control usable. Cancel (from that control, or from closing the window) ends
// the lookup's fetches at once, and the work returns within a fraction of a second.
class TCancellableLookup {
public:
  bool Running() const { return FCancel != nullptr; }
  // Ends the running lookup; nothing when none runs.
  void Cancel();
  // Runs AWork on a worker under one deadline (METADATA_LOOKUP_DEADLINE_MS) for everything
  // it fetches and under this lookup's cancel flag, and returns when it has ended: false
  // when it was cancelled, and the caller then stores nothing. Rethrows AWork's exception.
  bool Run(const std::function<void()> &AWork);

private:
  std::shared_ptr<TMetaLookupCancel> FCancel; // the running lookup's flag; null when none runs
};

// Looks a track up on the Internet under ALookup. When nothing is found it shows the
// lookup's message, or "No matching metadata was found.", and answers false; a cancelled
// lookup answers false and shows nothing.
bool LookUpTrackWhileWaiting(TCancellableLookup &ALookup, const QString &ATitle, const QString &AArtist,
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
