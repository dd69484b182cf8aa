#include "uUserAuth.h"

#include "uStationSchema.h"

namespace tarvo {

bool UserDatabaseHasUsers()
{
  EnsureSchedulerSchema();
  return false;
}

} // namespace tarvo
