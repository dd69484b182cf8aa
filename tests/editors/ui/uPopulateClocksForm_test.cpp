// labels: gui db mariadb asan
// The "Populate Clocks" dialog: the proposed range in its fields, the window waiting
// (disabled, closing refused, its timers running) while the build runs on a worker thread, a
// failed build shown while the dialog stays open, and a real build of the proposed hours on
// SQLite and MariaDB. The range rules are tested on the model (tests/editors).
// Not in the thread sanitizer pass: the build's end comes back through Qt's event queue, whose
// locks the sanitizer cannot see in the uninstrumented Qt library.

#include "EditorTestSupport.h"
#include "uErrors.h"
#include "uPopulateClocksForm.h"
#include "uScheduleItems.h"
#include "uStationSchema.h"
#include "uStationVocabulary.h"

#include <QApplication>
#include <QAction>
#include <QCalendarWidget>
#include <QCursor>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <future>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Saturday 12 December 2026.
TDateTime Sat(int AHour, int AMinute = 0, int ASecond = 0)
{
  return TDateTime::FromParts(2026, 12, 12, AHour, AMinute, ASecond);
}

TEST(PopulateClocksWindow, OpensWithTheProposalAndWaitsForTheBuild)
{
  TTestPrompter prompter;
  TFixedClock clock(Sat(14, 37));
  TScopedClock clockScope(&clock);

  // The build holds the worker until the window, seen from its own event loop, has been
  // checked: so the checks run while the build is under way, whatever the machine's speed.
  std::promise<void> seen;
  bool enabledDuringBuild = true, closedDuringBuild = true, hourglass = false;
  // The bound only turns a window that never waits into a failure in place of a hang.
  TPopulateClocksForm form(nullptr, [&](const TDateTime &, const TDateTime &) {
    seen.get_future().wait_for(std::chrono::seconds(60));
    TScheduleBuildSummary summary;
    summary.HoursRequested = summary.HoursBuilt = 15;
    summary.RowsWritten = 300;
    return summary;
  });
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Populate Clocks"));
  EXPECT_EQ(form.size(), QSize(500, 250));
  EXPECT_EQ(form.deFromDate->text(), QStringLiteral("2026-12-12"));
  EXPECT_EQ(form.teFromTime->text(), QStringLiteral("15:00:00")); // the hour on air is not proposed
  EXPECT_EQ(form.deToDate->text(), QStringLiteral("2026-12-12"));
  EXPECT_EQ(form.teToTime->text(), QStringLiteral("23:59:00"));
  EXPECT_EQ(form.teFromTime->geometry().left(), form.deFromDate->geometry().right() + 1 + 10);
  EXPECT_TRUE(form.btnGenerate->isDefault());

  form.show();
  TypeOver(form.teFromTime, QStringLiteral("9:41:07")); // takes in the hour on air: asked, and answered yes
  prompter.YesNoAnswers << true;
  QTimer tick; // stands for the console's playback timer
  tick.setInterval(0);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    tick.stop();
    enabledDuringBuild = form.isEnabled();
    hourglass = QApplication::overrideCursor() != nullptr &&
                QApplication::overrideCursor()->shape() == Qt::WaitCursor;
    closedDuringBuild = form.close();
    seen.set_value();
  });
  tick.start();
  form.btnGenerate->click();

  EXPECT_FALSE(enabledDuringBuild);
  EXPECT_TRUE(hourglass);
  EXPECT_FALSE(closedDuringBuild);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(form.isEnabled());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.RefreshDate(), Sat(0));
  EXPECT_TRUE(prompter.Errors.isEmpty());
  EXPECT_EQ(prompter.Questions.size(), 1);
  EXPECT_EQ(prompter.Messages, QStringList{QStringLiteral("Built 15 of 15 hours (300 rows).")});
}

