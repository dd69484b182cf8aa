// labels: gui
// Every window of the program, the console and the login window included, on a small
// screen (1024 x 768), a laptop's (1366 x 768) and a desktop's (1920 x 1080): it opens within
// the screen's available area, at its designed size where the screen allows, and at the size
// it opens with and at the smallest it can be made every button, field and label text is
// whole and clear of the others, and every time or number field shows its arrows. Every name
// of the station is too long for its place: each text is cut with "…" and whole in its
// tooltip (labels, the cells of every list and grid, the day log's among them, the texts
// painted on the cart editor's waveform and the voice-track timeline), and no painted text
// is drawn over another, over a line or over a waveform. In the room a desktop's panel and
// title bar leave, the voice-track timeline shows its three lanes and its seconds whole, and
// at every zoom and scroll its texts stay in their lanes; the cart editor's waveform names
// each of six markers at one point. Every tooltip of every window that shows one is drawn on
// the program's one tooltip ground, its text readable there.

#include "../library/VoiceTrackTestSupport.h"
#include "RenderedToolTips.h"
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "WindowLayoutChecks.h"
#include "uAdvertSchedulerForm.h"
#include "uAdvertStore.h"
#include "uAdvertiserManagerForm.h"
#include "uAudioEngine.h"
#include "uAudioSettingsForm.h"
#include "uCartEditForm.h"
#include "uCartRanges.h"
#include "uCartRangesForm.h"
#include "uClockManagerForm.h"
#include "uClockStore.h"
#include "uDatabaseConfigForm.h"
#include "uLoginForm.h"
#include "uMainForm.h"
#include "uMediaImportForm.h"
#include "uMetadataSetupForm.h"
#include "uPopulateClocksForm.h"
#include "uSchedulerForm.h"
#include "uShowManagerForm.h"
#include "uShowStore.h"
#include "uStationSchema.h"
#include "uUserAuth.h"
#include "uUserManagerForm.h"
#include "uVoiceTrackForm.h"
#include "uVoiceTrackStore.h"
#include "uWindowHiding.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Three screens side by side, set before the application object is made (and so before the
// test process takes its single desktop screen). The laptop's is the primary one, where a
// window that knows no better opens.
const bool GScreensConfigured = [] {
  UseOffscreenScreens(R"([{"name": "1-laptop", "x": 0, "y": 0, "width": 1366, "height": 768},
                          {"name": "2-desktop", "x": 1366, "y": 0, "width": 1920, "height": 1080},
                          {"name": "3-small", "x": 3286, "y": 0, "width": 1024, "height": 768}])");
  return true;
}();

QScreen *ScreenOfSize(const QSize &ASize)
{
  for (QScreen *screen : QGuiApplication::screens())
    if (screen->availableGeometry().size() == ASize)
      return screen;
  return nullptr;
}

QString SizeText(const QSize &ASize) { return QStringLiteral("%1x%2").arg(ASize.width()).arg(ASize.height()); }

using TWindowMaker = std::unique_ptr<QWidget> (*)(QWidget *AOwner, int AIncomingRow);

// A dialog that takes nothing but its owner.
template <class TForm> std::unique_ptr<QWidget> OwnedBy(QWidget *AOwner, int) { return std::make_unique<TForm>(AOwner); }

struct TWindowCase {
  const char *Name;
  QSize Designed; // the size it opens with where the screen allows; empty: the whole available area
  TWindowMaker Make;
};

