// labels: gui db mariadb
// The voice-track dialog offscreen: opening errors leave the opener, the workflow and Save
// show their errors in the error box and keep the dialog open, a save closes it with the
// voice-track cart number, and a slow disk neither holds a press nor lets one start a take
// over the one being written.

#include "../LibraryTestSupport.h"
#include "WindowLayoutChecks.h"
#include "../VoiceTrackTestSupport.h"
#include "TestPrompter.h"
#include "uErrors.h"
#include "uVoiceTrackForm.h"
#include "uWavWriter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class VoiceTrackForm : public TVoiceTrackDbTest {};

void PressSpace(QWidget *AForm)
{
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(AForm, &press);
}

// Runs the event loop for AMs milliseconds.
void RunEvents(int AMs)
{
  QEventLoop loop;
  QTimer::singleShot(AMs, &loop, &QEventLoop::quit);
  loop.exec();
}

// A disk that takes 1.5 s to write a take, as a busy one did; AWrites counts the writes.
constexpr int SLOW_WRITE_MS = 1500;
void UseASlowDisk(TVoiceTrackForm &AForm, std::atomic<int> &AWrites)
{
  AForm.Session().Recorder().SetWavFileWriter([&AWrites](const QString &AFileName, const std::int16_t *ASamples,
                                                         std::int32_t ASize, std::int32_t ARate,
                                                         std::uint16_t AChannels) {
    ++AWrites;
    std::this_thread::sleep_for(std::chrono::milliseconds(SLOW_WRITE_MS));
    WritePCM16WavFile(AFileName, ASamples, ASize, ARate, AChannels);
  });
}

// The longest the event loop went without handling a 10 ms timer while ARun ran and a moment
// after it (milliseconds).
qint64 LongestStall(const std::function<void()> &ARun)
{
  QElapsedTimer clock;
  clock.start();
  qint64 last = 0;
  qint64 longest = 0;
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    longest = std::max(longest, clock.elapsed() - last);
    last = clock.elapsed();
  });
  tick.start();
  ARun();
  QEventLoop loop;
  QTimer::singleShot(50, &loop, &QEventLoop::quit);
  loop.exec();
  return std::max(longest, clock.elapsed() - last);
}

// Runs the event loop until the take's file is written (or 30 s have passed).
void WaitForTake(TVoiceTrackForm &AForm)
{
  QElapsedTimer guard;
  guard.start();
  while (AForm.Session().TakeClosing() && guard.elapsed() < 30000)
    RunEvents(10);
}

TEST_P(VoiceTrackForm, OpeningOnTheFirstSongRaisesOutOfTheOpener)
{
  int cartID = -1;
  try {
    ExecuteVoiceTrackDialog(nullptr, FFirst, cartID);
    ADD_FAILURE() << "opened";
  } catch (const ETarvoError &E) {
    EXPECT_EQ(E.Message(), MSG_VT_NO_OUTGOING);
  }
  EXPECT_EQ(cartID, 0);
}

TEST_P(VoiceTrackForm, ErrorsShowInTheErrorBoxAndTheDialogStaysOpen)
{
  FLib.DefaultInput = paNoDevice; // no microphone
  TTestPrompter prompter;
  TVoiceTrackForm form(nullptr, FIncoming);
  form.show();
  ASSERT_FALSE(form.SaveButton()->isEnabled());
  form.SaveClick();
  PressSpace(&form);
  EXPECT_EQ(prompter.Errors, (QStringList{MSG_VT_NOTHING_RECORDED, MSG_VT_NO_INPUT}));
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.Session().Stage(), vtsReady);
  EXPECT_EQ(form.WorkflowButton()->text(), QStringLiteral("Start Voice Tracking"));
  TCartMetaDef cart;
  EXPECT_FALSE(TryGetCartMeta(110001, cart));
}

