// labels: gui db mariadb
// The cart editor offscreen, on both engines, with a scripted preview and lookup.

#include "../LibraryTestSupport.h"
#include "KeyTyping.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uAudioEngine.h"
#include "uTextUtils.h"
#include "uCartEditForm.h"
#include "uCartEditState.h"
#include "uInternetMetaLookup.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QCoreApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Each test gets a station database through TStationDbTest. FPrompter records the messages, errors
// and questions the editor raises and serves scripted answers. FPreviews scripts the preview
// player and records the calls made to it.
class CartEditForm : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    // The covers folder exists before every test, so the cover tests can list it and compare it
    // with exactly the files a save leaves behind.
    EnsureFolderExists(AppMediaFolder() + "/covers");
  }
  // A cart whose audio file is a mono WAV of AMs milliseconds (8000 Hz) in the media folder.
  TCartMetaDef CartWithWav(int AID, int AMs)
  {
    TCartMetaDef cart;
    cart.ID = AID;
    cart.Title = "Song";
    cart.FilePath = QString::number(AID) + ".wav";
    // The flag is set here so that a later save can be checked to keep it.
    cart.NeedsMetadata = true;
    // At 8000 Hz there are 8 samples per millisecond; 3000 ms gives 24000 samples, a 3 s file.
    MakeWavFile(AppMediaFolder() + "/" + cart.FilePath, AMs * 8, 8000);
    SaveCartMeta(cart);
    return cart;
  }
  // The waveform is read on a worker: its end arrives through the event loop.
  static void WaitForWaveform(const TCartEditForm &AForm)
  {
    // Returns at once when no read was started, for example when the cart has no WAV.
    while (AForm.Waveform().Reading())
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  // The edit of a typed number field (TCartEntry).
  static QLineEdit *Entry(TCartEditForm &AForm, int AEntry)
  {
    // The array's order must match the TCartEntry values below ceFirstMarker. Marker entries index
    // MarkerEdits from ceFirstMarker, so ceFirstMarker + 5 is MarkerEdits[5], whose refusal names
    // Extro End.
    QLineEdit *const edits[] = {AForm.edtYear,       AForm.edtUKChart,   AForm.edtUSChart,
                                AForm.edtDuration,   AForm.edtMaxStretch, AForm.edtMaxShrink};
    return AEntry < ceFirstMarker ? edits[AEntry] : AForm.MarkerEdits[AEntry - ceFirstMarker];
  }
  // Cleared per case by the tests that loop, because messages collect across forms.
  TTestPrompter FPrompter;
  TScriptedPreviewScope FPreviews;
};

} // namespace

TEST_P(CartEditForm, AnEmptyNumberOpensOnDefaultsAndSaveCreatesTheCart)
{
  // Cart 123 is not stored and has no file, so every field opens on its default.
  TCartEditForm form(nullptr, 123);
  EXPECT_EQ(form.windowTitle(), "Edit Cart 123");
  EXPECT_EQ(form.lblCartID->text(), "Cart: 123");
  EXPECT_EQ(form.edtFilePath->text(), "123.wav");
  EXPECT_EQ(form.cmbItemType->currentText(), "Song");
  EXPECT_EQ(form.cmbEndMode->currentText(), "Smart Cut");
  EXPECT_EQ(form.cmbRating->currentText(), "C");
  EXPECT_EQ(form.edtMaxStretch->text(), "3");
  EXPECT_EQ(form.edtMaxShrink->text(), "5");
  EXPECT_EQ(form.edtYear->text(), "");
  EXPECT_TRUE(form.chkAllowScheduling->isChecked());
  EXPECT_TRUE(form.chkAllowTimeStretch->isChecked());
  EXPECT_EQ(form.lblWaveStatus->text(), "Audio file not found: 123.wav");
  EXPECT_EQ(form.lblCoverPath->text(), "(no cover selected)");
  EXPECT_EQ(form.lblPreviewCounter->text(), "Preview: 0:00.0 / 0:00.0");

  form.btnSave->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(123, cart));
  TCartMetaDef expected;
  expected.ID = 123;
  expected.FilePath = "123.wav";
  // Apart from ID and path, the stored cart equals a default TCartMetaDef, so the defaults shown
  // above are what the struct holds.
  EXPECT_EQ(cart, expected);
}

