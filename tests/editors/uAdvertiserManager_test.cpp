// labels: db mariadb
// The advertiser manager's model on both engines: the prompt chain of add and edit, a rename
// carried into the advert rules, and deletes that are asked first and refused while in use.

#include "StationDbFixture.h"
#include "TestPrompter.h"
#include "uAdvertiserManager.h"
#include "uStationSchema.h"

#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

class AdvertiserManager : public TStationDbTest {
protected:
  void SetUp() override
  {
    TStationDbTest::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    EnsureSchedulerSchema();
  }

  static QStringList Rows(const TAdvertiserManagerModel &AModel)
  {
    QStringList rows;
    for (const TAdvertiserDef &advertiser : AModel.Advertisers)
      rows << advertiser.Name + QLatin1Char('|') + advertiser.Notes;
    return rows;
  }
  static TAdvertiserManagerModel Opened()
  {
    TAdvertiserManagerModel model;
    model.RefreshGrid();
    return model;
  }

  TTestPrompter Prompter;
};

} // namespace

TEST_P(AdvertiserManager, AddAndEditAskForNameThenNotes)
{
  TAdvertiserManagerModel model = Opened();
  EXPECT_EQ(Rows(model), QStringList());
  EXPECT_EQ(model.SelectedIndex(), -1);

  Prompter.InputAnswers << QStringLiteral("  Zed Foods ") << QStringLiteral(" weekly ");
  model.AddClick();
  // Cancel at the notes stores nothing, as Cancel at the name does; a blank name is refused.
  Prompter.InputAnswers << QStringLiteral("Bolt") << QString();
  model.AddClick();
  EXPECT_EQ(Rows(model), QStringList{"Zed Foods|weekly"});
  Prompter.Questions.clear();
  Prompter.InputAnswers << QStringLiteral("Acme") << QStringLiteral("");
  model.AddClick();
  Prompter.InputAnswers << QStringLiteral("   ");
  model.AddClick();
  Prompter.InputAnswers << QString();
  model.AddClick();
  EXPECT_EQ(Prompter.Messages, QStringList{"Enter an advertiser name."});
  EXPECT_EQ(Prompter.Questions,
            (QStringList{"Advertiser name", "Notes", "Advertiser name", "Advertiser name"}));
  EXPECT_EQ(Rows(model), (QStringList{"Acme|", "Zed Foods|weekly"}));
  EXPECT_EQ(model.Row, 0);

  // Edit the second one: a rename reaches the rules that name it.
  TDbConnection db = Open();
  db.Exec(QStringLiteral("INSERT INTO carts (id, title, item_type) VALUES (500, 'Spot', 'advert')"));
  db.Exec(QStringLiteral("INSERT INTO advert_rules (cart_id, advertiser) VALUES (500, 'Zed Foods')"));
  db.Commit();
  db.Close();
  model.Row = 1;
  Prompter.Questions.clear();
  Prompter.InputAnswers << QStringLiteral("Zed") << QStringLiteral("weekly");
  model.EditClick();
  EXPECT_EQ(Rows(model), (QStringList{"Acme|", "Zed|weekly"}));
  TAdvertRuleDef rule;
  ASSERT_TRUE(TryGetAdvertRule(500, rule));
  EXPECT_EQ(rule.Advertiser, QStringLiteral("Zed"));

  // A name another advertiser has is refused at its prompt, before the notes are asked.
  model.Row = 1;
  Prompter.Questions.clear();
  Prompter.InputAnswers << QStringLiteral("Acme") << QStringLiteral("weekly");
  model.EditClick();
  EXPECT_TRUE(Prompter.Errors.isEmpty());
  EXPECT_EQ(Prompter.Messages.last(), QStringLiteral("An advertiser named \"Acme\" already exists."));
  EXPECT_EQ(Prompter.Questions, QStringList{"Advertiser name"});
  EXPECT_EQ(Rows(model), (QStringList{"Acme|", "Zed|weekly"}));
  EXPECT_TRUE(model.Saved());
}

TEST_P(AdvertiserManager, DeleteAsksFirstAndIsRefusedWhileARuleNamesTheAdvertiser)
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

  TAdvertiserManagerModel model = Opened();
  Prompter.YesNoAnswers << true;
  model.DeleteClick();
  EXPECT_EQ(Prompter.Questions, QStringList{"Delete advertiser \"Acme\"?"});
  EXPECT_EQ(Prompter.Errors, QStringList{"Could not delete advertiser: This advertiser is used by advert carts. "
                                         "Change those adverts before deleting it."});
  model.Row = 1;
  Prompter.YesNoAnswers << false << true;
  model.DeleteClick();
  EXPECT_EQ(Rows(model), (QStringList{"Acme|", "Bolt|"}));
  model.DeleteClick();
  EXPECT_EQ(Rows(model), QStringList{"Acme|"});
  EXPECT_EQ(Prompter.Errors.size(), 1);
}

TARVO_DB_TEST_SUITE(AdvertiserManager);
