// labels: unit asan
// The player slots and the playback timer, driven without a window: sounds are WAV files at
// WAV_RATE frames per second (the lowest rate the loader takes), so a position in seconds is
// a frame number / WAV_RATE, and the test moves a player by seeking it.
#include "ConsoleTestSupport.h"
#include "uAppPaths.h"
#include "uPlayerSlots.h"
#include "uStationVocabulary.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr std::uint32_t WAV_RATE = 8000;

// A mono sound of ASeconds at WAV_RATE, every sample 1000.
QString ToneFile(double ASeconds)
{
  return WriteTempWav(std::vector<std::int16_t>(static_cast<std::size_t>(ASeconds * WAV_RATE), 1000), 1, WAV_RATE);
}

class TFakeLive : public IPlayerSlotsLive {
public:
  bool LiveModeOn() const override { return On; }
  void SyncLivePlayers(const TDateTime &) override { ++Syncs; }
  void HandleLivePlayerFinish(int APlayer) override { Finished << APlayer; }
  void HandleLiveLoadFailed(int APlayer, const TCartLoadRequest &, const QString &) override { LoadFailures << APlayer; }

  bool On = false;
  int Syncs = 0;
  QList<int> Finished;
  QList<int> LoadFailures;
};

class PlayerSlotsTest : public ::testing::Test, protected TPlayerSlotsBase {
protected:
  PlayerSlotsTest()
  {
    Slots.SetLive(&Live);
    Slots.OnStreamStatusDue = [this] { ++StatusRefreshes; };
  }

  // A cart with a sound of ASeconds (the whole-file length is stored as well).
  TCartMetaDef &AddCart(int ACartID, const QString &AItemType, double ASeconds, const QString &AEndMode = "smart_cut")
  {
    TCartMetaDef &cart = Carts[ACartID];
    cart.ID = ACartID;
    cart.Title = QStringLiteral("Title %1").arg(ACartID);
    cart.Artist = QStringLiteral("Artist %1").arg(ACartID);
    cart.ItemType = AItemType;
    cart.EndMode = AEndMode;
    cart.DurationSec = static_cast<int>(ASeconds);
    cart.FilePath = ToneFile(ASeconds);
    return cart;
  }
  void Load(int APlayer, int ACartID, double ARate = 1.0, int ATarget = 0, int AScheduleID = 0,
            const QString &AType = QString())
  {
    Slots.LoadCartIntoPlayer(APlayer, {.CartNo = ACartID,
                                       .PlaybackRate = ARate,
                                       .TargetDurationSec = ATarget,
                                       .ScheduleID = AScheduleID,
                                       .ItemType = AType});
  }
  // Puts the player at ASeconds of on-air time.
  void At(int APlayer, double ASeconds)
  {
    TPlayerContext *ctx = Slots.PlayerCtx(APlayer);
    ctx->SeekToFrame(static_cast<std::uint32_t>(std::lround(ASeconds * WAV_RATE * ctx->PlaybackRate())));
  }
  // Lets the mixer play the player to the end of its sound.
  void PlayToEnd(int APlayer)
  {
    TPlayerContext *ctx = Slots.PlayerCtx(APlayer);
    ctx->SeekToFrame(ctx->FramesTotal());
    std::vector<std::int32_t> mix(2, 0);
    ctx->MixInto(mix, 2, 1);
  }
  // What the player's next frame is heard at: its gain times its fades at its position.
  double Gain(int APlayer) const { return Slots.PlayerCtx(APlayer)->GainAtPosition(); }
  bool Playing(int APlayer) const { return Slots.Slot(APlayer).PlayerIsPlaying; }

  TFakeLive Live;
  int StatusRefreshes = 0;
};

} // namespace

TEST_F(PlayerSlotsTest, ALoadedSlotTakesItsPlanFromTheCartAtTheRateThePlayerUses)
{
  // A stretched song: its markers are scaled by the row's rate; a marker of 12 s at 0.95 is
  // 13 s on air, the cue of 5 s stays 5 s.
  TCartMetaDef &song = AddCart(101, "song", 200);
  song.IntroStartSec = 5;
  song.IntroMarkerSec = 12;
  song.OutroMarkerSec = 150;
  Load(1, 101, 0.95);
  const TPlayerSlot &s = Slots.Slot(1);
  EXPECT_EQ(s.PlayerItemType, QStringLiteral("song")); // the cart's own type
  EXPECT_EQ(s.PlayerEndMode, QStringLiteral("smart_cut"));
  EXPECT_EQ(s.PlayerStopAtSec, 158);
  EXPECT_EQ(s.PlayerStartOffsetSec, 5);
  EXPECT_EQ(s.PlayerIntroEndSec, 13);
  EXPECT_FALSE(s.PlayerIntroHandled);
  EXPECT_EQ(s.PlayerTargetDurationSec, 153);
  EXPECT_EQ(s.LengthText, SecToMMSS(153));
  EXPECT_EQ(s.InfoText, song.Title);
  EXPECT_EQ(s.ArtistText, song.Artist);
  EXPECT_FALSE(s.PlayerIsPlaying);
  EXPECT_DOUBLE_EQ(Slots.PlayerCtx(1)->PlaybackRate(), 0.95);

  // The same cart loaded as a voice track plays by the other items' rules and stops at its
  // trim-out even when saved to play in full.
  TCartMetaDef &vt = AddCart(102, "song", 200, "play_full");
  vt.IntroStartSec = 2;
  vt.OutroEndSec = 25;
  Load(2, 102, 1.0, 0, 0, QStringLiteral("voice_track"));
  EXPECT_EQ(Slots.Slot(2).PlayerItemType, QStringLiteral("voice_track"));
  EXPECT_EQ(Slots.Slot(2).PlayerStopAtSec, 25);
  EXPECT_EQ(Slots.Slot(2).PlayerStartOffsetSec, 2);
  EXPECT_EQ(Slots.Slot(2).PlayerEndMode, QStringLiteral("fade"));
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

TEST_F(PlayerSlotsTest, ACartWithoutARowStillPlaysTheFileNamedAfterItsNumber)
{
  ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/77.wav"),
                         Pcm16Wav(std::vector<std::int16_t>(1234 * WAV_RATE / 100, 500), 1, WAV_RATE)));
  Load(2, 77);
  const TPlayerSlot &s = Slots.Slot(2);
  EXPECT_EQ(s.PlayerCart, 77);
  EXPECT_EQ(s.InfoText, QStringLiteral("Player 2"));
  EXPECT_EQ(s.ArtistText, QString());
  EXPECT_EQ(s.PlayerItemType, QString()); // no type of its own: not a song
  EXPECT_EQ(s.PlayerEndMode, QStringLiteral("play_full"));
  EXPECT_EQ(s.PlayerStopAtSec, 12); // 12.34 s rounded
  EXPECT_TRUE(Slots.PlayerCtx(2)->GetIsLoaded());
}

