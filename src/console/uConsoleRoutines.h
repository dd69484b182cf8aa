#pragma once
// Small routines the console's panels share: marker scaling for time-stretched playback, the
// stream bar's texts and colour blending for the painted controls. (SecToMMSS, DateTimeToISO
// and FieldAsDateTimeSafe, which the console uses as well, live with the station vocabulary
// and the database layer.)

#include "uAudioEncoder.h"
#include "uStreamClient.h"

#include <QString>

namespace tarvo {

// A cart marker (seconds from the start of the file at normal speed) on a player's on-air
// time scale: a marker <= 0 gives 0; a rate <= 0 counts as 1; otherwise marker / rate rounded
// half to even, but at least 1, so a set marker never reads as "not set".
int ScaleMarkerForPlayback(double AMarkerSec, double ARate);

// "Idle", "Connecting", "Connected", "Error"; "Unknown" for any other value.
QString StreamStateText(TStreamState AState);
// "MP3", "AAC+"; "Unknown" for any other value.
QString AudioStreamFormatText(TStreamAudioFormat AFormat);

// Colours as 0xRRGGBB. Each byte: (to - from) * pos + from, rounded half to even and kept
// within 0..255.
unsigned BlendColor(unsigned AFrom, unsigned ATo, double APos);

} // namespace tarvo
