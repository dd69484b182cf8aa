#pragma once
// The editors' database work: every list they load and every record they store goes through
// RunDatabaseAction (uDatabaseAction.h), so a slow or stopped database server holds neither
// the console's playback timer nor a window that cannot say why it waits.

#include "uDatabaseAction.h"
#include "uStationSchema.h"

#include <functional>

namespace tarvo {

// The list that ALoad fills, loaded as the action AAction ("load the clocks").
template <class TArray> TArray LoadEditorList(const QString &AAction, const std::function<void(TArray &)> &ALoad)
{
  return RunDatabaseAction(AAction, [ALoad] {
    TArray list;
    ALoad(list);
    return list;
  });
}

// The field a record's name is typed in: at most its column's length, then AStoreCheck (the
// store's own check of the name, run as a database action), so a name another record holds
// is refused right after its question, before the next one. The store checks again.
inline TTextField RecordNameField(const TRecordNameRule &ARule, std::function<void(const QString &)> AStoreCheck)
{
  return StationTextField(ARule.Table, ARule.Column, ARule.Caption, [AStoreCheck](const QString &AName) {
    RunDatabaseAction(QStringLiteral("check the name"), [&AStoreCheck, &AName] { AStoreCheck(AName); });
  });
}

// The same with the rule alone (no other record of the table may hold the name).
inline TTextField RecordNameField(const TRecordNameRule &ARule, int AOwnID)
{
  return RecordNameField(ARule, [ARule, AOwnID](const QString &AName) { CheckRecordName(ARule, AName, AOwnID); });
}

} // namespace tarvo