TEST_F(PlayerSlotsTest, AFileThatCannotBeLoadedLeavesTheSlotEmptyAndSaysWhich)
{
  AddCart(5, "song", 100);
  Load(1, 5);
  Slots.StartPlayerAtOffset(1, 0);
  ASSERT_TRUE(Playing(1));

  TCartMetaDef &bad = AddCart(6, "song", 10);
  bad.FilePath = NewTempFolder() + QStringLiteral("/missing.wav");
  QFile garbage(NewTempFolder() + QStringLiteral("/garbage.wav"));
  ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
  garbage.write("not a wave file at all");
  garbage.close();
  TCartMetaDef &damaged = AddCart(7, "song", 10);
  damaged.FilePath = garbage.fileName();

  Load(1, 6); // over a playing slot
  EXPECT_EQ(Slots.Slot(1).PlayerCart, 0);
  EXPECT_FALSE(Playing(1));
  EXPECT_FALSE(Slots.PlayerCtx(1)->GetIsPlaying());
  EXPECT_EQ(Slots.Slot(1).InfoText, QStringLiteral("Player 1"));
  Load(2, 7);
  EXPECT_EQ(Slots.Slot(2).PlayerCart, 0);
  // Each message names the file and, on its next line, says what is wrong with it; so does
  // the log.
  ASSERT_EQ(Prompter.Messages.size(), 2);
  const struct {
    QString File;
    QString Why;
  } failures[] = {{bad.FilePath, QStringLiteral("does not exist")},
                  {damaged.FilePath, QStringLiteral("is not a WAV file")}};
  for (int i = 0; i < 2; ++i) {
    const QStringList lines = Prompter.Messages[i].split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2) << qPrintable(Prompter.Messages[i]);
    EXPECT_EQ(lines[0], "Failed to load: " + failures[i].File);
    EXPECT_TRUE(lines[1].contains(failures[i].Why)) << qPrintable(lines[1]);
  }
  const QString logged = QStringLiteral("Failed to load cart 6 into player 1 from \"%1\". ").arg(bad.FilePath);
  const QStringList lines = Log.Messages().filter(logged);
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("does not exist"))) << qPrintable(lines[0]);
}

TEST_F(PlayerSlotsTest, ALoadingSlotShowsItStartsOnceLoadedAndALaterLoadOrResetWins)
{
  THeldRunner sounds;
  THeldRunner database;
  TPlayerSlots slots(Playout, [this](int ACartID, TCartMetaDef &AInfo) {
    AInfo = Carts.value(ACartID);
    return Carts.contains(ACartID);
  }, &sounds, &database);
  TCartMetaDef &song = AddCart(20, "song", 100);
  song.IntroStartSec = 5;
  AddCart(21, "jingle", 10);

  slots.LoadCartIntoPlayer(1, {.CartNo = 20, .ScheduleID = 7});
  EXPECT_TRUE(slots.Slot(1).PlayerLoading);
  EXPECT_EQ(slots.Slot(1).InfoText, QStringLiteral("loading"));
  EXPECT_EQ(slots.Slot(1).PlayerScheduleID, 7); // the slot holds the row while it loads
  EXPECT_FALSE(slots.SlotLoaded(1));
  slots.StartPlayerAtOffset(1, 10);
  EXPECT_TRUE(slots.Slot(1).PlayerIsPlaying); // on its way to air
  for (int i = 0; i < 20; ++i)
    slots.PlaybackTimerTick(false); // the tick leaves a loading slot alone
  EXPECT_FALSE(slots.PlayerCtx(1)->GetIsPlaying());
  database.RunAll(); // the cart's row, which asks for the sound
  EXPECT_TRUE(slots.Slot(1).PlayerLoading);
  sounds.RunAll();
  EXPECT_FALSE(slots.Slot(1).PlayerLoading);
  EXPECT_EQ(slots.Slot(1).InfoText, song.Title);
  EXPECT_TRUE(slots.PlayerCtx(1)->GetIsPlaying());
  EXPECT_NEAR(slots.PlayerCtx(1)->GetCurrentSeconds(), 15, 0.01); // the cue + the offset

  // A load that a later load or a reset overtook is dropped when it arrives.
  slots.LoadCartIntoPlayer(2, {.CartNo = 20});
  slots.LoadCartIntoPlayer(2, {.CartNo = 21});
  slots.LoadCartIntoPlayer(3, {.CartNo = 20});
  slots.ResetPlayerSlot(3);
  database.RunAll();
  sounds.RunAll();
  EXPECT_EQ(slots.Slot(2).PlayerCart, 21);
  EXPECT_EQ(slots.Slot(2).InfoText, Carts[21].Title);
  EXPECT_EQ(slots.Slot(3).PlayerCart, 0);
  EXPECT_FALSE(slots.SlotLoaded(3));
  // A request that brings the cart's row needs no database.
  slots.LoadCartIntoPlayer(4, {.CartNo = 21, .Cart = std::make_shared<const TCartMetaDef>(Carts[21])});
  EXPECT_EQ(database.Waiting(), 0);
  sounds.RunAll();
  EXPECT_TRUE(slots.SlotLoaded(4));
}

