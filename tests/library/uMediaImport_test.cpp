// labels: db mariadb external
// Importing files as carts (one file, and the batch grid's rows) on both engines.

#include "LibraryTestSupport.h"
#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uErrors.h"
#include "uInternetMetaLookup.h"
#include "uMediaImport.h"
#include "uStationSchema.h"
#include "uWavLoader.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Runs AWork and returns the message of any ETarvoError it throws. It returns an empty string when
// AWork returns normally, and other exception types pass through to the test. Comparing the result
// with a non-empty sentence therefore checks both that the call refused and what it said.
QString ErrorOf(const std::function<void()> &AWork)
{
  try {
    AWork();
  } catch (const ETarvoError &E) {
    return E.Message();
  }
  return QString();
}

// Stores a cart with only an ID and a title, which is enough for that number to count as taken by
// the import and cart-assignment checks below.
void AddCart(int AID)
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = QStringLiteral("existing");
  SaveCartMeta(cart);
}

// Builds a grid row for a source path as a newly added file gets it, then overwrites only its Use
// and Cart cells; the 1 passed on ends up in the row's last cell, as the first test shows with 7.
TImportGridRow Row(const QString &AUse, const QString &ASource, const QString &ACart)
{
  TImportGridRow row = NewImportGridRow(ASource, 1);
  row[COL_USE] = AUse;
  row[COL_CART] = ACart;
  return row;
}

} // namespace

TEST(MediaImportRules, ANewRowTakesArtistAndTitleFromTheFileName)
{
  // The file name is split at its first " - ": "A - B - Live" gives artist "A" and title "B -
  // Live", and the extension is dropped. The type starts as "Music" and the rating as "C".
  const TImportGridRow row = NewImportGridRow(QStringLiteral("/m/A - B - Live.mp3"), 7);
  EXPECT_EQ(QStringList(row.begin(), row.end()),
            (QStringList{"Y", "/m/A - B - Live.mp3", "", "Music", "B - Live", "A", "", "", "C", "", "", "", "7"}));
  // A dash without spaces around it is not a separator, so "a-b" stays the whole title.
  EXPECT_EQ(NewImportGridRow(QStringLiteral("/m/a-b.flac"), 0)[COL_TITLE], "a-b");
}

// A stopped batch says why, the file of the row that stopped it, and the files imported
// before it: all of them up to five, then how many more.
TEST(MediaImportRules, AStoppedImportNamesItsFileAndTheFilesImportedBeforeIt)
{
  TImportGridRows rows;
  for (int i = 1; i <= 8; ++i)
    rows << NewImportGridRow(QStringLiteral("/music/f%1.wav").arg(i), 100);
  // Row 8's source is only spaces, so the message names it as "(no file)" instead of a file name.
  rows[7][COL_SOURCE] = QStringLiteral("  ");
  const QString head = QStringLiteral("Import stopped: Cart 9 is already in use.\r\n\r\n");
  const QString flagged = QStringLiteral(". They have been flagged for metadata setup.");
  const struct {
    QList<int> Imported;
    int Row;
    QString Tail;
  } cases[] = {
      {{}, 1, "Stopped at row 1, f1.wav.\r\nNothing was imported."},
      {{1}, 3, "Stopped at row 3, f3.wav.\r\n1 file was imported before it: f1.wav" + flagged},
      {{1, 2, 3, 4, 5, 6, 7}, 8,
       "Stopped at row 8, (no file).\r\n7 files were imported before it: f1.wav, f2.wav, f3.wav, f4.wav, f5.wav, "
       "2 more" + flagged},
  };
  // Each case passes the 1-based rows imported before the stop. With seven imported, the first
  // five are named and the remaining 7 - 5 = 2 are counted as "2 more"; a single file takes the
  // singular "1 file was".
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Row);
    EXPECT_EQ(ImportStoppedMessage(rows, c.Imported, EImportStopped(c.Row, QStringLiteral("Cart 9 is already in use."))),
              head + c.Tail);
  }
}

