/*
 * Maps the voice-track session onto pixels and back: SetSize gives the paint area, and the lanes
 * and the x scale of the session's view window (ViewStartSec, ViewSpanSec) follow from it. A press
 * picks a drag target and remembers how far it lay from the block's start. Each move turns the
 * pointer into seconds and writes the dragged field of the session's shape. The session then
 * normalizes the shape and reframes the view. Zoom and jog change only the view window, which
 * stays within TimelineDurationSec.
 */
#include "uVoiceTrackTimeline.h"

#include "uTextUtils.h"

#include <algorithm>
#include <cstdlib>

namespace tarvo {

void TVoiceTrackTimeline::SetSize(int AWidth, int AHeight)
{
  FWidth = AWidth;
  FHeight = AHeight;
}

int TVoiceTrackTimeline::TimelineRight() const
{
  // The axis ends 26 pixels short of the right edge but never left of x 170, so even a narrow area
  // keeps 100 pixels of axis.
  return std::max(FWidth - 26, 170);
}

int TVoiceTrackTimeline::LaneHeight() const
{
  // Example: a height of 600 gives (600 - 156) / 3 = 148 per lane; below a height of 300 the lanes
  // stay 48 tall.
  return std::max((FHeight - 156) / 3, MIN_LANE_HEIGHT);
}

QRect TVoiceTrackTimeline::LaneRect(int ALane) const
{
  const int height = LaneHeight();
  // Lanes lie 22 pixels apart; with lanes 148 tall their tops are 46, 216 and 386.
  const int top = (height + 22) * (ALane - 1) + 46;
  return QRect(TIMELINE_LEFT, top, TimelineRight() - TIMELINE_LEFT, height);
}

int TVoiceTrackTimeline::TimeToX(double ASeconds) const
{
  if (FSession.ViewSpanSec <= 0)
    return TIMELINE_LEFT;
  // Example: 1000 pixels of axis and a view from 10 s spanning 40 s put 30 s at 70 + 1000 * 20 /
  // 40 = 570.
  return TIMELINE_LEFT + static_cast<int>(RoundHalfEven((TimelineRight() - TIMELINE_LEFT) *
                                                        (ASeconds - FSession.ViewStartSec) / FSession.ViewSpanSec));
}

int TVoiceTrackTimeline::XToTime(int AX) const
{
  const int width = TimelineRight() - TIMELINE_LEFT;
  if (width <= 0)
    return 0;
  const double t = FSession.ViewStartSec + static_cast<double>(FSession.ViewSpanSec) * (AX - TIMELINE_LEFT) / width;
  return std::max(0, static_cast<int>(RoundHalfEven(t)));
}

TVoiceTrackShapeX TVoiceTrackTimeline::ShapeX(bool AMinOneSecond) const
{
  const TVoiceTrackShape &s = FSession.Shape();
  // The trim-in is heard at StartSec, so recording seconds move to the timeline by StartSec -
  // TrimStartSec. Example: StartSec 180, trim 2..14 and a fade-out from 10 put the trim-out at 192
  // and the fade-out at 188.
  const int trimmed = AMinOneSecond ? FSession.VoiceTrackPlayDurationSec() : s.TrimEndSec - s.TrimStartSec;
  TVoiceTrackShapeX x;
  x.TrimIn = TimeToX(s.StartSec);
  x.TrimOut = TimeToX(s.StartSec + std::max(0, trimmed));
  x.FadeInEnd = TimeToX(s.StartSec + std::max(0, s.FadeInEndSec - s.TrimStartSec));
  x.FadeOutStart = TimeToX(s.StartSec + std::max(0, s.FadeOutStartSec - s.TrimStartSec));
  return x;
}

int TVoiceTrackTimeline::IncomingPreviewDurationSec() const
{
  const TScheduleCueInfo &in = FSession.Incoming();
  // The incoming item is previewed from its intro start, so 200 s with an intro start of 5 gives
  // 195. A length not past the intro start falls back to the whole length, or to 1 when there is
  // none.
  if (in.DurationSec - in.IntroStartSec > 0)
    return in.DurationSec - in.IntroStartSec;
  return in.DurationSec > 0 ? in.DurationSec : 1;
}

int TVoiceTrackTimeline::TimelineDurationSec() const
{
  const int start = FSession.Shape().StartSec;
  const int outgoing = FSession.Outgoing().DurationSec;
  // The longest of three ends, each plus 4 s: the incoming preview, the voice track, and the
  // outgoing item (30 s for one of 25 s or less). Example: start 180, next-song offset 8 and
  // preview 195 give 387.
  return std::max({start + FSession.EffectiveNextSongOffsetSec() + std::max(1, IncomingPreviewDurationSec()) + 4,
                   start + std::max(1, FSession.VoiceTrackPlayDurationSec()) + 4, outgoing > 25 ? outgoing + 4 : 30});
}

void TVoiceTrackTimeline::CheckWindow()
{
  const int length = TimelineDurationSec();
  if (FSession.ViewSpanSec < 1)
    FSession.ViewSpanSec = 32;
  if (FSession.ViewSpanSec > length)
    FSession.ViewSpanSec = length;
  if (FSession.ViewStartSec + FSession.ViewSpanSec > length)
    FSession.ViewStartSec = std::max(0, length - FSession.ViewSpanSec);
}

TVoiceTrackDragTarget TVoiceTrackTimeline::HandleAt(const TVoiceTrackShapeX &AShape, int AX)
{
  // The nearest handle of a kind within the grip, or none.
  const auto nearest = [AX](std::initializer_list<std::pair<int, TVoiceTrackDragTarget>> AHandles) {
    TVoiceTrackDragTarget best = vtdNone;
    // Distances up to HANDLE_GRIP_PX count; on a tie the handle listed first wins, since the test
    // is strict.
    int bestDistance = HANDLE_GRIP_PX + 1;
    for (const auto &[hx, target] : AHandles) {
      const int distance = std::abs(AX - hx);
      if (distance < bestDistance) {
        best = target;
        bestDistance = distance;
      }
    }
    return best;
  };
  const TVoiceTrackDragTarget fade = nearest({{AShape.FadeInEnd, vtdFadeIn}, {AShape.FadeOutStart, vtdFadeOut}});
  const TVoiceTrackDragTarget trim = nearest({{AShape.TrimIn, vtdTrimStart}, {AShape.TrimOut, vtdTrimEnd}});
  // A fade handle without a fade lies on its trim handle: a press inside the clip takes the
  // fade, one on or outside its edge takes the trim, so both stay within reach.
  const bool insideClip = AX > AShape.TrimIn && AX < AShape.TrimOut;
  if (fade != vtdNone && (insideClip || trim == vtdNone))
    return fade;
  return trim;
}

void TVoiceTrackTimeline::MouseDown(int AX, int AY)
{
  FDragTarget = vtdNone;
  if (FSession.Stage() != vtsReady)
    return;
  const TVoiceTrackShape &s = FSession.Shape();
  const int t = XToTime(AX);
  const QPoint at(AX, AY);
  if (VoiceTrackLaneRect().contains(at)) {
    const TVoiceTrackDragTarget handle = HandleAt(ShapeX(true), AX);
    if (handle != vtdNone) {
      FDragTarget = handle;
      FDragOffsetSec = 0;
      return;
    }
    FDragTarget = vtdVoiceTrack;
    // A press on the block but off its handles moves the whole block. The offset keeps the grabbed
    // second under the pointer: a press at 185 s on a block from 180 s holds 5.
    FDragOffsetSec = t - s.StartSec;
    return;
  }
  const int offset = FSession.EffectiveNextSongOffsetSec();
  const int left = TimeToX(s.StartSec + offset);
  const int right = TimeToX(s.StartSec + offset + std::max(1, IncomingPreviewDurationSec()));
  if (IncomingLaneRect().contains(at) && AX >= left && AX <= right) {
    FDragTarget = vtdIncoming;
    FDragOffsetSec = t - s.StartSec - offset;
  }
}

bool TVoiceTrackTimeline::MouseMove(int AX)
{
  if (FDragTarget == vtdNone)
    return false;
  TVoiceTrackShape &s = FSession.Shape();
  const int t = XToTime(AX);
  const int length = FSession.VoiceTrackPlayDurationSec();
  const int outgoing = std::max(0, FSession.Outgoing().DurationSec);
  int start = s.StartSec;
  switch (FDragTarget) {
  case vtdVoiceTrack: start = std::clamp(t - FDragOffsetSec, 0, outgoing); break;
  case vtdIncoming: s.NextStartSec = s.TrimStartSec + std::clamp(t - FDragOffsetSec - s.StartSec, 0, length); break;
  case vtdTrimStart: {
    // The audio after the handle stays under the same timeline seconds.
    start = std::clamp(t, 0, outgoing);
    // Example: start 180 and trim-in 2, with the handle dragged to 183 s, give start 183 and
    // trim-in 5, so recording second 5 is still heard at 183.
    s.TrimStartSec = std::clamp(s.TrimStartSec + (start - s.StartSec), 0, FSession.VoiceTrackDurationSec() - 1);
    break;
  }
  case vtdTrimEnd:
    // Example: start 180, trim-in 2 and the pointer at 190 give a trim-out of 12. It is at least
    // one second past the trim-in and no later than the recording's end.
    s.TrimEndSec = std::min(std::max(s.TrimStartSec + (t > s.StartSec ? t - s.StartSec : 1), s.TrimStartSec + 1),
                            FSession.VoiceTrackDurationSec());
    break;
  case vtdFadeIn: s.FadeInEndSec = std::min(s.TrimStartSec + std::clamp(t - s.StartSec, 0, length), s.TrimEndSec); break;
  case vtdFadeOut:
    s.FadeOutStartSec = std::min(s.TrimStartSec + std::clamp(t - s.StartSec, 0, length), s.TrimEndSec);
    break;
  case vtdNone: break;
  }
  // The start is written before NormalizeShape, so every field is in place when the shape is
  // brought back within its rules; the view then follows.
  FSession.SetVoiceTrackStartSec(start);
  FSession.NormalizeShape();
  FSession.ReframeView(false);
  return true;
}

void TVoiceTrackTimeline::ZoomOut()
{
  // Example: 24 s widens to 30 and 12 to 18; 11 or less becomes 18. Zooming in takes 24 to 18 and
  // 18 to 12, and 17 or less becomes 12.
  ZoomTo(FSession.ViewSpanSec > 11 ? FSession.ViewSpanSec + 6 : 18);
}

void TVoiceTrackTimeline::ZoomIn()
{
  ZoomTo(FSession.ViewSpanSec > 17 ? FSession.ViewSpanSec - 6 : 12);
}

void TVoiceTrackTimeline::ZoomTo(int ASpanSec)
{
  const int span = std::min(ASpanSec, std::max(24, TimelineDurationSec()));
  const int blockStart = FSession.Shape().StartSec;
  const int blockEnd = blockStart + std::max(1, FSession.VoiceTrackPlayDurationSec());
  // The block's middle keeps its place across the view (the view's middle when it was out of
  // view), so the block does not jump under the pointer.
  const double middle = (blockStart + blockEnd) / 2.0;
  double place = (middle - FSession.ViewStartSec) / std::max(1, FSession.ViewSpanSec);
  if (place < 0 || place > 1)
    place = 0.5;
  int start = static_cast<int>(RoundHalfEven(middle - place * span));
  // Then the least move that shows it whole, or from its start when it is longer than the view.
  if (blockEnd - blockStart <= span)
    start = std::clamp(start, blockEnd - span, blockStart);
  else
    start = blockStart;
  // The timeline runs on past the block's end, so this keeps it in view.
  FSession.ViewSpanSec = span;
  // The start is held within 0 .. length - span, so the window never runs past the timeline's end.
  FSession.ViewStartSec = std::clamp(start, 0, std::max(0, TimelineDurationSec() - span));
}

void TVoiceTrackTimeline::JogLeft()
{
  FSession.ViewStartSec = std::max(0, FSession.ViewStartSec - 2);
}

void TVoiceTrackTimeline::JogRight()
{
  FSession.ViewStartSec = std::min(FSession.ViewStartSec + 2, std::max(0, TimelineDurationSec() - FSession.ViewSpanSec));
}

} // namespace tarvo
