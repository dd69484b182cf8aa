#pragma once
// The editors' database work: every list they load and every record they store goes through
// RunDatabaseAction (uDatabaseAction.h), so a slow or stopped database server holds neither
// the console's playback timer nor a window that cannot say why it waits.

#include "uDatabaseAction.h"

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

} // namespace tarvo
