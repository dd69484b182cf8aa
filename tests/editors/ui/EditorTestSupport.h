#pragma once
// The editor tests' support, and what the window tests add to it: the texts of a grid's rows,
// and prompt chains run through a window's button that must end in a refusal.

#include "../EditorTestSupport.h"

#include <QPushButton>
#include <QTableWidget>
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

// A prompt chain that ends in a refusal: the button that starts it, the answers typed (the
// last one is refused) and the sentence that refuses it.
struct TRefusedChain {
  QPushButton *Button;
  QStringList Answers;
  QString Message;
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
    chain.Button->click();
    EXPECT_EQ(APrompter.Messages, QStringList{chain.Message});
    EXPECT_EQ(APrompter.Questions.size(), chain.Answers.size());
    EXPECT_TRUE(APrompter.Errors.isEmpty()) << APrompter.Errors.join('\n').toStdString();
  }
  EXPECT_EQ(DumpStation(), before);
  EXPECT_EQ(AShown(), shown);
}

} // namespace tarvo::test