TEST_F(PlayerSlotsTest, OnlyRegularFilesAreReadAndAFailureIsShownOnlyToSomeoneWhoAsked)
{
  const QString folder = NewTempFolder();
  const QString pipe = folder + QStringLiteral("/pipe.wav");
  ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  AddCart(30, "song", 10).FilePath = pipe;   // no writer: opening it would wait for ever
  AddCart(31, "song", 10).FilePath = folder; // a folder
  Load(1, 30);
  EXPECT_EQ(Slots.Slot(1).PlayerCart, 0);
  const QString why = QStringLiteral("\"%1\" is not a regular file.").arg(pipe);
  EXPECT_EQ(Prompter.Messages, QStringList{"Failed to load: " + pipe + "\n" + why});
  EXPECT_EQ(Log.Count(QStringLiteral("Failed to load cart 30 into player 1 from \"%1\". ").arg(pipe) + why), 1);

  // Live mode's loads wait for nobody: live mode hears of it, no message.
  Slots.LoadCartIntoPlayer(2, {.CartNo = 31, .ScheduleID = 4, .Unattended = true});
  EXPECT_EQ(Slots.Slot(2).PlayerCart, 0);
  EXPECT_EQ(Live.LoadFailures, QList<int>{2});
  EXPECT_EQ(Prompter.Messages.size(), 1);
}

TEST_F(PlayerSlotsTest, StartingSeeksFromTheCueWithinTheSlotsLengthAndShowsTheIntroLeft)
{
  TCartMetaDef &song = AddCart(10, "song", 200);
  song.IntroStartSec = 5;
  song.IntroMarkerSec = 12;
  song.OutroMarkerSec = 150;
  Load(1, 10);

  Slots.StartPlayerAtOffset(1, 3);
  EXPECT_EQ(Slots.PlayerCtx(1)->GetFramePos(), 8 * WAV_RATE);
  EXPECT_TRUE(Playing(1));
  EXPECT_TRUE(Slots.PlayerCtx(1)->GetIsPlaying());
  EXPECT_FALSE(Slots.Slot(1).PlayerIntroHandled);
  EXPECT_EQ(Slots.Slot(1).IntroText, QStringLiteral("Intro 4"));

  // An offset beyond the slot's length starts at the stop point; the intro is then passed.
  Slots.StartPlayerAtOffset(1, 500);
  EXPECT_EQ(Slots.PlayerCtx(1)->GetFramePos(), 150 * WAV_RATE);
  EXPECT_TRUE(Slots.Slot(1).PlayerIntroHandled);
  EXPECT_EQ(Slots.Slot(1).IntroText, QString());

  // At 0.95 the file's frame for on-air second 20 (cue 5 + 15) is 20 x 0.95 x 100.
  Load(2, 10, 0.95);
  Slots.StartPlayerAtOffset(2, 15);
  EXPECT_EQ(Slots.PlayerCtx(2)->GetFramePos(), 19 * WAV_RATE);

  Slots.StartPlayerAtOffset(3, 0); // empty: logged, nothing else
  EXPECT_FALSE(Playing(3));
  EXPECT_EQ(Log.Count(QStringLiteral("Start requested for unloaded player 3.")), 1);
}

TEST_F(PlayerSlotsTest, FadeInFromTheTrimInWhenPlayedFromTheStartOfTheFile)
{
  TCartMetaDef &jingle = AddCart(20, "jingle", 30);
  jingle.IntroStartSec = 3;
  jingle.HookStartSec = 6;
  Load(1, 20);
  Slots.PlayerPlayClick(1); // outside live mode: from the start of the file, not the trim-in
  EXPECT_EQ(Slots.PlayerCtx(1)->GetFramePos(), 0u);
  // The whole seconds' values, and between them the exact position's.
  const std::pair<double, double> steps[] = {{0, 0.0},       {3, 0.0},       {3.9, 0.3}, {4, 1.0 / 3},
                                             {5, 2.0 / 3}, {5.5, 2.5 / 3}, {6, 1.0},   {20, 1.0}};
  for (const auto &[second, gain] : steps) {
    SCOPED_TRACE(second);
    At(1, second);
    Slots.PlaybackTimerTick(false);
    EXPECT_NEAR(Gain(1), gain, 1e-9);
  }
  EXPECT_EQ(Slots.Slot(1).TimeText, QStringLiteral("00:17")); // counted from the trim-in
}

