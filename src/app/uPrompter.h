#pragma once
// The questions and messages a window puts to the user go through this small interface, so
// a test can answer them and a run without a display never blocks on an invisible box.

#include <QString>
#include <QStringList>

namespace tarvo {

class IPrompter {
public:
  virtual ~IPrompter() = default;
  virtual void ShowMessage(const QString &AText) = 0;   // information
  virtual void ShowError(const QString &AText) = 0;     // critical error box
  virtual bool AskYesNo(const QString &ACaption, const QString &AText) = 0;
  // The single-line input query: caption, prompt, pre-filled value. False on Cancel.
  virtual bool InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue) = 0;
  // The same for a whole number from AMin to AMax: a window offers a field that takes only
  // such numbers. AValue comes back as text, and the caller still reads it (a prompter without
  // such a field, the default here, hands back whatever was typed). False on Cancel.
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
// every question is answered "no".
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

} // namespace tarvo
