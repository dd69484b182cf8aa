// labels: gui db mariadb external
// The "Set Metadata" dialog offscreen, on both engines: its buttons with a scripted lookup,
// and "Get Missing Meta" over ten flagged carts with the real lookup against the fixture web
// server standing for every service (found, not found, malformed and held answers).

#include "../LibraryTestSupport.h"
#include "HttpFixtureServer.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAppPaths.h"
#include "uIniFile.h"
#include "uInternetMetaLookup.h"
#include "uMetadataSetupForm.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

using R = TMetadataSetupRow;

void SaveFlagged(int AID, const QString &ATitle, const QString &AType = QStringLiteral("song"), int AYear = 0,
                 int AUK = 0, const QString &ACover = QString())
{
  TCartMetaDef cart;
  cart.ID = AID;
  cart.Title = ATitle;
  cart.Artist = QStringLiteral("Band");
  cart.ItemType = AType;
  cart.ReleaseYear = AYear;
  cart.UKChartPosition = AUK;
  cart.CoverPath = ACover;
  cart.NeedsMetadata = true;
  SaveCartMeta(cart);
}

QStringList Column(const TMetadataSetupForm &AForm, int AColumn)
{
  QStringList cells;
  for (int r = 0; r < AForm.gridItems->rowCount(); ++r)
    cells << AForm.gridItems->item(r, AColumn)->text();
  return cells;
}

void SelectCart(TMetadataSetupForm &AForm, int ACartID)
{
  for (int r = 0; r < AForm.gridItems->rowCount(); ++r)
    if (AForm.RowCartID(r) == ACartID)
      AForm.gridItems->selectRow(r);
}

// Records the text a label had each time it was painted.
class TPaintRecorder : public QObject {
public:
  explicit TPaintRecorder(QLabel *ALabel) : FLabel(ALabel) { ALabel->installEventFilter(this); }
  bool eventFilter(QObject *, QEvent *AEvent) override
  {
    if (AEvent->type() == QEvent::Paint)
      Painted << FLabel->text();
    return false;
  }
  QStringList Painted;

private:
  QLabel *FLabel;
};

class MetadataSetupForm : public TStationDbTest {
protected:
  TTestPrompter Prompter;
};

} // namespace

