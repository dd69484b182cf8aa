// labels: db mariadb asan
// The cart actions on both engines: deleting a cart and its audio file, importing audio into a
// cart number, the popup's entries and messages, the library's delete and double click, the
// presses that start drags, and the turning of a drag into a cart at the drop.

#include "CartTestSupport.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAdvertStore.h"
#include "uAppPaths.h"
#include "uCartActions.h"
#include "uCartStore.h"
#include "uErrors.h"
#include "uStationSchema.h"

#include <QDir>
#include <QFile>
#include <array>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Each reload request is stored as one word in Calls, so a test can check both which views were
// refreshed and in what order.
class TRecordingViews : public IConsoleCartViews {
public:
  void LoadCartDataFromSQLite() override { Calls << QStringLiteral("wall"); }
  void RefreshLibraryGrid() override { Calls << QStringLiteral("library"); }
  void RefreshNewsBedCartID() override { Calls << QStringLiteral("news bed"); }
  void RefreshScheduleAfterCartChange() override { Calls << QStringLiteral("schedule"); }
  QStringList Calls;
};

// Player slots as plain arrays indexed by slot number. A test places a cart or an attached voice
// track in a slot, then reads back which slots the deletion reset. at() throws std::out_of_range
// for a slot past index 4.
class TFakePlayerSlots : public IPlayerSlotCarts {
public:
  int PlayerCart(int ASlot) const override { return Carts.at(ASlot); }
  int PlayerAttachedVoiceTrackCart(int ASlot) const override { return VoiceTracks.at(ASlot); }
  void ResetPlayerSlot(int ASlot) override
  {
    // The throw comes before anything is recorded or cleared, so a failed reset leaves Resets,
    // Carts and VoiceTracks exactly as they were.
    if (FailReset)
      throw ETarvoError(QStringLiteral("The player did not stop."));
    Resets << ASlot;
    // Both the slot's cart and its voice track are cleared, as a stopped player would be, so a
    // second look at the slot no longer finds the deleted cart.
    Carts.at(ASlot) = 0;
    VoiceTracks.at(ASlot) = 0;
  }
  std::array<int, 5> Carts{};
  std::array<int, 5> VoiceTracks{};
  QList<int> Resets;
  bool FailReset = false;
};

// An advert cart has an empty title, file, artist and category; only its item type is set. That is
// enough for the advert run times entry to tell it apart from a song.
void AddAdvertCart(int AID) { AddTestCart(AID, QString(), QString(), QString(), QString(), QStringLiteral("advert")); }

// Only whether the lookup succeeds matters; the fetched fields are thrown away.
bool CartExists(int AID)
{
  TCartMetaDef cart;
  return TryGetCartMeta(AID, cart);
}

// A loose-file row: LIBRARY_COLUMN_COUNT empty cells, with the type column set to "file" and the
// file column set to the given name. CartID keeps TLibraryRow's default. Tests pass names with
// spaces around them to check that the actions trim them.
TLibraryRow LooseRow(const QString &AFileName)
{
  TLibraryRow row;
  row.Cells = QStringList(LIBRARY_COLUMN_COUNT, QString());
  row.Cells[lcType] = QStringLiteral("file");
  row.Cells[lcFile] = AFileName;
  return row;
}

// A cart row is built on a loose row with an empty file name, then gets the cart number both as
// CartID and as text in the cart column.
TLibraryRow CartRow(int AID)
{
  TLibraryRow row = LooseRow(QString());
  row.CartID = AID;
  row.Cells[lcCart] = QString::number(AID);
  return row;
}

// The fixed end of every delete question. Tests build the whole question as "Delete cart N \"" +
// shown name + this tail.
const QString DELETE_TAIL = QStringLiteral(
    "\" from the cart wall and library?\r\n\r\nClock and schedule references to this cart will be cleared. If the "
    "copied audio file is in this app's media folder and no other cart uses it, it will also be deleted.");

