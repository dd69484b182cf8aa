// labels: db mariadb
// Voice-track storage: the outgoing row, the cart number, the cue of a side, the shape rules
// and the save of cart and row together.

#include "VoiceTrackTestSupport.h"
#include "WavBytes.h"
#include "uAppPaths.h"
#include "uCartRanges.h"
#include "uErrors.h"
#include "uScheduleReflow.h"
#include "uStationSchema.h"
#include "uVoiceTrackStore.h"
#include "uWavWriter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

void MakeSongWithFile(int AID, int ASeconds, double AOutroMarkerSec = 0)
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = QStringLiteral("Song %1").arg(AID);
  cart.FilePath = QStringLiteral("%1.wav").arg(AID);
  cart.DurationSec = ASeconds;
  cart.OutroMarkerSec = AOutroMarkerSec;
  cart.OutroEndSec = 0;
  cart.IntroStartSec = 2.5;
  cart.IntroMarkerSec = 14.6;
  cart.EndMode = QStringLiteral("play_full");
  SaveCartMeta(cart);
  WriteWav(ResolveAppMediaPath(cart.FilePath), 1, 0);
}

class VoiceTrackStore : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped())
      return;
    EnsureDefaultClockData(); // the default cart ranges, with the link range 110001 to 120000
  }
};

TEST_P(VoiceTrackStore, TheOutgoingRowIsTheLatestEarlierCartRowThatIsNoAutomaticLink)
{
  MakeCart(1, 200);
  MakeCart(2, 200);
  MakeCart(3, 10, QStringLiteral("jingle"));
  int song = 0, sameStart = 0, incoming = 0, first = 0;
  {
    TDbConnection db = Open();
    first = StoreRow(db, {"2024-05-01 09:50:00", "song", 1, 200});
    song = StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 200});
    StoreRow(db, {"2024-05-01 10:03:20", "jingle", 3, 10, "Auto link"});
    StoreRow(db, {"2024-05-01 10:03:25", "break", 0, 5});
    sameStart = StoreRow(db, {"2024-05-01 10:03:30", "song", 2, 200});
    incoming = StoreRow(db, {"2024-05-01 10:03:30", "song", 2, 200});
    db.Commit();
  }
  (void)sameStart;
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(incoming, row));
  EXPECT_EQ(FindPreviousCartBackedScheduleItemID(row.StartTime), song)
      << "the link and the cart-less break are skipped, a row at the same start is not before it";
  EXPECT_EQ(FindPreviousCartBackedScheduleItemID(At("2024-05-01 09:50:00")), 0) << "nothing before the first row";
  EXPECT_EQ(FindPreviousCartBackedScheduleItemID(At("2024-05-01 10:00:00")), first);
}

TEST_P(VoiceTrackStore, CartNumbersFillTheFirstGapOfTheLinkRange)
{
  EXPECT_EQ(FindNextFreeVoiceTrackCartID(), 110001);
  MakeCart(110001, 10);
  MakeCart(110002, 10);
  MakeCart(110004, 10);
  EXPECT_EQ(FindNextFreeVoiceTrackCartID(), 110003);

  // The link range moved elsewhere (its type written in other case, with blanks).
  TCartRangeArray ranges;
  GetCartRanges(ranges);
  for (TCartRangeDef &r : ranges) {
    if (r.DefaultItemType == QStringLiteral("link")) {
      r.StartID = 130001;
      r.EndID = 130003;
      r.DefaultItemType = QStringLiteral(" LINK ");
      SaveCartRange(r);
    }
  }
  EXPECT_EQ(FindNextFreeVoiceTrackCartID(), 130001);
  MakeCart(130001, 10);
  MakeCart(130002, 10);
  MakeCart(130003, 10);
  MakeCart(200000, 10);
  EXPECT_EQ(FindNextFreeVoiceTrackCartID(), 200001) << "a full range: the highest cart number + 1";
}