TEST_F(PlayerSlotsTest, FadeOutByThePositionThenStopAtTheStopPoint)
{
  TCartMetaDef &song = AddCart(30, "song", 200, "fade");
  song.OutroMarkerSec = 170;
  song.OutroEndSec = 180;
  Load(1, 30);
  Slots.StartPlayerAtOffset(1, 0);
  for (int second = 169; second < 180; ++second) {
    SCOPED_TRACE(second);
    At(1, second + 0.5);
    Slots.PlaybackTimerTick(false);
    EXPECT_NEAR(Gain(1), second < 170 ? 1.0 : 1.0 - (second + 0.5 - 170) / 10.0, 1e-9);
    EXPECT_TRUE(Playing(1));
  }
  At(1, 180);
  EXPECT_EQ(Gain(1), 0.0);
  Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(1));
  // Reached already, it ends on the next block the output mixes.
  Output.Mix(Playout, TTestOutput::BLOCK);
  EXPECT_FALSE(Slots.PlayerCtx(1)->GetIsPlaying());
  EXPECT_EQ(Live.Finished, QList<int>{1});
  EXPECT_EQ(Log.Count(QStringLiteral("Player 1 reaches its end in 0.000 s. cart=30 schedule_id=0 pos=180.000 stop_at=180")), 1);
  EXPECT_EQ(Slots.Slot(1).PlayerCart, 30); // outside live mode the slot keeps its cart
}

// A piece cut to end where a row is due fades out to nothing at its stop, also when the fade
// starts at the very start of its file, and at a rate: a 3 s piece with a 3 s fade.
TEST_F(PlayerSlotsTest, APieceFadedForADueRowComesDownToNothingAtItsStopEvenFromItsFirstSecond)
{
  struct TCase {
    const char *Name;
    int Seconds;
    double Rate;
    double FadeIn; // seconds from now
    int From;      // the fade-out on air, from the start of the file
    int Stop;
    double Early;  // the slot ends this much before its whole-second stop, at the due time
  };
  const TCase cases[] = {
      {"a 3 s piece faded over its 3 s", 10, 1.0, 3, 0, 3, 0},
      {"stretched", 10, 0.9, 3, 0, 3, 0},
      {"later in a long song", 200, 1.0, 4.2, 2, 5, 0.8},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    AddCart(50, "song", c.Seconds, "play_full");
    Load(1, 50, c.Rate);
    Slots.StartPlayerAtOffset(1, 0);
    Slots.FadeOutWithin(1, c.FadeIn);
    EXPECT_EQ(Slots.Slot(1).PlayerFadeStartSec, c.From);
    EXPECT_EQ(Slots.Slot(1).PlayerFadeEndSec, c.Stop);
    EXPECT_NEAR(Slots.Slot(1).PlayerEndEarlySec, c.Early, 1e-6);
    const double length = c.Stop - c.From;
    for (const double second : {0.0, 0.5, 1.0, 2.0, 2.5, 2.99, 3.0}) {
      SCOPED_TRACE(second);
      At(1, second);
      Slots.PlaybackTimerTick(false);
      const double expected = std::clamp(1.0 - (second - (c.From - c.Early)) / length, 0.0, 1.0);
      EXPECT_NEAR(Slots.PlayerCtx(1)->Fades().GainAt(Slots.PlayerCtx(1)->GetFramePos()), expected, 0.02);
    }
    At(1, c.Stop - c.Early - 0.01);
    EXPECT_LT(Gain(1), 0.01) << "nothing left just before the stop";
    Output.Mix(Playout, 44100); // the tail of its hand-over ends
    Slots.ResetPlayerSlot(1);
  }
}

TEST_F(PlayerSlotsTest, PlayFullWaitsForTheEndOfTheFileWhateverItsStopPoint)
{
  AddCart(40, "song", 200, "play_full");
  Load(1, 40, 1.0, 150); // a target before the end of the file
  Slots.StartPlayerAtOffset(1, 0);
  At(1, 190);
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(1));
  PlayToEnd(1);
  Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(1));
  EXPECT_EQ(Live.Finished, QList<int>{1});
  EXPECT_EQ(Log.Count(QStringLiteral("Player 1 reached file end. cart=40 schedule_id=0 pos=200.000 duration=200.000")), 1);

  // A stop point inside the file's last second (12.34 s rounds to 12) also waits for the end:
  // handed over on the frame the file ends at.
  AddCart(41, "jingle", 12.34, "hook_out");
  Load(2, 41);
  ASSERT_EQ(Slots.Slot(2).PlayerStopAtSec, 12);
  Slots.StartPlayerAtOffset(2, 0);
  At(2, 11.9);
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(2));
  At(2, 12.2);
  Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(2));
  TPlayerContext *ctx = Slots.PlayerCtx(2);
  EXPECT_EQ(ctx->StopOutputFrame(), ctx->OutputFrameAtSourceFrame(ctx->FramesTotal()));
}

