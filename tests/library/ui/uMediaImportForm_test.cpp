// labels: gui db mariadb external
// The batch import dialog offscreen, on both engines: adding files, handing out carts,
// importing, the preview and the Internet lookup of one row.

#include "../LibraryTestSupport.h"
#include "WindowLayoutChecks.h"
#include "KeyTyping.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uAudioEngine.h"
#include "uInternetMetaLookup.h"
#include "uMediaImportForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Fixture for the batch import dialog tests. Each test starts on the station database from the
// base fixture and has its own folder of source files. The prompter answers the dialog's
// questions, and the scripted previews stand in for the player.
class MediaImportForm : public TStationDbTest {
protected:
  // The base SetUp has to run first so the database exists before any cart is saved. Then each
  // test gets a fresh folder, so names like a.wav never collide between tests.
  void SetUp() override
  {
    TStationDbTest::SetUp();
    FSources = NewTempFolder();
  }
  // A 16-bit mono WAV of AMs milliseconds at 8000 Hz, which the player loads as it is.
  QString Wav(const QString &AName, int AMs = 1500) { return MakeWavFile(FSources + "/" + AName, AMs * 8, 8000); }
  // Reads one column of the grid as the dialog reports it through GridRows, in row order, so a
  // whole column can be compared in one check.
  QStringList Column(const TMediaImportForm &AForm, int AColumn) const
  {
    QStringList cells;
    for (const TImportGridRow &row : AForm.GridRows())
      cells << row[AColumn];
    return cells;
  }

  // Folder that the Wav helper and the WriteBytes calls put the source files in.
  QString FSources;
  // Queued FileListAnswers and UnsavedAnswers are handed out in order as the dialog asks. The
  // messages, errors and questions it shows are recorded for the checks.
  TTestPrompter FPrompter;
  // Records the preview calls as text in State->Calls. Its OpenResult and SilentReason decide how
  // the next preview open behaves.
  TScriptedPreviewScope FPreviews;
};

} // namespace

// One add, assign and import pass. The file names give title and artist: "Band - First" splits
// into artist Band and title First, and a name without the dash leaves the artist empty.
TEST_P(MediaImportForm, AddsFilesAssignsCartsAndImports)
{
  TMediaImportForm form;
  EXPECT_EQ(form.windowTitle(), "Batch Import Audio");
  EXPECT_EQ(form.gridItems->columnCount(), 13);
  EXPECT_EQ(form.gridItems->horizontalHeaderItem(COL_DURATION)->text(), "Length");
  EXPECT_EQ(form.edtStartCart->text(), "1");
  EXPECT_EQ(form.edtEndCart->text(), "99999");

  // A file named .mp3 that holds no audio gives a row whose length reads as "0".
  ASSERT_TRUE(WriteBytes(FSources + "/notes.mp3", "not audio"));
  // All three paths come back from one file dialog, so they are added in this order.
  FPrompter.FileListAnswers << QStringList{Wav("Band - First.wav"), FSources + "/notes.mp3", Wav("second.wav", 2500)};
  form.btnAddFiles->click();
  EXPECT_EQ(Column(form, COL_TITLE), (QStringList{"First", "notes", "second"}));
  EXPECT_EQ(Column(form, COL_ARTIST), (QStringList{"Band", "", ""}));
  // With the default 1500 ms file and the 2500 ms file, both rows show "2"; the unreadable file
  // shows "0".
  EXPECT_EQ(Column(form, COL_DURATION), (QStringList{"2", "0", "2"}));
  // The length is the file's: shown, not typed.
  for (int row = 0; row < 3; ++row)
    EXPECT_FALSE(form.gridItems->item(row, COL_DURATION)->flags() & Qt::ItemIsEditable) << row;

  // The unplayable row is not imported; the others get the first free numbers.
  form.gridItems->item(1, COL_USE)->setText("N");
  // Cart 1 already exists, so the range from 1 skips it. Row 0 gets 2, row 1 is marked N and gets
  // nothing, and row 2 gets 3.
  TCartMetaDef taken;
  taken.ID = 1;
  SaveCartMeta(taken);
  form.btnAssignRange->click();
  EXPECT_EQ(Column(form, COL_CART), (QStringList{"2", "", "3"}));

  // Only the two rows marked Y with carts are imported, and the dialog ends as accepted.
  form.btnImport->click();
  EXPECT_EQ(FPrompter.Errors, QStringList());
  EXPECT_EQ(FPrompter.Messages, QStringList{"Imported 2 item(s). They have been flagged for metadata setup."});
  EXPECT_EQ(form.result(), QDialog::Accepted);
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(3, cart));
  EXPECT_EQ(cart.Title, "second");
  EXPECT_TRUE(cart.NeedsMetadata);
  // The source is copied into the media folder under its cart number: row 0 went to cart 2.
  EXPECT_TRUE(QFileInfo::exists(AppMediaFolder() + "/2.wav"));
}