const TWindowCase WINDOWS[] = {
    {"Console", QSize(), [](QWidget *, int) -> std::unique_ptr<QWidget> { return std::make_unique<TMainForm>(); }},
    {"Login", QSize(420, 260),
     [](QWidget *AOwner, int) -> std::unique_ptr<QWidget> { return std::make_unique<TLoginForm>(nullptr, AOwner); }},
    {"DatabaseConfig", QSize(760, 560), OwnedBy<TDatabaseConfigForm>},
    {"Users", QSize(720, 500),
     [](QWidget *AOwner, int) -> std::unique_ptr<QWidget> { return std::make_unique<TUserManagerForm>(AOwner, 1); }},
    {"AudioSettings", QSize(920, 560), OwnedBy<TAudioSettingsForm>},
    {"BatchImport", QSize(1320, 760), OwnedBy<TMediaImportForm>},
    {"SetMetadata", QSize(1120, 680), OwnedBy<TMetadataSetupForm>},
    {"CloudSettings", QSize(760, 560), OwnedBy<TCloudSettingsForm>},
    {"Scheduler", QSize(1260, 720), OwnedBy<TSchedulerForm>},
    {"Adverts", QSize(1480, 760),
     [](QWidget *AOwner, int) -> std::unique_ptr<QWidget> { return std::make_unique<TAdvertSchedulerForm>(AOwner, 1); }},
    {"Advertisers", QSize(720, 520), OwnedBy<TAdvertiserManagerForm>},
    {"PopulateClocks", QSize(500, 250), OwnedBy<TPopulateClocksForm>},
    {"ManageShows", QSize(860, 420), OwnedBy<TShowManagerForm>},
    {"ManageClocks", QSize(1180, 760), OwnedBy<TClockManagerForm>},
    {"CartRanges", QSize(980, 460), OwnedBy<TCartRangesForm>},
    {"EditCart", QSize(1870, 1100),
     [](QWidget *AOwner, int) -> std::unique_ptr<QWidget> { return std::make_unique<TCartEditForm>(AOwner, 1); }},
    {"VoiceTrack", QSize(1900, 1000), [](QWidget *AOwner, int AIncomingRow) -> std::unique_ptr<QWidget> {
       return std::make_unique<TVoiceTrackForm>(AOwner, AIncomingRow);
     }},
};

struct TScreenCase {
  QSize Available;
  const TWindowCase *Window;
};

void PrintTo(const TScreenCase &ACase, std::ostream *AOut)
{
  *AOut << ACase.Window->Name << " on " << SizeText(ACase.Available).toStdString();
}

std::string CaseName(const ::testing::TestParamInfo<TScreenCase> &AInfo)
{
  return std::string(AInfo.param.Window->Name) + "_" + SizeText(AInfo.param.Available).toStdString();
}

std::vector<TScreenCase> AllCases()
{
  std::vector<TScreenCase> cases;
  for (const QSize available : {QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)})
    for (const TWindowCase &window : WINDOWS)
      cases.push_back({available, &window});
  return cases;
}

// A name longer than any column, label or block gives it room.
QString TooLong(const char *AStart)
{
  return QString::fromLatin1(AStart) + QStringLiteral(" with a name that goes on far beyond the room any window gives it");
}