TEST_P(VoiceTrackStore, CueInfoAndTheDefaultStartOfANewVoiceTrack)
{
  MakeSongWithFile(1, 200, 182.4);
  MakeSongWithFile(2, 200);
  MakeSongWithFile(3, 9);
  MakeCart(4, 100); // no file
  int rows[4] = {};
  {
    TDbConnection db = Open();
    rows[0] = StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 200});
    rows[1] = StoreRow(db, {"2024-05-01 10:05:00", "song", 2, 200});
    rows[2] = StoreRow(db, {"2024-05-01 10:10:00", "song", 3, 9});
    rows[3] = StoreRow(db, {"2024-05-01 10:15:00", "song", 4, 100});
    db.Commit();
  }
  TScheduleCueInfo cue;
  ASSERT_TRUE(TryLoadCueInfo(rows[0], cue));
  EXPECT_EQ(cue.FilePath, ResolveAppMediaPath(QStringLiteral("1.wav")));
  EXPECT_EQ(cue.DurationSec, 200);
  EXPECT_EQ(cue.IntroStartSec, 2);
  EXPECT_EQ(cue.IntroEndSec, 15);
  EXPECT_EQ(DefaultVoiceTrackStartSec(cue), 182);
  ASSERT_TRUE(TryLoadCueInfo(rows[1], cue));
  EXPECT_EQ(DefaultVoiceTrackStartSec(cue), 190);
  ASSERT_TRUE(TryLoadCueInfo(rows[2], cue));
  EXPECT_EQ(DefaultVoiceTrackStartSec(cue), 0);
  EXPECT_FALSE(TryLoadCueInfo(rows[3], cue)) << "no audio file";
  EXPECT_EQ(cue.Cart.ID, 4);
  EXPECT_FALSE(TryLoadCueInfo(999, cue));
  EXPECT_EQ(cue.Cart.ID, 0) << "cleared";
}

class VoiceTrackPersist : public VoiceTrackStore {
protected:
  void SetUp() override
  {
    VoiceTrackStore::SetUp();
    if (IsSkipped())
      return;
    MakeCart(1, 600);
    MakeCart(2, 600);
    MakeCart(3, 1200);
    MakeCart(4, 1180);
    TDbConnection db = Open();
    FOutgoing = StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 600});
    FIncoming = StoreRow(db, {"2024-05-01 10:10:00", "song", 2, 600});
    StoreRow(db, {"2024-05-01 10:20:00", "song", 3, 1200});
    StoreRow(db, {"2024-05-01 10:40:00", "song", 4, 1180});
    db.Commit();
  }

  // A request for a new voice track whose take of ARawSec seconds lies in the voice-track
  // folder, or (ACartID above 0) for a saved one without a new take.
  TVoiceTrackSaveRequest Request(int ACartID, int ARawSec)
  {
    TVoiceTrackSaveRequest r;
    r.CartID = ACartID;
    if (ACartID > 0) {
      r.RelativePath = VoiceTrackRelativePath(ACartID);
      r.AbsolutePath = VoiceTrackAbsolutePath(ACartID);
    } else {
      r.TakePath = GetVoiceTrackMediaFolder() + QStringLiteral("/.take.wav");
      WriteWav(r.TakePath, ARawSec, 1000);
    }
    r.RawSec = ARawSec;
    r.Shape = {590, 15, 3, 20, 5, 18};
    r.OutgoingDurationSec = 600;
    r.OutgoingTitle = QStringLiteral("Song 1");
    r.IncomingTitle = QStringLiteral("Song 2 ");
    return r;
  }

  QStringList Dump()
  {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }

  int FOutgoing = 0;
  int FIncoming = 0;
};

