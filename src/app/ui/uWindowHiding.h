#pragma once
// A window that would hide to the tray icon minimises instead where the desktop has no system
// tray (many Linux desktops, offscreen and bare X servers), so no window of the program ever
// becomes unreachable while the program runs.

class QWidget;

namespace tarvo {

// QSystemTrayIcon::isSystemTrayAvailable(), unless a test has fixed the answer.
bool SystemTrayAvailable();

// Hides AWindow when a tray exists, else minimises it (shown in the task bar).
void HideToTrayOrMinimize(QWidget *AWindow);

// Fixes the answer of SystemTrayAvailable while it lives (tests).
class TScopedTrayAvailability {
public:
  explicit TScopedTrayAvailability(bool AAvailable);
  ~TScopedTrayAvailability();
  TScopedTrayAvailability(const TScopedTrayAvailability &) = delete;
  TScopedTrayAvailability &operator=(const TScopedTrayAvailability &) = delete;

private:
  int FPrevious;
};

} // namespace tarvo
