#include "support/GLTestContext.h"

#include "platform/Platform.h"
#include "platform/PlatformDriverPin.h"

#include <GL/glew.h>

#include <memory>

namespace {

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
            Platform::PinGLDriverLibraries();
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
