// labels: db mariadb
// The carts flagged for metadata: the list, the row and cart tests, one cart's lookup and
// store (with a scripted lookup), and the walk over all waiting songs with its counts.

#include "StationDbFixture.h"
#include "uInternetMetaLookup.h"
#include "uMetadataFetch.h"
#include "uMetadataSetup.h"

#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using R = TMetadataSetupRow;

TCartMetaDef Cart(int AID, const QString &ATitle, int AYear = 0, int AUK = 0, const QString &ACover = QString(),
                  const QString &AType = QStringLiteral("song"))
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = ATitle;
  cart.Artist = QStringLiteral("Artist ") + QString::number(AID);
  cart.ReleaseYear = AYear;
  cart.UKChartPosition = AUK;
  cart.CoverPath = ACover;
  cart.ItemType = AType;
  cart.NeedsMetadata = true;
  return cart;
}

void Save(TCartMetaDef ACart) { SaveCartMeta(ACart); }

TCartMetaDef Stored(int AID)
{
  TCartMetaDef cart;
  EXPECT_TRUE(TryGetCartMeta(AID, cart)) << AID;
  return cart;
}

class MetadataSetup : public TStationDbTest {
protected:
  // A lookup that answers FAnswer (or FMessage when nothing is found) and records what it
  // was asked; covers download to "covers/<cart>.jpg" unless FCoverFails.
  void SetUp() override
  {
    TStationDbTest::SetUp();
    TInternetMetaLookup lookup;
    lookup.FetchTrackMetadata = [this](const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta,
                                       QString &AMessage) {
      Asked << ATitle + " / " + AArtist;
      if (Meanwhile)
        Meanwhile();
      AMeta = FAnswer;
      AMessage = FAnswer.Found ? QString() : FMessage;
      return FAnswer.Found;
    };
    lookup.DownloadCoverForCart = [this](const QString &AURL, int ACartID, QString &ARelative, QString &AMessage) {
      Asked << "cover " + AURL;
      if (FCoverFails) {
        AMessage = "The metadata service returned HTTP 404.";
        return false;
      }
      ARelative = CartCoverRelativePath(ACartID);
      return true;
    };
    FScope = std::make_unique<TScopedInternetMetaLookup>(lookup);
  }

  void Found(int AYear, int AUK, const QString &ACover)
  {
    FAnswer = TInternetTrackMeta{true, AYear, AUK, ACover, "test"};
  }

  QStringList Asked;
  // What happens elsewhere while the lookup runs.
  std::function<void()> Meanwhile;
  TInternetTrackMeta FAnswer;
  QString FMessage;
  bool FCoverFails = false;
  std::unique_ptr<TScopedInternetMetaLookup> FScope;
};

} // namespace

TEST_P(MetadataSetup, TheListHoldsEveryFlaggedCartAndTellsWhichSongsStillMissSomething)
{
  TCartMetaDef song = Cart(3, "Song", 1991, 0, "  ");
  song.SongRating = "z";
  song.DurationSec = 215;
  song.USChartPosition = 4;
  song.Category = "Gold";
  song.FilePath = "3.wav";
  Save(song);
  Save(Cart(1, "Complete", 1980, 2, "covers/1.jpg"));
  Save(Cart(2, "Station ID", 0, 0, "", "jingle"));
  Save(Cart(4, "  ", 0, 0, ""));
  TCartMetaDef unflagged = Cart(5, "Done");
  unflagged.NeedsMetadata = false;
  Save(unflagged);

  const TMetadataSetupRows rows = LoadMetadataSetupRows();
  ASSERT_EQ(rows.size(), 4);
  EXPECT_EQ(rows[0].CartID, 1);
  EXPECT_EQ(rows[0].Cells[R::COL_COVER], "Yes");
  const std::array<QString, R::COLUMN_COUNT> expected{"3", "song", "Song", "Artist 3", "Gold", "1991", "C",
                                                     "", "4", "", "215", "3.wav"};
  EXPECT_EQ(rows[2].Cells, expected);

  // The row test and the cart test agree: only songs with a title that miss a year, UK peak
  // or cover.
  const bool needs[] = {false, false, true, false};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(RowNeedsInternetMeta(rows[i]), needs[i]) << i;
    EXPECT_EQ(CartNeedsInternetMeta(Stored(rows[i].CartID)), needs[i]) << i;
  }
  EXPECT_EQ(CountRowsNeedingInternetMeta(rows), 1);

  MarkCartDone(3);
  MarkCartDone(99);
  EXPECT_EQ(LoadMetadataSetupRows().size(), 3);
  EXPECT_FALSE(Stored(3).NeedsMetadata);
  EXPECT_EQ(Stored(3).ReleaseYear, 1991);
}