TEST_F(PlayerSlotsTest, ManualButtonsPauseResumeEjectAndRestartALiveSongFromItsCue)
{
  TCartMetaDef &song = AddCart(50, "song", 200);
  song.IntroStartSec = 5;
  song.OutroMarkerSec = 150;
  Load(1, 50);
  Slots.StartPlayerAtOffset(1, 0);
  At(1, 42);

  Slots.PlayerEjectClick(1);
  EXPECT_EQ(Prompter.Messages, QStringList{"Cannot eject while the player is playing. Please stop first."});
  EXPECT_EQ(Slots.Slot(1).PlayerCart, 50);

  Slots.PlayerStopClick(1);
  EXPECT_FALSE(Playing(1));
  EXPECT_FALSE(Slots.PlayerCtx(1)->GetIsPlaying());
  EXPECT_EQ(Slots.PlayerCtx(1)->GetFramePos(), 42 * WAV_RATE);

  // Outside live mode Play resumes where it stopped.
  Slots.PlayerPlayClick(1);
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(Slots.PlayerCtx(1)->GetFramePos(), 42 * WAV_RATE);

  // In live mode a song starts again from its cue.
  Slots.PlayerStopClick(1);
  Live.On = true;
  Slots.PlayerPlayClick(1);
  EXPECT_EQ(Slots.PlayerCtx(1)->GetFramePos(), 5 * WAV_RATE);
  Live.On = false;

  // A slot that stopped at its stop point resumes there and is stopped again by the next
  // tick; a click on the waveform before the stop point lets it play on from there.
  At(1, 150);
  Slots.PlaybackTimerTick(false);
  ASSERT_FALSE(Playing(1));
  Slots.PlayerPlayClick(1);
  Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(1));
  Slots.PlayerPlayClick(1);
  Slots.WaveMouseDown(1, 50, 200); // a quarter of the file: 50 s
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(Slots.PlayerCtx(1)->GetFramePos(), 50 * WAV_RATE);

  Slots.PlayerStopClick(1);
  Slots.PlayerEjectClick(1);
  EXPECT_EQ(Slots.Slot(1).PlayerCart, 0);
  EXPECT_EQ(Slots.Slot(1).InfoText, QStringLiteral("Player 1"));
  // The same time format as a loaded slot's, for both times.
  EXPECT_EQ(Slots.Slot(1).TimeText, QStringLiteral("00:00"));
  EXPECT_EQ(Slots.Slot(1).LengthText, QStringLiteral("00:00"));
  // The ejected slot cannot be played, although its player still holds the old sound.
  Slots.PlayerPlayClick(1);
  EXPECT_FALSE(Playing(1));
  EXPECT_FALSE(Slots.PlayerCtx(1)->GetIsPlaying());
  EXPECT_EQ(Prompter.Messages.last(), QStringLiteral("No cart loaded in Player 1"));
  EXPECT_EQ(Log.Count(QStringLiteral("Manual eject refused while player 1 is playing.")), 1);
  EXPECT_EQ(Log.Count(QStringLiteral("Manual eject player 1. cart=50 schedule_id=0")), 1);
}

TEST_F(PlayerSlotsTest, ADropLoadsTheCartWithItsOwnTypeAndStopsWhatPlayed)
{
  AddCart(60, "song", 100);
  AddCart(61, "jingle", 20);
  Load(3, 60, 1.0, 0, 0, QStringLiteral("voice_track"));
  Slots.StartPlayerAtOffset(3, 0);
  Slots.PlayerDropCart(3, 61);
  const TPlayerSlot &s = Slots.Slot(3);
  EXPECT_EQ(s.PlayerCart, 61);
  EXPECT_EQ(s.PlayerItemType, QStringLiteral("jingle"));
  EXPECT_FALSE(s.PlayerIsPlaying);
  EXPECT_FALSE(Slots.PlayerCtx(3)->GetIsPlaying());
  Slots.PlayerDropCart(3, 0); // nothing resolved: nothing changes
  EXPECT_EQ(Slots.Slot(3).PlayerCart, 61);
}

TEST_F(PlayerSlotsTest, TheTimersRhythmFollowsWhetherADialogIsOpen)
{
  struct Counter : IPlayerSlotsView {
    void SlotChanged(int) override {}
    void WaveformChanged(int) override { ++Waves; }
    int Waves = 0;
  } view;
  Slots.SetView(&view);
  AddCart(70, "song", 100);
  Load(1, 70);
  Live.On = true;
  view.Waves = 0;

  int labelTicks = 0;
  for (int i = 0; i < 100; ++i) {
    const TPlaybackTickOutcome t = Slots.PlaybackTimerTick(false);
    EXPECT_EQ(t.IntervalMs, 50);
    labelTicks += t.LabelsDue;
  }
  EXPECT_EQ(labelTicks, 100);
  EXPECT_EQ(view.Waves, 100);
  EXPECT_EQ(StatusRefreshes, 20);
  EXPECT_EQ(Live.Syncs, 10);

  labelTicks = 0;
  for (int i = 0; i < 100; ++i) {
    const TPlaybackTickOutcome t = Slots.PlaybackTimerTick(true);
    EXPECT_EQ(t.IntervalMs, 150);
    EXPECT_FALSE(t.WaveformsDue);
    labelTicks += t.LabelsDue;
  }
  EXPECT_EQ(labelTicks, 10);
  EXPECT_EQ(view.Waves, 100);
  EXPECT_EQ(StatusRefreshes, 25);
  EXPECT_EQ(Live.Syncs, 12);

  // Outside live mode there is no sync.
  Live.On = false;
  for (int i = 0; i < 100; ++i)
    Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Live.Syncs, 12);
}