TEST(PopulateClocksWindow, AFailedBuildIsShownAndTheDialogStaysOpen)
{
  TTestPrompter prompter;
  TPopulateClocksForm form(nullptr, [](const TDateTime &, const TDateTime &) -> TScheduleBuildSummary {
    throw ETarvoError(QStringLiteral("No clock for the hour."));
  });
  form.show();
  form.btnGenerate->click();
  EXPECT_EQ(prompter.Errors.size(), 1);
  EXPECT_TRUE(prompter.Errors.value(0).contains(QStringLiteral("No clock for the hour.")))
      << prompter.Errors.join('|').toStdString();
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.isEnabled());
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(form.RefreshDate().IsZero());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // A refused range reaches neither the build nor the error box.
  TypeOver(form.deToDate, DateEntryText(Now().Date().addDays(-1)));
  TypeOver(form.deFromDate, DateEntryText(Now().Date()));
  form.btnGenerate->click();
  EXPECT_EQ(prompter.Errors.size(), 1);
  EXPECT_EQ(prompter.Messages, QStringList{QStringLiteral("\"To\" must be later than \"From\".")});
}

// Typed key by key, a time or date keeps every key: one that is none is refused with its
// sentence when Generate is pressed, and the build never runs.
TEST(PopulateClocksWindow, ATypedTimeOrDateThatIsNoneIsRefusedAndNothingIsBuilt)
{
  TTestPrompter prompter;
  int builds = 0;
  TPopulateClocksForm form(nullptr, [&](const TDateTime &, const TDateTime &) {
    ++builds;
    return TScheduleBuildSummary();
  });
  form.show();
  const QString fromTime =
      QStringLiteral("The From time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.");
  const struct {
    QLineEdit *TPopulateClocksForm::*Field;
    const char *Typed;
    QString Message;
  } cases[] = {
      {&TPopulateClocksForm::teFromTime, "25:61:00", fromTime},
      {&TPopulateClocksForm::teFromTime, "010000", fromTime},
      {&TPopulateClocksForm::teToTime, "23:00:00x",
       QStringLiteral("The To time must be a time of day from 00:00:00 to 23:59:59, like 14:00:00.")},
      {&TPopulateClocksForm::deFromDate, "2026-02-30",
       QStringLiteral("The From date must be a real date written yyyy-mm-dd, like 2026-03-31.")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Typed);
    prompter.Messages.clear();
    const QString kept = (form.*c.Field)->text();
    TypeOver(form.*c.Field, QString::fromUtf8(c.Typed));
    EXPECT_EQ((form.*c.Field)->text(), QString::fromUtf8(c.Typed)) << "every key is kept";
    form.btnGenerate->click();
    EXPECT_EQ(prompter.Messages, QStringList{c.Message});
    EXPECT_TRUE(form.isVisible());
    (form.*c.Field)->setText(kept);
  }
  EXPECT_EQ(builds, 0);
  EXPECT_TRUE(prompter.Errors.isEmpty());
}

// A date field's button opens a calendar on the date typed; the day picked there becomes the
// field's text.
TEST(PopulateClocksWindow, TheCalendarOfADateFieldWritesThePickedDay)
{
  TTestPrompter prompter;
  TPopulateClocksForm form(nullptr, [](const TDateTime &, const TDateTime &) { return TScheduleBuildSummary(); });
  form.show();
  TypeOver(form.deToDate, QStringLiteral("2026-12-20"));
  const QList<QAction *> actions = form.deToDate->actions();
  ASSERT_EQ(actions.size(), 1);
  actions.first()->trigger();
  auto *calendar = form.deToDate->findChild<QCalendarWidget *>();
  ASSERT_NE(calendar, nullptr);
  EXPECT_TRUE(calendar->isVisible());
  EXPECT_EQ(calendar->selectedDate(), QDate(2026, 12, 20));
  Q_EMIT calendar->clicked(QDate(2026, 12, 24));
  EXPECT_EQ(form.deToDate->text(), QStringLiteral("2026-12-24"));
  EXPECT_FALSE(calendar->isVisible());
}

// Runs AStep on the dialog once the modal loop of ExecutePopulateClocksDialog runs.
void OnModalDialog(const std::function<void(TPopulateClocksForm &)> &AStep)
{
  QTimer::singleShot(0, [AStep] {
    auto *form = dynamic_cast<TPopulateClocksForm *>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    AStep(*form);
  });
}

