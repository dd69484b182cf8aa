#pragma once
// The questions and messages a window puts to the user go through this small interface, so
// a test can answer them and a run without a display never blocks on an invisible box.

#include <QString>
#include <QStringList>

namespace tarvo {

// The answers to "... Save before closing?": the stored work's button, Discard, Cancel.
enum TUnsavedAnswer { uaSave, uaDiscard, uaCancel };

// The buttons of each kind of question, in the order shown; a question's words ask for one of
// them by name.
inline const QString YES_BUTTON = QStringLiteral("Yes");
inline const QString NO_BUTTON = QStringLiteral("No");
inline const QString DISCARD_BUTTON = QStringLiteral("Discard");
inline const QString CANCEL_BUTTON = QStringLiteral("Cancel");

class IPrompter {
public:
  virtual ~IPrompter() = default;
  virtual void ShowMessage(const QString &AText) = 0;   // information
  virtual void ShowError(const QString &AText) = 0;     // critical error box
  virtual bool AskYesNo(const QString &ACaption, const QString &AText) = 0;
  // A yes/no setting, asked with Yes and No; ACurrent is the setting as it stands, the answer
  // a window offers first (Enter keeps it).
  virtual bool AskSwitch(const QString &ACaption, const QString &AText, bool ACurrent)
  {
    (void)ACurrent;
    return AskYesNo(ACaption, AText);
  }
  // A window about to close holds work not yet stored: the button AStore (the name of the
  // window's own action that stores it: "Save", "Apply", "Import") stores it first, Discard
  // closes without it, Cancel keeps the window open with the work as it is. AText asks for
  // AStore by that name.
  virtual TUnsavedAnswer AskSaveChanges(const QString &ACaption, const QString &AText, const QString &AStore) = 0;
  // The single-line input query: caption, prompt, pre-filled value. False on Cancel.
  virtual bool InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue) = 0;
  // The same for a whole number from AMin to AMax. AValue comes back as typed, every key of
  // it (a minus sign, more digits than AMax has, letters): the caller reads it and refuses
  // what lies outside the range with a sentence, so a field that dropped keys as they were
  // typed would store a number the user never entered. False on Cancel.
  virtual bool InputNumber(const QString &ACaption, const QString &APrompt, QString &AValue, int AMin, int AMax)
  {
    (void)AMin;
    (void)AMax;
    return InputQuery(ACaption, APrompt, AValue);
  }
  // File dialogs; an empty result means the user cancelled.
  virtual QString OpenFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter) = 0;
  virtual QString SaveFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter) = 0;
  // Several existing files in one dialog, in the order chosen; empty when cancelled. By
  // default the single-file dialog stands in.
  virtual QStringList OpenFileNames(const QString &ACaption, const QString &AFolder, const QString &AFilter)
  {
    const QString file = OpenFileName(ACaption, AFolder, AFilter);
    return file.isEmpty() ? QStringList() : QStringList{file};
  }
  // Opens a web address in the user's browser.
  virtual bool OpenUrl(const QString &AUrl) = 0;
};

// The active prompter. Until a window layer installs its own, messages go to the log and
// every question is answered "no" (a window holding work stays open).
IPrompter &Prompter();

class TScopedPrompter {
public:
  explicit TScopedPrompter(IPrompter *APrompter);
  ~TScopedPrompter();
  TScopedPrompter(const TScopedPrompter &) = delete;
  TScopedPrompter &operator=(const TScopedPrompter &) = delete;

private:
  IPrompter *FPrevious;
};

void SetPrompter(IPrompter *APrompter);

// An action that has nothing to act on (no row selected, an empty list) says so: AWhy is
// shown, and false comes back for the caller to stop.
bool CannotAct(const QString &AWhy);

} // namespace tarvo
