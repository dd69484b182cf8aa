#pragma once
// The editor tests' support, and what the window tests add to it: the texts of a grid's rows,
// and prompt chains run through a window's button that must end in a refusal.

#include "../EditorTestSupport.h"
#include "KeyTyping.h"
#include "uWidgetPrompter.h"

#include <QAbstractSpinBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

namespace tarvo::test {

// The texts of one data row of a list grid (empty texts for cells without an item).
inline QStringList GridRow(const QTableWidget *AGrid, int ARow)
{
  QStringList cells;
  for (int col = 0; col < AGrid->columnCount(); ++col) {
    const QTableWidgetItem *item = AGrid->item(ARow, col);
    cells << (item ? item->text() : QString());
  }
  return cells;
}

// The texts of every row of a list grid.
inline QList<QStringList> GridRows(const QTableWidget *AGrid)
{
  QList<QStringList> rows;
  for (int row = 0; row < AGrid->rowCount(); ++row)
    rows << GridRow(AGrid, row);
  return rows;
}

// A prompter whose input questions are answered at the keyboard of the program's own input
// dialog: each answer is typed key by key into the field the window prompter shows, and Enter
// is pressed; what the dialog hands back is the answer. A field that dropped keys would show
// here as it does to the user. Everything else is recorded and answered as TEditorPrompter does.
class TKeyboardPrompter : public TEditorPrompter {
public:
  bool InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue) override
  {
    return Answer(ACaption, APrompt, AValue, [&] { return FWindow.InputQuery(ACaption, APrompt, AValue); });
  }
  bool InputNumber(const QString &ACaption, const QString &APrompt, QString &AValue, int AMin, int AMax) override
  {
    return Answer(ACaption, APrompt, AValue, [&] { return FWindow.InputNumber(ACaption, APrompt, AValue, AMin, AMax); });
  }

private:
  bool Answer(const QString &ACaption, const QString &APrompt, QString &AValue, const std::function<bool()> &AAsk)
  {
    Captions << ACaption;
    Prefills << AValue;
    Questions << APrompt;
    if (InputAnswers.isEmpty() || InputAnswers.first().isNull()) {
      if (!InputAnswers.isEmpty())
        InputAnswers.removeFirst();
      return false; // Cancel
    }
    const QString typed = InputAnswers.takeFirst();
    QTimer::singleShot(0, [typed] {
      auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr) << "no input dialog for \"" << typed.toStdString() << "\"";
      QWidget *field = dialog->findChild<QAbstractSpinBox *>();
      if (field == nullptr || !field->isVisible())
        field = dialog->findChild<QLineEdit *>();
      ASSERT_NE(field, nullptr);
      TypeOver(field, typed);
      SendKey(field, Qt::Key_Return);
      if (dialog->isVisible())
        dialog->accept();
    });
    return AAsk();
  }

  TWidgetPrompter FWindow;
};

// A prompt chain that ends in a refusal: the button that starts it, the answers typed (the
// last one is refused), the sentence that refuses it and the answers to its yes/no switches.
struct TRefusedChain {
  QPushButton *Button;
  QStringList Answers;
  QString Message;
  QList<bool> Switches = {};
};

// Runs each chain through its button: it stops at its last answer, and its sentence is the
// one thing shown. Neither the database nor what AShown reads from the window changes.
inline void ExpectRefusedChains(TEditorPrompter &APrompter, const QList<TRefusedChain> &AChains,
                                const std::function<QList<QStringList>()> &AShown)
{
  const QStringList before = DumpStation();
  const QList<QStringList> shown = AShown();
  for (const TRefusedChain &chain : AChains) {
    SCOPED_TRACE(chain.Answers.join(QStringLiteral(" / ")).toStdString());
    APrompter.Clear();
    APrompter.InputAnswers = chain.Answers;
    APrompter.InputAnswers << QStringLiteral("never asked");
    APrompter.YesNoAnswers = chain.Switches;
    chain.Button->click();
    EXPECT_EQ(APrompter.Messages, QStringList{chain.Message});
    EXPECT_EQ(APrompter.Questions.size(), chain.Answers.size() + chain.Switches.size());
    EXPECT_TRUE(APrompter.Errors.isEmpty()) << APrompter.Errors.join('\n').toStdString();
  }
  EXPECT_EQ(DumpStation(), before);
  EXPECT_EQ(AShown(), shown);
}

} // namespace tarvo::test
