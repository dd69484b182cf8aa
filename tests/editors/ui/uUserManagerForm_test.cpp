// labels: gui db mariadb
// The "Users" window on both engines: its layout, the list it shows, the editor fields copied
// to and from the model around each button, and messages shown while what was typed stays.
// What the actions decide is tested on the model (tests/editors).

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uUserAuth.h"
#include "uUserManagerForm.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class UsersWindow : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    TDbConnection db = Open();
    EnsureUserSchema(db);
    InsertUser(db, QStringLiteral("bob"), QStringLiteral("bob-pw"), USER_ROLE_ADMIN);
    InsertUser(db, QStringLiteral("Alice"), QStringLiteral("alice-pw"), USER_ROLE_STANDARD);
    db.Commit();
  }

  static QStringList Rows(const TUserManagerForm &AForm)
  {
    QStringList rows;
    for (int row = 0; row < AForm.gridUsers->rowCount(); ++row)
      rows << AForm.gridUsers->item(row, 1)->text() + QLatin1Char('|') + AForm.gridUsers->item(row, 2)->text();
    return rows;
  }

  TTestPrompter Prompter;
};

} // namespace

int UserID(const QString &AName)
{
  TDbConnection db = OpenConfiguredDatabase();
  return QuerySingleInt(db, QStringLiteral("SELECT id FROM users WHERE username = :u"), {{QStringLiteral(":u"), AName}});
}

TEST_P(UsersWindow, ShowsTheListAndCopiesTheEditorToAndFromTheModel)
{
  TUserManagerForm form(nullptr, UserID(QStringLiteral("bob")));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tarvo - Users"));
  EXPECT_EQ(form.size(), QSize(720, 500));
  EXPECT_EQ(form.edtPass->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Rows(form), (QStringList{"Alice|standard", "bob|admin"}));
  EXPECT_EQ(form.gridUsers->item(1, 0)->text(), QString::number(form.Model().Rows[1].ID));
  EXPECT_EQ(form.cmbRole->currentText(), QStringLiteral("standard"));

  form.gridUsers->setCurrentCell(1, 1);
  EXPECT_EQ(form.edtUser->text(), QStringLiteral("bob"));
  EXPECT_EQ(form.cmbRole->currentText(), QStringLiteral("admin"));

  // A refused save keeps what was typed.
  form.btnNew->click();
  form.edtUser->setText(QStringLiteral("Dora"));
  form.btnSave->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Enter a password for the new user."});
  EXPECT_EQ(form.edtUser->text(), QStringLiteral("Dora"));

  form.edtPass->setText(QStringLiteral("pw"));
  form.cmbRole->setCurrentText(QStringLiteral("admin"));
  form.btnSave->click();
  EXPECT_EQ(Rows(form), (QStringList{"Alice|standard", "bob|admin", "Dora|admin"}));
  EXPECT_TRUE(form.edtUser->text().isEmpty());
  EXPECT_TRUE(form.edtPass->text().isEmpty());
  EXPECT_EQ(form.cmbRole->currentText(), QStringLiteral("standard"));

  form.gridUsers->setCurrentCell(0, 1);
  Prompter.YesNoAnswers << true;
  form.btnDelete->click();
  EXPECT_EQ(Rows(form), (QStringList{"bob|admin", "Dora|admin"}));
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join('\n').toStdString();
  EXPECT_TRUE(form.Model().Saved());
}

