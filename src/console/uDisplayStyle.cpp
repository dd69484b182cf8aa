/*
 * Converts the console's display style to and from its settings text, reads and writes it in the
 * main settings file, and gives the frame look for each style.
 */
#include "uDisplayStyle.h"

#include "uAppPaths.h"
#include "uErrors.h"
#include "uIniFile.h"
#include "uLogger.h"
#include "uTextUtils.h"

namespace tarvo {

TDisplayStyle DisplayStyleFromText(const QString &AValue)
{
  // Trimmed and lower-cased first, so " Light " gives the light style; an empty or unknown value
  // falls to the dark one.
  const QString value = AsciiLower(TrimText(AValue));
  if (value == QStringLiteral("flashback") || value == QStringLiteral("light"))
    return dsFlashbackLight;
  return dsOriginalDark;
}

QString DisplayStyleToText(TDisplayStyle AStyle)
{
  return AStyle == dsFlashbackLight ? QStringLiteral("flashback") : QStringLiteral("original");
}

TDisplayStyle ReadDisplayStyle()
{
  const TIniFile ini(AppSettingsFileName());
  // "original" is the default when the key is absent.
  return DisplayStyleFromText(ini.ReadString(DISPLAY_SECTION, DISPLAY_STYLE_KEY, QStringLiteral("original")));
}

void WriteDisplayStyle(TDisplayStyle AStyle)
{
  try {
    TIniFile ini(AppSettingsFileName());
    ini.WriteString(DISPLAY_SECTION, DISPLAY_STYLE_KEY, DisplayStyleToText(AStyle));
    // UpdateFile writes the change out; a throw from opening or writing lands in the catch and is
    // only logged.
    ini.UpdateFile();
  } catch (const std::exception &E) {
    LogException(QStringLiteral("app"), QStringLiteral("Display style not saved"), &E);
  }
}

TDisplayFrameLook DisplayFrameLook(TDisplayStyle AStyle)
{
  if (AStyle == dsFlashbackLight)
    return {0xFF1F93, 4};
  return {0x202020, 0};
}

} // namespace tarvo
