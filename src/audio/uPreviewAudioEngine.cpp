#include "uPreviewAudioEngine.h"

namespace tarvo {

TPreviewAudioEngine::TPreviewAudioEngine()
    : TOutputEngine({"Preview", PLAYER_SLOTS, "Failed to open PortAudio preview stream."})
{
}

} // namespace tarvo
