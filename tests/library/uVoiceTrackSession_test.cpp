// labels: db mariadb
// The voice-track workflow on a sound library made in the test: the test plays the preview
// output's and the recorder input's callbacks itself, so positions and the take are known.
// Covers opening on a segue, a whole take (start, next song, stop), the save to cart and
// row, re-opening a saved voice track and closing without keeping a running take.

#include "LibraryTestSupport.h"
#include "VoiceTrackTestSupport.h"
#include "uErrors.h"
#include "uVoiceTrackSession.h"
#include "uVoiceTrackTimeline.h"
#include "uWavLoader.h"

#include <gtest/gtest.h>
#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class VoiceTrackSession : public TVoiceTrackDbTest {
protected:
  // Saves a voice track of ARawSec seconds with AShape for the incoming row.
  void SaveVoiceTrack(const TVoiceTrackShape &AShape, int ARawSec)
  {
    TVoiceTrackSaveRequest request;
    request.TakePath = AppMediaFolder() + QStringLiteral("/voice_tracks/.take.wav");
    WriteWav(request.TakePath, ARawSec, 2000);
    request.RawSec = ARawSec;
    request.Shape = AShape;
    TScheduleItemDef row;
    ASSERT_TRUE(TryGetScheduleItem(FIncoming, row));
    PersistVoiceTrack(request, row);
  }

  QStringList Dump()
  {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }
};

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

TEST_P(VoiceTrackSession, ThePreviewPlaysBothItemsAtTheirRatesAndTheTakeStartsAtASecondOfTheOutgoingFile)
{
  // Both rows stretched to 1.25 times their length: 5 s of output play 4 s of a file.
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE schedule_items SET playback_rate = 0.8 WHERE id IN (:a, :b)"),
            {{QStringLiteral(":a"), FFirst}, {QStringLiteral(":b"), FIncoming}});
    db.Commit();
  }
  TVoiceTrackSession session;
  session.LoadContext(FIncoming);
  ASSERT_EQ(session.PreviewStartSec(), 4);
  EXPECT_EQ(session.CountdownText(), QStringLiteral("Incoming Intro: 0:10")) << "an 8 s intro airs for 10 s";
  session.EnsurePreviewEngine();
  ASSERT_TRUE(session.PreviewAvailable());
  session.RestartPreview();
  PlayOutput(5);
  session.WorkflowClick();
  EXPECT_EQ(session.Shape().StartSec, 8) << "second 4 of the file, and 4 more played";
  Talk(1);
  session.WorkflowClick();
  ASSERT_EQ(session.Stage(), vtsRecordingWithNext);
  PlayOutput(5);
  EXPECT_EQ(session.CountdownText(), QStringLiteral("Talk Up Left: 0:05")) << "4 s of intro left in the file";
  session.PrepareForClose(true);
}