TEST_P(MetadataSetupForm, TheButtonsActOnTheSelectedCart)
{
  SaveFlagged(2, "Station ID", "jingle");
  SaveFlagged(1, "Song");
  SaveFlagged(3, "Complete", "song", 1980, 2, "covers/3.jpg");
  QStringList asked;
  TInternetMetaLookup lookup;
  lookup.FetchTrackMetadata = [&](const QString &ATitle, const QString &, TInternetTrackMeta &AMeta, QString &) {
    asked << ATitle;
    AMeta = TInternetTrackMeta{true, 1997, 0, QString(), "test"};
    return true;
  };
  const TScopedInternetMetaLookup scope(lookup);

  TMetadataSetupForm form;
  EXPECT_EQ(form.windowTitle(), "Set Metadata");
  EXPECT_EQ(Column(form, R::COL_CART), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(form.RowCartID(1), 2);
  EXPECT_EQ(form.lblStatus->text(), "Songs with missing metadata are shown below.");
  QList<int> edited;
  form.EditCart = [&](QWidget *, int ACartID) {
    edited << ACartID;
    SaveFlagged(ACartID, "Edited");
    return true;
  };

  for (QPushButton *button : {form.btnEdit, form.btnDone, form.btnGetSelectedMeta})
    button->click();
  EXPECT_EQ(Prompter.Messages, QStringList(3, "Select an item first."));

  // A jingle is listed but never looked up.
  Prompter.Messages.clear();
  SelectCart(form, 2);
  form.btnGetSelectedMeta->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Skipped: not a song."});
  EXPECT_TRUE(asked.isEmpty());

  // A looked-up song stays listed, with its new year, until Mark Done.
  SelectCart(form, 1);
  form.btnGetSelectedMeta->click();
  EXPECT_EQ(asked, QStringList{"Song"});
  EXPECT_EQ(Prompter.Messages.last(), "Metadata updated for cart 1.");
  EXPECT_EQ(Column(form, R::COL_YEAR), (QStringList{"1997", "", "1980"}));
  EXPECT_TRUE(form.btnGetSelectedMeta->isEnabled());
  SelectCart(form, 3);
  form.btnGetSelectedMeta->click();
  EXPECT_EQ(Prompter.Messages.last(), "Skipped: metadata already filled.");

  // Edit Metadata (and a double click) open the editor and reload after a save.
  SelectCart(form, 3);
  form.btnEdit->click();
  SelectCart(form, 3);
  form.gridItems->cellDoubleClicked(2, 0);
  EXPECT_EQ(edited, (QList<int>{3, 3}));
  EXPECT_EQ(Column(form, R::COL_TITLE), (QStringList{"Song", "Station ID", "Edited"}));

  SelectCart(form, 1);
  form.btnDone->click();
  EXPECT_EQ(Column(form, R::COL_CART), (QStringList{"2", "3"}));

  // Nothing waits any more: the walk does not start.
  SelectCart(form, 3);
  form.btnDone->click();
  form.btnGetMissingMeta->click();
  EXPECT_EQ(Prompter.Messages.last(), "No song rows are waiting for year, UK chart or cover metadata.");
  form.btnClose->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

namespace {

// Ten flagged carts and the services' answers for them. The iTunes answer decides most
// carts; every other service answers "nothing found" unless a cart needs otherwise.
class MetadataSetupBatch : public MetadataSetupForm {
protected:
  enum TAction { aLetItFinish, aStop, aClose };

  void SetUp() override
  {
    MetadataSetupForm::SetUp();
    TARVO_REQUIRE_SERVER(Web.Started(), "The fixture web server (python3)");
    TIniFile ini(AppSettingsFileName());
    for (const auto &[key, prefix] : {std::pair{"MusicBrainzURL", "/mb"}, std::pair{"CoverArtArchiveURL", "/caa"},
                                      std::pair{"WikipediaURL", "/wp"}, std::pair{"WikidataURL", "/wd"},
                                      std::pair{"OfficialChartsURL", "/oc"}, std::pair{"DiscogsURL", "/dg"},
                                      std::pair{"ITunesURL", "/it"}})
      ini.WriteString("Metadata", key, Web.BaseURL() + prefix);
    ini.UpdateFile();
    qunsetenv("DISCOGS_TOKEN");

    SaveFlagged(101, "Found One");
    SaveFlagged(102, "Found Two");
    SaveFlagged(103, "Missing Song");
    SaveFlagged(104, "Broken Answer");
    SaveFlagged(105, "Slow Song");
    SaveFlagged(106, "Station ID", "jingle");
    SaveFlagged(107, "Complete", "song", 1980, 2, "covers/107.jpg");
    SaveFlagged(108, "Found Three");
    SaveFlagged(109, "Another Miss");
    SaveFlagged(110, "Nothing New", "song", 1995, 0, "covers/110.jpg");

    ITunes("Found%20One", Song("Found One", "1991", "/img/101/100x100bb.jpg"));
    ITunes("Found%20Two", Song("Found Two", "1992", "/img/missing/100x100bb.jpg"));
    Answer("/mb/ws/2/recording/?query=recording%3A%22Broken", "<html>Service Unavailable</html>");
    ITunes("Slow%20Song", Song("Slow Song", "1985", ""), "slow");
    ITunes("Found%20Three", Song("Found Three", "2001", ""));
    ITunes("Another%20Miss", "<html>Bad Gateway</html>");
    ITunes("Nothing%20New", Song("Nothing New", "1995", ""));
    Web.Answer("GET", "/img/101/1200x1200bb.jpg", 200, CoverImage(Qt::red), "image/png");
    Answer("/mb/ws/2/recording/", R"({"recordings":[]})");
    Answer("/mb/ws/2/release-group/", R"({"release-groups":[]})");
    Answer("/wp/", R"({"query":{"search":[]}})");
    Answer("/oc/", R"(<section class="songs"></section>)");
    Answer("/dg/", R"({"results":[]})");
    Answer("/it/", R"({"results":[]})");
  }

  QByteArray Song(const QString &ATitle, const QString &AYear, const QString &AArtwork) const
  {
    return QStringLiteral(R"({"results":[{"kind":"song","trackName":"%1","artistName":"Band","releaseDate":"%2-01-01T00:00:00Z",
                             "artworkUrl100":"%3"}]})")
        .arg(ATitle, AYear, AArtwork.isEmpty() ? QString() : Web.BaseURL() + AArtwork)
        .toUtf8();
  }
  void Answer(const QString &APrefix, const QByteArray &ABody, const QString &AGate = QString())
  {
    THttpFixtureRoute route;
    route.Path = APrefix;
    route.Prefix = true;
    route.Body = ABody;
    route.Gate = AGate;
    Web.AddRoute(route);
  }
  void ITunes(const QString &ATerm, const QByteArray &ABody, const QString &AGate = QString())
  {
    Answer("/it/search?term=" + ATerm + "%20Band&", ABody, AGate);
  }

  // Clicks AStart; while the slow cart's answer is held (the service does not answer) and
  // AStatus has been painted, checks that the window is usable for Stop only, then acts (a
  // stop or a close; or it lets the answer go). Returns the milliseconds from the stop or
  // close until the lookup had ended and the click returned.
  qint64 RunLookup(TMetadataSetupForm &AForm, QPushButton *AStart, const QString &AStatus, TAction AAction)
  {
    TPaintRecorder painted(AForm.lblStatus);
    QElapsedTimer sinceAct;
    const auto held = [&] {
      return !Web.Paths().filter("/it/search?term=Slow%20Song").isEmpty() && painted.Painted.contains(AStatus);
    };
    const TStepWhenReady act(held, [&] {
      EXPECT_EQ(AForm.lblStatus->text(), AStatus);
      EXPECT_TRUE(AForm.btnStop->isEnabled());
      for (QWidget *waits : std::initializer_list<QWidget *>{AForm.btnGetSelectedMeta, AForm.btnGetMissingMeta,
                                                             AForm.btnClose, AForm.gridItems})
        EXPECT_FALSE(waits->isEnabled());
      sinceAct.start();
      if (AAction == aStop)
        AForm.btnStop->click();
      else if (AAction == aClose)
        AForm.close(); // the close box
      else
        Web.OpenGate("slow");
    });
    AStart->click();
    const qint64 elapsed = sinceAct.elapsed();
    EXPECT_TRUE(act.Taken()) << "the slow cart's lookup was not seen while it was held";
    EXPECT_FALSE(AForm.BatchRunning());
    EXPECT_FALSE(AForm.btnStop->isEnabled());
    return elapsed;
  }
  qint64 RunBatch(TMetadataSetupForm &AForm, TAction AAction)
  {
    return RunLookup(AForm, AForm.btnGetMissingMeta, "Getting metadata 5 of 8: cart 105 - Slow Song", AAction);
  }

  THttpFixtureServer Web;
};

} // namespace

