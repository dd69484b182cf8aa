#pragma once
// The prompter of a run with windows: Qt's message boxes, input dialog, file dialogs and
// the desktop's browser. A number is asked in the same plain text field as any other answer
// (the interface's default): a spin box or a validator would drop the keys it cannot take,
// and the number left would be stored without the user seeing it.

#include "uPrompter.h"

namespace tarvo {

class TWidgetPrompter : public IPrompter {
public:
  void ShowMessage(const QString &AText) override;
  void ShowError(const QString &AText) override;
  bool AskYesNo(const QString &ACaption, const QString &AText) override;
  bool AskSwitch(const QString &ACaption, const QString &AText, bool ACurrent) override;
  TUnsavedAnswer AskSaveChanges(const QString &ACaption, const QString &AText, const QString &AStore) override;
  bool InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue) override;
  QString OpenFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter) override;
  QString SaveFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter) override;
  QStringList OpenFileNames(const QString &ACaption, const QString &AFolder, const QString &AFilter) override;
  bool OpenUrl(const QString &AUrl) override;
};

} // namespace tarvo
