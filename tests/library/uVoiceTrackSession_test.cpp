// labels: db mariadb
// The voice-track workflow on a sound library made in the test: the test plays the preview
// output's and the recorder input's callbacks itself, so positions and the take are known.
// Covers opening on a segue, a whole take (start, next song, stop), the save to cart and
// row, re-opening a saved voice track and closing without keeping a running take.

#include "VoiceTrackTestSupport.h"
#include "uErrors.h"
#include "uVoiceTrackSession.h"
#include "uVoiceTrackTimeline.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class VoiceTrackSession : public TVoiceTrackDbTest {};

TEST_P(VoiceTrackSession, OpeningRefusesASegueThatCannotBeVoiceTracked)
{
  const std::pair<int *, QString> cases[] = {{&FFirst, MSG_VT_NO_OUTGOING}, {&FNoFile, MSG_VT_NO_INCOMING}};
  for (const auto &[row, message] : cases) {
    TVoiceTrackSession session;
    try {
      session.LoadContext(*row);
      ADD_FAILURE() << "opened";
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), message);
    }
  }
}

TEST_P(VoiceTrackSession, ATakeIsRecordedShapedSavedAndReopened)
{
  const QString vtFile = AppMediaFolder() + QStringLiteral("/voice_tracks/vt_110001.wav");
  {
    TVoiceTrackSession session;
    session.LoadContext(FIncoming);
    EXPECT_EQ(session.VoiceTrackCartID(), 110001);
    EXPECT_EQ(QFileInfo(session.VoiceTrackAbsPath()).absoluteFilePath(), QFileInfo(vtFile).absoluteFilePath());
    EXPECT_EQ(session.VoiceTrackRelPath(), QStringLiteral("voice_tracks/vt_110001.wav"));
    EXPECT_EQ(session.Shape().StartSec, 10) << "a 20 s outgoing item without extro: 10 s before its end";
    EXPECT_EQ(session.PreviewStartSec(), 4);
    EXPECT_EQ(session.OutgoingTitle(), QStringLiteral("Outgoing: Artist 1 - Title 1"));
    EXPECT_FALSE(session.CanSave());
    EXPECT_THROW(session.PersistVoiceTrack(), ETarvoError);

    session.EnsurePreviewEngine();
    ASSERT_TRUE(session.PreviewAvailable());
    session.RestartPreview();
    PlayOutput(3);
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsRecordingLead);
    EXPECT_EQ(session.ActionCaption(), QStringLiteral("Play Next Song"));
    EXPECT_EQ(session.Shape().StartSec, 7) << "where the outgoing item was when the talking began";
    Talk(3);
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsRecordingWithNext);
    EXPECT_TRUE(session.InPlayer().GetIsPlaying());
    EXPECT_EQ(session.Shape().NextStartSec, 3);
    Talk(2);
    session.Tick();
    EXPECT_EQ(session.Shape().TrimEndSec, 5) << "trim-out follows the growing take";
    EXPECT_FALSE(QFileInfo::exists(vtFile)) << "nothing on disk before the take ends";
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsReady);
    ASSERT_TRUE(QFileInfo::exists(vtFile));
    EXPECT_TRUE(session.CanSave());
    EXPECT_EQ(session.Shape(), (TVoiceTrackShape{7, 3, 0, 5, 0, 5}));

    session.Shape().TrimStartSec = 1;
    session.Shape().FadeInEndSec = 2;
    session.Shape().FadeOutStartSec = 4;
    session.NormalizeShape();
    session.PersistVoiceTrack();
    session.PrepareForClose(false);
  }
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(110001, cart));
  EXPECT_EQ(cart.FilePath, QStringLiteral("voice_tracks/vt_110001.wav"));
  EXPECT_EQ(cart.Title, QStringLiteral("VT: Title 1 -> Title 2"));
  EXPECT_EQ(cart.DurationSec, 5);
  EXPECT_EQ(cart.IntroStartSec, 1);
  EXPECT_EQ(cart.HookStartSec, 2);
  EXPECT_EQ(cart.OutroMarkerSec, 4);
  EXPECT_EQ(cart.OutroEndSec, 5);
  EXPECT_EQ(cart.EndMode, QStringLiteral("fade"));
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(FIncoming, row));
  EXPECT_EQ(row.VoiceTrackCartID, 110001);
  EXPECT_EQ(row.VoiceTrackStartSec, 7);
  EXPECT_EQ(row.VoiceTrackNextStartSec, 2);
  EXPECT_EQ(row.StartTime, At("2024-05-01 10:00:09"));

  const qint64 savedSize = QFileInfo(vtFile).size();
  {
    TVoiceTrackSession session;
    session.LoadContext(FIncoming);
    EXPECT_EQ(session.VoiceTrackCartID(), 110001);
    EXPECT_EQ(session.Shape(), (TVoiceTrackShape{7, 3, 1, 5, 2, 4})) << "next-song point: trim-in + saved offset";
    EXPECT_TRUE(session.CanSave());
    // A take started and abandoned by closing leaves the saved recording alone.
    session.EnsurePreviewEngine();
    session.RestartPreview();
    PlayOutput(1);
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsRecordingLead);
    Talk(2);
  }
  EXPECT_EQ(QFileInfo(vtFile).size(), savedSize);
  EXPECT_EQ(FLib.OpenStreams.size(), 0u) << "every stream closed";
}

