// labels: gui db mariadb
// Every editor that holds work until its Save (the cart editor, Users, Adverts, Batch Import,
// the database, cloud and audio settings), on both engines: opened and closed untouched it
// closes without a question; with an edit, each way of closing asks first, Cancel keeps the
// window open with the edit in place and nothing stored, and Discard closes it with nothing
// stored. (The voice-track dialog's take is tried in its own test.)

#include "../library/VoiceTrackTestSupport.h"
#include "TestPrompter.h"
#include "uAdvertSchedulerForm.h"
#include "uAppPaths.h"
#include "uAudioEngine.h"
#include "uAudioSettingsForm.h"
#include "uCartEditForm.h"
#include "uCartStore.h"
#include "uCloudSettingsForm.h"
#include "uDatabaseConfigForm.h"
#include "uMediaImport.h"
#include "uMediaImportForm.h"
#include "uStationSchema.h"
#include "uUserAuth.h"
#include "uUserManagerForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace tarvo;
using namespace tarvo::test;

namespace {

struct TEditorCase {
  const char *Name;
  std::function<std::unique_ptr<QDialog>()> Make;
  // Makes an edit and answers the field that shows it.
  std::function<QLineEdit *(QDialog &)> Edit;
  QString Question;
  // The question's store button: the question asks for it by name, and it names the
  // window's own button that stores the work.
  QString Store;
};

// The voice-track station (songs, a day log, a sound library with an output and an input),
// with an advert cart and an administrator.
class EveryEditorClose : public TVoiceTrackDbTest {
protected:
  void SetUp() override
  {
    TVoiceTrackDbTest::SetUp();
    if (IsSkipped())
      return;
    CreateAudioEngineObjects();
    TCartMetaDef advert;
    advert.ID = 7;
    advert.Title = QStringLiteral("Bakery");
    advert.ItemType = QStringLiteral("advert");
    SaveCartMeta(advert);
    TDbConnection db = Open();
    EnsureUserSchema(db);
    InsertUser(db, QStringLiteral("admin"), QStringLiteral("pw"), USER_ROLE_ADMIN);
    db.Commit();
  }
  void TearDown() override
  {
    FreeAudioEngineObjects();
    TVoiceTrackDbTest::TearDown();
  }