TEST(MediaImportRules, TypeCellsFallBackToMediaNotSong)
{
  const struct {
    const char *Cell, *Stored;
  } cases[] = {{"Music", "song"}, {"SONG", "song"}, {"  song ", "song"}, {"Jingle", "jingle"}, {"link", "link"},
               {"ADVERT", "advert"}, {"news", "news"}, {"Voice", "media"}, {"", "media"}};
  // Cells are trimmed and matched without regard to case. "music" is stored as "song", and
  // anything outside the known types, including an empty cell, becomes "media".
  for (const auto &c : cases)
    EXPECT_EQ(ImportUtilNormalizeItemType(QString::fromUtf8(c.Cell)), QString::fromUtf8(c.Stored)) << c.Cell;
}

class MediaImport : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    // Each test gets its own folder for source files, so one test's file names never collide with
    // another's.
    FSources = NewTempFolder();
  }
  // A 16-bit mono WAV of AMs milliseconds at 8000 Hz, which the player loads as it is.
  QString Wav(const QString &AName, int AMs = 2000) { return MakeWavFile(FSources + "/" + AName, AMs * 8, 8000); }
  // The path where an import of cart N is expected to put its audio, "N.wav" in the application's
  // media folder; the cart row stores only the relative name.
  QString Media(const QString &AName) const { return AppMediaFolder() + "/" + AName; }
  // Folder of the current test's source files, set fresh in SetUp.
  QString FSources;
};

TEST_P(MediaImport, SingleFileChecksInOrderAndWritesNothingOnRefusal)
{
  AddCart(5);
  const QString wav = Wav("a.wav");
  // Cart 0 is refused first, before the file or the overwrite flag are considered. A missing file
  // is then reported even though cart 5 is taken, so the file check comes before the in-use check.
  EXPECT_EQ(ErrorOf([&] { ImportAudioFileToCart(wav, 0, "t", "a", "c", "song", true); }),
            "Select a cart before importing audio.");
  EXPECT_EQ(ErrorOf([&] { ImportAudioFileToCart(FSources + "/none.wav", 5, "t", "a", "c", "song", false); }),
            "The selected audio file could not be found.");
  // With the last argument false, an existing cart is refused, and the refusal must leave no media
  // file behind.
  EXPECT_EQ(ErrorOf([&] { ImportAudioFileToCart(wav, 5, "t", "a", "c", "song", false); }), "Cart 5 is already in use.");
  EXPECT_FALSE(QFileInfo::exists(Media("5.wav")));
}

TEST_P(MediaImport, ConvertedFileBecomesACartFlaggedForMetadata)
{
  const QString mp3 = MakeToneFile(FSources + "/Artist - Song.mp3", 2.0);
  // The return value is the duration in whole seconds. Title, artist and category are trimmed, the
  // type "Music" is stored as "song", and the converted audio is stored as "12.wav".
  EXPECT_EQ(ImportAudioFileToCart(mp3, 12, "  Song ", " Artist", " Rock ", "Music", false), 2);

  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(12, cart));
  TCartMetaDef expected;
  expected.ID = 12;
  expected.Title = "Song";
  expected.Artist = "Artist";
  expected.Category = "Rock";
  expected.FilePath = "12.wav";
  expected.ItemType = "song";
  expected.DurationSec = 2;
  expected.NeedsMetadata = true;
  EXPECT_EQ(cart, expected);
  EXPECT_TRUE(QFileInfo(Media("12.wav")).size() > 44 * 1000);
}

