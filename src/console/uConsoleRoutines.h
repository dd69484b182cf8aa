#pragma once
// Small routines the console's panels share: the stream bar's texts and colour blending for
// the painted controls. (ScaleMarkerForPlayback, SecToMMSS, DateTimeToISO and
// FieldAsDateTimeSafe, which the console uses as well, live with the cart play plan, the
// station vocabulary and the database layer.)

#include "uAudioEncoder.h"
#include "uCartPlayPlan.h"
#include "uStreamClient.h"

#include <QString>

namespace tarvo {

// "Idle", "Connecting", "Connected", "Error"; "Unknown" for any other value.
QString StreamStateText(TStreamState AState);
// "MP3", "AAC+"; "Unknown" for any other value.
QString AudioStreamFormatText(TStreamAudioFormat AFormat);

// Colours as 0xRRGGBB. Each byte: (to - from) * pos + from, rounded half to even and kept
// within 0..255.
unsigned BlendColor(unsigned AFrom, unsigned ATo, double APos);

} // namespace tarvo