// The fixture runs each TEST_P below on a station database prepared by TStationDbTest. It supplies
// a recording prompter, recording views, fake player slots and openers that log what would have
// been opened.
class CartActions : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    // Runs after the base set-up has prepared the database, so the scheduler's tables are added to
    // that same database.
    EnsureSchedulerSchema();
  }

  // Each call replaces Actions, so a reference from an earlier call becomes invalid. With
  // AWithOpeners false, every opener stays empty. EditCart answers with EditorSaves. The import
  // opener throws ImportFailure when it is set, so the caller's error path can be driven.
  TCartActions &Make(bool AWithOpeners = true)
  {
    TCartActionOpeners openers;
    if (AWithOpeners) {
      openers.EditCart = [this](int ACartID) {
        Opened << QStringLiteral("editor %1").arg(ACartID);
        return EditorSaves;
      };
      openers.AdvertRunTimes = [this](int ACartID) { Opened << QStringLiteral("advert %1").arg(ACartID); };
      openers.ImportAudioFileToCart = [this](const QString &AFile, int ACartID, const QString &ATitle,
                                             const QString &AArtist, const QString &ACategory, const QString &AItemType,
                                             bool AOverwrite) {
        // All of the import's arguments go into one line of Opened. The bool AOverwrite is
        // converted to an integer, so it prints as 1 or 0; the tests expect "overwrite 1".
        Opened << QStringLiteral("import %1 into %2: title \"%3\" artist \"%4\" category \"%5\" type %6 overwrite %7")
                      .arg(AFile)
                      .arg(ACartID)
                      .arg(ATitle, AArtist, ACategory, AItemType)
                      .arg(AOverwrite);
        if (!ImportFailure.isEmpty())
          throw ETarvoError(ImportFailure);
        return 180;
      };
    }
    // Actions is declared after Views and Slots, so it is destroyed before the objects it was
    // given.
    Actions = std::make_unique<TCartActions>(Views, std::move(openers));
    Actions->SetPlayerSlots(&Slots);
    return *Actions;
  }

  // Questions are answered from YesNoAnswers in order. The tests treat a question with no queued
  // answer as "no" and a file dialog with no queued answer as cancelled.
  TTestPrompter Prompter;
  TRecordingViews Views;
  TFakePlayerSlots Slots;
  QStringList Opened;
  bool EditorSaves = true;
  QString ImportFailure;
  std::unique_ptr<TCartActions> Actions;
};

} // namespace