TEST_P(MediaImport, OverwriteKeepsAlbumAndCoverAndResetsTheRest)
{
  TCartMetaDef old;
  old.ID = 7;
  old.Title = "Old";
  old.Album = "The Album";
  old.CoverPath = "covers/7.jpg";
  old.SongRating = "A";
  old.ReleaseYear = 1999;
  old.UKChartPosition = 3;
  old.USChartPosition = 4;
  old.IntroStartSec = 1.5;
  old.OutroMarkerSec = 100;
  old.EndMode = "fade";
  old.AllowScheduling = false;
  SaveCartMeta(old);

  // A ".WAV" in capitals is copied, so the cart's file is the source's bytes.
  const QString source = Wav("NEW.WAV", 3000);
  // Overwriting cart 7 with a 3000 ms file returns 3. The checks below show that album and cover
  // survive, while rating goes back to "C", year, chart peaks and markers go to 0, end mode
  // becomes "smart_cut" and scheduling is allowed again.
  EXPECT_EQ(ImportAudioFileToCart(source, 7, "New", "", "", "jingle", true), 3);
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(7, cart));
  EXPECT_EQ(cart.Album, "The Album");
  EXPECT_EQ(cart.CoverPath, "covers/7.jpg");
  EXPECT_EQ(cart.Title, "New");
  EXPECT_EQ(cart.SongRating, "C");
  EXPECT_EQ(cart.ReleaseYear, 0);
  EXPECT_EQ(cart.UKChartPosition + cart.USChartPosition, 0);
  EXPECT_EQ(cart.IntroStartSec + cart.OutroMarkerSec, 0.0);
  EXPECT_EQ(cart.EndMode, "smart_cut");
  EXPECT_EQ(cart.ItemType, "jingle");
  EXPECT_TRUE(cart.AllowScheduling);
  EXPECT_TRUE(cart.NeedsMetadata);
  EXPECT_EQ(ReadBytes(Media("7.wav")), ReadBytes(source));
}

TEST_P(MediaImport, FailedConversionSavesNoCartAndLeavesNoFile)
{
  const QString bad = FSources + "/broken.ogg";
  ASSERT_TRUE(WriteBytes(bad, "not audio"));
  // The bytes are not audio, so the conversion fails, and its message names only the file's base
  // name.
  EXPECT_EQ(ErrorOf([&] { ImportAudioFileToCart(bad, 30, "t", "", "", "song", true); }),
            "ffmpeg could not convert \"broken.ogg\".");
  TCartMetaDef cart;
  EXPECT_FALSE(TryGetCartMeta(30, cart));
  // No cart row and no .wav file in the media folder: a failed conversion leaves nothing it
  // staged.
  EXPECT_EQ(FolderEntries(AppMediaFolder()).filter(".wav"), QStringList());
}

