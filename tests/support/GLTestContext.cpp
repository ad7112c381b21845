#include "support/GLTestContext.h"

#include "platform/Platform.h"

#include <GL/glew.h>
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

constexpr int WindowSize = 64;

// Never destroyed: GL objects owned by test fixtures and statics may outlive
// any one test, and closing the window would unload the GL libraries before
// the leak report.
Platform::Window* window = nullptr;
bool tried = false;

} // namespace

bool EnsureGLContext() {
    if (!tried) {
        tried = true;
        window = Platform::Window::Create(Platform::WindowMode::Hidden, WindowSize, WindowSize, "lumo tests")
                     .release();
        if (window) {
            dl_iterate_phdr(&PinDriver, nullptr);
        }
    }
    return window != nullptr;
}

bool HasGLContext() {
    return window != nullptr;
}

void ResetGLContextState() {
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glViewport(0, 0, WindowSize, WindowSize);
    while (glGetError() != GL_NO_ERROR) {
    }
}