// Traces a full deletion: a refused question changes nothing, an accepted one removes the cart and
// its file, and later calls with no valid cart only show a message.
TEST_P(CartActions, DeleteAsksFirstThenRemovesTheCartAndThenItsFileAndReloadsEverything)
{
  TCartActions &actions = Make();
  AddTestCart(7, QStringLiteral("Some Title"), QStringLiteral("7.wav"), QStringLiteral("Some Artist"));
  AddTestCart(8, QStringLiteral("Title"), QStringLiteral("8.wav"), QStringLiteral("Artist"));
  WriteTestFile(MediaPath(QStringLiteral("7.wav")));
  WriteTestFile(MediaPath(QStringLiteral("covers/7.jpg")));
  {
    TCartMetaDef cart;
    TryGetCartMeta(7, cart);
    cart.CoverPath = QStringLiteral("covers/7.jpg");
    SaveCartMeta(cart);
  }
  // Making cart 7 the news bed means the deletion must reset the news bed to 0, which the "news
  // bed" reload then reflects.
  SetNewsBedCartID(7);
  // Cart 7 sits in slot 2 and as a voice track in slot 3, so exactly slots 2 and 3 must be reset.
  // Slot 4 holds cart 8, which must be left alone.
  Slots.Carts = {0, 0, 7, 0, 8};
  Slots.VoiceTracks = {0, 0, 0, 7, 0};

  // A right press on the wall sets the drag state to cart 7; the delete menu entry acts on that
  // cart.
  actions.CartGridMouseDown(cpbRight, 7);
  // This "no" must leave the cart, its file, the players and the views untouched, and must keep
  // the drag state on 7.
  Prompter.YesNoAnswers << false;
  actions.mnuDeleteSelectedCartClick();
  EXPECT_EQ(Prompter.Questions, QStringList{QStringLiteral("Delete cart 7 \"Some Artist - Some Title") + DELETE_TAIL});
  EXPECT_TRUE(CartExists(7));
  EXPECT_TRUE(QFile::exists(MediaPath(QStringLiteral("7.wav"))));
  EXPECT_TRUE(Slots.Resets.isEmpty());
  EXPECT_TRUE(Views.Calls.isEmpty());
  EXPECT_EQ(actions.DragCartNo(), 7);

  // After "yes", the expected order is: players reset, cart removed, media file removed, news bed
  // cleared, drag state cleared, then one reload of each view.
  Prompter.YesNoAnswers << true;
  actions.mnuDeleteSelectedCartClick();
  EXPECT_FALSE(CartExists(7));
  EXPECT_FALSE(QFile::exists(MediaPath(QStringLiteral("7.wav"))));
  EXPECT_TRUE(QFile::exists(MediaPath(QStringLiteral("covers/7.jpg")))); // covers are never deleted
  EXPECT_TRUE(CartExists(8));
  EXPECT_EQ(Slots.Resets, (QList<int>{2, 3}));
  EXPECT_EQ(GetNewsBedCartID(), 0);
  EXPECT_EQ(actions.DragCartNo(), 0);
  EXPECT_EQ(Views.Calls, (QStringList{"news bed", "wall", "library", "schedule"}));
  EXPECT_EQ(Prompter.Messages, QStringList{"Cart 7 deleted, including its media file."});
  EXPECT_TRUE(Prompter.Errors.isEmpty());

  // Deleting a cart that is already gone, deleting number 0, and using the menu entry after the
  // drag state was cleared each give a message without a question. That is why only the two
  // earlier questions were ever asked.
  Prompter.Messages.clear();
  actions.DeleteCartAndRefresh(7);
  actions.DeleteCartAndRefresh(0);
  actions.mnuDeleteSelectedCartClick(); // the drag state no longer names a cart
  EXPECT_EQ(Prompter.Messages,
            (QStringList{"Cart 7 is already empty.", "Select a cart to delete.", "Right-click the cart you want to delete."}));
  EXPECT_EQ(Prompter.Questions.size(), 2);
}

// The shown name joins artist and title with " - ". A blank artist is dropped, an empty title
// leaves only the artist, and when both are empty the name falls back to "Cart 9".
TEST_P(CartActions, DeleteNamesTheCartByWhatIsSet)
{
  TCartActions &actions = Make();
  const struct {
    const char *Artist;
    const char *Title;
    const char *Name;
  } cases[] = {
      {"Artist", "Title", "Artist - Title"},
      {" ", "Title", "Title"},
      {"Artist", "", "Artist"},
      {"", "", "Cart 9"},
  };
  for (const auto &c : cases) {
    // Each pass stores cart 9 again with that case's fields. No answer is queued, so the cart
    // survives every pass.
    AddTestCart(9, QString::fromLatin1(c.Title), QString(), QString::fromLatin1(c.Artist));
    Prompter.Questions.clear();
    actions.DeleteCartAndRefresh(9); // answered "no"
    EXPECT_EQ(Prompter.Questions,
              QStringList{QStringLiteral("Delete cart 9 \"") + QString::fromLatin1(c.Name) + DELETE_TAIL})
        << c.Name;
  }
  EXPECT_TRUE(CartExists(9));
}

