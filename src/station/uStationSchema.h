#pragma once
// Creation and upgrade of the station schema and its default data.

namespace tarvo {

void EnsureSchedulerSchema();
void EnsureDefaultClockData();

} // namespace tarvo
