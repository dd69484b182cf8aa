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
  QString value = QString::number(APrefill);
  if (!Prompter().InputNumber(FCaption, APrompt, value, AField.Min, AField.Max))
    return false;
  if (!ReadWholeNumber(value, AField.Min, AField.Max, AResult))
    return RefuseEntry(AField.Refusal.isEmpty() ? WholeNumberRangeMessage(AField.Field, AField.Min, AField.Max)
                                                : AField.Refusal);
  return true;
}

bool TPromptChain::Switch(const QString &APrompt, bool APrefill, const QString &AField, bool &AResult) const
{
  QString value = APrefill ? QStringLiteral("1") : QStringLiteral("0");
  if (!Prompter().InputNumber(FCaption, APrompt, value, 0, 1))
    return false;
  int answer = 0;
  if (!ReadWholeNumber(value, 0, 1, answer))
    return RefuseEntry(QStringLiteral("%1 must be 1 (yes) or 0 (no).").arg(AField));
  AResult = answer == 1;
  return true;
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