// A cart's file is deleted only if it lies in the media folder, exists, can be removed, and no
// other cart still points at it. The check must match a relative name and an absolute name that
// refer to the same file.
TEST_P(CartActions, DeleteLeavesAFileThatIsSharedOutsideOrCannotBeRemoved)
{
  TCartActions &actions = Make();
  const QString outside = NewTempFolder(QStringLiteral("outside")) + QStringLiteral("/far.wav");
  WriteTestFile(outside);
  WriteTestFile(MediaPath(QStringLiteral("shared.wav")));
  WriteTestFile(MediaPath(QStringLiteral("both.wav")));
  // A folder named like an audio file gives cart 7 a path that exists but cannot be removed as a
  // file.
  QDir(AppMediaFolder()).mkdir(QStringLiteral("folder.wav"));
  AddTestCart(1, QStringLiteral("Title"), QStringLiteral("shared.wav"));
  AddTestCart(2, QStringLiteral("Title"), QStringLiteral("shared.wav"));
  AddTestCart(3, QStringLiteral("Title"), QStringLiteral("both.wav"));
  // Cart 4 names by its absolute path the same file that cart 3 names relatively, so deleting cart
  // 3 must find cart 4 as another user of it.
  AddTestCart(4, QStringLiteral("Title"), MediaPath(QStringLiteral("both.wav"))); // the same file by its absolute name
  AddTestCart(5, QStringLiteral("Title"), outside);
  AddTestCart(6, QStringLiteral("Title"), QStringLiteral("missing.wav"));
  AddTestCart(7, QStringLiteral("Title"), QStringLiteral("folder.wav"));

  const QString sharedNote =
      QStringLiteral("\r\n\r\nThe audio file was left in place because another cart also uses it.");
  const struct {
    int Cart;
    QString Message;
    QString File;
  } cases[] = {
      {1, QStringLiteral("Cart 1 deleted.") + sharedNote, MediaPath(QStringLiteral("shared.wav"))},
      {3, QStringLiteral("Cart 3 deleted.") + sharedNote, MediaPath(QStringLiteral("both.wav"))},
      {5, QStringLiteral("Cart 5 deleted."), outside},
      {6, QStringLiteral("Cart 6 deleted."), QString()},
      {7,
       QStringLiteral("Cart 7 deleted.\r\n\r\nThe cart was removed, but the audio file could not be deleted. It may "
                      "still be open."),
       MediaPath(QStringLiteral("folder.wav"))},
  };
  for (const auto &c : cases) {
    Prompter.Messages.clear();
    Prompter.YesNoAnswers << true;
    actions.DeleteCartAndRefresh(c.Cart);
    EXPECT_FALSE(CartExists(c.Cart)) << c.Cart;
    EXPECT_EQ(Prompter.Messages, QStringList{c.Message}) << c.Cart;
    // Cart 6's file never existed, so there is nothing to check on disk.
    if (!c.File.isEmpty()) {
      EXPECT_TRUE(QFileInfo::exists(c.File)) << c.Cart;
    }
  }
  // The last cart of a shared file takes it along.
  Prompter.Messages.clear();
  // One answer is queued for each deletion. Cart 2 is then the last user of shared.wav and cart 4
  // the last user of both.wav, so both files go.
  Prompter.YesNoAnswers << true << true;
  actions.DeleteCartAndRefresh(2);
  actions.DeleteCartAndRefresh(4);
  EXPECT_EQ(Prompter.Messages,
            (QStringList{"Cart 2 deleted, including its media file.", "Cart 4 deleted, including its media file."}));
  EXPECT_FALSE(QFile::exists(MediaPath(QStringLiteral("shared.wav"))));
  EXPECT_FALSE(QFile::exists(MediaPath(QStringLiteral("both.wav"))));
  EXPECT_TRUE(Prompter.Errors.isEmpty());
}