  // What the editors store: the database's rows and every settings file of the data root.
  QStringList Stored() const
  {
    TDbConnection db = Open();
    QStringList stored = DumpDatabase(db);
    QDirIterator files(DataRoot(), {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      QFile file(files.next());
      if (file.open(QIODevice::ReadOnly))
        stored << file.fileName() + QLatin1Char('\n') + QString::fromUtf8(file.readAll());
    }
    return stored;
  }

  static void PressEscape(QWidget *AWindow)
  {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(AWindow, &press);
  }
};

QLineEdit *TypeInto(QLineEdit *AEdit, const QString &AText)
{
  AEdit->setText(AText);
  return AEdit;
}

const TEditorCase EDITORS[] = {
    {"EditCart", [] { return std::make_unique<TCartEditForm>(nullptr, 7); },
     [](QDialog &AForm) { return TypeInto(static_cast<TCartEditForm &>(AForm).edtTitle, QStringLiteral("Baker's")); },
     QStringLiteral("Cart 7 has changes that are not saved. Save before closing?"), QStringLiteral("Save")},
    {"Users", [] { return std::make_unique<TUserManagerForm>(nullptr, 1); },
     [](QDialog &AForm) {
       auto &users = static_cast<TUserManagerForm &>(AForm);
       TypeInto(users.edtPass, QStringLiteral("secret"));
       return TypeInto(users.edtUser, QStringLiteral("carol"));
     },
     QStringLiteral("The user in the editor has changes that are not saved. Save before closing?"), QStringLiteral("Save")},
    {"Adverts", [] { return std::make_unique<TAdvertSchedulerForm>(nullptr, 7); },
     [](QDialog &AForm) {
       return TypeInto(static_cast<TAdvertSchedulerForm &>(AForm).edtCollisionTags, QStringLiteral("bread"));
     },
     QStringLiteral("The advert rule of Cart 7  Bakery has changes that are not saved. Save before closing?"), QStringLiteral("Save")},
    {"DatabaseConfig", [] { return std::make_unique<TDatabaseConfigForm>(nullptr); },
     [](QDialog &AForm) {
       return TypeInto(static_cast<TDatabaseConfigForm &>(AForm).edtMySQLHost, QStringLiteral("db.example"));
     },
     QStringLiteral("The database settings have changes that are not saved. Save before closing?"), QStringLiteral("Save")},
    {"CloudSettings", [] { return std::make_unique<TCloudSettingsForm>(nullptr); },
     [](QDialog &AForm) {
       return TypeInto(static_cast<TCloudSettingsForm &>(AForm).edtStationName, QStringLiteral("Tarvo FM"));
     },
     QStringLiteral("The cloud settings have changes that are not saved. Save before closing?"), QStringLiteral("Save")},
    {"AudioSettings", [] { return std::make_unique<TAudioSettingsForm>(nullptr); },
     [](QDialog &AForm) {
       return TypeInto(static_cast<TAudioSettingsForm &>(AForm).edtHost, QStringLiteral("stream.example"));
     },
     QStringLiteral("The audio settings have changes that are not applied. Apply before closing?"), QStringLiteral("Apply")},
    {"BatchImport", [] { return std::make_unique<TMediaImportForm>(nullptr); },
     [](QDialog &AForm) -> QLineEdit * {
       auto &import = static_cast<TMediaImportForm &>(AForm);
       import.SetGridRows({NewImportGridRow(QStringLiteral("/music/Band - Song.mp3"), 200)});
       return nullptr;
     },
     QStringLiteral("1 file is marked for import and not imported yet. Import before closing?"), QStringLiteral("Import")},
};

TEST_P(EveryEditorClose, AnEditIsAskedAboutAndCancelKeepsIt)
{
  for (const TEditorCase &editor : EDITORS) {
    SCOPED_TRACE(editor.Name);
    TTestPrompter prompter;
    {
      const std::unique_ptr<QDialog> form = editor.Make();
      form->show();
      form->close();
      EXPECT_FALSE(form->isVisible()) << "untouched, it closes";
      EXPECT_EQ(prompter.Questions, QStringList());
    }

    const std::unique_ptr<QDialog> form = editor.Make();
    form->show();
    QLineEdit *field = editor.Edit(*form);
    const QString typed = field != nullptr ? field->text() : QString();
    const QStringList before = Stored();
    // The close box, the Close (or Cancel) button and Escape all ask; Cancel keeps it all.
    const std::function<void()> closes[] = {[&] { form->close(); }, [&] { form->reject(); },
                                            [&] { PressEscape(form.get()); }};
    for (const auto &close : closes) {
      prompter.UnsavedAnswers << uaCancel;
      close();
      EXPECT_TRUE(form->isVisible());
    }
    EXPECT_EQ(prompter.Questions, QStringList(3, editor.Question));
    EXPECT_EQ(prompter.Buttons, QList<QStringList>(3, {editor.Store, QStringLiteral("Discard"), QStringLiteral("Cancel")}));
    const QList<QPushButton *> buttons = form->findChildren<QPushButton *>();
    EXPECT_TRUE(std::any_of(buttons.cbegin(), buttons.cend(),
                            [&](const QPushButton *AButton) { return AButton->text().startsWith(editor.Store); }))
        << "the window's own button reads " << editor.Store.toStdString();
    if (field != nullptr) {
      EXPECT_EQ(field->text(), typed);
    }
    EXPECT_EQ(Stored(), before);

    prompter.UnsavedAnswers << uaDiscard;
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(Stored(), before);
  }
}

TARVO_DB_TEST_SUITE(EveryEditorClose);

} // namespace