TEST_P(VoiceTrackForm, SpaceRecordsAndSaveClosesWithTheCartNumber)
{
  TTestPrompter prompter;
  int cartID = 0;
  bool driven = false;
  QTimer::singleShot(0, [&] {
    auto *form = dynamic_cast<TVoiceTrackForm *>(QApplication::activeModalWidget());
    if (!form)
      return;
    driven = true;
    PlayOutput(1);
    PressSpace(form);
    EXPECT_EQ(form->WorkflowButton()->text(), QStringLiteral("Play Next Song"));
    Talk(2);
    PressSpace(form);
    EXPECT_EQ(form->Session().Shape().NextStartSec, 2);
    Talk(2);
    PressSpace(form);
    WaitForTake(*form);
    EXPECT_TRUE(form->SaveButton()->isEnabled());
    form->SaveButton()->click();
    if (form->isVisible())
      form->reject(); // never leave the test waiting on a dialog
  });
  const bool saved = ExecuteVoiceTrackDialog(nullptr, FIncoming, cartID);
  ASSERT_TRUE(driven);
  ASSERT_TRUE(saved) << prompter.Errors.join(QStringLiteral(" / ")).toStdString();
  EXPECT_EQ(cartID, 110001);
  TScheduleItemDef row;
  ASSERT_TRUE(TryGetScheduleItem(FIncoming, row));
  EXPECT_EQ(row.VoiceTrackCartID, 110001);
  EXPECT_EQ(row.VoiceTrackNextStartSec, 2);
  TCartMetaDef cart;
  ASSERT_TRUE(TryGetCartMeta(110001, cart));
  EXPECT_EQ(cart.OutroEndSec, 4);
  EXPECT_TRUE(QFileInfo::exists(ResolveAppMediaPath(cart.FilePath)));
}

TEST_P(VoiceTrackForm, PressesDuringASlowWriteActAtOnceAndNeverStartASecondTake)
{
  TTestPrompter prompter;
  TVoiceTrackForm form(nullptr, FIncoming);
  form.show();
  std::atomic<int> writes{0};
  UseASlowDisk(form, writes);
  // How long the dialog took to answer a press (milliseconds).
  const auto press = [&form] {
    QElapsedTimer answered;
    answered.start();
    PressSpace(&form);
    return answered.elapsed();
  };
  constexpr qint64 ANSWER_MS = 100;

  PlayOutput(1);
  EXPECT_LT(press(), ANSWER_MS); // start talking
  Talk(2);
  EXPECT_LT(press(), ANSWER_MS); // the incoming song
  Talk(2);
  EXPECT_LT(press(), ANSWER_MS); // stop: the take is written from here on
  EXPECT_EQ(form.Session().Stage(), vtsClosingTake);
  EXPECT_FALSE(form.WorkflowButton()->isEnabled());
  EXPECT_FALSE(form.SaveButton()->isEnabled());
  // The presenter, hearing nothing new, presses again three times within 300 ms.
  for (int i = 0; i < 3; ++i) {
    RunEvents(100);
    EXPECT_LT(press(), ANSWER_MS) << "press " << i + 4;
    EXPECT_EQ(form.Session().Stage(), vtsClosingTake) << "press " << i + 4;
  }

  WaitForTake(form);
  EXPECT_EQ(form.Session().Stage(), vtsReady);
  EXPECT_EQ(writes.load(), 1);
  EXPECT_EQ(prompter.Errors, QStringList());
  const QStringList takes =
      QDir(GetVoiceTrackMediaFolder()).entryList({QStringLiteral(".vt-take-*")}, QDir::Files | QDir::Hidden);
  EXPECT_EQ(takes.size(), 1) << takes.join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(form.SaveButton()->isEnabled());
  EXPECT_EQ(form.Session().Shape().TrimEndSec, 4); // the one take, whole
  EXPECT_EQ(form.Session().Shape().NextStartSec, 2);
  EXPECT_EQ(form.Session().Status(), MSG_VT_CAPTURED);
}