class PopulateClocksDialog : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureDefaultClockData();
    TDbConnection db = Open();
    TDbQuery insert(db, QStringLiteral("INSERT INTO carts (id, title, artist, category, item_type, duration_sec) "
                                       "VALUES (:id, :title, :artist, 'Pop', 'song', :duration_sec)"));
    for (int id = 1; id <= 60; ++id)
      insert.Bind(QStringLiteral(":id"), id)
          .Bind(QStringLiteral(":title"), QStringLiteral("Title %1").arg(id))
          .Bind(QStringLiteral(":artist"), QStringLiteral("Artist %1").arg(id % 20))
          .Bind(QStringLiteral(":duration_sec"), 150 + id * 3)
          .Exec();
    db.Commit();
  }

  TTestPrompter FPrompter;
};

TEST_P(PopulateClocksDialog, CloseIconOrEscapeReturnsNothing)
{
  for (const bool escape : {false, true}) {
    OnModalDialog([escape](TPopulateClocksForm &AForm) {
      if (escape)
        AForm.reject();
      else
        AForm.close();
    });
    TDateTime refresh = Sat(5);
    EXPECT_FALSE(ExecutePopulateClocksDialog(nullptr, refresh)) << escape;
    EXPECT_TRUE(refresh.IsZero()) << escape;
  }
  TDbConnection db = Open();
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM schedule_items")), 0);
}

TEST_P(PopulateClocksDialog, BuildsTheProposedHoursOnAWorkerThread)
{
  TFixedClock clock(Sat(21, 37));
  TScopedClock clockScope(&clock);
  OnModalDialog([](TPopulateClocksForm &AForm) { AForm.btnGenerate->click(); });
  TDateTime refresh;
  ASSERT_TRUE(ExecutePopulateClocksDialog(nullptr, refresh)) << FPrompter.Errors.join('|').toStdString();
  EXPECT_EQ(refresh, Sat(0));
  EXPECT_TRUE(FPrompter.Errors.isEmpty()) << FPrompter.Errors.join('|').toStdString();

  // 22:00 to 23:59 rebuilds the hours 22 and 23 (the hour on air is left alone), back to back
  // to midnight, and says so.
  EXPECT_EQ(FPrompter.Messages.size(), 1);
  EXPECT_TRUE(FPrompter.Messages.value(0).startsWith(QStringLiteral("Built 2 of 2 hours ("))) << FPrompter.Messages.join('|').toStdString();
  TDbConnection db = Open();
  TScheduleItemArray rows;
  LoadScheduleItemsInRangeInternal(db, Sat(0), Sat(0).AddDays(2), rows);
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(rows.first().StartTime, Sat(22));
  const TScheduleItemDef &last = rows.last();
  EXPECT_EQ(last.StartTime.AddSecs(last.DurationSec), Sat(0).AddDays(1));
  for (int i = 1; i < rows.size(); ++i)
    EXPECT_EQ(rows[i].StartTime, rows[i - 1].StartTime.AddSecs(rows[i - 1].DurationSec)) << i;
}

TEST_P(PopulateClocksDialog, ABuildThatPlacesNothingKeepsTheOldRows)
{
  TFixedClock clock(Sat(21, 37));
  TScopedClock clockScope(&clock);
  {
    // Nothing the starter clock could place, and an old row in an hour to rebuild.
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE carts SET item_type = 'jingle'"));
    db.Exec(QStringLiteral("INSERT INTO schedule_items (start_time, duration_sec, item_type, cart_id, title) "
                           "VALUES (:start, 180, 'song', 1, 'Old row')"),
            {{QStringLiteral(":start"), DateTimeToISO(Sat(22))}});
    db.Commit();
  }
  OnModalDialog([](TPopulateClocksForm &AForm) {
    AForm.btnGenerate->click();
    EXPECT_TRUE(AForm.isVisible()); // no success: the dialog stays for another try
    AForm.reject();
  });
  TDateTime refresh;
  EXPECT_FALSE(ExecutePopulateClocksDialog(nullptr, refresh));
  EXPECT_TRUE(refresh.IsZero());
  EXPECT_TRUE(FPrompter.Messages.value(0).startsWith(
      QStringLiteral("Nothing was built: no hour found anything to place. The old log was kept.\nLeft empty:")))
      << FPrompter.Messages.join('|').toStdString();
  TDbConnection db = Open();
  EXPECT_EQ(QuerySingleInt(db, QStringLiteral("SELECT COUNT(*) FROM schedule_items WHERE title = 'Old row'")), 1);
}

} // namespace

TARVO_DB_TEST_SUITE(PopulateClocksDialog);
