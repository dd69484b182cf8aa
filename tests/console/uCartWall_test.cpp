// labels: db mariadb
// The cart wall's model on both engines: the range list and its kept choice, paging through a
// range, the tiles of a page, the reading of one cart, and the rules that decide whether a
// cart's audio file may be deleted.

#include "CartTestSupport.h"
#include "StationDbFixture.h"
#include "uAppPaths.h"
#include "uCartStore.h"
#include "uCartWall.h"
#include "uStationSchema.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Saves a range through the store and returns the ID that SaveCartRange leaves in the definition,
// which the tests compare with CurrentCartRangeID.
int AddRange(const QString &AName, int AStart, int AEnd)
{
  TCartRangeDef range;
  range.Name = AName;
  range.StartID = AStart;
  range.EndID = AEnd;
  SaveCartRange(range);
  return range.ID;
}

// Runs SQL that the store functions do not offer, such as removing every range or storing raw
// column values, and commits it so the rows are in place before the model reads.
void Exec(const QString &ASQL)
{
  TDbConnection db = OpenConfiguredDatabase();
  db.Exec(ASQL);
  db.Commit();
}

// The numbers shown by the 24 cells, in cell order.
QList<int> ShownNumbers(const TCartWallModel &AModel)
{
  // Walks row by row, left to right, so the number at list index i is the one CartData slot i + 1
  // holds; on the page from 77, index 0 is 77, as slot 1 is.
  QList<int> numbers;
  for (int row = 0; row < CART_WALL_ROWS; ++row)
    for (int col = 0; col < CART_WALL_COLUMNS; ++col)
      numbers << AModel.VisibleCartIDFromCell(col, row);
  return numbers;
}

// Gives the numbers of a full page from AFirst; from 105 that is 105 to 128, running past a
// range's end, since the tiles keep numbering beyond it.
QList<int> Consecutive(int AFirst)
{
  QList<int> numbers;
  for (int i = 0; i < CART_PAGE_SIZE; ++i)
    numbers << AFirst + i;
  return numbers;
}

// Parameterised over the fixture's database engines; the suite macro at the end of the file makes
// these TEST_P cases run.
class CartWall : public TStationDbTest {
protected:
  void SetUp() override
  {
    // The base set-up comes first so the scheduler schema is made in the database it prepared.
    TStationDbTest::SetUp();
    EnsureSchedulerSchema(); // no default data: each test makes its own ranges
  }
};

} // namespace

