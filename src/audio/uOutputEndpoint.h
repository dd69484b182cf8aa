#pragma once
// Where an output device's sound ends up, decided by where it goes and not by its name or
// index: a desktop with a sound server offers one sink under several names ("default",
// "pulse"), and the sound library numbers each name as a device of its own.
//
// A device of the sound library's ALSA host is an ALSA PCM: its definition in ALSA's settings
// says whether it plays through the sound server (a "pulse" plug-in, on the sink it names or
// the server's default sink), straight to a card ("hw", a device named "... (hw:C,D)"), or
// through plug-ins that pass it on to one of those. The sound server names its default sink and
// the card each of its sinks plays on. Whatever cannot be traced is unknown, and an unknown
// end is the same as another only as the same device.

#include "uSoundLibrary.h"

#include <QHash>
#include <QString>

namespace tarvo {

struct TOutputEndpoint {
  bool ThroughServer = false; // plays through the sound server
  QString Sink;               // the server's sink (resolved: never empty once the server answered)
  int Card = -1;              // the ALSA card it ends on, when known
  bool Known() const { return ThroughServer || Card >= 0; }
};

// What the sound server says of its sinks; Reached false when it did not answer.
struct TSoundServerSinks {
  bool Reached = false;
  QString DefaultSink;
  QHash<QString, int> Cards; // sink name -> its ALSA card ("alsa.card"), sinks on a card only
};

// Asks the sound server (PULSE_SERVER or the user's own) for its sinks; gives up after
// ATimeoutMs. Never throws.
TSoundServerSinks QuerySoundServerSinks(int ATimeoutMs = 1000);

// Where the ALSA PCM named APcmName sends its sound, with the server's sinks to resolve a
// "pulse" plug-in's sink (its own device, else PULSE_SINK, else the server's default).
TOutputEndpoint AlsaPcmEndpoint(const QString &APcmName, const TSoundServerSinks &AServer);
// The same for a device of the sound library, by its name ("... (hw:C,D)" ends on card C).
TOutputEndpoint DeviceEndpoint(PaDeviceIndex ADevice, const TSoundServerSinks &AServer);

// Whether two ends are one: the same sink, or the same card.
bool SameEndpoint(const TOutputEndpoint &A, const TOutputEndpoint &B);

// Whether the two devices play through the same output: the same device, or ends that are one.
// Asks the sound server only when a device plays through it.
bool DevicesShareOutput(PaDeviceIndex A, PaDeviceIndex B);

} // namespace tarvo