// A take lies where the presenter heard the outgoing item while talking. The preview is heard
// 0.3 s after it is mixed and the input delivers what it took 0.2 s earlier (or, from a source
// that hands over a long stretch at once, 1.5 s earlier): the take starts at the whole second
// heard at the press, what was captured first lies as far after that second as it was heard
// after it (silence before it, or what was taken before that second dropped), and the next
// song's point is where the incoming item was heard to start.
TEST_P(VoiceTrackSession, ATakeLiesWhereTheOutgoingItemWasHeardWhileItWasCaptured)
{
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE schedule_items SET playback_rate = 0.8 WHERE id = :a"), {{QStringLiteral(":a"), FFirst}});
    db.Commit();
  }
  struct TCase {
    double InputLatency;
    std::int64_t LeadFrames; // silence before the first captured frame; below 0: dropped
  };
  // 3.5 s of output (603 blocks) mix the outgoing item from second 4 to 6.80033 at 0.8 of its
  // speed; the press hears 6.556 (Start 6). The first frame was taken while 6.80033 - (0.3 +
  // latency) x 0.8 was heard: 6.40033 lies 0.50041 s after second 6, 5.36033 lies 0.79959 s
  // before it. The incoming item is heard 0.80109 s (138 blocks) + 0.3 s after the press,
  // 1.8015 s after second 6 was heard.
  const TCase cases[] = {{0.2, 22068}, {1.5, -35262}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.InputLatency);
    {
      // The voice track placed at 10 s, so the preview starts at 4 s each time.
      TDbConnection db = Open();
      db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_start_sec = 10 WHERE id = :b"),
              {{QStringLiteral(":b"), FIncoming}});
      db.Commit();
    }
    FStreamTime = 100;
    FOutputLatency = 0.3;
    FInputLatency = c.InputLatency;
    TVoiceTrackSession session;
    session.LoadContext(FIncoming);
    session.EnsurePreviewEngine();
    ASSERT_TRUE(session.PreviewAvailable());
    session.RestartPreview();
    PlayOutput(3.5);
    session.WorkflowClick();
    EXPECT_EQ(session.Shape().StartSec, 6);
    Talk(0.8);
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsRecordingWithNext);
    PlayOutput(0.5);
    session.Tick(); // the dialog's timer, while the take is still shorter than the next-song point
    Talk(2, 7000);
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsReady);
    EXPECT_NEAR(session.TakeLeadSec() * RATE, c.LeadFrames, 0.5);
    EXPECT_EQ(session.Shape().NextStartSec, 2);
    session.PersistVoiceTrack();
    session.PrepareForClose(false);

    TScheduleItemDef row;
    ASSERT_TRUE(TryGetScheduleItem(FIncoming, row));
    EXPECT_EQ(row.VoiceTrackStartSec, 6);
    EXPECT_EQ(row.VoiceTrackNextStartSec, 2);
    TWavPcm16 take;
    QFile file(AppMediaFolder() + QStringLiteral("/voice_tracks/vt_110001.wav"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ASSERT_TRUE(ReadWavPcm16(file, take));
    const std::size_t talked = 138 * 256 + 345 * 256;
    std::vector<std::int16_t> expected(c.LeadFrames > 0 ? static_cast<std::size_t>(c.LeadFrames) : 0, 0);
    expected.resize(expected.size() + 138 * 256, 5000);
    expected.resize(expected.size() + 345 * 256, 7000);
    if (c.LeadFrames < 0)
      expected.erase(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(-c.LeadFrames));
    EXPECT_EQ(take.Samples.size(), static_cast<std::size_t>(static_cast<std::int64_t>(talked) + c.LeadFrames));
    EXPECT_TRUE(take.Samples == expected);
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
    EXPECT_FALSE(QFileInfo::exists(session.TakePath())) << "nothing on disk before the take ends";
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsReady);
    ASSERT_TRUE(QFileInfo::exists(session.TakePath()));
    EXPECT_FALSE(QFileInfo::exists(vtFile)) << "the take becomes the voice track's file only by the save";
    EXPECT_TRUE(session.CanSave());
    EXPECT_EQ(session.Shape(), (TVoiceTrackShape{7, 3, 0, 5, 0, 5}));

    session.Shape().TrimStartSec = 1;
    session.Shape().FadeInEndSec = 2;
    session.Shape().FadeOutStartSec = 4;
    session.NormalizeShape();
    const QString take = session.TakePath();
    session.PersistVoiceTrack();
    EXPECT_FALSE(QFileInfo::exists(take));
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

  // Re-recorded and closed without saving: the saved recording, its cart and the row stay
  // byte for byte, and the take goes with its session.
  const QByteArray saved = ReadBytes(vtFile);
  const QStringList before = Dump();
  for (const bool stopTheTake : {true, false}) {
    TVoiceTrackSession session;
    session.LoadContext(FIncoming);
    EXPECT_EQ(session.VoiceTrackCartID(), 110001);
    EXPECT_EQ(session.Shape(), (TVoiceTrackShape{7, 3, 1, 5, 2, 4})) << "next-song point: trim-in + saved offset";
    EXPECT_TRUE(session.CanSave());
    session.EnsurePreviewEngine();
    session.RestartPreview();
    PlayOutput(1);
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsRecordingLead);
    Talk(8, 7000);
    if (stopTheTake) {
      session.WorkflowClick();
      session.WorkflowClick();
      ASSERT_TRUE(QFileInfo::exists(session.TakePath()));
      EXPECT_EQ(session.Shape().TrimEndSec, 8);
    }
  }
  EXPECT_EQ(ReadBytes(vtFile), saved);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(FolderEntries(AppMediaFolder() + QStringLiteral("/voice_tracks")), QStringList{"vt_110001.wav"});
  EXPECT_EQ(FLib.OpenStreams.size(), 0u) << "every stream closed";
}

// A take belongs to its session: neither a take left unsaved nor a file lying at the new
// number's path is offered as the recording of another dialog.
TEST_P(VoiceTrackSession, AStrayFileOrAnUnsavedTakeIsNeverTheRecording)
{
  WriteWav(AppMediaFolder() + QStringLiteral("/voice_tracks/vt_110001.wav"), 30, 2000);
  for (int attempt = 0; attempt < 2; ++attempt) {
    TVoiceTrackSession session;
    session.LoadContext(FIncoming);
    EXPECT_FALSE(session.VTPlayer().GetIsLoaded());
    EXPECT_FALSE(session.CanSave());
    EXPECT_FALSE(session.CanPlayVoiceTrack());
    EXPECT_EQ(session.Shape().TrimEndSec, 1);
    EXPECT_THROW(session.PersistVoiceTrack(), ETarvoError);
    // A take made and left unsaved; the next dialog must not see it either.
    session.EnsurePreviewEngine();
    session.RestartPreview();
    PlayOutput(1);
    session.WorkflowClick();
    Talk(2);
    session.WorkflowClick();
    session.WorkflowClick();
    ASSERT_TRUE(session.CanSave());
  }
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(FIncoming, row));
  EXPECT_EQ(row.VoiceTrackCartID, 0);
}

