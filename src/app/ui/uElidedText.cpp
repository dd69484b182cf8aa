#include "uElidedText.h"

#include <QLabel>

namespace tarvo {

void SetElidedText(QLabel *ALabel, const QString &AText)
{
  ALabel->setToolTip(AText);
  ALabel->setText(ALabel->fontMetrics().elidedText(AText, Qt::ElideRight, ALabel->contentsRect().width()));
}

void ElideAgain(QLabel *ALabel) { SetElidedText(ALabel, ALabel->toolTip()); }

} // namespace tarvo