TEST_P(VoiceTrackPersist, StoresTheCartAndMarksTheIncomingRow)
{
  MakeCart(110001, 10); // the first free number of the link range is taken at the save
  const TVoiceTrackSaveRequest request = Request(0, 22);
  const QByteArray take = ReadBytes(request.TakePath);
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(FIncoming, row));
  EXPECT_EQ(PersistVoiceTrack(request, row), 110002);

  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(110002, cart));
  EXPECT_EQ(cart.Title, QStringLiteral("VT: Song 1 -> Song 2"));
  EXPECT_EQ(cart.FilePath, QStringLiteral("voice_tracks/vt_110002.wav"));
  EXPECT_EQ(cart.Category, QStringLiteral("Voice Track"));
  EXPECT_EQ(cart.DurationSec, 22);
  EXPECT_EQ(cart.IntroStartSec, 3);
  EXPECT_EQ(cart.HookStartSec, 5);
  EXPECT_EQ(cart.OutroMarkerSec, 18);
  EXPECT_EQ(cart.OutroEndSec, 20);
  EXPECT_EQ(cart.EndMode, QStringLiteral("fade"));
  EXPECT_FALSE(cart.AllowScheduling);
  EXPECT_FALSE(cart.AllowTimeStretch);
  EXPECT_EQ(ReadBytes(VoiceTrackAbsolutePath(110002)), take) << "the take became the recording";
  EXPECT_FALSE(QFile::exists(request.TakePath));

  TScheduleItemDef stored;
  ASSERT_TRUE(TryGetScheduleItem(FIncoming, stored));
  EXPECT_EQ(stored.VoiceTrackCartID, 110002);
  EXPECT_EQ(stored.VoiceTrackStartSec, 590);
  EXPECT_EQ(stored.VoiceTrackNextStartSec, 12) << "the next-song point counts from the trim-in";
  EXPECT_EQ(stored.StartTime, At("2024-05-01 10:10:02")) << "the hour is re-timed from the voice track";
  EXPECT_EQ(row, stored);

  // Saved again without a take: the same cart keeps its year and rating; fade-out start at
  // trim-out means no fade-out; a start past the outgoing item's end is held at its end.
  cart.ReleaseYear = 1999;
  cart.SongRating = QStringLiteral("A");
  SaveCartMeta(cart);
  TVoiceTrackSaveRequest again = Request(110002, 22);
  again.Shape.FadeOutStartSec = 20;
  again.Shape.StartSec = 636;
  EXPECT_EQ(PersistVoiceTrack(again, row), 110002);
  ASSERT_TRUE(TryGetCartMeta(110002, cart));
  EXPECT_EQ(cart.EndMode, QStringLiteral("play_full"));
  EXPECT_EQ(cart.ReleaseYear, 1999);
  EXPECT_EQ(cart.SongRating, QStringLiteral("A"));
  EXPECT_EQ(row.VoiceTrackStartSec, 600);
  EXPECT_EQ(ReadBytes(VoiceTrackAbsolutePath(110002)), take);

  // Between two songs with long titles (each one fits its cart) the voice track's own title
  // is cut to what its column holds: the save goes through.
  // Characters are counted as the engines count them: a note sign outside the basic plane is
  // one character, two UTF-16 units.
  const QString note = QString::fromUcs4(U"\U0001F3B5", 1);
  TVoiceTrackSaveRequest longTitles = Request(110002, 22);
  longTitles.OutgoingTitle = note.repeated(200);
  longTitles.IncomingTitle = QString(200, QLatin1Char('b'));
  EXPECT_EQ(PersistVoiceTrack(longTitles, row), 110002);
  ASSERT_TRUE(TryGetCartMeta(110002, cart));
  EXPECT_EQ(cart.Title, QStringLiteral("VT: ") + note.repeated(200) + QStringLiteral(" -> ") +
                            QString(47, QLatin1Char('b')));
}

// A save that is refused stores nothing: no cart, no change of the row, the recording and
// the take as they were.
TEST_P(VoiceTrackPersist, ARefusedSaveStoresNothing)
{
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(FIncoming, row)); // also seeds the default data
  const QStringList empty = Dump();
  const auto refused = [&](const TVoiceTrackSaveRequest &ARequest, const QString &AMessage) {
    TScheduleItemDef attempt = row;
    try {
      PersistVoiceTrack(ARequest, attempt);
      ADD_FAILURE() << "saved";
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), AMessage);
    }
  };
  refused(Request(110001, 22), MSG_VT_NOTHING_RECORDED); // no take and no saved file
  EXPECT_EQ(Dump(), empty);

  // The incoming item 190 s later than planned: the rest of the hour would have to shrink
  // by more than its carts allow.
  const auto tooLate = [this](TVoiceTrackSaveRequest ARequest) {
    ARequest.Shape = {600, 193, 3, 200, 3, 200};
    ARequest.RawSec = 200;
    return ARequest;
  };
  const TVoiceTrackSaveRequest first = tooLate(Request(0, 200));
  const QByteArray take = ReadBytes(first.TakePath);
  refused(first, MSG_VOICE_TRACK_CANNOT_FIT);
  EXPECT_EQ(Dump(), empty) << "no orphan voice-track cart";
  EXPECT_EQ(ReadBytes(first.TakePath), take) << "the take stays for another try";
  EXPECT_FALSE(QFile::exists(VoiceTrackAbsolutePath(110001)));

  // A saved voice track and a new take for it, refused: the recording and the cart stay.
  TScheduleItemDef saved = row;
  const int cartID = PersistVoiceTrack(Request(0, 22), saved);
  const QByteArray recording = ReadBytes(VoiceTrackAbsolutePath(cartID));
  const QStringList before = Dump();
  TVoiceTrackSaveRequest retake = tooLate(Request(0, 200));
  retake.CartID = cartID;
  retake.AbsolutePath = VoiceTrackAbsolutePath(cartID);
  retake.RelativePath = VoiceTrackRelativePath(cartID);
  row = saved;
  refused(retake, MSG_VOICE_TRACK_CANNOT_FIT);
  EXPECT_EQ(Dump(), before);
  EXPECT_EQ(ReadBytes(VoiceTrackAbsolutePath(cartID)), recording);
  EXPECT_TRUE(QFile::exists(retake.TakePath));
}

