// labels: unit asan
// The cart editor's rules without a window: number fields, lists, waveform columns and
// pixels, and the preview's state over a scripted preview.

#include "LibraryTestSupport.h"
#include "TestEnv.h"
#include "uAppPaths.h"
#include "uCartEditState.h"
#include "uErrors.h"
#include "uInternetMetadata.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

TEST(CartEditRules, FormatsOfMarkersAndPreviewTimes)
{
  EXPECT_EQ(FormatMarkerValue(12.5), "12.500");
  EXPECT_EQ(FormatMarkerValue(-1), "0.000");
  EXPECT_EQ(FormatPreviewTime(83456), "1:23.4");
  EXPECT_EQ(FormatPreviewTime(-5), "0:00.0");
  EXPECT_EQ(FormatPreviewTime(3600000), "60:00.0");
}

// Every typed number of the editor is stored as typed or refused with its field's sentence,
// and then nothing of the cart changes: never a default, the old value, 0 for a negative, or
// a marker beyond the sound.
TEST(CartEditRules, TypedNumbersAreTakenAsTypedOrRefusedWithTheirSentence)
{
  // A cart whose fields all read: year 1977, chart peaks empty, 60 s, 3 % and 5 %, markers.
  const TCartEntryTexts valid{"1977", "", "", "60", "3", "5", "0", "1.5", "0", "0", "50", "55"};
  const QString year = QStringLiteral("The year must be a whole number from 1 to 9999, or left empty.");
  const QString uk = QStringLiteral("The UK chart peak must be a whole number from 1 to 9999, or left empty.");
  const QString us = QStringLiteral("The US chart peak must be a whole number from 1 to 9999, or left empty.");
  const QString duration = QStringLiteral("The duration in seconds must be a whole number from 0 to 86400.");
  const QString stretch = QStringLiteral("The maximum stretch in per cent must be a whole number from 0 to 50.");
  const QString shrink = QStringLiteral("The maximum shrink in per cent must be a whole number from 0 to 50.");
  const QString introStart60 =
      QStringLiteral("The Intro Start marker in seconds must be a number from 0.000 to 60.000.");
  const QString extroEnd = QStringLiteral("The Extro End marker in seconds must be a number from 0.000 to %1.");
  const struct {
    int Field;
    const char *Typed;
    double FileSeconds; // 0: no file read
    QString Refusal;    // empty: stored
    double Stored;      // the field's value as stored
  } cases[] = {
      {ceYear, "abc", 0, year, 0},           {ceYear, "-5", 0, year, 0},
      {ceYear, "0", 0, year, 0},             {ceYear, "10000", 0, year, 0},
      {ceYear, " 2001 ", 0, {}, 2001},       {ceYear, "", 0, {}, 0},
      {ceUKChart, "99999999999", 0, uk, 0},  {ceUKChart, "-3", 0, uk, 0},
      {ceUKChart, "7", 0, {}, 7},            {ceUSChart, "abc", 0, us, 0},
      {ceDuration, "abc", 0, duration, 0},   {ceDuration, "-1", 0, duration, 0},
      {ceDuration, "99999999999", 0, duration, 0},
      {ceDuration, "5000", 0, {}, 5000},     // no file read: the typed length stands
      {ceDuration, "5000", 59.6, {}, 60},    // a file read: its length, which the field shows
      {ceDuration, "abc", 59.6, {}, 60},
      {ceMaxStretch, "abc", 0, stretch, 0},  {ceMaxStretch, "99999999999", 0, stretch, 0},
      {ceMaxStretch, "51", 0, stretch, 0},   {ceMaxStretch, "-1", 0, stretch, 0},
      {ceMaxStretch, "50", 0, {}, 50},       {ceMaxShrink, "", 0, shrink, 0},
      {ceFirstMarker, "-7", 0, introStart60, 0},
      {ceFirstMarker, "abc", 0, introStart60, 0},
      {ceFirstMarker, "", 0, introStart60, 0},
      {ceFirstMarker, "1e3", 0, introStart60, 0},
      {ceFirstMarker, "60.001", 0, introStart60, 0},
      {ceFirstMarker, "1,25", 0, {}, 1.25},  {ceFirstMarker, " .5 ", 0, {}, 0.5},
      {ceFirstMarker + 5, "99999", 60, extroEnd.arg("60.000"), 0},
      {ceFirstMarker + 5, "59.9", 59.8994, extroEnd.arg("59.899"), 0},
      {ceFirstMarker + 5, "59.899", 59.8994, {}, 59.899},
      {ceFirstMarker, "2", 0,
       QStringLiteral("The Intro Start marker must not lie after the Intro End marker, unless that is 0 (not set)."), 0},
      {ceFirstMarker + 4, "56", 0,
       QStringLiteral("The Extro Start marker must not lie after the Extro End marker, unless that is 0 (not set)."), 0},
  };
  const auto value = [](const TCartMetaDef &ACart, int AField) -> double {
    switch (AField) {
    case ceYear:
      return ACart.ReleaseYear;
    case ceUKChart:
      return ACart.UKChartPosition;
    case ceUSChart:
      return ACart.USChartPosition;
    case ceDuration:
      return ACart.DurationSec;
    case ceMaxStretch:
      return ACart.MaxStretchPct;
    case ceMaxShrink:
      return ACart.MaxShrinkPct;
    default:
      return ACart.*CART_MARKERS[AField - ceFirstMarker].Field;
    }
  };
  TCartMetaDef before;
  InitCartDefaults(before, 7);
  before.IntroMarkerSec = 9; // any value the cart held: a refusal keeps every one
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.Typed) + " in field " + std::to_string(c.Field));
    TCartEntryTexts texts = valid;
    texts[c.Field] = QString::fromUtf8(c.Typed);
    TCartMetaDef cart = before;
    int refused = -1;
    QString message;
    const bool read = ReadCartEntries(texts, c.FileSeconds, cart, refused, message);
    if (c.Refusal.isEmpty()) {
      ASSERT_TRUE(read) << message.toStdString();
      EXPECT_EQ(value(cart, c.Field), c.Stored);
      EXPECT_EQ(cart.IntroMarkerSec, 1.5);
    } else {
      EXPECT_FALSE(read);
      EXPECT_EQ(refused, c.Field);
      EXPECT_EQ(message, c.Refusal);
      EXPECT_EQ(cart, before);
    }
  }
}