TEST_P(UsersWindow, AnAdministratorWhoDemotesHimselfIsLetOut)
{
  TUserManagerForm form(nullptr, UserID(QStringLiteral("bob")));
  form.show();
  // Alice becomes an administrator, then bob makes himself a standard user.
  form.gridUsers->setCurrentCell(0, 1);
  form.cmbRole->setCurrentText(QStringLiteral("admin"));
  form.btnSave->click();
  EXPECT_TRUE(form.isVisible());
  form.gridUsers->setCurrentCell(1, 1);
  form.cmbRole->setCurrentText(QStringLiteral("standard"));
  form.btnSave->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

// An edited user is asked about before another user takes the editor's place: Cancel keeps
// the edit and the row, Discard drops it, Save stores it and goes on. Another cell of the same
// user, or a save that is refused, keeps the edit.
TEST_P(UsersWindow, ChoosingAnotherUserOrNewAsksAboutTheEditFirst)
{
  const auto aliceIsAdmin = [] {
    TDbConnection db = OpenConfiguredDatabase();
    return QuerySingleInt(db, QStringLiteral("SELECT role_id FROM users WHERE username = 'Alice'")) == 1;
  };
  const struct {
    TUnsavedAnswer Answer;
    QString Editor;
    int Row;
    bool Stored;
  } cases[] = {
      {uaCancel, QStringLiteral("Alice|admin"), 0, false},
      {uaDiscard, QStringLiteral("bob|admin"), 1, false},
      {uaSave, QStringLiteral("bob|admin"), 1, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Answer));
    TDbConnection db = Open();
    db.Exec(QStringLiteral("UPDATE users SET role_id = 2 WHERE username = 'Alice'"));
    db.Commit();
    TUserManagerForm form(nullptr, UserID(QStringLiteral("bob")));
    form.gridUsers->setCurrentCell(0, 1);
    form.cmbRole->setCurrentText(QStringLiteral("admin"));
    form.gridUsers->setCurrentCell(0, 2);
    EXPECT_TRUE(Prompter.Questions.isEmpty());
    Prompter.Questions.clear();
    Prompter.UnsavedAnswers = {c.Answer};
    form.gridUsers->setCurrentCell(1, 1);
    EXPECT_EQ(Prompter.Questions,
              QStringList{"The user in the editor has changes that are not saved. Save first?"});
    EXPECT_EQ(form.edtUser->text() + QLatin1Char('|') + form.cmbRole->currentText(), c.Editor);
    EXPECT_EQ(form.gridUsers->currentRow(), c.Row);
    EXPECT_EQ(aliceIsAdmin(), c.Stored);
    Prompter.Questions.clear();
  }

  // A press on another row with the mouse, answered Cancel, leaves the row of the user in the
  // editor current and alone selected.
  {
    TUserManagerForm pressed(nullptr, UserID(QStringLiteral("bob")));
    pressed.show();
    pressed.gridUsers->setCurrentCell(0, 1);
    pressed.edtPass->setText(QStringLiteral("new-pw"));
    const QPointF at = pressed.gridUsers->visualRect(pressed.gridUsers->model()->index(1, 1)).center();
    const QPointF global = pressed.gridUsers->viewport()->mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pressed.gridUsers->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(pressed.gridUsers->viewport(), &release);
    QCoreApplication::processEvents();
    EXPECT_EQ(Prompter.Questions.size(), 1) << "asked once for the press";
    EXPECT_EQ(pressed.gridUsers->currentRow(), 0);
    QList<int> rows;
    for (const QTableWidgetItem *item : pressed.gridUsers->selectedItems())
      if (!rows.contains(item->row()))
        rows << item->row();
    EXPECT_EQ(rows, QList<int>{0});
    EXPECT_EQ(pressed.edtPass->text(), QStringLiteral("new-pw"));
    Prompter.Questions.clear();
  }

  // New: Cancel keeps the edit; a refused save (no password for a new user) keeps it too.
  TUserManagerForm form(nullptr, UserID(QStringLiteral("bob")));
  form.btnNew->click();
  form.edtUser->setText(QStringLiteral("Dora"));
  form.btnNew->click();
  EXPECT_EQ(form.edtUser->text(), QStringLiteral("Dora"));
  Prompter.UnsavedAnswers = {uaSave};
  form.gridUsers->setCurrentCell(0, 1);
  EXPECT_EQ(Prompter.Messages, QStringList{"Enter a password for the new user."});
  EXPECT_EQ(form.edtUser->text(), QStringLiteral("Dora"));
  EXPECT_EQ(form.gridUsers->currentRow(), -1);
  EXPECT_EQ(Prompter.Questions.size(), 2);
  // The refused save left the edit unsaved: New asks again. So does Close after a No to Delete.
  form.btnNew->click();
  EXPECT_EQ(Prompter.Questions.size(), 3);
  EXPECT_EQ(form.edtUser->text(), QStringLiteral("Dora"));
  Prompter.UnsavedAnswers = {uaDiscard};
  form.gridUsers->setCurrentCell(0, 1);
  form.edtPass->setText(QStringLiteral("other-pw"));
  Prompter.Questions.clear();
  Prompter.YesNoAnswers << false;
  form.btnDelete->click();
  form.reject();
  EXPECT_EQ(Prompter.Questions.size(), 2) << Prompter.Questions.join('\n').toStdString();
  EXPECT_EQ(form.edtPass->text(), QStringLiteral("other-pw"));
}

TARVO_DB_TEST_SUITE(UsersWindow);