// Two failures are covered. The database refuses the delete, or a player cannot be stopped. In
// both cases the audio file stays and no success message appears.
TEST_P(CartActions, AFailedDeleteKeepsTheAudioFile)
{
  TCartActions &actions = Make();
  AddTestCart(7, QStringLiteral("Title"), QStringLiteral("7.wav"));
  WriteTestFile(MediaPath(QStringLiteral("7.wav")));
  {
    TDbConnection db = OpenConfiguredDatabase();
    // Each engine gets its own trigger that aborts every delete on carts: MySQL through SIGNAL,
    // SQLite through RAISE(ABORT).
    db.Exec(IsMySQL() ? QStringLiteral("CREATE TRIGGER keep_carts BEFORE DELETE ON carts FOR EACH ROW "
                                       "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'carts are locked'")
                      : QStringLiteral("CREATE TRIGGER keep_carts BEFORE DELETE ON carts "
                                       "BEGIN SELECT RAISE(ABORT, 'carts are locked'); END"));
    // The trigger is committed, so the actions' own database work meets it.
    db.Commit();
  }
  Prompter.YesNoAnswers << true;
  actions.DeleteCartAndRefresh(7);
  ASSERT_EQ(Prompter.Errors.size(), 1);
  // What became of the cart, in plain words; the driver's text is in the log only.
  EXPECT_EQ(Prompter.Errors[0],
            QStringLiteral("The cart was not deleted: the station database refused it (the details are in the log)."));
  EXPECT_TRUE(CartExists(7));
  EXPECT_TRUE(QFile::exists(MediaPath(QStringLiteral("7.wav"))));
  EXPECT_TRUE(Prompter.Messages.isEmpty());

  // A player that will not stop ends the deletion before anything is gone.
  Slots.Carts[1] = 7;
  // Cart 7 is in slot 1, and the reset for that slot throws. The error is reported with the "Could
  // not delete cart: " prefix, and the file is kept.
  Slots.FailReset = true;
  Prompter.YesNoAnswers << true;
  actions.DeleteCartAndRefresh(7);
  EXPECT_EQ(Prompter.Errors.last(), QStringLiteral("Could not delete cart: The player did not stop."));
  EXPECT_TRUE(QFile::exists(MediaPath(QStringLiteral("7.wav"))));
}

// Import needs a right-clicked cart. For an empty cart it goes straight to the file dialog. For a
// cart that already has audio it asks first. Title and artist come from an "Artist - Title" file
// name.
TEST_P(CartActions, ImportAsksForAFileFillsTitleAndArtistAndThenOpensTheEditor)
{
  TCartActions &actions = Make();
  AddTestCart(13, QStringLiteral("Old"), QStringLiteral("13.wav"), QStringLiteral("Old"), QStringLiteral("Gold"));

  actions.mnuImportSelectedCartClick();
  EXPECT_EQ(Prompter.Messages, QStringList{"Right-click the cart you want to import into."});

  // An empty number: no question, straight to the file dialog; Cancel ends it.
  actions.CartGridMouseDown(cpbRight, 12);
  actions.mnuImportSelectedCartClick();
  EXPECT_TRUE(Prompter.Questions.isEmpty());
  // The dialog caption names the target cart. No file answer is queued, so the import is cancelled
  // without opening anything.
  EXPECT_EQ(Prompter.FileDialogs, QStringList{"Import Audio To Cart 12 | "});
  EXPECT_TRUE(Opened.isEmpty());

  Prompter.FileAnswers << QStringLiteral("/music/Some Artist - Some Title.mp3");
  actions.mnuImportSelectedCartClick();
  EXPECT_EQ(Opened, (QStringList{"import /music/Some Artist - Some Title.mp3 into 12: title \"Some Title\" artist "
                                 "\"Some Artist\" category \"\" type song overwrite 1",
                                 "editor 12"}));
  // The import reloads the wall and the library. The editor that follows, having saved, reloads
  // the news bed, the wall and the library.
  EXPECT_EQ(Views.Calls, (QStringList{"wall", "library", "news bed", "wall", "library"}));

  // A cart in use: asked first; its category goes along.
  Opened.clear();
  actions.CartGridMouseDown(cpbRight, 13);
  Prompter.YesNoAnswers << false;
  actions.mnuImportSelectedCartClick();
  EXPECT_EQ(Prompter.Questions, QStringList{"Cart 13 already contains audio. Replace it?"});
  // The "no" to the replace question ended the import before a second file dialog could open.
  EXPECT_EQ(Prompter.FileDialogs.size(), 2);
  Prompter.YesNoAnswers << true;
  Prompter.FileAnswers << QStringLiteral("/music/Untitled.wav");
  actions.mnuImportSelectedCartClick();
  // A file name without " - " gives its whole base name as the title and an empty artist. Cart
  // 13's existing category "Gold" is passed along.
  EXPECT_EQ(Opened, (QStringList{"import /music/Untitled.wav into 13: title \"Untitled\" artist \"\" category "
                                 "\"Gold\" type song overwrite 1",
                                 "editor 13"}));

  // A failed import is reported with its prefix; the editor does not open.
  Opened.clear();
  Views.Calls.clear();
  ImportFailure = QStringLiteral("The selected audio file could not be found.");
  Prompter.YesNoAnswers << true;
  Prompter.FileAnswers << QStringLiteral("/music/gone.wav");
  actions.mnuImportSelectedCartClick();
  // Opened holds only the import line, so the editor was not opened, and nothing was reloaded.
  EXPECT_EQ(Prompter.Errors, QStringList{"Could not import audio: The selected audio file could not be found."});
  EXPECT_EQ(Opened.size(), 1);
  EXPECT_TRUE(Views.Calls.isEmpty());
}

