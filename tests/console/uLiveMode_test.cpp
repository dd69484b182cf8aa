// labels: unit asan
// Live mode driven without a window or a database: the rows come from the test, the slots play
// short WAV files at 100 frames per second (a position in seconds is a frame number / 100),
// the clock stands still until the test moves it, and re-timings are recorded, not made.
#include "ConsoleTestSupport.h"
#include "TestPrompter.h"
#include "uErrors.h"
#include "uLiveMode.h"
#include "uStationVocabulary.h"

#include <QMap>
#include <stdexcept>
#include <utility>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr std::uint32_t WAV_RATE = 8000;

TDateTime At(const char *AText)
{
  TDateTime result;
  EXPECT_TRUE(TDateTime::TryParseISO(QString::fromLatin1(AText), result)) << AText;
  return result;
}

// In place until a test holds it: then the database's work waits, as with a server that
// does not answer.
class TSwitchableRunner : public IBackgroundRunner {
public:
  void Post(std::function<void()> AWork, std::function<void()> ADone) override
  {
    if (Hold)
      Held.Post(std::move(AWork), std::move(ADone));
    else
      InPlaceRunner().Post(std::move(AWork), std::move(ADone));
  }
  bool Hold = false;
  THeldRunner Held;
};

class LiveModeTest : public ::testing::Test, public ILiveModeView {
protected:
  LiveModeTest()
  {
    Slots.SetLive(&Live);
    Live.SetView(this);
    Live.SetRefill([this](const TRowOnAir &AOnAir) {
      Refills.append({AOnAir.ItemID, AOnAir.StartTime});
      if (DuringRefill)
        DuringRefill();
    });
    Live.SetAiredWriter([this](const TRowAired &AAired) {
      if (RefuseAired)
        throw std::runtime_error("the server does not answer");
      Aired.append(AAired);
    });
    Live.SetOnAirMarks(
        [this](const TOnAirMark &AMark) {
          StoredMark = AMark;
          ++MarkWrites;
        },
        [this] { return StoredMark; });
  }
  void NowNextChanged() override {}
  void LiveModeChanged() override {}
  void LiveStatusChanged() override { ++StatusChanges; }

  // The news bed: cart 9, a 20 s jingle that loops under the news.
  TCartMetaDef &UseNewsBed()
  {
    NewsBedCart = 9;
    return AddCart(9, "jingle", 20);
  }
  // A case of a table starts afresh: live mode off, the slots empty, no rows, nothing asked
  // of the database yet; the news bed in use.
  void NextCase()
  {
    if (Live.LiveModeOn())
      Live.btnLiveClick();
    for (int p = 1; p <= 4; ++p)
      Slots.ResetPlayerSlot(p);
    Rows.clear();
    Reflows.clear();
    Refills.clear();
    Aired.clear();
    UseNewsBed();
  }
  // A song on air at 09:58, news at the hour over its bed (cart 9 unless the test set one), a
  // song after it.
  void GoLiveOnASongBeforeTheNews()
  {
    if (NewsBedCart == 0)
      UseNewsBed();
    AddRow(1, "2024-03-04 09:57:00", "song", 180);
    AddRow(2, "2024-03-04 10:00:00", "news", 120);
    AddRow(3, "2024-03-04 10:02:00", "song", 180);
    Clock.Set(At("2024-03-04 09:58:00"));
    Live.btnLiveClick();
  }
  // A song at 10:00 and, at 10:03, a song led in by voice track 7 (60 s), which comes in at
  // second 170 of the first song's file; its row starts 20 s into it. Live mode on.
  void GoLiveBeforeAVoiceTrackedSong()
  {
    AddRow(1, "2024-03-04 10:00:00", "song", 180);
    TLiveScheduleItem &x = AddRow(2, "2024-03-04 10:03:00", "song", 180);
    x.VoiceTrackCartID = 7;
    x.VoiceTrackStartSec = 170;
    x.VoiceTrackNextStartSec = 20;
    AddCart(7, "song", 60);
    Live.btnLiveClick();
  }
  TCartMetaDef &AddCart(int ACartID, const QString &AItemType, int ASeconds)
  {
    TCartMetaDef &cart = Carts[ACartID];
    cart = TCartMetaDef();
    cart.ID = ACartID;
    cart.Title = QStringLiteral("Title %1").arg(ACartID);
    cart.Artist = QStringLiteral("Artist %1").arg(ACartID);
    cart.ItemType = AItemType;
    cart.EndMode = QStringLiteral("play_full");
    cart.DurationSec = ASeconds;
    cart.FilePath = WriteTempWav(std::vector<std::int16_t>(static_cast<std::size_t>(ASeconds) * WAV_RATE, 1000), 1,
                                 WAV_RATE);
    return cart;
  }
  // A row with its own cart (cart number = row id + 100): a file a minute longer than the row,
  // cut at the row's length.
  TLiveScheduleItem &AddRow(int AID, const char *AStart, const QString &AType, int ADurationSec)
  {
    TLiveScheduleItem item;
    item.Valid = true;
    item.ID = AID;
    item.CartID = AID + 100;
    item.ItemType = AType;
    item.StartTime = At(AStart);
    item.DurationSec = ADurationSec;
    item.Title = QStringLiteral("Row %1").arg(AID);
    item.Artist = QStringLiteral("Artist %1").arg(AID);
    TCartMetaDef &cart = AddCart(item.CartID, AType, ADurationSec + 60);
    cart.EndMode = QStringLiteral("smart_cut");
    cart.OutroMarkerSec = ADurationSec;
    Rows.append(item);
    return Rows.last();
  }
  double Position(int APlayer) const { return Slots.PlayerCtx(APlayer)->GetCurrentSeconds(); }
  bool Playing(int APlayer) const { return Slots.Slot(APlayer).PlayerIsPlaying; }
  // The slot 1..3 that plays the row AID; 0 when none.
  int PlayingSlotOf(int AID) const
  {
    for (int p = 1; p <= 3; ++p)
      if (Playing(p) && ScheduleID(p) == AID)
        return p;
    return 0;
  }
  int ScheduleID(int APlayer) const { return Slots.Slot(APlayer).PlayerScheduleID; }
  void Seek(int APlayer, double ASeconds)
  {
    Slots.PlayerCtx(APlayer)->SeekToFrame(static_cast<std::uint32_t>(std::lround(ASeconds * WAV_RATE)));
  }
  // The player reaches its stop point; the next tick hands over.
  void ReachStop(int APlayer)
  {
    Seek(APlayer, Slots.Slot(APlayer).PlayerStopAtSec);
    Slots.PlaybackTimerTick(false);
  }
  // The player reaches the end of its file (as the mixer would leave it).
  void PlayToEnd(int APlayer)
  {
    TPlayerContext *ctx = Slots.PlayerCtx(APlayer);
    ctx->SeekToFrame(ctx->FramesTotal());
    std::vector<std::int32_t> mix(2, 0);
    ctx->MixInto(mix, 2, 1);
    Slots.PlaybackTimerTick(false);
  }
  void Sync() { Live.SyncLivePlayers(Now()); }
  int LogCountStartingWith(const QString &APrefix) const
  {
    int count = 0;
    for (const QString &message : Log.Messages())
      count += message.startsWith(APrefix) ? 1 : 0;
    return count;
  }

  TAudioTestLog Log;
  TFixedClock Clock{At("2024-03-04 10:00:00")};
  TScopedClock ClockScope{&Clock};
  TTestPrompter Prompter;
  TFakeSoundLibrary Lib;
  TScopedSoundLibrary LibScope{&Lib};
  TConsolePlayout Playout;
  TTestOutput Output;
  QMap<int, TCartMetaDef> Carts;
  TSwitchableRunner Sounds; // reads the carts' sound in place unless held
  TPlayerSlots Slots{Playout,
                     [this](int ACartID, TCartMetaDef &AInfo) {
                       if (!Carts.contains(ACartID))
                         return false;
                       AInfo = Carts.value(ACartID);
                       return true;
                     },
                     &Sounds};
  TLiveScheduleArray Rows;
  int Reads = 0;
  std::function<void()> DuringRead;
  QList<QPair<int, TDateTime>> Reflows;
  QList<TRowOnAir> ReflowedAsItPlays; // beside Reflows
  bool RefuseReflows = false;
  QList<QPair<int, TDateTime>> Refills;
  std::function<void()> DuringRefill; // what the fill from the clock does to the rows
  int NewsBedCart = 0;
  TSwitchableRunner Database;
  TLiveMode Live{Slots,
                 [this] { return NewsBedCart; },
                 [this](const TDateTime &) {
                   ++Reads;
                   if (DuringRead)
                     DuringRead();
                   return Rows;
                 },
                 [this](const TRowOnAir &AOnAir) {
                   if (RefuseReflows)
                     throw std::runtime_error("the server does not answer");
                   Reflows.append({AOnAir.ItemID, AOnAir.StartTime});
                   ReflowedAsItPlays.append(AOnAir);
                 },
                 &Database};
  int StatusChanges = 0;
  QList<TRowAired> Aired; // what the as-run record was given
  bool RefuseAired = false;
  TOnAirMark StoredMark; // the row on air as the database keeps it
  int MarkWrites = 0;
};

// The as-run record of a row as "id start length".
QString AiredText(const TRowAired &AAired)
{
  return QStringLiteral("%1 %2 %3").arg(AAired.ItemID).arg(DateTimeToISO(AAired.StartTime)).arg(AAired.DurationSec);
}

QStringList AiredTexts(const QList<TRowAired> &AAired)
{
  QStringList texts;
  for (const TRowAired &aired : AAired)
    texts << AiredText(aired);
  return texts;
}

} // namespace