TARVO_DB_TEST_SUITE(VoiceTrackStore);
TARVO_DB_TEST_SUITE(VoiceTrackPersist);

// Shape rules: {raw, shape in} -> shape out.
TEST(VoiceTrackShape, NormalisationKeepsTheInvariants)
{
  struct TCase {
    const char *What;
    int Raw;
    TVoiceTrackShape In, Out;
  };
  const TCase cases[] = {
      {"a valid shape stays", 30, {10, 8, 2, 25, 4, 20}, {10, 8, 2, 25, 4, 20}},
      {"trim-in past the end", 30, {0, 0, 40, 25, 0, 0}, {0, 29, 29, 30, 29, 30}},
      {"trim-out past raw", 30, {0, 0, 2, 31, 2, 31}, {0, 2, 2, 30, 2, 30}},
      {"fade-in end past trim-out drops the fade-in", 30, {0, 5, 2, 20, 25, 20}, {0, 5, 2, 20, 2, 20}},
      {"fade-out start before trim-in drops the fade-out", 30, {0, 5, 4, 20, 4, 2}, {0, 5, 4, 20, 4, 20}},
      {"fade-in may end after the fade-out starts", 30, {0, 5, 0, 20, 15, 5}, {0, 5, 0, 20, 15, 5}},
      {"next-song point before trim-in", 30, {0, 1, 4, 20, 4, 20}, {0, 4, 4, 20, 4, 20}},
      {"nothing recorded", 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 0, 0}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.What);
    TVoiceTrackShape shape = c.In;
    NormalizeVoiceTrackShape(shape, c.Raw);
    EXPECT_EQ(shape, c.Out);
  }
}

TEST(VoiceTrackShape, NextSongOffsetFadesAndTimeText)
{
  TVoiceTrackShape shape{0, 15, 3, 20, 3, 20};
  EXPECT_EQ(EffectiveNextSongOffsetSec(shape), 12);
  EXPECT_EQ(VoiceTrackPlayDurationSec(shape), 17);

  // Fade-in from 2 to 6, fade-out from 16 to 20, on a recording at 8000 Hz: the whole seconds
  // and the exact positions between them.
  const TPlayerFades fades = VoiceTrackFades(TVoiceTrackShape{0, 0, 2, 20, 6, 16}, 8000);
  const std::pair<double, double> gains[] = {{1, 0.0},  {2, 0.0},   {3, 0.25}, {3.5, 0.375}, {4, 0.5},
                                             {6, 1.0},  {10, 1.0},  {18, 0.5}, {19.5, 0.125}, {20, 0.0}};
  for (const auto &[sec, gain] : gains)
    EXPECT_DOUBLE_EQ(fades.GainAt(sec * 8000), gain) << sec;
  // No fades where the shape has none.
  const TPlayerFades none = VoiceTrackFades(TVoiceTrackShape{0, 0, 2, 20, 2, 20}, 8000);
  EXPECT_FALSE(none.FadeIn);
  EXPECT_FALSE(none.FadeOut);

  EXPECT_EQ(FormatSecs(0), QStringLiteral("0:00"));
  EXPECT_EQ(FormatSecs(-5), QStringLiteral("0:00"));
  EXPECT_EQ(FormatSecs(125), QStringLiteral("2:05"));
  EXPECT_EQ(FormatSecs(3600), QStringLiteral("60:00"));
}

} // namespace
