#pragma once
// The prompter of a run with windows: Qt's message boxes, input dialog, file dialogs and
// the desktop's browser.

#include "uPrompter.h"

namespace tarvo {

class TWidgetPrompter : public IPrompter {
public:
  void ShowMessage(const QString &AText) override;
  void ShowError(const QString &AText) override;
  bool AskYesNo(const QString &ACaption, const QString &AText) override;
  bool InputQuery(const QString &ACaption, const QString &APrompt, QString &AValue) override;
  // A spin box limited to AMin..AMax, on the pre-filled number (moved into the range).
  bool InputNumber(const QString &ACaption, const QString &APrompt, QString &AValue, int AMin, int AMax) override;
  QString OpenFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter) override;
  QString SaveFileName(const QString &ACaption, const QString &AFolder, const QString &AFilter) override;
  QStringList OpenFileNames(const QString &ACaption, const QString &AFolder, const QString &AFilter) override;
  bool OpenUrl(const QString &AUrl) override;
};

} // namespace tarvo
