// labels: audio realtime
// A real take through the sound library: the preview plays on the PulseAudio test server's
// null sink and the recorder captures its 440 Hz sine source "vsine" (the default input).
// Waits are bounded by deadlines that only catch a broken set-up; the verdict comes from the
// stored cart, row and the measured sound of the saved file.

#include "../audio/ToneTestSupport.h"
#include "../station/ScheduleTestRows.h"
#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uSoundLibrary.h"
#include "uStationSchema.h"
#include "uTextUtils.h"
#include "uVoiceTrackSession.h"
#include "uWavLoader.h"
#include "uWavWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>
#include <vector>

using namespace tarvo;
using namespace tarvo::test;

namespace {

void WaitForTake(TVoiceTrackSession &ASession, double ASeconds)
{
  QElapsedTimer deadline;
  deadline.start();
  while (ASession.Recorder().DurationSeconds() < ASeconds && deadline.elapsed() < 30000)
    QThread::msleep(20);
}

TEST(VoiceTrackTake, TheSineSourceIsRecordedAndSavedAsTheVoiceTrack)
{
  TARVO_REQUIRE_SERVER(SoundServerAvailable(), "PulseAudio");
  TScopedDataRoot root;
  TScopedTestDatabase database(deSQLite);
  EnsureDefaultClockData();
  for (int id : {1, 2}) {
    TCartMetaDef cart;
    cart.ID = id;
    cart.Title = QStringLiteral("Song %1").arg(id);
    cart.FilePath = QStringLiteral("%1.wav").arg(id);
    cart.DurationSec = 20;
    cart.EndMode = QStringLiteral("play_full");
    SaveCartMeta(cart);
    const QString file = ResolveAppMediaPath(cart.FilePath);
    QDir().mkpath(QFileInfo(file).absolutePath());
    const std::vector<std::int16_t> tone = MakeTone(20 * 44100, 1, 220, 3000);
    WritePCM16WavFile(file, tone.data(), static_cast<std::int32_t>(tone.size() * 2), 44100, 1);
  }
  MakeCart(3, 1200);
  MakeCart(4, 1174);
  int incoming = 0;
  {
    TDbConnection db = OpenConfiguredDatabase();
    StoreRow(db, {"2024-05-01 10:00:00", "song", 1, 20});
    // Placed where a take of about two seconds from the preview's start lands the incoming song.
    incoming = StoreRow(db, {"2024-05-01 10:00:06", "song", 2, 20});
    StoreRow(db, {"2024-05-01 10:00:26", "song", 3, 1200});
    StoreRow(db, {"2024-05-01 10:20:26", "song", 3, 1200});
    StoreRow(db, {"2024-05-01 10:40:26", "song", 4, 1174});
    db.Commit();
  }

  {
    TVoiceTrackSession session;
    session.LoadContext(incoming);
    session.EnsurePreviewEngine();
    ASSERT_TRUE(session.PreviewAvailable()) << session.Status().toStdString();
    session.RestartPreview();
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsRecordingLead);
    WaitForTake(session, 1.0);
    session.WorkflowClick();
    WaitForTake(session, 3.0);
    session.WorkflowClick();
    ASSERT_EQ(session.Stage(), vtsReady);
    ASSERT_GE(session.Shape().TrimEndSec, 3) << "the input delivered too little";
    session.PersistVoiceTrack();
    session.PrepareForClose(false);
  }
  AudioEngineDone();

  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(incoming, row));
  ASSERT_GT(row.VoiceTrackCartID, 0);
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(row.VoiceTrackCartID, cart));
  EXPECT_EQ(cart.EndMode, QStringLiteral("play_full"));
  QFile file(ResolveAppMediaPath(cart.FilePath));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  TWavPcm16 wav;
  ASSERT_TRUE(ReadWavPcm16(file, wav));
  EXPECT_EQ(wav.Channels, 1);
  EXPECT_EQ(wav.SampleRate, 44100);
  ASSERT_GE(wav.Samples.size(), 3u * 44100);
  EXPECT_EQ(cart.DurationSec, static_cast<int>(RoundHalfEven(wav.Samples.size() / 44100.0)));
  const TToneMeasure tone = MeasureTone(wav.Samples, 22050, 2 * 44100);
  EXPECT_NEAR(tone.Hz, 440.0, 2.0);
  EXPECT_GT(tone.RmsDbFS, -30.0) << "the take is (nearly) silent";
}

} // namespace
