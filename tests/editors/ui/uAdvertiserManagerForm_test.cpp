// labels: gui db mariadb
// The "Advertisers" dialog on both engines: the prompt chain of add and edit, a rename carried
// into the advert rules, and deletes that are asked first and refused while in use.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAdvertiserManagerForm.h"
#include "uStationSchema.h"

#include <QPushButton>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class AdvertisersDialog : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureSchedulerSchema();
  }

  static QStringList Rows(const TAdvertiserManagerForm &AForm)
  {
    QStringList rows;
    for (int row = 0; row < AForm.Grid->rowCount(); ++row) {
      QStringList cells;
      for (int col = 1; col < 3; ++col)
        cells << (AForm.Grid->item(row, col) != nullptr ? AForm.Grid->item(row, col)->text() : QString());
      rows << cells.join(QLatin1Char('|'));
    }
    return rows;
  }

  TTestPrompter Prompter;
};

} // namespace

TEST_P(AdvertisersDialog, AddAndEditAskForNameThenNotes)
{
  TAdvertiserManagerForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Advertisers"));
  EXPECT_EQ(Rows(form), QStringList{"|"}) << "an empty row stands in for an empty list";
  EXPECT_EQ(form.SelectedIndex(), -1);

  Prompter.InputAnswers << QStringLiteral("  Zed Foods ") << QStringLiteral(" weekly ");
  form.btnAdd->click();
  // Cancel at the notes keeps the old notes; a blank name is refused; Cancel at the name stops.
  Prompter.InputAnswers << QStringLiteral("Acme") << QString();
  form.btnAdd->click();
  Prompter.InputAnswers << QStringLiteral("   ");
  form.btnAdd->click();
  Prompter.InputAnswers << QString();
  form.btnAdd->click();
  EXPECT_EQ(Prompter.Messages, QStringList{"Enter an advertiser name."});
  EXPECT_EQ(Prompter.Questions,
            (QStringList{"Advertiser name", "Notes", "Advertiser name", "Notes", "Advertiser name", "Advertiser name"}));
  EXPECT_EQ(Rows(form), (QStringList{"Acme|", "Zed Foods|weekly"}));
  EXPECT_EQ(form.Grid->currentRow(), 0);

  // Edit the second one: a rename reaches the rules that name it.
  TDbConnection db = Open();
  db.Exec(QStringLiteral("INSERT INTO carts (id, title, item_type) VALUES (500, 'Spot', 'advert')"));
  db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser) VALUES (500, 'Zed Foods')"));
  db.Commit();
  db.Close();
  form.Grid->setCurrentCell(1, 0);
  Prompter.Questions.clear();
  Prompter.InputAnswers << QStringLiteral("Zed") << QString();
  form.btnEdit->click();
  EXPECT_EQ(Rows(form), (QStringList{"Acme|", "Zed|weekly"}));
  TAdvertRuleDef rule;
  ASSERT_TRUE(TryGetAdvertRule(500, rule));
  EXPECT_EQ(rule.Advertiser, QStringLiteral("Zed"));

  // A name another advertiser has is the engine's refusal.
  form.Grid->setCurrentCell(1, 0);
  Prompter.InputAnswers << QStringLiteral("Acme") << QString();
  form.btnEdit->click();
  ASSERT_EQ(Prompter.Errors.size(), 1);
  EXPECT_TRUE(Prompter.Errors[0].startsWith(QStringLiteral("Could not save advertiser: "))) << Prompter.Errors[0].toStdString();
  EXPECT_EQ(Rows(form), (QStringList{"Acme|", "Zed|weekly"}));
  EXPECT_TRUE(form.Model().Saved());
}

TEST_P(AdvertisersDialog, DeleteAsksFirstAndIsRefusedWhileARuleNamesTheAdvertiser)
{
  for (const QString &name : {QStringLiteral("Acme"), QStringLiteral("Bolt")}) {
    TAdvertiserDef advertiser{0, name, QString()};
    SaveAdvertiser(advertiser);
  }
  TDbConnection db = Open();
  db.Exec(QStringLiteral("INSERT INTO carts (id, title, item_type) VALUES (500, 'Spot', 'advert')"));
  db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser) VALUES (500, 'Acme')"));
  db.Commit();
  db.Close();

  TAdvertiserManagerForm form;
  Prompter.YesNoAnswers << true;
  form.btnDelete->click();
  EXPECT_EQ(Prompter.Questions, QStringList{"Delete advertiser \"Acme\"?"});
  EXPECT_EQ(Prompter.Errors, QStringList{"Could not delete advertiser: This advertiser is used by advert carts. "
                                         "Change those adverts before deleting it."});
  form.Grid->setCurrentCell(1, 0);
  Prompter.YesNoAnswers << false << true;
  form.btnDelete->click();
  EXPECT_EQ(Rows(form), (QStringList{"Acme|", "Bolt|"}));
  form.btnDelete->click();
  EXPECT_EQ(Rows(form), QStringList{"Acme|"});
  EXPECT_EQ(Prompter.Errors.size(), 1);
}

TARVO_DB_TEST_SUITE(AdvertisersDialog);