TEST_P(VoiceTrackSession, TimelineGrabsAndDragsThePartsOfTheVoiceTrack)
{
  // A recording left at the new number's path becomes the voice track: 30 s.
  WriteWav(AppMediaFolder() + QStringLiteral("/voice_tracks/vt_110001.wav"), 30, 2000);
  TVoiceTrackSession session;
  session.LoadContext(FIncoming);
  ASSERT_EQ(session.Shape(), (TVoiceTrackShape{10, 0, 0, 30, 0, 30}));
  TVoiceTrackTimeline timeline(session);
  timeline.SetSize(1000, 600);
  session.ViewStartSec = 0;
  session.ViewSpanSec = 30;
  const int laneY = timeline.VoiceTrackLaneRect().center().y();

  // Trim-in and fade-in end share a place: the trim-in handle wins.
  timeline.MouseDown(timeline.TimeToX(10) + 5, laneY);
  EXPECT_EQ(timeline.DragTarget(), vtdTrimStart);
  session.ViewStartSec = 0; // a drag reframes; keep the axis fixed for the arithmetic below
  ASSERT_TRUE(timeline.MouseMove(timeline.TimeToX(14)));
  timeline.MouseUp();
  EXPECT_EQ(session.Shape().StartSec, 14);
  EXPECT_EQ(session.Shape().TrimStartSec, 4) << "later words stay under the same timeline seconds";
  EXPECT_EQ(session.PreviewStartSec(), 8);

  session.Shape() = TVoiceTrackShape{10, 0, 0, 20, 5, 20};
  session.ViewStartSec = 0;
  timeline.MouseDown(timeline.TimeToX(15), laneY);
  ASSERT_EQ(timeline.DragTarget(), vtdFadeIn);
  timeline.MouseMove(timeline.TimeToX(29));
  EXPECT_EQ(session.Shape().FadeInEndSec, 19);
  session.ViewStartSec = 0;
  timeline.MouseMove(timeline.TimeToX(40));
  EXPECT_EQ(session.Shape().FadeInEndSec, 20) << "dragged past trim-out it stays at trim-out";
  timeline.MouseUp();

  session.ViewStartSec = 0;
  timeline.MouseDown(timeline.TimeToX(2), laneY);
  EXPECT_EQ(timeline.DragTarget(), vtdVoiceTrack) << "anywhere else in the lane, even beside the block";
  EXPECT_EQ(timeline.DragOffsetSec(), -8);
  timeline.MouseMove(timeline.TimeToX(0));
  EXPECT_EQ(session.Shape().StartSec, 8);
  timeline.MouseUp();
  timeline.MouseDown(timeline.TimeToX(2), timeline.OutgoingLaneRect().center().y());
  EXPECT_EQ(timeline.DragTarget(), vtdNone);

  const std::pair<int, std::vector<int>> zooms[] = {{20, {14, 12, 12}}};
  for (const auto &[from, steps] : zooms) {
    session.ViewSpanSec = from;
    for (int expected : steps) {
      timeline.ZoomIn();
      EXPECT_EQ(session.ViewSpanSec, expected);
    }
  }
  session.ViewSpanSec = 10;
  timeline.ZoomOut();
  EXPECT_EQ(session.ViewSpanSec, 18);

  // While recording, clicks on the timeline do nothing.
  session.EnsurePreviewEngine();
  session.RestartPreview();
  PlayOutput(1);
  session.WorkflowClick();
  ASSERT_EQ(session.Stage(), vtsRecordingLead);
  timeline.MouseDown(timeline.TimeToX(session.Shape().StartSec), laneY);
  EXPECT_EQ(timeline.DragTarget(), vtdNone);
}

TARVO_DB_TEST_SUITE(VoiceTrackSession);

} // namespace
