// labels: db mariadb
// The library list on both engines: carts then loose WAV files, the files that carts hide, the
// search, and a loose file turned into the lowest free cart number.

#include "CartTestSupport.h"
#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uLibraryList.h"
#include "uStationSchema.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Collects the title column in the order the rows came back, so the tests check ordering as well
// as content.
QStringList Titles(const TLibraryRows &ARows)
{
  QStringList titles;
  for (const TLibraryRow &row : ARows)
    titles << row.Cell(lcTitle);
  return titles;
}

class LibraryList : public TStationDbTest {
protected:
  void SetUp() override
  {
    // The base SetUp runs first so the scheduler schema is built on the fresh station database.
    TStationDbTest::SetUp();
    EnsureSchedulerSchema();
  }
};

} // namespace

TEST_P(LibraryList, CartsComeFirstThenTheLooseFilesNoCartNamesInAnyFolderOrCase)
{
  TCartMetaDef alpha;
  alpha.ID = 1;
  alpha.Title = QStringLiteral("Alpha");
  alpha.Artist = QStringLiteral("Abc Band");
  alpha.Category = QStringLiteral("Gold");
  alpha.FilePath = QStringLiteral("alpha.wav");
  // 4503 seconds shows as 75:03, minutes past 60 not rolled into hours; 59 shows as 00:59.
  alpha.DurationSec = 4503;
  SaveCartMeta(alpha);
  TCartMetaDef beta;
  beta.ID = 2;
  beta.Title = QStringLiteral("Beta");
  beta.FilePath = QStringLiteral("jingles/intro.wav");
  beta.ReleaseYear = 1999;
  beta.SongRating = QStringLiteral("A");
  beta.UKChartPosition = 5;
  beta.USChartPosition = 0;
  beta.DurationSec = 59;
  SaveCartMeta(beta);
  AddTestCart(30, QStringLiteral("Gamma"), QStringLiteral("/elsewhere/OUTRO.WAV"));
  AddTestCart(4, QStringLiteral("Delta"), QStringLiteral("C:\\old\\beds\\bed.wav"));
  {
    TDbConnection db = OpenConfiguredDatabase();
    // The type column shows item_type as stored, so cart 4 reads ADVERT.
    db.Exec(QStringLiteral("UPDATE carts SET item_type = 'ADVERT' WHERE id = 4"));
    db.Commit();
  }
  // intro.wav, outro.wav and bed.wav are hidden by carts whose paths differ in folder, case or
  // separator; notes.txt is not WAV, sub/deep.wav is in a subfolder, and folder.wav made below is
  // a directory, so only apple and Zed stay loose.
  for (const char *name : {"Zed.wav", "apple.WAV", "intro.wav", "outro.wav", "bed.wav", "notes.txt", "sub/deep.wav"})
    WriteTestFile(MediaPath(QString::fromLatin1(name)));
  QDir(AppMediaFolder()).mkdir(QStringLiteral("folder.wav"));

  const TLibraryRows rows = LoadLibraryRows(QString());
  // Carts come in ID order (1, 2, 4, 30); loose files follow sorted without regard to case, so
  // apple comes before Zed.
  ASSERT_EQ(Titles(rows), (QStringList{"Alpha", "Beta", "Delta", "Gamma", "apple", "Zed"}));
  EXPECT_EQ(rows[0].CartID, 1);
  // Alpha has no rating set yet shows C in the rating column; beta's US chart position 0 shows as
  // an empty cell.
  EXPECT_EQ(rows[0].Cells, (QStringList{"1", "song", "Alpha", "Abc Band", "Gold", "", "C", "", "", "alpha.wav", "75:03"}));
  EXPECT_EQ(rows[1].Cells, (QStringList{"2", "song", "Beta", "", "", "1999", "A", "5", "", "jingles/intro.wav", "00:59"}));
  EXPECT_EQ(rows[2].Cell(lcType), QStringLiteral("ADVERT"));
  EXPECT_EQ(rows[3].CartID, 30);
  EXPECT_FALSE(rows[3].IsLooseFile());
  EXPECT_TRUE(rows[4].IsLooseFile());
  EXPECT_EQ(rows[4].Cells, (QStringList{"", "file", "apple", "", "", "", "", "", "", "apple.WAV", ""}));
}

