// labels: gui asan
// The window prompter's number question, offscreen: a plain text field on the pre-filled
// number that keeps every key typed (a minus sign, letters, more digits than the range has),
// so the caller sees what the user typed and can refuse it. A yes/no setting is a box with
// Yes and No, the setting as it stands offered first.

#include "KeyTyping.h"
#include "uWidgetPrompter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Answers the next question: records what it offers, types AKeys over the pre-filled text,
// then presses Enter (or Cancel).
struct TTypedAnswer {
  bool Accept = true;
  QString Keys;
  QString Label, Offered;
  bool SpinBox = false;

  void Arm()
  {
    QTimer::singleShot(0, [this] {
      auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      SpinBox = dialog->findChild<QAbstractSpinBox *>() != nullptr;
      Label = dialog->labelText();
      auto *edit = dialog->findChild<QLineEdit *>();
      ASSERT_NE(edit, nullptr);
      Offered = edit->text();
      TypeOver(edit, Keys);
      if (!Accept) {
        dialog->reject();
        return;
      }
      SendKey(edit, Qt::Key_Return);
      if (dialog->isVisible())
        dialog->accept();
    });
  }
};

TEST(WidgetPrompter, ANumberIsAskedInAFieldThatKeepsEveryKey)
{
  TWidgetPrompter prompter;
  const struct {
    const char *Prefill;
    const char *Typed;
  } cases[] = {
      {"7", "42"},
      {"7", "-1"},           // a spin box from 1 would drop the sign and give 1
      {"7", "99999999999"},  // and cut the digits to the length of its maximum
      {"0", "x4"},           // letters stay for the caller to refuse
      {"0", ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    TTypedAnswer answer;
    answer.Keys = QString::fromUtf8(c.Typed);
    answer.Arm();
    QString value = QString::fromUtf8(c.Prefill);
    ASSERT_TRUE(prompter.InputNumber(QStringLiteral("Category Goal"), QStringLiteral("Weight\r\n(a whole number from 1 to 60)"),
                                     value, 1, 60));
    EXPECT_FALSE(answer.SpinBox);
    EXPECT_EQ(answer.Offered, QString::fromUtf8(c.Prefill)) << "the pre-filled number as it is, in range or not";
    EXPECT_EQ(answer.Label, QStringLiteral("Weight\r\n(a whole number from 1 to 60)"));
    EXPECT_EQ(value, QString::fromUtf8(c.Typed));
  }

  TTypedAnswer cancel;
  cancel.Accept = false;
  cancel.Keys = QStringLiteral("9");
  cancel.Arm();
  QString value = QStringLiteral("5");
  EXPECT_FALSE(prompter.InputNumber(QStringLiteral("Range"), QStringLiteral("Percent"), value, 1, 50));
  EXPECT_EQ(value, QStringLiteral("5"));
}

TEST(WidgetPrompter, ASwitchIsAskedWithYesAndNoAndEnterKeepsItsSetting)
{
  TWidgetPrompter prompter;
  for (const bool current : {true, false}) {
    QStringList buttons;
    QTimer::singleShot(0, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      for (QAbstractButton *button : box->buttons())
        buttons << button->text().remove(QLatin1Char('&'));
      buttons.sort();
      SendKey(box, Qt::Key_Return);
    });
    EXPECT_EQ(prompter.AskSwitch(QStringLiteral("Clock Auto Links"), QStringLiteral("Automatically insert jingles?"),
                                 current),
              current);
    EXPECT_EQ(buttons, (QStringList{"No", "Yes"}));
  }
}

// The box about unsaved work shows its store button with the word its question asks for,
// beside Discard and Cancel; each answers as its name says, and Escape is Cancel.
TEST(WidgetPrompter, TheUnsavedWorkBoxNamesItsStoreButtonAsTheQuestionDoes)
{
  TWidgetPrompter prompter;
  const struct {
    const char *Press; // the button clicked; null: Escape
    TUnsavedAnswer Answer;
  } cases[] = {{"Apply", uaSave}, {"Discard", uaDiscard}, {"Cancel", uaCancel}, {nullptr, uaCancel}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Press ? c.Press : "Escape");
    QStringList buttons;
    QString text;
    QTimer::singleShot(0, [&] {
      auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      text = box->text();
      QAbstractButton *press = nullptr;
      for (QAbstractButton *button : box->buttons()) {
        buttons << button->text();
        if (c.Press && button->text() == QLatin1String(c.Press))
          press = button;
      }
      buttons.sort();
      if (c.Press == nullptr)
        SendKey(box, Qt::Key_Escape);
      else if (press != nullptr)
        press->click();
      else
        box->reject();
    });
    const QString question = QStringLiteral("The audio settings have changes that are not applied. Apply before closing?");
    EXPECT_EQ(prompter.AskSaveChanges(QStringLiteral("Audio Settings"), question, QStringLiteral("Apply")), c.Answer);
    EXPECT_EQ(text, question);
    EXPECT_EQ(buttons, (QStringList{"Apply", "Cancel", "Discard"}));
  }
}

} // namespace
