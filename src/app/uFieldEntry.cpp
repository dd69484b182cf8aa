#include "uFieldEntry.h"

#include "uLogger.h"
#include "uPrompter.h"
#include "uTextUtils.h"

namespace tarvo {

bool ReadWholeNumber(const QString &AText, int AMin, int AMax, int &AResult)
{
  int value = 0;
  if (!TryStrToIntStrict(TrimText(AText), value) || value < AMin || value > AMax)
    return false;
  AResult = value;
  return true;
}

QString WholeNumberRangeMessage(const QString &AField, int AMin, int AMax)
{
  return QStringLiteral("%1 must be a whole number from %2 to %3.").arg(AField).arg(AMin).arg(AMax);
}

QString WholeNumberRangeHint(int AMin, int AMax)
{
  return QStringLiteral("(a whole number from %1 to %2)").arg(AMin).arg(AMax);
}

QString ChoiceMessage(const QString &AField, const QStringList &AWords)
{
  if (AWords.size() == 2)
    return QStringLiteral("%1 must be %2 or %3.").arg(AField, AWords[0], AWords[1]);
  return QStringLiteral("%1 must be one of %2.").arg(AField, AWords.join(QStringLiteral(", ")));
}

QString EmptyFieldMessage(const QString &AField, const QString &AHint)
{
  const QString sentence = QStringLiteral("%1 cannot be empty.").arg(AField);
  return AHint.isEmpty() ? sentence : sentence + QLatin1Char(' ') + AHint;
}

bool RefuseEntry(const QString &AMessage)
{
  LogWarn(QStringLiteral("app"), AMessage);
  Prompter().ShowMessage(AMessage);
  return false;
}

} // namespace tarvo
