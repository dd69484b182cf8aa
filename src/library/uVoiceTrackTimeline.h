#pragma once
// The voice-track timeline without a window: three lanes (outgoing item, voice track,
// incoming item) against one axis of whole seconds from the start of the outgoing item's
// file, the pixel geometry of a paint area, grabbing and dragging the voice track's parts,
// zoom and jog of the visible window. The voice track lies from its start for its trimmed
// length; the incoming item from start + next-song offset for its preview length.

#include "uVoiceTrackSession.h"

#include <QRect>

namespace tarvo {

enum TVoiceTrackDragTarget { vtdNone, vtdVoiceTrack, vtdIncoming, vtdTrimStart, vtdTrimEnd, vtdFadeIn, vtdFadeOut };

// The x positions of the voice track's shape on the timeline.
struct TVoiceTrackShapeX {
  int TrimIn = 0;
  int TrimOut = 0;
  int FadeInEnd = 0;
  int FadeOutStart = 0;
};

class TVoiceTrackTimeline {
public:
  static constexpr int TIMELINE_LEFT = 70;
  static constexpr int HANDLE_GRIP_PX = 8;
  // A lane holds its block's caption and the names of the voice track's marks on lines of
  // their own; the lanes never grow taller than the paint area leaves them, so the seconds
  // under the incoming lane stay in view.
  static constexpr int MIN_LANE_HEIGHT = 48;
  static constexpr int AXIS_BELOW_LANES = 16; // from the incoming lane's bottom to the axis
  static constexpr int SECONDS_BELOW_AXIS = 8; // from the axis to the top of its seconds

  explicit TVoiceTrackTimeline(TVoiceTrackSession &ASession) : FSession(ASession) {}

  // The paint area's client size in pixels.
  void SetSize(int AWidth, int AHeight);
  int TimelineLeft() const { return TIMELINE_LEFT; }
  int TimelineRight() const;
  // (h - 156) div 3: three lanes, the two gaps with their titles, the titles' line above the
  // first lane and the axis with its seconds below the last, in the paint area's height.
  int LaneHeight() const;
  QRect LaneRect(int ALane) const; // 1 outgoing, 2 voice track, 3 incoming
  QRect OutgoingLaneRect() const { return LaneRect(1); }
  QRect VoiceTrackLaneRect() const { return LaneRect(2); }
  QRect IncomingLaneRect() const { return LaneRect(3); }
  // y of the seconds axis and of the top of its numbers.
  int AxisY() const { return IncomingLaneRect().bottom() + 1 + AXIS_BELOW_LANES; }
  int SecondsTop() const { return AxisY() + SECONDS_BELOW_AXIS; }
  // True when AX lies over the lanes (marks outside them are not drawn).
  bool OverLanes(int AX) const { return AX >= TIMELINE_LEFT && AX <= TimelineRight(); }
  int TimeToX(double ASeconds) const;
  int XToTime(int AX) const;
  // The shape's x positions; AMinOneSecond: the trim-out uses a trimmed length of at least 1.
  TVoiceTrackShapeX ShapeX(bool AMinOneSecond = false) const;

  int IncomingPreviewDurationSec() const;
  int TimelineDurationSec() const;
  // Keeps the visible window inside the timeline (painting does it before it draws).
  void CheckWindow();

  // The handle a press at AX in the voice-track lane grabs (vtdNone: none within
  // HANDLE_GRIP_PX). Where a fade handle lies on a trim handle (a clip without fades), a
  // press inside the clip grabs the fade and one on or outside its edge the trim.
  static TVoiceTrackDragTarget HandleAt(const TVoiceTrackShapeX &AShape, int AX);
  // Mouse: only the left button, never while recording.
  void MouseDown(int AX, int AY);
  // True when a drag moved something.
  bool MouseMove(int AX);
  void MouseUp() { FDragTarget = vtdNone; }
  TVoiceTrackDragTarget DragTarget() const { return FDragTarget; }
  int DragOffsetSec() const { return FDragOffsetSec; }

  // Zoom by a step; the voice track's block stays in view (whole where the view holds it, else
  // from its start) and where it was across the view.
  void ZoomOut();
  void ZoomIn();
  void JogLeft();
  void JogRight();

private:
  void ZoomTo(int ASpanSec);

  TVoiceTrackSession &FSession;
  int FWidth = 0;
  int FHeight = 0;
  TVoiceTrackDragTarget FDragTarget = vtdNone;
  int FDragOffsetSec = 0;
};

} // namespace tarvo
