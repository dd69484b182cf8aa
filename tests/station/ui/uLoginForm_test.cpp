// labels: gui db mariadb asan
#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uDatabaseProblem.h"
#include "uLoginForm.h"
#include "uUserAuth.h"
#include "uWindowHiding.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

// Records console calls in order as strings, so a test can check what was passed and that showing
// came after setting the user.
class TFakeConsole : public ILoginConsole {
public:
  void SetLoggedInUser(const QString &AUser, const QString &ARole) override { Calls << AUser + QLatin1Char('|') + ARole; }
  void ShowAfterLogin() override { Calls << QStringLiteral("shown"); }
  QStringList Calls;
};

// Sends only the key press, synchronously, to the given widget; the tests expect the form to act
// on the press alone.
void PressKey(QWidget *AWidget, int AKey)
{
  QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier);
  QApplication::sendEvent(AWidget, &press);
}

class LoginFormTest : public TStationDbTest {
protected:
  void TypeLogin(const QString &AUser, const QString &APass)
  {
    Form->edtUser->setText(AUser);
    Form->edtPass->setText(APass);
  }

  TTestPrompter Prompter;
  TFakeConsole Console;
  TScopedTrayAvailability Tray{true};
  // Declared last so it is built after Console, whose address it takes, and after the prompter and
  // tray overrides. It is also destroyed first, while Console still exists.
  std::unique_ptr<TLoginForm> Form = std::make_unique<TLoginForm>(&Console);
};

} // namespace

TEST_P(LoginFormTest, FirstLoginCreatesTheAdministratorThenLoginsAreChecked)
{
  Form->edtUser->setText(QStringLiteral("left over"));
  Form->show();
  EXPECT_EQ(Form->windowTitle(), QStringLiteral("Tarvo \u2013 Login"));
  EXPECT_EQ(Form->size(), QSize(420, 260));
  EXPECT_EQ(Form->lblTitle->text(), QStringLiteral("Create Admin Login"));
  // Each show empties the user field, even when text was left in it.
  EXPECT_TRUE(Form->edtUser->text().isEmpty()); // emptied on every show
  EXPECT_EQ(Form->edtPass->echoMode(), QLineEdit::Password);

  // Blanks around the name are dropped before it is stored and passed to the console; the password
  // keeps its blanks, as the check below relies on.
  TypeLogin(QStringLiteral("  Boss  "), QStringLiteral(" pw "));
  Form->btnLogin->click();
  EXPECT_EQ(Console.Calls, (QStringList{"Boss|admin", "shown"}));
  EXPECT_FALSE(Form->isVisible());
  EXPECT_TRUE(Form->edtUser->text().isEmpty());
  EXPECT_TRUE(Form->edtPass->text().isEmpty());
  EXPECT_TRUE(Prompter.Messages.isEmpty());
  QString role;
  EXPECT_TRUE(ValidateLogin(QStringLiteral("boss"), QStringLiteral(" pw "), role)); // the name was stored trimmed
  EXPECT_EQ(role, QStringLiteral("admin"));

  // The station has its administrator now: a wrong password is refused and the window keeps
  // what was typed.
  Console.Calls.clear();
  Form->show();
  // The title changes once a user exists.
  EXPECT_EQ(Form->lblTitle->text(), QStringLiteral("Tarvo Playout Login"));
  TypeLogin(QStringLiteral("boss"), QStringLiteral("PW"));
  Form->btnLogin->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Invalid username or password."});
  EXPECT_TRUE(Console.Calls.isEmpty());
  EXPECT_TRUE(Form->isVisible());
  EXPECT_EQ(Form->edtUser->text(), QStringLiteral("boss"));
  EXPECT_EQ(Form->edtPass->text(), QStringLiteral("PW"));

  // Enter in either edit logs in.
  Form->edtPass->setText(QStringLiteral(" pw "));
  // Return in the user field logs in with the password already in edtPass, and the console gets
  // the name as typed, "boss".
  PressKey(Form->edtUser, Qt::Key_Return);
  EXPECT_EQ(Console.Calls, (QStringList{"boss|admin", "shown"}));
  EXPECT_FALSE(Form->isVisible());
}

TEST_P(LoginFormTest, EmptyNameOrPasswordIsRefusedWithoutCreatingAnyone)
{
  Form->show();
  // A blank name via the button and a null password via keypad Enter each give the same message,
  // and neither creates a user.
  TypeLogin(QStringLiteral("   "), QStringLiteral("pw"));
  Form->btnLogin->click();
  TypeLogin(QStringLiteral("boss"), QString());
  PressKey(Form->edtPass, Qt::Key_Enter);
  EXPECT_EQ(Prompter.Messages, (QStringList{"Invalid username or password.", "Invalid username or password."}));
  EXPECT_TRUE(Console.Calls.isEmpty());
  EXPECT_FALSE(UserDatabaseHasUsers());
}

TEST_P(LoginFormTest, EscapeCancelAndCloseHideTheWindowOrMinimiseItWithoutATray)
{
  Form->show();
  // With the tray available (the fixture's default), Escape, Cancel and close all hide the window.
  PressKey(Form->edtUser, Qt::Key_Escape);
  EXPECT_FALSE(Form->isVisible());
  Form->show();
  Form->btnCancel->click();
  EXPECT_FALSE(Form->isVisible());
  Form->show();
  Form->close();
  EXPECT_FALSE(Form->isVisible());

  // Without a tray nothing could bring a hidden window back: it stays on the task bar.
  const TScopedTrayAvailability noTray(false);
  Form->show();
  Form->btnCancel->click();
  EXPECT_TRUE(Form->isVisible());
  EXPECT_TRUE(Form->isMinimized());
  Form->showNormal();
  Form->close();
  EXPECT_TRUE(Form->isMinimized());
  EXPECT_TRUE(Console.Calls.isEmpty());
}

TARVO_DB_TEST_SUITE(LoginFormTest);

TEST(LoginFormDatabaseError, ShowsTheDatabaseErrorThenRefuses)
{
  const TScopedDataRoot root;
  TDatabaseSettings settings;
  InitDefaultDatabaseSettings(settings);
  settings.Engine = deSQLite;
  settings.SQLitePath = NewTempFolder(QStringLiteral("notafile")); // a folder cannot be opened as a database
  SaveDatabaseSettings(settings);

  TTestPrompter prompter;
  TFakeConsole console;
  TLoginForm form(&console);
  form.show(); // the failed check of the user table is shown, the window still opens
  EXPECT_EQ(form.lblTitle->text(), QStringLiteral("Tarvo Playout Login"));
  // Clears the error raised by show, so only the login's own error is counted below.
  prompter.Errors.clear();
  form.edtUser->setText(QStringLiteral("boss"));
  form.edtPass->setText(QStringLiteral("pw"));
  form.btnLogin->click();
  // Exactly one error, with the "Login DB error: " prefix, then the usual refusal message; no
  // console call is made and the window stays open.
  ASSERT_EQ(prompter.Errors.size(), 1);
  EXPECT_EQ(prompter.Errors[0], QStringLiteral("Login DB error: ") + DatabaseOpenProblemText(dpFileUnopenable));
  EXPECT_EQ(prompter.Messages, QStringList{"Invalid username or password."});
  EXPECT_TRUE(console.Calls.isEmpty());
  EXPECT_TRUE(form.isVisible());
}
