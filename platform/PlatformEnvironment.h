#pragma once

#include <string>
#include <vector>

namespace Platform {

// This process's environment, as std::getenv and the processes it starts see
// it. Set and Unset return false when the system refuses the name (empty,
// or holding '='); Set also for an empty value where the system keeps no
// empty variable (Windows: the variable is then unset).
bool SetEnvironment(const char* name, const char* value);
bool UnsetEnvironment(const char* name);
// Every variable as "NAME=value".
std::vector<std::string> EnvironmentEntries();

} // namespace Platform