TEST_P(MetadataSetupBatch, GetMissingMetaWalksEveryWaitingSongAndReportsCountsAndFailures)
{
  TMetadataSetupForm form;
  form.show();
  RunBatch(form, aLetItFinish);
  EXPECT_EQ(Prompter.Messages,
            QStringList{"Metadata lookup complete.\r\nUpdated: 4\r\nSkipped/no new data: 3\r\nFailed: 3\r\n\r\n"
                        "Cart 103: No matching year or cover art was found.\r\n"
                        "Cart 104: The metadata service returned an unexpected response.\r\n"
                        "Cart 109: No matching year or cover art was found."});
  // Every cart stays listed until Mark Done, with what was found.
  EXPECT_EQ(Column(form, R::COL_YEAR),
            (QStringList{"1991", "1992", "", "", "1985", "", "1980", "2001", "", "1995"}));
  EXPECT_EQ(Column(form, R::COL_COVER), (QStringList{"Yes", "", "", "", "", "", "Yes", "", "", "Yes"}));
  EXPECT_EQ(ReadBytes(AppMediaFolder() + "/covers/101.jpg"), CoverImage(Qt::red));
  EXPECT_EQ(form.lblStatus->text(), "Songs with missing metadata are shown below.");
  EXPECT_TRUE(form.btnGetMissingMeta->isEnabled());
  EXPECT_TRUE(form.isVisible());
}

