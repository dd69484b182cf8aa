// labels: db mariadb
// A voice track saved while the station is live: the dialog read its two rows before live mode
// started the outgoing song late and re-timed the hour (on a fake clock, with fake players).
// The re-timing is no reason to refuse the save, and the save writes only what the voice
// track owns. When another console changed either row meanwhile, or deleted the incoming one,
// the save says so and stores nothing: never the dialog's old copy of the row.

#include "../console/ConsoleTestSupport.h"
#include "VoiceTrackTestSupport.h"
#include "WavBytes.h"
#include "uErrors.h"
#include "uLiveMode.h"
#include "uScheduleItems.h"
#include "uVoiceTrackStore.h"

#include <functional>
#include <tuple>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

constexpr std::uint32_t WAV_RATE = 8000;

class VoiceTrackLive : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped())
      return;
    Lib.DefaultOutput = Lib.AddDevice("Speakers", 0, 2);
    EnsureDefaultClockData();
    // A jingle and two minute-long songs with sound (what live mode loads), then two songs
    // for the rest of the hour.
    for (const auto &[cart, seconds, type] : {std::tuple{1, 60, "song"}, {2, 60, "song"}, {5, 20, "jingle"}}) {
      MakeCart(cart, seconds, QString::fromLatin1(type));
      ASSERT_TRUE(WriteBytes(AppMediaFolder() + QStringLiteral("/%1.wav").arg(cart),
                             Pcm16Wav(std::vector<std::int16_t>(static_cast<std::size_t>(seconds) * WAV_RATE, 800), 1,
                                      WAV_RATE)));
    }
    MakeCart(3, 1730);
    MakeCart(4, 1730);
  }
  ~VoiceTrackLive() override { FreeAudioEngineObjects(); }

  // A fresh hour: a jingle, the outgoing and the incoming song, then two long songs to the
  // hour's end.
  void MakeHour()
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("DELETE FROM schedule_items"));
    StoreRow(db, {"2024-05-01 10:00:00", "jingle", 5, 20});
    Outgoing = StoreRow(db, {"2024-05-01 10:00:20", "song", 1, 60});
    Incoming = StoreRow(db, {"2024-05-01 10:01:20", "song", 2, 60});
    StoreRow(db, {"2024-05-01 10:02:20", "song", 3, 1730});
    StoreRow(db, {"2024-05-01 10:31:10", "song", 4, 1730});
    db.Commit();
  }

  // The voice track the dialog made: it starts 50 s into the outgoing song, and the incoming
  // song 5 s after its trim-in, so the incoming row lands 55 s after the outgoing row's start.
  TVoiceTrackSaveRequest Request(const TScheduleItemDef &AOutgoing)
  {
    TVoiceTrackSaveRequest r;
    r.TakePath = GetVoiceTrackMediaFolder() + QStringLiteral("/.take.wav");
    WriteWav(r.TakePath, 12, 1000);
    r.RawSec = 12;
    r.Shape = {50, 6, 1, 11, 1, 11};
    r.OutgoingDurationSec = 60;
    r.OutgoingTitle = QStringLiteral("Cart 1");
    r.IncomingTitle = QStringLiteral("Cart 2");
    r.OutgoingRow = AOutgoing;
    return r;
  }

  QStringList Dump()
  {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }

  TFixedClock Clock{At("2024-05-01 09:59:50")};
  TScopedClock ClockScope{&Clock};
  TTestPrompter Prompter;
  TFakeSoundLibrary Lib;
  TScopedSoundLibrary LibScope{&Lib};
  int Outgoing = 0;
  int Incoming = 0;
};

void ChangeCart(int ARowID, int ACartID)
{
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(ARowID, row));
  row.CartID = ACartID;
  SaveScheduleItem(row);
}

TEST_P(VoiceTrackLive, ASaveAfterTheLiveRetimingWritesOnlyTheVoiceTrackAndRefusesRowsChangedElsewhere)
{
  struct TCase {
    const char *What;
    std::function<void(int AOutgoing, int AIncoming)> Change; // by another console; none: nothing
    QString Refusal;                                         // empty: the save goes through
  };
  const QList<TCase> cases = {
      {"nothing but the live re-timing", {}, {}},
      {"the incoming row's cart changed", [](int, int AIncoming) { ChangeCart(AIncoming, 3); }, MSG_VT_ROWS_CHANGED},
      {"the outgoing row's cart changed", [](int AOutgoing, int) { ChangeCart(AOutgoing, 4); }, MSG_VT_ROWS_CHANGED},
      {"the incoming row deleted", [](int, int AIncoming) { DeleteScheduleItem(AIncoming); }, MSG_SCHEDULE_ITEM_GONE},
  };
  for (const TCase &test : cases) {
    SCOPED_TRACE(test.What);
    MakeHour();
    // The dialog opens before the hour and reads both rows as they stand.
    Clock.Set(At("2024-05-01 09:59:50"));
    TScheduleItemDef outgoingAsRead;
    TScheduleItemDef incomingAsRead;
    ASSERT_TRUE(TryGetScheduleItem(Outgoing, outgoingAsRead));
    ASSERT_TRUE(TryGetScheduleItem(Incoming, incomingAsRead));

    // Live mode goes on at 10:00:05, in the jingle: it starts it from its start and re-times
    // the hour, both rows of the voice track included.
    Clock.Set(At("2024-05-01 10:00:05"));
    TConsolePlayout playout;
    TPlayerSlots slots(playout);
    TLiveMode live(slots, [] { return 0; });
    slots.SetLive(&live);
    live.btnLiveClick();
    ASSERT_TRUE(slots.Slot(1).PlayerIsPlaying);
    TScheduleItemDef outgoingOnAir;
    ASSERT_TRUE(TryGetScheduleItem(Outgoing, outgoingOnAir));
    ASSERT_EQ(outgoingOnAir.StartTime, At("2024-05-01 10:00:25"));

    if (test.Change)
      test.Change(Outgoing, Incoming);
    const QStringList before = Dump();
    TScheduleItemDef row = incomingAsRead;
    if (test.Refusal.isEmpty()) {
      const int cartID = PersistVoiceTrack(Request(outgoingAsRead), row);
      TScheduleItemDef stored;
      ASSERT_TRUE(TryGetScheduleItem(Incoming, stored));
      EXPECT_EQ(stored, row);
      EXPECT_EQ(stored.VoiceTrackCartID, cartID);
      EXPECT_EQ(stored.CartID, 2);
      // From the outgoing song's start as live mode re-timed it.
      EXPECT_EQ(stored.StartTime, At("2024-05-01 10:01:20"));
      EXPECT_TRUE(SameScheduleItemApartFromTiming(
          stored, [&] {
            TScheduleItemDef expected = incomingAsRead;
            expected.VoiceTrackCartID = cartID;
            expected.VoiceTrackStartSec = 50;
            expected.VoiceTrackNextStartSec = 5;
            return expected;
          }()));
      continue;
    }
    try {
      PersistVoiceTrack(Request(outgoingAsRead), row);
      ADD_FAILURE() << "saved";
    } catch (const ETarvoError &E) {
      EXPECT_EQ(E.Message(), test.Refusal);
    }
    EXPECT_EQ(Dump(), before) << "stored nothing, kept the other console's change";
    EXPECT_EQ(row, incomingAsRead);
  }
}

} // namespace

TARVO_DB_TEST_SUITE(VoiceTrackLive);
