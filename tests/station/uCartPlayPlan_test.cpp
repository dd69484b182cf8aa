// labels: unit
// Where a cart starts, stops and fades on air, without a player or a file: one table of
// markers and what the player does with them, and the scheduler's length of the same cart.
#include "uCartPlayPlan.h"
#include "uStationVocabulary.h"

#include <gtest/gtest.h>

using namespace tarvo;

TEST(CartPlayPlan, MarkersScaleToWholeOnAirSecondsAndASetMarkerNeverBecomesZero)
{
  struct Case {
    double marker, rate;
    int expected;
  };
  for (const Case &c : {Case{12, 0.95, 13}, Case{5, 0.95, 5}, Case{0.2, 1.0, 1}, Case{0.2, 2.0, 1}, Case{0, 1.0, 0},
                        Case{-3, 1.0, 0}, Case{7, 0, 7}, Case{7, -2, 7}, Case{2.5, 1.0, 2}, Case{3.5, 1.0, 4},
                        Case{150, 1.05, 143}}) {
    // A failing case is labelled with its marker and rate.
    SCOPED_TRACE(testing::Message() << c.marker << " at " << c.rate);
    EXPECT_EQ(ScaleMarkerForPlayback(c.marker, c.rate), c.expected);
  }
}

TEST(CartPlayPlan, StartStopIntroAndFadesFollowTypeEndModeAndMarkers)
{
  // One row per cart. The first part is the request: markers in file seconds, the rate, and a
  // caller's stop, where 0 means none. The rest is the plan PlanCartPlay must return.
  struct Case {
    const char *name;
    const char *type; // as it plays
    const char *endMode;
    double cue, introEnd, outro, outroEnd, hookStart, hookEnd;
    double rate;
    int target;
    // expected
    const char *mode;
    // Expected positions are whole on-air seconds. introEndOut is the expected intro end, and
    // fadeStart/fadeEnd stay 0 when no fade is planned.
    int stop, offset, introStart, introEndOut, fadeIn, fadeStart, fadeEnd, targetLen;
  };
  // Every cart is 200 s long.
  const Case cases[] = {
      // A marker of 12 s at 0.95 is 13 s on air, the cue of 5 s stays 5 s.
      {"stretched song", "song", "smart_cut", 5, 12, 150, 0, 0, 0, 0.95, 0, "smart_cut", 158, 5, 5, 13, 0, 0, 0, 153},
      {"song without outro plays in full", "Song", "smart_cut", 0, 0, 0, 0, 0, 0, 1, 0, "play_full", 200, 0, 0, 0, 0, 0,
       0, 200},
      {"song fades from outro to outro end", "song", "fade", 0, 0, 170, 180, 0, 0, 1, 0, "fade", 180, 0, 0, 0, 0, 170, 180,
       180},
      {"song fade without outro end plays in full", "song", "fade", 0, 0, 170, 0, 0, 0, 1, 0, "play_full", 200, 0, 0, 0,
       0, 0, 0, 200},
      {"song hook_out plays to its end", "song", "hook_out", 0, 0, 0, 0, 0, 30, 1, 0, "play_full", 200, 0, 0, 0, 0, 0, 0,
       200},
      {"song play_full ignores its extro end", "song", "play_full", 0, 0, 0, 150, 0, 0, 1, 0, "play_full", 200, 0, 0, 0,
       0, 0, 0, 200},
      {"song with only an extro end stops there", "song", "smart_cut", 4, 0, 0, 150, 0, 0, 1, 0, "smart_cut", 150, 4, 4,
       4, 0, 0, 0, 146},
      {"song cut at the extro start before its extro end", "song", "smart_cut", 0, 0, 140, 150, 0, 0, 1, 0, "smart_cut",
       140, 0, 0, 0, 0, 0, 0, 140},
      {"hook_out song stops at its extro end", "song", "hook_out", 0, 0, 0, 150, 0, 30, 1, 0, "hook_out", 150, 0, 0, 0, 0,
       0, 0, 150},
      {"jingle trims in, fades in and plays in full", "jingle", "smart_cut", 3, 0, 0, 0, 6, 0, 1, 0, "play_full", 200, 3,
       0, 0, 6, 0, 0, 197},
      {"jingle ends at its trim-out", "jingle", "smart_cut", 2, 0, 40, 50, 0, 0, 1, 0, "fade", 50, 2, 0, 0, 0, 50, 50, 48},
      {"jingle with only an extro end stops there", "jingle", "smart_cut", 0, 0, 0, 50, 0, 0, 1, 0, "fade", 50, 0, 0, 0,
       0, 50, 50, 50},
      {"news with only an extro end stops there", "news", "smart_cut", 3, 0, 0, 90.2, 0, 0, 1, 0, "fade", 91, 3, 0, 0, 0,
       91, 91, 88},
      {"play_full jingle plays past its extro end with no silent tail", "jingle", "play_full", 0, 0, 0, 50, 0, 0, 1, 0,
       "play_full", 200, 0, 0, 0, 0, 0, 0, 200},
      {"advert ends at the hook", "advert", "hook_out", 0, 0, 0, 0, 0, 30, 1, 0, "hook_out", 30, 0, 0, 0, 0, 0, 0, 30},
      {"an advert's extro end wins over its hook", "advert", "hook_out", 0, 0, 0, 60, 0, 30, 1, 0, "fade", 60, 0, 0, 0, 0,
       60, 60, 60},
      {"voice track saved play_full stops at its trim-out", "voice_track", "play_full", 2, 0, 20, 25, 4, 0, 1, 0, "fade",
       25, 2, 0, 0, 4, 25, 25, 23},
      {"voice track fades in and out", "voice_track", "fade", 2, 0, 20, 25, 4, 0, 1, 0, "fade", 25, 2, 0, 0, 4, 20, 25, 23},
      {"the caller's target decides the stop", "song", "smart_cut", 10, 0, 150, 0, 0, 0, 1, 120, "smart_cut", 120, 10, 10,
       10, 0, 0, 0, 110},
      {"a stop before the start offset is raised to it", "news", "smart_cut", 50, 0, 0, 0, 0, 0, 1, 30, "play_full", 50,
       50, 0, 0, 0, 0, 0, 50},
      {"a marker past the end of the file is the end", "jingle", "smart_cut", 0, 0, 250, 0, 0, 0, 1, 0, "smart_cut", 200,
       0, 0, 0, 0, 0, 0, 200},
  };
  // Every request declares the same 200 s length, so a marker past 200 s, as in the last row, is
  // clamped to the end.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TCartPlayRequest request;
    request.ItemType = QString::fromLatin1(c.type);
    request.Markers.DurationSec = 200;
    request.Markers.IntroStartSec = c.cue;
    request.Markers.IntroMarkerSec = c.introEnd;
    request.Markers.OutroMarkerSec = c.outro;
    request.Markers.OutroEndSec = c.outroEnd;
    request.Markers.HookStartSec = c.hookStart;
    request.Markers.HookEndSec = c.hookEnd;
    request.Markers.EndMode = QString::fromLatin1(c.endMode);
    request.PlaybackRate = c.rate;
    request.TargetStopSec = c.target;
    // In the first row the outro of 150 s at 0.95 is 157.9, so the stop is 158. The cue of 5 s
    // scales to 5.26 and stays 5, so the target length is 158 - 5 = 153.
    const TCartPlayPlan plan = PlanCartPlay(request);
    EXPECT_EQ(plan.EndMode, QString::fromLatin1(c.mode));
    EXPECT_EQ(plan.StopAtSec, c.stop);
    EXPECT_EQ(plan.StartOffsetSec, c.offset);
    EXPECT_EQ(plan.IntroStartSec, c.introStart);
    EXPECT_EQ(plan.IntroEndSec, c.introEndOut);
    // The intro counts as handled whenever its end does not lie past its start, as in every row
    // without an intro marker, where both are 0.
    EXPECT_EQ(plan.IntroHandled, c.introEndOut <= c.introStart);
    EXPECT_EQ(plan.FadeInEndSec, c.fadeIn);
    EXPECT_EQ(plan.FadeStartSec, c.fadeStart);
    EXPECT_EQ(plan.FadeEndSec, c.fadeEnd);
    // In every row this equals stop minus start. For example, the news row stops at 91 for an
    // extro end of 90.2, starts at 3 and lasts 88.
    EXPECT_EQ(plan.TargetDurationSec, c.targetLen);

    // Without a target of its own the player stops where the station's length says, so a log
    // row planned with that length is what airs.
    if (c.target == 0 && c.rate == 1.0) {
      // The comparison is only made where the plan comes from markers alone. A caller's stop or a
      // rate other than 1 moves the plan away from what the station's own functions compute.
      EXPECT_EQ(CartPlayoutStopSec(request.ItemType, request.Markers), plan.StopAtSec);
      EXPECT_EQ(CartPlayingLengthSec(request.ItemType, request.Markers), plan.StopAtSec - plan.StartOffsetSec);
    }
  }
}