TEST_P(MediaImport, FreeCartsSkipStoredAndTypedNumbers)
{
  AddCart(1);
  AddCart(2);
  AddCart(4);

  TImportGridRows rows{Row("Y", "/a.mp3", ""), Row(" y ", "/b.mp3", ""), Row("N", "/c.mp3", "77"),
                       Row("", "/d.mp3", ""), Row("Y", "/e.mp3", "")};
  // Stored carts 1, 2 and 4 are skipped, so the three rows marked "Y", " y " and "Y" take 3, 5 and
  // 6 in grid order. The range bounds are trimmed, and success returns an empty string.
  EXPECT_EQ(AssignFreeCarts(rows, " 1 ", "99999"), "");
  EXPECT_EQ(rows[0][COL_CART], "3");
  EXPECT_EQ(rows[1][COL_CART], "5");
  EXPECT_EQ(rows[2][COL_CART], "77"); // unmarked rows are left alone
  EXPECT_EQ(rows[3][COL_CART], "");
  EXPECT_EQ(rows[4][COL_CART], "6");

  // The numbers the marked rows hold count as taken: a second press moves them on.
  EXPECT_EQ(AssignFreeCarts(rows, "1", "99999"), "");
  // After the first press the marked rows hold 3, 5 and 6; with 1, 2 and 4 stored, the next free
  // numbers are 7, 8 and 9.
  EXPECT_EQ(QStringList({rows[0][COL_CART], rows[1][COL_CART], rows[4][COL_CART]}), (QStringList{"7", "8", "9"}));

  // A range that is not two cart numbers, the last not below the first, is refused with a
  // sentence naming what it takes, and so is one with too few free numbers; nothing changes.
  const TImportGridRows before = rows;
  const QString start = QStringLiteral("The first cart of the range must be a whole number from 1 to 9999999.");
  const struct {
    const char *Start, *End;
    QString Message;
  } refused[] = {
      {"abc", "99999", start},
      {"-5", "99999", start},
      {"", "99999", start},
      {"99999999999", "99999", start},
      {"10", "9", QStringLiteral("The last cart of the range must be a whole number from 10 to 9999999.")},
      {"1", "end", QStringLiteral("The last cart of the range must be a whole number from 1 to 9999999.")},
      {"1", "-5", QStringLiteral("The last cart of the range must be a whole number from 1 to 9999999.")},
      {"1", "5", QStringLiteral("Only found 2 free carts in that range.")},
  };
  // For the range 1 to 5, stored carts take 1, 2 and 4, and the rows now hold 7, 8 and 9 outside
  // the range. That leaves only 3 and 5 for three marked rows. Every refusal leaves the rows
  // exactly as they were.
  for (const auto &c : refused)
    EXPECT_EQ(AssignFreeCarts(rows, c.Start, c.End), c.Message) << c.Start << " to " << c.End;
  EXPECT_EQ(rows, before);
  TImportGridRows one{Row("Y", "/a.mp3", "")};
  // A range of a single number works when exactly one row is marked and that number is free.
  EXPECT_EQ(AssignFreeCarts(one, "3", "3"), "");
  EXPECT_EQ(one[0][COL_CART], "3");
  TImportGridRows none{Row("N", "/a.mp3", "")};
  // With no marked row, even a valid range is refused with a prompt to add files.
  EXPECT_EQ(AssignFreeCarts(none, "1", "9"), "Add files before assigning carts.");
}

