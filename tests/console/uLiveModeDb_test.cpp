// labels: db mariadb
// Live mode on the station database: the rows the engine reads, and a switch-on that starts a
// row, re-times its hour and shows the new times in the day-log grid. Sounds are WAV files of
// the carts' whole lengths at 100 frames per second in the media folder.
#include "../station/ScheduleTestRows.h"
#include "ConsoleTestSupport.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uLiveMode.h"
#include "uScheduleGrid.h"
#include "uScheduleReflow.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr std::uint32_t WAV_RATE = 8000;

// A cart of ASeconds that plays its whole file "<id>.wav" in the media folder.
void MakeCartWithSound(int AID, int ASeconds, const QString &AType)
{
  MakeCart(AID, ASeconds, AType);
  ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/%1.wav").arg(AID),
                         Pcm16Wav(std::vector<std::int16_t>(static_cast<std::size_t>(ASeconds) * WAV_RATE, 800), 1,
                                  WAV_RATE)));
}

class LiveModeDb : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    EnsureDefaultClockData();
  }
  ~LiveModeDb() override { FreeAudioEngineObjects(); }

  TFixedClock Clock{At("2024-03-04 10:02:30")};
  TScopedClock ClockScope{&Clock};
  TTestPrompter Prompter;
  TFakeSoundLibrary Lib;
  TScopedSoundLibrary LibScope{&Lib};
};

} // namespace

TEST_P(LiveModeDb, ReadsTheCartRowsOfTwoDaysWithTheirOnAirLengths)
{
  MakeCart(1, 200, QStringLiteral("song"));
  MakeCart(2, 40, QStringLiteral("jingle"));
  MakeCart(3, 90, QStringLiteral("news"));
  {
    TDbConnection db = Open();
    // News that ends at its Extro End alone.
    db.Exec(QStringLiteral("UPDATE carts SET end_mode = 'smart_cut', outro_end_sec = 30, file_path = 'n.wav', "
                           "hook_start_sec = 2 WHERE id = 3"));
    const int news = StoreRow(db, {"2024-03-04 11:00:00", "news", 3, 90});
    db.Exec(QStringLiteral("UPDATE schedule_items SET target_time_sec = 0 WHERE id = :id"),
            {{QStringLiteral(":id"), news}}); // anchored at the top of its hour
    // A stretched song cut at its outro marker, with a cue; a jingle that ends at its hook.
    db.Exec(QStringLiteral("UPDATE carts SET end_mode = 'smart_cut', outro_marker_sec = 170, intro_start_sec = 4.4 "
                           "WHERE id = 1"));
    db.Exec(QStringLiteral("UPDATE carts SET end_mode = 'hook_out', hook_end_sec = 20 WHERE id = 2"));
    StoreRow(db, {"2024-03-03 10:02:29", "song", 1, 180});        // before the window
    const int first = StoreRow(db, {"2024-03-03 10:02:30", "song", 1, 180, "", 0.95, 200});
    StoreRow(db, {"2024-03-04 10:00:00", "break", 0, 180});       // no cart
    const int jingle = StoreRow(db, {"2024-03-04 10:05:00", "jingle", 2, 40});
    StoreRow(db, {"2024-03-05 10:02:30", "song", 1, 180});        // after the window
    db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = 2, voice_track_start_sec = 7, "
                           "voice_track_next_start_sec = 3, artist = 'Someone' WHERE id = :id"),
            {{QStringLiteral(":id"), jingle}});
    db.Commit();

    const TLiveScheduleArray rows = LoadLiveScheduleItems(Now());
    ASSERT_EQ(rows.size(), 3);
    const TLiveScheduleItem &song = rows[0];
    EXPECT_TRUE(song.Valid);
    EXPECT_EQ(song.ID, first);
    EXPECT_EQ(song.CartID, 1);
    EXPECT_EQ(song.StartTime, At("2024-03-03 10:02:30"));
    EXPECT_DOUBLE_EQ(song.PlaybackRate, 0.95);
    EXPECT_EQ(song.DurationSec, 179);   // 170 s at 0.95
    EXPECT_DOUBLE_EQ(song.IntroStartSec, 5); // 4.4 s at 0.95, rounded
    EXPECT_EQ(song.ItemType, QStringLiteral("song"));
    EXPECT_EQ(song.TargetTimeSec, -1);
    const TLiveScheduleItem &link = rows[1];
    EXPECT_EQ(link.ID, jingle);
    EXPECT_EQ(link.DurationSec, 20);
    EXPECT_EQ(link.VoiceTrackCartID, 2);
    EXPECT_EQ(link.VoiceTrackStartSec, 7);
    EXPECT_EQ(link.VoiceTrackNextStartSec, 3);
    EXPECT_EQ(link.Artist, QStringLiteral("Someone"));
    ASSERT_TRUE(link.VoiceTrackCart);
    EXPECT_EQ(link.VoiceTrackCart->ID, 2);
    EXPECT_DOUBLE_EQ(link.VoiceTrackCart->HookEndSec, 20);
    EXPECT_FALSE(song.VoiceTrackCart);
    // Each row brings its cart, so the players need not ask the database again.
    const TLiveScheduleItem &bulletin = rows[2];
    EXPECT_EQ(bulletin.ID, news);
    EXPECT_EQ(bulletin.DurationSec, 30);
    EXPECT_EQ(bulletin.TargetTimeSec, 0);
    ASSERT_TRUE(bulletin.Cart);
    EXPECT_EQ(bulletin.Cart->ID, 3);
    EXPECT_EQ(bulletin.Cart->FilePath, QStringLiteral("n.wav"));
    EXPECT_EQ(bulletin.Cart->ItemType, QStringLiteral("news"));
    EXPECT_EQ(bulletin.Cart->DurationSec, 90);
    EXPECT_DOUBLE_EQ(bulletin.Cart->OutroEndSec, 30);
    EXPECT_DOUBLE_EQ(bulletin.Cart->HookStartSec, 2);
    ASSERT_TRUE(song.Cart);
    EXPECT_DOUBLE_EQ(song.Cart->IntroStartSec, 4.4);
  }
}

