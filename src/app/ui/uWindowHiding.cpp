/*
 * Chooses between hiding a window and minimising it by whether a system tray exists. A test can
 * fix that answer through a scope object that sets a shared flag.
 */
#include "uWindowHiding.h"

#include <QSystemTrayIcon>
#include <QWidget>

namespace tarvo {

namespace {
// -1: ask the desktop; 0 or 1: the answer a test fixed.
int GTrayOverride = -1;
} // namespace

bool SystemTrayAvailable()
{
  if (GTrayOverride >= 0)
    return GTrayOverride == 1;
  return QSystemTrayIcon::isSystemTrayAvailable();
}

void HideToTrayOrMinimize(QWidget *AWindow)
{
  if (AWindow == nullptr)
    return;
  if (SystemTrayAvailable())
    AWindow->hide();
  else
    AWindow->showMinimized();
}

TScopedTrayAvailability::TScopedTrayAvailability(bool AAvailable) : FPrevious(GTrayOverride)
{
  GTrayOverride = AAvailable ? 1 : 0;
}

// Putting back the previous value lets such scopes nest.
TScopedTrayAvailability::~TScopedTrayAvailability() { GTrayOverride = FPrevious; }

} // namespace tarvo
