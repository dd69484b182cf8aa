#pragma once
// Users, roles and the login check.

namespace tarvo {

bool UserDatabaseHasUsers();

} // namespace tarvo