// ".wav" files the player cannot load go through the converter; one it cannot convert
// either is refused with the reason and leaves no cart and no file.
TEST_P(MediaImport, AWavThePlayerRefusesIsConvertedOrRefused)
{
  const QString sine = QStringLiteral("sine=frequency=440:sample_rate=22050:duration=1");
  // Makes a one-second 22050 Hz tone file with the given codec options, so each accepted case puts
  // a different sample format inside a .wav container.
  const auto make = [&](const QString &AName, const QStringList &ACodec) {
    const QString file = FSources + "/" + AName;
    EXPECT_TRUE(RunFfmpeg(QStringList{"-f", "lavfi", "-i", sine} + ACodec + QStringList{file})) << AName.toStdString();
    return file;
  };
  const QString plain = Wav("plain.wav", 1000);
  const struct {
    QString Source;
    bool Copied;
  } accepted[] = {
      {plain, true},
      {make("24bit.wav", {"-c:a", "pcm_s24le"}), false},
      {make("float.wav", {"-c:a", "pcm_f32le"}), false},
      {make("mp3inside.wav", {"-c:a", "libmp3lame"}), false},
  };
  // Cart numbers 71 to 74 are used in turn, which the final folder listing relies on.
  int cartID = 70;
  for (const auto &c : accepted) {
    SCOPED_TRACE(c.Source.toStdString());
    ++cartID;
    // Each one-second source returns 1. The plain 16-bit file is copied byte for byte, while the
    // 24-bit, float and MP3-in-WAV files are converted, and every result must load through
    // ReadWavPcm16.
    EXPECT_EQ(ImportAudioFileToCart(c.Source, cartID, "t", "", "", "song", false), 1);
    const QString dest = Media(QString::number(cartID) + ".wav");
    EXPECT_EQ(ReadBytes(dest) == ReadBytes(c.Source), c.Copied);
    QFile file(dest);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TWavPcm16 wav;
    EXPECT_TRUE(ReadWavPcm16(file, wav)) << "the player loads what was imported";
  }

  // Refused with the reason, through either entry: no new cart and no file, and a cart that
  // was to be overwritten keeps its row and its audio.
  const QByteArray noSamples = Chunk("data", QByteArray());
  const struct {
    const char *Name;
    QByteArray Bytes;
    const char *Message; // what the reason follows
  } refused[] = {
      {"empty.wav", QByteArray(), "ffmpeg could not convert \"empty.wav\". "},
      // A valid header and no samples: ffmpeg "converts" it into another such file.
      {"silent16.wav", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 16)), noSamples}), "\"silent16.wav\" cannot be played. "},
      {"silent24.wav", Riff({Chunk("fmt ", FmtBody(1, 2, 44100, 24)), noSamples}), "\"silent24.wav\" cannot be played. "},
      // One sample of a stereo frame: the player's loader takes it, so it is copied as it is.
      {"halfframe.wav", Pcm16Wav({1000}, 2, 44100), "\"halfframe.wav\" cannot be played. "},
  };
  // Cart 90 is imported first, so each refused overwrite below can be checked against a cart and
  // audio that already exist.
  const QString kept = Wav("kept.wav", 3000);
  ASSERT_EQ(ImportAudioFileToCart(kept, 90, "Kept", "", "", "song", false), 3);
  int newCart = 80;
  for (const auto &c : refused) {
    SCOPED_TRACE(c.Name);
    const QString source = FSources + "/" + c.Name;
    ASSERT_TRUE(WriteBytes(source, c.Bytes));
    // Each case uses a fresh cart number from 81 on through the batch entry, while the direct
    // entry tries to overwrite cart 90.
    TImportGridRows rows{Row("Y", source, QString::number(++newCart))};
    for (const QString &message : {ErrorOf([&] { ImportMarkedGridRows(rows, {}); }),
                                   ErrorOf([&] { ImportAudioFileToCart(source, 90, "New", "", "", "song", true); })}) {
      // The message begins with the fixed sentence and is strictly longer than it, which shows
      // that a reason follows.
      EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.Message))) << message.toStdString();
      EXPECT_GT(message.size(), QString::fromUtf8(c.Message).size()) << "with the reason";
    }
    TCartMetaDef cart;
    EXPECT_FALSE(TryGetCartMeta(newCart, cart));
    // A refused row stays marked, so it can be corrected and imported later.
    EXPECT_EQ(rows[0][COL_USE], "Y");
    ASSERT_TRUE(TryGetCartMeta(90, cart));
    EXPECT_EQ(cart.Title, "Kept");
    EXPECT_EQ(cart.DurationSec, 3);
    EXPECT_EQ(ReadBytes(Media("90.wav")), ReadBytes(kept));
  }
  // Only the four accepted carts and cart 90 remain; the refused imports left neither new files
  // nor staging files in the media folder.
  EXPECT_EQ(FolderEntries(AppMediaFolder()), (QStringList{"71.wav", "72.wav", "73.wav", "74.wav", "90.wav"}))
      << "no file of a refused import is left";
}

TEST_P(MediaImport, BatchRowsAreCheckedInOrderAndStopAtTheFirstFailure)
{
  AddCart(40);
  const QString a = Wav("a.wav"), b = Wav("b.wav");
  const struct {
    TImportGridRows Rows;
    const char *Message;
  } cases[] = {
      {{Row("Y", "  ", "41")}, "Row 1 has no source file."},
      {{Row("N", a, "41"), Row("Y", FSources + "/gone.mp3", "41")}, "Source file is missing: "},
      {{Row("Y", a, "zero")}, "Row 1: The cart number must be a whole number from 1 to 9999999."},
      {{Row("Y", a, "-3")}, "Row 1: The cart number must be a whole number from 1 to 9999999."},
      {{Row("Y", a, "40")}, "Cart 40 is already in use."},
      {{Row("Y", a, "41"), Row("y", b, " 41 ")}, "Cart 41 is assigned more than once in this import."},
  };
  // Each case runs on a fresh copy, and only the start of the message is compared. In the
  // missing-file case the marked row is reported even though an unmarked row before it names an
  // existing file. " 41 " is trimmed to the same number as "41", which makes it a duplicate.
  for (const auto &c : cases) {
    TImportGridRows rows = c.Rows;
    const QString message = ErrorOf([&] { ImportMarkedGridRows(rows, {}); });
    EXPECT_TRUE(message.startsWith(QString::fromUtf8(c.Message))) << message.toStdString();
  }
  // None of the refused batches created cart 41 or its audio, although several cases named a valid
  // source for it.
  EXPECT_FALSE(QFileInfo::exists(Media("41.wav")));
  TCartMetaDef cart;
  EXPECT_FALSE(TryGetCartMeta(41, cart));
}