TEST(LiveModeTexts, DisplayTextLengthAndButtonLook)
{
  EXPECT_EQ(FormatLiveDisplayText(" Artist ", " Title ", 12), QStringLiteral("Artist - Title"));
  EXPECT_EQ(FormatLiveDisplayText("", "Title", 12), QStringLiteral("Title"));
  EXPECT_EQ(FormatLiveDisplayText("Artist", "  ", 12), QStringLiteral("Artist"));
  EXPECT_EQ(FormatLiveDisplayText("", "", 12), QStringLiteral("Cart 12"));

  TLiveScheduleItem song;
  song.ItemType = QStringLiteral("Song");
  song.DurationSec = 180;
  song.IntroStartSec = 4.2; // the cue is counted whole, rounded up
  EXPECT_EQ(LiveDurationSec(song), 175);
  song.DurationSec = 3;
  EXPECT_EQ(LiveDurationSec(song), 0);
  // Every type plays from its start offset: a jingle from its trim-in.
  TLiveScheduleItem jingle = song;
  jingle.ItemType = QStringLiteral("jingle");
  jingle.DurationSec = 30;
  EXPECT_EQ(LiveDurationSec(jingle), 25);
  jingle.IntroStartSec = 0;
  EXPECT_EQ(LiveDurationSec(jingle), 30);
  TLiveScheduleItem empty;
  EXPECT_EQ(ScheduleItemSummary(empty), QStringLiteral("(none)"));

  const TLiveButtonLook darkOn = LiveButtonLook(true, dsOriginalDark);
  EXPECT_EQ(darkOn.Color, 0x008000u);
  EXPECT_EQ(darkOn.Caption, QStringLiteral("Live"));
  const TLiveButtonLook lightOff = LiveButtonLook(false, dsFlashbackLight);
  EXPECT_EQ(lightOff.Color, 0x202020u);
  EXPECT_EQ(lightOff.Outline, 0xFF1F93u);
  EXPECT_EQ(lightOff.Caption, QStringLiteral("Go Live"));
  EXPECT_TRUE(LiveLogoFileName().endsWith(QStringLiteral("/TarvoLiveLogo.png")));
}

// Mixed as on air, with the timer ticking every 2048 frames of output and the clock following
// the output, every hand-over is seamless: the incoming row's first frame follows the outgoing
// row's last one, whether the outgoing row is cut at a marker, ends with its file, is ended by
// the clock (its output fell behind), hands over to news over its bed, or the tick that sees
// its end comes late, or the next row's sound is read again just before its time (an edit)
// and arrives after the hand-over: then the outgoing row plays on until it starts.
TEST_F(LiveModeTest, EveryHandOverIsSeamlessOnTheOutputsFrames)
{
  constexpr double OUT_RATE = TConsolePlayout::ON_AIR_SAMPLE_RATE;
  struct TCase {
    const char *Name;
    const char *NextType;
    bool FirstEndsWithItsFile;
    double ClockPace;   // clock seconds per second of output
    bool NoTickNearTheEnd;
    int NextSlot;       // the slot the next row plays in
    bool NextReadAgain = false;
  };
  const TCase cases[] = {
      {"a song cut at its Extro Start", "song", false, 1.0, false, 2},
      {"a song to the end of its file", "song", true, 1.0, false, 2},
      {"ended by the clock, its output behind", "song", false, 1.03, false, 2},
      {"news over its bed", "news", false, 1.0, false, 3},
      {"the tick that sees the end comes late", "song", false, 1.0, true, 2},
      {"the next row's sound read again at its time", "song", false, 1.0, false, 2, true},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    NextCase();
    Output.FirstHeard.fill(-1);
    Output.LastHeard.fill(-1);
    const auto base = static_cast<std::int64_t>(Output.Frame);
    TLiveScheduleItem &first = AddRow(1, "2024-03-04 10:00:00", "song", 5);
    if (c.FirstEndsWithItsFile) {
      TCartMetaDef &cart = AddCart(first.CartID, "song", 5);
      cart.EndMode = QStringLiteral("play_full");
    }
    const TLiveScheduleItem next = AddRow(2, "2024-03-04 10:00:05", QString::fromLatin1(c.NextType), 5);
    AddRow(3, "2024-03-04 10:00:10", "song", 5);
    const TDateTime start = At("2024-03-04 10:00:00");
    Clock.Set(start);
    Live.btnLiveClick();
    ASSERT_TRUE(Playing(1));
    bool readAgain = false;
    for (std::int64_t frame = 0; frame < 8 * OUT_RATE; frame += TTestOutput::BLOCK) {
      const double sec = frame / OUT_RATE;
      if (frame % 2048 == 0 && !(c.NoTickNearTheEnd && sec > 4.6 && sec < 5.1)) {
        Clock.Set(start.AddMSecs(std::llround(sec * c.ClockPace * 1000)));
        Slots.PlaybackTimerTick(false);
      }
      if (c.NextReadAgain && !readAgain && sec > 4.0) {
        readAgain = true;
        Sounds.Hold = true;
        Slots.LoadCartIntoPlayer(c.NextSlot, {.CartNo = next.CartID, .ScheduleID = next.ID, .ItemType = next.ItemType,
                                              .StartTime = next.StartTime, .Unattended = true});
      }
      if (Sounds.Hold && sec > 5.2) {
        Sounds.Hold = false;
        Sounds.Held.RunAll(); // the sound arrives, 0.2 s after its time
      }
      Output.Mix(Playout, TTestOutput::BLOCK);
    }
    if (c.NextReadAgain) {
      ASSERT_TRUE(readAgain);
      EXPECT_GT(Output.LastHeard[0] - base, 5.1 * OUT_RATE) << "the outgoing row plays on while it is read";
    }
    const std::int64_t lastOfFirst = Output.LastHeard[0] - base;
    const std::int64_t firstOfNext = Output.FirstHeard[static_cast<std::size_t>(c.NextSlot - 1)] - base;
    ASSERT_GT(lastOfFirst, 0);
    EXPECT_EQ(firstOfNext, lastOfFirst + 1) << "silence or overlap of " << firstOfNext - lastOfFirst - 1 << " frames";
    if (c.ClockPace > 1) {
      EXPECT_LT(lastOfFirst, 4.9 * OUT_RATE) << "the clock ends it";
    } else if (!c.NoTickNearTheEnd && !c.NextReadAgain) {
      EXPECT_NEAR(static_cast<double>(lastOfFirst + 1), 5 * OUT_RATE, 1.0) << "on its stop point";
    }
    if (std::string(c.NextType) == "news") {
      EXPECT_EQ(Output.FirstHeard[3] - base, firstOfNext) << "the bed comes in with the news";
    }
  }
}

// The machine stalls and holds the output back while the clock goes on: the clock ends the row
// at its time all the same, and the log (a warning) and the console's status line say by how
// much the output fell behind and which row was cut where. The row is stored as it aired.
TEST_F(LiveModeTest, ARowTheClockCutsBecauseItsOutputFellBehindIsReportedAndStoredAsItAired)
{
  constexpr double OUT_RATE = TConsolePlayout::ON_AIR_SAMPLE_RATE;
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  // 153 s of it are heard by the time the clock reaches the end of its time.
  Output.Mix(Playout, static_cast<std::int64_t>(153 * OUT_RATE));
  Clock.Set(At("2024-03-04 10:02:59").AddMSecs(950));
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(2)) << "the clock is kept";

  const QStringList behind = Log.Messages().filter(QStringLiteral("behind the clock"));
  ASSERT_EQ(behind.size(), 1) << qPrintable(Log.Messages().join('\n'));
  EXPECT_TRUE(behind.first().startsWith(QStringLiteral("The output fell 26.9")) &&
              behind.first().contains(QStringLiteral("schedule_id=1 \"Artist 101 - Title 101\" cut at 153.1 of "
                                                     "180.0 s")))
      << qPrintable(behind.first());
  EXPECT_TRUE(Log.LineOf(behind.first()).contains(QStringLiteral(" WARN "))) << qPrintable(Log.LineOf(behind.first()));
  EXPECT_EQ(StatusChanges, 1);
  EXPECT_TRUE(Live.StatusLine().startsWith(QStringLiteral("10:02:59  Output fell 26.9 s behind the clock: "
                                                          "\"Artist 101 - Title 101\" cut at 153.1 of 180.0 s")))
      << qPrintable(Live.StatusLine());
  EXPECT_EQ(AiredTexts(Aired), QStringList{"1 2024-03-04 10:00:00 153"});
}