// With 24 cells a page, Next from 1 steps to 25, 49 and 73; a further step would show 97-120, so
// the last page is held at 100 - 23 = 77. Prev then steps back 24 at a time, to 53, 29 and 5, and
// the page below 5 is held at the range start 1.
TEST_P(CartWall, PagingStepsThroughTheRangeAndTheLastPageShowsItsFinal24Numbers)
{
  AddRange(QStringLiteral("Music"), 1, 100);
  const int shortRange = AddRange(QStringLiteral("Short"), 105, 110);
  // Carts 25, 77 and 100 lie in Music; 112 and 130 lie in no range, to show which tiles read a
  // cart.
  for (const int id : {25, 77, 100, 112, 130})
    AddTestCart(id, QStringLiteral("Cart %1").arg(id));

  TCartWallModel wall;
  wall.RefreshCartRangeList();
  EXPECT_EQ(wall.RangeListEntries(), (QStringList{"Music [1-100]", "Short [105-110]"}));
  EXPECT_EQ(wall.SelectedRangeIndex(), 0);
  wall.LoadCartDataFromSQLite();
  EXPECT_EQ(wall.PageLabel(), QStringLiteral("SHOWING 1-24"));
  EXPECT_EQ(ShownNumbers(wall), Consecutive(1));
  // Slot 1 shows number 1, which has no cart row, so HasData stays false.
  EXPECT_FALSE(wall.CartData(1).HasData);

  const struct {
    bool Next;
    int Start;
    const char *Label;
  } steps[] = {
      {true, 25, "SHOWING 25-48"}, {true, 49, "SHOWING 49-72"}, {true, 73, "SHOWING 73-96"},
      {true, 77, "SHOWING 77-100"}, {true, 77, "SHOWING 77-100"}, {false, 53, "SHOWING 53-76"},
      {false, 29, "SHOWING 29-52"}, {false, 5, "SHOWING 5-28"},   {false, 1, "SHOWING 1-24"},
      {false, 1, "SHOWING 1-24"},
  };
  // A click returns true whenever a range is chosen, even when the page cannot move, as the
  // repeated 77 and 1 steps show; with no range at all it returns false, as a later test expects.
  for (const auto &step : steps) {
    ASSERT_TRUE(step.Next ? wall.CartNextClick() : wall.CartPrevClick());
    EXPECT_EQ(wall.CartPageStartID(), step.Start) << step.Label;
    EXPECT_EQ(wall.PageLabel(), QString::fromLatin1(step.Label));
    EXPECT_EQ(ShownNumbers(wall), Consecutive(step.Start)) << step.Label;
    // On the held last page slot n shows number 76 + n: slot 1 is cart 77, slot 24 is cart 100,
    // and slot 2, number 78, has no cart.
    if (step.Start == 77) {
      EXPECT_EQ(wall.CartData(1).Title, QStringLiteral("Cart 77"));
      EXPECT_EQ(wall.CartData(24).Title, QStringLiteral("Cart 100"));
      EXPECT_FALSE(wall.CartData(2).HasData);
    }
  }

  // A range shorter than a page: the label stops at its end, the tiles do not.
  ASSERT_TRUE(wall.CartRangeChange(1));
  EXPECT_EQ(wall.CurrentCartRangeID(), shortRange);
  EXPECT_EQ(wall.PageLabel(), QStringLiteral("SHOWING 105-110"));
  EXPECT_EQ(ShownNumbers(wall), Consecutive(105));
  // Slot 8 is 105 + 8 - 1 = 112: a cart outside the chosen range is still read when its number
  // falls on the page.
  EXPECT_EQ(wall.CartData(8).CartID, 112);
  EXPECT_TRUE(wall.CartData(8).HasData);
  // Next still succeeds, but no later page start fits a six-number range, so the start stays 105.
  ASSERT_TRUE(wall.CartNextClick());
  EXPECT_EQ(wall.CartPageStartID(), 105);
  for (int slot = 1; slot <= CART_PAGE_SIZE; ++slot)
    EXPECT_EQ(wall.CartData(slot).HasData, slot == 8) << slot; // 130 lies past the page

  // Index 2 is one past the two entries and -1 is before them; both are refused and the choice
  // stays on Short.
  EXPECT_FALSE(wall.CartRangeChange(2));
  EXPECT_FALSE(wall.CartRangeChange(-1));
  EXPECT_EQ(wall.CurrentCartRangeID(), shortRange);
}

// The range holds 18 numbers, 2147483630 to 2147483647, the largest int; a full page from its
// start would need numbers past that limit.
TEST_P(CartWall, ARangeEndingAtTheLargest32BitNumberShowsNoWrappedTiles)
{
  // Such a range can only come from an older version, which bounded nothing.
  {
    TDbConnection db = Open();
    db.Exec(QStringLiteral("INSERT INTO cart_ranges (name, start_id, end_id) VALUES ('Top', 2147483630, 2147483647)"));
    db.Exec(QStringLiteral("INSERT INTO carts (id, title) VALUES (2147483647, 'Last')"));
    db.Commit();
  }
  TCartWallModel wall;
  wall.RefreshCartRangeList();
  wall.LoadCartDataFromSQLite();
  EXPECT_EQ(wall.PageLabel(), QStringLiteral("SHOWING 2147483630-2147483647"));
  // Next on an 18-number range keeps the start, as for any range shorter than a page.
  ASSERT_TRUE(wall.CartNextClick());
  EXPECT_EQ(wall.CartPageStartID(), 2147483630);
  const QList<int> shown = ShownNumbers(wall);
  QList<int> last18;
  // The loop stops below the largest int and that number is appended after it, since a condition
  // of id <= 2147483647 is always true for an int and the increment would overflow.
  for (int id = 2147483630; id < 2147483647; ++id)
    last18 << id;
  last18 << 2147483647;
  EXPECT_EQ(shown.mid(0, 18), last18);
  // Cells 19 to 24 hold 0 instead of numbers past the limit.
  EXPECT_EQ(shown.mid(18), QList<int>(6, 0)) << "no tile past the largest number";
  // Slot 18 is 2147483647 - 2147483630 + 1, the only cart made here.
  EXPECT_EQ(wall.CartData(18).Title, QStringLiteral("Last"));
}

