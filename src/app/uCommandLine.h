#pragma once

#include <QStringList>

namespace tarvo {

// True when an argument after the program name, ASCII lower-cased, is "-", "--" or "/"
// followed by the lower-cased switch name.
bool HasCommandLineSwitch(const QString &ASwitch, const QStringList &AArguments);
bool HasCommandLineSwitch(const QString &ASwitch, int argc, char **argv);

} // namespace tarvo