// Every row is stored as it aired (its start and its length in whole seconds, halves to even),
// however it ends; a row joined under way aired from the second it was joined.
TEST_F(LiveModeTest, EveryRowIsStoredAsItAiredHoweverItEnds)
{
  enum TEnd { eOwn, eStop, eDrop };
  struct TCase {
    const char *Name;
    const char *JoinAt; // when live mode is switched on
    int JoinMs;         // and milliseconds
    double EndsAt;      // position of the row's sound
    TEnd End;
    const char *Stored;
  };
  const TCase cases[] = {
      {"its own end", "10:00:00", 0, 180, eOwn, "1 2024-03-04 10:00:00 180"},
      {"joined 150 s in, its own end", "10:02:30", 0, 180, eOwn, "1 2024-03-04 10:02:30 30"},
      // From the second nearest to its join, for what it played from there.
      {"joined 149.6 s in, its own end", "10:02:29", 600, 180, eOwn, "1 2024-03-04 10:02:30 30"},
      {"stopped by hand", "10:00:00", 0, 119.96, eStop, "1 2024-03-04 10:00:00 120"},
      {"stopped by hand soon after its start", "10:00:00", 0, 5.35, eStop, "1 2024-03-04 10:00:00 5"},
      {"stopped by hand on a half second", "10:00:00", 0, 2.5, eStop, "1 2024-03-04 10:00:00 2"},
      {"stopped by hand on another half second", "10:00:00", 0, 3.5, eStop, "1 2024-03-04 10:00:00 4"},
      {"a cart dropped onto its slot", "10:00:00", 0, 42, eDrop, "1 2024-03-04 10:00:00 42"},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    NextCase();
    AddRow(1, "2024-03-04 10:00:00", "song", 180);
    AddRow(2, "2024-03-04 10:03:00", "song", 180);
    Clock.Set(At((QStringLiteral("2024-03-04 ") + QLatin1String(c.JoinAt)).toLatin1().constData()).AddMSecs(c.JoinMs));
    Live.btnLiveClick();
    ASSERT_TRUE(Playing(1));
    Seek(1, c.EndsAt);
    if (c.End == eOwn)
      Slots.PlaybackTimerTick(false);
    else if (c.End == eStop)
      Slots.PlayerStopClick(1);
    else
      Slots.PlayerDropCart(1, NewsBedCart);
    EXPECT_EQ(AiredTexts(Aired), QStringList{QString::fromLatin1(c.Stored)});
  }

  // What the database does not take is written once it answers again.
  NextCase();
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Clock.Set(At("2024-03-04 10:00:00"));
  Live.btnLiveClick();
  RefuseAired = true;
  Seek(1, 60);
  Slots.PlayerStopClick(1);
  EXPECT_TRUE(Aired.isEmpty());
  RefuseAired = false;
  Sync();
  EXPECT_EQ(AiredTexts(Aired), QStringList{"1 2024-03-04 10:00:00 60"});
}

TEST_F(LiveModeTest, SwitchingOnJoinsTheCurrentRowOnlySongsAndNewsJoinWhereTheClockSays)
{
  struct Case {
    const char *type;
    int slot;
    double position; // seconds into the file
    bool retimed;
  };
  // At 10:02:30.250 a row of 10:00:00 is 150.25 s under way; the song's cue is 5 s. A joined
  // row starts there to the frame, and so plays to its stop point.
  const Case cases[] = {
      {"song", 1, 155.25, false},
      {"jingle", 1, 0, true},
      {"news", 3, 150.25, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Rows.clear();
    Reflows.clear();
    for (int p = 1; p <= 4; ++p)
      Slots.ResetPlayerSlot(p);
    Clock.Set(At("2024-03-04 10:02:30").AddMSecs(250));
    TLiveScheduleItem &current = AddRow(11, "2024-03-04 10:00:00", c.type, 180);
    if (QLatin1String(c.type) == QLatin1String("song")) {
      Carts[current.CartID].IntroStartSec = 5;
      current.IntroStartSec = 5;
    }
    AddRow(12, "2024-03-04 10:03:00", "song", 180);

    Live.btnLiveClick();
    ASSERT_TRUE(Live.LiveModeOn());
    EXPECT_FALSE(Live.LiveInitialSyncPending());
    EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 11);
    EXPECT_TRUE(Playing(c.slot));
    EXPECT_EQ(ScheduleID(c.slot), 11);
    EXPECT_NEAR(Position(c.slot), c.position, 0.001);
    EXPECT_EQ(Reflows.size(), c.retimed ? 1 : 0);
    if (c.retimed && !Reflows.isEmpty()) {
      EXPECT_EQ(Reflows.first(), qMakePair(11, At("2024-03-04 10:02:30").AddMSecs(250)));
    }
    if (!c.retimed) {
      EXPECT_NEAR(Slots.Slot(c.slot).PlayerEndEarlySec, 0, 0.002);
    }
    // The next row waits in a music slot, loaded, not started (after news in the first one).
    const int ready = c.slot == 1 ? 2 : 1;
    EXPECT_EQ(ScheduleID(ready), 12);
    EXPECT_FALSE(Playing(ready));
    EXPECT_EQ(Live.NowTitle(), QStringLiteral("Artist 11 - Row 11"));
    EXPECT_EQ(Live.NowTime(), QStringLiteral("10:00:00"));
    EXPECT_EQ(Live.NextTitle(), QStringLiteral("Artist 12 - Row 12"));
    EXPECT_EQ(Live.NextTime(), QStringLiteral("10:03:00"));

    Live.btnLiveClick();
    ASSERT_FALSE(Live.LiveModeOn());
  }
  EXPECT_GE(Log.Count(QStringLiteral("Live mode set to True.")), 3);
  EXPECT_GE(Log.Count(QStringLiteral("Live mode stopped by user.")), 3);
  EXPECT_TRUE(Prompter.Messages.isEmpty());
}

// The console dies on air (no goodbye: its slots still hold the row) and a console started
// again on the same database goes live 20.5 s later: the row resumes where the log has it, and
// the as-run record keeps its first airing, from then to its end.
TEST_F(LiveModeTest, ARowResumedAfterARestartKeepsItsFirstAiringAndTheLogSaysHowLongTheAirWasDown)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Clock.Set(At("2024-03-04 10:00:00"));
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  // The mark's moment heard is written again every 2 s, not with every read (twice a second).
  MarkWrites = 0;
  for (int halfSecond = 0; halfSecond <= 20; ++halfSecond) {
    Clock.Set(At("2024-03-04 10:01:00").AddMSecs(halfSecond * 500));
    Sync();
  }
  EXPECT_EQ(StoredMark.ItemID, 1);
  EXPECT_EQ(MarkWrites, 6); // at 10:01:00, :02, :04, :06, :08 and :10

  TConsolePlayout playout;
  TPlayerSlots slots{playout,
                     [this](int ACartID, TCartMetaDef &AInfo) {
                       AInfo = Carts.value(ACartID);
                       return Carts.contains(ACartID);
                     },
                     &Sounds};
  TLiveMode restarted{slots, [] { return 0; }, [this](const TDateTime &) { return Rows; },
                      [](const TRowOnAir &) {}};
  slots.SetLive(&restarted);
  restarted.SetRefill([](const TRowOnAir &) {});
  restarted.SetAiredWriter([this](const TRowAired &AAired) { Aired.append(AAired); });
  restarted.SetOnAirMarks([this](const TOnAirMark &AMark) { StoredMark = AMark; }, [this] { return StoredMark; });
  Clock.Set(At("2024-03-04 10:01:30").AddMSecs(500));
  restarted.btnLiveClick();
  ASSERT_TRUE(slots.Slot(1).PlayerIsPlaying);
  EXPECT_NEAR(slots.PlayerCtx(1)->GetCurrentSeconds(), 90.5, 0.001);
  EXPECT_EQ(Log.Count(QStringLiteral("Row schedule_id=1 resumed after a restart: on air from 2024-03-04 10:00:00, "
                                     "the air down for 20.5 s (last heard 10:01:10.000, back 10:01:30.500).")),
            1)
      << Log.Messages().join(QLatin1Char('\n')).toStdString();
  slots.PlayerCtx(1)->SeekToFrame(180 * WAV_RATE);
  slots.PlaybackTimerTick(false);
  EXPECT_EQ(AiredTexts(Aired), QStringList{"1 2024-03-04 10:00:00 180"});
  restarted.btnLiveClick();

  // A console going live on a row that no other session had on air joins it as before.
  for (int p = 1; p <= 4; ++p)
    slots.ResetPlayerSlot(p);
  Aired.clear();
  StoredMark = TOnAirMark();
  TLiveMode fresh{slots, [] { return 0; }, [this](const TDateTime &) { return Rows; }, [](const TRowOnAir &) {}};
  slots.SetLive(&fresh);
  fresh.SetAiredWriter([this](const TRowAired &AAired) { Aired.append(AAired); });
  fresh.SetOnAirMarks([this](const TOnAirMark &AMark) { StoredMark = AMark; }, [this] { return StoredMark; });
  Clock.Set(At("2024-03-04 10:01:30").AddMSecs(500));
  fresh.btnLiveClick();
  ASSERT_TRUE(slots.Slot(1).PlayerIsPlaying);
  slots.PlayerCtx(1)->SeekToFrame(180 * WAV_RATE);
  slots.PlaybackTimerTick(false);
  EXPECT_EQ(AiredTexts(Aired), QStringList{"1 2024-03-04 10:01:30 90"});
  fresh.btnLiveClick();
  slots.SetLive(nullptr);
}

TEST_F(LiveModeTest, APlayingRowStaysOnAirAndTheNextMusicRowIsHeldReady)
{
  // W (10:00, 3 min) still plays at 10:04; X (10:03) has come by the clock, Y (10:06) lies ahead.
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  AddRow(3, "2024-03-04 10:06:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_EQ(ScheduleID(1), 1);
  ASSERT_TRUE(Playing(1));

  Clock.Set(At("2024-03-04 10:04:00"));
  Sync();
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 1);
  EXPECT_EQ(Live.NowTitle(), QStringLiteral("Artist 1 - Row 1"));
  EXPECT_EQ(Live.NextTitle(), QStringLiteral("Artist 3 - Row 3"));
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(2), 2); // X, the first row after W, is the one ready
  EXPECT_FALSE(Playing(2));

  // W ends: X starts at once and re-times its hour from now; Y is prepared on the freed slot.
  Reflows.clear();
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:04:00")}}));
  EXPECT_EQ(Slots.Slot(2).PlayerScheduleStartTime, At("2024-03-04 10:04:00"));
  EXPECT_EQ(ScheduleID(1), 3);
  EXPECT_FALSE(Playing(1));
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
  EXPECT_EQ(Log.Count(QStringLiteral("Starting loaded next player 2 after player 1 finished. next_cart=102 "
                                     "next_schedule_id=2")),
            1);
}

