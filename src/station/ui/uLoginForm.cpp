#include "uLoginForm.h"

#include "uDatabaseAction.h"
#include "uDatabaseProblem.h"
#include "uErrors.h"
#include "uExceptionGuard.h"
#include "uPrompter.h"
#include "uScreenFit.h"
#include "uTextUtils.h"
#include "uUserAuth.h"
#include "uWindowHiding.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace tarvo {

TLoginForm *LoginForm = nullptr;

namespace {

QLabel *MakeLabel(QWidget *AParent, const QString &AText, int ALeft, int ATop)
{
  auto *label = new QLabel(AText, AParent);
  label->setStyleSheet(QStringLiteral("color: #FFFFFF;"));
  label->move(ALeft, ATop);
  label->adjustSize();
  return label;
}

QLineEdit *MakeEdit(QWidget *AParent, int ALeft, int ATop, int AWidth)
{
  auto *edit = new QLineEdit(AParent);
  edit->setStyleSheet(QStringLiteral("QLineEdit { background-color: #181818; color: #FFFFFF; border: 1px solid #404040; }"));
  edit->setGeometry(ALeft, ATop, AWidth, 24);
  return edit;
}

} // namespace

TLoginForm::TLoginForm(ILoginConsole *AConsole, QWidget *AOwner) : QDialog(AOwner), FConsole(AConsole)
{
  // A title bar with only the close button. Where the tray can bring the window back it stays
  // out of the task bar; without a tray the task bar is the only way back to it.
  const Qt::WindowFlags kind = SystemTrayAvailable() ? Qt::Tool : Qt::Dialog;
  setWindowFlags(kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Tarvo \u2013 Login"));
  QIcon icon;
  LoadIconFromExeFolder(&icon);
  setWindowIcon(icon.isNull() ? QApplication::windowIcon() : icon);
  setModal(false);
  setFixedSize(FORM_WIDTH, FORM_HEIGHT);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
  setPalette(pal);

  pnlMain = new QFrame(this);
  pnlMain->setFrameShape(QFrame::NoFrame);
  pnlMain->setGeometry(0, 0, FORM_WIDTH, FORM_HEIGHT);

  lblTitle = MakeLabel(pnlMain, LOGIN_TITLE, 20, 20);
  QFont titleFont = lblTitle->font();
  titleFont.setPointSize(14);
  titleFont.setBold(true);
  lblTitle->setFont(titleFont);
  lblTitle->adjustSize();

  lblUser = MakeLabel(pnlMain, QStringLiteral("Username:"), 20, 70);
  edtUser = MakeEdit(pnlMain, 120, 66, 260);
  lblPass = MakeLabel(pnlMain, QStringLiteral("Password:"), 20, 110);
  edtPass = MakeEdit(pnlMain, 120, 106, 260);
  edtPass->setEchoMode(QLineEdit::Password);
  edtUser->installEventFilter(this);
  edtPass->installEventFilter(this);

  btnLogin = new QPushButton(QStringLiteral("Login"), pnlMain);
  btnLogin->setGeometry(120, 160, 100, 28);
  btnLogin->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Cancel"), pnlMain);
  btnCancel->setGeometry(230, 160, 100, 28);
  btnCancel->setAutoDefault(false);
  connect(btnLogin, &QPushButton::clicked, this, [this] { BtnLoginClick(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { BtnCancelClick(); });

  FitWindowToScreen(this);
}

bool TLoginForm::CheckCredentials(const QString &AUser, const QString &APass, QString &ARole)
{
  try {
    QString role;
    const bool valid = RunDatabaseWork(QStringLiteral("check the login"),
                                       [&AUser, &APass, &role] { return ValidateLogin(AUser, APass, role); });
    ARole = role;
    return valid;
  } catch (const ETerminating &) {
    throw; // the program is ending: nothing to tell
  } catch (const std::exception &E) {
    Prompter().ShowError(QStringLiteral("Login DB error: ") + TellDatabaseOpenProblem(QStringLiteral("Login failed"), E));
    return false;
  }
}

void TLoginForm::BtnLoginClick()
{
  const QString user = TrimText(edtUser->text());
  const QString password = edtPass->text(); // as typed: blanks belong to a password
  QString role;
  bool valid = false;
  // A signal that ends the program while the check waits ends the login with it.
  if (!GuardedCall(QString(), [&] { valid = CheckCredentials(user, password, role); }))
    return;
  if (!valid) {
    Prompter().ShowMessage(LOGIN_INVALID_MESSAGE);
    return;
  }
  if (FConsole != nullptr)
    FConsole->SetLoggedInUser(user, role);
  edtUser->clear();
  edtPass->clear();
  if (FConsole != nullptr)
    FConsole->ShowAfterLogin();
  hide(); // kept for the next logout
}

void TLoginForm::BtnCancelClick()
{
  // The console stays hidden; the tray icon, or the task bar where there is no tray, brings
  // this window back.
  HideToTrayOrMinimize(this);
}

void TLoginForm::FormShowHandler()
{
  edtUser->clear();
  edtPass->clear();
  lblTitle->setText(LOGIN_TITLE);
  GuardedCall(QString(), [this] {
    if (!RunDatabaseAction(QStringLiteral("look for users"), [] { return UserDatabaseHasUsers(); }))
      lblTitle->setText(LOGIN_TITLE_FIRST_ADMIN);
  });
  lblTitle->adjustSize();
  edtUser->setFocus();
}

void TLoginForm::showEvent(QShowEvent *AEvent)
{
  QDialog::showEvent(AEvent);
  // A window brought back from its minimised state is not shown anew: what was typed stays.
  if (!AEvent->spontaneous())
    FormShowHandler();
}

void TLoginForm::closeEvent(QCloseEvent *AEvent)
{
  // The title bar's close button acts as Cancel: the window is kept, never destroyed.
  AEvent->ignore();
  BtnCancelClick();
}

void TLoginForm::reject() { BtnCancelClick(); }

bool TLoginForm::eventFilter(QObject *AWatched, QEvent *AEvent)
{
  if ((AWatched == edtUser || AWatched == edtPass) && AEvent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(AEvent)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      BtnLoginClick();
      return true;
    }
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

} // namespace tarvo
