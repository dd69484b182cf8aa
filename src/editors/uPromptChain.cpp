#include "uPromptChain.h"

#include "uPrompter.h"
#include "uTextUtils.h"

namespace tarvo {

bool TPromptChain::Text(const QString &APrompt, const QString &APrefill, QString &AAnswer) const
{
  QString value = APrefill;
  if (!Prompter().InputQuery(FCaption, APrompt, value))
    return false;
  AAnswer = TrimText(value);
  return true;
}

bool TPromptChain::Number(const QString &APrompt, int APrefill, const TNumberField &AField, int &AResult) const
{
  // The range goes on the line under the prompt's first, above any help list. A key's field
  // names its range in that list.
  QString prompt = APrompt;
  if (AField.Refusal.isEmpty()) {
    const qsizetype lineEnd = prompt.indexOf(QStringLiteral("\r\n"));
    prompt.insert(lineEnd < 0 ? prompt.size() : lineEnd,
                  QStringLiteral("\r\n") + WholeNumberRangeHint(AField.Min, AField.Max));
  }
  QString value = QString::number(APrefill);
  if (!Prompter().InputNumber(FCaption, prompt, value, AField.Min, AField.Max))
    return false;
  if (!ReadWholeNumber(value, AField.Min, AField.Max, AResult))
    return RefuseEntry(AField.Refusal.isEmpty() ? WholeNumberRangeMessage(AField.Field, AField.Min, AField.Max)
                                                : AField.Refusal);
  return true;
}

void TPromptChain::Switch(const QString &AQuestion, bool APrefill, bool &AResult) const
{
  AResult = Prompter().AskSwitch(FCaption, AQuestion, APrefill);
}

bool TPromptChain::Choice(const QString &APrompt, const QString &APrefill, const TChoiceField &AField,
                          QString &AResult) const
{
  QString answer;
  if (!Text(APrompt, APrefill, answer))
    return false;
  const QString read = AField.Normalize(answer);
  // Every store reading gives its default for blank text, so an answer that reads as that
  // default was recognised only when it is the default word itself.
  if (read == AField.Normalize(QString()) && !SameTextAscii(answer, read))
    return RefuseEntry(ChoiceMessage(AField.Field, AField.Words));
  AResult = read;
  return true;
}

} // namespace tarvo
