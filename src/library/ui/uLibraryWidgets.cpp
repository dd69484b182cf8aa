#include "uLibraryWidgets.h"

#include "uInternetMetaLookup.h"
#include "uPrompter.h"
#include "uWaitForWorker.h"

#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace tarvo {

void SetDarkBackground(QWidget *AWidget, unsigned ARgb)
{
  QPalette pal = AWidget->palette();
  pal.setColor(QPalette::Window, QColor(QRgb(ARgb)));
  pal.setColor(QPalette::WindowText, Qt::white);
  AWidget->setPalette(pal);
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
  button->setAutoDefault(false);
  return button;
}

TButtonDisabledScope::TButtonDisabledScope(QPushButton *AButton) : FButton(AButton) { FButton->setEnabled(false); }

TButtonDisabledScope::~TButtonDisabledScope() { FButton->setEnabled(true); }

bool LookUpTrackWhileWaiting(QWidget *AWindow, const QString &ATitle, const QString &AArtist,
                             TInternetTrackMeta &AMeta)
{
  const TInternetMetaLookup lookup = InternetMetaLookup();
  QString message;
  bool found = false;
  RunWhileWindowWaits(AWindow, [&] { found = lookup.FetchTrackMetadata(ATitle, AArtist, AMeta, message); });
  if (!found)
    Prompter().ShowMessage(message.isEmpty() ? QStringLiteral("No matching metadata was found.") : message);
  return found;
}

} // namespace tarvo
