/*
 * Each question goes to the active prompter's input query with the chain's caption, and the typed
 * text is trimmed. The variants that take a field then pass that text to ReadEntry. A false result
 * therefore means either Cancel or a refused answer, and both tell the caller to stop the chain.
 */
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

bool TPromptChain::Text(const QString &APrompt, const QString &APrefill, const TTextField &AField,
                        QString &AAnswer) const
{
  QString answer;
  // The && stops at Cancel, so ReadEntry never sees an answer that was not given and AAnswer is
  // left as it was.
  return Text(APrompt, APrefill, answer) && ReadEntry(AField, answer, AAnswer);
}

bool TPromptChain::Number(const QString &APrompt, int APrefill, const TNumberField &AField, int &AResult) const
{
  // The range goes on the line under the prompt's first, above any help list. A key's field
  // names its range in that list.
  QString prompt = APrompt;
  if (AField.Refusal.isEmpty()) {
    // For "Length\r\nhelp list" the hint goes in at index 6 and gives "Length\r\n<hint>\r\nhelp
    // list". A prompt with no CR LF gets the hint appended at its end.
    const qsizetype lineEnd = prompt.indexOf(QStringLiteral("\r\n"));
    prompt.insert(lineEnd < 0 ? prompt.size() : lineEnd, QStringLiteral("\r\n") + AField.Hint());
  }
  QString value = QString::number(APrefill);
  if (!Prompter().InputNumber(FCaption, prompt, value, AField.Min, AField.Max))
    return false;
  return ReadEntry(AField, value, AResult);
}

bool TPromptChain::Time(const QString &APrompt, int APrefill, const TTimeOfDayField &AField, int &ASeconds) const
{
  QString answer;
  // The prefill in seconds is shown as typed text, and the field turns the answer back into
  // seconds.
  return Text(APrompt, TimeEntryText(APrefill), answer) && ReadEntry(AField, answer, ASeconds);
}

void TPromptChain::Switch(const QString &AQuestion, bool APrefill, bool &AResult) const
{
  AResult = Prompter().AskSwitch(FCaption, AQuestion, APrefill);
}

bool TPromptChain::Choice(const QString &APrompt, const QString &APrefill, const TChoiceField &AField,
                          QString &AResult) const
{
  QString answer;
  return Text(APrompt, APrefill, answer) && ReadEntry(AField, answer, AResult);
}

} // namespace tarvo
