#pragma once
// Checks of a dialog's layout that a user would see at once.

#include <QPushButton>
#include <QRect>
#include <QStringList>
#include <QWidget>
#include <utility>

namespace tarvo::test {

// The push buttons of AWindow that cannot be seen and read whole: lying partly outside the
// window, narrower than their caption, or overlapping another button. Empty when all are.
inline QStringList ButtonsNotFullyVisible(QWidget *AWindow)
{
  QStringList problems;
  QList<std::pair<QString, QRect>> placed;
  for (QPushButton *button : AWindow->findChildren<QPushButton *>()) {
    if (!button->isVisibleTo(AWindow))
      continue;
    const QString name = QStringLiteral("\"") + button->text() + QStringLiteral("\"");
    const QRect at(button->mapTo(AWindow, QPoint(0, 0)), button->size());
    if (!AWindow->rect().contains(at))
      problems << name + QStringLiteral(" lies outside the window");
    if (button->width() < button->fontMetrics().horizontalAdvance(button->text()) + 8)
      problems << name + QStringLiteral(" is narrower than its caption");
    for (const auto &[other, rect] : placed)
      if (rect.intersects(at))
        problems << name + QStringLiteral(" overlaps ") + other;
    placed.append({name, at});
  }
  return problems;
}

} // namespace tarvo::test