TEST_P(MediaImport, BatchImportsMarkedRowsAndUnmarksThemAsItGoes)
{
  // The type, year, rating, chart and category cells below are given in loose forms to show how a
  // batch row is normalized when stored.
  TImportGridRow first = Row("y", Wav("Band - Hit.wav", 1500), "50");
  first[COL_TYPE] = "Jingle";
  first[COL_YEAR] = " 1984 ";
  first[COL_RATING] = "b";
  first[COL_UK_CHART] = "12";
  first[COL_US_CHART] = "";
  first[COL_CATEGORY] = " Gold ";
  const QString bad = FSources + "/bad.mp3";
  ASSERT_TRUE(WriteBytes(bad, "not audio"));
  const TImportGridRows original{first, Row("N", Wav("skip.wav"), "51"), Row("Y", bad, "52")};
  TImportGridRows rows = original;
  QList<int> told;
  TImportRowServices services;
  // RowImported is called with the 1-based number of each row as soon as that row is stored.
  services.RowImported = [&](int ARow) { told << ARow; };

  int stoppedAt = 0;
  try {
    ImportMarkedGridRows(rows, services);
  } catch (const EImportStopped &E) {
    EXPECT_EQ(E.Message(), "ffmpeg could not convert \"bad.mp3\".");
    stoppedAt = E.Row;
  }
  // Row 2 is marked "N" and skipped, so the stop comes from row 3, whose file cannot be converted,
  // after row 1 was already stored.
  EXPECT_EQ(stoppedAt, 3) << "the failure names the row it came from";
  EXPECT_EQ(told, QList<int>{1}) << "the row imported before the failure is counted";
  EXPECT_EQ(rows[0][COL_USE], "N") << "and unmarked, so it is not imported twice";
  EXPECT_EQ(rows[2][COL_USE], "Y");
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(50, cart));
  // Artist and title come from "Band - Hit", split at " - ". Cell values are trimmed, "Jingle"
  // becomes "jingle", "b" becomes "B", an empty US peak is stored as 0, and a 1500 ms file is
  // stored as 2 seconds.
  EXPECT_EQ(cart.Title, "Hit");
  EXPECT_EQ(cart.Artist, "Band");
  EXPECT_EQ(cart.Category, "Gold");
  EXPECT_EQ(cart.ItemType, "jingle");
  EXPECT_EQ(cart.ReleaseYear, 1984);
  EXPECT_EQ(cart.SongRating, "B");
  EXPECT_EQ(cart.UKChartPosition, 12);
  EXPECT_EQ(cart.USChartPosition, 0);
  EXPECT_EQ(cart.DurationSec, 2);
  EXPECT_EQ(cart.FilePath, "50.wav");
  EXPECT_TRUE(cart.NeedsMetadata);
  // Neither the skipped row nor the failed row left a cart.
  EXPECT_FALSE(TryGetCartMeta(51, cart));
  EXPECT_FALSE(TryGetCartMeta(52, cart));

  // The row marked again meets its own cart.
  TImportGridRows again = original;
  // Running the untouched original rows again is refused at row 1, whose cart 50 now exists, so no
  // row of that batch is imported.
  EXPECT_EQ(ErrorOf([&] { ImportMarkedGridRows(again, {}); }), "Cart 50 is already in use.");
  rows[2][COL_SOURCE] = Wav("good.wav");
  // Row 1 is now "N", so only row 3, with its replaced source, is imported. The return value
  // counts imported rows, and the callback reports row 3.
  EXPECT_EQ(ImportMarkedGridRows(rows, services), 1);
  EXPECT_EQ(told, (QList<int>{1, 3}));
  EXPECT_TRUE(TryGetCartMeta(52, cart));
  EXPECT_EQ(FolderEntries(AppMediaFolder()), (QStringList{"50.wav", "52.wav"})) << "no staging file is left";
}