// An import stopped part-way keeps the dialog open with the imported rows unmarked, counts
// every cart of the dialog's life in its final message, and makes the caller reload even
// when the dialog is then closed.
TEST_P(MediaImportForm, AStoppedImportKeepsTheDialogOpenAndCountsEveryCart)
{
  // Set from the dialog's return value once its modal loop has ended.
  bool created = false;
  // A zero timer runs once the modal loop of ExecuteMediaImportDialog is running, so the script
  // drives the dialog that call opened.
  QTimer::singleShot(0, [&] {
    auto *form = dynamic_cast<TMediaImportForm *>(QApplication::activeModalWidget());
    if (!form)
      return;
    FPrompter.FileListAnswers << QStringList{Wav("a.wav"), Wav("b.wav")};
    form->btnAddFiles->click();
    // Carts 8 and 9. Row 2's source is then pointed at a file that does not exist, so row 1
    // imports and row 2 stops the run.
    form->gridItems->item(0, COL_CART)->setText("8");
    form->gridItems->item(1, COL_CART)->setText("9");
    form->gridItems->item(1, COL_SOURCE)->setText(FSources + "/gone.wav");
    form->btnTopImport->click();
    // The box says why, which file stopped it, and which files were imported before it.
    EXPECT_EQ(FPrompter.Errors, QStringList{"Import stopped: Source file is missing: " + FSources +
                                            "/gone.wav\r\n\r\nStopped at row 2, gone.wav.\r\n"
                                            "1 file was imported before it: a.wav. They have been flagged for metadata setup."});
    // After the stop, the imported row is set to N so a later import does not repeat it. The count
    // still holds the one cart.
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(Column(*form, COL_USE), (QStringList{"N", "Y"}));
    EXPECT_EQ(form->ImportedCount(), 1);

    // A first cart of 5 raises the lower bound of the last cart to 5, so 4 is refused with that
    // range in the sentence.
    TypeOver(form->edtStartCart, "5");
    TypeOver(form->edtEndCart, "4");
    form->btnAssignRange->click();
    EXPECT_EQ(FPrompter.Messages, QStringList{"The last cart of the range must be a whole number from 5 to 9999999."});
    // The close asks about the one row still marked. Discarding drops it without importing.
    FPrompter.UnsavedAnswers << uaDiscard; // the file not imported is dropped
    form->btnClose->click();
    EXPECT_EQ(FPrompter.Questions.last(), "1 file is marked for import and not imported yet. Import before closing?");
  });
  // Cart 8 was made before the stop, so the call reports a change even though the dialog was
  // closed without being accepted.
  created = ExecuteMediaImportDialog(nullptr);
  EXPECT_TRUE(created) << "a cart was made, so the console reloads";
  TCartMetaDef cart;
  EXPECT_TRUE(TryGetCartMeta(8, cart));

  // Cart 8 now exists, so this import stops at its first row before anything is stored. Unmarking
  // that row lets 9 and 10 import.
  TMediaImportForm form;
  FPrompter.FileListAnswers << QStringList{Wav("c.wav"), Wav("d.wav"), Wav("e.wav")};
  form.btnAddFiles->click();
  form.gridItems->item(0, COL_CART)->setText("8");
  form.gridItems->item(1, COL_CART)->setText("9");
  form.gridItems->item(2, COL_CART)->setText("10");
  form.btnImport->click();
  EXPECT_EQ(FPrompter.Errors.last(),
            "Import stopped: Cart 8 is already in use.\r\n\r\nStopped at row 1, c.wav.\r\nNothing was imported.");
  form.gridItems->item(0, COL_USE)->setText("N");
  form.btnImport->click();
  EXPECT_EQ(FPrompter.Messages.last(), "Imported 2 item(s). They have been flagged for metadata setup.");
  EXPECT_EQ(form.result(), QDialog::Accepted);

  // The first attempt imports 20 and stops at the missing source. After the source is put back,
  // the second attempt imports only 21. The final message says 2 because it counts every cart made
  // while the dialog was open.
  TMediaImportForm again;
  FPrompter.FileListAnswers << QStringList{Wav("f.wav"), Wav("g.wav")};
  again.btnAddFiles->click();
  again.gridItems->item(0, COL_CART)->setText("20");
  again.gridItems->item(1, COL_CART)->setText("21");
  const QString second = again.gridItems->item(1, COL_SOURCE)->text();
  again.gridItems->item(1, COL_SOURCE)->setText(FSources + "/gone.wav");
  again.btnImport->click();
  again.gridItems->item(1, COL_SOURCE)->setText(second);
  again.btnImport->click();
  EXPECT_EQ(FPrompter.Messages.last(), "Imported 2 item(s). They have been flagged for metadata setup.")
      << "the row imported by the stopped attempt counts too";
}