// Entries depend on the pressed number. With nothing pressed all four are hidden. Any other
// number, even an empty one, shows import, edit and delete. Advert run times appear only for an
// advert cart.
TEST_P(CartActions, PopupEntriesEditAndAdvertRunTimesFollowThePressedNumber)
{
  TCartActions &actions = Make();
  AddTestCart(20, QStringLiteral("Title"));
  AddAdvertCart(21);
  TAdvertRuleDef rule;
  rule.CartID = 21;
  SaveAdvertRule(rule);

  TCartPopupState state = actions.CartPopupMenuPopup();
  EXPECT_FALSE(state.ImportVisible || state.EditVisible || state.DeleteVisible || state.AdvertRunTimesVisible);
  actions.CartGridMouseDown(cpbRight, 22); // an empty number acts like a full one
  state = actions.CartPopupMenuPopup();
  EXPECT_TRUE(state.ImportVisible && state.EditVisible && state.DeleteVisible);
  EXPECT_FALSE(state.AdvertRunTimesVisible);
  actions.CartGridMouseDown(cpbRight, 21);
  EXPECT_TRUE(actions.CartPopupMenuPopup().AdvertRunTimesVisible);

  // Run times open for advert 21. Song 20 and number 0 each get a different message. With number 0
  // pressed, neither the edit entry nor the double click opens the editor, and between them they
  // add one message.
  actions.mnuAdvertRunTimesClick();
  actions.CartGridMouseDown(cpbRight, 20);
  actions.mnuAdvertRunTimesClick();
  actions.CartGridMouseDown(cpbRight, 0);
  actions.mnuAdvertRunTimesClick();
  actions.mnuEditSelectedCartClick();
  actions.CartGridDblClick();
  EXPECT_EQ(Opened, QStringList{"advert 21"});
  EXPECT_EQ(Prompter.Messages, (QStringList{"Advert run times are only available for advert carts.",
                                            "Right-click an advert cart first.", "Select a cart on the cart wall first."}));

  // The editor reloads only after it saved; the news bed may have changed with the cart.
  EditorSaves = false;
  // A left press also selects the cart for editing. With EditorSaves false the editor opens, but
  // nothing reloads.
  actions.CartGridMouseDown(cpbLeft, 20);
  actions.mnuEditSelectedCartClick();
  EXPECT_TRUE(Views.Calls.isEmpty());
  EditorSaves = true;
  actions.CartGridDblClick();
  EXPECT_EQ(Opened, (QStringList{"advert 21", "editor 20", "editor 20"}));
  EXPECT_EQ(Views.Calls, (QStringList{"news bed", "wall", "library"}));
}

// Without openers, every action that needs a dialog returns quietly: no message, no file dialog,
// no reload. EditCartMetadata reports false.
TEST_P(CartActions, WithoutTheLaterDialogsTheirActionsDoNothing)
{
  TCartActions &actions = Make(false);
  AddAdvertCart(21);
  TAdvertRuleDef rule;
  rule.CartID = 21;
  SaveAdvertRule(rule);
  actions.CartGridMouseDown(cpbRight, 21);
  actions.mnuImportSelectedCartClick();
  actions.mnuAdvertRunTimesClick();
  actions.mnuEditSelectedCartClick();
  EXPECT_FALSE(actions.EditCartMetadata(21));
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  EXPECT_TRUE(Prompter.FileDialogs.isEmpty());
  EXPECT_TRUE(Views.Calls.isEmpty());
}

