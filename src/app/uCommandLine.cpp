/*
 * Tells whether a named switch appears among the arguments, written with "-", "--" or "/" in any
 * ASCII case.
 */
#include "uCommandLine.h"

#include "uTextUtils.h"

namespace tarvo {

bool HasCommandLineSwitch(const QString &ASwitch, const QStringList &AArguments)
{
  const QString name = AsciiLower(ASwitch);
  for (const QString &argument : AArguments) {
    const QString value = AsciiLower(argument);
    if (value == QLatin1Char('-') + name || value == QStringLiteral("--") + name || value == QLatin1Char('/') + name)
      return true;
  }
  return false;
}

bool HasCommandLineSwitch(const QString &ASwitch, int argc, char **argv)
{
  QStringList arguments;
  // Starts at 1 so the program name in argv[0] is never taken for a switch.
  for (int i = 1; i < argc; ++i)
    arguments.append(QString::fromLocal8Bit(argv[i]));
  return HasCommandLineSwitch(ASwitch, arguments);
}

} // namespace tarvo