TEST(CartPlayPlan, WithoutAStoredLengthTheLoadedSoundDecides)
{
  // Markers.DurationSec is left unset here, so the length of the loaded sound, 12.34 s, bounds the
  // stop at 12.
  TCartPlayRequest request;
  request.SoundLengthSec = 12.34;
  EXPECT_EQ(PlanCartPlay(request).StopAtSec, 12);
  EXPECT_EQ(PlanCartPlay(request).EndMode, QStringLiteral("play_full"));
  request.Markers.OutroMarkerSec = 10.2; // a smart cut
  request.PlaybackRate = 0.5;            // at half speed: 22 s on air, past the sound's end
  // An outro at 10.2 s at half speed would fall past the sound's end, so the stop stays at the
  // sound's 12 s.
  EXPECT_EQ(PlanCartPlay(request).StopAtSec, 12);
  request.Markers.OutroMarkerSec = 4.2; // 5 s of file are 10 s on air
  // An outro at 4.2 s at half speed lands at 10 s on air, which is inside the sound, so it becomes
  // the stop.
  EXPECT_EQ(PlanCartPlay(request).StopAtSec, 10);
}

TEST(CartPlayPlan, TheStationsLengthOfACartIsWhereThePlayerStops)
{
  // length is the stored cart length in seconds. The markers are file seconds, and mode is the end
  // mode as stored.
  struct Case {
    const char *type; // null: no type
    int length;
    double outroMarker, outroEnd, hookEnd;
    const char *mode;
    int expected;
  };
  // Traced from the rows: smart_cut stops at the outro marker rounded up, so 180.2 gives 181. An
  // outro end, when set, is used instead, so 195. hook_out with no item type ends at the hook end,
  // 30.5 giving 31. Songs, a category row and a blank type ignore the hook and play 200. A length
  // of zero or below gives 0, and an outro past the length gives the length.
  const Case cases[] = {
      {nullptr, 200, 180.2, 0, 30.5, "smart_cut", 181}, {nullptr, 200, 180.2, 195, 30.5, "smart_cut", 195},
      {nullptr, 200, 180.2, 195, 30.5, "fade", 195},    {nullptr, 200, 180.2, 0, 30.5, "hook_out", 31},
      {nullptr, 200, 180.2, 195, 30.5, "play_full", 200}, {nullptr, 200, 0, 0, 0, "smart_cut", 200},
      {nullptr, 200, 250, 0, 0, "smart_cut", 200},      {nullptr, 0, 180.2, 0, 0, "smart_cut", 0},
      {nullptr, -5, 180.2, 0, 0, "smart_cut", 0},       {nullptr, 200, 0.2, 0, 0, "smart_cut", 1},
      {nullptr, 200, 180.0, 0, 0, "bogus", 180},        {"song", 200, 180.2, 0, 30.5, "hook_out", 200},
      {"song", 200, 180.2, 195, 30.5, "smart_cut", 181}, {"song", 200, 0, 195, 30.5, "hook_out", 195},
      {"jingle", 200, 180.2, 0, 30.5, "hook_out", 31},  {"jingle", 200, 0, 195, 30.5, "smart_cut", 195},
      {"category", 200, 180.2, 0, 30.5, "hook_out", 200}, {"", 200, 180.2, 0, 30.5, "hook_out", 200},
  };
  for (const Case &c : cases) {
    // A null type uses the variant that knows no item type. Every other row, the empty type
    // included, goes through the one that takes the item type.
    const int got = c.type == nullptr ? ResolveCartPlayoutDuration(c.length, c.outroMarker, c.outroEnd, c.hookEnd,
                                                                   QString::fromLatin1(c.mode))
                                      : ResolveCartPlayoutDurationForItem(QString::fromLatin1(c.type), c.length,
                                                                          c.outroMarker, c.outroEnd, c.hookEnd,
                                                                          QString::fromLatin1(c.mode));
    // The failure message repeats the row's inputs, because the table rows carry no names.
    EXPECT_EQ(got, c.expected) << (c.type ? c.type : "-") << " " << c.length << " " << c.outroMarker << " "
                               << c.outroEnd << " " << c.mode;
  }
}
