/*
 * Starts the preview heard, or silent when its route would reach the air.
 */
#include "uPreviewAudioEngine.h"

#include "uAudioEngine.h"
#include "uLogger.h"

namespace tarvo {

TPreviewAudioEngine::TPreviewAudioEngine()
    : TOutputEngine({"Preview", PLAYER_SLOTS, "Failed to open PortAudio preview stream."})
{
}

QString TPreviewAudioEngine::StartOffAir()
{
  // An already running preview keeps its state and returns its earlier reason.
  if (Running())
    return FSilentReason;
  const TPreviewRoute route = ResolvePreviewRoute(OutputDevice());
  // A heard start returns "".
  FSilentReason.clear();
  if (!route.Silent) {
    Start();
    return FSilentReason;
  }
  LogInfo(QStringLiteral("audio"), route.Reason);
  StartSilent();
  FSilentReason = route.Reason;
  return FSilentReason;
}

} // namespace tarvo
