#include "support/GLTestContext.h"

#include "app/Platform.h"

#include <memory>

bool EnsureGLContext() {
    // Kept until the process ends: GL objects owned by test fixtures may
    // outlive any one test.
    static std::unique_ptr<Platform::Window> window =
        Platform::Window::Create(Platform::WindowMode::Hidden, 64, 64, "lumo tests");
    return window != nullptr;
}
