#include "platform/PlatformEnvironment.h"

#include <cstdlib>
#include <cstring>

#ifndef _WIN32
extern char** environ;
#endif

namespace Platform {

namespace {

bool AcceptedName(const char* name) {
    return name && *name && !std::strchr(name, '=');
}

} // namespace

// The C runtime's own table on Windows: _putenv_s changes it and the
// process's environment block together. It holds no empty variable (an
// empty value removes it), so an empty value is refused there, after the
// variable is removed.
bool SetEnvironment(const char* name, const char* value) {
    if (!AcceptedName(name)) {
        return false;
    }
#ifdef _WIN32
    if (!*value) {
        _putenv_s(name, "");
        return false;
    }
    return _putenv_s(name, value) == 0;
#else
    return setenv(name, value, 1) == 0;
#endif
}

bool UnsetEnvironment(const char* name) {
    if (!AcceptedName(name)) {
        return false;
    }
#ifdef _WIN32
    return _putenv_s(name, "") == 0;
#else
    return unsetenv(name) == 0;
#endif
}

std::vector<std::string> EnvironmentEntries() {
    std::vector<std::string> entries;
#ifdef _WIN32
    char** table = _environ;
#else
    char** table = environ;
#endif
    for (char** entry = table; entry && *entry; ++entry) {
        entries.emplace_back(*entry);
    }
    return entries;
}

} // namespace Platform