TEST_P(MetadataSetup, OneCartStoresOnlyWhatIsNewAndNeverReplacesACover)
{
  Save(Cart(1, "Song", 1999, 0, ""));
  Save(Cart(2, "Jingle", 0, 0, "", "jingle"));
  Save(Cart(3, " "));
  Save(Cart(4, "Filled", 1990, 3, "mine.jpg"));
  Save(Cart(5, "Has Cover", 0, 0, "mine.jpg"));

  bool changed = true;
  QString message;
  // Nothing to look up: no request at all.
  const struct {
    int Cart;
    bool Result;
    const char *Message;
  } untouched[] = {{99, false, "Cart not found."},
                   {2, true, "Skipped: not a song."},
                   {3, true, "Skipped: title is blank."},
                   {4, true, "Skipped: metadata already filled."}};
  for (const auto &c : untouched) {
    EXPECT_EQ(ApplyInternetMetaToCart(c.Cart, changed, message), c.Result) << c.Cart;
    EXPECT_FALSE(changed);
    EXPECT_EQ(message, c.Message);
  }
  EXPECT_TRUE(Asked.isEmpty());

  // A found year replaces a stored one; the peak and cover are taken; the flag stays.
  Found(1997, 12, "https://covers.example/1.jpg");
  EXPECT_TRUE(ApplyInternetMetaToCart(1, changed, message));
  EXPECT_TRUE(changed);
  EXPECT_EQ(message, "");
  EXPECT_EQ(Asked, (QStringList{"Song / Artist 1", "cover https://covers.example/1.jpg"}));
  TCartMetaDef cart = Stored(1);
  EXPECT_EQ(cart.ReleaseYear, 1997);
  EXPECT_EQ(cart.UKChartPosition, 12);
  EXPECT_EQ(cart.CoverPath, "covers/1.jpg");
  EXPECT_TRUE(cart.NeedsMetadata);

  // An existing cover is never replaced, and a found one is not even downloaded.
  Asked.clear();
  EXPECT_TRUE(ApplyInternetMetaToCart(5, changed, message));
  EXPECT_EQ(Asked, QStringList{"Has Cover / Artist 5"});
  EXPECT_EQ(Stored(5).CoverPath, "mine.jpg");
  EXPECT_EQ(Stored(5).ReleaseYear, 1997);

  // The year and peak are stored although the cover failed, and the message says why.
  Save(Cart(6, "No Cover"));
  FCoverFails = true;
  EXPECT_TRUE(ApplyInternetMetaToCart(6, changed, message));
  EXPECT_TRUE(changed);
  EXPECT_EQ(message, "Cover found but could not be downloaded: The metadata service returned HTTP 404.");
  EXPECT_EQ(Stored(6).ReleaseYear, 1997);
  EXPECT_EQ(Stored(6).CoverPath, "");

  // Nothing new, and nothing found.
  Found(1997, 12, "");
  EXPECT_TRUE(ApplyInternetMetaToCart(6, changed, message));
  EXPECT_FALSE(changed);
  EXPECT_EQ(message, "No new metadata was available.");
  FAnswer = TInternetTrackMeta();
  FMessage = "No matching year or cover art was found.\r\nThe metadata service returned HTTP 503.";
  EXPECT_FALSE(ApplyInternetMetaToCart(6, changed, message));
  EXPECT_EQ(message, FMessage);
  FMessage.clear();
  EXPECT_FALSE(ApplyInternetMetaToCart(6, changed, message));
  EXPECT_EQ(message, "No matching internet metadata was found.");
}

TEST_P(MetadataSetup, WhatWasFoundGoesIntoTheCartAsItIsWhenTheLookupEnds)
{
  Save(Cart(1, "Song"));
  Found(1997, 12, "https://covers.example/1.jpg");
  // Another console edits the cart, and gives it a cover, while the lookup runs.
  Meanwhile = [] {
    TCartMetaDef edited = Stored(1);
    edited.Artist = "Edited Artist";
    edited.Album = "Edited Album";
    edited.CoverPath = "theirs.jpg";
    SaveCartMeta(edited);
  };
  bool changed = false;
  QString message;
  EXPECT_TRUE(ApplyInternetMetaToCart(1, changed, message));
  EXPECT_TRUE(changed);
  const TCartMetaDef cart = Stored(1);
  EXPECT_EQ(cart.ReleaseYear, 1997);
  EXPECT_EQ(cart.UKChartPosition, 12);
  EXPECT_EQ(cart.Artist, "Edited Artist");
  EXPECT_EQ(cart.Album, "Edited Album");
  EXPECT_EQ(cart.CoverPath, "theirs.jpg");

  // A cart deleted while it was looked up stays deleted.
  Save(Cart(2, "Gone"));
  Meanwhile = [] { DeleteCartMeta(2); };
  EXPECT_FALSE(ApplyInternetMetaToCart(2, changed, message));
  EXPECT_FALSE(changed);
  EXPECT_EQ(message, "Cart not found.");
  TCartMetaDef gone;
  EXPECT_FALSE(TryGetCartMeta(2, gone));
}

