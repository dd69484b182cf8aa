#pragma once
// What the voice-track tests share: a day log with a segue to voice-track, media files, and a
// test sound library whose preview output and recorder input the test plays itself.

#include "../audio/FakeSoundLibrary.h"
#include "../station/ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uStationSchema.h"
#include "uWavWriter.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <vector>

namespace tarvo::test {

inline constexpr int RATE = 44100;

inline void WriteWav(const QString &AAbsPath, int ASeconds, std::int16_t AValue)
{
  QDir().mkpath(QFileInfo(AAbsPath).absolutePath());
  std::vector<std::int16_t> samples(static_cast<std::size_t>(ASeconds) * RATE, AValue);
  WritePCM16WavFile(AAbsPath, samples.data(), static_cast<std::int32_t>(samples.size() * 2), RATE, 1);
}

inline void MakeSong(int AID, int ASeconds, bool AWithFile = true)
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = QStringLiteral("Title %1").arg(AID);
  cart.Artist = QStringLiteral("Artist %1").arg(AID);
  cart.FilePath = QStringLiteral("%1.wav").arg(AID);
  cart.DurationSec = ASeconds;
  cart.IntroMarkerSec = 8;
  cart.EndMode = QStringLiteral("play_full");
  SaveCartMeta(cart);
  if (AWithFile)
    WriteWav(ResolveAppMediaPath(cart.FilePath), std::min(ASeconds, 20), 1000);
}

// Two 20 s songs with files (outgoing at 10:00:00, incoming at 10:00:20) in an hour that can
// absorb a voice track, a row whose cart has no file, and a test sound library with a stereo
// output and a mono input as the defaults.
class TVoiceTrackDbTest : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped())
      return;
    FLib.DefaultOutput = FLib.AddDevice("Speakers", 0, 2);
    FLib.DefaultInput = FLib.AddDevice("Mic", 1, 0);
    EnsureDefaultClockData();
    MakeSong(1, 20);
    MakeSong(2, 20);
    MakeSong(3, 1200, false);
    MakeSong(4, 1160, false);
    TDbConnection db = Open();
    FFirst = StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 20});
    FIncoming = StoreRow(db, {"2024-05-01 10:00:20", "song", 2, 20});
    StoreRow(db, {"2024-05-01 10:00:40", "song", 3, 1200});
    StoreRow(db, {"2024-05-01 10:20:40", "song", 3, 1200});
    FNoFile = StoreRow(db, {"2024-05-01 10:40:40", "song", 4, 1160});
    db.Commit();
  }

  // Plays the preview output for ASeconds (the players move on only while it mixes).
  void PlayOutput(double ASeconds)
  {
    const TFakeSoundLibrary::TOpenCall *out = nullptr;
    for (const auto &call : FLib.Opens)
      if (call.HasOutput)
        out = &call;
    ASSERT_NE(out, nullptr);
    std::vector<std::int16_t> buffer(256 * 2);
    for (int done = 0; done < ASeconds * RATE; done += 256) {
      const PaStreamCallbackTimeInfo time{0, FStreamTime, FStreamTime + FOutputLatency};
      out->Callback(nullptr, buffer.data(), 256, FStreamTime > 0 ? &time : nullptr, 0, out->UserData);
      AdvanceStreamTime();
    }
  }

  // Talks ASeconds into the open input stream.
  void Talk(double ASeconds, std::int16_t AValue = 5000)
  {
    const TFakeSoundLibrary::TOpenCall *in = nullptr;
    for (const auto &call : FLib.Opens)
      if (call.HasInput)
        in = &call;
    ASSERT_NE(in, nullptr);
    std::vector<std::int16_t> block(256, AValue);
    for (int done = 0; done < ASeconds * RATE; done += 256) {
      const PaStreamCallbackTimeInfo time{FStreamTime - FInputLatency, FStreamTime, 0};
      in->Callback(block.data(), nullptr, 256, FStreamTime > 0 ? &time : nullptr, 0, in->UserData);
      AdvanceStreamTime();
    }
  }

  // With a stream time above 0 both streams give their timing, on one clock that every
  // block moves on by its length: the output is heard FOutputLatency after it is mixed, and
  // the input delivers what it took FInputLatency before.
  void AdvanceStreamTime()
  {
    if (FStreamTime > 0)
      FStreamTime += 256.0 / RATE;
  }
  double FStreamTime = 0;
  double FOutputLatency = 0;
  double FInputLatency = 0;

  TFakeSoundLibrary FLib;
  TScopedSoundLibrary FLibScope{&FLib};
  int FFirst = 0;
  int FIncoming = 0;
  int FNoFile = 0;
};

} // namespace tarvo::test