TEST_P(CartEditForm, SaveReadsTheFieldsAsTypedAndKeepsTheMetadataFlag)
{
  // The 3000 ms file is the length the form shows and saves, not the 200 stored below.
  TCartMetaDef stored = CartWithWav(5, 3000);
  stored.IntroMarkerSec = 1.25;
  stored.HookEndSec = 2;
  stored.ItemType = "voice_track";
  stored.ReleaseYear = 1977;
  stored.DurationSec = 200; // not the file's length: the file's is shown and stored
  SaveCartMeta(stored);

  TCartEditForm form(nullptr, 5);
  WaitForWaveform(form);
  // A stored item type of voice_track appears at index 0.
  EXPECT_EQ(form.cmbItemType->currentIndex(), 0);
  EXPECT_EQ(form.edtYear->text(), "1977");
  // Marker seconds are shown with three decimals.
  EXPECT_EQ(form.edtIntroEnd->text(), "1.250");
  EXPECT_EQ(form.edtDuration->text(), "3");
  EXPECT_TRUE(form.edtDuration->isReadOnly()) << "the file's length is shown, not typed";
  // The padding is trimmed on save, as checked further down.
  TypeOver(form.edtTitle, "  New title ");
  TypeOver(form.edtYear, "");
  TypeOver(form.edtUKChart, " 7 ");
  // A comma is taken as the decimal point: "0,5" is stored as 0.5.
  TypeOver(form.edtIntroStart, "0,5");
  TypeOver(form.edtHookEnd, "2.75");
  TypeOver(form.edtOutroEnd, "3");
  TypeOver(form.edtMaxStretch, "8");
  // The duration field is read-only while a file length is known, so the typing changes nothing.
  TypeOver(form.edtDuration, "5000");
  EXPECT_EQ(form.edtDuration->text(), "3");
  // Per the checks below, these indexes store "link", "fade" and rating "A".
  form.cmbItemType->setCurrentIndex(2);
  form.cmbEndMode->setCurrentIndex(3);
  form.cmbRating->setCurrentIndex(0);
  form.chkAllowScheduling->setChecked(false);
  form.btnSave->click();
  EXPECT_TRUE(FPrompter.Messages.isEmpty()) << FPrompter.Messages.join('|').toStdString();

  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(5, cart));
  EXPECT_EQ(cart.Title, "New title");
  EXPECT_EQ(cart.ReleaseYear, 0);
  EXPECT_EQ(cart.UKChartPosition, 7);
  EXPECT_EQ(cart.IntroStartSec, 0.5);
  // The Intro End marker was not typed over and keeps its stored 1.25.
  EXPECT_EQ(cart.IntroMarkerSec, 1.25);
  EXPECT_EQ(cart.HookEndSec, 2.75);
  EXPECT_EQ(cart.OutroEndSec, 3.0);
  EXPECT_EQ(cart.MaxStretchPct, 8);
  // An untouched field keeps the value it opened with.
  EXPECT_EQ(cart.MaxShrinkPct, 5);
  EXPECT_EQ(cart.ItemType, "link");
  EXPECT_EQ(cart.EndMode, "fade");
  EXPECT_EQ(cart.SongRating, "A");
  EXPECT_FALSE(cart.AllowScheduling);
  EXPECT_EQ(cart.DurationSec, 3); // the loaded WAV's length
  EXPECT_TRUE(cart.NeedsMetadata);
}