TEST_P(CartWall, ReloadKeepsTheChosenRangeAndPageUntilTheyNoLongerFit)
{
  // Built by hand rather than with AddRange because the test later saves it again with a smaller
  // end and deletes it by its ID.
  TCartRangeDef music;
  music.Name = QStringLiteral("Music");
  music.StartID = 1;
  music.EndID = 100;
  SaveCartRange(music);
  const int shortRange = AddRange(QStringLiteral("Short"), 105, 110);

  TCartWallModel wall;
  wall.RefreshCartRangeList();
  // Chooses Short, the second entry.
  ASSERT_TRUE(wall.CartRangeChange(1));
  // A new range sorting before the chosen one moves it down the list, and the choice follows.
  const int early = AddRange(QStringLiteral("Early"), 101, 104);
  wall.RefreshCartRangeList();
  // The new entry takes a place before Short, whose index goes from 1 to 2 while the chosen range
  // ID and its page start 105 stay.
  EXPECT_EQ(wall.SelectedRangeIndex(), 2);
  EXPECT_EQ(wall.CurrentCartRangeID(), shortRange);
  EXPECT_EQ(wall.CartPageStartID(), 105);

  // A page start outside the range after it shrank goes back to the range's start.
  ASSERT_TRUE(wall.CartRangeChange(0));
  // Two steps from 1 go to 25 and then 49.
  wall.CartNextClick();
  wall.CartNextClick();
  EXPECT_EQ(wall.CartPageStartID(), 49);
  music.EndID = 60;
  SaveCartRange(music);
  wall.RefreshCartRangeList();
  // After the end drops to 60 the start 49 still lies in the range and is kept, even though that
  // page runs past 60; it is not moved back to 60 - 23 = 37.
  EXPECT_EQ(wall.CartPageStartID(), 49);
  music.EndID = 40;
  SaveCartRange(music);
  wall.RefreshCartRangeList();
  // With the end at 40, the start 49 lies outside and falls back to 1.
  EXPECT_EQ(wall.CartPageStartID(), 1);
  EXPECT_EQ(wall.PageLabel(), QStringLiteral("SHOWING 1-24"));

  // The chosen range gone: the first range is chosen on its first page.
  wall.CartNextClick();
  // The page was moved off the range start first; after the chosen range is deleted, the first
  // entry opens on its own first page.
  DeleteCartRange(music.ID);
  wall.RefreshCartRangeList();
  EXPECT_EQ(wall.CurrentCartRangeID(), early);
  EXPECT_EQ(wall.SelectedRangeIndex(), 0);
  EXPECT_EQ(wall.CartPageStartID(), 101);
  EXPECT_EQ(wall.PageLabel(), QStringLiteral("SHOWING 101-104"));
}

TEST_P(CartWall, WithoutRangesTheWallShowsEmptyNumbers1To24)
{
  AddTestCart(3, QStringLiteral("Title"));
  // Removes every range row so the model finds none.
  Exec(QStringLiteral("DELETE FROM cart_ranges"));
  TCartWallModel wall;
  wall.LoadCartDataFromSQLite();
  EXPECT_EQ(wall.PageLabel(), QString());
  // With no entries the selected index is -1 and the label is empty.
  EXPECT_EQ(wall.SelectedRangeIndex(), -1);
  EXPECT_TRUE(wall.RangeListEntries().isEmpty());
  EXPECT_EQ(ShownNumbers(wall), Consecutive(1));
  EXPECT_FALSE(wall.CartData(3).HasData); // nothing is read without a range
  // Both clicks return false with no range to page through.
  EXPECT_FALSE(wall.CartNextClick());
  EXPECT_FALSE(wall.CartPrevClick());
  // Cells outside the grid, column 4, row 6 or column -1, give 0; the last cell, column 3 row 5,
  // gives 24 on the default page from 1.
  EXPECT_EQ(wall.VisibleCartIDFromCell(4, 0), 0);
  EXPECT_EQ(wall.VisibleCartIDFromCell(0, 6), 0);
  EXPECT_EQ(wall.VisibleCartIDFromCell(-1, 0), 0);
  EXPECT_EQ(wall.VisibleCartIDFromCell(3, 5), 24);

  // A range made later is picked up by the next load.
  AddRange(QStringLiteral("Music"), 1, 50);
  wall.LoadCartDataFromSQLite();
  EXPECT_EQ(wall.PageLabel(), QStringLiteral("SHOWING 1-24"));
  EXPECT_TRUE(wall.CartData(3).HasData);
}