TEST(CartEditRules, StoredWordsPickTheirListEntries)
{
  EXPECT_EQ(RatingListIndex("z"), 2);
  EXPECT_EQ(RatingListIndex("f"), 5);
  EXPECT_EQ(RatingListIndex(""), 2);
  EXPECT_EQ(ItemTypeListIndex("voice_track"), 0);
  EXPECT_EQ(ItemTypeListIndex("song"), 0);
  EXPECT_EQ(ItemTypeListIndex("LINK"), 2);
  EXPECT_EQ(ItemTypeListIndex("media"), 5);
  EXPECT_EQ(EndModeListIndex("fade"), 3);
  EXPECT_EQ(EndModeListIndex("whatever"), 0);
  EXPECT_EQ(CART_ITEM_TYPE_VALUES[2], "link");

  TCartMetaDef cart;
  cart.Title = "stale";
  cart.NeedsMetadata = true;
  InitCartDefaults(cart, 77);
  TCartMetaDef expected;
  expected.ID = 77;
  expected.FilePath = "77.wav";
  EXPECT_EQ(cart, expected);
}

TEST(CartEditRules, SetButtonsHoldThePlayheadWithinTheLength)
{
  EXPECT_EQ(MarkerValueFromPlayhead(250500, 200), 200.0);
  EXPECT_EQ(MarkerValueFromPlayhead(12345, 200), 12.345);
  EXPECT_EQ(MarkerValueFromPlayhead(250500, 0), 250.5);
  EXPECT_EQ(MarkerValueFromPlayhead(-10, 0), 0.0);
}

