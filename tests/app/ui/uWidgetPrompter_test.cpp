// labels: gui asan
// The window prompter's number question, offscreen: a spin box bounded to the field's range
// on the pre-filled number, which takes digits and refuses letters as they are typed.

#include "uWidgetPrompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvo;

namespace {

void Type(QWidget *AWidget, Qt::Key AKey, const QString &AText, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
  QKeyEvent press(QEvent::KeyPress, AKey, AModifiers, AText);
  QApplication::sendEvent(AWidget, &press);
  QKeyEvent release(QEvent::KeyRelease, AKey, AModifiers, AText);
  QApplication::sendEvent(AWidget, &release);
}

// Answers the next number question: records what it offers, types AKeys over the whole
// pre-filled text, then presses OK (or Cancel).
struct TNumberAnswer {
  bool Accept = true;
  QList<std::pair<Qt::Key, QString>> Keys;
  int Minimum = -1, Maximum = -1, Offered = -1, Typed = -1;
  bool SpinBox = false;

  void Arm()
  {
    QTimer::singleShot(0, [this] {
      auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      SpinBox = dialog->inputMode() == QInputDialog::IntInput;
      Minimum = dialog->intMinimum();
      Maximum = dialog->intMaximum();
      Offered = dialog->intValue();
      auto *spin = dialog->findChild<QSpinBox *>();
      ASSERT_NE(spin, nullptr);
      Type(spin, Qt::Key_A, QString(), Qt::ControlModifier);
      for (const auto &[key, text] : Keys)
        Type(spin, key, text);
      spin->interpretText();
      Typed = spin->value();
      if (Accept)
        dialog->accept();
      else
        dialog->reject();
    });
  }
};

TEST(WidgetPrompter, ANumberIsAskedInASpinBoxThatTakesDigitsWithinTheRange)
{
  TWidgetPrompter prompter;
  TNumberAnswer answer;
  answer.Keys = {{Qt::Key_X, "x"}, {Qt::Key_4, "4"}, {Qt::Key_2, "2"}};
  answer.Arm();
  QString value = QStringLiteral("7");
  ASSERT_TRUE(prompter.InputNumber(QStringLiteral("Clock Item"), QStringLiteral("Position"), value, 1, 60));
  EXPECT_TRUE(answer.SpinBox);
  EXPECT_EQ(answer.Minimum, 1);
  EXPECT_EQ(answer.Maximum, 60);
  EXPECT_EQ(answer.Offered, 7);
  EXPECT_EQ(answer.Typed, 42); // the letter was not taken
  EXPECT_EQ(value, QStringLiteral("42"));

  // A pre-filled number outside the range is offered as the bound that will be stored, and
  // digits past the range are not taken. Cancel leaves the value alone.
  TNumberAnswer past;
  past.Keys = {{Qt::Key_9, "9"}, {Qt::Key_9, "9"}};
  past.Arm();
  value = QStringLiteral("0");
  ASSERT_TRUE(prompter.InputNumber(QStringLiteral("Range"), QStringLiteral("Percent"), value, 1, 50));
  EXPECT_EQ(past.Offered, 1);
  EXPECT_EQ(past.Typed, 9);
  EXPECT_EQ(value, QStringLiteral("9"));

  TNumberAnswer cancel;
  cancel.Accept = false;
  cancel.Arm();
  value = QStringLiteral("5");
  EXPECT_FALSE(prompter.InputNumber(QStringLiteral("Range"), QStringLiteral("Percent"), value, 1, 50));
  EXPECT_EQ(value, QStringLiteral("5"));
}

} // namespace
