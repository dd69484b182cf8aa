#pragma once
// The voice-track preview: the output engine (uOutputEngine) beside the on-air one, with
// three player slots (outgoing item, voice track, incoming item) and no listener. It plays
// on the output device chosen in the audio settings (AudioEngine.GetSelectedOutputDeviceIndex,
// given with SetOutputDevice), or on the system's default output device when none is chosen
// or the chosen one has gone. The dialog that uses it creates, owns and frees it.

#include "uOutputEngine.h"

namespace tarvo {

class TPreviewAudioEngine : public TOutputEngine {
public:
  static constexpr int PLAYER_SLOTS = 3;

  TPreviewAudioEngine();
};

} // namespace tarvo
