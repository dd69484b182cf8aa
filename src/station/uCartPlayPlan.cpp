#include "uCartPlayPlan.h"

#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

namespace {

const QString ITEM_TYPE_VOICE_TRACK = QStringLiteral("voice_track");

struct TItemKind {
  bool Song = false;
  bool VoiceTrack = false;
};

TItemKind KindOf(const QString &AItemType)
{
  const QString type = TrimText(AItemType);
  return {SameTextAscii(type, ITEM_TYPE_SONG), SameTextAscii(type, ITEM_TYPE_VOICE_TRACK)};
}

// The marker where play ends (seconds from the start of the file, normal speed); 0 when the
// item plays to the end of its file. AMode is normalised.
double EndMarkerSec(const TItemKind &AKind, const TCartMarkers &AMarkers, const QString &AMode)
{
  const bool playFull = AMode == CART_END_MODE_PLAY_FULL;
  const bool extroEndStops = AMarkers.OutroEndSec > 0 && (!playFull || AKind.VoiceTrack);
  double modeMarker = 0;
  if (AMode == CART_END_MODE_SMART_CUT)
    modeMarker = AMarkers.OutroMarkerSec;
  else if (AMode == CART_END_MODE_FADE)
    modeMarker = AMarkers.OutroEndSec;
  else if (AMode == CART_END_MODE_HOOK_OUT && !AKind.Song)
    modeMarker = AMarkers.HookEndSec;
  modeMarker = std::max(0.0, modeMarker);
  if (!extroEndStops)
    return modeMarker;
  if (!AKind.Song)
    return AMarkers.OutroEndSec;
  // A song ends at whichever comes first.
  return modeMarker > 0 ? std::min(modeMarker, AMarkers.OutroEndSec) : AMarkers.OutroEndSec;
}

// The stop from the start of the file at normal speed; 0 when neither a marker nor the file's
// length says (ALengthSec <= 0 and no marker).
int StopFromFileStartSec(double AMarkerSec, double ALengthSec)
{
  constexpr double INT_LIMIT = std::numeric_limits<int>::max();
  if (AMarkerSec > 0 && (ALengthSec <= 0 || AMarkerSec < ALengthSec))
    return static_cast<int>(std::min(std::ceil(AMarkerSec), INT_LIMIT));
  if (ALengthSec <= 0)
    return 0;
  return std::max(1, static_cast<int>(std::min(std::ceil(ALengthSec), INT_LIMIT)));
}

} // namespace

int ScaleMarkerForPlayback(double AMarkerSec, double ARate)
{
  if (!(AMarkerSec > 0))
    return 0;
  const double rate = (ARate > 0 && std::isfinite(ARate)) ? ARate : 1.0;
  const double scaled = AMarkerSec / rate;
  // Markers are seconds within one file; anything beyond int range is not a real marker.
  if (!std::isfinite(scaled) || scaled > 2147483647.0)
    return 2147483647;
  return static_cast<int>(std::max<std::int64_t>(1, RoundHalfEven(scaled)));
}

int CartPlayoutStopSec(const QString &AItemType, const TCartMarkers &AMarkers)
{
  if (AMarkers.DurationSec <= 0)
    return 0;
  const QString mode = NormalizeCartEndMode(AMarkers.EndMode);
  return StopFromFileStartSec(EndMarkerSec(KindOf(AItemType), AMarkers, mode), AMarkers.DurationSec);
}

