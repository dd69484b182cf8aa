#include "uAdvertiserManager.h"

#include "uEditorData.h"
#include "uErrors.h"
#include "uPrompter.h"
#include "uTextUtils.h"

namespace tarvo {

namespace {

const QString ADVERTISER_CAPTION = QStringLiteral("Advertiser");

} // namespace

void TAdvertiserManagerModel::RefreshGrid()
{
  Advertisers = LoadEditorList<TAdvertiserArray>(QStringLiteral("load the advertisers"), GetAdvertisers);
  Row = Advertisers.isEmpty() ? -1 : 0;
}

int TAdvertiserManagerModel::SelectedIndex() const { return Row >= 0 && Row < Advertisers.size() ? Row : -1; }

bool TAdvertiserManagerModel::PromptForAdvertiser(TAdvertiserDef &AAdvertiser)
{
  QString name = AAdvertiser.Name;
  if (!Prompter().InputQuery(ADVERTISER_CAPTION, QStringLiteral("Advertiser name"), name))
    return false;
  if (TrimText(name).isEmpty()) {
    Prompter().ShowMessage(ADVERTISER_NAME_REQUIRED);
    return false;
  }
  QString notes = AAdvertiser.Notes;
  if (!Prompter().InputQuery(ADVERTISER_CAPTION, QStringLiteral("Notes"), notes))
    return false;
  AAdvertiser.Name = TrimText(name);
  AAdvertiser.Notes = TrimText(notes);
  return true;
}

void TAdvertiserManagerModel::SaveAndRefresh(TAdvertiserDef &AAdvertiser)
{
  GuardedCall(QStringLiteral("Could not save advertiser: "), [&] {
    RunDatabaseAction(QStringLiteral("save the advertiser"), [&AAdvertiser] { SaveAdvertiser(AAdvertiser); });
    FSaved = true;
    RefreshGrid();
  });
}

void TAdvertiserManagerModel::AddClick()
{
  TAdvertiserDef advertiser;
  if (PromptForAdvertiser(advertiser))
    SaveAndRefresh(advertiser);
}

void TAdvertiserManagerModel::EditClick()
{
  const int index = SelectedIndex();
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There are no advertisers to edit."));
  TAdvertiserDef advertiser = Advertisers[index];
  if (PromptForAdvertiser(advertiser))
    SaveAndRefresh(advertiser);
}

void TAdvertiserManagerModel::DeleteClick()
{
  const int index = SelectedIndex();
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There are no advertisers to delete."));
  const TAdvertiserDef advertiser = Advertisers[index];
  if (!Prompter().AskYesNo(QStringLiteral("Confirm"), QStringLiteral("Delete advertiser \"%1\"?").arg(advertiser.Name)))
    return;
  GuardedCall(QStringLiteral("Could not delete advertiser: "), [&] {
    RunDatabaseAction(QStringLiteral("delete the advertiser"), [&advertiser] { DeleteAdvertiser(advertiser.ID); });
    FSaved = true;
    RefreshGrid();
  });
}

} // namespace tarvo
