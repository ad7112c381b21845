#include "platform/PlatformDriverPin.h"

#ifndef _WIN32
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#endif

namespace Platform {

#ifndef _WIN32
namespace {

// Mesa's driver and the GL dispatch libraries keep a few allocations for the
// life of the process and are unloaded when the context goes at exit; the leak
// checker then can no longer name the module those allocations came from, and
// the suppressions in tools/lsan.supp (which match by module name) miss them.
// Pinning those libraries keeps them mapped until the report is written.
int PinDriver(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    if (!name || !*name) {
        return 0;
    }
    for (const char* part : {"_dri.so", "libGL", "libEGL", "libglapi", "libgallium", "libLLVM"}) {
        if (std::strstr(name, part)) {
            dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
            break;
        }
    }
    return 0;
}

} // namespace
#endif

void PinGLDriverLibraries() {
#ifndef _WIN32
    dl_iterate_phdr(&PinDriver, nullptr);
#endif
}

} // namespace Platform
