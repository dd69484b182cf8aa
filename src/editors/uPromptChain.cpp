#include "uPromptChain.h"

#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

namespace tarvo {

bool RefuseEntry(const QString &AMessage)
{
  LogWarn(QStringLiteral("app"), AMessage);
  Prompter().ShowMessage(AMessage);
  return false;
}

bool TPromptChain::Text(const QString &APrompt, const QString &APrefill, QString &AAnswer) const
{
  QString value = APrefill;
  if (!Prompter().InputQuery(FCaption, APrompt, value))
    return false;
  AAnswer = TrimText(value);
  return true;
}

bool TPromptChain::Int(const QString &APrompt, const QString &APrefill, int AFallback, int &AResult) const
{
  QString answer;
  if (!Text(APrompt, APrefill, answer))
    return false;
  AResult = StrToIntDef(answer, AFallback);
  return true;
}

bool TPromptChain::Switch(const QString &APrompt, bool APrefill, bool AFallback, bool &AResult) const
{
  int value = 0;
  if (!Int(APrompt, APrefill ? 1 : 0, AFallback ? 1 : 0, value))
    return false;
  AResult = value != 0;
  return true;
}

} // namespace tarvo