TEST_P(LiveModeDb, SwitchingOnStartsTheCurrentRowAndRetimesTheHourInTheLogAndTheGrid)
{
  MakeCartWithSound(1, 60, QStringLiteral("jingle"));
  MakeCartWithSound(2, 180, QStringLiteral("song"));
  MakeCartWithSound(3, 180, QStringLiteral("song"));
  int jingle = 0, song = 0, later = 0;
  {
    TDbConnection db = Open();
    jingle = StoreRow(db, {"2024-03-04 10:02:00", "jingle", 1, 60});
    song = StoreRow(db, {"2024-03-04 10:03:00", "song", 2, 180});
    later = StoreRow(db, {"2024-03-04 10:06:00", "song", 3, 180});
    db.Commit();
  }
  TConsolePlayout playout;
  TPlayerSlots slots(playout);
  TLiveMode live(slots, [] { return 0; });
  TScheduleGridModel grid;
  grid.SetClientHeight(800);
  live.SetGrid(&grid);
  slots.SetLive(&live);
  grid.RefreshScheduleForDate(Today());

  // The jingle is under way at 10:02:30: it starts from its start, and the hour follows it.
  live.btnLiveClick();
  EXPECT_TRUE(slots.Slot(1).PlayerIsPlaying);
  EXPECT_EQ(slots.Slot(1).PlayerScheduleID, jingle);
  EXPECT_EQ(slots.Slot(2).PlayerScheduleID, song);
  EXPECT_FALSE(slots.Slot(2).PlayerIsPlaying);
  {
    TDbConnection db = Open();
    EXPECT_EQ(StoredStart(db, jingle), QStringLiteral("2024-03-04 10:02:30"));
    EXPECT_EQ(StoredStart(db, song), QStringLiteral("2024-03-04 10:03:30"));
    EXPECT_EQ(StoredStart(db, later), QStringLiteral("2024-03-04 10:06:30"));
  }
  const int row = grid.FindScheduleRowByItemID(jingle);
  ASSERT_GT(row, 0);
  EXPECT_EQ(grid.Cell(TScheduleGridModel::TIME_COL, row), QStringLiteral("10:02:30"));
  EXPECT_EQ(grid.SelectedRow(), row);
  EXPECT_EQ(grid.CurrentLiveScheduleItemID(), jingle);
  // The labels show the times read before the re-timing until the next sync.
  EXPECT_EQ(live.NowTime(), QStringLiteral("10:02:00"));
  live.SyncLivePlayers(Now());
  EXPECT_EQ(live.NowTime(), QStringLiteral("10:02:30"));
  EXPECT_EQ(live.NextTime(), QStringLiteral("10:03:30"));
  EXPECT_TRUE(slots.Slot(1).PlayerIsPlaying);

  // The jingle ends early, at 10:03:20: the song starts and the hour follows it again.
  Clock.Set(At("2024-03-04 10:03:20"));
  TPlayerContext *ctx = slots.PlayerCtx(1);
  ctx->SeekToFrame(ctx->FramesTotal());
  std::vector<std::int32_t> mix(2, 0);
  ctx->MixInto(mix, 2, 1);
  slots.PlaybackTimerTick(false);
  EXPECT_TRUE(slots.Slot(2).PlayerIsPlaying);
  EXPECT_EQ(slots.Slot(1).PlayerScheduleID, later);
  {
    TDbConnection db = Open();
    EXPECT_EQ(StoredStart(db, song), QStringLiteral("2024-03-04 10:03:20"));
    EXPECT_EQ(StoredStart(db, later), QStringLiteral("2024-03-04 10:06:20"));
  }
  EXPECT_EQ(live.CurrentLiveScheduleItemID(), song);
  // While it plays, the database keeps it as the row on air, for a console started after a crash.
  live.SyncLivePlayers(Now());
  const TOnAirMark mark = LoadOnAirMark();
  EXPECT_EQ(mark.ItemID, song);
  EXPECT_EQ(DateTimeToISO(mark.FirstStart), QStringLiteral("2024-03-04 10:03:20"));
  EXPECT_EQ(mark.LastHeard, Now());
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

TEST_P(LiveModeDb, ALostTableFailsTheSyncButNotThePlayers)
{
  MakeCartWithSound(2, 180, QStringLiteral("song"));
  MakeCartWithSound(3, 180, QStringLiteral("song"));
  {
    TDbConnection db = Open();
    StoreRow(db, {"2024-03-04 10:00:00", "song", 2, 180});
    StoreRow(db, {"2024-03-04 10:03:00", "song", 3, 180});
    db.Commit();
  }
  TConsolePlayout playout;
  TPlayerSlots slots(playout);
  TLiveMode live(slots, [] { return 0; });
  slots.SetLive(&live);
  live.btnLiveClick();
  ASSERT_TRUE(slots.Slot(1).PlayerIsPlaying);
  ASSERT_EQ(slots.Slot(2).PlayerCart, 3);
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("ALTER TABLE schedule_items RENAME TO schedule_items_away"));
    db.Commit();
  }
  for (int tick = 0; tick < 20; ++tick)
    slots.PlaybackTimerTick(false);
  EXPECT_TRUE(slots.Slot(1).PlayerIsPlaying);
  EXPECT_EQ(slots.Slot(2).PlayerCart, 3);
  EXPECT_TRUE(Prompter.Errors.isEmpty());
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

TARVO_DB_TEST_SUITE(LiveModeDb);