// Every number field, typed key by key, is stored as typed or refused with a sentence that
// names what it takes: the dialog stays open, the refused field has the focus, and the
// station database is byte for byte as before (no year or peak of 0, no old value kept, no
// negative marker stored as 0, no marker beyond the 3 s file, no length other than the
// file's).
TEST_P(CartEditForm, ANumberAFieldDoesNotTakeIsRefusedAndNothingIsStored)
{
  // The 3 s file sets the upper bound of every marker range at 3.000.
  CartWithWav(7, 3000);
  const QString year = QStringLiteral("The year must be a whole number from 1 to 9999, or left empty.");
  const QString uk = QStringLiteral("The UK chart peak must be a whole number from 1 to 9999, or left empty.");
  const QString us = QStringLiteral("The US chart peak must be a whole number from 1 to 9999, or left empty.");
  const QString stretch = QStringLiteral("The maximum stretch in per cent must be a whole number from 0 to 50.");
  const QString shrink = QStringLiteral("The maximum shrink in per cent must be a whole number from 0 to 50.");
  const QString introStart = QStringLiteral("The Intro Start marker in seconds must be a number from 0.000 to 3.000.");
  const QString extroEnd = QStringLiteral("The Extro End marker in seconds must be a number from 0.000 to 3.000.");
  const struct {
    int Field; // TCartEntry
    const char *Typed;
    QString Message;
  } cases[] = {
      {ceYear, "abc", year},
      {ceYear, "-5", year},
      {ceYear, "0", year},
      {ceUKChart, "99999999999", uk},
      {ceUKChart, "-3", uk},
      {ceUSChart, "abc", us},
      {ceMaxStretch, "abc", stretch},
      {ceMaxStretch, "99999999999", stretch},
      {ceMaxStretch, "5000", stretch},
      {ceMaxStretch, "-1", stretch},
      {ceMaxShrink, "100", shrink},
      {ceMaxShrink, "", shrink},
      {ceFirstMarker, "-7", introStart},
      {ceFirstMarker, "abc", introStart},
      {ceFirstMarker, "", introStart},
      {ceFirstMarker + 5, "99999", extroEnd},
      {ceFirstMarker + 5, "3.001", extroEnd},
      {ceFirstMarker, "2",
       QStringLiteral("The Intro Start marker must not lie after the Intro End marker, unless that is 0 (not set).")},
  };
  // Snapshot of the whole database before any case; after each refused save it must be unchanged.
  const QStringList before = [this] {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    FPrompter.Messages.clear();
    // A fresh form per case, so no field carries over from the case before.
    TCartEditForm form(nullptr, 7);
    // Shown so that the refused field can take the focus checked below.
    form.show();
    WaitForWaveform(form);
    // Intro End is set to 1 so the last case's Intro Start of 2 lies after it. The other cases'
    // bounds still come from the 3 s file.
    TypeOver(form.edtIntroEnd, "1");
    TypeOver(form.edtTitle, "Typed");
    TypeOver(Entry(form, c.Field), QString::fromUtf8(c.Typed));
    // No validator drops characters while typing; refusal happens only on Save.
    ASSERT_EQ(Entry(form, c.Field)->text(), QString::fromUtf8(c.Typed)) << "every key is kept";
    form.btnSave->click();
    EXPECT_EQ(FPrompter.Messages, QStringList{c.Message});
    EXPECT_TRUE(FPrompter.Errors.isEmpty());
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_TRUE(Entry(form, c.Field)->hasFocus());
    TDbConnection db = Open();
    EXPECT_EQ(DumpDatabase(db), before);
  }
}

// Without a file whose length can be read, the typed duration is the cart's and bounds the
// markers.
TEST_P(CartEditForm, WithoutAReadableFileTheTypedDurationIsStoredAndBoundsTheMarkers)
{
  // Cart 8 has no stored row and no file, so no length is known and the duration is typed.
  TCartEditForm form(nullptr, 8);
  EXPECT_FALSE(form.edtDuration->isReadOnly());
  TypeOver(form.edtDuration, "abc");
  form.btnSave->click();
  // Refused before anything is written, so the cart is still not stored.
  EXPECT_EQ(FPrompter.Messages, QStringList{"The duration in seconds must be a whole number from 0 to 86400."});
  TCartMetaDef cart;
  EXPECT_FALSE(TryGetCartMeta(8, cart));

  FPrompter.Messages.clear();
  TypeOver(form.edtDuration, "60");
  // 61 is past the typed 60 s, so the bound message names 60.000.
  TypeOver(form.edtOutroEnd, "61");
  form.btnSave->click();
  EXPECT_EQ(FPrompter.Messages,
            QStringList{"The Extro End marker in seconds must be a number from 0.000 to 60.000."});
  EXPECT_FALSE(TryGetCartMeta(8, cart));

  // With 5000 s typed, the Extro End of 61 now lies inside the bound and is stored as typed.
  TypeOver(form.edtDuration, "5000");
  form.btnSave->click();
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  EXPECT_EQ(cart.DurationSec, 5000);
  EXPECT_EQ(cart.OutroEndSec, 61.0);
}

TEST_P(CartEditForm, AFailedSaveShowsWhyAndStaysOpen)
{
  // Cart number 0 is refused by the save itself; the error is reported and the dialog stays open.
  TCartEditForm form(nullptr, 0);
  form.btnSave->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"Could not save the cart: Select a cart before editing its metadata."});
  EXPECT_NE(form.result(), QDialog::Accepted);
}