// A station whose every name is too long for its place: songs, an advert, a show, a clock, an
// advertiser, a cart range and a user, and a cover stored under a long path. Its day log has a
// segue with a two-second voice track whose next song starts a second in (a narrow block with
// a line through it), and the first song has its six markers at 0 s. Every sound is loud, so
// its waveform fills its lane. A sound library with an output and an input.
class EveryWindow : public ::testing::TestWithParam<TScreenCase> {
protected:
  void SetUp() override
  {
    FLib.DefaultOutput = FLib.AddDevice("Speakers", 0, 2);
    FLib.DefaultInput = FLib.AddDevice("Mic", 1, 0);
    CreateAudioEngineObjects();
    EnsureDefaultClockData();
    for (int id = 1; id <= 4; ++id) {
      MakeSong(id, 20);
      TCartMetaDef cart;
      TryGetCartMeta(id, cart);
      cart.Title = TooLong("Title");
      cart.Artist = TooLong("Artist");
      cart.Album = TooLong("Album");
      cart.Category = TooLong("Category");
      cart.CoverPath = QStringLiteral("/srv/station/covers/an-unusually-deep-folder-of-artwork/") + QString(80, u'x') +
                       QStringLiteral(".jpg");
      cart.ItemType = id == 4 ? QStringLiteral("advert") : QStringLiteral("song");
      cart.NeedsMetadata = true;
      if (id == 1)
        cart.IntroMarkerSec = 0;
      SaveCartMeta(cart);
      WriteWav(ResolveAppMediaPath(cart.FilePath), 20, LOUD);
    }
    TShowDef show;
    show.Name = TooLong("Show");
    show.Host = TooLong("Host");
    SaveShow(show);
    TClockDef clock;
    clock.Name = TooLong("Clock");
    clock.Description = TooLong("Description");
    SaveClock(clock);
    TAdvertiserDef advertiser{0, TooLong("Advertiser"), TooLong("Notes")};
    SaveAdvertiser(advertiser);
    TCartRangeArray ranges;
    GetCartRanges(ranges);
    ranges.first().Name = TooLong("Range");
    ranges.first().DefaultCategory = TooLong("Category");
    SaveCartRange(ranges.first());

    TCartMetaDef voiceTrack;
    voiceTrack.ID = VOICE_TRACK_CART;
    voiceTrack.Title = TooLong("VT:");
    voiceTrack.FilePath = VoiceTrackRelativePath(VOICE_TRACK_CART);
    voiceTrack.DurationSec = 2;
    voiceTrack.OutroMarkerSec = 2;
    voiceTrack.OutroEndSec = 2;
    SaveCartMeta(voiceTrack);
    WriteWav(VoiceTrackAbsolutePath(VOICE_TRACK_CART), 2, LOUD);

    TDbConnection db = OpenConfiguredDatabase();
    StoreRow(db, {"2024-03-04 10:00:00", "song", 1, 20});
    FIncoming = StoreRow(db, {"2024-03-04 10:00:20", "song", 2, 20});
    StoreRow(db, {"2024-03-04 10:00:40", "song", 3, 20});
    db.Exec(QStringLiteral("UPDATE schedule_items SET title = :t, artist = :a"),
            {{QStringLiteral(":t"), TooLong("Title")}, {QStringLiteral(":a"), TooLong("Artist")}});
    db.Exec(QStringLiteral("UPDATE schedule_items SET voice_track_cart_id = :vt, voice_track_start_sec = 10, "
                           "voice_track_next_start_sec = 1 WHERE id = :id"),
            {{QStringLiteral(":vt"), VOICE_TRACK_CART}, {QStringLiteral(":id"), FIncoming}});
    EnsureUserSchema(db);
    InsertUser(db, TooLong("user"), QStringLiteral("pw"), USER_ROLE_ADMIN);
    db.Commit();
  }
  ~EveryWindow() override
  {
    delete MainForm;
    MainForm = nullptr;
    FreeAudioEngineObjects();
  }

  static constexpr int VOICE_TRACK_CART = 110001;
  static constexpr std::int16_t LOUD = 30000;
  TScopedDataRoot FRoot;
  TScopedTestDatabase FDatabase{deSQLite};
  TFixedClock FClock{TDateTime::FromParts(2024, 3, 4, 10, 1)};
  TScopedClock FClockScope{&FClock};
  TTestPrompter FPrompter;
  TFakeSoundLibrary FLib;
  TScopedSoundLibrary FLibScope{&FLib};
  TScopedTrayAvailability FTray{true};
  int FIncoming = 0;
};

// Lets AWindow finish what it does after a change of size: the events, and the cart
// editor's waveform, which is read on a worker for each width.
void Settle(QWidget *AWindow)
{
  QApplication::processEvents();
  if (auto *cart = dynamic_cast<TCartEditForm *>(AWindow)) {
    QElapsedTimer guard;
    guard.start();
    while (!cart->WaveformShown() && guard.elapsed() < 10000)
      QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_TRUE(cart->Waveform().Loaded());
  }
}

} // namespace