// Every cell the import reads is read as its column takes it: a cell that does not read stops
// the import before any row is imported, with a sentence naming the row and what the cell
// takes (a year or a peak is never stored as 0, a type as media, a rating as C); a row not
// marked is not read beyond its Use cell.
TEST_P(MediaImport, ACellItsColumnDoesNotTakeStopsTheImportBeforeAnyRow)
{
  const QString a = Wav("a.wav"), b = Wav("b.wav");
  const struct {
    int Column;
    const char *Typed;
    QString Message; // empty: imported
  } cases[] = {
      {COL_USE, "yes", "The Use cell must be Y or N, or left empty."},
      {COL_CART, "99999999999", "The cart number must be a whole number from 1 to 9999999."},
      {COL_TYPE, "xyz", "The type must be one of music, song, jingle, link, advert, news, media."},
      {COL_TYPE, "", "The type must be one of music, song, jingle, link, advert, news, media."},
      {COL_YEAR, "abc", "The year must be a whole number from 1 to 9999, or left empty."},
      {COL_YEAR, "-5", "The year must be a whole number from 1 to 9999, or left empty."},
      {COL_RATING, "Z", "The rating must be one of A, B, C, D, E, F."},
      {COL_RATING, "Best", "The rating must be one of A, B, C, D, E, F."},
      {COL_UK_CHART, "99999999999", "The UK chart peak must be a whole number from 1 to 9999, or left empty."},
      {COL_US_CHART, "x", "The US chart peak must be a whole number from 1 to 9999, or left empty."},
  };
  // The database is dumped once before the cases, so each refused import can be compared against
  // it in full.
  const QStringList before = [this] {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    // The refused cell is in the second row: the first, fine, is not imported either.
    TImportGridRows rows{Row("Y", a, "61"), Row("Y", b, "62")};
    // Only one cell of the second row changes per case. The first row is valid, so an unchanged
    // dump shows that every marked row is checked before any is imported.
    rows[1][c.Column] = QString::fromUtf8(c.Typed);
    int row = 0, column = 0;
    // The check returns the sentence and reports the refused cell through row and column, with the
    // row counted from 1. An empty type cell is refused here, although type normalization on its
    // own would store it as "media".
    EXPECT_EQ(CheckImportGridRows(rows, row, column), "Row 2: " + c.Message);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(column, c.Column);
    // Importing just row 2 reads the same cells and refuses with the same sentence.
    EXPECT_EQ(ErrorOf([&] { ImportGridRow(rows, 2, {}); }), "Row 2: " + c.Message);
    TDbConnection db = Open();
    EXPECT_EQ(DumpDatabase(db), before);
  }
  EXPECT_EQ(FolderEntries(AppMediaFolder()).filter(".wav"), QStringList());
  // Unmarked, a row's other cells are not read.
  TImportGridRows rows{Row(" n ", a, "abc"), Row("", b, "-1")};
  rows[0][COL_YEAR] = "abc";
  int row = 0, column = 0;
  // Use cells " n " and "" both count as unmarked, and the bad cart and year cells of such rows
  // are not checked, so the grid passes.
  EXPECT_EQ(CheckImportGridRows(rows, row, column), "");
}