// The search is trimmed and matched ignoring case against the artist, other text fields, the file
// path and the cart number: "12" finds cart 123 and "plain.WAV" the loose plain.wav.
TEST_P(LibraryList, SearchFindsAnyPartIgnoringCaseAndHiddenFilesStayHidden)
{
  AddTestCart(1, QStringLiteral("Alpha"), QStringLiteral("alpha.wav"), QStringLiteral("The ABC Band"));
  AddTestCart(2, QStringLiteral("Beta"), QStringLiteral("beta.wav"), QString(), QStringLiteral("abcdef"));
  AddTestCart(3, QStringLiteral("Gamma"), QStringLiteral("sub/xabc.wav"));
  AddTestCart(123, QStringLiteral("Delta"), QStringLiteral("delta.wav"));
  AddTestCart(5, QStringLiteral("Other"), QStringLiteral("hidden.wav"));
  for (const char *name : {"Abc Loose.wav", "plain.wav", "hidden.wav"})
    WriteTestFile(MediaPath(QString::fromLatin1(name)));

  const struct {
    const char *Search;
    QStringList Titles;
  } cases[] = {
      {"", {"Alpha", "Beta", "Gamma", "Other", "Delta", "Abc Loose", "plain"}},
      {" aBc ", {"Alpha", "Beta", "Gamma", "Abc Loose"}},
      {"12", {"Delta"}},
      {"plain.WAV", {"plain"}},
      {"beta.wav", {"Beta"}},
      // Matches only the text of the loose hidden.wav, which cart 5 hides all the same.
      {"n h", {}},
      {"nothing like it", {}},
  };
  for (const auto &c : cases)
    EXPECT_EQ(Titles(LoadLibraryRows(QString::fromLatin1(c.Search))), c.Titles) << c.Search;
}

TEST_P(LibraryList, ALooseFileBecomesAMediaCartWithTheLowestFreeNumber)
{
  WriteTestFile(MediaPath(QStringLiteral("Loose One.wav")));
  const struct {
    QList<int> Existing;
    int Expected;
  } cases[] = {
      {{1, 2, 3, 5}, 4},
      {{2, 3}, 1},
      {{}, 1},
      {{1, 2, 3}, 4},
  };
  for (const auto &c : cases) {
    {
      TDbConnection db = OpenConfiguredDatabase();
      // Clearing carts between cases turns Loose One.wav back into a loose file, so every case
      // allocates it afresh.
      db.Exec(QStringLiteral("DELETE FROM carts"));
      db.Commit();
    }
    for (const int id : c.Existing)
      AddTestCart(id, QStringLiteral("Existing"), QString());
    int cartID = -1;
    ASSERT_TRUE(AllocateLibraryFileToCart(QStringLiteral("Loose One.wav"), cartID));
    // The lowest number not in use: {1, 2, 3, 5} gives 4, {2, 3} gives 1, none gives 1 and {1, 2,
    // 3} gives 4.
    EXPECT_EQ(cartID, c.Expected);
  }

  TCartMetaDef stored;
  // Cart 4 is the one made by the last case above.
  ASSERT_TRUE(TryGetCartMeta(4, stored));
  TCartMetaDef expected;
  expected.ID = 4;
  expected.FilePath = QStringLiteral("Loose One.wav");
  // The title is the file name without its .wav extension.
  expected.Title = QStringLiteral("Loose One");
  expected.ItemType = QStringLiteral("media");
  expected.NeedsMetadata = true;
  EXPECT_EQ(stored, expected); // everything else at the new-cart defaults
  EXPECT_TRUE(LoadLibraryRows(QStringLiteral("loose")).first().CartID == 4);

  // A file that is gone, or no name, makes nothing.
  for (const QString &name : {QStringLiteral("Vanished.wav"), QStringLiteral("  ")}) {
    int cartID = -1;
    // A failed allocation sets cartID to 0, replacing the -1 it started with.
    EXPECT_FALSE(AllocateLibraryFileToCart(name, cartID));
    EXPECT_EQ(cartID, 0);
  }
  TDbConnection db = OpenConfiguredDatabase();
  // Three existing carts plus the one made in the last case; the failed calls added none.
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM carts")), 4);
}

TARVO_DB_TEST_SUITE(LibraryList);