TEST_P(CartEditForm, ACartThatCannotBeReadSaysSoInPlainWords)
{
  // The database server does not answer when the editor opens: the message says what could
  // not be done and why, without the driver's text.
  ConfigureUnreachableDatabase();
  // The editor is expected to throw from its constructor when the cart cannot be read.
  try {
    TCartEditForm form(nullptr, 1);
    ADD_FAILURE() << "the editor opened without its cart";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), QStringLiteral("The cart could not be loaded: the station database did not answer. Try again."));
  }
}

TEST_P(CartEditForm, TheNewsBedFollowsTheTickOnlyForItsOwnCart)
{
  // Cart 9 is the news bed before the editor of cart 5 opens.
  SetNewsBedCartID(9);
  {
    TCartEditForm form(nullptr, 5);
    EXPECT_FALSE(form.chkNewsBed->isChecked());
    // Saving cart 5 unticked leaves another cart's news bed alone.
    form.btnSave->click();
  }
  EXPECT_EQ(GetNewsBedCartID(), 9);
  {
    TCartEditForm form(nullptr, 5);
    form.chkNewsBed->setChecked(true);
    form.btnSave->click();
  }
  EXPECT_EQ(GetNewsBedCartID(), 5);
  {
    TCartEditForm form(nullptr, 5);
    EXPECT_TRUE(form.chkNewsBed->isChecked());
    // Unticking the cart that is the news bed clears it to 0.
    form.chkNewsBed->setChecked(false);
    form.btnSave->click();
  }
  EXPECT_EQ(GetNewsBedCartID(), 0);
}

TEST_P(CartEditForm, AnEmptyDurationIsFilledFromTheWavRoundedHalfToEven)
{
  // 215.5 s rounds to the even 216, and 214.5 s rounds down to the even 214.
  for (const auto &[ms, expected] : {std::pair{215500, "216"}, std::pair{214500, "214"}}) {
    TCartMetaDef cart = CartWithWav(20, ms);
    TCartEditForm form(nullptr, 20);
    WaitForWaveform(form);
    EXPECT_EQ(form.edtDuration->text(), expected);
    EXPECT_TRUE(form.Waveform().Loaded());
    EXPECT_EQ(form.lblWaveStatus->text(), QStringLiteral("Preview marker at 0.000 sec. File duration %1 sec, 1 "
                                                         "channel(s). Use the Set buttons below to store cart markers.")
                                              .arg(expected));
    // The preview was last asked to open this cart's file, by its path relative to the media
    // folder.
    EXPECT_EQ(FPreviews.State->Calls.last(), "open 20.wav");
  }
}