// Another console takes the row's number while the audio is being converted: the cart and
// the audio file it stored stay as they are.
TEST_P(MediaImport, ANumberTakenDuringTheImportIsRefusedAndKeepsItsAudio)
{
  const QString theirs = Wav("theirs.wav", 3000);
  TImportGridRows rows{Row("Y", Wav("ours.wav", 1000), "90")};
  TImportRowServices services;
  // The long step first stores cart 90 and its audio, as another console would, and only then runs
  // the work. The refusal therefore comes from a check made once the long step has begun.
  services.RunLong = [&](const std::function<void()> &AWork) {
    TCartMetaDef other;
    other.ID = 90;
    other.Title = "Theirs";
    SaveCartMeta(other);
    QFile::copy(theirs, Media("90.wav"));
    AWork();
  };
  // The refusal leaves the other console's row and file untouched, leaves no other file in the
  // media folder, and keeps our row marked.
  EXPECT_EQ(ErrorOf([&] { ImportMarkedGridRows(rows, services); }), "Cart 90 is already in use.");
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(90, cart));
  EXPECT_EQ(cart.Title, "Theirs");
  EXPECT_EQ(ReadBytes(Media("90.wav")), ReadBytes(theirs));
  EXPECT_EQ(FolderEntries(AppMediaFolder()), QStringList{"90.wav"});
  EXPECT_EQ(rows[0][COL_USE], "Y");
}

TEST_P(MediaImport, CoverDownloadsAreOptionalForARow)
{
  QStringList asked;
  bool succeed = true;
  bool raise = false;
  TInternetMetaLookup lookup;
  // The stub records each URL and cart, then, as the two flags choose, throws, reports failure
  // with a message, or succeeds with a relative cover path.
  lookup.DownloadCoverForCart = [&](const QString &AURL, int ACartID, QString &ARelative, QString &AMessage) {
    asked << AURL + QStringLiteral(" -> ") + QString::number(ACartID);
    if (raise)
      throw ETarvoError("boom");
    ARelative = QStringLiteral("covers/%1.jpg").arg(ACartID);
    AMessage = succeed ? QString() : QStringLiteral("no");
    return succeed;
  };
  // While the scope lives, the import's cover downloads go to this stub, as the recorded requests
  // show.
  const TScopedInternetMetaLookup scope(lookup);
  int longSteps = 0;
  TImportRowServices services;
  services.RunLong = [&](const std::function<void()> &AWork) {
    ++longSteps;
    AWork();
  };

  TImportGridRow row = Row("Y", Wav("a.wav"), "60");
  // The URL cell is trimmed before it is passed on, as the recorded request shows.
  row[COL_COVER_URL] = " http://covers.example/1.jpg ";
  TImportGridRow failing = Row("Y", Wav("b.wav"), "61");
  failing[COL_COVER_URL] = "http://covers.example/2.jpg";
  TImportGridRow plain = Row("Y", Wav("c.wav"), "62");

  TImportGridRows first{row};
  EXPECT_EQ(ImportMarkedGridRows(first, services), 1);
  succeed = false;
  TImportGridRows second{failing};
  // A failed download still imports the row; only its cover path stays empty.
  EXPECT_EQ(ImportMarkedGridRows(second, services), 1);
  raise = true;
  // Cart 61 now exists, so the failing row moves to 63 for the batch in which the download throws.
  failing[COL_CART] = "63";
  TImportGridRows third{failing, plain};
  // A throwing download does not stop the batch: both rows are imported, and the row without a URL
  // asks for no download.
  EXPECT_EQ(ImportMarkedGridRows(third, services), 2);

  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(60, cart));
  EXPECT_EQ(cart.CoverPath, "covers/60.jpg");
  for (const int id : {61, 62, 63}) {
    ASSERT_TRUE(TryGetCartMeta(id, cart));
    EXPECT_EQ(cart.CoverPath, "") << id;
  }
  EXPECT_EQ(asked, (QStringList{"http://covers.example/1.jpg -> 60", "http://covers.example/2.jpg -> 61",
                                "http://covers.example/2.jpg -> 63"}));
  EXPECT_EQ(longSteps, 4 + 3); // the audio of every row, and every cover
}

TARVO_DB_TEST_SUITE(MediaImport);
