#include "support/GLTestContext.h"

#include "app/Platform.h"

#include <link.h>

#include <cstring>
#include <dlfcn.h>
#include <memory>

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

bool EnsureGLContext() {
    // Kept until the process ends: GL objects owned by test fixtures may
    // outlive any one test.
    static std::unique_ptr<Platform::Window> window = [] {
        auto created = Platform::Window::Create(Platform::WindowMode::Hidden, 64, 64, "lumo tests");
        if (created) {
            dl_iterate_phdr(&PinDriver, nullptr);
        }
        return created;
    }();
    return window != nullptr;
}