TEST_F(PlayerSlotsTest, AFreeSlotHoldsNoDayLogRowNoLoopAndDoesNotPlay)
{
  AddCart(80, "song", 100);
  EXPECT_EQ(Slots.FindFirstFreePlayer({}), 1);
  Slots.LoadCartIntoPlayer(1, {.CartNo = 80, .ScheduleID = 5}); // a day-log row
  Slots.LoadCartIntoPlayer(2, {.CartNo = 80, .Loop = true});    // looping
  Load(3, 80);
  Slots.StartPlayerAtOffset(3, 0);
  EXPECT_EQ(Slots.FindFirstFreePlayer({}), 4);
  EXPECT_EQ(Slots.FindFirstFreePlayer({4}), 0);
  Slots.PlayerStopClick(3); // a cart loaded by hand and stopped is free
  EXPECT_EQ(Slots.FindFirstFreePlayer({}), 3);
}

class VoiceTrackSegueTest : public PlayerSlotsTest {
protected:
  void SetUp() override
  {
    Live.On = true;
    AddCart(1, "song", 200).OutroMarkerSec = 180;
    AddCart(2, "song", 200).IntroStartSec = 2;
    TCartMetaDef &vt = AddCart(900, "song", 30, "play_full");
    vt.IntroStartSec = 1;
    vt.OutroEndSec = 20;
    // Slot 1 plays row 10; slot 2 holds row 11, led in by voice track 900 from second 150 of
    // row 10, which starts 4 s into the voice track.
    Slots.LoadCartIntoPlayer(1, {.CartNo = 1,
                                 .ScheduleID = 10,
                                 .ItemType = QStringLiteral("song"),
                                 .StartTime = TDateTime::FromParts(2024, 3, 4, 10, 0)});
    Slots.StartPlayerAtOffset(1, 0);
    PrepareNext(2, 11, NextStartSec);
  }
  void PrepareNext(int APlayer, int AScheduleID, int ANextStartSec)
  {
    Slots.LoadCartIntoPlayer(APlayer, {.CartNo = 2,
                                       .ScheduleID = AScheduleID,
                                       .ItemType = QStringLiteral("song"),
                                       .StartTime = TDateTime::FromParts(2024, 3, 4, 10, 3),
                                       .VoiceTrackCartID = 900,
                                       .VoiceTrackStartSec = VTStartSec,
                                       .VoiceTrackNextStartSec = ANextStartSec});
  }

  int VTStartSec = 150;
  int NextStartSec = 4;
};

TEST_F(VoiceTrackSegueTest, TheVoiceTrackStartsInsideThePlayingSongAndLeadsIntoTheNextRow)
{
  At(1, 148.9); // more than the lead ahead of its point: nothing yet
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 0);

  At(1, 150);
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 11);
  EXPECT_EQ(Slots.ActiveSegueVTPlayer(), 3);
  EXPECT_EQ(Slots.ActiveSegueNextPlayer(), 2);
  const TPlayerSlot &vt = Slots.Slot(3);
  EXPECT_EQ(vt.PlayerCart, 900);
  EXPECT_EQ(vt.PlayerItemType, QStringLiteral("voice_track"));
  EXPECT_EQ(vt.PlayerStopAtSec, 20);
  EXPECT_TRUE(vt.PlayerIsPlaying);
  EXPECT_EQ(Slots.PlayerCtx(3)->GetFramePos(), WAV_RATE); // from its trim-in
  EXPECT_EQ(Log.Count(QStringLiteral("Voice track segue started. current_player=1 vt_player=3 next_player=2 vt_cart=900 "
                                     "next_schedule_id=11 next_start_sec=4")),
            1);

  // The next row starts 4 s after the voice track's trim-in.
  At(3, 4.9);
  Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(2));
  At(3, 5);
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(2));
  EXPECT_TRUE(Slots.ActiveSegueNextStarted());
  EXPECT_EQ(Slots.PlayerCtx(2)->GetFramePos(), 2 * WAV_RATE); // at its cue

  // The voice track stops at its trim-out whatever its end mode; then the segue is over.
  At(3, 20);
  Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(3));
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 0);
}

