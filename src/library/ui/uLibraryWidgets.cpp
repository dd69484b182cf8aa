/*
 * Builds the dark-themed controls of the library dialogs and runs their cancellable Internet
 * lookups. The widget helpers only create, place and colour Qt controls. TCancellableLookup::Run
 * keeps a new cancel flag in FCancel for the length of one lookup, so Running and Cancel, called
 * from the window while the event loop keeps turning, reach that flag. LookUpTrackWhileWaiting
 * wraps one track fetch in such a run and reports an empty result through ShowLookupFoundNothing.
 */
#include "uLibraryWidgets.h"

#include "uElidedText.h"
#include "uInternetMetaLookup.h"
#include "uPrompter.h"
#include "uWaitForWorker.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>

namespace tarvo {

void SetDarkBackground(QWidget *AWidget, unsigned ARgb)
{
  QPalette pal = AWidget->palette();
  pal.setColor(QPalette::Window, QColor(QRgb(ARgb)));
  pal.setColor(QPalette::WindowText, Qt::white);
  AWidget->setPalette(pal);
  // Without auto-fill the Window colour set above is not painted, and the widget shows its
  // parent's background.
  AWidget->setAutoFillBackground(true);
}

QWidget *NewDarkPanel(QWidget *AParent, unsigned ARgb)
{
  auto *panel = new QWidget(AParent);
  SetDarkBackground(panel, ARgb);
  return panel;
}

QLabel *NewWhiteLabel(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, int AHeight, bool ABold)
{
  auto *label = new QLabel(AText, AParent);
  label->setGeometry(ALeft, ATop, AWidth, AHeight);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, Qt::white);
  label->setPalette(pal);
  if (ABold) {
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
  }
  return label;
}

QLineEdit *NewDarkEdit(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, unsigned ARgb)
{
  auto *edit = new QLineEdit(AText, AParent);
  edit->setGeometry(ALeft, ATop, AWidth, 24);
  QPalette pal = edit->palette();
  pal.setColor(QPalette::Base, QColor(QRgb(ARgb)));
  pal.setColor(QPalette::Text, Qt::white);
  edit->setPalette(pal);
  return edit;
}

QPushButton *NewButton(QWidget *AParent, const QString &AText, int ALeft, int ATop, int AWidth, int AHeight)
{
  auto *button = new QPushButton(AText, AParent);
  button->setGeometry(ALeft, ATop, AWidth, AHeight);
  // Keeps the button from becoming the dialog's default when it has focus, so Enter does not click
  // it.
  button->setAutoDefault(false);
  return button;
}

void SetUpDarkGrid(QTableWidget *AGrid, const QStringList &AHeaders)
{
  AGrid->setHorizontalHeaderLabels(AHeaders);
  AGrid->verticalHeader()->setVisible(false);
  AGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  AGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  AGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  AGrid->setStyleSheet(QStringLiteral("QTableWidget { background-color: #202020; color: white; gridline-color: "
                                      "#404040; } QHeaderView::section { background-color: #303030; color: "
                                      "white; border: 1px solid #404040; }"));
  UseElidingDelegate(AGrid);
}

void TCancellableLookup::Cancel()
{
  if (FCancel != nullptr)
    FCancel->Cancel();
}

bool TCancellableLookup::Run(const std::function<void()> &AWork)
{
  // A new flag for each run, so a Cancel aimed at an earlier lookup cannot mark this one; the
  // worker lambda holds its own reference to it.
  const auto cancel = std::make_shared<TMetaLookupCancel>();
  FCancel = cancel;
  // The guard clears FCancel on every way out, an exception from AWork included, so Running turns
  // false and a later Cancel does nothing.
  const auto done = qScopeGuard([this] { FCancel.reset(); });
  // No window is disabled: the caller's stop control must stay usable.
  RunWhileWindowWaits(nullptr, [&AWork, cancel] {
    // The limits object lives for the whole call to AWork, so its deadline and cancel flag cover
    // every fetch AWork makes.
    const TMetaLookupLimits limits(cancel.get(), METADATA_LOOKUP_DEADLINE_MS);
    AWork();
  });
  return !cancel->Cancelled();
}

bool LookUpTrackWhileWaiting(TCancellableLookup &ALookup, const QString &ATitle, const QString &AArtist,
                             TInternetTrackMeta &AMeta)
{
  const TInternetMetaLookup lookup = InternetMetaLookup();
  QString message;
  bool found = false;
  // A cancelled run returns false before found is looked at, so nothing is shown for it.
  if (!ALookup.Run([&] { found = lookup.FetchTrackMetadata(ATitle, AArtist, AMeta, message); }))
    return false;
  if (!found)
    ShowLookupFoundNothing(message);
  return found;
}

void ShowLookupFoundNothing(const QString &AMessage)
{
  Prompter().ShowMessage(AMessage.isEmpty() ? QStringLiteral("No matching metadata was found.") : AMessage);
}

} // namespace tarvo
