#pragma once
// A prompter for tests: records every message, error and question, and answers questions and
// file dialogs from queues the test fills (an empty queue answers "no", Cancel or ""). It is
// installed for the lifetime of the object.
//
//   TTestPrompter prompter;
//   prompter.YesNoAnswers << true;
//   form.SaveClick();
//   EXPECT_EQ(prompter.Questions, QStringList{"..."});

#include "uPrompter.h"

#include <QStringList>

namespace tarvo::test {

class TTestPrompter : public IPrompter {
public:
  TTestPrompter() : FScope(this) {}

  void ShowMessage(const QString &AText) override { Messages << AText; }
  void ShowError(const QString &AText) override { Errors << AText; }
  bool AskYesNo(const QString &, const QString &AText) override
  {
    Questions << AText;
    Buttons << QStringList{YES_BUTTON, NO_BUTTON};
    return !YesNoAnswers.isEmpty() && YesNoAnswers.takeFirst();
  }
  TUnsavedAnswer AskSaveChanges(const QString &, const QString &AText, const QString &AStore) override
  {
    Questions << AText;
    Buttons << QStringList{AStore, DISCARD_BUTTON, CANCEL_BUTTON};
    return UnsavedAnswers.isEmpty() ? uaCancel : UnsavedAnswers.takeFirst();
  }
  bool InputQuery(const QString &, const QString &APrompt, QString &AValue) override
  {
    Questions << APrompt;
    Buttons << QStringList{QStringLiteral("OK"), CANCEL_BUTTON};
    if (InputAnswers.isEmpty() || InputAnswers.first().isNull()) {
      if (!InputAnswers.isEmpty())
        InputAnswers.removeFirst();
      return false; // Cancel
    }
    AValue = InputAnswers.takeFirst();
    return true;
  }
  QString OpenFileName(const QString &ACaption, const QString &AFolder, const QString &) override
  {
    FileDialogs << ACaption + QStringLiteral(" | ") + AFolder;
    return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
  }
  QString SaveFileName(const QString &ACaption, const QString &AFolder, const QString &) override
  {
    FileDialogs << ACaption + QStringLiteral(" | ") + AFolder;
    return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
  }
  // Answered from FileListAnswers; when that is empty, from FileAnswers as one file.
  QStringList OpenFileNames(const QString &ACaption, const QString &AFolder, const QString &AFilter) override
  {
    if (FileListAnswers.isEmpty())
      return IPrompter::OpenFileNames(ACaption, AFolder, AFilter);
    FileDialogs << ACaption + QStringLiteral(" | ") + AFolder;
    return FileListAnswers.takeFirst();
  }
  // Every address asked for is recorded; false from UrlOpens plays a machine without a browser.
  bool OpenUrl(const QString &AUrl) override
  {
    Urls << AUrl;
    return UrlOpens;
  }

  QStringList Messages, Errors, Questions, FileDialogs, Urls;
  QList<QStringList> Buttons; // the buttons under each of Questions, in the order shown
  QList<bool> YesNoAnswers;
  QList<TUnsavedAnswer> UnsavedAnswers; // "... Save before closing?"; empty: Cancel
  QStringList InputAnswers; // a null QString() answers Cancel
  QStringList FileAnswers;
  QList<QStringList> FileListAnswers;
  bool UrlOpens = true;

private:
  TScopedPrompter FScope;
};

} // namespace tarvo::test