// A cell its column does not take, or a range that is not one, is refused with its sentence
// before anything is imported or assigned: the refused cell is the current one, the database
// is as before and the cells keep what was typed.
TEST_P(MediaImportForm, ATypedCellOrRangeThatDoesNotReadIsRefusedAndNothingIsStored)
{
  TMediaImportForm form;
  FPrompter.FileListAnswers << QStringList{Wav("a.wav"), Wav("b.wav")};
  form.btnAddFiles->click();
  form.gridItems->item(0, COL_CART)->setText("30");
  form.gridItems->item(1, COL_CART)->setText("31");
  // Snapshot of the whole database before any refused attempt. It is compared at the end to show
  // nothing was written.
  const QStringList before = [this] {
    TDbConnection db = Open();
    return DumpDatabase(db);
  }();
  // Each case puts one bad value in row 2 and gives the sentence expected for that column.
  const struct {
    int Column;
    const char *Typed;
    QString Message;
  } cells[] = {
      {COL_YEAR, "19x", "Row 2: The year must be a whole number from 1 to 9999, or left empty."},
      {COL_UK_CHART, "-3", "Row 2: The UK chart peak must be a whole number from 1 to 9999, or left empty."},
      {COL_TYPE, "Voice", "Row 2: The type must be one of music, song, jingle, link, advert, news, media."},
      {COL_CART, "abc", "Row 2: The cart number must be a whole number from 1 to 9999999."},
  };
  // Each case puts the kept text back at the end, so the next case has exactly one bad cell.
  for (const auto &c : cells) {
    SCOPED_TRACE(c.Typed);
    FPrompter.Messages.clear();
    const QString kept = form.gridItems->item(1, c.Column)->text();
    form.gridItems->item(1, c.Column)->setText(c.Typed);
    form.btnImport->click();
    EXPECT_EQ(FPrompter.Messages, QStringList{c.Message});
    EXPECT_TRUE(FPrompter.Errors.isEmpty());
    // The refused cell becomes the current cell, so the user lands on it.
    EXPECT_EQ(form.gridItems->currentRow(), 1);
    EXPECT_EQ(form.gridItems->currentColumn(), c.Column);
    EXPECT_EQ(form.gridItems->item(1, c.Column)->text(), c.Typed);
    EXPECT_EQ(Column(form, COL_USE), (QStringList{"Y", "Y"})) << "no row was imported";
    form.gridItems->item(1, c.Column)->setText(kept);
  }
  // Pointers to members let one table name which line edit each case types into.
  const struct {
    QLineEdit *TMediaImportForm::*Field;
    const char *Typed;
    QString Message;
  } range[] = {
      {&TMediaImportForm::edtStartCart, "abc", "The first cart of the range must be a whole number from 1 to 9999999."},
      {&TMediaImportForm::edtStartCart, "-5", "The first cart of the range must be a whole number from 1 to 9999999."},
      {&TMediaImportForm::edtEndCart, "99999999999", "The last cart of the range must be a whole number from 1 to 9999999."},
  };
  for (const auto &c : range) {
    SCOPED_TRACE(c.Typed);
    FPrompter.Messages.clear();
    const QString kept = (form.*c.Field)->text();
    // The value is typed key by key. The next check shows the field keeps every key, and the
    // refusal comes only when the button is clicked.
    TypeOver(form.*c.Field, c.Typed);
    EXPECT_EQ((form.*c.Field)->text(), c.Typed) << "every key is kept";
    form.btnAssignRange->click();
    EXPECT_EQ(FPrompter.Messages, QStringList{c.Message});
    // The carts assigned earlier stay as they were.
    EXPECT_EQ(Column(form, COL_CART), (QStringList{"30", "31"}));
    (form.*c.Field)->setText(kept);
  }
  TDbConnection db = Open();
  EXPECT_EQ(DumpDatabase(db), before);
}