TEST_P(EveryWindow, OpensWithinTheScreenWithEveryControlWhole)
{
  QScreen *screen = ScreenOfSize(GetParam().Available);
  ASSERT_NE(screen, nullptr) << "no screen of " << SizeText(GetParam().Available).toStdString();
  const QRect area = screen->availableGeometry();
  // The console owns every dialog; on its screen stands a window of the whole area.
  QWidget owner;
  owner.setGeometry(area);
  owner.show();
  ASSERT_EQ(owner.screen(), screen);

  const TWindowCase &window = *GetParam().Window;
  std::unique_ptr<QWidget> form = window.Make(&owner, FIncoming);
  if (auto *console = dynamic_cast<TMainForm *>(form.get())) {
    console->move(area.topLeft()); // the console has no owner: it opens where it stands
    console->ShowAfterLogin();
  } else {
    form->show();
  }
  Settle(form.get());

  EXPECT_TRUE(area.contains(form->frameGeometry())) << "opens at " << form->frameGeometry().x() << ","
                                                     << form->frameGeometry().y() << " "
                                                     << SizeText(form->frameGeometry().size()).toStdString();
  EXPECT_LE(form->minimumWidth(), area.width());
  EXPECT_LE(form->minimumHeight(), area.height());
  if (window.Designed.isValid()) {
    const QSize frame = form->frameGeometry().size() - form->size();
    EXPECT_EQ(SizeText(form->size()), SizeText(window.Designed.boundedTo(area.size() - frame)))
        << "opens at its designed size where it fits";
  }
  EXPECT_EQ(ControlsNotFullyVisible(form.get()), QStringList()) << "as opened";

  if (form->isMaximized())
    return; // the smallest size is the screen
  form->resize(form->minimumSize());
  Settle(form.get());
  EXPECT_EQ(ControlsNotFullyVisible(form.get()), QStringList())
      << "at the smallest size " << SizeText(form->size()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryWindow, ::testing::ValuesIn(AllCases()), CaseName);

namespace {

// On a real desktop a panel and the window's title bar take about this much of the screen's
// height: the room a window has there.
constexpr int DESKTOP_CHROME = 64;

// The windows with drawings, on the small screen and the laptop's.
std::vector<TScreenCase> DrawingCases()
{
  std::vector<TScreenCase> cases;
  for (const QSize available : {QSize(1024, 768), QSize(1366, 768)})
    for (const TWindowCase &window : WINDOWS)
      if (QByteArray(window.Name) == "EditCart" || QByteArray(window.Name) == "VoiceTrack")
        cases.push_back({available, &window});
  return cases;
}

// What is wrong with the texts painted on AWindow's drawings.
QStringList DrawingProblems(QWidget *AWindow)
{
  QStringList problems;
  for (QWidget *widget : AWindow->findChildren<QWidget *>())
    if (auto *box = dynamic_cast<TCaptionedBox *>(widget))
      problems << detail::PaintedCaptionProblems(box, QStringLiteral("drawing"));
  return problems;
}

class EveryDrawing : public EveryWindow {};

} // namespace

TEST_P(EveryDrawing, FitsADesktopsRoomWithEveryTextClearAtEveryZoom)
{
  QScreen *screen = ScreenOfSize(GetParam().Available);
  ASSERT_NE(screen, nullptr);
  const QRect area = screen->availableGeometry();
  QWidget owner;
  owner.setGeometry(area);
  owner.show();
  std::unique_ptr<QWidget> form = GetParam().Window->Make(&owner, FIncoming);
  form->show();
  const int room = area.height() - DESKTOP_CHROME;
  form->setMinimumHeight(std::min(form->minimumHeight(), room));
  form->resize(form->width(), room);
  Settle(form.get());
  ASSERT_EQ(form->height(), room);
  EXPECT_EQ(DrawingProblems(form.get()), QStringList());

  if (auto *cart = dynamic_cast<TCartEditForm *>(form.get())) {
    // Six markers at 0 s: each is named on the waveform, in a text drawn there or in the
    // tooltip over one.
    const TPaintedLabels &layout = cart->WaveLabels();
    for (const TCartMarkerDef &marker : CART_MARKERS) {
      const QString name = QString::fromLatin1(marker.WaveLabel);
      const QString caption = QString::fromLatin1(marker.Caption);
      EXPECT_TRUE(std::any_of(layout.Labels().cbegin(), layout.Labels().cend(), [&](const TPaintedLabel &ALabel) {
        return !ALabel.Shown.isEmpty() &&
               (ALabel.Shown.contains(name) || layout.ToolTipAt(ALabel.Rect.center()).contains(caption));
      })) << marker.Caption;
    }
    return;
  }

  auto &voiceTrack = dynamic_cast<TVoiceTrackForm &>(*form);
  QWidget *box = voiceTrack.TimelineBox();
  TVoiceTrackTimeline &timeline = voiceTrack.Timeline();
  TVoiceTrackSession &session = voiceTrack.Session();
  // The three lanes and the seconds under them in view without scrolling.
  EXPECT_TRUE(form->rect().contains(box->geometry()));
  EXPECT_LE(timeline.SecondsTop() + box->fontMetrics().height(), box->height());
  // Zoomed in step by step, the view at the start, the middle and the end of the timeline:
  // the voice track's block is scrolled out of view on either side.
  bool blockScrolledOut = false;
  for (int zoom = 0; zoom <= 4; ++zoom) {
    const int latest = std::max(0, timeline.TimelineDurationSec() - session.ViewSpanSec);
    for (const int start : {0, latest / 2, latest}) {
      session.ViewStartSec = start;
      voiceTrack.RefreshAll();
      EXPECT_EQ(DrawingProblems(form.get()), QStringList()) << "span " << session.ViewSpanSec << " from " << start;
      // Nothing of the lanes in the margins beside them: a mark out of view is not drawn.
      TTextPaintRecorder recorder(box->size(), box);
      box->render(&recorder);
      for (const QLineF &line : recorder.Lines())
        EXPECT_TRUE(std::min(line.x1(), line.x2()) >= timeline.TimelineLeft() &&
                    std::max(line.x1(), line.x2()) <= timeline.TimelineRight())
            << "a line at x " << line.x1() << " with the view at " << start << " for " << session.ViewSpanSec;
      blockScrolledOut |= timeline.TimeToX(session.Shape().StartSec + session.VoiceTrackPlayDurationSec()) <
                          timeline.TimelineLeft();
    }
    timeline.ZoomIn();
  }
  EXPECT_TRUE(blockScrolledOut);
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryDrawing, ::testing::ValuesIn(DrawingCases()), CaseName);

namespace {

// Every window that shows a tooltip, on the laptop's screen. The others cut no text and have
// no tooltip of their own: the login, the database settings, the cloud settings and the batch
// import with no files chosen.
std::vector<TScreenCase> ToolTipCases()
{
  const QList<QByteArray> without = {"Login", "DatabaseConfig", "CloudSettings", "BatchImport"};
  std::vector<TScreenCase> cases;
  for (const TWindowCase &window : WINDOWS)
    if (!without.contains(QByteArray(window.Name)))
      cases.push_back({QSize(1366, 768), &window});
  return cases;
}

class EveryToolTip : public EveryWindow {};

} // namespace

// Windows drawn light on dark set their labels' colours in palettes and style sheets, and the
// tooltip of such a label must not take them: every tooltip of every window, as drawn, is the
// program's one readable tooltip, the ground of a plain label's tooltip with dark text on it.
TEST_P(EveryToolTip, IsDrawnReadableOnTheOneTooltipGround)
{
  QScreen *screen = ScreenOfSize(GetParam().Available);
  ASSERT_NE(screen, nullptr);
  QWidget owner;
  owner.setGeometry(screen->availableGeometry());
  owner.show();
  QLabel plain(QStringLiteral("plain"), &owner);
  plain.setToolTip(QStringLiteral("A plain label's tooltip"));
  plain.show();
  const std::optional<TRenderedToolTip> reference = ToolTipRenderedAt(&plain, QPoint(2, 2), QStringLiteral("plain"));
  ASSERT_TRUE(reference.has_value());

  std::unique_ptr<QWidget> form = GetParam().Window->Make(&owner, FIncoming);
  if (auto *console = dynamic_cast<TMainForm *>(form.get()))
    console->ShowAfterLogin();
  else
    form->show();
  Settle(form.get());
  const QList<TRenderedToolTip> tips = ToolTipsRendered(form.get());
  EXPECT_FALSE(tips.isEmpty()) << "no tooltip shown";
  for (const TRenderedToolTip &tip : tips) {
    const QString said = tip.Where + QStringLiteral(": \"") + tip.Text.left(40) + QStringLiteral("\" in ") +
                         tip.Ink.name() + QStringLiteral(" on ") + tip.Ground.name();
    EXPECT_GE(tip.Contrast, 4.5) << said.toStdString();
    EXPECT_EQ(tip.Ground.name(), reference->Ground.name()) << said.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(Screens, EveryToolTip, ::testing::ValuesIn(ToolTipCases()), CaseName);
