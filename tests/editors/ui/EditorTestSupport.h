#pragma once
// Shared by the tests of the schedule editors: a prompter that also records the caption of
// every question and the value each input prompt was pre-filled with, and a dump of the
// station database to show that an abandoned edit stored nothing.

#include "StationDbFixture.h"
#include "TestPrompter.h"

#include <QTableWidget>

namespace tarvo::test {

class TEditorPrompter : public TTestPrompter {
public:
  bool InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue) override
  {
    Captions << ACaption;
    Prefills << AValue;
    return TTestPrompter::InputQuery(ACaption, APrompt, AValue);
  }
  bool AskYesNo(const QString &ACaption, const QString &AText) override
  {
    Captions << ACaption;
    return TTestPrompter::AskYesNo(ACaption, AText);
  }

  // The first line of every prompt asked (help lists follow a blank line).
  QStringList PromptHeads() const
  {
    QStringList heads;
    for (const QString &question : Questions)
      heads << question.section(QStringLiteral("\r\n"), 0, 0);
    return heads;
  }

  void Clear()
  {
    Questions.clear();
    Captions.clear();
    Prefills.clear();
    Errors.clear();
    InputAnswers.clear();
    YesNoAnswers.clear();
  }

  QStringList Captions, Prefills;
};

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

inline QStringList DumpStation()
{
  TDbConnection db = OpenConfiguredDatabase();
  return DumpDatabase(db);
}

} // namespace tarvo::test