// Close while the take is written: the dialog closes once it is, and its window's thread (the
// console's too) never stops to wait for the disk.
TEST_P(VoiceTrackForm, ACloseWhileTheTakeIsWrittenNeverHoldsTheWindowsThread)
{
  TTestPrompter prompter;
  prompter.UnsavedAnswers << uaDiscard; // asked once the take is written
  int cartID = -1;
  bool saved = true;
  std::atomic<int> writes{0};
  bool closedLate = false;
  const qint64 stall = LongestStall([&] {
    QTimer::singleShot(0, [&] {
      auto *form = dynamic_cast<TVoiceTrackForm *>(QApplication::activeModalWidget());
      if (!form)
        return;
      UseASlowDisk(*form, writes);
      PlayOutput(1);
      PressSpace(form);
      Talk(1);
      PressSpace(form);
      Talk(1);
      PressSpace(form);
      form->CloseClick();
      closedLate = form->isVisible(); // it waits for the take, not the thread for the disk
    });
    saved = ExecuteVoiceTrackDialog(nullptr, FIncoming, cartID);
  });
  EXPECT_TRUE(closedLate);
  EXPECT_EQ(prompter.Questions.size(), 1);
  EXPECT_FALSE(saved);
  EXPECT_EQ(writes.load(), 1);
  EXPECT_LT(stall, SLOW_WRITE_MS / 3);
  EXPECT_EQ(QDir(GetVoiceTrackMediaFolder()).entryList({QStringLiteral(".vt-take-*")}, QDir::Files | QDir::Hidden),
            QStringList()); // a cancelled take leaves no file
}

// A take not saved to the log: the close box, Close and Escape each ask first; Cancel keeps the
// dialog open with the take, Discard closes it and leaves no file, Save stores it and closes.
// Without a take nothing is asked.
TEST_P(VoiceTrackForm, ClosingAfterATakeAsksAndCancelKeepsTheTake)
{
  TTestPrompter prompter;
  {
    TVoiceTrackForm untouched(nullptr, FIncoming);
    untouched.show();
    untouched.close();
    EXPECT_FALSE(untouched.isVisible());
    EXPECT_EQ(prompter.Questions, QStringList());
  }
  const QString question =
      QStringLiteral("This voice track has changes that are not saved to the log. Save before closing?");
  const auto takes = [] {
    return QDir(GetVoiceTrackMediaFolder()).entryList({QStringLiteral(".vt-take-*")}, QDir::Files | QDir::Hidden);
  };
  const struct {
    const char *What;
    TUnsavedAnswer Then;
  } cases[] = {{"discarded", uaDiscard}, {"saved", uaSave}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TVoiceTrackForm form(nullptr, FIncoming);
    form.show();
    PlayOutput(1);
    PressSpace(&form);
    Talk(2);
    PressSpace(&form);
    Talk(1);
    PressSpace(&form);
    WaitForTake(form);
    ASSERT_EQ(takes().size(), 1);

    prompter.Questions.clear();
    const std::function<void()> closes[] = {[&] { form.close(); }, [&] { form.CloseClick(); }, [&] {
                                              QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                                              QApplication::sendEvent(&form, &escape);
                                            }};
    for (const auto &close : closes) {
      prompter.UnsavedAnswers << uaCancel;
      close();
      EXPECT_TRUE(form.isVisible());
    }
    EXPECT_EQ(prompter.Questions, QStringList(3, question));
    EXPECT_TRUE(form.SaveButton()->isEnabled()) << "the take is kept";
    EXPECT_EQ(takes().size(), 1);
    EXPECT_EQ(form.Session().Shape().TrimEndSec, 3);

    prompter.UnsavedAnswers << c.Then;
    form.CloseClick();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), c.Then == uaSave ? QDialog::Accepted : QDialog::Rejected);
    EXPECT_EQ(takes(), QStringList()) << "a take is either the voice track or gone";
    TCartMetaDef cart;
    EXPECT_EQ(TryGetCartMeta(110001, cart), c.Then == uaSave);
  }
}

TEST_P(VoiceTrackForm, EveryButtonIsWholeAtTheSmallestSize)
{
  TVoiceTrackForm form(nullptr, FIncoming);
  form.resize(form.minimumSize());
  form.show();
  EXPECT_EQ(ControlsNotFullyVisible(&form), QStringList());
}

TARVO_DB_TEST_SUITE(VoiceTrackForm);

} // namespace