// Library deletion covers three cases. A cart row goes through the cart deletion. A loose file is
// deleted only if its trimmed name is in the media folder. Empty, blank or missing selections get
// messages.
TEST_P(CartActions, LibraryDeletesCartsAndLooseFilesOfTheMediaFolderOnly)
{
  TCartActions &actions = Make();
  actions.LibraryDeleteClick(nullptr);
  actions.DeleteLooseLibraryFile(QStringLiteral("  "));
  actions.DeleteLooseLibraryFile(QStringLiteral("Missing.wav"));
  EXPECT_EQ(Prompter.Messages, (QStringList{"Select a library item to delete.", "Select a library file to delete.",
                                            "That library file could not be found."}));

  // A cart row goes through the cart deletion.
  AddTestCart(5, QStringLiteral("Title"), QString(), QStringLiteral("Artist"));
  const TLibraryRow cartRow = CartRow(5);
  actions.LibraryDeleteClick(&cartRow);
  EXPECT_EQ(Prompter.Questions, QStringList{QStringLiteral("Delete cart 5 \"Artist - Title") + DELETE_TAIL});

  WriteTestFile(MediaPath(QStringLiteral("Loose.wav")));
  const TLibraryRow looseRow = LooseRow(QStringLiteral(" Loose.wav "));
  Prompter.Questions.clear();
  actions.LibraryDeleteClick(&looseRow); // answered "no"
  // The question uses the trimmed name, and the same trimmed name is used to find the file.
  EXPECT_EQ(Prompter.Questions, QStringList{"Delete \"Loose.wav\" from the library?"});
  EXPECT_TRUE(QFile::exists(MediaPath(QStringLiteral("Loose.wav"))));
  Prompter.YesNoAnswers << true;
  actions.LibraryDeleteClick(&looseRow);
  EXPECT_FALSE(QFile::exists(MediaPath(QStringLiteral("Loose.wav"))));
  // Deleting a loose file reloads only the library, since no cart changed.
  EXPECT_EQ(Views.Calls, QStringList{"library"});

  // A name that also exists in the install folder means the install folder's copy: refused.
  const QString install = NewTempFolder(QStringLiteral("install"));
  WriteTestFile(install + QStringLiteral("/Twin.wav"));
  WriteTestFile(MediaPath(QStringLiteral("Twin.wav")));
  // The override is cleared right after the call, so later steps see the normal install folder
  // again.
  SetAppInstallFolderOverride(install);
  Prompter.Messages.clear();
  actions.DeleteLooseLibraryFile(QStringLiteral("Twin.wav"));
  SetAppInstallFolderOverride(QString());
  EXPECT_EQ(Prompter.Messages, QStringList{"Only files inside this app's media folder can be deleted from the library."});
  EXPECT_TRUE(QFile::exists(install + QStringLiteral("/Twin.wav")));
  EXPECT_TRUE(QFile::exists(MediaPath(QStringLiteral("Twin.wav"))));

  // Double clicks: a loose file only explains itself; a cart opens the editor.
  Prompter.Messages.clear();
  Views.Calls.clear();
  // A loose row only gets an explanation, and a null row does nothing, so exactly one message is
  // expected. A cart row opens the editor, and its save reloads the views.
  actions.LibraryGridDblClick(&looseRow);
  actions.LibraryGridDblClick(nullptr);
  EXPECT_EQ(Prompter.Messages,
            QStringList{"Drag this loose WAV file to a player or the schedule to allocate it to the next free cart."});
  EXPECT_TRUE(Opened.isEmpty());
  actions.LibraryGridDblClick(&cartRow);
  EXPECT_EQ(Opened, QStringList{"editor 5"});
  EXPECT_EQ(Views.Calls, (QStringList{"news bed", "wall", "library"}));
}

