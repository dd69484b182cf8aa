/*
 * Keeps the advertiser list and its selected row, and runs the add, edit and delete actions on it.
 * Add and edit fill a record through PromptForAdvertiser and pass it to SaveAndRefresh. Delete
 * asks first. Each write runs inside GuardedCall with its message prefix. A write that returns
 * normally sets FSaved and reloads the list; one that throws skips both.
 */
#include "uAdvertiserManager.h"

#include "uEditorData.h"
#include "uErrors.h"
#include "uPromptChain.h"
#include "uPrompter.h"
#include "uTextUtils.h"

namespace tarvo {

namespace {

const QString ADVERTISER_CAPTION = QStringLiteral("Advertiser");

} // namespace

void TAdvertiserManagerModel::RefreshGrid()
{
  Advertisers = LoadEditorList<TAdvertiserArray>(QStringLiteral("load the advertisers"), GetAdvertisers);
  // Every reload puts the selection back on row 0, even after a later row was edited or deleted.
  Row = Advertisers.isEmpty() ? -1 : 0;
}

int TAdvertiserManagerModel::SelectedIndex() const { return Row >= 0 && Row < Advertisers.size() ? Row : -1; }

bool TAdvertiserManagerModel::PromptForAdvertiser(TAdvertiserDef &AAdvertiser)
{
  const TPromptChain ask(ADVERTISER_CAPTION);
  QString name;
  QString notes;
  // Both answers are read into locals and copied to AAdvertiser only after both prompts succeed,
  // so a false return leaves it as it was.
  if (!ask.Text(QStringLiteral("Advertiser name"), AAdvertiser.Name,
                RecordNameField(ADVERTISER_NAME_RULE, AAdvertiser.ID), name) ||
      !ask.Text(QStringLiteral("Notes"), AAdvertiser.Notes,
                StationTextField(QStringLiteral("advertisers"), QStringLiteral("notes"), QStringLiteral("The notes")),
                notes))
    return false;
  AAdvertiser.Name = name;
  AAdvertiser.Notes = notes;
  return true;
}

void TAdvertiserManagerModel::SaveAndRefresh(TAdvertiserDef &AAdvertiser)
{
  GuardedCall(QStringLiteral("Could not save advertiser: "), [&] {
    // When the save throws, the next two lines are skipped: FSaved keeps its value and the list
    // keeps its rows.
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
