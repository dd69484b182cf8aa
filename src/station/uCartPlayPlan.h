#pragma once
// Where a cart starts and stops on air, and where it fades: the one rule that the players, the
// live engine and the scheduler share, so a planned length is what the player plays.
//
// Markers are seconds from the start of the file at normal speed (0 = not set). A plan is in
// whole seconds on the player's on-air time scale: every marker is divided by the playback
// rate (ScaleMarkerForPlayback), and offsets and stop points still count from the start of
// the file.
//
// The item type is the type the cart plays as: "song" (compared ignoring case) is the one
// music type; every other type ("jingle", "news", "voice_track", "news_bed", ...) follows the
// rules of the other items. Where play ends:
//   - "play_full" plays to the end of the file; a voice track still stops at its Extro End;
//   - every other end mode stops at the Extro End when one is set, whatever the item type;
//   - songs end earlier at the end mode's own marker ("smart_cut": Extro Start; "fade":
//     Extro End; "hook_out" has none for songs); other items end at the Extro End when it is
//     set, else at the end mode's marker ("smart_cut": Extro Start; "fade": Extro End;
//     "hook_out": Hook End);
//   - a marker at or after the end of the file is the end of the file.
// Songs start at their cue (Intro Start) and have an intro up to Intro End; other items start
// at their trim-in (Intro Start) and fade in up to Hook Start. "fade" fades out linearly from
// Extro Start to Extro End.

#include "uCartStore.h"

#include <QString>

namespace tarvo {

// A marker (seconds from the start of the file at normal speed) on an on-air time scale: a
// marker <= 0 gives 0; a rate <= 0 counts as 1; otherwise marker / rate rounded half to even,
// but at least 1, so a set marker never reads as "not set".
int ScaleMarkerForPlayback(double AMarkerSec, double ARate);

// What the plan reads of a cart.
struct TCartMarkers {
  int DurationSec = 0; // whole-file length at normal speed; 0 = not measured
  double IntroStartSec = 0;
  double IntroMarkerSec = 0;
  double OutroMarkerSec = 0;
  double OutroEndSec = 0;
  double HookStartSec = 0;
  double HookEndSec = 0;
  QString EndMode; // any spelling NormalizeCartEndMode reads
};
// The markers of any cart record that names them as the carts table does; AFileLengthSec is
// its whole-file length (the cart store and the build's pool keep it under different names).
template <typename TCartRecord>
TCartMarkers CartMarkersWithLength(const TCartRecord &ACart, int AFileLengthSec)
{
  TCartMarkers markers;
  markers.DurationSec = AFileLengthSec;
  markers.IntroStartSec = ACart.IntroStartSec;
  markers.IntroMarkerSec = ACart.IntroMarkerSec;
  markers.OutroMarkerSec = ACart.OutroMarkerSec;
  markers.OutroEndSec = ACart.OutroEndSec;
  markers.HookStartSec = ACart.HookStartSec;
  markers.HookEndSec = ACart.HookEndSec;
  markers.EndMode = ACart.EndMode;
  return markers;
}
inline TCartMarkers CartMarkersOf(const TCartMetaDef &ACart) { return CartMarkersWithLength(ACart, ACart.DurationSec); }

struct TCartPlayRequest {
  QString ItemType;           // as it plays
  TCartMarkers Markers;
  double PlaybackRate = 1.0;  // source seconds per on-air second; <= 0 counts as 1
  // The caller's stop point on air, from the start of the file (live mode passes the row's
  // length); 0 = the markers decide.
  int TargetStopSec = 0;
  // On-air length of the loaded sound, used when the cart's length is not known; 0 = none.
  double SoundLengthSec = 0;
};

struct TCartPlayPlan {
  bool Song = false;
  // The end mode as the player applies it: "play_full" when no marker ends the item, and
  // "fade" for an item that ends at its Extro End without a fade (start and end of the
  // fade-out both at the stop point), so nothing after the stop point is heard.
  QString EndMode;
  int StartOffsetSec = 0;   // cue (songs) or trim-in
  int StopAtSec = 0;        // never before the start offset
  int IntroStartSec = 0;    // songs only
  int IntroEndSec = 0;
  bool IntroHandled = true; // no intro to count down
  int FadeInEndSec = 0;     // 0 = no fade-in
  int FadeStartSec = 0;     // a fade-out only when FadeEndSec is after it (it may be 0)
  int FadeEndSec = 0;
  // From the start offset to the stop point, or the stop point when that is not above 0.
  int TargetDurationSec = 0;
  // Where the markers end play, in seconds of the file at normal speed, exactly (the stop
  // point is that rounded up and scaled); 0 = the end of the file. The caller's target is not
  // in it.
  double EndFileSec = 0;
};

TCartPlayPlan PlanCartPlay(const TCartPlayRequest &ARequest);

// Where play ends, in seconds from the start of the file at normal speed, for a cart of
// ADurationSec played as AItemType: the rounded-up marker, or ADurationSec when no marker ends
// it before the end of the file; at least 1, and 0 when ADurationSec is 0 or less.
int CartPlayoutStopSec(const QString &AItemType, const TCartMarkers &AMarkers);

// The on-air seconds from an item's start until its player reaches AFileSec of its file (at
// normal speed) when it plays at ARate from its start offset (its Intro Start AIntroStartSec,
// scaled as PlanCartPlay scales it); 0 when that point lies at or before the start offset.
// This is where a voice track placed at AFileSec of the item is heard.
double OnAirSecondsToFilePoint(double AFileSec, double AIntroStartSec, double ARate);

// The on-air seconds a cart plays at ARate, from its start offset to its stop point: the
// length a log row of it takes.
int CartPlayingLengthSec(const QString &AItemType, const TCartMarkers &AMarkers, double ARate = 1.0);

} // namespace tarvo