TEST_F(LiveModeTest, ARowHeldReadyTakesTheRateOfAReTimingAndEveryStartIsReTimedAsItPlays)
{
  // Row 2 is held ready in slot 2 at its own speed when an edit stretches it by 3 % (the rows
  // read then say so): the slot takes the new rate and stop point without reading its sound
  // again, and its start re-times the hour with the row as it plays.
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  AddRow(3, "2024-03-04 10:06:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  ASSERT_EQ(ScheduleID(2), 2);
  ASSERT_DOUBLE_EQ(Slots.PlayerCtx(2)->PlaybackRate(), 1.0);
  const std::uint64_t loads = Slots.Slot(2).LoadGeneration;
  const double stretched = 180.0 / 185.0;
  Rows[1].PlaybackRate = stretched;
  Rows[1].DurationSec = 185; // the stop point on the row's time scale
  Clock.Set(At("2024-03-04 10:01:00"));
  Sync();
  EXPECT_DOUBLE_EQ(Slots.PlayerCtx(2)->PlaybackRate(), stretched);
  EXPECT_EQ(Slots.Slot(2).PlayerStopAtSec, 185);
  EXPECT_EQ(Slots.Slot(2).PlayerTargetDurationSec, 185);
  EXPECT_EQ(Slots.Slot(2).LoadGeneration, loads) << "its sound was read again";

  // Row 1 ends: row 2 starts, and the re-timing stores it as it plays.
  Clock.Set(At("2024-03-04 10:03:00"));
  ReflowedAsItPlays.clear();
  ReachStop(1);
  ASSERT_TRUE(Playing(2));
  ASSERT_EQ(ReflowedAsItPlays.size(), 1);
  EXPECT_EQ(ReflowedAsItPlays.first().ItemID, 2);
  EXPECT_DOUBLE_EQ(ReflowedAsItPlays.first().PlaybackRate, stretched);
  EXPECT_EQ(ReflowedAsItPlays.first().DurationSec, 185);

  // Row 3, held ready, is shrunk by a re-timing whose rows have not been read when row 2 ends:
  // it starts at the speed it was loaded with, and the re-timing of its start says so.
  Sync();
  ASSERT_EQ(ScheduleID(1), 3);
  Rows[2].PlaybackRate = 180.0 / 175.0;
  Rows[2].DurationSec = 175;
  Database.Hold = true;
  Clock.Set(At("2024-03-04 10:06:05"));
  Sync(); // the read waits
  ReflowedAsItPlays.clear();
  ReachStop(2);
  ASSERT_TRUE(Playing(1));
  Database.Hold = false;
  Database.Held.RunAll();
  ASSERT_FALSE(ReflowedAsItPlays.isEmpty());
  EXPECT_EQ(ReflowedAsItPlays.first().ItemID, 3);
  EXPECT_DOUBLE_EQ(ReflowedAsItPlays.first().PlaybackRate, 1.0);
  EXPECT_EQ(ReflowedAsItPlays.first().DurationSec, 180);
  EXPECT_DOUBLE_EQ(Slots.PlayerCtx(1)->PlaybackRate(), 1.0) << "a row on air keeps its speed";
}

TEST_F(LiveModeTest, AStoppedRowStaysStoppedAndTheLogGoesOnAtTheNextRowsTime)
{
  TLiveScheduleItem &w = AddRow(1, "2024-03-04 10:00:00", "song", 180);
  Carts[w.CartID].IntroStartSec = 5;
  w.IntroStartSec = 5;
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));

  // The presenter stops the row on air: the clock does not start it again.
  Clock.Set(At("2024-03-04 10:01:00"));
  Seek(1, 60);
  Slots.PlayerStopClick(1);
  Reflows.clear();
  Sync();
  EXPECT_FALSE(Playing(1));
  EXPECT_NEAR(Position(1), 60, 0.01);
  EXPECT_FALSE(Playing(2));
  EXPECT_TRUE(Reflows.isEmpty());

  // At its time the row held ready starts, and re-times its hour.
  Clock.Set(At("2024-03-04 10:03:00"));
  Sync();
  EXPECT_TRUE(Playing(2));
  EXPECT_FALSE(Playing(1));
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:03:00")}}));

  // That row ends with no row after it: the stopped row, still in its slot, is not what the
  // hand-over starts.
  ASSERT_EQ(ScheduleID(1), 1);
  Reflows.clear();
  ReachStop(2);
  EXPECT_FALSE(Playing(1));
  EXPECT_FALSE(Playing(2));
  EXPECT_TRUE(Reflows.isEmpty());
}

TEST_F(LiveModeTest, AfterAStopTheConsoleSaysTheLogIsHeldUntilWhenAndTheNextRowStartsAtOnceOnRequest)
{
  for (const char *type : {"song", "news"}) {
    SCOPED_TRACE(type);
    NextCase();
    AddRow(1, "2024-03-04 10:00:00", "song", 180);
    AddRow(2, "2024-03-04 10:03:00", type, 180);
    Clock.Set(At("2024-03-04 10:00:00"));
    Live.btnLiveClick();
    ASSERT_TRUE(Playing(1));
    EXPECT_EQ(Live.HeldRowID(), 0);
    EXPECT_TRUE(Live.HeldLine().isEmpty());

    Clock.Set(At("2024-03-04 10:00:19"));
    Slots.PlayerStopClick(1);
    const int changes = StatusChanges;
    Sync();
    EXPECT_EQ(Live.HeldRowID(), 2);
    EXPECT_EQ(Live.HeldLine(), QStringLiteral("Log held until 10:03:00 for Artist 2 - Row 2"));
    EXPECT_EQ(StatusChanges, changes + 1);
    Sync();
    EXPECT_EQ(StatusChanges, changes + 1);

    // The presenter starts it now: it is the row on air from now, and the hour follows it.
    Clock.Set(At("2024-03-04 10:00:30"));
    Reflows.clear();
    Live.StartHeldRow();
    const int slot = QLatin1String(type) == QLatin1String("news") ? 3 : 2;
    EXPECT_TRUE(Playing(slot));
    EXPECT_EQ(ScheduleID(slot), 2);
    EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
    EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:00:30")}}));
    EXPECT_EQ(Slots.Slot(4).PlayerIsPlaying, slot == 3);
    EXPECT_EQ(Live.HeldRowID(), 0);
    EXPECT_TRUE(Live.HeldLine().isEmpty());
    EXPECT_FALSE(Playing(1));
    Live.StartHeldRow(); // nothing is held any more
    EXPECT_EQ(Reflows.size(), 1);
  }
}

TEST_F(LiveModeTest, ARowStartedByHandAheadOfItsTimeRetimesTheHour)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  AddRow(3, "2024-03-04 10:06:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  ASSERT_EQ(ScheduleID(2), 2);

  // The presenter stops the song on air and, ten seconds later, starts the row held ready:
  // it starts now, so the day log must say so and move the rest of the hour up; left at its
  // old time it would sort after the row that follows it.
  Clock.Set(At("2024-03-04 10:01:00"));
  Slots.PlayerStopClick(1);
  Clock.Set(At("2024-03-04 10:01:10"));
  Reflows.clear();
  Slots.PlayerPlayClick(2);
  ASSERT_TRUE(Playing(2));
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:01:10")}}));
  Sync();
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);

  // Outside live mode Play starts no re-timing.
  Live.btnLiveClick();
  Slots.PlayerStopClick(2);
  Reflows.clear();
  Slots.PlayerPlayClick(2);
  EXPECT_TRUE(Reflows.isEmpty());
}

