// labels: gui db mariadb
// The voice-track dialog offscreen: opening errors leave the opener, the workflow and Save
// show their errors in the error box and keep the dialog open, and a save closes it with the
// voice-track cart number.

#include "../LibraryTestSupport.h"
#include "WindowLayoutChecks.h"
#include "../VoiceTrackTestSupport.h"
#include "TestPrompter.h"
#include "uErrors.h"
#include "uVoiceTrackForm.h"

#include <QApplication>
#include <QPushButton>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class VoiceTrackForm : public TVoiceTrackDbTest {};

void PressSpace(QWidget *AForm)
{
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
  QApplication::sendEvent(AForm, &press);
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

TEST_P(VoiceTrackForm, EveryButtonIsWholeAtTheSmallestSize)
{
  TVoiceTrackForm form(nullptr, FIncoming);
  form.resize(form.minimumSize());
  form.show();
  EXPECT_EQ(ControlsNotFullyVisible(&form), QStringList());
}

TARVO_DB_TEST_SUITE(VoiceTrackForm);

} // namespace