TEST_P(CartWall, OneCartIsReadWithItsStoredTypeAndItsOnAirLength)
{
  // No item type or end mode is given here, yet they read back as song and smart_cut below.
  TCartMetaDef song;
  song.ID = 40;
  song.Title = QStringLiteral("Song");
  song.FilePath = QStringLiteral("music/40.wav");
  song.CoverPath = QStringLiteral("covers/40.jpg");
  song.Album = QStringLiteral("Album");
  song.Artist = QStringLiteral("Artist");
  song.Category = QStringLiteral("Gold");
  song.ReleaseYear = 1984;
  song.SongRating = QStringLiteral("B");
  song.UKChartPosition = 3;
  song.USChartPosition = 12;
  song.IntroStartSec = 1.5;
  song.IntroMarkerSec = 12.25;
  song.OutroMarkerSec = 170;
  song.OutroEndSec = 185;
  song.HookStartSec = 60;
  song.HookEndSec = 75;
  song.DurationSec = 200;
  SaveCartMeta(song);

  TCartInfo info;
  ASSERT_TRUE(TryLoadCartInfoFromSQLite(40, info));
  TCartInfo expected;
  expected.HasData = true;
  expected.CartID = 40;
  expected.ItemType = QStringLiteral("song");
  expected.Title = song.Title;
  expected.FilePath = song.FilePath;
  expected.CoverPath = song.CoverPath;
  expected.Album = song.Album;
  expected.Artist = song.Artist;
  expected.Category = song.Category;
  expected.ReleaseYear = 1984;
  expected.SongRating = QStringLiteral("B");
  expected.UKChartPosition = 3;
  expected.USChartPosition = 12;
  expected.IntroStartSec = 1.5;
  // The definition's IntroMarkerSec and OutroMarkerSec are read back into IntroSec and OutroSec.
  expected.IntroSec = 12.25;
  expected.OutroSec = 170;
  expected.OutroEndSec = 185;
  expected.HookStartSec = 60;
  expected.HookEndSec = 75;
  expected.EndMode = QStringLiteral("smart_cut");
  expected.DurationSec = 200;
  expected.PlayoutDurationSec = 170; // smart_cut ends at the extro start
  // Compares the whole structure, so any field the read leaves out or fills differently fails
  // here.
  EXPECT_EQ(info, expected);

  // Stored words: the type as written, the rating and end mode normalised; a jingle ending on
  // its hook is as long as the hook end.
  Exec(QStringLiteral("INSERT INTO carts (id, item_type, song_rating, end_mode, duration_sec, outro_marker_sec, "
                      "hook_end_sec) VALUES (41, 'JINGLE', 'z', ' HOOK_OUT ', 30, 20, 12)"));
  // Cart 41's playout length is its hook end 12, not its duration 30 or its outro marker 20; the
  // rating 'z' reads as C.
  ASSERT_TRUE(TryLoadCartInfoFromSQLite(41, info));
  EXPECT_EQ(info.ItemType, QStringLiteral("JINGLE"));
  EXPECT_EQ(info.SongRating, QStringLiteral("C"));
  EXPECT_EQ(info.EndMode, QStringLiteral("hook_out"));
  EXPECT_EQ(info.PlayoutDurationSec, 12);

  // An absent number, zero and a negative number all fail, and each failure resets info to an
  // empty TCartInfo holding only the asked ID, wiping what cart 41 left in it.
  for (const int id : {42, 0, -1}) {
    EXPECT_FALSE(TryLoadCartInfoFromSQLite(id, info)) << id;
    TCartInfo empty;
    empty.CartID = id;
    EXPECT_EQ(info, empty) << id;
  }
}