TEST_F(LiveModeTest, ARetimingTheDatabaseMissedIsMadeOnceItAnswersAgain)
{
  const auto serverDown = [this](bool ADown) {
    RefuseReflows = ADown;
    DuringRead = ADown ? std::function<void()>([] { throw std::runtime_error("the server does not answer"); })
                       : std::function<void()>();
  };
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  AddRow(3, "2024-03-04 10:06:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));

  // The second row starts 10 s early while the server does not answer.
  serverDown(true);
  Clock.Set(At("2024-03-04 10:02:50"));
  ReachStop(1);
  ASSERT_TRUE(Playing(2));
  Sync();
  EXPECT_TRUE(Reflows.isEmpty());
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Could not reflow live schedule from player 2 schedule_id=2")), 1);

  // The first read that succeeds brings the hour as stored; the missed re-timing is made
  // then, once, and the row keeps its real start meanwhile.
  serverDown(false);
  Sync();
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:02:50")}}));
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
  EXPECT_TRUE(Playing(2));
  Sync();
  EXPECT_EQ(Reflows.size(), 1);

  // A missed re-timing that fails again once the server answers is not tried for ever.
  serverDown(true);
  Clock.Set(At("2024-03-04 10:05:50"));
  ReachStop(2);
  ASSERT_TRUE(Playing(1));
  DuringRead = {};
  Reflows.clear();
  Sync();
  Sync();
  EXPECT_TRUE(Reflows.isEmpty());
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Could not reflow live schedule from player 1 schedule_id=3")), 2);
}

TEST_F(LiveModeTest, AnAnchoredRowWaitsForItsTimeAndTheTimeBeforeItIsFilledFromTheClockFirst)
{
  // Rows were taken out of the hour: the song on air ends at 09:58, two minutes before the
  // row anchored at 10:00 (news over its bed, or a song held in a music slot).
  struct TCase {
    const char *Type;
    bool FillWorks;
    bool FailsFirst; // the database does not answer the first time
  };
  const TCase cases[] = {
      {"news", true, false}, {"news", false, false}, {"song", true, false}, {"song", false, false}, {"news", true, true}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Type << (c.FillWorks ? ", filled" : ", not filled")
                                    << (c.FailsFirst ? " after a failure" : ""));
    NextCase();
    AddRow(1, "2024-03-04 09:56:00", "song", 120);
    AddRow(2, "2024-03-04 10:00:00", c.Type, 120).TargetTimeSec = 0;
    AddRow(3, "2024-03-04 10:02:00", "song", 180);
    bool failed = false;
    DuringRefill = [&] {
      if (c.FailsFirst && !std::exchange(failed, true))
        throw std::runtime_error("the server does not answer");
      if (c.FillWorks)
        AddRow(4, "2024-03-04 09:58:00", "song", 120); // a song of the clock, stored in order
      std::stable_sort(Rows.begin(), Rows.end(), [](const TLiveScheduleItem &A, const TLiveScheduleItem &B) {
        return A.StartTime < B.StartTime;
      });
    };
    Clock.Set(At("2024-03-04 09:56:00"));
    Live.btnLiveClick();
    ASSERT_TRUE(Playing(1));

    // Thirty seconds before the song ends, the open time is filled, once.
    Clock.Set(At("2024-03-04 09:57:29"));
    Sync();
    EXPECT_TRUE(Refills.isEmpty());
    // (A fill the database did not take is asked again once a read succeeds.)
    Clock.Set(At("2024-03-04 09:57:30"));
    Sync();
    Sync();
    Sync();
    EXPECT_EQ(Refills.size(), c.FailsFirst ? 2 : 1);
    EXPECT_EQ(Refills.last(), qMakePair(1, At("2024-03-04 09:56:00")));

    Clock.Set(At("2024-03-04 09:58:00"));
    ReachStop(1);
    if (c.FillWorks) {
      // The song filled in follows at once; the anchored row follows it at its time.
      EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 4);
      EXPECT_EQ(PlayingSlotOf(2), 0);
      EXPECT_EQ(Live.HeldRowID(), 0);
      const int fill = ScheduleID(1) == 4 ? 1 : 2;
      ASSERT_TRUE(Playing(fill));
      Clock.Set(At("2024-03-04 10:00:00"));
      ReachStop(fill);
    } else {
      // Nothing filled it: the anchored row is not started ahead of its time, and the console
      // says so.
      EXPECT_FALSE(Playing(1) || Playing(2) || Playing(3));
      EXPECT_EQ(Live.HeldRowID(), 2);
      EXPECT_EQ(Live.HeldLine(), QStringLiteral("Log held until 10:00:00 for Artist 2 - Row 2"));
      Clock.Set(At("2024-03-04 10:00:00").AddMSecs(-50));
      Sync();
      EXPECT_EQ(PlayingSlotOf(2), 0);
      Clock.Set(At("2024-03-04 10:00:00"));
      Sync();
    }
    EXPECT_EQ(PlayingSlotOf(2), QLatin1String(c.Type) == QLatin1String("news") ? 3 : ScheduleID(1) == 2 ? 1 : 2);
    EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
    EXPECT_EQ(Live.HeldRowID(), 0);
    EXPECT_EQ(Slots.Slot(4).PlayerIsPlaying, QLatin1String(c.Type) == QLatin1String("news"));
  }
}

TEST_F(LiveModeTest, ARowDueAtItsTimeNeverStartsBeforeItsSecondWhenTheSongBeforeItEndsEarly)
{
  // The song before a fixed break at 13:30 (music or news) ends 1.5 s short of it. The break
  // is stored on its second, or a second and a half ahead as a log may still hold it.
  struct TCase {
    const char *Type;
    const char *StoredAt;
  };
  const TCase cases[] = {{"song", "2024-03-04 13:30:00"},
                         {"news", "2024-03-04 13:30:00"},
                         {"song", "2024-03-04 13:29:58"},
                         {"news", "2024-03-04 13:29:58"}};
  for (const TCase &c : cases) {
    SCOPED_TRACE(testing::Message() << c.Type << " stored at " << c.StoredAt);
    NextCase();
    AddRow(1, "2024-03-04 13:27:00", "song", 178);
    AddRow(2, c.StoredAt, c.Type, 120).TargetTimeSec = 1800;
    AddRow(3, "2024-03-04 13:32:00", "song", 180);
    Clock.Set(At("2024-03-04 13:27:00"));
    Live.btnLiveClick();
    ASSERT_TRUE(Playing(1));
    Reflows.clear();

    Clock.Set(At("2024-03-04 13:29:58").AddMSecs(500));
    ReachStop(1);
    EXPECT_EQ(PlayingSlotOf(2), 0);
    EXPECT_EQ(Live.HeldRowID(), 2);
    EXPECT_EQ(Live.HeldLine(), QStringLiteral("Log held until 13:30:00 for Artist 2 - Row 2"));
    for (const int ms : {-1000, -50}) {
      Clock.Set(At("2024-03-04 13:30:00").AddMSecs(ms));
      Sync();
      Slots.PlaybackTimerTick(false);
      EXPECT_EQ(PlayingSlotOf(2), 0) << ms << " ms";
    }
    EXPECT_TRUE(Reflows.isEmpty());
    // On its second the tick starts it, and the log stores it there.
    Clock.Set(At("2024-03-04 13:30:00"));
    Slots.PlaybackTimerTick(false);
    EXPECT_GT(PlayingSlotOf(2), 0);
    EXPECT_EQ(Live.HeldRowID(), 0);
    ASSERT_FALSE(Reflows.isEmpty());
    EXPECT_EQ(Reflows.first(), qMakePair(2, At("2024-03-04 13:30:00")));
  }
}

TEST_F(LiveModeTest, ASongTheLogCutsForARowDueAtItsTimeFadesOutThenAndTheRowStartsOnTime)
{
  // A fill ended the hour with a 245 s song (its file plays whole: the log cuts it at the
  // news). With the news stored at 10:00 the song fades out into it: over 3 s, or over its
  // own fade-out. Stored late (nothing could be taken out before it) the news waits.
  struct TCase {
    const char *Name;
    const char *NewsAt;
    int SongSec;
    int OwnFadeSec; // 0: the song ends without a fade of its own
    int Stop;       // where the song stops, on-air seconds of its file
    int FadeFrom;
  };
  const TCase cases[] = {
      {"stored at its time", "2024-03-04 10:00:00", 245, 0, 120, 117},
      {"stored at its time, the song fades out over 8 s", "2024-03-04 10:00:00", 245, 8, 120, 112},
      {"stored late", "2024-03-04 10:02:05", 245, 0, 245, 0},
      {"the song ends within the news's tolerance", "2024-03-04 10:00:00", 122, 0, 122, 0},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name);
    NextCase();
    AddRow(1, "2024-03-04 09:56:00", "song", 120);
    AddRow(4, "2024-03-04 09:58:00", "song", c.SongSec);
    if (c.OwnFadeSec > 0) {
      TCartMetaDef &cart = Carts[104];
      cart.EndMode = QStringLiteral("fade");
      cart.OutroMarkerSec = c.SongSec - c.OwnFadeSec;
      cart.OutroEndSec = c.SongSec;
    }
    AddRow(2, c.NewsAt, "news", 120).TargetTimeSec = 0;
    AddRow(3, "2024-03-04 10:04:05", "song", 180);
    Clock.Set(At("2024-03-04 09:56:00"));
    Live.btnLiveClick();
    Clock.Set(At("2024-03-04 09:58:00"));
    ReachStop(1);
    const int song = PlayingSlotOf(4);
    ASSERT_GT(song, 0);
    Sync();
    EXPECT_EQ(Slots.Slot(song).PlayerStopAtSec, c.Stop);
    EXPECT_EQ(Slots.Slot(song).PlayerFadeStartSec, c.FadeFrom);
    if (c.FadeFrom > 0) {
      EXPECT_EQ(Slots.Slot(song).PlayerFadeEndSec, c.Stop);
      EXPECT_EQ(Slots.Slot(song).PlayerEndMode, QStringLiteral("fade"));
    }
    // At 10:00 the song has reached its stop: the news follows at once, or the song plays on.
    Clock.Set(At("2024-03-04 10:00:00"));
    Seek(song, 120);
    Slots.PlaybackTimerTick(false);
    EXPECT_EQ(PlayingSlotOf(2), c.Stop == 120 ? 3 : 0);
    EXPECT_EQ(PlayingSlotOf(4), c.Stop == 120 ? 0 : song);
  }
}

TEST_F(LiveModeTest, NewsBetweenTwoSongsFollowsTheFirstOverItsBedThenTheMusicResumes)
{
  GoLiveOnASongBeforeTheNews();
  ASSERT_TRUE(Playing(1));
  // While the song plays, the news waits in slot 3 with its bed in slot 4, and the song after
  // the news in slot 2, none of them started.
  EXPECT_EQ(ScheduleID(3), 2);
  EXPECT_EQ(Slots.Slot(4).PlayerCart, 9);
  EXPECT_EQ(ScheduleID(2), 3);
  EXPECT_FALSE(Playing(2) || Playing(3) || Playing(4));
  EXPECT_EQ(Live.NextTitle(), QStringLiteral("Artist 2 - Row 2"));

  // The song ends: the news takes over at once, over its looping bed; the music waits.
  Clock.Set(At("2024-03-04 10:00:00"));
  Reflows.clear();
  ReachStop(1);
  EXPECT_TRUE(Playing(3));
  EXPECT_TRUE(Playing(4));
  EXPECT_FALSE(Playing(2));
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:00:00")}}));
  EXPECT_EQ(Slots.Slot(4).PlayerItemType, QStringLiteral("news_bed"));
  EXPECT_TRUE(Slots.Slot(4).PlayerLoopEnabled);

  // The bed ends under the news and starts again.
  PlayToEnd(4);
  EXPECT_TRUE(Playing(4));
  EXPECT_NEAR(Position(4), 0, 0.01);

  // The news ends: news and bed slots are emptied, and the song held ready follows at once.
  Clock.Set(At("2024-03-04 10:02:00"));
  Reflows.clear();
  ReachStop(3);
  EXPECT_EQ(Slots.Slot(3).PlayerCart, 0);
  EXPECT_EQ(Slots.Slot(4).PlayerCart, 0);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 3);
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{3, At("2024-03-04 10:02:00")}}));
}

