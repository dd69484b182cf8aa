// labels: gui
// Work a window holds: a change to any kind of field counts until it is changed back or marked
// stored, what the window shows read-only or was told to ignore does not, and the closing
// question's answers lead where they say.

#include "TestPrompter.h"
#include "uUnsavedWork.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <functional>
#include <gtest/gtest.h>

using namespace tarvo;
using namespace tarvo::test;

namespace {

struct TFields {
  QDialog Window;
  QLineEdit *Edit = new QLineEdit(QStringLiteral("Song"), &Window);
  QLineEdit *Shown = new QLineEdit(QStringLiteral("180"), &Window); // read-only
  QLineEdit *Search = new QLineEdit(&Window);                       // ignored
  QComboBox *List = new QComboBox(&Window);
  QCheckBox *Check = new QCheckBox(&Window);
  QSpinBox *Spin = new QSpinBox(&Window);
  QDateEdit *Date = new QDateEdit(QDate(2024, 3, 4), &Window);
  QPlainTextEdit *Notes = new QPlainTextEdit(&Window);
  QTableWidget *Grid = new QTableWidget(1, 1, &Window);
  TFields()
  {
    Shown->setReadOnly(true);
    List->addItems({QStringLiteral("A"), QStringLiteral("B")});
    Grid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("1")));
  }
};

TEST(UnsavedWork, EveryKindOfFieldCountsUntilChangedBackOrStored)
{
  const struct {
    const char *What;
    std::function<void(TFields &, bool AChange)> Set; // AChange false: back as stored
    bool Counts;
  } cases[] = {
      {"line edit", [](TFields &F, bool C) { F.Edit->setText(C ? "Song 2" : "Song"); }, true},
      {"list", [](TFields &F, bool C) { F.List->setCurrentIndex(C ? 1 : 0); }, true},
      {"check box", [](TFields &F, bool C) { F.Check->setChecked(C); }, true},
      {"spin box", [](TFields &F, bool C) { F.Spin->setValue(C ? 5 : 0); }, true},
      {"date", [](TFields &F, bool C) { F.Date->setDate(QDate(2024, 3, C ? 5 : 4)); }, true},
      {"text", [](TFields &F, bool C) { F.Notes->setPlainText(C ? "note" : ""); }, true},
      {"grid cell", [](TFields &F, bool C) { F.Grid->item(0, 0)->setText(C ? "2" : "1"); }, true},
      {"read-only edit", [](TFields &F, bool C) { F.Shown->setText(C ? "200" : "180"); }, false},
      {"ignored edit", [](TFields &F, bool C) { F.Search->setText(C ? "abc" : ""); }, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.What);
    TFields fields;
    TUnsavedWork work(&fields.Window, QStringLiteral("Editor"), QStringLiteral("Save"),
                      [] { return QStringLiteral("Changed."); }, [] { return true; });
    work.Ignore(fields.Search);
    work.MarkStored();
    EXPECT_FALSE(work.Pending());
    c.Set(fields, true);
    EXPECT_EQ(work.Pending(), c.Counts);
    c.Set(fields, false);
    EXPECT_FALSE(work.Pending()) << "changed back";
    c.Set(fields, true);
    work.MarkStored();
    EXPECT_FALSE(work.Pending()) << "stored";
  }
}

TEST(UnsavedWork, TheClosingQuestionIsAskedOnlyForWorkAndItsAnswersLeadWhereTheySay)
{
  TTestPrompter prompter;
  TFields fields;
  bool held = false;
  bool saves = false;
  int saved = 0;
  TUnsavedWork work(&fields.Window, QStringLiteral("Editor"), QStringLiteral("Keep"),
                    [] { return QStringLiteral("The song has changes that are not kept."); },
                    [&] {
                      ++saved;
                      return saves;
                    });
  work.AlsoHeld([&] { return held; });
  work.MarkStored();
  EXPECT_EQ(work.AskBeforeClose(), ccClose);
  EXPECT_EQ(prompter.Questions, QStringList()) << "nothing to ask about";

  held = true; // work besides the fields (a take)
  const struct {
    TUnsavedAnswer Answer;
    bool SaveWorks;
    TCloseChoice Choice;
    int Saves;
  } cases[] = {
      {uaCancel, true, ccStayOpen, 0},
      {uaDiscard, true, ccClose, 0},
      {uaSave, true, ccSaved, 1},
      {uaSave, false, ccStayOpen, 1}, // a save refused keeps the window open
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Answer));
    prompter.Questions.clear();
    prompter.UnsavedAnswers << c.Answer;
    saves = c.SaveWorks;
    saved = 0;
    EXPECT_EQ(work.AskBeforeClose(), c.Choice);
    // The question asks for its store button by the name the button reads.
    EXPECT_EQ(prompter.Questions, QStringList{"The song has changes that are not kept. Keep before closing?"});
    EXPECT_EQ(prompter.Buttons, (QList<QStringList>{{"Keep", "Discard", "Cancel"}}));
    prompter.Buttons.clear();
    EXPECT_EQ(saved, c.Saves);
  }

  // Before other work takes its place the same question ends "first?"; with no record to
  // store into, nothing is work.
  prompter.Questions.clear();
  prompter.UnsavedAnswers << uaCancel;
  EXPECT_FALSE(work.AskBeforeReplacing());
  EXPECT_EQ(prompter.Questions, QStringList{"The song has changes that are not kept. Keep first?"});
  bool storable = false;
  work.OnlyWhile([&] { return storable; });
  EXPECT_FALSE(work.Pending());
  EXPECT_EQ(work.AskBeforeClose(), ccClose);
  storable = true;
  EXPECT_TRUE(work.Pending());
}

} // namespace