// At any rate the voice track is heard from the output frame at which its song reaches the
// placed second of its file, and the row behind it its next-start seconds of output after the
// voice track's trim-in, with the timer ticking every 2048 frames of output as on air.
TEST_F(VoiceTrackSegueTest, AtAnyRateTheVoiceTrackIsHeardWhereItsSongReachesThePlacedSecondOfItsFile)
{
  constexpr double OUT_RATE = TConsolePlayout::ON_AIR_SAMPLE_RATE;
  constexpr int BLOCK = 256;
  for (const double rate : {1.0, 1.0 / 1.03, 1.25}) {
    SCOPED_TRACE(testing::Message() << "song at rate " << rate);
    Slots.ResetPlayerSlot(3);
    Slots.LoadCartIntoPlayer(1, {.CartNo = 1, .PlaybackRate = rate, .ScheduleID = 10, .ItemType = QStringLiteral("song")});
    Slots.StartPlayerAtOffset(1, 0);
    PrepareNext(2, 11, NextStartSec);
    Slots.PlayerCtx(1)->SeekToFrame(140 * WAV_RATE); // ten seconds of its file before the point
    const double pointFrame = (VTStartSec - 140) / rate * OUT_RATE;

    std::int64_t heardVoice = -1, heardRow = -1;
    std::vector<std::int32_t> mix(2 * BLOCK);
    for (std::int64_t frame = 0; frame < pointFrame + (NextStartSec + 1) * OUT_RATE; frame += BLOCK) {
      if (frame % 2048 == 0)
        Slots.PlaybackTimerTick(false);
      for (int p = 1; p <= 4; ++p) {
        std::fill(mix.begin(), mix.end(), 0);
        Slots.PlayerCtx(p)->MixInto(mix, 2, BLOCK);
        std::int64_t *heard = p == 2 ? &heardRow : (p == 3 ? &heardVoice : nullptr);
        const auto first = std::find_if(mix.begin(), mix.end(), [](std::int32_t AValue) { return AValue != 0; });
        if (heard != nullptr && *heard < 0 && first != mix.end())
          *heard = frame + (first - mix.begin()) / 2;
      }
    }
    EXPECT_NEAR(static_cast<double>(heardVoice), pointFrame, 1.0);
    EXPECT_NEAR(static_cast<double>(heardRow - heardVoice), NextStartSec * OUT_RATE, 1.0);
    EXPECT_EQ(Slots.ActiveSegueScheduleID(), 11);
  }
}

TEST_F(VoiceTrackSegueTest, ANextStartBelowOneSecondStartsTheRowWithItsVoiceTrack)
{
  PrepareNext(2, 11, 0);
  At(1, 150);
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(3));
  EXPECT_TRUE(Playing(2));
  EXPECT_TRUE(Slots.ActiveSegueNextStarted());
}

TEST_F(VoiceTrackSegueTest, NoSegueOutsideLiveModeOrForAVoiceTrackStartOfZero)
{
  Live.On = false;
  At(1, 160);
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 0);

  Live.On = true;
  VTStartSec = 0;
  PrepareNext(2, 11, 4);
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 0);
  EXPECT_FALSE(Playing(3));
}

TEST_F(VoiceTrackSegueTest, WithoutAFreeSlotTheSegueWaitsAndIsTriedAgain)
{
  AddCart(3, "song", 100);
  Slots.LoadCartIntoPlayer(3, {.CartNo = 3, .Loop = true}); // a looping bed
  Slots.LoadCartIntoPlayer(4, {.CartNo = 3, .Loop = true});
  At(1, 150);
  Slots.PlaybackTimerTick(false);
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 0);
  EXPECT_EQ(Log.Count(QStringLiteral("Voice track segue wanted for schedule_id=11 but no free player was available.")), 2);

  Slots.ResetPlayerSlot(4);
  Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Slots.ActiveSegueVTPlayer(), 4);
  // Resetting the voice-track slot ends the segue.
  Slots.ResetPlayerSlot(4);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 0);
}

TEST_F(VoiceTrackSegueTest, AVoiceTrackThatCannotBeLoadedIsReportedOnceAndTheRowFollowsWithoutIt)
{
  Carts[900].FilePath = NewTempFolder() + QStringLiteral("/gone.wav");
  At(1, 150);
  for (int i = 0; i < 5; ++i)
    Slots.PlaybackTimerTick(false);
  // Nobody waits at the console for a voice track: no message, one report to live mode.
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  EXPECT_EQ(Live.LoadFailures, QList<int>{3});
  EXPECT_EQ(Log.Count(QStringLiteral("Voice track segue for schedule_id=11 skipped: voice track cart 900 could not be "
                                     "loaded.")),
            1);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 11);
  EXPECT_EQ(Slots.ActiveSegueVTPlayer(), 0);
  EXPECT_EQ(Slots.ActiveSegueNextPlayer(), 2);
  EXPECT_FALSE(Playing(2)); // it starts when row 10 ends
  // Emptying the next row's slot forgets the segue.
  Slots.ResetPlayerSlot(2);
  EXPECT_EQ(Slots.ActiveSegueScheduleID(), 0);
}

// A sound at another rate than the output (48000 Hz on the 44100 Hz output) keeps its time on
// air: after 6 s of output frames it stands at 6 s, and its stop point of 6 s ends it on that
// very frame (stepped frame for frame it would have reached it 0.5 s late, and low).
TEST_F(PlayerSlotsTest, ASoundAtAnotherRateThanTheOutputStopsAtItsTimeOnAir)
{
  TCartMetaDef &cart = Carts[130];
  cart.ID = 130;
  cart.Title = QStringLiteral("48 kHz song");
  cart.ItemType = QStringLiteral("song");
  cart.EndMode = QStringLiteral("smart_cut");
  cart.OutroMarkerSec = 6;
  cart.DurationSec = 10;
  cart.FilePath = WriteTempWav(std::vector<std::int16_t>(10 * 48000, 1000), 1, 48000);
  Load(1, 130);
  TPlayerContext *ctx = Slots.PlayerCtx(1);
  ASSERT_EQ(Slots.Slot(1).PlayerStopAtSec, 6);
  EXPECT_DOUBLE_EQ(ctx->GetDurationSeconds(), 10.0);
  Slots.StartPlayerAtOffset(1, 0);

  Output.Mix(Playout, 800 * TTestOutput::BLOCK);
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(1));
  EXPECT_NEAR(ctx->GetCurrentSeconds(), 800.0 * TTestOutput::BLOCK / 44100, 1e-6);
  Output.Mix(Playout, 230 * TTestOutput::BLOCK); // 5.9 s
  Slots.PlaybackTimerTick(false);              // its end within reach: handed over on its frame
  EXPECT_FALSE(Playing(1));
  Output.Mix(Playout, 20 * TTestOutput::BLOCK);
  EXPECT_NEAR(static_cast<double>(Output.LastHeard[0]), 6 * 44100 - 1, 1); // to the frame, but for rounding
  EXPECT_NEAR(ctx->GetCurrentSeconds(), 6.0, 1e-4);
  EXPECT_FALSE(ctx->GetIsPlaying());
}