// The start never lies after the outgoing item's end on air, where it would never fire.
TEST_P(VoiceTrackSession, TheStartIsHeldWithinTheOutgoingItem)
{
  TCartMetaDef outgoing;
  ASSERT_TRUE(TryGetCartMeta(1, outgoing));
  outgoing.OutroMarkerSec = 26; // beyond the 20 s it plays
  SaveCartMeta(outgoing);
  {
    TVoiceTrackSession session;
    session.LoadContext(FIncoming);
    EXPECT_EQ(session.Shape().StartSec, 20);
  }
  // Played to its extro at 15 s, while the preview goes on to the end of the file.
  outgoing.EndMode = QStringLiteral("smart_cut");
  outgoing.OutroMarkerSec = 15;
  SaveCartMeta(outgoing);
  TVoiceTrackSession session;
  session.LoadContext(FIncoming);
  EXPECT_EQ(session.Shape().StartSec, 15);
  session.EnsurePreviewEngine();
  session.RestartPreview(); // from 9 s
  PlayOutput(8);
  session.WorkflowClick();
  ASSERT_EQ(session.Stage(), vtsRecordingLead);
  EXPECT_EQ(session.Shape().StartSec, 15);
  Talk(2);
  session.WorkflowClick();
  session.WorkflowClick();
  session.PersistVoiceTrack();
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(FIncoming, row));
  EXPECT_EQ(row.VoiceTrackStartSec, 15);
}

TEST_P(VoiceTrackSession, TimelineGrabsAndDragsThePartsOfTheVoiceTrack)
{
  SaveVoiceTrack(TVoiceTrackShape{10, 0, 0, 30, 0, 30}, 30);
  TVoiceTrackSession session;
  session.LoadContext(FIncoming);
  ASSERT_EQ(session.Shape(), (TVoiceTrackShape{10, 0, 0, 30, 0, 30}));
  TVoiceTrackTimeline timeline(session);
  timeline.SetSize(1000, 600);
  session.ViewStartSec = 0;
  session.ViewSpanSec = 30;
  const int laneY = timeline.VoiceTrackLaneRect().center().y();

  // Trim-in and fade-in end share a place: a press on the outer side takes the trim.
  timeline.MouseDown(timeline.TimeToX(10) - 5, laneY);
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

// Zooming keeps the voice track's block in view: whole while the view is as long as the
// block, else from its start. At the start, the middle and the end of a long outgoing item,
// for a short and a long voice track, zoomed in step by step and out again.
TEST_P(VoiceTrackSession, ZoomKeepsTheVoiceTrackInView)
{
  MakeSong(5, 1200);
  TDbConnection db = Open();
  StoreRow(db, {"2024-05-02 10:00:00", "song", 5, 1200});
  const int incoming = StoreRow(db, {"2024-05-02 10:20:00", "song", 2, 20});
  db.Commit();
  TVoiceTrackSession session;
  session.LoadContext(incoming);
  TVoiceTrackTimeline timeline(session);
  timeline.SetSize(1000, 600);
  for (const int start : {0, 50, 1190})
    for (const int length : {4, 30}) {
      session.Shape() = TVoiceTrackShape{start, length - 2, 0, length, 0, length};
      session.ReframeView(true);
      for (int step = 1; step <= 10; ++step) {
        if (step <= 5)
          timeline.ZoomIn();
        else
          timeline.ZoomOut();
        timeline.CheckWindow();
        const int viewStart = session.ViewStartSec;
        const int viewEnd = viewStart + session.ViewSpanSec;
        const std::string where = "a " + std::to_string(length) + " s voice track at " + std::to_string(start) +
                                  " s, step " + std::to_string(step) + ": view " + std::to_string(viewStart) +
                                  " to " + std::to_string(viewEnd) + " s";
        if (length <= session.ViewSpanSec)
          EXPECT_TRUE(viewStart <= start && start + length <= viewEnd) << where;
        else
          EXPECT_EQ(viewStart, start) << where;
      }
    }
}

TARVO_DB_TEST_SUITE(VoiceTrackSession);

// After a take the fade handles lie on the trim handles; each stays within reach: a press
// inside the clip takes the fade, one on or outside the clip's edge the trim.
TEST(VoiceTrackTimelineHandles, FadeAndTrimHandlesAreBothReachable)
{
  const TVoiceTrackShapeX noFades{100, 400, 100, 400};
  const TVoiceTrackShapeX fades{100, 400, 160, 340};
  const struct {
    const TVoiceTrackShapeX *Shape;
    int X;
    TVoiceTrackDragTarget Expected;
  } cases[] = {
      {&noFades, 95, vtdTrimStart}, {&noFades, 100, vtdTrimStart}, {&noFades, 105, vtdFadeIn},
      {&noFades, 395, vtdFadeOut},  {&noFades, 400, vtdTrimEnd},   {&noFades, 408, vtdTrimEnd},
      {&noFades, 109, vtdNone},     {&noFades, 250, vtdNone},      {&fades, 105, vtdTrimStart},
      {&fades, 165, vtdFadeIn},     {&fades, 337, vtdFadeOut},     {&fades, 397, vtdTrimEnd},
  };
  for (const auto &c : cases)
    EXPECT_EQ(TVoiceTrackTimeline::HandleAt(*c.Shape, c.X), c.Expected) << "x " << c.X;
}

} // namespace