TEST_P(MetadataSetupBatch, StopOrCloseCancelsTheCurrentCartAtOnceAndTellsWhatWasDone)
{
  // The slow cart's lookup is cut short: nothing is stored for it, and it is not counted.
  const QString soFar = "Metadata lookup stopped.\r\nUpdated: 2\r\nSkipped/no new data: 0\r\nFailed: 2\r\n\r\n"
                        "Cart 103: No matching year or cover art was found.\r\n"
                        "Cart 104: The metadata service returned an unexpected response.";
  const QStringList years{"1991", "1992", "", "", "", "", "1980", "", "", "1995"};
  {
    TMetadataSetupForm form;
    form.show();
    EXPECT_LT(RunBatch(form, aStop), 1000) << "ms from Stop to the end of the walk";
    EXPECT_EQ(Prompter.Messages, QStringList{soFar});
    EXPECT_EQ(Column(form, R::COL_YEAR), years);
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.btnGetMissingMeta->isEnabled());
    EXPECT_FALSE(Web.Paths().filter("Found%20Three").size()); // nothing after the stop was asked
  }

  // Closing while the walk runs ends it the same way, and then closes.
  Prompter.Messages.clear();
  for (int id : {101, 102})
    SaveFlagged(id, id == 101 ? "Found One" : "Found Two");
  Web.ClearRequests();
  TMetadataSetupForm form;
  form.show();
  EXPECT_LT(RunBatch(form, aClose), 1000) << "ms from the close to the end of the walk";
  EXPECT_EQ(Prompter.Messages, QStringList{soFar});
  EXPECT_EQ(Column(form, R::COL_YEAR), years);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST_P(MetadataSetupBatch, GetSelectedMetaOnAServiceThatNeverAnswersStopsOrClosesAtOnce)
{
  for (const TAction action : {aStop, aClose}) {
    SCOPED_TRACE(action == aStop ? "Stop" : "close box");
    Web.ClearRequests();
    TMetadataSetupForm form;
    form.show();
    SelectCart(form, 105);
    EXPECT_LT(RunLookup(form, form.btnGetSelectedMeta, "Getting internet metadata for cart 105...", action), 1000)
        << "ms from the stop to the end of the lookup";
    EXPECT_TRUE(Prompter.Messages.isEmpty()) << Prompter.Messages.join(' ').toStdString();
    TCartMetaDef cart;
    ASSERT_TRUE(TryGetCartMeta(105, cart));
    EXPECT_EQ(cart.ReleaseYear, 0);
    EXPECT_EQ(form.isVisible(), action == aStop);
    if (action == aStop) {
      EXPECT_EQ(form.lblStatus->text(), "Songs with missing metadata are shown below.");
      EXPECT_TRUE(form.btnGetSelectedMeta->isEnabled());
    }
  }
}

TARVO_DB_TEST_SUITE(MetadataSetupForm);
TARVO_DB_TEST_SUITE(MetadataSetupBatch);