TCartPlayPlan PlanCartPlay(const TCartPlayRequest &ARequest)
{
  const TCartMarkers &m = ARequest.Markers;
  const double rate = (ARequest.PlaybackRate > 0 && std::isfinite(ARequest.PlaybackRate)) ? ARequest.PlaybackRate : 1.0;
  const auto scaled = [rate](double AMarkerSec) { return ScaleMarkerForPlayback(AMarkerSec, rate); };
  const TItemKind kind = KindOf(ARequest.ItemType);
  const QString mode = NormalizeCartEndMode(m.EndMode);
  const double endMarker = EndMarkerSec(kind, m, mode);
  // The Extro End ends a non-song (and every voice track) exactly when it is the end marker.
  const bool endsAtExtroEnd = !kind.Song && endMarker > 0 && endMarker == m.OutroEndSec;

  TCartPlayPlan plan;
  plan.Song = kind.Song;
  plan.EndMode = endMarker > 0 ? mode : CART_END_MODE_PLAY_FULL;
  plan.EndFileSec = endMarker > 0 && (m.DurationSec <= 0 || endMarker < m.DurationSec) ? endMarker : 0;

  int metadataStop = 0;
  if (m.DurationSec > 0) {
    metadataStop = scaled(StopFromFileStartSec(endMarker, m.DurationSec));
  } else {
    // A cart whose length was never measured: the loaded sound's end, unless a marker comes
    // before it.
    const int soundStop = ARequest.SoundLengthSec > 0
                              ? static_cast<int>(std::min<std::int64_t>(RoundHalfEven(ARequest.SoundLengthSec),
                                                                        std::numeric_limits<int>::max()))
                              : 0;
    const int markerStop = scaled(StopFromFileStartSec(endMarker, 0));
    metadataStop = markerStop > 0 && (soundStop <= 0 || markerStop < soundStop) ? markerStop : soundStop;
  }
  const int stop = ARequest.TargetStopSec > 0 ? ARequest.TargetStopSec : metadataStop;

  if (kind.Song) {
    plan.IntroStartSec = scaled(m.IntroStartSec);
    plan.IntroEndSec = std::max(plan.IntroStartSec, scaled(m.IntroMarkerSec));
    plan.StartOffsetSec = plan.IntroStartSec;
  } else {
    plan.StartOffsetSec = scaled(m.IntroStartSec);
  }

  int fadeStart = scaled(m.OutroMarkerSec);
  int fadeEnd = scaled(m.OutroEndSec);
  int fadeInEnd = kind.Song ? 0 : scaled(m.HookStartSec);
  if (plan.EndMode == CART_END_MODE_FADE) {
    if (fadeEnd <= 0)
      fadeEnd = stop;
    if (fadeStart >= fadeEnd)
      fadeStart = fadeEnd; // no fade-out: it would end before it starts
    if (fadeInEnd > fadeEnd)
      fadeInEnd = 0;
  } else if (endsAtExtroEnd && metadataStop > plan.StartOffsetSec) {
    // Silent from the stop point on: a stop within the last second of the file waits for the
    // file's own end, and that tail must not be heard.
    fadeStart = metadataStop;
    fadeEnd = metadataStop;
    plan.EndMode = CART_END_MODE_FADE;
  } else {
    fadeStart = 0;
    fadeEnd = 0;
  }
  plan.FadeStartSec = fadeStart;
  plan.FadeEndSec = fadeEnd;
  plan.FadeInEndSec = fadeInEnd;

  plan.StopAtSec = std::max(stop, plan.StartOffsetSec);
  plan.IntroHandled = plan.IntroEndSec <= plan.IntroStartSec;
  plan.TargetDurationSec =
      plan.StopAtSec - plan.StartOffsetSec > 0 ? plan.StopAtSec - plan.StartOffsetSec : plan.StopAtSec;
  return plan;
}

double OnAirSecondsToFilePoint(double AFileSec, double AIntroStartSec, double ARate)
{
  const double rate = (ARate > 0 && std::isfinite(ARate)) ? ARate : 1.0;
  // The player starts at the scaled start offset, a whole on-air second, and moves through
  // the file at the rate.
  const double seconds = AFileSec / rate - ScaleMarkerForPlayback(AIntroStartSec, rate);
  return std::isfinite(seconds) && seconds > 0 ? seconds : 0.0;
}

int CartPlayingLengthSec(const QString &AItemType, const TCartMarkers &AMarkers, double ARate)
{
  TCartPlayRequest request;
  request.ItemType = AItemType;
  request.Markers = AMarkers;
  request.PlaybackRate = ARate;
  const TCartPlayPlan plan = PlanCartPlay(request);
  return std::max(0, plan.StopAtSec - plan.StartOffsetSec);
}

} // namespace tarvo