TEST_P(CartEditForm, OtherFormatsPreviewWithoutAWaveform)
{
  CartWithWav(6, 1000);
  // These bytes are not real audio; the scripted preview does not read them.
  ASSERT_TRUE(WriteBytes(AppMediaFolder() + "/song.mp3", "stands in for an mp3"));
  TCartEditForm form(nullptr, 6);
  WaitForWaveform(form);
  ASSERT_TRUE(form.Waveform().Loaded());

  // Typing a path reloads nothing; Browse does.
  form.edtFilePath->setText("song.mp3");
  // Typing a path alone does not reload, so the waveform of 6.wav stays loaded.
  EXPECT_TRUE(form.Waveform().Loaded());
  FPrompter.FileAnswers << AppMediaFolder() + "/song.mp3";
  form.btnBrowseAudio->click();
  // Browse loads the chosen file; an mp3 gets no waveform.
  EXPECT_FALSE(form.Waveform().Loaded());
  EXPECT_EQ(form.edtFilePath->text(), AppMediaFolder() + "/song.mp3");
  EXPECT_EQ(form.lblWaveStatus->text(),
            "Waveform view is WAV-only. Preview still works, and the Set buttons use the current playhead.");
  // The duration is not refreshed from the mp3; it keeps the 1 s of the WAV read before.
  EXPECT_EQ(form.edtDuration->text(), "1"); // the length stays that of the field

  FPreviews.State->Calls.clear();
  form.btnPreviewPlay->click();
  EXPECT_EQ(FPreviews.State->Calls, QStringList{"play 0"});
  EXPECT_TRUE(form.PreviewTimer->isActive());
  EXPECT_TRUE(form.btnPreviewPause->isEnabled());

  // The playhead beyond the typed length: Set writes the length.
  form.edtDuration->setText("200");
  // A position of 250500 ms shows as 4:10.5. The total of 1:00.0 is the scripted preview's 60 s,
  // not the 200 typed.
  FPreviews.State->Position = 250500;
  form.PreviewTimerTick();
  EXPECT_EQ(form.lblPreviewCounter->text(), "Preview: 4:10.5 / 1:00.0");
  // Button 5 is Extro End. The playhead at 250.5 s lies past the typed 200 s, so 200.000 is
  // written.
  form.MarkerSetButtons[5]->click();
  EXPECT_EQ(form.edtOutroEnd->text(), "200.000");
  form.MarkerSetButtons[0]->click();
  EXPECT_EQ(form.edtIntroStart->text(), "200.000");

  // The end of the file turns the timer off.
  FPreviews.State->Playing = false;
  // A tick that finds playback ended stops the timer.
  form.PreviewTimerTick();
  EXPECT_FALSE(form.PreviewTimer->isActive());
  form.btnPreviewStop->click();
  // Stop ends playback and then returns the playhead to 0.
  EXPECT_EQ(FPreviews.State->Calls.mid(FPreviews.State->Calls.size() - 2), (QStringList{"stop", "seek 0"}));

  // A failed play is reported as an error.
  FPreviews.State->PlayResult = false;
  form.btnPreviewPlay->click();
  EXPECT_EQ(FPrompter.Errors, QStringList{"Could not start preview playback."});
  // The open fails on the new path, and that error comes last.
  FPreviews.State->OpenResult = false;
  form.edtFilePath->setText("other.mp3");
  ASSERT_TRUE(WriteBytes(AppMediaFolder() + "/other.mp3", "x"));
  form.btnPreviewPlay->click();
  EXPECT_EQ(FPrompter.Errors.last(), "Could not open this cart for preview playback.");
}

// While the station is on air a preview that would play on the on-air output runs silent:
// the editor says why when it starts, once, as the other library windows do, and its status
// line leads with the reason while it plays.
TEST_P(CartEditForm, APreviewKeptOffTheAirSaysWhyOnce)
{
  CartWithWav(8, 1000);
  TCartEditForm form(nullptr, 8);
  WaitForWaveform(form);
  // The scripted preview now reports that it plays silent for this reason.
  FPreviews.State->SilentReason = MSG_PREVIEW_SILENT_ON_AIR_OUTPUT;
  form.btnPreviewPlay->click();
  EXPECT_EQ(FPrompter.Messages, QStringList{MSG_PREVIEW_SILENT_ON_AIR_OUTPUT});
  EXPECT_TRUE(form.lblWaveStatus->toolTip().startsWith(MSG_PREVIEW_SILENT_ON_AIR_OUTPUT))
      << form.lblWaveStatus->toolTip().toStdString();
  form.btnPreviewStop->click();
  // Stopping and playing again does not repeat the message.
  form.btnPreviewPlay->click();
  EXPECT_EQ(FPrompter.Messages.size(), 1);
  EXPECT_TRUE(FPrompter.Errors.isEmpty());
}

TEST_P(CartEditForm, TheWaveformShowsMarkersAndMovesThePlayhead)
{
  CartWithWav(7, 10000); // 10 s
  TCartEditForm form(nullptr, 7);
  // The size only takes effect once the grab below lays the form out.
  form.resize(1870, 1100);
  WaitForWaveform(form);
  form.edtIntroStart->setText("5");
  form.edtOutroEnd->setText("99"); // beyond the length: drawn at the end
  const QImage image = form.pbWaveform->grab().toImage(); // lays the resized form out first
  const int w = form.pbWaveform->width();
  ASSERT_EQ(image.width(), w);
  // The marker column is 5/10 of (w - 1), rounded half to even; with w = 1001 that is column 500.
  const int mid = static_cast<int>(RoundHalfEven(5.0 / 10.0 * (w - 1)));
  // Row 1 at that column has the colour expected for the Intro Start marker.
  EXPECT_EQ(image.pixelColor(mid, 1), QColor(0xFF, 0xFF, 0x00));
  // The Extro End at 99 s lies past 10 s, so it is drawn at the last column, w - 1.
  EXPECT_EQ(image.pixelColor(w - 1, 1), QColor(0xFF, 0x80, 0x40));

  // A press on the waveform moves the playhead there (the preview knows 60 s).
  const int x = (w - 1) / 4;
  // A press then a release at x moves the playhead without starting playback.
  form.WaveMouseDown(x);
  form.WaveMouseUp(x);
  // The position is 60000 * x / (w - 1) ms; with w = 1001, x = 250 gives 15000 ms.
  EXPECT_EQ(form.PreviewState().PositionMs(), RoundHalfEven(60000.0 * x / (w - 1)));
  EXPECT_FALSE(form.PreviewState().Playing());
}

