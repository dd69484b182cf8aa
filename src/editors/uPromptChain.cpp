#include "uPromptChain.h"

#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

#include <QRegularExpression>
#include <cstdint>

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

bool TPromptChain::BoundedInt(const QString &APrompt, int APrefill, int AFallback, int AMin, int AMax,
                              const QString &ARefusal, int &AResult) const
{
  QString answer;
  if (!Text(APrompt, QString::number(APrefill), answer))
    return false;
  std::int64_t value = 0;
  const bool reads = TryStrToInt64Strict(answer, value);
  // Digits too many for 64 bits are a number too, and far out of range.
  static const QRegularExpression DIGITS(QStringLiteral("^[+-]?[0-9]+$"));
  if (!reads && !DIGITS.match(answer).hasMatch()) {
    AResult = AFallback;
    return true;
  }
  if (!reads || value < AMin || value > AMax)
    return RefuseEntry(ARefusal);
  AResult = static_cast<int>(value);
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
