/*
 * The active prompter is one atomic pointer that is never null. A null install falls back to a
 * prompter that only logs messages and answers every question with no, Cancel or an empty file
 * name. TScopedPrompter puts a prompter in place and restores the previous one when it goes out of
 * scope.
 */
#include "uPrompter.h"

#include "uLogger.h"

#include <atomic>

namespace tarvo {

namespace {

class TLogOnlyPrompter : public IPrompter {
public:
  void ShowMessage(const QString &AText) override { LogInfo(QStringLiteral("app"), AText); }
  void ShowError(const QString &AText) override { LogError(QStringLiteral("app"), AText); }
  bool AskYesNo(const QString &, const QString &) override { return false; }
  TUnsavedAnswer AskSaveChanges(const QString &, const QString &, const QString &) override { return uaCancel; }
  bool InputQuery(const QString &, const QString &, QString &) override { return false; }
  QString OpenFileName(const QString &, const QString &, const QString &) override { return {}; }
  QString SaveFileName(const QString &, const QString &, const QString &) override { return {}; }
  bool OpenUrl(const QString &) override { return false; }
};

TLogOnlyPrompter GLogOnly;
std::atomic<IPrompter *> GPrompter{&GLogOnly};

} // namespace

IPrompter &Prompter() { return *GPrompter.load(); }

void SetPrompter(IPrompter *APrompter) { GPrompter.store(APrompter ? APrompter : &GLogOnly); }

// exchange hands back the prompter that was active, so nested scopes restore in reverse order.
TScopedPrompter::TScopedPrompter(IPrompter *APrompter) : FPrevious(GPrompter.exchange(APrompter ? APrompter : &GLogOnly)) {}

TScopedPrompter::~TScopedPrompter() { GPrompter.store(FPrevious); }

bool CannotAct(const QString &AWhy)
{
  Prompter().ShowMessage(AWhy);
  return false;
}

} // namespace tarvo
