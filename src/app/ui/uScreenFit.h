#pragma once
// Windows that fit the screen they open on. A window is built at its designed size and
// minimum; each time it is shown, both are bounded by the available area of its screen (its
// owner's screen for a dialog) less the frame the window manager puts around it, so no window
// opens larger than the screen and none can be made too large to fit. Where the screen allows,
// the designed size stands. A dialog placed by nobody is centred on its owner (or on the
// screen) by the toolkit after it has been fitted.

#include <QSize>

class QWidget;

namespace tarvo {

// Fits AWindow to its screen every time it is shown.
void FitWindowToScreen(QWidget *AWindow);

// The largest client size AWindow may have on the screen it opens on.
QSize AvailableWindowSize(const QWidget *AWindow);

// A panel whose children sit at fixed places is never made narrower than they need: its
// minimum width reaches ARightMargin pixels past the right edge of every visible child.
void HoldChildrenInWidth(QWidget *APanel, int ARightMargin);

} // namespace tarvo
