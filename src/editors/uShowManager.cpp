/*
 * Carries out the Manage Shows actions against the show store. RefreshGrid reloads Shows and keeps
 * Row within the new list. AddShow and EditShow both run PromptForShow on a working copy and pass
 * a confirmed show to SaveAndRefresh; DeleteShowClick asks first and then deletes by key. A write
 * that returns sets FSaved and reloads the list, so after a change Shows is the store's list.
 * ShowRowTexts turns one show into the texts of a grid row and supplies a caption for the default
 * clock when no clock name came with the show.
 */
#include "uShowManager.h"

#include "uClockStore.h"
#include "uEditorData.h"
#include "uEditorListRows.h"
#include "uPromptChain.h"
#include "uPrompter.h"
#include "uShowStore.h"
#include "uStationVocabulary.h"
#include "uTextUtils.h"

#include <limits>

namespace tarvo {

namespace {

// The choices the type prompt accepts: standard or non-stop, with NormalizeShowType given to the
// field for the answer.
const TChoiceField SHOW_TYPE_FIELD{QStringLiteral("The show type"), {SHOW_TYPE_STANDARD, SHOW_TYPE_NONSTOP},
                                   NormalizeShowType};
// A clock's key, or 0 for none; the store refuses a key that names no clock.
const TNumberField CLOCK_KEY_FIELD{
    QString(), 0, std::numeric_limits<int>::max(),
    QStringLiteral("The default clock ID must be 0 (use the fallback) or the ID of a clock in the list.")};

} // namespace

void TShowManagerModel::RefreshGrid()
{
  Shows = LoadEditorList<TShowArray>(QStringLiteral("load the shows"), GetShows);
  // KeepListRow is given the old row and the new count, so a reload after a delete does not leave
  // Row past the end.
  Row = KeepListRow(Row, Shows.size());
}

int TShowManagerModel::SelectedShowIndex() const { return ListRowIndex(Row, Shows.size()); }

bool TShowManagerModel::PromptForShow(TShowDef &AShow)
{
  // The prompts write into this copy, so a chain cancelled midway leaves AShow as it was.
  TShowDef show = AShow;
  const TPromptChain ask(QStringLiteral("Show"));
  // The name rule runs CheckShowName with the key of the show being edited, captured from the
  // copy.
  const TTextField nameField =
      RecordNameField(SHOW_NAME_RULE, [&show](const QString &AName) { CheckShowName(AName, show.ID); });
  // The || stops at the first cancelled prompt and returns false. Each prompt is prefilled from
  // the copy and writes back into it. A show with no type is offered standard, and a negative
  // clock key is offered as 0. The clock prompt's text lists the clocks read from the store, so a
  // failure there ends the chain with an exception.
  if (!ask.Text(QStringLiteral("Name"), show.Name, nameField, show.Name) ||
      !ask.Text(QStringLiteral("Host / Presenter"), show.Host,
                StationTextField(QStringLiteral("shows"), QStringLiteral("host"), QStringLiteral("A host")), show.Host) ||
      !ask.Text(QStringLiteral("Music / format note"), show.MusicType,
                StationTextField(QStringLiteral("shows"), QStringLiteral("music_type"), QStringLiteral("A music note")),
                show.MusicType) ||
      !ask.Choice(QStringLiteral("Type (`standard` or `non-stop`)"),
                  show.ShowType.isEmpty() ? SHOW_TYPE_STANDARD : show.ShowType, SHOW_TYPE_FIELD, show.ShowType) ||
      !ask.Number(QStringLiteral("Default Clock ID (0 = use fallback)") + PROMPT_HELP_BREAK +
                      RunDatabaseAction(QStringLiteral("load the clocks"), ListClockChoices),
                  std::max(0, show.DefaultClockID), CLOCK_KEY_FIELD, show.DefaultClockID))
    return false;
  AShow = show;
  return true;
}

void TShowManagerModel::SaveAndRefresh(TShowDef &AShow)
{
  // If the save throws, FSaved and the reload are skipped and the list stays as loaded.
  RunDatabaseAction(QStringLiteral("save the show"), [&AShow] { SaveShow(AShow); });
  FSaved = true;
  RefreshGrid();
}

void TShowManagerModel::AddShow()
{
  TShowDef show;
  // A new show starts as standard, which the type prompt then offers.
  show.ShowType = SHOW_TYPE_STANDARD;
  if (PromptForShow(show))
    SaveAndRefresh(show);
}

void TShowManagerModel::EditShow()
{
  const int index = SelectedShowIndex();
  // SelectedShowIndex gives -1 on an empty list; the message goes to CannotAct instead of a
  // prompt.
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There are no shows to edit."));
  // A copy is edited; Shows itself changes only through the reload after the save.
  TShowDef show = Shows[index];
  if (PromptForShow(show))
    SaveAndRefresh(show);
}

void TShowManagerModel::DeleteShowClick()
{
  const int index = SelectedShowIndex();
  if (index < 0)
    return (void)CannotAct(QStringLiteral("There are no shows to delete."));
  // Copied out of Shows, which RefreshGrid replaces after the delete.
  const TShowDef show = Shows[index];
  if (!Prompter().AskYesNo(QStringLiteral("Delete Show"), QStringLiteral("Delete \"%1\"?").arg(show.Name)))
    return;
  RunDatabaseAction(QStringLiteral("delete the show"), [&show] { DeleteShow(show.ID); });
  FSaved = true;
  RefreshGrid();
}

QStringList TShowManagerModel::ShowRowTexts(const TShowDef &AShow)
{
  // A name of only blanks counts as none. Then: a key below 1 shows "(fallback)", and a key of 7
  // with no name shows "Clock #7".
  QString clock = TrimText(AShow.DefaultClockName).isEmpty() ? QString() : AShow.DefaultClockName;
  if (clock.isEmpty())
    clock = AShow.DefaultClockID < 1 ? QStringLiteral("(fallback)") : QStringLiteral("Clock #%1").arg(AShow.DefaultClockID);
  return {AShow.Name, AShow.Host, AShow.MusicType, ShowTypeCaption(AShow.ShowType), clock};
}

} // namespace tarvo