TEST_P(CartEditForm, LookupFillsYearAndChartAndReportsTheCover)
{
  TInternetTrackMeta answer;
  answer.Found = true;
  answer.ReleaseYear = 1991;
  answer.UKChartPosition = 2;
  answer.CoverURL = "https://covers.example/a.jpg";
  bool downloads = false;
  TInternetMetaLookup lookup;
  // The fetch stub always finds the track and returns the current answer, so later changes to
  // answer reach later clicks.
  lookup.FetchTrackMetadata = [&](const QString &, const QString &, TInternetTrackMeta &AMeta, QString &) {
    AMeta = answer;
    return true;
  };
  // The download fails with HTTP 404 until downloads is set.
  lookup.DownloadCoverToFile = [&](const QString &, const QString &AFileName, QString &AMessage) {
    if (!downloads) {
      AMessage = "HTTP 404";
      return false;
    }
    return WriteBytes(AFileName, CoverImage(Qt::red));
  };
  // Installs the stubbed lookup for the life of this scope.
  const TScopedInternetMetaLookup scope(lookup);

  CartWithWav(8, 1000);
  TCartEditForm form(nullptr, 8);
  form.edtTitle->setText("Title");
  form.btnGetMeta->click();
  // The report joins one line per filled field with CR LF, and the cover failure comes last.
  EXPECT_EQ(FPrompter.Messages.last(),
            "Year set to 1991.\r\nUK chart peak set to 2.\r\nCover was found but could not be downloaded: HTTP 404");
  EXPECT_EQ(form.edtYear->text(), "1991");
  EXPECT_EQ(form.edtUKChart->text(), "2");
  EXPECT_EQ(form.edtTitle->text(), "Title");

  answer.ReleaseYear = 0;
  answer.UKChartPosition = 0;
  form.btnGetMeta->click();
  // With year and chart peak 0, only the cover line is reported.
  EXPECT_EQ(FPrompter.Messages.last(), "Cover was found but could not be downloaded: HTTP 404");

  downloads = true;
  form.btnGetMeta->click();
  EXPECT_EQ(FPrompter.Messages.last(), "Cover downloaded.");
  // The cover path is shown relative to the media folder, named by cart number.
  EXPECT_EQ(form.lblCoverPath->text(), "covers/8.jpg");
  // Nothing is stored until Save.
  TCartMetaDef cart;
  // The lookup changed only the fields; the stored year is still 0 until Save.
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  EXPECT_EQ(cart.ReleaseYear, 0);
  form.btnSave->click();
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  EXPECT_EQ(cart.ReleaseYear, 1991);
  EXPECT_EQ(cart.CoverPath, "covers/8.jpg");
  EXPECT_EQ(ReadBytes(AppMediaFolder() + "/covers/8.jpg"), CoverImage(Qt::red));
  // Only the saved cover is left; the failed and earlier downloads left no files in the folder.
  EXPECT_EQ(FolderEntries(AppMediaFolder() + "/covers"), QStringList{"8.jpg"});
}

