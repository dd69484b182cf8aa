#pragma once
// Shared by the tests of the schedule editors: a prompter that also records the caption of
// every question and the value each input prompt or switch was pre-filled with, a dump of the station
// database to show that an abandoned edit stored nothing, and a way to run a model's action
// as its window does.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uErrors.h"

#include <functional>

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
  // A switch offers its setting as it stands: "Yes" or "No" among the pre-filled values.
  bool AskSwitch(const QString &ACaption, const QString &AText, bool ACurrent) override
  {
    Prefills << (ACurrent ? QStringLiteral("Yes") : QStringLiteral("No"));
    return TTestPrompter::AskSwitch(ACaption, AText, ACurrent);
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
    Messages.clear();
    InputAnswers.clear();
    YesNoAnswers.clear();
  }

  QStringList Captions, Prefills;
};

inline QStringList DumpStation()
{
  TDbConnection db = OpenConfiguredDatabase();
  return DumpDatabase(db);
}

// Runs a model's action the way its window does: an exception of the store (a validation
// sentence or a database error) is shown as an error through the prompter.
inline void RunAction(const std::function<void()> &AAction) { GuardedCall(QString(), AAction); }

} // namespace tarvo::test