TEST_P(MetadataSetup, ALookupCancelledWhileItRunsStoresNothing)
{
  Save(Cart(1, "Song"));
  Found(1997, 12, "https://covers.example/1.jpg");
  TMetaLookupCancel cancel;
  Meanwhile = [&] { cancel.Cancel(); }; // Stop, pressed while the answer was on its way
  bool changed = true;
  QString message;
  EXPECT_FALSE(ApplyInternetMetaToCart(1, changed, message, [&](const std::function<void()> &AWork) {
    const TMetaLookupLimits limits(&cancel, METADATA_LOOKUP_DEADLINE_MS);
    AWork();
  }));
  EXPECT_FALSE(changed);
  EXPECT_EQ(message, LOOKUP_CANCELLED_MESSAGE);
  const TCartMetaDef cart = Stored(1);
  EXPECT_EQ(cart.ReleaseYear, 0);
  EXPECT_EQ(cart.UKChartPosition, 0);
  EXPECT_EQ(cart.CoverPath, "");
}

TARVO_DB_TEST_SUITE(MetadataSetup);

namespace {

TMetadataSetupRow Row(int ACartID, const QString &AType, const QString &ATitle, const QString &AYear = QString())
{
  TMetadataSetupRow row;
  row.CartID = ACartID;
  row.Cells[R::COL_CART] = QString::number(ACartID);
  row.Cells[R::COL_TYPE] = AType;
  row.Cells[R::COL_TITLE] = ATitle;
  row.Cells[R::COL_YEAR] = AYear;
  return row;
}

} // namespace

TEST(MetadataBatch, CountsEachRowAndListsTheFirstLineOfTheFirstFiveFailures)
{
  // Three songs wait (updated, unchanged, failed); a jingle and a blank title need nothing.
  TMetadataSetupRows rows = {Row(1, "song", "Updated"), Row(2, "jingle", "ID"), Row(3, "SONG ", "Same"),
                             Row(4, "song", " "), Row(5, "song", "Fails")};
  QStringList progress;
  TMetadataBatchServices services;
  services.Progress = [&](const QString &AStatus) { progress << AStatus; };
  services.Apply = [](int ACartID, bool &AChanged, QString &AMessage) {
    AChanged = ACartID == 1;
    AMessage = ACartID >= 5 ? QStringLiteral("Not found.\r\nSecond source.") : QString();
    return ACartID < 5;
  };
  TMetadataBatchResult result = GetMissingInternetMeta(rows, services);
  EXPECT_EQ(result.Updated, 1);
  EXPECT_EQ(result.Skipped, 3);
  EXPECT_EQ(result.Failed, 1);
  EXPECT_FALSE(result.Stopped);
  EXPECT_EQ(progress, (QStringList{"Getting metadata 1 of 3: cart 1 - Updated", "Getting metadata 2 of 3: cart 3 - Same",
                                   "Getting metadata 3 of 3: cart 5 - Fails"}));
  EXPECT_EQ(MetadataBatchSummary(result),
            "Metadata lookup complete.\r\nUpdated: 1\r\nSkipped/no new data: 3\r\nFailed: 1\r\n\r\nCart 5: Not found.");

  // Seven failures: all counted, five listed.
  rows.clear();
  for (int id = 11; id <= 17; ++id)
    rows << Row(id, "song", "Song");
  result = GetMissingInternetMeta(rows, services);
  EXPECT_EQ(result.Failed, 7);
  EXPECT_EQ(result.FailureLines, (QStringList{"Cart 11: Not found.", "Cart 12: Not found.", "Cart 13: Not found.",
                                              "Cart 14: Not found.", "Cart 15: Not found."}));
}

TEST(MetadataBatch, AStopEndsTheWalkAndCountsOnlyWhatWasDone)
{
  const TMetadataSetupRows rows = {Row(1, "song", "A"), Row(2, "jingle", "B"), Row(3, "song", "C"),
                                   Row(4, "song", "D"), Row(5, "song", "E")};
  // Stop is pressed while cart 3 is looked up: its lookup either ended first and was stored,
  // or was cancelled and stored nothing.
  const struct {
    bool Cancelled;
    const char *Summary;
  } cases[] = {
      {false, "Metadata lookup stopped.\r\nUpdated: 2\r\nSkipped/no new data: 1\r\nFailed: 0"},
      {true, "Metadata lookup stopped.\r\nUpdated: 1\r\nSkipped/no new data: 1\r\nFailed: 0"},
  };
  for (const auto &c : cases) {
    QList<int> looked;
    bool stop = false;
    TMetadataBatchServices services;
    services.StopRequested = [&] { return stop; };
    services.Apply = [&](int ACartID, bool &AChanged, QString &AMessage) {
      looked << ACartID;
      stop = ACartID == 3;
      const bool cancelled = stop && c.Cancelled;
      AChanged = !cancelled;
      AMessage = cancelled ? LOOKUP_CANCELLED_MESSAGE : QString();
      return !cancelled;
    };
    const TMetadataBatchResult result = GetMissingInternetMeta(rows, services);
    EXPECT_EQ(looked, (QList<int>{1, 3})) << c.Cancelled;
    EXPECT_TRUE(result.Stopped);
    EXPECT_EQ(MetadataBatchSummary(result), c.Summary);
  }
}