TEST_F(LiveModeTest, TheNewsBedLoopsInsideTheMixWithoutAHoleAndStopsWithTheNews)
{
  // The bed is heard from its trim-in (2 s) to its Extro End (10.5 s) of a 20 s file and is
  // silent outside them: a loop that left out a moment or ran past either marker is a hole.
  TCartMetaDef &bed = UseNewsBed();
  std::vector<std::int16_t> samples(20 * WAV_RATE, 0);
  std::fill(samples.begin() + 2 * WAV_RATE, samples.begin() + 21 * WAV_RATE / 2, 1000);
  bed.FilePath = WriteTempWav(samples, 1, WAV_RATE);
  bed.IntroStartSec = 2;
  bed.OutroEndSec = 10.5;
  bed.EndMode = QStringLiteral("smart_cut");
  GoLiveOnASongBeforeTheNews();
  Clock.Set(At("2024-03-04 10:00:00"));
  ReachStop(1);
  ASSERT_TRUE(Playing(3));
  ASSERT_TRUE(Playing(4));

  // Nine seconds of output from two seconds before the Extro End, with no tick in between.
  Seek(4, 8.5);
  std::vector<std::int32_t> mix(2 * 256);
  long silent = 0;
  for (int frame = 0; frame < 9 * 44100; frame += 256) {
    std::fill(mix.begin(), mix.end(), 0);
    Slots.PlayerCtx(4)->MixInto(mix, 2, 256);
    silent += std::count(mix.begin(), mix.end(), 0);
  }
  EXPECT_EQ(silent, 0);
  EXPECT_NEAR(Position(4), 9.0, 0.01) << "two seconds to the Extro End, seven from the trim-in";
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(4)) << "the tick leaves a looping bed alone";
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Player 4 reached")), 0);

  // The news ends, and the bed with it.
  Clock.Set(At("2024-03-04 10:02:00"));
  ReachStop(3);
  EXPECT_FALSE(Playing(4));
  EXPECT_EQ(Slots.Slot(4).PlayerCart, 0);
}

TEST_F(LiveModeTest, NewsStartedByHandOverTheEndOfTheSongPlaysAndTheMusicFollowsIt)
{
  GoLiveOnASongBeforeTheNews();
  ASSERT_TRUE(Playing(1));
  ASSERT_EQ(ScheduleID(3), 2);
  ASSERT_EQ(ScheduleID(2), 3);

  // The presenter starts the news held ready while the song fades out.
  Clock.Set(At("2024-03-04 09:59:58"));
  Slots.PlayerPlayClick(3);
  for (int sync = 0; sync < 3; ++sync)
    Sync();
  EXPECT_TRUE(Playing(3));
  EXPECT_EQ(ScheduleID(3), 2);
  Clock.Set(At("2024-03-04 10:00:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(3));
  EXPECT_FALSE(Playing(2)) << "the song after the news waits for the news";
  EXPECT_EQ(ScheduleID(2), 3);
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
  EXPECT_TRUE(Playing(4));

  Clock.Set(At("2024-03-04 10:02:00"));
  ReachStop(3);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(ScheduleID(2), 3);
}

TEST_F(LiveModeTest, ANewsBedThatCannotBeLoadedIsTriedOnceAndTheNewsPlaysWithoutIt)
{
  UseNewsBed().FilePath = NewTempFolder() + QStringLiteral("/missing-bed.wav");
  AddRow(1, "2024-03-04 09:59:00", "song", 60);
  AddRow(2, "2024-03-04 10:00:00", "news", 120);
  AddRow(3, "2024-03-04 10:02:00", "song", 180);
  Clock.Set(At("2024-03-04 09:59:30"));
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  for (int sync = 0; sync < 5; ++sync)
    Sync();
  Clock.Set(At("2024-03-04 10:00:00"));
  ReachStop(1);
  ASSERT_TRUE(Playing(3));
  for (int sync = 0; sync < 5; ++sync)
    Sync();
  EXPECT_TRUE(Playing(3));
  EXPECT_EQ(Slots.Slot(4).PlayerCart, 0);
  EXPECT_EQ(StatusChanges, 1);
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Failed to load cart 9 ")), 1);
  EXPECT_TRUE(Live.StatusLine().contains(QStringLiteral("missing-bed.wav"))) << qPrintable(Live.StatusLine());
}

TEST_F(LiveModeTest, NewsStoppedByThePresenterTakesItsBedWithIt)
{
  UseNewsBed();
  AddRow(1, "2024-03-04 10:00:00", "news", 120);
  AddRow(2, "2024-03-04 10:02:00", "song", 180);
  Clock.Set(At("2024-03-04 10:00:10"));
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(3));
  ASSERT_TRUE(Playing(4));

  Clock.Set(At("2024-03-04 10:00:30"));
  Slots.PlayerStopClick(3);
  Sync();
  EXPECT_FALSE(Playing(3));
  EXPECT_FALSE(Playing(4));
  EXPECT_FALSE(Playing(1) || Playing(2));
}

TEST_F(LiveModeTest, AVoiceTrackWithoutASeguePointStartsWithItsRowOnTheFreedSlot)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  TLiveScheduleItem &x = AddRow(2, "2024-03-04 10:03:00", "song", 180);
  x.VoiceTrackCartID = 7;
  AddCart(7, "song", 30);
  Live.btnLiveClick();
  ASSERT_EQ(Slots.Slot(2).PlayerAttachedVoiceTrackCart, 7);

  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(Slots.Slot(1).PlayerCart, 7);
  EXPECT_EQ(Slots.Slot(1).PlayerItemType, QStringLiteral("voice_track"));
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(Log.Count(QStringLiteral("Loading attached voice track cart 7 onto freed player 1.")), 1);
}