// Preview of the current row through the scripted player, and its stop when the window closes.
TEST_P(MediaImportForm, PreviewPlaysTheSelectedSourceAndStopsOnClose)
{
  TMediaImportForm form;
  // With no rows there is no current row, so nothing is opened.
  form.btnPreview->click(); // no row: the window says so
  EXPECT_EQ(FPrompter.Messages, QStringList{"Select a row to play."});
  EXPECT_TRUE(FPreviews.State->Calls.isEmpty());
  FPrompter.Messages.clear();

  // The .mp3 exists while it is added and is removed before the preview, so the row stays but its
  // source is gone.
  FPrompter.FileListAnswers << QStringList{Wav("a.wav"), FSources + "/gone.mp3"};
  ASSERT_TRUE(WriteBytes(FSources + "/gone.mp3", "x"));
  form.btnAddFiles->click();
  QFile::remove(FSources + "/gone.mp3");
  form.gridItems->setCurrentCell(1, 0);
  form.btnPreview->click();
  EXPECT_EQ(FPrompter.Messages, QStringList{"The selected source file could not be found."});

  form.gridItems->setCurrentCell(0, 0);
  // The scripted open fails, and the form is left with no preview open.
  FPreviews.State->OpenResult = false;
  form.btnPreview->click();
  EXPECT_EQ(FPrompter.Messages.last(), "Could not preview this file.");
  EXPECT_FALSE(form.PreviewOpen());

  FPreviews.State->OpenResult = true;
  FPreviews.State->Calls.clear();
  // Kept off the air while the station is on air: the dialog says why, once.
  FPreviews.State->SilentReason = MSG_PREVIEW_SILENT_NO_OUTPUT;
  FPrompter.Messages.clear();
  form.btnPreview->click();
  EXPECT_TRUE(form.PreviewOpen());
  // The second click stops and closes the first preview before opening again, as the recorded
  // calls show.
  form.btnPreview->click(); // a second play starts over
  EXPECT_EQ(FPreviews.State->Calls, (QStringList{"open a.wav", "play 0", "stop", "close", "open a.wav", "play 0"}));
  EXPECT_EQ(FPrompter.Messages, QStringList{MSG_PREVIEW_SILENT_NO_OUTPUT});
  FPreviews.State->Calls.clear();
  // A close event alone is enough to stop and close the preview.
  QCloseEvent close;
  QCoreApplication::sendEvent(&form, &close);
  EXPECT_FALSE(form.PreviewOpen());
  EXPECT_EQ(FPreviews.State->Calls, (QStringList{"stop", "close"}));
}

