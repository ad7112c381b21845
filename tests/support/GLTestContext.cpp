#include "support/GLTestContext.h"

#include "app/Platform.h"

#include <link.h>

#include <cstring>
#include <dlfcn.h>
#include <memory>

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

bool EnsureGLContext() {
    // Never destroyed: GL objects owned by test fixtures and statics may
    // outlive any one test, and closing the window would unload the GL
    // libraries before the leak report.
    static Platform::Window* window = [] {
        Platform::Window* created =
            Platform::Window::Create(Platform::WindowMode::Hidden, 64, 64, "lumo tests").release();
        if (created) {
            dl_iterate_phdr(&PinDriver, nullptr);
        }
        return created;
    }();
    return window != nullptr;
}
