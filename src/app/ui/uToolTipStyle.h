#pragma once
// One look for every tooltip of the program: dark text on a pale ground, whatever window it
// belongs to. A tooltip is styled by the style sheet of the widget that shows it, so a label
// drawn white on a dark window with a sheet of no selector ("color: white") would draw its
// tooltip white on the pale ground, and a rule of the application's own sheet loses to any
// widget's. Only the tooltip's own sheet wins over the widget's; Qt replaces it each time it
// places a tooltip, so a filter on the application gives it back the one rule every time the
// tooltip is polished or restyled, before it is sized and drawn.

#include <QString>

class QApplication;

namespace tarvo {

// The rule every tooltip is drawn with.
extern const QString TOOLTIP_STYLE;

// Keeps every tooltip of AApp to TOOLTIP_STYLE from now on. Once, at start-up.
void UseReadableToolTips(QApplication &AApp);

} // namespace tarvo