TEST(CartEditRules, WaveColumnsCoverEveryFrame)
{
  // Stereo, 10 frames on 3 columns: 3 frames each, the last column takes the rest (4).
  std::vector<std::int16_t> s;
  for (int f = 0; f < 10; ++f) {
    s.push_back(static_cast<std::int16_t>(f * 100));
    s.push_back(static_cast<std::int16_t>(-f * 100));
  }
  const std::vector<TWaveColumn> c = ComputeWaveColumns(s.data(), 10, 2, 3);
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0].LeftMin, 0);
  EXPECT_EQ(c[0].LeftMax, 200);
  EXPECT_EQ(c[0].RightMin, -200);
  EXPECT_EQ(c[2].LeftMax, 900);
  EXPECT_EQ(c[2].RightMin, -900);

  // Mono draws its one channel in both lanes; a wide box gets one column per frame.
  const std::int16_t mono[] = {5, -7, 3};
  const std::vector<TWaveColumn> m = ComputeWaveColumns(mono, 3, 1, 100);
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[1].LeftMin, -7);
  EXPECT_EQ(m[1].RightMin, -7);
  EXPECT_TRUE(ComputeWaveColumns(nullptr, 0, 2, 100).empty());

  EXPECT_EQ(WavePixelForPosition(50, 100, 201), 100);
  EXPECT_EQ(WavePositionForPixel(-5, 101, 1000), 0);
  EXPECT_EQ(WavePositionForPixel(500, 101, 1000), 1000);
  EXPECT_EQ(WavePositionForPixel(25, 101, 1000), 250);
  EXPECT_EQ(WavePositionForPixel(5, 101, 0), -1);
}

class CartPreview : public ::testing::Test {
protected:
  CartPreview()
  {
    FFile = MakeWavFile(NewTempFolder() + "/a.wav", 100);
    FState = std::make_shared<TScriptedPreview::TState>();
    FPreview = std::make_unique<TCartPreviewState>(std::make_unique<TScriptedPreview>(FState),
                                                    [this](const std::function<void()> &AWork) {
                                                      ++FLongSteps;
                                                      AWork();
                                                    });
  }
  QString FFile;
  std::shared_ptr<TScriptedPreview::TState> FState;
  std::unique_ptr<TCartPreviewState> FPreview;
  int FLongSteps = 0;
};

TEST_F(CartPreview, OpensOncePerFileAndFallsBackToTheTypedLength)
{
  EXPECT_FALSE(FPreview->EnsureOpen("", 10));
  EXPECT_FALSE(FPreview->EnsureOpen(FFile + ".gone", 10));
  FState->Length = -1;
  ASSERT_TRUE(FPreview->EnsureOpen(FFile, 10));
  EXPECT_EQ(FPreview->DurationMs(), 10000);
  ASSERT_TRUE(FPreview->EnsureOpen(FFile, 20));
  EXPECT_EQ(FState->Calls, QStringList{"open a.wav"});
  EXPECT_EQ(FLongSteps, 1);
  EXPECT_EQ(FPreview->CounterText(0), "Preview: 0:00.0 / 0:10.0");

  // A file that cannot be played leaves the preview closed.
  FState->OpenResult = false;
  FPreview->Close();
  EXPECT_FALSE(FPreview->EnsureOpen(FFile, 10));
  EXPECT_FALSE(FPreview->Opened());
  EXPECT_EQ(FPreview->CounterText(5), "Preview: 0:00.0 / 0:05.0");
}