// A press returns true only when it can start a drag: a left press on a nonzero cart or on a loose
// library row. Every press, whatever it returns, replaces the drag state. A wall press clears the
// dragged file, and a library press sets the cart number from the row, or 0.
TEST_P(CartActions, PressesSetTheDragStateAndTheDropTurnsALooseFileIntoOneCart)
{
  TCartActions &actions = Make();
  EXPECT_TRUE(actions.CartGridMouseDown(cpbLeft, 5));
  EXPECT_FALSE(actions.CartGridMouseDown(cpbRight, 6));
  EXPECT_EQ(actions.DragCartNo(), 6);
  EXPECT_FALSE(actions.CartGridMouseDown(cpbLeft, 0));

  const TLibraryRow loose = LooseRow(QStringLiteral(" Loose Song.wav "));
  const TLibraryRow cart = CartRow(9);
  EXPECT_TRUE(actions.LibraryGridMouseDown(cpbLeft, &loose));
  EXPECT_EQ(actions.DragCartNo(), 0);
  EXPECT_EQ(actions.LibraryDragFile(), QStringLiteral("Loose Song.wav"));
  EXPECT_FALSE(actions.CartGridMouseDown(cpbOther, 7)); // a press on the wall forgets the file
  EXPECT_TRUE(actions.LibraryDragFile().isEmpty());
  EXPECT_EQ(actions.DragCartNo(), 7);
  EXPECT_FALSE(actions.LibraryGridMouseDown(cpbOther, &cart));
  EXPECT_EQ(actions.DragCartNo(), 0);
  EXPECT_FALSE(actions.LibraryGridMouseDown(cpbRight, &cart));
  EXPECT_EQ(actions.DragCartNo(), 9);
  EXPECT_FALSE(actions.LibraryGridMouseDown(cpbLeft, nullptr));
  EXPECT_EQ(actions.DragCartNo(), 0);

  // With neither a cart nor a file being dragged, ResolveDraggedCart returns false and sets cartID
  // to 0.
  int cartID = -1;
  EXPECT_FALSE(actions.ResolveDraggedCart(cartID));
  EXPECT_EQ(cartID, 0);
  actions.LibraryGridMouseDown(cpbRight, &cart);
  // A dragged cart row resolves to its own number without creating anything, so no view reloads.
  ASSERT_TRUE(actions.ResolveDraggedCart(cartID));
  EXPECT_EQ(cartID, 9);
  EXPECT_TRUE(Views.Calls.isEmpty());

  AddTestCart(1, QStringLiteral("Title"));
  AddTestCart(2, QStringLiteral("Title"));
  WriteTestFile(MediaPath(QStringLiteral("Loose Song.wav")));
  actions.LibraryGridMouseDown(cpbLeft, &loose);
  ASSERT_TRUE(actions.ResolveDraggedCart(cartID));
  // Carts 1 and 2 exist, so the loose file becomes cart 3, the next free number, and the wall and
  // library reload.
  EXPECT_EQ(cartID, 3);
  EXPECT_EQ(Views.Calls, (QStringList{"wall", "library"}));
  // A second drop of the same drag finds the cart it made, not a new one.
  ASSERT_TRUE(actions.ResolveDraggedCart(cartID));
  EXPECT_EQ(cartID, 3);
  EXPECT_FALSE(CartExists(4));

  // A file that vanished before the drop makes nothing.
  const TLibraryRow gone = LooseRow(QStringLiteral("Gone.wav"));
  actions.LibraryGridMouseDown(cpbLeft, &gone);
  // The file named by the drag is not in the media folder, so no cart is made and cartID is reset
  // to 0.
  EXPECT_FALSE(actions.ResolveDraggedCart(cartID));
  EXPECT_EQ(cartID, 0);
  EXPECT_FALSE(CartExists(4));
}

// TEST_P cases run only once their fixture is instantiated; this macro does that for CartActions.
TARVO_DB_TEST_SUITE(CartActions);