TEST_F(LiveModeTest, AVoiceTrackOverTheStartOfItsRowPlaysToItsEndAndItsEndStartsNothing)
{
  // After news, the voice track plays over its row from the news slot; after a song, from
  // the song's slot. Either way it plays to its end, and that end is not the row's: the news
  // held ready behind the row waits for the row.
  UseNewsBed();
  AddRow(1, "2024-03-04 10:00:00", "news", 60);
  TLiveScheduleItem &b = AddRow(2, "2024-03-04 10:01:00", "song", 120);
  b.VoiceTrackCartID = 7;
  AddCart(7, "song", 30);
  AddRow(3, "2024-03-04 10:03:00", "song", 120);
  TLiveScheduleItem &d = AddRow(4, "2024-03-04 10:05:00", "song", 120);
  d.VoiceTrackCartID = 8;
  AddCart(8, "song", 30);
  AddRow(5, "2024-03-04 10:07:00", "news", 60);
  AddRow(6, "2024-03-04 10:08:00", "song", 120);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(3));

  Clock.Set(At("2024-03-04 10:01:00"));
  ReachStop(3);
  ASSERT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 2);
  EXPECT_TRUE(Playing(3));
  EXPECT_EQ(Slots.Slot(3).PlayerCart, 7);
  Sync();
  EXPECT_TRUE(Playing(3));
  EXPECT_EQ(Slots.Slot(3).PlayerCart, 7);
  PlayToEnd(3);
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 2);

  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  ASSERT_TRUE(Playing(2));
  EXPECT_EQ(ScheduleID(2), 3);
  Clock.Set(At("2024-03-04 10:05:00"));
  ReachStop(2);
  ASSERT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 4);
  EXPECT_EQ(Slots.Slot(2).PlayerCart, 8);
  EXPECT_TRUE(Playing(2));
  Sync();
  ASSERT_EQ(ScheduleID(3), 5); // the news after the row, held ready
  Reflows.clear();
  PlayToEnd(2);
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 4);
  EXPECT_FALSE(Playing(3));
  EXPECT_FALSE(Playing(4));
  EXPECT_TRUE(Reflows.isEmpty());
  Clock.Set(At("2024-03-04 10:07:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(3));
  EXPECT_EQ(ScheduleID(3), 5);
}

TEST_F(LiveModeTest, AVoiceTrackEndingAfterThePresenterStoppedItsRowLeavesTheNextRowToItsTime)
{
  // A voice track over its row's start, in the freed song slot before news and in the news
  // slot after it; each time the presenter stops the row before its voice track ends.
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  TLiveScheduleItem &b = AddRow(2, "2024-03-04 10:03:00", "song", 120);
  b.VoiceTrackCartID = 7;
  AddCart(7, "song", 30);
  AddRow(3, "2024-03-04 10:05:00", "news", 60);
  TLiveScheduleItem &d = AddRow(4, "2024-03-04 10:06:00", "song", 120);
  d.VoiceTrackCartID = 8;
  AddCart(8, "song", 30);
  AddRow(5, "2024-03-04 10:08:00", "song", 120);
  Live.btnLiveClick();
  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  ASSERT_TRUE(Playing(2));
  ASSERT_EQ(Slots.Slot(1).PlayerCart, 7);
  Sync();
  ASSERT_EQ(ScheduleID(3), 3);

  Clock.Set(At("2024-03-04 10:03:20"));
  Slots.PlayerStopClick(2);
  Sync();
  Reflows.clear();
  PlayToEnd(1);
  EXPECT_FALSE(Playing(3));
  EXPECT_FALSE(Playing(2));
  EXPECT_TRUE(Reflows.isEmpty());

  Clock.Set(At("2024-03-04 10:05:00"));
  Sync();
  EXPECT_TRUE(Playing(3));
  EXPECT_EQ(ScheduleID(3), 3);

  Clock.Set(At("2024-03-04 10:06:00"));
  ReachStop(3);
  const int main = ScheduleID(1) == 4 ? 1 : 2;
  ASSERT_TRUE(Playing(main));
  ASSERT_EQ(Slots.Slot(3).PlayerCart, 8);
  Sync();
  ASSERT_EQ(ScheduleID(3 - main), 5);
  Clock.Set(At("2024-03-04 10:06:20"));
  Slots.PlayerStopClick(main);
  Sync();
  Reflows.clear();
  PlayToEnd(3);
  EXPECT_FALSE(Playing(1) || Playing(2));
  EXPECT_TRUE(Reflows.isEmpty());

  Clock.Set(At("2024-03-04 10:08:00"));
  Sync();
  EXPECT_TRUE(Playing(3 - main));
}

TEST_F(LiveModeTest, ASongEndingBeforeItsSeguedRowsPointLeavesTheVoiceTrackOnAirUntilThePoint)
{
  // The voice track comes in 10 s before the song's end and its row 20 s into the voice
  // track: 10 s of voice alone, as the presenter placed it. A voice track that ends before
  // its point (the presenter stopped it) hands over at once.
  struct TCase {
    const char *Name;
    bool VoiceTrackEndsFirst;
  };
  for (const TCase &c : {TCase{"to the point", false}, TCase{"voice track ends first", true}}) {
    SCOPED_TRACE(c.Name);
    NextCase();
    Clock.Set(At("2024-03-04 10:00:00"));
    GoLiveBeforeAVoiceTrackedSong();
    ASSERT_EQ(Slots.Slot(2).PlayerVoiceTrackStartSec, 170);

    Clock.Set(At("2024-03-04 10:02:50"));
    Seek(1, 170);
    Slots.PlaybackTimerTick(false);
    ASSERT_EQ(Slots.ActiveSegueScheduleID(), 2);
    const int vt = Slots.ActiveSegueVTPlayer();
    ASSERT_EQ(vt, 3);

    Reflows.clear();
    Clock.Set(At("2024-03-04 10:03:00"));
    ReachStop(1);
    Seek(vt, 10);
    Clock.Set(At("2024-03-04 10:03:05")); // the row's time by the log has come
    Sync();
    EXPECT_FALSE(Playing(2)) << "the row waits for its point in the voice track";
    EXPECT_TRUE(Playing(vt));
    EXPECT_TRUE(Reflows.isEmpty());

    if (c.VoiceTrackEndsFirst) {
      Slots.PlayerStopClick(vt);
      Slots.PlaybackTimerTick(false);
      Sync();
    } else {
      Clock.Set(At("2024-03-04 10:03:10"));
      Seek(vt, 20);
      Slots.PlaybackTimerTick(false);
      EXPECT_TRUE(Playing(vt)) << "the voice track plays on over its row";
      EXPECT_EQ(Slots.Slot(vt).PlayerCart, 7);
    }
    EXPECT_TRUE(Playing(2));
    EXPECT_EQ(ScheduleID(2), 2);
    ASSERT_EQ(Reflows.size(), 1);
    EXPECT_EQ(Reflows.first().first, 2);
    EXPECT_EQ(Reflows.first().second, Now());
  }
}

TEST_F(LiveModeTest, AVoiceTrackThePresenterStopsBeforeItsRowStartsStaysStopped)
{
  GoLiveBeforeAVoiceTrackedSong();
  Seek(1, 170);
  Slots.PlaybackTimerTick(false);
  const int vt = Slots.ActiveSegueVTPlayer();
  ASSERT_GT(vt, 0);
  ASSERT_TRUE(Playing(vt));

  // Stopped: the next ticks do not start it again from its beginning.
  Slots.PlayerStopClick(vt);
  for (int tick = 0; tick < 3; ++tick)
    Slots.PlaybackTimerTick(false);
  EXPECT_FALSE(Playing(vt));
  EXPECT_FALSE(Playing(2));
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Voice track segue started.")), 1);

  // Its row follows the song when the song ends.
  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(ScheduleID(2), 2);
  EXPECT_FALSE(Playing(vt));
}

TEST_F(LiveModeTest, ARowThePresenterStartsDuringItsVoiceTrackIsNotStartedAgain)
{
  GoLiveBeforeAVoiceTrackedSong();
  Clock.Set(At("2024-03-04 10:02:50"));
  Seek(1, 170);
  Slots.PlaybackTimerTick(false);
  const int vt = Slots.ActiveSegueVTPlayer();
  ASSERT_GT(vt, 0);

  // Five seconds into the voice track the presenter starts its row; at the voice track's
  // next-song point the row plays on where it stands.
  Clock.Set(At("2024-03-04 10:02:55"));
  Reflows.clear();
  Slots.PlayerPlayClick(2);
  ASSERT_TRUE(Playing(2));
  Seek(2, 15);
  Seek(vt, 20);
  Slots.PlaybackTimerTick(false);
  EXPECT_TRUE(Playing(2));
  EXPECT_NEAR(Position(2), 15, 0.1);
  EXPECT_TRUE(Slots.ActiveSegueNextStarted());
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:02:55")}}));
}

TEST_F(LiveModeTest, AFailingReadIsLoggedAndThePlayersGoOn)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));

  DuringRead = [] { throw EDatabaseError(QStringLiteral("server has gone away")); };
  for (int tick = 0; tick < 10; ++tick)
    Slots.PlaybackTimerTick(false);
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Live schedule sync failed: EDatabaseError: server has gone away")), 1);
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 1);
  EXPECT_EQ(ScheduleID(2), 2);

  // The hand-over needs no read: the prepared row starts, and the next sync catches up.
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  DuringRead = nullptr;
  Sync();
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

TEST_F(LiveModeTest, WhileTheDatabaseDoesNotAnswerTheSlotsChainFromTheRowsKnown)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  AddRow(3, "2024-03-04 10:06:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  ASSERT_EQ(ScheduleID(2), 2);

  // From here on nothing the database is asked comes back.
  Database.Hold = true;
  Sync();
  Sync();
  EXPECT_TRUE(Live.ReadInFlight());
  EXPECT_EQ(Database.Held.Waiting(), 1); // one read at a time
  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(ScheduleID(1), 3); // the row after it is held ready from the rows known
  Clock.Set(At("2024-03-04 10:06:00"));
  ReachStop(2);
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 3);
  EXPECT_TRUE(Reflows.isEmpty());

  // The database answers again: the re-timings are written in order, before the next read.
  const int reads = Reads;
  Database.Hold = false;
  Database.Held.RunAll();
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:03:00")}, {3, At("2024-03-04 10:06:00")}}));
  EXPECT_GT(Reads, reads);
  EXPECT_FALSE(Live.ReadInFlight());
  EXPECT_TRUE(Playing(1));
}

TEST_F(LiveModeTest, AChangedCartOrVoiceTrackOfTheRowHeldReadyIsLoadedAgain)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_EQ(Slots.Slot(2).PlayerCart, 102);

  // A drop or Edit Item puts another cart on the row held ready, then a voice track.
  AddCart(150, "song", 240);
  Rows[1].CartID = 150;
  Sync();
  EXPECT_EQ(Slots.Slot(2).PlayerCart, 150);
  AddCart(7, "song", 30);
  Rows[1].VoiceTrackCartID = 7;
  Sync();
  EXPECT_EQ(Slots.Slot(2).PlayerAttachedVoiceTrackCart, 7);
  // The row on air plays on as it is, whatever is changed under it.
  AddCart(151, "song", 240);
  Rows[0].CartID = 151;
  Sync();
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(Slots.Slot(1).PlayerCart, 101);

  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(Slots.Slot(2).PlayerCart, 150);
}

TEST_F(LiveModeTest, ARowStartedByAVoiceTrackRetimesTheHourAndIsNeverStartedAgain)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  TLiveScheduleItem &b = AddRow(2, "2024-03-04 10:03:00", "song", 60);
  b.VoiceTrackCartID = 7;
  b.VoiceTrackStartSec = 170;
  b.VoiceTrackNextStartSec = 5;
  AddCart(7, "song", 30);
  AddRow(3, "2024-03-04 10:04:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));

  // Ten seconds before the song's end the voice track starts, and five seconds into it the
  // row it leads to: that row's hour is re-timed from its real start.
  Clock.Set(At("2024-03-04 10:02:50"));
  Seek(1, 170);
  Slots.PlaybackTimerTick(false);
  Clock.Set(At("2024-03-04 10:02:55"));
  Seek(Slots.ActiveSegueVTPlayer(), 5);
  Reflows.clear();
  Slots.PlaybackTimerTick(false);
  ASSERT_TRUE(Playing(2));
  EXPECT_EQ(Reflows, (QList<QPair<int, TDateTime>>{{2, At("2024-03-04 10:02:55")}}));

  // The day log kept the row's old time (the re-timing is not read back here); it ends and
  // the next row plays, then stops by hand, all inside the row's old window: the clock does
  // not start the row again, voice track and all.
  ReachStop(1);
  Clock.Set(At("2024-03-04 10:03:30"));
  ReachStop(2);
  ASSERT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 3);
  Slots.PlayerStopClick(1);
  Sync();
  EXPECT_FALSE(Playing(1) || Playing(2) || Playing(3) || Playing(4));
  EXPECT_EQ(Log.Count(QStringLiteral("Loading attached voice track cart 7 onto freed player 1.")), 0);
}