// Lookup of the current row through a scripted fetch whose answer, result and message the test
// changes between clicks.
TEST_P(MediaImportForm, LookupFillsTheRowAndSummarises)
{
  QStringList asked;
  TInternetTrackMeta answer;
  bool found = true;
  QString message;
  TInternetMetaLookup lookup;
  // Records each title and artist asked for, and returns whatever found, answer and message hold
  // at that moment.
  lookup.FetchTrackMetadata = [&](const QString &ATitle, const QString &AArtist, TInternetTrackMeta &AMeta,
                                  QString &AMessage) {
    asked << ATitle + " / " + AArtist;
    AMeta = answer;
    AMessage = message;
    return found;
  };
  // The scripted lookup is used for as long as this object exists.
  const TScopedInternetMetaLookup scope(lookup);

  TMediaImportForm form;
  form.btnGetMeta->click();
  EXPECT_EQ(FPrompter.Messages, QStringList{"Select a row to get metadata for."});

  FPrompter.FileListAnswers << QStringList{Wav("Band - Song.wav")};
  form.btnAddFiles->click();
  form.gridItems->setCurrentCell(0, 0);
  // When nothing is found, an empty message gives the general sentence and a non-empty message is
  // shown as it is.
  found = false;
  form.btnGetMeta->click();
  EXPECT_EQ(FPrompter.Messages.last(), "No matching metadata was found.");
  message = "MusicBrainz: timed out";
  form.btnGetMeta->click();
  EXPECT_EQ(FPrompter.Messages.last(), "MusicBrainz: timed out");

  found = true;
  form.btnGetMeta->click();
  // A found answer with no year, chart peak or cover gives a summary saying so, and the row is
  // left as it was.
  EXPECT_EQ(FPrompter.Messages.last(), "Metadata lookup finished, but no year, UK chart peak or cover was available.");
  answer.ReleaseYear = 1983;
  answer.UKChartPosition = 4;
  answer.CoverURL = "https://covers.example/x.jpg";
  form.btnGetMeta->click();
  EXPECT_EQ(FPrompter.Messages.last(), "Year set to 1983.\r\nUK chart peak set to 4.\r\nCover URL found.");
  const TImportGridRow row = form.GridRows().at(0);
  EXPECT_EQ(row[COL_YEAR], "1983");
  EXPECT_EQ(row[COL_UK_CHART], "4");
  EXPECT_EQ(row[COL_COVER_URL], "https://covers.example/x.jpg");
  // The file name "Band - Song" was asked as title Song and artist Band.
  EXPECT_EQ(asked.first(), "Song / Band");
  EXPECT_TRUE(form.btnGetMeta->isEnabled());
}

// Cancels a lookup that never answers, once with Stop and once with the close box.
TEST_P(MediaImportForm, ALookupLeavesStopAndCloseUsableAndEitherCancelsIt)
{
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "close box" : "Stop");
    // Started shows when the lookup has begun; EndedWith holds how it ended.
    const TNeverAnsweringLookupScope lookup;
    TMediaImportForm form;
    form.SetGridRows({NewImportGridRow(Wav("Band - Song.wav"), 1)});
    form.show();
    form.gridItems->setCurrentCell(0, 0);
    // Runs once the lookup has started, while the click below has not returned yet. It checks that
    // only Stop and Close can be used, then cancels.
    const TStepWhenReady cancel([&] { return lookup.Started.load(); },
                                [&] {
                                  EXPECT_TRUE(form.LookupRunning());
                                  for (QWidget *waits : std::initializer_list<QWidget *>{
                                           form.gridItems, form.btnGetMeta, form.btnAddFiles, form.btnTopImport,
                                           form.btnImport})
                                    EXPECT_FALSE(waits->isEnabled());
                                  EXPECT_TRUE(form.btnStop->isEnabled());
                                  EXPECT_TRUE(form.btnClose->isEnabled());
                                  if (close) {
                                    FPrompter.UnsavedAnswers << uaDiscard; // the listed file is dropped
                                    form.close();
                                  } else {
                                    form.btnStop->click();
                                  }
                                });
    // The click returns after the lookup has ended, so the checks after it see the final state.
    form.btnGetMeta->click();

    EXPECT_TRUE(cancel.Taken());
    EXPECT_EQ(lookup.EndedWith, LOOKUP_CANCELLED_MESSAGE);
    EXPECT_FALSE(form.LookupRunning());
    EXPECT_TRUE(FPrompter.Messages.isEmpty()) << FPrompter.Messages.join(' ').toStdString();
    const TImportGridRow row = form.GridRows().at(0);
    EXPECT_EQ(row[COL_YEAR] + row[COL_UK_CHART] + row[COL_COVER_URL], "");
    // The dialog is still shown only after Stop; the close box hides it.
    EXPECT_EQ(form.isVisible(), !close);
    EXPECT_TRUE(form.btnGetMeta->isEnabled());
    EXPECT_TRUE(form.gridItems->isEnabled());
  }
}

// Shown at its minimum size, no control may be cut off.
TEST_P(MediaImportForm, EveryButtonIsWholeAtTheSmallestSize)
{
  TMediaImportForm form;
  // The minimum size is checked to be non-zero, so the resize really shrinks the window.
  form.resize(form.minimumSize());
  form.show();
  EXPECT_GT(form.minimumWidth(), 0);
  EXPECT_EQ(ControlsNotFullyVisible(&form), QStringList());
}

// Runs each test of this fixture on every engine the suite macro provides.
TARVO_DB_TEST_SUITE(MediaImportForm);
