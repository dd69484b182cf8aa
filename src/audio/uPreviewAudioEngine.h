#pragma once
// The voice-track preview: the output engine (uOutputEngine) beside the on-air one, with
// three player slots (outgoing item, voice track, incoming item) and no listener. It plays
// on the output device chosen in the audio settings (AudioEngine.GetSelectedOutputDeviceIndex,
// given with SetOutputDevice), or on the system's default output device when none is chosen
// or the chosen one has gone; never on the output the station is on air through, where
// StartOffAir runs it silent (ResolvePreviewRoute). The dialog that uses it creates, owns and
// frees it.

#include "uOutputEngine.h"

#include <QString>

namespace tarvo {

class TPreviewAudioEngine : public TOutputEngine {
public:
  static constexpr int PLAYER_SLOTS = 3;

  TPreviewAudioEngine();

  // Start, unless the preview would be heard on the air: then StartSilent. Returns why it
  // runs silent ("" when it is heard). Throws as Start does.
  QString StartOffAir();

private:
  QString FSilentReason; // of the running preview; user-interface thread only
};

} // namespace tarvo