TEST_F(LiveModeTest, AnItemWithOnlyAnExtroEndStopsThereAndTheNextRowFollows)
{
  // A jingle whose cart ends at its Extro End, with no Extro Start, in a file much longer;
  // the day log's length of it is where it stops.
  TLiveScheduleItem &jingle = AddRow(1, "2024-03-04 10:00:00", "jingle", 20);
  TCartMetaDef &cart = Carts[jingle.CartID];
  cart.OutroMarkerSec = 0;
  cart.OutroEndSec = 20;
  AddRow(2, "2024-03-04 10:00:20", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  EXPECT_EQ(Slots.Slot(1).PlayerStopAtSec, 20);

  Clock.Set(At("2024-03-04 10:00:20"));
  ReachStop(1);
  EXPECT_FALSE(Playing(1));
  EXPECT_TRUE(Playing(2));
}

TEST_F(LiveModeTest, ARowRebuiltOrDeletedUnderTheSongOnAirNeverPutsTwoItemsOnAir)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));

  // The hour is built again: new rows with new ids, one of them on air by the clock.
  Clock.Set(At("2024-03-04 10:01:00"));
  Rows.clear();
  AddRow(11, "2024-03-04 10:00:30", "song", 180);
  AddRow(12, "2024-03-04 10:03:30", "song", 180);
  Sync();
  EXPECT_TRUE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 1);
  EXPECT_FALSE(Playing(2));
  EXPECT_EQ(ScheduleID(2), 11); // held ready to follow
  Sync();
  EXPECT_FALSE(Playing(2));

  // The old song ends: the new row on air follows it, and only one plays at a time.
  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  EXPECT_FALSE(Playing(1));
  EXPECT_EQ(ScheduleID(1), 12);

  // The row on air is deleted: it plays on to its end, alone.
  Rows.removeFirst();
  Sync();
  EXPECT_TRUE(Playing(2));
  EXPECT_FALSE(Playing(1));
}

TEST_F(LiveModeTest, ANewsRowWithATrimInEndsOnceAndNeverLoops)
{
  TLiveScheduleItem &news = AddRow(1, "2024-03-04 10:00:00", "news", 120);
  Carts[news.CartID].IntroStartSec = 5;
  news.IntroStartSec = 5;
  AddRow(2, "2024-03-04 10:05:00", "song", 180);
  Clock.Set(At("2024-03-04 09:59:59"));
  Live.btnLiveClick();
  Clock.Set(At("2024-03-04 10:00:00"));
  Sync();
  ASSERT_TRUE(Playing(3));
  EXPECT_NEAR(Position(3), 5, 0.01);

  // It stops at its stop point, five seconds before its window by the clock closes.
  Clock.Set(At("2024-03-04 10:01:55"));
  ReachStop(3);
  for (int second = 56; second < 60; ++second) {
    Clock.Set(At(qPrintable(QStringLiteral("2024-03-04 10:01:%1").arg(second))));
    Sync();
    EXPECT_FALSE(Playing(3)) << second;
  }
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Started player 3.")), 1);
}

TEST_F(LiveModeTest, ARowThatCannotBeLoadedIsSkippedWithoutAMessageAndTheLogMovesOn)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  TLiveScheduleItem &missing = AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Carts[missing.CartID].FilePath = NewTempFolder() + QStringLiteral("/missing.wav");
  AddRow(3, "2024-03-04 10:06:00", "song", 180);
  Live.btnLiveClick();
  ASSERT_TRUE(Playing(1));
  // The missing row failed as it was prepared: the row after it is held ready instead.
  Sync();
  EXPECT_EQ(ScheduleID(2), 3);
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  EXPECT_EQ(StatusChanges, 1);
  EXPECT_TRUE(Live.StatusLine().contains(QStringLiteral("10:03:00"))) << qPrintable(Live.StatusLine());
  EXPECT_TRUE(Live.StatusLine().contains(QStringLiteral("missing.wav\" does not exist"))) << qPrintable(Live.StatusLine());
  EXPECT_EQ(Live.NextTitle(), QStringLiteral("Artist 3 - Row 3"));

  // The song ends and the row after the missing one follows at once; the missing row is
  // stored with that start as having aired for no time.
  Clock.Set(At("2024-03-04 10:03:00"));
  ReachStop(1);
  EXPECT_TRUE(Playing(2));
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 3);
  EXPECT_EQ(StatusChanges, 1); // tried once in the session
  ASSERT_FALSE(ReflowedAsItPlays.isEmpty());
  EXPECT_EQ(ReflowedAsItPlays.last().ItemID, 3);
  EXPECT_EQ(ReflowedAsItPlays.last().PassedOverIDs, QList<int>{2});
  EXPECT_EQ(AiredTexts(Aired), QStringList{"1 2024-03-04 10:00:00 180"});
}

TEST_F(LiveModeTest, ARowOnAirByTheClockThatCannotBeLoadedHandsItsTimeToTheNextRow)
{
  // Unless the next row is due at a fixed time (anchored at 10:00:30): that waits for it.
  for (const bool anchored : {false, true}) {
    SCOPED_TRACE(anchored ? "anchored" : "floating");
    NextCase();
    TLiveScheduleItem &missing = AddRow(1, "2024-03-04 10:00:00", "jingle", 30);
    Carts[missing.CartID].FilePath = NewTempFolder() + QStringLiteral("/missing.wav");
    AddRow(2, "2024-03-04 10:00:30", "song", 180).TargetTimeSec = anchored ? 30 : -1;
    AddRow(3, "2024-03-04 12:00:00", "song", 180); // after a gap in the log
    Clock.Set(At("2024-03-04 10:00:05"));
    Live.btnLiveClick();
    EXPECT_FALSE(Playing(1) || Playing(2));
    Sync();
    if (anchored) {
      EXPECT_FALSE(Playing(1) || Playing(2));
      EXPECT_EQ(Live.HeldLine(), QStringLiteral("Log held until 10:00:30 for Artist 2 - Row 2"));
      Clock.Set(At("2024-03-04 10:00:30"));
      Sync();
    }
    EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 2);
    EXPECT_TRUE(Playing(1) || Playing(2));
    EXPECT_TRUE(Prompter.Messages.isEmpty());
  }
}

TEST_F(LiveModeTest, AGapStartsNothingAndIsReportedAtMostOnceAMinute)
{
  AddRow(1, "2024-03-04 10:30:00", "song", 180);
  Live.btnLiveClick();
  const QString warning = QStringLiteral("Live mode has no current schedule item at ");
  EXPECT_EQ(LogCountStartingWith(warning), 1);
  EXPECT_EQ(Live.NowTitle(), QStringLiteral("(none)"));
  EXPECT_EQ(Live.NowTime(), QString());
  EXPECT_EQ(Live.NextTime(), QStringLiteral("10:30:00"));
  EXPECT_EQ(ScheduleID(1), 0);
  EXPECT_FALSE(Playing(1));
  EXPECT_FALSE(Playing(2));

  Clock.Set(At("2024-03-04 10:00:59"));
  Sync();
  EXPECT_EQ(LogCountStartingWith(warning), 1);
  Clock.Set(At("2024-03-04 10:01:00"));
  Sync();
  EXPECT_EQ(LogCountStartingWith(warning), 2);

  // The row's time comes: this is the first sync with a row on air, so the song joins at the
  // clock's offset (here its start) and the hour keeps its timing.
  Clock.Set(At("2024-03-04 10:30:02"));
  Sync();
  EXPECT_TRUE(Playing(1));
  EXPECT_NEAR(Position(1), 2, 0.01);
  EXPECT_TRUE(Reflows.isEmpty());
  EXPECT_FALSE(Live.LiveInitialSyncPending());
}

TEST_F(LiveModeTest, SwitchingOffLeavesTheCurrentRowPlayingWithNothingAfterIt)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Live.btnLiveClick();
  Live.btnLiveClick();
  EXPECT_EQ(Live.CurrentLiveScheduleItemID(), 0);
  EXPECT_TRUE(Playing(1));

  const int reads = Reads;
  for (int tick = 0; tick < 20; ++tick)
    Slots.PlaybackTimerTick(false);
  EXPECT_EQ(Reads, reads); // no syncs outside live mode
  ReachStop(1);
  EXPECT_FALSE(Playing(1));
  EXPECT_FALSE(Playing(2));
  EXPECT_EQ(ScheduleID(2), 2);
}

TEST_F(LiveModeTest, OutsideLiveModeTheEngineOnlyShowsNowAndNext)
{
  AddRow(1, "2024-03-04 10:00:00", "song", 180);
  AddRow(2, "2024-03-04 10:03:00", "song", 180);
  Live.UpdateNowNextFromDB();
  EXPECT_EQ(Live.NowTitle(), QStringLiteral("Artist 1 - Row 1"));
  EXPECT_EQ(Live.NextTitle(), QStringLiteral("Artist 2 - Row 2"));
  for (int p = 1; p <= 4; ++p)
    EXPECT_EQ(Slots.Slot(p).PlayerCart, 0);
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Now schedule_id=1 cart=101 type=song title=\"Artist 1 - Row 1\" "
                                                "start=2024-03-04 10:00:00 duration=180; next schedule_id=2")),
            1);
  // The same pair is not logged again.
  Live.UpdateNowNextFromDB();
  EXPECT_EQ(LogCountStartingWith(QStringLiteral("Now schedule_id=1")), 1);
}
