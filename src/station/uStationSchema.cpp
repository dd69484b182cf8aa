#include "uStationSchema.h"

#include "uErrors.h"

namespace tarvo {

void EnsureSchedulerSchema()
{
  throw ETarvoError(QStringLiteral("The station database layer is not part of this build yet."));
}

void EnsureDefaultClockData() { EnsureSchedulerSchema(); }

} // namespace tarvo
