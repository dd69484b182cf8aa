/*
 * Text for the stream bar's state and audio format values, and a per-channel blend of two 0xRRGGBB
 * colours for painted controls, all without state.
 */
#include "uConsoleRoutines.h"

#include "uTextUtils.h"

#include <algorithm>
#include <cmath>

namespace tarvo {

QString StreamStateText(TStreamState AState)
{
  switch (AState) {
  case ssIdle: return QStringLiteral("Idle");
  case ssConnecting: return QStringLiteral("Connecting");
  case ssConnected: return QStringLiteral("Connected");
  case ssError: return QStringLiteral("Error");
  }
  // Reached when the switch matches no case, so a value outside the enumerators still gets a text.
  return QStringLiteral("Unknown");
}

QString AudioStreamFormatText(TStreamAudioFormat AFormat)
{
  switch (AFormat) {
  case safMP3: return QStringLiteral("MP3");
  case safAAC: return QStringLiteral("AAC+");
  }
  return QStringLiteral("Unknown");
}

unsigned BlendColor(unsigned AFrom, unsigned ATo, double APos)
{
  unsigned result = 0;
  // shift takes 0, 8 and 16, so each of the three low bytes is blended on its own and the top byte
  // of the result stays 0.
  for (int shift = 0; shift <= 16; shift += 8) {
    const double from = (AFrom >> shift) & 0xFF;
    const double to = (ATo >> shift) & 0xFF;
    // For example, from 0x00 to 0xFF at pos 0.5 gives 127.5, which rounds half to even to 128.
    const std::int64_t value = RoundHalfEven((to - from) * APos + from);
    // A pos outside 0..1 can take the value below 0 or above 255; the clamp keeps it inside its
    // byte so it cannot spill into the next channel.
    result |= static_cast<unsigned>(std::clamp<std::int64_t>(value, 0, 255)) << shift;
  }
  return result;
}

} // namespace tarvo