TEST_P(CartEditForm, AFoundCoverReplacesTheCoverFileOnlyOnSave)
{
  TInternetTrackMeta answer;
  answer.Found = true;
  answer.CoverURL = "https://covers.example/new.jpg";
  TInternetMetaLookup lookup;
  lookup.FetchTrackMetadata = [&](const QString &, const QString &, TInternetTrackMeta &AMeta, QString &) {
    AMeta = answer;
    return true;
  };
  lookup.DownloadCoverToFile = [](const QString &, const QString &AFileName, QString &) {
    return WriteBytes(AFileName, CoverImage(Qt::green));
  };
  const TScopedInternetMetaLookup scope(lookup);
  TCartMetaDef stored = CartWithWav(8, 1000);
  stored.CoverPath = "covers/8.jpg";
  SaveCartMeta(stored);
  const QString coverFile = AppMediaFolder() + "/covers/8.jpg";
  const QByteArray oldCover = CoverImage(Qt::blue);
  // The old cover's bytes differ from the green download, so it is clear which file is in place.
  ASSERT_TRUE(WriteBytes(coverFile, oldCover));

  // Get Meta, then Cancel: the cart and its cover file stay as they were, and the download
  // leaves nothing behind.
  {
    TCartEditForm form(nullptr, 8);
    form.btnGetMeta->click();
    EXPECT_EQ(FPrompter.Messages.last(), "Cover downloaded.");
    EXPECT_EQ(form.lblCoverPath->text(), "covers/8.jpg");
    // The download has not overwritten the cover file before Save.
    EXPECT_EQ(ReadBytes(coverFile), oldCover);
    form.btnCancel->click();
    EXPECT_EQ(form.result(), QDialog::Rejected);
  }
  EXPECT_EQ(ReadBytes(coverFile), oldCover);
  EXPECT_EQ(FolderEntries(AppMediaFolder() + "/covers"), QStringList{"8.jpg"});

  // A cover chosen after the download wins, and the download goes.
  {
    TCartEditForm form(nullptr, 8);
    form.btnGetMeta->click();
    // Clearing after the download drops it; Save stores an empty cover path and leaves the old
    // file as it was.
    form.btnClearCover->click();
    form.btnSave->click();
  }
  EXPECT_EQ(ReadBytes(coverFile), oldCover);
  EXPECT_EQ(FolderEntries(AppMediaFolder() + "/covers"), QStringList{"8.jpg"});
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  EXPECT_EQ(cart.CoverPath, "");

  // Save puts it in place.
  {
    TCartEditForm form(nullptr, 8);
    form.btnGetMeta->click();
    form.btnSave->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  // Only on Save do the downloaded bytes replace the old cover file.
  EXPECT_EQ(ReadBytes(coverFile), CoverImage(Qt::green));
  EXPECT_EQ(FolderEntries(AppMediaFolder() + "/covers"), QStringList{"8.jpg"});
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  EXPECT_EQ(cart.CoverPath, "covers/8.jpg");
}

TEST_P(CartEditForm, ACoverThatCannotBePutInPlaceStoresNothingAndKeepsTheEditorOpen)
{
  TInternetMetaLookup lookup;
  lookup.FetchTrackMetadata = [](const QString &, const QString &, TInternetTrackMeta &AMeta, QString &) {
    AMeta.Found = true;
    AMeta.ReleaseYear = 1991;
    AMeta.CoverURL = "https://covers.example/new.jpg";
    return true;
  };
  lookup.DownloadCoverToFile = [](const QString &, const QString &AFileName, QString &) {
    return WriteBytes(AFileName, CoverImage(Qt::green));
  };
  const TScopedInternetMetaLookup scope(lookup);
  const TCartMetaDef stored = CartWithWav(8, 1000);
  // Where the cover goes, a folder is in the way.
  const QString coverFile = AppMediaFolder() + "/covers/8.jpg";
  // A folder at the cover's path makes the cover file impossible to write.
  ASSERT_TRUE(QDir().mkpath(coverFile + "/inside"));

  TCartEditForm form(nullptr, 8);
  WaitForWaveform(form);
  form.btnGetMeta->click();
  form.btnSave->click();
  EXPECT_NE(form.result(), QDialog::Accepted);
  ASSERT_EQ(FPrompter.Errors.size(), 1);
  EXPECT_TRUE(FPrompter.Errors[0].startsWith("Could not save the cart: Could not store the cover " + coverFile))
      << qPrintable(FPrompter.Errors[0]);
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  // The failed cover store left the stored cart exactly as it was.
  EXPECT_EQ(cart, stored);

  // Nothing typed or downloaded is lost: once the way is clear, Save stores both.
  ASSERT_TRUE(QDir(coverFile).removeRecursively());
  // The form kept the typed year and the downloaded cover, so this save stores both.
  form.btnSave->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  EXPECT_EQ(cart.CoverPath, "covers/8.jpg");
  EXPECT_EQ(cart.ReleaseYear, 1991);
  EXPECT_EQ(ReadBytes(coverFile), CoverImage(Qt::green));
  EXPECT_EQ(FolderEntries(AppMediaFolder() + "/covers"), QStringList{"8.jpg"});
}

TEST_P(CartEditForm, ALookupShowsThatItRunsAndCancelEndsIt)
{
  // The lookup never answers on its own and records how it ended.
  const TNeverAnsweringLookupScope lookup;
  CartWithWav(8, 1000);
  TCartEditForm form(nullptr, 8);
  form.edtTitle->setText("Title");
  const QString year = form.edtYear->text();
  form.show();

  // Runs the checks and the Cancel once the lookup has started, while it is still running.
  const TStepWhenReady cancel([&] { return lookup.Started.load(); },
                              [&] {
                                EXPECT_TRUE(form.LookupRunning());
                                EXPECT_EQ(form.btnGetMeta->text(), "Getting metadata...");
                                EXPECT_FALSE(form.btnGetMeta->isEnabled());
                                EXPECT_FALSE(form.btnSave->isEnabled());
                                EXPECT_FALSE(form.edtYear->isEnabled());
                                EXPECT_TRUE(form.btnCancel->isEnabled());
                                // Discard answers the unsaved-changes question, so the typed title
                                // is not stored.
                                FPrompter.UnsavedAnswers << uaDiscard; // the typed title goes
                                form.btnCancel->click();
                              });
  form.btnGetMeta->click();

  EXPECT_TRUE(cancel.Taken());
  EXPECT_EQ(FPrompter.Questions, QStringList{"Cart 8 has changes that are not saved. Save before closing?"});
  EXPECT_FALSE(form.isVisible());
  // Cancel ends the running lookup with the cancel message.
  EXPECT_EQ(lookup.EndedWith, LOOKUP_CANCELLED_MESSAGE);
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_FALSE(form.LookupRunning());
  EXPECT_EQ(form.btnGetMeta->text(), "Get Meta");
  // The year keeps the value it had before the lookup.
  EXPECT_EQ(form.edtYear->text(), year); // what the lookup gave after the cancel is not used
  EXPECT_TRUE(FPrompter.Messages.isEmpty()); // a cancelled lookup reports nothing
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(8, cart));
  EXPECT_EQ(cart.Title, "Song");
}

