#include "support/DeviceTestContext.h"

#include "gfx/Engine.h"
#include "gfx/OpenGLAPI.h"

#include <link.h>

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

// Mesa's DRI driver keeps a few allocations for the life of the process and is
// unloaded when the context goes at exit; the leak checker then can no longer
// name the module those allocations came from, and the suppressions in
// tools/lsan.supp (which match by module name) miss them. Pinning the driver
// keeps it mapped until the report is written.
int PinDriver(struct dl_phdr_info* info, size_t, void*) {
    const char* name = info->dlpi_name;
    size_t length = name ? std::strlen(name) : 0;
    const char suffix[] = "_dri.so";
    if (length >= sizeof(suffix) - 1 && std::strcmp(name + length - (sizeof(suffix) - 1), suffix) == 0) {
        dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
    return 0;
}

} // namespace

bool EnsureDevice() {
    if (!EnsureGLContext()) {
        return false;
    }
    if (!TheDevice) {
        static bool pinned = [] {
            return dl_iterate_phdr(&PinDriver, nullptr) == 0;
        }();
        (void)pinned;
        EngineStartup();
        TheDevice->ResetRenderState();
        // Registered after the context was made, so it runs while the context
        // still exists.
        static bool registered = [] {
            return std::atexit(EngineShutdown) == 0;
        }();
        (void)registered;
    }
    return TheDevice != nullptr;
}
