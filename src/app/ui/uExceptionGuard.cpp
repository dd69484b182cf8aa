/*
 * Routes every event of the application through notify, which catches any exception a handler lets
 * escape, logs it and shows its message instead of letting it end the program; also replaces the
 * application's window icon with the file AppIconFileName names, when that loads.
 */
#include "uExceptionGuard.h"

#include "uAppPaths.h"
#include "uToolTipStyle.h"

#include <QFileInfo>
#include <QIcon>

namespace tarvo {

TTarvoApplication::TTarvoApplication(int &argc, char **argv) : QApplication(argc, argv) { UseReadableToolTips(*this); }

bool TTarvoApplication::notify(QObject *AReceiver, QEvent *AEvent)
{
  try {
    return QApplication::notify(AReceiver, AEvent);
  } catch (const std::exception &E) {
    LogException(QStringLiteral("app"), QStringLiteral("Unhandled exception"), &E);
    Prompter().ShowError(ExceptionMessage(E));
  } catch (...) {
    LogError(QStringLiteral("app"), QStringLiteral("Unhandled exception of unknown type"));
    Prompter().ShowError(QStringLiteral("An unexpected error occurred."));
  }
  // After a caught exception the event is reported as not handled, and the event loop goes on.
  return false;
}

void LoadIconFromExeFolder(QIcon *AIcon)
{
  if (AIcon == nullptr)
    return;
  const QString file = AppIconFileName();
  if (!QFileInfo(file).isFile())
    return;
  const QIcon icon(file);
  if (!icon.isNull())
    *AIcon = icon;
}

void LoadApplicationIconFromExeFolder()
{
  // Starting from the current icon means the application keeps it when the file is missing or does
  // not load.
  QIcon icon = QApplication::windowIcon();
  LoadIconFromExeFolder(&icon);
  QApplication::setWindowIcon(icon);
}

} // namespace tarvo
