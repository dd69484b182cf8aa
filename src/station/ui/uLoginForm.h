#pragma once
// The login window: shown at start-up, after a logout and from the console's tray icon. A
// station without users is set up by its first login, which makes the administrator.
//
// The window reaches the console only through ILoginConsole, so this library does not depend
// on the console's windows.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QFrame;

namespace tarvo {

// What the login window asks of the console after a successful login.
class ILoginConsole {
public:
  virtual ~ILoginConsole() = default;
  // Records the presenter and unlocks the console; shows nothing.
  virtual void SetLoggedInUser(const QString &AUser, const QString &ARole) = 0;
  // Shows the console maximised and in front.
  virtual void ShowAfterLogin() = 0;
};

class TLoginForm : public QDialog {
public:
  static constexpr int FORM_WIDTH = 420;
  static constexpr int FORM_HEIGHT = 260;

  explicit TLoginForm(ILoginConsole *AConsole, QWidget *AOwner = nullptr);

  // ValidateLogin; a database error is shown as "Login DB error: " + its message and gives false.
  // A termination signal that ends the wait while the program starts raises ETerminating.
  bool CheckCredentials(const QString &AUser, const QString &APass, QString &ARole);

  void BtnLoginClick();
  void BtnCancelClick();

  QLabel *lblTitle = nullptr;
  QLineEdit *edtUser = nullptr;
  QLineEdit *edtPass = nullptr;
  QPushButton *btnLogin = nullptr;
  QPushButton *btnCancel = nullptr;

protected:
  void showEvent(QShowEvent *AEvent) override;
  void closeEvent(QCloseEvent *AEvent) override;
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
  // Escape.
  void reject() override;

private:
  void FormShowHandler();

  ILoginConsole *FConsole;
  QFrame *pnlMain = nullptr;
  QLabel *lblUser = nullptr;
  QLabel *lblPass = nullptr;
};

// The one login window of the process, or null before it is made and after it is freed.
extern TLoginForm *LoginForm;

inline const QString LOGIN_TITLE = QStringLiteral("Tarvo Playout Login");
inline const QString LOGIN_TITLE_FIRST_ADMIN = QStringLiteral("Create Admin Login");
inline const QString LOGIN_INVALID_MESSAGE = QStringLiteral("Invalid username or password.");

} // namespace tarvo