// Closing with changes asks; Save there stores what the fields say and closes as Save does.
// A cover chosen is a change too.
TEST_P(CartEditForm, SavingFromTheClosingQuestionStoresTheCart)
{
  CartWithWav(7, 1000);
  const QString cover = AppMediaFolder() + "/covers/new.png";
  // A real 4x4 image file for the cover browse to pick.
  QImage(4, 4, QImage::Format_RGB32).save(cover);
  const struct {
    const char *What;
    std::function<void(TCartEditForm &)> Change;
    std::function<void(const TCartMetaDef &)> Expect;
  } cases[] = {
      {"a title typed", [](TCartEditForm &AForm) { AForm.edtTitle->setText("New Title"); },
       [](const TCartMetaDef &ACart) { EXPECT_EQ(ACart.Title, "New Title"); }},
      {"a cover chosen",
       [&](TCartEditForm &AForm) {
         FPrompter.FileAnswers << cover;
         AForm.btnBrowseCover->click();
       },
       [&](const TCartMetaDef &ACart) { EXPECT_EQ(ACart.CoverPath, QFileInfo(cover).absoluteFilePath()); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TCartEditForm form(nullptr, 7);
    form.show();
    WaitForWaveform(form);
    c.Change(form);
    FPrompter.Questions.clear();
    // Answers Save to the question Cancel raises.
    FPrompter.UnsavedAnswers << uaSave;
    form.btnCancel->click();
    EXPECT_EQ(FPrompter.Questions, QStringList{"Cart 7 has changes that are not saved. Save before closing?"});
    EXPECT_FALSE(form.isVisible());
    // Saving from the closing question ends the dialog as Accepted, as Save does.
    EXPECT_EQ(form.result(), QDialog::Accepted);
    TCartMetaDef cart;
    ASSERT_TRUE(TryGetCartMeta(7, cart));
    c.Expect(cart);
  }
}

// Registers the parameterised tests above with the database engines this suite macro supplies.
TARVO_DB_TEST_SUITE(CartEditForm);