// A row kept to the log ends on the second the log ends it, whenever within its second it
// started: a late start ends as much earlier, an early one plays on where its sound goes on (a
// song that ends with its file and may stretch plays slower instead), and the clock ends it even
// when its output fell behind.
TEST_F(PlayerSlotsTest, ARowKeptToTheLogEndsOnTheLogsSecondWheneverItStarted)
{
  const TDateTime logStart = TDateTime::FromParts(2026, 12, 14, 10, 0, 0);
  struct TCase {
    const char *Name;
    const char *EndMode;
    double StartedMs;  // after the log's second
    double EarlySec;   // the slot ends this much before its stop point
    bool Stretch = true;
    double LongerSec = 0; // played slower: its file lasts this much longer on air
  };
  const TCase cases[] = {
      {"on its second", "smart_cut", 0, 0},
      {"a tick late", "smart_cut", 40, 0.04},
      {"early, with sound after its stop point", "smart_cut", -300, -0.3},
      {"early, at the end of its file", "play_full", -300, 0, true, 0.3},
      {"early, at the end of its file, not to be stretched", "play_full", -300, 0, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    TCartMetaDef &song = AddCart(60, "song", 21, QString::fromLatin1(c.EndMode));
    song.OutroMarkerSec = 20;
    song.AllowTimeStretch = c.Stretch;
    Load(1, 60, 1.0, 0, 7);
    TFixedClock clock(logStart.AddMSecs(static_cast<std::int64_t>(c.StartedMs)));
    TScopedClock scope(&clock);
    Slots.StartPlayerAtOffset(1, 0);
    Slots.EndOnTheLogsSecond(1, logStart);
    EXPECT_NEAR(Slots.Slot(1).PlayerEndEarlySec, c.EarlySec, 1e-6);
    const bool playFull = std::string(c.EndMode) == "play_full";
    EXPECT_NEAR(Slots.PlayerCtx(1)->GetDurationSeconds(), 21 + c.LongerSec, 1e-3);
    const double end = (playFull ? 21 + c.LongerSec : 20) - c.EarlySec; // the file's end, or its Extro Start
    // By its position, with the clock where the position says: handed over once its end is
    // within reach, on the output frame of its end.
    for (const double before : {0.5, 0.2}) {
      clock.Set(logStart.AddMSecs(static_cast<std::int64_t>(c.StartedMs + (end - before) * 1000)));
      At(1, end - before);
      Slots.PlaybackTimerTick(false);
    }
    EXPECT_FALSE(Playing(1));
    const TPlayerContext *ctx = Slots.PlayerCtx(1);
    EXPECT_NEAR((static_cast<double>(ctx->StopOutputFrame()) - static_cast<double>(ctx->NextOutputFrame())) / 44100,
                0.2, 0.002);
    EXPECT_EQ(Live.Finished.count(1), &c - cases + 1);
    Output.Mix(Playout, 44100);
    Slots.ResetPlayerSlot(1);
  }

  // Its output held up by a quarter of a second, a row a tick late ends by the clock on the
  // log's second, its sound short of its stop point.
  TCartMetaDef &song = AddCart(61, "song", 21);
  song.OutroMarkerSec = 20;
  Load(2, 61, 1.0, 0, 8);
  TFixedClock clock(logStart.AddMSecs(40));
  TScopedClock scope(&clock);
  Slots.StartPlayerAtOffset(2, 0);
  Slots.EndOnTheLogsSecond(2, logStart);
  clock.Set(logStart.AddSecs(20));
  At(2, 19.71);
  Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(2));
  EXPECT_EQ(Live.Finished.count(2), 1);

  // Stopped by hand and played again, the row is the presenter's: no longer kept to the log.
  Load(3, 61, 1.0, 0, 9);
  Slots.StartPlayerAtOffset(3, 0);
  Slots.EndOnTheLogsSecond(3, logStart.AddSecs(-5));
  EXPECT_GT(Slots.Slot(3).PlayerEndEarlySec, 0);
  Slots.PlayerStopClick(3);
  EXPECT_EQ(Slots.Slot(3).PlayerEndEarlySec, 0);
  EXPECT_TRUE(Slots.Slot(3).PlayerLogEnd.IsZero());

  // Moved back by a click on its waveform, it plays on from there: the clock no longer ends it.
  Load(4, 61, 1.0, 0, 10);
  clock.Set(logStart);
  Slots.StartPlayerAtOffset(4, 0);
  Slots.EndOnTheLogsSecond(4, logStart);
  ASSERT_FALSE(Slots.Slot(4).PlayerLogEnd.IsZero());
  Slots.WaveMouseDown(4, 0, 100);
  clock.Set(logStart.AddSecs(25));
  At(4, 10);
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(4));
}