TEST_F(CartPreview, TransportFollowsThePreview)
{
  ASSERT_TRUE(FPreview->EnsureOpen(FFile, 0));
  FState->Position = 4000;
  ASSERT_TRUE(FPreview->Play());
  EXPECT_TRUE(FPreview->Playing());
  EXPECT_EQ(FState->Calls.last(), "play 4000");

  FState->Position = 4700;
  FPreview->Pause();
  EXPECT_FALSE(FPreview->Playing());
  EXPECT_EQ(FPreview->PositionMs(), 4700);

  // Moving while playing resumes from the new place, held within the length.
  ASSERT_TRUE(FPreview->Play());
  FPreview->MoveToMs(999999, true);
  EXPECT_EQ(FPreview->PositionMs(), 60000);
  EXPECT_EQ(FState->Calls.mid(FState->Calls.size() - 2), (QStringList{"seek 60000", "play 60000"}));
  EXPECT_TRUE(FPreview->Playing());

  // The tick sees the end of the file.
  FState->Playing = false;
  FPreview->Tick();
  EXPECT_FALSE(FPreview->Playing());

  FPreview->Stop();
  EXPECT_EQ(FPreview->PositionMs(), 0);
  EXPECT_EQ(FState->Calls.mid(FState->Calls.size() - 2), (QStringList{"stop", "seek 0"}));

  FState->PlayResult = false;
  EXPECT_FALSE(FPreview->Play());
  EXPECT_FALSE(FPreview->Playing());

  FPreview->Close();
  EXPECT_EQ(FState->Calls.last(), "close");
  EXPECT_FALSE(FPreview->Play());
}

// Save puts a downloaded cover in place before the cart that names it is stored; when either
// step fails, the cover file is what it was and the download waits for another Save.
TEST(PendingCover, AFailedSaveLeavesTheOldCoverAndKeepsTheDownload)
{
  const TScopedDataRoot root;
  const QString covers = AppMediaFolder() + "/covers";
  EnsureFolderExists(covers);
  const QString coverFile = AppMediaFolder() + "/" + CartCoverRelativePath(8);
  const auto download = [](TPendingCover &APending) {
    const QString file = TPendingCover::NewFileName(8);
    ASSERT_TRUE(WriteBytes(file, "new"));
    APending.Take(file, 8);
  };
  const auto failingStore = [] { throw ETarvoError("The database is not answering."); };

  for (const bool hadCover : {true, false}) {
    SCOPED_TRACE(hadCover ? "over an old cover" : "no cover before");
    QFile::remove(coverFile);
    if (hadCover) {
      ASSERT_TRUE(WriteBytes(coverFile, "old"));
    }
    TPendingCover pending;
    download(pending);
    EXPECT_THROW(pending.Commit(failingStore), ETarvoError);
    EXPECT_EQ(QFileInfo::exists(coverFile), hadCover);
    if (hadCover) {
      EXPECT_EQ(ReadBytes(coverFile), "old");
    }
    ASSERT_TRUE(pending.Active());
    EXPECT_EQ(ReadBytes(pending.FileName()), "new");
    EXPECT_EQ(FolderEntries(covers).size(), hadCover ? 2 : 1); // no copy left behind

    // Saved again once the cart can be stored, the download takes the cover's place.
    bool stored = false;
    pending.Commit([&] {
      EXPECT_EQ(ReadBytes(coverFile), "new"); // in place before the cart names it
      stored = true;
    });
    EXPECT_TRUE(stored);
    EXPECT_FALSE(pending.Active());
    EXPECT_EQ(ReadBytes(coverFile), "new");
    EXPECT_EQ(FolderEntries(covers), QStringList{"8.jpg"});
  }

  // A cover path that cannot be written (here a folder) stops the save before the cart is
  // stored.
  QFile::remove(coverFile);
  ASSERT_TRUE(QDir().mkpath(coverFile + "/inside"));
  TPendingCover pending;
  download(pending);
  bool stored = false;
  EXPECT_THROW(pending.Commit([&] { stored = true; }), ETarvoError);
  EXPECT_FALSE(stored);
  EXPECT_TRUE(pending.Active());
  EXPECT_EQ(ReadBytes(pending.FileName()), "new");
}
