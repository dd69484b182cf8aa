// labels: gui db mariadb
// The "Advertisers" window on both engines: its list with an empty row for an empty list, and
// its buttons running the model's actions. What the actions decide is tested on the model
// (tests/editors).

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

class AdvertisersWindow : public TStationDbTest {
protected:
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

TEST_P(AdvertisersWindow, ButtonsRunTheModelAndTheGridFollowsIt)
{
  EnsureSchedulerSchema();
  TAdvertiserManagerForm form;
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Advertisers"));
  EXPECT_EQ(Rows(form), QStringList{"|"}) << "an empty row stands in for an empty list";

  Prompter.InputAnswers << QStringLiteral("Zed Foods") << QStringLiteral("weekly") << QStringLiteral("Acme") << QStringLiteral("");
  form.btnAdd->click();
  form.btnAdd->click();
  EXPECT_EQ(Rows(form), (QStringList{"Acme|", "Zed Foods|weekly"}));
  EXPECT_EQ(form.Grid->currentRow(), 0);

  form.Grid->setCurrentCell(1, 0);
  Prompter.InputAnswers << QStringLiteral("Zed") << QStringLiteral("weekly");
  form.btnEdit->click();
  EXPECT_EQ(Rows(form), (QStringList{"Acme|", "Zed|weekly"}));

  form.Grid->setCurrentCell(1, 0);
  Prompter.YesNoAnswers << true;
  form.btnDelete->click();
  EXPECT_EQ(Rows(form), QStringList{"Acme|"});
  EXPECT_TRUE(Prompter.Errors.isEmpty()) << Prompter.Errors.join('\n').toStdString();
  EXPECT_TRUE(form.Model().Saved());
}

TARVO_DB_TEST_SUITE(AdvertisersWindow);
