#pragma once
// The console's two colour styles and their setting in Tarvo.ini [Display] Style.

#include <QString>

namespace tarvo {

enum TDisplayStyle { dsOriginalDark = 0, dsFlashbackLight = 1 };

inline const QString DISPLAY_SECTION = QStringLiteral("Display");
inline const QString DISPLAY_STYLE_KEY = QStringLiteral("Style");

// "flashback" or "light" (trimmed, any case) is the light style; anything else the dark one.
TDisplayStyle DisplayStyleFromText(const QString &AValue);
// "flashback" or "original": the only two values ever written.
QString DisplayStyleToText(TDisplayStyle AStyle);

// Reads the style from the main settings file; a missing or unreadable file gives the dark style.
TDisplayStyle ReadDisplayStyle();
// Writes the style; a file that cannot be written is logged and otherwise ignored, the style
// in use stays as chosen.
void WriteDisplayStyle(TDisplayStyle AStyle);

// The frame drawn around the whole console: its colour (0xRRGGBB) and its width in pixels.
struct TDisplayFrameLook {
  unsigned Color;
  int Spacing;
};
TDisplayFrameLook DisplayFrameLook(TDisplayStyle AStyle);

} // namespace tarvo