TEST_P(CartWall, OnlyFilesInsideTheMediaFolderMayBeDeleted)
{
  const QString media = AppMediaFolder();
  const QString outside = NewTempFolder(QStringLiteral("outside"));
  WriteTestFile(outside + QStringLiteral("/x.wav"));
  WriteTestFile(media + QStringLiteral("2/x.wav")); // a sibling whose name starts like the folder
  // One link is a folder inside the media folder that points outside, the other a file link to the
  // outside file; ASSERT stops the test where links cannot be made.
  ASSERT_TRUE(QFile::link(outside, media + QStringLiteral("/linked")));
  ASSERT_TRUE(QFile::link(outside + QStringLiteral("/x.wav"), media + QStringLiteral("/link.wav")));

  const struct {
    QString Path;
    bool Deletable;
  } cases[] = {
      {media + QStringLiteral("/a.wav"), true},
      {media + QStringLiteral("/voice_tracks/vt_3.wav"), false}, // the folder does not exist
      {media + QStringLiteral("/covers/../b.wav"), true},
      {media + QStringLiteral("/../outside.wav"), false},
      {media + QStringLiteral("2/x.wav"), false},
      {media + QStringLiteral("/linked/x.wav"), false}, // a linked folder leads outside
      {media + QStringLiteral("/link.wav"), true},      // removing a link removes only the link
      {outside + QStringLiteral("/x.wav"), false},
      {QString(), false},
      {media, false},
  };
  // Made after the case list and before the checks, so covers/../b.wav passes through an existing
  // folder while voice_tracks stays missing.
  QDir(media).mkpath(QStringLiteral("covers"));
  for (const auto &c : cases)
    EXPECT_EQ(LibraryMediaPathCanBeDeleted(c.Path), c.Deletable) << c.Path.toStdString();
  // Neither c.jpg nor a.wav is ever written, so the check does not need the file itself to exist.
  EXPECT_TRUE(LibraryMediaPathCanBeDeleted(media + QStringLiteral("/covers/c.jpg")));
  // A relative name is trimmed and joined to the media folder; a blank name resolves to an empty
  // string.
  EXPECT_EQ(ResolveLibraryMediaPath(QStringLiteral(" a.wav ")), media + QStringLiteral("/a.wav"));
  EXPECT_EQ(ResolveLibraryMediaPath(QStringLiteral("  ")), QString());
}

TEST_P(CartWall, AFileCountsAsSharedWhenAnotherCartNamesItByAnySpelling)
{
  // Only b.wav and c.wav are written; a.wav is matched by its name alone.
  const QString media = AppMediaFolder();
  WriteTestFile(media + QStringLiteral("/b.wav"));
  WriteTestFile(media + QStringLiteral("/c.wav"));
  AddTestCart(1, QStringLiteral("One"), QStringLiteral("a.wav"));
  AddTestCart(2, QStringLiteral("Two"), QStringLiteral("A.WAV"));
  AddTestCart(3, QStringLiteral("Three"), QStringLiteral("b.wav"));
  AddTestCart(4, QStringLiteral("Four"), media + QStringLiteral("/b.wav"));
  AddTestCart(5, QStringLiteral("Five"), QStringLiteral("c.wav"));
  AddTestCart(6, QStringLiteral("Six"), media + QStringLiteral("/sub/../c2.wav"));

  // Cart 2 names A.WAV, so cart 1's a.wav counts as shared although the spelling differs in case
  // and the asked name is padded.
  EXPECT_TRUE(CartFileUsedByAnotherCart(1, QStringLiteral(" a.wav ")));
  // Cart 4 names b.wav by its full path, so carts 3 and 4 each see the other.
  EXPECT_TRUE(CartFileUsedByAnotherCart(3, QStringLiteral("b.wav")));
  EXPECT_TRUE(CartFileUsedByAnotherCart(4, media + QStringLiteral("/b.wav")));
  // Cart 6's path resolves to c2.wav, a different file, so neither c.wav nor c2.wav is shared.
  EXPECT_FALSE(CartFileUsedByAnotherCart(5, QStringLiteral("c.wav")));
  EXPECT_FALSE(CartFileUsedByAnotherCart(6, media + QStringLiteral("/sub/../c2.wav")));
  // A blank name gives false rather than matching some other cart.
  EXPECT_FALSE(CartFileUsedByAnotherCart(1, QStringLiteral("  ")));
}

// Instantiates the CartWall TEST_P cases; without an instantiation Google Test runs none of them.
TARVO_DB_TEST_SUITE(CartWall);
